// The host-facing layer: each export makes the module's state current, converts narrow
// text to wide text and hands the call to the plugin object.
#include "plugin/exports.h"

#include "eventlog/content_columns.h"
#include "framework/text.h"
#include "plugin/convert.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_path.h"
#include "plugin/ledgerly_app.h"
#include "vfs/listing.h"

#include <type_traits>

// A wrong calling convention would corrupt the 32-bit stack unseen: only 64-bit code
// runs in the test lanes, so hold every export to the host's function type here.
static_assert(std::is_same_v<decltype(&FsInit), tFsInit>);
// Narrow and wide exports are checked separately because the host may call either set.
static_assert(std::is_same_v<decltype(&FsInitW), tFsInitW>);
static_assert(std::is_same_v<decltype(&FsSetDefaultParams), tFsSetDefaultParams>);
static_assert(std::is_same_v<decltype(&FsGetDefRootName), tFsGetDefRootName>);
static_assert(std::is_same_v<decltype(&FsStatusInfo), tFsStatusInfo>);
static_assert(
    std::is_same_v<decltype(&FsContentGetDefaultSortOrder), tFsContentGetDefaultSortOrder>);
static_assert(std::is_same_v<decltype(&FsFindFirst), tFsFindFirst>);
static_assert(std::is_same_v<decltype(&FsFindFirstW), tFsFindFirstW>);
static_assert(std::is_same_v<decltype(&FsFindNext), tFsFindNext>);
static_assert(std::is_same_v<decltype(&FsFindNextW), tFsFindNextW>);
static_assert(std::is_same_v<decltype(&FsFindClose), tFsFindClose>);
static_assert(std::is_same_v<decltype(&FsGetFile), tFsGetFile>);
static_assert(std::is_same_v<decltype(&FsGetFileW), tFsGetFileW>);
static_assert(std::is_same_v<decltype(&FsContentGetSupportedField), tFsContentGetSupportedField>);
static_assert(
    std::is_same_v<decltype(&FsContentGetSupportedFieldFlags), tFsContentGetSupportedFieldFlags>);
static_assert(std::is_same_v<decltype(&FsContentGetDefaultView), tFsContentGetDefaultView>);
static_assert(std::is_same_v<decltype(&FsContentGetValue), tFsContentGetValue>);
static_assert(std::is_same_v<decltype(&FsContentGetValueW), tFsContentGetValueW>);
static_assert(std::is_same_v<decltype(&FsExecuteFile), tFsExecuteFile>);
static_assert(std::is_same_v<decltype(&FsExecuteFileW), tFsExecuteFileW>);
static_assert(std::is_same_v<decltype(&FsExtractCustomIcon), tFsExtractCustomIcon>);
static_assert(std::is_same_v<decltype(&FsExtractCustomIconW), tFsExtractCustomIconW>);

namespace {
// sizeof counts the terminator, so FsGetDefRootName subtracts 1 to get the 8 name bytes.
const char kRootName[] = "Ledgerly";
} // namespace

// Returns -1 before anything is stored if the module is not ready. Otherwise it records the narrow
// callbacks and the plugin number in globals and returns whatever InitPlugin returns.
int WINAPI FsInit(int PluginNr, tProgressProc pProgressProc, tLogProc pLogProc,
                  tRequestProc pRequestProc) {
    if (!AfxIsModuleReady())
        return -1;
    // The guard is held to the end of the call, so every later step runs in the module's state.
    CModuleStateGuard guard;
    g_pProgressProc = pProgressProc;
    g_pLogProc = pLogProc;
    g_pRequestProc = pRequestProc;
    g_nPluginNr = PluginNr;
    return GetLedgerlyApp()->InitPlugin(PluginNr);
}

// Identical to FsInit except that it records the wide callbacks instead of the narrow ones.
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

void WINAPI FsSetDefaultParams(FsDefaultParamStruct* dps) {
    if (!AfxIsModuleReady() || !dps)
        return;
    CModuleStateGuard guard;
    // The host's text need not be terminated within its buffer: cut it there.
    char szName[MAX_PATH];
    // For a buffer with no zero byte, n stops at MAX_PATH - 1 and the terminator lands in the last
    // element of szName.
    size_t n = 0;
    while (n < MAX_PATH - 1 && dps->DefaultIniName[n])
        ++n;
    for (size_t i = 0; i < n; ++i)
        szName[i] = dps->DefaultIniName[i];
    szName[n] = 0;
    WCHAR wszName[MAX_PATH];
    // szName is never null here, so AnsiToWide returns wszName rather than null.
    GetLedgerlyApp()->SetDefaultParams(AnsiToWide(wszName, szName, MAX_PATH - 1));
}

void WINAPI FsGetDefRootName(char* DefRootName, int maxlen) {
    if (!AfxIsModuleReady() || !DefRootName)
        return;
    CModuleStateGuard guard;
    // A bounded byte copy: the name, then zero bytes up to maxlen.
    for (int i = 0, n = static_cast<int>(sizeof kRootName - 1); i < maxlen; ++i)
        DefRootName[i] = i < n ? kRootName[i] : 0;
}

// The name is converted before the guard is entered. A null RemoteDir reaches SetStatus as a null
// pointer.
void WINAPI FsStatusInfo(char* RemoteDir, int InfoStartEnd, int InfoOperation) {
    if (!AfxIsModuleReady())
        return;
    WCHAR wszRemoteDir[kPathCapacity + 1];
    const WCHAR* pszDir = AnsiToWide(wszRemoteDir, RemoteDir, kPathCapacity);
    CModuleStateGuard guard;
    GetLedgerlyApp()->SetStatus(pszDir, InfoStartEnd, InfoOperation);
}

// The answer is 1 for every field whether or not the module is ready.
int WINAPI FsContentGetDefaultSortOrder(int) {
    if (!AfxIsModuleReady())
        return 1;
    CModuleStateGuard guard;
    return 1;
}

// Any failure sets ERROR_ACCESS_DENIED and returns INVALID_HANDLE_VALUE. A successful handle is
// the listing state that FsFindNext and FsFindClose cast back.
HANDLE WINAPI FsFindFirstW(WCHAR* Path, WIN32_FIND_DATAW* FindData) {
    if (!AfxIsModuleReady() || !Path || !FindData) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    CModuleStateGuard guard;
    CHostPath path(Path);
    return GetLedgerlyApp()->FindFirst(path.Get(), FindData);
}

// A null Path converts to null and fails in FsFindFirstW. The zeroed wide record is converted back
// only when a listing was opened.
HANDLE WINAPI FsFindFirst(char* Path, WIN32_FIND_DATAA* FindData) {
    WCHAR wszPath[kPathCapacity + 1];
    WIN32_FIND_DATAW wfd{};
    HANDLE hFind = FsFindFirstW(AnsiToWide(wszPath, Path, kPathCapacity), &wfd);
    if (hFind != INVALID_HANDLE_VALUE)
        FindDataToAnsi(FindData, &wfd);
    return hFind;
}

// Both 0 and INVALID_HANDLE_VALUE are rejected before the handle is cast to a listing state.
BOOL WINAPI FsFindNextW(HANDLE Hdl, WIN32_FIND_DATAW* FindData) {
    if (!AfxIsModuleReady() || !Hdl || Hdl == INVALID_HANDLE_VALUE || !FindData)
        return FALSE;
    CModuleStateGuard guard;
    return GetLedgerlyApp()->FindNext(static_cast<ListingState*>(Hdl), FindData);
}

BOOL WINAPI FsFindNext(HANDLE Hdl, WIN32_FIND_DATAA* FindData) {
    WIN32_FIND_DATAW wfd{};
    // The host's current record is converted in first, so the wide record starts from its
    // contents. The record is converted back only when another entry was found.
    FindDataToWide(&wfd, FindData);
    BOOL bResult = FsFindNextW(Hdl, &wfd);
    if (bResult)
        FindDataToAnsi(FindData, &wfd);
    return bResult;
}

// Returns 0 for a bad handle or when the module is not ready, without calling FindClose.
int WINAPI FsFindClose(HANDLE Hdl) {
    if (!AfxIsModuleReady() || !Hdl || Hdl == INVALID_HANDLE_VALUE)
        return 0;
    CModuleStateGuard guard;
    return GetLedgerlyApp()->FindClose(static_cast<ListingState*>(Hdl));
}

// For a path that is not slashed, GetFile receives the host's own LocalName buffer; the raw
// RemoteName is passed on in both branches.
int WINAPI FsGetFileW(WCHAR* RemoteName, WCHAR* LocalName, int CopyFlags, RemoteInfoStruct*) {
    if (!AfxIsModuleReady() || !LocalName)
        return FS_FILE_READERROR;
    CModuleStateGuard guard;
    CHostPath remote(RemoteName);
    if (!remote.Slashed())
        return GetLedgerlyApp()->GetFile(remote.Get(), LocalName, CopyFlags, RemoteName);
    // That host's local name buffer holds just its name: the longer final name must not be
    // written back into it.
    if (TextLength(LocalName) >= MAX_PATH)
        return FS_FILE_WRITEERROR;
    // Whatever GetFile writes into this copy stays local and is not returned to the host.
    WCHAR szLocal[MAX_PATH];
    CopyText(szLocal, MAX_PATH, LocalName);
    return GetLedgerlyApp()->GetFile(remote.Get(), szLocal, CopyFlags, RemoteName);
}

// wszLocal is the wide LocalName that GetFile receives directly for a path that is not slashed, so
// it holds the final name afterwards. A null LocalName converts to null and fails with
// FS_FILE_READERROR.
int WINAPI FsGetFile(char* RemoteName, char* LocalName, int CopyFlags, RemoteInfoStruct* ri) {
    WCHAR wszRemote[kPathCapacity + 1], wszLocal[kPathCapacity + 1];
    int nResult = FsGetFileW(AnsiToWide(wszRemote, RemoteName, kPathCapacity),
                             AnsiToWide(wszLocal, LocalName, kPathCapacity), CopyFlags, ri);
    // A narrow host learns the name the file got, within its own MAX_PATH bytes.
    if (LocalName)
        WideToAnsi(LocalName, wszLocal, MAX_PATH - 1);
    return nResult;
}

// The narrow buffers and maxlen go to ContentGetSupportedField as they are, with no conversion.
int WINAPI FsContentGetSupportedField(int FieldIndex, char* FieldName, char* Units, int maxlen) {
    if (!AfxIsModuleReady())
        return ft_nomorefields;
    CModuleStateGuard guard;
    return ContentGetSupportedField(FieldIndex, FieldName, Units, maxlen);
}

int WINAPI FsContentGetSupportedFieldFlags(int FieldIndex) {
    if (!AfxIsModuleReady())
        return 0;
    CModuleStateGuard guard;
    return ContentGetSupportedFieldFlags(FieldIndex);
}

BOOL WINAPI FsContentGetDefaultView(char* ViewContents, char* ViewHeaders, char* ViewWidths,
                                    char* ViewOptions, int maxlen) {
    if (!AfxIsModuleReady())
        return FALSE;
    CModuleStateGuard guard;
    return ContentGetDefaultView(ViewContents, ViewHeaders, ViewWidths, ViewOptions, maxlen);
}

// The wide file name is passed to ContentGetValue unchanged.
int WINAPI FsContentGetValueW(WCHAR* FileName, int FieldIndex, int UnitIndex, void* FieldValue,
                              int maxlen, int flags) {
    if (!AfxIsModuleReady())
        return ft_nosuchfield;
    CModuleStateGuard guard;
    return ContentGetValue(FileName, FieldIndex, UnitIndex, FieldValue, maxlen, flags);
}

// The narrow request runs the same body without entering the module state itself.
int WINAPI FsContentGetValue(char* FileName, int FieldIndex, int UnitIndex, void* FieldValue,
                             int maxlen, int flags) {
    if (!AfxIsModuleReady())
        return ft_nosuchfield;
    WCHAR wszFileName[kPathCapacity + 1];
    // A null FileName reaches ContentGetValue as a null pointer.
    return ContentGetValue(AnsiToWide(wszFileName, FileName, kPathCapacity), FieldIndex, UnitIndex,
                           FieldValue, maxlen, flags);
}

// Not being ready and null arguments both return FS_EXEC_OK without running anything.
int WINAPI FsExecuteFileW(HWND MainWin, WCHAR* RemoteName, WCHAR* Verb) {
    if (!AfxIsModuleReady() || !RemoteName || !Verb)
        return FS_EXEC_OK;
    CModuleStateGuard guard;
    CHostPath remote(RemoteName);
    WCHAR szRemote[MAX_PATH];
    // ExecuteFile works on this MAX_PATH copy, which it may rewrite with a new remote name.
    CopyText(szRemote, MAX_PATH, remote.Get());
    int nResult = GetLedgerlyApp()->ExecuteFile(MainWin, szRemote, Verb);
    // Only a symlink result hands the rewritten name back into the host's RemoteName buffer.
    if (nResult == FS_EXEC_SYMLINK)
        remote.WriteBack(szRemote, RemoteName);
    return nResult;
}

int WINAPI FsExecuteFile(HWND MainWin, char* RemoteName, char* Verb) {
    // The verb buffer holds 31 characters plus a terminator; a longer verb is cut.
    WCHAR wszVerb[kVerbCapacity + 1], wszRemote[kPathCapacity + 1];
    int nResult = FsExecuteFileW(MainWin, AnsiToWide(wszRemote, RemoteName, kPathCapacity),
                                 AnsiToWide(wszVerb, Verb, kVerbCapacity));
    // After a host was added the host goes to the new remote name; a narrow host must
    // get it too, or it would try to enter the entry as a folder.
    if (nResult == FS_EXEC_SYMLINK && RemoteName)
        WideToAnsi(RemoteName, wszRemote, MAX_PATH - 1);
    return nResult;
}

// Not being ready and null arguments return FS_ICON_USEDEFAULT, so the host draws its own icon.
int WINAPI FsExtractCustomIconW(WCHAR* RemoteName, int ExtractFlags, HICON* TheIcon) {
    if (!AfxIsModuleReady() || !RemoteName || !TheIcon)
        return FS_ICON_USEDEFAULT;
    CModuleStateGuard guard;
    CHostPath remote(RemoteName);
    return GetLedgerlyApp()->ExtractCustomIcon(remote.Get(), ExtractFlags, TheIcon);
}

// The icon pointer and flags pass through unchanged; only the name is converted.
int WINAPI FsExtractCustomIcon(char* RemoteName, int ExtractFlags, HICON* TheIcon) {
    WCHAR wszRemote[kPathCapacity + 1];
    return FsExtractCustomIconW(AnsiToWide(wszRemote, RemoteName, kPathCapacity), ExtractFlags,
                                TheIcon);
}
