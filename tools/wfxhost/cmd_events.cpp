// events: the records of a log, as the viewer reads and filters them: a local .evt file or
// log reference file, or a plugin path copied out as F3 does it.
#include "host.h"

#include "eventlog/event_detail.h"
#include "eventlog/event_filter.h"
#include "eventlog/event_text.h"
#include "eventlog/record_source.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

namespace wfxhost {
namespace {

struct Args {
    std::string path;
    std::optional<long long> count;
    std::string type, source, since, until;
    std::optional<long long> id;
    bool json = false;
    bool csv = false;
};

// A plugin path begins with one backslash; "\\server\share" and everything else is local.
bool IsPluginPath(const std::string& path) {
    return path.size() >= 2 && path[0] == '\\' && path[1] != '\\';
}

// Keeps "C:\logs\a.evt", "\a.evt" and "/a.evt" as given, and makes a bare "a.evt" absolute from
// the current directory with preferred separators. The bytes pass through std::u8string, so the
// text is treated as UTF-8.
std::string FullLocalName(const std::string& local) {
    bool windowsForm = local.size() >= 2 && local[1] == ':';
    bool rooted = !local.empty() && (local[0] == '/' || local[0] == '\\');
    if (local.empty() || windowsForm || rooted)
        return local;
    std::filesystem::path p(std::u8string(local.begin(), local.end()));
    std::u8string full = std::filesystem::absolute(p).make_preferred().u8string();
    return std::string(full.begin(), full.end());
}

// Turns the error code reported by OpenRecordSource into the reason shown to the user. A code
// without a text of its own comes out as "error " and its number, e.g. 87 gives "error 87".
std::string Reason(DWORD dwError) {
    switch (dwError) {
    case ERROR_BAD_FORMAT:
        return "neither an event log file nor a log reference";
    case ERROR_EVENTLOG_FILE_CORRUPT:
        return "the event log file is damaged";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such file";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case RPC_S_SERVER_UNAVAILABLE:
    case ERROR_BAD_NETPATH:
        return "the computer does not answer";
    default:
        return "error " + std::to_string(dwError);
    }
}

// dwTime counts seconds from the Unix epoch. Adding 11644473600, the seconds between the FILETIME
// and Unix epochs, and multiplying by 10^7 gives 100-nanosecond ticks. For example, 1 becomes
// 116444736010000000, which is split into the low and high DWORD of the FILETIME.
std::string UtcText(DWORD dwTime) {
    uint64_t t = (uint64_t(dwTime) + 11644473600ULL) * 10000000ULL;
    FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    return IsoTime(ft);
}

// Writes two lowercase digits per byte, high nibble first, so {0x0A, 0xFF} becomes "0aff". No
// bytes give an empty string.
std::string Hex(const std::vector<BYTE>& data) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// RFC 4180: a field with a comma, quote or line break is quoted, quotes doubled.
std::string CsvField(const std::string& s) {
    // A field without any of these characters passes unchanged. For example, he said "hi" becomes
    // "he said ""hi""" inside one pair of quotes.
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// These are the names on the header line of the --csv output. The same names are the keys of each
// record's JSON object.
const char* const kColumns[] = {"number",  "time",       "written",  "type", "source",
                                "id",      "qualifiers", "category", "user", "computer",
                                "message", "strings",    "data"};

// Fills the filter from the options and returns false with why set at the first bad option. An
// empty option leaves its part of the filter off.
bool BuildFilter(const Args& a, CEventFilter& filter, std::string& why) {
    if (!a.type.empty() && !ParseEventTypes(Wide(a.type), filter.wTypes)) {
        why = "unknown type '" + a.type +
              "' (error, warning, information, audit-success, audit-failure)";
        return false;
    }
    filter.strSource = Wide(a.source);
    if (a.id) {
        // wId holds 16 bits, so the range is checked first: 70000 is refused rather than wrapping
        // to 4464.
        if (*a.id < 0 || *a.id > 0xFFFF) {
            why = "the event ID must be 0 to 65535";
            return false;
        }
        filter.bId = true;
        filter.wId = static_cast<WORD>(*a.id);
    }
    // One pass serves both --since and --until. Each tuple holds the text, the filter's flag and
    // value to set, and the option name for the message.
    for (auto [text, flag, value, name] :
         {std::tuple{&a.since, &filter.bSince, &filter.dwSince, "--since"},
          std::tuple{&a.until, &filter.bUntil, &filter.dwUntil, "--until"}}) {
        if (text->empty())
            continue;
        if (!ParseEventTime(Wide(*text), *value)) {
            why = std::string("bad time for ") + name + " '" + *text +
                  "' (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z], UTC)";
            return false;
        }
        *flag = true;
    }
    // 86399 is one second short of 24 hours. The test looks at the raw text, so only a value with
    // no 'T' time part is widened.
    if (filter.bUntil && a.until.find('T') == std::string::npos)
        filter.dwUntil += 86399; // a date alone means the whole day
    return true;
}

// Copies a plugin path out as the file manager's F3 does, into the temporary folder;
// the name that arrived, or empty with the reason.
WString FetchPluginPath(const std::string& path, std::string& why) {
    auto getFile = g_host.Export<tFsGetFileW>("FsGetFileW");
    if (!getFile) {
        why = "FsGetFileW is not exported";
        return WString();
    }
    WCHAR szTemp[MAX_PATH];
    // GetTempPathW returns 0 on failure and a length of at least MAX_PATH when the buffer is too
    // small, so both cases are refused.
    DWORD n = GetTempPathW(MAX_PATH, szTemp);
    if (n == 0 || n >= MAX_PATH) {
        why = "no temporary folder";
        return WString();
    }
    // The leaf is the text after the last backslash, e.g. "System" for "\System". With no
    // backslash, npos + 1 wraps to 0 and the whole path is kept.
    WString leaf = Wide(path.substr(path.find_last_of('\\') + 1));
    // The tick count keeps the names of separate runs apart; the name is the prefix, the count, a
    // dash and the leaf.
    WString local =
        WString(szTemp) + Wide("ledgerly-events-" + std::to_string(GetTickCount()) + "-") + leaf;
    WString remote = Wide(path);
    // Both names must fit, with their terminator, into the fixed MAX_PATH buffers handed to the
    // plugin.
    if (local.size() >= MAX_PATH || remote.size() >= MAX_PATH) {
        why = "name too long";
        return WString();
    }
    // The buffers are zero-filled, so copy(), which writes no terminator, still leaves
    // NUL-terminated names.
    WCHAR szRemote[MAX_PATH] = {}, szLocal[MAX_PATH] = {};
    remote.copy(szRemote, remote.size());
    local.copy(szLocal, local.size());
    RemoteInfoStruct info{};
    // The folder part, up to and including the last backslash ("\" for "\System"), is what
    // StatusInfo reports around the single-file get.
    WString dir = remote.substr(0, remote.find_last_of('\\') + 1);
    StatusInfo(dir, FS_STATUS_START, FS_STATUS_OP_GET_SINGLE);
    int result = getFile(szRemote, szLocal, 0, &info);
    StatusInfo(dir, FS_STATUS_END, FS_STATUS_OP_GET_SINGLE);
    // The plugin may rewrite the local name, so the last element is forced to NUL before the name
    // is read back.
    szLocal[MAX_PATH - 1] = 0;
    if (result != FS_FILE_OK) {
        // Removes whatever part of the target the failed copy may have left.
        DeleteFileW(szLocal);
        why = "the plugin could not copy it out (result " + std::to_string(result) + ")";
        return WString();
    }
    return szLocal;
}

// Returns the process exit code: 0 on success, otherwise what Fail returns.
int Run(const Args& a, bool bPlugin) {
    CEventFilter filter;
    std::string why;
    // The options are checked before anything is fetched, so a bad option leaves no temporary copy
    // behind.
    if (!BuildFilter(a, filter, why))
        return Fail({{"error", why}}, why);
    if (a.count && *a.count < 0)
        return Fail({{"error", "--count must not be negative"}}, "--count must not be negative");

    // A plugin path is first copied to a temporary file; an empty name takes the failure branch
    // below.
    WString file = bPlugin ? FetchPluginPath(a.path, why) : Wide(FullLocalName(a.path));
    if (file.empty())
        return Fail({{"error", why}, {"messages", MessagesJson()}},
                    "cannot read " + a.path + ": " + why);
    DWORD dwError = 0;
    std::unique_ptr<CRecordSource> source = OpenRecordSource(file.c_str(), &dwError);
    // The copy is deleted right after the open attempt, whether or not the open succeeded.
    if (bPlugin)
        DeleteFileW(file.c_str()); // what F3 fetched has served
    if (!source)
        return Fail({{"error", Reason(dwError)}, {"lastError", dwError}},
                    "cannot open " + a.path + ": " + Reason(dwError));

    CEventFormatter formatter(*source);
    const DWORD nTotal = source->GetCount();
    // SIZE_MAX stands for no --count. --count 0 formats nothing, while the match count is still
    // reported.
    const size_t nKeep = a.count ? size_t(*a.count) : SIZE_MAX;
    // Without a filter every record matches: the count needs no reading.
    DWORD nMatched = filter.IsEmpty() ? nTotal : 0;
    DWORD nUnreadable = 0;
    std::vector<std::pair<CEventRecord, CEventText>> kept;
    // With a filter, every record is read to count the matches, but only the first nKeep matches
    // are formatted. For example, 10 records with 5 matching and --count 2 read all 10, report 5
    // matching and keep 2.
    for (DWORD i = 0; i < nTotal; ++i) {
        // Without a filter the count is already known, so reading stops as soon as nKeep records
        // are kept.
        if (filter.IsEmpty() && kept.size() >= nKeep)
            break;
        CEventRecord record;
        // An unreadable record is skipped and only counted, so one damaged record does not end the
        // listing.
        if (!source->GetRecord(i, record)) {
            ++nUnreadable;
            continue;
        }
        if (!filter.Matches(record))
            continue;
        if (!filter.IsEmpty())
            ++nMatched;
        if (kept.size() < nKeep) {
            CEventText text;
            formatter.Format(record, text);
            kept.emplace_back(std::move(record), std::move(text));
        }
    }
    // The note goes to stderr, so it stays out of the CSV, JSON or text written to stdout.
    if (nUnreadable)
        std::cerr << "wfxhost: " << nUnreadable << " damaged record(s) could not be read\n";

    Json records = Json::array();
    std::ostringstream out;
    // CSV starts with the header line and plain text with a summary line. JSON mode writes nothing
    // here, because the totals are in the json object.
    if (a.csv) {
        for (size_t c = 0; c < std::size(kColumns); ++c)
            out << (c ? "," : "") << kColumns[c];
        out << "\r\n";
    } else if (!a.json) {
        out << a.path << ": " << nTotal << " records, " << nMatched << " matching\n";
    }
    for (const auto& [r, t] : kept) {
        Json strings = Json::array();
        std::string joined;
        // The insertion strings go into the JSON as an array and into the CSV as one field joined
        // with line feeds, so "a" and "b" become "a\nb".
        for (const WString& s : r.strings) {
            strings.push_back(Utf8(s));
            joined += (joined.empty() ? "" : "\n") + Utf8(s);
        }
        // id and qualifiers split dwEventId: 0x40000457 gives id 1111 and qualifiers 16384.
        Json j{{"number", r.dwNumber},
               {"time", UtcText(r.dwTimeGenerated)},
               {"written", UtcText(r.dwTimeWritten)},
               {"type", Utf8(t.strType)},
               {"source", Utf8(r.strSource)},
               {"id", LOWORD(r.dwEventId)},
               {"qualifiers", HIWORD(r.dwEventId)},
               {"category", Utf8(t.strCategory)},
               {"user", Utf8(t.strUser)},
               {"computer", Utf8(r.strComputer)},
               {"message", Utf8(t.strMessage)},
               {"strings", strings},
               {"data", Hex(r.data)}};
        if (a.csv) {
            size_t c = 0;
            // Each value becomes one CSV field. "strings" uses the joined text, other strings use
            // their text without JSON quotes, and numbers use their dump, e.g. 1111.
            for (auto& [key, value] : j.items()) {
                std::string field = key == "strings"    ? joined
                                    : value.is_string() ? value.get<std::string>()
                                                        : value.dump();
                out << (c++ ? "," : "") << CsvField(field);
            }
            out << "\r\n";
        } else if (!a.json) {
            // Carriage returns in the detail text are dropped below, so its lines end in "\n"
            // alone.
            std::string block = Utf8(FormatEventDetail(r, t));
            std::string plain;
            for (char ch : block)
                if (ch != '\r')
                    plain += ch;
            out << "\n" << plain;
        }
        // Every kept record also goes into the JSON array, whatever the output mode.
        records.push_back(std::move(j));
    }
    Json json{{"path", a.path}, {"total", nTotal}, {"matched", nMatched}, {"records", records}};
    // CSV goes straight to stdout; the other modes go through Print with both the JSON object and
    // the text.
    if (a.csv)
        std::cout << out.str() << std::flush;
    else
        Print(json, out.str());
    return 0;
}

const CommandRegistrar g_events{
    {"events", [](CLI::App& app, auto run) {
         CLI::App* sub = app.add_subcommand(
             "events", "Show the records of a log: a .evt file, a log reference file or a plugin "
                       "path, newest first");
         // The options write into *args, and the callback shares the pointer, so the values
         // outlive this lambda.
         auto args = std::make_shared<Args>();
         sub->add_option("PATH", args->path,
                         "A local .evt or reference file, or a plugin path such as \\System")
             ->required();
         sub->add_option("--count", args->count, "Keep the first N matching records");
         sub->add_option("--type", args->type,
                         "Types, comma-separated: error, warning, information, audit-success, "
                         "audit-failure");
         sub->add_option("--source", args->source, "Only this source");
         sub->add_option("--id", args->id, "Only this event ID (the low 16 bits)");
         sub->add_option("--since", args->since, "From this time (UTC) on");
         sub->add_option("--until", args->until, "Up to this time (UTC)");
         auto* json = sub->add_flag("--json", args->json, "Print JSON");
         // excludes() makes CLI11 reject --csv together with this command's --json.
         sub->add_flag("--csv", args->csv, "Print CSV (RFC 4180) with a header line")
             ->excludes(json);
         sub->callback([run, args] {
             if (args->json)
                 g_options.json = true;
             // --json here also turns on the global JSON mode. When --csv is given, args->json is
             // cleared, so a global --json does not displace the CSV.
             args->json = g_options.json && !args->csv;
             g_options.quietProgress = true;
             // Only plugin paths go through run; a local file is read directly between
             // PlatformStart and PlatformStop.
             if (IsPluginPath(args->path)) {
                 run([args] { return Run(*args, true); });
                 return;
             }
             // A local file needs no plugin: read it directly.
             std::string error;
             if (!PlatformStart(&error)) {
                 // A failed start is thrown with the code Fail returns, so CLI11 exits with it.
                 throw CLI::RuntimeError(Fail({{"error", error}}, error));
             }
             int code = Run(*args, false);
             PlatformStop();
             // A nonzero code is thrown as CLI::RuntimeError so that CLI11 ends with that exit
             // code.
             if (code)
                 throw CLI::RuntimeError(code);
         });
         return sub;
     }}};

} // namespace
} // namespace wfxhost
