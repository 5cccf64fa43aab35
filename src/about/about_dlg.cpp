/*
 * Draws an about box that has no controls. The dialog is widened to a fixed width, the erase
 * handler paints white with one picture at the top and one along the bottom, and the paint handler
 * draws the icon, the captions, a framed notice with a shadow, and the version below it.
 * LoadResources fills in the bitmaps and the icon that these handlers use; a bitmap that was never
 * loaded is skipped.
 */
#include "about/about_dlg.h"

#include "framework/app.h"
#include "framework/text.h"
#include "res/resource.h"

#include <memory>

namespace {
constexpr int kWidth = 350;

const char kNotice[] =
    "Ledgerly shows the event logs of this computer and of the computers you add as a small "
    "read-only file system. Copy a log to a folder to save it as an event log backup file, "
    "or open it to see its properties. A log changes only when you clear it yourself.";
const char kMaker[] = "Made by Arkwell";

// The notice is narrow text in the ANSI code page of the calling thread.
WString FromAnsi(const char* psz) {
    // With length -1 the count includes the terminating null, so the buffer holds the whole
    // converted string.
    int n = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
    if (n <= 0)
        return {};
    auto buffer = std::make_unique<WCHAR[]>(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, psz, -1, buffer.get(), n);
    return buffer.get();
}

HFONT MakeFont(int nHeight, int nWeight, const WCHAR* pszFace) {
    LOGFONTW lf{};
    lf.lfHeight = nHeight;
    lf.lfWeight = nWeight;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = FF_ROMAN;
    CopyText(lf.lfFaceName, LF_FACESIZE, pszFace);
    return CreateFontIndirectW(&lf);
}

void DrawBitmap(HDC hDC, const CBitmap& bmp, int x, int y) {
    if (!bmp.m_hBitmap)
        return;
    SIZE size = bmp.GetSize();
    HDC hMem = CreateCompatibleDC(hDC);
    HGDIOBJ hOld = SelectObject(hMem, bmp.m_hBitmap);
    BitBlt(hDC, x, y, size.cx, size.cy, hMem, 0, 0, SRCCOPY);
    SelectObject(hMem, hOld);
    DeleteDC(hMem);
}
} // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUT, nullptr) {}

BOOL CAboutDlg::LoadResources() {
    HINSTANCE hInstance = AfxGetResourceHandle();
    if (!m_bmpTop.m_hBitmap)
        m_bmpTop.LoadBitmap(hInstance, IDB_ABOUT_TOP);
    if (!m_bmpBottom.m_hBitmap)
        m_bmpBottom.LoadBitmap(hInstance, IDB_ABOUT_BOTTOM);
    m_hIcon = static_cast<HICON>(
        LoadImageW(hInstance, MAKEINTRESOURCEW(IDI_ABOUT), IMAGE_ICON, 32, 32, LR_SHARED));
    return TRUE;
}

BOOL CAboutDlg::OnInitDialog() {
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    // Keeps the position and the height and sets the width to kWidth; FALSE skips the repaint.
    MoveWindow(m_hWnd, rc.left, rc.top, kWidth, rc.bottom - rc.top, FALSE);
    return TRUE;
}

BOOL CAboutDlg::OnEraseBkgnd(HDC hDC) {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    HBRUSH hWhite = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(hDC, &rc, hWhite);
    ::DeleteObject(hWhite);
    DrawBitmap(hDC, m_bmpTop, 0, 0);
    // The bottom picture is anchored to the client bottom: its top is rc.bottom minus its height.
    DrawBitmap(hDC, m_bmpBottom, 0, rc.bottom - m_bmpBottom.GetSize().cy);
    return TRUE;
}

BOOL CAboutDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(m_hWnd, &ps);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const LONG B = client.bottom;
    SetBkMode(hDC, TRANSPARENT);
    DrawIconEx(hDC, 20, B - 52, m_hIcon, 32, 32, 0, nullptr, DI_NORMAL);

    HFONT hTitle = MakeFont(22, FW_NORMAL, W("Times New Roman"));
    HFONT hBody = MakeFont(16, FW_NORMAL, W("Verdana"));
    HFONT hVersion = MakeFont(14, FW_SEMIBOLD, W("Verdana"));

    HGDIOBJ hOldFont = SelectObject(hDC, hTitle);
    SetTextColor(hDC, RGB(0, 0, 0));
    RECT rc{0, 85, kWidth, B};
    DrawTextW(hDC, W("plugin for Total Commander"), -1, &rc, DT_CENTER | DT_TOP | DT_SINGLELINE);

    SetTextColor(hDC, 0x200000);
    WString maker = FromAnsi(kMaker);
    rc = RECT{50, B - 70, kWidth, B};
    DrawTextW(hDC, maker.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(hDC, RGB(0, 0, 0));

    SelectObject(hDC, hBody);
    WString notice = FromAnsi(kNotice);
    RECT box{30, 130, 320, B};
    InflateRect(&box, -10, -10);
    // With DT_CALCRECT nothing is drawn: box.bottom (and possibly box.right) is set to fit the
    // notice, wrapped inside the 10-pixel margin, 270 pixels wide from x 40.
    DrawTextW(hDC, notice.c_str(), -1, &box, DT_WORDBREAK | DT_CALCRECT);
    InflateRect(&box, 10, 10);
    // The frame grows back to {30, 130, 320, text bottom + 10}, then moves by 5, so the gray fill
    // shows as a shadow along the right and bottom once the frame is drawn over it.
    OffsetRect(&box, 5, 5);
    HBRUSH hShadow = CreateSolidBrush(RGB(212, 212, 212));
    FillRect(hDC, &box, hShadow);
    ::DeleteObject(hShadow);
    OffsetRect(&box, -5, -5);
    // Rectangle outlines with the current pen and fills with the current brush, covering the
    // shadow except its 5-pixel strip.
    Rectangle(hDC, box.left, box.top, box.right, box.bottom);
    InflateRect(&box, -10, -10);
    DrawTextW(hDC, notice.c_str(), -1, &box, DT_WORDBREAK);

    SelectObject(hDC, hVersion);
    WString version = FormatText(W("Version %s"), {WidenAscii(LEDGERLY_VERSION_TEXT)});
    // box.bottom is the text bottom here, so the version sits 20 pixels below the notice text and
    // 10 below its frame.
    rc = RECT{30, box.bottom + 20, kWidth, B};
    DrawTextW(hDC, version.c_str(), -1, &rc, DT_LEFT | DT_SINGLELINE);

    // The old font goes back into the DC before the three fonts are deleted, so none of them is
    // still selected when it is deleted.
    SelectObject(hDC, hOldFont);
    ::DeleteObject(hTitle);
    ::DeleteObject(hBody);
    ::DeleteObject(hVersion);
    EndPaint(m_hWnd, &ps);
    return TRUE;
}
