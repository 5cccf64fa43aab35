// Resources of modules: the binary resource file (.res, as windres writes it from the
// module's .rc) that a module carries, looked up by type and id, and the icons and
// bitmaps loaded from it.
#pragma once
#include "core.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace w32s {

// Resource types, as numbered in resource files.
constexpr WORD kRtCursor = 1;
constexpr WORD kRtBitmap = 2;
constexpr WORD kRtIcon = 3;
constexpr WORD kRtDialog = 5;
constexpr WORD kRtGroupCursor = 12;
constexpr WORD kRtGroupIcon = 14;
constexpr WORD kRtVersion = 16;

// One resource of a .res file. A type or name given as a string has ordinal 0.
struct ResourceEntry {
    WORD typeId = 0;
    std::u16string typeName;
    WORD nameId = 0;
    std::u16string name;
    WORD language = 0;
    size_t offset = 0; // of the data, in the file
    size_t size = 0;
};
// The entries of a .res file, in file order; nullopt (with the reason) for anything that
// is not a well-formed 32-bit .res.
std::optional<std::vector<ResourceEntry>> ParseResourceFile(const std::vector<uint8_t>& bytes,
                                                            std::string* error = nullptr);

// The data of resource (type, id) of a module; nullopt when the module has none, with the
// last error set as FindResourceW sets it: ERROR_RESOURCE_DATA_NOT_FOUND (the module has
// no resources), ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND. A null
// module is the main program; so is TestModuleHandle() unless resources were set for it.
std::optional<std::vector<uint8_t>> FindResourceData(HINSTANCE module, WORD type, WORD id);
// The same with a name that is an ordinal (MAKEINTRESOURCEW) or a string (matched
// without regard to case).
std::optional<std::vector<uint8_t>> FindResourceData(HINSTANCE module, WORD type, LPCWSTR name);

// An icon or bitmap loaded with LoadImageW: handles of Kind::Icon or Kind::Gdi, except
// shared images (LR_SHARED), which belong to their module and are never counted.
struct ImageObject : Object {
    bool icon = true;
    WORD resourceId = 0;         // 0 for a resource named by a string
    std::u16string resourceName; // that string
    int width = 0;               // of the handle: the size asked for, else the default
    int height = 0;              // (icons) or the bitmap's own
    int bitsPerPixel = 0;        // of the chosen image
    int imageWidth = 0;          // the chosen image's own size
    int imageHeight = 0;
    bool shared = false;
    HINSTANCE module = nullptr;
    std::string Describe() const override;
};

// The image behind an icon or bitmap handle of LoadImageW, shared ones included; null
// for any other handle.
std::shared_ptr<ImageObject> FindImage(const void* handle);
// DeleteObject's part for bitmaps: frees a bitmap of LoadImageW (a shared one stays);
// false when `h` is no such bitmap.
bool DeleteImage(HGDIOBJ h);
// GetObjectW's part for bitmaps: the bitmap's size and depth (bmBits null, as for a
// device-dependent bitmap); nullopt when `h` is no bitmap of LoadImageW.
std::optional<BITMAP> BitmapInfo(HGDIOBJ h);

} // namespace w32s
