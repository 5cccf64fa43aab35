// Copying a log out of the plugin: an event log backup file made by the event log
// service, or a small log reference file when the target lies in the temporary folder.
#pragma once
#include "platform/win32.h"

int ReportProgress(int nPluginNr, const WCHAR* pszSource, const WCHAR* pszTarget, int nPercent);
// pszHost: the computer that holds the log, empty for the local computer.
bool ExportLog(const WCHAR* pszHost, const WCHAR* pszLogName, const WCHAR* pszTarget);
// Has the event log service back the log up to a file that arrives at pszTarget; 0 or
// a system error code.
DWORD BackupLog(const WCHAR* pszHost, const WCHAR* pszLogName, const WCHAR* pszTarget);
