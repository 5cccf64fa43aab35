// Commands on entries and entry icons.
#include "plugin_fixture.h"
#include "small_world.h"

#include <win32sim/sim_resources.h>
#include <win32sim/sim_ui.h>

namespace {

class CommandsTest : public PluginTest {
protected:
    std::string WorldJson() const override { return SmallWorld(); }
    // The path is padded to MAX_PATH so the plugin has room to write a name back, and out gets it
    // cut at the first zero; the UI script is cleared before each command.
    int Exec(const std::u16string& path, const std::u16string& verb,
             std::u16string* out = nullptr) {
        w32s::SetUiScript("", nullptr);
        std::u16string remote = path, v = verb;
        remote.resize(MAX_PATH);
        int result = FsExecuteFileW(m_hHostWnd, remote.data(), v.data());
        if (out)
            *out = remote.c_str();
        return result;
    }
    // Template ids of the dialogs shown, in the order they appeared.
    std::vector<WORD> Templates() {
        std::vector<WORD> ids;
        for (auto& d : w32s::Dialogs())
            ids.push_back(d.templateId);
        return ids;
    }
};

// Root, ".." and Add Connection share dialog 2006 for properties; a host folder opens the shell
// properties sheet of \\BETA for any verb and any case of its name; a log opens 2004 for open or
// properties in any case, and other verbs do nothing.
TEST_F(CommandsTest, EachEntryHasItsCommand) {
    struct Case {
        const char16_t* path;
        const char16_t* verb;
        std::vector<WORD> dialogs;
        const char* shellFile; // a properties sheet of this computer, or null
    } cases[] = {
        {u"\\", u"Properties", {2006}, nullptr},
        {u"\\..", u"properties", {2006}, nullptr},
        {u"\\", u"open", {}, nullptr},
        {u"\\Add Connection", u"properties", {2006}, nullptr},
        {u"\\Add Connection", u"open", {2005}, nullptr},
        {u"\\Build Box", u"properties", {}, "\\\\BETA"},
        {u"\\build box", u"open", {}, "\\\\BETA"},
        {u"\\Build Box", u"frobnicate", {}, "\\\\BETA"},
        {u"\\Application", u"open", {2004}, nullptr},
        {u"\\Build Box\\System", u"PROPERTIES", {2004}, nullptr},
        {u"\\Application", u"print", {}, nullptr},
    };
    for (const auto& c : cases) {
        // Reset per case so the dialog list and the journal hold only this case's command.
        w32s::ResetSession();
        std::u16string remote;
        EXPECT_EQ(Exec(c.path, c.verb, &remote), FS_EXEC_OK);
        EXPECT_EQ(remote, c.path) << "a command leaves the name as it was";
        EXPECT_EQ(Templates(), c.dialogs);
        auto shell = w32s::Calls("ShellExecuteExW");
        if (c.shellFile) {
            ASSERT_EQ(shell.size(), 1u);
            EXPECT_EQ(shell[0].Arg("file"), c.shellFile);
            EXPECT_EQ(shell[0].Arg("verb"), "properties");
            EXPECT_EQ(shell[0].Arg("mask"), "0xc");
            EXPECT_EQ(shell[0].Arg("cbSize"), std::to_string(sizeof(SHELLEXECUTEINFOW)));
        } else {
            EXPECT_TRUE(shell.empty());
        }
    }
}

TEST_F(CommandsTest, LogDialogsNameTheirLog) {
    // The title is the log's name followed by " log properties".
    Exec(u"\\Build Box\\System", u"open");
    ASSERT_EQ(w32s::Dialogs().size(), 1u);
    EXPECT_EQ(w32s::Dialogs()[0].title, u"System log properties");
    // A folder path with its closing backslash is a log with an empty name on BETA.
    w32s::ResetSession();
    Exec(u"\\Build Box\\", u"open");
    ASSERT_EQ(w32s::Dialogs().size(), 1u);
    EXPECT_EQ(w32s::Dialogs()[0].title, u" log properties");
}

// A path without its closing backslash names a log at the root, so "\Build Box" gets log icon 2000
// and "\Build Box\" folder icon 2001; a log under an unknown host still gets 2000, while root,
// ".." and the unknown host's folder fall back to the default.
TEST_F(CommandsTest, IconsOfEntries) {
    struct Case {
        const char16_t* path;
        int result;
        int resource;
    } cases[] = {
        {u"\\", FS_ICON_USEDEFAULT, 0},
        {u"\\..", FS_ICON_USEDEFAULT, 0},
        {u"\\Application", FS_ICON_EXTRACTED, 2000},
        {u"\\Add Connection", FS_ICON_EXTRACTED, 2002},
        {u"\\Build Box\\", FS_ICON_EXTRACTED, 2001},
        {u"\\Build Box\\System", FS_ICON_EXTRACTED, 2000},
        {u"\\Build Box\\..", FS_ICON_USEDEFAULT, 0},
        {u"\\Nobody\\", FS_ICON_USEDEFAULT, 0},
        {u"\\Nobody\\System", FS_ICON_EXTRACTED, 2000},
        {u"\\Build Box", FS_ICON_EXTRACTED, 2000},
    };
    // FS_ICONFLAG_SMALL picks the 16-pixel image, its absence the 32-pixel one.
    for (bool small : {false, true}) {
        for (const auto& c : cases) {
            std::u16string path = c.path;
            HICON icon = nullptr;
            EXPECT_EQ(FsExtractCustomIconW(path.data(), small ? FS_ICONFLAG_SMALL : 0, &icon),
                      c.result);
            if (c.result == FS_ICON_USEDEFAULT) {
                EXPECT_EQ(icon, nullptr);
                continue;
            }
            ASSERT_NE(icon, nullptr);
            auto info = w32s::IconInfo(icon);
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->resourceId, c.resource);
            EXPECT_EQ(info->width, small ? 16 : 32);
        }
    }
    // One icon per resource and size, kept for the host and freed at unload.
    EXPECT_EQ(w32s::CallCount("LoadImageW"), 6u);
}

} // namespace
