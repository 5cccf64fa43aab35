// Message tables and FormatMessageW. A message file of the world is a file whose first line
// is the marker below and whose rest is JSON, {"messages": {"0xC0000001": "text"}}, as
// the world's `files` write it; a binary resource file (.res) with an RT_MESSAGETABLE
// resource serves too, as do the resources of a loaded module.
#include "messages_internal.h"
#include "resources.h"
#include "world.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <map>

namespace w32s {
namespace {

// Resource type number for message tables. Only this numeric type is looked up, in both data files
// and loaded modules.
constexpr WORD kRtMessageTable = 11;
// Caps formatted output at 65536 UTF-16 units (128 KB). FormatMessageW fails with ERROR_MORE_DATA
// at or above this length.
constexpr DWORD kMaxMessageChars = 128 * 1024 / sizeof(WCHAR);

// Maps message id to text. Because it is a std::map, an id that appears twice keeps the text
// parsed last.
struct MessageTable {
    std::map<DWORD, std::u16string> messages;
};

// Handle-table object, under Kind::Other, for a LoadLibraryExW data file. FormatMessageW's
// FROM_HMODULE looks it up by handle, and FreeDataFile removes it.
struct DataFileObject : Object {
    std::string name;
    MessageTable table;
    std::string Describe() const override { return "module (data file) " + name; }
};

// Buffer for FORMAT_MESSAGE_ALLOCATE_BUFFER. The caller receives text.data(), and LocalFree finds
// the object by that pointer, so text must not be resized while the handle lives.
struct LocalObject : Object {
    std::u16string text;
    std::string Describe() const override { return "local memory"; }
};

// Reads 32 bits little-endian; callers make sure four bytes are available.
DWORD Get32(const uint8_t* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

// The MESSAGE_RESOURCE_DATA layout: a count of blocks, each a range of ids and the offset
// of its entries; an entry is its length, its flags (1: UTF-16) and the text.
bool ParseMessageTable(const std::vector<uint8_t>& data, MessageTable& out) {
    // The header is a 4-byte block count, followed by 12 bytes per block.
    if (data.size() < 4)
        return false;
    DWORD blocks = Get32(data.data());
    // The count is checked by division so a huge count cannot overflow. For example, 28 bytes
    // allow at most (28-4)/12 = 2 blocks.
    if (blocks > (data.size() - 4) / 12)
        return false;
    for (DWORD b = 0; b < blocks; ++b) {
        const uint8_t* block = data.data() + 4 + 12 * b;
        DWORD low = Get32(block), high = Get32(block + 4), offset = Get32(block + 8);
        // Rejecting high below low lets the loop count up from low to high. The 0xFFFF limit caps
        // a block at 65536 ids.
        if (high < low || high - low > 0xFFFF)
            return false;
        // The loop stops on id == high rather than testing id <= high, so a high of 0xFFFFFFFF
        // cannot wrap id around.
        for (DWORD id = low;; ++id) {
            // The checks are ordered so that data.size() - offset never underflows.
            if (offset > data.size() || data.size() - offset < 4)
                return false;
            const uint8_t* e = data.data() + offset;
            WORD length = WORD(e[0] | e[1] << 8), flags = WORD(e[2] | e[3] << 8);
            // length includes the 4-byte entry header, so requiring at least 4 also guarantees
            // that offset advances on every entry.
            if (length < 4 || length > data.size() - offset)
                return false;
            std::u16string text;
            if (flags & 1) {
                // UTF-16 text is read in two-byte units starting at byte 4; an odd trailing byte
                // is ignored.
                for (size_t i = 4; i + 1 < length; i += 2)
                    text += char16_t(e[i] | e[i + 1] << 8);
            } else {
                // Otherwise each byte is widened, as it is, to one char16_t.
                for (size_t i = 4; i < length; ++i)
                    text += char16_t(e[i]);
            }
            // Trailing zero units are removed, so terminators or padding never reach the formatted
            // output.
            while (!text.empty() && text.back() == 0)
                text.pop_back();
            out.messages[id] = text;
            offset += length;
            if (id == high)
                break;
        }
    }
    return true;
}

bool ParseWorldMessages(const std::string& body, MessageTable& out) {
    // Parsing with exceptions off yields a discarded value on bad JSON, which is rejected below.
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("messages") || !j["messages"].is_object())
        return false;
    for (auto& [key, value] : j["messages"].items()) {
        if (!value.is_string())
            return false;
        // Base 0 lets keys be written as hex with 0x, as octal with a leading 0, or as decimal.
        // For example, "0x10" and "16" name the same id.
        out.messages[DWORD(std::stoul(key, nullptr, 0))] = Utf16(value.get<std::string>());
    }
    return true;
}

// ---- Formatting ----

struct InsertForm {
    // printf flags: '-' left-aligns, '+' and ' ' choose the sign of positive numbers, '0'
    // zero-pads and '#' adds a radix prefix.
    bool left = false, plus = false, space = false, zero = false, alt = false;
    // -1 means not given. -2 comes from a '*' in ParseSpec and is replaced from the argument array
    // before Convert runs.
    int width = -1, precision = -1;
    std::string length; // h, l, ll, I64, I32, w
    char conv = 's';
};

// Width counts prefix and body together, and zero padding goes between them. For example, body
// "2A", prefix "0x", width 8 and '0' give "0x00002A". The '-' flag takes priority over '0'.
std::u16string Pad(std::u16string body, const InsertForm& form, std::u16string prefix = u"") {
    size_t total = body.size() + prefix.size();
    if (form.width > 0 && size_t(form.width) > total) {
        size_t pad = size_t(form.width) - total;
        if (form.left)
            return prefix + body + std::u16string(pad, u' ');
        if (form.zero)
            return prefix + std::u16string(pad, u'0') + body;
        return std::u16string(pad, u' ') + prefix + body;
    }
    return prefix + body;
}

// Builds the digits from least significant upward, inserting each at the front. For example, 255
// in base 16 upper case gives "FF".
std::u16string Number(uint64_t v, int base, bool upper) {
    if (v == 0)
        return u"0";
    std::u16string out;
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (v) {
        out.insert(out.begin(), char16_t(digits[v % base]));
        v /= base;
    }
    return out;
}

std::u16string Convert(const InsertForm& form, DWORD_PTR arg) {
    // Only ll and I64 use all 64 bits of the argument; every other length reads its low 32 bits.
    bool wide64 = form.length == "ll" || form.length == "I64";
    switch (form.conv) {
    case 's':
    case 'S': {
        std::u16string s;
        if (!arg)
            s = u"(null)";
        else if (form.conv == 'S' && form.length != "w") {
            for (auto* p = reinterpret_cast<const unsigned char*>(arg); *p; ++p)
                s += char16_t(*p); // the ANSI code page is 1252; close enough for tests
        } else
            s = reinterpret_cast<const char16_t*>(arg);
        // A precision caps the string's length in UTF-16 units.
        if (form.precision >= 0 && size_t(form.precision) < s.size())
            s.resize(size_t(form.precision));
        return Pad(s, form);
    }
    case 'c':
    case 'C':
        return Pad(std::u16string(1, char16_t(arg)), form);
    case 'd':
    case 'i': {
        // The low 32 bits are read as signed, so 0xFFFFFFFF prints as -1. With h, the value is
        // narrowed further to 16 bits.
        int64_t v = wide64 ? int64_t(arg) : int64_t(int32_t(DWORD(arg)));
        if (form.length == "h")
            v = int16_t(v);
        // The magnitude is formatted and the sign passed as a prefix, so zero padding follows the
        // sign. For example, -42 with "05d" gives "-0042".
        std::u16string body = Number(v < 0 ? uint64_t(-v) : uint64_t(v), 10, false);
        if (form.precision >= 0 && body.size() < size_t(form.precision))
            body.insert(0, size_t(form.precision) - body.size(), u'0');
        std::u16string sign = v < 0 ? u"-" : form.plus ? u"+" : form.space ? u" " : u"";
        return Pad(body, form, sign);
    }
    default: {
        uint64_t v = wide64 ? uint64_t(arg) : uint64_t(DWORD(arg));
        if (form.length == "h")
            v = uint16_t(v);
        // 'o' is octal, 'x', 'X' and 'p' are hex, and anything else, such as 'u', is decimal.
        int base = form.conv == 'o'                                             ? 8
                   : (form.conv == 'x' || form.conv == 'X' || form.conv == 'p') ? 16
                                                                                : 10;
        std::u16string body = Number(v, base, form.conv == 'X' || form.conv == 'p');
        // %p is upper case and zero-filled to two digits per pointer byte, which is 16 digits with
        // 8-byte pointers.
        if (form.conv == 'p')
            body.insert(0, (sizeof(void*) * 2 > body.size() ? sizeof(void*) * 2 - body.size() : 0),
                        u'0');
        if (form.precision >= 0 && body.size() < size_t(form.precision))
            body.insert(0, size_t(form.precision) - body.size(), u'0');
        std::u16string prefix;
        // The '#' prefix is added only to nonzero hex values; octal always gets a leading "0".
        if (form.alt && v && base == 16)
            prefix = form.conv == 'X' ? u"0X" : u"0x";
        if (form.alt && base == 8)
            prefix = u"0";
        return Pad(body, form, prefix);
    }
    }
}

// Parses "!format!" after an insert number; the format is printf's, with * taking its
// value from the next argument.
bool ParseSpec(const std::u16string& f, InsertForm& form) {
    // Reads flags, then width, precision, length and a final conversion character, in that order.
    size_t i = 0;
    for (; i < f.size(); ++i) {
        char16_t c = f[i];
        if (c == u'-')
            form.left = true;
        else if (c == u'+')
            form.plus = true;
        else if (c == u' ')
            form.space = true;
        else if (c == u'0')
            form.zero = true;
        else if (c == u'#')
            form.alt = true;
        else
            break;
    }
    // A '*' stores -2. Digits store their value. When neither is present, out keeps its prior
    // value.
    auto number = [&](int& out) {
        if (i < f.size() && f[i] == u'*') {
            out = -2;
            ++i;
            return;
        }
        if (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
            out = 0;
            while (i < f.size() && f[i] >= u'0' && f[i] <= u'9')
                out = out * 10 + (f[i++] - u'0');
        }
    };
    number(form.width);
    if (i < f.size() && f[i] == u'.') {
        ++i;
        // A '.' with no digits after it sets precision 0, as in printf.
        form.precision = 0;
        number(form.precision);
    }
    // Longer lengths are tried first. For "lld", trying "l" first would leave "ld", and the
    // one-character check below would then reject the spec.
    for (const char* len : {"I64", "I32", "ll", "h", "l", "w"}) {
        size_t n = std::strlen(len);
        if (f.size() >= i + n && std::equal(len, len + n, f.begin() + std::ptrdiff_t(i))) {
            form.length = len;
            i += n;
            break;
        }
    }
    // Exactly one character must remain for the conversion. For example, "08lx" gives flags '0',
    // width 8, length l and conversion x.
    if (i + 1 != f.size())
        return false;
    form.conv = char(f[i]);
    return std::strchr("sScCdiuxXop", form.conv) != nullptr;
}

} // namespace

// Copies text to out, expanding %1 to %99 inserts and escape pairs. Returns false on an
// unterminated !format!, a bad spec, or inserts with no arguments when inserts are not being
// ignored.
bool FormatMessageText(const std::u16string& text, bool ignoreInserts, const DWORD_PTR* args,
                       std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        // A lone % at the very end is dropped.
        if (++i >= text.size())
            break; // a lone % at the end
        c = text[i];
        if (c >= u'1' && c <= u'9') {
            // start marks the '%', so that an ignored insert is copied through unchanged.
            size_t start = i - 1;
            unsigned n = c - u'0';
            // Insert numbers are one or two digits. For example, "%123" is insert 12 followed by
            // the literal text "3".
            if (i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9')
                n = n * 10 + (text[++i] - u'0');
            std::u16string format = u"s";
            if (i + 1 < text.size() && text[i + 1] == u'!') {
                // An unterminated format fails the whole message rather than being taken as text.
                size_t close = text.find(u'!', i + 2);
                if (close == std::u16string::npos)
                    return false;
                format = text.substr(i + 2, close - i - 2);
                i = close;
            }
            if (ignoreInserts) {
                // With inserts ignored, "%1!d!" stays "%1!d!" in the output.
                out += text.substr(start, i - start + 1);
                continue;
            }
            if (!args)
                return false;
            InsertForm form;
            if (!ParseSpec(format, form))
                return false;
            // Inserts count from 1, so %n reads args[n-1]. Each '*' takes the next slot, width
            // before precision, and the value comes after them. For example, "%2!*.*d!" with {x,
            // 8, 3, 42} gives "     042".
            unsigned next = n - 1;
            if (form.width == -2)
                form.width = int(args[next++]);
            if (form.precision == -2)
                form.precision = int(args[next++]);
            out += Convert(form, args[next]);
            continue;
        }
        switch (c) {
        case u'0':
            return true; // the message ends here, without a line break
        case u'n':
            // %n becomes CR LF.
            out += u"\r\n";
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        default: // %%, %space, %., %! and anything else: the character itself
            out += c;
        }
    }
    return true;
}

// Returns true only when module is a data-file handle and it was removed. Any other handle is left
// for FreeLibrary's module lookup.
bool FreeDataFile(HMODULE module) {
    Guard g(Mutex());
    return Handle<DataFileObject>(module, Kind::Other) && RemoveHandle(module, Kind::Other);
}

// Fixed texts for a few codes. Null means unknown, and FORMAT_MESSAGE_FROM_SYSTEM then fails with
// ERROR_MR_MID_NOT_FOUND.
const char16_t* SystemMessage(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return u"The operation completed successfully.\r\n";
    case ERROR_FILE_NOT_FOUND:
        return u"The system cannot find the file specified.\r\n";
    case ERROR_ACCESS_DENIED:
        return u"Access is denied.\r\n";
    case ERROR_BAD_NETPATH:
        return u"The network path was not found.\r\n";
    case RPC_S_SERVER_UNAVAILABLE:
        return u"The RPC server is unavailable.\r\n";
    default:
        return nullptr;
    }
}

} // namespace w32s

using namespace w32s;

WIN32SIM_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    auto call = Enter("LoadLibraryExW", {{"file", Utf8(lpLibFileName)}, {"flags", Hex(dwFlags)}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    // Only data files: win32sim runs no foreign code.
    if (hFile || !(dwFlags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                              LOAD_LIBRARY_AS_IMAGE_RESOURCE))) {
        // A file handle argument is refused, as is a call without one of the data or
        // image-resource flags.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The lock is held for the whole load, including reading the file.
    Guard g(Mutex());
    PathTarget t;
    DWORD error = ERROR_SUCCESS;
    if (!lpLibFileName || !MapPath(lpLibFileName, TheWorld().Local(), &t, &error)) {
        // A null name gives ERROR_INVALID_PARAMETER; otherwise MapPath's own error is reported.
        SetLastError(lpLibFileName ? error : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::error_code ec;
    if (fs::is_directory(t.hostPath, ec)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::ifstream in(t.hostPath, std::ios::binary);
    if (!in) {
        // An unopenable file gives ERROR_MOD_NOT_FOUND when its parent directory exists, and
        // ERROR_PATH_NOT_FOUND otherwise.
        SetLastError(fs::is_directory(t.hostPath.parent_path(), ec) ? ERROR_MOD_NOT_FOUND
                                                                    : ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto obj = std::make_shared<DataFileObject>();
    obj->name = Utf8(lpLibFileName);
    const std::string marker = kMessageFileMarker;
    bool ok = false;
    // A byte prefix equal to kMessageFileMarker selects the JSON form. Any line break left after
    // the marker is just whitespace to the JSON parser.
    if (bytes.size() >= marker.size() && std::equal(marker.begin(), marker.end(), bytes.begin())) {
        ok = ParseWorldMessages(
            std::string(bytes.begin() + std::ptrdiff_t(marker.size()), bytes.end()), obj->table);
    } else if (auto entries = ParseResourceFile(bytes)) {
        ok = true;
        for (const auto& e : *entries)
            if (e.typeId == kRtMessageTable && e.typeName.empty()) {
                std::vector<uint8_t> data(bytes.begin() + std::ptrdiff_t(e.offset),
                                          bytes.begin() + std::ptrdiff_t(e.offset + e.size));
                ok = ParseMessageTable(data, obj->table);
                break;
            }
    }
    if (!ok) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // The handle-table handle doubles as the HMODULE, which FormatMessageW and FreeLibrary
    // recognise.
    return static_cast<HMODULE>(AddHandle(Kind::Other, obj));
}

WIN32SIM_API DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                         DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                                         va_list* Arguments) {
    auto call = Enter("FormatMessageW", {{"flags", Hex(dwFlags)},
                                         {"source", Ptr(lpSource)},
                                         {"id", Hex(dwMessageId)},
                                         {"language", Hex(dwLanguageId)},
                                         {"size", Dec(nSize)}});
    // Sets the last error and returns 0, meaning no characters were written.
    auto fail = [](DWORD error) {
        SetLastError(error);
        return DWORD(0);
    };
    if (call.failed)
        return fail(call.error);
    if (!lpBuffer)
        return fail(ERROR_INVALID_PARAMETER);
    std::u16string text;
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        // FROM_STRING cannot be combined with the module or system sources.
        if (!lpSource || (dwFlags & (FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM)))
            return fail(ERROR_INVALID_PARAMETER);
        text = static_cast<LPCWSTR>(lpSource);
    } else {
        bool found = false;
        if (dwFlags & FORMAT_MESSAGE_FROM_HMODULE) {
            Guard g(Mutex());
            // For a data-file handle, a missing id is final, even when FROM_SYSTEM is also set.
            if (auto file = Handle<DataFileObject>(lpSource, Kind::Other)) {
                auto it = file->table.messages.find(dwMessageId);
                if (it == file->table.messages.end())
                    return fail(ERROR_MR_MID_NOT_FOUND);
                text = it->second;
                found = true;
            } else {
                // Any other handle is taken as a loaded module, and its message-table resource
                // number 1 is searched.
                auto data = FindResourceData(static_cast<HINSTANCE>(const_cast<void*>(lpSource)),
                                             kRtMessageTable, WORD(1));
                MessageTable table;
                if (data && ParseMessageTable(*data, table)) {
                    auto it = table.messages.find(dwMessageId);
                    if (it != table.messages.end()) {
                        text = it->second;
                        found = true;
                    }
                } else if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) {
                    return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
                }
            }
        }
        if (!found && (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) {
            if (const char16_t* s = SystemMessage(dwMessageId)) {
                text = s;
                found = true;
            }
        }
        // With no source flag at all, the error is ERROR_INVALID_PARAMETER rather than a missing
        // message.
        if (!found)
            return fail(dwFlags & (FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM)
                            ? ERROR_MR_MID_NOT_FOUND
                            : ERROR_INVALID_PARAMETER);
    }
    // Insert values: an array of DWORD_PTR, or a va_list read as one.
    std::vector<DWORD_PTR> fromList;
    const DWORD_PTR* args = nullptr;
    bool ignore = dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS;
    if (!ignore && Arguments) {
        // With ARGUMENT_ARRAY, the Arguments pointer itself is the DWORD_PTR array.
        if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY)
            args = reinterpret_cast<const DWORD_PTR*>(Arguments);
        else {
            va_list copy;
            va_copy(copy, *Arguments);
            // 99 slots match the highest insert number. Reading from a copy leaves the caller's
            // va_list unconsumed.
            for (int i = 0; i < 99; ++i)
                fromList.push_back(va_arg(copy, DWORD_PTR));
            va_end(copy);
            args = fromList.data();
        }
    }
    std::u16string out;
    if (!FormatMessageText(text, ignore, args, out))
        return fail(ERROR_INVALID_PARAMETER);
    // The length check runs before either output path, so an allocated buffer is capped as well.
    if (out.size() >= kMaxMessageChars)
        return fail(ERROR_MORE_DATA);
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto mem = std::make_shared<LocalObject>();
        mem->text = out;
        // Here nSize is a minimum size in characters. The extra units are zero, which gives the
        // terminator. For example, a 10-character message with nSize 64 gets 64 units.
        mem->text.resize(std::max<size_t>(out.size() + 1, nSize));
        Guard g(Mutex());
        AddHandle(Kind::Other, mem);
        *reinterpret_cast<LPWSTR*>(lpBuffer) = mem->text.data();
        return DWORD(out.size());
    }
    // The terminator needs room, so a 5-character message needs nSize of at least 6.
    if (out.size() + 1 > nSize)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(out.begin(), out.end(), lpBuffer);
    lpBuffer[out.size()] = 0;
    return DWORD(out.size());
}

// Memory of FormatMessageW's FORMAT_MESSAGE_ALLOCATE_BUFFER: its handle is the text.
WIN32SIM_API HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    // Searches the Kind::Other handles for the LocalObject whose text pointer equals hMem. Success
    // returns null, an unknown pointer returns hMem with ERROR_INVALID_HANDLE, and null returns
    // null with no error.
    Enter("LocalFree", {{"memory", Ptr(hMem)}});
    if (!hMem)
        return nullptr;
    Guard g(Mutex());
    for (auto& [h, obj] : HandlesOf(Kind::Other)) {
        auto mem = std::dynamic_pointer_cast<LocalObject>(obj);
        if (mem && mem->text.data() == hMem) {
            RemoveHandle(h, Kind::Other);
            return nullptr;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
}

// hProcess is only logged; the answer comes from the world's wow64 setting.
WIN32SIM_API BOOL WINAPI IsWow64Process(HANDLE hProcess, BOOL* Wow64Process) {
    Enter("IsWow64Process", {{"process", Ptr(hProcess)}});
    if (!Wow64Process) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Guard g(Mutex());
    *Wow64Process = TheWorld().wow64 ? TRUE : FALSE;
    return TRUE;
}
