// Dates and times as the user's locale writes them. The world has one locale, en-US.
#pragma once
#include "base.h"

#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002
#define TIME_NOMINUTESORSECONDS 0x00000001
#define TIME_NOSECONDS 0x00000002
#define TIME_NOTIMEMARKER 0x00000004
#define TIME_FORCE24HOURFORMAT 0x00000008

WIN32SIM_API int WINAPI GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate,
                                       LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate);
WIN32SIM_API int WINAPI GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime,
                                       LPCWSTR lpFormat, LPWSTR lpTimeStr, int cchTime);
