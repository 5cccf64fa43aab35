// Network management: facts about servers and workstations.
#pragma once
#include "base.h"

// The status is a DWORD error code: 0 on success, else a Win32 error or an NERR_ value such as
// 2114.
typedef DWORD NET_API_STATUS;
#define NET_API_FUNCTION
#define ERROR_INVALID_LEVEL 124L
#define NERR_ServerNotStarted 2114
#define NERR_WkstaNotStarted 2138

// This is the platform id that sv101_platform_id and wki101_platform_id carry for NT.
#define PLATFORM_ID_NT 500
// The mask keeps the low four bits of sv101_version_major as the major version; for example, 0x16
// & 0x0F = 6.
#define MAJOR_VERSION_MASK 0x0F
// The server types are bits OR-ed into sv101_type. A domain controller running NT would show
// SV_TYPE_SERVER | SV_TYPE_DOMAIN_CTRL | SV_TYPE_SERVER_NT, which is 0x800A.
#define SV_TYPE_WORKSTATION 0x00000001
#define SV_TYPE_SERVER 0x00000002
#define SV_TYPE_SQLSERVER 0x00000004
#define SV_TYPE_DOMAIN_CTRL 0x00000008
#define SV_TYPE_DOMAIN_BAKCTRL 0x00000010
#define SV_TYPE_PRINTQ_SERVER 0x00000200
#define SV_TYPE_SERVER_NT 0x00008000
#define SV_TYPE_MASTER_BROWSER 0x00040000
#define SV_TYPE_DOMAIN_MASTER 0x00080000
#define SV_TYPE_CLUSTER_NT 0x01000000
#define SV_TYPE_TERMINALSERVER 0x02000000
#define SV_TYPE_CLUSTER_VS_NT 0x04000000

struct SERVER_INFO_101 {
    DWORD sv101_platform_id;
    LPWSTR sv101_name;
    DWORD sv101_version_major;
    DWORD sv101_version_minor;
    DWORD sv101_type;
    LPWSTR sv101_comment;
};

struct WKSTA_INFO_101 {
    DWORD wki101_platform_id;
    LPWSTR wki101_computername;
    LPWSTR wki101_langroup;
    DWORD wki101_ver_major;
    DWORD wki101_ver_minor;
    LPWSTR wki101_lanroot;
};

// The join states count up from 0: Unjoined is 1, WorkgroupName is 2 and DomainName is 3. The name
// that comes back in lpNameBuffer is a workgroup name or a domain name to match.
enum NETSETUP_JOIN_STATUS {
    NetSetupUnknownStatus = 0,
    NetSetupUnjoined,
    NetSetupWorkgroupName,
    NetSetupDomainName
};
typedef NETSETUP_JOIN_STATUS* PNETSETUP_JOIN_STATUS;

// bufptr receives a buffer whose layout follows level (101 gives SERVER_INFO_101). The buffer is
// released with NetApiBufferFree.
WIN32SIM_API NET_API_STATUS WINAPI NetServerGetInfo(LPWSTR servername, DWORD level, LPBYTE* bufptr);
WIN32SIM_API NET_API_STATUS WINAPI NetWkstaGetInfo(LPWSTR servername, DWORD level, LPBYTE* bufptr);
WIN32SIM_API NET_API_STATUS WINAPI NetGetJoinInformation(LPCWSTR lpServer, LPWSTR* lpNameBuffer,
                                                         PNETSETUP_JOIN_STATUS BufferType);
WIN32SIM_API NET_API_STATUS WINAPI NetApiBufferFree(LPVOID Buffer);
