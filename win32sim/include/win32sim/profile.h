// Initialisation files (the profile functions).
#pragma once
#include "base.h"

// nSize counts WCHARs of lpReturnedString, including the terminator. lpDefault is copied when the
// key is absent, and the result counts the characters copied without the null.
WIN32SIM_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName,
                                                   LPCWSTR lpDefault, LPWSTR lpReturnedString,
                                                   DWORD nSize, LPCWSTR lpFileName);
// A null lpString deletes the key, and a null lpKeyName deletes the whole section.
WIN32SIM_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName,
                                                    LPCWSTR lpString, LPCWSTR lpFileName);
