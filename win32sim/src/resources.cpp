// Module resources from the .res files that modules register, the icons and bitmaps of
// LoadImageW, system metrics and cursors.
#include "resources.h"
#include "world.h"

#include <win32sim/sim_resources.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace w32s {
namespace {

constexpr DWORD kErrorInvalidCursorHandle = 1402;

// Reads a little-endian 16-bit value; callers make sure both bytes lie inside the buffer.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// Reads a little-endian 32-bit value under the same bounds rule.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Rounds up to a multiple of four: 33 becomes 36, and 36 stays 36.
size_t Align4(size_t n) {
    return (n + 3) & ~size_t(3);
}

// A type or name field of an entry header: 0xFFFF and an ordinal, or a terminated string.
bool ReadId(const std::vector<uint8_t>& b, size_t& at, size_t end, WORD* ordinal,
            std::u16string* name) {
    // On success, at has moved past the field; a field that runs past end fails.
    if (at + 2 > end)
        return false;
    // An ordinal field takes four bytes and leaves name untouched.
    if (U16At(b, at) == 0xFFFF) {
        if (at + 4 > end)
            return false;
        *ordinal = U16At(b, at + 2);
        at += 4;
        return true;
    }
    // A name is read up to its zero terminator; reaching end without one is a failure.
    for (; at + 2 <= end; at += 2) {
        char16_t c = char16_t(U16At(b, at));
        if (c == 0) {
            at += 2;
            return true;
        }
        name->push_back(c);
    }
    return false;
}

struct ModuleResources {
    // The whole file is kept, and each entry's offset and size index into it.
    std::vector<uint8_t> bytes;
    std::vector<ResourceEntry> entries;
    // This is false when parsing failed. Such a module is still installed, with no entries, so its
    // lookups report ERROR_RESOURCE_DATA_NOT_FOUND.
    bool valid = false;
    // Marks the executable's resources, which also answer for a null module and for
    // TestModuleHandle.
    bool mainProgram = false;
};

// The registry outlives every other static: the main program withdraws its resources
// from a destructor that runs after the library's own statics are gone.
struct Registry {
    std::mutex mutex;
    // Keyed by the module's base address, the same value as its instance handle.
    std::map<uintptr_t, ModuleResources> modules;
    // Shared images by module, type, id, name and size; the handle is the object itself.
    std::map<std::tuple<uintptr_t, bool, WORD, std::u16string, int, int>,
             std::shared_ptr<ImageObject>>
        shared;
};
Registry& Reg() {
    // The registry is allocated once and never deleted, so no destructor ever runs for it.
    static Registry* r = new Registry;
    return *r;
}

// The file is parsed before the lock is taken; only the install itself is locked.
void Install(uintptr_t key, std::vector<uint8_t> bytes, bool mainProgram) {
    ModuleResources m;
    std::string error;
    if (auto entries = ParseResourceFile(bytes, &error)) {
        m.entries = std::move(*entries);
        m.valid = true;
    } else {
        std::fprintf(stderr, "win32sim: the resources of module %p are unusable: %s\n",
                     reinterpret_cast<void*>(key), error.c_str());
    }
    m.bytes = std::move(bytes);
    m.mainProgram = mainProgram;
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    // Shared images built from the module's earlier resources are dropped, so FindImage stops
    // finding their handles.
    std::erase_if(r.shared, [&](const auto& e) { return std::get<0>(e.first) == key; });
    // Replaces any earlier registration under the same key, even with an unusable file.
    r.modules[key] = std::move(m);
}

// Forgets the module's shared images and its resources; an unknown key changes nothing.
void Withdraw(uintptr_t key) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    std::erase_if(r.shared, [&](const auto& e) { return std::get<0>(e.first) == key; });
    r.modules.erase(key);
}

// The registered resources that answer for `module`; caller holds the registry lock.
const ModuleResources* ResourcesOf(HINSTANCE module) {
    Registry& r = Reg();
    auto it = r.modules.find(reinterpret_cast<uintptr_t>(module));
    if (it != r.modules.end())
        return &it->second;
    // Falls back to the main program's resources. If several registrations are marked so, the one
    // with the lowest key in map order answers.
    if (module == nullptr || module == TestModuleHandle())
        for (auto& [key, m] : r.modules)
            if (m.mainProgram)
                return &m;
    return nullptr;
}

std::string NameText(LPCWSTR name) {
    // Ordinals are logged as decimal numbers, names as text.
    return IS_INTRESOURCE(name) ? Dec(LOWORD(name)) : Utf8(name);
}

struct Bitmap {
    int width = 0;
    int height = 0;
    int bits = 0;
};
// The size and depth of a DIB header (BITMAPINFOHEADER and its successors, or the old
// BITMAPCOREHEADER).
std::optional<Bitmap> DibHeader(const std::vector<uint8_t>& d) {
    if (d.size() < 12)
        return std::nullopt;
    uint32_t headerSize = U32At(d, 0);
    // The old core header holds 16-bit width, height, planes and bit count, with the bit count at
    // offset 10.
    if (headerSize == 12)
        return Bitmap{U16At(d, 4), U16At(d, 6), U16At(d, 10)};
    // Newer headers are at least 40 bytes and must be present in full; any other size below 40 is
    // refused.
    if (headerSize < 40 || d.size() < headerSize)
        return std::nullopt;
    int32_t w = int32_t(U32At(d, 4)), h = int32_t(U32At(d, 8));
    // A negative height marks a top-down bitmap, so only its magnitude is kept: -32 gives 32.
    return Bitmap{w, h < 0 ? -h : h, U16At(d, 14)};
}

struct GroupImage {
    int width;
    int height;
    int bits;
    WORD id;
};
// The images of an icon group (GRPICONDIR and its entries).
std::optional<std::vector<GroupImage>> ParseIconGroup(const std::vector<uint8_t>& d) {
    // The directory must hold reserved 0 and type 1, and its count of 14-byte entries sits at
    // offset 4.
    if (d.size() < 6 || U16At(d, 0) != 0 || U16At(d, 2) != 1)
        return std::nullopt;
    size_t count = U16At(d, 4);
    // A count larger than the data can hold refuses the whole group.
    if (d.size() < 6 + 14 * count)
        return std::nullopt;
    std::vector<GroupImage> out;
    for (size_t i = 0; i < count; ++i) {
        size_t at = 6 + 14 * i;
        // In each entry, the bit count sits at offset 6 and the image's resource id at offset 12.
        int bits = U16At(d, at + 6);
        if (bits == 0) // older compilers leave it to the colour count
            for (int colours = d[at + 2]; colours > 1; colours >>= 1)
                ++bits;
        // Width and height bytes of 0 mean 256. With no bit count, a colour count of 16 gives 4
        // bits (16, 8, 4 and 2 each add one), and a count of 0 or 1 falls back to 8 bits.
        out.push_back(
            {d[at] ? d[at] : 256, d[at + 1] ? d[at + 1] : 256, bits ? bits : 8, U16At(d, at + 12)});
    }
    return out;
}

// As the system chooses: the nearest size, then the deepest colours.
const GroupImage* ChooseImage(const std::vector<GroupImage>& images, int cx, int cy) {
    const GroupImage* best = nullptr;
    // The distance is the sum of the width and height differences.
    auto score = [&](const GroupImage& g) {
        return std::abs(g.width - cx) + std::abs(g.height - cy);
    };
    // A tie on distance goes to the deeper image, and a full tie keeps the earlier one. Asked for
    // 32x32 from 16x16 at 32 bits, 32x32 at 8 bits and 32x32 at 32 bits, the last one wins. An
    // empty list gives null.
    for (auto& g : images)
        if (!best || score(g) < score(*best) || (score(g) == score(*best) && g.bits > best->bits))
            best = &g;
    return best;
}

// System cursors (LoadCursorW with no module): shared, never counted.
struct Cursor {
    WORD id;
    const char* name;
};
// A system cursor's handle is the address of its entry in this table.
const Cursor kCursors[] = {
    {32512, "IDC_ARROW"},       {32513, "IDC_IBEAM"},   {32514, "IDC_WAIT"},
    {32515, "IDC_CROSS"},       {32516, "IDC_UPARROW"}, {32642, "IDC_SIZENWSE"},
    {32643, "IDC_SIZENESW"},    {32644, "IDC_SIZEWE"},  {32645, "IDC_SIZENS"},
    {32646, "IDC_SIZEALL"},     {32648, "IDC_NO"},      {32649, "IDC_HAND"},
    {32650, "IDC_APPSTARTING"}, {32651, "IDC_HELP"}};
// Only addresses of entries in kCursors are recognized; any other handle gives null.
const Cursor* CursorOf(HCURSOR h) {
    for (auto& c : kCursors)
        if (reinterpret_cast<const void*>(&c) == h)
            return &c;
    return nullptr;
}
HCURSOR HandleOf(const Cursor& c) {
    return reinterpret_cast<HCURSOR>(const_cast<Cursor*>(&c));
}
HCURSOR& CurrentCursor() {
    static HCURSOR current = HandleOf(kCursors[0]); // the host window's arrow
    return current;
}

// Sets the last error and returns a null pointer of the caller's handle type.
template <class T> T* Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

} // namespace

std::optional<std::vector<ResourceEntry>> ParseResourceFile(const std::vector<uint8_t>& b,
                                                            std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<ResourceEntry>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // A 32-bit .res opens with an empty entry: no data, a header of 32 bytes, type 0, name 0.
    static const uint8_t kOpening[16] = {0,    0,    0, 0, 0x20, 0,    0, 0,
                                         0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    // A shorter file, or one with any other opening, is refused.
    if (b.size() < 32 || !std::equal(kOpening, kOpening + 16, b.begin()))
        return fail("not a 32-bit resource file");
    std::vector<ResourceEntry> out;
    // Entries follow one another to the end of the file; a file holding only the opening entry
    // gives an empty list.
    for (size_t at = 32; at < b.size();) {
        if (at + 8 > b.size())
            return fail("entry header cut at " + Dec(int64_t(at)));
        uint32_t dataSize = U32At(b, at), headerSize = U32At(b, at + 4);
        // The sizes are compared with the remaining length rather than added to at, so a huge size
        // is refused instead of wrapping. Here at is always below b.size().
        if (headerSize < 24 || headerSize > b.size() - at || dataSize > b.size() - at - headerSize)
            return fail("entry at " + Dec(int64_t(at)) + " runs past the end");
        size_t headerEnd = at + headerSize, p = at + 8;
        ResourceEntry e;
        if (!ReadId(b, p, headerEnd, &e.typeId, &e.typeName) ||
            !ReadId(b, p, headerEnd, &e.nameId, &e.name))
            return fail("bad type or name at " + Dec(int64_t(at)));
        // The fixed fields start at the next four-byte boundary, counted from the start of the
        // entry.
        p = at + Align4(p - at);
        // DataVersion, MemoryFlags, LanguageId, Version, Characteristics.
        if (p + 16 > headerEnd)
            return fail("entry header at " + Dec(int64_t(at)) + " too short");
        // LanguageId follows the 4-byte DataVersion and the 2-byte MemoryFlags.
        e.language = U16At(b, p + 6);
        e.offset = headerEnd;
        e.size = dataSize;
        out.push_back(std::move(e));
        // The next entry starts four-aligned after the data. An entry at 32 with a 32-byte header
        // and 10 bytes of data has its data at 64 to 74, and the next entry starts at 76.
        at = Align4(headerEnd + dataSize);
    }
    return out;
}

std::optional<std::vector<uint8_t>> FindResourceData(HINSTANCE module, WORD type, LPCWSTR name) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.mutex);
    const ModuleResources* m = ResourcesOf(module);
    // A module that failed to parse or has no entries reports ERROR_RESOURCE_DATA_NOT_FOUND rather
    // than a type or name error.
    if (!m || !m->valid || m->entries.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return std::nullopt;
    }
    bool typeFound = false;
    for (auto& e : m->entries) {
        // Only entries with a numeric type take part; named types are skipped.
        if (!e.typeName.empty() || e.typeId != type)
            continue;
        typeFound = true;
        // An ordinal matches only an ordinal name, and a string only a string name, compared with
        // IEquals.
        bool match = IS_INTRESOURCE(name) ? e.name.empty() && e.nameId == LOWORD(name)
                                          : !e.name.empty() && IEquals(e.name, name);
        // The first match wins, and its bytes are copied out while the lock is held.
        if (match)
            return std::vector<uint8_t>(m->bytes.begin() + e.offset,
                                        m->bytes.begin() + e.offset + e.size);
    }
    // The error tells a missing type apart from a missing name within a type that exists.
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> FindResourceData(HINSTANCE module, WORD type, WORD id) {
    return FindResourceData(module, type, MAKEINTRESOURCEW(id));
}

std::string ImageObject::Describe() const {
    // For example, "icon 101 32x32 32bpp".
    std::string what = (icon ? "icon " : "bitmap ") +
                       (resourceName.empty() ? Dec(resourceId) : Utf8(resourceName));
    return what + " " + Dec(width) + "x" + Dec(height) + " " + Dec(bitsPerPixel) + "bpp";
}

std::shared_ptr<ImageObject> FindImage(const void* handle) {
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> g(r.mutex);
        // The lock covers only the shared map; the handle tables are searched after it is
        // released.
        for (auto& [key, image] : r.shared)
            if (image.get() == handle)
                return image;
    }
    // Owned handles are tried as icons first, then as GDI objects.
    if (auto icon = Handle<ImageObject>(handle, Kind::Icon))
        return icon;
    return Handle<ImageObject>(handle, Kind::Gdi);
}

bool DeleteImage(HGDIOBJ h) {
    auto image = FindImage(h);
    // Icons are left to DestroyIcon.
    if (!image || image->icon)
        return false;
    // A shared bitmap reports success but stays in the shared map.
    return image->shared || RemoveHandle(h, Kind::Gdi);
}

std::optional<BITMAP> BitmapInfo(HGDIOBJ h) {
    auto image = FindImage(h);
    if (!image || image->icon)
        return std::nullopt;
    BITMAP bm{};
    bm.bmWidth = image->width;
    bm.bmHeight = image->height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(image->bitsPerPixel);
    // Each row is rounded up to whole 16-bit words. Ten pixels at 24 bits are 240 bits, (240 + 15)
    // / 16 gives 15 words, so the row is 30 bytes.
    bm.bmWidthBytes = ((image->width * image->bitsPerPixel + 15) / 16) * 2;
    return bm;
}

std::optional<LoadedImage> ImageInfo(HANDLE h) {
    auto i = FindImage(h);
    if (!i)
        return std::nullopt;
    return LoadedImage{i->icon,         i->resourceId, i->resourceName, i->width,  i->height,
                       i->bitsPerPixel, i->imageWidth, i->imageHeight,  i->shared, i->module};
}
std::optional<LoadedImage> IconInfo(HICON icon) {
    auto info = ImageInfo(icon);
    // Narrows ImageInfo to icons, so a bitmap handle gives nothing.
    return info && info->icon ? info : std::nullopt;
}

void SetModuleResources(HINSTANCE module, std::vector<uint8_t> bytes) {
    // A module registered through this call never answers for the null module or the test module.
    Install(reinterpret_cast<uintptr_t>(module), std::move(bytes), false);
}
void ClearModuleResources(HINSTANCE module) {
    Withdraw(reinterpret_cast<uintptr_t>(module));
}

} // namespace w32s

using namespace w32s;

// The module is the one that holds the data, by the same base address that
// W32SimAttachModule and LoadLibraryW give as its instance handle.
WIN32SIM_API void W32SimRegisterResources(const void* data, size_t size) {
    Dl_info info{};
    link_map* lm = nullptr;
    // dladdr1 finds the loaded object that holds the data; if no object does, nothing is
    // registered.
    if (!dladdr1(data, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP))
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The executable's own link_map entry has an empty name, which marks the main program.
    bool mainProgram = lm && lm->l_name && lm->l_name[0] == 0;
    // The data is copied and keyed by the object's load base.
    Install(reinterpret_cast<uintptr_t>(info.dli_fbase), std::vector<uint8_t>(p, p + size),
            mainProgram);
}

WIN32SIM_API void W32SimWithdrawResources(const void* data) {
    Dl_info info{};
    // Finds the same base that W32SimRegisterResources used for this address; an address outside
    // any loaded object withdraws nothing.
    if (dladdr(data, &info))
        Withdraw(reinterpret_cast<uintptr_t>(info.dli_fbase));
}

WIN32SIM_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy,
                                      UINT fuLoad) {
    auto call = Enter("LoadImageW", {{"module", Ptr(hInst)},
                                     {"name", NameText(name)},
                                     {"type", Dec(type)},
                                     {"cx", Dec(cx)},
                                     {"cy", Dec(cy)},
                                     {"flags", Hex(fuLoad)}});
    if (call.failed)
        return Fail<void>(call.error);
    // Cursor images report a missing resource type; any other type is an invalid parameter.
    if (type != IMAGE_ICON && type != IMAGE_BITMAP)
        return Fail<void>(type == IMAGE_CURSOR ? ERROR_RESOURCE_TYPE_NOT_FOUND
                                               : ERROR_INVALID_PARAMETER);
    // Files and the system's own (OEM) images are not part of any world.
    if ((fuLoad & LR_LOADFROMFILE) || !hInst)
        return Fail<void>(ERROR_RESOURCE_NAME_NOT_FOUND);

    // The image is built before any lookup and is simply dropped when a lookup fails.
    auto image = std::make_shared<ImageObject>();
    image->icon = type == IMAGE_ICON;
    image->module = hInst;
    if (IS_INTRESOURCE(name))
        image->resourceId = LOWORD(name);
    else
        image->resourceName = Str(name);
    if (image->icon) {
        auto group = FindResourceData(hInst, kRtGroupIcon, name);
        // FindResourceData has already set the last error.
        if (!group)
            return nullptr;
        auto images = ParseIconGroup(*group);
        if (!images || images->empty())
            return Fail<void>(ERROR_INVALID_DATA);
        World& w = TheWorld();
        // A zero size asks for the world's icon size, and the requested size decides which group
        // image is chosen.
        image->width = cx ? cx : w.iconSize;
        image->height = cy ? cy : w.iconSize;
        // The result is never null here, since the group was checked to hold at least one image.
        const GroupImage* chosen = ChooseImage(*images, image->width, image->height);
        auto data = FindResourceData(hInst, kRtIcon, chosen->id);
        auto header = data ? DibHeader(*data) : std::nullopt;
        // When the icon data is missing, the error FindResourceData set is set again; when the
        // data is present but unreadable, the error is ERROR_INVALID_DATA.
        if (!header)
            return Fail<void>(data ? ERROR_INVALID_DATA : GetLastError());
        image->imageWidth = header->width;
        image->imageHeight = header->height / 2; // the colour bits and the mask
        image->bitsPerPixel = header->bits;
    } else {
        auto data = FindResourceData(hInst, kRtBitmap, name);
        if (!data)
            return nullptr;
        auto header = DibHeader(*data);
        if (!header)
            return Fail<void>(ERROR_INVALID_DATA);
        image->imageWidth = header->width;
        image->imageHeight = header->height;
        image->bitsPerPixel = header->bits;
        // A zero size keeps the bitmap's own size.
        image->width = cx ? cx : header->width;
        image->height = cy ? cy : header->height;
    }
    if (fuLoad & LR_SHARED) {
        image->shared = true;
        Registry& r = Reg();
        std::lock_guard<std::mutex> g(r.mutex);
        // The name is upper-cased in the key, so names that differ only in case share one image.
        auto key =
            std::make_tuple(reinterpret_cast<uintptr_t>(hInst), image->icon, image->resourceId,
                            Upper(image->resourceName), image->width, image->height);
        // If an image with the same key already exists, emplace keeps it and drops the new one, so
        // the caller gets the earlier object.
        auto [it, added] = r.shared.emplace(key, image);
        // The handle is the raw address of the object that the shared map owns.
        return it->second.get();
    }
    // Other images become owned handles: icons go in the icon table, bitmaps among the GDI
    // objects.
    return AddHandle(image->icon ? Kind::Icon : Kind::Gdi, image);
}

WIN32SIM_API BOOL WINAPI DestroyIcon(HICON hIcon) {
    auto call = Enter("DestroyIcon", {{"icon", Ptr(hIcon)}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    auto image = FindImage(hIcon);
    // A shared icon reports success and stays loaded; a bitmap, an unknown handle or an already
    // destroyed one fails.
    if (image && image->icon && (image->shared || RemoveHandle(hIcon, Kind::Icon)))
        return TRUE;
    SetLastError(kErrorInvalidCursorHandle);
    return FALSE;
}

WIN32SIM_API int WINAPI GetSystemMetrics(int nIndex) {
    // The result of Enter is not consulted, so this call never reports a failure.
    Enter("GetSystemMetrics", {{"index", Dec(nIndex)}});
    World& w = TheWorld();
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return w.iconSize;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return w.smallIconSize;
    // Every other metric is 0.
    default:
        return 0;
    }
}

WIN32SIM_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    const Cursor* system = nullptr;
    // A system cursor needs no module and an ordinal that is in the table; it is then logged by
    // its table name.
    for (auto& c : kCursors)
        if (!hInstance && IS_INTRESOURCE(lpCursorName) && c.id == LOWORD(lpCursorName))
            system = &c;
    auto call = Enter("LoadCursorW", {{"module", Ptr(hInstance)},
                                      {"cursor", system ? system->name : NameText(lpCursorName)}});
    if (call.failed)
        return Fail<HICON__>(call.error);
    if (system)
        return HandleOf(*system);
    // A module's own cursors: none of our modules has any to draw.
    if (hInstance && FindResourceData(hInstance, kRtGroupCursor, lpCursorName))
        SetLastError(ERROR_NOT_SUPPORTED);
    else if (!hInstance)
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    // Without a system match the result is null. A module with a cursor group gives
    // ERROR_NOT_SUPPORTED, a module without one keeps the error FindResourceData set, and no
    // module gives ERROR_RESOURCE_NAME_NOT_FOUND.
    return nullptr;
}

WIN32SIM_API HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    // Any value is accepted, cursor or not; a known cursor is logged by name.
    const Cursor* c = CursorOf(hCursor);
    Enter("SetCursor", {{"cursor", c ? std::string(c->name) : Ptr(hCursor)}});
    Guard g(Mutex());
    // The swap happens under the world mutex, and the previous cursor, the arrow at first, is
    // returned.
    HCURSOR previous = CurrentCursor();
    CurrentCursor() = hCursor;
    return previous;
}
