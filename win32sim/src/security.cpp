// The process's access token: only the backup privilege is modelled.
#include "world.h"

using namespace w32s;

namespace {
// Token handle object; access keeps whatever mask OpenProcessToken was given, unchecked, and
// AdjustTokenPrivileges later requires TOKEN_ADJUST_PRIVILEGES in it.
struct TokenObject : Object {
    DWORD access = 0;
    std::string Describe() const override { return "token"; }
};
// Only the LowPart of a LUID is compared anywhere, so any entry whose LowPart is 17 counts as the
// backup privilege, whatever its HighPart.
constexpr DWORD kBackupLuid = 17; // SE_BACKUP_PRIVILEGE
} // namespace

// Only this exact pseudo-handle value is accepted by OpenProcessToken; any other process handle
// fails there.
WIN32SIM_API HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(LONG_PTR(-1));
}

// Each successful call adds a new Kind::Token handle, even when a token is already open.
WIN32SIM_API BOOL WINAPI OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    auto call = Enter("OpenProcessToken", {{"access", Hex(access)}});
    if (call.failed || process != GetCurrentProcess() || !token) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto t = std::make_shared<TokenObject>();
    t->access = access;
    *token = AddHandle(Kind::Token, t);
    return TRUE;
}

WIN32SIM_API BOOL WINAPI LookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, LUID* luid) {
    auto call = Enter("LookupPrivilegeValueW", {{"name", Utf8(name)}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    // Only the local system (null) and the backup privilege's name, compared without regard to
    // case, resolve; every other name fails with ERROR_NO_SUCH_PRIVILEGE.
    if (system || !name || !luid || !IEquals(name, SE_BACKUP_NAME)) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    *luid = LUID{kBackupLuid, 0};
    return TRUE;
}

// Enables or disables the backup privilege; the previous state goes back to the caller.
// A privilege the user does not hold is not assigned: TRUE with ERROR_NOT_ALL_ASSIGNED.
WIN32SIM_API BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll,
                                               PTOKEN_PRIVILEGES state, DWORD length,
                                               PTOKEN_PRIVILEGES previous, DWORD* returned) {
    // Taken from the first entry only, for the journal; the state change itself comes from the
    // loop further down.
    bool enable =
        state && state->PrivilegeCount && (state->Privileges[0].Attributes & SE_PRIVILEGE_ENABLED);
    auto call = Enter("AdjustTokenPrivileges", {{"enable", enable ? "true" : "false"}});
    auto t = Handle<TokenObject>(token, Kind::Token);
    // Errors are chosen in this order: injected fault, unknown handle, then a token opened without
    // TOKEN_ADJUST_PRIVILEGES.
    if (call.failed || !t || !(t->access & TOKEN_ADJUST_PRIVILEGES)) {
        SetLastError(call.failed ? call.error : !t ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Guard g(Mutex());
    World& w = TheWorld();
    if (previous) {
        if (length < sizeof(TOKEN_PRIVILEGES)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // A user without the privilege gets a count of 0, but entry 0 is still written, so the
        // buffer must hold one full entry.
        previous->PrivilegeCount = w.backupPrivilege ? 1 : 0;
        previous->Privileges[0] = {LUID{kBackupLuid, 0},
                                   DWORD(w.backupEnabled ? SE_PRIVILEGE_ENABLED : 0)};
    }
    if (returned)
        *returned = sizeof(TOKEN_PRIVILEGES);
    // disableAll ignores `state`; otherwise every matching entry is applied in turn, so the last
    // one wins. Lacking the privilege returns TRUE at once and leaves backupEnabled unchanged.
    if (disableAll) {
        w.backupEnabled = false;
    } else if (state) {
        for (DWORD i = 0; i < state->PrivilegeCount; ++i) {
            if (state->Privileges[i].Luid.LowPart != kBackupLuid)
                continue;
            if (!w.backupPrivilege) {
                SetLastError(ERROR_NOT_ALL_ASSIGNED);
                return TRUE;
            }
            w.backupEnabled = (state->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    // Cleared explicitly so that a caller that checks GetLastError after TRUE can tell full
    // success from ERROR_NOT_ALL_ASSIGNED.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
