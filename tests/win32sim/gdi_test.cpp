// Drawing: device contexts, objects and the display lists of dialogs.
#include "dialog.h"
#include "resources.h"
#include "sim_test.h"
#include "ui_builders.h"

#include <win32sim/sim_resources.h>
#include <win32sim/sim_ui.h>

#include <functional>

namespace {

// kTop, kIcon and kBottom are the resource IDs the tests load by, and the display list reports
// images by them; kIconImage is the ID of the single icon image resource.
constexpr WORD kTop = 2007, kIcon = 2008, kBottom = 2009, kIconImage = 1;

// Fixture that installs a resource file for the test module before each test and removes it after,
// so LoadImageW finds two 8-bit bitmaps and an icon.
class GdiTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The icon image is 32 wide and 64 high because an icon's DIB stores colour and mask
        // stacked, so its header height is twice the icon's.
        w32s::SetModuleResources(
            w32s::TestModuleHandle(),
            uitest::ResourceFile({{w32s::kRtBitmap, kTop, uitest::DibHeader(350, 85, 8)},
                                  {w32s::kRtBitmap, kBottom, uitest::DibHeader(350, 71, 8)},
                                  {w32s::kRtIcon, kIconImage, uitest::DibHeader(32, 64, 32)},
                                  {w32s::kRtGroupIcon, kIcon, uitest::IconGroup(32, 32, 1)}}));
        // s_proc is static and outlives a test, so it is cleared here; a test that runs a dialog
        // must set it before Run, since Proc calls it unchecked and an empty std::function throws
        // std::bad_function_call.
        s_proc = nullptr;
    }
    void TearDown() override {
        w32s::ClearModuleResources(w32s::TestModuleHandle());
        SimTest::TearDown();
    }

    static inline std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> s_proc;
    // The test's lambda sees every message first and a nonzero answer ends handling; otherwise
    // IDCANCEL closes the dialog, so Run still ends when the lambda ignores WM_COMMAND.
    static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (INT_PTR r = s_proc(h, msg, w, l))
            return r;
        if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL)
            EndDialog(h, IDCANCEL);
        return FALSE;
    }
    // A dialog without controls, 256 by 243 dialog units (384 by 395 pixels).
    w32s::DialogRecord Run(const std::string& script) {
        // A script that fails to parse fails the test here, but the dialog is still run.
        EXPECT_TRUE(w32s::SetUiScript(script, nullptr));
        w32s::RunDialogTemplate(uitest::DialogTemplate(true, u"About", 256, 243, {}), 2006, nullptr,
                                Proc, 0);
        // Dialogs() keeps every dialog shown in this test, so the one just run is the last.
        return w32s::Dialogs().back();
    }
    // Turns each recorded draw operation into its text form, so whole display lists compare as
    // string vectors.
    static std::vector<std::string> Display(const w32s::DialogRecord& r) {
        std::vector<std::string> out;
        for (auto& op : r.display)
            out.push_back(w32s::DescribeDrawOp(op));
        return out;
    }
    // Sets height, weight, charset, quality, family and face and leaves every other LOGFONTW field
    // zero; the first test checks that CreateFontIndirectW receives these values.
    static HFONT Font(LONG height, LONG weight, const char16_t* face) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = weight;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfQuality = ANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = FF_ROMAN;
        // copy writes at most 31 characters and no terminator; the zeroed lfFaceName supplies it,
        // so a longer face is cut instead of overflowing.
        std::u16string(face).copy(lf.lfFaceName, LF_FACESIZE - 1);
        return CreateFontIndirectW(&lf);
    }
};

// The about box's drawing, as its window draws it.
TEST_F(GdiTest, PaintAndEraseGoIntoTheDisplayList) {
    // Width and height 0 load each image at its resource size, so the bitmaps stay 350x85 and
    // 350x71.
    auto load = [](WORD id, UINT type, UINT flags) {
        return LoadImageW(w32s::TestModuleHandle(), MAKEINTRESOURCEW(id), type, 0, 0, flags);
    };
    HBITMAP top = static_cast<HBITMAP>(load(kTop, IMAGE_BITMAP, 0));
    HBITMAP bottom = static_cast<HBITMAP>(load(kBottom, IMAGE_BITMAP, 0));
    // The icon is loaded LR_SHARED and is not deleted here, unlike the two bitmaps deleted after
    // Run.
    HICON icon = static_cast<HICON>(load(kIcon, IMAGE_ICON, LR_SHARED));
    ASSERT_TRUE(top && bottom && icon);
    const char16_t* notice = u"Ledgerly shows the event logs of this computer and of others.";
    // Captures by reference; top, bottom, icon and notice outlive every call because Run returns
    // only after the dialog has ended.
    s_proc = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> INT_PTR {
        RECT rc{};
        // rc is the client rectangle for the erase and paint branches; WM_INITDIALOG overwrites it
        // with the window rectangle.
        GetClientRect(h, &rc);
        if (msg == WM_INITDIALOG) {
            GetWindowRect(h, &rc);
            // Keeps position and height and sets the window width to 350, the bitmaps' width; the
            // client is then 344 wide, as the first fill in the display list shows.
            MoveWindow(h, rc.left, rc.top, 350, rc.bottom - rc.top, FALSE);
            return TRUE;
        }
        if (msg == WM_ERASEBKGND) {
            // For WM_ERASEBKGND, wParam carries the DC to draw the background into.
            HDC dc = reinterpret_cast<HDC>(w);
            FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            HDC mem = CreateCompatibleDC(dc);
            // Saves the memory DC's own bitmap so it can be selected back in before DeleteDC.
            HGDIOBJ old = SelectObject(mem, top);
            BITMAP bm{};
            EXPECT_EQ(GetObjectW(top, sizeof bm, &bm), int(sizeof bm));
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // Selecting the second bitmap returns the first, which shows the DC tracks its current
            // selection.
            EXPECT_EQ(SelectObject(mem, bottom), top);
            GetObjectW(bottom, sizeof bm, &bm);
            // The bottom bitmap is anchored to the client's bottom: 395 - 71 gives y 324.
            BitBlt(dc, 0, rc.bottom - bm.bmHeight, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            return TRUE;
        }
        // Other messages go to the default handling; the TRUE from the erase branch tells it the
        // background is drawn.
        if (msg != WM_PAINT)
            return FALSE;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        const LONG b = rc.bottom;
        // The icon sits 52 above the bottom (395 - 52 = 343) and is drawn at 32x32.
        DrawIconEx(dc, 20, b - 52, icon, 32, 32, 0, nullptr, DI_NORMAL);
        HFONT title = Font(22, FW_NORMAL, u"Times New Roman");
        HFONT body = Font(16, FW_NORMAL, u"Verdana");
        HFONT version = Font(14, FW_SEMIBOLD, u"Verdana");
        // TRANSPARENT is why every text op in the expected list ends in "transparent".
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(dc, title);
        // A fresh paint DC holds the stock system font, so the saved value restores exactly that
        // at the end.
        EXPECT_EQ(oldFont, GetStockObject(SYSTEM_FONT));
        RECT r;
        // The title spans the full 350 width from y 85, just below the top bitmap; format 0x21 in
        // the display list is DT_CENTER | DT_SINGLELINE.
        SetRect(&r, 0, 85, 350, b);
        DrawTextW(dc, u"plugin for Total Commander", -1, &r, DT_CENTER | DT_SINGLELINE);
        SelectObject(dc, body);
        SetRect(&r, 30, 130, 320, b);
        // (30,130,320,b) shrinks to (40,140,310,385), so the text is measured with a 10-pixel
        // margin inside the box.
        InflateRect(&r, -10, -10);
        // DT_CALCRECT only measures: at 16 high a character is 8 wide, so 270 pixels hold 33 and
        // the words wrap at 32, giving (40,140)-(296,176), two 18-pixel lines.
        DrawTextW(dc, notice, -1, &r, DT_WORDBREAK | DT_CALCRECT);
        InflateRect(&r, 10, 10);
        // The box grows back to (30,130)-(306,186), and its shadow is placed 5 down and right at
        // (35,135)-(311,191).
        OffsetRect(&r, 5, 5);
        HBRUSH grey = CreateSolidBrush(RGB(212, 212, 212));
        FillRect(dc, &r, grey);
        OffsetRect(&r, -5, -5);
        // Drawn after the shadow with the DC's default black pen and white brush, so the shadow
        // shows only along the offset edges.
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        InflateRect(&r, -10, -10);
        // Draws into the measured rect (40,140)-(296,176) with DT_WORDBREAK alone, format 0x10.
        DrawTextW(dc, notice, -1, &r, DT_WORDBREAK);
        SelectObject(dc, version);
        SetTextColor(dc, RGB(0, 0, 32));
        // The version line starts 20 below the notice: 176 + 20 = 196.
        RECT v{30, r.bottom + 20, 350, b};
        DrawTextW(dc, u"Version 1.0", -1, &v, DT_SINGLELINE);
        // Selecting the saved font back returns the last one selected, and leaves every created
        // font out of the DC before the deletes.
        EXPECT_EQ(SelectObject(dc, oldFont), version);
        for (HGDIOBJ o : {HGDIOBJ(title), HGDIOBJ(body), HGDIOBJ(version), HGDIOBJ(grey)})
            EXPECT_TRUE(DeleteObject(o));
        EndPaint(h, &ps);
        return TRUE;
    };
    // Run returns after the dialog has ended, so the display list is complete and the bitmaps can
    // be deleted.
    auto r = Run("");
    DeleteObject(top);
    DeleteObject(bottom);

    // Background first (inside BeginPaint), then the paint; 395 is the client's bottom.
    // The notice wraps after 32 of its characters at 8 pixels each (16 / 2).
    EXPECT_EQ(Display(r),
              (std::vector<std::string>{
                  "fill (0,0)-(344,395) #ffffff", "bitmap 2007 (0,0) 350x85",
                  "bitmap 2009 (0,324) 350x71", "icon 2008 (20,343) 32x32",
                  "text \"plugin for Total Commander\" (0,85)-(350,395) format 0x21 font \"Times "
                  "New Roman\" 22 w400 color #000000 transparent",
                  "fill (35,135)-(311,191) #d4d4d4",
                  "rectangle (30,130)-(306,186) pen #000000 brush #ffffff",
                  "text \"Ledgerly shows the event logs of this computer and of others.\" "
                  "(40,140)-(296,176) format 0x10 font \"Verdana\" 16 w400 color #000000 "
                  "transparent",
                  "text \"Version 1.0\" (30,196)-(350,395) format 0x20 font \"Verdana\" 14 w600 "
                  "color #000020 transparent"}));
    // Calls lists the logged calls in order, so fonts[0] is the title; quality 4 is
    // ANTIALIASED_QUALITY, family 0x10 FF_ROMAN and charset 0 ANSI_CHARSET.
    auto fonts = w32s::Calls("CreateFontIndirectW");
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[0].args,
              (std::vector<std::pair<std::string, std::string>>{{"height", "22"},
                                                                {"weight", "400"},
                                                                {"face", "Times New Roman"},
                                                                {"quality", "4"},
                                                                {"pitchAndFamily", "0x10"},
                                                                {"charset", "0"}}));
    // The second BitBlt draws the bottom bitmap, whose source is reported by its resource ID.
    EXPECT_EQ(w32s::Calls("BitBlt")[1].Arg("bitmap"), "2009");
    // Only the start of the text rendering is checked: the caption, the top border and the first
    // bitmap at the client's left edge.
    std::string head = "About\n+" + std::string(76, '-') + "+\n|<bitmap 2007>";
    EXPECT_EQ(w32s::RenderDialogText(r).substr(0, head.size()), head);
}

TEST_F(GdiTest, UnhandledPaintErasesByDefaultAndInvalidateRepaints) {
    std::vector<UINT> order;
    // Records every message and handles only IDOK, which invalidates the whole client with erase
    // set.
    s_proc = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> INT_PTR {
        order.push_back(msg);
        if (msg == WM_COMMAND && LOWORD(w) == IDOK) {
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        return FALSE;
    };
    auto r = Run("key enter");
    // Each unhandled WM_PAINT is followed by WM_ERASEBKGND, so default painting erases; IDOK's
    // invalidation causes the second paint.
    EXPECT_EQ(order, (std::vector<UINT>{WM_INITDIALOG, WM_PAINT, WM_ERASEBKGND, WM_COMMAND,
                                        WM_PAINT, WM_ERASEBKGND, WM_COMMAND, WM_DESTROY}));
    // The repaint erased: the display list holds the new background alone.
    EXPECT_EQ(Display(r), std::vector<std::string>{"fill (0,0)-(384,395) #f0f0f0"});
}

TEST_F(GdiTest, ObjectsAreCountedUntilDeletedAndStayWhileSelected) {
    // A font that a paint never deletes is a leak.
    HFONT leaked = nullptr;
    // Each paint creates a font and restores the DC's previous one, but never deletes the font.
    s_proc = [&](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg != WM_PAINT)
            return FALSE;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        leaked = Font(16, FW_NORMAL, u"Verdana");
        HGDIOBJ old = SelectObject(dc, leaked);
        SelectObject(dc, old);
        EndPaint(h, &ps);
        return TRUE;
    };
    Run("");
    // After the dialog ends, the unfreed font is the only open handle, listed by face and height.
    EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"font Verdana 16"});
    // Deleting it here makes the later OpenHandles checks start from nothing.
    EXPECT_TRUE(DeleteObject(leaked));

    // A memory DC counts as an open handle until DeleteDC.
    HDC mem = CreateCompatibleDC(nullptr);
    HFONT font = Font(-11, FW_BOLD, u"Tahoma");
    HGDIOBJ old = SelectObject(mem, font);
    EXPECT_FALSE(DeleteObject(font)); // selected: not deleted, as documented
    EXPECT_EQ(w32s::OpenHandles(), (std::vector<std::string>{"memory dc", "font Tahoma -11"}));
    LOGFONTW lf{};
    // GetObjectW fills a LOGFONTW and returns the bytes written; this works while the font is
    // selected.
    EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // Once the font is deselected the delete succeeds, and a second delete of the freed handle
    // fails.
    EXPECT_EQ(SelectObject(mem, old), font);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));

    // Bitmaps go only into memory DCs; a memory DC starts with its own 1x1 bitmap.
    HGDIOBJ bmp =
        LoadImageW(w32s::TestModuleHandle(), MAKEINTRESOURCEW(kTop), IMAGE_BITMAP, 0, 0, 0);
    HDC screen = GetDC(nullptr);
    // A window DC refuses a bitmap and returns null.
    EXPECT_EQ(SelectObject(screen, bmp), nullptr);
    HGDIOBJ own = SelectObject(mem, bmp);
    BITMAP bm{};
    // own is the memory DC's original bitmap: 1x1 at one bit per pixel.
    EXPECT_EQ(GetObjectW(own, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ((std::vector<LONG>{bm.bmWidth, bm.bmHeight, bm.bmBitsPixel}),
              (std::vector<LONG>{1, 1, 1}));
    // With no buffer, GetObjectW returns the size it needs, sizeof(BITMAP).
    EXPECT_EQ(GetObjectW(bmp, 0, nullptr), int(sizeof(BITMAP)));
    GetObjectW(bmp, sizeof bm, &bm);
    // bmWidthBytes is 350: 350 pixels at 8 bits are 350 bytes, already an even count.
    EXPECT_EQ((std::vector<LONG>{bm.bmWidth, bm.bmHeight, bm.bmBitsPixel, bm.bmWidthBytes}),
              (std::vector<LONG>{350, 85, 8, 350}));
    // Reselecting own frees bmp from the DC so that its delete succeeds.
    SelectObject(mem, own);
    EXPECT_TRUE(DeleteObject(bmp));
    // ReleaseDC returns 1 for a DC from GetDC.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_TRUE(DeleteDC(mem));

    // Stock objects are never counted and deleting them does nothing.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    // Everything created in this test has been deleted, so no handle is left.
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

// Any font measures height/2 pixels a character and height+2 a line; the system font of
// a new DC is 16 high.
TEST_F(GdiTest, DrawTextMeasuresWithTheFixedMetric) {
    // Each case holds the input rect and format, the rect DT_CALCRECT should leave, and the height
    // it should return.
    struct Case {
        const char16_t* text;
        RECT rect;
        UINT format;
        RECT measured;
        int result;
    } cases[] = {
        {u"Hello", {10, 10, 200, 100}, DT_SINGLELINE, {10, 10, 50, 28}, 18},
        {u"aaa bbb ccc", {0, 0, 60, 0}, DT_WORDBREAK, {0, 0, 56, 36}, 36},
        {u"a\r\nbb", {0, 0, 100, 0}, 0, {0, 0, 16, 36}, 36},
        {u"&File", {0, 0, 100, 0}, DT_SINGLELINE, {0, 0, 32, 18}, 18},
        {u"&File", {0, 0, 100, 0}, DT_SINGLELINE | DT_NOPREFIX, {0, 0, 40, 18}, 18},
        {u"abcdefghij", {0, 0, 40, 0}, DT_WORDBREAK, {0, 0, 80, 18}, 18}, // a word is not cut
    };
    HDC dc = CreateCompatibleDC(nullptr);
    // "Hello" is 5 x 8 = 40 wide, so right 10 + 40 = 50 and bottom 10 + 18 = 28; "aaa bbb" (56)
    // fits in 60 and "ccc" wraps; "&File" loses its prefix ampersand (32 wide) unless DT_NOPREFIX
    // keeps all 5 characters.
    for (auto& c : cases) {
        // DT_CALCRECT writes into the rect, so each case measures a copy.
        RECT r = c.rect;
        // The return is the text height, 18 per line.
        EXPECT_EQ(DrawTextW(dc, c.text, -1, &r, c.format | DT_CALCRECT), c.result);
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.measured.left, c.measured.top, c.measured.right,
                                     c.measured.bottom}))
            << w32s::Calls("DrawTextW").back().Arg("text");
    }
    RECT box{0, 0, 100, 100};
    // DT_VCENTER centres the single 18-pixel line in 100: top (100 - 18) / 2 = 41, and the
    // returned value is its bottom.
    EXPECT_EQ(DrawTextW(dc, u"Hi", 2, &box, DT_SINGLELINE | DT_VCENTER), 59); // 41 + 18
    DeleteDC(dc);
}

} // namespace
