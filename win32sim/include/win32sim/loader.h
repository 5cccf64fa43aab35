// Modules: loading, exports, module file names.
#pragma once
#include "base.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef BOOL(WINAPI* W32S_DLLMAIN)(HINSTANCE, DWORD, LPVOID);

WIN32SIM_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
WIN32SIM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
WIN32SIM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
WIN32SIM_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// Called from a module's own ELF start-up: runs the module's DllMain attach, as the
// Windows loader would, whether LoadLibraryW or a plain dlopen loaded the module.
// `anchor` is any address inside the module. Returns the attach's result.
WIN32SIM_API BOOL W32SimAttachModule(const void* anchor, W32S_DLLMAIN dllMain);
// The instance handle of the module that contains `anchor` (its load address).
WIN32SIM_API HINSTANCE W32SimModuleHandle(const void* anchor);
