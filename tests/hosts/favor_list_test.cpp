// The known-hosts list over the settings file.
#include "sim_test.h"

#include "hosts/favor_list.h"

#include <stdexcept>

namespace {

// The module's settings file that the list reads and writes.
const char16_t kIni[] = u"C:\\Plugins\\TCLedgerly.ini";

class FavorListTest : public SimTest {
protected:
    // Only the path is set. No file is written, so a test that does not call WriteIni sees a
    // missing file.
    void SetUp() override {
        SimTest::SetUp();
        m_list.SetIniPath(kIni);
    }
    void WriteIni(const std::string& text) { WriteHostFile(kIni, text); }
    CFavorList m_list;
};

// Computer names are upper-cased and display names kept as written. Find with true matches the
// computer name and with false the display name, both without regard to case. A null name finds
// nothing.
TEST_F(FavorListTest, LoadsKeysInFileOrderWithUpperCaseComputerNames) {
    WriteIni("[Hosts]\r\nmyhost=My Host\r\nALPHA=alpha\r\nbeta=\r\n");
    ASSERT_EQ(m_list.Load(), 3);
    EXPECT_EQ(std::u16string(m_list.GetAt(0)->szComputerName), u"MYHOST");
    EXPECT_EQ(std::u16string(m_list.GetAt(0)->szDisplayName), u"My Host");
    EXPECT_EQ(std::u16string(m_list.GetAt(1)->szComputerName), u"ALPHA");
    EXPECT_EQ(std::u16string(m_list.GetAt(1)->szDisplayName), u"alpha");
    EXPECT_EQ(std::u16string(m_list.GetAt(2)->szDisplayName), u"") << "a key without a value";

    EXPECT_EQ(m_list.Find(u"my host", false), m_list.GetAt(0));
    EXPECT_EQ(m_list.Find(u"myhost", true), m_list.GetAt(0));
    EXPECT_EQ(m_list.Find(u"ALPHA", false), m_list.GetAt(1));
    EXPECT_EQ(m_list.Find(u"My Host", true), nullptr);
    EXPECT_EQ(m_list.Find(nullptr, false), nullptr);
}

// The 20-character key keeps its first 15 characters and the 15-character value keeps its first
// 14.
TEST_F(FavorListTest, LongNamesAreCutToTheirFields) {
    WriteIni("[Hosts]\r\nabcdefghijklmnopqrst=123456789012345\r\n");
    ASSERT_EQ(m_list.Load(), 1);
    EXPECT_EQ(std::u16string(m_list.GetAt(0)->szComputerName), u"ABCDEFGHIJKLMNO");
    EXPECT_EQ(std::u16string(m_list.GetAt(0)->szDisplayName), u"12345678901234");
}

// The display names differ only in case, so both match and the later entry is the one returned.
TEST_F(FavorListTest, TheLaterOfTwoEqualDisplayNamesIsFound) {
    WriteIni("[Hosts]\r\nONE=same\r\nTWO=Same\r\n");
    ASSERT_EQ(m_list.Load(), 2);
    EXPECT_EQ(std::u16string(m_list.Find(u"SAME", false)->szComputerName), u"TWO");
}

// The three ways to an empty list are no file, no [Hosts] section, and no path set at all.
TEST_F(FavorListTest, MissingFileOrSectionGivesAnEmptyList) {
    EXPECT_EQ(m_list.Load(), 0);
    WriteIni("[Other]\r\nx=y\r\n");
    EXPECT_EQ(m_list.Load(), 0);
    CFavorList noPath;
    EXPECT_EQ(noPath.Load(), 0);
}

TEST_F(FavorListTest, AddWritesTheLineAndReloads) {
    WriteIni("; my hosts\r\n[Hosts]\r\nALPHA=alpha\r\nServer7=Seven\r\n[Other]\r\nk=v\r\n");
    // With no display name given, the computer name as typed ("beta") becomes the display name and
    // the key. The reload puts the computer name upper-cased in the list.
    EXPECT_TRUE(m_list.Add(u"beta", nullptr));
    ASSERT_EQ(m_list.GetSize(), 3);
    EXPECT_EQ(std::u16string(m_list.GetAt(2)->szComputerName), u"BETA");
    EXPECT_EQ(std::u16string(m_list.GetAt(2)->szDisplayName), u"beta");

    // A key stored with other case keeps its place and gets the new value.
    EXPECT_TRUE(m_list.Add(u"SERVER7", u"server7"));
    ASSERT_EQ(m_list.GetSize(), 3);
    EXPECT_EQ(std::u16string(m_list.GetAt(1)->szDisplayName), u"server7");
    // The comment line and the [Other] section are left untouched. The new key is appended at the
    // end of [Hosts], before [Other], and Server7 keeps its own spelling.
    EXPECT_EQ(ReadHostFile(kIni),
              "; my hosts\r\n[Hosts]\r\nALPHA=alpha\r\nServer7=server7\r\nbeta=beta\r\n"
              "[Other]\r\nk=v\r\n");
}

// A file the plugin creates is UTF-16LE with its byte order mark, so that names outside
// the ANSI code page survive.
TEST_F(FavorListTest, AddCreatesTheFileAsUtf16WhenMissing) {
    // The folder exists but the file does not, so the first Add must create it.
    CreateDirectoryW(u"C:\\Plugins", nullptr);
    EXPECT_TRUE(m_list.Add(u"server7", nullptr));
    EXPECT_TRUE(m_list.Add(u"srv8", u"Сервер"));
    std::string bytes = ReadHostFile(kIni);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                        (bytes.size() - 2) / 2);
    EXPECT_EQ(text, u"[Hosts]\r\nserver7=server7\r\nsrv8=Сервер\r\n");
    // Only the first Add creates the file; the second writes into the file that now exists.
    auto creates = w32s::Calls("CreateFileW");
    ASSERT_EQ(creates.size(), 1u) << "an existing file keeps its encoding";

    // A fresh list reads the UTF-16 file back, with the computer name upper-cased and the Cyrillic
    // display name intact.
    CFavorList again;
    again.SetIniPath(kIni);
    ASSERT_EQ(again.Load(), 2);
    EXPECT_EQ(std::u16string(again.GetAt(0)->szComputerName), u"SERVER7");
    EXPECT_EQ(std::u16string(again.GetAt(1)->szDisplayName), u"Сервер");
}

// When the write fails, Add returns false and GetSavePath names the file it tried. The host stays
// in memory across Load, and the file on disk is unchanged.
TEST_F(FavorListTest, AHostThatCannotBeSavedStaysForTheSession) {
    WriteIni("[Hosts]\r\nALPHA=alpha\r\n");
    w32s::FailCall("WritePrivateProfileStringW", 1, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(m_list.Add(u"beta", nullptr));
    EXPECT_EQ(m_list.GetSavePath(), kIni);
    ASSERT_EQ(m_list.Load(), 2) << "kept across reloads";
    EXPECT_EQ(std::u16string(m_list.GetAt(1)->szComputerName), u"BETA");
    EXPECT_EQ(ReadHostFile(kIni), "[Hosts]\r\nALPHA=alpha\r\n");
}

// The per-user settings file, used when the module's file cannot be written.
const char16_t kUserIni[] = u"C:\\Users\\user\\AppData\\Roaming\\GHISLER\\TCLedgerly.ini";

TEST_F(FavorListTest, WhereTheModulesFolderIsClosedTheUsersFileTakesTheHost) {
    CreateDirectoryW(u"C:\\Plugins", nullptr);
    m_list.SetUserIniPath(kUserIni);
    WriteHostFile(kUserIni, "[Hosts]\r\nOLD=old\r\n");
    // The module's folder refuses a new file.
    w32s::FailCall("CreateFileW", 1, ERROR_ACCESS_DENIED);
    // Creating the module's file is refused, so the host is written to the user's file, after the
    // entry already there.
    EXPECT_TRUE(m_list.Add(u"gamma", nullptr));
    EXPECT_FALSE(HostFileExists(kIni));
    EXPECT_EQ(ReadHostFile(kUserIni), "[Hosts]\r\nOLD=old\r\ngamma=gamma\r\n");
    ASSERT_EQ(m_list.GetSize(), 2);

    // Neither file takes it: the user's file is the one named, the host stays.
    w32s::FailCall("CreateFileW", 1, ERROR_ACCESS_DENIED);
    w32s::FailCall("WritePrivateProfileStringW", 1, ERROR_ACCESS_DENIED);
    // Even when both writes fail the host is kept, so the size grows from 2 to 3.
    EXPECT_FALSE(m_list.Add(u"delta", nullptr));
    EXPECT_EQ(m_list.GetSavePath(), kUserIni);
    EXPECT_EQ(m_list.GetSize(), 3);
}

// The module's entries come first. The user's "beta" matches the module's BETA without regard to
// case, so it replaces BETA's display name but keeps BETA's place. The user's other hosts follow.
TEST_F(FavorListTest, TheModulesHostsComeFirstTheUsersFileWinsForTheSameComputer) {
    WriteIni("[Hosts]\r\nALPHA=alpha\r\nBETA=Build Box\r\n");
    WriteHostFile(kUserIni, "[Hosts]\r\nbeta=Beta Mine\r\nGAMMA=gamma\r\n");
    m_list.SetUserIniPath(kUserIni);
    ASSERT_EQ(m_list.Load(), 3);
    EXPECT_EQ(std::u16string(m_list.GetAt(0)->szDisplayName), u"alpha");
    EXPECT_EQ(std::u16string(m_list.GetAt(1)->szComputerName), u"BETA");
    EXPECT_EQ(std::u16string(m_list.GetAt(1)->szDisplayName), u"Beta Mine");
    EXPECT_EQ(std::u16string(m_list.GetAt(2)->szComputerName), u"GAMMA");
}

// Valid indexes run from 0 to GetSize() - 1, and anything outside that range throws
// std::invalid_argument.
TEST_F(FavorListTest, GetAtOutsideTheListThrows) {
    WriteIni("[Hosts]\r\nALPHA=alpha\r\n");
    m_list.Load();
    EXPECT_THROW(m_list.GetAt(-1), std::invalid_argument);
    EXPECT_THROW(m_list.GetAt(1), std::invalid_argument);
    EXPECT_NO_THROW(m_list.GetAt(0));
}

} // namespace
