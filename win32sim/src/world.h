// The world that win32sim simulates: computers with their registries, event logs,
// drives and network behaviour, plus the local session (user, time zone, host
// windows, module path). One world per process; its mutable state lives in a state
// directory.
#pragma once
#include "core.h"
#include "evt/evt_format.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace w32s {

namespace fs = std::filesystem;

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};

struct RegKey {
    std::u16string name;
    std::vector<std::unique_ptr<RegKey>> subkeys; // kept sorted without regard to case
    std::vector<std::pair<std::u16string, RegValue>> values;

    RegKey* Child(const std::u16string& name) const;
    RegKey* Ensure(const std::u16string& name); // adds the child, sorted
    // Resolves a backslash-separated path below this key (empty parts are skipped).
    RegKey* Find(const std::u16string& path) const;
    RegKey* EnsurePath(const std::u16string& path);
    const RegValue* Value(const std::u16string& name) const;
    void SetValue(const std::u16string& name, RegValue v);
};

// One event log of a computer, as the event log service holds it.
struct EventLogStore {
    std::u16string name;
    std::vector<evt::Record> records; // oldest first, numbers ascending
    uint32_t nextNumber = 1;          // the number the next record gets
    uint32_t maxSize = 0x80000;
    uint32_t retention = 0;
    uint32_t OldestNumber() const { return records.empty() ? 0 : records.front().number; }
};

struct ServerFacts {
    DWORD platformId = 500;
    DWORD versionMajor = 10;
    DWORD versionMinor = 0;
    DWORD type = 0;
    std::u16string comment;
};
struct JoinFacts {
    DWORD status = 2; // NetSetupWorkgroupName
    std::u16string name;
};

enum class Access {
    Current, // the current user's credentials are accepted
    Prompt,  // only after credentials are entered at a prompt (CONNECT_PROMPT or interactive)
    Refuse   // access denied whatever is entered
};

struct Computer {
    std::u16string name; // upper case
    bool local = false;
    bool reachable = true;
    Access access = Access::Current;
    bool promptAnswered = true; // a credentials prompt is answered (true) or cancelled
    // Registry, logs and shares answer only over an IPC$ connection made first.
    bool needsConnection = false;
    int latencyMs = 0;
    // How long a call waits for an unreachable computer before it fails, as a network
    // timeout does (0: it fails at once).
    int timeoutMs = 0;
    // The user's standing on this computer: a member of Administrators, of Event Log
    // Readers. Locally an administrator has those rights only when elevated.
    bool userIsAdmin = true;
    bool eventLogReaders = false;
    // Services that may be stopped or blocked while the computer itself answers.
    bool remoteRegistry = true;
    bool eventLogService = true;
    std::u16string systemRoot = u"C:\\Windows";
    std::optional<ServerFacts> server;
    std::optional<JoinFacts> join;
    std::optional<std::u16string> lanGroup; // workstation facts
    RegKey hklm;
    std::vector<std::shared_ptr<EventLogStore>> logs;
    // Files of this computer written into a fresh state: its own path, the bytes.
    std::vector<std::pair<std::u16string, std::string>> files;
    // Account names by SID ("S-1-5-21-..."), "DOMAIN\name", for LookupAccountSidW.
    std::map<std::u16string, std::u16string> accounts;

    std::shared_ptr<EventLogStore> Log(const std::u16string& name) const;
    fs::path DriveRoot(char16_t letter) const; // <state>/computers/<NAME>/<L>
};

struct Privilege {
    bool held = true;
    bool enabled = true;
};

struct HostWindowFact {
    std::u16string className;
    std::u16string title;
};

struct World {
    fs::path worldFile;
    fs::path stateDir;
    std::u16string user = u"user";
    std::u16string localName = u"LOCALPC";
    int biasMinutes = 0;             // UTC = local time + bias
    std::optional<int64_t> fixedNow; // seconds since 1970, UTC; else the real clock
    std::u16string modulePath;       // what GetModuleFileNameW gives for the plugin module
    std::vector<HostWindowFact> hostWindows;
    std::u16string tempDir;      // long form, ends with a backslash
    std::u16string tempDirShort; // what GetTempPathW gives (may be an 8.3 form)
    std::u16string profilesDir = u"C:\\Users";
    std::map<std::u16string, std::u16string> environment; // names upper-cased
    std::vector<std::u16string> neighbourhood;            // computers the network browser shows
    int iconSize = 32;                                    // SM_CXICON and SM_CYICON
    int smallIconSize = 16;                               // SM_CXSMICON and SM_CYSMICON
    // The file manager runs elevated; only an elevated administrator's token is full.
    bool elevated = true;
    // The privileges the world gives an elevated token, and whether each starts enabled.
    // A token that is not elevated holds neither.
    Privilege backup;
    Privilege security;
    // Local folders where the user may not create, change or delete files (Windows paths).
    std::vector<std::u16string> denyWrite;
    bool wow64 = false; // the process is a 32-bit one on 64-bit Windows (IsWow64Process)
    // Installed printers, the default first; a stopped print spooler answers no call.
    std::vector<std::u16string> printers;
    bool spoolerRunning = true;
    std::vector<std::unique_ptr<Computer>> computers;

    Computer& Local() const;
    // Accepts NAME, \\NAME, any case; null for an unknown computer.
    Computer* FindComputer(const std::u16string& name) const;
    int64_t NowUtc() const;
    // The process's token: a local administrator running elevated.
    bool TokenElevated() const;
    // Whether the token holds the privilege and has it enabled now.
    bool Holds(const Privilege& p) const { return TokenElevated() && p.held; }
    bool Enabled(const Privilege& p) const { return Holds(p) && p.enabled; }
    // Whether the user is an administrator of `c` as far as `c` is concerned: a remote
    // computer sees the unfiltered network logon, the local one the process's token.
    bool AdminOf(const Computer& c) const { return c.local ? TokenElevated() : c.userIsAdmin; }
};

// The current world; loads one on first use (see EnsureWorld).
World& TheWorld();

// Where a Windows path lands. `on` is the computer whose drive letters a drive path
// means (the local one for the user's calls, the log's computer for the event log
// service). UNC paths \\NAME\C$\... and \\NAME\ADMIN$\... reach NAME's drives.
struct PathTarget {
    fs::path hostPath;            // the Linux path
    Computer* computer = nullptr; // the computer that holds the file (null: Unix path)
};
// False with a system error code when the path cannot be reached.
bool MapPath(const std::u16string& path, const Computer& on, PathTarget* out, DWORD* error);
// Whether the user may not create or change files at a mapped path (a denyWrite folder
// of the local computer, or below one).
bool WriteDenied(const PathTarget& t);
// Whether `p` lies in `dir` or below it; Windows paths ignore case.
bool Within(const fs::path& p, const fs::path& dir);
// True when a connection to \\NAME\IPC$ (or any share of NAME) is open in this process.
bool IsConnected(const Computer& c);

// Answers a test or host queued for the user's prompts: they belong to the world they
// were queued in and are forgotten when another world is loaded. Callers hold the lock.
template <class T> class WorldQueue {
public:
    void Push(const std::vector<T>& items) {
        Sync();
        m_items.insert(m_items.end(), items.begin(), items.end());
    }
    std::optional<T> Pop() {
        Sync();
        if (m_items.empty())
            return std::nullopt;
        T item = m_items.front();
        m_items.erase(m_items.begin());
        return item;
    }
    void Clear() { m_items.clear(); }

private:
    void Sync() {
        World& w = TheWorld();
        if (m_world != &w || m_stateDir != w.stateDir)
            m_items.clear();
        m_world = &w;
        m_stateDir = w.stateDir;
    }
    const World* m_world = nullptr;
    fs::path m_stateDir;
    std::vector<T> m_items;
};

// Whether a server name (NAME or \\NAME) names another computer than the local one: a
// call that names it goes over the network, whether or not anything answers there.
bool IsRemoteServer(const std::u16string& server);
inline bool IsRemoteServer(const WCHAR* server) {
    return IsRemoteServer(Str(server));
}
// Whether a path is a UNC path (\\NAME\...) of another computer.
bool IsRemotePath(const std::u16string& path);
inline bool IsRemotePath(const WCHAR* path) {
    return IsRemotePath(Str(path));
}
// How long a remote call to `c` takes to answer: its latency, or its timeout when it is
// unreachable. Nothing for the local computer, nor for an unknown name (none resolves).
int DelayOf(const Computer* c);
// The same for the computer that a UNC path names (0 for any other path).
int PathDelay(const std::u16string& path);

// Saves the mutable state of an event log (after clearing) into the state directory.
void SaveLogState(const Computer& c, const EventLogStore& log);

} // namespace w32s
