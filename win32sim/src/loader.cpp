// Modules: dlopen underneath, with the Windows loader's attach and detach around it.
#include "messages_internal.h"
#include "world.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <map>

namespace w32s {
namespace {
// Per-module record in Modules(), keyed by load base. W32SimAttachModule creates an entry with a
// dllMain; LoadLibraryW creates one without a dllMain when no existing entry has the same file.
struct ModuleInfo {
    std::string path; // the Linux file
    // Only W32SimAttachModule sets this. GetModuleFileNameW takes its presence to mean the plugin,
    // and FreeLibrary calls it with DLL_PROCESS_DETACH.
    W32S_DLLMAIN dllMain = nullptr;
    // Holds the result of DLL_PROCESS_ATTACH. LoadLibraryW refuses, and erases, a module whose
    // attach returned FALSE.
    BOOL attached = FALSE;
    void* dl = nullptr; // the dlopen handle, when LoadLibraryW loaded it
};
// A function-local static map, built on first use. Every access in this file holds Mutex().
std::map<uintptr_t, ModuleInfo>& Modules() {
    static std::map<uintptr_t, ModuleInfo> m;
    return m;
}
// Uses dladdr to find the shared object that contains anchor and returns its load base, which
// serves as the module handle. Returns 0 when dladdr fails, and fills path with the object's file
// name when one is asked for.
uintptr_t BaseOf(const void* anchor, std::string* path) {
    Dl_info info{};
    if (!dladdr(anchor, &info))
        return 0;
    if (path && info.dli_fname)
        *path = info.dli_fname;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}
// Resolves symlinks and relative parts, so that paths from dladdr and from MapPath compare equal.
// If resolution fails, p is returned unchanged.
std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}
} // namespace
} // namespace w32s

using namespace w32s;

// Records the module containing anchor along with dllMain, then runs DLL_PROCESS_ATTACH with the
// load base as the HINSTANCE.
WIN32SIM_API BOOL W32SimAttachModule(const void* anchor, W32S_DLLMAIN dllMain) {
    std::string path;
    uintptr_t base = BaseOf(anchor, &path);
    {
        Guard g(Mutex());
        ModuleInfo& m = Modules()[base];
        m.path = RealPath(path);
        m.dllMain = dllMain;
    }
    // dllMain runs after the lock is released, so it runs without Mutex() held.
    BOOL ok = dllMain(reinterpret_cast<HINSTANCE>(base), DLL_PROCESS_ATTACH, nullptr);
    Guard g(Mutex());
    // The entry is looked up again by key, because the lock was released while dllMain ran.
    Modules()[base].attached = ok;
    return ok;
}

namespace w32s {
HINSTANCE TestModuleHandle() {
    return reinterpret_cast<HINSTANCE>(uintptr_t(0x7E570000));
}
} // namespace w32s

// Returns the load base of the module containing anchor, or null when dladdr fails.
WIN32SIM_API HINSTANCE W32SimModuleHandle(const void* anchor) {
    return reinterpret_cast<HINSTANCE>(BaseOf(anchor, nullptr));
}

WIN32SIM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    // When Enter reports the call as failed, its error becomes the last error and nothing is
    // loaded.
    auto call = Enter("LoadLibraryW", {{"file", Utf8(lpLibFileName)}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    PathTarget t;
    DWORD err;
    // MapPath turns the Windows path into a host path through the world's local view. A null name
    // or any mapping failure reads as ERROR_MOD_NOT_FOUND.
    if (!lpLibFileName || !MapPath(lpLibFileName, TheWorld().Local(), &t, &err)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol now, so an unresolved symbol fails here rather than at a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    void* dl = dlopen(t.hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        std::fprintf(stderr, "win32sim: %s\n", dlerror());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The resolved path is matched against entries already recorded for the same file, such as
    // those made by W32SimAttachModule.
    std::string real = RealPath(t.hostPath.string());
    Guard g(Mutex());
    for (auto& [base, m] : Modules()) {
        if (m.path != real)
            continue;
        // A module whose attach returned FALSE has its record erased and this dlopen reference
        // closed, and the call fails with ERROR_DLL_INIT_FAILED.
        if (!m.attached) {
            Modules().erase(base);
            dlclose(dl);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
        if (m.dl) // loaded again: one more reference, as on Windows
            dlclose(m.dl);
        // Only one dlopen handle is kept per entry, so a single FreeLibrary erases the entry
        // however many loads came before.
        m.dl = dl;
        return reinterpret_cast<HMODULE>(base);
    }
    // A library without a module start-up: its handle is its load address.
    link_map* lm = nullptr;
    dlinfo(dl, RTLD_DI_LINKMAP, &lm);
    // l_addr is the load offset the dynamic linker applied. The dlopen handle is used as the base
    // only when no link map comes back.
    uintptr_t base = lm ? lm->l_addr : reinterpret_cast<uintptr_t>(dl);
    // With dllMain null and attached TRUE, FreeLibrary calls no detach and only dlcloses.
    Modules()[base] = ModuleInfo{real, nullptr, TRUE, dl};
    return reinterpret_cast<HMODULE>(base);
}

WIN32SIM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    Enter("FreeLibrary", {{"module", Ptr(hLibModule)}});
    // Data-file handles from LoadLibraryExW are tried first; they are never in Modules().
    if (FreeDataFile(hLibModule))
        return TRUE;
    ModuleInfo m;
    {
        Guard g(Mutex());
        auto it = Modules().find(reinterpret_cast<uintptr_t>(hLibModule));
        // An entry without a dlopen handle was only attached, never loaded through LoadLibraryW,
        // so it cannot be freed here.
        if (it == Modules().end() || !it->second.dl) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The entry is copied and erased under the lock; detach and dlclose then run with the lock
        // released.
        m = it->second;
        Modules().erase(it);
    }
    if (m.dllMain && m.attached)
        m.dllMain(hLibModule, DLL_PROCESS_DETACH, nullptr);
    dlclose(m.dl);
    return TRUE;
}

WIN32SIM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    Enter("GetProcAddress", {{"name", lpProcName ? lpProcName : "(null)"}});
    void* dl = nullptr;
    {
        Guard g(Mutex());
        auto it = Modules().find(reinterpret_cast<uintptr_t>(hModule));
        if (it != Modules().end())
            dl = it->second.dl;
    }
    // An unknown handle, a module never loaded through LoadLibraryW and a null name all give
    // ERROR_INVALID_HANDLE.
    if (!dl || !lpProcName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* sym = dlsym(dl, lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

// The plugin module is where the world says it is, so that the files beside it (the
// settings file) live in the world's drives; any other module gives its Linux path.
WIN32SIM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    Enter("GetModuleFileNameW", {{"module", Ptr(hModule)}, {"size", Dec(nSize)}});
    std::u16string name;
    {
        Guard g(Mutex());
        auto it = Modules().find(reinterpret_cast<uintptr_t>(hModule));
        // A module counts as the plugin when it was registered with a dllMain, or when the handle
        // equals the fixed value from TestModuleHandle.
        bool plugin =
            (it != Modules().end() && it->second.dllMain) || hModule == TestModuleHandle();
        // A null handle that is not the plugin gets the literal text /proc/self/exe, not its
        // resolved target.
        if (plugin || !hModule)
            name = plugin ? TheWorld().modulePath : Utf16("/proc/self/exe");
        else if (it != Modules().end() && hModule)
            name = Utf16(it->second.path);
        else {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    // Checked after the name is found, so an unknown module still reports ERROR_MOD_NOT_FOUND even
    // when nSize is 0.
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Cut and terminated like Windows: the result is nSize and the error is set.
    if (name.size() >= nSize) {
        // For example, a 10-character name with nSize 5 copies 4 characters, writes the terminator
        // at index 4 and returns 5.
        std::copy_n(name.begin(), nSize - 1, lpFilename);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    CopyOut(name, lpFilename, nSize);
    // On success the last error is cleared, and the count returned excludes the terminator.
    SetLastError(0);
    return DWORD(name.size());
}
