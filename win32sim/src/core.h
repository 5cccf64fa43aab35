// The machinery every win32sim function shares: one lock, the journal, fault
// injection, the last error and the handle table.
#pragma once
#include <win32sim/windows.h>
#include <win32sim/sim.h>

#include <memory>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace w32s {

std::recursive_mutex& Mutex();
using Guard = std::lock_guard<std::recursive_mutex>;

// Records a call in the journal and tells whether an injected fault hits it. `remote`:
// the call goes to another computer over the network.
struct CallScope {
    bool failed = false;
    DWORD error = 0;
};
CallScope Enter(const char* fn, std::vector<std::pair<std::string, std::string>> args = {},
                bool remote = false);

// Adds to the time the simulated network made calls wait (CallTotals::waitedMs).
void CountWait(int ms);
// A remote computer answers after its latency, without holding the lock.
inline void SleepLatency(int ms) {
    if (ms > 0) {
        CountWait(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
// Sleeps the latency as the scope ends: declare it before the Guard so that it is
// destroyed after it.
struct Latency {
    int ms = 0;
    ~Latency() { SleepLatency(ms); }
};

// ---- Text helpers ----
std::string Utf8(const std::u16string& s);
std::string Utf8(const WCHAR* s); // "(null)" for null
std::u16string Utf16(const std::string& s);
std::u16string Str(const WCHAR* s); // empty for null
std::string Hex(uint64_t v);
std::string Dec(int64_t v);
std::string Ptr(const void* p);
bool IEquals(const std::u16string& a, const std::u16string& b); // ASCII case-insensitive
std::u16string Upper(std::u16string s);                         // ASCII upper case
// Copies s with its terminator into buf of `cap` characters; false (nothing written
// past cap) when it does not fit.
bool CopyOut(const std::u16string& s, WCHAR* buf, size_t cap);

// ---- Handles ----
enum class Kind {
    RegKey,
    EventLog,
    File,
    Window,
    Dialog,
    Gdi,
    Icon,
    Connection,
    Module,
    Token,
    Other
};
struct Object {
    virtual ~Object() = default;
    virtual std::string Describe() const = 0;
};
void* AddHandle(Kind kind, std::shared_ptr<Object> obj);
std::shared_ptr<Object> FindHandle(const void* h, Kind kind);
template <class T> std::shared_ptr<T> Handle(const void* h, Kind kind) {
    return std::dynamic_pointer_cast<T>(FindHandle(h, kind));
}
bool RemoveHandle(const void* h, Kind kind);
// Every handle of a kind, in creation order (for lookups by content).
std::vector<std::pair<void*, std::shared_ptr<Object>>> HandlesOf(Kind kind);

} // namespace w32s
