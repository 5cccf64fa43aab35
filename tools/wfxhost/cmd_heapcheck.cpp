// heapcheck: one round of the file manager's common requests, the unload, then every heap
// of the process validated. A module that writes into memory it freed (at unload above
// all, when no later request would show it) leaves a heap that fails validation.
#include "host.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <sstream>

namespace wfxhost {
namespace {

// The host's code for an icon handed over to it, to free when done.
constexpr int kIconExtractedDestroy = 2;

struct HeapCheckArgs {
    std::string log, local, hostDir;
};

// The number of entries of a listing, or -1 when it could not be opened.
int CountEntries(const std::string& path) {
    auto findFirst = g_host.Export<tFsFindFirstW>("FsFindFirstW");
    auto findNext = g_host.Export<tFsFindNextW>("FsFindNextW");
    auto findClose = g_host.Export<tFsFindClose>("FsFindClose");
    WString wide = Wide(path);
    if (!findFirst || !findNext || !findClose || wide.size() >= MAX_PATH)
        return -1;
    WCHAR buffer[MAX_PATH] = {};
    wide.copy(buffer, wide.size());
    WIN32_FIND_DATAW fd{};
    StatusInfo(wide, FS_STATUS_START, FS_STATUS_OP_LIST);
    HANDLE h = findFirst(buffer, &fd);
    int count = -1;
    if (h != INVALID_HANDLE_VALUE) {
        count = 0;
        do
            ++count;
        while (findNext(h, &fd));
        findClose(h);
    }
    StatusInfo(wide, FS_STATUS_END, FS_STATUS_OP_LIST);
    return count;
}

int HeapCheck(const HeapCheckArgs& a) {
    auto getValue = g_host.Export<tFsContentGetValueW>("FsContentGetValueW");
    auto extract = g_host.Export<tFsExtractCustomIconW>("FsExtractCustomIconW");
    auto getFile = g_host.Export<tFsGetFileW>("FsGetFileW");
    auto exec = g_host.Export<tFsExecuteFileW>("FsExecuteFileW");
    if (!getValue || !extract || !getFile || !exec)
        return Fail({{"error", "the module lacks an export the round needs"}},
                    "the module lacks an export the round needs");
    WString log = Wide(a.log), local = Wide(a.local);
    if (log.size() >= MAX_PATH || local.size() >= MAX_PATH)
        return Fail({{"error", "name too long"}}, "name too long for a 260-character buffer");
    std::string error;
    if (!PlatformSetUiScript("", &error))
        return Fail({{"error", error}}, error);

    Json steps = Json::object();
    steps["root"] = CountEntries("\\");
    if (!a.hostDir.empty())
        steps["host"] = CountEntries(a.hostDir);

    // Each request in a buffer of the file manager's size, filled afresh each time: the
    // plugin may write into the names it is given.
    WCHAR name[MAX_PATH];
    auto fill = [&name](const WString& text) {
        std::fill(std::begin(name), std::end(name), WCHAR(0));
        text.copy(name, text.size());
        return name;
    };
    Json fields = Json::array();
    for (int i = 0; i < 6; ++i) {
        alignas(8) unsigned char value[MAX_PATH] = {};
        fields.push_back(getValue(fill(log), i, 0, value, sizeof value, 0));
    }
    steps["fields"] = fields;

    Json icons = Json::array();
    for (int flags : {0, FS_ICONFLAG_SMALL}) {
        HICON icon = nullptr;
        int result = extract(fill(log), flags, &icon);
        // An extracted icon stays the plugin's; only one handed over is the host's to free.
        if (result == kIconExtractedDestroy && icon)
            DestroyIcon(icon);
        icons.push_back(result);
    }
    steps["icons"] = icons;

    WCHAR localName[MAX_PATH] = {};
    local.copy(localName, local.size());
    steps["copy"] = getFile(fill(log), localName, FS_COPYFLAGS_OVERWRITE, nullptr);

    WCHAR verb[] = {'p', 'r', 'o', 'p', 'e', 'r', 't', 'i', 'e', 's', 0};
    steps["properties"] = exec(g_host.m_hMainWnd, fill(log), verb);
    std::string dialogText;
    steps["dialogs"] = PlatformDialogs(&dialogText).size();

    g_host.Unload();
    bool valid = true;
    Json heaps = PlatformCheckHeaps(&valid);

    Json json{{"steps", steps}, {"heaps", heaps}, {"messages", MessagesJson()}};
    std::ostringstream text;
    text << "root " << steps["root"] << " entries";
    if (steps.contains("host"))
        text << ", " << a.hostDir << " " << steps["host"] << " entries";
    text << "\nfields " << fields.dump() << "  icons " << icons.dump() << "  copy " << steps["copy"]
         << "  properties " << steps["properties"] << "\n";
    if (heaps.is_null())
        text << "unloaded; heaps not checked on this platform\n";
    else
        text << "unloaded; " << heaps["count"] << " heaps, invalid: " << heaps["invalid"].dump()
             << "\n";
    if (!valid)
        return Fail(json, "a heap of the process is invalid after the module's unload");
    Print(json, text.str());
    return 0;
}

const CommandRegistrar g_heapcheck{
    {"heapcheck", [](CLI::App& app, auto run) {
         CLI::App* sub = app.add_subcommand(
             "heapcheck", "Use the plugin once, unload it, then validate every heap");
         auto args = std::make_shared<HeapCheckArgs>();
         sub->add_option("LOG", args->log, "A log's plugin path, e.g. \\Application")->required();
         sub->add_option("LOCAL", args->local, "The local name the log is copied to")->required();
         sub->add_option("--host", args->hostDir, "A host folder to list, e.g. '\\My Host\\'");
         sub->callback([run, args] { run([args] { return HeapCheck(*args); }); });
         return sub;
     }}};

} // namespace
} // namespace wfxhost
