// Basic Win32 types, constants and the last error, declared from their documented
// meaning. WCHAR is a UTF-16 code unit (char16_t); DWORD and LONG are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
// C linkage keeps the exported names unmangled so they match the Win32 names, and default
// visibility exports them even when the rest of the library is hidden; the attribute is GCC/Clang
// syntax.
#define WIN32SIM_API extern "C" __attribute__((visibility("default")))
// Same export visibility as WIN32SIM_API, but with C++ linkage, for functions whose names stay
// mangled.
#define WIN32SIM_API_CPP __attribute__((visibility("default")))

// BOOL is int, not bool: TRUE is 1, but any nonzero value counts as true, so test a result against
// FALSE rather than comparing it to TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// DWORD is a fixed 32-bit type so that struct sizes and offsets match Windows even where unsigned
// long is 64 bits.
typedef uint32_t DWORD;
// LONG is int32_t rather than long, because long is 64 bits on LP64 platforms and would change
// RECT, POINT and HRESULT.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
// WCHAR is char16_t rather than wchar_t, which is 32 bits on most non-Windows platforms, so wide
// literals need the u prefix, as WC_LISTVIEWW has.
typedef char16_t WCHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef void* LPVOID;
typedef const void* LPCVOID;
// The pointer-sized integers follow intptr_t, so WPARAM, LPARAM and LRESULT can carry a pointer on
// 64-bit builds.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD LANGID;
typedef DWORD LCID;
typedef LONG HRESULT;
typedef double DATE;
// BSTR is a plain WCHAR pointer here; it is allocated and freed through SysAllocString and
// SysFreeString.
typedef WCHAR* BSTR;
typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;

typedef void* HANDLE;
// Each handle kind gets its own struct type, so an HKEY passed where an HWND is expected fails to
// compile; HANDLE, HGDIOBJ and HGLOBAL stay void* and take anything.
#define W32S_DECLARE_HANDLE(name)                                                                  \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    typedef struct name##__* name
W32S_DECLARE_HANDLE(HWND);
W32S_DECLARE_HANDLE(HINSTANCE);
W32S_DECLARE_HANDLE(HKEY);
W32S_DECLARE_HANDLE(HICON);
W32S_DECLARE_HANDLE(HBITMAP);
W32S_DECLARE_HANDLE(HDC);
W32S_DECLARE_HANDLE(HFONT);
W32S_DECLARE_HANDLE(HBRUSH);
W32S_DECLARE_HANDLE(HPEN);
W32S_DECLARE_HANDLE(HMENU);
W32S_DECLARE_HANDLE(HRSRC);
// HGLOBAL_ is a distinct handle type, while the HGLOBAL that the clipboard calls take is void*.
W32S_DECLARE_HANDLE(HGLOBAL_);
W32S_DECLARE_HANDLE(HRGN);
W32S_DECLARE_HANDLE(HPALETTE);
W32S_DECLARE_HANDLE(HHOOK);
// HMODULE is the same type as HINSTANCE, so the two convert without a cast; likewise HCURSOR and
// HICON.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef HKEY* PHKEY;
typedef DWORD COLORREF;

// FARPROC is declared with no parameters, so cast it to the real function type before calling
// through it.
typedef INT_PTR(WINAPI* FARPROC)();

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
// This is -1 cast to a pointer, not null, so code must check for it separately from a null handle.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// The number is cut to 16 bits and carried in the pointer value itself. For example,
// MAKEINTRESOURCEW(101) is the pointer 0x65, which IS_INTRESOURCE accepts because no bit above bit
// 15 is set; MAKEINTRESOURCEW(0x10065) gives the same 0x65.
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)(WORD)(i))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
// For 0x00200010, LOWORD gives 0x0010 and HIWORD gives 0x0020; HIWORD masks after the shift, so
// bits above 31 in a 64-bit WPARAM or LPARAM are dropped.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// MAKELONG is the inverse of LOWORD and HIWORD: MAKELONG(0x10, 0x20) is 0x00200010.
#define MAKELONG(a, b)                                                                             \
    ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff)))     \
                                                      << 16))
// Red lands in the low byte: RGB(255, 128, 0) is 0x000080FF.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
// Only the sign bit decides the result: S_OK and any non-negative value succeed, and E_FAIL,
// negative as a 32-bit LONG, fails.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// System error codes.
#define ERROR_SUCCESS 0L
// NO_ERROR and ERROR_SUCCESS are both 0, so either one reads as success.
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_LOCKED 158L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_BAD_NETPATH 53L
#define ERROR_NETWORK_ACCESS_DENIED 65L
#define ERROR_BAD_NET_NAME 67L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_PRIVILEGE_NOT_HELD 1314L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_CANCELLED 1223L
#define ERROR_NO_NETWORK 1222L
#define ERROR_BAD_USERNAME 2202L
#define ERROR_LOGON_FAILURE 1326L
#define ERROR_SESSION_CREDENTIAL_CONFLICT 1219L
#define ERROR_NOT_CONNECTED 2250L
#define ERROR_EXTENDED_ERROR 1208L
#define ERROR_EVENTLOG_FILE_CORRUPT 1500L
#define ERROR_EVENTLOG_CANT_START 1501L
#define ERROR_LOG_FILE_FULL 1502L
#define RPC_S_SERVER_UNAVAILABLE 1722L
#define NERR_Success 0
#define NERR_InvalidComputer 2351

// FILETIME holds a 64-bit value as two DWORDs with 4-byte alignment. Combine the halves as
// ((ULONGLONG)dwHighDateTime << 32) | dwLowDateTime instead of reading the struct through a
// ULONGLONG pointer, which may be misaligned.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;
typedef const FILETIME* LPCFILETIME;

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// Find records: packed as on Windows (cFileName at offset 44 either way).
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
// The offset is 44 because 4 + 3 FILETIMEs of 8 + 4 DWORDs of 4 leaves no padding. The wide record
// is 44 + 260*2 + 14*2 = 592; the narrow one is 44 + 260 + 14 = 318, padded to 320 by the 4-byte
// alignment.
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

WIN32SIM_API DWORD WINAPI GetLastError(void);
WIN32SIM_API void WINAPI SetLastError(DWORD dwErrCode);
WIN32SIM_API DWORD WINAPI GetCurrentThreadId(void);
WIN32SIM_API void WINAPI Sleep(DWORD ms);
