#include "eventlog/evt_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kHeaderSize = 48;
constexpr DWORD kSignature = 0x654c664c; // "LfLe"
constexpr DWORD kEndRecordSize = 40;
constexpr DWORD kEndMarks[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr DWORD kMinRecordSize = 60;
constexpr DWORD kFlagDirty = 1;
constexpr DWORD kBlockSize = 64 * 1024;
constexpr DWORD kCheckpointEvery = 64;

DWORD Get32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

} // namespace

CEvtReader::~CEvtReader() {
    Close();
}

bool CEvtReader::IsLegacyHeader(const BYTE* p, DWORD nSize) {
    return nSize >= 8 && Get32(p) == kHeaderSize && Get32(p + 4) == kSignature;
}

void CEvtReader::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_nCount = m_nOldest = m_nNext = 0;
    m_nBlockBytes = 0;
    m_checkpoints.clear();
    m_bCursor = false;
}

bool CEvtReader::Open(const WCHAR* pszFile, DWORD* pdwError) {
    Close();
    DWORD dwError = ERROR_SUCCESS;
    auto fail = [&](DWORD dw) {
        Close();
        if (pdwError)
            *pdwError = dw;
        return false;
    };
    // The event log service may still be writing a live file: share it.
    m_hFile = CreateFileW(pszFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_hFile, &size))
        return fail(GetLastError());
    BYTE header[kHeaderSize] = {};
    m_nFileSize = static_cast<DWORD>(std::min<LONGLONG>(size.QuadPart, kHeaderSize));
    if (!ReadAt(0, header, m_nFileSize)) {
        dwError = GetLastError();
        return fail(dwError ? dwError : ERROR_READ_FAULT);
    }
    if (!IsLegacyHeader(header, m_nFileSize) || m_nFileSize < kHeaderSize ||
        Get32(header + 44) != kHeaderSize)
        return fail(ERROR_BAD_FORMAT);
    // Offsets are 32-bit: a larger file is not one the service wrote.
    if (size.QuadPart > 0xFFFFFFF0LL || Get32(header + 8) != 1)
        return fail(ERROR_BAD_FORMAT);
    m_nFileSize = static_cast<DWORD>(size.QuadPart);
    m_nBlockBytes = 0;
    m_dwFlags = Get32(header + 36);
    // The file is made at its maximum size: less means it was cut short and the ring's
    // wrap point is lost.
    if (m_nFileSize < kHeaderSize + kEndRecordSize || Get32(header + 32) > m_nFileSize)
        return fail(ERROR_EVENTLOG_FILE_CORRUPT);

    // A dirty header was not rewritten after the last records went in: its offsets and
    // numbers may be stale, the end-of-file record is not.
    CEndRecord eof;
    if (!(m_dwFlags & kFlagDirty) && EndRecordAt(Get32(header + 20), eof) && Accept(eof))
        return true;
    std::vector<CEndRecord> found;
    if (!ScanForEndRecords(found)) {
        dwError = GetLastError();
        return fail(dwError ? dwError : ERROR_READ_FAULT);
    }
    for (const CEndRecord& candidate : found)
        if (Accept(candidate))
            return true;
    return fail(ERROR_EVENTLOG_FILE_CORRUPT);
}

bool CEvtReader::ReadAt(DWORD nOffset, BYTE* pOut, DWORD nBytes) {
    while (nBytes > 0) {
        if (m_nBlockBytes == 0 || nOffset < m_nBlockStart ||
            nOffset >= m_nBlockStart + m_nBlockBytes) {
            m_block.resize(kBlockSize);
            LARGE_INTEGER to{};
            to.QuadPart = nOffset - nOffset % kBlockSize;
            DWORD nRead = 0;
            m_nBlockBytes = 0;
            if (!SetFilePointerEx(m_hFile, to, nullptr, FILE_BEGIN) ||
                !ReadFile(m_hFile, m_block.data(), kBlockSize, &nRead, nullptr))
                return false;
            m_nBlockStart = static_cast<DWORD>(to.QuadPart);
            m_nBlockBytes = nRead;
            if (nOffset >= m_nBlockStart + m_nBlockBytes) {
                SetLastError(ERROR_HANDLE_EOF);
                return false;
            }
        }
        DWORD nAt = nOffset - m_nBlockStart;
        DWORD n = std::min(nBytes, m_nBlockBytes - nAt);
        memcpy(pOut, m_block.data() + nAt, n);
        pOut += n;
        nOffset += n;
        nBytes -= n;
    }
    return true;
}

// The body past the header is a ring: what runs off the end of the file continues at the
// first byte after the header.
bool CEvtReader::RingRead(DWORD nOffset, BYTE* pOut, DWORD nBytes) {
    if (nOffset < kHeaderSize || nOffset >= m_nFileSize || nBytes > m_nFileSize - kHeaderSize)
        return false;
    DWORD nFirst = std::min(nBytes, m_nFileSize - nOffset);
    return ReadAt(nOffset, pOut, nFirst) && ReadAt(kHeaderSize, pOut + nFirst, nBytes - nFirst);
}

bool CEvtReader::RingU32(DWORD nOffset, DWORD& out) {
    BYTE b[4];
    if (!RingRead(nOffset, b, 4))
        return false;
    out = Get32(b);
    return true;
}

DWORD CEvtReader::RingBack(DWORD nOffset, DWORD nBytes) const {
    DWORD nCapacity = m_nFileSize - kHeaderSize;
    DWORD nPos = nOffset - kHeaderSize;
    return kHeaderSize + (nPos >= nBytes ? nPos - nBytes : nCapacity - (nBytes - nPos));
}

DWORD CEvtReader::Distance(DWORD nFrom, DWORD nTo) const {
    return nTo >= nFrom ? nTo - nFrom : m_nFileSize - nFrom + (nTo - kHeaderSize);
}

bool CEvtReader::EndRecordAt(DWORD nOffset, CEndRecord& out) {
    BYTE b[kEndRecordSize];
    if (!RingRead(nOffset, b, kEndRecordSize) || Get32(b) != kEndRecordSize ||
        Get32(b + 36) != kEndRecordSize)
        return false;
    for (int i = 0; i < 4; ++i)
        if (Get32(b + 4 + 4 * i) != kEndMarks[i])
            return false;
    out = {Get32(b + 20), Get32(b + 24), Get32(b + 28), Get32(b + 32)};
    // A copy left behind in free space does not name its own position.
    return out.nEnd == nOffset && out.nBegin >= kHeaderSize && out.nBegin < m_nFileSize;
}

// Every end-of-file record in the ring, the one naming the highest next number first:
// older copies can survive in unused space. Reads the file once, in blocks.
bool CEvtReader::ScanForEndRecords(std::vector<CEndRecord>& found) {
    BYTE marks[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            marks[4 * i + j] = static_cast<BYTE>(kEndMarks[i] >> (8 * j));
    std::vector<BYTE> chunk;
    const DWORD nChunk = 1024 * 1024;
    // Chunks overlap by the marks' length less one; the last looks round the ring's end.
    for (DWORD nStart = kHeaderSize; nStart < m_nFileSize; nStart += nChunk) {
        DWORD n = std::min<DWORD>(nChunk + 15, m_nFileSize - nStart);
        DWORD nTail =
            nStart + n == m_nFileSize ? std::min<DWORD>(15, m_nFileSize - kHeaderSize) : 0;
        chunk.resize(n + nTail);
        if (!ReadAt(nStart, chunk.data(), n) || !ReadAt(kHeaderSize, chunk.data() + n, nTail))
            return false;
        auto it = chunk.begin();
        while ((it = std::search(it, chunk.end(), marks, marks + 16)) != chunk.end()) {
            DWORD nMarks = nStart + static_cast<DWORD>(it - chunk.begin());
            if (nMarks >= m_nFileSize)
                nMarks -= m_nFileSize - kHeaderSize;
            CEndRecord eof;
            if (EndRecordAt(RingBack(nMarks, 4), eof) &&
                std::none_of(found.begin(), found.end(),
                             [&](const CEndRecord& e) { return e.nEnd == eof.nEnd; }))
                found.push_back(eof);
            ++it;
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const CEndRecord& a, const CEndRecord& b) { return a.nNext > b.nNext; });
    return true;
}

// Takes an end-of-file record when the records it names are where it says: the newest
// record ends at its end offset and the oldest starts at its begin offset.
bool CEvtReader::Accept(const CEndRecord& eof) {
    m_nBegin = eof.nBegin;
    m_nEnd = eof.nEnd;
    m_nOldest = eof.nOldest;
    m_nNext = eof.nNext;
    m_nCount = 0;
    m_checkpoints.clear();
    m_bCursor = false;
    DWORD nBytes = Distance(eof.nBegin, eof.nEnd);
    if (eof.nOldest == 0 || nBytes == 0)
        return nBytes == 0; // an empty log
    DWORD nCount = eof.nNext - eof.nOldest;
    if (eof.nNext <= eof.nOldest || nCount > nBytes / kMinRecordSize)
        return false;
    BYTE head[12];
    DWORD nLength = 0;
    if (!RingRead(eof.nBegin, head, sizeof head) || Get32(head + 4) != kSignature ||
        Get32(head + 8) != eof.nOldest || Get32(head) < kMinRecordSize || Get32(head) > nBytes)
        return false;
    DWORD nNewest = 0;
    if (!StepBack(eof.nEnd, nNewest) || !RingRead(nNewest, head, sizeof head) ||
        Get32(head + 8) != eof.nNext - 1 || !RingU32(nNewest, nLength))
        return false;
    m_nCount = nCount;
    m_checkpoints.push_back(nNewest);
    m_nFrontierIndex = 0;
    m_nFrontierOffset = nNewest;
    return true;
}

// The record before the one at nOffset (or before the end-of-file record), checked
// against its framing and kept within the live part of the ring.
bool CEvtReader::StepBack(DWORD nOffset, DWORD& nPrevious) {
    DWORD nLength = 0;
    if (!RingU32(RingBack(nOffset, 4), nLength) || nLength < kMinRecordSize ||
        nLength > Distance(m_nBegin, nOffset))
        return false;
    nPrevious = RingBack(nOffset, nLength);
    BYTE head[8];
    return RingRead(nPrevious, head, sizeof head) && Get32(head) == nLength &&
           Get32(head + 4) == kSignature;
}

bool CEvtReader::Locate(DWORD nIndex, DWORD& nOffset) {
    DWORD nFrom, nAt;
    if (m_bCursor && nIndex >= m_nCursorIndex && nIndex - m_nCursorIndex < kCheckpointEvery) {
        nFrom = m_nCursorIndex;
        nAt = m_nCursorOffset;
    } else if (nIndex <= m_nFrontierIndex) {
        nFrom = nIndex / kCheckpointEvery * kCheckpointEvery;
        nAt = m_checkpoints[nIndex / kCheckpointEvery];
    } else {
        nFrom = m_nFrontierIndex;
        nAt = m_nFrontierOffset;
    }
    for (; nFrom < nIndex; ++nFrom) {
        if (!StepBack(nAt, nAt))
            return false;
        if (nFrom + 1 > m_nFrontierIndex) {
            m_nFrontierIndex = nFrom + 1;
            m_nFrontierOffset = nAt;
            if (m_nFrontierIndex % kCheckpointEvery == 0)
                m_checkpoints.push_back(nAt);
        }
    }
    nOffset = nAt;
    return true;
}

bool CEvtReader::ReadRecord(DWORD nIndex, CEventRecord& out) {
    if (nIndex >= m_nCount || m_hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD nOffset = 0, nLength = 0;
    if (!Locate(nIndex, nOffset) || !RingU32(nOffset, nLength) ||
        nLength > Distance(nOffset, m_nEnd) || nLength < kMinRecordSize)
        return false;
    m_bCursor = true;
    m_nCursorIndex = nIndex;
    m_nCursorOffset = nOffset;
    m_record.resize(nLength);
    CEventRecord record;
    if (!RingRead(nOffset, m_record.data(), nLength) ||
        !DecodeEventRecord(m_record.data(), nLength, record) ||
        record.dwNumber != m_nNext - 1 - nIndex)
        return false;
    out = std::move(record);
    return true;
}
