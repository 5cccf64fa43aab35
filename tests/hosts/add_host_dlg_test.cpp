// The Network Connection dialog, reached as the file manager reaches it.
#include "plugin_fixture.h"
#include "small_world.h"

#include <win32sim/sim_network.h>
#include <win32sim/sim_shell.h>
#include <win32sim/sim_ui.h>

namespace {

// Fixture for the Network Connection dialog. Its world adds GAMMA with server facts, SERVER7,
// GUARDED (which prompts for credentials), a 15-character name, and two more ini aliases.
class AddHostTest : public PluginTest {
protected:
    std::string WorldJson() const override {
        std::string w = SmallWorld(R"(,
          "GAMMA": {"server": {"platformId": 500, "major": 6, "minor": 1, "type": 4099},
                    "workstation": {"langroup": "LAB"}},
          "SERVER7": {}, "GUARDED": {"access": "prompt"},
          "ABCDEFGHIJKLMNO": {})");
        // 15 is the length of "OFFLINE=offline", so that ini line is replaced by itself plus
        // "server7=server7" and "SAME=SAME". The escaped \\r\\n become CRLF in the ini text.
        w.replace(w.find("OFFLINE=offline"), 15,
                  "OFFLINE=offline\\r\\nserver7=server7\\r\\nSAME=SAME");
        // 7 is the length of "\"GAMMA\"": the first GAMMA key is replaced so that a SAME host
        // stands before it.
        w.replace(w.find("\"GAMMA\""), 7, R"("SAME": {}, "GAMMA")");
        w.insert(1, R"("network": {"neighbourhood": ["ALPHA", "BETA", "GAMMA"]},)");
        return w;
    }
    // "open" on the root's Add Connection entry with the user's actions.
    int Run(const std::string& script, std::u16string* remoteOut = nullptr) {
        std::string error;
        EXPECT_TRUE(w32s::SetUiScript(script, &error)) << error;
        std::u16string remote = u"\\Add Connection";
        // Resized to MAX_PATH so the plugin has room to write a new remote name. c_str() below
        // cuts the result at its terminator.
        remote.resize(MAX_PATH);
        std::u16string verb = u"open";
        int result = FsExecuteFileW(m_hHostWnd, remote.data(), verb.data());
        if (remoteOut)
            *remoteOut = remote.c_str();
        return result;
    }
    w32s::DialogRecord Last() {
        auto d = w32s::Dialogs();
        // An empty record stands in when no dialog was shown, so Control lookups in the tests do
        // not index an empty list.
        return d.empty() ? w32s::DialogRecord{} : d.back();
    }
    std::string Ini() { return ReadHostFile(u"C:\\Plugins\\Ledgerly\\TCLedgerly.ini"); }
    // The dialog leaves the connection it made for the user, as intended; tests close it.
    static void Disconnect(const char16_t* share) { WNetCancelConnection2W(share, 0, TRUE); }
};

// Hosts from the ini appear in its order, with an alias in parentheses when it differs from the
// name. GAMMA is reachable but not stored, so it is not listed.
TEST_F(AddHostTest, ListsTheKnownHostsWithTheirAliases) {
    EXPECT_EQ(Run(""), FS_EXEC_OK);
    auto d = Last();
    EXPECT_EQ(d.templateId, 2005);
    EXPECT_EQ(d.title, u"Network Connection");
    EXPECT_EQ(d.Control(1008)->items,
              (std::vector<std::u16string>{u"ALPHA", u"BETA (Build Box)", u"OFFLINE", u"SERVER7",
                                           u"SAME"}));
    for (int id = 1011; id <= 1017; ++id)
        EXPECT_EQ(d.Control(id)->text, u"") << "the panel starts empty";
}

TEST_F(AddHostTest, ConnectingStoresTheHostAndSendsTheHostToTheRoot) {
    std::u16string remote;
    // The spaces around the typed name are trimmed. FS_EXEC_SYMLINK with remote "\\" sends the
    // file manager to the root, and the name is stored as typed, here "gamma=gamma".
    EXPECT_EQ(Run("type 1006   gamma  ; click 1", &remote), FS_EXEC_SYMLINK);
    EXPECT_EQ(remote, u"\\");
    EXPECT_NE(Ini().find("gamma=gamma\r\n"), std::string::npos) << Ini();
    auto connect = w32s::Calls("WNetAddConnection3W");
    ASSERT_EQ(connect.size(), 1u);
    EXPECT_EQ(connect[0].Arg("remote"), "\\\\gamma\\IPC$");
    EXPECT_EQ(connect[0].Arg("flags"), "0x9");
    auto root = List(u"\\");
    bool found = false;
    for (auto& e : root)
        found |= e.name == u"gamma";
    EXPECT_TRUE(found) << "the reloaded list shows the new host";
    Disconnect(u"\\\\gamma\\IPC$");
}

// When the ini cannot be written, one error box names the host and the file. The host still joins
// the in-memory list, so the connection is usable for the session.
TEST_F(AddHostTest, AHostThatCannotBeSavedIsToldWithTheFileAndStaysForTheSession) {
    w32s::FailCall("WritePrivateProfileStringW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(Run("type 1006 gamma; click 1; answer ok"), FS_EXEC_SYMLINK);
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot save gamma in C:\\Plugins\\Ledgerly\\TCLedgerly.ini.");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR | MB_OK));
    EXPECT_EQ(Ini().find("gamma"), std::string::npos);
    EXPECT_NE(App().m_hosts.Find(u"GAMMA", true), nullptr) << "in the list for the session";
    Disconnect(u"\\\\GAMMA\\IPC$");
}

TEST_F(AddHostTest, NarrowHostGetsTheNewRemoteName) {
    w32s::SetUiScript("type 1006 gamma; click 1", nullptr);
    char remote[MAX_PATH] = "\\Add Connection";
    char verb[] = "open";
    EXPECT_EQ(FsExecuteFile(m_hHostWnd, remote, verb), FS_EXEC_SYMLINK);
    EXPECT_STREQ(remote, "\\");
    Disconnect(u"\\\\gamma\\IPC$");
}

// For each refused name, Connect (1) leaves the dialog open and Cancel (2) closes it with
// IDCANCEL. The ini stays unchanged. Duplicates match the stored name or alias in any case:
// "server7", "same", "OFFLINE". A blank name only beeps.
TEST_F(AddHostTest, RefusalsKeepTheDialogOpen) {
    struct Case {
        const char* name;
        const char16_t* message; // null: a beep
    } cases[] = {
        {"\"   \"", nullptr},
        {"server7", u"Connection to SERVER7(server7) already exists."},
        {"same", u"Connection to same already exists."},
        {"OFFLINE", u"Connection to OFFLINE(offline) already exists."},
        {"nowhere", u"Cannot connect to the host nowhere."},
        {"..\\BETA\\C$", u"..\\BETA\\C$ is not a valid computer name."},
        {"a/b", u"a/b is not a valid computer name."},
        {"ABCDEFGHIJKLMNOP", u"The computer name ABCDEFGHIJKLMNOP is longer than 15 characters."},
    };
    for (const auto& c : cases) {
        w32s::ClearMessageBoxes();
        w32s::ClearJournal();
        std::string before = Ini();
        EXPECT_EQ(Run(std::string("type 1006 ") + c.name + "; click 1; click 2"), FS_EXEC_OK);
        EXPECT_EQ(Last().result, IDCANCEL) << "still open after Connect: " << c.name;
        auto boxes = w32s::MessageBoxes();
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR | MB_OK));
        } else {
            EXPECT_TRUE(boxes.empty());
            ASSERT_EQ(w32s::CallCount("MessageBeep"), 1u);
            EXPECT_EQ(w32s::Calls("MessageBeep")[0].Arg("type"), "0x30");
        }
        EXPECT_EQ(Ini(), before) << c.name;
    }
}

// With the check box 1009 set, the existing IPC$ connection to BETA is cancelled first, and the
// new connection is made with flags differing by 0x10. BETA keeps its "Build Box" alias in the
// ini.
TEST_F(AddHostTest, ConnectAsReconnectsAndKeepsTheAlias) {
    EXPECT_EQ(Run("type 1006 beta; check 1009; click 1"), FS_EXEC_SYMLINK);
    ASSERT_EQ(w32s::CallCount("WNetCancelConnection2W"), 1u);
    EXPECT_EQ(w32s::Calls("WNetCancelConnection2W")[0].Arg("name"), "\\\\BETA\\IPC$");
    EXPECT_EQ(w32s::Calls("WNetAddConnection3W")[0].Arg("flags"), "0x19");
    EXPECT_NE(Ini().find("BETA=Build Box"), std::string::npos) << Ini();
    Disconnect(u"\\\\BETA\\IPC$");

    // A cancelled credentials prompt is a failed connection.
    w32s::QueueCredentialAnswers({w32s::CredentialAnswer::Cancel});
    EXPECT_EQ(Run("type 1006 guarded; check 1009; click 1; click 2"), FS_EXEC_OK);
    ASSERT_FALSE(w32s::MessageBoxes().empty());
    EXPECT_EQ(w32s::MessageBoxes().back().text, u"Cannot connect to the host guarded.");
}

TEST_F(AddHostTest, SelectingAHostShowsItsFactsAndResetsTheCheckBox) {
    // Choosing list item 1 (BETA) replaces the typed name, clears 1009 and fills the facts panel.
    // The cursor changes at least twice, for the wait and back.
    EXPECT_EQ(Run("type 1006 typed; check 1009; select 1008 1; click 2"), FS_EXEC_OK);
    auto d = Last();
    EXPECT_EQ(d.Control(1006)->text, u"BETA");
    EXPECT_EQ(d.Control(1009)->check, UINT(BST_UNCHECKED));
    EXPECT_EQ(d.Control(1011)->text, u"Server");
    EXPECT_EQ(d.Control(1012)->text, u"5.02");
    auto cursor = w32s::Calls("SetCursor");
    EXPECT_GE(cursor.size(), 2u) << "the hourglass while the host is asked";
}

// A browse answer fills the name field. A cancelled browse empties it. A failed shell folder
// lookup shows "Cannot browse the network".
TEST_F(AddHostTest, BrowsingPicksAComputer) {
    w32s::QueueBrowseAnswers({"GAMMA"});
    EXPECT_EQ(Run("type 1006 typed; click 1007; click 2"), FS_EXEC_OK);
    EXPECT_EQ(Last().Control(1006)->text, u"GAMMA");
    auto browse = w32s::Calls("SHBrowseForFolderW");
    ASSERT_EQ(browse.size(), 1u);
    EXPECT_EQ(browse[0].Arg("flags"), "0x1274");
    EXPECT_EQ(browse[0].Arg("title"), "Select Computer");

    // Cancelled: the typed text is lost, the name stays as it was.
    w32s::QueueBrowseAnswers({""});
    EXPECT_EQ(Run("type 1006 typed; click 1007; click 2"), FS_EXEC_OK);
    EXPECT_EQ(Last().Control(1006)->text, u"");

    w32s::FailCall("SHGetSpecialFolderLocation", 1, E_FAIL);
    EXPECT_EQ(Run("click 1007; click 2"), FS_EXEC_OK);
    ASSERT_FALSE(w32s::MessageBoxes().empty());
    EXPECT_EQ(w32s::MessageBoxes().back().text, u"Cannot browse the network");
}

} // namespace
