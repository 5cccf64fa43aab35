// The host-facing layer: each export makes the module's state current, converts narrow
// text to wide text and hands the call to the plugin object.
#include "plugin/exports.h"

#include "plugin/convert.h"
#include "plugin/host_callbacks.h"
#include "plugin/ledgerly_app.h"

#include <type_traits>

// A wrong calling convention would corrupt the 32-bit stack unseen: only 64-bit code
// runs in the test lanes, so hold every export to the host's function type here.
static_assert(std::is_same_v<decltype(&FsInit), tFsInit>);
static_assert(std::is_same_v<decltype(&FsInitW), tFsInitW>);
static_assert(std::is_same_v<decltype(&FsGetDefRootName), tFsGetDefRootName>);
static_assert(std::is_same_v<decltype(&FsStatusInfo), tFsStatusInfo>);
static_assert(std::is_same_v<decltype(&FsContentGetDefaultSortOrder),
                             tFsContentGetDefaultSortOrder>);

namespace {
const char kRootName[] = "Ledgerly";
} // namespace

int WINAPI FsInit(int PluginNr, tProgressProc pProgressProc, tLogProc pLogProc,
                  tRequestProc pRequestProc) {
    if (!AfxIsModuleReady())
        return -1;
    CModuleStateGuard guard;
    g_pProgressProc = pProgressProc;
    g_pLogProc = pLogProc;
    g_pRequestProc = pRequestProc;
    g_nPluginNr = PluginNr;
    return GetLedgerlyApp()->InitPlugin(PluginNr);
}

int WINAPI FsInitW(int PluginNr, tProgressProcW pProgressProcW, tLogProcW pLogProcW,
                   tRequestProcW pRequestProcW) {
    if (!AfxIsModuleReady())
        return -1;
    CModuleStateGuard guard;
    g_pProgressProcW = pProgressProcW;
    g_pLogProcW = pLogProcW;
    g_pRequestProcW = pRequestProcW;
    g_nPluginNr = PluginNr;
    return GetLedgerlyApp()->InitPlugin(PluginNr);
}

void WINAPI FsGetDefRootName(char* DefRootName, int maxlen) {
    if (!AfxIsModuleReady() || !DefRootName)
        return;
    CModuleStateGuard guard;
    // A bounded byte copy: the name, then zero bytes up to maxlen.
    for (int i = 0, n = static_cast<int>(sizeof kRootName - 1); i < maxlen; ++i)
        DefRootName[i] = i < n ? kRootName[i] : 0;
}

void WINAPI FsStatusInfo(char* RemoteDir, int InfoStartEnd, int InfoOperation) {
    if (!AfxIsModuleReady())
        return;
    WCHAR wszRemoteDir[kPathCapacity + 1];
    const WCHAR* pszDir = AnsiToWide(wszRemoteDir, RemoteDir, kPathCapacity);
    CModuleStateGuard guard;
    GetLedgerlyApp()->SetStatus(pszDir, InfoStartEnd, InfoOperation);
}

int WINAPI FsContentGetDefaultSortOrder(int) {
    if (!AfxIsModuleReady())
        return 1;
    CModuleStateGuard guard;
    return 1;
}
