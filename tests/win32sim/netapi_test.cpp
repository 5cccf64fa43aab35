// Network management: server, join and workstation facts of the world's computers, and
// the buffers that carry them.
#include "sim_test.h"

#include <chrono>

namespace {

// A null string reads "(null)", so a missing field is told apart from an empty one in failure
// output.
std::u16string Text(LPCWSTR s) {
    return s ? std::u16string(s) : u"(null)";
}

// BETA has every fact, OLDNT only server and workstation facts and BARE none; CLOSED can't be
// reached, LOCKED needs a connection, ASKING prompts and SLOW answers late.
class NetApiTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "computers": {
            "WKS01": {"server": {"major": 10, "minor": 0, "type": 4099},
                      "join": {"status": 2, "name": "WORKGROUP"},
                      "workstation": {"langroup": "WORKGROUP"}},
            "BETA": {"server": {"platformId": 500, "major": 5, "minor": 2, "type": 32771,
                                "comment": "Build Box"},
                     "join": {"status": 3, "name": "CORP"},
                     "workstation": {"langroup": "CORP"}},
            "OLDNT": {"server": {"major": 4}, "workstation": {"langroup": "LAB"}},
            "BARE": {},
            "CLOSED": {"reachable": false, "server": {}},
            "LOCKED": {"needsConnection": true, "server": {}, "join": {"name": "X"}},
            "ASKING": {"access": "prompt", "server": {}},
            "SLOW": {"latencyMs": 120, "server": {}}
          }
        })";
    }
};

TEST_F(NetApiTest, ServerInfoCarriesTheFacts) {
    LPBYTE buffer = nullptr;
    // The call allocates the buffer, which must be freed with NetApiBufferFree.
    ASSERT_EQ(NetServerGetInfo(const_cast<LPWSTR>(u"\\\\BETA"), 101, &buffer), DWORD(NERR_Success));
    auto* info = reinterpret_cast<SERVER_INFO_101*>(buffer);
    EXPECT_EQ(info->sv101_platform_id, DWORD(PLATFORM_ID_NT));
    EXPECT_EQ(Text(info->sv101_name), u"BETA");
    EXPECT_EQ(info->sv101_version_major, 5u);
    EXPECT_EQ(info->sv101_version_minor, 2u);
    // BETA's type value from the world is expected as these three flags.
    EXPECT_EQ(info->sv101_type, DWORD(SV_TYPE_WORKSTATION | SV_TYPE_SERVER | SV_TYPE_SERVER_NT));
    EXPECT_EQ(Text(info->sv101_comment), u"Build Box");
    // The call log keeps the server name as passed, backslashes included.
    auto call = w32s::Calls("NetServerGetInfo").at(0);
    EXPECT_EQ(call.Arg("server"), "\\\\BETA");
    EXPECT_EQ(call.Arg("level"), "101");
    EXPECT_EQ(NetApiBufferFree(buffer), DWORD(NERR_Success));

    // No name is the local computer.
    ASSERT_EQ(NetServerGetInfo(nullptr, 101, &buffer), DWORD(NERR_Success));
    info = reinterpret_cast<SERVER_INFO_101*>(buffer);
    EXPECT_EQ(Text(info->sv101_name), u"WKS01");
    // WKS01 has no comment, which comes back as an empty string, not null.
    EXPECT_EQ(Text(info->sv101_comment), u"");
    EXPECT_EQ(NetApiBufferFree(buffer), DWORD(NERR_Success));
}

TEST_F(NetApiTest, MembershipQueries) {
    LPWSTR name = nullptr;
    NETSETUP_JOIN_STATUS status = NetSetupUnknownStatus;
    // Names are accepted with or without leading backslashes and in any case.
    for (const char16_t* server : {u"BETA", u"\\\\beta"}) {
        ASSERT_EQ(NetGetJoinInformation(server, &name, &status), DWORD(NERR_Success));
        EXPECT_EQ(status, NetSetupDomainName);
        EXPECT_EQ(Text(name), u"CORP");
        EXPECT_EQ(NetApiBufferFree(name), DWORD(NERR_Success));
    }
    ASSERT_EQ(NetGetJoinInformation(nullptr, &name, &status), DWORD(NERR_Success));
    EXPECT_EQ(status, NetSetupWorkgroupName);
    EXPECT_EQ(Text(name), u"WORKGROUP");
    EXPECT_EQ(NetApiBufferFree(name), DWORD(NERR_Success));
    // OLDNT has no join facts: the call fails and leaves name null.
    EXPECT_EQ(NetGetJoinInformation(u"OLDNT", &name, &status), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(name, nullptr);

    LPBYTE buffer = nullptr;
    ASSERT_EQ(NetWkstaGetInfo(const_cast<LPWSTR>(u"\\\\OLDNT"), 101, &buffer), DWORD(NERR_Success));
    auto* info = reinterpret_cast<WKSTA_INFO_101*>(buffer);
    // OLDNT's facts give no platform ID, yet it reads as NT; the major version comes from its
    // server facts.
    EXPECT_EQ(info->wki101_platform_id, DWORD(PLATFORM_ID_NT));
    EXPECT_EQ(Text(info->wki101_computername), u"OLDNT");
    EXPECT_EQ(Text(info->wki101_langroup), u"LAB");
    EXPECT_EQ(info->wki101_ver_major, 4u);
    EXPECT_EQ(NetApiBufferFree(buffer), DWORD(NERR_Success));
}

// Every way a query fails, for each of the three queries.
TEST_F(NetApiTest, FailuresLeaveNoBuffer) {
    enum Query { Server, Join, Wksta };
    struct Case {
        Query query;
        const char16_t* server;
        DWORD level;
        DWORD result;
    } cases[] = {
        {Server, u"\\\\NOWHERE", 101, ERROR_BAD_NETPATH},
        {Server, u"\\\\CLOSED", 101, ERROR_BAD_NETPATH},
        {Server, u"\\\\LOCKED", 101, ERROR_ACCESS_DENIED},
        {Server, u"\\\\ASKING", 101, ERROR_ACCESS_DENIED},
        {Server, u"\\\\BARE", 101, NERR_ServerNotStarted},
        {Server, u"\\\\BETA", 100, ERROR_INVALID_LEVEL},
        {Join, u"NOWHERE", 0, ERROR_BAD_NETPATH},
        {Join, u"LOCKED", 0, ERROR_ACCESS_DENIED},
        {Join, u"BARE", 0, ERROR_NOT_SUPPORTED},
        {Wksta, u"\\\\CLOSED", 101, ERROR_BAD_NETPATH},
        {Wksta, u"\\\\BARE", 101, NERR_WkstaNotStarted},
        {Wksta, u"\\\\BETA", 102, ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.query) + " " + std::to_string(c.result));
        // Both outputs start non-null, so the null check proves that a failing call clears them.
        LPBYTE buffer = reinterpret_cast<LPBYTE>(this);
        LPWSTR name = reinterpret_cast<LPWSTR>(this);
        NETSETUP_JOIN_STATUS status{};
        LPWSTR server = const_cast<LPWSTR>(c.server);
        // Each case goes to its own call; the level is not passed for join.
        DWORD result = c.query == Server  ? NetServerGetInfo(server, c.level, &buffer)
                       : c.query == Wksta ? NetWkstaGetInfo(server, c.level, &buffer)
                                          : NetGetJoinInformation(server, &name, &status);
        EXPECT_EQ(result, c.result);
        // Join writes name; the other two write buffer.
        EXPECT_EQ(c.query == Join ? static_cast<void*>(name) : buffer, nullptr);
    }
    // No failing call left an allocation behind.
    EXPECT_TRUE(w32s::OpenHandles().empty());

    LPBYTE buffer = nullptr;
    // Makes the simulated NetServerGetInfo fail with ERROR_NOT_ENOUGH_MEMORY, even for the local
    // computer, and the output must stay null.
    w32s::FailCall("NetServerGetInfo", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(NetServerGetInfo(nullptr, 101, &buffer), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(NetApiTest, ConnectionOpensAProtectedServer) {
    NETRESOURCEW res{};
    res.dwType = RESOURCETYPE_ANY;
    res.lpRemoteName = const_cast<LPWSTR>(u"\\\\LOCKED\\IPC$");
    // LOCKED answers only after a connection to its IPC$ share.
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    LPBYTE buffer = nullptr;
    EXPECT_EQ(NetServerGetInfo(const_cast<LPWSTR>(u"\\\\LOCKED"), 101, &buffer),
              DWORD(NERR_Success));
    EXPECT_EQ(NetApiBufferFree(buffer), DWORD(NERR_Success));
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\LOCKED\\IPC$", 0, TRUE), DWORD(NO_ERROR));
}

TEST_F(NetApiTest, BuffersLeakUntilFreed) {
    LPBYTE server = nullptr, wksta = nullptr;
    LPWSTR name = nullptr;
    NETSETUP_JOIN_STATUS status{};
    ASSERT_EQ(NetServerGetInfo(const_cast<LPWSTR>(u"\\\\BETA"), 101, &server), DWORD(NERR_Success));
    ASSERT_EQ(NetWkstaGetInfo(const_cast<LPWSTR>(u"\\\\BETA"), 101, &wksta), DWORD(NERR_Success));
    ASSERT_EQ(NetGetJoinInformation(u"BETA", &name, &status), DWORD(NERR_Success));
    // Each unfreed buffer is an open handle named by its kind and computer.
    EXPECT_EQ(w32s::OpenHandles(), (std::vector<std::string>{"netapi buffer SERVER_INFO_101 BETA",
                                                             "netapi buffer WKSTA_INFO_101 BETA",
                                                             "netapi buffer join name CORP"}));
    for (void* buffer :
         {static_cast<void*>(server), static_cast<void*>(wksta), static_cast<void*>(name)})
        EXPECT_EQ(NetApiBufferFree(buffer), DWORD(NERR_Success));
    EXPECT_TRUE(w32s::OpenHandles().empty());
    // A second free of the same pointer is refused.
    EXPECT_EQ(NetApiBufferFree(server), DWORD(ERROR_INVALID_PARAMETER)) << "freed twice";
    // Freeing null succeeds.
    EXPECT_EQ(NetApiBufferFree(nullptr), DWORD(NERR_Success));
}

TEST_F(NetApiTest, RemoteServerAnswersAfterItsLatency) {
    LPBYTE buffer = nullptr;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(NetServerGetInfo(const_cast<LPWSTR>(u"\\\\SLOW"), 101, &buffer), DWORD(NERR_Success));
    // The call takes at least the world's latencyMs, 120, before it answers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
    EXPECT_EQ(NetApiBufferFree(buffer), DWORD(NERR_Success));
}

} // namespace
