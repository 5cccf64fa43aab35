// wfxhost on win32sim: the world and its state directory, and message boxes answered
// by win32sim and reported here.
#include "host.h"

#include <win32sim/sim.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace wfxhost {
namespace {
std::string g_world = LEDGERLY_DEFAULT_WORLD;
std::string g_state;

std::string DefaultState() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg ? xdg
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
    if (g_state.empty())
        g_state = DefaultState();
    if (!w32s::LoadWorldFile(g_world, g_state, error))
        return false;
    w32s::SetMessageBoxObserver([](const w32s::MessageBoxRecord& r) {
        MessageReport m{Utf8(r.caption.c_str()), Utf8(r.text.c_str()), r.type};
        Messages().push_back(m);
        if (!g_options.json)
            std::cerr << "[message box] " << m.caption << ": " << m.text << std::endl;
    });
    return true;
}

void PlatformStop() {}

std::string DefaultModulePath(const char* argv0) {
    return (std::filesystem::absolute(argv0).parent_path() / "ledgerly.wfx").string();
}

} // namespace wfxhost
