// exec: a command on an entry, as the file manager runs it when the user opens an entry
// or asks for its properties; icon: the entry's icon.
#include "host.h"

#include <sstream>

using namespace wfxhost;

namespace {

// Option values shared by the exec and icon commands; CLI11 writes them before the callbacks call
// Exec or Icon.
std::string g_path, g_verb, g_script;
bool g_small = false;

int Exec() {
    auto exec = g_host.Export<tFsExecuteFileW>("FsExecuteFileW");
    if (!exec)
        return Fail({{"error", "FsExecuteFileW is not exported"}},
                    "FsExecuteFileW is not exported");
    std::string error;
    // The --ui script is set before the plugin is called, so it is in place for any dialog the
    // call opens.
    if (!PlatformSetUiScript(g_script, &error))
        return Fail({{"error", "bad --ui script: " + error}}, "bad --ui script: " + error);
    WString remote = Wide(g_path), verb = Wide(g_verb);
    // buffer holds MAX_PATH characters including the NUL, so a name of MAX_PATH characters or more
    // cannot fit.
    if (remote.size() >= MAX_PATH)
        return Fail({{"error", "path too long"}}, "path too long: " + g_path);
    // Zero-filled, so the copied name is terminated. The plugin may rewrite it, and it is printed
    // afterwards as the remote name.
    WCHAR buffer[MAX_PATH] = {};
    std::copy(remote.begin(), remote.end(), buffer);
    // A writable, NUL-terminated copy of the verb for the plugin.
    std::vector<WCHAR> verbBuffer(verb.begin(), verb.end());
    verbBuffer.push_back(0);
    int result = exec(g_host.m_hMainWnd, buffer, verbBuffer.data());
    std::string text;
    // PlatformDialogs fills text with the dialogs' text, which is printed ahead of the result
    // line.
    Json dialogs = PlatformDialogs(&text);
    std::ostringstream out;
    out << text << "result " << result << "  remote name " << Utf8(buffer) << "\n";
    Json json{{"result", result},
              {"remoteName", Utf8(buffer)},
              {"dialogs", dialogs},
              {"messages", MessagesJson()}};
    bool scriptFailed = false;
    // A single dialog with a non-empty errors list makes the whole command fail, while the JSON
    // passed to Fail still carries the result.
    for (const auto& d : dialogs)
        scriptFailed |= !d["errors"].empty();
    if (scriptFailed)
        return Fail(json, "a step of the --ui script could not be done");
    Print(json, out.str());
    return 0;
}

int Icon() {
    auto extract = g_host.Export<tFsExtractCustomIconW>("FsExtractCustomIconW");
    if (!extract)
        return Fail({{"error", "FsExtractCustomIconW is not exported"}},
                    "FsExtractCustomIconW is not exported");
    WString remote = Wide(g_path);
    // Resizing to MAX_PATH pads with zeros, which terminate the name and leave the plugin room to
    // write into it.
    std::vector<WCHAR> buffer(remote.begin(), remote.end());
    buffer.resize(MAX_PATH);
    HICON icon = nullptr;
    int result = extract(buffer.data(), g_small ? FS_ICONFLAG_SMALL : 0, &icon);
    int width = 0, height = 0;
    // The resource is looked up only when the plugin handed back an icon; otherwise it stays null
    // and the text line leaves it out.
    Json resource = icon ? PlatformIconResource(icon, &width, &height) : Json(nullptr);
    std::ostringstream out;
    out << "result " << result;
    if (!resource.is_null())
        out << "  icon " << resource.get<int>() << "  " << width << "x" << height;
    out << "\n";
    Print({{"result", result}, {"resource", resource}, {"width", width}, {"height", height}},
          out.str());
    return 0;
}

const CommandRegistrar g_exec{
    {"exec", [](CLI::App& app, auto run) {
         CLI::App* sub = app.add_subcommand("exec", "Run a command (open, properties) on an entry");
         sub->add_option("path", g_path, "Plugin path of the entry")->required();
         sub->add_option("verb", g_verb, "open, properties, ...")->required();
         sub->add_option("--ui", g_script,
                         "The user's actions: type ID TEXT; check ID; uncheck ID; select ID INDEX; "
                         "click ID; key enter|esc; answer yes|no|ok|cancel");
         sub->callback([run] { run(Exec); });
         return sub;
     }}};

const CommandRegistrar g_icon{
    {"icon", [](CLI::App& app, auto run) {
         CLI::App* sub = app.add_subcommand("icon", "Show which icon an entry gets");
         sub->add_option("path", g_path, "Plugin path of the entry")->required();
         sub->add_flag("--small", g_small, "Ask for the small icon");
         sub->callback([run] { run(Icon); });
         return sub;
     }}};

} // namespace
