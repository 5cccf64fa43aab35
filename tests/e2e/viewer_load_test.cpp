// The built viewer module, loaded as the file manager loads a lister plugin: every
// export of its .def, a window over the fixture file, search, copy, close, unload.
#include "sim_test.h"

#include "viewer/lister_plugin.h"

#include <win32sim/sim_ui.h>

#include <fstream>
#include <sstream>

namespace {

// A missing export gives a null pointer of type T; the .def loop below relies on that to flag each
// absent name.
template <class T> T Export(HMODULE hModule, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, name)));
}

LRESULT CALLBACK ListerProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

class ViewerLoadTest : public SimTest {};

TEST_F(ViewerLoadTest, ListerOpensTheFixtureSearchesCopiesClosesAndUnloads) {
    HMODULE hModule = LoadLibraryW(U16(LEDGERLY_VIEWER_PATH).c_str());
    ASSERT_TRUE(hModule) << GetLastError();
    // The viewer's own .def, read relative to the examples directory; an unreadable file adds no
    // names, and the count check below then fails.
    std::ifstream def(std::string(LEDGERLY_EXAMPLES_DIR) + "/../src/viewer/ledgerly_viewer.def");
    int names = 0;
    for (std::string line; std::getline(def, line);) {
        std::istringstream words(line);
        std::string name;
        // Unlike the plugin test, this loop skips no ';' lines, so every first word other than
        // EXPORTS counts as an export name.
        if (!(words >> name) || name == "EXPORTS")
            continue;
        ++names;
        EXPECT_TRUE(Export<void (*)()>(hModule, name.c_str())) << name;
    }
    // Twelve names are expected, so a .def that gains or loses an entry fails here even if every
    // listed name resolves.
    EXPECT_EQ(names, 12);
    EXPECT_FALSE(Export<void (*)()>(hModule, "FsInitW")); // the viewer is no file system

    WNDCLASSW wc{};
    wc.lpfnWndProc = ListerProc;
    wc.lpszClassName = u"TLister";
    RegisterClassW(&wc);
    HWND hLister = CreateWindowExW(0, u"TLister", u"Lister", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                   nullptr, nullptr, nullptr, nullptr);
    auto load = Export<tListLoadW>(hModule, "ListLoadW");
    auto search = Export<tListSearchTextW>(hModule, "ListSearchTextW");
    auto command = Export<tListSendCommand>(hModule, "ListSendCommand");
    auto close = Export<tListCloseWindow>(hModule, "ListCloseWindow");
    std::u16string path = U16(FixturePath("evt/SysEvent.Evt"));
    // Flag 0 is passed, and a null window means the fixture could not be shown.
    HWND hViewer = load(hLister, path.data(), 0);
    ASSERT_TRUE(hViewer);
    // The const_cast only satisfies the export's non-const WCHAR* parameter; the literal is passed
    // for reading.
    EXPECT_EQ(search(hViewer, const_cast<WCHAR*>(u"WKS-WINXP32BIT"), lcs_findfirst), LISTPLUGIN_OK);
    EXPECT_EQ(command(hViewer, lc_copy, 0), LISTPLUGIN_OK);
    auto copied = w32s::ClipboardText();
    ASSERT_TRUE(copied);
    // rfind at position 0 returns 0 only when the copied text begins with the header row
    // "Type\tDate\t".
    EXPECT_EQ(copied->rfind(u"Type\tDate\t", 0), 0u);
    close(hViewer);
    // After ListCloseWindow the viewer's window must no longer exist.
    EXPECT_FALSE(IsWindow(hViewer));
    EXPECT_TRUE(FreeLibrary(hModule));
    // The class went with the module: another load registers it again.
    hModule = LoadLibraryW(U16(LEDGERLY_VIEWER_PATH).c_str());
    // A second load must succeed and open a viewer again on the same parent window.
    ASSERT_TRUE(hModule);
    hViewer = Export<tListLoadW>(hModule, "ListLoadW")(hLister, path.data(), 0);
    EXPECT_TRUE(hViewer);
    Export<tListCloseWindow>(hModule, "ListCloseWindow")(hViewer);
    EXPECT_TRUE(FreeLibrary(hModule));
    // The parent window and its class are removed only after the module's last unload.
    DestroyWindow(hLister);
    UnregisterClassW(u"TLister", nullptr);
}

} // namespace
