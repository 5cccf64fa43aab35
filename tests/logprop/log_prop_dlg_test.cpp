// The log properties dialog and clearing a log.
#include "plugin_fixture.h"
#include "small_world.h"

#include <win32sim/sim_ui.h>

namespace {

// The fixture adds EDGE, whose Odd log holds values at the edges, and SERVER01, whose Application
// log is empty.
class LogPropDlgTest : public PluginTest {
protected:
    std::string WorldJson() const override {
        // MaxSize is one byte short of a Kb and Retention one second short of a day, and the
        // sources are listed out of order.
        std::string w = SmallWorld(R"(,
          "EDGE": {"logs": {"Odd": {"records": [{"time": 1}],
              "values": {"MaxSize": 1023, "Retention": 86399, "RestrictGuestAccess": 5,
                         "AutoBackupLogFiles": 1,
                         "Sources": ["Zeta", "alpha", "Mu"]}}}},
          "SERVER01": {"logs": {"Application": {}}})");
        // Replaces the 15-character "OFFLINE=offline" with itself plus EDGE and a lower-case
        // server01 key, so the host text shows the display name next to the upper-cased computer
        // name.
        w.replace(w.find("OFFLINE=offline"), 15,
                  "OFFLINE=offline\\r\\nEDGE=edge\\r\\nserver01=server01");
        return w;
    }
    // Opens a log entry as the file manager does and returns the dialog as it closed.
    w32s::DialogRecord Open(const std::u16string& path, const std::string& script = "") {
        std::string error;
        EXPECT_TRUE(w32s::SetUiScript(script, &error)) << error;
        std::u16string remote = path;
        remote.resize(MAX_PATH);
        std::u16string verb = u"open";
        EXPECT_EQ(FsExecuteFileW(m_hHostWnd, remote.data(), verb.data()), FS_EXEC_OK);
        auto dialogs = w32s::Dialogs();
        EXPECT_FALSE(dialogs.empty());
        return dialogs.empty() ? w32s::DialogRecord{} : dialogs.back();
    }
    // Reads the record count back as the entry's size in a new listing. For example, "\\Build
    // Box\\System" lists "\\Build Box\\" and looks for "System". DWORD(-1) means the entry was not
    // found.
    DWORD RecordsOf(const std::u16string& path) {
        size_t slash = path.rfind(u'\\');
        for (auto& e : List(path.substr(0, slash + 1)))
            if (e.name == path.substr(slash + 1))
                return e.size;
        return DWORD(-1);
    }
    // Returns "(no control)" for a missing control, so the comparison fails visibly instead of
    // dereferencing null.
    static std::u16string Text(const w32s::DialogRecord& d, int id) {
        const w32s::ControlState* c = d.Control(id);
        return c ? c->text : u"(no control)";
    }
};

// 524288 bytes show as 512 Kb (524288 / 1024), and a retention of 604800 seconds as every 7 days
// (604800 / 86400).
TEST_F(LogPropDlgTest, LocalLogShowsItsRecordAndSettings) {
    auto d = Open(u"\\Application");
    EXPECT_EQ(d.templateId, 2004);
    EXPECT_EQ(d.title, u"Application log properties");
    EXPECT_EQ(d.owner, m_hHostWnd) << "modal to the file manager";
    EXPECT_EQ(Text(d, 1008), u"Local");
    EXPECT_EQ(Text(d, 1002), u"C:\\Windows\\system32\\config\\AppEvent.Evt");
    EXPECT_EQ(Text(d, 1001), u"512 Kb");
    EXPECT_EQ(Text(d, 1006), u"3");
    EXPECT_EQ(Text(d, 1000), u"Every 7 day(s)");
    EXPECT_EQ(Text(d, 1003), u"Enabled");
    EXPECT_EQ(Text(d, 1009), u"Disabled");
    // Local times in the world's zone, one hour east of UTC.
    EXPECT_EQ(Text(d, 1004), u"1/5/2026 9:00:00 AM");
    EXPECT_EQ(Text(d, 1007), u"1/6/2026 6:45:10 PM");
    EXPECT_EQ(d.Control(1005)->items, (std::vector<std::u16string>{u"MsiInstaller", u"Winlogon"}));
    EXPECT_TRUE(w32s::MessageBoxes().empty());
}

// 1023 / 1024 truncates to 0 Kb and 86399 / 86400 to 0 days. The sources come out sorted without
// regard to case. A host shows as display name (computer name).
TEST_F(LogPropDlgTest, HostTextsAndUnusualValues) {
    auto d = Open(u"\\edge\\Odd");
    EXPECT_EQ(Text(d, 1008), u"edge(EDGE)");
    EXPECT_EQ(Text(d, 1001), u"0 Kb");
    EXPECT_EQ(Text(d, 1000), u"Every 0 day(s)");
    EXPECT_EQ(Text(d, 1003), u"Disabled") << "any value but 0 restricts guests";
    EXPECT_EQ(Text(d, 1009), u"Enabled");
    EXPECT_EQ(d.Control(1005)->items, (std::vector<std::u16string>{u"alpha", u"Mu", u"Zeta"}));
    EXPECT_EQ(Text(Open(u"\\server01\\Application"), 1008), u"server01(SERVER01)");
}

// Security is empty, so it has no record times. System has no File or Retention value, and
// gathering leaves those as an empty string and -2, both shown as N/A.
TEST_F(LogPropDlgTest, EmptyLogAndMissingSettings) {
    auto d = Open(u"\\Security");
    EXPECT_EQ(Text(d, 1006), u"0");
    EXPECT_EQ(Text(d, 1004), u"N/A");
    EXPECT_EQ(Text(d, 1007), u"N/A");
    EXPECT_EQ(Text(d, 1000), u"As needed");
    auto s = Open(u"\\System");
    EXPECT_EQ(Text(s, 1002), u"N/A");
    EXPECT_EQ(Text(s, 1000), u"N/A");
}

// The error box names the computer BETA, not the folder "Build Box". The records are still read,
// and only the values taken from the registry become N/A.
TEST_F(LogPropDlgTest, UnreachableRegistryIsToldOnceAndShownAsNA) {
    w32s::FailCall("RegConnectRegistryW", 1, ERROR_BAD_NETPATH);
    auto d = Open(u"\\Build Box\\System");
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot connect to BETA.");
    EXPECT_EQ(boxes[0].caption, u"ledgerly");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR | MB_OK));
    EXPECT_EQ(Text(d, 1006), u"2");
    for (int id : {1002, 1001, 1003, 1000, 1009})
        EXPECT_EQ(Text(d, id), u"N/A") << id;
    EXPECT_EQ(d.title, u"System log properties");
}

TEST_F(LogPropDlgTest, ClearingAsksAndEmptiesTheLog) {
    struct Case {
        const char16_t* path;
        const char* answer;
        const char16_t* question;
        int remaining;
    } cases[] = {
        {u"\\Application", "no", u"Do You really want to clear Application log?", 3},
        {u"\\Application", "yes", u"Do You really want to clear Application log?", 0},
        {u"\\Build Box\\System", "yes", u"Do You really want to clear System log on BETA?", 0},
    };
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        // The script clicks control 20, answers the question, then clicks 1 to close the dialog
        // with IDOK.
        auto d = Open(c.path, std::string("click 20; answer ") + c.answer + "; click 1");
        EXPECT_EQ(d.result, IDOK);
        auto boxes = w32s::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << "nothing more after the question";
        EXPECT_EQ(boxes[0].text, c.question);
        // The question shows No as its default button, and a remote log adds "on BETA" to its
        // text.
        EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
        // The dialog keeps what it showed before the clearing.
        EXPECT_NE(Text(d, 1006), u"0");
        // Answering no leaves all 3 of Application's records, and answering yes leaves none.
        EXPECT_EQ(RecordsOf(c.path), DWORD(c.remaining));
    }
}

TEST_F(LogPropDlgTest, ClearingFailures) {
    w32s::FailCall("ClearEventLogW", 1, ERROR_ACCESS_DENIED);
    // ClearEventLogW fails only the first time. The second attempt asks again and succeeds
    // silently, which gives three boxes in all.
    Open(u"\\Application", "click 20; answer yes; answer ok; click 20; answer yes");
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u) << "asked twice, one failure";
    EXPECT_EQ(boxes[1].text, u"Cannot clear log.");
    EXPECT_EQ(boxes[1].type, UINT(MB_ICONERROR | MB_OK));

    // The dialog's gathering opens the log first; the clearing's open is the second.
    struct Case {
        const char16_t* path;
        const char16_t* message;
    } cases[] = {{u"\\Build Box\\System", u"Cannot connect to the BETA."},
                 {u"\\System", u"Cannot connect to the local computer."}};
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        // Only the clearing's open fails, so the gathering shows no box and the second box is the
        // clearing's error. That message names "the BETA" for a remote log and "the local
        // computer" for a local one.
        w32s::FailCall("OpenEventLogW", 2, RPC_S_SERVER_UNAVAILABLE);
        Open(c.path, "click 20; answer yes");
        boxes = w32s::MessageBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, c.message);
    }
}

// The service opens Application for a name it does not know: a host folder, a name no
// registry lists and a key path clear nothing, and the user is told.
TEST_F(LogPropDlgTest, OnlyRealLogsAreCleared) {
    struct Case {
        const char16_t* path;
        const char16_t* message;
    } cases[] = {
        {u"\\Build Box\\", u"There is no  log on BETA to clear."},
        {u"\\Nothing", u"There is no Nothing log to clear."},
        {u"\\Build Box\\Security", u"There is no Security log on BETA to clear."},
        {u"\\Build Box\\System\\Sub", u"There is no System\\Sub log on BETA to clear."},
    };
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        w32s::ClearJournal();
        Open(c.path, "click 20; answer ok");
        auto boxes = w32s::MessageBoxes();
        ASSERT_FALSE(boxes.empty());
        // The host folder's log name is empty, so its message holds two spaces. A key path keeps
        // its backslash in the message.
        EXPECT_EQ(boxes.back().text, c.message);
        EXPECT_EQ(boxes.back().type, UINT(MB_ICONERROR | MB_OK));
        EXPECT_EQ(w32s::CallCount("ClearEventLogW"), 0u);
    }
    // No case reached Application, although the service would open it for each unknown name.
    EXPECT_EQ(RecordsOf(u"\\Application"), 3u);
    EXPECT_EQ(RecordsOf(u"\\Build Box\\Application"), 1u);
}

// Without the remote registry, the standard System log is still cleared, but EDGE's Odd log is
// not.
TEST_F(LogPropDlgTest, WithoutRemoteRegistryOnlyTheStandardLogsAreCleared) {
    struct Case {
        const char16_t* path;
        bool cleared;
    } cases[] = {{u"\\Build Box\\System", true}, {u"\\edge\\Odd", false}};
    for (const auto& c : cases) {
        w32s::ClearJournal();
        w32s::ClearMessageBoxes();
        // The dialog's gathering connects first, the clearing's check second.
        w32s::FailCall("RegConnectRegistryW", 1, ERROR_BAD_NETPATH);
        w32s::FailCall("RegConnectRegistryW", 1, ERROR_BAD_NETPATH);
        // The dialog says first that the registry does not answer.
        Open(c.path, "answer ok; click 20; answer yes; answer ok");
        EXPECT_EQ(w32s::CallCount("ClearEventLogW"), c.cleared ? 1u : 0u);
        // Drops any fault that was not triggered, so it cannot spill into the next case.
        w32s::ClearFaults();
    }
    // The listings confirm the outcome: BETA's System is empty and EDGE's Odd still holds its
    // record.
    EXPECT_EQ(RecordsOf(u"\\Build Box\\System"), 0u);
    EXPECT_EQ(RecordsOf(u"\\edge\\Odd"), 1u);
}

TEST_F(LogPropDlgTest, SecurityIsClearedOnlyWithTheSecurityPrivilegeEnabled) {
    // "held": the token has the privilege but not enabled, and the plugin enables it for the
    // call; "none": a token without it, and the user is told that the log cannot be read.
    struct Case {
        const char* privilege;
        bool cleared;
    } cases[] = {{"held", true}, {"none", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.privilege);
        std::string world = WorldJson();
        // Inserts a privileges member right after the world object's opening brace, and Reload
        // restarts the plugin on that world.
        world.insert(1, std::string(R"("privileges": {"security": ")") + c.privilege + "\"},");
        Reload(world);
        w32s::ClearMessageBoxes();
        Open(u"\\Security", "click 20; answer yes; answer ok");
        auto boxes = w32s::MessageBoxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(w32s::CallCount("ClearEventLogW"), c.cleared ? 1u : 0u);
        if (!c.cleared) { // without the privilege the log cannot even be read
            EXPECT_EQ(boxes.front().text, u"Cannot read Security log.");
        }
        bool bAsked = false;
        // In both cases the plugin looked up SeSecurityPrivilege, whether or not the clearing went
        // ahead.
        for (const auto& call : w32s::Calls("LookupPrivilegeValueW"))
            bAsked = bAsked || call.Arg("name") == "SeSecurityPrivilege";
        EXPECT_TRUE(bAsked);
    }
}

// Reading the log fails but its registry settings are still shown: 0 records, N/A for the time,
// and 512 Kb for the size.
TEST_F(LogPropDlgTest, AnUnreadableLogSaysSoAndShowsItsSettings) {
    w32s::FailCall("OpenEventLogW", 1, ERROR_ACCESS_DENIED);
    auto d = Open(u"\\Application");
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot read Application log.");
    EXPECT_EQ(Text(d, 1006), u"0");
    EXPECT_EQ(Text(d, 1007), u"N/A");
    EXPECT_EQ(Text(d, 1001), u"512 Kb");
}

} // namespace
