// Dialog templates (DLGTEMPLATE and DLGTEMPLATEEX with their items) as the module's
// resources hold them.
#include "dialog_internal.h"

#include <algorithm>

namespace w32s {
namespace {

// Reads little-endian values over the bytes. Reading past the end clears ok for good and yields 0,
// so parsing carries on and ParseTemplate checks ok once at the end.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : m_b(b) {}
    bool ok() const { return m_ok; }
    WORD Word() {
        if (m_pos + 2 > m_b.size()) {
            m_ok = false;
            return 0;
        }
        // Bytes 0x34, 0x12 give 0x1234.
        WORD v = WORD(m_b[m_pos] | m_b[m_pos + 1] << 8);
        m_pos += 2;
        return v;
    }
    DWORD Dword() {
        DWORD lo = Word();
        return lo | DWORD(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    void Skip(size_t n) {
        if (m_pos + n > m_b.size())
            m_ok = false;
        m_pos = std::min(m_pos + n, m_b.size());
    }
    // Aligns from the start of the buffer: position 6 skips 2, and position 8 skips 0.
    void AlignDword() { Skip((4 - m_pos % 4) % 4); }
    std::u16string String() {
        std::u16string s;
        // Stops at a zero word, or at the end of the data with ok cleared.
        for (WORD c = Word(); m_ok && c; c = Word())
            s += char16_t(c);
        return s;
    }
    // sz_Or_Ord: nothing, an ordinal after 0xFFFF, or a terminated string.
    void StringOrOrdinal(std::u16string* s, WORD* ordinal) {
        WORD first = Word();
        *ordinal = 0;
        s->clear();
        if (first == 0xFFFF) {
            *ordinal = Word();
        } else if (first) {
            *s = char16_t(first) + String();
        }
    }

private:
    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
    bool m_ok = true;
};

} // namespace

std::optional<DialogTemplate> ParseTemplate(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    DialogTemplate t;
    WORD version = r.Word();
    WORD signature = r.Word();
    // DLGTEMPLATEEX starts with version 1 and signature 0xFFFF. Otherwise those two words are the
    // style DWORD, low word first.
    bool ex = version == 1 && signature == 0xFFFF;
    WORD count;
    if (ex) {
        r.Dword(); // help id
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        t.style = DWORD(version) | DWORD(signature) << 16;
        t.exStyle = r.Dword();
    }
    count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    std::u16string unused;
    WORD ordinal;
    r.StringOrOrdinal(&unused, &ordinal); // menu
    r.StringOrOrdinal(&unused, &ordinal); // class
    t.title = r.String();
    // The font fields are present only with DS_SETFONT.
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.Word();
        if (ex) {
            r.Word(); // weight
            r.Word(); // italic, charset
        }
        t.face = r.String();
    }
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.AlignDword();
        ItemTemplate it;
        if (ex) {
            r.Dword(); // help id
            it.exStyle = r.Dword();
            it.style = r.Dword();
        } else {
            it.style = r.Dword();
            it.exStyle = r.Dword();
        }
        it.x = r.Short();
        it.y = r.Short();
        it.cx = r.Short();
        it.cy = r.Short();
        // The id is a DWORD in the extended form and a WORD in the classic one.
        it.id = ex ? static_cast<int>(r.Dword()) : r.Word();
        r.StringOrOrdinal(&it.className, &it.classOrdinal);
        WORD titleOrdinal;
        r.StringOrOrdinal(&it.title, &titleOrdinal);
        // A WORD count followed by that many bytes, skipped unread.
        r.Skip(r.Word()); // creation data
        t.items.push_back(std::move(it));
    }
    if (!r.ok())
        return std::nullopt;
    return t;
}

namespace {
struct ClassName {
    WORD ordinal;
    const char16_t* name;
    ControlKind kind;
};
constexpr ClassName kClasses[] = {
    {0x80, u"Button", ControlKind::Button},       {0x81, u"Edit", ControlKind::Edit},
    {0x82, u"Static", ControlKind::Static},       {0x83, u"ListBox", ControlKind::ListBox},
    {0x84, u"ScrollBar", ControlKind::ScrollBar}, {0x85, u"ComboBox", ControlKind::ComboBox}};
} // namespace

// Matches names without regard to case. SysListView32 is accepted here, but ResolveClass does not
// know it and treats it as a custom class.
bool SystemControlClass(const std::u16string& name, std::u16string* canonical, ControlKind* kind) {
    for (auto& c : kClasses)
        if (IEquals(name, c.name)) {
            *canonical = c.name;
            *kind = c.kind;
            return true;
        }
    if (IEquals(name, u"SysListView32")) {
        *canonical = u"SysListView32";
        *kind = ControlKind::ListView;
        return true;
    }
    return false;
}

// A nonzero ordinal is matched by number, otherwise the name is matched without regard to case,
// and the canonical spelling is stored: "button" becomes "Button". An unknown ordinal leaves
// className empty, so the item fails.
bool ResolveClass(const ItemTemplate& it, std::u16string* name, ControlKind* kind) {
    for (auto& c : kClasses)
        if ((it.classOrdinal && it.classOrdinal == c.ordinal) ||
            (!it.classOrdinal && IEquals(it.className, c.name))) {
            *name = c.name;
            *kind = c.kind;
            return true;
        }
    *name = it.className;
    *kind = ControlKind::Custom;
    return !it.className.empty() && IsClassRegistered(it.className);
}

} // namespace w32s
