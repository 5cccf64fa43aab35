// Which calls go to another computer, how they are counted, and how long a computer that
// does not answer keeps each of them waiting.
#include "sim_test.h"

#include <win32sim/netapi.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

class RemoteCallsTest : public SimTest {
protected:
    // WKS01 and BETA each run a server and have one System record. BETA adds 3 ms of latency to
    // each call. DEAD is unreachable with a 40 ms timeout, GONE is unreachable with none, and
    // NOBODY appears nowhere in the world.
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "computers": {
            "WKS01": {"server": {}, "logs": {"System": {"records": [{"time": 1000}]}}},
            "BETA": {"server": {}, "logs": {"System": {"records": [{"time": 1000}]}},
                     "latencyMs": 3},
            "DEAD": {"reachable": false, "timeoutMs": 40, "server": {}},
            "GONE": {"reachable": false, "server": {}}
          }
        })";
    }

    // The journal as (function, remote) pairs.
    static std::vector<std::pair<std::string, bool>> Marks() {
        // Keeps only each call's name and remote flag, in journal order, so the comparison ignores
        // arguments.
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& c : w32s::Journal())
            out.emplace_back(c.fn, c.remote);
        return out;
    }
};

TEST_F(RemoteCallsTest, JournalMarksEveryCallThatGoesToAnotherComputer) {
    WriteHostFile(u"C:\\local.txt", "abc");
    // Clearing after WriteHostFile leaves the journal holding only the calls made below.
    w32s::ClearJournal();

    // Registry: the connection, and every call on a remote key, its close included.
    HKEY local = nullptr, beta = nullptr, key = nullptr, byName = nullptr;
    // A null name and the local computer's own name are local; only "\\BETA" counts as remote.
    ASSERT_EQ(RegConnectRegistryW(nullptr, HKEY_LOCAL_MACHINE, &local), ERROR_SUCCESS);
    ASSERT_EQ(RegConnectRegistryW(u"WKS01", HKEY_LOCAL_MACHINE, &byName), ERROR_SUCCESS);
    ASSERT_EQ(RegConnectRegistryW(u"\\\\BETA", HKEY_LOCAL_MACHINE, &beta), ERROR_SUCCESS);
    ASSERT_EQ(
        RegOpenKeyExW(beta, u"SYSTEM\\CurrentControlSet\\Services\\Eventlog", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    WCHAR name[64];
    DWORD cch = 64;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    DWORD cb = 0;
    // The result is ignored because only the journal entry matters. A query for a missing value on
    // a remote key still counts as remote.
    RegQueryValueExW(key, u"None", nullptr, nullptr, nullptr, &cb);
    RegCloseKey(key);
    RegCloseKey(beta);
    // Closing the two local roots is a local call.
    RegCloseKey(byName);
    RegCloseKey(local);
    // A computer that does not answer is still asked over the network.
    HKEY none = nullptr;
    EXPECT_EQ(RegConnectRegistryW(u"NOBODY", HKEY_LOCAL_MACHINE, &none), ERROR_BAD_NETPATH);

    // Event logs.
    HANDLE mine = OpenEventLogW(nullptr, u"System");
    HANDLE theirs = OpenEventLogW(u"\\\\BETA", u"System");
    ASSERT_TRUE(mine && theirs);
    DWORD n = 0;
    // Calls are marked by their handle: the local log is local, and the BETA log is remote.
    EXPECT_TRUE(GetNumberOfEventLogRecords(mine, &n));
    EXPECT_TRUE(GetOldestEventLogRecord(theirs, &n));
    // The buffer is aligned for the event log records that ReadEventLogW fills in.
    alignas(8) BYTE buffer[0x1000];
    DWORD read = 0, needed = 0;
    EXPECT_TRUE(ReadEventLogW(theirs, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer,
                              sizeof buffer, &read, &needed));
    CloseEventLog(theirs);
    CloseEventLog(mine);

    // Net* naming a server, and the buffer freed here.
    LPBYTE info = nullptr;
    ASSERT_EQ(NetServerGetInfo(nullptr, 101, &info), DWORD(NERR_Success));
    // NetApiBufferFree is local for both buffers, including the one that came from BETA.
    NetApiBufferFree(info);
    ASSERT_EQ(NetServerGetInfo(const_cast<LPWSTR>(u"BETA"), 101, &info), DWORD(NERR_Success));
    NetApiBufferFree(info);

    // Connections.
    NETRESOURCEW res{};
    res.dwType = RESOURCETYPE_ANY;
    res.lpRemoteName = const_cast<LPWSTR>(u"\\\\BETA\\IPC$");
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    // Adding and cancelling the connection to BETA's share are both remote.
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\BETA\\IPC$", 0, FALSE), DWORD(NO_ERROR));

    // Files: another computer's UNC paths and the handles opened on them; the local
    // computer reached by its own name is not remote.
    HANDLE file = CreateFileW(u"\\\\BETA\\C$\\remote.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "xy", 2, &written, nullptr));
    CloseHandle(file);
    // A UNC path that names the local computer is a local call.
    EXPECT_NE(GetFileAttributesW(u"\\\\WKS01\\C$\\local.txt"), INVALID_FILE_ATTRIBUTES);
    // CopyFileW counts as remote because its destination is on BETA.
    EXPECT_TRUE(CopyFileW(u"C:\\local.txt", u"\\\\BETA\\C$\\copy.txt", FALSE));
    file = CreateFileW(u"C:\\local.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[4];
    EXPECT_TRUE(ReadFile(file, bytes, 3, &read, nullptr));
    CloseHandle(file);

    // The journal is expected in exactly this call order, with each call's remote mark.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"RegConnectRegistryW", false},
        {"RegConnectRegistryW", false},
        {"RegConnectRegistryW", true},
        {"RegOpenKeyExW", true},
        {"RegEnumKeyExW", true},
        {"RegQueryValueExW", true},
        {"RegCloseKey", true},
        {"RegCloseKey", true},
        {"RegCloseKey", false},
        {"RegCloseKey", false},
        {"RegConnectRegistryW", true},
        {"OpenEventLogW", false},
        {"OpenEventLogW", true},
        {"GetNumberOfEventLogRecords", false},
        {"GetOldestEventLogRecord", true},
        {"ReadEventLogW", true},
        {"CloseEventLog", true},
        {"CloseEventLog", false},
        {"NetServerGetInfo", false},
        {"NetApiBufferFree", false},
        {"NetServerGetInfo", true},
        {"NetApiBufferFree", false},
        {"WNetAddConnection3W", true},
        {"WNetCancelConnection2W", true},
        {"CreateFileW", true},
        {"WriteFile", true},
        {"CloseHandle", true},
        {"GetFileAttributesW", false},
        {"CopyFileW", true},
        {"CreateFileW", false},
        {"ReadFile", false},
        {"CloseHandle", false},
    };
    EXPECT_EQ(Marks(), expected);
    size_t remote = 0;
    for (const auto& e : expected)
        remote += e.second ? 1 : 0;
    auto totals = w32s::CallCounts();
    // CallCounts agrees with the journal: one total for each entry and one remote for each marked
    // entry.
    EXPECT_EQ(totals.total, expected.size());
    EXPECT_EQ(totals.remote, remote);
    EXPECT_EQ(w32s::RemoteCallCount(), remote);
    // BETA's latency once for each of its calls; NOBODY's name does not resolve.
    EXPECT_EQ(totals.waitedMs, 3u * (remote - 1));

    // ClearJournal also resets the totals that CallCounts reports.
    w32s::ClearJournal();
    totals = w32s::CallCounts();
    EXPECT_EQ(totals.total, 0u);
    EXPECT_EQ(totals.remote, 0u);
    EXPECT_EQ(totals.waitedMs, 0u);
}

// A computer that does not answer fails each call with the error it always gave, but
// only after its timeout, as a real network lets the caller wait; without a timeout it
// fails at once.
TEST_F(RemoteCallsTest, UnreachableComputerWaitsItsTimeoutInEveryCall) {
    // Each case calls one function on the named computer and returns its error code, or 0 on
    // success. The event log calls report RPC_S_SERVER_UNAVAILABLE through GetLastError, and the
    // rest report ERROR_BAD_NETPATH.
    struct Case {
        const char* what;
        std::function<DWORD(const char16_t* computer)> call;
        DWORD error;
    };
    const std::vector<Case> cases = {
        {"RegConnectRegistryW",
         [](const char16_t* c) {
             HKEY h = nullptr;
             return DWORD(RegConnectRegistryW(c, HKEY_LOCAL_MACHINE, &h));
         },
         ERROR_BAD_NETPATH},
        {"OpenEventLogW",
         [](const char16_t* c) { return OpenEventLogW(c, u"System") ? DWORD(0) : GetLastError(); },
         RPC_S_SERVER_UNAVAILABLE},
        {"OpenBackupEventLogW",
         [](const char16_t* c) {
             return OpenBackupEventLogW(c, u"C:\\x.evt") ? DWORD(0) : GetLastError();
         },
         RPC_S_SERVER_UNAVAILABLE},
        {"NetServerGetInfo",
         [](const char16_t* c) {
             LPBYTE b = nullptr;
             return DWORD(NetServerGetInfo(const_cast<LPWSTR>(c), 101, &b));
         },
         ERROR_BAD_NETPATH},
        {"WNetAddConnection3W",
         [](const char16_t* c) {
             // lpRemoteName points into remote, so the string must outlive the WNetAddConnection3W
             // call.
             std::u16string remote = u"\\\\" + std::u16string(c) + u"\\IPC$";
             NETRESOURCEW res{};
             res.dwType = RESOURCETYPE_ANY;
             res.lpRemoteName = remote.data();
             return WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0);
         },
         ERROR_BAD_NETPATH},
        {"GetFileAttributesW",
         [](const char16_t* c) {
             std::u16string path = u"\\\\" + std::u16string(c) + u"\\C$\\x.txt";
             return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError()
                                                                                : DWORD(0);
         },
         ERROR_BAD_NETPATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs against DEAD, which waits its 40 ms timeout, and GONE, which waits
        // nothing. The journal is cleared each time, so every run shows exactly one remote call.
        for (auto [computer, waited] : {std::pair{u"DEAD", 40u}, std::pair{u"GONE", 0u}}) {
            w32s::ClearJournal();
            EXPECT_EQ(c.call(computer), c.error);
            auto totals = w32s::CallCounts();
            EXPECT_EQ(totals.remote, 1u);
            // waitedMs must equal the timeout exactly, not merely reach it.
            EXPECT_EQ(totals.waitedMs, waited);
        }
    }
}

} // namespace
