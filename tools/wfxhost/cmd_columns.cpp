// fields: the plugin's content fields and default view; columns: each field's value for
// paths, asked as the file manager asks (first allowing a delay, then without).
#include "host.h"

#include <cstring>
#include <sstream>

using namespace wfxhost;

namespace {

struct Field {
    int index;
    std::string name;
    int type;
    std::string units;
};

std::vector<Field> ReadFields() {
    std::vector<Field> fields;
    auto get = g_host.Export<tFsContentGetSupportedField>("FsContentGetSupportedField");
    if (!get)
        return fields;
    for (int i = 0;; ++i) {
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

Json FieldValue(const Field& f, const std::string& path, bool* fileError, std::string* text) {
    auto get = g_host.Export<tFsContentGetValueW>("FsContentGetValueW");
    WString wide = Wide(path);
    std::vector<WCHAR> name(wide.begin(), wide.end());
    name.push_back(0);
    alignas(8) unsigned char value[MAX_PATH] = {};
    int result = get(name.data(), f.index, 0, value, sizeof value, CONTENT_DELAYIFSLOW);
    if (result == ft_delayed)
        result = get(name.data(), f.index, 0, value, sizeof value, 0);
    if (result == ft_fileerror)
        *fileError = true;
    if (result < 0) {
        *text = result == ft_fileerror ? "(file error)" : "";
        return nullptr;
    }
    switch (result) {
    case ft_numeric_32: {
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

std::vector<std::string> g_paths;

const CommandRegistrar g_columns{
    {"columns", [](CLI::App& app, auto run) {
         CLI::App* sub =
             app.add_subcommand("columns", "Show every content field's value for paths");
         sub->add_option("paths", g_paths, "Plugin paths or local backup files")->required();
         sub->callback([run] {
             run([] {
                 if (!g_host.Export<tFsContentGetValueW>("FsContentGetValueW"))
                     return Fail({{"error", "FsContentGetValueW is not exported"}},
                                 "FsContentGetValueW is not exported");
                 auto fields = ReadFields();
                 Json list = Json::array();
                 std::ostringstream text;
                 for (const auto& path : g_paths) {
                     bool fileError = false;
                     Json values = Json::object();
                     text << path << "\n";
                     for (const auto& f : fields) {
                         std::string shown;
                         values[f.name] = FieldValue(f, path, &fileError, &shown);
                         text << "  " << f.name << ": " << shown << "\n";
                     }
                     list.push_back({{"path", path}, {"fileError", fileError}, {"fields", values}});
                 }
                 Print(list, text.str());
                 return 0;
             });
         });
         return sub;
     }}};

} // namespace
