// The process's access token: the backup and security privileges, which only an
// elevated administrator's token holds.
#include "world.h"

using namespace w32s;

namespace {
struct TokenObject : Object {
    DWORD access = 0;
    std::string Describe() const override { return "token"; }
};

struct KnownPrivilege {
    const char16_t* name;
    DWORD luid;
    Privilege World::*state;
};
constexpr KnownPrivilege kPrivileges[] = {
    {SE_SECURITY_NAME, 8, &World::security}, // SE_SECURITY_PRIVILEGE
    {SE_BACKUP_NAME, 17, &World::backup},    // SE_BACKUP_PRIVILEGE
};

const KnownPrivilege* ByLuid(const LUID& luid) {
    for (const auto& p : kPrivileges)
        if (luid.LowPart == p.luid && luid.HighPart == 0)
            return &p;
    return nullptr;
}

// The entries of a TOKEN_PRIVILEGES, which has as many as PrivilegeCount says.
LUID_AND_ATTRIBUTES* Entries(TOKEN_PRIVILEGES* t) {
    return t->Privileges;
}
const LUID_AND_ATTRIBUTES* Entries(const TOKEN_PRIVILEGES* t) {
    return t->Privileges;
}

// "SeBackupPrivilege:on,SeSecurityPrivilege:off" for the journal.
std::string Describe(const TOKEN_PRIVILEGES* state) {
    std::string out;
    if (!state)
        return out;
    for (DWORD i = 0; i < state->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& e = Entries(state)[i];
        const KnownPrivilege* p = ByLuid(e.Luid);
        out += (out.empty() ? "" : ",") + (p ? Utf8(p->name) : "luid " + Dec(e.Luid.LowPart)) +
               ((e.Attributes & SE_PRIVILEGE_ENABLED) ? ":on" : ":off");
    }
    return out;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}
} // namespace

WIN32SIM_API HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(LONG_PTR(-1));
}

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
    if (call.failed)
        return Fail(call.error);
    if (!system && name && luid)
        for (const auto& p : kPrivileges)
            if (IEquals(name, p.name)) {
                *luid = LUID{p.luid, 0};
                return TRUE;
            }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

// Enables or disables privileges of the token. The previous state of those that changed
// goes back to the caller, so that handing it back restores the token. A privilege the
// token does not hold is not assigned: TRUE with ERROR_NOT_ALL_ASSIGNED, the others
// still adjusted.
WIN32SIM_API BOOL WINAPI AdjustTokenPrivileges(HANDLE token, BOOL disableAll,
                                               PTOKEN_PRIVILEGES state, DWORD length,
                                               PTOKEN_PRIVILEGES previous, DWORD* returned) {
    bool enable = !disableAll && state && state->PrivilegeCount &&
                  (state->Privileges[0].Attributes & SE_PRIVILEGE_ENABLED);
    auto call = Enter("AdjustTokenPrivileges",
                      {{"enable", enable ? "true" : "false"},
                       {"disableAll", disableAll ? "true" : "false"},
                       {"privileges", disableAll ? std::string() : Describe(state)}});
    auto t = Handle<TokenObject>(token, Kind::Token);
    if (call.failed)
        return Fail(call.error);
    if (!t)
        return Fail(ERROR_INVALID_HANDLE);
    if (!(t->access & TOKEN_ADJUST_PRIVILEGES))
        return Fail(ERROR_ACCESS_DENIED);
    if (!disableAll && !state)
        return Fail(ERROR_INVALID_PARAMETER);
    Guard g(Mutex());
    World& w = TheWorld();
    // What the call would set, decided before anything changes.
    std::vector<std::pair<const KnownPrivilege*, bool>> changes;
    bool notAssigned = false;
    if (disableAll) {
        for (const auto& p : kPrivileges)
            if (w.Enabled(w.*p.state))
                changes.push_back({&p, false});
    } else {
        for (DWORD i = 0; i < state->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& e = Entries(state)[i];
            const KnownPrivilege* p = ByLuid(e.Luid);
            if (!p || !w.Holds(w.*p->state)) {
                notAssigned = true;
                continue;
            }
            bool on = (e.Attributes & SE_PRIVILEGE_ENABLED) != 0;
            if (on != w.Enabled(w.*p->state))
                changes.push_back({p, on});
        }
    }
    DWORD needed = DWORD(sizeof(TOKEN_PRIVILEGES) + (changes.size() > 1 ? changes.size() - 1 : 0) *
                                                        sizeof(LUID_AND_ATTRIBUTES));
    if (previous) {
        if (returned)
            *returned = needed;
        if (length < needed)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        previous->PrivilegeCount = DWORD(changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
            Entries(previous)[i] = {LUID{changes[i].first->luid, 0},
                                    DWORD(changes[i].second ? 0 : SE_PRIVILEGE_ENABLED)};
    }
    for (const auto& [p, on] : changes)
        (w.*p->state).enabled = on;
    SetLastError(notAssigned ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}
