/*
 * Holds what every command shares: the one Host and Options, the lists of commands and message
 * boxes, text and time conversion, the plugin's callbacks, and output. A run calls Host::Load,
 * then Host::Init, which hands FsInitW the callbacks and then passes the settings file with
 * FsSetDefaultParams; the command body runs, then Host::Unload. While the plugin runs, ProgressW
 * appends each report to g_host.progress, and message boxes land in Messages(). Print and Fail end
 * a command: with --calls they add the platform calls counted since g_runStart.
 */
#include "host.h"

#include <cstdio>
#include <iostream>

namespace wfxhost {

Host g_host;
Options g_options;

// A function-local static is built on first use, so the list exists even when it is reached during
// another file's static initialisation.
std::vector<MessageReport>& Messages() {
    static std::vector<MessageReport> m;
    return m;
}

// The CommandRegistrar objects of the command files push into this list while statics are still
// being initialised, and the order of that across files is unspecified, so the list is made on
// first call and not as a namespace-scope object.
std::vector<Command>& Commands() {
    static std::vector<Command> c;
    return c;
}

// Encodes UTF-16 as UTF-8, one to four bytes per code point, and stops at the first zero. A null
// pointer gives an empty string.
std::string Utf8(const WCHAR* s) {
    std::string out;
    for (size_t i = 0; s && s[i]; ++i) {
        uint32_t c = static_cast<uint16_t>(s[i]);
        // A high surrogate followed by a low one becomes one code point. Example: 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. A surrogate
        // without its partner falls through and is written as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(s[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8(const WString& s) {
    return Utf8(s.c_str());
}

// Decodes UTF-8 into UTF-16. The lead byte alone sets the length; continuation bytes are masked to
// six bits each without being checked. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
WString Wide(const std::string& s) {
    WString out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        uint32_t c = b;
        int n = 1;
        // A byte below 0xC0, including a stray continuation byte, is taken as a whole code point.
        if (b >= 0xF0) {
            c = b & 0x07;
            n = 4;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            n = 3;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            n = 2;
        }
        // A sequence cut short at the end of the string uses only the bytes that are there, and i
        // then steps past the end, which ends the loop.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        // Code points above 0xFFFF are split into a surrogate pair, the inverse of the join in
        // Utf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<WCHAR>(0xD800 + (c >> 10));
            out += static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<WCHAR>(c);
        }
    }
    return out;
}

std::string IsoTime(const FILETIME& ft) {
    uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100-nanosecond units since 1601; 11644473600 is the number of seconds from
    // 1601 to 1970, so secs is Unix time.
    int64_t secs = int64_t(t / 10000000ULL) - 11644473600LL;
    // Floors rather than truncates for times before 1970, so rem stays in 0..86399. Example: secs
    // = -1 gives days = -1 and rem = 86399, that is 23:59:59 of the day before.
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t rem = secs - days * 86400;
    // civil from days (Howard Hinnant's algorithm)
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // The algorithm counts years from March, so January and February belong to the next calendar
    // year. Example: secs = 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d 1
    // and m 1, so y goes from 1969 to 1970.
    y += m <= 2;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)y,
                  (long long)m, (long long)d, (long long)(rem / 3600), (long long)(rem / 60 % 60),
                  (long long)(rem % 60));
    return buf;
}

namespace {
// Records every progress report, and prints it unless the output is JSON or the command asked for
// quiet progress.
int WINAPI ProgressW(int, WCHAR* source, WCHAR* target, int percent) {
    g_host.progress.push_back({Utf8(source), Utf8(target), percent});
    if (!g_options.json && !g_options.quietProgress)
        std::printf("progress %3d%%  %s -> %s\n", percent, Utf8(source).c_str(),
                    Utf8(target).c_str());
    // A non-zero return asks the plugin to abort. This happens only for the report whose percent
    // equals g_host.abortAtPercent.
    return percent == g_host.abortAtPercent ? 1 : 0;
}
// Log lines from the plugin are dropped.
void WINAPI LogW(int, int, WCHAR*) {}
// Every request the plugin makes is refused by returning FALSE, so nothing waits for input.
BOOL WINAPI RequestW(int, int, WCHAR*, WCHAR*, WCHAR*, int) {
    return FALSE;
}
} // namespace

// On failure, sets *lastError from LoadLibraryW and *error to a short reason. Both pointers are
// written only on failure.
bool Host::Load(const std::string& modulePath, std::string* error, DWORD* lastError) {
    WString path = Wide(modulePath);
    m_hModule = LoadLibraryW(path.c_str());
    if (!m_hModule) {
        *lastError = GetLastError();
        *error = "cannot load " + modulePath;
        return false;
    }
    return true;
}

void Host::Unload() {
    if (m_hModule)
        FreeLibrary(m_hModule);
    // Cleared so that a second Unload does nothing.
    m_hModule = nullptr;
}

// Returns false only when FsInitW is missing. FsSetDefaultParams is optional and is skipped when
// not exported.
bool Host::Init(int pluginNr) {
    auto init = Export<tFsInitW>("FsInitW");
    if (!init)
        return false;
    // Plugin number 1 is what main passes in.
    init(pluginNr, ProgressW, LogW, RequestW);
    // As the file manager does right after FsInit: the host's own settings file for
    // plugins, in a folder of wfxhost's own within the user's profile.
    if (auto setParams = Export<tFsSetDefaultParams>("FsSetDefaultParams")) {
        // Value-initialised so the fields not set below are zero; size carries the structure's own
        // size.
        FsDefaultParamStruct dps{};
        dps.size = sizeof dps;
        dps.PluginInterfaceVersionLow = 30;
        dps.PluginInterfaceVersionHi = 2;
        std::snprintf(dps.DefaultIniName, sizeof dps.DefaultIniName, "%s\\fsplugin.ini",
                      SettingsFolder().c_str());
        setParams(&dps);
    }
    return true;
}

// %USERPROFILE%\AppData\Roaming\wfxhost, made when missing; narrow, as the host's
// interface passes it.
std::string Host::SettingsFolder() {
    // Makes each of AppData, Roaming and wfxhost in turn, because CreateDirectoryW makes only the
    // last part of a path. Its result is ignored, so a folder that already exists is fine.
    WCHAR szProfile[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(W("USERPROFILE"), szProfile, MAX_PATH);
    // An unset variable, or one that does not fit in MAX_PATH, falls back to C: as the base.
    WString folder = n > 0 && n < MAX_PATH ? WString(szProfile) : WString(W("C:"));
    for (const WCHAR* pszPart : {W("\\AppData"), W("\\Roaming"), W("\\wfxhost")}) {
        folder += pszPart;
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // The conversion may write one byte less than the buffer, so the zero from the initialiser
    // always remains as the terminator.
    char szFolder[MAX_PATH - 16] = {};
    WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, szFolder, sizeof szFolder - 1, nullptr,
                        nullptr);
    return szFolder;
}

// Reads every message box recorded so far in the run, in the order the boxes were shown.
Json MessagesJson() {
    Json list = Json::array();
    for (const auto& m : Messages())
        list.push_back({{"caption", m.caption}, {"text", m.text}});
    return list;
}

// Does nothing when the plugin does not export FsStatusInfo.
void StatusInfo(const WString& dir, int startEnd, int operation) {
    auto status = g_host.Export<tFsStatusInfo>("FsStatusInfo");
    if (!status)
        return;
    char narrow[MAX_PATH] = {};
    // The plugin's FsStatusInfo takes a narrow path in the ANSI code page; the last byte of the
    // buffer stays zero.
    WideCharToMultiByte(CP_ACP, 0, dir.c_str(), -1, narrow, MAX_PATH - 1, nullptr, nullptr);
    status(narrow, startEnd, operation);
}

CallMark g_runStart;

// Where calls cannot be counted, the mark keeps its zero counts.
CallMark MarkCalls() {
    CallMark mark;
    PlatformCallCounts(&mark);
    return mark;
}

// Returns null when the platform cannot count. Otherwise returns the difference of two marks, so
// counts made before from are excluded.
Json CallsSince(const CallMark& from) {
    CallMark now;
    if (!PlatformCallCounts(&now))
        return nullptr;
    return {{"total", now.total - from.total}, {"remote", now.remote - from.remote}};
}

namespace {
// The result with the run's calls, when they are asked for.
Json WithCalls(Json json) {
    // Without --calls the result goes out unchanged.
    if (!g_options.calls)
        return json;
    Json calls = CallsSince(g_runStart);
    if (calls.is_null())
        return json;
    // An array or other non-object result cannot take a "calls" key, so it is wrapped as
    // {"results": ..., "calls": ...}.
    if (!json.is_object())
        json = Json{{"results", std::move(json)}};
    json["calls"] = calls;
    return json;
}

// The text form of the call counts, printed after a command's text. It is empty without --calls.
std::string CallsLine() {
    if (!g_options.calls)
        return "";
    Json calls = CallsSince(g_runStart);
    if (calls.is_null())
        return "calls: not counted on this platform\n";
    return "calls: " + std::to_string(calls["total"].get<uint64_t>()) + " total, " +
           std::to_string(calls["remote"].get<uint64_t>()) + " remote\n";
}
} // namespace

// Only one form is printed: the JSON with --json, or else the text.
void Print(const Json& json, const std::string& text) {
    if (g_options.json)
        std::cout << WithCalls(json).dump(2) << std::endl;
    else
        std::cout << text << CallsLine() << std::flush;
}

// Always returns exit code 1. The JSON goes to standard output only with --json, and the reason
// always goes to standard error.
int Fail(Json json, const std::string& reason) {
    if (g_options.json)
        std::cout << WithCalls(std::move(json)).dump(2) << std::endl;
    std::cerr << "wfxhost: " << reason << std::endl;
    return 1;
}

} // namespace wfxhost
