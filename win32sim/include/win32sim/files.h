// Files, directories and environment of the world's computers.
#pragma once
#include "base.h"

// The generic access rights are long literals in the top bits of a DWORD, so GENERIC_READ |
// GENERIC_WRITE is 0xC0000000.
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_ALL 0x10000000L
// The share modes are bits that are OR-ed together, and a share mode of zero asks for no sharing.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// The creation dispositions are plain values from 1 to 5, not bits, so exactly one of them is
// passed.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define ERROR_DISK_FULL 112L
#define ERROR_NEGATIVE_SEEK 131L
// These are the move methods for SetFilePointerEx: the distance is counted from the start of the
// file, from the current pointer or from the end.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// The two views share storage: QuadPart is the whole signed 64-bit value, and u splits it into an
// unsigned low half and a signed high half. On a little-endian host, QuadPart 0x100000005 reads as
// LowPart 5 and HighPart 1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;

WIN32SIM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                       DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                       HANDLE hTemplateFile);
WIN32SIM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                  LPDWORD lpNumberOfBytesRead, LPVOID lpOverlapped);
WIN32SIM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                   LPDWORD lpNumberOfBytesWritten, LPVOID lpOverlapped);
// liDistanceToMove is passed by value and may be negative for a move backwards. lpNewFilePointer
// receives the resulting position.
WIN32SIM_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                          PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
WIN32SIM_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
WIN32SIM_API BOOL WINAPI CloseHandle(HANDLE hObject);
WIN32SIM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
WIN32SIM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
WIN32SIM_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                   BOOL bFailIfExists);
WIN32SIM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSA);
WIN32SIM_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
WIN32SIM_API DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath,
                                           DWORD cchBuffer);
WIN32SIM_API DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
WIN32SIM_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
WIN32SIM_API UINT WINAPI GetTickCount(void);
