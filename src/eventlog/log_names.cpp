#include "eventlog/log_names.h"

#include "framework/text.h"

const WCHAR* const g_pszStandardLogs[kStandardLogCount] = {W("Application"), W("Security"),
                                                           W("System")};

namespace {
const WCHAR kLogsKey[] = W("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\");
} // namespace

bool IsStandardLog(const WCHAR* pszName) {
    for (const WCHAR* pszLog : g_pszStandardLogs)
        if (EqualsNoCase(pszName, pszLog))
            return true;
    return false;
}

bool IsPlainLogName(const WCHAR* pszName) {
    if (!pszName || !*pszName)
        return false;
    for (const WCHAR* p = pszName; *p; ++p)
        if (*p == '\\' || *p == '/')
            return false;
    return true;
}

bool IsEventLogName(const WCHAR* pszServer, const WCHAR* pszName) {
    // The empty name would open the Eventlog key itself, a backslash a key below a log.
    if (!IsPlainLogName(pszName))
        return false;
    bool bRemote = pszServer && *pszServer;
    HKEY hRoot = HKEY_LOCAL_MACHINE;
    if (bRemote && RegConnectRegistryW(pszServer, HKEY_LOCAL_MACHINE, &hRoot) != ERROR_SUCCESS)
        return IsStandardLog(pszName);
    HKEY hKey = nullptr;
    LONG nResult = RegOpenKeyExW(hRoot, (WString(kLogsKey) + pszName).c_str(), 0, KEY_READ, &hKey);
    if (nResult == ERROR_SUCCESS)
        RegCloseKey(hKey);
    if (bRemote)
        RegCloseKey(hRoot);
    if (nResult == ERROR_SUCCESS)
        return true;
    // A registry that refuses the user leaves the logs every Windows has.
    return nResult == ERROR_ACCESS_DENIED && IsStandardLog(pszName);
}
