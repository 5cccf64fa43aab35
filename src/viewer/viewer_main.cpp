// The viewer module's start-up, linked only into the viewer module: it keeps the
// module's instance and, at unload, takes its window class back.
#include "viewer/viewer_module.h"
#include "viewer/viewer_window.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH)
        SetViewerInstance(hInstance);
    else if (dwReason == DLL_PROCESS_DETACH)
        CViewerWindow::UnregisterWindowClass(hInstance);
    return TRUE;
}

LEDGERLY_MODULE_STARTUP(DllMain)
