// The texts the viewer makes of records: the lines that copy and print give, the detail
// pane, and what a search looks through.
#pragma once
#include "eventlog/event_text.h"

// The copy's header line and one record's line: tab-separated, ended by CR LF; tabs and
// line breaks inside a field become blanks so that every record stays one line.
WString CopyHeaderLine();
WString CopyLine(const CEventText& text);

// The detail pane: the message, then the record number, both times, the inserts and the
// data as hex and text.
WString DetailText(const CEventRecord& record, const CEventText& text, const WString& strGenerated,
                   const WString& strWritten);

// Every text a row shows, the message included.
WString SearchableText(const CEventText& text);
// Whether strText holds strFind; without bMatchCase letters of either case match (ASCII
// and Latin-1); bWholeWords wants no letter or digit on either side.
bool ContainsText(const WString& strText, const WString& strFind, bool bMatchCase,
                  bool bWholeWords);
