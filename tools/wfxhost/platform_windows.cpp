// wfxhost on Windows: the plugin's dialogs and message boxes are real windows on the
// host's thread, driven by win_ui; a message box with no answer left in the script gets
// its default button, so that a run never waits for a person.
#include "host.h"
#include "win_ui.h"

#include <filesystem>
#include <iostream>

namespace wfxhost {
namespace {
std::string g_screenshot;

// An icon's pictures as 32-bit pixels: the colour bitmap (none for a monochrome icon),
// then the mask.
struct IconPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> color, mask;
    bool operator==(const IconPixels&) const = default;
};

bool ReadBitmap(HDC dc, HBITMAP bitmap, int width, int height, std::vector<uint32_t>* out) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    out->assign(size_t(width) * size_t(height), 0);
    return GetDIBits(dc, bitmap, 0, UINT(height), out->data(), &bi, DIB_RGB_COLORS) == height;
}

bool ReadIcon(HICON icon, IconPixels* out) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return false;
    BITMAP mask{};
    bool ok = GetObjectW(info.hbmMask, sizeof mask, &mask) == sizeof mask;
    if (ok) {
        out->width = mask.bmWidth;
        // A monochrome icon's mask holds the AND mask above the XOR picture.
        out->height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
        HDC dc = GetDC(nullptr);
        ok =
            ReadBitmap(dc, info.hbmMask, mask.bmWidth, mask.bmHeight, &out->mask) &&
            (!info.hbmColor || ReadBitmap(dc, info.hbmColor, out->width, out->height, &out->color));
        ReleaseDC(nullptr, dc);
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return ok;
}
} // namespace

void PlatformOptions(CLI::App& app) {
    app.add_option("--screenshot", g_screenshot,
                   "Windows only: a BMP file for the first dialog or message box that the host "
                   "closes itself, as it stood just before");
}

bool PlatformStart(std::string* error) {
    winui::SetScreenshotPath(g_screenshot);
    return winui::Start(error);
}

void PlatformStop() {
    std::string error;
    if (!winui::Stop(&error))
        std::cerr << "wfxhost: " << error << std::endl;
}

// Windows has no journal of the calls a module makes.
bool PlatformCallCounts(CallMark*) {
    return false;
}

std::string DefaultModulePath(const char* argv0) {
    return (std::filesystem::absolute(argv0).parent_path() /
            (sizeof(void*) == 8 ? "ledgerly.wfx64" : "ledgerly.wfx"))
        .string();
}

bool PlatformSetUiScript(const std::string& script, std::string* error) {
    return winui::SetScript(script, g_host.m_hModule, error);
}

Json PlatformDialogs(std::string* text) {
    return winui::Dialogs(text);
}

// The module's icon with the same pictures at the same size.
Json PlatformIconResource(HICON icon, int* width, int* height) {
    IconPixels shown;
    if (!ReadIcon(icon, &shown))
        return nullptr;
    *width = shown.width;
    *height = shown.height;
    for (int id : {2000, 2001, 2002, 2008}) {
        auto loaded = static_cast<HICON>(LoadImageW(g_host.m_hModule, MAKEINTRESOURCEW(id),
                                                    IMAGE_ICON, shown.width, shown.height, 0));
        if (!loaded)
            continue;
        IconPixels candidate;
        bool same = ReadIcon(loaded, &candidate) && candidate == shown;
        DestroyIcon(loaded);
        if (same)
            return id;
    }
    return nullptr;
}

Json PlatformCheckHeaps(bool* valid) {
    // The number of heaps can grow between the two calls: ask until the buffer holds all.
    std::vector<HANDLE> heaps(16);
    for (;;) {
        DWORD n = GetProcessHeaps(DWORD(heaps.size()), heaps.data());
        if (n <= heaps.size()) {
            heaps.resize(n);
            break;
        }
        heaps.resize(n + 16);
    }
    Json invalid = Json::array();
    for (size_t i = 0; i < heaps.size(); ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            invalid.push_back(i);
    *valid = !heaps.empty() && invalid.empty();
    return {{"count", heaps.size()}, {"invalid", invalid}};
}

} // namespace wfxhost
