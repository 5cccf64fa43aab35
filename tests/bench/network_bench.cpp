// What the plugin asks of the network, and what the user waits for: the root with many
// known hosts, a host's folder with its six columns on a fast and a slow network, a host
// that does not answer, loading the known hosts, and the figures of big backup files
// beside libevt's evtinfo. Each case reports the calls it made ("remote" per iteration).
// The world is made here: FAST and SLOW (30 ms a call) hold 12 logs of 300 records each,
// DEAD does not answer and lets each call wait its timeout.
#include <benchmark/benchmark.h>
#include <win32sim/sim.h>

#include "evt/evt_format.h"
#include "plugin/exports.h"
#include "plugin/ledgerly_app.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLogsPerHost = 12;
constexpr int kRecordsPerLog = 300;
constexpr int kSlowMs = 30;
constexpr int kDeadTimeoutMs = 250;
const char kIniPath[] = "C:\\Plugins\\Ledgerly\\TCLedgerly.ini";
const char* const kLogNames[kLogsPerHost] = {
    "Application",       "Security",       "System",           "Windows PowerShell",
    "Directory Service", "DNS Server",     "File Replication", "Hardware Events",
    "Internet Explorer", "Key Management", "Media Center",     "ODiag"};

std::string HostLogs() {
    std::string logs;
    for (int i = 0; i < kLogsPerHost; ++i) {
        logs += std::string(i ? "," : "") + "\"" + kLogNames[i] +
                "\": {\"generate\": {\"count\": " + std::to_string(kRecordsPerLog) +
                ", \"start\": \"2026-03-01T00:00:00Z\", \"interval\": 900, \"sources\": "
                "[{\"name\": \"Service" +
                std::to_string(i) + "\", \"ids\": [1, 2, 3]}]}}";
    }
    return "{" + logs + "}";
}

std::string WorldJson() {
    std::string logs = HostLogs();
    return R"({"localComputer": "WKS01", "now": "2026-03-16T09:30:00Z",
      "module": "C:\\Plugins\\Ledgerly\\ledgerly.wfx",
      "files": {"C:\\Plugins\\Ledgerly\\TCLedgerly.ini": "[Hosts]\r\n"},
      "computers": {
        "WKS01": {"logs": {"System": {"generate": {"count": 300, "start": "2026-03-01T00:00:00Z",
                   "sources": [{"name": "EventLog"}]}}}},
        "FAST": {"logs": )" +
           logs + R"(},
        "SLOW": {"latencyMs": )" +
           std::to_string(kSlowMs) + R"(, "logs": )" + logs + R"(},
        "DEAD": {"reachable": false, "timeoutMs": )" +
           std::to_string(kDeadTimeoutMs) + R"(}
      }})";
}

// The settings file with the three hosts of the world and `extra` more that the world
// does not know (a root listing shows them without asking them anything).
std::string HostsIni(int extra) {
    std::string ini = "[Hosts]\r\nFAST=Fast\r\nSLOW=Slow\r\nDEAD=Dead\r\n";
    char line[64];
    for (int i = 0; i < extra; ++i) {
        std::snprintf(line, sizeof line, "PC%05d=Desk %05d\r\n", i, i);
        ini += line;
    }
    return ini;
}

struct Plugin {
    Plugin() {
        fs::path dir =
            fs::temp_directory_path() / ("ledgerly-netbench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "world.json") << WorldJson();
        std::string error;
        if (!w32s::LoadWorldFile((dir / "world.json").string(), (dir / "state").string(), &error))
            throw std::runtime_error(error);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TTOTAL_CMD";
        RegisterClassW(&wc);
        CreateWindowExW(0, u"TTOTAL_CMD", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        app = std::make_unique<CLedgerlyApp>();
        AfxDllMain(w32s::TestModuleHandle(), DLL_PROCESS_ATTACH);
        SetHosts(0);
        m_dir = dir;
    }
    ~Plugin() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Writes the settings file and lets the plugin read it, as at the file manager's start.
    void SetHosts(int extra) {
        if (m_hosts == extra)
            return;
        std::ofstream(w32s::HostPath(w32s::Utf16(kIniPath)), std::ios::binary) << HostsIni(extra);
        FsInitW(1, nullptr, nullptr, nullptr);
        m_hosts = extra;
    }
    std::unique_ptr<CLedgerlyApp> app;
    fs::path m_dir;
    int m_hosts = -1;
};

Plugin& ThePlugin() {
    static Plugin p;
    return p;
}

// Lists a folder as the file manager does; the names of its files into `files`.
int List(const std::u16string& path, std::vector<std::u16string>* files = nullptr) {
    std::u16string p = path;
    WIN32_FIND_DATAW fd;
    HANDLE h = FsFindFirstW(p.data(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    do {
        ++n;
        if (files && !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files->push_back(path + fd.cFileName);
    } while (FsFindNextW(h, &fd));
    FsFindClose(h);
    return n;
}

// The six fields of every file, as for a visible column set: each with "delay if slow",
// then the delayed ones from the background request.
void Columns(const std::vector<std::u16string>& files) {
    std::vector<std::vector<int>> results(files.size(), std::vector<int>(6));
    alignas(8) unsigned char value[MAX_PATH];
    for (size_t i = 0; i < files.size(); ++i) {
        std::u16string p = files[i];
        for (int f = 0; f < 6; ++f)
            results[i][f] =
                FsContentGetValueW(p.data(), f, 0, value, sizeof value, CONTENT_DELAYIFSLOW);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::u16string p = files[i];
        for (int f = 0; f < 6; ++f)
            if (results[i][f] == ft_delayed)
                benchmark::DoNotOptimize(
                    FsContentGetValueW(p.data(), f, 0, value, sizeof value, 0));
    }
}

// The calls of the last iteration as counters: remote calls, and with `byKind` the remote
// calls per log of each function.
void Report(benchmark::State& state, int logs, bool byKind) {
    auto totals = w32s::CallCounts();
    state.counters["calls"] = double(totals.total);
    state.counters["remote"] = double(totals.remote);
    state.counters["waited_ms"] = double(totals.waitedMs);
    if (logs > 0)
        state.counters["remote_per_log"] = double(totals.remote) / logs;
    if (!byKind || logs == 0)
        return;
    std::map<std::string, int> kinds;
    for (const auto& c : w32s::Journal())
        if (c.remote)
            ++kinds[c.fn];
    for (const auto& [fn, n] : kinds)
        state.counters[fn + "/log"] = double(n) / logs;
}

void BM_RootListing(benchmark::State& state) {
    Plugin& plugin = ThePlugin();
    plugin.SetHosts(int(state.range(0)));
    for (auto _ : state) {
        w32s::ClearJournal();
        benchmark::DoNotOptimize(List(u"\\"));
    }
    Report(state, 0, false);
}
BENCHMARK(BM_RootListing)->ArgName("hosts")->Arg(0)->Arg(100)->Arg(1000);

// A host folder with its columns, as the user sees it on entering the folder.
void BM_HostFolderWithColumns(benchmark::State& state) {
    ThePlugin().SetHosts(0);
    const std::u16string folder = state.range(0) ? u"\\Slow\\" : u"\\Fast\\";
    int logs = 0;
    for (auto _ : state) {
        w32s::ClearJournal();
        std::vector<std::u16string> files;
        List(folder, &files);
        Columns(files);
        logs = int(files.size());
    }
    Report(state, logs, true);
}
BENCHMARK(BM_HostFolderWithColumns)
    ->ArgName("ms_per_call")
    ->Arg(0)
    ->Arg(kSlowMs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A host that does not answer: entering its folder, then four content requests for its
// logs (as the columns of a folder listed earlier would ask).
void BM_DeadHostFolder(benchmark::State& state) {
    ThePlugin().SetHosts(0);
    for (auto _ : state) {
        w32s::ClearJournal();
        benchmark::DoNotOptimize(List(u"\\Dead\\"));
        Columns({u"\\Dead\\Application", u"\\Dead\\Security", u"\\Dead\\System",
                 u"\\Dead\\Windows PowerShell"});
    }
    Report(state, 0, false);
    w32s::ClearMessageBoxes();
}
BENCHMARK(BM_DeadHostFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading the known hosts, as at the file manager's start.
void BM_LoadHosts(benchmark::State& state) {
    Plugin& plugin = ThePlugin();
    plugin.SetHosts(int(state.range(0)));
    for (auto _ : state) {
        w32s::ClearJournal();
        FsInitW(1, nullptr, nullptr, nullptr);
    }
    Report(state, 0, false);
    state.counters["profile_reads"] = double(w32s::CallCount("GetPrivateProfileStringW"));
}
BENCHMARK(BM_LoadHosts)
    ->ArgName("hosts")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Backup files --------------------------------------------------------------------

// Writes a clean .evt file of about `bytes` bytes, record by record, so that a file of
// any size is made without holding it.
fs::path MakeEvtFile(size_t bytes) {
    fs::path file =
        fs::temp_directory_path() / ("ledgerly-bench-" + std::to_string(bytes >> 20) + "MB.evt");
    if (fs::exists(file))
        return file;
    fs::path part = file;
    part += ".part";
    std::ofstream out(part, std::ios::binary);
    std::vector<uint8_t> header(w32s::evt::kHeaderSize, 0);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    size_t offset = header.size();
    uint32_t number = 1;
    const uint32_t start = 1767225600; // 2026-01-01
    while (offset + 2048 < bytes) {
        w32s::evt::Record r;
        r.number = number;
        r.timeGenerated = r.timeWritten = start + number * 7;
        r.eventId = 1000 + number % 50;
        r.type = uint16_t(1u << (number % 3));
        r.source = u"Bench Source " + std::u16string(1, char16_t(u'A' + number % 26));
        r.computer = u"WKS01";
        r.strings = {u"first insert string", u"second " + std::u16string(number % 40, u'x')};
        if (number % 97 == 0)
            r.data.assign(1200, uint8_t(number));
        auto encoded = w32s::evt::EncodeRecord(r);
        out.write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
        offset += encoded.size();
        ++number;
    }
    auto put32 = [](uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
    };
    const uint32_t eofOffset = uint32_t(offset);
    const uint32_t eof[] = {40, 0x11111111, 0x22222222, 0x33333333, 0x44444444,
                            48, eofOffset,  number,     1,          40};
    uint8_t eofBytes[40];
    for (int i = 0; i < 10; ++i)
        put32(eofBytes + 4 * i, eof[i]);
    out.write(reinterpret_cast<const char*>(eofBytes), sizeof eofBytes);
    size_t size = (offset + 40 + 0xFFFF) / 0x10000 * 0x10000;
    std::vector<char> zeros(size - offset - 40, 0);
    out.write(zeros.data(), std::streamsize(zeros.size()));
    const uint32_t fields[] = {48, w32s::evt::kSignature, 1, 1, 48, eofOffset, number,
                               1,  uint32_t(size),        0, 0, 48};
    for (int i = 0; i < 12; ++i)
        put32(header.data() + 4 * i, fields[i]);
    out.seekp(0);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.close();
    fs::rename(part, file);
    return file;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The figures the plugin shows for a backup file: open, count, oldest number, the newest
// record, and the oldest one sought by its number.
bool ReadFigures(const std::u16string& path) {
    HANDLE h = OpenBackupEventLogW(nullptr, path.c_str());
    if (!h)
        return false;
    DWORD count = 0, oldest = 0, read = 0, needed = 0;
    static std::vector<BYTE> buffer(0x10000);
    bool ok = GetNumberOfEventLogRecords(h, &count) && GetOldestEventLogRecord(h, &oldest) &&
              ReadEventLogW(h, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer.data(),
                            DWORD(buffer.size()), &read, &needed) &&
              ReadEventLogW(h, EVENTLOG_SEEK_READ | EVENTLOG_FORWARDS_READ, oldest, buffer.data(),
                            DWORD(buffer.size()), &read, &needed);
    CloseEventLog(h);
    return ok;
}

// The same file's figures read by libevt's evtinfo, in seconds (0 without the tool).
double EvtinfoSeconds(const fs::path& file) {
    if (std::system("command -v evtinfo >/dev/null 2>&1") != 0)
        return 0;
    auto t = std::chrono::steady_clock::now();
    std::string cmd = "evtinfo '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return 0;
    return Seconds(t);
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_BackupFileFigures(benchmark::State& state) {
    ThePlugin();
    fs::path file = MakeEvtFile(size_t(state.range(0)) << 20);
    std::u16string path = w32s::Utf16(file.string());
    double evtinfo = EvtinfoSeconds(file);
    double ours = 0;
    int n = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        if (!ReadFigures(path)) {
            state.SkipWithError("the backup file could not be read");
            break;
        }
        ours += Seconds(t);
        ++n;
    }
    state.counters["evtinfo_s"] = evtinfo;
    if (n > 0 && evtinfo > 0)
        state.counters["ratio_to_evtinfo"] = ours / n / evtinfo;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_BackupFileFigures)
    ->ArgName("MB")
    ->Arg(1)
    ->Arg(100)
    ->Arg(128) // the size the service's reading in place is held to: 3 times evtinfo, 96 MB
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
