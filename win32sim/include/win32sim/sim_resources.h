// How a module's resources reach win32sim: the bytes of the binary resource file (.res,
// as windres writes it from the module's .rc). Not a Win32 API.
#pragma once
#include "base.h"

#include <cstdint>
#include <vector>

// Called from a static constructor of the program or module that holds `data` (see
// cmake/embed-resources.cmake): its resources are the .res in `data`, found by the
// module's instance handle whether LoadLibraryW or a plain dlopen loaded it. Resources
// of the main program also answer for w32s::TestModuleHandle().
WIN32SIM_API void W32SimRegisterResources(const void* data, size_t size);
// Withdraws them again, as the module unloads.
WIN32SIM_API void W32SimWithdrawResources(const void* data);

namespace w32s {

// Tests: the resources of `module` become the .res `bytes` (empty: none at all).
WIN32SIM_API_CPP void SetModuleResources(HINSTANCE module, std::vector<uint8_t> bytes);
WIN32SIM_API_CPP void ClearModuleResources(HINSTANCE module);

} // namespace w32s
