#include "eventlog/backup_privilege.h"

CPrivilegeGuard::CPrivilegeGuard(const WCHAR* pszPrivilege) {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_hToken)) {
        m_hToken = nullptr;
        return;
    }
    TOKEN_PRIVILEGES enable{};
    enable.PrivilegeCount = 1;
    enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, pszPrivilege, &enable.Privileges[0].Luid))
        return;
    DWORD nReturned = 0;
    // A user who does not hold the privilege gets ERROR_NOT_ALL_ASSIGNED: nothing changed,
    // and nothing is to be restored.
    m_bEnabled = AdjustTokenPrivileges(m_hToken, FALSE, &enable, sizeof(m_previous), &m_previous,
                                       &nReturned) &&
                 GetLastError() == ERROR_SUCCESS;
}

CPrivilegeGuard::~CPrivilegeGuard() {
    // The previous state lists only what the adjustment changed: an already enabled
    // privilege stays enabled.
    if (m_bEnabled)
        AdjustTokenPrivileges(m_hToken, FALSE, &m_previous, 0, nullptr, nullptr);
    if (m_hToken)
        CloseHandle(m_hToken);
}
