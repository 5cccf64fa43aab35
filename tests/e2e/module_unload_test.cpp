// The built module loaded with plain dlopen (as Double Commander loads it), used the way
// the file manager uses it, and unloaded, several times. Both link orders of the module's
// objects are loaded: globals of different files are destroyed in the opposite order of
// their link, so a destructor that reaches into another file's state frees or writes
// memory out of turn in one of them. The sanitizer build reports that as it happens.
#include "sim_test.h"
#include "small_world.h"

#include "plugin/fs_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ModuleBuild {
    const char* name;
    const char* path;
};

void PrintTo(const ModuleBuild& build, std::ostream* os) {
    *os << build.path;
}

const ModuleBuild kBuilds[] = {
    {"StartupLinkedLast", LEDGERLY_MODULE_PATH},
    {"StartupLinkedFirst", LEDGERLY_REVERSED_MODULE_PATH},
};

int WINAPI NoProgress(int, WCHAR*, WCHAR*, int) {
    return 0;
}

class ModuleUnloadTest : public SimTest, public ::testing::WithParamInterface<ModuleBuild> {
protected:
    std::string WorldJson() const override { return SmallWorld(); }

    void SetUp() override {
        SimTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TTOTAL_CMD";
        RegisterClassW(&wc);
        m_hHostWnd = CreateWindowExW(0, u"TTOTAL_CMD", u"Total Commander", 0, 0, 0, 100, 100,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hHostWnd, nullptr);
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    }
    void TearDown() override {
        if (m_pModule)
            dlclose(m_pModule);
        DestroyWindow(m_hHostWnd);
        UnregisterClassW(u"TTOTAL_CMD", nullptr);
        SimTest::TearDown();
    }

    template <class T> T Export(const char* name) {
        auto* p = reinterpret_cast<T>(dlsym(m_pModule, name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    }

    std::vector<std::u16string> List(const std::u16string& path) {
        auto first = Export<tFsFindFirstW>("FsFindFirstW");
        auto next = Export<tFsFindNextW>("FsFindNextW");
        auto close = Export<tFsFindClose>("FsFindClose");
        std::vector<std::u16string> names;
        std::u16string buffer = path;
        WIN32_FIND_DATAW fd{};
        HANDLE h = first(buffer.data(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.push_back(fd.cFileName);
        while (next(h, &fd));
        close(h);
        return names;
    }

    // Every request of one session with the module: listings of the root and of a host,
    // content fields of paths longer than a short string holds, an icon the module keeps,
    // a copy and the properties dialog.
    void UseModule() {
        auto init = Export<tFsInitW>("FsInitW");
        ASSERT_NE(init, nullptr);
        ASSERT_EQ(init(1, NoProgress, nullptr, nullptr), 0);

        auto root = List(u"\\");
        EXPECT_NE(std::find(root.begin(), root.end(), u"Application"), root.end());
        EXPECT_NE(std::find(root.begin(), root.end(), u"Build Box"), root.end());
        auto host = List(u"\\Build Box\\");
        EXPECT_NE(std::find(host.begin(), host.end(), u"System"), host.end());

        auto value = Export<tFsContentGetValueW>("FsContentGetValueW");
        int nRecords = 0;
        std::u16string local = u"\\Application";
        EXPECT_EQ(value(local.data(), 0, 0, &nRecords, sizeof nRecords, 0), ft_numeric_32);
        EXPECT_EQ(nRecords, 3);
        std::u16string remote = u"\\Build Box\\System";
        EXPECT_EQ(value(remote.data(), 0, 0, &nRecords, sizeof nRecords, 0), ft_numeric_32);
        EXPECT_EQ(nRecords, 2);

        auto icon = Export<tFsExtractCustomIconW>("FsExtractCustomIconW");
        HICON hIcon = nullptr;
        EXPECT_EQ(icon(local.data(), FS_ICONFLAG_SMALL, &hIcon), FS_ICON_EXTRACTED);
        EXPECT_NE(hIcon, nullptr);

        auto get = Export<tFsGetFileW>("FsGetFileW");
        WCHAR szTarget[MAX_PATH] = u"C:\\Logs\\Application";
        EXPECT_EQ(get(local.data(), szTarget, FS_COPYFLAGS_OVERWRITE, nullptr), FS_FILE_OK);
        EXPECT_TRUE(HostFileExists(u"C:\\Logs\\Application.Local.evt"));

        auto execute = Export<tFsExecuteFileW>("FsExecuteFileW");
        std::u16string verb = u"properties";
        EXPECT_EQ(execute(m_hHostWnd, local.data(), verb.data()), FS_EXEC_OK);

        // The user leaves the host's folder: the plugin cancels the connection it holds for
        // it (never at unload, where network calls may not run).
        List(u"\\");
    }

    HWND m_hHostWnd = nullptr;
    void* m_pModule = nullptr;
};

TEST_P(ModuleUnloadTest, LoadUseUnloadLeavesNothingBehindRoundAfterRound) {
    const char* pszPath = GetParam().path;
    const auto before = w32s::OpenHandles(); // the host's window
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        w32s::ClearJournal();
        m_pModule = dlopen(pszPath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pModule, nullptr) << dlerror();
        ASSERT_NO_FATAL_FAILURE(UseModule());
        EXPECT_EQ(w32s::CallCount("DialogBoxParamW"), 1u);

        ASSERT_EQ(dlclose(m_pModule), 0) << dlerror();
        m_pModule = nullptr;
        // Really gone: a module kept loaded would run none of its destructors here.
        void* pStill = dlopen(pszPath, RTLD_NOW | RTLD_NOLOAD);
        if (pStill)
            dlclose(pStill);
        ASSERT_EQ(pStill, nullptr) << "the module stayed loaded after its last dlclose";
        // The icons the module kept for the host are freed with it.
        EXPECT_EQ(w32s::OpenHandles(), before);
    }
    EXPECT_TRUE(w32s::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(BothLinkOrders, ModuleUnloadTest, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
