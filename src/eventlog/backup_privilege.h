// A privilege of the process's token, enabled while a guard lives and restored to its
// previous state afterwards: the event log service wants the backup privilege for a
// backup and the security privilege for opening or clearing the Security log.
#pragma once
#include "platform/win32.h"

class CPrivilegeGuard {
public:
    explicit CPrivilegeGuard(const WCHAR* pszPrivilege);
    ~CPrivilegeGuard();
    CPrivilegeGuard(const CPrivilegeGuard&) = delete;
    CPrivilegeGuard& operator=(const CPrivilegeGuard&) = delete;

    // True when the token holds the privilege and it is enabled for the guard's life.
    bool IsEnabled() const { return m_bEnabled; }

private:
    HANDLE m_hToken = nullptr;
    TOKEN_PRIVILEGES m_previous{};
    bool m_bEnabled = false;
};

class CBackupPrivilege : public CPrivilegeGuard {
public:
    CBackupPrivilege() : CPrivilegeGuard(SE_BACKUP_NAME) {}
};
