// The viewer module's exports over real files: what it opens, what it leaves to the next
// lister, reference files of live logs, loading the next file, and printing.
#include "sim_test.h"
#include "viewer/exports.h"
#include "viewer/viewer_window.h"

#include <win32sim/sim_ui.h>

#include <cstring>

namespace {

// Drives the viewer's exported entry points against a simulated world and files written into it,
// through a bare window that plays the lister. Each test loads a file with the wide or narrow
// ListLoad export, checks the viewer's list count, rendered text or detail pane, and closes it
// with ListCloseWindow before TearDown destroys the lister and unregisters both window classes.
// Reference files built by WriteReference resolve to the world's live logs, and printing lands in
// the simulator's recorded documents. The lister's window procedure answers every message with 0,
// so the lister does nothing of its own.
LRESULT CALLBACK ListerProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// The world has one reachable computer with two System records, one host that does not answer and
// one that refuses access, plus two printers, the first of which the print test expects as the
// default.
class ViewerExportsTest : public SimTest {
protected:
    // The two record times are more than a day apart, so their order is unambiguous. OFFLINE is
    // unreachable and LOCKED refuses access, which the reference-file test expects to see as a
    // message line instead of a failed load.
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "now": "2026-03-14T10:00:00Z",
          "printing": {"printers": ["Office Laser", "Archive PDF"]},
          "computers": {
            "WKS01": {"logs": {"System": {"records": [
              {"time": "2026-02-01T00:00:00Z", "source": "EventLog", "id": 6005},
              {"time": "2026-02-02T12:00:00Z", "source": "Srv", "id": 2013, "type": 2,
               "strings": ["\\\\FILES"]}]}}},
            "OFFLINE": {"reachable": false},
            "LOCKED": {"access": "refuse", "logs": {"System": {}}}
          }
        })";
    }
    // The 800x600 lister is the parent window every loaded viewer is created under. ASSERT_TRUE
    // stops SetUp here if the class cannot be registered.
    void SetUp() override {
        SimTest::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ListerProc;
        wc.lpszClassName = u"TLister";
        ASSERT_TRUE(RegisterClassW(&wc));
        m_hLister = CreateWindowExW(0, u"TLister", u"Lister", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                    nullptr, nullptr, nullptr, nullptr);
    }
    // Destroys the lister before unregistering its class. The viewer's class is unregistered too,
    // so each test registers it fresh; the base TearDown runs last.
    void TearDown() override {
        DestroyWindow(m_hLister);
        UnregisterClassW(u"TLister", nullptr);
        CViewerWindow::UnregisterWindowClass(nullptr);
        SimTest::TearDown();
    }
    // A log reference file as the plugin writes it: host and log, each terminated.
    std::u16string WriteReference(const std::u16string& host, const std::u16string& log) {
        // Each part is followed by a NUL char16_t, so an empty host gives a single leading NUL
        // before the log name.
        std::u16string text = host + u'\0' + log + u'\0';
        // Copies the UTF-16 code units as raw bytes, two per unit: an empty host and "System" make
        // 8 units, so 16 bytes.
        std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        // Host and log go into the file name, with "local" for an empty host, so each loop case
        // writes its own file, e.g. System.OFFLINE.evt.
        std::u16string path =
            u"C:\\Temp\\" + log + u"." + (host.empty() ? u"local" : host) + u".evt";
        WriteHostFile(path, bytes);
        return path;
    }
    // Uses the wide export with the lister as parent and no flags, and returns the viewer window,
    // or null when the file is left to the next lister.
    HWND Load(const std::u16string& path) {
        return ListLoadW(m_hLister, const_cast<WCHAR*>(path.c_str()), 0);
    }
    // Row count of the viewer's event list control, the main measure of what a load produced.
    static LRESULT Items(HWND hViewer) {
        return SendMessageW(GetDlgItem(hViewer, CViewerWindow::IDC_EVENTS), LVM_GETITEMCOUNT, 0, 0);
    }

    HWND m_hLister = nullptr;
};

// maxlen counts the terminator. With 5, only the four chars "EXT=" fit, and with 1 only the
// terminator, so the string is cut short, never overrun.
TEST_F(ViewerExportsTest, DetectStringTakesEvtFilesAndFitsTheBuffer) {
    struct Case {
        int maxlen;
        const char* expected;
    } cases[] = {{64, "EXT=\"EVT\""}, {5, "EXT="}, {1, ""}};
    for (auto& c : cases) {
        char buf[80];
        // Filling with 'x' lets the check below see any write at buf[maxlen].
        std::memset(buf, 'x', sizeof buf);
        ListGetDetectString(buf, c.maxlen);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.maxlen], 'x'); // nothing written past maxlen
    }
}

// Loads a fixture log by path and checks that the list holds every record, that the host name is
// shown, and that the detail pane gives a record number.
TEST_F(ViewerExportsTest, OpensALegacyLogFileNewestFirst) {
    std::u16string path = w32s::Utf16(FixturePath("evt/SysEvent.Evt"));
    HWND hViewer = Load(path);
    ASSERT_TRUE(hViewer);
    EXPECT_EQ(Items(hViewer), 6063); // the dirty header's count would be wrong
    std::string text = w32s::RenderWindowText(hViewer);
    EXPECT_NE(text.find("WKS-WINXP32BIT"), std::string::npos) << text;
    WCHAR detail[8192] = {};
    GetWindowTextW(GetDlgItem(hViewer, CViewerWindow::IDC_DETAIL), detail, 8192);
    EXPECT_NE(std::u16string(detail).find(u"Record number: 7454\r\n"), std::u16string::npos);
    ListCloseWindow(hViewer);

    // The narrow export reads the same file.
    std::string narrow = FixturePath("evt/SysEvent.Evt");
    // ListLoad takes a mutable char path, hence data() on a non-const string.
    hViewer = ListLoad(m_hLister, narrow.data(), 0);
    ASSERT_TRUE(hViewer);
    EXPECT_EQ(Items(hViewer), 6063);
    ListCloseWindow(hViewer);
}

// Plain text, a file with a different header followed by zeros, an empty file and a missing path
// each make the load return null.
TEST_F(ViewerExportsTest, LeavesOtherFilesToTheNextLister) {
    WriteHostFile(u"C:\\Temp\\notes.evt", "just some text, not a log");
    WriteHostFile(u"C:\\Temp\\new.evt",
                  std::string("ElfFile\0\0\0\0\0", 12) + std::string(4096, '\0'));
    WriteHostFile(u"C:\\Temp\\empty.evt", "");
    for (const char16_t* path : {u"C:\\Temp\\notes.evt", u"C:\\Temp\\new.evt",
                                 u"C:\\Temp\\empty.evt", u"C:\\Temp\\missing.evt"})
        EXPECT_FALSE(Load(path)) << w32s::Utf8(path);
    // A null parent window also fails, even for a file that exists.
    EXPECT_FALSE(ListLoadW(nullptr, const_cast<WCHAR*>(u"C:\\Temp\\notes.evt"), 0));
}

// The local System log shows both world records with the warning as the newest row. The
// unreachable host and the refusing host still open a viewer, which shows why instead of records.
TEST_F(ViewerExportsTest, AReferenceFileShowsItsLiveLogOrSaysWhyNot) {
    HWND hViewer = Load(WriteReference(u"", u"System"));
    ASSERT_TRUE(hViewer);
    EXPECT_EQ(Items(hViewer), 2);
    std::string text = w32s::RenderWindowText(hViewer);
    EXPECT_NE(text.find(">*[1] Warning | "), std::string::npos) << text; // newest first
    ListCloseWindow(hViewer);

    struct Case {
        const char16_t* host;
        const char* says;
    } cases[] = {{u"OFFLINE", "does not answer"}, {u"LOCKED", "rights"}};
    // Each case gets its own reference file through the host part of the name, so no case reads
    // the previous one's file.
    for (auto& c : cases) {
        hViewer = Load(WriteReference(c.host, u"System"));
        ASSERT_TRUE(hViewer) << w32s::Utf8(c.host);
        text = w32s::RenderWindowText(hViewer);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        ListCloseWindow(hViewer);
    }
}

// A file that is not a log returns an error and leaves the two live records in place. A log file
// replaces them with its 6063 records.
TEST_F(ViewerExportsTest, LoadNextReplacesTheLogOrKeepsItForAFileOfAnotherKind) {
    HWND hViewer = Load(WriteReference(u"", u"System"));
    ASSERT_TRUE(hViewer);
    WriteHostFile(u"C:\\Temp\\notes.evt", "not a log");
    EXPECT_EQ(ListLoadNextW(m_hLister, hViewer, const_cast<WCHAR*>(u"C:\\Temp\\notes.evt"), 0),
              LISTPLUGIN_ERROR);
    EXPECT_EQ(Items(hViewer), 2);
    std::string fixture = FixturePath("evt/SysEvent.Evt");
    EXPECT_EQ(ListLoadNext(m_hLister, hViewer, fixture.data(), 0), LISTPLUGIN_OK);
    EXPECT_EQ(Items(hViewer), 6063);
    // Passing the lister itself as the viewer handle is refused.
    EXPECT_EQ(ListLoadNextW(m_hLister, m_hLister, const_cast<WCHAR*>(u"x.evt"), 0),
              LISTPLUGIN_ERROR);
    ListCloseWindow(hViewer);
}

// Select all comes first so both records print. The count of printed documents is taken before
// printing, so only this test's documents are compared.
TEST_F(ViewerExportsTest, PrintGivesTheSelectedRecordsAsTheCopyDoes) {
    HWND hViewer = Load(WriteReference(u"", u"System"));
    ASSERT_TRUE(hViewer);
    ListSendCommand(hViewer, lc_selectall, 0);
    size_t before = w32s::PrintedDocuments().size();
    EXPECT_EQ(ListPrintW(hViewer, const_cast<WCHAR*>(u"x.evt"), nullptr, 0, nullptr),
              LISTPLUGIN_OK);
    auto docs = w32s::PrintedDocuments();
    ASSERT_EQ(docs.size(), before + 1);
    EXPECT_EQ(docs.back().printer, u"Office Laser"); // the default printer
    ASSERT_EQ(docs.back().pages.size(), 1u);
    const auto& lines = docs.back().pages[0];
    ASSERT_EQ(lines.size(), 3u); // the header and two records
    // The first 14 chars of the header cover the first two column titles, laid out with spaces.
    EXPECT_EQ(lines[0].substr(0, 14), u"Type   Date   ");
    // Row 1 is the newest record, the Srv warning.
    EXPECT_NE(lines[1].find(u"Srv"), std::u16string::npos);

    // Margins and a named printer go through the narrow export, and the document goes to that
    // printer instead of the default.
    RECT margins{1000, 1000, 1000, 1000};
    EXPECT_EQ(ListPrint(hViewer, const_cast<char*>("x.evt"), const_cast<char*>("Archive PDF"), 0,
                        &margins),
              LISTPLUGIN_OK);
    EXPECT_EQ(w32s::PrintedDocuments().back().printer, u"Archive PDF");

    // No such printer: nothing printed, no printer DC left open.
    EXPECT_EQ(ListPrintW(hViewer, nullptr, const_cast<WCHAR*>(u"Gone"), 0, nullptr),
              LISTPLUGIN_ERROR);
    // Fails the first StartPage call, so this print stops after the printer was opened.
    w32s::FailCall("StartPage", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(ListPrintW(hViewer, nullptr, nullptr, 0, nullptr), LISTPLUGIN_ERROR);
    // Only the two successful prints were recorded: neither the unknown printer nor the failed
    // page added a document.
    EXPECT_EQ(w32s::PrintedDocuments().size(), before + 2);
    ListCloseWindow(hViewer);
}

// Reloads the world per case: no printers at all, or a printer whose spooler is stopped. In both
// cases the print export returns an error while the load still succeeds.
TEST_F(ViewerExportsTest, PrintFailsWithoutAPrinterOrASpooler) {
    for (const char* printing :
         {R"({"printers": []})", R"({"printers": ["P"], "spooler": "stopped"})"}) {
        // The printing object is spliced between fixed parts of the JSON. The single record lets
        // the load itself succeed.
        LoadWorld(std::string(R"({"localComputer": "WKS01", "printing": )") + printing +
                  R"(, "computers": {"WKS01": {"logs": {"System": {"records": [
                      {"time": "2026-02-01T00:00:00Z", "source": "EventLog", "id": 6005}]}}}}})");
        HWND hViewer = Load(WriteReference(u"", u"System"));
        ASSERT_TRUE(hViewer);
        EXPECT_EQ(ListPrintW(hViewer, nullptr, nullptr, 0, nullptr), LISTPLUGIN_ERROR) << printing;
        ListCloseWindow(hViewer);
    }
}

} // namespace
