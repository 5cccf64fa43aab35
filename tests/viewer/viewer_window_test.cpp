// The viewer's window over a source of records: the list, the detail pane, search,
// copy, select all, refresh, the error line, and closing.
#include "fake_source.h"
#include "sim_test.h"
#include "viewer/exports.h"
#include "viewer/viewer_window.h"

#include <win32sim/sim_ui.h>

#include <algorithm>
#include <deque>

namespace {

using w32s::Calls;

LRESULT CALLBACK ListerProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ViewerWindowTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ListerProc;
        wc.lpszClassName = u"TLister";
        ASSERT_TRUE(RegisterClassW(&wc));
        m_hLister = CreateWindowExW(0, u"TLister", u"Lister", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                    nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(m_hLister);
        UnregisterClassW(u"TLister", nullptr);
        CViewerWindow::UnregisterWindowClass(nullptr);
        SimTest::TearDown();
    }
    HWND Open(CFakeLog& log) {
        return CViewerWindow::Create(nullptr, m_hLister, u"C:\\Temp\\x.evt",
                                     std::make_unique<CFakeSource>(log), 0);
    }
    static HWND List(HWND hViewer) { return GetDlgItem(hViewer, CViewerWindow::IDC_EVENTS); }
    static HWND Detail(HWND hViewer) { return GetDlgItem(hViewer, CViewerWindow::IDC_DETAIL); }
    static std::u16string Text(HWND h) {
        WCHAR buf[4096] = {};
        GetWindowTextW(h, buf, 4096);
        return buf;
    }
    static void Select(HWND hList, std::initializer_list<int> rows) {
        LVITEMW it{};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(hList, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
        for (int r : rows) {
            it.state = LVIS_SELECTED | (r == *rows.begin() ? LVIS_FOCUSED : 0);
            SendMessageW(hList, LVM_SETITEMSTATE, WPARAM(r), reinterpret_cast<LPARAM>(&it));
        }
    }
    static std::vector<int> Selected(HWND hList) {
        std::vector<int> out;
        for (int i = int(SendMessageW(hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
             i = int(SendMessageW(hList, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED)))
            out.push_back(i);
        return out;
    }

    // Logs outlive the windows that read them (TearDown destroys the windows).
    CFakeLog& NewLog(DWORD nOldest, DWORD nCount) {
        return m_logs.emplace_back(CFakeLog{nOldest, nCount});
    }

    HWND m_hLister = nullptr;
    std::deque<CFakeLog> m_logs;
};

TEST_F(ViewerWindowTest, ShowsTheNewestRecordsFirstAndReadsOnlyWhatItShows) {
    CFakeLog& log = NewLog(100, 1000000);
    HWND hViewer = Open(log);
    ASSERT_TRUE(hViewer);
    EXPECT_EQ(GetParent(hViewer), m_hLister);
    HWND hList = List(hViewer);
    ASSERT_TRUE(hList);
    EXPECT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 1000000);

    w32s::ClearJournal();
    std::string text = w32s::RenderWindowText(hViewer);
    EXPECT_NE(text.find("Type | Date | Time | Source | Event ID | Category | User | Computer"),
              std::string::npos)
        << text;
    int rows = int(SendMessageW(hList, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(rows, 5);
    EXPECT_EQ(Calls("LVN_GETDISPINFOW").size(), size_t(rows) * 8);
    // Newest first: the first row is record 1000099 (type by n % 5: 4 is audit failure),
    // its event ID the low 16 bits, with its icon.
    EXPECT_NE(text.find(">*[3] Audit Failure | 11/26/2027 | "), std::string::npos) << text;
    EXPECT_NE(text.find(" | 1005 | "), std::string::npos) << text;
    // A screen of a million-record log reads a screen of records, not the log.
    EXPECT_LT(log.nReads, size_t(rows) * 4);

    // The first record is selected, and the detail pane shows it.
    std::u16string detail = Text(Detail(hViewer));
    EXPECT_NE(detail.find(u"Record number: 1000099"), std::u16string::npos);
    EXPECT_NE(detail.find(u"%1: insert 1000099"), std::u16string::npos);
    EXPECT_NE(detail.find(u"0000: 41 42 A3"), std::u16string::npos); // 1000099 ends in 0xA3
    EXPECT_NE(detail.find(u"AB"), std::u16string::npos);

    // Scrolling to the end reads what it shows there; memory stays a few screens.
    SendMessageW(hList, LVM_ENSUREVISIBLE, 999999, FALSE);
    text = w32s::RenderWindowText(hViewer);
    EXPECT_NE(text.find("Src1"), std::string::npos);
    EXPECT_LT(log.nReads, size_t(rows) * 8);
}

TEST_F(ViewerWindowTest, TheListerResizesTheViewerAndItsParts) {
    CFakeLog& log = NewLog(1, 500);
    HWND hViewer = Open(log);
    RECT rc{};
    GetClientRect(hViewer, &rc);
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 600);
    int before = int(SendMessageW(List(hViewer), LVM_GETCOUNTPERPAGE, 0, 0));
    MoveWindow(hViewer, 0, 0, 400, 300, TRUE);
    GetClientRect(List(hViewer), &rc);
    EXPECT_EQ(rc.right, 400);
    EXPECT_LT(int(SendMessageW(List(hViewer), LVM_GETCOUNTPERPAGE, 0, 0)), before);
}

TEST_F(ViewerWindowTest, CloseWindowFreesEverythingAndOtherWindowsStay) {
    CFakeLog& first = NewLog(1, 50);
    CFakeLog& second = NewLog(1, 70);
    HWND hFirst = Open(first), hSecond = Open(second);
    ASSERT_TRUE(hFirst && hSecond);
    Select(List(hFirst), {4});
    EXPECT_EQ(Selected(List(hSecond)), std::vector<int>{0}); // its own selection

    ListCloseWindow(hFirst);
    EXPECT_FALSE(IsWindow(hFirst));
    EXPECT_FALSE(first.bAlive);
    EXPECT_TRUE(second.bAlive);
    EXPECT_EQ(ListSearchTextW(hFirst, const_cast<WCHAR*>(u"Src"), 0), LISTPLUGIN_ERROR);
    EXPECT_EQ(ListSearchTextW(hSecond, const_cast<WCHAR*>(u"insert 60"), lcs_findfirst),
              LISTPLUGIN_OK);
    ListCloseWindow(hSecond);
    EXPECT_FALSE(second.bAlive);
    // Not our window: nothing happens to it.
    ListCloseWindow(m_hLister);
    EXPECT_TRUE(IsWindow(m_hLister));
    // The fixture's handle accounting finds no list, image list, edit or window left.
}

TEST_F(ViewerWindowTest, SearchGoesEitherWayFromTheFocusedRecord) {
    // Records 1..20, newest first: row r holds record 20 - r.
    CFakeLog& log = NewLog(1, 20);
    HWND hViewer = Open(log);
    HWND hList = List(hViewer);
    struct Case {
        const char16_t* find;
        int flags;
        int startRow;
        int foundRow; // -1: not found, the selection stays
    } cases[] = {
        {u"insert 1", 0, 0, 1},               // next row down holds "insert 19"
        {u"insert 1", lcs_findfirst, 5, 1},   // from the first record (20 does not hold it)
        {u"insert 7", lcs_backwards, 18, 13}, // upwards
        {u"insert 1", lcs_backwards | lcs_findfirst, 3, 19}, // from the last, upwards
        {u"INSERT 5", 0, 0, 15},
        {u"INSERT 5", lcs_matchcase, 0, -1},
        {u"insert 1", lcs_wholewords, 0, 19}, // "insert 1" alone, not "insert 19"
        {u"nothing like it", lcs_findfirst, 2, -1},
    };
    for (auto& c : cases) {
        Select(hList, {c.startRow});
        int result = ListSearchTextW(hViewer, const_cast<WCHAR*>(c.find), c.flags);
        EXPECT_EQ(result, c.foundRow < 0 ? LISTPLUGIN_ERROR : LISTPLUGIN_OK)
            << w32s::Utf8(c.find) << " " << c.flags;
        EXPECT_EQ(Selected(hList), std::vector<int>{c.foundRow < 0 ? c.startRow : c.foundRow})
            << w32s::Utf8(c.find) << " " << c.flags;
    }
    // The found record is in view and in the detail pane.
    Select(hList, {0});
    ListSearchText(hViewer, const_cast<char*>("insert 2"), lcs_findfirst | lcs_backwards);
    EXPECT_NE(Text(Detail(hViewer)).find(u"Record number: 2\r\n"), std::u16string::npos);
    EXPECT_GE(SendMessageW(hList, LVM_GETTOPINDEX, 0, 0) +
                  SendMessageW(hList, LVM_GETCOUNTPERPAGE, 0, 0),
              19);
}

TEST_F(ViewerWindowTest, CopyGivesTheSelectedRecordsWithAHeaderLine) {
    CFakeLog& log = NewLog(1, 30);
    HWND hViewer = Open(log);
    HWND hList = List(hViewer);
    Select(hList, {1, 3});
    ASSERT_EQ(ListSendCommand(hViewer, lc_copy, 0), LISTPLUGIN_OK);
    auto text = w32s::ClipboardText();
    ASSERT_TRUE(text);
    std::string copied = w32s::Utf8(*text);
    EXPECT_EQ(copied.substr(0, copied.find("\r\n")),
              "Type\tDate\tTime\tSource\tEvent ID\tCategory\tUser\tComputer\tDescription");
    EXPECT_EQ(Count(copied, "\r\n"), 3);
    EXPECT_NE(copied.find("\tSrc2\t1001\t"), std::string::npos) << copied; // record 29
    EXPECT_NE(copied.find("insert 27"), std::string::npos);                // record 27
    EXPECT_EQ(copied.find("insert 28"), std::string::npos);
    // Each record stays one line although its description has line breaks.
    EXPECT_EQ(Count(copied, "\n"), 3);

    EXPECT_EQ(ListSendCommand(hViewer, lc_selectall, 0), LISTPLUGIN_OK);
    EXPECT_EQ(ListSendCommand(hViewer, lc_copy, 0), LISTPLUGIN_OK);
    EXPECT_EQ(Count(w32s::Utf8(*w32s::ClipboardText()), "\r\n"), 31);

    // Another program holds the clipboard: the copy fails, nothing is left behind.
    w32s::HoldClipboard(true);
    EXPECT_EQ(ListSendCommand(hViewer, lc_copy, 0), LISTPLUGIN_ERROR);
    w32s::HoldClipboard(false);
    w32s::FailCall("SetClipboardData", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ListSendCommand(hViewer, lc_copy, 0), LISTPLUGIN_ERROR);
    EXPECT_EQ(ListSendCommand(hViewer, 99, 0), LISTPLUGIN_ERROR);
}

TEST_F(ViewerWindowTest, RefreshKeepsTheSelectedRecordsWhereTheyMoved) {
    CFakeLog& log = NewLog(1, 40);
    HWND hViewer = Open(log);
    HWND hList = List(hViewer);
    Select(hList, {2, 5}); // records 38 and 35
    log.nCount += 3;       // three new records arrive on top
    SendMessageW(hList, WM_KEYDOWN, VK_F5, 0);
    EXPECT_EQ(SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 43);
    EXPECT_EQ(Selected(hList), (std::vector<int>{5, 8}));
    EXPECT_NE(Text(Detail(hViewer)).find(u"Record number: 38\r\n"), std::u16string::npos);

    // The log was cleared down to fewer records: what is gone is no longer selected.
    log.nOldest = 36;
    log.nCount = 8; // records 36 to 43
    ASSERT_EQ(ListLoadNextW(m_hLister, hViewer, const_cast<WCHAR*>(u"c:\\temp\\X.evt"), 0),
              LISTPLUGIN_OK);
    EXPECT_EQ(Selected(hList), std::vector<int>{5}); // record 38

    // Select all stays select all.
    ListSendCommand(hViewer, lc_selectall, 0);
    log.nCount = 9;
    SendMessageW(hList, WM_KEYDOWN, VK_F5, 0);
    EXPECT_EQ(SendMessageW(hList, LVM_GETSELECTEDCOUNT, 0, 0), 9);

    // A log that cannot be read again says why instead of showing stale records.
    log.bFailRefresh = true;
    SendMessageW(hList, WM_KEYDOWN, VK_F5, 0);
    std::string text = w32s::RenderWindowText(hViewer);
    EXPECT_NE(text.find("does not answer"), std::string::npos) << text;
    EXPECT_FALSE(log.bAlive);
}

TEST_F(ViewerWindowTest, AnUnreadableLogShowsOneLineSayingWhy) {
    struct Case {
        DWORD error;
        const char* says;
    } cases[] = {
        {ERROR_ACCESS_DENIED, "Event Log Readers"}, {RPC_S_SERVER_UNAVAILABLE, "does not answer"},
        {ERROR_BAD_NETPATH, "does not answer"},     {ERROR_CANCELLED, "was cancelled"},
        {ERROR_EVENTLOG_FILE_CORRUPT, "damaged"},   {ERROR_NOT_ENOUGH_MEMORY, "(error 8)"},
    };
    for (auto& c : cases) {
        HWND hViewer = CViewerWindow::Create(nullptr, m_hLister, u"x.evt", nullptr, c.error);
        ASSERT_TRUE(hViewer);
        std::string text = w32s::RenderWindowText(hViewer);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("SysListView32 #1 (0,0) 800x360 hidden"), std::string::npos) << text;
        EXPECT_EQ(ListSendCommand(hViewer, lc_copy, 0), LISTPLUGIN_ERROR);
        EXPECT_EQ(ListSearchTextW(hViewer, const_cast<WCHAR*>(u"a"), lcs_findfirst),
                  LISTPLUGIN_ERROR);
        ListCloseWindow(hViewer);
    }
}

} // namespace
