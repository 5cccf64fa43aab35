// Time in the world's time zone (a fixed bias, no daylight saving), file times,
// automation dates and the strings that carry them.
#include "world.h"

#include <win32sim/datetime.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace w32s {
namespace {

constexpr int64_t kTicksPerSecond = 10000000; // file times count 100 ns
// Equals minus DaysFromCivil(1601, 1, 1). It moves a day count between the file-time epoch (1601)
// and the 1970 epoch used by the clock and the civil-date helpers.
constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr int64_t kSecondsPerDay = 86400;
// The automation date range: 0100-01-01 up to the end of 9999-12-31.
constexpr double kFirstDate = -657434.0;
// The bound is exclusive, so SplitDate accepts 9999-12-31 23:59:59. A fraction that rounds up into
// year 10000 is then refused by SplitDate's year check.
constexpr double kEndDate = 2958466.0;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day is the last day of its year. Trace for 1970-01-01:
    // y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    // Floor division, so that negative years fall into the era before, not toward zero.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March, with 0 for March 1 and 306 for January 1.
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, as the trace above shows.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil. The month comes out as 1..12 and the year is moved back from the
// March-based year when the month is January or February.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Removes the leap days of the era (every 4th year, less every 100th, plus the 400th) before
    // dividing by 365. This gives the year within the 400-year cycle.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index counted from March: 0 is March, 10 is January, 11 is February.
    int64_t mp = (5 * doy + 2) / 153;
    *d = unsigned(doy - (153 * mp + 2) / 5 + 1);
    *m = unsigned(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12. ValidFields checks the month first, and && short-circuits, so the table is
// never indexed with a bad month.
unsigned DaysInMonth(int64_t y, unsigned m) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The fields, day of week aside.
bool ValidFields(const SYSTEMTIME& st) {
    return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

// days1970 may be negative and seconds must lie in 0..86399. The weekday formula adds 7 before the
// final modulo, so a negative day works: days1970=-1 gives (-1+7+4)%7 = 3, Wednesday.
SYSTEMTIME FromDaysAndSeconds(int64_t days1970, int64_t seconds, int ms) {
    SYSTEMTIME st{};
    int64_t y;
    unsigned m, d;
    CivilFromDays(days1970, &y, &m, &d);
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    // 1970-01-01 was a Thursday.
    st.wDayOfWeek = WORD(((days1970 % 7) + 7 + 4) % 7);
    // Splits the second of the day: 45296 seconds gives 12 h, 34 min, 56 s.
    st.wHour = WORD(seconds / 3600);
    st.wMinute = WORD(seconds / 60 % 60);
    st.wSecond = WORD(seconds % 60);
    st.wMilliseconds = WORD(ms);
    return st;
}

uint64_t Ticks(const FILETIME& ft) {
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}
FILETIME ToFileTime(uint64_t ticks) {
    return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

// ticks count 100 ns from 1601-01-01 UTC. Dividing the whole seconds by 86400 and removing 134774
// days gives days since 1970. Ticks 0 gives 1601-01-01, with weekday (-3+7+4)%7 = 1, Monday.
SYSTEMTIME FromTicks(uint64_t ticks) {
    int64_t seconds = int64_t(ticks / kTicksPerSecond);
    // Remaining ticks divided by 10000 give milliseconds. The sub-millisecond part is dropped, not
    // rounded.
    int ms = int(ticks % kTicksPerSecond / 10000);
    return FromDaysAndSeconds(seconds / kSecondsPerDay - kDaysFrom1601To1970,
                              seconds % kSecondsPerDay, ms);
}

// Now, as a file time in UTC: the world's fixed moment, else the clock.
uint64_t NowTicks() {
    World& w = TheWorld();
    // fixedNow is taken as seconds since 1970. It is moved to the 1601 epoch before it is scaled
    // to ticks, so a fixed clock has whole-second resolution.
    if (w.fixedNow)
        return uint64_t((*w.fixedNow + kDaysFrom1601To1970 * kSecondsPerDay) * kTicksPerSecond);
    auto since1970 = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Microseconds times 10 give ticks, so the real clock has 1 µs resolution in a 100 ns unit.
    return uint64_t(since1970 * 10 + kDaysFrom1601To1970 * kSecondsPerDay * kTicksPerSecond);
}

int64_t BiasTicks() {
    // Local time is UTC minus this value: a bias of 300 minutes gives 300*60*10^7 = 1.8e11 ticks,
    // five hours.
    return int64_t(TheWorld().biasMinutes) * 60 * kTicksPerSecond;
}

std::string Text(const SYSTEMTIME* st) {
    if (!st)
        return "(null)";
    char b[64];
    // The fixed width output is for call logs, for example 2024-03-05 07:08:09.010 style with zero
    // padding. A null pointer logs as "(null)" before any dereference.
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st->wYear, st->wMonth,
                  st->wDay, st->wHour, st->wMinute, st->wSecond, st->wMilliseconds);
    return b;
}

std::string Number(double d) {
    char b[40];
    // %.17g prints enough digits for the logged date to read back as the same double.
    std::snprintf(b, sizeof b, "%.17g", d);
    return b;
}

// An automation date as a day (from 1899-12-30) and the second of that day, rounded
// to the nearest second. The whole part is the day even for negative dates, whose
// fraction is a time of day all the same: -1.25 is 1899-12-29 06:00.
bool SplitDate(double date, int64_t* days1970, int64_t* seconds) {
    // Written as a negated range test so that NaN, which fails every comparison, is also refused.
    if (!(date >= kFirstDate && date < kEndDate))
        return false;
    double whole = std::trunc(date);
    // The fraction is taken as a magnitude because negative dates still carry a forward time of
    // day. For -1.25: whole is -1 and secs is round(0.25*86400) = 21600.
    int64_t secs = std::llround(std::fabs(date - whole) * kSecondsPerDay);
    int64_t day = int64_t(whole);
    // Rounding can reach a full day. For 0.9999999, secs rounds to 86400 and the date becomes day
    // 1 at 00:00. For -1.9999999 the day also moves up, to 0, at 00:00.
    if (secs >= kSecondsPerDay) {
        secs -= kSecondsPerDay;
        ++day;
    }
    *days1970 = day + DaysFromCivil(1899, 12, 30);
    *seconds = secs;
    int64_t y;
    unsigned m, d;
    CivilFromDays(*days1970, &y, &m, &d);
    // The civil year is checked after rounding, so a value that rounds into year 10000 fails here
    // even though it passed the range test.
    return y >= 100 && y <= 9999;
}

// BSTRs: the length in bytes before the text, and a terminator after it. Each is a
// handle of the table so that one never freed is a leak the tests see.
struct BstrObject : Object {
    // 32-bit words, so that Data, one word past the byte-length prefix, is 4-byte aligned. The
    // zero fill supplies the terminator.
    std::vector<uint32_t> storage; // the length prefix, then the text
    std::u16string text;
    std::string Describe() const override { return "bstr " + Utf8(text); }
    BSTR Data() { return reinterpret_cast<BSTR>(storage.data() + 1); }
};

// Maps each live BSTR text pointer to its handle. AllocBstr and SysFreeString touch it only under
// Mutex().
std::map<const WCHAR*, void*>& Bstrs() {
    static std::map<const WCHAR*, void*> m;
    return m;
}

BSTR AllocBstr(const std::u16string& text) {
    auto b = std::make_shared<BstrObject>();
    b->text = text;
    // One word holds the prefix and (n+2)/2 words hold the text plus at least one zero char. n=3
    // gives 3 words, room for 4 chars; n=4 gives 4 words, room for 6.
    b->storage.assign(1 + (text.size() + 2) / 2, 0);
    b->storage[0] = uint32_t(text.size() * sizeof(WCHAR));
    std::memcpy(b->Data(), text.data(), text.size() * sizeof(WCHAR));
    BSTR data = b->Data();
    Guard g(Mutex());
    Bstrs()[data] = AddHandle(Kind::Other, b);
    return data;
}

HRESULT FromError(DWORD error) {
    // Win32 errors map into the 0x8007xxxx family (5 becomes 0x80070005). Error 0 still yields a
    // failure, E_FAIL, never S_OK.
    return error ? HRESULT(0x80070000u | (error & 0xFFFF)) : E_FAIL;
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    Enter("GetSystemTime");
    *lpSystemTime = FromTicks(NowTicks());
}

WIN32SIM_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    Enter("GetLocalTime");
    *lpSystemTime = FromTicks(NowTicks() - BiasTicks());
}

WIN32SIM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    Enter("GetSystemTimeAsFileTime");
    *lpSystemTimeAsFileTime = ToFileTime(NowTicks());
}

WIN32SIM_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime,
                                              LPFILETIME lpFileTime) {
    // Enter can report a failure for the call; its error is handed to the caller through the last
    // error.
    auto call = Enter("SystemTimeToFileTime", {{"time", Text(lpSystemTime)}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    // The year range is checked along with the fields. Months and days are validated before any
    // arithmetic, and day of week is ignored.
    if (!lpSystemTime || !lpFileTime || !ValidFields(*lpSystemTime) || lpSystemTime->wYear < 1601 ||
        lpSystemTime->wYear > 30827) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *lpSystemTime;
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysFrom1601To1970;
    // Example: 1601-01-02 00:00:01.5 gives days 1, seconds 86401, ticks 864010000000 + 5000000.
    int64_t seconds = days * kSecondsPerDay + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    *lpFileTime = ToFileTime(uint64_t(seconds * kTicksPerSecond + st.wMilliseconds * 10000));
    return TRUE;
}

WIN32SIM_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime,
                                              LPSYSTEMTIME lpSystemTime) {
    auto call = Enter("FileTimeToSystemTime",
                      {{"filetime", lpFileTime ? Hex(Ticks(*lpFileTime)) : std::string("(null)")}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    // Tick counts with the top bit set are refused.
    if (!lpFileTime || !lpSystemTime || Ticks(*lpFileTime) >= 0x8000000000000000ull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpSystemTime = FromTicks(Ticks(*lpFileTime));
    return TRUE;
}

// Like Windows, the bias in force now, whatever the date converted.
WIN32SIM_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime,
                                                 LPFILETIME lpLocalFileTime) {
    auto call = Enter("FileTimeToLocalFileTime",
                      {{"filetime", lpFileTime ? Hex(Ticks(*lpFileTime)) : std::string("(null)")}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    if (!lpFileTime || !lpLocalFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpLocalFileTime = ToFileTime(Ticks(*lpFileTime) - uint64_t(BiasTicks()));
    return TRUE;
}

WIN32SIM_API INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime) {
    auto call = Enter("SystemTimeToVariantTime", {{"time", Text(lpSystemTime)}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    // These early failures return FALSE without setting the last error.
    if (!lpSystemTime || !pvtime)
        return FALSE;
    SYSTEMTIME st = *lpSystemTime;
    st.wMilliseconds = 0; // automation dates ignore them
    if (st.wYear < 100 || st.wYear > 9999 || !ValidFields(st))
        return FALSE;
    // Days relative to the automation epoch 1899-12-30, where day 0 lies.
    int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DaysFromCivil(1899, 12, 30);
    double fraction = double(st.wHour * 3600 + st.wMinute * 60 + st.wSecond) / kSecondsPerDay;
    *pvtime = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return TRUE;
}

WIN32SIM_API INT WINAPI VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime) {
    auto call = Enter("VariantTimeToSystemTime", {{"date", Number(vtime)}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    int64_t days, seconds;
    if (!lpSystemTime || !SplitDate(vtime, &days, &seconds))
        return FALSE;
    *lpSystemTime = FromDaysAndSeconds(days, seconds, 0);
    return TRUE;
}

// The text of the en-US locale, the only one the world has: "M/D/YYYY h:mm:ss AM".
WIN32SIM_API HRESULT WINAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
    auto call = Enter("VarBstrFromDate",
                      {{"date", Number(dateIn)}, {"lcid", Hex(lcid)}, {"flags", Hex(dwFlags)}});
    // The output is cleared before the failure checks, so the caller sees null on every later
    // error.
    if (!pbstrOut)
        return E_INVALIDARG;
    *pbstrOut = nullptr;
    if (call.failed)
        return FromError(call.error);
    int64_t days, seconds;
    if (!SplitDate(dateIn, &days, &seconds))
        return E_INVALIDARG;
    SYSTEMTIME st = FromDaysAndSeconds(days, seconds, 0);
    // Day 0 (1899-12-30) counts as "no date". So 0.5 prints "12:00:00 PM", 2.0 prints "1/1/1900",
    // and 0.0 prints "12:00:00 AM", because the time is kept when the date is dropped.
    bool zeroDay = days == DaysFromCivil(1899, 12, 30);
    bool dateOnly = dwFlags & VAR_DATEVALUEONLY;
    bool timeOnly = !dateOnly && (dwFlags & VAR_TIMEVALUEONLY);
    // Without a flag a part that is zero is left out, but never both.
    bool showDate = dateOnly || (!timeOnly && !zeroDay);
    bool showTime = timeOnly || (!dateOnly && (seconds != 0 || zeroDay));
    char date[32] = "", time[32] = "";
    if (showDate)
        std::snprintf(date, sizeof date, "%u/%u/%04u", st.wMonth, st.wDay, st.wYear);
    if (showTime)
        std::snprintf(time, sizeof time, "%u:%02u:%02u %s", st.wHour % 12 ? st.wHour % 12 : 12,
                      st.wMinute, st.wSecond, st.wHour < 12 ? "AM" : "PM");
    std::string text = std::string(date) + (showDate && showTime ? " " : "") + time;
    *pbstrOut = AllocBstr(Utf16(text));
    return S_OK;
}

WIN32SIM_API BSTR WINAPI SysAllocString(const WCHAR* psz) {
    auto call = Enter("SysAllocString", {{"text", Utf8(psz)}});
    // A null string or a failed call returns null rather than an empty BSTR.
    if (call.failed || !psz)
        return nullptr;
    return AllocBstr(psz);
}

WIN32SIM_API void WINAPI SysFreeString(BSTR bstrString) {
    Enter("SysFreeString", {{"bstr", Ptr(bstrString)}});
    // Pointers not in the map, including ones already freed, are ignored without an error.
    if (!bstrString)
        return;
    void* handle = nullptr;
    {
        Guard g(Mutex());
        auto it = Bstrs().find(bstrString);
        if (it == Bstrs().end())
            return; // not ours, or freed already
        handle = it->second;
        Bstrs().erase(it);
    }
    // The handle is removed after the map lock is released, and only once the map entry is gone.
    RemoveHandle(handle, Kind::Other);
}
