/*
 * Runs the dialog that adds a known host. The list box is filled from the CFavorList that m_pHosts
 * points to. Picking a list entry sets m_strName and fills the information panel through
 * QueryHostInfo, and browsing the network sets m_strName. OK validates the name, connects through
 * ConnectHost and stores the host with CFavorList::Add. DoDataExchange ties the member strings to
 * the controls, so each path that changes members ends with UpdateData(FALSE), and OnOK begins
 * with UpdateData(TRUE) to read what was typed. While m_pHosts is null the list stays empty and
 * nothing is saved.
 */
#include "hosts/add_host_dlg.h"

#include "framework/app.h"
#include "framework/text.h"
#include "hosts/connection.h"
#include "res/resource.h"

namespace {
// Room for one list line: a 15-character computer name, " (", a display name of up to 14
// characters and ")" fit easily, and CopyText cuts anything longer.
constexpr size_t kListTextChars = 264;
// The known-hosts list keeps 15 characters of a computer name.
constexpr size_t kMaxComputerName = 15;
// Characters CheckComputerName refuses besides control characters and the space; it is held as a
// string so that find can test membership.
const WCHAR kForbidden[] = W("\\/:*?\"<>|,");

// The failure message arrives only because BIF_VALIDATE is set in BrowseForComputer; every other
// message returns zero and asks nothing of the browser.
int CALLBACK BrowseCallback(HWND, UINT nMsg, LPARAM, LPARAM) {
    // Keep the browser open when the typed name cannot be resolved.
    return nMsg == BFFM_VALIDATEFAILEDW ? 1 : 0;
}
} // namespace

CAddHostDlg::CAddHostDlg(HWND hParent) : CDialog(IDD_ADDHOST, hParent) {}

void CAddHostDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_HOSTLIST, m_listHosts);
    DDX_Text(pDX, IDC_COMMENT, m_strComment);
    DDX_Text(pDX, IDC_OSTYPE, m_strOSType);
    DDX_Text(pDX, IDC_OSVERSION, m_strOSVersion);
    DDX_Text(pDX, IDC_BROWSER, m_strBrowser);
    DDX_Text(pDX, IDC_CLUSTER, m_strCluster);
    DDX_Text(pDX, IDC_HOSTNAME, m_strName);
    DDX_Text(pDX, IDC_PRINTSERVER, m_strPrintServer);
    DDX_Text(pDX, IDC_SQLSERVER, m_strSQLServer);
    DDX_Text(pDX, IDC_TERMINALSERVER, m_strTerminalServer);
    DDX_Check(pDX, IDC_CONNECTAS, m_bConnectAs);
    DDX_Text(pDX, IDC_MEMBERSHIP, m_strMembership);
}

// A line shows the alias in parentheses only when it differs from the computer name, ignoring
// case: SRV01 with alias Billing becomes "SRV01 (Billing)", and SRV01 with alias srv01 shows just
// "SRV01". OnSelChangeHosts reads the host at the selected index, which relies on the lines
// keeping this order.
BOOL CAddHostDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    INT_PTR nHosts = m_pHosts ? m_pHosts->GetSize() : 0;
    for (INT_PTR i = 0; i < nHosts; ++i) {
        KnownHost* pHost = m_pHosts->GetAt(i);
        WString text = pHost->szComputerName;
        if (!EqualsNoCase(pHost->szDisplayName, pHost->szComputerName))
            text += FormatText(W(" (%s)"), {pHost->szDisplayName});
        WCHAR szText[kListTextChars];
        CopyText(szText, kListTextChars, text.c_str());
        m_listHosts.AddString(szText);
    }
    return TRUE;
}

// Only a click on Browse and a selection change in the host list are handled here; every other
// command goes to CDialog.
BOOL CAddHostDlg::OnCommand(WORD nID, WORD nCode) {
    if (nID == IDC_BROWSE && nCode == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    if (nID == IDC_HOSTLIST && nCode == LBN_SELCHANGE) {
        OnSelChangeHosts();
        return TRUE;
    }
    return CDialog::OnCommand(nID, nCode);
}

void CAddHostDlg::OnSelChangeHosts() {
    int nIndex = m_listHosts.GetCurSel();
    // GetCurSel gives a negative value when nothing is selected, and the upper bound keeps the
    // index within m_pHosts.
    if (!m_pHosts || nIndex < 0 || nIndex >= m_pHosts->GetSize())
        return;
    m_strName = m_pHosts->GetAt(nIndex)->szComputerName;
    // The panel members are set first, so that the single UpdateData(FALSE) below shows them
    // together with the new name.
    QueryHostInfo(m_strName.c_str());
    UpdateData(FALSE);
}

void CAddHostDlg::OnBrowse() {
    WString strPicked;
    // A cancelled browse leaves m_strName as it was.
    if (BrowseForComputer(strPicked))
        m_strName = strPicked;
    UpdateData(FALSE);
}

// Shows the shell's computer browser rooted at the Network folder, with an edit box. strName
// receives the display-name buffer even after a cancel, so only the result, true when
// SHBrowseForFolderW returned an item list, tells whether to use it. Both item lists are freed
// with the shell allocator before the allocator is released.
bool CAddHostDlg::BrowseForComputer(WString& strName) {
    IMalloc* pMalloc = nullptr;
    if (FAILED(SHGetMalloc(&pMalloc)) || !pMalloc) {
        AfxMessageBox(W("Cannot browse the network"), MB_ICONERROR | MB_OK);
        return false;
    }
    PIDLIST_ABSOLUTE pidlNetwork = nullptr;
    // On this failure the allocator taken above must be released before returning.
    if (SHGetSpecialFolderLocation(m_hWnd, CSIDL_NETWORK, &pidlNetwork) != S_OK) {
        pMalloc->Release();
        AfxMessageBox(W("Cannot browse the network"), MB_ICONERROR | MB_OK);
        return false;
    }
    WCHAR szName[MAX_PATH] = {};
    BROWSEINFOW bi{};
    bi.hwndOwner = m_hWnd;
    bi.pidlRoot = pidlNetwork;
    bi.pszDisplayName = szName;
    bi.lpszTitle = W("Select Computer");
    bi.ulFlags = BIF_BROWSEFORCOMPUTER | BIF_NONEWFOLDERBUTTON | BIF_NEWDIALOGSTYLE | BIF_VALIDATE |
                 BIF_EDITBOX | BIF_STATUSTEXT;
    bi.lpfn = BrowseCallback;
    PIDLIST_ABSOLUTE pidlPicked = SHBrowseForFolderW(&bi);
    strName = szName;
    if (pidlPicked)
        pMalloc->Free(pidlPicked);
    pMalloc->Free(pidlNetwork);
    pMalloc->Release();
    return pidlPicked != nullptr;
}

// Returns an empty text for an acceptable name, otherwise the message OnOK shows. Characters are
// checked before length, so "SRV 01" fails on its space, and "ACCOUNTING-SERVER1", 18 characters,
// fails only the length test.
WString CAddHostDlg::CheckComputerName(const WString& strName) {
    const WString forbidden = kForbidden;
    for (WCHAR ch : strName)
        if (ch < 0x20 || ch == ' ' || forbidden.find(ch) != WString::npos)
            return FormatText(W("%s is not a valid computer name."), {strName});
    if (strName.size() > kMaxComputerName)
        return FormatText(W("The computer name %s is longer than 15 characters."), {strName});
    return {};
}

// The order is fixed: read the controls, trim, validate, handle an existing entry, connect, then
// save. Each failure before the save returns without closing the dialog.
void CAddHostDlg::OnOK() {
    UpdateData(TRUE);
    m_strName = TrimText(m_strName);
    // An empty or all-white-space name only beeps.
    if (m_strName.empty()) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // A name that is no computer name would reach some other network path, and a longer
    // one would be stored cut to another computer's name: refuse both.
    WString problem = CheckComputerName(m_strName);
    if (!problem.empty()) {
        AfxMessageBox(problem, MB_ICONERROR | MB_OK);
        return;
    }
    // The lookup ignores case, so a typed "srv01" finds the stored "SRV01".
    KnownHost* pHost = m_pHosts ? m_pHosts->Find(m_strName.c_str(), true) : nullptr;
    if (pHost) {
        // Without the connect-as box, an existing host is refused. With it, the current connection
        // is cancelled, forced through DisconnectHost's default, so that ConnectHost can prompt
        // for other credentials.
        if (!m_bConnectAs) {
            // This alias test is case-sensitive, unlike the one in OnInitDialog.
            WString text = WString(pHost->szDisplayName) == pHost->szComputerName
                               ? FormatText(W("Connection to %s already exists."), {m_strName})
                               : FormatText(W("Connection to %s(%s) already exists."),
                                            {pHost->szComputerName, pHost->szDisplayName});
            AfxMessageBox(text, MB_ICONERROR | MB_OK);
            return;
        }
        DisconnectHost(pHost->szComputerName);
    }
    // ConnectHost also counts a connection already held under other credentials as success.
    if (!ConnectHost(m_strName.c_str(), m_hWnd, m_bConnectAs != FALSE)) {
        AfxMessageBox(FormatText(W("Cannot connect to the host %s."), {m_strName}),
                      MB_ICONERROR | MB_OK);
        return;
    }
    // Keep an alias the host already has.
    WString strAlias = pHost ? WString(pHost->szDisplayName) : WString();
    // A host that cannot be saved is still added for this session; the user learns where
    // it could not be written, so that it is not found missing at the next start.
    if (m_pHosts && !m_pHosts->Add(m_strName.c_str(), pHost ? strAlias.c_str() : nullptr))
        AfxMessageBox(FormatText(W("Cannot save %s in %s."), {m_strName, m_pHosts->GetSavePath()}),
                      MB_ICONERROR | MB_OK);
    // Also reached after a failed save, because the host stays in the list for the session.
    CDialog::OnOK();
}
