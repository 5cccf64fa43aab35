// Account names of security identifiers, on the local or a remote computer.
#pragma once
#include "base.h"

// Error codes that a SID lookup can leave in the last error; the general codes are in base.h.
#define ERROR_NONE_MAPPED 1332L
#define ERROR_INVALID_SID 1337L

// PSID is an opaque pointer; no SID structure is declared here, so callers can only hand it to
// these functions.
typedef void* PSID;
// The enumerators count up from 1, so SidTypeGroup is 2, SidTypeDomain is 3, and SidTypeLabel is
// 10.
enum SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
    SidTypeLabel
};
typedef SID_NAME_USE* PSID_NAME_USE;

WIN32SIM_API BOOL WINAPI IsValidSid(PSID pSid);
WIN32SIM_API DWORD WINAPI GetLengthSid(PSID pSid);
// cchName and cchReferencedDomainName count WCHARs (char16_t), not bytes.
WIN32SIM_API BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name,
                                           LPDWORD cchName, LPWSTR ReferencedDomainName,
                                           LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse);
