// Which names are event logs of a computer. The event log service opens its Application
// log for a name it does not know, so nothing that changes a log may trust the service
// with a name: the computer's registry says which logs there are.
#pragma once
#include "platform/win32.h"

// The logs every Windows has, in the order a registry lists them.
constexpr int kStandardLogCount = 3;
extern const WCHAR* const g_pszStandardLogs[kStandardLogCount];

// A name that can be a log at all: not empty, no key path.
bool IsPlainLogName(const WCHAR* pszName);
bool IsStandardLog(const WCHAR* pszName);
// True when pszName is a subkey of the Eventlog key of the computer (null or empty: the
// local one); when that registry does not answer, when it is a standard log.
bool IsEventLogName(const WCHAR* pszServer, const WCHAR* pszName);
