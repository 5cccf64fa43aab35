// The state of one directory listing, handed to the host as the listing handle.
#pragma once
#include "platform/win32.h"

struct ListingState {
    DWORD nLogIndex = 0; // next subkey of the Eventlog key, or next standard log
    // 0 while logs are listed; in the root's hosts phase the 1-based position of the
    // next known host; one past the hosts, the "Add Connection" entry.
    int nHostIndex = 0;
    // Null when the computer's registry does not answer: the standard logs are listed.
    HKEY hLogsKey = nullptr;
    HKEY hRootKey = nullptr;
    // Null for the root listing; else the host's computer name, kept for the listing's
    // life even if the known-hosts list is reloaded meanwhile.
    const WCHAR* pszComputerName = nullptr;
    WCHAR szComputerName[16] = {};
    // The host's event log service did not answer: said once, nothing more listed.
    bool bServiceDown = false;
};
