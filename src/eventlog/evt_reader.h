// A legacy event log file (.evt) read in place: the ring of records behind a 48-byte
// header, closed by an end-of-file record. Records are found from the file's end, newest
// first, so that the newest records and the count come without reading the whole file;
// a sparse index of offsets keeps random access cheap with memory that stays small.
#pragma once
#include "eventlog/event_record.h"

#include <vector>

class CEvtReader {
public:
    CEvtReader() = default;
    ~CEvtReader();
    CEvtReader(const CEvtReader&) = delete;
    CEvtReader& operator=(const CEvtReader&) = delete;

    // Whether the first bytes of a file are a legacy log's header.
    static bool IsLegacyHeader(const BYTE* p, DWORD nSize);

    // False with *pdwError: ERROR_BAD_FORMAT for a file that is not a legacy log,
    // ERROR_EVENTLOG_FILE_CORRUPT for one whose ring cannot be followed, or the system's
    // error for a file that cannot be read.
    bool Open(const WCHAR* pszFile, DWORD* pdwError);
    void Close();

    DWORD GetCount() const { return m_nCount; }
    DWORD GetOldestNumber() const { return m_nOldest; }
    DWORD GetNextNumber() const { return m_nNext; }
    DWORD GetFlags() const { return m_dwFlags; }
    // nIndex 0 is the newest record. False when the record lies in a damaged part of the
    // file or the file cannot be read.
    bool ReadRecord(DWORD nIndex, CEventRecord& out);

private:
    struct CEndRecord {
        DWORD nBegin = 0, nEnd = 0, nNext = 0, nOldest = 0;
    };

    bool ReadAt(DWORD nOffset, BYTE* pOut, DWORD nBytes);
    bool RingRead(DWORD nOffset, BYTE* pOut, DWORD nBytes);
    bool RingU32(DWORD nOffset, DWORD& out);
    DWORD RingBack(DWORD nOffset, DWORD nBytes) const;
    DWORD Distance(DWORD nFrom, DWORD nTo) const;
    bool EndRecordAt(DWORD nOffset, CEndRecord& out);
    bool ScanForEndRecords(std::vector<CEndRecord>& found);
    bool Accept(const CEndRecord& eof);
    bool StepBack(DWORD nOffset, DWORD& nPrevious);
    bool Locate(DWORD nIndex, DWORD& nOffset);

    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    DWORD m_nFileSize = 0;
    DWORD m_dwFlags = 0;
    DWORD m_nBegin = 0, m_nEnd = 0;
    DWORD m_nOldest = 0, m_nNext = 0, m_nCount = 0;

    // One block of the file, so that walking the ring reads each block once.
    std::vector<BYTE> m_block;
    DWORD m_nBlockStart = 0;
    DWORD m_nBlockBytes = 0;

    // The offsets of every kCheckpointEvery-th record from the newest, as far as the walk
    // has come, and the record read last (the list asks records in order).
    std::vector<DWORD> m_checkpoints;
    DWORD m_nFrontierIndex = 0, m_nFrontierOffset = 0;
    bool m_bCursor = false;
    DWORD m_nCursorIndex = 0, m_nCursorOffset = 0;
    std::vector<BYTE> m_record;
};
