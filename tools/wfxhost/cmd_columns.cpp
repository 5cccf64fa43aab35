// fields: the plugin's content fields and default view; columns: each field's value for
// paths, asked as the file manager asks (first allowing a delay, then without).
#include "host.h"

#include <cstring>
#include <sstream>

using namespace wfxhost;

namespace {

// index is the position passed to FsContentGetSupportedField and later to FsContentGetValueW; type
// is the ft_* code the plugin declared.
struct Field {
    int index;
    std::string name;
    int type;
    std::string units;
};

// Asks for indices 0, 1, 2 and so on until the plugin answers ft_nomorefields; without the export
// the list is empty.
std::vector<Field> ReadFields() {
    std::vector<Field> fields;
    auto get = g_host.Export<tFsContentGetSupportedField>("FsContentGetSupportedField");
    if (!get)
        return fields;
    for (int i = 0;; ++i) {
        // Zeroed buffers make a name or unit that the plugin leaves unwritten read as an empty
        // string.
        char name[MAX_PATH] = {}, units[MAX_PATH] = {};
        int type = get(i, name, units, MAX_PATH);
        if (type == ft_nomorefields)
            break;
        fields.push_back({i, name, type, units});
    }
    return fields;
}

const CommandRegistrar g_fields{
    {"fields", [](CLI::App& app, auto run) {
         CLI::App* sub =
             app.add_subcommand("fields", "Show the content fields and the default view");
         sub->callback([run] {
             run([] {
                 Json list = Json::array();
                 std::ostringstream text;
                 for (const auto& f : ReadFields()) {
                     list.push_back({{"index", f.index},
                                     {"name", f.name},
                                     {"type", f.type},
                                     {"units", f.units}});
                     text << f.index << "  " << f.name << "  type " << f.type
                          << (f.units.empty() ? "" : "  units " + f.units) << "\n";
                 }
                 // The view stays JSON null, and the text shows no view lines, when the export is
                 // missing or returns false.
                 Json view = nullptr;
                 auto getView = g_host.Export<tFsContentGetDefaultView>("FsContentGetDefaultView");
                 char contents[MAX_PATH] = {}, headers[MAX_PATH] = {}, widths[MAX_PATH] = {},
                      options[MAX_PATH] = {};
                 if (getView && getView(contents, headers, widths, options, MAX_PATH)) {
                     view = {{"contents", contents},
                             {"headers", headers},
                             {"widths", widths},
                             {"options", options}};
                     text << "view: " << contents << "\nheaders: " << headers
                          << "\nwidths: " << widths << "\noptions: " << options << "\n";
                 }
                 Print({{"fields", list}, {"view", view}}, text.str());
                 return 0;
             });
         });
         return sub;
     }}};

// One request for a field's value; the value lands in `value`.
int AskField(const Field& f, const std::string& path, int flags, unsigned char* value, int size) {
    // Relies on FsContentGetValueW being exported; the columns command checks this before calling
    // AskColumns.
    auto get = g_host.Export<tFsContentGetValueW>("FsContentGetValueW");
    WString wide = Wide(path);
    // The export takes a writable, null-terminated wide path, so the converted path is copied and
    // terminated.
    std::vector<WCHAR> name(wide.begin(), wide.end());
    name.push_back(0);
    // Always asks for the field's first unit, index 0.
    return get(name.data(), f.index, 0, value, size, flags);
}

// What a request answered, as JSON and as text.
Json Decode(int result, const unsigned char* value, bool* fileError, std::string* text) {
    // The flag is only ever set, never cleared, so a caller that shares it across a path's fields
    // learns whether any field reported a file error.
    if (result == ft_fileerror)
        *fileError = true;
    // A negative result carries no value: the JSON is null and the text is empty, except for a
    // file error.
    if (result < 0) {
        *text = result == ft_fileerror ? "(file error)" : "";
        return nullptr;
    }
    switch (result) {
    case ft_numeric_32: {
        // The value is copied out with memcpy rather than read through a cast, so no alignment or
        // aliasing assumption is made about the bytes.
        int32_t n;
        std::memcpy(&n, value, sizeof n);
        *text = std::to_string(n);
        return n;
    }
    case ft_numeric_64: {
        int64_t n;
        std::memcpy(&n, value, sizeof n);
        *text = std::to_string(n);
        return n;
    }
    case ft_datetime: {
        FILETIME ft;
        std::memcpy(&ft, value, sizeof ft);
        *text = IsoTime(ft);
        return *text;
    }
    case ft_boolean: {
        int32_t b;
        std::memcpy(&b, value, sizeof b);
        *text = b ? "yes" : "no";
        // The plugin writes a 32-bit int; any nonzero value is true.
        return b != 0;
    }
    case ft_string:
        *text = reinterpret_cast<const char*>(value);
        return *text;
    default:
        *text = "?";
        return nullptr;
    }
}

// The answers gathered for one path.
struct PathValues {
    // results and values are indexed by field position, in parallel with the field list.
    std::vector<int> results;
    // Aligned as the file manager's own buffer, which plugins write numbers into.
    struct alignas(8) Value {
        unsigned char bytes[MAX_PATH];
    };
    std::vector<Value> values;
    // Sums the platform calls made over every request for this path, re-asks included.
    CallMark calls;
};

// Adds the calls made since `from` to a path's count.
void AddCalls(PathValues* p, const CallMark& from) {
    // For example, from total 10 and now total 14 adds 4; the remote count is handled the same
    // way.
    CallMark now = MarkCalls();
    p->calls.total += now.total - from.total;
    p->calls.remote += now.remote - from.remote;
}

} // namespace

namespace wfxhost {

// Returns one JSON entry per path, in the order of paths. With visibleColumns false, a delayed
// field is re-asked without the flag at once; with it true, all fields are asked first and only
// then are the delayed ones re-asked.
std::vector<Json> AskColumns(const std::vector<std::string>& paths, bool visibleColumns,
                             std::string* text) {
    auto fields = ReadFields();
    std::vector<PathValues> answers(paths.size());
    for (auto& a : answers) {
        // Every slot starts as ft_fieldempty with one value buffer per field.
        a.results.assign(fields.size(), ft_fieldempty);
        a.values.resize(fields.size());
    }
    auto ask = [&](size_t p, size_t f, int flags) {
        CallMark from = MarkCalls();
        auto& a = answers[p];
        // Zeroing before each request keeps a re-ask from showing bytes left by the delayed
        // answer.
        a.values[f] = {};
        a.results[f] = AskField(fields[f], paths[p], flags, a.values[f].bytes, MAX_PATH);
        AddCalls(&a, from);
    };
    for (size_t p = 0; p < paths.size(); ++p)
        for (size_t f = 0; f < fields.size(); ++f) {
            ask(p, f, CONTENT_DELAYIFSLOW);
            // If the re-ask is delayed again, that result stays and Decode reports it.
            if (!visibleColumns && answers[p].results[f] == ft_delayed)
                ask(p, f, 0);
        }
    // The file manager's background request: what was delayed, without the flag.
    if (visibleColumns)
        for (size_t p = 0; p < paths.size(); ++p)
            for (size_t f = 0; f < fields.size(); ++f)
                if (answers[p].results[f] == ft_delayed)
                    ask(p, f, 0);

    std::vector<Json> out;
    std::ostringstream lines;
    for (size_t p = 0; p < paths.size(); ++p) {
        // One flag per path, set when any of its fields reported ft_fileerror.
        bool fileError = false;
        Json values = Json::object();
        lines << paths[p] << "\n";
        for (size_t f = 0; f < fields.size(); ++f) {
            std::string shown;
            values[fields[f].name] =
                Decode(answers[p].results[f], answers[p].values[f].bytes, &fileError, &shown);
            lines << "  " << fields[f].name << ": " << shown << "\n";
        }
        Json entry{{"fileError", fileError}, {"fields", values}};
        CallMark counted;
        // Call counts appear only when the calls option is on and PlatformCallCounts reports
        // success.
        if (g_options.calls && PlatformCallCounts(&counted)) {
            entry["calls"] = {{"total", answers[p].calls.total},
                              {"remote", answers[p].calls.remote}};
            lines << "  calls: " << answers[p].calls.total << " total, " << answers[p].calls.remote
                  << " remote\n";
        }
        out.push_back(std::move(entry));
    }
    *text += lines.str();
    return out;
}

} // namespace wfxhost

namespace {

// Filled by the option parser before the callback runs; the option is required.
std::vector<std::string> g_paths;

const CommandRegistrar g_columns{
    {"columns", [](CLI::App& app, auto run) {
         CLI::App* sub =
             app.add_subcommand("columns", "Show every content field's value for paths");
         sub->add_option("paths", g_paths, "Plugin paths or local backup files")->required();
         sub->callback([run] {
             run([] {
                 // Checking the export first means AskField never calls through a missing function
                 // here.
                 if (!g_host.Export<tFsContentGetValueW>("FsContentGetValueW"))
                     return Fail({{"error", "FsContentGetValueW is not exported"}},
                                 "FsContentGetValueW is not exported");
                 std::string text;
                 // false asks as the file manager does for columns that are not visible, re-asking
                 // each delayed field at once.
                 auto answers = AskColumns(g_paths, false, &text);
                 Json list = Json::array();
                 for (size_t i = 0; i < g_paths.size(); ++i) {
                     Json entry{{"path", g_paths[i]}};
                     // The path key comes first, then fileError, fields and any calls are merged
                     // in from the answer.
                     entry.update(answers[i]);
                     list.push_back(std::move(entry));
                 }
                 Print(list, text);
                 return 0;
             });
         });
         return sub;
     }}};

} // namespace
