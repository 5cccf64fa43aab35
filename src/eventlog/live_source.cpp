/*
 * Reads a live event log through the event log service of the local computer or a named remote
 * one. If a remote computer refuses the open, the source connects to that computer's IPC$ share
 * with the user's own credentials and tries again. The source keeps only the log's record count
 * and its oldest record number. GetRecord turns a list index, where 0 is the newest record, into a
 * record number. It answers from a batch that is read backwards from that number, and reads a new
 * batch when the record is missing. Refresh takes new counts and drops the batch.
 */
#include "eventlog/live_source.h"

#include "framework/text.h"

#include <vector>

namespace {

// The size of the first read. A bigger buffer is used only when the service says a single record
// needs more than this.
constexpr DWORD kReadSize = 64 * 1024;
// Room for the computer name plus the two leading backslashes, "\IPC$" and a terminator. 264 - 8
// leaves at most 256 characters for the name.
constexpr size_t kShareChars = 264;

// An IPC$ connection this source made, cancelled when it closes. A connection the user
// had already made is left alone.
class CIpcConnection {
public:
    ~CIpcConnection() {
        // Only a connection that this object added is cancelled. A connection the user already had
        // stays.
        if (m_bOwned)
            WNetCancelConnection2W(m_strShare.c_str(), 0, FALSE);
    }
    // True when the share is connected now, by us or before us.
    bool Connect(const WString& strComputer) {
        if (strComputer.size() > kShareChars - 8)
            return false;
        m_strShare = W("\\\\") + strComputer + W("\\IPC$");
        NETRESOURCEW res{};
        res.dwType = RESOURCETYPE_ANY;
        res.lpRemoteName = m_strShare.data();
        DWORD dwResult = WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0);
        // Ownership is taken only when this call made the connection, and the destructor depends
        // on this flag.
        m_bOwned = dwResult == NO_ERROR;
        // The user is connected already, with other credentials: that connection serves.
        return m_bOwned || dwResult == ERROR_SESSION_CREDENTIAL_CONFLICT;
    }

private:
    WString m_strShare;
    bool m_bOwned = false;
};

class CLiveSource : public CRecordSource {
public:
    CLiveSource(const WString& strComputer, const WString& strLog)
        : m_strComputer(strComputer), m_strLog(strLog) {}
    ~CLiveSource() override {
        if (m_hLog)
            CloseEventLog(m_hLog);
        m_pConnection.reset(); // after the log that used it
    }

    bool Open(DWORD* pdwError) {
        const WCHAR* pszServer = m_strComputer.empty() ? nullptr : m_strComputer.c_str();
        m_hLog = OpenEventLogW(pszServer, m_strLog.c_str());
        // The connection is tried only for a remote computer that answered with access denied.
        // Every other failure is reported as it is.
        if (!m_hLog && pszServer && GetLastError() == ERROR_ACCESS_DENIED) {
            // The computer answers only over a connection: make one with the user's own
            // credentials and ask again.
            auto pConnection = std::make_unique<CIpcConnection>();
            if (pConnection->Connect(m_strComputer)) {
                m_pConnection = std::move(pConnection);
                m_hLog = OpenEventLogW(pszServer, m_strLog.c_str());
            } else {
                // The caller reads GetLastError, so a failed connection is still reported as the
                // original refusal.
                SetLastError(ERROR_ACCESS_DENIED);
            }
        }
        if (!m_hLog) {
            *pdwError = GetLastError();
            return false;
        }
        // The open succeeds only once the count and the oldest number are known. GetRecord depends
        // on both.
        if (!Refresh()) {
            *pdwError = GetLastError();
            return false;
        }
        return true;
    }

    DWORD GetCount() const override { return m_nCount; }

    bool GetRecord(DWORD nIndex, CEventRecord& out) override {
        if (nIndex >= m_nCount)
            return false;
        // Indexes count down from the newest record. For example, with m_nOldest 100 and m_nCount
        // 5, index 0 is record 104 and index 4 is record 100.
        DWORD nNumber = m_nOldest + m_nCount - 1 - nIndex;
        for (const CEventRecord& r : m_batch)
            if (r.dwNumber == nNumber) {
                out = r;
                return true;
            }
        if (!ReadBatch(nNumber))
            return false;
        for (const CEventRecord& r : m_batch)
            if (r.dwNumber == nNumber) {
                out = r;
                return true;
            }
        return false;
    }

    bool Refresh() override {
        DWORD nCount = 0, nOldest = 0;
        if (!GetNumberOfEventLogRecords(m_hLog, &nCount) ||
            !GetOldestEventLogRecord(m_hLog, &nOldest))
            return false;
        m_nCount = nCount;
        m_nOldest = nOldest;
        // The numbering may have moved, so records cached under the old numbers are not trusted.
        m_batch.clear();
        return true;
    }

    const WString& GetComputer() const override { return m_strComputer; }
    const WString& GetLogName() const override { return m_strLog; }

private:
    // Reads the record and those before it that fit one buffer (the list asks newest
    // first, so the next rows are already there).
    bool ReadBatch(DWORD nNumber) {
        m_batch.clear();
        m_buffer.resize(kReadSize);
        DWORD nRead = 0, nNeeded = 0;
        const DWORD dwFlags = EVENTLOG_SEEK_READ | EVENTLOG_BACKWARDS_READ;
        if (!ReadEventLogW(m_hLog, dwFlags, nNumber, m_buffer.data(), kReadSize, &nRead,
                           &nNeeded)) {
            // A retry is made only when the buffer was too small and the service asked for more
            // than is already held.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || nNeeded <= kReadSize)
                return false;
            m_buffer.resize(nNeeded);
            if (!ReadEventLogW(m_hLog, dwFlags, nNumber, m_buffer.data(), nNeeded, &nRead,
                               &nNeeded))
                return false;
        }
        // The parse never reads past the buffer, even when the reported byte count is larger.
        nRead = nRead <= m_buffer.size() ? nRead : static_cast<DWORD>(m_buffer.size());
        for (DWORD nAt = 0; nAt + sizeof(DWORD) <= nRead;) {
            CEventRecord record;
            const BYTE* p = m_buffer.data() + nAt;
            // Each record begins with its own length as a little-endian DWORD, and the loop steps
            // by that length.
            DWORD nLength = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
            // The parse stops at a zero length, which would never advance, at a length that runs
            // past the bytes read, or at a record that does not decode. Records parsed before that
            // point are kept.
            if (nLength == 0 || nLength > nRead - nAt || !DecodeEventRecord(p, nRead - nAt, record))
                break;
            m_batch.push_back(std::move(record));
            nAt += nLength;
        }
        // A read that yields no record counts as a failure, so GetRecord then returns false.
        return !m_batch.empty();
    }

    WString m_strComputer;
    WString m_strLog;
    std::unique_ptr<CIpcConnection> m_pConnection;
    HANDLE m_hLog = nullptr;
    DWORD m_nCount = 0;
    DWORD m_nOldest = 0;
    std::vector<BYTE> m_buffer;
    std::vector<CEventRecord> m_batch;
};

} // namespace

// Returns null on failure and sets the error code only when pdwError is given.
std::unique_ptr<CRecordSource> OpenLiveSource(const WString& strComputer, const WString& strLog,
                                              DWORD* pdwError) {
    auto source = std::make_unique<CLiveSource>(strComputer, strLog);
    DWORD dwError = 0;
    if (!source->Open(&dwError)) {
        if (pdwError)
            *pdwError = dwError;
        return nullptr;
    }
    return source;
}
