// The module's start-up, linked only into the plugin module: the application object
// first, then the attach that runs InitInstance on it.
#include "plugin/ledgerly_app.h"

// The module's one global with a destructor: all state that lives as long as the module
// is its member, so the unload frees that state in the object's own order, whatever
// order the linker gave the files.
static CLedgerlyApp theApp;

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    return AfxDllMain(hInstance, dwReason);
}

LEDGERLY_MODULE_STARTUP(DllMain)
