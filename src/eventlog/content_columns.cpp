#include "eventlog/content_columns.h"

#include "framework/text.h"
#include "logprop/log_prop.h"
#include "plugin/convert.h"
#include "plugin/fs_plugin.h"
#include "plugin/host_path.h"
#include "plugin/ledgerly_app.h"
#include "vfs/plugin_path.h"

#include <cstring>
#include <mutex>

namespace {

struct FieldDef {
    const char* pszName;
    int nType;
    const char* pszUnits;
};
const FieldDef kFields[] = {
    {"Records", ft_numeric_32, ""}, {"Newest", ft_datetime, ""},
    {"Oldest", ft_datetime, ""},    {"MaxSize", ft_numeric_64, "bytes|kbytes|Mbytes"},
    {"Retention", ft_string, ""},   {"Guests", ft_boolean, ""},
};
constexpr unsigned kFieldCount = 6;

// The values of the last path asked for: the host asks the six fields of one entry in a
// row, and each gathering opens the log and the registry, over the network for a host.
struct ContentCache {
    WString strPath;
    DWORD nValid = 0;
    DWORD dwRecords = 0;
    FILETIME ftNewest{};
    FILETIME ftOldest{};
    DWORD dwMaxSize = 0;
    LONG nRetention = -2;
    DWORD dwRestrictGuest = 0;
};
ContentCache g_cache;
// The host asks for delayed values from a background thread while its main thread may
// ask for others, so the cache is guarded.
std::mutex g_cacheMutex;

// Copies text into a host buffer of nMaxLen bytes; never writes past it.
void CopyNarrow(char* pszDest, const char* pszSrc, int nMaxLen) {
    if (!pszDest || nMaxLen <= 0)
        return;
    size_t n = std::strlen(pszSrc);
    if (n > static_cast<size_t>(nMaxLen - 1))
        n = static_cast<size_t>(nMaxLen - 1);
    std::memcpy(pszDest, pszSrc, n);
    pszDest[n] = 0;
}

bool Refill(const WCHAR* pszFileName) {
    bool bBackupFile = GetFileAttributesW(pszFileName) != INVALID_FILE_ATTRIBUTES;
    g_cache.strPath = pszFileName;
    WString strName = pszFileName;
    const WCHAR* pszLogName = strName.c_str();
    KnownHost* pHost = nullptr;
    if (!bBackupFile) {
        // Not a local file: a plugin path, perhaps in a Linux host's slashed form.
        ToPluginPath(strName);
        pszLogName = strName.c_str();
        CLedgerlyApp* pApp = GetLedgerlyApp();
        if (pApp)
            pHost = ResolvePath(pApp->m_hosts, &pszLogName);
    }
    g_cache.nValid = 0;
    CLogProp record(pszLogName, pHost, nullptr);
    // A log the user may not read still has its settings, and a host without remote
    // registry still has its records: each answers what was reached, the rest is empty.
    if (!record.GatherLogInfo(bBackupFile) && record.m_nValid == 0)
        return false;
    g_cache.nValid = record.m_nValid;
    if (record.m_nValid & LOGINFO_EVENTLOG) {
        g_cache.dwRecords = record.m_dwRecords;
        g_cache.ftNewest = record.m_ftNewest;
        g_cache.ftOldest = record.m_ftOldest;
    }
    if (record.m_nValid & LOGINFO_REGISTRY) {
        g_cache.dwMaxSize = record.m_dwMaxSize;
        g_cache.nRetention = record.m_nRetention;
        g_cache.dwRestrictGuest = record.m_dwRestrictGuest;
    }
    return true;
}

// The retention as the host shows it. Values below -2 have no meaning of their own.
WString RetentionText(LONG nRetention) {
    if (nRetention > 0)
        return FormatText(W("Every %d day(s)"), {static_cast<int>(nRetention / 86400)});
    if (nRetention >= -2)
        return g_pszLogStateText[5 + nRetention];
    return g_pszLogStateText[0];
}

} // namespace

int ContentGetSupportedField(int nFieldIndex, char* pszFieldName, char* pszUnits, int nMaxLen) {
    if (static_cast<unsigned>(nFieldIndex) >= kFieldCount)
        return ft_nomorefields;
    const FieldDef& f = kFields[nFieldIndex];
    CopyNarrow(pszUnits, f.pszUnits, nMaxLen);
    CopyNarrow(pszFieldName, f.pszName, nMaxLen);
    return f.nType;
}

int ContentGetSupportedFieldFlags(int) {
    return contflags_edit;
}

BOOL ContentGetDefaultView(char* pszContents, char* pszHeaders, char* pszWidths, char* pszOptions,
                           int nMaxLen) {
    CopyNarrow(pszContents, "[=<fs>.Records]\\n[=<fs>.Newest]\\n[=<fs>.Oldest]", nMaxLen);
    CopyNarrow(pszHeaders, "Records\\nNewest\\nOldest", nMaxLen);
    CopyNarrow(pszWidths, "80,30,-45,65,65", nMaxLen);
    CopyNarrow(pszOptions, "-1|0", nMaxLen);
    return TRUE;
}

int ContentGetValue(const WCHAR* pszFileName, int nFieldIndex, int nUnitIndex, void* pFieldValue,
                    int nMaxLen, int nFlags) {
    if (static_cast<unsigned>(nFieldIndex) >= kFieldCount)
        return ft_nosuchfield;
    if (nFlags & CONTENT_DELAYIFSLOW)
        return ft_delayed;
    if (!pszFileName || !pFieldValue)
        return ft_fileerror;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    if (!EqualsNoCase(pszFileName, g_cache.strPath.c_str()) && !Refill(pszFileName))
        return ft_fileerror;
    DWORD nNeeded = nFieldIndex <= 2 ? LOGINFO_EVENTLOG : LOGINFO_REGISTRY;
    if (!(g_cache.nValid & nNeeded))
        return ft_fieldempty;
    switch (nFieldIndex) {
    case 0:
        *static_cast<int*>(pFieldValue) = static_cast<int>(g_cache.dwRecords);
        break;
    case 1:
    case 2:
        if (g_cache.dwRecords == 0)
            return ft_fieldempty;
        *static_cast<FILETIME*>(pFieldValue) =
            nFieldIndex == 1 ? g_cache.ftNewest : g_cache.ftOldest;
        break;
    case 3: {
        unsigned nShift = nUnitIndex >= 0 && nUnitIndex <= 2 ? 10u * nUnitIndex : 0u;
        *static_cast<int64_t*>(pFieldValue) = static_cast<int64_t>(g_cache.dwMaxSize >> nShift);
        break;
    }
    case 4: {
        char szText[64];
        WideToAnsi(szText, RetentionText(g_cache.nRetention).c_str(), sizeof szText - 1);
        CopyNarrow(static_cast<char*>(pFieldValue), szText, nMaxLen);
        break;
    }
    case 5:
        *static_cast<int*>(pFieldValue) = g_cache.dwRestrictGuest == 0 ? 1 : 0;
        break;
    }
    return kFields[nFieldIndex].nType;
}

void ResetContentCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache = ContentCache{};
}
