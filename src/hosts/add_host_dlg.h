// The "Network Connection" dialog: type, browse or pick a computer, see facts about a
// known host, connect to its IPC share and add it to the known hosts.
#pragma once
#include "framework/dialog.h"
#include "framework/list_box.h"
#include "hosts/favor_list.h"

class CAddHostDlg : public CDialog {
public:
    explicit CAddHostDlg(HWND hParent);
    ~CAddHostDlg() override = default;

    // Fills the host information panel's members from the network's answers.
    void QueryHostInfo(const WCHAR* pszComputerName);
    bool BrowseForComputer(WString& strName);

    CFavorList* m_pHosts = nullptr;
    CListBox m_listHosts;
    WString m_strComment;
    WString m_strOSType;
    WString m_strOSVersion;
    WString m_strBrowser;
    WString m_strCluster;
    WString m_strName;
    WString m_strPrintServer;
    WString m_strSQLServer;
    WString m_strTerminalServer;
    BOOL m_bConnectAs = FALSE;
    WString m_strMembership;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WORD nID, WORD nCode) override;
    void OnSelChangeHosts();
    void OnBrowse();

private:
    // A message for a name that cannot be stored as a computer name, or empty.
    static WString CheckComputerName(const WString& strName);
};
