// One event log record, decoded from its EVENTLOGRECORD form.
#pragma once
#include "platform/win32.h"

#include <vector>

struct CEventRecord {
    DWORD dwNumber = 0;
    DWORD dwTimeGenerated = 0; // seconds since 1970, UTC
    DWORD dwTimeWritten = 0;   // seconds since 1970, UTC
    DWORD dwEventId = 0;       // all 32 bits; viewers show the low 16
    WORD wType = 0;            // EVENTLOG_ERROR_TYPE, ...
    WORD wCategory = 0;
    WString strSource;
    WString strComputer;
    std::vector<BYTE> sid;
    std::vector<WString> strings;
    std::vector<BYTE> data;
};

// Decodes nSize bytes that hold one record; false when the record is damaged (a length,
// signature or offset that does not fit).
bool DecodeEventRecord(const BYTE* pRecord, DWORD nSize, CEventRecord& out);
