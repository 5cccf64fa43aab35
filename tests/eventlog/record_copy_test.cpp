// Copies that the plugin writes itself from a log's records, for users whom the event
// log service will not back up for: whole files, progress, cancel, failures, and what
// an independent reader (libevt) makes of them.
#include "plugin_fixture.h"
#include "small_world.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

using Bytes = std::vector<BYTE>;
constexpr DWORD kLogChanged = 1503; // ERROR_EVENTLOG_FILE_CHANGED
constexpr DWORD kReadFlags = EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ;

// Logs of the local computer beside the small world's: a busy one with a record larger
// than a first read buffer, an empty one, and a Windows XP System log.
std::string WithLogs(std::string world, const std::string& privilege) {
    const std::string at = R"("WKS01": {"logs": {)";
    world.insert(world.find(at) + at.size(), R"(
      "Busy": {"generate": {"count": 3000, "start": "2026-03-01T00:00:00Z", "interval": 60,
                            "bigRecordEvery": 40, "strings": ["a", "b"],
                            "sources": [{"name": "Busy", "ids": [1, 2, 3]}]},
               "records": [{"time": "2026-03-05T00:00:00Z", "source": "Huge", "dataSize": 200000}],
               "values": {"MaxSize": 20971520}},
      "Empty": {},
      "XP": {"evt": ")" + FixturePath("evt/SysEvent.Evt") +
                                                 R"("},)");
    if (!privilege.empty()) {
        world.insert(1, R"("privileges": {"backup": ")" + privilege + R"("},)");
        // An administrator of BETA would get the service's backup there: read it as one of
        // its Event Log Readers instead, whom the service refuses backups.
        const std::string beta = R"("BETA": {)";
        world.insert(world.find(beta) + beta.size(),
                     R"("userIsAdmin": false, "eventLogReaders": true, )");
    }
    return world;
}

class RecordCopyTest : public PluginTest {
protected:
    std::string WorldJson() const override { return WithLogs(SmallWorld(), "none"); }

    void SetUp() override {
        PluginTest::SetUp();
        CreateDirectoryW(u"C:\\Logs", nullptr);
    }

    int Get(const std::u16string& remote, std::u16string& local) {
        std::u16string r = remote;
        WCHAR buf[MAX_PATH];
        std::memcpy(buf, local.c_str(), (local.size() + 1) * sizeof(WCHAR));
        int result = FsGetFileW(r.data(), buf, 0, nullptr);
        local = buf;
        return result;
    }

    // Every record of an open log, joined as ReadEventLogW hands them out.
    static Bytes AllRecords(HANDLE h) {
        Bytes all;
        std::vector<BYTE> buf(0x7FFFF);
        DWORD nRead = 0, nNeeded = 0;
        while (ReadEventLogW(h, kReadFlags, 0, buf.data(), DWORD(buf.size()), &nRead, &nNeeded))
            all.insert(all.end(), buf.begin(), buf.begin() + nRead);
        CloseEventLog(h);
        return all;
    }
    Bytes LiveRecords(const char16_t* server, const char16_t* log) {
        HANDLE h = OpenEventLogW(server, log);
        return h ? AllRecords(h) : Bytes{0xFF};
    }
    Bytes FileRecords(const std::u16string& path) {
        HANDLE h = OpenBackupEventLogW(nullptr, path.c_str());
        return h ? AllRecords(h) : Bytes{0xFE};
    }
    DWORD HeaderField(const std::u16string& path, size_t at) {
        std::string b = ReadHostFile(path);
        DWORD v = 0;
        if (b.size() >= at + 4)
            std::memcpy(&v, b.data() + at, 4);
        return v;
    }

    // Checks the copy against the live log: the same records, a clean file no larger
    // than its contents.
    void ExpectWholeCopy(const std::u16string& local, const char16_t* server, const char16_t* log) {
        Bytes live = LiveRecords(server, log);
        EXPECT_EQ(FileRecords(local), live) << "the records of the live log";
        EXPECT_EQ(ReadHostFile(local).size(), 48 + live.size() + 40) << "header, records, end";
        EXPECT_EQ(HeaderField(local, 36), 0u) << "flags: neither dirty nor wrapped";
    }

    // Every read of the copy: sequential, forwards, a buffer within the documented limit.
    static void ExpectSoundReads() {
        auto reads = w32s::Calls("ReadEventLogW");
        ASSERT_FALSE(reads.empty());
        for (const auto& r : reads) {
            EXPECT_EQ(r.Arg("flags"), "0x5");
            EXPECT_LE(std::stoul(r.Arg("size")), 0x7FFFFul);
        }
    }
};

TEST_F(RecordCopyTest, StandardUserCopiesWholeLogs) {
    struct Case {
        const char16_t* remote;
        const char16_t* server;
        const char16_t* log;
    } cases[] = {
        {u"\\Application", nullptr, u"Application"},
        {u"\\System", nullptr, u"System"},
        {u"\\Empty", nullptr, u"Empty"},
        {u"\\Build Box\\System", u"BETA", u"System"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.remote, c.remote + std::char_traits<char16_t>::length(c.remote)));
        w32s::ClearJournal();
        s_progress.clear();
        std::u16string local = u"C:\\Logs\\copy";
        ASSERT_EQ(Get(c.remote, local), FS_FILE_OK);
        if (!c.server) { // a remote reader's registry and ADMIN$ are closed: nothing to stage
            ASSERT_GE(w32s::CallCount("BackupEventLogW"), 1u) << "the service was asked first";
        }
        for (const auto& b : w32s::Calls("BackupEventLogW"))
            EXPECT_NE(b.Arg("path"), "C:\\Logs\\copy.evt") << "never the local target";
        ExpectSoundReads();
        ASSERT_FALSE(s_progress.empty());
        EXPECT_EQ(s_progress.front().nPercent, 0);
        EXPECT_EQ(s_progress.back().nPercent, 100);
        ExpectWholeCopy(local, c.server, c.log);
        DeleteFileW(local.c_str());
    }
}

TEST_F(RecordCopyTest, ProgressFollowsTheRecordsAndTheBufferGrowsOnlyToTheLimit) {
    std::u16string local = u"C:\\Logs\\Busy";
    ASSERT_EQ(Get(u"\\Busy", local), FS_FILE_OK);
    ExpectSoundReads();
    size_t nGrown = 0;
    for (const auto& r : w32s::Calls("ReadEventLogW"))
        nGrown += std::stoul(r.Arg("size")) > 0x10000;
    EXPECT_GT(nGrown, 0u) << "the 200 000-byte record needs a larger buffer";
    // A report after every read, rising with the records read.
    std::set<int> percents;
    for (const auto& p : s_progress)
        percents.insert(p.nPercent);
    EXPECT_GE(percents.size(), 5u);
    EXPECT_EQ(s_progress.front().nPercent, 0);
    EXPECT_EQ(s_progress.back().nPercent, 100);
    for (size_t i = 1; i < s_progress.size(); ++i) {
        EXPECT_GE(s_progress[i].nPercent, s_progress[i - 1].nPercent);
        EXPECT_EQ(s_progress[i].source, u"\\Busy");
        EXPECT_EQ(s_progress[i].target, local);
    }
    ExpectWholeCopy(local, nullptr, u"Busy");
    EXPECT_LT(ReadHostFile(local).size(), 20971520u) << "not the log's maximum size";
}

std::vector<int> g_percents;
int WINAPI StopMidway(int, WCHAR*, WCHAR*, int pct) {
    g_percents.push_back(pct);
    return pct > 0 && pct < 100;
}

TEST_F(RecordCopyTest, CancelStopsTheCopyAndRemovesIt) {
    g_percents.clear();
    FsInitW(7, StopMidway, nullptr, nullptr);
    std::u16string local = u"C:\\Logs\\Busy";
    EXPECT_EQ(Get(u"\\Busy", local), FS_FILE_USERABORT);
    ASSERT_EQ(g_percents.size(), 2u) << "no report after the stop";
    EXPECT_FALSE(HostFileExists(local));
    EXPECT_LT(w32s::CallCount("ReadEventLogW"), 5u) << "reading stopped";
}

TEST_F(RecordCopyTest, ReadAndWriteFailuresLeaveNoFile) {
    struct Case {
        const char* fn;
        int nth;
        DWORD error;
    } cases[] = {
        {"ReadEventLogW", 3, kLogChanged},       {"ReadEventLogW", 1, RPC_S_SERVER_UNAVAILABLE},
        {"WriteFile", 2, ERROR_DISK_FULL},       {"WriteFile", 4, ERROR_DISK_FULL},
        {"CreateFileW", 1, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        w32s::FailCall(c.fn, c.nth, c.error);
        std::u16string local = u"C:\\Logs\\Busy";
        EXPECT_EQ(Get(u"\\Busy", local), FS_FILE_READERROR) << c.fn << " " << c.nth;
        EXPECT_FALSE(HostFileExists(local)) << c.fn << " " << c.nth;
        w32s::ClearFaults();
    }
}

// An elevated user whom the service refuses anyway, or whose staging on the remote
// computer cannot be made or read back.
TEST_F(RecordCopyTest, RefusalsTheOwnCopyGetsRound) {
    Reload(WithLogs(SmallWorld(), ""));
    CreateDirectoryW(u"C:\\Logs", nullptr);
    struct Case {
        const char* fn;
        int nth;
        DWORD error;
        const char16_t* remote;
        const char16_t* server;
        bool serviceAsked;
    } cases[] = {
        {"BackupEventLogW", 1, ERROR_PRIVILEGE_NOT_HELD, u"\\System", nullptr, true},
        {"BackupEventLogW", 1, ERROR_ACCESS_DENIED, u"\\System", nullptr, true},
        // No staging on BETA: its registry, or its ADMIN$ (the second look, after the
        // target's), is closed to the user.
        {"RegConnectRegistryW", 1, ERROR_ACCESS_DENIED, u"\\Build Box\\System", u"BETA", false},
        {"GetFileAttributesW", 2, ERROR_ACCESS_DENIED, u"\\Build Box\\System", u"BETA", false},
        {"GetFileAttributesW", 2, ERROR_BAD_NET_NAME, u"\\Build Box\\System", u"BETA", false},
        // Staged, but the file cannot be fetched.
        {"CopyFileW", 1, ERROR_ACCESS_DENIED, u"\\Build Box\\System", u"BETA", true},
    };
    for (const auto& c : cases) {
        w32s::ClearJournal();
        w32s::FailCall(c.fn, c.nth, c.error);
        std::u16string local = u"C:\\Logs\\copy";
        EXPECT_EQ(Get(c.remote, local), FS_FILE_OK) << c.fn;
        w32s::ClearFaults();
        EXPECT_EQ(w32s::CallCount("BackupEventLogW") > 0, c.serviceAsked) << c.fn;
        for (const auto& b : w32s::Calls("BackupEventLogW"))
            EXPECT_NE(b.Arg("path"), "C:\\Logs\\copy.evt") << c.fn << ": never the local target";
        EXPECT_GT(w32s::CallCount("ReadEventLogW"), 0u) << c.fn;
        ExpectWholeCopy(local, c.server, u"System");
        std::error_code ec;
        EXPECT_TRUE(std::filesystem::is_empty(HostPath(u"\\\\BETA\\ADMIN$\\Temp"), ec) || ec)
            << c.fn << ": no staging file stays on BETA";
        DeleteFileW(local.c_str());
    }
}

TEST_F(RecordCopyTest, ACopyThatCannotBeCheckedIsRemoved) {
    // Whoever wrote it, a copy counts once its first bytes say it is an event log file.
    for (const char* privilege : {"none", "enabled"}) {
        Reload(WithLogs(SmallWorld(), privilege));
        CreateDirectoryW(u"C:\\Logs", nullptr);
        w32s::FailCall("ReadFile", 1, ERROR_ACCESS_DENIED);
        std::u16string local = u"C:\\Logs\\System";
        EXPECT_EQ(Get(u"\\System", local), FS_FILE_READERROR) << privilege;
        EXPECT_FALSE(HostFileExists(local)) << privilege;
        EXPECT_NE(s_progress.back().nPercent, 100) << privilege;
    }
}

std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        pclose(f);
    }
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// libevt reads the copy of a real Windows XP log as it reads the original: every record,
// with the same numbers and times, none recovered, not dirty, not wrapped, not corrupted.
TEST_F(RecordCopyTest, LibevtReadsTheCopy) {
    if (!std::filesystem::exists("/usr/bin/evtinfo") ||
        !std::filesystem::exists("/usr/bin/evtexport"))
        GTEST_SKIP() << "libevt-utils is not installed";
    std::u16string local = u"C:\\Logs\\XP";
    ASSERT_EQ(Get(u"\\XP", local), FS_FILE_OK);
    EXPECT_LT(ReadHostFile(local).size(), 2031616u) << "smaller than the wrapped original";
    const std::string path = HostPath(local);

    std::string info = Capture("evtinfo '" + path + "' 2>&1");
    EXPECT_NE(info.find("Version\t\t\t\t: 1.1"), std::string::npos) << info;
    EXPECT_NE(info.find("Number of records\t\t: 6063"), std::string::npos) << info;
    EXPECT_NE(info.find("Number of recovered records\t: 0"), std::string::npos) << info;
    EXPECT_EQ(info.find("corrupted"), std::string::npos) << info;
    EXPECT_EQ(info.find("dirty"), std::string::npos) << info;
    EXPECT_EQ(info.find("wrapped"), std::string::npos) << info;

    std::string events = Capture("evtexport '" + path + "' 2>&1");
    EXPECT_EQ(Count(events, "Event number\t\t\t: "), 6063u);
    size_t first =
        events.find("Event number\t\t\t: 1392\nCreation time\t\t\t: Jul 27, 2011 06:41:47 UTC");
    size_t last =
        events.find("Event number\t\t\t: 7454\nCreation time\t\t\t: Apr 07, 2012 04:58:01 UTC");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
}

} // namespace
