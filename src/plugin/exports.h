// The module's exports, with the host's names and signatures.
#pragma once
#include "plugin/fs_plugin.h"

LEDGERLY_EXPORT int WINAPI FsInit(int PluginNr, tProgressProc pProgressProc, tLogProc pLogProc,
                                  tRequestProc pRequestProc);
LEDGERLY_EXPORT int WINAPI FsInitW(int PluginNr, tProgressProcW pProgressProcW,
                                   tLogProcW pLogProcW, tRequestProcW pRequestProcW);
LEDGERLY_EXPORT void WINAPI FsGetDefRootName(char* DefRootName, int maxlen);
LEDGERLY_EXPORT void WINAPI FsStatusInfo(char* RemoteDir, int InfoStartEnd, int InfoOperation);
LEDGERLY_EXPORT int WINAPI FsContentGetDefaultSortOrder(int FieldIndex);
