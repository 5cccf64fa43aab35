// Printers and printing through a printer DC.
#pragma once
#include "gdi.h"

// cbSize holds sizeof(DOCINFOW), and the output and datatype strings may be null.
struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};

// These are indices for GetDeviceCaps: HORZRES and VERTRES give the page size in pixels, and
// LOGPIXELSX and LOGPIXELSY give pixels per inch. So 2400 pixels at 300 per inch is 8 inches.
#define HORZRES 8
#define VERTRES 10
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define ERROR_INVALID_PRINTER_NAME 1801L

WIN32SIM_API BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
WIN32SIM_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort,
                                  const void* pdm);
WIN32SIM_API int WINAPI GetDeviceCaps(HDC hdc, int index);
// The calls run in this order: StartDocW, then StartPage and EndPage once per page, then EndDoc,
// or AbortDoc to drop the document instead.
WIN32SIM_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
WIN32SIM_API int WINAPI StartPage(HDC hdc);
WIN32SIM_API int WINAPI EndPage(HDC hdc);
WIN32SIM_API int WINAPI EndDoc(HDC hdc);
WIN32SIM_API int WINAPI AbortDoc(HDC hdc);
WIN32SIM_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
