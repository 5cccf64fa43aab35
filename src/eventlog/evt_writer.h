// A legacy event log file (.evt) written from records as ReadEventLogW hands them out:
// the 48-byte header, the records oldest first from offset 48, the end-of-file record,
// and nothing after it. Records go to disk as they arrive, so memory does not grow with
// the log. Until Finish the header is marked dirty; an unfinished file is deleted.
#pragma once
#include "platform/win32.h"

class CEvtWriter {
public:
    CEvtWriter() = default;
    ~CEvtWriter();
    CEvtWriter(const CEvtWriter&) = delete;
    CEvtWriter& operator=(const CEvtWriter&) = delete;

    // Creates a new file (never replaces one); 0 or a system error code.
    DWORD Create(const WCHAR* pszPath);
    // Appends whole records, oldest first, numbered upwards; 0 or a system error code
    // (ERROR_INVALID_DATA for a buffer that does not hold well-framed records).
    DWORD Append(const BYTE* pRecords, DWORD nBytes);
    // Writes the end-of-file record and the final, clean header. nNextIfEmpty is the
    // number the log's next record will get, used when no record was appended.
    DWORD Finish(DWORD nNextIfEmpty);
    // Closes and deletes an unfinished file.
    void Discard();

    DWORD GetRecordCount() const { return m_nRecordCount; }
    // The size of the finished file, which is also the maximum size its header names.
    DWORD GetFileSize() const { return m_nEndOffset + kEofRecordSize; }

    static constexpr DWORD kHeaderSize = 0x30;
    static constexpr DWORD kEofRecordSize = 0x28;
    static constexpr DWORD kSignature = 0x654c664c; // "LfLe"
    static constexpr DWORD kFlagDirty = 0x1;

private:
    DWORD WriteHeader(HANDLE hFile, DWORD nFlags, DWORD nNext) const;
    DWORD WriteAll(HANDLE hFile, const void* pData, DWORD nBytes) const;

    WString m_strPath;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    bool m_bCreated = false;
    bool m_bFinished = false;
    DWORD m_nEndOffset = kHeaderSize; // where the end-of-file record goes
    DWORD m_nRecordCount = 0;
    DWORD m_nOldest = 0;
    DWORD m_nLast = 0;
};
