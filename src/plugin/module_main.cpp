// The module's start-up, linked only into the plugin module: the application object
// first, then the attach that runs InitInstance on it.
#include "plugin/ledgerly_app.h"

static CLedgerlyApp theApp;

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    return AfxDllMain(hInstance, dwReason);
}

LEDGERLY_MODULE_STARTUP(DllMain)
