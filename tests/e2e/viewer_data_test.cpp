// The built viewer module on real data: a saved log file, a live log through a reference
// file (with the messages of its sources), and a log the user may not read.
#include "sim_test.h"

#include "viewer/lister_plugin.h"
#include "viewer/viewer_window.h"

#include <win32sim/commctrl.h>
#include <win32sim/sim_ui.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

// Converts a GetProcAddress result to the wanted function type; a missing export yields null, and
// calling it would crash the test.
template <class T> T Export(HMODULE hModule, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, name)));
}

// Parent window procedure that handles no message and returns 0 for each.
LRESULT CALLBACK ListerProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Reads the whole demo-world JSON into one string; an unreadable file gives an empty string.
std::string DemoWorld() {
    std::ifstream f(std::string(LEDGERLY_EXAMPLES_DIR) + "/demo-world.json");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// What F3 on a log writes: the computer and the log, UTF-16LE, each zero-terminated.
std::string Reference(const std::u16string& computer, const std::u16string& log) {
    // Each part is followed by a zero code unit, and the byte count is twice the unit count. For
    // example, computer "AB" and log "C" give 5 units, which is 10 bytes.
    std::u16string text = computer + u'\0' + log + u'\0';
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

class ViewerDataTest : public SimTest {
protected:
    // If the module fails to load, the ASSERT ends SetUp but gtest still runs TearDown, which is
    // why TearDown checks m_hModule before freeing it.
    void SetUp() override {
        SimTest::SetUp();
        m_hModule = LoadLibraryW(U16(LEDGERLY_VIEWER_PATH).c_str());
        ASSERT_TRUE(m_hModule) << GetLastError();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ListerProc;
        wc.lpszClassName = u"TLister";
        RegisterClassW(&wc);
        m_hLister = CreateWindowExW(0, u"TLister", u"Lister", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                    nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The viewer is closed through the module's own export while the module is still loaded;
        // the function lives in the module's code.
        if (m_hViewer)
            Export<tListCloseWindow>(m_hModule, "ListCloseWindow")(m_hViewer);
        DestroyWindow(m_hLister);
        UnregisterClassW(u"TLister", nullptr);
        // FreeLibrary is expected to succeed only when SetUp actually loaded the module.
        if (m_hModule) {
            EXPECT_TRUE(FreeLibrary(m_hModule));
        }
        SimTest::TearDown();
    }
    // The path is taken by value so that its buffer can be handed over as the non-const WCHAR*
    // that ListLoadW takes. The result is kept in m_hViewer so that TearDown closes it.
    HWND Load(std::u16string path) {
        m_hViewer = Export<tListLoadW>(m_hModule, "ListLoadW")(m_hLister, path.data(), 0);
        return m_hViewer;
    }
    HWND List() const { return GetDlgItem(m_hViewer, CViewerWindow::IDC_EVENTS); }
    // Returns -1 when the viewer has no list control, so "no list" and "empty list" can be told
    // apart. The security-log test accepts either one with EXPECT_LE(…, 0).
    LRESULT Items() const {
        HWND hList = List();
        return hList ? SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0) : -1;
    }

    HMODULE m_hModule = nullptr;
    HWND m_hLister = nullptr;
    HWND m_hViewer = nullptr;
};

TEST_F(ViewerDataTest, ASavedLogShowsAllItsRecordsNewestFirst) {
    ASSERT_TRUE(Load(U16(FixturePath("evt/SysEvent.Evt"))));
    EXPECT_EQ(Items(), 6063); // as evtinfo counts them
    std::string text = w32s::RenderWindowText(m_hViewer);
    EXPECT_NE(text.find("Service Control Manager | 7036 |"), std::string::npos) << text;
    EXPECT_NE(text.find("Record number: 7454"), std::string::npos) << text;
    EXPECT_NE(text.find("WKS-WINXP32BIT"), std::string::npos) << text;
}

TEST_F(ViewerDataTest, AReferenceFileShowsTheLiveLogWithItsMessages) {
    // The live log's records come from the loaded world, so the world must be loaded before the
    // reference file is opened.
    LoadWorld(DemoWorld());
    WriteHostFile(u"C:\\Users\\jmorgan\\Desktop\\System.WKS042.evt",
                  Reference(u"WKS042", u"System"));
    ASSERT_TRUE(Load(u"C:\\Users\\jmorgan\\Desktop\\System.WKS042.evt"));
    // 3003 records come from the world's System log on WKS042; the reference file itself holds
    // only the two names.
    EXPECT_EQ(Items(), 3003);
    std::string text = w32s::RenderWindowText(m_hViewer);
    EXPECT_NE(text.find("User Logon Notification for Customer Experience Improvement Program"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Record number: 3003"), std::string::npos) << text;
}

TEST_F(ViewerDataTest, AStandardUserSeesOneClearLineForTheSecurityLog) {
    nlohmann::json world = nlohmann::json::parse(DemoWorld());
    // Both flags are cleared on the computer, so the user has neither administrator rights nor
    // membership in the readers group that the expected line names.
    world["computers"]["WKS042"]["userIsAdmin"] = false;
    world["computers"]["WKS042"]["eventLogReaders"] = false;
    LoadWorld(world.dump());
    WriteHostFile(u"C:\\Users\\jmorgan\\Desktop\\Security.WKS042.evt",
                  Reference(u"WKS042", u"Security"));
    ASSERT_TRUE(Load(u"C:\\Users\\jmorgan\\Desktop\\Security.WKS042.evt"));
    EXPECT_LE(Items(), 0);
    std::string text = w32s::RenderWindowText(m_hViewer);
    const std::string line = "This log cannot be read with your rights: the Security log needs an "
                             "administrator (elevated) or a member of Event Log Readers.";
    size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    // A second search starting one past the first hit finds any repeat of the line, so the message
    // must appear exactly once.
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "shown once: " << text;
    // The raw error number must not appear anywhere in the rendered text, only the explanation.
    EXPECT_EQ(text.find("error 5"), std::string::npos) << text;
}

} // namespace
