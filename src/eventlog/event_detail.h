// A record as the viewer's detail pane shows it, as plain text: the columns, the record
// number and time written, the description, the inserts and the data as hex and text.
#pragma once
#include "eventlog/event_text.h"

// text: the record formatted with CEventFormatter::Format. Lines end with CR LF.
WString FormatEventDetail(const CEventRecord& record, const CEventText& text);
// The local date and time of a time in seconds since 1970 (UTC), as the user's Windows
// shows them ("date time"); empty when it cannot be shown.
WString LocalDateTimeText(DWORD dwTime);
