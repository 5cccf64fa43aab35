#include "eventlog/evt_writer.h"

#include <cstdint>

namespace {

// Record fields before the source name, and the trailing copy of the length.
constexpr DWORD kFixedRecordSize = 56;
constexpr DWORD kMinRecordSize = kFixedRecordSize + 4;

DWORD Get32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

CEvtWriter::~CEvtWriter() {
    Discard();
}

DWORD CEvtWriter::Create(const WCHAR* pszPath) {
    Discard();
    m_strPath = pszPath;
    m_nEndOffset = kHeaderSize;
    m_nRecordCount = m_nOldest = m_nLast = 0;
    m_bFinished = false;
    // CREATE_NEW: a file that appeared since the caller looked is the user's, not ours.
    m_hFile = CreateFileW(pszPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return GetLastError();
    m_bCreated = true;
    // Dirty until the records are complete: a reader of a file left by a crash trusts the
    // end-of-file record, not these placeholders.
    return WriteHeader(m_hFile, kFlagDirty, 1);
}

DWORD CEvtWriter::Append(const BYTE* pRecords, DWORD nBytes) {
    if (m_hFile == INVALID_HANDLE_VALUE || m_bFinished)
        return ERROR_INVALID_HANDLE;
    // Check every record before writing any: a damaged read must not reach the file.
    DWORD nCount = m_nRecordCount, nOldest = m_nOldest, nLast = m_nLast;
    for (DWORD nAt = 0; nAt < nBytes;) {
        DWORD nLeft = nBytes - nAt;
        if (nLeft < kMinRecordSize)
            return ERROR_INVALID_DATA;
        const BYTE* p = pRecords + nAt;
        DWORD nLength = Get32(p);
        if (nLength < kMinRecordSize || nLength > nLeft || Get32(p + 4) != kSignature ||
            Get32(p + nLength - 4) != nLength)
            return ERROR_INVALID_DATA;
        DWORD nNumber = Get32(p + 8);
        // The file's numbers run upwards from the oldest record to the newest.
        if (nCount > 0 && nNumber <= nLast)
            return ERROR_INVALID_DATA;
        if (nCount == 0)
            nOldest = nNumber;
        nLast = nNumber;
        ++nCount;
        nAt += nLength;
    }
    // Offsets in the file are 32-bit.
    if (uint64_t(m_nEndOffset) + nBytes + kEofRecordSize > 0xFFFFFFFFull)
        return ERROR_LOG_FILE_FULL;
    if (DWORD dwError = WriteAll(m_hFile, pRecords, nBytes))
        return dwError;
    m_nRecordCount = nCount;
    m_nOldest = nOldest;
    m_nLast = nLast;
    m_nEndOffset += nBytes;
    return ERROR_SUCCESS;
}

DWORD CEvtWriter::Finish(DWORD nNextIfEmpty) {
    if (m_hFile == INVALID_HANDLE_VALUE || m_bFinished)
        return ERROR_INVALID_HANDLE;
    DWORD nNext = m_nRecordCount ? m_nLast + 1 : (nNextIfEmpty ? nNextIfEmpty : 1);
    DWORD nOldest = m_nRecordCount ? m_nOldest : 0;
    BYTE eof[kEofRecordSize];
    const DWORD fields[] = {kEofRecordSize, 0x11111111,   0x22222222, 0x33333333, 0x44444444,
                            kHeaderSize,    m_nEndOffset, nNext,      nOldest,    kEofRecordSize};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        Put32(eof + 4 * i, fields[i]);
    DWORD dwError = WriteAll(m_hFile, eof, sizeof eof);
    HANDLE hFile = m_hFile;
    m_hFile = INVALID_HANDLE_VALUE;
    if (!CloseHandle(hFile) && !dwError)
        dwError = GetLastError();
    if (dwError)
        return dwError;
    // The header is rewritten in place: opening the existing file again writes from its
    // first byte without truncating it.
    hFile = CreateFileW(m_strPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return GetLastError();
    m_nOldest = nOldest;
    dwError = WriteHeader(hFile, 0, nNext);
    if (!CloseHandle(hFile) && !dwError)
        dwError = GetLastError();
    if (dwError)
        return dwError;
    m_bFinished = true;
    return ERROR_SUCCESS;
}

void CEvtWriter::Discard() {
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    if (m_bCreated && !m_bFinished)
        DeleteFileW(m_strPath.c_str());
    m_bCreated = false;
}

DWORD CEvtWriter::WriteHeader(HANDLE hFile, DWORD nFlags, DWORD nNext) const {
    BYTE header[kHeaderSize];
    // The maximum size is the file's own size: the ring ends where the file ends, so a
    // reader finds no room for records that were never written. Retention 0: a copy is
    // an archive, not a log the service keeps.
    const DWORD fields[] = {kHeaderSize, kSignature,    1,      1, kHeaderSize, m_nEndOffset, nNext,
                            m_nOldest,   GetFileSize(), nFlags, 0, kHeaderSize};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        Put32(header + 4 * i, fields[i]);
    return WriteAll(hFile, header, sizeof header);
}

DWORD CEvtWriter::WriteAll(HANDLE hFile, const void* pData, DWORD nBytes) const {
    DWORD nWritten = 0;
    if (!WriteFile(hFile, pData, nBytes, &nWritten, nullptr))
        return GetLastError();
    return nWritten == nBytes ? ERROR_SUCCESS : ERROR_DISK_FULL;
}
