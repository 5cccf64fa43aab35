// Network connections (WNet) to shares of the world's computers.
#pragma once
#include "base.h"

// dwType of NETRESOURCEW takes one of these values, with RESOURCETYPE_ANY being 0 and
// RESOURCETYPE_DISK 1.
#define RESOURCETYPE_ANY 0x00000000
#define RESOURCETYPE_DISK 0x00000001
// The connect flags are bits OR-ed into dwFlags. CONNECT_INTERACTIVE and CONNECT_PROMPT allow the
// user to be asked for credentials.
#define CONNECT_UPDATE_PROFILE 0x00000001
#define CONNECT_INTERACTIVE 0x00000008
#define CONNECT_PROMPT 0x00000010

struct NETRESOURCEW {
    DWORD dwScope;
    DWORD dwType;
    DWORD dwDisplayType;
    DWORD dwUsage;
    LPWSTR lpLocalName;
    LPWSTR lpRemoteName;
    LPWSTR lpComment;
    LPWSTR lpProvider;
};
typedef NETRESOURCEW* LPNETRESOURCEW;

// The result is a DWORD error code rather than a BOOL, and 0 means the connection was made.
WIN32SIM_API DWORD WINAPI WNetAddConnection3W(HWND hwndOwner, LPNETRESOURCEW lpNetResource,
                                              LPCWSTR lpPassword, LPCWSTR lpUserName,
                                              DWORD dwFlags);
WIN32SIM_API DWORD WINAPI WNetCancelConnection2W(LPCWSTR lpName, DWORD dwFlags, BOOL fForce);
