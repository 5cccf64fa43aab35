/*
 * Tests event records against a filter and parses the filter's text inputs. A comma-separated list
 * of type names becomes type bits, and a date with an optional time becomes seconds since 1970 in
 * UTC, through a day count over the Gregorian calendar. Matches applies only the criteria that are
 * set.
 */
#include "eventlog/event_filter.h"

#include "framework/text.h"

namespace {

struct CTypeName {
    const WCHAR* pszName;
    WORD wType;
};
const CTypeName kTypeNames[] = {
    {W("error"), EVENTLOG_ERROR_TYPE},
    {W("warning"), EVENTLOG_WARNING_TYPE},
    {W("information"), EVENTLOG_INFORMATION_TYPE},
    {W("info"), EVENTLOG_INFORMATION_TYPE},
    {W("audit-success"), EVENTLOG_AUDIT_SUCCESS},
    {W("audit-failure"), EVENTLOG_AUDIT_FAILURE},
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that a leap day falls at the end of its year; an era is a
    // 400-year block of 146097 days.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March 1 gives 0, and January 1 gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant shifts the count so that the first day of 1970 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Reads exactly n digits at pos.
bool Digits(const WString& s, size_t& pos, size_t n, unsigned& out) {
    out = 0;
    for (size_t i = 0; i < n; ++i, ++pos) {
        if (pos >= s.size() || s[pos] < '0' || s[pos] > '9')
            return false;
        out = out * 10 + static_cast<unsigned>(s[pos] - '0');
    }
    return true;
}

bool Expect(const WString& s, size_t& pos, WCHAR ch) {
    if (pos >= s.size() || s[pos] != ch)
        return false;
    ++pos;
    return true;
}

} // namespace

bool CEventFilter::Matches(const CEventRecord& record) const {
    // One of the wanted type bits is enough.
    if (wTypes && !(record.wType & wTypes))
        return false;
    if (!strSource.empty() && !EqualsNoCase(record.strSource.c_str(), strSource.c_str()))
        return false;
    // Only the low 16 bits count: an ID of 0x80000064 matches wId 100.
    if (bId && LOWORD(record.dwEventId) != wId)
        return false;
    if (bSince && record.dwTimeGenerated < dwSince)
        return false;
    if (bUntil && record.dwTimeGenerated > dwUntil)
        return false;
    return true;
}

bool ParseEventTypes(const WString& text, WORD& wTypes) {
    WORD wResult = 0;
    size_t nStart = 0;
    // An empty text or a trailing comma yields an empty name, which matches no entry, so the parse
    // fails.
    while (nStart <= text.size()) {
        size_t nComma = text.find(',', nStart);
        WString name = TrimText(
            text.substr(nStart, nComma == WString::npos ? WString::npos : nComma - nStart));
        bool bKnown = false;
        for (const CTypeName& t : kTypeNames)
            if (EqualsNoCase(name.c_str(), t.pszName)) {
                wResult |= t.wType;
                bKnown = true;
            }
        if (!bKnown)
            return false;
        if (nComma == WString::npos)
            break;
        nStart = nComma + 1;
    }
    // wTypes is written only on success: "Error, info" gives the error and information bits.
    wTypes = wResult;
    return true;
}

bool ParseEventTime(const WString& text, DWORD& dwTime) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    size_t pos = 0;
    unsigned y, mo, d, h = 0, mi = 0, s = 0;
    if (!Digits(text, pos, 4, y) || !Expect(text, pos, '-') || !Digits(text, pos, 2, mo) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, d))
        return false;
    if (pos < text.size() && text[pos] == 'T') {
        ++pos;
        if (!Digits(text, pos, 2, h) || !Expect(text, pos, ':') || !Digits(text, pos, 2, mi))
            return false;
        // Seconds are optional after the minutes; a ':' not followed by two digits fails.
        if (pos < text.size() && text[pos] == ':' && (++pos, !Digits(text, pos, 2, s)))
            return false;
    }
    // A 'Z' is only skipped; the time is read as UTC with or without it.
    if (pos < text.size() && text[pos] == 'Z')
        ++pos;
    if (pos != text.size() || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59)
        return false;
    // February gets a 29th day only in leap years, so day 29 of month 2 fails for 1900 and passes
    // for 2000.
    if (d > kDays[mo - 1] + (mo == 2 && IsLeap(y) ? 1 : 0))
        return false;
    int64_t t = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    // Times before 1970, or beyond what 32 bits of seconds can hold, are refused.
    if (t < 0 || t > 0xFFFFFFFFLL)
        return false;
    dwTime = static_cast<DWORD>(t);
    return true;
}
