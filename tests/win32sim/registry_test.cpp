// The registry of the world's computers: connecting, opening, enumerating, querying.
#include "sim_test.h"

#include <chrono>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Subkey path below HKLM that SystemRootOf reads, and that the latency test opens on both a remote
// and the local root.
constexpr const char16_t* kCurrentVersion = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// ASCII names for traces.
std::string Narrow(const char16_t* s) {
    // A null name gets its own label, so the null-machine case in ConnectResolvesMachineNames
    // still gives a readable SCOPED_TRACE.
    if (!s)
        return "(null)";
    std::string out;
    // Each char16_t is cut to its low byte, so only ASCII names come through unchanged.
    for (; *s; ++s)
        out += char(*s);
    return out;
}

// Produces the little-endian UTF-16 bytes a string value is stored as; for example, u"ab" gives
// {0x61, 0, 0x62, 0}. Callers append any terminator to the string themselves.
Bytes Utf16Bytes(std::u16string s) {
    Bytes out;
    for (char16_t c : s) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

class RegistryTest : public SimTest {
protected:
    // WKS01 is the local computer and holds the Ledgerly values plus three subkeys listed out of
    // order. BETA has its own systemRoot and two logs. CLOSED, LOCKED, ASKING and REFUSER each
    // make RegConnectRegistryW fail in its own way. NOWHERE, used by the tests, is absent from the
    // world.
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "computers": {
            "WKS01": {
              "logs": {"Application": {}},
              "registry": {
                "SOFTWARE\\Ledgerly": {
                  "Text": "local", "Count": 7, "Path": "%SystemRoot%\\x", "List": ["a", "bc"],
                  "Blob": {"type": "REG_BINARY", "hex": "00ff10"},
                  "Big": {"type": "REG_QWORD", "hex": "0102030405060708"}
                },
                "SOFTWARE\\Ledgerly\\Zeta": {},
                "SOFTWARE\\Ledgerly\\alpha": {},
                "SOFTWARE\\Ledgerly\\Mid": {}
              }
            },
            "BETA": {"systemRoot": "D:\\WINNT", "logs": {"System": {}, "Security": {}}},
            "CLOSED": {"reachable": false},
            "LOCKED": {"needsConnection": true},
            "ASKING": {"access": "prompt"},
            "REFUSER": {"access": "refuse"}
          }
        })";
    }

    // The SystemRoot value below `root`, which tells the computers apart.
    std::u16string SystemRootOf(HKEY root) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(root, kCurrentVersion, 0, KEY_READ, &key), ERROR_SUCCESS);
        // The buffer is zero-filled so the returned string stays terminated even if nothing is
        // written. size is in bytes (128), not characters.
        WCHAR buf[64] = {};
        DWORD size = sizeof buf;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExW(key, u"SystemRoot", nullptr, &type, reinterpret_cast<BYTE*>(buf),
                                   &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_SZ));
        RegCloseKey(key);
        // Constructing the u16string stops at the first null, so the stored terminator is not part
        // of the result.
        return buf;
    }

    std::vector<std::u16string> Subkeys(HKEY key) {
        std::vector<std::u16string> names;
        // The index grows until ERROR_NO_MORE_ITEMS. Any other error records one failure and
        // leaves the loop instead of repeating forever.
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD cch = 256;
            LONG rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            if (rc != ERROR_SUCCESS)
                break;
            EXPECT_EQ(cch, std::u16string(name).size());
            names.push_back(name);
        }
        return names;
    }

    // Opens the local HKLM\SOFTWARE\Ledgerly with KEY_READ. The caller owns the handle and must
    // close it.
    HKEY OpenLedgerly() {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ledgerly", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        return key;
    }
};

// The null name, the empty name and the local name all reach WKS01, with or without leading
// backslashes and in any case. WKS01 sets no systemRoot, so its expected C:\Windows is the world's
// default. Unknown or unreachable names give ERROR_BAD_NETPATH, and the three protected computers
// give ERROR_ACCESS_DENIED.
TEST_F(RegistryTest, ConnectResolvesMachineNames) {
    struct Case {
        const char16_t* machine;
        LONG result;
        std::u16string systemRoot;
    };
    const Case cases[] = {
        {nullptr, ERROR_SUCCESS, u"C:\\Windows"},   {u"", ERROR_SUCCESS, u"C:\\Windows"},
        {u"WKS01", ERROR_SUCCESS, u"C:\\Windows"},  {u"\\\\wks01", ERROR_SUCCESS, u"C:\\Windows"},
        {u"BETA", ERROR_SUCCESS, u"D:\\WINNT"},     {u"\\\\beta", ERROR_SUCCESS, u"D:\\WINNT"},
        {u"NOWHERE", ERROR_BAD_NETPATH, u""},       {u"\\\\CLOSED", ERROR_BAD_NETPATH, u""},
        {u"LOCKED", ERROR_ACCESS_DENIED, u""},      {u"ASKING", ERROR_ACCESS_DENIED, u""},
        {u"\\\\REFUSER", ERROR_ACCESS_DENIED, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.machine));
        HKEY root = nullptr;
        // ASSERT ends the test at the first wrong result, because later steps would use a root
        // that was never set.
        ASSERT_EQ(RegConnectRegistryW(c.machine, HKEY_LOCAL_MACHINE, &root), c.result);
        if (c.result != ERROR_SUCCESS) {
            // A failed connect must leave the out handle null rather than untouched garbage.
            EXPECT_EQ(root, nullptr);
            continue;
        }
        EXPECT_EQ(SystemRootOf(root), c.systemRoot);
        EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
    }
}

TEST_F(RegistryTest, ConnectAcceptsOnlyLocalMachine) {
    // Only HKEY_LOCAL_MACHINE can be connected. Other predefined roots give ERROR_INVALID_HANDLE
    // even on a reachable computer, and nothing is left open.
    for (HKEY other : {HKEY_CURRENT_USER, HKEY_USERS, HKEY_CLASSES_ROOT}) {
        HKEY root = nullptr;
        EXPECT_EQ(RegConnectRegistryW(u"BETA", other, &root), ERROR_INVALID_HANDLE);
        EXPECT_EQ(root, nullptr);
    }
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

// LOCKED answers only while a connection to its IPC$ share exists. It is refused before
// WNetAddConnection3W and refused again once WNetCancelConnection2W has removed the connection.
TEST_F(RegistryTest, ProtectedComputerAnswersOnlyOverConnection) {
    HKEY root = nullptr;
    ASSERT_EQ(RegConnectRegistryW(u"LOCKED", HKEY_LOCAL_MACHINE, &root), ERROR_ACCESS_DENIED);
    NETRESOURCEW res{};
    res.lpRemoteName = const_cast<LPWSTR>(u"\\\\LOCKED\\IPC$");
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    ASSERT_EQ(RegConnectRegistryW(u"LOCKED", HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
    ASSERT_EQ(WNetCancelConnection2W(u"\\\\LOCKED\\IPC$", 0, TRUE), DWORD(NO_ERROR));
    EXPECT_EQ(RegConnectRegistryW(u"LOCKED", HKEY_LOCAL_MACHINE, &root), ERROR_ACCESS_DENIED);
}

// A subkey opened below a remote root is the remote computer's, not the local one's.
TEST_F(RegistryTest, KeysBelowRemoteRootStayOnThatComputer) {
    HKEY beta = nullptr;
    ASSERT_EQ(RegConnectRegistryW(u"\\\\BETA", HKEY_LOCAL_MACHINE, &beta), ERROR_SUCCESS);
    HKEY logs = nullptr;
    // The subkey is given in mixed case. The handle list below shows it in stored case, so lookup
    // ignores case and reports the names as stored.
    ASSERT_EQ(
        RegOpenKeyExW(beta, u"system\\currentcontrolset\\services\\EVENTLOG", 0, KEY_READ, &logs),
        ERROR_SUCCESS);
    // These are BETA's two logs in sorted order, not WKS01's Application log.
    EXPECT_EQ(Subkeys(logs), (std::vector<std::u16string>{u"Security", u"System"}));
    // OpenHandles lists open keys in opening order, and a remote key carries its computer's name
    // in front of HKLM.
    EXPECT_EQ(w32s::OpenHandles(),
              (std::vector<std::string>{
                  "regkey BETA\\HKLM",
                  "regkey BETA\\HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog"}));

    HKEY local = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Eventlog", 0,
                            KEY_READ, &local),
              ERROR_SUCCESS);
    EXPECT_EQ(Subkeys(local), (std::vector<std::u16string>{u"Application"}));
    // A local key's entry has no computer prefix.
    EXPECT_EQ(w32s::OpenHandles().back(),
              "regkey HKLM\\SYSTEM\\CurrentControlSet\\Services\\Eventlog");

    // Only the two RegOpenKeyExW calls of this test are journalled. The subkey is recorded exactly
    // as the caller passed it, KEY_READ is recorded as 0x20019, and a local open names WKS01 as
    // its computer.
    auto opens = w32s::Calls("RegOpenKeyExW");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].Arg("computer"), "BETA");
    EXPECT_EQ(opens[0].Arg("key"), "HKLM");
    EXPECT_EQ(opens[0].Arg("subkey"), "system\\currentcontrolset\\services\\EVENTLOG");
    EXPECT_EQ(opens[0].Arg("sam"), "0x20019");
    EXPECT_EQ(opens[1].Arg("computer"), "WKS01");
    for (HKEY k : {local, logs, beta})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

// Lookup ignores case and accepts one trailing backslash. A doubled or leading backslash makes an
// empty component and fails with ERROR_FILE_NOT_FOUND, as does a missing key at any depth.
TEST_F(RegistryTest, OpenKeyResolvesSubkeyPaths) {
    struct Case {
        const char16_t* subkey;
        LONG result;
    };
    const Case cases[] = {
        {u"SOFTWARE\\Ledgerly", ERROR_SUCCESS},
        {u"software\\LEDGERLY", ERROR_SUCCESS},
        {u"SOFTWARE\\Ledgerly\\", ERROR_SUCCESS},
        {u"SOFTWARE\\Ledgerly\\Zeta", ERROR_SUCCESS},
        {u"SOFTWARE\\Nope", ERROR_FILE_NOT_FOUND},
        {u"SOFTWARE\\Ledgerly\\Zeta\\Deeper", ERROR_FILE_NOT_FOUND},
        {u"SOFTWARE\\\\Ledgerly", ERROR_FILE_NOT_FOUND},
        {u"\\SOFTWARE", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.subkey));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.subkey, 0, KEY_READ, &key), c.result);
        if (c.result == ERROR_SUCCESS)
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        else
            EXPECT_EQ(key, nullptr);
    }
}

// A null or empty subkey opens the same key again under a new, distinct handle that reads the same
// values.
TEST_F(RegistryTest, OpenKeyWithoutSubkeyOpensSameKeyAnew) {
    HKEY key = OpenLedgerly();
    for (const char16_t* none : {static_cast<const char16_t*>(nullptr), u""}) {
        HKEY again = nullptr;
        ASSERT_EQ(RegOpenKeyExW(key, none, 0, KEY_READ, &again), ERROR_SUCCESS);
        EXPECT_NE(again, key);
        DWORD size = 0;
        // A size-only query, with null data, is enough to show the new handle reaches the Text
        // value.
        EXPECT_EQ(RegQueryValueExW(again, u"Text", nullptr, nullptr, nullptr, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
    }
    // The first handle is still good after its copies are closed.
    EXPECT_EQ(Subkeys(key).size(), 3u);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// A closed handle and an arbitrary value both give ERROR_INVALID_HANDLE. A null out pointer gives
// ERROR_INVALID_PARAMETER. None of these calls writes to out.
TEST_F(RegistryTest, OpenKeyRejectsBadArguments) {
    HKEY key = OpenLedgerly();
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyExW(key, u"Zeta", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"Zeta", 0, KEY_READ, &out),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
}

// Names are sorted ignoring case (alpha, Mid, Zeta), not in world order and not by code unit,
// where the uppercase names would come first. Any index past the end, the largest DWORD included,
// gives ERROR_NO_MORE_ITEMS.
TEST_F(RegistryTest, EnumKeysInSortedOrderThenNoMoreItems) {
    HKEY key = OpenLedgerly();
    EXPECT_EQ(Subkeys(key), (std::vector<std::u16string>{u"alpha", u"Mid", u"Zeta"}));
    WCHAR name[16];
    DWORD cch = 16;
    EXPECT_EQ(RegEnumKeyExW(key, 3, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyExW(key, 0xFFFFFFFF, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    auto calls = w32s::Calls("RegEnumKeyExW");
    ASSERT_FALSE(calls.empty());
    // The journal records the index as unsigned decimal and cch as it was passed in.
    EXPECT_EQ(calls.back().Arg("index"), "4294967295");
    EXPECT_EQ(calls.back().Arg("cch"), "16");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// The capacity has to count the terminator. On ERROR_MORE_DATA, cch comes back unchanged (0 stays
// 0 and 5 stays 5) rather than as the size needed. On success it is 5 whatever the capacity.
TEST_F(RegistryTest, EnumKeyNeedsRoomForTerminator) {
    HKEY key = OpenLedgerly();
    struct Case {
        DWORD capacity;
        LONG result;
        DWORD cchAfter;
    };
    // "alpha" has five characters.
    const Case cases[] = {{0, ERROR_MORE_DATA, 0},
                          {5, ERROR_MORE_DATA, 5},
                          {6, ERROR_SUCCESS, 5},
                          {64, ERROR_SUCCESS, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        WCHAR name[64];
        std::fill(std::begin(name), std::end(name), u'#');
        DWORD cch = c.capacity;
        FILETIME written{};
        ASSERT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, &written), c.result);
        EXPECT_EQ(cch, c.cchAfter);
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(std::u16string(name), u"alpha");
            // On success, the last-write time is filled with a nonzero high part.
            EXPECT_NE(written.dwHighDateTime, 0u);
        } else {
            EXPECT_EQ(name[0], u'#') << "nothing is copied when the name does not fit";
        }
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Each value is queried three ways: size only, one byte short, and exactly sized. String sizes
// include the terminator, a multi-string ends in two nulls, and "text" shows that value names
// ignore case.
TEST_F(RegistryTest, QueryValueGivesTypeAndBytesAsStored) {
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes data;
    };
    const Case cases[] = {
        {u"Text", REG_SZ, Utf16Bytes(std::u16string(u"local") + u'\0')},
        {u"text", REG_SZ, Utf16Bytes(std::u16string(u"local") + u'\0')},
        {u"Count", REG_DWORD, {7, 0, 0, 0}},
        {u"Path", REG_EXPAND_SZ, Utf16Bytes(std::u16string(u"%SystemRoot%\\x") + u'\0')},
        {u"List", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6))},
        {u"Blob", REG_BINARY, {0x00, 0xff, 0x10}},
        {u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    HKEY key = OpenLedgerly();
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const DWORD size = DWORD(c.data.size());
        DWORD type = 0xDEAD, cb = 0;
        // Size only.
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(cb, size);
        // One byte short: nothing copied, the size needed.
        Bytes buf(size + 4, 0xEE);
        cb = size - 1;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buf.data(), &cb), ERROR_MORE_DATA);
        EXPECT_EQ(cb, size);
        // On ERROR_MORE_DATA nothing is copied, yet cb reports the full size needed.
        EXPECT_EQ(buf, Bytes(size + 4, 0xEE));
        // Exactly enough.
        cb = size;
        type = 0;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buf.data(), &cb), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(cb, size);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + size), c.data);
        EXPECT_EQ(buf[size], 0xEE) << "written past the value";
    }
    auto calls = w32s::Calls("RegQueryValueExW");
    // There are three queries per case, in case order, so calls[0] and calls[1] belong to Text.
    ASSERT_EQ(calls.size(), 3 * std::size(cases));
    EXPECT_EQ(calls[0].Arg("value"), "Text");
    EXPECT_EQ(calls[0].Arg("data"), "null");
    // calls[1] is the one-byte-short query on Text, so it records the size passed in (11) and the
    // key's path without a computer prefix.
    EXPECT_EQ(calls[1].Arg("size"), "11");
    EXPECT_EQ(calls[1].Arg("key"), "HKLM\\SOFTWARE\\Ledgerly");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// A missing name gives ERROR_FILE_NOT_FOUND, and so does a null name, because Ledgerly has no
// default value in the world. Data without a size pointer gives ERROR_INVALID_PARAMETER, and a
// closed handle gives ERROR_INVALID_HANDLE.
TEST_F(RegistryTest, QueryValueErrors) {
    HKEY key = OpenLedgerly();
    DWORD cb = 4;
    BYTE buf[4];
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, buf, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, buf, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, buf, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, buf, &cb), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, CloseKey) {
    // Closing the predefined root succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    HKEY key = OpenLedgerly();
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Closing a handle a second time fails, just as an arbitrary value does.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x4321)), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, InjectedFaultFailsTheChosenCall) {
    // The second RegOpenKeyExW after arming fails with ERROR_ACCESS_DENIED, so the open inside
    // OpenLedgerly succeeds.
    w32s::FailCall("RegOpenKeyExW", 2, ERROR_ACCESS_DENIED);
    HKEY first = OpenLedgerly();
    HKEY second = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &second),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(second, nullptr);
    // The failed call is still counted.
    EXPECT_EQ(w32s::CallCount("RegOpenKeyExW"), 2u);
    EXPECT_EQ(RegCloseKey(first), ERROR_SUCCESS);
}

TEST_F(RegistryTest, RemoteCallsTakeTheComputersLatency) {
    // LoadWorld replaces the fixture's world. Each call on BETA takes at least its 120 ms,
    // including the query on a key opened below BETA's root.
    LoadWorld(R"({"localComputer": "WKS01",
                  "computers": {"WKS01": {}, "BETA": {"latencyMs": 120}}})");
    using Clock = std::chrono::steady_clock;
    // Elapsed whole milliseconds since the given point, rounded down by duration_cast.
    auto elapsedMs = [](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    };
    HKEY beta = nullptr, key = nullptr;
    auto t = Clock::now();
    ASSERT_EQ(RegConnectRegistryW(u"BETA", HKEY_LOCAL_MACHINE, &beta), ERROR_SUCCESS);
    EXPECT_GE(elapsedMs(t), 120);
    t = Clock::now();
    ASSERT_EQ(RegOpenKeyExW(beta, kCurrentVersion, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_GE(elapsedMs(t), 120);
    t = Clock::now();
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"SystemRoot", nullptr, nullptr, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_GE(elapsedMs(t), 120);
    RegCloseKey(key);
    RegCloseKey(beta);
    t = Clock::now();
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_READ, &key), ERROR_SUCCESS);
    // The same open on the local root must finish well under BETA's latency.
    EXPECT_LT(elapsedMs(t), 120) << "the local registry is not remote";
    RegCloseKey(key);
}

} // namespace
