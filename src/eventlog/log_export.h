// Copying a log out of the plugin: an event log backup file made by the event log
// service, or a small log reference file when the target lies in the temporary folder.
#pragma once
#include "eventlog/record_copy.h"
#include "platform/win32.h"

int ReportProgress(int nPluginNr, const WCHAR* pszSource, const WCHAR* pszTarget, int nPercent);
// pszHost: the computer that holds the log, empty for the local computer. Where the
// event log service may not make the backup for the user, the plugin writes the file
// from the log's records. A copy counts only when the file begins as an event log file
// does. 0, ERROR_CANCELLED when progress stopped it, or another system error code.
DWORD ExportLog(const WCHAR* pszHost, const WCHAR* pszLogName, const WCHAR* pszTarget,
                const CopyProgress& progress);
// Has the event log service back the open log hLog (of pszHost, named pszLogName) up to
// a file that arrives at pszTarget; 0 or a system error code (ERROR_NOT_SUPPORTED: a
// remote log that cannot be staged on its own computer).
DWORD BackupLog(HANDLE hLog, const WCHAR* pszHost, const WCHAR* pszLogName, const WCHAR* pszTarget);
