// Which records a viewer shows: by type, source, event ID and a range of times. An
// empty filter lets every record through.
#pragma once
#include "eventlog/event_record.h"

struct CEventFilter {
    WORD wTypes = 0;   // EVENTLOG_*_TYPE bits; 0: every type
    WString strSource; // empty: every source; otherwise equal without regard to case
    bool bId = false;
    WORD wId = 0; // the low 16 bits of the event ID, as viewers show it
    bool bSince = false;
    DWORD dwSince = 0; // time generated, seconds since 1970, UTC, inclusive
    bool bUntil = false;
    DWORD dwUntil = 0; // inclusive

    bool IsEmpty() const { return !wTypes && strSource.empty() && !bId && !bSince && !bUntil; }
    bool Matches(const CEventRecord& record) const;
};

// The type bits of a comma-separated list of names: error, warning, information (or
// info), audit-success, audit-failure, any case. False for an unknown name.
bool ParseEventTypes(const WString& text, WORD& wTypes);
// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS", each with an optional "Z"
// (always UTC), as seconds since 1970; false for anything else or a date out of range.
bool ParseEventTime(const WString& text, DWORD& dwTime);
