// The event log handle and record times.
#include "sim_test.h"
#include "small_world.h"

#include "eventlog/event_log.h"

namespace {

// Adds a computer EDGE whose three logs hold record times 0, 4294967295 (the largest 32-bit
// value), and 1000 then 2000 seconds; Pair's oldest record has number 41.
class EventLogTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return SmallWorld(R"(, "EDGE": {"logs": {
            "Zero": {"records": [{"time": 0}]},
            "Max": {"records": [{"time": 4294967295}]},
            "Pair": {"records": [{"time": 1000, "number": 41}, {"time": 2000}]}}})");
    }
    // Joins the two halves into one 64-bit tick count: FILETIME{7, 7} gives (7 << 32) | 7.
    static uint64_t U(const FILETIME& ft) {
        return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    }
};

// Expected ticks are seconds * 10000000 plus 116444736000000000, the offset from 1601 to 1970; Max
// gives 159394408950000000, so the largest seconds value converts without overflow.
TEST_F(EventLogTest, CountAndTimesOfLiveLogs) {
    struct Case {
        const char16_t* server;
        const char16_t* log;
        DWORD count;
        uint64_t oldest; // 0: no time
        uint64_t newest;
    } cases[] = {
        {u"EDGE", u"Zero", 1, 116444736000000000ULL, 116444736000000000ULL},
        {u"EDGE", u"Max", 1, 159394408950000000ULL, 159394408950000000ULL},
        {u"EDGE", u"Pair", 2, 116444736000000000ULL + 1000 * 10000000ULL,
         116444736000000000ULL + 2000 * 10000000ULL},
        {nullptr, u"Security", 0, 0, 0},
        {u"", u"System", 2, 0, 0}, // an empty server name is the local computer
    };
    for (const auto& c : cases) {
        CEventLog log(false);
        ASSERT_TRUE(log.Open(c.server, c.log));
        EXPECT_EQ(log.GetRecordCount(), c.count);
        // Seeded so that a call which writes nothing shows. true asks for the oldest time and
        // false for the newest, and each succeeds only when the log has a record.
        FILETIME ft{7, 7};
        EXPECT_EQ(log.GetRecordTime(ft, true), c.count > 0);
        if (c.oldest) {
            EXPECT_EQ(U(ft), c.oldest);
        } else if (c.count == 0) {
            EXPECT_EQ(U(ft), (uint64_t(7) << 32) | 7) << "left as it was";
        }
        EXPECT_EQ(log.GetRecordTime(ft, false), c.count > 0);
        if (c.newest) {
            EXPECT_EQ(U(ft), c.newest);
        }
        EXPECT_TRUE(log.Close());
        EXPECT_TRUE(log.Close()) << "closing a closed log";
    }
    // The last open is the System case, so this shows its empty server name reaching OpenEventLogW
    // as null.
    auto opens = w32s::Calls("OpenEventLogW");
    EXPECT_EQ(opens.back().Arg("server"), "(null)");
}

TEST_F(EventLogTest, OneReadPerTimeSeekingByRecordNumber) {
    CEventLog log(false);
    ASSERT_TRUE(log.Open(u"EDGE", u"Pair"));
    // Cleared after Open so that only the two time reads are counted.
    w32s::ClearJournal();
    FILETIME ft;
    log.GetRecordTime(ft, true);
    log.GetRecordTime(ft, false);
    auto reads = w32s::Calls("ReadEventLogW");
    ASSERT_EQ(reads.size(), 2u);
    // 0x6 is EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ at the oldest number. 0xa seeks backwards
    // at the newest number, 41 + 2 records - 1 = 42.
    EXPECT_EQ(reads[0].Arg("flags"), "0x6");
    EXPECT_EQ(reads[0].Arg("record"), "41");
    EXPECT_EQ(reads[1].Arg("flags"), "0xa");
    EXPECT_EQ(reads[1].Arg("record"), "42");
    log.Close();
}

TEST_F(EventLogTest, ALongRecordCostsExactlyOneMoreRead) {
    CEventLog log(false);
    ASSERT_TRUE(log.Open(nullptr, u"System"));
    w32s::ClearJournal();
    FILETIME ft;
    ASSERT_TRUE(log.GetRecordTime(ft, false));
    auto reads = w32s::Calls("ReadEventLogW");
    ASSERT_EQ(reads.size(), 2u);
    // The newest System record does not fit the first 1000-byte buffer, so the second read asks
    // for more and no third read follows.
    EXPECT_EQ(reads[0].Arg("size"), "1000");
    EXPECT_GT(std::stoul(reads[1].Arg("size")), 1000u);
    log.Close();
}

TEST_F(EventLogTest, ReadFailuresGiveNoTime) {
    CEventLog log(false);
    ASSERT_TRUE(log.Open(nullptr, u"System"));
    FILETIME ft{1, 1};
    w32s::FailCall("ReadEventLogW", 1, ERROR_HANDLE_EOF);
    EXPECT_FALSE(log.GetRecordTime(ft, true));
    w32s::FailCall("ReadEventLogW", 2, ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(log.GetRecordTime(ft, false)) << "the second read of a long record failed";
    // The low half is still the seeded 1, so neither failure wrote the FILETIME.
    EXPECT_EQ(ft.dwLowDateTime, 1u);
    log.Close();
}

TEST_F(EventLogTest, OpenFailuresLeaveTheInstanceClosed) {
    CEventLog log(false);
    EXPECT_FALSE(log.Open(u"OFFLINE", u"System"));
    EXPECT_EQ(GetLastError(), DWORD(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_TRUE(log.Close());
    // Close on the never-opened instance succeeds without calling CloseEventLog.
    EXPECT_EQ(w32s::CallCount("CloseEventLog"), 0u);
}

TEST_F(EventLogTest, BackupFilesOpenLikeLiveLogs) {
    // Constructed with true and given a file path, Open goes through OpenBackupEventLogW exactly
    // once.
    CEventLog log(true);
    ASSERT_TRUE(log.Open(nullptr, U16(FixturePath("evt/SysEvent.Evt")).c_str()));
    EXPECT_EQ(log.GetRecordCount(), 6063u);
    FILETIME oldest, newest;
    ASSERT_TRUE(log.GetRecordTime(oldest, true));
    ASSERT_TRUE(log.GetRecordTime(newest, false));
    // 2011-07-27 06:41:47 and 2012-04-07 04:58:01 UTC
    EXPECT_EQ(U(oldest), (1311748907ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(U(newest), (1333774681ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(w32s::Calls("OpenBackupEventLogW").size(), 1u);
    log.Close();
}

TEST_F(EventLogTest, ClearEmptiesTheLog) {
    CEventLog log(false);
    ASSERT_TRUE(log.Open(nullptr, u"Application"));
    EXPECT_TRUE(log.Clear(nullptr));
    log.Close();
    CEventLog again(false);
    ASSERT_TRUE(again.Open(nullptr, u"Application"));
    // A fresh instance reads zero records, so the clear reached the log itself and not only the
    // first handle.
    EXPECT_EQ(again.GetRecordCount(), 0u);
    again.Close();
}

TEST_F(EventLogTest, LocalDatesAndTheirText) {
    // The world's zone is one hour east of UTC.
    LocalDate d = LocalDate::FromFileTime(FILETIME{0x256D4000, 0x01BF53EB});
    ASSERT_EQ(d.status, LocalDate::valid);
    EXPECT_EQ(d.Format(0, LOCALE_USER_DEFAULT), u"1/1/2000 1:00:00 AM");

    LocalDate bad = LocalDate::FromFileTime(FILETIME{0, 0x7F000000}); // beyond the year 9999
    EXPECT_EQ(bad.status, LocalDate::invalid);
    EXPECT_EQ(bad.Format(0, LOCALE_USER_DEFAULT), u"Invalid DateTime");

    w32s::FailCall("VarBstrFromDate", 1, E_FAIL);
    // A VarBstrFromDate failure makes even a valid date print the invalid-date text.
    EXPECT_EQ(d.Format(0, LOCALE_USER_DEFAULT), u"Invalid DateTime");
}

} // namespace
