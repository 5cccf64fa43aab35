// Time in the world's time zone, and the automation date calls.
#pragma once
#include "base.h"

// These LCIDs are passed as the lcid of VarBstrFromDate.
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
// Passed in the dwFlags of VarBstrFromDate to format only the date part or only the time part.
#define VAR_DATEVALUEONLY 0x00000008
#define VAR_TIMEVALUEONLY 0x00000004

WIN32SIM_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
WIN32SIM_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
// A FILETIME counts 100-nanosecond intervals since 1 January 1601, split into the two DWORD
// halves.
WIN32SIM_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
WIN32SIM_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime,
                                              LPFILETIME lpFileTime);
WIN32SIM_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime,
                                              LPSYSTEMTIME lpSystemTime);
WIN32SIM_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime,
                                                 LPFILETIME lpLocalFileTime);
// These two return a nonzero INT on success and 0 on failure, unlike VarBstrFromDate, which
// returns an HRESULT where 0 (S_OK) means success.
WIN32SIM_API INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DATE* pvtime);
WIN32SIM_API INT WINAPI VariantTimeToSystemTime(DATE vtime, LPSYSTEMTIME lpSystemTime);
// On success, *pbstrOut receives a new string that the caller releases with SysFreeString.
WIN32SIM_API HRESULT WINAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);
WIN32SIM_API BSTR WINAPI SysAllocString(const WCHAR* psz);
WIN32SIM_API void WINAPI SysFreeString(BSTR bstrString);
