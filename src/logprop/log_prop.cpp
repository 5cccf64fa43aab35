#include "logprop/log_prop.h"

#include "eventlog/event_log.h"
#include "eventlog/log_names.h"
#include "hosts/connection_set.h"
#include "plugin/ledgerly_app.h"
#include "res/resource.h"

#include <memory>
#include <new>

const WCHAR* const g_pszLogStateText[6] = {W("N/A"), W("Enabled"), W("Disabled"),
                                           W("N/A"), W("Manual"),  W("As needed")};

namespace {
const WCHAR kLogsKey[] = W("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\");
constexpr DWORD kDefaultMaxSize = 0x80000;

// Reads a value as a 4-byte number into target; false leaves the target as it was.
bool ReadNumber(HKEY hKey, const WCHAR* pszName, DWORD& target) {
    DWORD nSize = sizeof(DWORD);
    DWORD dwValue = target;
    if (RegQueryValueExW(hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue),
                         &nSize) != ERROR_SUCCESS)
        return false;
    target = dwValue;
    return true;
}

void ReplaceAll(WString& s, const WString& from, const WString& to) {
    for (size_t pos = 0; (pos = s.find(from, pos)) != WString::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}
} // namespace

CLogProp::CLogProp(const WCHAR* pszLogName, KnownHost* pHost, HWND hParent)
    : CDialog(IDD_LOGPROP, hParent), m_strLogName(pszLogName ? pszLogName : W("")), m_pHost(pHost) {
}

CConnectionSet* CLogProp::Connections() {
    CLedgerlyApp* pApp = GetLedgerlyApp();
    return pApp ? &pApp->m_connections : nullptr;
}

void CLogProp::ReadEventLog(const WCHAR* pszServer, bool bBackupFile) {
    CEventLog log(bBackupFile);
    if (!log.Open(pszServer, m_strLogName.c_str()))
        return;
    m_dwRecords = log.GetRecordCount();
    log.GetRecordTime(m_ftOldest, true);
    log.GetRecordTime(m_ftNewest, false);
    log.Close();
    m_nValid |= LOGINFO_EVENTLOG;
}

// Reads the log's settings and closes the key.
void CLogProp::ReadLogKey(HKEY hKey) {
    WCHAR szFile[MAX_PATH] = {};
    DWORD nSize = sizeof(szFile);
    if (RegQueryValueExW(hKey, W("File"), nullptr, nullptr, reinterpret_cast<BYTE*>(szFile),
                         &nSize) == ERROR_SUCCESS) {
        // The text ends at its first terminator or at the end of the data read.
        size_t nChars = nSize / sizeof(WCHAR);
        WString stored(szFile, nChars < MAX_PATH ? nChars : MAX_PATH);
        stored = stored.substr(0, stored.find(WCHAR(0)));
        MapLogFilePath(stored, m_strFile);
    } else {
        m_strFile.clear();
    }
    m_dwMaxSize = kDefaultMaxSize;
    ReadNumber(hKey, W("MaxSize"), m_dwMaxSize);
    DWORD dwRetention = static_cast<DWORD>(-2);
    ReadNumber(hKey, W("Retention"), dwRetention);
    m_nRetention = static_cast<LONG>(dwRetention);
    if (m_lbSources.m_hWnd && IsWindow(m_lbSources.m_hWnd))
        ReadSources(hKey);
    m_dwRestrictGuest = 0;
    ReadNumber(hKey, W("RestrictGuestAccess"), m_dwRestrictGuest);
    DWORD dwAutoBackup = 0;
    ReadNumber(hKey, W("AutoBackupLogFiles"), dwAutoBackup);
    m_bNoAutoBackup = dwAutoBackup == 0 ? TRUE : FALSE;
    RegCloseKey(hKey);
    m_nValid |= LOGINFO_REGISTRY;
}

bool CLogProp::GatherLogInfo(bool bBackupFile) {
    m_nValid = 0;
    m_dwRecords = 0;
    m_ftOldest = m_ftNewest = FILETIME{};
    if (bBackupFile) {
        ReadEventLog(nullptr, true);
        return m_nValid != 0;
    }
    const WCHAR* pszServer = m_pHost ? m_pHost->szComputerName : nullptr;
    // The log and the registry of a host are reached over its connection, whether or not
    // the user is in its folder now.
    CHostConnection connection(Connections(), pszServer, g_hHostWnd);
    // The empty name would read the Eventlog key itself, and the service answers a name it
    // does not know with Application: only a log of the computer is read.
    if (!IsPlainLogName(m_strLogName.c_str()))
        return false;
    HKEY hRoot = HKEY_LOCAL_MACHINE;
    bool bRegistry =
        !m_pHost || RegConnectRegistryW(pszServer, HKEY_LOCAL_MACHINE, &hRoot) == ERROR_SUCCESS;
    LONG nKey = ERROR_BAD_NETPATH;
    if (bRegistry) {
        HKEY hKey = nullptr;
        nKey = RegOpenKeyExW(hRoot, (WString(kLogsKey) + m_strLogName).c_str(), 0, KEY_READ, &hKey);
        if (nKey == ERROR_SUCCESS)
            ReadLogKey(hKey);
        if (m_pHost)
            RegCloseKey(hRoot);
    }
    // Where the registry does not answer, the logs every Windows has are still there.
    bool bLog = nKey == ERROR_SUCCESS || ((!bRegistry || nKey == ERROR_ACCESS_DENIED) &&
                                          IsStandardLog(m_strLogName.c_str()));
    if (bLog)
        ReadEventLog(pszServer, false);
    return m_nValid == (LOGINFO_EVENTLOG | LOGINFO_REGISTRY);
}

void CLogProp::ReadSources(HKEY hKey) {
    DWORD nSize = 0;
    if (RegQueryValueExW(hKey, W("Sources"), nullptr, nullptr, nullptr, &nSize) != ERROR_SUCCESS)
        return;
    // A value that cannot be had in memory adds no sources, like a missing one.
    std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[nSize / sizeof(WCHAR) + 1]);
    if (!buffer)
        return;
    if (RegQueryValueExW(hKey, W("Sources"), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer.get()), &nSize) != ERROR_SUCCESS)
        return;
    size_t nChars = nSize / sizeof(WCHAR);
    for (size_t i = 0; i < nChars && buffer[i];) {
        size_t nEnd = i;
        while (nEnd < nChars && buffer[nEnd])
            ++nEnd;
        WString source(buffer.get() + i, nEnd - i);
        SendMessageW(m_lbSources.m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(source.c_str()));
        i = nEnd + 1;
    }
}

void CLogProp::MapLogFilePath(const WString& strStored, WString& strOut) const {
    if (m_pHost) {
        MapRemoteLogFilePath(strStored, strOut);
        return;
    }
    DWORD nNeeded = ExpandEnvironmentStringsW(strStored.c_str(), nullptr, 0);
    if (nNeeded == 0) {
        strOut.clear();
        return;
    }
    auto buffer = std::make_unique<WCHAR[]>(nNeeded);
    ExpandEnvironmentStringsW(strStored.c_str(), buffer.get(), nNeeded);
    buffer[nNeeded - 1] = 0;
    strOut = buffer.get();
}

void CLogProp::MapRemoteLogFilePath(const WString& strStored, WString& strOut) const {
    WString prefix = WString(W("\\\\")) + m_pHost->szComputerName + W("\\");
    strOut = prefix + strStored;
    ReplaceAll(strOut, W("%SystemRoot%"), W("ADMIN$"));
    ReplaceAll(strOut, W(";"), W(";") + prefix);
    ReplaceAll(strOut, W(":"), W("$"));
}
