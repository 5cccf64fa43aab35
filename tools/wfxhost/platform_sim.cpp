// wfxhost on win32sim: the world and its state directory, and message boxes answered
// by win32sim and reported here.
#include "host.h"

#include <win32sim/sim.h>
#include <win32sim/sim_resources.h>
#include <win32sim/sim_ui.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace wfxhost {
namespace {
// The world file comes from a build-time setting unless --world is given.
std::string g_world = LEDGERLY_DEFAULT_WORLD;
std::string g_state;

// Uses XDG_STATE_HOME when it is set and not empty, otherwise HOME/.local/state, otherwise the
// temporary directory; ledgerly/demo is appended in every case.
std::string DefaultState() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg     ? xdg
                                 : home && *home ? std::filesystem::path(home) / ".local/state"
                                                 : std::filesystem::temp_directory_path();
    return (base / "ledgerly" / "demo").string();
}
} // namespace

void PlatformOptions(CLI::App& app) {
    app.add_option("--world", g_world, "The world file (default: the demo world)");
    app.add_option("--state", g_state,
                   "The directory of the world's mutable state (default: a per-user directory)");
}

bool PlatformStart(std::string* error) {
    // Worked out only when --state was not given, after parsing has filled g_state.
    if (g_state.empty())
        g_state = DefaultState();
    if (!w32s::LoadWorldFile(g_world, g_state, error))
        return false;
    // Installed before the module is loaded, so boxes shown during loading are recorded too.
    w32s::SetMessageBoxObserver([](const w32s::MessageBoxRecord& r) {
        MessageReport m{Utf8(r.caption.c_str()), Utf8(r.text.c_str()), r.type};
        Messages().push_back(m);
        // In JSON mode the boxes appear only in the result's "messages", not on standard error.
        if (!g_options.json)
            std::cerr << "[message box] " << m.caption << ": " << m.text << std::endl;
    });
    return true;
}

void PlatformStop() {}

// Always succeeds here, so --calls always gets counts on win32sim.
bool PlatformCallCounts(CallMark* out) {
    auto totals = w32s::CallCounts();
    out->total = totals.total;
    out->remote = totals.remote;
    return true;
}

bool PlatformSetUiScript(const std::string& script, std::string* error) {
    return w32s::SetUiScript(script, error);
}

// Turns win32sim's record of each closed dialog into the same JSON shape the Windows build
// produces, and appends each dialog's rendered text followed by a newline.
Json PlatformDialogs(std::string* text) {
    Json list = Json::array();
    for (const auto& d : w32s::Dialogs()) {
        Json controls = Json::object();
        for (const auto& c : d.controls) {
            // Controls with id -1 or 0xFFFF get no key.
            if (c.id == -1 || c.id == 0xFFFF)
                continue;
            std::string key = std::to_string(c.id);
            if (c.className == u"ListBox" || c.className == u"ComboBox") {
                Json items = Json::array();
                for (const auto& item : c.items)
                    items.push_back(Utf8(item.c_str()));
                controls[key] = items;
            } else if (c.className == u"Button" && (c.style & 0xF) >= 2 && (c.style & 0xF) <= 6) {
                controls[key] = c.check == BST_CHECKED; // check boxes and radio buttons
            } else {
                controls[key] = Utf8(c.text.c_str());
            }
        }
        Json errors = Json::array();
        for (const auto& e : d.errors)
            errors.push_back(e);
        // Unlike the Windows form, the template id is passed as it stands, with no null for a
        // missing one.
        list.push_back({{"template", d.templateId},
                        {"title", Utf8(d.title.c_str())},
                        {"result", d.result},
                        {"controls", controls},
                        {"errors", errors}});
        *text += w32s::RenderDialogText(d) + "\n";
    }
    return list;
}

// Returns null and leaves width and height untouched when win32sim knows nothing of the icon.
Json PlatformIconResource(HICON icon, int* width, int* height) {
    auto info = w32s::IconInfo(icon);
    if (!info)
        return nullptr;
    *width = info->width;
    *height = info->height;
    return info->resourceId;
}

// Looks for the module in the executable's own directory.
std::string DefaultModulePath(const char* argv0) {
    return (std::filesystem::absolute(argv0).parent_path() / "ledgerly.wfx").string();
}

// Reports valid with no heap list: there are no process heaps to walk here.
Json PlatformCheckHeaps(bool* valid) {
    *valid = true;
    return nullptr;
}

} // namespace wfxhost
