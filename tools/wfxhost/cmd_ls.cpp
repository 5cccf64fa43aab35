// ls: one directory of the plugin's file system, listed as the file manager lists it.
#include "host.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace wfxhost {
namespace {

// A last-write time equal to exactly this pair means no time: the entry gets a null "time" and a
// blank date column.
bool IsNoTime(const FILETIME& ft) {
    return ft.dwHighDateTime == 0xFFFFFFFF && ft.dwLowDateTime == 0xFFFFFFFE;
}

// The plugin may fill cFileName up to its last character: never read past it.
std::string EntryName(const WIN32_FIND_DATAW& fd) {
    WString name;
    // Stops at the first zero or after MAX_PATH units, whichever comes first.
    for (size_t i = 0; i < MAX_PATH && fd.cFileName[i]; ++i)
        name += fd.cFileName[i];
    return Utf8(name);
}

// Returns the exit code: 0 when the listing printed, including an empty directory, and 1 through
// Fail otherwise.
int List(const std::string& path, bool columns) {
    auto findFirst = g_host.Export<tFsFindFirstW>("FsFindFirstW");
    auto findNext = g_host.Export<tFsFindNextW>("FsFindNextW");
    auto findClose = g_host.Export<tFsFindClose>("FsFindClose");
    if (!findFirst || !findNext || !findClose)
        return Fail(
            {{"error", "the module does not export FsFindFirstW, FsFindNextW and FsFindClose"}},
            "the module does not export FsFindFirstW, FsFindNextW and FsFindClose");
    WString wide = Wide(path);
    // The path needs room for its terminator: 259 units fit, 260 fail. The zeroed buffer supplies
    // the terminator after the copy.
    if (wide.size() >= MAX_PATH)
        return Fail({{"error", "path too long"}}, "path too long: " + path);
    WCHAR buffer[MAX_PATH] = {};
    wide.copy(buffer, wide.size());

    Json json{{"path", path}, {"entries", Json::array()}, {"lastError", nullptr}};
    std::string text;
    // The start status is sent before FsFindFirstW and the end status after FsFindClose, both with
    // the same path.
    StatusInfo(buffer, FS_STATUS_START, FS_STATUS_OP_LIST);
    // One record for the whole listing, as the file manager keeps it: a plugin that
    // leaves a field alone passes on the previous entry's value.
    WIN32_FIND_DATAW fd{};
    // Cleared so that a plugin which fails without setting an error reports 0. Since 0 is not
    // ERROR_NO_MORE_FILES, that still counts as a failure.
    SetLastError(0);
    HANDLE hFind = findFirst(buffer, &fd);
    DWORD lastError = hFind == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Example: high 1 and low 5 give 4294967301.
            uint64_t size = (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            bool noTime = IsNoTime(fd.ftLastWriteTime);
            std::string iso = noTime ? "" : IsoTime(fd.ftLastWriteTime);
            std::string name = EntryName(fd);
            json["entries"].push_back({{"name", name},
                                       {"dir", dir},
                                       {"size", size},
                                       {"time", noTime ? Json(nullptr) : Json(iso)}});
            // Takes the first 10 characters (the date) and the 8 characters from index 11 (the
            // time) of the ISO form, dropping the T and the Z.
            std::string when = noTime ? "" : iso.substr(0, 10) + " " + iso.substr(11, 8);
            char line[64];
            // The size, or <DIR>, is right-aligned in 10 columns, and the time is padded to 19 so
            // a blank time keeps the names aligned.
            std::snprintf(line, sizeof line, "%10s  %-19s  ",
                          dir ? "<DIR>" : std::to_string(size).c_str(), when.c_str());
            text += line + name + "\n";
        } while (findNext(hFind, &fd));
        findClose(hFind);
    }
    StatusInfo(buffer, FS_STATUS_END, FS_STATUS_OP_LIST);
    // Checked only after the listing has run, so a missing export fails the command without
    // printing the entries.
    if (columns && hFind != INVALID_HANDLE_VALUE &&
        !g_host.Export<tFsContentGetValueW>("FsContentGetValueW"))
        return Fail({{"error", "FsContentGetValueW is not exported"}},
                    "FsContentGetValueW is not exported");
    if (columns && hFind != INVALID_HANDLE_VALUE) {
        // The file manager then shows the folder with its columns: the fields of every file.
        std::string dir = path.empty() || path.back() != '\\' ? path + "\\" : path;
        std::vector<std::string> files;
        // Directories are skipped, so at maps each file's position in files back to its index in
        // entries.
        std::vector<size_t> at;
        for (size_t i = 0; i < json["entries"].size(); ++i)
            if (!json["entries"][i]["dir"].get<bool>()) {
                files.push_back(dir + json["entries"][i]["name"].get<std::string>());
                at.push_back(i);
            }
        std::string lines;
        // answers[k] belongs to files[k]; update merges its keys, such as fields and fileError,
        // into that entry.
        auto answers = AskColumns(files, true, &lines);
        for (size_t k = 0; k < files.size(); ++k)
            json["entries"][at[k]].update(answers[k]);
        text += lines;
    }
    // Set after the listing and the field requests, so message boxes from both are included.
    json["messages"] = MessagesJson();
    // ERROR_NO_MORE_FILES is printed as an empty listing with exit code 0; any other error fails,
    // with lastError in the JSON.
    if (hFind == INVALID_HANDLE_VALUE) {
        json["lastError"] = lastError;
        // The file manager shows ERROR_NO_MORE_FILES as an empty directory.
        if (lastError != ERROR_NO_MORE_FILES)
            return Fail(json, "cannot list " + path + " (error " + std::to_string(lastError) + ")");
    }
    Print(json, text);
    return 0;
}

// Runs during static initialisation and adds ls to Commands().
const CommandRegistrar g_ls{
    {"ls", [](CLI::App& app, auto run) {
         CLI::App* sub = app.add_subcommand("ls", "List a directory of the plugin's file system");
         auto path = std::make_shared<std::string>();
         auto columns = std::make_shared<bool>(false);
         sub->add_option("PATH", *path, "The plugin path, e.g. \\ or \\Build Box\\")->required();
         sub->add_flag("--columns", *columns,
                       "Then ask every file's content fields, as for a visible column set");
         // The option values sit in shared_ptrs because CLI11 writes them during parse, after this
         // adding lambda has returned, and the callback reads them later still.
         sub->callback(
             [run, path, columns] { run([path, columns] { return List(*path, *columns); }); });
         return sub;
     }}};

} // namespace
} // namespace wfxhost
