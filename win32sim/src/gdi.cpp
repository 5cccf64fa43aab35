// Drawing: device contexts and the fonts, brushes, pens and bitmaps selected into them.
// What is drawn on a dialog goes into its display list; a memory DC draws nowhere.
#include "dialog.h"
#include "resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace w32s {
namespace {

// Formats a COLORREF as "#rrggbb". COLORREF keeps red in the low byte, so the bytes are read from
// low to high: RGB(255,128,0) is 0x0080FF and prints as "#ff8000". The buffer of 8 holds '#', six
// hex digits and the terminator.
std::string Colour(COLORREF c) {
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return b;
}

// One object type for fonts, brushes, pens and bitmaps. Only the fields that match `type` are
// used: `font` for fonts, `color` and `null` for brushes and pens, and none for bitmaps.
struct GdiObject : Object {
    enum class Type { Font, Brush, Pen, Bitmap } type;
    FontInfo font{};
    COLORREF color = 0;
    bool null = false; // the null brush or pen
    GdiObject(Type t) : type(t) {}
    std::string Describe() const override {
        switch (type) {
        case Type::Font:
            return "font " + Utf8(font.face) + " " + Dec(font.height);
        case Type::Brush:
            return "brush " + Colour(color);
        case Type::Pen:
            return "pen " + Colour(color);
        default:
            return "bitmap";
        }
    }
};

// The handles selected into a DC, one slot per kind, plus the text state that DrawTextW copies
// into each text op. `hwnd` is the window that drawing goes to; a memory DC leaves it null, and
// GetDC(nullptr) also gives a null hwnd.
struct DcObject : Object {
    enum class Type { Window, Paint, Memory } type;
    HWND hwnd = nullptr;
    HGDIOBJ font, brush, pen, bitmap;
    COLORREF textColor = 0;
    int bkMode = OPAQUE;
    explicit DcObject(Type t);
    std::string Describe() const override {
        return type == Type::Paint ? "paint dc" : type == Type::Memory ? "memory dc" : "dc";
    }
};

// Stock objects live outside the handle table: they are never leaked nor freed.
constexpr uintptr_t kStockBase = 0x00F70000;
// Indices 0 to 21. Slot 21 holds the memory DC's default bitmap, which GetStockObject refuses to
// return.
constexpr int kStockCount = 22;
constexpr int kDefaultBitmap = 21;
// Stock handles are spaced 4 apart from kStockBase, so index 2 gives 0x00F70008. IsStock reverses
// this mapping.
HGDIOBJ StockHandle(int i) {
    return reinterpret_cast<HGDIOBJ>(kStockBase + uintptr_t(i) * 4);
}
// Built once, on the first call, as a function-local static. Slots that nothing fills stay null,
// and IsStock and GetStockObject treat a null slot as no object.
const std::vector<std::shared_ptr<GdiObject>>& Stock() {
    static const auto objects = [] {
        using T = GdiObject::Type;
        // Sized to kStockCount up front so that unfilled indices remain nullptr.
        std::vector<std::shared_ptr<GdiObject>> v(kStockCount);
        auto brush = [&](int i, COLORREF c, bool null = false) {
            v[i] = std::make_shared<GdiObject>(T::Brush);
            v[i]->color = c;
            v[i]->null = null;
        };
        auto pen = [&](int i, COLORREF c, bool null = false) {
            v[i] = std::make_shared<GdiObject>(T::Pen);
            v[i]->color = c;
            v[i]->null = null;
        };
        auto font = [&](int i, FontInfo f) {
            v[i] = std::make_shared<GdiObject>(T::Font);
            v[i]->font = f;
        };
        brush(WHITE_BRUSH, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, RGB(192, 192, 192));
        brush(GRAY_BRUSH, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, RGB(64, 64, 64));
        brush(BLACK_BRUSH, RGB(0, 0, 0));
        brush(NULL_BRUSH, 0, true);
        pen(WHITE_PEN, RGB(255, 255, 255));
        pen(BLACK_PEN, RGB(0, 0, 0));
        pen(NULL_PEN, 0, true);
        // FontInfo fields are given in the order height, weight, face, quality, pitchAndFamily,
        // charset, the same order CreateFontIndirectW uses when it builds one from a LOGFONTW.
        font(10, {12, FW_NORMAL, u"Terminal", 0, 0x31, 255});
        font(11, {12, FW_NORMAL, u"Courier", 0, 0x31, ANSI_CHARSET});
        font(12, {12, FW_NORMAL, u"MS Sans Serif", 0, 0x22, ANSI_CHARSET});
        font(SYSTEM_FONT, {16, FW_BOLD, u"System", 0, 0x22, ANSI_CHARSET});
        font(14, {16, FW_BOLD, u"System", 0, 0x22, ANSI_CHARSET});
        font(16, {15, FW_NORMAL, u"Fixedsys", 0, 0x31, ANSI_CHARSET});
        // The negative height is kept as given. FontPixelHeight takes its absolute value, so this
        // font lays out at 11 pixels.
        font(DEFAULT_GUI_FONT, {-11, FW_NORMAL, u"MS Shell Dlg", 0, 0, DEFAULT_CHARSET});
        brush(18, RGB(255, 255, 255)); // DC_BRUSH
        pen(19, RGB(0, 0, 0));         // DC_PEN
        // A bitmap object with no image behind it. GetObjectW reports it as 1x1, and BitBlt from
        // it records resource id 0.
        v[kDefaultBitmap] = std::make_shared<GdiObject>(T::Bitmap);
        return v;
    }();
    return objects;
}

// Every new DC starts with the system font, the white brush and the black pen. Only a memory DC
// gets a bitmap, and SelectObject accepts bitmaps only for memory DCs.
DcObject::DcObject(Type t)
    : type(t), font(StockHandle(SYSTEM_FONT)), brush(StockHandle(WHITE_BRUSH)),
      pen(StockHandle(BLACK_PEN)),
      bitmap(t == Type::Memory ? StockHandle(kDefaultBitmap) : nullptr) {}

// Accepts only exact multiples of 4 inside the stock range whose slot is filled. Base+2 is
// rejected, while base+84 (slot 21, the default bitmap) is accepted, so DeleteObject on it returns
// TRUE.
bool IsStock(HGDIOBJ h) {
    auto v = reinterpret_cast<uintptr_t>(h);
    return v >= kStockBase && v < kStockBase + kStockCount * 4 && (v - kStockBase) % 4 == 0 &&
           Stock()[(v - kStockBase) / 4];
}
// A stock object, or a font, brush or pen made here.
std::shared_ptr<GdiObject> GdiOf(HGDIOBJ h) {
    // Stock handles resolve straight from the stock table, without the handle table.
    if (IsStock(h))
        return Stock()[(reinterpret_cast<uintptr_t>(h) - kStockBase) / 4];
    return Handle<GdiObject>(h, Kind::Gdi);
}
// A bitmap of LoadImageW, shared ones included.
std::shared_ptr<ImageObject> BitmapOf(HGDIOBJ h) {
    // FindImage is consulted only for non-null handles. Icons are filtered out, so only bitmaps
    // come back.
    auto image = h ? FindImage(h) : nullptr;
    return image && !image->icon ? image : nullptr;
}
// DCs are registered under the same Kind::Gdi as fonts, brushes and pens.
std::shared_ptr<DcObject> DcOf(HDC h) {
    return Handle<DcObject>(h, Kind::Gdi);
}

// Falls back to the stock system font when the selected font handle no longer resolves.
FontInfo FontOf(const DcObject& dc) {
    auto f = GdiOf(dc.font);
    return f ? f->font : Stock()[SYSTEM_FONT]->font;
}

// Adds `op` to the display of the window that `hdc` draws on. False for no DC.
bool Draw(HDC hdc, const DrawOp& op) {
    // The lock is held only while the DC is looked up. AppendDrawOp runs after the guard is
    // released, and `target` may be null for a DC from GetDC(nullptr).
    HWND target;
    {
        Guard g(Mutex());
        auto dc = DcOf(hdc);
        if (!dc)
            return false;
        // A memory DC reports success but records nothing.
        if (dc->type == DcObject::Type::Memory)
            return true;
        target = dc->hwnd;
    }
    AppendDrawOp(target, op);
    return true;
}

// Prints {1,2,30,40} as "(1,2)-(30,40)".
std::string RectText(const RECT& r) {
    return "(" + Dec(r.left) + "," + Dec(r.top) + ")-(" + Dec(r.right) + "," + Dec(r.bottom) + ")";
}

// Removes mnemonic prefixes: each '&' is dropped and the next character is kept literally. So
// "&File" becomes "File", "a&&b" becomes "a&b", and a lone trailing '&' is dropped.
std::u16string Displayed(const std::u16string& s, UINT format) {
    if (format & DT_NOPREFIX)
        return s;
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size())
            ++i;
        else if (s[i] == u'&')
            continue;
        out += s[i];
    }
    return out;
}

} // namespace

// The sign of the height is ignored, and a height of 0 is treated as 16 pixels.
int FontPixelHeight(const FontInfo& font) {
    return font.height ? std::abs(font.height) : 16;
}

// A fixed-width approximation: every character is half the font height wide (at least 1), and
// every line is the height plus 2. For fontHeight 16, cw is 8 and lh is 18.
TextLayout LayoutText(const std::u16string& raw, const RECT& rect, UINT format, int fontHeight) {
    const int cw = std::max(1, fontHeight / 2), lh = fontHeight + 2;
    const int width = rect.right - rect.left;
    std::u16string text = Displayed(raw, format);
    std::vector<std::u16string> paragraphs;
    // A single-line layout keeps '\n' as a character. Otherwise the text splits on '\n' and each
    // piece loses its '\r', so "a\r\nb" gives "a" and "b".
    if (format & DT_SINGLELINE) {
        paragraphs.push_back(text);
    } else {
        size_t i = 0;
        for (size_t e; (e = text.find(u'\n', i)) != std::u16string::npos; i = e + 1)
            paragraphs.push_back(text.substr(i, e - i));
        paragraphs.push_back(text.substr(i));
        for (auto& p : paragraphs)
            std::erase(p, u'\r');
    }
    TextLayout out;
    std::vector<std::u16string> lines;
    for (auto& p : paragraphs) {
        // Without word breaking, each paragraph is one line whatever the width.
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
            lines.push_back(p);
            continue;
        }
        std::u16string line;
        size_t i = 0;
        // Splits on single spaces. A word joins the current line unless the line plus a space plus
        // the word would exceed the width. With width 40 and cw 8, "ab cd ef" gives "ab cd"
        // (5*8=40, not over) and then "ef" (8*8=64 > 40). A word wider than the rect stays whole
        // on its own line. Double spaces yield empty words, which still add a space.
        do {
            size_t e = p.find(u' ', i);
            if (e == std::u16string::npos)
                e = p.size();
            std::u16string word = p.substr(i, e - i);
            if (!line.empty() && int(line.size() + 1 + word.size()) * cw > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? u"" : u" ") + word;
            i = e + 1;
        } while (i <= p.size());
        lines.push_back(line);
    }
    // Vertical alignment applies only to single-line text; multi-line text always starts at
    // rect.top.
    int y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect.top + (rect.bottom - rect.top - lh) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - lh;
    }
    for (auto& l : lines) {
        int w = int(l.size()) * cw;
        // A line wider than the rect gets an x left of rect.left when centred or right-aligned.
        int x = (format & DT_CENTER)  ? rect.left + (width - w) / 2
                : (format & DT_RIGHT) ? rect.right - w
                                      : rect.left;
        out.lines.push_back(TextLine{l, x, y, w});
        out.width = std::max(out.width, w);
        y += lh;
    }
    // The height counts every line, empty ones included.
    out.height = int(lines.size()) * lh;
    return out;
}

// Registers a temporary paint DC so StartPaint can draw through it, then drops the handle once
// painting returns.
void PaintByDefault(HWND h) {
    auto dc = std::make_shared<DcObject>(DcObject::Type::Paint);
    dc->hwnd = h;
    HDC hdc = static_cast<HDC>(AddHandle(Kind::Gdi, dc));
    StartPaint(h, hdc);
    RemoveHandle(hdc, Kind::Gdi);
}

// Fields other than type, rect and color keep their DrawOp defaults.
DrawOp MakeOp(DrawOp::Type type, const RECT& rect, COLORREF color) {
    DrawOp op;
    op.type = type;
    op.rect = rect;
    op.color = color;
    return op;
}

// Produces a one-line text for each op type. Bitmap and icon ops print their resource id, origin
// and size; a type not handled gives an empty string.
std::string DescribeDrawOp(const DrawOp& op) {
    switch (op.type) {
    case DrawOp::Type::Fill:
        return "fill " + RectText(op.rect) + " " + Colour(op.color);
    case DrawOp::Type::Rectangle:
        return "rectangle " + RectText(op.rect) + " pen " + Colour(op.penColor) + " brush " +
               (op.hollow ? std::string("none") : Colour(op.color));
    case DrawOp::Type::Text:
        return "text \"" + Utf8(op.text) + "\" " + RectText(op.rect) + " format " + Hex(op.format) +
               " font \"" + Utf8(op.font.face) + "\" " + Dec(op.font.height) + " w" +
               Dec(op.font.weight) + " color " + Colour(op.color) +
               (op.bkMode == TRANSPARENT ? " transparent" : " opaque");
    case DrawOp::Type::Bitmap:
    case DrawOp::Type::Icon:
        return std::string(op.type == DrawOp::Type::Bitmap ? "bitmap " : "icon ") +
               Dec(op.resourceId) + " (" + Dec(op.rect.left) + "," + Dec(op.rect.top) + ") " +
               Dec(op.rect.right - op.rect.left) + "x" + Dec(op.rect.bottom - op.rect.top);
    }
    return {};
}

} // namespace w32s

using namespace w32s;

// ---- Device contexts ------------------------------------------------------------------

WIN32SIM_API HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* ps) {
    // When Enter reports a failure, its error is used. Otherwise a missing window or a null `ps`
    // both give ERROR_INVALID_WINDOW_HANDLE.
    auto call = Enter("BeginPaint", {{"hwnd", Ptr(hWnd)}});
    auto w = AnyWindow(hWnd);
    if (call.failed || !w || !ps) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<DcObject>(DcObject::Type::Paint);
    dc->hwnd = hWnd;
    HDC hdc = static_cast<HDC>(AddHandle(Kind::Gdi, dc));
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    {
        Guard g(Mutex());
        auto d = DialogOf(hWnd);
        // rcPaint is always the whole client area: the dialog's client rect, or else the window's
        // size placed at the origin.
        ps->rcPaint = d ? d->Client()
                        : RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    }
    ps->fErase = StartPaint(hWnd, hdc);
    return hdc;
}

// Always returns TRUE. The DC is released only if it is a paint DC for this same window; a
// mismatched `ps` leaves the handle registered.
WIN32SIM_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
    Enter("EndPaint", {{"hwnd", Ptr(hWnd)}});
    if (!ps)
        return TRUE;
    auto dc = DcOf(ps->hdc);
    if (dc && dc->type == DcObject::Type::Paint && dc->hwnd == hWnd)
        RemoveHandle(ps->hdc, Kind::Gdi);
    return TRUE;
}

WIN32SIM_API HDC WINAPI GetDC(HWND hWnd) {
    auto call = Enter("GetDC", {{"hwnd", Ptr(hWnd)}});
    // A null hWnd is accepted and yields a DC whose hwnd is null.
    if (call.failed || (hWnd && !AnyWindow(hWnd))) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<DcObject>(DcObject::Type::Window);
    dc->hwnd = hWnd;
    return static_cast<HDC>(AddHandle(Kind::Gdi, dc));
}

// Only DCs from GetDC are released; paint and memory DCs return 0. hWnd is logged but not compared
// with the DC's window.
WIN32SIM_API int WINAPI ReleaseDC(HWND hWnd, HDC hdc) {
    Enter("ReleaseDC", {{"hwnd", Ptr(hWnd)}, {"hdc", Ptr(hdc)}});
    auto dc = DcOf(hdc);
    if (!dc || dc->type != DcObject::Type::Window)
        return 0;
    return RemoveHandle(hdc, Kind::Gdi) ? 1 : 0;
}

WIN32SIM_API HDC WINAPI CreateCompatibleDC(HDC hdc) {
    auto call = Enter("CreateCompatibleDC", {{"hdc", Ptr(hdc)}});
    // A null hdc is allowed. A given hdc is only checked to exist; nothing is copied from it.
    if (call.failed || (hdc && !DcOf(hdc))) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<HDC>(
        AddHandle(Kind::Gdi, std::make_shared<DcObject>(DcObject::Type::Memory)));
}

WIN32SIM_API BOOL WINAPI DeleteDC(HDC hdc) {
    Enter("DeleteDC", {{"hdc", Ptr(hdc)}});
    auto dc = DcOf(hdc);
    // A handle that is not a DC here may still be a printer DC, which DeletePrinterDc removes.
    if (!dc && DeletePrinterDc(hdc))
        return TRUE;
    // Window and paint DCs must go through ReleaseDC or EndPaint.
    if (!dc || dc->type != DcObject::Type::Memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return RemoveHandle(hdc, Kind::Gdi) ? TRUE : FALSE;
}

// ---- Objects --------------------------------------------------------------------------

WIN32SIM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    // Enter runs before the lock is taken, and the lock is then held for the rest of the call.
    auto call = Enter("SelectObject", {{"hdc", Ptr(hdc)}, {"object", Ptr(h)}});
    Guard g(Mutex());
    auto dc = DcOf(hdc);
    if (call.failed || !dc) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ* slot = nullptr;
    // Fonts, brushes, pens and the stock bitmap resolve through GdiOf first; LoadImageW bitmaps
    // are tried second.
    if (auto o = GdiOf(h)) {
        switch (o->type) {
        case GdiObject::Type::Font:
            slot = &dc->font;
            break;
        case GdiObject::Type::Brush:
            slot = &dc->brush;
            break;
        case GdiObject::Type::Pen:
            slot = &dc->pen;
            break;
        case GdiObject::Type::Bitmap:
            slot = &dc->bitmap;
            break;
        }
    } else if (BitmapOf(h)) {
        slot = &dc->bitmap;
    }
    // Bitmaps go only into memory DCs.
    if (!slot || (slot == &dc->bitmap && dc->type != DcObject::Type::Memory)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Returns the slot's previous handle. On a fresh DC that is the stock default, such as the
    // default bitmap for a memory DC.
    return std::exchange(*slot, h);
}

// An object still selected into a DC is not deleted (FALSE), as documented.
WIN32SIM_API BOOL WINAPI DeleteObject(HGDIOBJ h) {
    Enter("DeleteObject", {{"object", Ptr(h)}});
    Guard g(Mutex());
    // Stock objects report success and nothing changes.
    if (IsStock(h))
        return TRUE;
    auto o = GdiOf(h);
    auto image = BitmapOf(h);
    if (!o && !image) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Every registered DC is scanned. A match in any of its four slots refuses the delete without
    // setting an error.
    for (auto& [hdc, obj] : HandlesOf(Kind::Gdi))
        if (auto dc = std::dynamic_pointer_cast<DcObject>(obj))
            if (dc->font == h || dc->brush == h || dc->pen == h || dc->bitmap == h)
                return FALSE;
    // Bitmaps are freed through DeleteImage; fonts and brushes leave the handle table.
    return (image ? DeleteImage(h) : RemoveHandle(h, Kind::Gdi)) ? TRUE : FALSE;
}

WIN32SIM_API HGDIOBJ WINAPI GetStockObject(int i) {
    Enter("GetStockObject", {{"index", Dec(i)}});
    // Out-of-range indices, unfilled slots and the default bitmap all give null, without setting
    // an error.
    if (i < 0 || i >= kStockCount || i == kDefaultBitmap || !Stock()[i])
        return nullptr;
    return StockHandle(i);
}

WIN32SIM_API int WINAPI GetObjectW(HANDLE h, int size, LPVOID out) {
    Enter("GetObjectW", {{"object", Ptr(h)}, {"size", Dec(size)}});
    Guard g(Mutex());
    // LoadImageW bitmaps come first. The stock bitmap has no image, so its info is made up here.
    auto bitmap = BitmapInfo(h);
    auto o = GdiOf(h);
    if (!bitmap && o && o->type == GdiObject::Type::Bitmap)
        bitmap = BITMAP{0, 1, 1, 2, 1, 1, nullptr}; // a memory DC's own 1x1 bitmap
    if (bitmap) {
        // A null `out` returns the size needed. A buffer that is too small returns 0 without
        // setting an error.
        if (!out)
            return sizeof(BITMAP);
        if (size < int(sizeof(BITMAP)))
            return 0;
        *static_cast<BITMAP*>(out) = *bitmap;
        return sizeof(BITMAP);
    }
    if (o && o->type == GdiObject::Type::Font) {
        if (!out)
            return sizeof(LOGFONTW);
        if (size < int(sizeof(LOGFONTW)))
            return 0;
        LOGFONTW lf{};
        lf.lfHeight = o->font.height;
        lf.lfWeight = o->font.weight;
        lf.lfQuality = o->font.quality;
        lf.lfPitchAndFamily = o->font.pitchAndFamily;
        lf.lfCharSet = o->font.charset;
        // The face is cut to LF_FACESIZE-1 characters; lf was zeroed, so the name stays
        // terminated.
        std::copy_n(o->font.face.begin(), std::min<size_t>(o->font.face.size(), LF_FACESIZE - 1),
                    lf.lfFaceName);
        *static_cast<LOGFONTW*>(out) = lf;
        return sizeof(LOGFONTW);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

WIN32SIM_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) {
        // With no LOGFONTW there is nothing to log, so the call is entered with no arguments.
        Enter("CreateFontIndirectW");
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The face ends at the first NUL, or after LF_FACESIZE characters if none is found.
    std::u16string face(lf->lfFaceName,
                        std::find(lf->lfFaceName, lf->lfFaceName + LF_FACESIZE, u'\0'));
    auto call = Enter("CreateFontIndirectW", {{"height", Dec(lf->lfHeight)},
                                              {"weight", Dec(lf->lfWeight)},
                                              {"face", Utf8(face)},
                                              {"quality", Dec(lf->lfQuality)},
                                              {"pitchAndFamily", Hex(lf->lfPitchAndFamily)},
                                              {"charset", Dec(lf->lfCharSet)}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    auto f = std::make_shared<GdiObject>(GdiObject::Type::Font);
    f->font = FontInfo{lf->lfHeight,  lf->lfWeight,         face,
                       lf->lfQuality, lf->lfPitchAndFamily, lf->lfCharSet};
    return static_cast<HFONT>(AddHandle(Kind::Gdi, f));
}

WIN32SIM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    auto call = Enter("CreateSolidBrush", {{"color", Colour(color)}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    auto b = std::make_shared<GdiObject>(GdiObject::Type::Brush);
    b->color = color;
    return static_cast<HBRUSH>(AddHandle(Kind::Gdi, b));
}

// ---- Drawing --------------------------------------------------------------------------

WIN32SIM_API int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    Enter("FillRect", {{"hdc", Ptr(hdc)}});
    if (!rc)
        return 0;
    COLORREF color;
    auto index = reinterpret_cast<uintptr_t>(hbr);
    // A system colour index plus one may stand in for a brush: COLOR_WINDOW+1 fills white and
    // COLOR_BTNFACE+1 fills RGB(240,240,240).
    if (index == COLOR_WINDOW + 1) {
        color = RGB(255, 255, 255);
    } else if (index == COLOR_BTNFACE + 1) {
        color = RGB(240, 240, 240);
    } else {
        auto b = GdiOf(hbr);
        if (!b || b->type != GdiObject::Type::Brush)
            return 0;
        // The null brush counts as success without drawing, and without checking the DC.
        if (b->null)
            return 1;
        color = b->color;
    }
    return Draw(hdc, MakeOp(DrawOp::Type::Fill, *rc, color)) ? 1 : 0;
}

WIN32SIM_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    Enter("Rectangle", {{"hdc", Ptr(hdc)}});
    // The colours come from the DC's current brush and pen. An unresolved handle gives colour 0
    // and a brush that is not hollow.
    DrawOp op = MakeOp(DrawOp::Type::Rectangle, RECT{left, top, right, bottom});
    {
        Guard g(Mutex());
        auto dc = DcOf(hdc);
        if (!dc)
            return FALSE;
        auto brush = GdiOf(dc->brush);
        auto pen = GdiOf(dc->pen);
        op.color = brush ? brush->color : 0;
        op.hollow = brush && brush->null;
        op.penColor = pen ? pen->color : 0;
    }
    return Draw(hdc, op) ? TRUE : FALSE;
}

WIN32SIM_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC src, int, int, DWORD) {
    // The source bitmap's resource id is read before Enter so the log shows it. It is 0 when the
    // source holds no LoadImageW bitmap, as with the default one. The source offsets and the
    // raster operation are ignored.
    DrawOp op = MakeOp(DrawOp::Type::Bitmap, RECT{x, y, x + cx, y + cy});
    {
        Guard g(Mutex());
        auto from = DcOf(src);
        auto image = from ? BitmapOf(from->bitmap) : nullptr;
        op.resourceId = image ? image->resourceId : 0;
    }
    Enter("BitBlt", {{"hdc", Ptr(hdc)},
                     {"x", Dec(x)},
                     {"y", Dec(y)},
                     {"width", Dec(cx)},
                     {"height", Dec(cy)},
                     {"bitmap", Dec(op.resourceId)}});
    // The source DC is validated only after logging.
    if (!DcOf(src)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return Draw(hdc, op) ? TRUE : FALSE;
}

WIN32SIM_API BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT,
                                    HBRUSH, UINT flags) {
    Enter("DrawIconEx", {{"hdc", Ptr(hdc)},
                         {"x", Dec(x)},
                         {"y", Dec(y)},
                         {"width", Dec(cx)},
                         {"height", Dec(cy)},
                         {"flags", Hex(flags)}});
    auto icon = hIcon ? FindImage(hIcon) : nullptr;
    // Only images loaded as icons are accepted.
    if (!icon || !icon->icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A width or height of 0 means the icon's own size.
    cx = cx ? cx : icon->width;
    cy = cy ? cy : icon->height;
    DrawOp op = MakeOp(DrawOp::Type::Icon, RECT{x, y, x + cx, y + cy});
    op.resourceId = icon->resourceId;
    return Draw(hdc, op) ? TRUE : FALSE;
}

WIN32SIM_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    Enter("SetTextColor", {{"hdc", Ptr(hdc)}, {"color", Colour(color)}});
    Guard g(Mutex());
    auto dc = DcOf(hdc);
    // Returns the previous colour, or 0xFFFFFFFF for an unknown DC.
    return dc ? std::exchange(dc->textColor, color) : 0xFFFFFFFF;
}

WIN32SIM_API int WINAPI SetBkMode(HDC hdc, int mode) {
    Enter("SetBkMode", {{"hdc", Ptr(hdc)}, {"mode", Dec(mode)}});
    Guard g(Mutex());
    auto dc = DcOf(hdc);
    // Modes other than TRANSPARENT and OPAQUE are rejected with 0 and change nothing.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(dc->bkMode, mode);
}

WIN32SIM_API int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
    // A negative count reads up to the terminator, and a null text is treated as empty.
    std::u16string s = !text       ? std::u16string()
                       : count < 0 ? std::u16string(text)
                                   : std::u16string(text, size_t(count));
    Enter("DrawTextW", {{"hdc", Ptr(hdc)}, {"text", Utf8(s)}, {"format", Hex(format)}});
    if (!rc)
        return 0;
    DrawOp op = MakeOp(DrawOp::Type::Text, *rc);
    {
        Guard g(Mutex());
        auto dc = DcOf(hdc);
        if (!dc)
            return 0;
        op.font = FontOf(*dc);
        op.color = dc->textColor;
        op.bkMode = dc->bkMode;
    }
    op.text = s;
    op.format = format;
    auto layout = LayoutText(s, *rc, format, FontPixelHeight(op.font));
    // DT_CALCRECT only measures. It keeps left and top, sets right and bottom from the layout and
    // returns its height, and nothing is drawn.
    if (format & DT_CALCRECT) {
        rc->right = rc->left + layout.width;
        rc->bottom = rc->top + layout.height;
        return layout.height;
    }
    Draw(hdc, op);
    // For single-line text aligned to the middle or bottom, the result is the distance from
    // rc->top to the bottom of the line. With top 0, bottom 40 and a 16-pixel font, y is (40-18)/2
    // = 11, so the result is 11+16+2 = 29.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) && !layout.lines.empty())
        return layout.lines.back().y + FontPixelHeight(op.font) + 2 - rc->top;
    return layout.height;
}

WIN32SIM_API BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
    if (!r)
        return FALSE;
    *r = RECT{r->left + dx, r->top + dy, r->right + dx, r->bottom + dy};
    return TRUE;
}

WIN32SIM_API BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
    // A negative dx or dy shrinks the rect instead of growing it.
    if (!r)
        return FALSE;
    *r = RECT{r->left - dx, r->top - dy, r->right + dx, r->bottom + dy};
    return TRUE;
}

WIN32SIM_API BOOL WINAPI SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
