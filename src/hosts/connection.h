// The network connection to a remote computer's interprocess-communication share, made
// before its registry or event logs are read.
#pragma once
#include "platform/win32.h"

// The result of connecting \\COMPUTER\IPC$: NO_ERROR, or the system's error code.
// bConnectAs asks the user for other credentials. A name that does not fit the share
// name is refused without a call (ERROR_BAD_NETPATH).
DWORD AddConnection(const WCHAR* pszComputerName, HWND hOwner, bool bConnectAs);
// True when the computer can be reached: connected now, or already connected by the
// user under other credentials (ERROR_SESSION_CREDENTIAL_CONFLICT).
bool ConnectHost(const WCHAR* pszComputerName, HWND hOwner, bool bConnectAs);
// Drops one use of the connection; bForce closes it whoever else uses it.
void DisconnectHost(const WCHAR* pszComputerName, bool bForce = true);
