// wfxhost: a command-line host that loads a file-system plugin as the file manager does
// and prints what the file manager would show.
#pragma once
#include "plugin/fs_plugin.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace wfxhost {

using Json = nlohmann::ordered_json;

std::string Utf8(const WCHAR* s);
std::string Utf8(const WString& s);
WString Wide(const std::string& utf8);
// "YYYY-MM-DDTHH:MM:SSZ" for a FILETIME read as UTC.
std::string IsoTime(const FILETIME& ft);

struct ProgressReport {
    std::string source;
    std::string target;
    int percent;
};

struct MessageReport {
    std::string caption;
    std::string text;
    unsigned type;
};

// The loaded module, its exports and what the host's callbacks received.
class Host {
public:
    bool Load(const std::string& modulePath, std::string* error, DWORD* lastError);
    void Unload();
    template <class T> T Export(const char* name) const {
        return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(m_hModule, name)));
    }
    bool Init(int pluginNr);
    static std::string SettingsFolder();

    HMODULE m_hModule = nullptr;
    HWND m_hMainWnd = nullptr;
    std::vector<ProgressReport> progress;
    int abortAtPercent = -1; // answer non-zero to this report (tests)
};

extern Host g_host;
// Message boxes the plugin showed during this run (answered automatically).
std::vector<MessageReport>& Messages();

// The message boxes of this run as JSON: [{"caption": S, "text": S}].
Json MessagesJson();
// The file manager announces each operation with FsStatusInfo on its directory (narrow).
void StatusInfo(const WString& dir, int startEnd, int operation);

// Options every command sees.
struct Options {
    bool json = false;
    bool quietProgress = false; // a command whose output is data (events) prints no progress
    bool calls = false; // count the platform calls the plugin makes (--calls)
};
extern Options g_options;

// The platform calls made so far, all and those to other computers.
struct CallMark {
    uint64_t total = 0;
    uint64_t remote = 0;
};
// Where calls can be counted (win32sim): the calls made so far; false on Windows.
bool PlatformCallCounts(CallMark* out);
CallMark MarkCalls();
// {"total": N, "remote": M} for the calls made since `from`; null where they cannot be
// counted.
Json CallsSince(const CallMark& from);
// The calls of the whole run are counted from here (before the module is loaded).
extern CallMark g_runStart;

// The content fields of paths, asked as the file manager asks them. `visibleColumns`:
// as for a visible column set, every field of every path with CONTENT_DELAYIFSLOW, then
// the delayed ones without it, as its background request does; otherwise path by path,
// a delayed field asked again at once. Each path's "fields" (keyed by field name), its
// "fileError", and with --calls its "calls"; its lines of text into `text`.
std::vector<Json> AskColumns(const std::vector<std::string>& paths, bool visibleColumns,
                             std::string* text);

// A command: adds its subcommand to the parser; the callback runs it and returns the
// process exit code.
struct Command {
    std::string name;
    std::function<CLI::App*(CLI::App&, std::function<void(std::function<int()>)>)> add;
};
std::vector<Command>& Commands();
struct CommandRegistrar {
    explicit CommandRegistrar(Command c) { Commands().push_back(std::move(c)); }
};

// Prints a command's result: the JSON object with --json, else the text. With --calls the
// calls of the run are added ("calls"; a list is put into {"results": list, "calls": ...}).
void Print(const Json& json, const std::string& text);
// Reports a failure: a one-line reason on standard error (and in the JSON object).
int Fail(Json json, const std::string& reason);

} // namespace wfxhost

namespace wfxhost {
// What differs between win32sim and real Windows: the world options, and how message
// boxes are answered and reported.
void PlatformOptions(CLI::App& app);
bool PlatformStart(std::string* error); // after parsing, before the host window
void PlatformStop();
std::string DefaultModulePath(const char* argv0);
// The user's actions for the dialogs of a command ("click 20; answer yes; click 1").
bool PlatformSetUiScript(const std::string& script, std::string* error);
// The dialogs shown so far, as they stood when they closed: [{"template", "title",
// "controls": {"ID": text | checked | [items]}}]; their text forms into `text`.
Json PlatformDialogs(std::string* text);
// The resource an icon was loaded from, or null.
Json PlatformIconResource(HICON icon, int* width, int* height);
// Validates every heap of the process: {"count": N, "invalid": [index, ...]}, *valid
// false when one fails; null where the platform has no heaps to check (win32sim: the
// sanitizer build checks the memory there).
Json PlatformCheckHeaps(bool* valid);
} // namespace wfxhost
