#include "eventlog/record_copy.h"

#include "eventlog/evt_writer.h"

#include <cstdint>
#include <vector>

namespace {

// ReadEventLogW takes at most this many bytes in one read (documented).
constexpr DWORD kMaxReadSize = 0x7FFFF;
constexpr DWORD kFirstReadSize = 0x10000;
constexpr DWORD kReadFlags = EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ;

// The next records into buffer, growing it for a record that does not fit. 0 with
// nRead > 0, ERROR_HANDLE_EOF after the newest record, or the error.
DWORD ReadNext(HANDLE hLog, std::vector<BYTE>& buffer, DWORD& nRead) {
    for (;;) {
        DWORD nNeeded = 0;
        nRead = 0;
        if (ReadEventLogW(hLog, kReadFlags, 0, buffer.data(), DWORD(buffer.size()), &nRead,
                          &nNeeded))
            return nRead ? ERROR_SUCCESS : ERROR_HANDLE_EOF;
        DWORD dwError = GetLastError();
        if (dwError != ERROR_INSUFFICIENT_BUFFER)
            return dwError;
        // A record no buffer can hold, or an answer that would not change the next read.
        if (nNeeded <= buffer.size() || nNeeded > kMaxReadSize)
            return ERROR_INVALID_DATA;
        DWORD nSize = DWORD(buffer.size()) * 2;
        buffer.resize(nSize < nNeeded ? nNeeded : nSize > kMaxReadSize ? kMaxReadSize : nSize);
    }
}

int PercentOf(DWORD nDone, DWORD nTotal) {
    if (nTotal == 0)
        return 0;
    // 100 is the caller's once the copy is complete; records written meanwhile can
    // take the count past the one read at the start.
    uint64_t n = uint64_t(nDone) * 100 / nTotal;
    return n > 99 ? 99 : int(n);
}

} // namespace

DWORD CopyLogRecords(HANDLE hLog, const WCHAR* pszTarget, const CopyProgress& progress) {
    DWORD nTotal = 0, nOldest = 0;
    if (!GetNumberOfEventLogRecords(hLog, &nTotal))
        nTotal = 0;
    if (!GetOldestEventLogRecord(hLog, &nOldest))
        nOldest = 0;

    CEvtWriter writer;
    if (DWORD dwError = writer.Create(pszTarget))
        return dwError;
    std::vector<BYTE> buffer(kFirstReadSize);
    for (;;) {
        DWORD nRead = 0;
        DWORD dwError = ReadNext(hLog, buffer, nRead);
        if (dwError == ERROR_HANDLE_EOF)
            break;
        if (!dwError)
            dwError = writer.Append(buffer.data(), nRead);
        if (dwError)
            return dwError; // the writer deletes the unfinished file
        // After every read, not only when the figure changes: the host learns of a
        // cancel only through these calls, and a slow remote read must still stop soon.
        if (progress && progress(PercentOf(writer.GetRecordCount(), nTotal)))
            return ERROR_CANCELLED;
    }
    return writer.Finish(nOldest + nTotal);
}
