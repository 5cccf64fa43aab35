// The records of a live log, read from the event log service of the computer that holds it.
#pragma once
#include "eventlog/record_source.h"

// strComputer empty: the local computer. A remote computer that answers only over a
// connection gets one to its IPC$ share, cancelled when the source closes; a connection
// that was there before stays the user's.
std::unique_ptr<CRecordSource> OpenLiveSource(const WString& strComputer, const WString& strLog,
                                              DWORD* pdwError);
