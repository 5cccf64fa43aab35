// The registry of each computer of the world (HKEY_LOCAL_MACHINE), local and remote.
#pragma once
#include "base.h"

// The casts through LONG sign-extend the root keys, so on 64-bit pointers 0x80000002 becomes
// 0xFFFFFFFF80000002, the same value the Win32 headers give.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

// KEY_READ is 0x20000 | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY = 0x20019, and
// KEY_WRITE likewise holds KEY_SET_VALUE.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// The key behind an open handle is gone (the world was reloaded without it).
#define ERROR_KEY_DELETED 1018L

// These value types come back through lpType. REG_SZ and REG_EXPAND_SZ are null-terminated UTF-16
// strings, REG_MULTI_SZ is a list of them ended by an extra null, REG_DWORD is 4 bytes and
// REG_QWORD is 8.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

WIN32SIM_API LONG WINAPI RegConnectRegistryW(LPCWSTR lpMachineName, HKEY hKey, PHKEY phkResult);
WIN32SIM_API LONG WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                       REGSAM samDesired, PHKEY phkResult);
// lpcchName counts WCHARs: on input it is the size of the buffer, and on output it is the length
// of the name.
WIN32SIM_API LONG WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                       LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                       FILETIME* lpftLastWriteTime);
// lpcbData counts bytes, not characters: on input it is the size of the buffer, and on output it
// is the size of the data. For example, a REG_SZ of "AB" with its null takes 6 bytes.
WIN32SIM_API LONG WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
WIN32SIM_API LONG WINAPI RegCloseKey(HKEY hKey);
