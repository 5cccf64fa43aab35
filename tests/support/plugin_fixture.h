// Tests of the plugin's code in-process: a host window on this thread, the plugin's
// application object started as the module's attach would start it, and FsInitW.
#pragma once
#include "sim_test.h"

#include "plugin/exports.h"
#include "plugin/host_callbacks.h"
#include "plugin/ledgerly_app.h"

#include <memory>
#include <string>
#include <vector>

struct ProgressCall {
    int nPluginNr;
    std::u16string source;
    std::u16string target;
    int nPercent;
};

class PluginTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        StartPlugin();
    }
    void TearDown() override {
        // The user leaves any host folder before the file manager closes: the plugin
        // keeps the connection of the folder the user is in (and cancels nothing at
        // unload), so what the accounting finds after this is a leak.
        if (m_bStarted && m_app)
            List(u"\\");
        StopPlugin();
        SimTest::TearDown();
    }

    // Replaces the world and starts the plugin again on it.
    void Reload(const std::string& json) {
        if (m_bStarted && m_app)
            List(u"\\");
        StopPlugin();
        LoadWorld(json);
        StartPlugin();
    }

    void StartPlugin(bool bWithHostWindow = true) {
        s_progress.clear();
        s_nAbortAt = -1;
        g_hHostWnd = nullptr;
        g_szIniPath[0] = 0;
        g_szUserIniPath[0] = 0;
        g_pProgressProc = nullptr;
        g_pProgressProcW = nullptr;
        if (bWithHostWindow) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"TTOTAL_CMD";
            RegisterClassW(&wc);
            m_hHostWnd = CreateWindowExW(0, u"TTOTAL_CMD", u"Total Commander", 0, 0, 0, 100, 100,
                                         nullptr, nullptr, nullptr, nullptr);
        }
        m_app = std::make_unique<CLedgerlyApp>();
        m_bStarted = AfxDllMain(w32s::TestModuleHandle(), DLL_PROCESS_ATTACH) != FALSE;
        if (m_bStarted)
            FsInitW(7, &PluginTest::Progress, nullptr, nullptr);
        w32s::ClearJournal();
    }

    void StopPlugin() {
        if (m_app) {
            AfxDllMain(w32s::TestModuleHandle(), DLL_PROCESS_DETACH);
            m_app.reset();
        }
        if (m_hHostWnd)
            DestroyWindow(m_hHostWnd);
        m_hHostWnd = nullptr;
        UnregisterClassW(u"TTOTAL_CMD", nullptr);
    }

    CLedgerlyApp& App() { return *m_app; }

    struct Entry {
        std::u16string name;
        DWORD attributes;
        DWORD size;
        FILETIME time;
    };
    // The whole listing of a path, as the host reads it; lastError is set when
    // FsFindFirstW failed.
    std::vector<Entry> List(const std::u16string& path, DWORD* pLastError = nullptr) {
        std::vector<Entry> out;
        WIN32_FIND_DATAW fd;
        std::u16string p = path;
        SetLastError(0);
        HANDLE h = FsFindFirstW(p.data(), &fd);
        if (h == INVALID_HANDLE_VALUE) {
            if (pLastError)
                *pLastError = GetLastError();
            return out;
        }
        do
            out.push_back({fd.cFileName, fd.dwFileAttributes, fd.nFileSizeLow, fd.ftLastWriteTime});
        while (FsFindNextW(h, &fd));
        FsFindClose(h);
        if (pLastError)
            *pLastError = 0;
        return out;
    }

    static int WINAPI Progress(int nr, WCHAR* src, WCHAR* dst, int pct) {
        s_progress.push_back({nr, src ? src : u"", dst ? dst : u"", pct});
        return pct == s_nAbortAt ? 1 : 0;
    }

    static inline std::vector<ProgressCall> s_progress;
    static inline int s_nAbortAt = -1;
    std::unique_ptr<CLedgerlyApp> m_app;
    HWND m_hHostWnd = nullptr;
    bool m_bStarted = false;
};

// FILETIME for seconds since 1970, UTC.
inline FILETIME FileTimeOf(int64_t unixSeconds) {
    uint64_t t = (uint64_t(unixSeconds) + 11644473600ULL) * 10000000ULL;
    return FILETIME{DWORD(t), DWORD(t >> 32)};
}
inline bool operator==(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
