// Directory listings: the root lists the local logs, then the known hosts as folders,
// then the "Add Connection" entry; a host's folder lists that computer's logs.
#include "vfs/listing.h"

#include "eventlog/log_names.h"
#include "framework/text.h"
#include "hosts/connection_set.h"
#include "plugin/ledgerly_app.h"
#include "vfs/plugin_path.h"

namespace {
const WCHAR kLogsKey[] = W("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\");
constexpr DWORD kNameChars = 260;

void SetNoTime(FILETIME& ft) {
    ft.dwHighDateTime = 0xFFFFFFFF;
    ft.dwLowDateTime = 0xFFFFFFFE;
}

// Errors of a remote open that say the event log service does not answer at all, as
// opposed to refusing this one log.
bool IsServiceDown(DWORD dwError) {
    return dwError == RPC_S_SERVER_UNAVAILABLE || dwError == ERROR_BAD_NETPATH;
}

// Closes what a listing opened; the local root is predefined. The host's connection
// stays with the folder the user is in.
void Release(ListingState* pState) {
    if (pState->hLogsKey)
        RegCloseKey(pState->hLogsKey);
    if (pState->pszComputerName && pState->hRootKey)
        RegCloseKey(pState->hRootKey);
    delete pState;
}

// The next log name of the listing, or false at the end of the logs.
bool NextLogName(const ListingState* pState, WCHAR (&szName)[kNameChars]) {
    if (!pState->hLogsKey) {
        if (pState->nLogIndex >= DWORD(kStandardLogCount))
            return false;
        CopyText(szName, kNameChars, g_pszStandardLogs[pState->nLogIndex]);
        return true;
    }
    DWORD nName = kNameChars;
    return RegEnumKeyExW(pState->hLogsKey, pState->nLogIndex, szName, &nName, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS;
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
    if (bRoot) {
        // The user left any host folder: its connection is no longer needed.
        m_connections.Visit(nullptr);
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLogsKey, 0, KEY_READ, &pState->hLogsKey) !=
            ERROR_SUCCESS) {
            delete pState;
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    } else {
        WCHAR szHost[16];
        CopyText(szHost, 16, pszPath[0] ? pszPath + 1 : pszPath);
        // "Server One\" names the folder Server One: cut at the last backslash but a first.
        for (size_t i = TextLength(szHost); i > 1; --i)
            if (szHost[i - 1] == '\\') {
                szHost[i - 1] = 0;
                break;
            }
        KnownHost* pHost = m_hosts.Find(szHost, false);
        if (!pHost || !m_connections.Acquire(pHost->szComputerName, g_hHostWnd)) {
            // Without a known host there is no computer name: name what the user entered.
            AfxMessageBox(
                FormatText(W("Cannot connect to %s."), {pHost ? pHost->szComputerName : szHost}),
                MB_ICONERROR);
            delete pState;
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        CopyText(pState->szComputerName, 16, pHost->szComputerName);
        pState->pszComputerName = pState->szComputerName;
        // A computer whose registry does not answer (Remote Registry stopped, or closed to
        // the user) still has its event log service: list the logs every Windows has.
        if (RegConnectRegistryW(pState->szComputerName, HKEY_LOCAL_MACHINE, &pState->hRootKey) !=
            ERROR_SUCCESS) {
            pState->hRootKey = nullptr;
        } else if (RegOpenKeyExW(pState->hRootKey, kLogsKey, 0, KEY_READ, &pState->hLogsKey) !=
                   ERROR_SUCCESS) {
            pState->hLogsKey = nullptr;
        }
    }
    *pFindData = WIN32_FIND_DATAW{};
    SetNoTime(pFindData->ftLastWriteTime);
    if (FindNext(pState, pFindData)) {
        if (pState->pszComputerName)
            m_connections.Visit(pState->pszComputerName);
        return static_cast<HANDLE>(pState);
    }
    if (pState->pszComputerName)
        m_connections.Release(pState->pszComputerName);
    Release(pState);
    return INVALID_HANDLE_VALUE;
}

BOOL CLedgerlyApp::FindNext(ListingState* pState, WIN32_FIND_DATAW* pFindData) {
    pFindData->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (pState->bServiceDown)
        return 0;
    if (pState->nHostIndex == 0) {
        WCHAR szName[kNameChars];
        if (!NextLogName(pState, szName)) {
            if (pState->pszComputerName)
                return 0;
            pState->nHostIndex = 1;
        } else {
            // Every field of the entry is this log's: a log without a readable newest record
            // has no time, never the time of the entry before.
            pFindData->nFileSizeHigh = 0;
            pFindData->nFileSizeLow = 0;
            SetNoTime(pFindData->ftLastWriteTime);
            CopyText(pFindData->cFileName, MAX_PATH, szName);
            if (m_log.Open(pState->pszComputerName, szName)) {
                pFindData->nFileSizeLow = m_log.GetRecordCount();
                if (!m_log.GetRecordTime(pFindData->ftLastWriteTime, false))
                    SetNoTime(pFindData->ftLastWriteTime);
                m_log.Close();
            } else if (pState->pszComputerName && IsServiceDown(GetLastError())) {
                // Not one log refused but the whole service silent: one message, and the
                // listing ends.
                pState->bServiceDown = true;
                MessageBoxW(
                    g_hHostWnd,
                    FormatText(W("Cannot connect to %s."), {pState->pszComputerName}).c_str(),
                    W("Error"), MB_ICONERROR);
                return 0;
            }
            // A log the user may not read is listed all the same, empty and without time.
            ++pState->nLogIndex;
            return 1;
        }
    }
    if (pState->pszComputerName)
        return 0;
    INT_PTR nHosts = m_hosts.GetSize();
    if (pState->nHostIndex <= nHosts) {
        CopyText(pFindData->cFileName, MAX_PATH,
                 m_hosts.GetAt(pState->nHostIndex - 1)->szDisplayName);
        pFindData->nFileSizeHigh = 0;
        pFindData->nFileSizeLow = 0;
        // The host takes file times as UTC.
        GetSystemTimeAsFileTime(&pFindData->ftLastWriteTime);
        pFindData->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        ++pState->nHostIndex;
        return 1;
    }
    if (pState->nHostIndex == nHosts + 1) {
        // The entry that opens the Network Connection dialog: a file, so that the host
        // runs it through FsExecuteFileW, without size or time of its own.
        CopyText(pFindData->cFileName, MAX_PATH, g_szAddConnection);
        pFindData->nFileSizeHigh = 0;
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
