// The registry: each computer's HKEY_LOCAL_MACHINE, reached locally or through
// RegConnectRegistryW. Registry functions return their error instead of setting the
// last error, as on Windows.
#include "world.h"

#include <chrono>
#include <thread>

namespace w32s {
namespace {

// A key is held by name, not by RegKey pointer, so that a handle never dangles: it
// resolves anew on each call.
struct KeyObject : Object {
    std::u16string computer;
    bool remote = false;
    std::u16string hive = u"HKLM";
    std::u16string path; // below the hive, in the stored names' case; empty for the hive

    // Full name for logs, such as "HKLM\\SOFTWARE\\Foo", or the bare hive name when path is empty.
    std::u16string Name() const { return path.empty() ? hive : hive + u"\\" + path; }
    std::string Describe() const override {
        return "regkey " + (remote ? Utf8(computer) + "\\" : std::string()) + Utf8(Name());
    }
};

// Names the four predefined hives. Any other value is shown as HKEY(...), with only its low 32
// bits printed in hex.
std::u16string HiveName(HKEY h) {
    if (h == HKEY_LOCAL_MACHINE)
        return u"HKLM";
    if (h == HKEY_CURRENT_USER)
        return u"HKCU";
    if (h == HKEY_CLASSES_ROOT)
        return u"HKCR";
    if (h == HKEY_USERS)
        return u"HKU";
    return u"HKEY(" + Utf16(Hex(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFF)) + u")";
}

// Any value that differs from HKEY_CLASSES_ROOT only in its low eight bits counts as predefined. A
// value in that block that HiveName does not know still passes and gets its HKEY(...) name.
bool IsPredefined(HKEY h) {
    return (reinterpret_cast<uintptr_t>(h) & ~uintptr_t(0xFF)) ==
           reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
}

// What a key argument names: a predefined key of the local computer or an open handle.
std::shared_ptr<KeyObject> Lookup(HKEY h) {
    // A predefined key gets a fresh object on each call, and that object is never added to the
    // handle table. RegCloseKey therefore answers for it without removing anything.
    if (IsPredefined(h)) {
        auto k = std::make_shared<KeyObject>();
        k->computer = TheWorld().Local().name;
        k->hive = HiveName(h);
        return k;
    }
    // Anything else must be a live RegKey handle; the callers report a null result as
    // ERROR_INVALID_HANDLE.
    return Handle<KeyObject>(h, Kind::RegKey);
}

// The world holds only HKLM; the other hives answer as empty ones.
RegKey* Resolve(const KeyObject& k) {
    // Callers turn a null result into ERROR_KEY_DELETED, whether the computer is gone or the path
    // below HKLM no longer exists.
    Computer* c = TheWorld().FindComputer(k.computer);
    if (!c)
        return nullptr;
    if (k.hive != u"HKLM") {
        static RegKey empty;
        // One static key stands for the root of every other hive, so walking to any subkey below
        // it fails with ERROR_FILE_NOT_FOUND.
        return k.path.empty() ? &empty : nullptr;
    }
    return k.path.empty() ? &c->hklm : c->hklm.Find(k.path);
}

// Local and predefined keys cost no delay; remote ones cost their computer's delay.
int LatencyOf(const KeyObject& k) {
    if (!k.remote)
        return 0;
    return DelayOf(TheWorld().FindComputer(k.computer));
}

bool IsRemote(const std::shared_ptr<KeyObject>& k) {
    return k && k->remote;
}

std::vector<std::pair<std::string, std::string>> KeyArgs(const std::shared_ptr<KeyObject>& k,
                                                         HKEY h) {
    // An unknown handle is logged by its pointer value, since there is no name to show.
    if (!k)
        return {{"computer", ""}, {"key", Ptr(h)}};
    return {{"computer", Utf8(k->computer)}, {"key", Utf8(k->Name())}};
}

FILETIME ToFileTime(int64_t unixSeconds) {
    // FILETIME counts 100-nanosecond ticks from 1601, so the Unix seconds are first moved by the
    // seconds between 1601 and 1970 and then scaled. For example, 0 gives 116444736000000000
    // ticks, which are then split into the low and high 32-bit halves.
    uint64_t t = uint64_t(unixSeconds + 11644473600LL) * 10000000ULL;
    return FILETIME{DWORD(t), DWORD(t >> 32)};
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API LONG WINAPI RegConnectRegistryW(LPCWSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
    // The call is recorded first, so a failure reported by Enter wins over every argument check
    // below.
    auto call = Enter("RegConnectRegistryW",
                      {{"machine", Utf8(lpMachineName)}, {"hkey", Utf8(HiveName(hKey))}},
                      IsRemoteServer(lpMachineName));
    if (call.failed)
        return LONG(call.error);
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    // Only HKLM can be connected; the other predefined hives fail here, even on the local
    // computer.
    if (hKey != HKEY_LOCAL_MACHINE)
        return ERROR_INVALID_HANDLE;
    Latency latency;
    Guard g(Mutex());
    World& w = TheWorld();
    // A null or empty name means the local computer. An unknown name leaves c null, which fails as
    // ERROR_BAD_NETPATH.
    Computer* c = Str(lpMachineName).empty() ? &w.Local() : w.FindComputer(Str(lpMachineName));
    // The delay is set before the checks, so it applies to the refusals as well as to success.
    latency.ms = DelayOf(c);
    if (!c || !c->reachable)
        return ERROR_BAD_NETPATH;
    if (!c->local) {
        // A stopped Remote Registry service looks like no computer at all.
        if (!c->remoteRegistry)
            return ERROR_BAD_NETPATH;
        if (c->access == Access::Refuse)
            return ERROR_ACCESS_DENIED;
        // A computer that needs a connection or prompts for credentials is refused until
        // IsConnected reports one.
        if ((c->needsConnection || c->access == Access::Prompt) && !IsConnected(*c))
            return ERROR_ACCESS_DENIED;
        // The remote registry answers administrators only.
        if (!c->userIsAdmin)
            return ERROR_ACCESS_DENIED;
    }
    // The new handle names the root of HKLM: path stays empty and hive keeps its default.
    auto k = std::make_shared<KeyObject>();
    k->computer = c->name;
    k->remote = !c->local;
    *phkResult = static_cast<HKEY>(AddHandle(Kind::RegKey, k));
    return ERROR_SUCCESS;
}

WIN32SIM_API LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                       REGSAM samDesired, PHKEY phkResult) {
    auto parent = Lookup(hKey);
    auto args = KeyArgs(parent, hKey);
    args.insert(
        args.end(),
        {{"subkey", Utf8(lpSubKey)}, {"options", Hex(ulOptions)}, {"sam", Hex(samDesired)}});
    auto call = Enter("RegOpenKeyExW", std::move(args), IsRemote(parent));
    if (call.failed)
        return LONG(call.error);
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    // This is checked after Enter, so an unknown handle is still logged before it is refused.
    if (!parent)
        return ERROR_INVALID_HANDLE;
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*parent);
    RegKey* key = Resolve(*parent);
    if (!key)
        return ERROR_KEY_DELETED;
    std::u16string sub = Str(lpSubKey);
    // Only one trailing backslash is dropped. "A\\" opens A, while "A\\\\" keeps an empty last
    // part and fails as not found. A lone "\\" becomes empty and opens the parent itself.
    if (!sub.empty() && sub.back() == u'\\')
        sub.pop_back();
    // The copy carries the parent's computer, remote flag, hive and path, so a key opened through
    // a remote handle stays remote.
    auto opened = std::make_shared<KeyObject>(*parent);
    if (!sub.empty()) {
        // Walk part by part: an empty part ("A\\\\B", a leading backslash) names no key.
        size_t from = 0;
        while (true) {
            size_t end = sub.find(u'\\', from);
            std::u16string part = sub.substr(from, end == std::u16string::npos ? end : end - from);
            key = part.empty() ? nullptr : key->Child(part);
            if (!key)
                return ERROR_FILE_NOT_FOUND;
            // The child's stored name is appended, not the caller's spelling. For example, parent
            // path "SOFTWARE" with subkey "Microsoft\\Windows" gives
            // "SOFTWARE\\Microsoft\\Windows".
            opened->path += (opened->path.empty() ? u"" : u"\\") + key->name;
            if (end == std::u16string::npos)
                break;
            from = end + 1;
        }
    }
    // HKLM is writable for administrators only (elevated ones locally).
    constexpr REGSAM kWriteAccess = KEY_SET_VALUE | 0x0004 /* KEY_CREATE_SUB_KEY */ |
                                    0x0020 /* KEY_CREATE_LINK */ | 0x00010000 /* DELETE */ |
                                    0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;
    Computer* c = TheWorld().FindComputer(opened->computer);
    // The write check comes after the walk, so a missing key reports ERROR_FILE_NOT_FOUND before
    // any denial. Keys outside HKLM are never refused here.
    if ((samDesired & kWriteAccess) && opened->hive == u"HKLM" && c && !TheWorld().AdminOf(*c))
        return ERROR_ACCESS_DENIED;
    *phkResult = static_cast<HKEY>(AddHandle(Kind::RegKey, opened));
    return ERROR_SUCCESS;
}

WIN32SIM_API LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                       LPDWORD, LPWSTR lpClass, LPDWORD lpcchClass,
                                       FILETIME* lpftLastWriteTime) {
    auto k = Lookup(hKey);
    auto args = KeyArgs(k, hKey);
    args.insert(args.end(), {{"index", Dec(dwIndex)},
                             {"cch", lpcchName ? Dec(*lpcchName) : std::string("null")}});
    auto call = Enter("RegEnumKeyExW", std::move(args), IsRemote(k));
    if (call.failed)
        return LONG(call.error);
    if (!k)
        return ERROR_INVALID_HANDLE;
    // A class buffer without its count is refused, like a missing name buffer or name count.
    if (!lpName || !lpcchName || (lpClass && !lpcchClass))
        return ERROR_INVALID_PARAMETER;
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*k);
    RegKey* key = Resolve(*k);
    if (!key)
        return ERROR_KEY_DELETED;
    // Subkeys are enumerated in their stored order; an index past the last one ends the
    // enumeration.
    if (dwIndex >= key->subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    // The name needs room for its terminator: "Run" needs a count of at least 4, and a count of 3
    // returns ERROR_MORE_DATA.
    const std::u16string& name = key->subkeys[dwIndex]->name;
    // Too small: nothing is copied and the counts stay as they were. Keys have no class.
    if (name.size() + 1 > *lpcchName || (lpClass && *lpcchClass == 0))
        return ERROR_MORE_DATA;
    // On success the count is rewritten to the length without the terminator, which is 3 for
    // "Run".
    CopyOut(name, lpName, *lpcchName);
    *lpcchName = DWORD(name.size());
    // The class is always empty, but it still needs one character for its terminator.
    if (lpClass) {
        lpClass[0] = 0;
        *lpcchClass = 0;
    }
    // No write time is stored per key, so the world's current time is reported.
    if (lpftLastWriteTime)
        *lpftLastWriteTime = ToFileTime(TheWorld().NowUtc());
    return ERROR_SUCCESS;
}

WIN32SIM_API LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData) {
    auto k = Lookup(hKey);
    auto args = KeyArgs(k, hKey);
    args.insert(args.end(), {{"value", Utf8(lpValueName)},
                             {"data", lpData ? "buffer" : "null"},
                             {"size", lpcbData ? Dec(*lpcbData) : std::string("null")}});
    auto call = Enter("RegQueryValueExW", std::move(args), IsRemote(k));
    if (call.failed)
        return LONG(call.error);
    if (!k)
        return ERROR_INVALID_HANDLE;
    // A buffer without a size is refused; a size without a buffer is a size query.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*k);
    RegKey* key = Resolve(*k);
    if (!key)
        return ERROR_KEY_DELETED;
    const RegValue* v = key->Value(Str(lpValueName));
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    // The type is written before any size check, so it is filled in even when ERROR_MORE_DATA
    // follows.
    if (lpType)
        *lpType = v->type;
    // With no size pointer, only the type was asked for.
    if (!lpcbData)
        return ERROR_SUCCESS;
    DWORD size = DWORD(v->data.size());
    // Nothing is copied into a short buffer. With 10 bytes of data and *lpcbData of 8, the size
    // becomes 10 and ERROR_MORE_DATA is returned.
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    // A null buffer is a size query: the size is set and the call succeeds.
    if (lpData)
        std::copy(v->data.begin(), v->data.end(), lpData);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

WIN32SIM_API LONG WINAPI RegCloseKey(HKEY hKey) {
    auto k = Lookup(hKey);
    // The latency object exists before Enter, and its delay is set even when Enter reports a
    // failure.
    Latency latency;
    auto call = Enter("RegCloseKey", KeyArgs(k, hKey), IsRemote(k));
    if (k) {
        Guard g(Mutex());
        latency.ms = LatencyOf(*k);
    }
    if (call.failed)
        return LONG(call.error);
    // Predefined keys were never added as handles, so closing one succeeds with nothing to remove.
    if (IsPredefined(hKey))
        return ERROR_SUCCESS;
    // A handle that is already closed, or was never a key, gives ERROR_INVALID_HANDLE.
    return RemoveHandle(hKey, Kind::RegKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
