// Network connections (WNet) to the IPC$ and administrative shares of the world's
// computers. A connection is a handle-table entry, so one never cancelled is a leak.
#include "world.h"

#include <win32sim/sim_network.h>

#include <chrono>

namespace w32s {
namespace {

// One connection to a share. uses counts the WNetAddConnection3W calls that reached it; a
// non-forced cancel lowers it and removes the entry only at the last use.
struct ConnectionObject : Object {
    std::u16string remote;   // \\NAME\SHARE, upper case
    std::u16string computer; // NAME
    int uses = 1;
    std::string Describe() const override { return "connection " + Utf8(remote); }
};

// Queued answers belong to the world they were queued in.
WorldQueue<CredentialAnswer>& Prompts() {
    static WorldQueue<CredentialAnswer> q;
    return q;
}

// Splits \\NAME\SHARE into its two parts; false for anything else.
bool ParseRemote(const std::u16string& remote, std::u16string* name, std::u16string* share) {
    // The remote needs two leading backslashes and a non-empty name. Both parts come back
    // upper-cased, and one trailing backslash on the share is dropped: "\\pc1\ipc$\" gives PC1 and
    // IPC$, while "\\pc1\c$\dir" and "\\pc1\" are refused.
    if (remote.size() < 3 || remote[0] != u'\\' || remote[1] != u'\\')
        return false;
    size_t slash = remote.find(u'\\', 2);
    if (slash == std::u16string::npos || slash == 2)
        return false;
    *name = Upper(remote.substr(2, slash - 2));
    *share = Upper(remote.substr(slash + 1));
    if (!share->empty() && share->back() == u'\\')
        share->pop_back();
    return !share->empty() && share->find(u'\\') == std::u16string::npos;
}

// Besides IPC$ and ADMIN$, the only known shares are one upper-case letter followed by a dollar,
// such as C$. The share arrives already upper-cased from ParseRemote.
bool KnownShare(const std::u16string& share) {
    if (share == u"IPC$" || share == u"ADMIN$")
        return true;
    return share.size() == 2 && share[0] >= u'A' && share[0] <= u'Z' && share[1] == u'$';
}

// Returns the first connection whose remote matches exactly, case included, and gives its handle
// through *handle. *handle is left untouched when there is none.
std::shared_ptr<ConnectionObject> FindConnection(const std::u16string& remote, void** handle) {
    for (auto& [h, obj] : HandlesOf(Kind::Connection)) {
        auto c = std::dynamic_pointer_cast<ConnectionObject>(obj);
        if (c && c->remote == remote) {
            *handle = h;
            return c;
        }
    }
    return nullptr;
}

// Shows the credentials dialog: the next queued answer, else the computer's own.
DWORD AskCredentials(const Computer& c, const std::u16string& remote, HWND owner) {
    // A queued answer overrides the computer's own promptAnswered. The outcome is logged through
    // Enter, and a failure from Enter wins over the answer.
    bool ok = c.promptAnswered;
    if (auto answer = Prompts().Pop())
        ok = *answer == CredentialAnswer::Ok;
    auto call =
        Enter("CredentialPrompt",
              {{"remote", Utf8(remote)}, {"owner", Ptr(owner)}, {"answer", ok ? "ok" : "cancel"}});
    if (call.failed)
        return call.error;
    // NO_ERROR is zero, so the caller's if treats only a cancel or a failure as an error.
    return ok ? NO_ERROR : DWORD(ERROR_CANCELLED);
}

} // namespace

// Any connection to the computer counts, whatever the share, and names compare without case. It
// takes no lock itself; Reach in netapi calls it with Mutex held.
bool IsConnected(const Computer& c) {
    for (auto& [h, obj] : HandlesOf(Kind::Connection)) {
        auto conn = std::dynamic_pointer_cast<ConnectionObject>(obj);
        if (conn && IEquals(conn->computer, c.name))
            return true;
    }
    return false;
}

void QueueCredentialAnswers(std::vector<CredentialAnswer> answers) {
    Guard g(Mutex());
    Prompts().Push(answers);
}

void ClearCredentialAnswers() {
    Guard g(Mutex());
    Prompts().Clear();
}

bool SetRemoteService(const std::string& computer, RemoteService service, bool answers) {
    Guard g(Mutex());
    Computer* c = TheWorld().FindComputer(Utf16(computer));
    if (!c)
        return false;
    (service == RemoteService::EventLog ? c->eventLogService : c->remoteRegistry) = answers;
    return true;
}

} // namespace w32s

using namespace w32s;

WIN32SIM_API DWORD WINAPI WNetAddConnection3W(HWND hwndOwner, LPNETRESOURCEW lpNetResource,
                                              LPCWSTR lpPassword, LPCWSTR lpUserName,
                                              DWORD dwFlags) {
    LPCWSTR remoteName = lpNetResource ? lpNetResource->lpRemoteName : nullptr;
    LPCWSTR localName = lpNetResource ? lpNetResource->lpLocalName : nullptr;
    auto call = Enter("WNetAddConnection3W",
                      {{"owner", Ptr(hwndOwner)},
                       {"remote", Utf8(remoteName)},
                       {"local", Utf8(localName)},
                       {"type", lpNetResource ? Hex(lpNetResource->dwType) : std::string("null")},
                       {"user", lpUserName ? "set" : "null"},
                       {"password", lpPassword ? "set" : "null"},
                       {"flags", Hex(dwFlags)}},
                      true);
    if (call.failed)
        return call.error;
    if (!remoteName)
        return ERROR_INVALID_PARAMETER;
    // Declared before the Guard, so it is destroyed after the lock is released. Its ms is set once
    // the computer has been looked up.
    Latency latency;
    Guard g(Mutex());
    std::u16string name, share;
    if (!ParseRemote(remoteName, &name, &share))
        return ERROR_BAD_NET_NAME;
    Computer* c = TheWorld().FindComputer(name);
    latency.ms = DelayOf(c);
    if (!c || !c->reachable)
        return ERROR_BAD_NETPATH;
    if (!KnownShare(share))
        return ERROR_BAD_NET_NAME;
    // The key uses the world's spelling of the computer name and the upper-cased share.
    std::u16string remote = u"\\\\" + c->name + u"\\" + share;
    void* handle = nullptr;
    // A repeated connection only counts one more use; it neither prompts nor checks access again.
    if (auto existing = FindConnection(remote, &handle)) {
        ++existing->uses;
        return NO_ERROR;
    }
    // CONNECT_PROMPT counts only together with CONNECT_INTERACTIVE; a computer that wants
    // other credentials prompts only when the call may interact.
    bool interactive = (dwFlags & CONNECT_INTERACTIVE) != 0;
    // CONNECT_INTERACTIVE alone prompts only a computer whose access is Prompt. Without
    // CONNECT_INTERACTIVE nothing prompts, and any access other than Current is denied. A Refuse
    // computer is denied even after the user answers OK.
    bool prompt = interactive && ((dwFlags & CONNECT_PROMPT) != 0 || c->access == Access::Prompt);
    if (prompt) {
        if (DWORD error = AskCredentials(*c, remote, hwndOwner))
            return error;
        if (c->access == Access::Refuse)
            return ERROR_ACCESS_DENIED;
    } else if (c->access != Access::Current) {
        return ERROR_ACCESS_DENIED;
    }
    // Administrative shares refuse a user who is not an administrator there; IPC$ is
    // open to every user the computer accepts.
    if (share != u"IPC$" && !c->userIsAdmin)
        return ERROR_ACCESS_DENIED;
    // Starts with one use. The handle is not returned, so later calls find the connection again by
    // its remote name.
    auto conn = std::make_shared<ConnectionObject>();
    conn->remote = remote;
    conn->computer = c->name;
    AddHandle(Kind::Connection, conn);
    return NO_ERROR;
}

WIN32SIM_API DWORD WINAPI WNetCancelConnection2W(LPCWSTR lpName, DWORD dwFlags, BOOL fForce) {
    auto call = Enter(
        "WNetCancelConnection2W",
        {{"name", Utf8(lpName)}, {"flags", Hex(dwFlags)}, {"force", fForce ? "true" : "false"}},
        true);
    if (call.failed)
        return call.error;
    Latency latency;
    Guard g(Mutex());
    std::u16string name, share;
    // A null or malformed name gives ERROR_NOT_CONNECTED, not a parameter error.
    if (!lpName || !ParseRemote(lpName, &name, &share))
        return ERROR_NOT_CONNECTED;
    // The computer is told that the connection ends.
    latency.ms = DelayOf(TheWorld().FindComputer(name));
    void* handle = nullptr;
    auto conn = FindConnection(u"\\\\" + name + u"\\" + share, &handle);
    if (!conn)
        return ERROR_NOT_CONNECTED;
    // fForce removes the entry whatever its count; otherwise a count of 3 becomes 2 and the
    // connection stays.
    if (fForce || conn->uses <= 1)
        RemoveHandle(handle, Kind::Connection);
    else
        --conn->uses;
    return NO_ERROR;
}
