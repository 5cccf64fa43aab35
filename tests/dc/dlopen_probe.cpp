// Loads the plugin module as Double Commander does on Linux: plain dlopen, no win32sim
// calls from the host, its own (larger) records, paths with '/'. The module must find
// its world and host window from LEDGERLY_WORLD and LEDGERLY_STATE alone.
//
//   dlopen_probe MODULE ls PATH            lines as `wfxhost ls` prints them
//   dlopen_probe MODULE get REMOTE LOCAL   copies, with the name buffers of that host
//
// Exit code 0 only when every call did what a host needs.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Double Commander's Linux records: 16-bit characters, MAX_PATH 4096, packed.
constexpr int kHostMaxPath = 4096;
using Char16 = char16_t;

#pragma pack(push, 1)
struct HostFileTime {
    uint32_t low, high;
};
struct HostFindData {
    uint32_t attributes;
    HostFileTime created, accessed, written;
    uint32_t sizeHigh, sizeLow, reserved0, reserved1;
    Char16 name[kHostMaxPath];
    Char16 alternate[14];
};
#pragma pack(pop)
static_assert(offsetof(HostFindData, name) == 44);

using ProgressW = int (*)(int, Char16*, Char16*, int);
using LogW = void (*)(int, int, Char16*);
using RequestW = int (*)(int, int, Char16*, Char16*, Char16*, int);
using Progress = int (*)(int, char*, char*, int);
using Log = void (*)(int, int, char*);
using Request = int (*)(int, int, char*, char*, char*, int);
using InitW = int (*)(int, ProgressW, LogW, RequestW);
using Init = int (*)(int, Progress, Log, Request);
using GetDefRootName = void (*)(char*, int);
using FindFirstW = void* (*)(Char16*, HostFindData*);
using FindNextW = int (*)(void*, HostFindData*);
using FindClose = int (*)(void*);
using GetFileW = int (*)(Char16*, Char16*, int, void*);

int OnProgressW(int, Char16*, Char16*, int) {
    return 0;
}
void OnLogW(int, int, Char16*) {}
int OnRequestW(int, int, Char16*, Char16*, Char16*, int) {
    return 0;
}
int OnProgress(int, char*, char*, int) {
    return 0;
}
void OnLog(int, int, char*) {}
int OnRequest(int, int, char*, char*, char*, int) {
    return 0;
}

std::u16string Wide(const std::string& s) { // ASCII and Latin-1 are enough here
    return std::u16string(s.begin(), s.end());
}
std::string Narrow(const Char16* s) {
    std::string out;
    for (; *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "dlopen_probe: %s\n", why.c_str());
    return 1;
}

template <typename F> F Export(void* module, const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
}

std::string When(const HostFileTime& ft) {
    if (ft.high == 0xFFFFFFFF && ft.low == 0xFFFFFFFE)
        return "";
    uint64_t ticks = (uint64_t(ft.high) << 32) | ft.low;
    time_t t = time_t(ticks / 10000000 - 11644473600ULL);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int List(void* module, const std::string& path) {
    auto first = Export<FindFirstW>(module, "FsFindFirstW");
    auto next = Export<FindNextW>(module, "FsFindNextW");
    auto close = Export<FindClose>(module, "FsFindClose");
    if (!first || !next || !close)
        return Fail("FsFindFirstW, FsFindNextW or FsFindClose missing");
    static Char16 buffer[kHostMaxPath];
    std::u16string wide = Wide(path);
    wide.copy(buffer, wide.size());
    static HostFindData fd;
    std::memset(&fd, 0, sizeof fd);
    void* h = first(buffer, &fd);
    if (h == reinterpret_cast<void*>(intptr_t(-1)))
        return Fail("FsFindFirstW(" + path + ") gave no handle");
    do {
        bool dir = fd.attributes & 0x10;
        uint64_t size = (uint64_t(fd.sizeHigh) << 32) | fd.sizeLow;
        std::printf("%10s  %-19s  %s\n", dir ? "<DIR>" : std::to_string(size).c_str(),
                    When(fd.written).c_str(), Narrow(fd.name).c_str());
    } while (next(h, &fd));
    close(h);
    if (Narrow(buffer) != path)
        return Fail("FsFindFirstW changed the path it was given");
    return 0;
}

// Double Commander passes the names of a copy in buffers only as long as the names; the
// guard after each shows a write past its end.
constexpr Char16 kGuard = 0xBEEF;
constexpr size_t kGuardSize = 64;
std::vector<Char16> Exact(const std::string& s) {
    std::vector<Char16> buf(s.begin(), s.end());
    buf.push_back(0);
    buf.resize(buf.size() + kGuardSize, kGuard);
    return buf;
}
bool GuardIntact(const std::vector<Char16>& buf) {
    for (size_t i = buf.size() - kGuardSize; i < buf.size(); ++i)
        if (buf[i] != kGuard)
            return false;
    return true;
}

int Get(void* module, const std::string& remote, const std::string& local) {
    auto get = Export<GetFileW>(module, "FsGetFileW");
    if (!get)
        return Fail("FsGetFileW missing");
    auto remoteBuf = Exact(remote), localBuf = Exact(local);
    int rc = get(remoteBuf.data(), localBuf.data(), 0, nullptr);
    if (!GuardIntact(localBuf) || !GuardIntact(remoteBuf))
        return Fail("FsGetFileW wrote past the end of a name buffer (the host's holds only the "
                    "name it passed)");
    if (rc != 0)
        return Fail("FsGetFileW(" + remote + ") returned " + std::to_string(rc));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Fail("usage: dlopen_probe MODULE ls PATH | MODULE get REMOTE LOCAL");
    void* module = dlopen(argv[1], RTLD_LAZY);
    if (!module)
        return Fail(std::string("dlopen: ") + dlerror());
    // Double Commander's order: the narrow start-up, then the wide one.
    auto init = Export<Init>(module, "FsInit");
    auto initW = Export<InitW>(module, "FsInitW");
    auto rootName = Export<GetDefRootName>(module, "FsGetDefRootName");
    if (!init || !initW || !rootName)
        return Fail("FsInit, FsInitW or FsGetDefRootName missing");
    if (int rc = init(0, OnProgress, OnLog, OnRequest); rc != 0)
        return Fail("FsInit returned " + std::to_string(rc) + " (module refused to start?)");
    if (int rc = initW(0, OnProgressW, OnLogW, OnRequestW); rc != 0)
        return Fail("FsInitW returned " + std::to_string(rc));
    char name[kHostMaxPath] = {};
    rootName(name, sizeof name);
    if (std::string(name) != "Ledgerly")
        return Fail("FsGetDefRootName gave '" + std::string(name) + "'");

    std::string command = argv[2];
    int rc = command == "ls"                 ? List(module, argv[3])
             : command == "get" && argc == 5 ? Get(module, argv[3], argv[4])
                                             : Fail("unknown command " + command);
    dlclose(module);
    return rc;
}
