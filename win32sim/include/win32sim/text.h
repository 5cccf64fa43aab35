// Code page conversions. The ANSI code page is 1252.
#pragma once
#include "base.h"

// Code page numbers the conversion calls accept: CP_ACP stands for the ANSI code page and CP_UTF8
// for UTF-8.
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
// Flag bits for dwFlags of MultiByteToWideChar; they may be combined with |.
#define MB_ERR_INVALID_CHARS 0x00000008

WIN32SIM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                            int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
WIN32SIM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                            int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                            LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);
WIN32SIM_API UINT WINAPI GetACP(void);
