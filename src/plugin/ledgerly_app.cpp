#include "plugin/ledgerly_app.h"

#include "framework/text.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hHostWnd = nullptr;
WCHAR g_szIniPath[MAX_PATH] = {};
WCHAR g_szUserIniPath[MAX_PATH] = {};

namespace {
const WCHAR kIniName[] = W("TCLedgerly.ini");
const WCHAR kHostClass[] = W("TTOTAL_CMD");
} // namespace

// The members free themselves; only the icons need a call of their own.
CLedgerlyApp::~CLedgerlyApp() {
    for (auto& [key, hIcon] : m_icons)
        if (hIcon)
            DestroyIcon(hIcon);
}

CLedgerlyApp* GetLedgerlyApp() {
    return static_cast<CLedgerlyApp*>(AfxGetApp());
}

BOOL CLedgerlyApp::InitInstance() {
    g_hInstance = m_hInstance;
    DWORD nLen = GetModuleFileNameW(m_hInstance, g_szIniPath, MAX_PATH);
    if (nLen >= MAX_PATH)
        g_szIniPath[MAX_PATH - 1] = 0;
    EnumThreadWindows(GetCurrentThreadId(), EnumHostWindowProc, 0);
    if (!g_hHostWnd) {
        MessageBoxW(nullptr, W("Cannot Find Total Commander window"), W("Error"), MB_ICONERROR);
        return FALSE;
    }
    AfxSetMainWindow(g_hHostWnd);

    size_t nName = 0;
    size_t nPathLen = TextLength(g_szIniPath);
    for (size_t i = 0; i < nPathLen; ++i)
        if (g_szIniPath[i] == '\\')
            nName = i + 1;
    if (nName == 0)
        for (size_t i = 0; i < nPathLen; ++i)
            if (g_szIniPath[i] == ':')
                nName = i + 1;
    // A directory too long for the settings file name leaves no settings file at all,
    // rather than a cut name that points somewhere else.
    if (nName + TextLength(kIniName) + 1 > MAX_PATH)
        g_szIniPath[0] = 0;
    else
        CopyText(g_szIniPath + nName, MAX_PATH - nName, kIniName);
    return CWinApp::InitInstance();
}

BOOL CALLBACK CLedgerlyApp::EnumHostWindowProc(HWND hWnd, LPARAM) {
    WCHAR szClass[200];
    if (GetClassNameW(hWnd, szClass, 200) == 0)
        return g_hHostWnd == nullptr;
    if (EqualsNoCase(szClass, kHostClass))
        g_hHostWnd = hWnd;
    return g_hHostWnd == nullptr;
}

int CLedgerlyApp::InitPlugin(int) {
    m_hosts.SetIniPath(g_szIniPath);
    // Read the hosts the user added in earlier sessions, so they show at once.
    if (g_szIniPath[0])
        m_hosts.Load();
    return 0;
}

void CLedgerlyApp::SetDefaultParams(const WCHAR* pszDefaultIniName) {
    g_szUserIniPath[0] = 0;
    WString folder = pszDefaultIniName ? pszDefaultIniName : W("");
    size_t nSlash = folder.find_last_of(W("\\/:"));
    if (nSlash != WString::npos) {
        WString path = folder.substr(0, nSlash + 1) + kIniName;
        // A folder too long for the name gives no user file rather than a cut path.
        if (path.size() < MAX_PATH)
            CopyText(g_szUserIniPath, MAX_PATH, path.c_str());
    }
    m_hosts.SetUserIniPath(g_szUserIniPath);
    m_hosts.Load();
}

void CLedgerlyApp::SetStatus(const WCHAR*, int nInfoStartEnd, int nInfoOperation) {
    m_nCurrentOp = nInfoStartEnd == FS_STATUS_START ? nInfoOperation : -1;
}
