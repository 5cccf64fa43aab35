// get: copies one entry of the plugin's file system to a local file, as the file
// manager's copy does it.
#include "host.h"

#include <filesystem>
#include <iterator>
#include <memory>

namespace wfxhost {
namespace {

// Names an FS_FILE_* result by its position: 1 gives "FS_FILE_EXISTS", 7 gives
// "FS_FILE_EXISTSRESUMEALLOWED", and -1 or 8 give "unknown result".
const char* ResultName(int result) {
    static const char* const names[] = {"FS_FILE_OK",           "FS_FILE_EXISTS",
                                        "FS_FILE_NOTFOUND",     "FS_FILE_READERROR",
                                        "FS_FILE_WRITEERROR",   "FS_FILE_USERABORT",
                                        "FS_FILE_NOTSUPPORTED", "FS_FILE_EXISTSRESUMEALLOWED"};
    return result >= 0 && result < int(std::size(names)) ? names[result] : "unknown result";
}

// The file manager always passes a full local name. Windows paths (drive, UNC, rooted)
// stay as given; anything else is relative to the current directory.
std::string FullLocalName(const std::string& local) {
    bool windowsForm = local.size() >= 2 && local[1] == ':';
    bool rooted = !local.empty() && (local[0] == '/' || local[0] == '\\');
    if (local.empty() || windowsForm || rooted)
        return local;
    std::filesystem::path p(std::u8string(local.begin(), local.end()));
    std::u8string full = std::filesystem::absolute(p).make_preferred().u8string();
    return std::string(full.begin(), full.end());
}

int Get(const std::string& remote, const std::string& local, bool overwrite) {
    auto getFile = g_host.Export<tFsGetFileW>("FsGetFileW");
    if (!getFile)
        return Fail({{"error", "FsGetFileW is not exported"}}, "FsGetFileW is not exported");
    WString wRemote = Wide(remote);
    WString wLocal = Wide(FullLocalName(local));
    // Each buffer has MAX_PATH characters and needs one of them for the terminating NUL.
    if (wRemote.size() >= MAX_PATH || wLocal.size() >= MAX_PATH)
        return Fail({{"error", "name too long"}}, "name too long for a 260-character buffer");
    // Both names in the file manager's own buffers; the plugin may rename the target.
    WCHAR remoteName[MAX_PATH] = {};
    // Zero-filled, so copy(), which adds no terminator, leaves both names NUL-terminated.
    WCHAR localName[MAX_PATH] = {};
    wRemote.copy(remoteName, wRemote.size());
    wLocal.copy(localName, wLocal.size());
    RemoteInfoStruct info{};

    // StatusInfo gets the folder part, "\Logs\" for "\Logs\a.evt". The start and end calls bracket
    // both copy attempts.
    StatusInfo(wRemote.substr(0, wRemote.find_last_of('\\') + 1), FS_STATUS_START,
               FS_STATUS_OP_GET_SINGLE);
    // The first attempt passes no flags, so an existing target comes back as FS_FILE_EXISTS.
    int result = getFile(remoteName, localName, 0, &info);
    // The user's answer to the file manager's overwrite question.
    if (result == FS_FILE_EXISTS && overwrite)
        result = getFile(remoteName, localName, FS_COPYFLAGS_OVERWRITE, &info);
    StatusInfo(wRemote.substr(0, wRemote.find_last_of('\\') + 1), FS_STATUS_END,
               FS_STATUS_OP_GET_SINGLE);

    // The plugin may have written a new name into localName. Forcing the last element to NUL keeps
    // the read terminated, and finalName reports where the copy went.
    localName[MAX_PATH - 1] = 0;
    std::string finalName = Utf8(localName);
    Json percents = Json::array();
    // The percentages collected in g_host.progress are listed in the order they were recorded.
    for (const auto& p : g_host.progress)
        percents.push_back(p.percent);
    Json json{{"remote", remote},
              {"result", result},
              {"local", finalName},
              {"progress", percents},
              {"messages", MessagesJson()}};
    // Any result but FS_FILE_OK is a failure, including FS_FILE_EXISTS without --overwrite.
    if (result != FS_FILE_OK)
        return Fail(json, "cannot copy " + remote + " to " + finalName + ": " + ResultName(result) +
                              " (" + std::to_string(result) + ")");
    Print(json, "copied " + remote + " -> " + finalName + "\n");
    return 0;
}

const CommandRegistrar g_get{
    {"get", [](CLI::App& app, auto run) {
         CLI::App* sub =
             app.add_subcommand("get", "Copy an entry of the plugin's file system to a local file");
         // Args lives in a shared_ptr: the options write into it during parsing, and the
         // callback's copy of the pointer keeps it alive until the command runs.
         struct Args {
             std::string remote, local;
             bool overwrite = false;
         };
         auto args = std::make_shared<Args>();
         sub->add_option("REMOTE", args->remote, "The plugin path, e.g. \\System")->required();
         sub->add_option("LOCAL", args->local, "The proposed local name (the plugin may change it)")
             ->required();
         sub->add_flag(
             "--overwrite", args->overwrite,
             "Answer the overwrite question with yes (copy again with FS_COPYFLAGS_OVERWRITE)");
         sub->callback([run, args] {
             run([args] { return Get(args->remote, args->local, args->overwrite); });
         });
         return sub;
     }}};

} // namespace
} // namespace wfxhost
