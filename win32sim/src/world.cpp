/*
 * Builds a simulated world from JSON and installs it as the single current world under the shared
 * mutex. The world holds the user, environment, privileges, printers and display facts, and for
 * each computer a registry, files and event logs. EnsureWorld installs a world on first use,
 * either from a world file named by an environment variable or from the built-in minimal JSON, and
 * falls back to the minimal world in a separate state directory when loading fails. MapPath turns
 * Windows drive paths and UNC share paths into host paths under per-computer drive folders, and
 * checks reachability, connection and administrator rights for shares. A cleared event log stores
 * its cut-off record number in a state file, and ParseLogs reads that file back at the next build.
 */
#include "world.h"
#include "messages_internal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace w32s {

using nlohmann::json;

namespace {

// The installed world. Install replaces it while holding the mutex.
std::unique_ptr<World>& Current() {
    static std::unique_ptr<World> w;
    return w;
}

// Folds only ASCII capitals; every other code unit compares by its value.
char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
// Case-insensitive ordering for ASCII, where a prefix sorts before the longer string.
// RegKey::Ensure uses it to keep subkeys sorted.
bool ILess(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Both separators split, and empty parts are dropped, so "\\a//b\\" gives {"a", "b"}.
std::vector<std::u16string> SplitPath(const std::u16string& p) {
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (char16_t c : p) {
        if (c == u'\\' || c == u'/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// "2025-11-03T08:00:00Z" or a number of seconds since 1970.
int64_t ParseTime(const json& j) {
    // A number is already seconds since 1970 and passes through unchanged.
    if (j.is_number())
        return j.get<int64_t>();
    std::string s = j.get<std::string>();
    int Y, M, D, h = 0, m = 0, sec = 0;
    // Only the date has to parse; missing time fields stay zero and any trailing "Z" is ignored,
    // so every string time is read as UTC.
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &Y, &M, &D, &h, &m, &sec) < 3)
        throw std::runtime_error("bad time: " + s);
    // days from civil (Howard Hinnant's algorithm)
    Y -= M <= 2;
    // Shifting January and February into the previous year starts the year in March, so the leap
    // day falls at the end of the year.
    int era = (Y >= 0 ? Y : Y - 399) / 400;
    unsigned yoe = unsigned(Y - era * 400);
    unsigned doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked for "1970-01-01": Y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 +
    // 135080 - 719468 = 0 days.
    int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468;
    return days * 86400 + h * 3600 + m * 60 + sec;
}

// Little-endian UTF-16, with an optional two-byte zero terminator.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s, bool terminator) {
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    if (terminator) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// Reads two hex digits per byte, ignores a final odd digit, and std::stoul throws on a pair that
// is not hex.
std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Registry values in JSON: a string (REG_SZ, or REG_EXPAND_SZ when it holds a %), a
// number (REG_DWORD), a list of strings (REG_MULTI_SZ), or {"type": ..., "value"|"hex"}.
RegValue ParseRegValue(const json& j) {
    RegValue v;
    auto sz = [&](DWORD type, const std::string& s) {
        v.type = type;
        v.data = Utf16Bytes(Utf16(s), true);
    };
    // A string becomes a terminated UTF-16 string, typed by whether it holds a percent sign.
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        sz(s.find('%') != std::string::npos ? REG_EXPAND_SZ : REG_SZ, s);
    } else if (j.is_number()) {
        v.type = REG_DWORD;
        // Negative numbers wrap to 32 bits; the four bytes are stored little-endian.
        uint32_t d = uint32_t(j.get<int64_t>());
        v.data = {uint8_t(d), uint8_t(d >> 8), uint8_t(d >> 16), uint8_t(d >> 24)};
    } else if (j.is_array()) {
        v.type = REG_MULTI_SZ;
        for (auto& e : j) {
            auto b = Utf16Bytes(Utf16(e.get<std::string>()), true);
            v.data.insert(v.data.end(), b.begin(), b.end());
        }
        // Each string already ends in its own terminator; the extra two zero bytes end the list.
        v.data.push_back(0);
        v.data.push_back(0);
    } else if (j.is_object()) {
        static const std::map<std::string, DWORD> types = {
            {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
            {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ},
            {"REG_QWORD", REG_QWORD}};
        // An object without "type" is REG_BINARY.
        std::string t = j.value("type", "REG_BINARY");
        auto it = types.find(t);
        if (it == types.end())
            throw std::runtime_error("unknown registry type " + t);
        // "hex" takes precedence over "value". With "value", the nested parse supplies only the
        // bytes and the declared type replaces the inferred one, so {"type": "REG_SZ", "value":
        // "%X%"} stays REG_SZ. With neither key, the value keeps its default type and empty data.
        if (j.contains("hex")) {
            v.type = it->second;
            v.data = HexBytes(j["hex"].get<std::string>());
        } else if (j.contains("value")) {
            RegValue inner = ParseRegValue(j["value"]);
            v.type = it->second;
            v.data = inner.data;
        }
    }
    return v;
}

// Each top-level key is a path below root and is created as needed; its members are value names
// with their JSON values.
void ParseRegistry(RegKey& root, const json& j) {
    for (auto& [path, values] : j.items()) {
        RegKey* k = root.EnsurePath(Utf16(path));
        for (auto& [name, value] : values.items())
            k->SetValue(Utf16(name), ParseRegValue(value));
    }
}

// One source's choices for generated records. GenerateRecords fills in an id of 1000 and type 4
// when the JSON omits them.
struct SourceDef {
    std::u16string name;
    std::vector<uint32_t> ids;
    std::vector<uint16_t> types;
    std::vector<std::u16string> strings;
};

// Deterministic records: a fixed start, an interval with jitter, sources in turn.
void GenerateRecords(EventLogStore& log, const json& g, const std::u16string& computer) {
    uint32_t count = g.value("count", 0u);
    uint32_t number = g.value("firstNumber", 1u);
    int64_t t = ParseTime(g.at("start"));
    int64_t interval = g.value("interval", 600);
    int64_t jitter = g.value("jitter", 0);
    uint32_t bigEvery = g.value("bigRecordEvery", 0u);
    // A seeded generator makes the same world produce the same records. The order of the rng()
    // calls below fixes the sequence, so reordering them changes every generated log.
    std::mt19937 rng(g.value("seed", 1u));
    std::vector<SourceDef> sources;
    for (auto& s : g.at("sources")) {
        SourceDef def;
        def.name = Utf16(s.at("name").get<std::string>());
        for (auto& id : s.value("ids", json::array({1000})))
            def.ids.push_back(id.get<uint32_t>());
        for (auto& ty : s.value("types", json::array({4})))
            def.types.push_back(ty.get<uint16_t>());
        for (auto& st : s.value("strings", json::array()))
            def.strings.push_back(Utf16(st.get<std::string>()));
        sources.push_back(std::move(def));
    }
    if (sources.empty())
        throw std::runtime_error("generate needs sources");
    for (uint32_t i = 0; i < count; ++i) {
        // Each record draws its source, event id, type and, when the source has strings, one
        // insertion string.
        const SourceDef& s = sources[rng() % sources.size()];
        evt::Record r;
        r.number = number++;
        r.timeGenerated = uint32_t(t);
        // The written time is the generated time or one second later.
        r.timeWritten = uint32_t(t + (rng() % 2));
        r.eventId = s.ids[rng() % s.ids.size()];
        r.type = s.types[rng() % s.types.size()];
        r.category = 0;
        r.source = s.name;
        r.computer = computer;
        if (!s.strings.empty())
            r.strings.push_back(s.strings[rng() % s.strings.size()]);
        // Every bigEvery-th record gets 1200 to 1599 bytes, each byte the low byte of its index.
        // With bigEvery 5, that is records i = 4, 9, 14 and so on.
        if (bigEvery && (i + 1) % bigEvery == 0)
            r.data.assign(1200 + (rng() % 400), uint8_t(i));
        log.records.push_back(std::move(r));
        // A jitter j adds an offset in [-j, j]; interval 600 with jitter 30 gives steps from 570
        // to 630 seconds.
        t += interval + (jitter ? int64_t(rng() % (2 * jitter + 1)) - jitter : 0);
    }
    // Leaves the next number one past the last generated record.
    log.nextNumber = number;
}

void ParseRecords(EventLogStore& log, const json& list, const std::u16string& computer) {
    // Numbering continues from the log's nextNumber. An explicit "number" resets the run, so later
    // records count on from it.
    uint32_t number = log.nextNumber;
    for (auto& e : list) {
        evt::Record r;
        r.number = e.value("number", number);
        number = r.number + 1;
        r.timeGenerated = uint32_t(ParseTime(e.at("time")));
        // Without "written", the written time equals the generated time.
        r.timeWritten = e.contains("written") ? uint32_t(ParseTime(e["written"])) : r.timeGenerated;
        r.eventId = e.value("id", 1000u);
        r.type = e.value("type", uint16_t(4));
        r.category = e.value("category", uint16_t(0));
        r.source = Utf16(e.value("source", std::string("Application")));
        r.computer = e.contains("computer") ? Utf16(e["computer"].get<std::string>()) : computer;
        for (auto& s : e.value("strings", json::array()))
            r.strings.push_back(Utf16(s.get<std::string>()));
        if (e.contains("data"))
            r.data = HexBytes(e["data"].get<std::string>());
        // "dataSize" replaces any "data" with that many 0x5A bytes.
        if (e.contains("dataSize"))
            r.data.assign(e["dataSize"].get<size_t>(), 0x5A);
        log.records.push_back(std::move(r));
    }
    log.nextNumber = number;
}

std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The state file lives at stateDir/eventlogs/<computer>/<log>.json.
fs::path LogStatePath(const World& w, const Computer& c, const std::u16string& log) {
    return w.stateDir / "eventlogs" / Utf8(c.name) / (Utf8(log) + ".json");
}

// For each log, the order is: evt file, then generated records, then listed records, so listed
// ones are numbered after the generated ones. An explicit nextNumber is applied next, then the
// numeric settings, the registry key, and finally any saved cleared state.
void ParseLogs(World& w, Computer& c, const json& logs, const fs::path& base) {
    for (auto& [name, given] : logs.items()) {
        json def = given; // an evt file may add registry values
        auto log = std::make_shared<EventLogStore>();
        log->name = Utf16(name);
        // Records and settings from the evt file replace nothing else yet. Its size and retention
        // are written into the copied values only where the world gives none, so the settings step
        // below and the registry key both see them.
        if (def.contains("evt")) {
            std::string err;
            fs::path p = base / def["evt"].get<std::string>();
            auto parsed = evt::ReadLogFile(ReadAll(p), &err);
            if (!parsed)
                throw std::runtime_error(p.string() + ": " + err);
            log->records = std::move(parsed->records);
            log->nextNumber = parsed->nextNumber;
            log->maxSize = parsed->maxSize;
            log->retention = parsed->retention;
            // The file's own settings, unless the world gives the log others.
            json& values = def["values"];
            if (!values.is_object())
                values = json::object();
            if (!values.contains("MaxSize"))
                values["MaxSize"] = log->maxSize;
            if (!values.contains("Retention"))
                values["Retention"] = log->retention;
        }
        if (def.contains("generate"))
            GenerateRecords(*log, def["generate"], c.name);
        if (def.contains("records"))
            ParseRecords(*log, def["records"], c.name);
        if (def.contains("nextNumber"))
            log->nextNumber = def["nextNumber"].get<uint32_t>();
        // The service sizes and keeps a log as its registry values say.
        const json settings = def.value("values", json::object());
        // Only numeric MaxSize and Retention change the store; other forms still reach the
        // registry as values.
        if (settings.contains("MaxSize") && settings["MaxSize"].is_number())
            log->maxSize = uint32_t(settings["MaxSize"].get<int64_t>());
        if (settings.contains("Retention") && settings["Retention"].is_number())
            log->retention = uint32_t(settings["Retention"].get<int64_t>());
        if (!def.value("noRegistryKey", false)) {
            RegKey* key =
                c.hklm.EnsurePath(u"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\" + log->name);
            // Hold the values: items() refers to the object it is taken from.
            const json values = def.value("values", json::object());
            for (auto& [vn, vv] : values.items())
                key->SetValue(Utf16(vn), ParseRegValue(vv));
            // When the world gives no Sources value, it is built from the distinct record sources
            // in first-seen order, and each source also gets a subkey.
            if (!key->Value(u"Sources")) {
                std::vector<std::u16string> names;
                for (auto& r : log->records)
                    if (std::find(names.begin(), names.end(), r.source) == names.end())
                        names.push_back(r.source);
                RegValue v;
                v.type = REG_MULTI_SZ;
                for (auto& n : names) {
                    auto b = Utf16Bytes(n, true);
                    v.data.insert(v.data.end(), b.begin(), b.end());
                    key->Ensure(n); // each source has its own subkey, as on Windows
                }
                v.data.push_back(0);
                v.data.push_back(0);
                key->SetValue(u"Sources", v);
            }
        }
        // A noService log still gets its registry key, but it is not added to the computer's logs,
        // so Computer::Log does not find it.
        if (!def.value("noService", false)) {
            // A cleared log keeps its state across runs.
            fs::path sp = LogStatePath(w, c, log->name);
            // Records numbered below the saved cut-off are dropped, and nextNumber is raised to at
            // least that cut-off, so a cleared log stays cleared and numbering does not go back.
            if (fs::exists(sp)) {
                std::ifstream f(sp);
                json st = json::parse(f);
                uint32_t clearedBefore = st.value("clearedBefore", 0u);
                std::erase_if(log->records,
                              [&](const evt::Record& r) { return r.number < clearedBefore; });
                log->nextNumber = std::max(log->nextNumber, clearedBefore);
            }
            c.logs.push_back(log);
        }
    }
}

// Adds a backslash unless the string is empty or already ends in one.
std::u16string WithSlash(std::u16string s) {
    if (!s.empty() && s.back() != u'\\')
        s += u'\\';
    return s;
}

// The bytes of a world file entry: a message file ({"messages": {...}}), a text that
// begins with a byte order mark (a Unicode file, UTF-16LE), or any other text, written
// in the ANSI code page as Windows tools would.
std::string StateFileBytes(const json& content) {
    // The message file marker is followed by the object's compact JSON text.
    if (content.is_object())
        return std::string(kMessageFileMarker) + content.dump();
    std::u16string u = Utf16(content.get<std::string>());
    std::string out;
    // The byte order mark is written too, and each code unit goes out low byte first.
    if (!u.empty() && u[0] == 0xFEFF) {
        for (char16_t ch : u) {
            out += char(ch & 0xFF);
            out += char(ch >> 8);
        }
        return out;
    }
    // Two bytes per code unit is the buffer size; the result is cut to the count that was
    // converted, so a count of 0 gives an empty string.
    out.assign(u.size() * 2, '\0');
    int n = u.empty() ? 0
                      : WideCharToMultiByte(CP_ACP, 0, u.data(), int(u.size()), out.data(),
                                            int(out.size()), nullptr, nullptr);
    out.resize(size_t(n));
    return out;
}

// Only collects the bytes; WriteStateFiles puts them on disk when the state is fresh.
void ParseFiles(Computer& c, const json& files) {
    for (auto& [path, content] : files.items())
        c.files.emplace_back(Utf16(path), StateFileBytes(content));
}

// Each file is placed through MapPath on its own computer, with parent folders created. A path
// that cannot be mapped aborts the install.
void WriteStateFiles(const World& w) {
    for (const auto& c : w.computers)
        for (const auto& [path, bytes] : c->files) {
            PathTarget t;
            DWORD err;
            if (!MapPath(path, *c, &t, &err))
                throw std::runtime_error("cannot place world file " + Utf8(path));
            fs::create_directories(t.hostPath.parent_path());
            std::ofstream(t.hostPath, std::ios::binary) << bytes;
        }
}

// "enabled" (or true), "held" (in the token, disabled), "none" (or false).
Privilege ParsePrivilege(const json& privileges, const char* name) {
    // A privilege missing from the JSON counts as true, that is, enabled.
    const json p = privileges.value(name, json(true));
    std::string state =
        p.is_boolean() ? (p.get<bool>() ? "enabled" : "none") : p.get<std::string>();
    if (state != "enabled" && state != "held" && state != "none")
        throw std::runtime_error(std::string("privileges.") + name + ": unknown state " + state);
    // The first flag is set for both held and enabled; the second only for enabled.
    return Privilege{state != "none", state == "enabled"};
}

std::unique_ptr<World> Build(const json& j, const fs::path& worldFile, const fs::path& stateDir) {
    auto w = std::make_unique<World>();
    w->worldFile = worldFile;
    w->stateDir = stateDir;
    // Relative evt paths resolve against the world file's folder, or the current directory for
    // inline JSON.
    fs::path base = worldFile.empty() ? fs::current_path() : worldFile.parent_path();
    w->user = Utf16(j.value("user", std::string("user")));
    w->localName = Upper(Utf16(j.value("localComputer", std::string("LOCALPC"))));
    if (j.contains("timeZone"))
        w->biasMinutes = j["timeZone"].value("bias", 0);
    if (j.contains("now"))
        w->fixedNow = ParseTime(j["now"]);
    w->modulePath = Utf16(j.value("module", std::string()));
    for (auto& hw : j.value("hostWindows", json::array()))
        w->hostWindows.push_back(
            {Utf16(hw.value("class", std::string())), Utf16(hw.value("title", std::string()))});
    w->profilesDir = Utf16(j.value("profilesDir", std::string("C:\\Users")));
    // The default temp folder follows the user name. The short form defaults to the long one,
    // which turns off the short-name rewrite in MapPath.
    w->tempDir = WithSlash(
        Utf16(j.value("tempDir", "C:\\Users\\" + Utf8(w->user) + "\\AppData\\Local\\Temp\\")));
    w->tempDirShort = WithSlash(Utf16(j.value("tempDirShort", Utf8(w->tempDir))));
    w->environment[u"SYSTEMROOT"] = u"C:\\Windows";
    w->environment[u"WINDIR"] = u"C:\\Windows";
    w->environment[u"USERNAME"] = w->user;
    w->environment[u"USERPROFILE"] = WithSlash(w->profilesDir) + w->user;
    // TEMP and TMP drop the trailing backslash that WithSlash added.
    w->environment[u"TEMP"] = w->tempDir.substr(0, w->tempDir.size() - 1);
    w->environment[u"TMP"] = w->environment[u"TEMP"];
    w->environment[u"COMPUTERNAME"] = w->localName;
    const json environment = j.value("environment", json::object());
    // JSON entries override the defaults above, with names upper-cased so they match the built-in
    // keys.
    for (auto& [k, v] : environment.items())
        w->environment[Upper(Utf16(k))] = Utf16(v.get<std::string>());
    const json network = j.value("network", json::object());
    for (auto& n : network.value("neighbourhood", json::array()))
        w->neighbourhood.push_back(Utf16(n.get<std::string>()));
    const json privileges = j.value("privileges", json::object());
    w->backup = ParsePrivilege(privileges, "backup");
    w->security = ParsePrivilege(privileges, "security");
    w->elevated = j.value("elevated", true);
    for (auto& d : j.value("denyWrite", json::array()))
        w->denyWrite.push_back(Utf16(d.get<std::string>()));
    const json printing = j.value("printing", json::object());
    for (auto& n : printing.value("printers", json::array()))
        w->printers.push_back(Utf16(n.get<std::string>()));
    w->spoolerRunning = printing.value("spooler", std::string("running")) != "stopped";
    const json display = j.value("display", json::object());
    w->iconSize = display.value("iconSize", 32);
    w->smallIconSize = display.value("smallIconSize", 16);
    w->wow64 = j.value("wow64", false);

    // The local computer always exists; an empty entry is added when the JSON lacks it.
    json computers = j.value("computers", json::object());
    if (!computers.contains(Utf8(w->localName)))
        computers[Utf8(w->localName)] = json::object();
    for (auto& [name, cj] : computers.items()) {
        auto c = std::make_unique<Computer>();
        c->name = Upper(Utf16(name));
        c->local = c->name == w->localName;
        c->reachable = cj.value("reachable", true);
        std::string access = cj.value("access", std::string("current"));
        // Any access string other than "prompt" or "refuse" means Current.
        c->access = access == "prompt"   ? Access::Prompt
                    : access == "refuse" ? Access::Refuse
                                         : Access::Current;
        c->promptAnswered = cj.value("promptAnswer", std::string("ok")) != "cancel";
        c->needsConnection = cj.value("needsConnection", false);
        c->latencyMs = cj.value("latencyMs", 0);
        c->timeoutMs = cj.value("timeoutMs", 0);
        c->userIsAdmin = cj.value("userIsAdmin", true);
        c->eventLogReaders = cj.value("eventLogReaders", false);
        c->remoteRegistry = cj.value("remoteRegistry", true);
        c->eventLogService = cj.value("eventLogService", true);
        c->systemRoot = Utf16(cj.value("systemRoot", std::string("C:\\Windows")));
        if (cj.contains("server")) {
            auto& s = cj["server"];
            ServerFacts f;
            f.platformId = s.value("platformId", 500u);
            f.versionMajor = s.value("major", 10u);
            f.versionMinor = s.value("minor", 0u);
            f.type = s.value("type", 0u);
            f.comment = Utf16(s.value("comment", std::string()));
            c->server = f;
        }
        if (cj.contains("join"))
            c->join = JoinFacts{cj["join"].value("status", 2u),
                                Utf16(cj["join"].value("name", std::string()))};
        if (cj.contains("workstation"))
            c->lanGroup = Utf16(cj["workstation"].value("langroup", std::string()));
        // The Eventlog services key exists even on a computer with no logs.
        c->hklm.EnsurePath(u"SYSTEM\\CurrentControlSet\\Services\\Eventlog");
        // SystemRoot is seeded before the registry JSON is read, so the JSON can override it.
        RegKey* cv = c->hklm.EnsurePath(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
        RegValue sr;
        sr.type = REG_SZ;
        sr.data = Utf16Bytes(c->systemRoot, true);
        cv->SetValue(u"SystemRoot", sr);
        if (cj.contains("registry"))
            ParseRegistry(c->hklm, cj["registry"]);
        ParseFiles(*c, cj.value("files", json::object()));
        // Top-level files belong to the local computer and are added after its own entries.
        if (c->local)
            ParseFiles(*c, j.value("files", json::object()));
        const json accounts = cj.value("accounts", json::object());
        for (auto& [sid, account] : accounts.items())
            c->accounts[Upper(Utf16(sid))] = Utf16(account.get<std::string>());
        w->computers.push_back(std::move(c));
        ParseLogs(*w, *w->computers.back(), cj.value("logs", json::object()), base);
    }
    // A default module path is used when the world names none.
    if (w->modulePath.empty())
        w->modulePath = u"C:\\Plugins\\Ledgerly\\ledgerly.wfx";
    return w;
}

// Used when no world file is given, and as the fallback when loading one fails.
const char* kMinimalWorld = R"({
  "localComputer": "LOCALPC",
  "hostWindows": [{"class": "TTOTAL_CMD", "title": "Total Commander"}],
  "computers": {"LOCALPC": {"logs": {"Application": {}}}}
})";

bool Install(const json& j, const fs::path& worldFile, const fs::path& stateDir,
             std::string* error) {
    try {
        // The state counts as fresh when the .world marker is absent. Only then are drive roots,
        // system temp folders, the user temp folder and world files created and the marker
        // written, so later runs keep what changed on disk.
        bool fresh = !fs::exists(stateDir / ".world");
        fs::create_directories(stateDir);
        auto w = Build(j, worldFile, stateDir);
        Guard g(Mutex());
        // The world must be current before the fresh-state work, because DriveRoot and MapPath
        // read it through TheWorld.
        Current() = std::move(w);
        if (fresh) {
            World& cur = *Current();
            for (auto& c : cur.computers) {
                fs::create_directories(c->DriveRoot(u'C'));
                PathTarget t;
                DWORD err;
                if (MapPath(c->systemRoot + u"\\Temp", *c, &t, &err))
                    fs::create_directories(t.hostPath);
            }
            PathTarget t;
            DWORD err;
            if (MapPath(cur.tempDir, cur.Local(), &t, &err))
                fs::create_directories(t.hostPath);
            WriteStateFiles(cur);
            std::ofstream(stateDir / ".world")
                << (worldFile.empty() ? "(inline)" : worldFile.string()) << "\n";
        }
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

} // namespace

// Case-insensitive linear search of the direct subkeys.
RegKey* RegKey::Child(const std::u16string& n) const {
    for (auto& k : subkeys)
        if (IEquals(k->name, n))
            return k.get();
    return nullptr;
}
// An existing subkey is returned unchanged, keeping the case it was first created with. New ones
// are inserted at their ILess position, so subkeys stay in case-insensitive alphabetical order.
RegKey* RegKey::Ensure(const std::u16string& n) {
    if (RegKey* k = Child(n))
        return k;
    auto k = std::make_unique<RegKey>();
    k->name = n;
    auto pos = std::lower_bound(subkeys.begin(), subkeys.end(), n,
                                [](const std::unique_ptr<RegKey>& a, const std::u16string& b) {
                                    return ILess(a->name, b);
                                });
    return subkeys.insert(pos, std::move(k))->get();
}
// An empty path, or one made only of separators, returns this key.
RegKey* RegKey::Find(const std::u16string& path) const {
    const RegKey* k = this;
    for (auto& part : SplitPath(path)) {
        k = k->Child(part);
        if (!k)
            return nullptr;
    }
    return const_cast<RegKey*>(k);
}
// Creates every missing key along the path and returns the last one.
RegKey* RegKey::EnsurePath(const std::u16string& path) {
    RegKey* k = this;
    for (auto& part : SplitPath(path))
        k = k->Ensure(part);
    return k;
}
const RegValue* RegKey::Value(const std::u16string& n) const {
    for (auto& [name, v] : values)
        if (IEquals(name, n))
            return &v;
    return nullptr;
}
// A name that matches without regard to case is replaced in place and keeps its position and
// original spelling; a new name is appended.
void RegKey::SetValue(const std::u16string& n, RegValue v) {
    for (auto& [name, old] : values)
        if (IEquals(name, n)) {
            old = std::move(v);
            return;
        }
    values.emplace_back(n, std::move(v));
}

std::shared_ptr<EventLogStore> Computer::Log(const std::u16string& n) const {
    for (auto& l : logs)
        if (IEquals(l->name, n))
            return l;
    return nullptr;
}
// Lower-case letters are upper-cased, so c and C share stateDir/computers/<name>/C.
fs::path Computer::DriveRoot(char16_t letter) const {
    char l = char(letter >= u'a' && letter <= u'z' ? letter - 32 : letter);
    return TheWorld().stateDir / "computers" / Utf8(name) / std::string(1, l);
}

// Returns the first computer when none is marked local.
Computer& World::Local() const {
    for (auto& c : computers)
        if (c->local)
            return *c;
    return *computers.front();
}
// Leading and trailing slashes are stripped, so "\\\\PC\\" finds PC; an empty result finds
// nothing.
Computer* World::FindComputer(const std::u16string& n) const {
    std::u16string name = n;
    while (!name.empty() && (name.front() == u'\\' || name.front() == u'/'))
        name.erase(0, 1);
    while (!name.empty() && (name.back() == u'\\' || name.back() == u'/'))
        name.pop_back();
    if (name.empty())
        return nullptr;
    for (auto& c : computers)
        if (IEquals(c->name, name))
            return c.get();
    return nullptr;
}
// Elevated only when the world says so and the local user is an administrator.
bool World::TokenElevated() const {
    return elevated && Local().userIsAdmin;
}
// A fixed "now" from the world overrides the system clock.
int64_t World::NowUtc() const {
    if (fixedNow)
        return *fixedNow;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Installs a world on first use.
World& TheWorld() {
    EnsureWorld();
    return *Current();
}

namespace {
// Finds an existing entry of dir whose name equals `name` without regard to case.
fs::path Component(const fs::path& dir, const std::u16string& name) {
    // The exact spelling is tried first, then a directory scan. When neither matches, or the
    // folder cannot be read, the exact path is returned, so new entries keep the spelling they
    // were given.
    fs::path exact = dir / Utf8(name);
    if (fs::exists(exact))
        return exact;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (IEquals(Utf16(e.path().filename().string()), name))
            return e.path();
    return exact;
}
// "." is skipped and ".." climbs to the parent, with no stop at root.
fs::path Below(fs::path root, const std::vector<std::u16string>& parts, size_t from) {
    for (size_t i = from; i < parts.size(); ++i) {
        if (parts[i] == u".")
            continue;
        if (parts[i] == u"..") {
            root = root.parent_path();
            continue;
        }
        root = Component(root, parts[i]);
    }
    return root;
}
} // namespace

namespace {
// The computer part of a UNC path, "" for any other path. \\?\ and \\.\ are local
// device prefixes, not computers.
std::u16string UncComputer(const std::u16string& path) {
    if (path.size() < 3 || path[0] != u'\\' || path[1] != u'\\')
        return {};
    // "\\\\PC\\C$" and "\\\\PC" both give "PC".
    size_t end = path.find(u'\\', 2);
    std::u16string name = path.substr(2, end == std::u16string::npos ? end : end - 2);
    return name == u"?" || name == u"." ? std::u16string() : name;
}
} // namespace

// Leading backslashes are stripped; an empty name counts as local.
bool IsRemoteServer(const std::u16string& server) {
    Guard g(Mutex());
    std::u16string name = server;
    while (!name.empty() && name.front() == u'\\')
        name.erase(0, 1);
    return !name.empty() && !IEquals(name, TheWorld().localName);
}

bool IsRemotePath(const std::u16string& path) {
    std::u16string name = UncComputer(path);
    return !name.empty() && IsRemoteServer(name);
}

// Local computers and null pointers have no delay; an unreachable remote costs its timeout instead
// of its latency.
int DelayOf(const Computer* c) {
    if (!c || c->local)
        return 0;
    return c->reachable ? c->latencyMs : c->timeoutMs;
}

int PathDelay(const std::u16string& path) {
    Guard g(Mutex());
    if (!IsRemotePath(path))
        return 0;
    return DelayOf(TheWorld().FindComputer(UncComputer(path)));
}

// Sets the error to ERROR_PATH_NOT_FOUND up front, so every failure without a more specific code
// reports it.
bool MapPath(const std::u16string& pathIn, const Computer& on, PathTarget* out, DWORD* error) {
    World& w = TheWorld();
    *error = ERROR_PATH_NOT_FOUND;
    if (pathIn.empty())
        return false;
    // The short (8.3) form of the temporary folder names the same folder as its long form.
    std::u16string path = pathIn;
    const std::u16string& shortTemp = w.tempDirShort;
    if (on.local && shortTemp != w.tempDir && path.size() >= shortTemp.size() - 1 &&
        IEquals(path.substr(0, shortTemp.size() - 1), shortTemp.substr(0, shortTemp.size() - 1)) &&
        (path.size() == shortTemp.size() - 1 || path[shortTemp.size() - 1] == u'\\'))
        path = w.tempDir.substr(0, w.tempDir.size() - 1) + path.substr(shortTemp.size() - 1);
    // A drive path always maps onto the given computer's drive folder for that letter.
    if (path.size() >= 2 && path[1] == u':') {
        auto parts = SplitPath(path.substr(2));
        out->hostPath = Below(on.DriveRoot(path[0]), parts, 0);
        out->computer = const_cast<Computer*>(&on);
        return true;
    }
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        // For UNC paths, parts[0] is the computer and parts[1] the share; the rest is resolved
        // below the share root.
        auto parts = SplitPath(path);
        if (parts.size() < 2) {
            *error = ERROR_BAD_NET_NAME;
            return false;
        }
        Computer* c = w.FindComputer(parts[0]);
        if (!c || !c->reachable) {
            *error = ERROR_BAD_NETPATH;
            return false;
        }
        // A remote computer that needs a connection or has non-default access must already be
        // connected.
        if (!c->local && (c->needsConnection || c->access != Access::Current) && !IsConnected(*c)) {
            *error = ERROR_ACCESS_DENIED;
            return false;
        }
        std::u16string share = Upper(parts[1]);
        fs::path root;
        if (share == u"ADMIN$") {
            PathTarget sr;
            // ADMIN$ maps the computer's own system root, which is a drive path, through this same
            // function.
            if (!MapPath(c->systemRoot, *c, &sr, error))
                return false;
            root = sr.hostPath;
        } else if (share.size() == 2 && share[1] == u'$') {
            root = c->DriveRoot(share[0]);
        } else {
            *error = ERROR_BAD_NET_NAME;
            return false;
        }
        // ADMIN$ and the drive shares are administrative: administrators only.
        if (!c->userIsAdmin) {
            *error = ERROR_ACCESS_DENIED;
            return false;
        }
        out->hostPath = Below(root, parts, 2);
        out->computer = c;
        return true;
    }
    // Unix paths pass through as they are; relative ones are relative to the process.
    std::string u = Utf8(path);
    std::replace(u.begin(), u.end(), '\\', '/');
    out->hostPath = fs::path(u);
    out->computer = nullptr;
    return true;
}

// True when every component of dir, compared without regard to case after lexical normalisation,
// starts p. Empty components from a trailing separator are skipped.
bool Within(const fs::path& p, const fs::path& dir) {
    auto a = p.lexically_normal(), b = dir.lexically_normal();
    auto i = a.begin();
    for (auto j = b.begin(); j != b.end(); ++j, ++i) {
        if (j->empty())
            continue; // a trailing separator
        if (i == a.end() || !IEquals(Utf16(i->string()), Utf16(j->string())))
            return false;
    }
    return true;
}

// Only targets on the local computer can be denied. Each denyWrite folder is mapped on the local
// computer, and host-path folders are ignored.
bool WriteDenied(const PathTarget& t) {
    World& w = TheWorld();
    if (!t.computer || !t.computer->local)
        return false;
    for (const auto& folder : w.denyWrite) {
        PathTarget d;
        DWORD error;
        if (MapPath(folder, w.Local(), &d, &error) && d.computer && Within(t.hostPath, d.hostPath))
            return true;
    }
    return false;
}

void SaveLogState(const Computer& c, const EventLogStore& log) {
    World& w = TheWorld();
    fs::path p = LogStatePath(w, c, log.name);
    fs::create_directories(p.parent_path());
    json st;
    // Saves the first remaining record number, or nextNumber when the log is empty, so the next
    // build drops everything older.
    st["clearedBefore"] = log.records.empty() ? log.nextNumber : log.records.front().number;
    std::ofstream(p) << st.dump() << "\n";
}

bool LoadWorldFile(const std::string& worldFile, const std::string& stateDir, std::string* error) {
    try {
        std::ifstream f(worldFile);
        if (!f)
            throw std::runtime_error("cannot read world file " + worldFile);
        json j = json::parse(f);
        // Absolute paths keep later lookups independent of the working directory.
        return Install(j, fs::absolute(worldFile), fs::absolute(stateDir), error);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool LoadWorldJson(const std::string& text, const std::string& stateDir, std::string* error) {
    try {
        json j = json::parse(text);
        std::error_code ec;
        // An inline world removes its state folder first, so Install always treats it as fresh;
        // removal errors are ignored.
        fs::remove_all(stateDir, ec);
        return Install(j, {}, fs::absolute(stateDir), error);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

std::string StateDir() {
    Guard g(Mutex());
    // Empty when no world is installed.
    return Current() ? Current()->stateDir.string() : std::string();
}

// Maps on the local computer; an empty string means the path could not be mapped.
std::string HostPath(const std::u16string& windowsPath) {
    PathTarget t;
    DWORD err;
    if (!MapPath(windowsPath, TheWorld().Local(), &t, &err))
        return {};
    return t.hostPath.string();
}

void EnsureWorld() {
    Guard g(Mutex());
    if (Current())
        return;
    std::string err;
    const char* wf = std::getenv("LEDGERLY_WORLD");
    const char* sd = std::getenv("LEDGERLY_STATE");
    // Without the variables: the demo world in a per-user state directory, as wfxhost
    // uses it, so that a foreign host shows the same computer run after run.
    std::string world = wf && *wf ? wf : "";
#ifdef W32SIM_DEFAULT_WORLD
    // The built-in default world applies only when no variable names one and the file exists.
    if (world.empty() && fs::exists(W32SIM_DEFAULT_WORLD))
        world = W32SIM_DEFAULT_WORLD;
#endif
    // The state folder comes from the variable, else XDG_STATE_HOME, else HOME/.local/state, else
    // the system temp folder, each with a fixed subfolder appended.
    std::string state = sd && *sd ? sd : "";
    if (state.empty()) {
        const char* xdg = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        fs::path base = xdg && *xdg     ? fs::path(xdg)
                        : home && *home ? fs::path(home) / ".local/state"
                                        : fs::temp_directory_path();
        state = (base / "ledgerly" / "demo").string();
    }
    bool ok = !world.empty() ? LoadWorldFile(world, state, &err)
                             : Install(json::parse(kMinimalWorld), {}, state, &err);
    // On failure the error is printed and the minimal world is installed in a sibling "-minimal"
    // folder, which leaves the failed state folder as it is.
    if (!ok) {
        std::fprintf(stderr, "win32sim: %s\n", err.c_str());
        Install(json::parse(kMinimalWorld), {}, state + "-minimal", &err);
    }
    // A host that knows nothing of win32sim (it loaded the module with plain dlopen) has
    // the windows the world declares, on the thread that first calls into the system.
    for (const auto& hw : Current()->hostWindows) {
        // Each declared host window gets a class handled by DefWindowProcW and an 800x600
        // top-level window.
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = hw.className.c_str();
        RegisterClassW(&wc);
        CreateWindowExW(0, hw.className.c_str(), hw.title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 800,
                        600, nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace w32s
