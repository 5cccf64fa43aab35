// The built plugin module, loaded into this process as the file manager loads it:
// LoadLibraryW, the module's own start-up, GetProcAddress, FreeLibrary.
#include "sim_test.h"

#include "plugin/fs_plugin.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Path of the built module, made wide by U16 so it can be passed to LoadLibraryW; both tests load
// this same file.
const std::u16string kModule = U16(LEDGERLY_MODULE_PATH);

// The names that the Windows build exports through its .def file.
std::vector<std::string> DefinedExports() {
    // The .def is found relative to the examples directory. If it cannot be opened, getline fails
    // at once and the list comes back empty, which the test rejects with ASSERT_FALSE.
    std::ifstream def(std::string(LEDGERLY_EXAMPLES_DIR) + "/../src/plugin/ledgerly.def");
    std::vector<std::string> names;
    bool inExports = false;
    for (std::string line; std::getline(def, line);) {
        std::istringstream words(line);
        std::string name;
        // Blank lines and lines whose first word starts with ';' are skipped. Only the first word
        // of a line is kept, so anything after a name on the same line is ignored.
        if (!(words >> name) || name[0] == ';')
            continue;
        // Only words after the EXPORTS keyword count. For example, the lines "LIBRARY x",
        // "EXPORTS" and "FsInitW @1" yield just "FsInitW".
        if (name == "EXPORTS")
            inExports = true;
        else if (inExports)
            names.push_back(name);
    }
    return names;
}

template <class T> T Export(HMODULE hModule, const char* name) {
    // The FARPROC goes through a plain function-pointer type before it becomes T. A missing export
    // gives a null T, which callers must check before calling it.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(hModule, name)));
}

int WINAPI NoProgress(int, WCHAR*, WCHAR*, int) {
    return 0;
}

class ModuleLoadTest : public SimTest {
protected:
    void TearDown() override {
        if (m_hHostWnd)
            DestroyWindow(m_hHostWnd);
        UnregisterClassW(u"TTOTAL_CMD", nullptr);
        SimTest::TearDown();
    }
    // Registers a class under the name the module searches for, then creates a window of it. The
    // second test shows that the load is refused until this has run.
    void CreateHostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TTOTAL_CMD";
        RegisterClassW(&wc);
        m_hHostWnd = CreateWindowExW(0, u"TTOTAL_CMD", u"Total Commander", 0, 0, 0, 100, 100,
                                     nullptr, nullptr, nullptr, nullptr);
        // An ASSERT in a void helper only leaves the helper, so every caller wraps it in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_NE(m_hHostWnd, nullptr);
    }
    HWND m_hHostWnd = nullptr;
};

TEST_F(ModuleLoadTest, LoadsBesideTheHostWindowExportsEveryNameAndUnloads) {
    ASSERT_NO_FATAL_FAILURE(CreateHostWindow());
    auto names = DefinedExports();
    ASSERT_FALSE(names.empty());
    // Twice: an unload that left state behind would show on the second load.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HMODULE hModule = LoadLibraryW(kModule.c_str());
        ASSERT_NE(hModule, nullptr) << "error " << GetLastError();
        for (const auto& name : names)
            EXPECT_NE(GetProcAddress(hModule, name.c_str()), nullptr) << name;
        auto init = Export<tFsInitW>(hModule, "FsInitW");
        auto rootName = Export<tFsGetDefRootName>(hModule, "FsGetDefRootName");
        ASSERT_TRUE(init && rootName);
        // Plugin number 1, a progress callback that never aborts, and null log and request
        // callbacks; 0 is the result expected from start-up.
        EXPECT_EQ(init(1, NoProgress, nullptr, nullptr), 0);
        char name[MAX_PATH] = {};
        rootName(name, MAX_PATH);
        EXPECT_STREQ(name, "Ledgerly");
        EXPECT_TRUE(FreeLibrary(hModule));
    }
    // Checked once after both rounds, so a message box from either load or init fails the test.
    EXPECT_TRUE(w32s::MessageBoxes().empty());
}

TEST_F(ModuleLoadTest, WithoutTheHostWindowTheLoadFailsAfterSayingWhy) {
    // The last error is cleared first, so the check below sees the code left by this refused load
    // and not an earlier one.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(kModule.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Cannot Find Total Commander window");
    EXPECT_EQ(boxes[0].caption, u"Error");

    // A refusal leaves nothing behind: with the window the next load succeeds.
    ASSERT_NO_FATAL_FAILURE(CreateHostWindow());
    HMODULE hModule = LoadLibraryW(kModule.c_str());
    ASSERT_NE(hModule, nullptr) << "error " << GetLastError();
    EXPECT_TRUE(FreeLibrary(hModule));
}

} // namespace
