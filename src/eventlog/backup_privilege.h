// The backup privilege, enabled for the event log service's backup while it runs and
// restored afterwards: the service refuses a backup to a caller without it.
#pragma once
#include "platform/win32.h"

class CBackupPrivilege {
public:
    CBackupPrivilege();
    ~CBackupPrivilege();
    CBackupPrivilege(const CBackupPrivilege&) = delete;
    CBackupPrivilege& operator=(const CBackupPrivilege&) = delete;

private:
    HANDLE m_hToken = nullptr;
    TOKEN_PRIVILEGES m_previous{};
    bool m_bAdjusted = false;
};
