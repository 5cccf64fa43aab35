// What the file manager's common requests cost on the demo world: listing the root,
// a host's folder, and the six content fields of a log.
#include <benchmark/benchmark.h>
#include <win32sim/sim.h>

#include "plugin/exports.h"
#include "plugin/ledgerly_app.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Shared setup: the demo world is loaded into a fresh state folder, a 1x1 window of class
// TTOTAL_CMD is created, and then the plugin object is made, attached and started with FsInitW, in
// that order.
struct Plugin {
    Plugin() {
        std::string state = (std::filesystem::temp_directory_path() / "ledgerly-bench").string();
        // State left by an earlier run is removed, so each process starts from the world file
        // alone.
        std::filesystem::remove_all(state);
        std::string error;
        if (!w32s::LoadWorldFile(std::string(LEDGERLY_EXAMPLES_DIR) + "/demo-world.json", state,
                                 &error))
            throw std::runtime_error(error);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TTOTAL_CMD";
        RegisterClassW(&wc);
        CreateWindowExW(0, u"TTOTAL_CMD", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        app = std::make_unique<CLedgerlyApp>();
        AfxDllMain(w32s::TestModuleHandle(), DLL_PROCESS_ATTACH);
        FsInitW(1, nullptr, nullptr, nullptr);
    }
    std::unique_ptr<CLedgerlyApp> app;
};

// Function-local static, so the setup runs once per process on first use; each benchmark calls it
// before its timed loop to keep that cost out of the timings.
Plugin& ThePlugin() {
    static Plugin p;
    return p;
}

// Counts one folder's entries per iteration.
void ListAll(const char16_t* path, benchmark::State& state) {
    ThePlugin();
    std::u16string p = path;
    for (auto _ : state) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FsFindFirstW(p.data(), &fd);
        // Starts at 1 because FsFindFirstW already filled fd with the first entry.
        int n = 1;
        while (FsFindNextW(h, &fd))
            ++n;
        FsFindClose(h);
        benchmark::DoNotOptimize(n);
        // Clears the simulator's call journal each iteration so it does not grow over the run.
        w32s::ClearJournal();
    }
}

void BM_RootListing(benchmark::State& state) {
    ListAll(u"\\", state);
}
void BM_HostListing(benchmark::State& state) {
    ListAll(u"\\Build Box\\", state);
}

// Six fields of one log, asked as the host asks: delayed first, then each field.
void BM_SixColumnsOfALog(benchmark::State& state) {
    ThePlugin();
    // Two logs are alternated, so consecutive iterations never ask about the same path.
    const char16_t* paths[] = {u"\\System", u"\\Application"};
    int i = 0;
    for (auto _ : state) {
        std::u16string p = paths[i++ % 2];
        unsigned char value[64];
        for (int field = 0; field < 6; ++field) {
            // Each field is asked first with CONTENT_DELAYIFSLOW and then again without flags;
            // only the second result is kept from the optimizer.
            FsContentGetValueW(p.data(), field, 0, value, sizeof value, CONTENT_DELAYIFSLOW);
            benchmark::DoNotOptimize(
                FsContentGetValueW(p.data(), field, 0, value, sizeof value, 0));
        }
        w32s::ClearJournal();
    }
}

BENCHMARK(BM_RootListing);
BENCHMARK(BM_HostListing);
BENCHMARK(BM_SixColumnsOfALog);

} // namespace

BENCHMARK_MAIN();
