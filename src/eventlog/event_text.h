// A record as a viewer shows it: the list's columns and the detail pane's text.
#pragma once
#include "eventlog/record_source.h"

struct CEventText {
    WString strType; // "Error", "Warning", "Information", "Audit Success", "Audit Failure"
    WString strDate; // local date and time as the user's Windows shows them
    WString strTime;
    WString strSource;
    WString strId;       // the low 16 bits of the event ID, in decimal
    WString strCategory; // the category's text, else its number, "None" for 0
    WString strUser;     // DOMAIN\name, "N/A" without a SID
    WString strComputer;
    WString strMessage; // the formatted description, or our own "not found" text with the inserts
};

// Formats records of one source of records: message files are looked up on the log's
// computer and cached per source; account names per SID.
class CEventFormatter {
public:
    explicit CEventFormatter(const CRecordSource& source);
    ~CEventFormatter();
    CEventFormatter(const CEventFormatter&) = delete;
    CEventFormatter& operator=(const CEventFormatter&) = delete;

    // The list's columns only (cheap: no message).
    void FormatColumns(const CEventRecord& record, CEventText& out);
    // Columns and message.
    void Format(const CEventRecord& record, CEventText& out);

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
