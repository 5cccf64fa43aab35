// The module's application object, its load and unload hooks, the module-state guard
// and the application message box: the little of the class library the plugin needs.
#pragma once
#include "platform/win32.h"

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    HINSTANCE m_hInstance = nullptr;
    // The module's file name without its extension; the caption of message boxes.
    WString m_strAppTitle;
};

// The module's one application object (null before it is constructed or after unload).
CWinApp* AfxGetApp();
// True once the module's start-up succeeded; the exports answer as an absent module
// otherwise (a host that loads with plain dlopen cannot be refused the load).
bool AfxIsModuleReady();
// The module whose resources are current on this thread.
HINSTANCE AfxGetResourceHandle();

// Runs the application's start-up and shut-down from the module's DllMain.
BOOL AfxDllMain(HINSTANCE hInstance, DWORD dwReason);

// Makes the plugin module's own state current for the calling thread and restores the
// previous state on every way out.
class CModuleStateGuard {
public:
    CModuleStateGuard();
    ~CModuleStateGuard();
    CModuleStateGuard(const CModuleStateGuard&) = delete;
    CModuleStateGuard& operator=(const CModuleStateGuard&) = delete;

private:
    HINSTANCE m_hPrevious;
};

// The owner for the plugin's dialogs and message boxes: the thread's active window,
// else the host's main window, so that they are modal to the file manager.
HWND AfxGetOwnerWindow();
void AfxSetMainWindow(HWND hWnd);

// A message box captioned with the application title.
int AfxMessageBox(const WString& strText, UINT nType);
