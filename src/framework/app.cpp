/*
 * Keeps the one application object in a module-wide pointer set by its constructor, so the object
 * must exist before DllMain calls AfxDllMain. On attach, the instance and title are stored,
 * InitInstance runs, and success is recorded in g_bReady. Detach runs ExitInstance only after a
 * successful start. Resource lookups use a per-thread override that CModuleStateGuard sets and
 * restores, falling back to the application's instance.
 */
#include "framework/app.h"

namespace {
CWinApp* g_pApp = nullptr;
bool g_bReady = false;
HWND g_hMainWnd = nullptr;
thread_local HINSTANCE t_hResource = nullptr;

WString TitleFromModule(HINSTANCE hInstance) {
    WCHAR szPath[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(hInstance, szPath, MAX_PATH);
    // A full buffer (n == MAX_PATH) may be truncated and unterminated, so at most MAX_PATH - 1
    // characters are kept.
    WString path(szPath, n < MAX_PATH ? n : MAX_PATH - 1);
    size_t slash = path.find_last_of(W("\\/:"));
    WString name = slash == WString::npos ? path : path.substr(slash + 1);
    // Only the last dot after the last separator counts: a path ending in \plug.dll yields plug.
    size_t dot = name.find_last_of('.');
    return dot == WString::npos ? name : name.substr(0, dot);
}
} // namespace

CWinApp::CWinApp() {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) {
        g_pApp = nullptr;
        g_bReady = false;
    }
}

CWinApp* AfxGetApp() {
    return g_pApp;
}
bool AfxIsModuleReady() {
    return g_pApp && g_bReady;
}

HINSTANCE AfxGetResourceHandle() {
    if (t_hResource)
        return t_hResource;
    return g_pApp ? g_pApp->m_hInstance : nullptr;
}

BOOL AfxDllMain(HINSTANCE hInstance, DWORD dwReason) {
    if (!g_pApp)
        return FALSE;
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_pApp->m_hInstance = hInstance;
        g_pApp->m_strAppTitle = TitleFromModule(hInstance);
        g_bReady = g_pApp->InitInstance() != FALSE;
        if (!g_bReady)
            g_pApp->ExitInstance();
        return g_bReady ? TRUE : FALSE;
    }
    if (dwReason == DLL_PROCESS_DETACH && g_bReady) {
        g_pApp->ExitInstance();
        g_bReady = false;
    }
    return TRUE;
}

CModuleStateGuard::CModuleStateGuard() : m_hPrevious(t_hResource) {
    t_hResource = g_pApp ? g_pApp->m_hInstance : nullptr;
}

CModuleStateGuard::~CModuleStateGuard() {
    t_hResource = m_hPrevious;
}

HWND AfxGetOwnerWindow() {
    HWND hActive = GetActiveWindow();
    return hActive ? hActive : g_hMainWnd;
}

void AfxSetMainWindow(HWND hWnd) {
    g_hMainWnd = hWnd;
}

int AfxMessageBox(const WString& strText, UINT nType) {
    const WCHAR* pszCaption = g_pApp ? g_pApp->m_strAppTitle.c_str() : W("");
    return MessageBoxW(AfxGetOwnerWindow(), strText.c_str(), pszCaption, nType);
}
