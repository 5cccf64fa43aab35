#include "eventlog/event_log.h"

#include "eventlog/backup_privilege.h"
#include "framework/text.h"

#include <memory>
#include <optional>

namespace {
constexpr DWORD kFirstReadSize = 1000;
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint64_t kIntervalsPerSecond = 10000000ULL;
} // namespace

CEventLog::CEventLog(bool bBackupFile) : m_bBackupFile(bBackupFile) {}

bool CEventLog::Open(const WCHAR* pszServer, const WCHAR* pszName) {
    if (pszServer && !*pszServer)
        pszServer = nullptr;
    // The listing reuses one instance for every log: nothing of the log before may show
    // for this one, whether it opens or not.
    m_nRecordCount = 0;
    m_nOldestRecord = 0;
    DWORD dwError = ERROR_SUCCESS;
    if (m_bBackupFile) {
        m_hEventLog = OpenBackupEventLogW(pszServer, pszName);
        dwError = GetLastError();
    } else {
        // The service opens Security only for a token whose security privilege is enabled;
        // the guard restores the token's previous state once the handle is open.
        std::optional<CPrivilegeGuard> security;
        if (pszName && EqualsNoCase(pszName, W("Security")))
            security.emplace(SE_SECURITY_NAME);
        m_hEventLog = OpenEventLogW(pszServer, pszName);
        dwError = GetLastError();
    }
    if (!m_hEventLog) {
        // The caller tells a refused log from a silent service by the open's own error.
        SetLastError(dwError);
        return false;
    }
    // A count or number the service cannot give stays 0: an empty log.
    DWORD n = 0;
    if (GetNumberOfEventLogRecords(m_hEventLog, &n))
        m_nRecordCount = n;
    if (GetOldestEventLogRecord(m_hEventLog, &n))
        m_nOldestRecord = n;
    return true;
}

bool CEventLog::Close() {
    if (!m_hEventLog)
        return true;
    if (!CloseEventLog(m_hEventLog))
        return false;
    m_hEventLog = nullptr;
    return true;
}

bool CEventLog::GetRecordTime(FILETIME& out, bool bOldest) const {
    if (m_nRecordCount == 0)
        return false;
    DWORD nRecord = bOldest ? m_nOldestRecord : m_nOldestRecord + m_nRecordCount - 1;
    DWORD dwFlags =
        EVENTLOG_SEEK_READ | (bOldest ? EVENTLOG_FORWARDS_READ : EVENTLOG_BACKWARDS_READ);

    DWORD nSize = kFirstReadSize;
    auto buffer = std::make_unique<BYTE[]>(nSize);
    DWORD nRead = 0, nNeeded = 0;
    if (!ReadEventLogW(m_hEventLog, dwFlags, nRecord, buffer.get(), nSize, &nRead, &nNeeded)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || nNeeded == 0)
            return false;
        nSize = nNeeded;
        buffer = std::make_unique<BYTE[]>(nSize);
        if (!ReadEventLogW(m_hEventLog, dwFlags, nRecord, buffer.get(), nSize, &nRead, &nNeeded))
            return false;
    }
    if (nRead < sizeof(EVENTLOGRECORD))
        return false;
    const auto* pRecord = reinterpret_cast<const EVENTLOGRECORD*>(buffer.get());
    uint64_t t = (uint64_t(pRecord->TimeGenerated) + kSecondsFrom1601To1970) * kIntervalsPerSecond;
    out.dwLowDateTime = static_cast<DWORD>(t);
    out.dwHighDateTime = static_cast<DWORD>(t >> 32);
    return true;
}

bool CEventLog::Clear(const WCHAR* pszBackupFileName) {
    return ClearEventLogW(m_hEventLog, pszBackupFileName) != FALSE;
}

LocalDate LocalDate::FromFileTime(const FILETIME& utc) {
    LocalDate date;
    FILETIME local{};
    SYSTEMTIME st{}, back{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st) ||
        !SystemTimeToVariantTime(&st, &date.value) || !VariantTimeToSystemTime(date.value, &back))
        return date;
    bool bSame = st.wYear == back.wYear && st.wMonth == back.wMonth && st.wDay == back.wDay &&
                 st.wHour == back.wHour && st.wMinute == back.wMinute && st.wSecond == back.wSecond;
    date.status = bSame ? valid : invalid;
    return date;
}

WString LocalDate::Format(DWORD dwFlags, LCID lcid) const {
    if (status == invalid)
        return W("Invalid DateTime");
    BSTR bstr = nullptr;
    if (FAILED(VarBstrFromDate(value, lcid, dwFlags, &bstr)) || !bstr)
        return W("Invalid DateTime");
    WString text(bstr);
    SysFreeString(bstr);
    return text;
}
