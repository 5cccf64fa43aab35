// Child windows, the owner-data list view, image lists and the clipboard.
#include "sim_test.h"

#include <win32sim/sim_ui.h>

#include <cstring>
#include <vector>

namespace {

using w32s::Calls;

// Comes back to the parent as hdr.idFrom in the list view's notices.
constexpr int kListId = 7;

// The parent of the controls: records what reaches it and answers LVN_GETDISPINFOW with
// "r<item>c<subitem>".
struct Host {
    std::vector<UINT> messages;
    std::vector<NMLISTVIEW> changes;
    LPARAM createParam = 0;
    int width = 0, height = 0;
    // The display text handed back to the list view points into this buffer, so it must outlive
    // the notice; each request overwrites it.
    WCHAR text[32] = {};
};
// HostProc has no per-window data, so it reaches the fixture's Host through this pointer, which
// SetUp sets before the window exists and TearDown clears.
Host* g_pHost = nullptr;

// Returns 0 for every message; for WM_CREATE that lets creation go on.
LRESULT CALLBACK HostProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
    Host& host = *g_pHost;
    host.messages.push_back(msg);
    if (msg == WM_CREATE)
        host.createParam =
            reinterpret_cast<LPARAM>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (msg == WM_SIZE) {
        // WM_SIZE packs the width in the low word of lParam and the height in the high word.
        host.width = LOWORD(lParam);
        host.height = HIWORD(lParam);
    }
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == LVN_ITEMCHANGED)
            host.changes.push_back(*reinterpret_cast<NMLISTVIEW*>(lParam));
        if (hdr->code == LVN_GETDISPINFOW) {
            auto& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
            // For example, item 12 and subitem 2 give "r12c2"; item numbers up to 99999 fit in the
            // 32-unit buffer.
            std::u16string s = u"r" + w32s::Utf16(std::to_string(item.iItem)) + u"c" +
                               w32s::Utf16(std::to_string(item.iSubItem));
            // Copies two bytes per UTF-16 unit, terminator included.
            std::memcpy(host.text, s.c_str(), (s.size() + 1) * 2);
            item.pszText = host.text; // its own buffer, as parents may
        }
    }
    return 0;
}

class WindowTreeTest : public SimTest {
protected:
    // g_pHost must be set before CreateWindowExW, because WM_CREATE and WM_SIZE arrive during
    // creation; the first test checks both.
    void SetUp() override {
        SimTest::SetUp();
        g_pHost = &m_host;
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = u"TreeTestHost";
        ASSERT_TRUE(RegisterClassW(&wc));
        m_hTop = CreateWindowExW(0, u"TreeTestHost", u"Lister", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                 nullptr, nullptr, nullptr, reinterpret_cast<LPVOID>(42));
        ASSERT_TRUE(m_hTop);
    }
    // One test destroys the top window itself, so it is destroyed here only if still alive;
    // unregistering the class lets the next SetUp register it again.
    void TearDown() override {
        if (IsWindow(m_hTop))
            DestroyWindow(m_hTop);
        UnregisterClassW(u"TreeTestHost", nullptr);
        g_pHost = nullptr;
        SimTest::TearDown();
    }
    // A report list view of `count` items, 3 columns, with 10 whole rows.
    HWND MakeList(int count, DWORD style = 0) {
        // A 24-pixel header, 10 rows of 17 pixels and 5 spare pixels, which is less than another
        // row, so the page holds exactly 10 rows.
        int height = 24 + 10 * 17 + 5;
        // With LVS_OWNERDATA the list keeps no text and asks its parent for each cell with
        // LVN_GETDISPINFOW; the control id travels in the HMENU argument.
        HWND h = CreateWindowExW(
            0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | style, 0, 0,
            600, height, m_hTop, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNW col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            std::u16string name = u"Col" + w32s::Utf16(std::to_string(c));
            col.pszText = name.data();
            col.cx = 100;
            SendMessageW(h, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&col));
        }
        // Sets the virtual item count; no items are inserted one by one.
        SendMessageW(h, LVM_SETITEMCOUNT, WPARAM(count), 0);
        return h;
    }
    // Passing item -1 applies the state to every item at once.
    static void SetState(HWND h, int item, UINT state, UINT mask) {
        LVITEMW it{};
        it.state = state;
        it.stateMask = mask;
        SendMessageW(h, LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&it));
    }

    Host m_host;
    HWND m_hTop = nullptr;
};

TEST_F(WindowTreeTest, ChildWindowsGetCreateSizeAndDestroyAndGoWithTheirParent) {
    EXPECT_EQ(m_host.createParam, 42);
    EXPECT_EQ(m_host.width, 640);
    HWND edit = CreateWindowExW(0, u"Edit", u"a\r\nb", WS_CHILD | ES_MULTILINE | ES_READONLY, 0,
                                400, 640, 80, m_hTop, reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetDlgCtrlID(edit), 9);
    EXPECT_EQ(GetParent(edit), m_hTop);

    // Clears the log so that only what the resize sends is counted.
    m_host.messages.clear();
    EXPECT_TRUE(MoveWindow(m_hTop, 0, 0, 300, 200, TRUE));
    EXPECT_EQ(m_host.messages, std::vector<UINT>{WM_SIZE});
    EXPECT_EQ(m_host.height, 200);
    // A move without a size change sends no further WM_SIZE, so the log still holds one message.
    EXPECT_TRUE(MoveWindow(m_hTop, 10, 10, 300, 200, TRUE)); // moved, not resized
    EXPECT_EQ(m_host.messages.size(), 1u);

    RECT r{};
    ASSERT_TRUE(GetWindowRect(edit, &r));
    // Window rectangles are on the screen: 10 for the parent's new top plus 400 for the edit's own
    // y.
    EXPECT_EQ(r.top, 410); // the parent's place plus its own

    EXPECT_TRUE(DestroyWindow(m_hTop));
    EXPECT_EQ(m_host.messages.back(), UINT(WM_DESTROY));
    // Destroying the parent also destroyed its child.
    EXPECT_FALSE(IsWindow(edit)); // no handle left for the fixture to report
}

TEST_F(WindowTreeTest, CreateWindowRefusesWhatWindowsRefuses) {
    struct Case {
        const WCHAR* cls;
        DWORD style;
        HWND parent;
        DWORD error;
    } cases[] = {
        {WC_LISTVIEWW, WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
        {u"Edit", WS_CHILD, reinterpret_cast<HWND>(0x1234), ERROR_INVALID_WINDOW_HANDLE},
        {u"NoSuchClass", 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
        {WC_LISTVIEWW, 0, nullptr, ERROR_CANNOT_FIND_WND_CLASS}, // a control only as a child
    };
    for (auto& c : cases) {
        // Zeroing first shows that each error comes from this call.
        SetLastError(0);
        EXPECT_FALSE(CreateWindowExW(0, c.cls, u"", c.style, 0, 0, 10, 10, c.parent, nullptr,
                                     nullptr, nullptr));
        EXPECT_EQ(GetLastError(), c.error) << w32s::Utf8(c.cls);
    }
}

TEST_F(WindowTreeTest, OwnerDataListAsksOnlyForTheRowsItShows) {
    HWND list = MakeList(100000);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), 10);
    w32s::ClearJournal();
    // Only the rows in view are asked for, even with 100000 items; the journal was cleared so that
    // only the rendering is counted.
    std::string text = w32s::RenderWindowText(m_hTop);
    auto asked = Calls("LVN_GETDISPINFOW");
    ASSERT_EQ(asked.size(), 30u); // 10 rows of 3 columns
    EXPECT_EQ(asked.front().Arg("item"), "0");
    EXPECT_EQ(asked.back().Arg("item"), "9");
    EXPECT_NE(text.find("Col0 | Col1 | Col2"), std::string::npos) << text;
    EXPECT_NE(text.find("r9c0 | r9c1 | r9c2"), std::string::npos) << text;

    // Scrolling to an item brings it into the last row; a shorter window shows fewer rows.
    EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 500, FALSE));
    // Item 500 becomes the last of 10 rows, so the top is 500 - 10 + 1 = 491; for 99999 the same
    // rule gives 99990.
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 491);
    EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 99999, FALSE));
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 99990);
    // At 24 + 4 * 17 pixels the page holds 4 rows, and rendering then asks for 4 * 3 = 12 cells.
    MoveWindow(list, 0, 0, 600, 24 + 4 * 17, TRUE);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), 4);
    w32s::ClearJournal();
    w32s::RenderWindowText(list);
    EXPECT_EQ(Calls("LVN_GETDISPINFOW").size(), 12u);

    LVITEMW item{};
    WCHAR buf[8];
    item.iSubItem = 2;
    item.pszText = buf;
    item.cchTextMax = 4; // cut to fit
    // cchTextMax 4 holds three units and a terminator, so "r12c2" is cut to "r12" and the count of
    // 3 copied units comes back.
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 12, reinterpret_cast<LPARAM>(&item)), 3);
    EXPECT_EQ(std::u16string(buf), u"r12");
}

TEST_F(WindowTreeTest, SelectionNotifiesTheParentOfEveryChange) {
    HWND list = MakeList(50, LVS_SINGLESEL);
    SetState(list, 3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // One notice carries both the selected and focused bits for item 3.
    ASSERT_EQ(m_host.changes.size(), 1u);
    EXPECT_EQ(m_host.changes[0].iItem, 3);
    EXPECT_EQ(m_host.changes[0].uNewState, UINT(LVIS_SELECTED | LVIS_FOCUSED));
    EXPECT_EQ(m_host.changes[0].hdr.idFrom, UINT_PTR(kListId));

    m_host.changes.clear();
    SetState(list, 8, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Single selection: 3 loses focus and selection, 8 gains both.
    ASSERT_EQ(m_host.changes.size(), 3u);
    EXPECT_EQ(m_host.changes.back().iItem, 8);
    // Searching from -1 starts before the first item; searching after 8 finds nothing and returns
    // -1.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 8);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 8, LVNI_SELECTED), -1);
    m_host.changes.clear();
    SetState(list, 8, LVIS_SELECTED, LVIS_SELECTED); // no change, no notice
    EXPECT_TRUE(m_host.changes.empty());
}

TEST_F(WindowTreeTest, SelectAllIsOneNoticeForEveryItem) {
    HWND list = MakeList(1000);
    // Selecting with item -1 sends a single LVN_ITEMCHANGED for item -1 rather than one for each
    // of the 1000 items.
    SetState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_EQ(m_host.changes.size(), 1u);
    EXPECT_EQ(m_host.changes[0].iItem, -1);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1000);
    SendMessageW(list, LVM_SETITEMCOUNT, 10, 0); // shrinking keeps what is still there
    // Shrinking to 10 items keeps items 0-9 selected and drops the rest.
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 9, LVNI_SELECTED), -1);
}

TEST_F(WindowTreeTest, AListViewFreesItsImageListsUnlessShared) {
    for (DWORD style : {DWORD(0), DWORD(LVS_SHAREIMAGELISTS)}) {
        HWND list = MakeList(1, style);
        HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 0);
        // Index -1 appends, so the first icon lands at index 0.
        EXPECT_EQ(ImageList_ReplaceIcon(images, -1, LoadIconW(nullptr, IDI_ERROR)), 0);
        EXPECT_EQ(ImageList_GetImageCount(images), 1);
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
        DestroyWindow(list);
        // The shared list is still the caller's to destroy; the other went with its view.
        EXPECT_EQ(ImageList_Destroy(images), style == LVS_SHAREIMAGELISTS ? TRUE : FALSE);
    }
}

TEST_F(WindowTreeTest, ClipboardTakesTheBlockAndRefusesWhileAnotherHoldsIt) {
    auto put = [&](const std::u16string& s) {
        if (!OpenClipboard(m_hTop))
            return false;
        EmptyClipboard();
        // The size counts the terminator, at two bytes per UTF-16 unit.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * 2);
        std::memcpy(GlobalLock(mem), s.c_str(), (s.size() + 1) * 2);
        GlobalUnlock(mem);
        // Once SetClipboardData succeeds the clipboard owns the block; only on failure does the
        // caller still free it.
        bool ok = SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
        if (!ok)
            GlobalFree(mem);
        CloseClipboard();
        return ok;
    };
    EXPECT_TRUE(put(u"one\ttwo"));
    EXPECT_EQ(w32s::ClipboardText(), u"one\ttwo"); // and the block is no leak of ours

    // Simulates another program holding the clipboard: OpenClipboard then fails with
    // ERROR_ACCESS_DENIED and the earlier text remains.
    w32s::HoldClipboard(true);
    EXPECT_FALSE(put(u"other"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(w32s::ClipboardText(), u"one\ttwo");
    w32s::HoldClipboard(false);

    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
    // Without OpenClipboard the block stays the caller's, and GlobalFree returns null on success.
    EXPECT_FALSE(SetClipboardData(CF_UNICODETEXT, mem)); // not open
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

} // namespace
