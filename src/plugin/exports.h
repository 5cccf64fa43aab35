// The module's exports, with the host's names and signatures.
#pragma once
#include "plugin/fs_plugin.h"

// LEDGERLY_EXPORT gives each declaration C linkage and, outside Windows, default visibility, so
// the host finds the unmangled name. Together with WINAPI, each declaration matches one function
// type in fs_plugin.h.
LEDGERLY_EXPORT int WINAPI FsInit(int PluginNr, tProgressProc pProgressProc, tLogProc pLogProc,
                                  tRequestProc pRequestProc);
// It takes the same plugin number as FsInit but the wide callback set.
LEDGERLY_EXPORT int WINAPI FsInitW(int PluginNr, tProgressProcW pProgressProcW, tLogProcW pLogProcW,
                                   tRequestProcW pRequestProcW);
// It carries the host's plugin settings path; a null pointer is ignored.
LEDGERLY_EXPORT void WINAPI FsSetDefaultParams(FsDefaultParamStruct* dps);
// It fills at most maxlen bytes with the root name and zero padding.
LEDGERLY_EXPORT void WINAPI FsGetDefRootName(char* DefRootName, int maxlen);
LEDGERLY_EXPORT void WINAPI FsStatusInfo(char* RemoteDir, int InfoStartEnd, int InfoOperation);
LEDGERLY_EXPORT int WINAPI FsContentGetDefaultSortOrder(int FieldIndex);
// The returned handle, or INVALID_HANDLE_VALUE on failure, is what FsFindNext and FsFindClose
// later receive.
LEDGERLY_EXPORT HANDLE WINAPI FsFindFirst(char* Path, WIN32_FIND_DATAA* FindData);
LEDGERLY_EXPORT HANDLE WINAPI FsFindFirstW(WCHAR* Path, WIN32_FIND_DATAW* FindData);
// It returns FALSE when there is no further entry or the handle is bad.
LEDGERLY_EXPORT BOOL WINAPI FsFindNext(HANDLE Hdl, WIN32_FIND_DATAA* FindData);
LEDGERLY_EXPORT BOOL WINAPI FsFindNextW(HANDLE Hdl, WIN32_FIND_DATAW* FindData);
LEDGERLY_EXPORT int WINAPI FsFindClose(HANDLE Hdl);
// LocalName is both input and output: the narrow form writes the final local name back into it,
// within MAX_PATH bytes.
LEDGERLY_EXPORT int WINAPI FsGetFile(char* RemoteName, char* LocalName, int CopyFlags,
                                     RemoteInfoStruct* ri);
LEDGERLY_EXPORT int WINAPI FsGetFileW(WCHAR* RemoteName, WCHAR* LocalName, int CopyFlags,
                                      RemoteInfoStruct* ri);
// The content functions take and fill narrow buffers bounded by maxlen.
LEDGERLY_EXPORT int WINAPI FsContentGetSupportedField(int FieldIndex, char* FieldName, char* Units,
                                                      int maxlen);
LEDGERLY_EXPORT int WINAPI FsContentGetSupportedFieldFlags(int FieldIndex);
LEDGERLY_EXPORT BOOL WINAPI FsContentGetDefaultView(char* ViewContents, char* ViewHeaders,
                                                    char* ViewWidths, char* ViewOptions,
                                                    int maxlen);
LEDGERLY_EXPORT int WINAPI FsContentGetValue(char* FileName, int FieldIndex, int UnitIndex,
                                             void* FieldValue, int maxlen, int flags);
// The narrow and wide forms reach the same ContentGetValue body.
LEDGERLY_EXPORT int WINAPI FsContentGetValueW(WCHAR* FileName, int FieldIndex, int UnitIndex,
                                              void* FieldValue, int maxlen, int flags);
// RemoteName is rewritten in place when the result is FS_EXEC_SYMLINK.
LEDGERLY_EXPORT int WINAPI FsExecuteFile(HWND MainWin, char* RemoteName, char* Verb);
LEDGERLY_EXPORT int WINAPI FsExecuteFileW(HWND MainWin, WCHAR* RemoteName, WCHAR* Verb);
// The icon is returned through TheIcon; the return value says whether one was extracted.
LEDGERLY_EXPORT int WINAPI FsExtractCustomIcon(char* RemoteName, int ExtractFlags, HICON* TheIcon);
LEDGERLY_EXPORT int WINAPI FsExtractCustomIconW(WCHAR* RemoteName, int ExtractFlags,
                                                HICON* TheIcon);
