// The plugin's one application object: the state the exports share. It owns all of the
// module's state that has a destructor (the module's globals are plain values), so the
// unload frees that state in one known order, whatever order the linker gave the files.
#pragma once
#include "about/about_dlg.h"
#include "eventlog/content_columns.h"
#include "eventlog/event_log.h"
#include "framework/app.h"
#include "hosts/connection_set.h"
#include "hosts/favor_list.h"
#include "plugin/fs_plugin.h"

#include <map>
#include <utility>

struct ListingState;

extern HINSTANCE g_hInstance;
extern HWND g_hHostWnd;
extern WCHAR g_szIniPath[MAX_PATH];
extern WCHAR g_szUserIniPath[MAX_PATH];

class CLedgerlyApp : public CWinApp {
public:
    CLedgerlyApp() = default;
    ~CLedgerlyApp() override;

    BOOL InitInstance() override;
    static BOOL CALLBACK EnumHostWindowProc(HWND hWnd, LPARAM lParam);
    int InitPlugin(int nPluginNr);
    // The host's settings file for plugins: the user's own settings file for hosts goes
    // into its folder, for when the module's folder may not be written.
    void SetDefaultParams(const WCHAR* pszDefaultIniName);
    void SetStatus(const WCHAR* pszRemoteDir, int nInfoStartEnd, int nInfoOperation);

    // Directory listings.
    HANDLE FindFirst(const WCHAR* pszPath, WIN32_FIND_DATAW* pFindData);
    BOOL FindNext(ListingState* pState, WIN32_FIND_DATAW* pFindData);
    int FindClose(ListingState* pState);

    // Copying a log out. pszHostRemoteName: the name as the host wrote it, for progress.
    int GetFile(const WCHAR* pszRemoteName, WCHAR* pszLocalName, int nCopyFlags,
                const WCHAR* pszHostRemoteName);

    // Commands and icons of entries.
    int ExecuteFile(HWND hMainWin, WCHAR* pszRemoteName, const WCHAR* pszVerb);
    int ExtractCustomIcon(const WCHAR* pszRemoteName, int nExtractFlags, HICON* pIcon);
    void ShowAbout();

    CAboutDlg m_dlgAbout;
    CFavorList m_hosts;
    CEventLog m_log{false}; // the listing's log, opened and closed within each step
    CContentCache m_content;
    // The connections the plugin made. Never cancelled at unload: WNet calls may not run
    // under the loader lock.
    CConnectionSet m_connections;
    int m_nCurrentOp = -1;

private:
    // The icons handed to the host, one per resource and size, freed at unload: the host
    // does not free an icon it is given as extracted.
    std::map<std::pair<int, int>, HICON> m_icons;
};

// The module's application object (null while none exists).
CLedgerlyApp* GetLedgerlyApp();
