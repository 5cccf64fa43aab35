// Time: the world's fixed "now" and bias, file times, automation dates (negative ones
// included) and their en-US text.
#include "sim_test.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Checks the simulator's time functions against a world whose clock is fixed and whose bias is
// -120 minutes: system and local time, conversions between SYSTEMTIME, FILETIME and automation
// dates, their en-US text, and BSTR bookkeeping. Make builds SYSTEMTIMEs, Show prints every field
// for one-string comparisons, and Ticks and Ft move between FILETIME halves and 64-bit counts.
// Tests that need another clock or bias call LoadWorld inside a loop, with SCOPED_TRACE naming the
// failing case, and several check the call journal and open handles. k1970 anchors the tick
// arithmetic throughout.
constexpr uint64_t k1970 = 116444736000000000ull; // 1970-01-01 as a file time
// File times count 100 ns intervals, so there are 10^7 per second.
constexpr uint64_t kTicksPerSecond = 10000000ull;
// Must match the world's "now" below once converted to ticks; GetSystemTimeAsFileTime is checked
// against it.
constexpr uint64_t kNow = 134066304000000000ull; // 2025-11-03 08:00:00 UTC

// Bias is in minutes and is subtracted from UTC to get local time, so a negative value puts local
// time ahead.
class DateTimeTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "timeZone": {"bias": -120},
          "now": "2025-11-03T08:00:00Z",
          "computers": {"WKS01": {}}
        })";
    }
};

// Day of week stays 0; the trailing fields default to midnight and zero milliseconds.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    st.wMilliseconds = WORD(ms);
    return st;
}

// Prints every field, day of week included, so one string compare checks them all. 64 bytes hold a
// five-digit year too.
std::string Show(const SYSTEMTIME& st) {
    char b[64];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", st.wYear, st.wMonth,
                  st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return b;
}

// Puts the high half above the low half to form the tick count.
uint64_t Ticks(const FILETIME& ft) {
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}
// The DWORD casts keep the low and the high 32 bits of the count.
FILETIME Ft(uint64_t t) {
    return FILETIME{DWORD(t), DWORD(t >> 32)};
}

// Both forms of system time report the world's now; SYSTEMTIME counts days of the week from Sunday
// as 0, so dow 1 is Monday.
TEST_F(DateTimeTest, NowComesFromTheWorldInItsTimeZone) {
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(Show(st), "2025-11-03 08:00:00.000 dow 1");
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    EXPECT_EQ(Ticks(ft), kNow);
    // bias -120: local time is two hours ahead of UTC.
    GetLocalTime(&st);
    EXPECT_EQ(Show(st), "2025-11-03 10:00:00.000 dow 1");
    // Exactly one GetLocalTime call was journaled, the one above.
    EXPECT_EQ(w32s::CallCount("GetLocalTime"), 1u);
}

// Bias 300 moves back across the new year, -60 moves forward into a leap day, and 0 keeps the leap
// day. With -330, 20:00 UTC plus 5 h 30 gives 01:30 on the next day.
TEST_F(DateTimeTest, LocalTimeCrossesMidnightWithTheBias) {
    struct Case {
        int bias;
        const char* now;
        const char* local;
    } cases[] = {
        {300, "2025-01-01T02:30:00Z", "2024-12-31 21:30:00.000 dow 2"},
        {-60, "2024-02-28T23:15:00Z", "2024-02-29 00:15:00.000 dow 4"},
        {0, "2024-02-29T23:59:59Z", "2024-02-29 23:59:59.000 dow 4"},
        {-330, "2025-11-03T20:00:00Z", "2025-11-04 01:30:00.000 dow 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        // Each case loads a minimal world holding only the bias and the clock, replacing the
        // fixture's world.
        LoadWorld(std::string(R"({"timeZone": {"bias": )") + std::to_string(c.bias) +
                  R"(}, "now": ")" + c.now + R"("})");
        SYSTEMTIME st;
        GetLocalTime(&st);
        EXPECT_EQ(Show(st), c.local);
    }
}

// Each instant moves by exactly 7200 s, because the bias is applied as a constant.
TEST_F(DateTimeTest, FileTimeToLocalFileTimeAppliesTheCurrentBias) {
    // A summer date and a winter date move by the same two hours: no daylight saving.
    for (uint64_t t : {k1970, kNow, kNow - 120 * 86400 * kTicksPerSecond}) {
        FILETIME utc = Ft(t), local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(Ticks(local), t + 7200 * kTicksPerSecond);
    }
}

// Every field is range-checked: leap days (2024 has one, 2023 and 1900 do not), days per month,
// hour, minute, second, millisecond, and years before 1601, which file times cannot reach. 999 ms
// adds 999 × 10,000 = 9,990,000 ticks.
TEST_F(DateTimeTest, SystemTimeToFileTimeChecksEveryField) {
    struct Case {
        SYSTEMTIME st;
        bool ok;
        uint64_t ticks;
    } cases[] = {
        {Make(1601, 1, 1), true, 0},
        {Make(1970, 1, 1), true, k1970},
        {Make(2025, 11, 3, 8), true, kNow},
        {Make(2025, 11, 3, 8, 0, 0, 999), true, kNow + 9990000},
        {Make(2024, 2, 29), true, k1970 + 19782ull * 86400 * kTicksPerSecond},
        {Make(2023, 2, 29), false, 0},
        {Make(1900, 2, 29), false, 0},
        {Make(2025, 4, 31), false, 0},
        {Make(2025, 13, 1), false, 0},
        {Make(2025, 0, 1), false, 0},
        {Make(2025, 1, 0), false, 0},
        {Make(2025, 1, 1, 24), false, 0},
        {Make(2025, 1, 1, 0, 60), false, 0},
        {Make(2025, 1, 1, 0, 0, 60), false, 0},
        {Make(2025, 1, 1, 0, 0, 0, 1000), false, 0},
        {Make(1600, 12, 31), false, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(Show(c.st));
        c.st.wDayOfWeek = 6; // ignored
        FILETIME ft{};
        // Clearing the error first shows that a failing call sets ERROR_INVALID_PARAMETER itself.
        SetLastError(0);
        EXPECT_EQ(SystemTimeToFileTime(&c.st, &ft), c.ok ? TRUE : FALSE);
        if (c.ok) {
            EXPECT_EQ(Ticks(ft), c.ticks);
        } else {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        }
    }
}

// Counts with the top bit set are refused, while the largest positive count still converts. Ticks
// below a millisecond are dropped: 12,340,000 + 9999 ticks still show .234.
TEST_F(DateTimeTest, FileTimeToSystemTimeSetsTheDayOfWeekAndStopsAtTheSignBit) {
    struct Case {
        uint64_t ticks;
        const char* shown; // null: fails
    } cases[] = {
        {0, "1601-01-01 00:00:00.000 dow 1"},
        {k1970, "1970-01-01 00:00:00.000 dow 4"},
        {kNow + 1234 * 10000 + 9999, "2025-11-03 08:00:01.234 dow 1"},
        {k1970 + 0xFFFFFFFFull * kTicksPerSecond, "2106-02-07 06:28:15.000 dow 0"},
        {0x7FFFFFFFFFFFFFFFull, "30828-09-14 02:48:05.477 dow 4"},
        {0x8000000000000000ull, nullptr},
        {0xFFFFFFFFFFFFFFFFull, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        FILETIME ft = Ft(c.ticks);
        SYSTEMTIME st{};
        SetLastError(0);
        BOOL ok = FileTimeToSystemTime(&ft, &st);
        EXPECT_EQ(ok, c.shown ? TRUE : FALSE);
        if (c.shown) {
            EXPECT_EQ(Show(st), c.shown);
        } else {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        }
    }
    // The journal records the first call's file time in hex, the zero case.
    EXPECT_EQ(w32s::Calls("FileTimeToSystemTime")[0].Arg("filetime"), "0x0");
}

// Converts each set of fields to ticks and back. The day of week filled in on the way back is
// zeroed, so only date and time are compared.
TEST_F(DateTimeTest, SystemAndFileTimesRoundTrip) {
    for (SYSTEMTIME st :
         {Make(1601, 1, 1), Make(1899, 12, 30, 12), Make(2000, 2, 29, 23, 59, 59, 999),
          Make(2106, 2, 7, 6, 28, 15), Make(30827, 12, 31, 23, 59, 59, 999)}) {
        SCOPED_TRACE(Show(st));
        FILETIME ft;
        SYSTEMTIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        back.wDayOfWeek = 0;
        EXPECT_EQ(Show(back), Show(st));
    }
}

// One date in both directions: fields to automation date and back.
struct VariantCase {
    SYSTEMTIME st;
    double date;
    int dayOfWeek;
};

// An automation date counts whole days from its zero day, with the time of day as the fraction.
// The cases also check the day of week produced on the way back.
TEST_F(DateTimeTest, VariantTimesBothWays) {
    // 25569 days plus 0xFFFFFFFF seconds expressed in days, the same instant as the 2106 file-time
    // case.
    const double k2106 = 25569.0 + 4294967295.0 / 86400.0;
    const VariantCase cases[] = {
        {Make(1899, 12, 30), 0.0, 6},
        {Make(1899, 12, 30, 12), 0.5, 6},
        {Make(1899, 12, 30, 18), 0.75, 6},
        {Make(1899, 12, 31), 1.0, 0},
        {Make(1900, 1, 1), 2.0, 1},
        // Before 1899-12-30 the whole part is the day and the fraction still a time of day.
        {Make(1899, 12, 29), -1.0, 5},
        {Make(1899, 12, 29, 6), -1.25, 5},
        {Make(1899, 12, 28, 18), -2.75, 4},
        {Make(1800, 1, 1, 12), -36522.5, 3},
        {Make(100, 1, 1), -657434.0, 5},
        {Make(1970, 1, 1), 25569.0, 4},
        {Make(2025, 11, 3, 10, 30), 45964.4375, 1},
        {Make(2106, 2, 7, 6, 28, 15), k2106, 0},
        {Make(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 5},
    };
    for (auto c : cases) {
        SCOPED_TRACE(Show(c.st));
        // A non-zero seed makes a conversion that never writes date fail the compare.
        DATE date = 12345;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.st, &date));
        EXPECT_DOUBLE_EQ(date, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
        // The forward direction was given day of week 0; the reverse must produce the case's day.
        c.st.wDayOfWeek = WORD(c.dayOfWeek);
        EXPECT_EQ(Show(back), Show(c.st));
    }
}

// Years outside 100 to 9999 and invalid fields are refused. On the date side, values below
// -657434, values at or past 2958466, huge values, NaN, and a value that rounds past the last
// representable second are refused.
TEST_F(DateTimeTest, VariantTimesRefuseWhatIsOutOfRange) {
    for (SYSTEMTIME st : {Make(99, 12, 31), Make(10000, 1, 1), Make(2025, 13, 1), Make(2025, 2, 30),
                          Make(2025, 1, 1, 24), Make(2025, 1, 1, 0, 60)}) {
        SCOPED_TRACE(Show(st));
        DATE date = 7;
        EXPECT_FALSE(SystemTimeToVariantTime(&st, &date));
    }
    for (double d :
         {-657434.000001, -657435.0, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
          // the last second of 9999 rounds into the year 10000
          2958465.0 + 86399.6 / 86400.0}) {
        SCOPED_TRACE(d);
        SYSTEMTIME st{};
        EXPECT_FALSE(VariantTimeToSystemTime(d, &st));
    }
}

// Dates round to the nearest second: +0.4 s stays, +0.6 s moves up. -1.9999999 is day -1 with a
// fraction of about 86399.99 s, which rounds to a full day and lands on midnight of the next day.
TEST_F(DateTimeTest, VariantTimesRoundToTheSecondAndIgnoreMilliseconds) {
    struct Case {
        double date;
        const char* shown;
    } cases[] = {
        {0.5 + 0.4 / 86400, "1899-12-30 12:00:00.000 dow 6"},
        {0.5 + 0.6 / 86400, "1899-12-30 12:00:01.000 dow 6"},
        {1.9999999, "1900-01-01 00:00:00.000 dow 1"},
        // Near the end of a negative day the time still moves forward into the next day.
        {-1.9999999, "1899-12-30 00:00:00.000 dow 6"},
        {-0.25, "1899-12-30 06:00:00.000 dow 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        EXPECT_EQ(Show(st), c.shown);
    }
    // Milliseconds are dropped, not rounded: 999 ms still gives exactly .4375, i.e. 10.5 hours.
    SYSTEMTIME withMs = Make(2025, 11, 3, 10, 30, 0, 999);
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &date));
    EXPECT_DOUBLE_EQ(date, 45964.4375);
}

// Dates are month/day/year without leading zeros and times use a 12-hour clock. A zero fraction
// shows only the date, and day 0 shows only the time; the year 100 is padded to four digits. The
// flags force date-only or time-only text.
TEST_F(DateTimeTest, VarBstrFromDateTexts) {
    struct Case {
        double date;
        ULONG flags;
        std::u16string text;
    } cases[] = {
        {45964.4375, 0, u"11/3/2025 10:30:00 AM"},
        {45964.0, 0, u"11/3/2025"},
        {45964.75 + 5.0 / 86400, 0, u"11/3/2025 6:00:05 PM"},
        {25569.5, 0, u"1/1/1970 12:00:00 PM"},
        {25569.0 + 4294967295.0 / 86400.0, 0, u"2/7/2106 6:28:15 AM"},
        {0.75, 0, u"6:00:00 PM"},
        {0.0, 0, u"12:00:00 AM"},
        {-1.25, 0, u"12/29/1899 6:00:00 AM"},
        {-657434.0, 0, u"1/1/0100"},
        {45964.4375, VAR_DATEVALUEONLY, u"11/3/2025"},
        {45964.4375, VAR_TIMEVALUEONLY, u"10:30:00 AM"},
        {45964.0, VAR_TIMEVALUEONLY, u"12:00:00 AM"},
        {0.5, VAR_DATEVALUEONLY, u"12/30/1899"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        BSTR text = nullptr;
        ASSERT_EQ(VarBstrFromDate(c.date, LOCALE_USER_DEFAULT, c.flags, &text), S_OK);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text), c.text);
        SysFreeString(text);
    }
    // Case 9's flags are journaled as VAR_DATEVALUEONLY's value and LOCALE_USER_DEFAULT as 0x400.
    auto calls = w32s::Calls("VarBstrFromDate");
    EXPECT_EQ(calls[9].Arg("flags"), "0x8");
    EXPECT_EQ(calls[9].Arg("lcid"), "0x400");
}

// Out-of-range dates return E_INVALIDARG and set the output to null, so the old string is
// reachable only through keep, which frees it. A null output pointer also fails, and an injected
// allocation failure maps to E_OUTOFMEMORY.
TEST_F(DateTimeTest, VarBstrFromDateFailures) {
    for (double d : {2958466.0, -657435.0}) {
        BSTR text = SysAllocString(u"stale");
        BSTR keep = text;
        EXPECT_EQ(VarBstrFromDate(d, LOCALE_USER_DEFAULT, 0, &text), E_INVALIDARG);
        EXPECT_EQ(text, nullptr);
        SysFreeString(keep);
    }
    EXPECT_EQ(VarBstrFromDate(0.5, LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG);
    w32s::FailCall("VarBstrFromDate", 1, ERROR_OUTOFMEMORY);
    BSTR text = nullptr;
    EXPECT_EQ(VarBstrFromDate(0.5, LOCALE_USER_DEFAULT, 0, &text), E_OUTOFMEMORY);
    EXPECT_EQ(text, nullptr);
    // The failing calls leave no BSTR open.
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

// The 4 bytes before the pointer hold the byte length without the terminator: 8 chars × 2 = 16,
// and 0 for the empty string.
TEST_F(DateTimeTest, BstrsAreLengthPrefixedAndCountedUntilFreed) {
    BSTR b = SysAllocString(u"Caf\u00E9 log");
    ASSERT_NE(b, nullptr);
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(b) - 4, 4);
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(b[8], 0);
    EXPECT_EQ(std::u16string(b), u"Caf\u00E9 log");
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    std::memcpy(&bytes, reinterpret_cast<const char*>(empty) - 4, 4);
    EXPECT_EQ(bytes, 0u);

    // Each BSTR is held as a handle, so one never freed is a leak.
    auto open = w32s::OpenHandles();
    // Handles are listed in allocation order, each with its text in UTF-8.
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0], "bstr Caf\xC3\xA9 log");
    EXPECT_EQ(open[1], "bstr ");
    SysFreeString(b);
    SysFreeString(empty);
    // Freeing null is accepted and still journaled, which makes three SysFreeString calls.
    SysFreeString(nullptr);
    EXPECT_TRUE(w32s::OpenHandles().empty());
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(w32s::CallCount("SysFreeString"), 3u);
}

} // namespace
