// The event log service: opening live logs and backup files, reading in both directions,
// backing up, clearing.
#include "sim_test.h"

#include "evt/evt_format.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace evt = w32s::evt;
using Bytes = std::vector<uint8_t>;

// Each read needs exactly one mode and one direction. The journal shows these pairs as 0x5 and
// 0xa, and the seek pairs as well.
constexpr DWORD kSeqForwards = EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ;
constexpr DWORD kSeqBackwards = EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ;
constexpr DWORD kSeekForwards = EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ;
constexpr DWORD kSeekBackwards = EVENTLOG_SEEK_READ | EVENTLOG_BACKWARDS_READ;
// The largest buffer ReadEventLogW takes here; one byte more fails with ERROR_INVALID_PARAMETER.
constexpr DWORD kMaxRead = 0x7FFFF;

// WKS01's Application log starts at record 100 and the later records take the next numbers, 100 to
// 104. Record 101 carries 1200 data bytes and is the largest. Empty has no records and 40 as its
// next number. BETA's System log numbers from 1. CLOSED cannot be reached, and LOCKED needs a
// connection first.
const char* kWorld = R"({
  "localComputer": "WKS01",
  "computers": {
    "WKS01": {"logs": {
      "Application": {"records": [
        {"number": 100, "time": "2025-11-01T10:00:00Z", "source": "App", "id": 1, "strings": ["one"]},
        {"time": "2025-11-01T10:05:00Z", "source": "App", "id": 2, "dataSize": 1200},
        {"time": "2025-11-01T10:10:00Z", "source": "Other", "id": 3, "type": 1, "strings": ["a", "b"]},
        {"time": "2025-11-01T10:15:00Z", "source": "App", "id": 4},
        {"time": "2025-11-01T10:20:00Z", "source": "App", "id": 5, "data": "0102"}
      ]},
      "Empty": {"nextNumber": 40}
    }},
    "BETA": {"logs": {
      "System": {"records": [
        {"time": "2025-10-01T08:00:00Z", "source": "Disk", "id": 7},
        {"time": "2025-10-01T08:01:00Z", "source": "Disk", "id": 8},
        {"time": "2025-10-01T08:02:00Z", "source": "Srv", "id": 9}
      ]},
      "Application": {}
    }},
    "BARE": {"logs": {"System": {}}},
    "CLOSED": {"reachable": false},
    "LOCKED": {"needsConnection": true, "logs": {"System": {}}}
  }
})";

// For trace messages only. It keeps the low byte of each UTF-16 unit, so only ASCII comes out
// right; null prints "(null)".
std::string Narrow(const char16_t* s) {
    if (!s)
        return "(null)";
    std::string out;
    for (; *s; ++s)
        out += char(*s);
    return out;
}

// The records in a buffer that ReadEventLogW filled, each checked for its framing.
std::vector<evt::Record> Decode(const Bytes& buf, DWORD used) {
    // Walks the records by the length in each one's first four bytes, little-endian. It stops at
    // the first record that fails to decode, or at a zero length, which would otherwise loop
    // forever.
    std::vector<evt::Record> out;
    for (DWORD at = 0; at < used;) {
        uint32_t length = uint32_t(buf[at]) | uint32_t(buf[at + 1]) << 8 |
                          uint32_t(buf[at + 2]) << 16 | uint32_t(buf[at + 3]) << 24;
        auto r = evt::DecodeRecord(buf.data() + at, used - at);
        EXPECT_TRUE(r) << "damaged record at " << at;
        if (!r || length == 0)
            break;
        out.push_back(*r);
        at += length;
    }
    return out;
}

std::vector<uint32_t> Numbers(const std::vector<evt::Record>& records) {
    std::vector<uint32_t> out;
    for (auto& r : records)
        out.push_back(r.number);
    return out;
}

// Reads a backup file from the host file system and parses it; nullopt when the file cannot be
// opened.
std::optional<evt::Log> ReadLogFileAt(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    return evt::ReadLogFile(bytes, nullptr);
}

class EventLogTest : public SimTest {
protected:
    // Every EventLogTest uses kWorld as its world unless a test loads another.
    std::string WorldJson() const override { return kWorld; }

    // Expects success and prints the last error otherwise; the caller still gets the null handle.
    HANDLE Open(const char16_t* server, const char16_t* log) {
        HANDLE h = OpenEventLogW(server, log);
        EXPECT_NE(h, nullptr) << "error " << GetLastError();
        return h;
    }

    // One read; the records it handed out, or nullopt with the error.
    std::optional<std::vector<evt::Record>> Read(HANDLE h, DWORD flags, DWORD number, DWORD size,
                                                 DWORD* error = nullptr, DWORD* needed = nullptr) {
        // A zero size still allocates one byte so data() is never null, since a null buffer is
        // rejected on its own. The 0xDEAD values show whether the call wrote the counts.
        Bytes buf(size ? size : 1);
        DWORD read = 0xDEAD, need = 0xDEAD;
        if (!ReadEventLogW(h, flags, number, buf.data(), size, &read, &need)) {
            if (error)
                *error = GetLastError();
            if (needed)
                *needed = need;
            // A failed read must report zero bytes read.
            EXPECT_EQ(read, 0u);
            return std::nullopt;
        }
        // Only the bytes the call reports are decoded.
        EXPECT_LE(read, size);
        return Decode(buf, read);
    }

    // Sequential reads to the end; the read that ends must say end of file.
    std::vector<evt::Record> ReadToEnd(HANDLE h, DWORD flags, DWORD size = 0x10000) {
        // An empty successful read would loop forever, so it fails the expectation and ends the
        // walk.
        std::vector<evt::Record> all;
        while (true) {
            DWORD error = 0;
            auto got = Read(h, flags, 0, size, &error);
            if (!got) {
                EXPECT_EQ(error, DWORD(ERROR_HANDLE_EOF));
                return all;
            }
            EXPECT_FALSE(got->empty());
            if (got->empty())
                return all;
            all.insert(all.end(), got->begin(), got->end());
        }
    }

    // The size of one record as the service hands it out, read through a handle of its
    // own so that no test handle moves.
    DWORD SizeOf(DWORD number) {
        // The kMaxRead buffer can take several records. Only the first, the one sought, is
        // measured through its length field. Its own handle leaves test handles where they are,
        // but the read still counts in the journal.
        HANDLE h = Open(nullptr, u"Application");
        Bytes buf(kMaxRead);
        DWORD read = 0, need = 0;
        EXPECT_TRUE(ReadEventLogW(h, kSeekForwards, number, buf.data(), kMaxRead, &read, &need));
        EXPECT_TRUE(CloseEventLog(h));
        return DWORD(buf[0]) | DWORD(buf[1]) << 8 | DWORD(buf[2]) << 16 | DWORD(buf[3]) << 24;
    }

    // Maps a Windows path to the host directory that backs it and creates that directory, so the
    // service finds the folder.
    fs::path MakeFolder(const std::u16string& windowsPath) {
        fs::path p = w32s::HostPath(windowsPath);
        fs::create_directories(p);
        return p;
    }
};

TEST_F(EventLogTest, OpenResolvesServerAndLogName) {
    struct Case {
        const char16_t* server;
        const char16_t* log;
        DWORD error; // 0: opens the log described
        std::string opened;
    };
    // A null or empty server is the local one, and leading backslashes and case do not matter in
    // either name. An unknown log on BETA opens its Application log, but BARE has none, so there
    // it fails with ERROR_FILE_NOT_FOUND. An unknown or unreachable computer gives
    // RPC_S_SERVER_UNAVAILABLE, and LOCKED without a connection gives ERROR_ACCESS_DENIED.
    const Case cases[] = {
        {nullptr, u"Application", 0, "eventlog WKS01\\Application"},
        {u"", u"empty", 0, "eventlog WKS01\\Empty"},
        {u"\\\\wks01", u"Application", 0, "eventlog WKS01\\Application"},
        {u"BETA", u"System", 0, "eventlog BETA\\System"},
        {u"\\\\BETA", u"NoSuchLog", 0, "eventlog BETA\\Application"},
        {u"BARE", u"System", 0, "eventlog BARE\\System"},
        {u"BARE", u"NoSuchLog", ERROR_FILE_NOT_FOUND, ""},
        {u"NOWHERE", u"System", RPC_S_SERVER_UNAVAILABLE, ""},
        {u"\\\\CLOSED", u"System", RPC_S_SERVER_UNAVAILABLE, ""},
        {u"LOCKED", u"System", ERROR_ACCESS_DENIED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.server) + " " + Narrow(c.log));
        SetLastError(0);
        HANDLE h = OpenEventLogW(c.server, c.log);
        if (c.error) {
            EXPECT_EQ(h, nullptr);
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        ASSERT_NE(h, nullptr) << GetLastError();
        // Each case closes its handle, so the open list holds only this one.
        EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{c.opened});
        EXPECT_TRUE(CloseEventLog(h));
    }
    auto calls = w32s::Calls("OpenEventLogW");
    // Failed opens are journaled too, one entry per case.
    ASSERT_EQ(calls.size(), std::size(cases));
    EXPECT_EQ(calls[3].Arg("server"), "BETA");
    EXPECT_EQ(calls[3].Arg("log"), "System");
}

TEST_F(EventLogTest, ProtectedComputerAnswersOnlyOverConnection) {
    NETRESOURCEW res{};
    res.lpRemoteName = const_cast<LPWSTR>(u"\\\\LOCKED\\IPC$");
    // An IPC$ connection to LOCKED lets its logs open. Cancelling it locks them again, as the last
    // open shows.
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    HANDLE h = Open(u"LOCKED", u"System");
    EXPECT_TRUE(CloseEventLog(h));
    ASSERT_EQ(WNetCancelConnection2W(u"\\\\LOCKED\\IPC$", 0, TRUE), DWORD(NO_ERROR));
    EXPECT_EQ(OpenEventLogW(u"LOCKED", u"System"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(EventLogTest, CountAndOldest) {
    struct Case {
        const char16_t* log;
        DWORD count, oldest;
    };
    // Empty has no records, so its oldest is 0, not its next number 40.
    for (const Case& c : {Case{u"Application", 5, 100}, Case{u"Empty", 0, 0}}) {
        SCOPED_TRACE(Narrow(c.log));
        HANDLE h = Open(nullptr, c.log);
        DWORD count = 0xDEAD, oldest = 0xDEAD;
        EXPECT_TRUE(GetNumberOfEventLogRecords(h, &count));
        EXPECT_TRUE(GetOldestEventLogRecord(h, &oldest));
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(oldest, c.oldest);
        EXPECT_TRUE(CloseEventLog(h));
    }
    DWORD n = 0;
    HANDLE bogus = reinterpret_cast<HANDLE>(0x4444);
    // A made-up handle is refused by both calls with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetNumberOfEventLogRecords(bogus, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetOldestEventLogRecord(bogus, &n));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(EventLogTest, ReadNeedsOneModeAndOneDirection) {
    HANDLE h = Open(nullptr, u"Application");
    // The rejected sets are: no flags; a mode without a direction; a direction without a mode;
    // both modes; both directions; and an extra bit beside a valid pair.
    const DWORD bad[] = {
        0,
        EVENTLOG_SEQUENTIAL_READ,
        EVENTLOG_FORWARDS_READ,
        EVENTLOG_SEQUENTIAL_READ | EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ,
        EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ | EVENTLOG_BACKWARDS_READ,
        EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ | EVENTLOG_BACKWARDS_READ,
        kSeqForwards | 0x10,
    };
    for (DWORD flags : bad) {
        SCOPED_TRACE(flags);
        DWORD error = 0;
        // 100 is a valid seek target, so only the flags make these reads fail.
        EXPECT_FALSE(Read(h, flags, 100, 0x10000, &error));
        EXPECT_EQ(error, DWORD(ERROR_INVALID_PARAMETER));
    }
    // None of that moved the position.
    auto first = Read(h, kSeqForwards, 0, 0x10000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->front().number, 100u);
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, ReadRejectsBadBuffers) {
    HANDLE h = Open(nullptr, u"Application");
    Bytes buf(kMaxRead + 1);
    DWORD read = 0, need = 0;
    // A null buffer is refused even with a size of 0.
    EXPECT_FALSE(ReadEventLogW(h, kSeqForwards, 0, nullptr, 0, &read, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ReadEventLogW(h, kSeqForwards, 0, buf.data(), kMaxRead + 1, &read, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Exactly kMaxRead is accepted.
    EXPECT_TRUE(ReadEventLogW(h, kSeqForwards, 0, buf.data(), kMaxRead, &read, &need));
    EXPECT_FALSE(ReadEventLogW(reinterpret_cast<HANDLE>(0x4444), kSeqForwards, 0, buf.data(),
                               kMaxRead, &read, &need));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, SeekOutsideTheLogIsInvalid) {
    struct Case {
        const char16_t* log;
        DWORD number;
    };
    // Application holds 100 to 104, so 99, 105 and 0 fall outside it. Empty holds nothing, so both
    // its next number 40 and 1 fail, in either direction.
    const Case cases[] = {{u"Application", 99},
                          {u"Application", 105},
                          {u"Application", 0},
                          {u"Empty", 40},
                          {u"Empty", 1}};
    for (const Case& c : cases) {
        for (DWORD flags : {kSeekForwards, kSeekBackwards}) {
            SCOPED_TRACE(Narrow(c.log) + " " + std::to_string(c.number) + " " +
                         std::to_string(flags));
            HANDLE h = Open(nullptr, c.log);
            DWORD error = 0;
            EXPECT_FALSE(Read(h, flags, c.number, 0x10000, &error));
            EXPECT_EQ(error, DWORD(ERROR_INVALID_PARAMETER));
            EXPECT_TRUE(CloseEventLog(h));
        }
    }
}

TEST_F(EventLogTest, SequentialReadsWholeLogEitherWayThenEof) {
    // Two handles on one log, read in opposite directions, do not disturb each other.
    HANDLE fwd = Open(nullptr, u"Application");
    HANDLE bwd = Open(nullptr, u"Application");
    EXPECT_EQ(Numbers(ReadToEnd(fwd, kSeqForwards)),
              (std::vector<uint32_t>{100, 101, 102, 103, 104}));
    EXPECT_EQ(Numbers(ReadToEnd(bwd, kSeqBackwards)),
              (std::vector<uint32_t>{104, 103, 102, 101, 100}));
    // At the end it stays at the end.
    DWORD error = 0;
    EXPECT_FALSE(Read(fwd, kSeqForwards, 0, 0x10000, &error));
    EXPECT_EQ(error, DWORD(ERROR_HANDLE_EOF));
    // A buffer sized for the biggest record reads the log in pieces, none lost.
    HANDLE small = Open(nullptr, u"Application");
    // SizeOf(101) fits the largest record, so every read returns at least one record and all five
    // are collected.
    EXPECT_EQ(Numbers(ReadToEnd(small, kSeqForwards, SizeOf(101))).size(), 5u);
    HANDLE empty = Open(nullptr, u"Empty");
    EXPECT_FALSE(Read(empty, kSeqBackwards, 0, 0x10000, &error));
    EXPECT_EQ(error, DWORD(ERROR_HANDLE_EOF));
    for (HANDLE h : {fwd, bwd, small, empty})
        EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, TooSmallBufferGivesExactSizeOfNextRecord) {
    HANDLE h = Open(nullptr, u"Application");
    // Record 101's 1200 data bytes make it larger than 1200.
    const DWORD big = SizeOf(101);
    ASSERT_GT(big, 1200u);
    struct Case {
        DWORD size;
        bool fits;
    };
    // Sizes 0, 1000 and one byte short all fail and report exactly big as needed; big itself
    // succeeds.
    for (Case c : {Case{0, false}, Case{1000, false}, Case{big - 1, false}, Case{big, true}}) {
        SCOPED_TRACE(c.size);
        DWORD error = 0, needed = 0;
        auto got = Read(h, kSeekForwards, 101, c.size, &error, &needed);
        if (!c.fits) {
            ASSERT_FALSE(got);
            EXPECT_EQ(error, DWORD(ERROR_INSUFFICIENT_BUFFER));
            EXPECT_EQ(needed, big);
            continue;
        }
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), 1u);
        // This is what the world entry for 101 becomes. Both times come from its time field, the
        // type defaults to information, the computer is the log's, and dataSize bytes of filler
        // data stand in since no data was given.
        evt::Record expected;
        expected.number = 101;
        expected.timeGenerated = expected.timeWritten = 1761991500; // 2025-11-01 10:05 UTC
        expected.eventId = 2;
        expected.type = EVENTLOG_INFORMATION_TYPE;
        expected.source = u"App";
        expected.computer = u"WKS01";
        expected.data.assign(1200, 0x5A);
        EXPECT_EQ(got->front(), expected);
        // EncodeRecord gives the same size the service handed out, so the codec and the service
        // agree on the layout.
        EXPECT_EQ(evt::EncodeRecord(expected).size(), big);
    }
    // Only whole records: one byte short of two gives one.
    const DWORD first = SizeOf(100);
    // first + big - 1 fits record 100 but not 101 as well, and the read hands out only whole
    // records; first + big fits both.
    auto got = Read(h, kSeekForwards, 100, first + big - 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(Numbers(*got), std::vector<uint32_t>{100});
    got = Read(h, kSeekForwards, 100, first + big);
    ASSERT_TRUE(got);
    EXPECT_EQ(Numbers(*got), (std::vector<uint32_t>{100, 101}));
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, SequentialReadContinuesFromSeek) {
    struct Case {
        DWORD seek, seq;
        DWORD number;
        std::vector<uint32_t> expected; // the seek's record, then the sequential reads
    };
    // The seek read returns the record sought, and the sequential reads go on from the next record
    // in their own direction, whatever direction the seek used. Seeking forwards to 100 and then
    // reading backwards, or seeking backwards to 104 and then reading forwards, leaves nothing, so
    // EOF comes at once.
    const Case cases[] = {
        {kSeekForwards, kSeqForwards, 102, {102, 103, 104}},
        {kSeekBackwards, kSeqBackwards, 102, {102, 101, 100}},
        {kSeekBackwards, kSeqForwards, 102, {102, 103, 104}},
        {kSeekForwards, kSeqBackwards, 100, {100}},
        {kSeekBackwards, kSeqForwards, 104, {104}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seek) + " " + std::to_string(c.seq) + " " +
                     std::to_string(c.number));
        // SizeOf uses its own handle and runs before h is opened.
        const DWORD oneRecord = SizeOf(c.number);
        HANDLE h = Open(nullptr, u"Application");
        // A buffer of exactly one record keeps the seek to that one record, so the sequential
        // reads decide the rest.
        auto all = Read(h, c.seek, c.number, oneRecord);
        ASSERT_TRUE(all);
        ASSERT_EQ(all->size(), 1u);
        DWORD error = 0;
        while (auto next = Read(h, c.seq, 0, 0x10000, &error))
            all->insert(all->end(), next->begin(), next->end());
        EXPECT_EQ(error, DWORD(ERROR_HANDLE_EOF));
        EXPECT_EQ(Numbers(*all), c.expected);
        EXPECT_TRUE(CloseEventLog(h));
    }
}

// Each handle takes one record from its own end, and their next reads continue from 101 and 103
// respectively.
TEST_F(EventLogTest, HandlesKeepTheirOwnPosition) {
    HANDLE a = Open(nullptr, u"Application");
    HANDLE b = Open(nullptr, u"Application");
    auto fromA = Read(a, kSeqForwards, 0, SizeOf(100));
    ASSERT_TRUE(fromA);
    EXPECT_EQ(Numbers(*fromA), std::vector<uint32_t>{100});
    auto fromB = Read(b, kSeqBackwards, 0, SizeOf(104));
    ASSERT_TRUE(fromB);
    EXPECT_EQ(Numbers(*fromB), std::vector<uint32_t>{104});
    fromA = Read(a, kSeqForwards, 0, 0x10000);
    ASSERT_TRUE(fromA);
    EXPECT_EQ(fromA->front().number, 101u);
    fromB = Read(b, kSeqBackwards, 0, 0x10000);
    ASSERT_TRUE(fromB);
    EXPECT_EQ(fromB->front().number, 103u);
    EXPECT_TRUE(CloseEventLog(a));
    EXPECT_TRUE(CloseEventLog(b));
}

TEST_F(EventLogTest, InjectedReadFaultHitsAndLeavesPosition) {
    const DWORD first = SizeOf(100);
    HANDLE h = Open(nullptr, u"Application");
    // Clears the journal so the count below covers only the reads after this point, not SizeOf's.
    w32s::ClearJournal();
    // The test expects the second ReadEventLogW call from here on to fail with this error, and the
    // calls around it to run normally.
    w32s::FailCall("ReadEventLogW", 2, RPC_S_SERVER_UNAVAILABLE);
    auto got = Read(h, kSeqForwards, 0, first);
    ASSERT_TRUE(got);
    EXPECT_EQ(Numbers(*got), std::vector<uint32_t>{100});
    DWORD error = 0;
    EXPECT_FALSE(Read(h, kSeqForwards, 0, 0x10000, &error));
    EXPECT_EQ(error, DWORD(RPC_S_SERVER_UNAVAILABLE));
    got = Read(h, kSeqForwards, 0, 0x10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(Numbers(*got), (std::vector<uint32_t>{101, 102, 103, 104}))
        << "the failed read must not move the position";
    // The failed call is counted, making three reads in all.
    EXPECT_EQ(w32s::CallCount("ReadEventLogW"), 3u);
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, ReadJournalsItsArguments) {
    HANDLE h = Open(u"BETA", u"System");
    DWORD error = 0;
    // A seek backwards to record 2 with 1000 bytes, then a 64-byte sequential read; both are
    // journaled whatever their outcome.
    Read(h, kSeekBackwards, 2, 1000);
    Read(h, kSeqForwards, 0, 64, &error);
    auto calls = w32s::Calls("ReadEventLogW");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Arg("log"), "BETA\\System");
    // 0xa is EVENTLOG_SEEK_READ | EVENTLOG_BACKWARDS_READ and 0x5 is EVENTLOG_SEQUENTIAL_READ |
    // EVENTLOG_FORWARDS_READ, both journaled in hex.
    EXPECT_EQ(calls[0].Arg("flags"), "0xa");
    EXPECT_EQ(calls[0].Arg("record"), "2");
    EXPECT_EQ(calls[0].Arg("size"), "1000");
    EXPECT_EQ(calls[1].Arg("flags"), "0x5");
    EXPECT_EQ(calls[1].Arg("size"), "64");
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, BackupWritesCleanFileThatReadsBack) {
    fs::path folder = MakeFolder(u"C:\\Backups");
    HANDLE h = Open(nullptr, u"Application");
    // A 64 KB buffer takes all five records in one read, so live is the whole log.
    auto live = Read(h, kSeqForwards, 0, 0x10000);
    ASSERT_TRUE(live);
    ASSERT_TRUE(BackupEventLogW(h, u"C:\\Backups\\app.evt")) << GetLastError();
    EXPECT_TRUE(CloseEventLog(h));

    auto file = ReadLogFileAt(folder / "app.evt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->records, *live);
    EXPECT_EQ(file->oldestNumber, 100u);
    EXPECT_EQ(file->nextNumber, 105u);
    // The backup is written without the dirty flag.
    EXPECT_EQ(file->flags & evt::kFlagDirty, 0u);

    // Through the service, from a snapshot taken at open.
    HANDLE b = OpenBackupEventLogW(nullptr, u"C:\\Backups\\app.evt");
    ASSERT_NE(b, nullptr) << GetLastError();
    fs::remove(folder / "app.evt");
    DWORD count = 0, oldest = 0;
    EXPECT_TRUE(GetNumberOfEventLogRecords(b, &count));
    EXPECT_TRUE(GetOldestEventLogRecord(b, &oldest));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(oldest, 100u);
    EXPECT_EQ(ReadToEnd(b, kSeqBackwards).front(), live->back());
    // The backup handle is listed by its path, not by a computer and log.
    EXPECT_EQ(w32s::OpenHandles(),
              std::vector<std::string>{"eventlog backup C:\\Backups\\app.evt"});
    EXPECT_TRUE(CloseEventLog(b));
}

TEST_F(EventLogTest, BackupRefusals) {
    MakeFolder(u"C:\\Backups");
    MakeFolder(u"C:\\Users\\x");
    WriteHostFile(u"C:\\Backups\\exists.evt", "keep");
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // An existing file is refused and kept. Any path under C:\Users is denied, whatever its case
    // or route, the local admin share included. A missing folder, an unknown server and an empty
    // path each have their own error.
    const Case cases[] = {
        {u"C:\\Backups\\exists.evt", ERROR_ALREADY_EXISTS},
        {u"C:\\Users\\x\\app.evt", ERROR_ACCESS_DENIED},
        {u"c:\\users\\X\\app.evt", ERROR_ACCESS_DENIED},
        {u"C:\\Users\\user\\AppData\\Local\\Temp\\app.evt", ERROR_ACCESS_DENIED},
        {u"\\\\WKS01\\C$\\Users\\x\\app.evt", ERROR_ACCESS_DENIED},
        {u"C:\\NoFolder\\app.evt", ERROR_PATH_NOT_FOUND},
        {u"\\\\NOWHERE\\C$\\app.evt", ERROR_BAD_NETPATH},
        {u"", ERROR_INVALID_PARAMETER},
    };
    HANDLE h = Open(nullptr, u"Application");
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        SetLastError(0);
        EXPECT_FALSE(BackupEventLogW(h, c.path));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The refused backups wrote nothing: the existing file keeps its content and the user folder
    // stays empty.
    EXPECT_EQ(ReadHostFile(u"C:\\Backups\\exists.evt"), "keep");
    EXPECT_TRUE(fs::is_empty(w32s::HostPath(u"C:\\Users\\x")));
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, BackupNeedsBackupPrivilege) {
    // A world that denies the backup privilege. The log still opens; only the backup is refused,
    // and no file appears.
    LoadWorld(R"({"localComputer": "WKS01", "privileges": {"backup": false},
                  "computers": {"WKS01": {"logs": {"Application": {}}}}})");
    MakeFolder(u"C:\\Backups");
    HANDLE h = Open(nullptr, u"Application");
    EXPECT_FALSE(BackupEventLogW(h, u"C:\\Backups\\app.evt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_FALSE(HostFileExists(u"C:\\Backups\\app.evt"));
    EXPECT_TRUE(CloseEventLog(h));
}

// A remote log's backup path is the remote computer's: the local folder stays empty.
TEST_F(EventLogTest, RemoteBackupLandsOnRemoteComputer) {
    fs::path local = MakeFolder(u"C:\\Backups");
    fs::path remote = MakeFolder(u"\\\\BETA\\C$\\Backups");
    // A remote computer's drive maps under the state directory's computers folder, by computer
    // name and drive letter.
    ASSERT_EQ(remote, fs::path(w32s::StateDir()) / "computers" / "BETA" / "C" / "Backups");
    HANDLE h = Open(u"\\\\BETA", u"System");
    // The path belongs to the log's computer, so C: here is BETA's drive.
    ASSERT_TRUE(BackupEventLogW(h, u"C:\\Backups\\beta.evt")) << GetLastError();
    EXPECT_TRUE(CloseEventLog(h));
    EXPECT_FALSE(fs::exists(local / "beta.evt"));
    auto file = ReadLogFileAt(remote / "beta.evt");
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 3u);
    // Records keep the name of the computer they came from.
    EXPECT_EQ(file->records[0].computer, u"BETA");
    EXPECT_EQ(file->records[2].eventId, 9u);
    EXPECT_EQ(w32s::Calls("BackupEventLogW").at(0).Arg("log"), "BETA\\System");
    EXPECT_EQ(w32s::Calls("BackupEventLogW").at(0).Arg("path"), "C:\\Backups\\beta.evt");
}

TEST_F(EventLogTest, BackupToUnixPathWritesThere) {
    // A host path rather than a Windows one is written where it says. The widening copies each
    // char, so the path must be ASCII.
    std::string target = m_stateDir + "/unix-backup.evt";
    HANDLE h = Open(nullptr, u"Empty");
    std::u16string path(target.begin(), target.end());
    ASSERT_TRUE(BackupEventLogW(h, path.c_str())) << GetLastError();
    EXPECT_TRUE(CloseEventLog(h));
    auto file = ReadLogFileAt(target);
    ASSERT_TRUE(file);
    // An empty log backs up with oldest 0 and keeps its next number, 40.
    EXPECT_TRUE(file->records.empty());
    EXPECT_EQ(file->oldestNumber, 0u);
    EXPECT_EQ(file->nextNumber, 40u);
}

TEST_F(EventLogTest, OpenBackupRefusals) {
    // A directory named like a log file, and a 4096-byte file of one repeated character that is no
    // log.
    MakeFolder(u"C:\\Backups\\folder.evt");
    WriteHostFile(u"C:\\Backups\\junk.evt", std::string(4096, 'x'));
    struct Case {
        const char16_t* server;
        const char16_t* path;
        DWORD error;
    };
    // A missing file and a missing folder give different errors. The junk file is corrupt, and a
    // folder cannot be opened as a log. With a server given, the path is that computer's, and BETA
    // has no Backups folder. An unreachable server fails before the path matters.
    const Case cases[] = {
        {nullptr, u"C:\\Backups\\missing.evt", ERROR_FILE_NOT_FOUND},
        {nullptr, u"C:\\NoFolder\\missing.evt", ERROR_PATH_NOT_FOUND},
        {nullptr, u"C:\\Backups\\junk.evt", ERROR_EVENTLOG_FILE_CORRUPT},
        {nullptr, u"C:\\Backups\\folder.evt", ERROR_ACCESS_DENIED},
        {u"BETA", u"C:\\Backups\\junk.evt", ERROR_PATH_NOT_FOUND}, // BETA's C: has no Backups
        {u"CLOSED", u"C:\\Backups\\junk.evt", RPC_S_SERVER_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.server) + " " + Narrow(c.path));
        EXPECT_EQ(OpenBackupEventLogW(c.server, c.path), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(EventLogTest, OpenBackupReadsRealXpLog) {
    // A log file from a real system, read through the backup functions.
    std::string fixture = FixturePath("evt/SysEvent.Evt");
    std::u16string path(fixture.begin(), fixture.end());
    HANDLE h = OpenBackupEventLogW(nullptr, path.c_str());
    ASSERT_NE(h, nullptr) << GetLastError();
    DWORD count = 0, oldest = 0;
    EXPECT_TRUE(GetNumberOfEventLogRecords(h, &count));
    EXPECT_TRUE(GetOldestEventLogRecord(h, &oldest));
    // 6063 records numbered from 1392, so the newest is 1392 + 6063 - 1 = 7454, the record sought
    // below.
    EXPECT_EQ(count, 6063u);
    EXPECT_EQ(oldest, 1392u);
    // kMaxRead buffers keep the number of reads down; every record must still come back in order,
    // numbered without gaps.
    auto all = ReadToEnd(h, kSeqForwards, kMaxRead);
    ASSERT_EQ(all.size(), 6063u);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i].number, 1392u + i);
    EXPECT_EQ(all.front().timeGenerated, 1311748907u); // 2011-07-27 06:41:47 UTC
    EXPECT_EQ(all.back().timeGenerated, 1333774681u);  // 2012-04-07 04:58:01 UTC
    EXPECT_EQ(all.front().computer, u"WKS-WINXP32BIT");
    // Seeking backwards to the newest record returns it first, equal to the last record read
    // forwards.
    auto newest = Read(h, kSeekBackwards, 7454, 0x10000);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->front(), all.back());
    // A backup file cannot be cleared.
    EXPECT_FALSE(ClearEventLogW(h, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, ClearBacksUpThenEmpties) {
    fs::path folder = MakeFolder(u"C:\\Backups");
    HANDLE h = Open(nullptr, u"Application");
    // The lowercase name opens the same log, so the clear through h shows through other.
    HANDLE other = Open(nullptr, u"application");
    // The backup is written before the log is emptied, so the file holds all five records.
    ASSERT_TRUE(ClearEventLogW(h, u"C:\\Backups\\before.evt")) << GetLastError();
    auto file = ReadLogFileAt(folder / "before.evt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->records.size(), 5u);
    // Every handle on the log sees it empty.
    DWORD count = 9, oldest = 9, error = 0;
    EXPECT_TRUE(GetNumberOfEventLogRecords(other, &count));
    EXPECT_TRUE(GetOldestEventLogRecord(other, &oldest));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(oldest, 0u);
    EXPECT_FALSE(Read(other, kSeqForwards, 0, 0x10000, &error));
    EXPECT_EQ(error, DWORD(ERROR_HANDLE_EOF));
    // The journal records the backup path.
    EXPECT_EQ(w32s::Calls("ClearEventLogW").at(0).Arg("backup"), "C:\\Backups\\before.evt");
    EXPECT_TRUE(CloseEventLog(h));
    EXPECT_TRUE(CloseEventLog(other));
}

TEST_F(EventLogTest, ClearWithFailedBackupKeepsTheLog) {
    WriteHostFile(u"C:\\Backups\\exists.evt", "keep");
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // An existing file and a user folder both refuse the backup, so ClearEventLogW fails with that
    // error and all five records remain.
    const Case cases[] = {{u"C:\\Backups\\exists.evt", ERROR_ALREADY_EXISTS},
                          {u"C:\\Users\\x.evt", ERROR_ACCESS_DENIED}};
    HANDLE h = Open(nullptr, u"Application");
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_FALSE(ClearEventLogW(h, c.path));
        EXPECT_EQ(GetLastError(), c.error);
        DWORD count = 0;
        EXPECT_TRUE(GetNumberOfEventLogRecords(h, &count));
        EXPECT_EQ(count, 5u);
    }
    EXPECT_TRUE(CloseEventLog(h));
}

// Clearing survives a restart on the same state directory, and only there.
TEST_F(EventLogTest, ClearPersistsInStateDirectory) {
    // Writes kWorld to a file so LoadWorldFile can load it with a chosen state directory.
    fs::path worldFile = fs::path(m_stateDir) / "world.json";
    std::ofstream(worldFile) << kWorld;
    std::string state = m_stateDir + "/kept";
    auto countOf = [&](const char16_t* server, const char16_t* log) {
        HANDLE h = Open(server, log);
        DWORD count = 0, oldest = 0;
        EXPECT_TRUE(GetNumberOfEventLogRecords(h, &count));
        EXPECT_TRUE(GetOldestEventLogRecord(h, &oldest));
        EXPECT_TRUE(CloseEventLog(h));
        return std::pair{count, oldest};
    };
    std::string error;
    // Loads with the state directory "kept" and clears Application. Reloading with the same
    // directory keeps the clear and leaves BETA's System untouched, while a fresh directory starts
    // again from the world file.
    ASSERT_TRUE(w32s::LoadWorldFile(worldFile.string(), state, &error)) << error;
    HANDLE h = Open(nullptr, u"Application");
    ASSERT_TRUE(ClearEventLogW(h, nullptr));
    EXPECT_TRUE(CloseEventLog(h));

    ASSERT_TRUE(w32s::LoadWorldFile(worldFile.string(), state, &error)) << error;
    EXPECT_EQ(countOf(nullptr, u"Application"), std::pair(0u, 0u));
    EXPECT_EQ(countOf(u"BETA", u"System"), std::pair(3u, 1u)) << "only the cleared log";

    ASSERT_TRUE(w32s::LoadWorldFile(worldFile.string(), m_stateDir + "/fresh", &error)) << error;
    EXPECT_EQ(countOf(nullptr, u"Application"), std::pair(5u, 100u));
}

TEST_F(EventLogTest, CloseTwiceFails) {
    HANDLE h = Open(nullptr, u"Application");
    EXPECT_TRUE(CloseEventLog(h));
    // The first close ended the handle, so the second finds nothing to close.
    EXPECT_FALSE(CloseEventLog(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(EventLogTest, RemoteCallsTakeTheComputersLatency) {
    // BETA answers with a 120 ms delay, so the open and the read each take at least that long on
    // the steady clock.
    LoadWorld(R"({"localComputer": "WKS01",
                  "computers": {"WKS01": {}, "BETA": {"latencyMs": 120,
                    "logs": {"System": {"records": [{"time": 1000}]}}}}})");
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    auto t = Clock::now();
    HANDLE h = Open(u"BETA", u"System");
    EXPECT_GE(since(t), 120);
    t = Clock::now();
    EXPECT_TRUE(Read(h, kSeqForwards, 0, 0x10000));
    EXPECT_GE(since(t), 120);
    EXPECT_TRUE(CloseEventLog(h));
}

TEST_F(EventLogTest, NamesTheServiceDoesNotKnowOpenApplication) {
    // "Stale" is marked as having no service. Unknown names, that one and the empty name all open
    // Application, as the handle list shows.
    LoadWorld(R"({"localComputer": "WKS01", "computers": {"WKS01": {"logs": {
        "Application": {}, "System": {}, "Stale": {"noService": true}}}}})");
    for (const char16_t* name : {u"NoSuchLog", u"Stale", u""}) {
        SCOPED_TRACE(Narrow(name));
        HANDLE h = Open(nullptr, name);
        EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"eventlog WKS01\\Application"});
        EXPECT_TRUE(CloseEventLog(h));
    }
}

// The number of records libevt's evtinfo reads in a file; nullopt without the tool.
std::optional<int> EvtinfoRecords(const fs::path& file) {
    // nullopt when the tool is not installed, -1 when its output has no record count, otherwise
    // the number after the colon on that line.
    if (std::system("command -v evtinfo >/dev/null 2>&1") != 0)
        return std::nullopt;
    // Error output is dropped, and the path goes to the shell inside single quotes.
    std::string cmd = "evtinfo '" + file.string() + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return std::nullopt;
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    size_t at = out.find("Number of records");
    if (at == std::string::npos)
        return -1;
    return std::atoi(out.c_str() + out.find(':', at) + 1);
}

// Backups grow in 64 KB steps as the service's own files do, up to the log's maximum
// size, and still read back whole.
TEST_F(EventLogTest, BackupsGrowIn64KStepsUpToTheMaximumSize) {
    // Each record has a dataSize of 30000. maxSize goes into the log's MaxSize value, and size is
    // the file size expected.
    struct Case {
        const char* what;
        int records; // of about 30 KB each
        uint32_t maxSize;
        uint32_t size;
    };
    // No records still take one 64 KB step. Three records of about 30 KB pass 64 KB and take a
    // second step, to 0x20000. A maximum of 0x18000 caps the file there. With a maximum of 0x10000
    // the records still need 0x20000, and the file grows past the maximum rather than drop them.
    const Case cases[] = {
        {"empty", 0, 0x80000, 0x10000},
        {"three records need a second step", 3, 0x80000, 0x20000},
        {"the maximum size caps the step", 3, 0x18000, 0x18000},
        {"records beyond the maximum are kept", 3, 0x10000, 0x20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string records;
        for (int i = 0; i < c.records; ++i)
            records += std::string(i ? "," : "") + R"({"time": 1000, "dataSize": 30000})";
        // Each case reloads the world with its own records and MaxSize, so the cases share no log.
        LoadWorld(R"({"localComputer": "WKS01", "computers": {"WKS01": {"logs": {"Application":
                    {"records": [)" +
                  records + R"(], "values": {"MaxSize": )" + std::to_string(c.maxSize) + "}}}}}}");
        // Made again after each reload.
        fs::path folder = MakeFolder(u"C:\\Backups");
        HANDLE h = Open(nullptr, u"Application");
        ASSERT_TRUE(BackupEventLogW(h, u"C:\\Backups\\a.evt")) << GetLastError();
        EXPECT_TRUE(CloseEventLog(h));
        EXPECT_EQ(fs::file_size(folder / "a.evt"), c.size);
        std::ifstream in(folder / "a.evt", std::ios::binary);
        Bytes header(48);
        in.read(reinterpret_cast<char*>(header.data()), 48);
        // Header bytes 32 to 35, read little-endian, must equal the file's size.
        EXPECT_EQ(uint32_t(header[32]) | uint32_t(header[33]) << 8 | uint32_t(header[34]) << 16 |
                      uint32_t(header[35]) << 24,
                  c.size)
            << "the header's maximum size is the file's";
        auto file = ReadLogFileAt(folder / "a.evt");
        ASSERT_TRUE(file);
        EXPECT_EQ(file->records.size(), size_t(c.records));
        // Checked against the external tool only when it is installed.
        if (auto n = EvtinfoRecords(folder / "a.evt")) {
            EXPECT_EQ(*n, c.records) << "evtinfo reads the file";
        }
    }
}

TEST_F(EventLogTest, AnEvtFileGivesTheRegistryItsMaximumSizeAndRetention) {
    std::string fixture = FixturePath("evt/SysEvent.Evt");
    LoadWorld(R"({"localComputer": "WKS01", "computers": {"WKS01": {"logs": {
        "Application": {},
        "Old": {"evt": ")" +
              fixture + R"("},
        "Set": {"evt": ")" +
              fixture + R"(", "values": {"MaxSize": 1048576, "Retention": 7}}}}}})");
    struct Case {
        const char16_t* log;
        DWORD maxSize, retention;
    };
    // Old takes its maximum size and retention from the evt file alone, while Set's values in the
    // world override them.
    for (const Case& c : {Case{u"Old", 2031616, 0}, Case{u"Set", 1048576, 7}}) {
        SCOPED_TRACE(Narrow(c.log));
        HKEY key = nullptr;
        std::u16string path =
            u"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\" + std::u16string(c.log);
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        // Each value must be a REG_DWORD; the 0xDEAD start shows whether the query wrote it.
        for (auto [name, want] : {std::pair{u"MaxSize", c.maxSize}, {u"Retention", c.retention}}) {
            DWORD value = 0xDEAD, type = 0, size = sizeof value;
            EXPECT_EQ(
                RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS);
            EXPECT_EQ(type, DWORD(REG_DWORD));
            EXPECT_EQ(value, want) << Narrow(name);
        }
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
}

} // namespace
