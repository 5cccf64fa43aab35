// Directory listings: the root lists the local logs, then the known hosts as folders,
// then the "Add Connection" entry; a host's folder lists that computer's logs.
#include "vfs/listing.h"

#include "framework/text.h"
#include "hosts/connection.h"
#include "plugin/ledgerly_app.h"
#include "vfs/plugin_path.h"

namespace {
const WCHAR kLogsKey[] = W("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\");
constexpr DWORD kNameChars = 260;

void SetNoTime(FILETIME& ft) {
    ft.dwHighDateTime = 0xFFFFFFFF;
    ft.dwLowDateTime = 0xFFFFFFFE;
}

// Closes a host listing's remote registry and connection; the local root is predefined.
void ReleaseHost(ListingState* pState) {
    if (pState->pszComputerName) {
        RegCloseKey(pState->hRootKey);
        DisconnectHost(pState->pszComputerName);
    }
}

void Release(ListingState* pState) {
    RegCloseKey(pState->hLogsKey);
    ReleaseHost(pState);
    delete pState;
}
} // namespace

HANDLE CLedgerlyApp::FindFirst(const WCHAR* pszPath, WIN32_FIND_DATAW* pFindData) {
    bool bRoot = pszPath[0] == '\\' && pszPath[1] == 0;
    if (m_nCurrentOp == FS_STATUS_OP_DELETE) {
        SetLastError(ERROR_NO_MORE_FILES);
        return INVALID_HANDLE_VALUE;
    }
    auto* pState = new ListingState;
    pState->hRootKey = HKEY_LOCAL_MACHINE;
    if (!bRoot) {
        WCHAR szHost[16];
        CopyText(szHost, 16, pszPath[0] ? pszPath + 1 : pszPath);
        // "Server One\" names the folder Server One: cut at the last backslash but a first.
        for (size_t i = TextLength(szHost); i > 1; --i)
            if (szHost[i - 1] == '\\') {
                szHost[i - 1] = 0;
                break;
            }
        KnownHost* pHost = m_hosts.Find(szHost, false);
        bool bConnected = false;
        LONG nRegResult = ERROR_BAD_NETPATH;
        if (pHost) {
            CopyText(pState->szComputerName, 16, pHost->szComputerName);
            pState->pszComputerName = pState->szComputerName;
            bConnected = ConnectHost(pState->szComputerName, g_hHostWnd, false);
            if (bConnected)
                nRegResult = RegConnectRegistryW(pState->szComputerName, HKEY_LOCAL_MACHINE,
                                                 &pState->hRootKey);
        }
        if (!pHost || !bConnected || nRegResult != ERROR_SUCCESS) {
            // Without a known host there is no computer name: name what the user entered.
            AfxMessageBox(
                FormatText(W("Cannot connect to %s."), {pHost ? pState->szComputerName : szHost}),
                MB_ICONERROR);
            if (bConnected)
                DisconnectHost(pState->szComputerName);
            delete pState;
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (RegOpenKeyExW(pState->hRootKey, kLogsKey, 0, KEY_READ, &pState->hLogsKey) !=
        ERROR_SUCCESS) {
        ReleaseHost(pState);
        delete pState;
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    *pFindData = WIN32_FIND_DATAW{};
    SetNoTime(pFindData->ftLastWriteTime);
    if (FindNext(pState, pFindData))
        return static_cast<HANDLE>(pState);
    Release(pState);
    return INVALID_HANDLE_VALUE;
}

BOOL CLedgerlyApp::FindNext(ListingState* pState, WIN32_FIND_DATAW* pFindData) {
    pFindData->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (pState->nHostIndex == 0) {
        WCHAR szName[kNameChars];
        DWORD nName = kNameChars;
        if (RegEnumKeyExW(pState->hLogsKey, pState->nLogIndex, szName, &nName, nullptr, nullptr,
                          nullptr, nullptr) != ERROR_SUCCESS) {
            if (pState->pszComputerName)
                return 0;
            pState->nHostIndex = 1;
        } else {
            CopyText(pFindData->cFileName, MAX_PATH, szName);
            if (!m_log.Open(pState->pszComputerName, szName)) {
                if (pState->pszComputerName)
                    MessageBoxW(
                        g_hHostWnd,
                        FormatText(W("Cannot connect to %s."), {pState->pszComputerName}).c_str(),
                        W("Error"), MB_ICONERROR);
                return 0;
            }
            pFindData->nFileSizeLow = m_log.GetRecordCount();
            m_log.GetRecordTime(pFindData->ftLastWriteTime, false);
            ++pState->nLogIndex;
            m_log.Close();
            return 1;
        }
    }
    if (pState->pszComputerName)
        return 0;
    INT_PTR nHosts = m_hosts.GetSize();
    if (pState->nHostIndex <= nHosts) {
        CopyText(pFindData->cFileName, MAX_PATH,
                 m_hosts.GetAt(pState->nHostIndex - 1)->szDisplayName);
        pFindData->nFileSizeLow = 0;
        SYSTEMTIME st;
        GetLocalTime(&st);
        SystemTimeToFileTime(&st, &pFindData->ftLastWriteTime);
        pFindData->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        ++pState->nHostIndex;
        return 1;
    }
    if (pState->nHostIndex == nHosts + 1) {
        // The entry that opens the Network Connection dialog: a file, so that the host
        // runs it through FsExecuteFileW, without size or time of its own.
        CopyText(pFindData->cFileName, MAX_PATH, g_szAddConnection);
        pFindData->nFileSizeLow = 0;
        SetNoTime(pFindData->ftLastWriteTime);
        ++pState->nHostIndex;
        return 1;
    }
    return 0;
}

int CLedgerlyApp::FindClose(ListingState* pState) {
    if (pState)
        Release(pState);
    return 0;
}
