// One opened event log, live or a backup file: its record count, the times of its
// oldest and newest record, clearing and closing.
#pragma once
#include "platform/win32.h"

class CEventLog {
public:
    explicit CEventLog(bool bBackupFile);
    virtual ~CEventLog() = default;

    // pszServer null or empty: the local computer. pszName: a log name, or the path of a
    // backup file when the instance was made for backup files. The record count is 0
    // after a failed open.
    bool Open(const WCHAR* pszServer, const WCHAR* pszName);
    bool Close();
    DWORD GetRecordCount() const { return m_nRecordCount; }
    // The time generated of the oldest or newest record, as UTC; false for an empty log
    // or a read that failed (out is left as it was).
    bool GetRecordTime(FILETIME& out, bool bOldest) const;
    bool Clear(const WCHAR* pszBackupFileName);

private:
    HANDLE m_hEventLog = nullptr;
    DWORD m_nRecordCount = 0;
    DWORD m_nOldestRecord = 0;
    bool m_bBackupFile;
};

// A record time as a local calendar date, and that date as display text.
struct LocalDate {
    enum Status { valid, invalid };
    DATE value = 0;
    Status status = invalid;

    static LocalDate FromFileTime(const FILETIME& utc);
    WString Format(DWORD dwFlags, LCID lcid) const;
};
