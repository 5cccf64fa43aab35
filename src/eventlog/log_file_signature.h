// Whether a file begins as an event log file does: the legacy format's header (its size
// 0x30, then "LfLe") or the newer format ("ElfFile\0") that the event log service writes
// on later Windows even into a file named .evt.
#pragma once
#include "platform/win32.h"

bool IsEventLogFile(const WCHAR* pszPath);
