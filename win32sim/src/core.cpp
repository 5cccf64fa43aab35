/*
 * Holds the state shared by the simulated calls, behind one recursive lock: a bounded journal of
 * calls with running totals, a list of injected faults, and a table that maps handle values to
 * typed objects. A function that calls Enter has its call recorded and learns whether a fault set
 * by FailCall hits it, and with which error. Each handle is tagged with a Kind that every lookup
 * checks, so a handle of one kind is not accepted as another. Also provides the UTF-8 and UTF-16
 * conversions and formatting helpers used for journal arguments, and the per-thread last error.
 */
#include "core.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace w32s {

namespace {
// A pending injected failure. remaining counts down on each call to fn, or on each call to any
// function when fn is *.
struct Fault {
    std::string fn;
    int remaining;
    DWORD error;
};
struct HandleEntry {
    Kind kind;
    std::shared_ptr<Object> obj;
    uint64_t serial;
};
struct CoreState {
    std::vector<Call> journal;
    CallTotals totals;
    std::vector<Fault> faults;
    std::map<uintptr_t, HandleEntry> handles;
    // Handles count up by 4 from 0x1000 and are never reused; serial counts every handle ever
    // added.
    uintptr_t nextHandle = 0x1000;
    uint64_t serial = 0;
};
CoreState& State() {
    static CoreState s;
    return s;
}
thread_local DWORD t_lastError = 0;
} // namespace

// Recursive so that a function holding the Guard can call helpers such as Enter or FindHandle,
// which lock it again.
std::recursive_mutex& Mutex() {
    static std::recursive_mutex m;
    return m;
}

// Returns the value of the first argument with that name, or an empty string when none was
// recorded.
std::string Call::Arg(const std::string& name) const {
    for (auto& a : args)
        if (a.first == name)
            return a.second;
    return {};
}

CallScope Enter(const char* fn, std::vector<std::pair<std::string, std::string>> args,
                bool remote) {
    Guard g(Mutex());
    EnsureWorld();
    auto& s = State();
    // Bounded, so that a long session in a foreign host does not grow without end; tests
    // read far fewer calls than are kept.
    constexpr size_t kJournalLimit = 200000;
    // Once 200000 entries are kept, the oldest 100000 are dropped; the totals still count the
    // dropped calls.
    if (s.journal.size() >= kJournalLimit)
        s.journal.erase(s.journal.begin(), s.journal.begin() + kJournalLimit / 2);
    s.journal.push_back(Call{fn, std::move(args), remote});
    ++s.totals.total;
    if (remote)
        ++s.totals.remote;
    CallScope scope;
    // Each matching fault counts down. The first to reach zero fails this call and is removed, and
    // faults after it are not counted for this call. A fault with nth below 1 never fires.
    for (auto it = s.faults.begin(); it != s.faults.end(); ++it) {
        if (it->fn != "*" && it->fn != fn)
            continue;
        if (--it->remaining == 0) {
            scope.failed = true;
            scope.error = it->error;
            s.faults.erase(it);
            break;
        }
    }
    return scope;
}

std::vector<Call> Journal() {
    Guard g(Mutex());
    return State().journal;
}
std::vector<Call> Calls(const std::string& fn) {
    Guard g(Mutex());
    std::vector<Call> out;
    for (auto& c : State().journal)
        if (c.fn == fn)
            out.push_back(c);
    return out;
}
size_t CallCount(const std::string& fn) {
    return Calls(fn).size();
}
CallTotals CallCounts() {
    Guard g(Mutex());
    return State().totals;
}
void CountWait(int ms) {
    Guard g(Mutex());
    State().totals.waitedMs += uint64_t(ms);
}
size_t RemoteCallCount() {
    return CallCounts().remote;
}
// Also clears the totals, waitedMs included; faults and handles stay.
void ClearJournal() {
    Guard g(Mutex());
    State().journal.clear();
    State().totals = CallTotals{};
}
// FailCall(name, 2, e) lets the first call through and fails the second. Two such faults for one
// function fail its second and third calls, because the one that fires stops the countdown of
// those after it.
void FailCall(const std::string& fn, int nth, DWORD error) {
    Guard g(Mutex());
    State().faults.push_back(Fault{fn, nth, error});
}
void ClearFaults() {
    Guard g(Mutex());
    State().faults.clear();
}

void* AddHandle(Kind kind, std::shared_ptr<Object> obj) {
    Guard g(Mutex());
    auto& s = State();
    uintptr_t h = s.nextHandle;
    s.nextHandle += 4;
    s.handles[h] = HandleEntry{kind, std::move(obj), s.serial++};
    return reinterpret_cast<void*>(h);
}
// A handle of another kind is not found, so a window handle passed where a file handle is expected
// gives null.
std::shared_ptr<Object> FindHandle(const void* h, Kind kind) {
    Guard g(Mutex());
    auto& s = State();
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == s.handles.end() || it->second.kind != kind)
        return nullptr;
    return it->second.obj;
}
bool RemoveHandle(const void* h, Kind kind) {
    Guard g(Mutex());
    auto& s = State();
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == s.handles.end() || it->second.kind != kind)
        return false;
    auto keep = it->second.obj; // destroy outside the map
    s.handles.erase(it);
    return true;
}
// Ordered by handle value, which is creation order because handle values only grow.
std::vector<std::pair<void*, std::shared_ptr<Object>>> HandlesOf(Kind kind) {
    Guard g(Mutex());
    std::vector<std::pair<void*, std::shared_ptr<Object>>> out;
    for (auto& [h, e] : State().handles)
        if (e.kind == kind)
            out.emplace_back(reinterpret_cast<void*>(h), e.obj);
    return out;
}
// Module handles survive, so loaded modules stay valid while every other handle is dropped.
void DropHandles() {
    Guard g(Mutex());
    auto& h = State().handles;
    std::erase_if(h, [](const auto& e) { return e.second.kind != Kind::Module; });
}

std::vector<std::string> OpenHandles() {
    Guard g(Mutex());
    std::vector<std::string> out;
    for (auto& [h, e] : State().handles)
        if (e.kind != Kind::Module)
            out.push_back(e.obj->Describe());
    return out;
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x1F600, written as
        // F0 9F 98 80. A lone surrogate is written in its own three-byte form.
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
std::string Utf8(const WCHAR* s) {
    return s ? Utf8(std::u16string(s)) : std::string("(null)");
}
std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        // An invalid lead byte becomes one U+FFFD, and a sequence cut short by the end of the
        // string adds one U+FFFD and stops. Continuation bytes are not checked, and only their low
        // six bits are used: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        unsigned char b = s[i];
        uint32_t c;
        int n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b >> 5) == 6) {
            c = b & 0x1F;
            n = 2;
        } else if ((b >> 4) == 14) {
            c = b & 0x0F;
            n = 3;
        } else if ((b >> 3) == 30) {
            c = b & 0x07;
            n = 4;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (i + n > s.size()) {
            out += u'\uFFFD';
            break;
        }
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}
std::u16string Str(const WCHAR* s) {
    return s ? std::u16string(s) : std::u16string();
}
std::string Hex(uint64_t v) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}
std::string Dec(int64_t v) {
    return std::to_string(v);
}
std::string Ptr(const void* p) {
    return p ? Hex(reinterpret_cast<uintptr_t>(p)) : "null";
}
// ASCII only: other letters are compared and upper-cased as they are.
static char16_t Low(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
bool IEquals(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Low(a[i]) != Low(b[i]))
            return false;
    return true;
}
std::u16string Upper(std::u16string s) {
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    return s;
}
// Needs room for the terminator, so a 5-character string needs cap 6.
bool CopyOut(const std::u16string& s, WCHAR* buf, size_t cap) {
    if (!buf || s.size() + 1 > cap)
        return false;
    std::copy(s.begin(), s.end(), buf);
    buf[s.size()] = 0;
    return true;
}

} // namespace w32s

using namespace w32s;

// Reads the calling thread's own value, so a failure on one thread is not seen by another.
WIN32SIM_API DWORD WINAPI GetLastError(void) {
    return t_lastError;
}
WIN32SIM_API void WINAPI SetLastError(DWORD e) {
    t_lastError = e;
}
