// Start-up of the plugin object: the host window, the settings file's place, refusal.
#include "plugin_fixture.h"
#include "small_world.h"

#include "framework/app.h"

#include <cstring>

namespace {

// Both arguments are spliced into the JSON as raw text, so a module path must already have its
// backslashes doubled, as in the cases below.
std::string WorldWithModule(const std::string& modulePath, const std::string& windows) {
    return R"({"localComputer": "WKS01", "module": ")" + modulePath + R"(", "hostWindows": [)" +
           windows + R"(], "computers": {"WKS01": {"logs": {"Application": {}}}}})";
}

class StartupTest : public PluginTest {};

// The settings file takes the module's name after its last backslash or drive colon, or replaces
// the whole name when there is neither: "D:logs.wfx" gives "D:TCLedgerly.ini".
TEST_F(StartupTest, SettingsFileLiesBesideTheModule) {
    struct Case {
        const char* module;
        const char16_t* ini;
    } cases[] = {
        {R"(D:\\Tools\\Plugins\\logs.wfx)", u"D:\\Tools\\Plugins\\TCLedgerly.ini"},
        {R"(D:logs.wfx)", u"D:TCLedgerly.ini"},
        {R"(logs.wfx)", u"TCLedgerly.ini"},
    };
    for (const auto& c : cases) {
        // An empty host window list does not stop the start, because StartPlugin still creates the
        // fixture's own window.
        Reload(WorldWithModule(c.module, ""));
        ASSERT_TRUE(m_bStarted) << c.module;
        EXPECT_EQ(std::u16string(g_szIniPath), c.ini) << c.module;
        EXPECT_EQ(App().m_hosts.GetIniPath(), c.ini);
    }
}

// The host names its own settings file right after FsInit: the user's hosts file lies in
// that folder and joins the module's.
TEST_F(StartupTest, TheHostsSettingsFolderHoldsTheUsersOwnHosts) {
    Reload(SmallWorld());
    WriteHostFile(u"C:\\Users\\x\\AppData\\Roaming\\GHISLER\\TCLedgerly.ini",
                  "[Hosts]\r\nGAMMA=gamma\r\nBETA=Beta Mine\r\n");
    FsDefaultParamStruct dps{};
    dps.size = sizeof dps;
    dps.PluginInterfaceVersionLow = 30;
    dps.PluginInterfaceVersionHi = 2;
    std::strcpy(dps.DefaultIniName, "C:\\Users\\x\\AppData\\Roaming\\GHISLER\\fsplugin.ini");
    // The user file's folder comes from DefaultIniName; its GAMMA is appended after the module's
    // hosts and its BETA replaces the module's display name, so Build Box no longer shows.
    FsSetDefaultParams(&dps);
    EXPECT_EQ(std::u16string(g_szUserIniPath),
              u"C:\\Users\\x\\AppData\\Roaming\\GHISLER\\TCLedgerly.ini");
    std::vector<std::u16string> folders;
    for (const auto& e : List(u"\\"))
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.push_back(e.name);
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"alpha", u"Beta Mine", u"offline", u"gamma"}));

    // A name that fills the buffer without a terminator, or has no folder: no user file.
    std::memset(dps.DefaultIniName, 'a', sizeof dps.DefaultIniName);
    FsSetDefaultParams(&dps);
    EXPECT_EQ(g_szUserIniPath[0], 0);
    EXPECT_EQ(App().m_hosts.GetSize(), 3);
}

TEST_F(StartupTest, ModuleDirectoryTooLongForTheSettingsFileLeavesNoSettingsPath) {
    // Backslashes are doubled for JSON; the real folder is 247 characters, and with TCLedgerly.ini
    // the settings path would be 261, too long to keep, so no hosts file is read.
    std::string dir = "C:\\\\" + std::string(243, 'd') + "\\\\";
    Reload(WorldWithModule(dir + "ledgerly.wfx", ""));
    ASSERT_TRUE(m_bStarted);
    EXPECT_EQ(g_szIniPath[0], 0);
    EXPECT_EQ(App().m_hosts.GetSize(), 0);
}

TEST_F(StartupTest, WithoutTheHostWindowTheModuleRefusesToLoad) {
    StopPlugin();
    w32s::ClearMessageBoxes();
    // Without the fixture's window no host window exists, so attach fails after one error box with
    // no owner.
    StartPlugin(false);
    EXPECT_FALSE(m_bStarted);
    EXPECT_FALSE(AfxIsModuleReady());
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot Find Total Commander window");
    EXPECT_EQ(boxes[0].caption, u"Error");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, nullptr);

    // A refused module answers as an absent one: nothing listed, nothing written.
    WIN32_FIND_DATAW fd;
    char16_t root[] = u"\\";
    EXPECT_EQ(FsFindFirstW(root, &fd), INVALID_HANDLE_VALUE);
    char name[16];
    std::memset(name, 'x', sizeof name);
    FsGetDefRootName(name, sizeof name);
    EXPECT_EQ(name[0], 'x');
}

TEST_F(StartupTest, HostWindowClassIsMatchedWithoutRegardToCaseAndTheFirstWins) {
    StopPlugin();
    // The class name is compared without regard to case, so "ttotal_cmd", created before the
    // upper-case one, is the window found.
    for (const char16_t* cls : {u"Other", u"ttotal_cmd", u"TTOTAL_CMD"}) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = cls;
        RegisterClassW(&wc);
    }
    HWND other =
        CreateWindowExW(0, u"Other", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND lower =
        CreateWindowExW(0, u"ttotal_cmd", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND upper =
        CreateWindowExW(0, u"TTOTAL_CMD", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // StartPlugin(false) creates no window of its own, so only these three windows exist.
    StartPlugin(false);
    EXPECT_TRUE(m_bStarted);
    EXPECT_EQ(g_hHostWnd, lower);
    for (HWND h : {other, lower, upper})
        DestroyWindow(h);
    UnregisterClassW(u"Other", nullptr);
    UnregisterClassW(u"ttotal_cmd", nullptr);
}

TEST_F(StartupTest, EnumerationStopsAtTheHostWindow) {
    StopPlugin();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"TTOTAL_CMD";
    RegisterClassW(&wc);
    HWND first =
        CreateWindowExW(0, u"TTOTAL_CMD", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    HWND second =
        CreateWindowExW(0, u"TTOTAL_CMD", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // AfxDllMain is called directly instead of through StartPlugin, so the journal holds only the
    // attach's calls and FsInitW is not run.
    m_app = std::make_unique<CLedgerlyApp>();
    g_hHostWnd = nullptr;
    w32s::ClearJournal();
    ASSERT_TRUE(AfxDllMain(w32s::TestModuleHandle(), DLL_PROCESS_ATTACH));
    EXPECT_EQ(g_hHostWnd, first);
    auto calls = w32s::Calls("GetClassNameW");
    ASSERT_EQ(calls.size(), 1u);
    // A single GetClassNameW call shows enumeration stopped at the first match; its buffer
    // capacity is 200.
    EXPECT_EQ(calls[0].Arg("capacity"), "200");
    DestroyWindow(second);
    // Handing the window to the fixture lets StopPlugin destroy it and unregister its class at
    // teardown.
    m_hHostWnd = first;
}

} // namespace
