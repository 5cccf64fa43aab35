// The connections the plugin holds: one per host folder the user is in, one per operation
// outside it, and never one the user made.
#include "plugin_fixture.h"
#include "small_world.h"

#include <functional>

namespace {

class ConnectionSetTest : public PluginTest {
public:
    std::string WorldJson() const override {
        std::string w = SmallWorld(R"(, "GUARDED": {"needsConnection": true, "logs": {
            "System": {"records": [{"time": 100}, {"time": 200}]}}})");
        w.replace(w.find("OFFLINE=offline"), 15, "OFFLINE=offline\\r\\nGUARDED=guarded");
        return w;
    }
    static size_t Adds() { return w32s::CallCount("WNetAddConnection3W"); }
    static size_t Cancels() { return w32s::CallCount("WNetCancelConnection2W"); }
    static bool HasConnection() {
        for (const auto& h : w32s::OpenHandles())
            if (h.find("GUARDED") != std::string::npos && h.find("IPC") != std::string::npos)
                return true;
        return false;
    }
    int Records(const std::u16string& path) {
        std::u16string p = path;
        int n = -1;
        int result = FsContentGetValueW(p.data(), 0, 0, &n, 4, 0);
        return result == ft_numeric_32 ? n : result;
    }
    int Copy(const std::u16string& path) {
        CreateDirectoryW(u"C:\\Logs", nullptr);
        std::u16string r = path;
        WCHAR local[MAX_PATH] = u"C:\\Logs\\System";
        return FsGetFileW(r.data(), local, FS_COPYFLAGS_OVERWRITE, nullptr);
    }
    void Properties(const std::u16string& path) {
        std::u16string r = path;
        r.resize(MAX_PATH);
        std::u16string verb = u"properties";
        FsExecuteFileW(m_hHostWnd, r.data(), verb.data());
    }
};

// The first listing of the host folder makes the only WNetAddConnection3W call, and the copy, the
// column value, the properties and the second listing all reuse that connection.
TEST_F(ConnectionSetTest, AHostFoldersConnectionServesEveryOperationUntilTheUserLeaves) {
    // List returns the folder's entries; GUARDED holds one log, so one entry shows that the
    // listing reached the computer.
    ASSERT_EQ(List(u"\\guarded\\").size(), 1u);
    EXPECT_EQ(Adds(), 1u);
    // The listing is closed, the user still in the folder: copy, columns and properties
    // find the folder's connection.
    EXPECT_EQ(Copy(u"\\guarded\\System"), FS_FILE_OK);
    EXPECT_EQ(Records(u"\\guarded\\System"), 2);
    Properties(u"\\guarded\\System");
    // Listing the same folder again must not add a second connection, so Adds stays at 1.
    EXPECT_EQ(List(u"\\guarded\\").size(), 1u) << "listed again, e.g. refreshed";
    EXPECT_EQ(Adds(), 1u);
    EXPECT_EQ(Cancels(), 0u);
    EXPECT_TRUE(HasConnection());

    // Listing the root leaves the host folder, which is the moment the folder's connection is
    // cancelled.
    List(u"\\");
    // The cancel names the IPC$ share of the computer, not the folder's display name.
    auto cancels = w32s::Calls("WNetCancelConnection2W");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].Arg("name"), "\\\\GUARDED\\IPC$");
    EXPECT_EQ(cancels[0].Arg("force"), "false") << "a use the user holds survives";
    EXPECT_FALSE(HasConnection());
}

// Each case starts from the root, so no host folder holds a connection, and clears the journal, so
// the counts below belong to that case only.
TEST_F(ConnectionSetTest, AnOperationOutsideAVisitMakesItsOwnConnectionAndCancelsIt) {
    struct Case {
        const char* what;
        std::function<bool(ConnectionSetTest&)> run;
    } cases[] = {
        {"copy", [](ConnectionSetTest& t) { return t.Copy(u"\\guarded\\System") == FS_FILE_OK; }},
        {"columns", [](ConnectionSetTest& t) { return t.Records(u"\\guarded\\System") == 2; }},
        {"properties",
         [](ConnectionSetTest& t) {
             t.Properties(u"\\guarded\\System");
             // Properties returns nothing, so success is taken as no message box having been
             // shown.
             return w32s::MessageBoxes().empty();
         }},
    };
    for (const auto& c : cases) {
        List(u"\\");
        w32s::ClearJournal();
        EXPECT_TRUE(c.run(*this)) << c.what;
        EXPECT_EQ(Adds(), 1u) << c.what;
        EXPECT_EQ(Cancels(), 1u) << c.what;
        EXPECT_FALSE(HasConnection()) << c.what;
    }
}

// Going straight from one host folder to another drops the first folder's connection and keeps the
// one for the folder now open.
TEST_F(ConnectionSetTest, MovingToAnotherHostFolderCancelsTheFirstOnesConnection) {
    List(u"\\guarded\\");
    List(u"\\Build Box\\");
    auto cancels = w32s::Calls("WNetCancelConnection2W");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].Arg("name"), "\\\\GUARDED\\IPC$");
    // Holds is keyed by computer name: the folder "Build Box" is the computer BETA.
    EXPECT_TRUE(App().m_connections.Holds(u"BETA"));
    EXPECT_FALSE(App().m_connections.Holds(u"GUARDED"));
}

TEST_F(ConnectionSetTest, ConnectionsTheUserMadeAreNeverCancelled) {
    // Already connected under other credentials: connected, and not the plugin's.
    w32s::FailCall("WNetAddConnection3W", 1, ERROR_SESSION_CREDENTIAL_CONFLICT);
    // The failed add still counts as connected: the listing gives BETA's two logs and no message
    // box, and leaving the folder cancels nothing because the plugin never owned the connection.
    EXPECT_EQ(List(u"\\Build Box\\").size(), 2u);
    EXPECT_TRUE(w32s::MessageBoxes().empty());
    List(u"\\");
    EXPECT_EQ(Cancels(), 0u);

    // The user's own connection to the share: the plugin's use goes, the user's stays.
    WCHAR share[] = u"\\\\GUARDED\\IPC$";
    NETRESOURCEW res{};
    res.lpRemoteName = share;
    // The user's connection is made straight through WNet before the visit. The plugin's own
    // cancel on leaving is not forced (see the first test), so the user's use keeps the share open
    // and HasConnection stays true.
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    EXPECT_EQ(List(u"\\guarded\\").size(), 1u);
    List(u"\\");
    EXPECT_TRUE(HasConnection());
    // Removes the connection the test made as the user.
    WNetCancelConnection2W(share, 0, TRUE);
}

TEST_F(ConnectionSetTest, UnloadingInsideAHostFolderCancelsNothing) {
    List(u"\\guarded\\");
    // The plugin stops while the user is still inside GUARDED's folder.
    StopPlugin();
    EXPECT_EQ(Cancels(), 0u) << "no WNet call under the loader lock";
    EXPECT_TRUE(HasConnection()) << "what remains when the file manager exits there";
    // Removes the connection the unload left open.
    WNetCancelConnection2W(u"\\\\GUARDED\\IPC$", 0, TRUE);
}

} // namespace
