/*
 * Holds the plugin number and the host's callback pointers, starting as zero and null.
 */
#include "plugin/host_callbacks.h"

int g_nPluginNr = 0;
tProgressProc g_pProgressProc = nullptr;
tLogProc g_pLogProc = nullptr;
tRequestProc g_pRequestProc = nullptr;
tProgressProcW g_pProgressProcW = nullptr;
tLogProcW g_pLogProcW = nullptr;
tRequestProcW g_pRequestProcW = nullptr;
