// Access tokens and privileges of the current process.
#pragma once
#include "base.h"

// The token access rights are bits OR-ed into DesiredAccess of OpenProcessToken.
#define TOKEN_QUERY 0x0008
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define SE_PRIVILEGE_ENABLED 0x00000002
// The privilege names are u"" literals, so they are char16_t strings for lpName of
// LookupPrivilegeValueW.
#define SE_BACKUP_NAME u"SeBackupPrivilege"
#define SE_SECURITY_NAME u"SeSecurityPrivilege"
#define ERROR_NOT_ALL_ASSIGNED 1300L
#define ERROR_NO_SUCH_PRIVILEGE 1313L

// A LUID splits a 64-bit locally unique id into an unsigned low half and a signed high half, in
// the same shape as the u view of LARGE_INTEGER.
struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};
// Privileges[1] is a variable-length tail: a state with n privileges needs
// sizeof(TOKEN_PRIVILEGES) + (n - 1) * sizeof(LUID_AND_ATTRIBUTES) bytes.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
typedef TOKEN_PRIVILEGES* PTOKEN_PRIVILEGES;

WIN32SIM_API HANDLE WINAPI GetCurrentProcess(void);
WIN32SIM_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess,
                                          HANDLE* TokenHandle);
WIN32SIM_API BOOL WINAPI LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, LUID* lpLuid);
WIN32SIM_API BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                               PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                               PTOKEN_PRIVILEGES PreviousState,
                                               DWORD* ReturnLength);
