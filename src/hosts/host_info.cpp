// The host information panel of the Network Connection dialog: facts the network
// management services give about a computer.
#include "hosts/add_host_dlg.h"

#include "framework/text.h"
#include "hosts/connection_set.h"
#include "plugin/ledgerly_app.h"

namespace {
const WCHAR* YesNo(DWORD dwType, DWORD dwBit) {
    return (dwType & dwBit) ? W("Yes") : W("No");
}
} // namespace

// Fills the panel members from NetServerGetInfo at level 101, then fills the membership from
// NetGetJoinInformation or, if that fails, from NetWkstaGetInfo. When the server cannot be queried
// or is not NT 4 or later, only m_strComment is set. The caller shows the members with
// UpdateData(FALSE).
void CAddHostDlg::QueryHostInfo(const WCHAR* pszComputerName) {
    CWaitCursor wait;
    // A host that answers only over a connection tells nothing without one.
    CLedgerlyApp* pApp = GetLedgerlyApp();
    // The connection is held until the method returns, so it covers every network call below.
    CHostConnection connection(pApp ? &pApp->m_connections : nullptr, pszComputerName, m_hWnd);
    WCHAR szServer[20];
    // Twenty characters hold two backslashes, a 15-character name and the terminator; CopyText
    // cuts a longer name.
    CopyText(szServer, 20, FormatText(W("\\\\%s"), {pszComputerName}).c_str());

    SERVER_INFO_101* pInfo = nullptr;
    if (NetServerGetInfo(szServer, 101, reinterpret_cast<LPBYTE*>(&pInfo)) != 0 || !pInfo) {
        if (pInfo)
            NetApiBufferFree(pInfo);
        m_strComment = W("Cannot retrieve information about host");
        return;
    }
    // The mask keeps only the version-number part of the field before the NT 4 test.
    DWORD dwMajor = pInfo->sv101_version_major & MAJOR_VERSION_MASK;
    if (pInfo->sv101_platform_id != PLATFORM_ID_NT || dwMajor < 4) {
        m_strComment = W("Unsupported platform");
        NetApiBufferFree(pInfo);
        return;
    }
    DWORD dwType = pInfo->sv101_type;
    bool bServer = true;
    const WCHAR* pszSuffix = W("");
    const WCHAR* pszKind = W("Server");
    // The first matching bit decides: an NT server is a plain "Server", a domain controller adds "
    // (PDC)" or " (BDC)", and anything else is a "Workstation". A type with both SV_TYPE_SERVER_NT
    // and SV_TYPE_DOMAIN_CTRL set gives "Server".
    if (dwType & SV_TYPE_SERVER_NT) {
    } else if (dwType & SV_TYPE_DOMAIN_CTRL) {
        pszSuffix = W(" (PDC)");
    } else if (dwType & SV_TYPE_DOMAIN_BAKCTRL) {
        pszSuffix = W(" (BDC)");
    } else {
        pszKind = W("Workstation");
        bServer = false;
    }
    m_strOSType = FormatText(W("%s%s"), {pszKind, pszSuffix});

    LPWSTR pszJoinName = nullptr;
    NETSETUP_JOIN_STATUS status = NetSetupUnknownStatus;
    WKSTA_INFO_101* pWksta = nullptr;
    // Called with the bare name, not szServer. Status values 0 to 3 index the labels, and any
    // other value falls back to "Unknown"; NetSetupDomainName, for example, gives "Domain:"
    // followed by the domain name.
    if (NetGetJoinInformation(pszComputerName, &pszJoinName, &status) == 0) {
        static const WCHAR* const kJoinLabels[] = {W("Unknown"), W("Standalone"), W("Workgroup:"),
                                                   W("Domain:")};
        const WCHAR* pszLabel =
            static_cast<unsigned>(status) < 4 ? kJoinLabels[status] : kJoinLabels[0];
        m_strMembership = FormatText(W("%s %s"), {pszLabel, pszJoinName ? pszJoinName : W("")});
        if (pszJoinName)
            NetApiBufferFree(pszJoinName);
    } else if (NetWkstaGetInfo(szServer, 101, reinterpret_cast<LPBYTE*>(&pWksta)) == 0 && pWksta) {
        m_strMembership =
            FormatText(W("%s %s"), {bServer ? W("Domain:") : W("Belong to:"),
                                    pWksta->wki101_langroup ? pWksta->wki101_langroup : W("")});
        NetApiBufferFree(pWksta);
    }

    // The minor number is padded to two digits: major 6 and minor 1 give "6.01".
    m_strOSVersion = FormatText(
        W("%d.%02d"), {static_cast<int>(dwMajor), static_cast<int>(pInfo->sv101_version_minor)});
    // The master-browser bit is tested first, so a host with both bits shows "Master".
    m_strBrowser = (dwType & SV_TYPE_MASTER_BROWSER)  ? W("Master")
                   : (dwType & SV_TYPE_DOMAIN_MASTER) ? W("Domain")
                                                      : W("No");
    m_strCluster = (dwType & SV_TYPE_CLUSTER_NT)      ? W("Member")
                   : (dwType & SV_TYPE_CLUSTER_VS_NT) ? W("Virtual Name")
                                                      : W("No");
    m_strTerminalServer = YesNo(dwType, SV_TYPE_TERMINALSERVER);
    m_strPrintServer = YesNo(dwType, SV_TYPE_PRINTQ_SERVER);
    m_strSQLServer = YesNo(dwType, SV_TYPE_SQLSERVER);
    // The comment is set last, and the buffer is freed only after every field has been read from
    // it.
    m_strComment = pInfo->sv101_comment ? pInfo->sv101_comment : W("");
    NetApiBufferFree(pInfo);
}
