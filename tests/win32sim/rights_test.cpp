// What the user's rights allow: the token and its privileges, the local logs, remote
// computers as administrator, Event Log Reader or neither, stopped services, and
// folders the user may not write.
#include "sim_test.h"

#include <win32sim/sim_network.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Shorthand for the error codes the tests compare against. Per the cases below, kNoService is what
// calls to a remote computer give when its event log service is stopped.
constexpr DWORD kOk = ERROR_SUCCESS;
constexpr DWORD kDenied = ERROR_ACCESS_DENIED;
constexpr DWORD kNotHeld = ERROR_PRIVILEGE_NOT_HELD;
constexpr DWORD kNoService = RPC_S_SERVER_UNAVAILABLE;

// Two computers: local WKS01 has two Application records and one Security record, and REMOTE has
// one of each. Each test changes a copy and reloads it. The counts matter, because Count checks
// against 2 and 1 later on.
json BaseWorld() {
    return json::parse(R"({
      "localComputer": "WKS01",
      "computers": {
        "WKS01": {"logs": {
          "Application": {"records": [{"time": "2026-01-01T10:00:00Z", "source": "App"},
                                      {"time": "2026-01-01T11:00:00Z", "source": "App"}]},
          "Security": {"records": [{"time": "2026-01-01T10:00:00Z", "source": "Auditing", "type": 8}]}
        }},
        "REMOTE": {"logs": {
          "Application": {"records": [{"time": "2026-01-02T10:00:00Z", "source": "Srv"}]},
          "Security": {"records": [{"time": "2026-01-02T10:00:00Z", "source": "Auditing", "type": 8}]}
        }}
      }
    })");
}

// Runs a call that reports failure with FALSE and the last error; kOk when it succeeded.
template <class F> DWORD ErrorOf(F call) {
    // Seeding a marker value means a FALSE return that sets no error of its own shows up as the
    // marker, not as a leftover code from an earlier step.
    SetLastError(0xBEEF);
    return call() ? kOk : GetLastError();
}

// On failure the expectation records it and n stays 0, so the caller's count comparison also fails
// instead of passing by chance.
DWORD Count(HANDLE h) {
    DWORD n = 0;
    EXPECT_TRUE(GetNumberOfEventLogRecords(h, &n)) << GetLastError();
    return n;
}

// A TOKEN_PRIVILEGES with room for two entries, as callers declare it.
struct TwoPrivileges {
    // The layout is the TOKEN_PRIVILEGES header followed by two entries. That makes
    // sizeof(TwoPrivileges) the buffer length to pass, and it is larger than
    // sizeof(TOKEN_PRIVILEGES), which has room for only one entry.
    DWORD PrivilegeCount = 0;
    LUID_AND_ATTRIBUTES Privileges[2] = {};
    TOKEN_PRIVILEGES* Get() { return reinterpret_cast<TOKEN_PRIVILEGES*>(this); }
};

// WorldJson supplies the base world when the fixture starts, and Load replaces the world partway
// through a test.
class RightsTest : public SimTest {
protected:
    std::string WorldJson() const override { return BaseWorld().dump(); }
    void Load(const json& world) { LoadWorld(world.dump()); }

    // Opens, runs `then` on the handle unless the open failed, closes; the open's error.
    template <class F> DWORD WithLog(const char16_t* server, const char16_t* log, F then) {
        // The marker makes sure the returned error really comes from this open. Once the open
        // succeeds the result is kOk whatever `then` does; failures inside `then` are reported
        // only by its own expectations.
        SetLastError(0xBEEF);
        HANDLE h = OpenEventLogW(server, log);
        if (!h)
            return GetLastError();
        then(h);
        EXPECT_TRUE(CloseEventLog(h));
        return kOk;
    }

    // If the name is unknown the failure is recorded and a zero LUID is returned.
    LUID Luid(const char16_t* name) {
        LUID luid{};
        EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid)) << GetLastError();
        return luid;
    }

    // Enables (or disables) the backup and security privileges in one call; the last
    // error it leaves, and the previous state in *previous.
    DWORD AdjustBoth(bool enable, TwoPrivileges* previous) {
        // Both entries are always listed, and only their attributes follow `enable`.
        HANDLE token = nullptr;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
        TwoPrivileges state;
        state.PrivilegeCount = 2;
        state.Privileges[0] = {Luid(SE_BACKUP_NAME), DWORD(enable ? SE_PRIVILEGE_ENABLED : 0)};
        state.Privileges[1] = {Luid(SE_SECURITY_NAME), DWORD(enable ? SE_PRIVILEGE_ENABLED : 0)};
        DWORD returned = 0;
        // The result is read from the last error even when the call returns TRUE. A partial grant
        // reports ERROR_NOT_ALL_ASSIGNED that way, and a full grant is expected to leave
        // ERROR_SUCCESS.
        SetLastError(0xBEEF);
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, state.Get(), sizeof(TwoPrivileges),
                                          previous->Get(), &returned));
        // Captured before CloseHandle, which could overwrite the last error.
        DWORD error = GetLastError();
        EXPECT_TRUE(CloseHandle(token));
        return error;
    }

    // Hands a previous state back, as a caller restores the token.
    void Restore(TwoPrivileges* previous) {
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
        // A zero buffer length and no output for a previous state. If `previous` lists no entries,
        // the token is left as it is.
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, previous->Get(), 0, nullptr, nullptr));
        EXPECT_TRUE(CloseHandle(token));
    }

    // The open's own error is dropped, so the result is kOk when the log cannot be opened. Callers
    // use this only where the open is known to succeed.
    DWORD BackupApplication(const char16_t* server, const char16_t* path) {
        DWORD error = kOk;
        WithLog(server, u"Application",
                [&](HANDLE h) { error = ErrorOf([&] { return BackupEventLogW(h, path); }); });
        return error;
    }
};

// ---- Local logs and the token ----------------------------------------------------------

TEST_F(RightsTest, LocalLogsAsEachKindOfUser) {
    // One row per kind of user. The three DWORDs are the expected results of opening Security,
    // clearing Application and clearing Security.
    struct Case {
        const char* who;
        bool admin, elevated, readers;
        const char* security; // privileges.security
        DWORD openSecurity, clearApplication, clearSecurity;
    };
    // clearApplication is also what opening the log's key to write gives.
    const Case cases[] = {
        {"elevated administrator", true, true, false, "enabled", kOk, kOk, kOk},
        {"elevated, privilege disabled", true, true, false, "held", kDenied, kOk, kDenied},
        {"elevated, privilege not granted", true, true, false, "none", kDenied, kOk, kDenied},
        {"elevated reader, privilege disabled", true, true, true, "held", kOk, kOk, kDenied},
        {"administrator not elevated", true, false, false, "enabled", kDenied, kDenied, kDenied},
        {"standard user", false, true, false, "enabled", kDenied, kDenied, kDenied},
        {"standard user, Event Log Reader", false, false, true, "enabled", kOk, kDenied, kDenied},
    };
    // The Application log's service key. Reading it is always allowed, and asking for write access
    // gives the same error as clearing the log.
    const char16_t* key = u"SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        json w = BaseWorld();
        // These four world settings are the only ones that vary between rows; everything else
        // comes from BaseWorld.
        w["elevated"] = c.elevated;
        w["privileges"]["security"] = c.security;
        w["computers"]["WKS01"]["userIsAdmin"] = c.admin;
        w["computers"]["WKS01"]["eventLogReaders"] = c.readers;
        Load(w);
        // Every user reads Application; a refused clear changes nothing.
        EXPECT_EQ(WithLog(nullptr, u"Application",
                          [&](HANDLE h) {
                              EXPECT_EQ(ErrorOf([&] { return ClearEventLogW(h, nullptr); }),
                                        c.clearApplication);
                              // A refused clear leaves both records. For example, the standard
                              // user gets kDenied, so 2 remain; an elevated administrator clears,
                              // so 0 remain.
                              EXPECT_EQ(Count(h), c.clearApplication ? 2u : 0u);
                          }),
                  kOk);
        // If the open fails the lambda never runs, and the open's error is compared with
        // openSecurity. In the reader row the open succeeds but the clear is denied, because the
        // security privilege is only held, not enabled, so the one record stays.
        EXPECT_EQ(WithLog(nullptr, u"Security",
                          [&](HANDLE h) {
                              EXPECT_EQ(ErrorOf([&] { return ClearEventLogW(h, nullptr); }),
                                        c.clearSecurity);
                              EXPECT_EQ(Count(h), c.clearSecurity ? 1u : 0u);
                          }),
                  c.openSecurity);
        for (REGSAM access : {REGSAM(KEY_READ), REGSAM(KEY_SET_VALUE), REGSAM(KEY_ALL_ACCESS)}) {
            HKEY k = nullptr;
            // Read access succeeds for every user. KEY_SET_VALUE and KEY_ALL_ACCESS follow
            // clearApplication.
            EXPECT_EQ(DWORD(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, access, &k)),
                      access == KEY_READ ? kOk : c.clearApplication)
                << "access " << access;
            // The handle is set only when the open succeeded.
            if (k) {
                EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
            }
        }
    }
}

TEST_F(RightsTest, LookupPrivilegeValueKnowsBackupAndSecurity) {
    struct Case {
        const char16_t* name;
        DWORD luid; // 0: unknown
    };
    // The lookup ignores case, since the lowercase backup name gives the same LUID. A name the
    // simulator does not know fails.
    for (const Case& c : {Case{SE_BACKUP_NAME, 17}, Case{u"sebackupprivilege", 17},
                          Case{SE_SECURITY_NAME, 8}, Case{u"SeDebugPrivilege", 0}}) {
        // Preset to non-zero values so that a lookup which wrote nothing would fail the LowPart
        // and HighPart checks.
        LUID luid{99, 99};
        // Cleared first, so the ERROR_NO_SUCH_PRIVILEGE check proves the failing lookup set it.
        SetLastError(0);
        BOOL ok = LookupPrivilegeValueW(nullptr, c.name, &luid);
        EXPECT_EQ(ok != FALSE, c.luid != 0);
        if (c.luid) {
            EXPECT_EQ(luid.LowPart, c.luid);
            EXPECT_EQ(luid.HighPart, 0);
        } else {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_PRIVILEGE));
        }
    }
}

// Only an elevated administrator's token holds the privileges; enabling one that is not
// held succeeds with ERROR_NOT_ALL_ASSIGNED and changes nothing.
TEST_F(RightsTest, PrivilegesAreHeldOnlyByAnElevatedToken) {
    // "state" is either enabled, held (present but disabled) or none. "changed" is the number of
    // entries AdjustBoth writes into the previous state.
    struct Case {
        const char* who;
        bool admin, elevated;
        const char* state; // both privileges
        DWORD adjust;      // the last error of enabling both
        DWORD changed;     // how many the previous state lists
        DWORD backup;      // BackupEventLogW while enabled
    };
    // Only "held" lists both privileges as changed, each with attributes 0. "Enabled" changes
    // nothing, and a token that lacks them reports ERROR_NOT_ALL_ASSIGNED and lists nothing.
    const Case cases[] = {
        {"elevated, both enabled", true, true, "enabled", kOk, 0, kOk},
        {"elevated, both held", true, true, "held", kOk, 2, kOk},
        {"elevated, neither granted", true, true, "none", ERROR_NOT_ALL_ASSIGNED, 0, kNotHeld},
        {"administrator not elevated", true, false, "enabled", ERROR_NOT_ALL_ASSIGNED, 0, kNotHeld},
        {"standard user", false, true, "enabled", ERROR_NOT_ALL_ASSIGNED, 0, kNotHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        json w = BaseWorld();
        w["elevated"] = c.elevated;
        w["privileges"] = {{"backup", c.state}, {"security", c.state}};
        w["computers"]["WKS01"]["userIsAdmin"] = c.admin;
        Load(w);
        // The backup folder exists on the host, so a backup there can fail only because of the
        // privilege.
        fs::create_directories(HostPath(u"C:\\Backups"));
        TwoPrivileges previous;
        EXPECT_EQ(AdjustBoth(true, &previous), c.adjust);
        ASSERT_EQ(previous.PrivilegeCount, c.changed);
        for (DWORD i = 0; i < c.changed; ++i)
            EXPECT_EQ(previous.Privileges[i].Attributes, 0u) << "was disabled";
        // Opening Security follows the same rights as the backup: it succeeds when BackupEventLogW
        // does, and is denied when the backup gives kNotHeld.
        EXPECT_EQ(WithLog(nullptr, u"Security", [](HANDLE) {}), c.backup ? kDenied : kOk);
        EXPECT_EQ(BackupApplication(nullptr, u"C:\\Backups\\a.evt"), c.backup);

        // Handing the previous state back restores the token as it was.
        Restore(&previous);
        // Only the "both enabled" row keeps them enabled after Restore. In "held", Restore
        // disables both again, so Security is denied and the backup gives kNotHeld.
        bool wasEnabled = c.adjust == kOk && c.changed == 0;
        EXPECT_EQ(WithLog(nullptr, u"Security", [](HANDLE) {}), wasEnabled ? kOk : kDenied);
        EXPECT_EQ(BackupApplication(nullptr, u"C:\\Backups\\b.evt"), wasEnabled ? kOk : kNotHeld);
    }
    // Both privileges go to the journal by name, enabled or not.
    auto adjust = w32s::Calls("AdjustTokenPrivileges");
    ASSERT_GE(adjust.size(), 2u);
    EXPECT_EQ(adjust[adjust.size() - 2].Arg("privileges"),
              "SeBackupPrivilege:on,SeSecurityPrivilege:on");
    EXPECT_EQ(adjust.back().Arg("enable"), "false");
}

// Here the privileges are held, so enabling them would list both in the previous state.
TEST_F(RightsTest, PreviousStateTooSmallChangesNothing) {
    json w = BaseWorld();
    w["privileges"] = {{"backup", "held"}, {"security", "held"}};
    Load(w);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TwoPrivileges state, previous;
    state.PrivilegeCount = 2;
    state.Privileges[0] = {Luid(SE_BACKUP_NAME), SE_PRIVILEGE_ENABLED};
    state.Privileges[1] = {Luid(SE_SECURITY_NAME), SE_PRIVILEGE_ENABLED};
    DWORD returned = 0;
    // The buffer length sizeof(TOKEN_PRIVILEGES) fits one entry, but two would be listed. The call
    // fails, reports the needed size in `returned`, and enables neither privilege.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, state.Get(), sizeof(TOKEN_PRIVILEGES),
                                       previous.Get(), &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(returned, DWORD(sizeof(TwoPrivileges)));
    // Opening Security is denied, which shows the failed call enabled nothing.
    EXPECT_EQ(WithLog(nullptr, u"Security", [](HANDLE) {}), kDenied) << "still disabled";
    // A token opened without TOKEN_ADJUST_PRIVILEGES may not be adjusted at all.
    HANDLE query = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &query));
    // The request is the same one that was valid above; only the token's access differs.
    EXPECT_FALSE(AdjustTokenPrivileges(query, FALSE, state.Get(), 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), kDenied);
    EXPECT_TRUE(CloseHandle(query));
    EXPECT_TRUE(CloseHandle(token));
}

// ---- Remote computers ------------------------------------------------------------------

// Locally the user is a standard one throughout: the remote computer alone decides.
TEST_F(RightsTest, RemoteAsAdministratorReaderOrNeither) {
    // The error for each operation, in the order open, clear, backup, open the backup file,
    // connect the registry and reach the admin shares.
    struct Case {
        const char* who;
        bool admin, readers;
        DWORD open, clear, backup, openBackup, registry, adminShare;
    };
    // A reader may open and read both logs, but may not clear, back up, use the registry or reach
    // the admin shares. Its backup file open gives ERROR_FILE_NOT_FOUND because its own backup
    // wrote nothing. Only the "neither" row is refused outright.
    const Case cases[] = {
        {"administrator", true, false, kOk, kOk, kOk, kOk, kOk, kOk},
        {"Event Log Reader", false, true, kOk, kDenied, kNotHeld, ERROR_FILE_NOT_FOUND, kDenied,
         kDenied},
        {"neither", false, false, kDenied, kDenied, kNotHeld, kDenied, kDenied, kDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        json w = BaseWorld();
        // The local token is not elevated, so no local right carries over to the remote computer.
        w["elevated"] = false;
        w["computers"]["REMOTE"]["userIsAdmin"] = c.admin;
        w["computers"]["REMOTE"]["eventLogReaders"] = c.readers;
        Load(w);
        // The remote C: drive lives under the state directory. Creating its Backups folder lets
        // the administrator's backup write r.evt, which OpenBackupEventLogW then finds.
        fs::create_directories(w32s::StateDir() + "/computers/REMOTE/C/Backups");
        for (const char16_t* log : {u"Application", u"Security"}) {
            EXPECT_EQ(
                WithLog(u"\\\\REMOTE", log,
                        [&](HANDLE h) {
                            // 64 KiB is ample for REMOTE's single record. The read succeeds for
                            // any user who could open the log.
                            std::vector<BYTE> buf(0x10000);
                            DWORD read = 0, need = 0;
                            EXPECT_TRUE(
                                ReadEventLogW(h, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ,
                                              0, buf.data(), DWORD(buf.size()), &read, &need));
                            EXPECT_EQ(ErrorOf([&] { return ClearEventLogW(h, nullptr); }), c.clear);
                            // Each REMOTE log holds one record, and 0 are left after a clear
                            // succeeds.
                            EXPECT_EQ(Count(h), c.clear ? 1u : 0u);
                        }),
                c.open);
        }
        // The backup is tried only when the open succeeded, since BackupApplication hides a failed
        // open as kOk.
        if (c.open == kOk) {
            // The server is named without leading backslashes here, and the call accepts that form
            // too.
            EXPECT_EQ(BackupApplication(u"REMOTE", u"C:\\Backups\\r.evt"), c.backup);
        }
        // The service refuses its backup files as it refuses its logs.
        SetLastError(0);
        HANDLE b = OpenBackupEventLogW(u"REMOTE", u"C:\\Backups\\r.evt");
        EXPECT_EQ(b ? kOk : GetLastError(), c.openBackup);
        if (b) {
            EXPECT_TRUE(CloseEventLog(b));
        }

        HKEY key = nullptr;
        EXPECT_EQ(DWORD(RegConnectRegistryW(u"\\\\REMOTE", HKEY_LOCAL_MACHINE, &key)), c.registry);
        if (key) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }

        // Connecting to a share and reading its attributes both give the adminShare error.
        for (const char16_t* share : {u"\\\\REMOTE\\ADMIN$", u"\\\\REMOTE\\C$"}) {
            NETRESOURCEW res{};
            res.lpRemoteName = const_cast<LPWSTR>(share);
            EXPECT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), c.adminShare);
            if (c.adminShare == kOk) {
                EXPECT_EQ(WNetCancelConnection2W(share, 0, TRUE), DWORD(NO_ERROR));
            }
            SetLastError(0);
            DWORD attrs = GetFileAttributesW(share);
            EXPECT_EQ(attrs == INVALID_FILE_ATTRIBUTES ? GetLastError() : kOk, c.adminShare);
        }
        // IPC$ connects for every row, including "neither".
        NETRESOURCEW ipc{};
        ipc.lpRemoteName = const_cast<LPWSTR>(u"\\\\REMOTE\\IPC$");
        EXPECT_EQ(WNetAddConnection3W(nullptr, &ipc, nullptr, nullptr, 0), DWORD(NO_ERROR));
        EXPECT_EQ(WNetCancelConnection2W(u"\\\\REMOTE\\IPC$", 0, TRUE), DWORD(NO_ERROR));
    }
}

TEST_F(RightsTest, StoppedServicesFailWhileTheOthersAnswer) {
    struct Case {
        const char* stopped;
        DWORD registry, eventLog;
    };
    // Stopping the remote registry makes RegConnectRegistryW give ERROR_BAD_NETPATH while the
    // event log still answers. Stopping the event log service does the reverse.
    for (const Case& c : {Case{"remoteRegistry", ERROR_BAD_NETPATH, kOk},
                          Case{"eventLogService", kOk, kNoService}}) {
        SCOPED_TRACE(c.stopped);
        json w = BaseWorld();
        // Setting one service to false in the world stops that service only.
        w["computers"]["REMOTE"][c.stopped] = false;
        Load(w);
        HKEY key = nullptr;
        EXPECT_EQ(DWORD(RegConnectRegistryW(u"REMOTE", HKEY_LOCAL_MACHINE, &key)), c.registry);
        if (key) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
        EXPECT_EQ(WithLog(u"REMOTE", u"System", [](HANDLE) {}), c.eventLog);
        SetLastError(0);
        // The file does not exist, so the open always fails. With the service running it gives
        // ERROR_FILE_NOT_FOUND; with the service stopped it gives the service's error.
        HANDLE b = OpenBackupEventLogW(u"REMOTE", u"C:\\Windows\\none.evt");
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(GetLastError(), c.eventLog ? c.eventLog : DWORD(ERROR_FILE_NOT_FOUND));
        // The admin share still answers whichever of the two services is stopped.
        EXPECT_NE(GetFileAttributesW(u"\\\\REMOTE\\ADMIN$"), INVALID_FILE_ATTRIBUTES);
        // The local computer's services are not touched.
        EXPECT_EQ(WithLog(nullptr, u"Application", [](HANDLE) {}), kOk);
    }
}

// The event log service stops, or the firewall closes, while handles are open: every call
// on them fails with RPC_S_SERVER_UNAVAILABLE and the log is left as it was.
TEST_F(RightsTest, HandlesOpenWhenTheServiceStopsFail) {
    // Both handles are opened while every service is running.
    HANDLE h = OpenEventLogW(u"REMOTE", u"Application");
    ASSERT_NE(h, nullptr);
    HANDLE local = OpenEventLogW(nullptr, u"Application");
    ASSERT_NE(local, nullptr);
    // The computer name is matched without regard to case ("remote" here, "REMOTE" later). An
    // unknown name makes the call return false.
    ASSERT_TRUE(w32s::SetRemoteService("remote", w32s::RemoteService::EventLog, false));
    // These outputs are shared by all the lambdas and captured by reference.
    std::vector<BYTE> buf(0x1000);
    DWORD n = 0, read = 0, need = 0;
    struct Case {
        const char* fn;
        std::function<BOOL(HANDLE)> call;
    };
    // ClearEventLogW comes last, so the local log still has its records for the reads and the
    // backup before it.
    const Case cases[] = {
        {"GetNumberOfEventLogRecords", [&](HANDLE x) { return GetNumberOfEventLogRecords(x, &n); }},
        {"GetOldestEventLogRecord", [&](HANDLE x) { return GetOldestEventLogRecord(x, &n); }},
        {"ReadEventLogW",
         [&](HANDLE x) {
             return ReadEventLogW(x, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0,
                                  buf.data(), DWORD(buf.size()), &read, &need);
         }},
        {"BackupEventLogW", [&](HANDLE x) { return BackupEventLogW(x, u"C:\\Windows\\b.evt"); }},
        {"ClearEventLogW", [&](HANDLE x) { return ClearEventLogW(x, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fn);
        // Every call on the remote handle fails with the service error, while the same call on the
        // local handle succeeds.
        EXPECT_EQ(ErrorOf([&] { return c.call(h); }), kNoService);
        EXPECT_EQ(ErrorOf([&] { return c.call(local); }), kOk) << "the local service answers";
    }
    // Closing still succeeds and frees the remote handle.
    EXPECT_TRUE(CloseEventLog(h)) << "the handle is released all the same";
    ASSERT_TRUE(w32s::SetRemoteService("REMOTE", w32s::RemoteService::EventLog, true));
    // Once the service is back, a new handle still counts the one record, so the failed clear
    // changed nothing.
    EXPECT_EQ(WithLog(u"REMOTE", u"Application", [](HANDLE x) { EXPECT_EQ(Count(x), 1u); }), kOk);
    EXPECT_TRUE(CloseEventLog(local));
    EXPECT_FALSE(w32s::SetRemoteService("NOWHERE", w32s::RemoteService::Registry, false));
}

// ---- Folders the user may not write ----------------------------------------------------

TEST_F(RightsTest, DenyWriteRefusesEveryChangeInTheFolderAndBelow) {
    json w = BaseWorld();
    // Writes are refused in this folder and everything below it. The seeded files give the cases
    // something to read, overwrite and copy.
    w["denyWrite"] = {"C:\\Program Files\\Ledgerly"};
    w["files"] = {{"C:\\Program Files\\Ledgerly\\TCLedgerly.ini", "[Hosts]\r\nA=a\r\n"},
                  {"C:\\Program Files\\Ledgerly\\sub\\x.txt", "x"},
                  {"C:\\Data\\source.txt", "s"}};
    Load(w);
    // A sibling folder whose name starts with the denied folder's name. The last case shows it can
    // be written, so the rule matches whole path components, not a text prefix.
    fs::create_directories(HostPath(u"C:\\Program Files\\Ledgerly2"));
    const std::u16string ini = u"C:\\Program Files\\Ledgerly\\TCLedgerly.ini";
    // Wraps CreateFileW for ErrorOf. The wrapper is true only when the open succeeded and the
    // handle closed.
    auto create = [](const char16_t* path, DWORD access, DWORD disposition) {
        return [=] {
            HANDLE f = CreateFileW(path, access, 0, nullptr, disposition, 0, nullptr);
            return f != INVALID_HANDLE_VALUE && CloseHandle(f);
        };
    };
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    // An OPEN_ALWAYS read is allowed on an existing file but denied on a missing one, because that
    // open would create it. Paths match without regard to case. A missing subfolder still reports
    // ERROR_PATH_NOT_FOUND rather than access denied.
    const Case cases[] = {
        {"open the ini to write", create(ini.c_str(), GENERIC_WRITE, OPEN_EXISTING), kDenied},
        {"open the ini to read", create(ini.c_str(), GENERIC_READ, OPEN_EXISTING), kOk},
        {"read, opening always an existing file", create(ini.c_str(), GENERIC_READ, OPEN_ALWAYS),
         kOk},
        {"read, opening always a new file",
         create(u"C:\\Program Files\\Ledgerly\\new.txt", GENERIC_READ, OPEN_ALWAYS), kDenied},
        {"create a new file in a subfolder",
         create(u"C:\\Program Files\\Ledgerly\\sub\\n.txt", GENERIC_WRITE, CREATE_NEW), kDenied},
        {"truncate, in another case",
         create(u"c:\\PROGRAM FILES\\ledgerly\\tcledgerly.ini", GENERIC_WRITE, CREATE_ALWAYS),
         kDenied},
        {"a missing folder is still missing",
         create(u"C:\\Program Files\\Ledgerly\\none\\n.txt", GENERIC_WRITE, CREATE_NEW),
         ERROR_PATH_NOT_FOUND},
        {"delete", [&] { return DeleteFileW(ini.c_str()); }, kDenied},
        {"copy into",
         [] {
             // The 1 means fail if the target exists; the target is new, so the denial comes only
             // from the folder rule.
             return CopyFileW(u"C:\\Data\\source.txt", u"C:\\Program Files\\Ledgerly\\c.txt", 1);
         },
         kDenied},
        {"copy over the ini",
         [&] { return CopyFileW(u"C:\\Data\\source.txt", ini.c_str(), FALSE); }, kDenied},
        {"make a folder",
         [] { return CreateDirectoryW(u"C:\\Program Files\\Ledgerly\\dir", nullptr); }, kDenied},
        {"change the ini",
         [&] { return WritePrivateProfileStringW(u"Hosts", u"B", u"b", ini.c_str()); }, kDenied},
        {"new ini",
         [] {
             return WritePrivateProfileStringW(u"Hosts", u"B", u"b",
                                               u"C:\\Program Files\\Ledgerly\\other.ini");
         },
         kDenied},
        {"the service backs up there",
         [&] {
             // The backup's error is put back as the last error so ErrorOf can read it.
             DWORD e = BackupApplication(nullptr, u"C:\\Program Files\\Ledgerly\\a.evt");
             SetLastError(e);
             return e == kOk;
         },
         kDenied},
        {"copy out of it", [&] { return CopyFileW(ini.c_str(), u"C:\\Data\\ini.txt", TRUE); }, kOk},
        {"a folder that only begins alike",
         create(u"C:\\Program Files\\Ledgerly2\\n.txt", GENERIC_WRITE, CREATE_NEW), kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    std::vector<std::string> left;
    // Every entry left under the denied folder, relative to it.
    for (auto& e : fs::recursive_directory_iterator(HostPath(u"C:\\Program Files\\Ledgerly")))
        left.push_back(fs::relative(e.path(), HostPath(u"C:\\Program Files\\Ledgerly")).string());
    std::sort(left.begin(), left.end());
    // Only the seeded entries remain, so no refused call created anything. The expected strings
    // use '/' as the host's path separator.
    EXPECT_EQ(left, (std::vector<std::string>{"TCLedgerly.ini", "sub", "sub/x.txt"}));
    // The ini's contents are unchanged byte for byte.
    EXPECT_EQ(ReadHostFile(ini), "[Hosts]\r\nA=a\r\n");
}

// ---- The standard user's example world -------------------------------------------------

json ReadJson(const std::string& file) {
    // Parsing throws if the file is missing or malformed, which fails the test.
    std::ifstream in(file);
    return json::parse(in);
}

// The demo world as a standard user has it: the same computers and logs, and the rights
// the example promises.
TEST_F(RightsTest, TheStandardUsersWorldIsTheDemoWorldLockedDown) {
    // The examples directory is a macro supplied by the build.
    const std::string dir = LEDGERLY_EXAMPLES_DIR;
    json demo = ReadJson(dir + "/demo-world.json");
    json standard = ReadJson(dir + "/standard-user-world.json");
    // Every demo computer must also exist in the standard world with the same log names.
    // nlohmann::json keeps object keys sorted, so the two lists can be compared directly.
    for (auto& [name, computer] : demo["computers"].items()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(standard["computers"].contains(name));
        // Hold the lists: items() refers to the object it is taken from.
        const json ours = computer.value("logs", json::object());
        const json theirs = standard["computers"][name].value("logs", json::object());
        std::vector<std::string> logs, same;
        for (auto& [log, def] : ours.items())
            logs.push_back(log);
        for (auto& [log, def] : theirs.items())
            same.push_back(log);
        EXPECT_EQ(same, logs);
    }
    // From here on the standard user's world is what the calls see.
    LoadWorld(standard.dump());

    // A standard user opens System, is denied Security, and lacks the backup privilege.
    EXPECT_EQ(WithLog(nullptr, u"System", [](HANDLE) {}), kOk);
    EXPECT_EQ(WithLog(nullptr, u"Security", [](HANDLE) {}), kDenied);
    EXPECT_EQ(BackupApplication(nullptr, u"C:\\Windows\\Temp\\a.evt"), kNotHeld);
    const std::u16string ini = u"C:\\totalcmd\\plugins\\wfx\\Ledgerly\\TCLedgerly.ini";
    EXPECT_EQ(
        ErrorOf([&] { return WritePrivateProfileStringW(u"Hosts", u"X", u"x", ini.c_str()); }),
        kDenied);
    WCHAR value[32] = {};
    // The ini can be read even though it cannot be written. The 9 is the length of BETA's stored
    // value, copied without its terminator.
    EXPECT_EQ(GetPrivateProfileStringW(u"Hosts", u"BETA", u"", value, 32, ini.c_str()), 9u);

    struct Case {
        const char16_t* computer;
        DWORD registry, eventLog;
    };
    // ALPHA refuses the registry and BETA's registry service is stopped, while GAMMA allows it.
    // Security opens on all three computers.
    for (const Case& c : {Case{u"ALPHA", kDenied, kOk}, Case{u"BETA", ERROR_BAD_NETPATH, kOk},
                          Case{u"GAMMA", kOk, kOk}}) {
        // Converts the computer name to UTF-8 for the trace message.
        SCOPED_TRACE(w32s::Utf8(c.computer));
        HKEY key = nullptr;
        EXPECT_EQ(DWORD(RegConnectRegistryW(c.computer, HKEY_LOCAL_MACHINE, &key)), c.registry);
        if (key) {
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        }
        EXPECT_EQ(WithLog(c.computer, u"Security", [](HANDLE) {}), c.eventLog);
    }
}

} // namespace
