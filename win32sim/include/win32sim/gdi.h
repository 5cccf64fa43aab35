// Drawing: device contexts, fonts, brushes, pens, bitmaps, text. win32sim records
// what is drawn in a display list.
#pragma once
#include "base.h"

// These are the background modes for SetBkMode: 1 leaves the background under text as it is, and 2
// fills it.
#define TRANSPARENT 1
#define OPAQUE 2
// SRCCOPY is the raster operation for BitBlt that copies the source rectangle straight to the
// destination.
#define SRCCOPY 0x00CC0020
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
// These quality values go into LOGFONTW::lfQuality.
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
// The family values sit in the high nibble of lfPitchAndFamily, which leaves the low bits for the
// pitch.
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
// These weights go into lfWeight, on a scale where 400 is normal and 700 bold.
#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define LF_FACESIZE 32
// DT_TOP and DT_LEFT are zero, so they apply when no vertical or horizontal alignment bit is set.
// The other values are bits OR-ed into the format of DrawTextW; for example, DT_CENTER |
// DT_SINGLELINE is 0x21.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
// With DT_CALCRECT, DrawTextW measures the text and sets the rectangle to fit it instead of
// drawing.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
// These are indices for GetStockObject. HOLLOW_BRUSH is another name for NULL_BRUSH, not a
// separate object.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// lfFaceName holds at most LF_FACESIZE (32) UTF-16 units including the terminating null, so a face
// name can have at most 31 units.
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

// bmWidthBytes is the byte count of one scan line, which can be more than bmWidth times the bytes
// per pixel.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

WIN32SIM_API HDC WINAPI GetDC(HWND hWnd);
WIN32SIM_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
WIN32SIM_API HDC WINAPI CreateCompatibleDC(HDC hdc);
WIN32SIM_API BOOL WINAPI DeleteDC(HDC hdc);
WIN32SIM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
WIN32SIM_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
WIN32SIM_API HGDIOBJ WINAPI GetStockObject(int i);
WIN32SIM_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
WIN32SIM_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
WIN32SIM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
WIN32SIM_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
WIN32SIM_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
WIN32SIM_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1,
                                DWORD rop);
WIN32SIM_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
WIN32SIM_API int WINAPI SetBkMode(HDC hdc, int mode);
// A cchText of -1 means lpchText ends with a null. lprc is not const because DT_CALCRECT writes
// the measured size back into it.
WIN32SIM_API int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
WIN32SIM_API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
// Positive dx and dy grow the rectangle on both sides: {10,10,20,20} inflated by 2 and 3 becomes
// {8,7,22,23}. Negative values shrink it.
WIN32SIM_API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
WIN32SIM_API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
