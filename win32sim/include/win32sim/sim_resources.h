// How a module's resources reach win32sim: the bytes of the binary resource file (.res,
// as windres writes it from the module's .rc). Not a Win32 API.
#pragma once
#include "base.h"

#include <cstdint>
#include <optional>
#include <optional>
#include <string>
#include <vector>

// Called from a static constructor of the program or module that holds `data` (see
// cmake/embed-resources.cmake): its resources are the .res in `data`, found by the
// module's instance handle whether LoadLibraryW or a plain dlopen loaded it. Resources
// of the main program also answer for w32s::TestModuleHandle().
WIN32SIM_API void W32SimRegisterResources(const void* data, size_t size);
// Withdraws them again, as the module unloads.
WIN32SIM_API void W32SimWithdrawResources(const void* data);

namespace w32s {

// Tests: the resources of `module` become the .res `bytes`.
WIN32SIM_API_CPP void SetModuleResources(HINSTANCE module, std::vector<uint8_t> bytes);
WIN32SIM_API_CPP void ClearModuleResources(HINSTANCE module);

// What an icon or bitmap handle of LoadImageW holds.
struct LoadedImage {
    bool icon;
    WORD resourceId;             // 0 for a resource named by a string
    std::u16string resourceName; // that string
    int width;                   // of the handle: the size asked for, else the default
    int height;                  // (icons) or the bitmap's own
    int bitsPerPixel;            // of the chosen image
    int imageWidth;              // the chosen image's own size
    int imageHeight;
    bool shared; // LR_SHARED: the module's, never destroyed
    HINSTANCE module;
};
// nullopt for a handle that is no image of LoadImageW (or was destroyed).
WIN32SIM_API_CPP std::optional<LoadedImage> ImageInfo(HANDLE image);
// The same for icons only.
WIN32SIM_API_CPP std::optional<LoadedImage> IconInfo(HICON icon);

} // namespace w32s
