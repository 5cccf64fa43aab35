// What the host hands over at initialisation: the plugin number and its callbacks.
#pragma once
#include "plugin/fs_plugin.h"

extern int g_nPluginNr;
extern tProgressProc g_pProgressProc;
extern tLogProc g_pLogProc;
extern tRequestProc g_pRequestProc;
extern tProgressProcW g_pProgressProcW;
extern tLogProcW g_pLogProcW;
extern tRequestProcW g_pRequestProcW;
