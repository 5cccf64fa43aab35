// Connections to a computer's IPC share.
#include "sim_test.h"
#include "small_world.h"

#include "hosts/connection.h"

namespace {

// GUARDED asks for credentials, and the simulator answers that prompt with cancel, so connecting
// to it fails.
class ConnectionTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return SmallWorld(R"(, "GUARDED": {"access": "prompt", "promptAnswer": "cancel"})");
    }
};

TEST_F(ConnectionTest, ConnectsToTheIpcShareWithTheRightFlags) {
    struct Case {
        bool connectAs;
        const char* flags;
    } cases[] = {{false, "0x9"}, {true, "0x19"}};
    for (const auto& c : cases) {
        // The journal is cleared each round, so the size checks count only that round's calls.
        w32s::ClearJournal();
        EXPECT_TRUE(ConnectHost(u"BETA", nullptr, c.connectAs));
        auto calls = w32s::Calls("WNetAddConnection3W");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Arg("remote"), "\\\\BETA\\IPC$");
        EXPECT_EQ(calls[0].Arg("flags"), c.flags);
        EXPECT_EQ(calls[0].Arg("user"), "null");
        EXPECT_EQ(calls[0].Arg("password"), "null");
        // DisconnectHost forces its cancel, unlike the plugin's unforced cancel when the user
        // leaves a host folder.
        DisconnectHost(u"BETA");
        auto cancels = w32s::Calls("WNetCancelConnection2W");
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(cancels[0].Arg("name"), "\\\\BETA\\IPC$");
        EXPECT_EQ(cancels[0].Arg("flags"), "0x0");
        EXPECT_EQ(cancels[0].Arg("force"), "true");
    }
}

TEST_F(ConnectionTest, FailuresAreFalse) {
    EXPECT_FALSE(ConnectHost(u"OFFLINE", nullptr, false));
    EXPECT_FALSE(ConnectHost(u"GUARDED", nullptr, false)) << "a cancelled prompt";
    // 256 characters still fit the share name and are tried; 257 are refused unsent.
    EXPECT_FALSE(ConnectHost(std::u16string(256, u'N').c_str(), nullptr, false));
    EXPECT_FALSE(ConnectHost(std::u16string(257, u'N').c_str(), nullptr, false));
    // The three adds are OFFLINE, GUARDED and the 256-character name; the 257-character name never
    // reaches WNet.
    EXPECT_EQ(w32s::CallCount("WNetAddConnection3W"), 3u);
}

// Disconnecting something that was never connected raises no error, and a name too long for the
// share name is not sent at all, so only BETA's cancel is journaled.
TEST_F(ConnectionTest, DisconnectingWhatIsNotConnectedIsQuiet) {
    DisconnectHost(u"BETA");
    DisconnectHost(std::u16string(300, u'N').c_str());
    EXPECT_EQ(w32s::CallCount("WNetCancelConnection2W"), 1u);
}

} // namespace
