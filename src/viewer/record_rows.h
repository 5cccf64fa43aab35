// The rows of the event list over a source of records: each row's texts are read and
// formatted when a row is asked for, and kept in a small cache of fixed size, so that
// memory does not grow with the log.
#pragma once
#include "eventlog/event_text.h"

#include <memory>
#include <vector>

class CRecordRows {
public:
    explicit CRecordRows(std::unique_ptr<CRecordSource> pSource);
    ~CRecordRows();
    CRecordRows(const CRecordRows&) = delete;
    CRecordRows& operator=(const CRecordRows&) = delete;

    DWORD GetCount() const { return m_pSource->GetCount(); }
    // The list's texts of row nIndex (0 the newest record); null when it cannot be read.
    // Valid until the next call.
    const CEventText* GetColumns(DWORD nIndex);
    // The record with every text (message included); false when it cannot be read.
    bool GetRecord(DWORD nIndex, CEventRecord& record, CEventText& text);
    // The record number of a row, 0 when it cannot be read.
    DWORD GetNumber(DWORD nIndex);
    WORD GetType(DWORD nIndex);
    // Reads the source again; the cache starts over.
    bool Refresh();
    // The date and time texts of a time (seconds since 1970, UTC), as the list shows them.
    WString FormatTime(DWORD dwTime);

private:
    struct CSlot {
        DWORD nIndex = 0xFFFFFFFF;
        bool bRead = false;
        DWORD dwNumber = 0;
        WORD wType = 0;
        CEventText text;
    };
    CSlot* Fetch(DWORD nIndex);

    std::unique_ptr<CRecordSource> m_pSource;
    std::unique_ptr<CEventFormatter> m_pFormatter;
    std::vector<CSlot> m_cache;
};
