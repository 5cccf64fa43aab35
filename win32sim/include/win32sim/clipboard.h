// The clipboard and the global memory blocks it takes.
#pragma once
#include "base.h"

// GMEM_FIXED is 0, so a flags value of 0 asks for a fixed block; GHND is 0x0042, a moveable block
// filled with zeros.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define CF_TEXT 1
// CF_UNICODETEXT data is null-terminated WCHAR text, which here means char16_t code units.
#define CF_UNICODETEXT 13

WIN32SIM_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
WIN32SIM_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
WIN32SIM_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
WIN32SIM_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
WIN32SIM_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
// The clipboard is filled in this order: allocate and lock a block, write into it, unlock it, then
// call EmptyClipboard and SetClipboardData between OpenClipboard and CloseClipboard.
WIN32SIM_API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
WIN32SIM_API BOOL WINAPI EmptyClipboard(void);
WIN32SIM_API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
WIN32SIM_API BOOL WINAPI CloseClipboard(void);
