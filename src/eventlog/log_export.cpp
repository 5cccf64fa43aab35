#include "eventlog/log_export.h"

#include "eventlog/backup_privilege.h"
#include "eventlog/log_file_signature.h"
#include "eventlog/record_copy.h"
#include "framework/text.h"
#include "plugin/convert.h"
#include "plugin/host_callbacks.h"
#include "plugin/ledgerly_app.h"
#include "vfs/plugin_path.h"

namespace {

const WCHAR kEvtExtension[] = W(".evt");

// The long form of a folder, or the text itself when the platform cannot give one.
WString LongFolder(const WString& folder) {
    WCHAR szLong[MAX_PATH];
    DWORD n = GetLongPathNameW(folder.c_str(), szLong, MAX_PATH);
    return n > 0 && n < MAX_PATH ? WString(szLong) : folder;
}

WString WithBackslash(WString s) {
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s;
}

// Whether the target lies in the user's temporary folder. GetTempPathW may give a short
// (8.3) form or another letter case than the host's path, so compare the long forms of
// both folders without regard to case.
bool InTempFolder(const WCHAR* pszTarget) {
    WCHAR szTemp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, szTemp);
    if (n == 0 || n >= MAX_PATH)
        return false;
    WString temp = WithBackslash(LongFolder(szTemp));
    WString target(pszTarget);
    size_t slash = target.find_last_of(W("\\/"));
    if (slash == WString::npos)
        return false;
    WString folder = WithBackslash(LongFolder(target.substr(0, slash + 1)));
    return folder.size() >= temp.size() &&
           EqualsNoCase(folder.substr(0, temp.size()).c_str(), temp.c_str());
}

bool WriteText(HANDLE hFile, const WCHAR* psz) {
    DWORD nBytes = static_cast<DWORD>((TextLength(psz) + 1) * sizeof(WCHAR));
    DWORD nWritten = 0;
    return WriteFile(hFile, psz, nBytes, &nWritten, nullptr) && nWritten == nBytes;
}

bool WriteReferenceFile(const WCHAR* pszHost, const WCHAR* pszLogName, const WCHAR* pszTarget) {
    HANDLE hFile = CreateFileW(pszTarget, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    CLedgerlyApp* pApp = GetLedgerlyApp();
    KnownHost* pHost = pApp ? pApp->m_hosts.Find(pszHost, false) : nullptr;
    bool bOk =
        WriteText(hFile, pHost ? pHost->szComputerName : pszHost) && WriteText(hFile, pszLogName);
    CloseHandle(hFile);
    return bOk;
}

// The event log service writes backups on the log's own computer, with its own rights:
// a remote log's backup path is the remote computer's, and the service cannot write
// into the user's profile. So it writes into its computer's Windows\Temp, from where
// the user copies the file to the target.
struct Staging {
    WString strServicePath; // the path as the service on the log's computer sees it
    WString strUserPath;    // the same file as this computer reaches it
};

bool RemoteSystemRoot(const WCHAR* pszHost, WString& strRoot) {
    HKEY hRemote = nullptr;
    if (RegConnectRegistryW(pszHost, HKEY_LOCAL_MACHINE, &hRemote) != ERROR_SUCCESS)
        return false;
    HKEY hKey = nullptr;
    bool bOk = false;
    if (RegOpenKeyExW(hRemote, W("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), 0, KEY_READ,
                      &hKey) == ERROR_SUCCESS) {
        WCHAR szRoot[MAX_PATH] = {};
        DWORD nBytes = sizeof(szRoot) - sizeof(WCHAR);
        DWORD dwType = 0;
        if (RegQueryValueExW(hKey, W("SystemRoot"), nullptr, &dwType,
                             reinterpret_cast<BYTE*>(szRoot), &nBytes) == ERROR_SUCCESS &&
            (dwType == REG_SZ || dwType == REG_EXPAND_SZ) && szRoot[0]) {
            strRoot = szRoot;
            bOk = true;
        }
        RegCloseKey(hKey);
    }
    RegCloseKey(hRemote);
    return bOk;
}

bool MakeStaging(const WCHAR* pszHost, const WCHAR* pszLogName, unsigned nAttempt,
                 Staging& staging) {
    WString name = FormatText(W("Temp\\ledgerly-%s-%u-%u.evt"),
                              {pszLogName, static_cast<unsigned>(GetTickCount()), nAttempt});
    if (!*pszHost) {
        WCHAR szRoot[MAX_PATH];
        DWORD n = ExpandEnvironmentStringsW(W("%SystemRoot%"), szRoot, MAX_PATH);
        if (n == 0 || n > MAX_PATH || szRoot[0] == '%')
            return false;
        staging.strServicePath = WithBackslash(szRoot) + name;
        staging.strUserPath = staging.strServicePath;
        return true;
    }
    WString root;
    if (!RemoteSystemRoot(pszHost, root))
        return false;
    // The staged file comes back through ADMIN$: where that share is closed to the user
    // or missing, the service is not asked for a file that nobody could fetch or remove.
    WString folder = FormatText(W("\\\\%s\\ADMIN$\\Temp"), {pszHost});
    DWORD dwAttributes = GetFileAttributesW(folder.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    staging.strServicePath = WithBackslash(root) + name;
    staging.strUserPath = FormatText(W("\\\\%s\\ADMIN$\\"), {pszHost}) + name;
    return true;
}

DWORD BackupTo(HANDLE hLog, const WCHAR* pszPath) {
    CBackupPrivilege privilege;
    return BackupEventLogW(hLog, pszPath) ? ERROR_SUCCESS : GetLastError();
}

// Refusals that the user's own copy from the records gets round: no backup privilege,
// a service or share closed to the user, a remote computer without a way to stage.
bool ServiceRefused(DWORD dwError) {
    return dwError == ERROR_PRIVILEGE_NOT_HELD || dwError == ERROR_ACCESS_DENIED ||
           dwError == ERROR_NETWORK_ACCESS_DENIED || dwError == ERROR_BAD_NET_NAME ||
           dwError == ERROR_NOT_SUPPORTED;
}

} // namespace

int ReportProgress(int nPluginNr, const WCHAR* pszSource, const WCHAR* pszTarget, int nPercent) {
    if (g_pProgressProcW)
        return g_pProgressProcW(nPluginNr, const_cast<WCHAR*>(pszSource),
                                const_cast<WCHAR*>(pszTarget), nPercent);
    if (g_pProgressProc) {
        char szSource[MAX_PATH], szTarget[MAX_PATH];
        WideToAnsi(szTarget, pszTarget, MAX_PATH - 1);
        WideToAnsi(szSource, pszSource, MAX_PATH - 1);
        return g_pProgressProc(nPluginNr, szSource, szTarget, nPercent);
    }
    return 0;
}

DWORD BackupLog(HANDLE hLog, const WCHAR* pszHost, const WCHAR* pszLogName,
                const WCHAR* pszTarget) {
    for (unsigned nAttempt = 0; nAttempt < 4; ++nAttempt) {
        Staging staging;
        if (!MakeStaging(pszHost, pszLogName, nAttempt, staging))
            break;
        DWORD dwResult = BackupTo(hLog, staging.strServicePath.c_str());
        if (dwResult == ERROR_ALREADY_EXISTS)
            continue; // a staging name in use: take another
        if (dwResult != ERROR_SUCCESS)
            return dwResult;
        dwResult = CopyFileW(staging.strUserPath.c_str(), pszTarget, TRUE) ? ERROR_SUCCESS
                                                                           : GetLastError();
        DeleteFileW(staging.strUserPath.c_str());
        return dwResult;
    }
    // A remote service would write to a path of its own computer, never to this one.
    if (*pszHost)
        return ERROR_NOT_SUPPORTED;
    // No staging folder here: the local service writes the target itself.
    return BackupTo(hLog, pszTarget);
}

DWORD ExportLog(const WCHAR* pszHost, const WCHAR* pszLogName, const WCHAR* pszTarget,
                const CopyProgress& progress) {
    if (InTempFolder(pszTarget))
        return WriteReferenceFile(pszHost, pszLogName, pszTarget) ? ERROR_SUCCESS
                                                                  : ERROR_WRITE_FAULT;
    HANDLE hLog = OpenEventLogW(*pszHost ? pszHost : nullptr, pszLogName);
    if (!hLog)
        return GetLastError();
    DWORD dwResult = BackupLog(hLog, pszHost, pszLogName, pszTarget);
    // The records are read from the start: the backup attempts moved no read position.
    if (ServiceRefused(dwResult))
        dwResult = CopyLogRecords(hLog, pszTarget, progress);
    CloseEventLog(hLog);
    if (dwResult == ERROR_SUCCESS && !IsEventLogFile(pszTarget))
        dwResult = ERROR_EVENTLOG_FILE_CORRUPT;
    return dwResult;
}

int CLedgerlyApp::GetFile(const WCHAR* pszRemoteName, WCHAR* pszLocalName, int nCopyFlags,
                          const WCHAR* pszHostRemoteName) {
    if (!pszRemoteName || TextLength(pszRemoteName) < 2)
        return FS_FILE_OK;
    if (WString(pszRemoteName).find(g_szAddConnection) != WString::npos)
        return FS_FILE_OK;
    if (nCopyFlags & FS_COPYFLAGS_RESUME)
        return FS_FILE_NOTSUPPORTED;
    const WCHAR* pszLogName = pszRemoteName;
    KnownHost* pHost = ResolvePath(m_hosts, &pszLogName);
    const WCHAR* pszHost = pHost ? pHost->szComputerName : W("");

    size_t nLocal = TextLength(pszLocalName);
    if (nLocal < 4 || !EqualsNoCase(pszLocalName + nLocal - 4, kEvtExtension)) {
        WString name = FormatText(W("%s.%s%s"),
                                  {pszLocalName, *pszHost ? pszHost : W("Local"), kEvtExtension});
        // The host's buffer holds MAX_PATH characters: a longer name cannot be made.
        if (name.size() >= MAX_PATH)
            return FS_FILE_WRITEERROR;
        CopyText(pszLocalName, MAX_PATH, name.c_str());
    }
    if (ReportProgress(g_nPluginNr, pszHostRemoteName, pszLocalName, 0))
        return FS_FILE_USERABORT;
    if ((nCopyFlags & FS_COPYFLAGS_OVERWRITE) && !DeleteFileW(pszLocalName) &&
        GetLastError() != ERROR_FILE_NOT_FOUND)
        return FS_FILE_WRITEERROR;
    if (GetFileAttributesW(pszLocalName) != INVALID_FILE_ATTRIBUTES)
        return FS_FILE_EXISTS;
    auto progress = [&](int nPercent) {
        return ReportProgress(g_nPluginNr, pszHostRemoteName, pszLocalName, nPercent);
    };
    // The copy reaches a host over its connection, whether or not the user is in its folder.
    CHostConnection connection(&m_connections, pszHost, g_hHostWnd);
    DWORD dwResult = ExportLog(pszHost, pszLogName, pszLocalName, progress);
    if (dwResult != ERROR_SUCCESS) {
        // Nothing of a failed copy stays behind.
        DeleteFileW(pszLocalName);
        return dwResult == ERROR_CANCELLED ? FS_FILE_USERABORT : FS_FILE_READERROR;
    }
    ReportProgress(g_nPluginNr, pszHostRemoteName, pszLocalName, 100);
    return FS_FILE_OK;
}
