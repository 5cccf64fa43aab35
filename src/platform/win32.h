// The one place that chooses between Windows and win32sim. Everything in src/ includes
// this header and calls plain Win32.
#pragma once

#ifdef _WIN32
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <winnetwk.h>
#include <lm.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <commctrl.h>
#include <winspool.h>

#define W(s) L##s
#define LEDGERLY_EXPORT extern "C"
// Hosts on Windows separate plugin paths with backslashes only.
constexpr bool kHostMaySlashPaths = false;
// On Windows the loader runs DllMain after the static constructors.
#define LEDGERLY_MODULE_STARTUP(dllMain)
#else
#include <win32sim/windows.h>

#define W(s) u##s
#define LEDGERLY_EXPORT extern "C" __attribute__((visibility("default")))
// Double Commander on Linux separates plugin paths with slashes.
constexpr bool kHostMaySlashPaths = true;
// On Linux the module's own ELF start-up hands DllMain to win32sim, so a host that
// loads the module with plain dlopen gets the same start-up as LoadLibraryW gives.
#define LEDGERLY_MODULE_STARTUP(dllMain)                                                           \
    static const BOOL g_bModuleAttached =                                                          \
        W32SimAttachModule(reinterpret_cast<const void*>(&dllMain), dllMain);
#endif

#include <string>

using WString = std::basic_string<WCHAR>;
