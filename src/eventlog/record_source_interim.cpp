// A plain reading of records and a plain formatting of them, through the event log
// service (OpenBackupEventLogW for a legacy file, OpenEventLogW for the log a reference
// file names), with our own "description not found" text for every message. The file
// reader and the message formatter replace this file.
#include "eventlog/event_text.h"

#include "framework/text.h"

#include <cstring>

namespace {

// Little-endian reads, whatever the host's byte order.
DWORD Dword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
WORD Word16(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// A zero-terminated UTF-16 text from offset `at` within nSize bytes; false without the
// terminator.
bool ReadText(const BYTE* p, DWORD nSize, DWORD* pAt, WString* pOut) {
    pOut->clear();
    // at + 1 < nSize keeps both bytes of each character inside nSize; an offset at or past the end
    // reads nothing and fails.
    for (DWORD at = *pAt; at + 1 < nSize; at += 2) {
        WCHAR ch = WCHAR(Word16(p + at));
        if (!ch) {
            *pAt = at + 2;
            return true;
        }
        *pOut += ch;
    }
    return false;
}

// Owns the handle it is given and closes it on destruction; keeps the count and oldest record
// number from ReadBounds and seeks each record by its number.
class CServiceSource : public CRecordSource {
public:
    CServiceSource(HANDLE hLog, WString strComputer, WString strLog)
        : m_hLog(hLog), m_strComputer(std::move(strComputer)), m_strLog(std::move(strLog)) {
        ReadBounds();
    }
    ~CServiceSource() override { CloseEventLog(m_hLog); }

    DWORD GetCount() const override { return m_nCount; }
    bool GetRecord(DWORD nIndex, CEventRecord& out) override {
        if (nIndex >= m_nCount)
            return false;
        // Index 0 is the newest: with oldest 100 and count 5, index 0 reads record 104 and index 4
        // reads record 100.
        DWORD dwNumber = m_nOldest + m_nCount - 1 - nIndex;
        std::vector<BYTE> buffer(0x10000);
        DWORD nRead = 0, nNeeded = 0;
        BOOL bOk = ReadEventLogW(m_hLog, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, dwNumber,
                                 buffer.data(), DWORD(buffer.size()), &nRead, &nNeeded);
        // One retry with the size the service asked for; any other failure, or a second one,
        // returns false.
        if (!bOk && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(nNeeded);
            bOk = ReadEventLogW(m_hLog, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, dwNumber,
                                buffer.data(), DWORD(buffer.size()), &nRead, &nNeeded);
        }
        return bOk && DecodeEventRecord(buffer.data(), nRead, out);
    }
    bool Refresh() override { return ReadBounds(); }
    const WString& GetComputer() const override { return m_strComputer; }
    const WString& GetLogName() const override { return m_strLog; }

private:
    bool ReadBounds() {
        DWORD nCount = 0, nOldest = 0;
        // The oldest number is asked for only when there are records; on failure the previous
        // bounds stay, so GetCount keeps its last answer.
        if (!GetNumberOfEventLogRecords(m_hLog, &nCount) ||
            (nCount && !GetOldestEventLogRecord(m_hLog, &nOldest)))
            return false;
        m_nCount = nCount;
        m_nOldest = nOldest;
        return true;
    }

    HANDLE m_hLog;
    WString m_strComputer;
    WString m_strLog;
    DWORD m_nCount = 0;
    DWORD m_nOldest = 0;
};

// More than any reference file (two names) holds.
constexpr DWORD kHeadSize = 1024;

std::vector<BYTE> ReadHead(const WCHAR* pszFile, DWORD* pdwSize, DWORD* pdwError) {
    HANDLE hFile = CreateFileW(pszFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        *pdwError = GetLastError();
        return {};
    }
    std::vector<BYTE> head(kHeadSize);
    DWORD nRead = 0;
    if (!ReadFile(hFile, head.data(), DWORD(head.size()), &nRead, nullptr))
        *pdwError = GetLastError();
    CloseHandle(hFile);
    // Cut to what was read; on a failed read nRead is 0 and the error is left in *pdwError.
    head.resize(nRead);
    *pdwSize = nRead;
    return head;
}

} // namespace

bool DecodeEventRecord(const BYTE* p, DWORD nSize, CEventRecord& out) {
    // 56 bytes is the fixed part read below (its last field at offset 52); the first field, the
    // record's length, must lie between 56 and nSize, and the second must equal the constant.
    if (!p || nSize < 56 || Dword(p) > nSize || Dword(p) < 56 || Dword(p + 4) != 0x654c664c)
        return false;
    DWORD nLength = Dword(p);
    out = CEventRecord{};
    out.dwNumber = Dword(p + 8);
    out.dwTimeGenerated = Dword(p + 12);
    out.dwTimeWritten = Dword(p + 16);
    out.dwEventId = Dword(p + 20);
    out.wType = Word16(p + 24);
    WORD nStrings = Word16(p + 26);
    out.wCategory = Word16(p + 28);
    DWORD dwStrings = Dword(p + 36), dwSidLength = Dword(p + 40), dwSid = Dword(p + 44);
    DWORD dwDataLength = Dword(p + 48), dwData = Dword(p + 52);
    DWORD at = 56;
    // Source and computer names follow the fixed part directly; every later read is bounded by the
    // record's own length, not by nSize.
    if (!ReadText(p, nLength, &at, &out.strSource) || !ReadText(p, nLength, &at, &out.strComputer))
        return false;
    if (dwSidLength) {
        // Checked as a subtraction so that offset plus length cannot overflow.
        if (dwSid > nLength || dwSidLength > nLength - dwSid)
            return false;
        out.sid.assign(p + dwSid, p + dwSid + dwSidLength);
    }
    // The inserts start at their own offset, each read right after the previous one's terminator.
    at = dwStrings;
    for (WORD i = 0; i < nStrings; ++i) {
        WString s;
        if (!ReadText(p, nLength, &at, &s))
            return false;
        out.strings.push_back(std::move(s));
    }
    if (dwDataLength) {
        if (dwData > nLength || dwDataLength > nLength - dwData)
            return false;
        out.data.assign(p + dwData, p + dwData + dwDataLength);
    }
    return true;
}

std::unique_ptr<CRecordSource> OpenRecordSource(const WCHAR* pszFile, DWORD* pdwError) {
    DWORD dwError = 0, dwSize = 0;
    std::vector<BYTE> head = ReadHead(pszFile, &dwSize, &dwError);
    auto Fail = [&](DWORD dw) {
        if (pdwError)
            *pdwError = dw;
        return std::unique_ptr<CRecordSource>();
    };
    if (dwError)
        return Fail(dwError);
    // A legacy file starts with a header whose length field is 0x30, followed by the same constant
    // that records carry; the service opens it as a backup log with no computer or log name.
    if (dwSize >= 8 && Dword(head.data()) == 0x30 && Dword(head.data() + 4) == 0x654c664c) {
        HANDLE hLog = OpenBackupEventLogW(nullptr, pszFile);
        if (!hLog)
            return Fail(GetLastError());
        return std::make_unique<CServiceSource>(hLog, WString(), WString());
    }
    // A reference file: two terminated UTF-16 texts, the host (maybe empty) and the log,
    // filling the file exactly.
    if (dwSize < 4 || dwSize % 2 || dwSize >= kHeadSize)
        return Fail(ERROR_BAD_FORMAT);
    DWORD at = 0;
    WString strHost, strLog;
    // at != dwSize rejects any bytes after the log name's terminator.
    if (!ReadText(head.data(), dwSize, &at, &strHost) ||
        !ReadText(head.data(), dwSize, &at, &strLog) || at != dwSize || strLog.empty())
        return Fail(ERROR_BAD_FORMAT);
    // An empty host opens the log on the local computer.
    HANDLE hLog = OpenEventLogW(strHost.empty() ? nullptr : strHost.c_str(), strLog.c_str());
    if (!hLog)
        return Fail(GetLastError());
    return std::make_unique<CServiceSource>(hLog, strHost, strLog);
}

// The formatter keeps no state; the source it is given is ignored.
struct CEventFormatter::CImpl {};

CEventFormatter::CEventFormatter(const CRecordSource&) : m_pImpl(std::make_unique<CImpl>()) {}
CEventFormatter::~CEventFormatter() = default;

void CEventFormatter::FormatColumns(const CEventRecord& r, CEventText& out) {
    // Any type not listed, 0 included, shows as Information.
    switch (r.wType) {
    case EVENTLOG_ERROR_TYPE:
        out.strType = W("Error");
        break;
    case EVENTLOG_WARNING_TYPE:
        out.strType = W("Warning");
        break;
    case EVENTLOG_AUDIT_SUCCESS:
        out.strType = W("Audit Success");
        break;
    case EVENTLOG_AUDIT_FAILURE:
        out.strType = W("Audit Failure");
        break;
    default:
        out.strType = W("Information");
        break;
    }
    // dwTimeGenerated counts seconds from 1970; adding the seconds between 1601 and 1970 and
    // scaling by 10^7 gives FILETIME's 100-nanosecond ticks.
    ULONGLONG ticks = (ULONGLONG(r.dwTimeGenerated) + 11644473600ULL) * 10000000ULL;
    FILETIME utc{DWORD(ticks), DWORD(ticks >> 32)}, local{};
    SYSTEMTIME st{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &st);
    out.strDate = FormatText(W("%04d-%02d-%02d"), {int(st.wYear), int(st.wMonth), int(st.wDay)});
    out.strTime =
        FormatText(W("%02d:%02d:%02d"), {int(st.wHour), int(st.wMinute), int(st.wSecond)});
    out.strSource = r.strSource;
    // Only the low 16 bits of the event ID are shown, as in the message text below.
    out.strId = FormatText(W("%u"), {unsigned(r.dwEventId & 0xFFFF)});
    // Category 0 shows as None, any other as its number in parentheses, such as (3).
    out.strCategory = r.wCategory ? FormatText(W("(%u)"), {unsigned(r.wCategory)}) : W("None");
    out.strUser = W("N/A");
    out.strComputer = r.strComputer;
}

void CEventFormatter::Format(const CEventRecord& r, CEventText& out) {
    FormatColumns(r, out);
    out.strMessage = FormatText(W("The description for Event ID %u from source %s cannot be "
                                  "found."),
                                {unsigned(r.dwEventId & 0xFFFF), r.strSource});
    // Each insert goes on its own line after the fixed text.
    if (!r.strings.empty()) {
        out.strMessage += W(" The event holds these inserts:");
        for (const auto& s : r.strings)
            out.strMessage += W("\n") + s;
    }
}
