// A copy of a log that the plugin writes itself from the records it reads, for users
// whom the event log service will not make a backup for (no backup privilege, a remote
// computer that shuts the user out of its ADMIN$ share).
#pragma once
#include "platform/win32.h"

#include <functional>

// Called with the percent of the log's records copied so far; non-zero stops the copy.
using CopyProgress = std::function<int(int nPercent)>;

// Reads the open log hLog, from its oldest record on (no read may have been made through
// the handle), into a new legacy event log file at pszTarget. 0, ERROR_CANCELLED when
// the progress callback stopped it, or another system error code; on failure no file is
// left at pszTarget. The handle stays open.
DWORD CopyLogRecords(HANDLE hLog, const WCHAR* pszTarget, const CopyProgress& progress);
