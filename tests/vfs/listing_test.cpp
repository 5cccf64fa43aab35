// Directory listings of the root and of known hosts' folders.
#include "plugin_fixture.h"
#include "small_world.h"

#include "vfs/plugin_path.h"

namespace {

class ListingTest : public PluginTest {
protected:
    std::string WorldJson() const override { return SmallWorld(); }
};

// Converts a UTC calendar time to Unix seconds by counting days in 400-year eras of 146097 days
// that begin in March. For T(1970, 1, 2, 0, 0, 0): y becomes 1969, era 4, yoe 369, doy 307, doe
// 135081, and 4 × 146097 + 135081 − 719468 = 1 day, so 86400.
int64_t T(int y, int mo, int d, int h, int mi, int s) {
    // days from civil
    y -= mo <= 2;
    // Rounds the era down for negative years, since integer division truncates toward zero.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (era * 146097 + doe - 719468) * 86400 + h * 3600 + mi * 60 + s;
}

TEST_F(ListingTest, RootListsLocalLogsThenKnownHostsThenAddConnection) {
    // Local logs come first in the world's order, then known hosts in the settings file's order,
    // then Add Connection; a log's size is its record count and its time that of its newest
    // record.
    auto entries = List(u"\\");
    std::vector<std::u16string> names;
    for (auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Application", u"Security", u"System", u"alpha",
                                                  u"Build Box", u"offline", u"Add Connection"}));
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].attributes, DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[0].time, FileTimeOf(T(2026, 1, 6, 17, 45, 10)));
    // The newest record of System is longer than the first read's 1000 bytes.
    EXPECT_EQ(entries[2].size, 2u);
    EXPECT_EQ(entries[2].time, FileTimeOf(T(2026, 2, 2, 12, 0, 0)));
    // Hosts: folders of size 0 stamped with the current time in UTC, as the host reads
    // every file time (the world's zone is an hour east of UTC).
    EXPECT_EQ(entries[3].attributes, DWORD(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(entries[3].size, 0u);
    EXPECT_EQ(entries[3].time, FileTimeOf(T(2026, 3, 14, 10, 0, 0)));
    EXPECT_EQ(entries[6].attributes, DWORD(FILE_ATTRIBUTE_NORMAL));
    // Add Connection carries the same no-time stamp as an empty log.
    EXPECT_EQ(entries[6].time, (FILETIME{0xFFFFFFFE, 0xFFFFFFFF}));
    EXPECT_TRUE(w32s::MessageBoxes().empty());
}

TEST_F(ListingTest, AnEmptyLogHasNoTimeNeverTheTimeOfTheEntryBefore) {
    // B's single record lies between two empty logs, so C would show B's time if a stamp carried
    // over from one entry to the next.
    Reload(R"({"localComputer": "WKS01", "hostWindows": [{"class": "TTOTAL_CMD"}],
               "computers": {"WKS01": {"logs": {"A": {}, "B": {"records": [{"time": 86400}]},
                                                "C": {}}}}})");
    auto entries = List(u"\\");
    ASSERT_EQ(entries.size(), 4u);
    const FILETIME noTime{0xFFFFFFFE, 0xFFFFFFFF};
    EXPECT_EQ(entries[0].size, 0u);
    EXPECT_EQ(entries[0].time, noTime);
    EXPECT_EQ(entries[1].time, FileTimeOf(86400));
    EXPECT_EQ(entries[2].name, u"C");
    EXPECT_EQ(entries[2].size, 0u);
    EXPECT_EQ(entries[2].time, noTime);

    // The newest record that cannot be read leaves no time either.
    w32s::FailCall("ReadEventLogW", 1, ERROR_ACCESS_DENIED);
    entries = List(u"\\");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].size, 1u);
    EXPECT_EQ(entries[1].time, noTime);
}

TEST_F(ListingTest, ReadsOneRecordPerTimeAndNoneForAnEmptyLog) {
    List(u"\\");
    auto reads = w32s::Calls("ReadEventLogW");
    // Application: 1; Security: none; System: 2 (its newest record exceeds 1000 bytes).
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].Arg("flags"), "0xa");
    // Record 3 is the newest of Application's three, so the first read goes straight to the newest
    // record.
    EXPECT_EQ(reads[0].Arg("record"), "3");
    EXPECT_EQ(reads[0].Arg("size"), "1000");
    EXPECT_EQ(reads[1].Arg("size"), "1000");
    EXPECT_NE(reads[2].Arg("size"), "1000");
    // Each of the three logs is opened once and closed once.
    EXPECT_EQ(w32s::CallCount("OpenEventLogW"), 3u);
    EXPECT_EQ(w32s::CallCount("CloseEventLog"), 3u);
    EXPECT_EQ(w32s::Calls("RegOpenKeyExW")[0].Arg("sam"), "0x20019");
}

TEST_F(ListingTest, HostFolderListsThatComputersLogsOverItsIpcConnection) {
    for (const char16_t* path : {u"\\Build Box\\", u"\\build box\\"}) {
        // Cleared each round so index 0 is this listing's first call; the lower-case round still
        // reaches BETA's registry and log service by its computer name.
        w32s::ClearJournal();
        auto entries = List(path);
        ASSERT_EQ(entries.size(), 2u) << "no hosts and no Add Connection in a host folder";
        EXPECT_EQ(entries[0].name, u"Application");
        EXPECT_EQ(entries[1].name, u"System");
        EXPECT_EQ(entries[1].size, 2u);
        EXPECT_EQ(entries[1].time, FileTimeOf(T(2026, 3, 3, 7, 0, 0)));
        EXPECT_EQ(w32s::Calls("RegConnectRegistryW")[0].Arg("machine"), "BETA");
        EXPECT_EQ(w32s::Calls("OpenEventLogW")[0].Arg("server"), "BETA");
        // The connection is the folder's while the user is in it: made once, kept.
        EXPECT_EQ(w32s::CallCount("WNetCancelConnection2W"), 0u);
    }
    EXPECT_TRUE(App().m_connections.Holds(u"BETA"));
}

TEST_F(ListingTest, UnknownOrUnreachableHostsFailWithAccessDenied) {
    // An unknown name is quoted as typed, a known but unreachable host by its computer name
    // OFFLINE, and an overlong name cut to 15 characters: "Build Box and m" is the first 15 of
    // "Build Box and more".
    struct Case {
        const char16_t* path;
        const char16_t* message;
    } cases[] = {
        {u"\\Nobody\\", u"Cannot connect to Nobody."},
        {u"\\offline\\", u"Cannot connect to OFFLINE."},
        // The host part is cut to 15 characters and so matches no display name.
        {u"\\Build Box and more\\", u"Cannot connect to Build Box and m."},
    };
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        DWORD err = 0;
        // Each failure reaches the host as an empty listing with ERROR_ACCESS_DENIED and exactly
        // one error box.
        EXPECT_TRUE(List(c.path, &err).empty());
        EXPECT_EQ(err, DWORD(ERROR_ACCESS_DENIED));
        auto boxes = w32s::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, u"ledgerly");
        EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
    }
}

TEST_F(ListingTest, AFailedConnectionUndoesWhatWasDone) {
    const auto before = w32s::OpenHandles();
    // With the network connection refused, the open handles match those from before the listing,
    // the registry is never contacted, and the user sees one box.
    w32s::FailCall("WNetAddConnection3W", 1, ERROR_ACCESS_DENIED);
    DWORD err = 0;
    EXPECT_TRUE(List(u"\\Build Box\\", &err).empty());
    EXPECT_EQ(err, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(w32s::MessageBoxes().size(), 1u);
    EXPECT_EQ(w32s::OpenHandles(), before);
    EXPECT_EQ(w32s::CallCount("RegConnectRegistryW"), 0u);
}

// A computer whose registry does not answer (Remote Registry stopped, or closed to the
// user) still lists the logs every Windows has, each as its service answers it.
TEST_F(ListingTest, ARegistryThatDoesNotAnswerListsTheStandardLogs) {
    // With any of these registry failures the host folder falls back to Application, Security and
    // System, each counted by its own log service, and shows no box.
    struct Case {
        const char* fn;
        DWORD error;
    } cases[] = {
        {"RegConnectRegistryW", ERROR_BAD_NETPATH},
        {"RegConnectRegistryW", ERROR_ACCESS_DENIED},
        {"RegOpenKeyExW", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        w32s::FailCall(c.fn, 1, c.error);
        auto entries = List(u"\\Build Box\\");
        ASSERT_EQ(entries.size(), 3u) << c.fn;
        EXPECT_EQ(entries[0].name, u"Application");
        EXPECT_EQ(entries[0].size, 1u);
        EXPECT_EQ(entries[1].name, u"Security");
        EXPECT_EQ(entries[2].name, u"System");
        EXPECT_EQ(entries[2].size, 2u);
        EXPECT_EQ(entries[2].time, FileTimeOf(T(2026, 3, 3, 7, 0, 0)));
        EXPECT_TRUE(w32s::MessageBoxes().empty()) << c.fn;
        // Listing the root leaves BETA's folder, so its kept connection is released before the
        // next case.
        List(u"\\");
    }
}

TEST_F(ListingTest, AnUnreadableLogIsListedEmptyAndTheListingGoesOn) {
    // The second log of the root (Security, for every user who is not elevated).
    w32s::FailCall("OpenEventLogW", 2, ERROR_ACCESS_DENIED);
    auto entries = List(u"\\");
    ASSERT_EQ(entries.size(), 7u) << "logs after it, the hosts and Add Connection follow";
    EXPECT_EQ(entries[1].name, u"Security");
    // The refused log is listed with count 0 and the no-time stamp rather than dropped.
    EXPECT_EQ(entries[1].size, 0u);
    EXPECT_EQ(entries[1].time, (FILETIME{0xFFFFFFFE, 0xFFFFFFFF}));
    EXPECT_EQ(entries[2].name, u"System");
    EXPECT_EQ(entries[2].size, 2u);
    EXPECT_EQ(entries[6].name, u"Add Connection");
    EXPECT_TRUE(w32s::MessageBoxes().empty());

    // The same on a host: the first log refused, the second listed.
    w32s::FailCall("OpenEventLogW", 1, ERROR_ACCESS_DENIED);
    entries = List(u"\\Build Box\\");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].size, 0u);
    EXPECT_EQ(entries[1].size, 2u);
    EXPECT_TRUE(w32s::MessageBoxes().empty());
}

TEST_F(ListingTest, AHostWhoseEventLogServiceIsSilentListsNothingAndSaysSoOnce) {
    // A silent log service stops the listing at the failing open: failing the first lists nothing,
    // failing the second keeps the first log; either way one box names BETA, captioned Error and
    // owned by the host window.
    struct Case {
        int nth; // the failing open
        size_t entries;
    } cases[] = {{1, 0u}, {2, 1u}};
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        w32s::FailCall("OpenEventLogW", c.nth, RPC_S_SERVER_UNAVAILABLE);
        EXPECT_EQ(List(u"\\Build Box\\").size(), c.entries);
        auto boxes = w32s::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, u"Cannot connect to BETA.");
        EXPECT_EQ(boxes[0].caption, u"Error");
        EXPECT_EQ(boxes[0].owner, g_hHostWnd);
        // Cleared so the next case starts with only its own fault.
        w32s::ClearFaults();
    }
    // Nothing listed: the connection made for the listing is given back.
    EXPECT_EQ(w32s::CallCount("WNetCancelConnection2W"), 1u);
}

TEST_F(ListingTest, OpeningSecurityEnablesTheSecurityPrivilegeForTheOpenOnly) {
    // The privilege is looked up just before the Security open, and no other log triggers a
    // lookup.
    List(u"\\");
    auto journal = w32s::Journal();
    std::vector<std::string> around;
    for (const auto& call : journal) {
        if (call.fn == "OpenEventLogW" && call.Arg("log") == "Security")
            around.push_back("open");
        if (call.fn == "LookupPrivilegeValueW")
            around.push_back("lookup " + call.Arg("name"));
    }
    EXPECT_EQ(around, (std::vector<std::string>{"lookup SeSecurityPrivilege", "open"}));
    EXPECT_EQ(w32s::CallCount("LookupPrivilegeValueW"), 1u) << "only for Security";
}

TEST_F(ListingTest, FindNextAfterTheEndKeepsReturningZero) {
    WIN32_FIND_DATAW fd;
    char16_t root[] = u"\\";
    // Seven entries: three logs, three hosts and Add Connection; further FindNext calls stay
    // false, and FindClose answers 0.
    HANDLE h = FsFindFirstW(root, &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int n = 1;
    while (FsFindNextW(h, &fd))
        ++n;
    EXPECT_EQ(n, 7);
    EXPECT_FALSE(FsFindNextW(h, &fd));
    EXPECT_FALSE(FsFindNextW(h, &fd));
    EXPECT_EQ(FsFindClose(h), 0);
}

TEST_F(ListingTest, ResolvePathSplitsHostAndLog) {
    struct Case {
        const char16_t* path;
        const char16_t* host; // computer name, or null
        const char16_t* rest;
    } cases[] = {
        {u"\\System", nullptr, u"System"},
        {u"\\Build Box\\Application", u"BETA", u"Application"},
        {u"\\BUILD BOX\\", u"BETA", u""},
        {u"\\Nobody\\Application", nullptr, u"Application"},
        {u"\\Build Box", nullptr, u"Build Box"},
    };
    for (const auto& c : cases) {
        const WCHAR* pos = c.path;
        // The first segment is matched against display names in any case and, on a match, pos
        // moves past it and its backslash; an unknown segment with a backslash is skipped all the
        // same with a null result, while one without a closing backslash is a root-level name left
        // in place.
        KnownHost* host = ResolvePath(App().m_hosts, &pos);
        if (c.host)
            EXPECT_EQ(std::u16string(host ? host->szComputerName : u"(null)"), c.host);
        else
            EXPECT_EQ(host, nullptr);
        EXPECT_EQ(std::u16string(pos), c.rest);
    }
}

} // namespace
