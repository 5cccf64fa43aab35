// wfxhost events --count 10 on a 128 MB legacy log (400,000 records, closed cleanly) beside
// libevt's evtinfo on the same file: the newest records and the count come from the
// file's ends, so the time does not grow with the file. Each run is a whole process;
// maxRssKiB is its peak memory.
#include "evt/evt_format.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace evt = w32s::evt;

void WriteBigLog(const fs::path& file) {
    evt::Log log;
    log.maxSize = 128u * 1024 * 1024;
    log.records.reserve(400000);
    for (uint32_t n = 1; n <= 400000; ++n) {
        evt::Record r;
        r.number = n;
        r.timeGenerated = r.timeWritten = 1700000000 + n * 7;
        r.eventId = 7036;
        r.type = 4;
        r.source = u"Service Control Manager";
        r.computer = u"WKS042";
        r.strings = {u"Windows Update", u"running"};
        r.data.assign(120, uint8_t(n));
        log.records.push_back(std::move(r));
    }
    log.nextNumber = 400001;
    auto bytes = evt::WriteLogFile(log);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const fs::path& BigLog() {
    static const fs::path path = [] {
        fs::path dir = fs::temp_directory_path() / ("ledgerly-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path file = dir / "big.evt";
        // Made in a child process, so that this one stays small: children start with a
        // copy of it, and their peak memory is measured.
        pid_t child = fork();
        if (child == 0) {
            WriteBigLog(file);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::atexit([] { fs::remove_all(BigLog().parent_path()); });
        return file;
    }();
    return path;
}

// Runs the command as one child process; its peak memory is what wait4 reports for it.
void RunProcess(benchmark::State& state, const std::string& command) {
    long maxRss = 0;
    for (auto _ : state) {
        pid_t child = fork();
        if (child == 0) {
            std::string line = "exec " + command + " >/dev/null 2>&1";
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        maxRss = std::max(maxRss, usage.ru_maxrss);
    }
    state.counters["maxRssKiB"] = double(maxRss);
    state.counters["fileMiB"] = double(fs::file_size(BigLog())) / (1024 * 1024);
}

void BM_WfxhostEventsCount10(benchmark::State& state) {
    fs::path stateDir = BigLog().parent_path() / "state";
    RunProcess(state, std::string(WFXHOST_PATH) + " --state '" + stateDir.string() + "' events '" +
                          BigLog().string() + "' --count 10 --json");
}

void BM_Evtinfo(benchmark::State& state) {
    if (!fs::exists("/usr/bin/evtinfo")) {
        state.SkipWithError("libevt-utils is not installed");
        return;
    }
    RunProcess(state, "/usr/bin/evtinfo '" + BigLog().string() + "'");
}

BENCHMARK(BM_WfxhostEventsCount10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Evtinfo)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
