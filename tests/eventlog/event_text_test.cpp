// Live record sources and the formatter: messages from the source's message files on the
// log's computer, parameters, categories, accounts, local times, and the connection a
// remote log needs.
#include "sim_test.h"

#include "eventlog/event_text.h"
#include "eventlog/record_source.h"

#include <win32sim/sim.h>

#include <algorithm>
#include <fstream>

namespace {

// Registry path of the event log sources. Each separator is written as four backslashes: C++
// halves them once and the JSON the string is spliced into halves them again, so the world sees
// single backslashes.
const char kEventlog[] = "SYSTEM\\\\CurrentControlSet\\\\Services\\\\Eventlog\\\\";

// The local computer WKS01 sits one hour east (bias -60). BETA answers only over a connection and
// has D:\WINNT as its system root, DOWN cannot be reached, and SHUT refuses access. Svc's list of
// message files names a missing DLL before svc.dll. The local remote.dll holds a text that the
// remote test must never show.
class EventTextTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return std::string(R"({
  "localComputer": "WKS01",
  "timeZone": {"bias": -60},
  "files": {
    "C:\\Windows\\System32\\svc.dll": {"messages": {
        "0xC0000010": "Service %1 stopped: %2.%3|%n", "0x40000011": "Param %1", "1": "Disk"}},
    "C:\\Windows\\System32\\params.dll": {"messages": {"1001": "Success"}},
    "C:\\Windows\\System32\\remote.dll": {"messages": {"7": "local copy, never used"}}
  },
  "computers": {
    "WKS01": {
      "accounts": {"S-1-5-21-1-2-3-1000": "CORP\\alice"},
      "registry": {
        ")") + kEventlog +
               R"(System\\Svc": {
          "EventMessageFile": "%SystemRoot%\\System32\\missing.dll; %SystemRoot%\\System32\\svc.dll",
          "ParameterMessageFile": "%SystemRoot%\\System32\\params.dll",
          "CategoryMessageFile": "%SystemRoot%\\System32\\svc.dll"}
      },
      "logs": {"System": {"records": [
        {"time": "2026-03-01T10:00:00Z", "source": "Svc", "id": 3221225488, "type": 1,
         "strings": ["Spooler", "%%1001"], "category": 1},
        {"time": "2026-03-01T11:00:00Z", "source": "Svc", "id": 1073741841,
         "strings": ["%1 %2!s! %n"], "category": 9},
        {"time": "2026-03-01T12:00:00Z", "source": "Nobody", "id": 65539, "type": 2,
         "strings": ["first", "second"]}
      ]}}
    },
    "BETA": {
      "needsConnection": true, "systemRoot": "D:\\WINNT",
      "files": {"D:\\WINNT\\System32\\remote.dll": {"messages": {"7": "Built %1 on BETA"}}},
      "registry": {")" +
               std::string(kEventlog) + R"(Application\\Build": {
          "EventMessageFile": "%SystemRoot%\\System32\\remote.dll"}},
      "logs": {"Application": {"records": [
        {"time": "2026-03-02T06:00:00Z", "source": "Build", "id": 7, "strings": ["nightly"]}]}}
    },
    "DOWN": {"reachable": false},
    "SHUT": {"access": "refuse"}
  }
})";
    }
    // A log reference file as the plugin writes it: computer and log, UTF-16LE, each
    // zero-terminated.
    std::u16string Reference(const std::u16string& computer, const std::u16string& log) {
        // The file holds 2 bytes per code unit. An empty computer name leaves only its zero
        // terminator before the log name, and each call overwrites the same ref.evt.
        std::u16string text = computer + u'\0' + log + u'\0';
        std::string path = m_stateDir + "/ref.evt";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
        return U16(path);
    }
    std::unique_ptr<CRecordSource> Open(const std::u16string& computer, const std::u16string& log,
                                        DWORD* pdwError = nullptr) {
        DWORD dwError = 0;
        // OpenRecordSource reads the reference file back. On failure it returns null and puts the
        // reason in dwError.
        auto source = OpenRecordSource(Reference(computer, log).c_str(), &dwError);
        if (pdwError)
            *pdwError = dwError;
        return source;
    }
};

TEST_F(EventTextTest, LocalLogFormattedFromItsMessageFiles) {
    auto source = Open(u"", u"System");
    ASSERT_TRUE(source);
    ASSERT_EQ(source->GetCount(), 3u);
    CEventFormatter formatter(*source);
    CEventRecord r;
    CEventText t;

    // Newest first: the source without message files says so and lists the inserts.
    ASSERT_TRUE(source->GetRecord(0, r));
    formatter.Format(r, t);
    EXPECT_EQ(t.strType, u"Warning");
    // Type 2 prints as Warning. The ID column shows only the low 16 bits: 65539 is 0x10003, so it
    // shows 3.
    EXPECT_EQ(t.strId, u"3");
    EXPECT_EQ(t.strUser, u"N/A");
    EXPECT_EQ(t.strMessage,
              u"The description of event ID 3 of source \"Nobody\" was not found: no "
              u"message file of the source has it. The event's inserts:\r\nfirst\r\nsecond");

    // Inserts are arguments, never a format: their own % signs stay as they are.
    ASSERT_TRUE(source->GetRecord(1, r));
    formatter.Format(r, t);
    EXPECT_EQ(t.strMessage, u"Param %1 %2!s! %n");
    // Category 9 has no message in svc.dll, so its number is shown in parentheses.
    EXPECT_EQ(t.strCategory, u"(9)");

    // The full 32-bit ID, the second file of the list, a parameter, a missing insert.
    ASSERT_TRUE(source->GetRecord(2, r));
    formatter.Format(r, t);
    // %1 takes Spooler, and %2 takes "%%1001", which becomes message 1001 of params.dll, Success.
    // missing.dll, first in the list, is passed over for svc.dll.
    EXPECT_EQ(t.strMessage, u"Service Spooler stopped: Success.|");
    // 3221225488 is 0xC0000010: the message is looked up by the full value, while the column shows
    // only the low 16 bits, 16.
    EXPECT_EQ(t.strId, u"16");
    EXPECT_EQ(t.strCategory, u"Disk");
    EXPECT_EQ(t.strType, u"Error");
    EXPECT_EQ(t.strDate, u"3/1/2026");
    EXPECT_EQ(t.strTime, u"11:00:00 AM") << "local time, an hour ahead of UTC";
    EXPECT_EQ(t.strComputer, u"WKS01");

    // 0x2900 is FORMAT_MESSAGE_FROM_HMODULE 0x800 + ARGUMENT_ARRAY 0x2000 + ALLOCATE_BUFFER 0x100,
    // without FORMAT_MESSAGE_IGNORE_INSERTS. The journaled id carries all 32 bits.
    for (const auto& call : w32s::Calls("FormatMessageW")) {
        if (call.Arg("id") != "0xc0000010")
            continue;
        EXPECT_EQ(call.Arg("flags"), "0x2900") << "module, argument array, allocated buffer";
    }
    // 0x2 is LOAD_LIBRARY_AS_DATAFILE: message DLLs are mapped for their resources, and none of
    // their code runs.
    for (const auto& call : w32s::Calls("LoadLibraryExW"))
        EXPECT_EQ(call.Arg("flags"), "0x2");
}

TEST_F(EventTextTest, AccountsFromTheLogsComputer) {
    auto source = Open(u"", u"System");
    ASSERT_TRUE(source);
    CEventFormatter formatter(*source);
    CEventRecord r;
    ASSERT_TRUE(source->GetRecord(0, r));
    CEventText t;
    // Gives the record a SID that the world's account table on WKS01 knows.
    r.sid = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,    0, 1, 0,
             0, 0, 2, 0, 0, 0, 3, 0, 0,  0, 0xe8, 3, 0, 0};
    formatter.FormatColumns(r, t);
    EXPECT_EQ(t.strUser, u"CORP\\alice");
    EXPECT_TRUE(t.strMessage.empty()) << "columns only";
    formatter.FormatColumns(r, t);
    // Formatting the same SID twice costs only one LookupAccountSidW, so names are cached by SID.
    EXPECT_EQ(w32s::CallCount("LookupAccountSidW"), 1u) << "one lookup per SID";
    r.sid[24] = 0xe9; // an account the computer does not know shows its SID
    formatter.FormatColumns(r, t);
    EXPECT_EQ(t.strUser, u"S-1-5-21-1-2-3-1001");
}

// A remote computer that answers only over a connection: the source makes its own, the
// message file is the remote computer's own (its %SystemRoot%, through ADMIN$), and the
// connection goes when the source closes.
TEST_F(EventTextTest, RemoteLogConnectsAndReadsItsOwnMessageFiles) {
    {
        // Inside its own scope, so the source is destroyed before its disconnect and the open
        // handles are checked below.
        auto source = Open(u"BETA", u"Application");
        ASSERT_TRUE(source);
        EXPECT_EQ(source->GetComputer(), u"BETA");
        CEventFormatter formatter(*source);
        CEventRecord r;
        ASSERT_TRUE(source->GetRecord(0, r));
        CEventText t;
        formatter.Format(r, t);
        EXPECT_EQ(t.strMessage, u"Built nightly on BETA");
        auto loads = w32s::Calls("LoadLibraryExW");
        ASSERT_EQ(loads.size(), 1u);
        // BETA's %SystemRoot% is D:\WINNT, and the path reaches it through the ADMIN$ share rather
        // than through the local C:\Windows copy, whose text would differ.
        EXPECT_EQ(loads[0].Arg("file"), "\\\\BETA\\ADMIN$\\System32\\remote.dll");
        auto connects = w32s::Calls("WNetAddConnection3W");
        ASSERT_EQ(connects.size(), 1u);
        EXPECT_EQ(connects[0].Arg("remote"), "\\\\BETA\\IPC$");
        EXPECT_EQ(connects[0].Arg("flags"), "0x0") << "no prompt, not remembered";
    }
    auto cancels = w32s::Calls("WNetCancelConnection2W");
    ASSERT_EQ(cancels.size(), 1u);
    // The cancel is not forced, and no handle of any kind remains once the source is gone.
    EXPECT_EQ(cancels[0].Arg("force"), "false");
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

TEST_F(EventTextTest, TheUsersOwnConnectionStays) {
    NETRESOURCEW res{};
    std::u16string ipc = u"\\\\BETA\\IPC$";
    res.lpRemoteName = ipc.data();
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    // Connected with other credentials: the service refuses this process's own until the
    // user's connection serves, and asking for another one conflicts.
    w32s::FailCall("OpenEventLogW", 1, ERROR_ACCESS_DENIED);
    w32s::FailCall("WNetAddConnection3W", 1, ERROR_SESSION_CREDENTIAL_CONFLICT);
    {
        auto source = Open(u"BETA", u"Application");
        ASSERT_TRUE(source);
        EXPECT_EQ(source->GetCount(), 1u);
    }
    // The source cancels nothing it did not add, so the user's connection survives. The test drops
    // that connection itself, with force TRUE.
    EXPECT_EQ(w32s::CallCount("WNetCancelConnection2W"), 0u);
    ASSERT_EQ(w32s::OpenHandles().size(), 1u) << "the user's connection";
    WNetCancelConnection2W(ipc.c_str(), 0, TRUE);
}

TEST_F(EventTextTest, LogsThatCannotBeOpenedSayWhy) {
    struct Case {
        const char16_t* computer;
        DWORD dwError;
    };
    for (const Case& c :
         {Case{u"DOWN", RPC_S_SERVER_UNAVAILABLE}, Case{u"SHUT", ERROR_ACCESS_DENIED}}) {
        DWORD dwError = 0;
        // DOWN gives RPC_S_SERVER_UNAVAILABLE and SHUT gives ERROR_ACCESS_DENIED, each through
        // dwError and with a null source.
        EXPECT_FALSE(Open(c.computer, u"System", &dwError));
        EXPECT_EQ(dwError, c.dwError) << w32s::Utf8(c.computer);
    }
    // Neither failure leaves a log handle or a connection open.
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

TEST_F(EventTextTest, RefreshSeesAClearedLog) {
    auto source = Open(u"", u"System");
    ASSERT_TRUE(source);
    CEventRecord r;
    ASSERT_TRUE(source->GetRecord(2, r));
    HANDLE h = OpenEventLogW(nullptr, u"System");
    // Clears System through a second handle while the source still holds what it read.
    ASSERT_TRUE(ClearEventLogW(h, nullptr));
    CloseEventLog(h);
    // Refresh must pick up the cleared log: the count becomes 0 and index 0 is no longer readable.
    ASSERT_TRUE(source->Refresh());
    EXPECT_EQ(source->GetCount(), 0u);
    EXPECT_FALSE(source->GetRecord(0, r));
}

// A 32-bit viewer on 64-bit Windows sees SysWOW64 under System32: the source's message
// file is reached through Sysnative.
TEST_F(EventTextTest, ThirtyTwoBitProcessReadsThroughSysnative) {
    std::string world = WorldJson();
    // Inserted after the opening brace, making the process a 32-bit one on 64-bit Windows.
    world.insert(1, R"("wow64": true,)");
    for (const char* name : {"svc.dll", "params.dll"}) {
        // The search text starts with a quote, so it matches the key in the files map. Only the
        // file entries move to Sysnative, and the registry's %SystemRoot% values stay unchanged.
        const std::string system32 = std::string(R"("C:\\Windows\\System32\\)") + name;
        size_t at = world.find(system32);
        ASSERT_NE(at, std::string::npos);
        world.replace(at, system32.size(), std::string(R"("C:\\Windows\\Sysnative\\)") + name);
    }
    LoadWorld(world);
    auto source = Open(u"", u"System");
    ASSERT_TRUE(source);
    CEventFormatter formatter(*source);
    CEventRecord r;
    ASSERT_TRUE(source->GetRecord(2, r));
    CEventText t;
    formatter.Format(r, t);
    EXPECT_EQ(t.strMessage, u"Service Spooler stopped: Success.|");
    std::vector<std::string> files;
    for (const auto& call : w32s::Calls("LoadLibraryExW"))
        files.push_back(call.Arg("file"));
    // The same message comes out as before, and svc.dll was loaded from under Sysnative.
    EXPECT_NE(std::find(files.begin(), files.end(), "C:\\Windows\\Sysnative\\svc.dll"),
              files.end());
}

} // namespace
