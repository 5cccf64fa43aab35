// Resources of modules: the binary resource file (.res, as windres writes it from the
// module's .rc) that a module carries, looked up by type and id, and the icons and
// bitmaps loaded from it.
#pragma once
#include "core.h"

#include <optional>
#include <vector>

namespace w32s {

// Resource types, as numbered in resource files.
constexpr WORD kRtIcon = 3;
constexpr WORD kRtBitmap = 2;
constexpr WORD kRtDialog = 5;
constexpr WORD kRtGroupIcon = 14;

// The data of resource (type, id) of a module; nullopt when the module has none.
std::optional<std::vector<uint8_t>> FindResourceData(HINSTANCE module, WORD type, WORD id);

// An icon or bitmap loaded with LoadImageW; handles of Kind::Icon or Kind::Gdi.
struct ImageObject : Object {
    bool icon = true;
    WORD resourceId = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool shared = false;
    std::string Describe() const override;
};

} // namespace w32s
