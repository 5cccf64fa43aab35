/*
 * Builds the \\COMPUTER\IPC$ name for a computer and opens or cancels the network connection to it
 * through the WNet functions. AddConnection and DisconnectHost both go through BuildShareName,
 * which refuses a null or over-long name before any network call; ConnectHost turns
 * AddConnection's code into yes or no.
 */
#include "hosts/connection.h"

#include "framework/text.h"

namespace {
constexpr size_t kShareChars = 264;
// "\\", the name, "\IPC$" and the terminator must fit the share buffer.
constexpr size_t kMaxComputerName = kShareChars - 8;

bool BuildShareName(const WCHAR* pszComputerName, WCHAR (&szShare)[kShareChars]) {
    if (!pszComputerName || TextLength(pszComputerName) > kMaxComputerName)
        return false;
    WString share = FormatText(W("\\\\%s\\IPC$"), {pszComputerName});
    CopyText(szShare, kShareChars, share.c_str());
    return true;
}
} // namespace

DWORD AddConnection(const WCHAR* pszComputerName, HWND hOwner, bool bConnectAs) {
    WCHAR szShare[kShareChars];
    if (!BuildShareName(pszComputerName, szShare))
        return ERROR_BAD_NETPATH;
    NETRESOURCEW res{};
    res.dwType = RESOURCETYPE_ANY;
    res.lpLocalName = nullptr;
    res.lpRemoteName = szShare;
    res.lpProvider = nullptr;
    DWORD dwFlags =
        CONNECT_UPDATE_PROFILE | CONNECT_INTERACTIVE | (bConnectAs ? CONNECT_PROMPT : 0);
    return WNetAddConnection3W(hOwner, &res, nullptr, nullptr, dwFlags);
}

bool ConnectHost(const WCHAR* pszComputerName, HWND hOwner, bool bConnectAs) {
    DWORD dwResult = AddConnection(pszComputerName, hOwner, bConnectAs);
    return dwResult == NO_ERROR || dwResult == ERROR_SESSION_CREDENTIAL_CONFLICT;
}

void DisconnectHost(const WCHAR* pszComputerName, bool bForce) {
    WCHAR szShare[kShareChars];
    if (BuildShareName(pszComputerName, szShare))
        WNetCancelConnection2W(szShare, 0, bForce ? TRUE : FALSE);
}
