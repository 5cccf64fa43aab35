// Gathering everything about one log.
#include "plugin_fixture.h"
#include "small_world.h"

#include "logprop/log_prop.h"

namespace {

// SRV's File values exercise the rewriting of local paths into paths on the host's shares.
// LOCKED's logs answer even though its registry does not.
class LogPropTest : public PluginTest {
protected:
    std::string WorldJson() const override {
        // Paths holds two semicolon-separated files on the D: and E: drives, Sys starts with
        // %SystemRoot%, Lower spells its variables in lower case, and Empty is blank.
        std::string w = SmallWorld(R"(,
          "SRV": {"logs": {
            "Paths": {"records": [{"time": 100}], "values": {
                "File": "D:\\Logs\\a.evt;E:\\b.evt"}},
            "Sys": {"values": {"File": "%SystemRoot%\\System32\\Config\\SysEvent.Evt"}},
            "Lower": {"values": {"File": "%systemroot%\\x.evt;%windir%\\y.evt"}},
            "Empty": {"values": {"File": ""}}}})");
        // SRV is a known host too; LOCKED's registry cannot be reached, its logs can.
        w.replace(w.find("OFFLINE=offline"), 15, "OFFLINE=offline\\r\\nSRV=srv\\r\\nLOCKED=locked");
        // Replaces OFFLINE's 31-character computer entry with itself followed by LOCKED's entry.
        w.replace(w.find("\"OFFLINE\": {\"reachable\": false}"), 31,
                  R"("OFFLINE": {"reachable": false},
                     "LOCKED": {"logs": {"App": {"records": [{"time": 5}]}}})");
        return w;
    }
    // Looks the host up by its computer name.
    KnownHost* Host(const char16_t* name) { return App().m_hosts.Find(name, true); }
};

// A local log sets both flags and opens no remote registry connection. MaxSize 524288 and
// Retention 604800 are the settings the dialog shows as 512 Kb and 7 days.
TEST_F(LogPropTest, LocalLogGathersRecordsAndRegistrySettings) {
    CLogProp rec(u"Application", nullptr, nullptr);
    EXPECT_TRUE(rec.GatherLogInfo(false));
    EXPECT_EQ(rec.m_nValid, LOGINFO_EVENTLOG | LOGINFO_REGISTRY);
    EXPECT_EQ(rec.m_dwRecords, 3u);
    EXPECT_EQ(rec.m_strFile, u"C:\\Windows\\system32\\config\\AppEvent.Evt");
    EXPECT_EQ(rec.m_dwMaxSize, 524288u);
    EXPECT_EQ(rec.m_nRetention, 604800);
    EXPECT_EQ(rec.m_dwRestrictGuest, 0u);
    EXPECT_EQ(rec.m_bNoAutoBackup, TRUE);
    EXPECT_EQ(w32s::CallCount("RegConnectRegistryW"), 0u);
    EXPECT_EQ(w32s::Calls("RegOpenKeyExW")[0].Arg("sam"), "0x20019");
    // The sources list box is no window here: the list is not read.
    for (auto& c : w32s::Calls("RegQueryValueExW"))
        EXPECT_NE(c.Arg("name"), "Sources");
}

// These are System's values when its registry key holds none of them; the -2 retention is what the
// dialog shows as N/A.
TEST_F(LogPropTest, MissingValuesTakeTheirDefaults) {
    CLogProp rec(u"System", nullptr, nullptr);
    EXPECT_TRUE(rec.GatherLogInfo(false));
    EXPECT_EQ(rec.m_strFile, u"");
    EXPECT_EQ(rec.m_dwMaxSize, 524288u);
    EXPECT_EQ(rec.m_nRetention, -2);
    EXPECT_EQ(rec.m_dwRestrictGuest, 0u);
    EXPECT_EQ(rec.m_bNoAutoBackup, TRUE);
}

// Every one of these names is turned away before the event log is opened, so no flag is set and no
// record is counted.
TEST_F(LogPropTest, OnlyLogsOfTheComputerAreRead) {
    // The service answers a name it does not know with Application: a name the registry
    // does not list, the empty name of a host folder and a key path read nothing.
    Reload(R"({"localComputer": "WKS01", "hostWindows": [{"class": "TTOTAL_CMD"}],
               "computers": {"WKS01": {"logs": {"Application": {"records": [{"time": 1}]},
                 "Hidden": {"noRegistryKey": true, "records": [{"time": 1}]}}}}})");
    for (const char16_t* name : {u"Hidden", u"Nothing", u"", u"Application\\Sub"}) {
        w32s::ClearJournal();
        CLogProp rec(name, nullptr, nullptr);
        EXPECT_FALSE(rec.GatherLogInfo(false));
        EXPECT_EQ(rec.m_nValid, 0u);
        EXPECT_EQ(rec.m_dwRecords, 0u);
        EXPECT_EQ(w32s::CallCount("OpenEventLogW"), 0u);
    }
}

// The event log open fails but the registry is still read, so only LOGINFO_REGISTRY is set and
// GatherLogInfo returns false.
TEST_F(LogPropTest, AnUnreadableLogKeepsItsSettings) {
    w32s::FailCall("OpenEventLogW", 1, ERROR_ACCESS_DENIED);
    CLogProp rec(u"Application", nullptr, nullptr);
    EXPECT_FALSE(rec.GatherLogInfo(false));
    EXPECT_EQ(rec.m_nValid, LOGINFO_REGISTRY);
    EXPECT_EQ(rec.m_dwRecords, 0u);
    EXPECT_EQ(rec.m_dwMaxSize, 524288u);
}

// The registry connection fails, so no key is opened and none is closed; the records are still
// counted.
TEST_F(LogPropTest, RemoteRegistryUnreachableKeepsTheRecords) {
    w32s::FailCall("RegConnectRegistryW", 1, ERROR_BAD_NETPATH);
    CLogProp rec(u"System", Host(u"BETA"), nullptr);
    EXPECT_FALSE(rec.GatherLogInfo(false));
    EXPECT_EQ(rec.m_nValid, LOGINFO_EVENTLOG);
    EXPECT_EQ(rec.m_dwRecords, 2u);
    EXPECT_EQ(w32s::CallCount("RegCloseKey"), 0u);
}

// With true the name is a backup file path: only the event log is read and the registry is never
// opened. A missing file sets no flag.
TEST_F(LogPropTest, BackupFileModeReadsNoRegistry) {
    CLogProp rec(U16(FixturePath("evt/SysEvent.Evt")).c_str(), nullptr, nullptr);
    EXPECT_TRUE(rec.GatherLogInfo(true));
    EXPECT_EQ(rec.m_nValid, LOGINFO_EVENTLOG);
    EXPECT_EQ(rec.m_dwRecords, 6063u);
    EXPECT_EQ(w32s::CallCount("RegOpenKeyExW"), 0u);
    CLogProp missing(u"C:\\nothing.evt", nullptr, nullptr);
    EXPECT_FALSE(missing.GatherLogInfo(true));
    EXPECT_EQ(missing.m_nValid, 0u);
}

// Only the exact spelling %SystemRoot% becomes the ADMIN$ share, and a drive letter X: becomes the
// X$ share. Each semicolon-separated part gets its own "\\\\SRV\\" prefix, so the lower-case
// variables are only prefixed and an empty value leaves just the prefix.
TEST_F(LogPropTest, RemoteFilePathsPointAtTheHostsShares) {
    struct Case {
        const char16_t* log;
        const char16_t* file;
    } cases[] = {
        {u"Sys", u"\\\\SRV\\ADMIN$\\System32\\Config\\SysEvent.Evt"},
        {u"Paths", u"\\\\SRV\\D$\\Logs\\a.evt;\\\\SRV\\E$\\b.evt"},
        {u"Lower", u"\\\\SRV\\%systemroot%\\x.evt;\\\\SRV\\%windir%\\y.evt"},
        {u"Empty", u"\\\\SRV\\"},
    };
    for (const auto& c : cases) {
        CLogProp rec(c.log, Host(u"SRV"), nullptr);
        rec.GatherLogInfo(false);
        // The failure message names the case by the first three characters of the log name.
        EXPECT_TRUE(rec.m_nValid & LOGINFO_REGISTRY) << std::string(c.log, c.log + 3);
        EXPECT_EQ(rec.m_strFile, c.file);
    }
    // Each of the four cases opens its own connection to SRV's registry.
    EXPECT_EQ(w32s::CallCount("RegConnectRegistryW"), 4u);
}

// 259 characters fit the value buffer. At 260 the File value reads as empty, while the other
// registry settings still count, so LOGINFO_REGISTRY stays set.
TEST_F(LogPropTest, FileValuesLongerThanTheBufferCountAsMissing) {
    std::string ok(259, 'f'), tooLong(260, 'f');
    Reload(R"({"localComputer": "WKS01", "hostWindows": [{"class": "TTOTAL_CMD"}],
               "computers": {"WKS01": {"logs": {"Application": {},
                 "Ok": {"values": {"File": ")" +
           ok + R"("}},
                 "Long": {"values": {"File": ")" +
           tooLong + R"("}}}}}})");
    CLogProp a(u"Ok", nullptr, nullptr);
    a.GatherLogInfo(false);
    EXPECT_EQ(a.m_strFile.size(), 259u);
    CLogProp b(u"Long", nullptr, nullptr);
    b.GatherLogInfo(false);
    EXPECT_EQ(b.m_strFile, u"");
    EXPECT_TRUE(b.m_nValid & LOGINFO_REGISTRY);
}

} // namespace
