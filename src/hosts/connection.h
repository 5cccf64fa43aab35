// The network connection to a remote computer's interprocess-communication share, made
// before its registry or event logs are read.
#pragma once
#include "platform/win32.h"

// True when \\COMPUTER\IPC$ was connected. bConnectAs asks the user for other
// credentials. A name that does not fit the share name is refused without a call.
bool ConnectHost(const WCHAR* pszComputerName, HWND hOwner, bool bConnectAs);
void DisconnectHost(const WCHAR* pszComputerName);
