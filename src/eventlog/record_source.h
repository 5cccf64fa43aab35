// The records of one log, live or from a file, in a viewer's order: newest first
// (highest record number first), each read when it is asked for.
#pragma once
#include "eventlog/event_record.h"

#include <memory>

class CRecordSource {
public:
    virtual ~CRecordSource() = default;

    // The number of records.
    virtual DWORD GetCount() const = 0;
    // nIndex 0 is the newest record; false when it cannot be read.
    virtual bool GetRecord(DWORD nIndex, CEventRecord& out) = 0;
    // Reads the log again (a live log may have grown or been cleared); false on failure.
    virtual bool Refresh() = 0;
    // The computer that holds the log (empty: the local computer) and the log's name
    // (empty when a file does not say), for message files and account names.
    virtual const WString& GetComputer() const = 0;
    virtual const WString& GetLogName() const = 0;
};

// Opens what a file holds: a legacy .evt file (read by our own reader, dirty and wrapped
// files too) or a log reference file (opens the live log it names, connecting to a
// computer that needs it). Null when it cannot: *pdwError is ERROR_BAD_FORMAT for a file
// that is neither (a newer-format log file included), else the system's error.
std::unique_ptr<CRecordSource> OpenRecordSource(const WCHAR* pszFile, DWORD* pdwError);
