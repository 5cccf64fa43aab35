// The plugin's one application object: the state the exports share.
#pragma once
#include "framework/app.h"
#include "hosts/favor_list.h"
#include "plugin/fs_plugin.h"

extern HINSTANCE g_hInstance;
extern HWND g_hHostWnd;
extern WCHAR g_szIniPath[MAX_PATH];

class CLedgerlyApp : public CWinApp {
public:
    CLedgerlyApp() = default;
    ~CLedgerlyApp() override = default;

    BOOL InitInstance() override;
    static BOOL CALLBACK EnumHostWindowProc(HWND hWnd, LPARAM lParam);
    int InitPlugin(int nPluginNr);
    void SetStatus(const WCHAR* pszRemoteDir, int nInfoStartEnd, int nInfoOperation);

    CFavorList m_hosts;
    int m_nCurrentOp = -1;
};

// The module's application object (null while none exists).
CLedgerlyApp* GetLedgerlyApp();
