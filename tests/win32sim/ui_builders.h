// Dialog templates, pictures and resource files built in memory for the user-interface
// tests, in the binary forms that windres writes.
#pragma once
#include <win32sim/windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

class Bytes {
public:
    std::vector<uint8_t> b;
    void Word(uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void Text(const std::u16string& s) {
        for (char16_t c : s)
            Word(c);
        Word(0);
    }
    void Align4() {
        while (b.size() % 4)
            b.push_back(0);
    }
    void Append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

struct Item {
    WORD cls; // 0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox
    int id;
    DWORD style; // WS_CHILD | WS_VISIBLE are added
    std::u16string text;
    short x, y, cx, cy;
};

// A dialog with the font "MS Sans Serif" 8, as DLGTEMPLATEEX or as DLGTEMPLATE.
inline std::vector<uint8_t> DialogTemplate(bool ex, const std::u16string& title, short cx, short cy,
                                           const std::vector<Item>& items) {
    const DWORD style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Bytes t;
    if (ex) {
        t.Word(1);
        t.Word(0xFFFF);
        t.Dword(0); // help id
        t.Dword(0); // extended style
        t.Dword(style);
    } else {
        t.Dword(style);
        t.Dword(0);
    }
    t.Word(WORD(items.size()));
    for (short v : {short(0), short(0), cx, cy})
        t.Word(WORD(v));
    t.Word(0); // no menu
    t.Word(0); // the dialog class
    t.Text(title);
    t.Word(8);
    if (ex) {
        t.Word(FW_NORMAL);
        t.Word(0x0100); // not italic, DEFAULT_CHARSET
    }
    t.Text(u"MS Sans Serif");
    for (auto& it : items) {
        t.Align4();
        DWORD s = it.style | WS_CHILD | WS_VISIBLE;
        if (ex) {
            t.Dword(0);
            t.Dword(0);
            t.Dword(s);
        } else {
            t.Dword(s);
            t.Dword(0);
        }
        for (short v : {it.x, it.y, it.cx, it.cy})
            t.Word(WORD(v));
        if (ex)
            t.Dword(DWORD(it.id));
        else
            t.Word(WORD(it.id));
        t.Word(0xFFFF);
        t.Word(it.cls);
        t.Text(it.text);
        t.Word(0); // no creation data
    }
    return t.b;
}

// A DIB as a BITMAP or ICON resource holds it (the pixels are left out: only the header
// is read).
inline std::vector<uint8_t> DibHeader(int width, int height, int bits) {
    Bytes d;
    d.Dword(40);
    d.Dword(uint32_t(width));
    d.Dword(uint32_t(height));
    d.Word(1);
    d.Word(uint32_t(bits));
    for (int i = 0; i < 6; ++i)
        d.Dword(0);
    return d.b;
}

// An icon group with one image, resource `imageId`.
inline std::vector<uint8_t> IconGroup(int size, int bits, WORD imageId) {
    Bytes g;
    g.Word(0);
    g.Word(1);
    g.Word(1);
    g.b.push_back(uint8_t(size));
    g.b.push_back(uint8_t(size));
    g.Word(0);
    g.Word(1);
    g.Word(uint32_t(bits));
    g.Dword(40);
    g.Word(imageId);
    return g.b;
}

struct Resource {
    WORD type;
    WORD id;
    std::vector<uint8_t> data;
};

// A 32-bit .res: the empty opening entry, then each resource.
inline std::vector<uint8_t> ResourceFile(const std::vector<Resource>& resources) {
    Bytes r;
    auto entry = [&](uint32_t size, WORD type, WORD id) {
        r.Dword(size);
        r.Dword(32); // header size
        r.Word(0xFFFF);
        r.Word(type);
        r.Word(0xFFFF);
        r.Word(id);
        r.Dword(0);     // data version
        r.Word(0x1030); // memory flags
        r.Word(0x0409); // language
        r.Dword(0);     // version
        r.Dword(0);     // characteristics
    };
    entry(0, 0, 0);
    for (auto& res : resources) {
        entry(uint32_t(res.data.size()), res.type, res.id);
        r.Append(res.data);
        r.Align4();
    }
    return r.b;
}

} // namespace uitest
