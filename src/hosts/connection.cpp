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

bool ConnectHost(const WCHAR* pszComputerName, HWND hOwner, bool bConnectAs) {
    WCHAR szShare[kShareChars];
    if (!BuildShareName(pszComputerName, szShare))
        return false;
    NETRESOURCEW res{};
    res.dwType = RESOURCETYPE_ANY;
    res.lpLocalName = nullptr;
    res.lpRemoteName = szShare;
    res.lpProvider = nullptr;
    DWORD dwFlags =
        CONNECT_UPDATE_PROFILE | CONNECT_INTERACTIVE | (bConnectAs ? CONNECT_PROMPT : 0);
    return WNetAddConnection3W(hOwner, &res, nullptr, nullptr, dwFlags) == NO_ERROR;
}

void DisconnectHost(const WCHAR* pszComputerName) {
    WCHAR szShare[kShareChars];
    if (BuildShareName(pszComputerName, szShare))
        WNetCancelConnection2W(szShare, 0, TRUE);
}
