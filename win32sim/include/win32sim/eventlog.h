// The event log service of each computer of the world.
#pragma once
#include "base.h"

// The read flags are single bits, so a mode (sequential or seek) and a direction (forwards or
// backwards) are OR-ed into one dwReadFlags value. For example, 0x0001 | 0x0004 = 0x0005 reads
// forwards in sequence.
#define EVENTLOG_SEQUENTIAL_READ 0x0001
#define EVENTLOG_SEEK_READ 0x0002
#define EVENTLOG_FORWARDS_READ 0x0004
#define EVENTLOG_BACKWARDS_READ 0x0008

// The event types are distinct bits, but EVENTLOG_SUCCESS is zero, so it cannot be found with a
// bit test and has to be compared for equality.
#define EVENTLOG_SUCCESS 0x0000
#define EVENTLOG_ERROR_TYPE 0x0001
#define EVENTLOG_WARNING_TYPE 0x0002
#define EVENTLOG_INFORMATION_TYPE 0x0004
#define EVENTLOG_AUDIT_SUCCESS 0x0008
#define EVENTLOG_AUDIT_FAILURE 0x0010

// This is the fixed header of one record in the Win32 layout. The Offset fields count bytes from
// the start of the record, and the strings, SID and data follow the header.
struct EVENTLOGRECORD {
    DWORD Length;
    DWORD Reserved;
    DWORD RecordNumber;
    DWORD TimeGenerated;
    DWORD TimeWritten;
    DWORD EventID;
    WORD EventType;
    WORD NumStrings;
    WORD EventCategory;
    WORD ReservedFlags;
    DWORD ClosingRecordNumber;
    DWORD StringOffset;
    DWORD UserSidLength;
    DWORD UserSidOffset;
    DWORD DataLength;
    DWORD DataOffset;
};
// Twelve DWORDs (48 bytes) plus four WORDs (8 bytes) make 56 bytes with no padding. The assertion
// stops any change to the types or fields that would shift this byte layout.
static_assert(sizeof(EVENTLOGRECORD) == 56);

WIN32SIM_API HANDLE WINAPI OpenEventLogW(LPCWSTR lpUNCServerName, LPCWSTR lpSourceName);
WIN32SIM_API HANDLE WINAPI OpenBackupEventLogW(LPCWSTR lpUNCServerName, LPCWSTR lpFileName);
WIN32SIM_API BOOL WINAPI GetNumberOfEventLogRecords(HANDLE hEventLog, LPDWORD NumberOfRecords);
WIN32SIM_API BOOL WINAPI GetOldestEventLogRecord(HANDLE hEventLog, LPDWORD OldestRecord);
// When a read fails because the buffer is too small, pnMinNumberOfBytesNeeded is the out value
// that gives the size the next record needs.
WIN32SIM_API BOOL WINAPI ReadEventLogW(HANDLE hEventLog, DWORD dwReadFlags, DWORD dwRecordOffset,
                                       LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                       DWORD* pnBytesRead, DWORD* pnMinNumberOfBytesNeeded);
WIN32SIM_API BOOL WINAPI BackupEventLogW(HANDLE hEventLog, LPCWSTR lpBackupFileName);
WIN32SIM_API BOOL WINAPI ClearEventLogW(HANDLE hEventLog, LPCWSTR lpBackupFileName);
WIN32SIM_API BOOL WINAPI CloseEventLog(HANDLE hEventLog);
