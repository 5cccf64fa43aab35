// The host-facing layer: root name, operation notices, conversions of narrow records.
#include "plugin_fixture.h"

#include "plugin/convert.h"

#include <cstring>

namespace {

// Adds nothing to PluginTest, so each case runs on SimTest's default world with the plugin
// attached and FsInitW already called.
class ExportsTest : public PluginTest {};

TEST_F(ExportsTest, RootNameIsABoundedByteCopy) {
    char buf[260];
    // Prefilling with 'x' makes every byte the export leaves alone visible; with room to spare it
    // zero-pads all 260 bytes after the 8-character name, not just one terminator.
    std::memset(buf, 'x', sizeof buf);
    FsGetDefRootName(buf, 260);
    EXPECT_STREQ(buf, "Ledgerly");
    for (int i = 8; i < 260; ++i)
        ASSERT_EQ(buf[i], 0) << i;

    // A buffer no longer than the name gets its first bytes and no terminator.
    std::memset(buf, 'x', sizeof buf);
    FsGetDefRootName(buf, 4);
    // Reading five bytes takes in the one just past the limit: "Ledg" is copied and the fifth byte
    // is still 'x'.
    EXPECT_EQ(std::string(buf, 5), "Ledgx");
}

TEST_F(ExportsTest, DeleteOperationEmptiesEveryDirectoryUntilItEnds) {
    char dir[] = "\\";
    // While a delete is under way, every find answers with no entries and ERROR_NO_MORE_FILES,
    // leaves the caller's record as it was filled, and never opens the registry.
    FsStatusInfo(dir, FS_STATUS_START, FS_STATUS_OP_DELETE);
    EXPECT_EQ(App().m_nCurrentOp, FS_STATUS_OP_DELETE);
    for (const char* path : {"\\", "\\Build Box\\"}) {
        WIN32_FIND_DATAA fd;
        std::memset(&fd, 0x5A, sizeof fd);
        std::string p = path;
        // Cleared first so the error checked below can only come from FsFindFirst.
        SetLastError(0);
        EXPECT_EQ(FsFindFirst(p.data(), &fd), INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES)) << path;
        EXPECT_EQ(fd.nFileSizeLow, 0x5A5A5A5Au) << "the caller's record stays untouched";
    }
    EXPECT_EQ(w32s::CallCount("RegOpenKeyExW"), 0u);

    // The end of any operation clears it, whatever operation it names.
    FsStatusInfo(dir, FS_STATUS_END, FS_STATUS_OP_LIST);
    EXPECT_EQ(App().m_nCurrentOp, -1);
    FsStatusInfo(nullptr, FS_STATUS_START, FS_STATUS_OP_LIST);
    EXPECT_EQ(App().m_nCurrentOp, FS_STATUS_OP_LIST);
}

TEST_F(ExportsTest, SortOrderIsAscendingForEveryField) {
    for (int i : {-1, 0, 5, 6, 1000})
        EXPECT_EQ(FsContentGetDefaultSortOrder(i), 1) << i;
}

TEST_F(ExportsTest, NarrowConversionsCutToCapacityAndTerminate) {
    WCHAR wide[8];
    // A null source gives null; otherwise the destination comes back holding at most 7 characters
    // plus a terminator, so 8 slots are needed.
    EXPECT_EQ(AnsiToWide(wide, nullptr, 7), nullptr);
    EXPECT_EQ(AnsiToWide(wide, "abcdefghij", 7), wide);
    EXPECT_EQ(std::u16string(wide), u"abcdefg");
    char narrow[8];
    EXPECT_EQ(WideToAnsi(narrow, nullptr, 7), nullptr);
    // Each character becomes one byte, é as 0xE9 and € as 0x80, and of the 11 characters only the
    // first 7, up to the '1', survive.
    WideToAnsi(narrow, u"caf\u00e9 \u20ac12345", 7);
    // The literal is split so the escape \x80 does not take the following '1' as another hex
    // digit.
    EXPECT_STREQ(narrow, "caf\xe9 \x80"
                         "1");
}

TEST_F(ExportsTest, FindRecordsCarryTheirFieldsAndCutTheirNames) {
    WIN32_FIND_DATAW w{};
    w.dwFileAttributes = 0x90;
    w.ftCreationTime = {1, 2};
    w.ftLastAccessTime = {3, 4};
    w.ftLastWriteTime = {5, 6};
    w.nFileSizeHigh = 7;
    w.nFileSizeLow = 8;
    w.dwReserved0 = 9;
    w.dwReserved1 = 10;
    // 259 and 13 characters fill each name to one short of its array, so the lengths show
    // full-capacity names crossing intact in both directions.
    for (int i = 0; i < MAX_PATH - 1; ++i)
        w.cFileName[i] = u'n';
    for (int i = 0; i < 13; ++i)
        w.cAlternateFileName[i] = u's';
    WIN32_FIND_DATAA a;
    std::memset(&a, 0, sizeof a);
    FindDataToAnsi(&a, &w);
    EXPECT_EQ(std::strlen(a.cFileName), 259u);
    EXPECT_EQ(std::strlen(a.cAlternateFileName), 13u);
    EXPECT_EQ(a.dwFileAttributes, 0x90u);
    EXPECT_EQ(a.ftCreationTime.dwHighDateTime, 2u);
    EXPECT_EQ(a.ftLastWriteTime.dwLowDateTime, 5u);
    EXPECT_EQ(a.nFileSizeHigh, 7u);
    EXPECT_EQ(a.dwReserved1, 10u);

    WIN32_FIND_DATAW back{};
    FindDataToWide(&back, &a);
    EXPECT_EQ(std::u16string(back.cFileName), std::u16string(259, u'n'));
    EXPECT_EQ(back.ftLastAccessTime.dwHighDateTime, 4u);
    EXPECT_EQ(back.nFileSizeLow, 8u);
}

// An unknown host fails the find; the queued IDOK answers the error box that failure raises, and
// every byte of the 0x33 fill must survive.
TEST_F(ExportsTest, FailedNarrowFindLeavesTheRecordAsItWas) {
    WIN32_FIND_DATAA fd;
    std::memset(&fd, 0x33, sizeof fd);
    char path[] = "\\Nobody\\";
    w32s::QueueMessageBoxAnswers({IDOK});
    EXPECT_EQ(FsFindFirst(path, &fd), INVALID_HANDLE_VALUE);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&fd);
    for (size_t i = 0; i < sizeof fd; ++i)
        ASSERT_EQ(p[i], 0x33) << i;
}

} // namespace
