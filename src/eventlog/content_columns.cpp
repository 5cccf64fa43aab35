/*
 * Answers the host's content-field calls for event log entries. A table gives six fields and their
 * types, the default view shows the first three, and every value request goes through the
 * application's single cache. The cache keeps the values of the last path; a different path,
 * compared without regard to case, gathers the log's record count and times and its registry
 * settings again, and a field is answered only when its group was reached.
 */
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
// Each entry's position is its field index: 0-2 come from the log itself, 3-5 from its registry
// settings, and GetValue relies on this split.
const FieldDef kFields[] = {
    {"Records", ft_numeric_32, ""}, {"Newest", ft_datetime, ""},
    {"Oldest", ft_datetime, ""},    {"MaxSize", ft_numeric_64, "bytes|kbytes|Mbytes"},
    {"Retention", ft_string, ""},   {"Guests", ft_boolean, ""},
};
constexpr unsigned kFieldCount = 6;

// Copies text into a host buffer of nMaxLen bytes; never writes past it.
void CopyNarrow(char* pszDest, const char* pszSrc, int nMaxLen) {
    if (!pszDest || nMaxLen <= 0)
        return;
    size_t n = std::strlen(pszSrc);
    // Truncates to nMaxLen - 1 bytes plus the null: with nMaxLen 5, "Records" becomes "Reco".
    if (n > static_cast<size_t>(nMaxLen - 1))
        n = static_cast<size_t>(nMaxLen - 1);
    std::memcpy(pszDest, pszSrc, n);
    pszDest[n] = 0;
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
    // The unsigned cast turns a negative index into a huge one, so -1 also ends the list.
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
    // The \\n in these literals is a backslash followed by n, two characters, not a line break.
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
    // A call that allows a delay gets ft_delayed before the cache is touched, so only a call
    // without that flag does the gathering.
    if (nFlags & CONTENT_DELAYIFSLOW)
        return ft_delayed;
    if (!pszFileName || !pFieldValue)
        return ft_fileerror;
    CLedgerlyApp* pApp = GetLedgerlyApp();
    if (!pApp)
        return ft_fileerror;
    return pApp->m_content.GetValue(pApp->m_hosts, pszFileName, nFieldIndex, nUnitIndex,
                                    pFieldValue, nMaxLen);
}

bool CContentCache::Refill(CFavorList& hosts, const WCHAR* pszFileName) {
    // A name that exists as a local file is read as a backup file; anything else is resolved as a
    // plugin path.
    bool bBackupFile = GetFileAttributesW(pszFileName) != INVALID_FILE_ATTRIBUTES;
    m_strPath = pszFileName;
    WString strName = pszFileName;
    const WCHAR* pszLogName = strName.c_str();
    KnownHost* pHost = nullptr;
    if (!bBackupFile) {
        // Not a local file: a plugin path, perhaps in a Linux host's slashed form.
        ToPluginPath(strName);
        pszLogName = strName.c_str();
        pHost = ResolvePath(hosts, &pszLogName);
    }
    // Cleared before gathering, so no values of the previous path stay marked valid if this path
    // fails.
    m_nValid = 0;
    CLogProp record(pszLogName, pHost, nullptr);
    // A log the user may not read still has its settings, and a host without remote
    // registry still has its records: each answers what was reached, the rest is empty.
    if (!record.GatherLogInfo(bBackupFile) && record.m_nValid == 0)
        return false;
    m_nValid = record.m_nValid;
    // Each group is copied only when it was gathered; members of a group that was not reached keep
    // old values, which GetValue skips through m_nValid.
    if (record.m_nValid & LOGINFO_EVENTLOG) {
        m_dwRecords = record.m_dwRecords;
        m_ftNewest = record.m_ftNewest;
        m_ftOldest = record.m_ftOldest;
    }
    if (record.m_nValid & LOGINFO_REGISTRY) {
        m_dwMaxSize = record.m_dwMaxSize;
        m_nRetention = record.m_nRetention;
        m_dwRestrictGuest = record.m_dwRestrictGuest;
    }
    return true;
}

int CContentCache::GetValue(CFavorList& hosts, const WCHAR* pszFileName, int nFieldIndex,
                            int nUnitIndex, void* pFieldValue, int nMaxLen) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!EqualsNoCase(pszFileName, m_strPath.c_str()) && !Refill(hosts, pszFileName))
        return ft_fileerror;
    // Fields 0-2 need the log's own information and 3-5 its registry settings; a group that was
    // not reached gives an empty field, not an error.
    DWORD nNeeded = nFieldIndex <= 2 ? LOGINFO_EVENTLOG : LOGINFO_REGISTRY;
    if (!(m_nValid & nNeeded))
        return ft_fieldempty;
    switch (nFieldIndex) {
    case 0:
        *static_cast<int*>(pFieldValue) = static_cast<int>(m_dwRecords);
        break;
    case 1:
    case 2:
        // An empty log has no newest or oldest time.
        if (m_dwRecords == 0)
            return ft_fieldempty;
        *static_cast<FILETIME*>(pFieldValue) = nFieldIndex == 1 ? m_ftNewest : m_ftOldest;
        break;
    case 3: {
        // Unit 0 is bytes, 1 kbytes and 2 Mbytes, as the table lists them: 20971520 bytes gives
        // 20480 or 20; any other unit index gives bytes.
        unsigned nShift = nUnitIndex >= 0 && nUnitIndex <= 2 ? 10u * nUnitIndex : 0u;
        *static_cast<int64_t*>(pFieldValue) = static_cast<int64_t>(m_dwMaxSize >> nShift);
        break;
    }
    case 4: {
        char szText[64];
        // Converted to narrow text in a 64-byte buffer first, then truncated to the host's
        // nMaxLen.
        WideToAnsi(szText, RetentionText(m_nRetention).c_str(), sizeof szText - 1);
        CopyNarrow(static_cast<char*>(pFieldValue), szText, nMaxLen);
        break;
    }
    case 5:
        *static_cast<int*>(pFieldValue) = m_dwRestrictGuest == 0 ? 1 : 0;
        break;
    }
    return kFields[nFieldIndex].nType;
}
