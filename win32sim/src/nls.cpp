// Dates and times in the user's locale: en-US, the world's only one. Format pictures are
// Windows' own (d, dd, ddd, dddd, M..MMMM, y, yy, yyyy, h, hh, H, HH, m, mm, s, ss, t,
// tt and 'quoted text').
#include "core.h"

#include <win32sim/nls.h>

namespace w32s {
namespace {

// Indexed from Sunday = 0, matching DayOfWeek's result.
const char16_t* const kDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                 u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonths[] = {u"January",   u"February", u"March",    u"April",
                                   u"May",       u"June",     u"July",     u"August",
                                   u"September", u"October",  u"November", u"December"};

// Gregorian rule: 1900 is not a leap year, while 2000 and 2024 are.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// February gains its 29th day through the bool added to 28, so 29 February 1900 is refused and 29
// February 2000 accepted.
bool ValidDate(const SYSTEMTIME& st) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= days[st.wMonth - 1] + (st.wMonth == 2 && IsLeap(st.wYear));
}
// GetTimeFormatW checks only these fields, so the date fields of its SYSTEMTIME may hold anything.
bool ValidTime(const SYSTEMTIME& st) {
    return st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// Returns 0 for Sunday, and January and February count in the previous year. For 1 March 2024:
// 2024 + 506 - 20 + 5 + t[2] (2) + 1 = 2518, and 2518 % 7 = 5, a Friday.
int DayOfWeek(int y, int m, int d) { // Sakamoto's method
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    y -= m < 3;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// Pads with zeros up to width but never cuts: Num(7, 2) is "07", and Num(2024, 2) stays "2024".
std::u16string Num(int v, size_t width) {
    std::u16string s = Utf16(std::to_string(v));
    if (s.size() < width)
        s.insert(0, width - s.size(), u'0');
    return s;
}

// Expands a picture; date or time letters only, as the call allows.
std::u16string Expand(const std::u16string& pic, const SYSTEMTIME& st, bool date) {
    std::u16string out;
    for (size_t i = 0; i < pic.size();) {
        char16_t c = pic[i];
        // '' yields one apostrophe. Text between quotes is copied as written, and an unclosed
        // quote copies the rest of the picture.
        if (c == u'\'') {
            size_t close = pic.find(u'\'', i + 1);
            if (close == i + 1) {
                out += u'\'';
                i += 2;
                continue;
            }
            out += pic.substr(i + 1,
                              close == std::u16string::npos ? std::u16string::npos : close - i - 1);
            i = close == std::u16string::npos ? pic.size() : close + 1;
            continue;
        }
        // n counts a run of equal letters, so "MMMM" is one token of length 4. Runs longer than 4
        // act like 4 for d and M, and "yyy" already gives the four-digit year.
        size_t n = 1;
        while (i + n < pic.size() && pic[i + n] == c)
            ++n;
        bool used = true;
        // For 2005, y gives "5" and yy gives "05". In 12-hour form, hour 0 shows as 12 and 13 as
        // 1. A single t gives A or P, and a longer run gives AM or PM. Letters of the other kind,
        // such as h in a date picture, are copied as written.
        if (date && c == u'd')
            out += n == 1   ? Num(st.wDay, 1)
                   : n == 2 ? Num(st.wDay, 2)
                   : n == 3 ? std::u16string(kDays[DayOfWeek(st.wYear, st.wMonth, st.wDay)], 3)
                            : std::u16string(kDays[DayOfWeek(st.wYear, st.wMonth, st.wDay)]);
        else if (date && c == u'M')
            out += n == 1   ? Num(st.wMonth, 1)
                   : n == 2 ? Num(st.wMonth, 2)
                   : n == 3 ? std::u16string(kMonths[st.wMonth - 1], 3)
                            : std::u16string(kMonths[st.wMonth - 1]);
        else if (date && c == u'y')
            out += n <= 2 ? Num(st.wYear % 100, n) : Num(st.wYear, 4);
        else if (!date && (c == u'h' || c == u'H'))
            out += Num(c == u'H' ? st.wHour : (st.wHour % 12 ? st.wHour % 12 : 12), n >= 2 ? 2 : 1);
        else if (!date && c == u'm')
            out += Num(st.wMinute, n >= 2 ? 2 : 1);
        else if (!date && c == u's')
            out += Num(st.wSecond, n >= 2 ? 2 : 1);
        else if (!date && c == u't')
            out += n == 1 ? std::u16string(1, st.wHour < 12 ? u'A' : u'P')
                          : std::u16string(st.wHour < 12 ? u"AM" : u"PM");
        else
            used = false;
        if (!used)
            out.append(n, c);
        i += n;
    }
    return out;
}

// A cch of 0 only reports the size needed, terminator included, and writes nothing: "3/5/2024"
// needs 9. A non-zero cch that is too small sets ERROR_INSUFFICIENT_BUFFER and returns 0.
int Out(const std::u16string& s, LPWSTR buf, int cch) {
    if (cch == 0)
        return int(s.size() + 1);
    if (!buf || size_t(cch) < s.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(s.begin(), s.end(), buf);
    buf[s.size()] = 0;
    return int(s.size() + 1);
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API int WINAPI GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                                       LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate) {
    auto call = Enter("GetDateFormatW", {{"locale", Hex(Locale)},
                                         {"flags", Hex(dwFlags)},
                                         {"format", Utf8(lpFormat)},
                                         {"size", Dec(cchDate)}});
    if (call.failed) {
        SetLastError(call.error);
        return 0;
    }
    SYSTEMTIME st{};
    if (lpDate)
        st = *lpDate;
    else
        GetLocalTime(&st);
    // The call is refused for a negative size, a custom format together with DATE_SHORTDATE or
    // DATE_LONGDATE, both of those flags at once, or an invalid date. The error is
    // ERROR_INVALID_FLAGS whenever a format and any flag were given, otherwise
    // ERROR_INVALID_PARAMETER.
    if (cchDate < 0 || (lpFormat && (dwFlags & (DATE_SHORTDATE | DATE_LONGDATE))) ||
        (dwFlags & DATE_SHORTDATE && dwFlags & DATE_LONGDATE) || !ValidDate(st)) {
        SetLastError(lpFormat && dwFlags ? ERROR_INVALID_FLAGS : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Without a format, the long picture gives "Tuesday, March 5, 2024" and the short one
    // "3/5/2024".
    std::u16string pic = lpFormat                    ? std::u16string(lpFormat)
                         : (dwFlags & DATE_LONGDATE) ? u"dddd, MMMM d, yyyy"
                                                     : u"M/d/yyyy";
    return Out(Expand(pic, st, true), lpDateStr, cchDate);
}

WIN32SIM_API int WINAPI GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime,
                                       LPCWSTR lpFormat, LPWSTR lpTimeStr, int cchTime) {
    auto call = Enter("GetTimeFormatW", {{"locale", Hex(Locale)},
                                         {"flags", Hex(dwFlags)},
                                         {"format", Utf8(lpFormat)},
                                         {"size", Dec(cchTime)}});
    if (call.failed) {
        SetLastError(call.error);
        return 0;
    }
    SYSTEMTIME st{};
    if (lpTime)
        st = *lpTime;
    else
        GetLocalTime(&st);
    if (cchTime < 0 || !ValidTime(st)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The default picture gives "2:05:09 PM" for 14:05:09.
    std::u16string pic = lpFormat ? std::u16string(lpFormat) : u"h:mm:ss tt";
    if (dwFlags & TIME_FORCE24HOURFORMAT)
        for (auto& c : pic)
            if (c == u'h')
                c = u'H';
    // Cuts from the colon before the first seconds (or minutes) letter through the run of m, s and
    // colons after it. "h:mm:ss tt" becomes "h:mm tt" with TIME_NOSECONDS and "h tt" with
    // TIME_NOMINUTESORSECONDS. Only the first such colon is looked for.
    if (dwFlags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) {
        size_t at = pic.find(dwFlags & TIME_NOMINUTESORSECONDS ? u":m" : u":s");
        if (at != std::u16string::npos) {
            size_t end = at + 1;
            while (end < pic.size() && (pic[end] == u'm' || pic[end] == u's' || pic[end] == u':'))
                ++end;
            pic.erase(at, end - at);
        }
    }
    // Only the first marker written with a leading space, " tt", is removed. With
    // TIME_FORCE24HOURFORMAT the default picture ends up as "H:mm:ss".
    if (dwFlags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT)) {
        size_t at = pic.find(u" tt");
        if (at != std::u16string::npos)
            pic.erase(at, 3);
    }
    return Out(Expand(pic, st, false), lpTimeStr, cchTime);
}
