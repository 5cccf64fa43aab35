// Network connections: credentials prompts, uses, cancelling, and what a connection opens.
#include "sim_test.h"

#include <win32sim/sim_network.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using w32s::CredentialAnswer;

// Short names for the flag sets the case table combines; kAsk carries all three bits, so it counts
// as both interactive and prompting, and the journal shows it in hex as 0x19, the same value as
// the 25 noted beside it.
constexpr DWORD kInteractive = CONNECT_INTERACTIVE;
constexpr DWORD kPrompt = CONNECT_PROMPT;
constexpr DWORD kAsk = CONNECT_UPDATE_PROFILE | CONNECT_INTERACTIVE | CONNECT_PROMPT; // 25

// Keeps only the low byte of each code unit and stops at the first zero or at a null pointer,
// which is enough for the ASCII names used here; its output feeds traces and the expected handle
// names.
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out += char(*s);
    return out;
}

class NetworkTest : public SimTest {
protected:
    // Each computer stands for one behaviour the cases look up: BETA connects without asking,
    // ASKING prompts and its world answer is ok, SHY prompts and its world answer is cancel,
    // REFUSER refuses, CLOSED cannot be reached and LOCKED maps its shares only after a
    // connection; NOWHERE is absent on purpose.
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "computers": {
            "WKS01": {},
            "BETA": {},
            "ASKING": {"access": "prompt"},
            "SHY": {"access": "prompt", "promptAnswer": "cancel"},
            "REFUSER": {"access": "refuse"},
            "CLOSED": {"reachable": false},
            "LOCKED": {"needsConnection": true}
          }
        })";
    }

    // Builds a resource holding only the type and remote name, and passes the fixed window handle
    // 0x50 so the journal can show it as the prompt owner; WNetAddConnection3W takes the password
    // before the user, so the helper swaps its own argument order.
    DWORD Connect(const char16_t* remote, DWORD flags, const char16_t* user = nullptr,
                  const char16_t* password = nullptr) {
        NETRESOURCEW res{};
        res.dwType = RESOURCETYPE_ANY;
        res.lpRemoteName = const_cast<LPWSTR>(remote);
        return WNetAddConnection3W(reinterpret_cast<HWND>(0x50), &res, password, user, flags);
    }
};

TEST_F(NetworkTest, ConnectFollowsAccessFlagsAndPromptAnswers) {
    struct Case {
        const char16_t* remote;
        DWORD flags;
        // Rows without an answer leave the queue empty, so any prompt gets the computer's answer
        // from the world.
        std::optional<CredentialAnswer> answer; // queued; otherwise the world's
        DWORD result;
        size_t prompts;
    };
    const auto ok = CredentialAnswer::Ok;
    const auto cancel = CredentialAnswer::Cancel;
    // Worked rows: BETA with kAsk prompts once although BETA needs no credentials, because PROMPT
    // together with INTERACTIVE forces a prompt; REFUSER with an ok answer is still denied, but a
    // cancel turns the result into ERROR_CANCELLED; unknown or unreachable computers fail with
    // ERROR_BAD_NETPATH before any prompt; a share other than IPC$, admin$ or a drive share, a
    // bare computer name, or a name without the leading backslashes gives ERROR_BAD_NET_NAME.
    const Case cases[] = {
        {u"\\\\BETA\\IPC$", 0, {}, NO_ERROR, 0},
        {u"\\\\BETA\\IPC$", kInteractive, {}, NO_ERROR, 0},
        {u"\\\\BETA\\IPC$", kAsk, {}, NO_ERROR, 1},
        {u"\\\\BETA\\IPC$", kInteractive | kPrompt, cancel, ERROR_CANCELLED, 1},
        // CONNECT_PROMPT counts only with CONNECT_INTERACTIVE.
        {u"\\\\BETA\\IPC$", kPrompt, cancel, NO_ERROR, 0},
        {u"\\\\ASKING\\IPC$", 0, {}, ERROR_ACCESS_DENIED, 0},
        {u"\\\\ASKING\\IPC$", kPrompt, {}, ERROR_ACCESS_DENIED, 0},
        {u"\\\\ASKING\\IPC$", kInteractive, {}, NO_ERROR, 1},
        {u"\\\\ASKING\\IPC$", kInteractive, cancel, ERROR_CANCELLED, 1},
        {u"\\\\SHY\\IPC$", kInteractive, {}, ERROR_CANCELLED, 1},
        {u"\\\\SHY\\IPC$", kAsk, ok, NO_ERROR, 1},
        {u"\\\\REFUSER\\IPC$", 0, {}, ERROR_ACCESS_DENIED, 0},
        {u"\\\\REFUSER\\IPC$", kInteractive, {}, ERROR_ACCESS_DENIED, 0},
        {u"\\\\REFUSER\\IPC$", kAsk, ok, ERROR_ACCESS_DENIED, 1},
        {u"\\\\REFUSER\\IPC$", kAsk, cancel, ERROR_CANCELLED, 1},
        {u"\\\\NOWHERE\\IPC$", kAsk, {}, ERROR_BAD_NETPATH, 0},
        {u"\\\\CLOSED\\IPC$", kAsk, {}, ERROR_BAD_NETPATH, 0},
        {u"\\\\beta\\admin$", 0, {}, NO_ERROR, 0},
        {u"\\\\BETA\\D$", 0, {}, NO_ERROR, 0},
        {u"\\\\BETA\\Public", 0, {}, ERROR_BAD_NET_NAME, 0},
        {u"\\\\BETA", 0, {}, ERROR_BAD_NET_NAME, 0},
        {u"BETA\\IPC$", 0, {}, ERROR_BAD_NET_NAME, 0},
    };
    // The journal and the answer queue are cleared for every row, so the prompt count belongs to
    // that row alone, and an answer a row never used, like the cancel queued with PROMPT alone,
    // cannot reach the next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.remote) + " flags " + std::to_string(c.flags));
        w32s::ClearJournal();
        w32s::ClearCredentialAnswers();
        if (c.answer)
            w32s::QueueCredentialAnswers({*c.answer});
        EXPECT_EQ(Connect(c.remote, c.flags), c.result);
        EXPECT_EQ(w32s::CallCount("CredentialPrompt"), c.prompts);
        // A failed connect must leave nothing open; a successful one leaves exactly one handle
        // named by the upper-cased remote, so \\beta\admin$ is expected as "connection
        // \\BETA\ADMIN$".
        auto open = w32s::OpenHandles();
        if (c.result != NO_ERROR) {
            EXPECT_TRUE(open.empty());
            continue;
        }
        std::string name = Narrow(c.remote);
        for (auto& ch : name)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(open, std::vector<std::string>{"connection " + name});
        // The forced cancel closes the connection so the next row starts with no handles.
        EXPECT_EQ(WNetCancelConnection2W(c.remote, 0, TRUE), DWORD(NO_ERROR));
    }
}

TEST_F(NetworkTest, JournalRecordsFlagsCredentialsAndPrompt) {
    // Both connects succeed; only the first prompts, since the second passes flags 0.
    ASSERT_EQ(Connect(u"\\\\BETA\\IPC$", kAsk), DWORD(NO_ERROR));
    ASSERT_EQ(Connect(u"\\\\BETA\\C$", 0, u"admin", u"secret"), DWORD(NO_ERROR));
    auto adds = w32s::Calls("WNetAddConnection3W");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].Arg("remote"), "\\\\BETA\\IPC$");
    EXPECT_EQ(adds[0].Arg("flags"), "0x19");
    // Credentials are journalled only as null or set, never as their text.
    EXPECT_EQ(adds[0].Arg("user"), "null");
    EXPECT_EQ(adds[0].Arg("password"), "null");
    EXPECT_EQ(adds[1].Arg("user"), "set");
    EXPECT_EQ(adds[1].Arg("password"), "set");
    auto prompts = w32s::Calls("CredentialPrompt");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].Arg("remote"), "\\\\BETA\\IPC$");
    EXPECT_EQ(prompts[0].Arg("owner"), "0x50");
    EXPECT_EQ(prompts[0].Arg("answer"), "ok");
    // These cancels pass CONNECT_UPDATE_PROFILE without force, which the journal shows as flags
    // 0x1 and force false.
    for (const char16_t* name : {u"\\\\BETA\\IPC$", u"\\\\BETA\\C$"})
        EXPECT_EQ(WNetCancelConnection2W(name, CONNECT_UPDATE_PROFILE, FALSE), DWORD(NO_ERROR));
    auto cancels = w32s::Calls("WNetCancelConnection2W");
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ(cancels[0].Arg("name"), "\\\\BETA\\IPC$");
    EXPECT_EQ(cancels[0].Arg("flags"), "0x1");
    EXPECT_EQ(cancels[0].Arg("force"), "false");
}

TEST_F(NetworkTest, QueuedAnswersGoInOrderThenWorldAnswers) {
    // Queued answers are used one per prompt in queue order: the cancel fails BETA and the ok lets
    // SHY connect against its world answer; once the queue is empty the world answers.
    w32s::QueueCredentialAnswers({CredentialAnswer::Cancel, CredentialAnswer::Ok});
    EXPECT_EQ(Connect(u"\\\\BETA\\IPC$", kAsk), DWORD(ERROR_CANCELLED));
    EXPECT_EQ(Connect(u"\\\\SHY\\IPC$", kAsk), DWORD(NO_ERROR));
    EXPECT_EQ(Connect(u"\\\\ASKING\\IPC$", kAsk), DWORD(NO_ERROR));   // the world says ok
    EXPECT_EQ(Connect(u"\\\\SHY\\C$", kAsk), DWORD(ERROR_CANCELLED)); // the world says cancel
    EXPECT_EQ(w32s::CallCount("CredentialPrompt"), 4u);
    // Only these two connects succeeded, so they are the only connections to close.
    for (const char16_t* name : {u"\\\\SHY\\IPC$", u"\\\\ASKING\\IPC$"})
        EXPECT_EQ(WNetCancelConnection2W(name, 0, TRUE), DWORD(NO_ERROR));

    // What is left over belongs to the world it was queued in.
    w32s::QueueCredentialAnswers({CredentialAnswer::Cancel});
    // The cancel left in the queue is dropped when the world is reloaded, so ASKING's prompt gets
    // the world's ok.
    LoadWorld(WorldJson());
    EXPECT_EQ(Connect(u"\\\\ASKING\\IPC$", kInteractive), DWORD(NO_ERROR));
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\ASKING\\IPC$", 0, TRUE), DWORD(NO_ERROR));
}

TEST_F(NetworkTest, ConnectingAgainAddsUseAndCancelDropsOne) {
    ASSERT_EQ(Connect(u"\\\\BETA\\IPC$", kAsk), DWORD(NO_ERROR));
    // The same name in another case reuses the connection: no second prompt and still one handle,
    // but it now has two uses.
    ASSERT_EQ(Connect(u"\\\\beta\\ipc$", kAsk), DWORD(NO_ERROR));
    EXPECT_EQ(w32s::CallCount("CredentialPrompt"), 1u) << "an existing connection is reused";
    EXPECT_EQ(w32s::OpenHandles().size(), 1u);
    // A non-forced cancel drops one use and leaves the handle open under its upper-case name; the
    // second removes it, and a third finds nothing to cancel.
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\BETA\\IPC$", 0, FALSE), DWORD(NO_ERROR));
    EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"connection \\\\BETA\\IPC$"});
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\Beta\\Ipc$", 0, FALSE), DWORD(NO_ERROR));
    EXPECT_TRUE(w32s::OpenHandles().empty());
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\BETA\\IPC$", 0, FALSE), DWORD(ERROR_NOT_CONNECTED));

    // Force closes whatever the uses.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Connect(u"\\\\BETA\\IPC$", 0), DWORD(NO_ERROR));
    // Three uses are open here, and one forced cancel closes them all.
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\BETA\\IPC$", 0, TRUE), DWORD(NO_ERROR));
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

TEST_F(NetworkTest, CancelWithoutConnection) {
    // Only a connection that exists counts: another share of the same computer, a computer never
    // connected, a drive letter, an empty name and a null name all report ERROR_NOT_CONNECTED, and
    // the IPC$ connection is still there to cancel after them.
    ASSERT_EQ(Connect(u"\\\\BETA\\IPC$", 0), DWORD(NO_ERROR));
    for (const char16_t* name :
         {u"\\\\BETA\\C$", u"\\\\ASKING\\IPC$", u"\\\\NOWHERE\\IPC$", u"Z:", u""}) {
        SCOPED_TRACE(Narrow(name));
        EXPECT_EQ(WNetCancelConnection2W(name, 0, TRUE), DWORD(ERROR_NOT_CONNECTED));
    }
    EXPECT_EQ(WNetCancelConnection2W(nullptr, 0, TRUE), DWORD(ERROR_NOT_CONNECTED));
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\BETA\\IPC$", 0, TRUE), DWORD(NO_ERROR));
}

// A computer that answers only over a connection: its admin shares map once connected.
TEST_F(NetworkTest, ConnectionOpensProtectedComputer) {
    // Before any connection LOCKED's admin share maps to no host path; connecting to IPC$ maps C$
    // under the state folder and allows a remote registry connection, and cancelling maps it to
    // nothing again.
    EXPECT_EQ(w32s::HostPath(u"\\\\LOCKED\\C$\\Windows"), "");
    ASSERT_EQ(Connect(u"\\\\LOCKED\\IPC$", 0), DWORD(NO_ERROR));
    EXPECT_EQ(w32s::HostPath(u"\\\\LOCKED\\C$\\Windows"),
              w32s::StateDir() + "/computers/LOCKED/C/Windows");
    HKEY key = nullptr;
    ASSERT_EQ(RegConnectRegistryW(u"LOCKED", HKEY_LOCAL_MACHINE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A connection to one computer opens no other.
    EXPECT_EQ(w32s::HostPath(u"\\\\ASKING\\C$\\Windows"), "");
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\LOCKED\\IPC$", 0, TRUE), DWORD(NO_ERROR));
    EXPECT_EQ(w32s::HostPath(u"\\\\LOCKED\\C$\\Windows"), "");
}

TEST_F(NetworkTest, BadArgumentsAndInjectedFaults) {
    // A null resource and a resource without a remote name are both rejected before any connection
    // is tried.
    EXPECT_EQ(WNetAddConnection3W(nullptr, nullptr, nullptr, nullptr, 0),
              DWORD(ERROR_INVALID_PARAMETER));
    NETRESOURCEW empty{};
    EXPECT_EQ(WNetAddConnection3W(nullptr, &empty, nullptr, nullptr, 0),
              DWORD(ERROR_INVALID_PARAMETER));

    // The injected failure makes the connect return the given error and leave no handle; a failing
    // prompt likewise passes its error through as the connect's result.
    w32s::FailCall("WNetAddConnection3W", 1, ERROR_NO_NETWORK);
    EXPECT_EQ(Connect(u"\\\\BETA\\IPC$", 0), DWORD(ERROR_NO_NETWORK));
    EXPECT_TRUE(w32s::OpenHandles().empty());

    // A prompt that fails fails the connection with its error.
    w32s::FailCall("CredentialPrompt", 1, ERROR_EXTENDED_ERROR);
    EXPECT_EQ(Connect(u"\\\\ASKING\\IPC$", kInteractive), DWORD(ERROR_EXTENDED_ERROR));
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

TEST_F(NetworkTest, ConnectTakesTheComputersLatency) {
    // BETA is given a latency, and the connect must take at least that long; only the lower bound
    // is checked, since a slow machine can take longer.
    LoadWorld(R"({"localComputer": "WKS01",
                  "computers": {"WKS01": {}, "BETA": {"latencyMs": 120}}})");
    auto t = std::chrono::steady_clock::now();
    ASSERT_EQ(Connect(u"\\\\BETA\\IPC$", 0), DWORD(NO_ERROR));
    EXPECT_GE(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(120));
    EXPECT_EQ(WNetCancelConnection2W(u"\\\\BETA\\IPC$", 0, TRUE), DWORD(NO_ERROR));
}

} // namespace
