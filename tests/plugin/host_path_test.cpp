// Plugin paths from a host that separates them with slashes (Double Commander on Linux).
#include "plugin_fixture.h"
#include "small_world.h"

#include "plugin/host_path.h"

namespace {

class HostPathTest : public PluginTest {
protected:
    std::string WorldJson() const override { return SmallWorld(); }
};

TEST_F(HostPathTest, SlashedPathsReachTheSameEntries) {
    // Forward slashes stand for backslashes: "/Build Box/" lists the same two logs of BETA as the
    // backslash form.
    auto entries = List(u"/Build Box/");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, u"System");

    int records = 0;
    std::u16string path = u"/Build Box/System";
    // Field 0 of a log answers its record count as a 32-bit number: 2 for System on BETA.
    EXPECT_EQ(FsContentGetValueW(path.data(), 0, 0, &records, 4, 0), ft_numeric_32);
    EXPECT_EQ(records, 2);

    // A local backup file keeps its own name.
    std::u16string file = U16(FixturePath("evt/SysEvent.Evt"));
    EXPECT_EQ(FsContentGetValueW(file.data(), 0, 0, &records, 4, 0), ft_numeric_32);
    EXPECT_EQ(records, 6063);
}

TEST_F(HostPathTest, WriteBackUsesTheHostsForm) {
    WCHAR buf[MAX_PATH];
    // Get shows the backslash form, and WriteBack turns a result back into slashes only when the
    // path came in with them.
    CHostPath slashed(u"/Add Connection");
    EXPECT_EQ(std::u16string(slashed.Get()), u"\\Add Connection");
    slashed.WriteBack(u"\\", buf);
    EXPECT_EQ(std::u16string(buf), u"/");
    CHostPath plain(u"\\Add Connection");
    plain.WriteBack(u"\\", buf);
    EXPECT_EQ(std::u16string(buf), u"\\");
    CHostPath none(nullptr);
    EXPECT_EQ(none.Get(), nullptr);
}

} // namespace
