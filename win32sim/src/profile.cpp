// Initialisation files. Each call reads the file afresh; a write edits it line by line
// so that every line it does not touch keeps its bytes, endings included.
#include "world.h"

#include <win32sim/text.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace w32s {
namespace {

enum class LineKind { Blank, Comment, Section, Key };

// The text is kept apart from its ending, so Save can write untouched lines back byte for byte.
struct Line {
    std::u16string text;
    std::u16string end; // "\r\n", "\n", "\r", or "" for a last line without one
};

// What Classify makes of one line; value is set only for a key that has an =.
struct LineInfo {
    LineKind kind = LineKind::Blank;
    std::u16string name; // section or key name, trimmed
    std::u16string value;
};

struct IniFile {
    bool unicode = false; // UTF-16LE with a byte-order mark; written back the same way
    std::vector<Line> lines;
};

// Only space and tab count as blanks when trimming; other white space stays.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string Trim(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::u16string TrimRight(std::u16string s) {
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    return s;
}

// Windows compares profile names with the locale's case rules; folding the scripts an
// ANSI code page can hold (Latin, Greek, Cyrillic) is what the worlds need.
char16_t Fold(char16_t c) {
    // Adds 32 to A–Z, to Latin-1 À–Þ except ×, to Greek Α–Ϋ except 0x3A2, which holds no letter,
    // and to Cyrillic А–Я. Ѐ–Џ gain 80, landing on ѐ–џ. For example, Ж (0x416) folds to ж (0x436);
    // lower-case letters and everything else stay.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    return c;
}

// Names of different lengths never match. Nothing is trimmed here, so a name passed with a
// trailing space misses a trimmed stored name.
bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// The first non-blank character decides: ';' makes a comment, '[' a section whose name runs to the
// first ']' (or to the end when there is none), and anything else a key. "  Size = 12 " gives key
// Size with value 12, and "[ Main ]x" gives section Main. A line without = is a key with an empty
// value.
LineInfo Classify(const std::u16string& text) {
    LineInfo info;
    std::u16string t = Trim(text);
    if (t.empty())
        return info;
    if (t[0] == u';') {
        info.kind = LineKind::Comment;
    } else if (t[0] == u'[') {
        info.kind = LineKind::Section;
        size_t close = t.find(u']');
        info.name =
            Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
    } else {
        info.kind = LineKind::Key;
        size_t eq = t.find(u'=');
        info.name = Trim(t.substr(0, eq));
        if (eq != std::u16string::npos)
            info.value = Trim(t.substr(eq + 1));
    }
    return info;
}

// A file name without a folder lives in the Windows directory.
std::u16string IniPath(LPCWSTR file) {
    // A null file name means win.ini. A name containing \, / or : is used as it is; otherwise
    // "app.ini" under a systemRoot of "C:\Windows" becomes "C:\Windows\app.ini".
    std::u16string name = file ? Str(file) : std::u16string(u"win.ini");
    if (name.find_first_of(u"\\/:") != std::u16string::npos)
        return name;
    std::u16string dir = TheWorld().Local().systemRoot;
    if (!dir.empty() && dir.back() != u'\\')
        dir += u'\\';
    return dir + name;
}

// CR LF is one ending, and a lone CR or LF also ends a line. "a\r\n\rb" gives "a" with CR LF, an
// empty line with CR, then "b" with no ending. Text after the last break becomes a line only when
// it is not empty.
std::vector<Line> SplitLines(const std::u16string& text) {
    std::vector<Line> lines;
    Line cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c != u'\r' && c != u'\n') {
            cur.text += c;
            continue;
        }
        cur.end = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? u"\r\n"
                  : c == u'\r'                                              ? u"\r"
                                                                            : u"\n";
        i += cur.end.size() - 1;
        lines.push_back(std::move(cur));
        cur = Line{};
    }
    if (!cur.text.empty())
        lines.push_back(std::move(cur));
    return lines;
}

// False when the file cannot be read (missing, a folder); *error says why.
bool Load(const fs::path& p, IniFile* ini, DWORD* error) {
    // A folder gives ERROR_ACCESS_DENIED. A file that cannot be opened gives ERROR_FILE_NOT_FOUND
    // when its folder exists, else ERROR_PATH_NOT_FOUND; WritePrivateProfileStringW goes on to
    // create the file only in the first case.
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    std::ifstream f(p, std::ios::binary);
    if (!f) {
        *error =
            fs::is_directory(p.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::u16string text;
    // A leading FF FE marks UTF-16LE, read two bytes per character, with an odd last byte dropped.
    // Anything else is converted from the ANSI code page. An empty file loads as no lines and
    // still succeeds.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        ini->unicode = true;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    } else if (!bytes.empty()) {
        int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        text.resize(size_t(n));
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(), n);
    }
    ini->lines = SplitLines(text);
    return true;
}

DWORD ErrnoToError(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

bool Save(const fs::path& p, const IniFile& ini, DWORD* error) {
    std::u16string text;
    for (auto& l : ini.lines)
        text += l.text + l.end;
    std::string bytes;
    if (ini.unicode) {
        // A Unicode file gets its byte-order mark back, with each character written low byte
        // first.
        bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
    } else if (!text.empty()) {
        int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                    nullptr);
        bytes.resize(size_t(n));
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(), n, nullptr,
                            nullptr);
    }
    // A read-only file (its owner may not write it) refuses, even to root.
    std::error_code ec;
    // Checked before opening, because opening with trunc would already empty the file. A missing
    // file passes this check.
    auto perms = fs::status(p, ec).permissions();
    if (!ec && fs::is_regular_file(p, ec) && (perms & fs::perms::owner_write) == fs::perms::none) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    errno = 0;
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) {
        *error = ErrnoToError(errno);
        return false;
    }
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the bytes, so a failure of the write or the flush shows only after close and
    // becomes ERROR_WRITE_FAULT.
    f.close();
    if (!f) {
        *error = ERROR_WRITE_FAULT;
        return false;
    }
    return true;
}

// [first, last) of the first section named `name`: its header and the lines up to the
// next header; first == npos when there is none.
std::pair<size_t, size_t> FindSection(const IniFile& ini, const std::u16string& name,
                                      size_t from = 0) {
    // from lets a caller resume after an erased section. With lines [A], x=1, [B], [a], y=2, the
    // name A gives {0, 2}, and from 2 it gives {3, 5}.
    for (size_t i = from; i < ini.lines.size(); ++i) {
        LineInfo h = Classify(ini.lines[i].text);
        if (h.kind != LineKind::Section || !SameName(h.name, name))
            continue;
        size_t j = i + 1;
        while (j < ini.lines.size() && Classify(ini.lines[j].text).kind != LineKind::Section)
            ++j;
        return {i, j};
    }
    return {std::u16string::npos, std::u16string::npos};
}

// A single string: cut and terminated when it does not fit (the result is then size - 1).
DWORD CopyValue(const std::u16string& s, LPWSTR buf, DWORD size) {
    // size must be at least 1. A value that fits with its terminator is copied whole; "hello" in 4
    // characters becomes "hel", returns 3 and sets ERROR_MORE_DATA.
    if (s.size() < size) {
        CopyOut(s, buf, size);
        return DWORD(s.size());
    }
    std::copy_n(s.begin(), size - 1, buf);
    buf[size - 1] = 0;
    SetLastError(ERROR_MORE_DATA);
    return size - 1;
}

// Names each terminated, the list ended by one more terminator. A list that does not fit
// is cut and double-terminated, and the result is size - 2.
DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR buf, DWORD size) {
    // For "a" and "bc" the list is "a\0bc\0" plus a final terminator, which needs 6 characters and
    // returns 5. With 5 characters it becomes "a\0b\0\0" and returns 3. A size of 1 gets only an
    // empty list.
    std::u16string joined;
    for (auto& n : names)
        joined += n + u'\0';
    if (joined.size() < size) {
        std::copy(joined.begin(), joined.end(), buf);
        buf[joined.size()] = 0;
        return DWORD(joined.size());
    }
    SetLastError(ERROR_MORE_DATA);
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    std::copy_n(joined.begin(), size - 2, buf);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

// The default of a key list still ends as a list when there is room.
DWORD CopyDefault(const std::u16string& def, bool asList, LPWSTR buf, DWORD size) {
    // With a default of "x" and size 3 the buffer ends "x\0\0"; with size 2 the second terminator
    // does not fit.
    DWORD n = CopyValue(def, buf, size);
    if (asList && n + 2 <= size)
        buf[n + 1] = 0;
    return n;
}

std::u16string Unquote(const std::u16string& v) {
    // Strips one pair of matching double or single quotes around the whole value: 'a b' gives a b,
    // while "a b' stays as written.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName,
                                                   LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                                   DWORD nSize, LPCWSTR lpFileName) {
    // A file on another computer answers after its latency, or its timeout.
    Latency latency{PathDelay(Str(lpFileName))};
    auto call = Enter("GetPrivateProfileStringW",
                      {{"section", Utf8(lpAppName)},
                       {"key", Utf8(lpKeyName)},
                       {"default", Utf8(lpDefault)},
                       {"size", Dec(nSize)},
                       {"file", Utf8(lpFileName)}},
                      IsRemotePath(lpFileName));
    Guard g(Mutex());
    // A null buffer or a zero size returns 0 at once and leaves the last error alone.
    if (!lpReturnedString || nSize == 0)
        return 0;
    std::u16string def = TrimRight(Str(lpDefault));
    IniFile ini;
    DWORD error = 0;
    PathTarget t;
    // When the call fails or the file cannot be mapped or read, ini stays empty. Every lookup
    // below then falls to the default, and the last error keeps the failure's cause unless the
    // default has to be cut.
    bool loaded = false;
    if (call.failed)
        error = call.error;
    else if (MapPath(IniPath(lpFileName), TheWorld().Local(), &t, &error))
        loaded = Load(t.hostPath, &ini, &error);

    SetLastError(loaded ? ERROR_SUCCESS : error);
    // With a null section, the result lists the names of all non-empty sections, as written, with
    // duplicates, in file order.
    if (!lpAppName) {
        std::vector<std::u16string> names;
        for (auto& l : ini.lines) {
            LineInfo info = Classify(l.text);
            if (info.kind == LineKind::Section && !info.name.empty())
                names.push_back(info.name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    // Only the first section of a name is searched; keys in a later section of the same name are
    // never seen.
    auto [first, last] = FindSection(ini, Str(lpAppName));
    if (first == std::u16string::npos) {
        if (loaded)
            SetLastError(ERROR_FILE_NOT_FOUND);
        // A missing section returns the default, as a double-terminated list when the key is null
        // too.
        return CopyDefault(def, !lpKeyName, lpReturnedString, nSize);
    }
    if (!lpKeyName) {
        std::vector<std::u16string> names;
        for (size_t i = first + 1; i < last; ++i) {
            LineInfo info = Classify(ini.lines[i].text);
            if (info.kind == LineKind::Key && !info.name.empty())
                names.push_back(info.name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    // The first matching key wins, and its value is trimmed and unquoted before copying.
    for (size_t i = first + 1; i < last; ++i) {
        LineInfo info = Classify(ini.lines[i].text);
        if (info.kind == LineKind::Key && SameName(info.name, lpKeyName))
            return CopyValue(Unquote(info.value), lpReturnedString, nSize);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyValue(def, lpReturnedString, nSize);
}

WIN32SIM_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName,
                                                    LPCWSTR lpString, LPCWSTR lpFileName) {
    Latency latency{PathDelay(Str(lpFileName))};
    auto call = Enter("WritePrivateProfileStringW",
                      {{"section", Utf8(lpAppName)},
                       {"key", Utf8(lpKeyName)},
                       {"value", Utf8(lpString)},
                       {"file", Utf8(lpFileName)}},
                      IsRemotePath(lpFileName));
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    if (!lpAppName) {
        // All three null only flushes the cache, which this implementation does not have;
        // Windows answers FALSE for it as well.
        if (lpKeyName || lpString)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Guard g(Mutex());
    PathTarget t;
    DWORD error = 0;
    if (!MapPath(IniPath(lpFileName), TheWorld().Local(), &t, &error)) {
        SetLastError(error);
        return FALSE;
    }
    IniFile ini;
    // A missing file is not an error here: it starts empty and Save creates it. Any other load
    // failure ends the call.
    bool exists = Load(t.hostPath, &ini, &error);
    if (!exists && error != ERROR_FILE_NOT_FOUND) {
        SetLastError(error);
        return FALSE;
    }
    const std::u16string section = Str(lpAppName);
    auto [first, last] = FindSection(ini, section);
    bool changed = false;
    if (!lpKeyName) {
        // Deletes every section of that name. After an erase the next one can begin at first, so
        // the search resumes there.
        while (first != std::u16string::npos) {
            ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(first),
                            ini.lines.begin() + std::ptrdiff_t(last));
            changed = true;
            std::tie(first, last) = FindSection(ini, section, first);
        }
    } else if (!lpString) {
        if (first != std::u16string::npos) {
            // Walks the first section backwards, so erasing a line keeps the indices still to
            // visit valid. Every matching key in it is removed.
            for (size_t i = last; i-- > first + 1;) {
                LineInfo info = Classify(ini.lines[i].text);
                if (info.kind == LineKind::Key && SameName(info.name, lpKeyName)) {
                    ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(i));
                    changed = true;
                }
            }
        }
    } else {
        const std::u16string value = Str(lpString);
        // Setting a value always rewrites the file, even when the value is unchanged.
        changed = true;
        bool replaced = false;
        if (first != std::u16string::npos) {
            for (size_t i = first + 1; i < last && !replaced; ++i) {
                LineInfo info = Classify(ini.lines[i].text);
                if (info.kind == LineKind::Key && SameName(info.name, lpKeyName)) {
                    // The line is rebuilt as name=value from the stored name, so the spacing
                    // around = is lost but the ending is kept: "  Size = 12" becomes "Size=14".
                    ini.lines[i].text = info.name + u'=' + value;
                    replaced = true;
                }
            }
            if (!replaced) {
                // The new key goes after the section's last non-blank line, so blank lines before
                // the next header stay after it: [A], x=1, blank, [B] becomes [A], x=1, y=2,
                // blank, [B]. The line before it gets CR LF if it had no ending.
                size_t after = last - 1;
                while (after > first && Classify(ini.lines[after].text).kind == LineKind::Blank)
                    --after;
                if (ini.lines[after].end.empty())
                    ini.lines[after].end = u"\r\n";
                ini.lines.insert(ini.lines.begin() + std::ptrdiff_t(after + 1),
                                 Line{Str(lpKeyName) + u'=' + value, u"\r\n"});
            }
        } else {
            // A missing section is appended at the end with its key, both ending in CR LF. A last
            // line without an ending first gets CR LF.
            if (!ini.lines.empty() && ini.lines.back().end.empty())
                ini.lines.back().end = u"\r\n";
            ini.lines.push_back(Line{u'[' + section + u']', u"\r\n"});
            ini.lines.push_back(Line{Str(lpKeyName) + u'=' + value, u"\r\n"});
        }
    }
    // Deleting what is not there leaves the file as it is (and does not create it).
    if (changed && WriteDenied(t)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (changed && !Save(t.hostPath, ini, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // Success clears the last error, also when nothing was changed.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
