// Modal dialogs run from templates, their controls, and the user's script.
#include "dialog.h"
#include "resources.h"
#include "sim_test.h"
#include "ui_builders.h"

#include <win32sim/sim_resources.h>
#include <win32sim/sim_ui.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace {

using uitest::Item;

// The scripts name controls by these numbers, so a step such as "type 100 x" or "click 101"
// reaches the matching control in TestTemplate.
constexpr int kName = 100;     // edit
constexpr int kRemember = 101; // automatic check box
constexpr int kSorted = 102;   // LBS_SORT list box
constexpr int kPlain = 103;    // list box in the order of adding, without LBS_NOTIFY
constexpr int kLocked = 104;   // disabled check box
// Dialog records carry this as their templateId; the nested test passes 301 directly to
// RunDialogTemplate, and in the DialogBoxParamW test no resource exists under 301.
constexpr WORD kTemplateId = 300;

// Builds the 200 x 120 dialog-unit test form. Each item gives a class atom, id, style, text, then
// x, y, cx and cy in dialog units. The atoms come out as the Static, Edit, Button and ListBox
// classes that the first test checks. ex picks the extended template form over the old one, and
// both must build the same dialog.
std::vector<uint8_t> TestTemplate(bool ex = true) {
    return uitest::DialogTemplate(
        ex, u"Test Dialog", 200, 120,
        {{0x82, -1, 0, u"&Name:", 7, 7, 40, 8},
         {0x81, kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, u"", 50, 7, 100, 12},
         {0x80, kRemember, BS_AUTOCHECKBOX | WS_TABSTOP, u"&Remember", 7, 24, 80, 10},
         {0x80, kLocked, BS_AUTOCHECKBOX | WS_DISABLED, u"Locked", 100, 24, 80, 10},
         {0x83, kSorted, LBS_SORT | LBS_NOTIFY | WS_BORDER, u"", 7, 40, 80, 56},
         {0x83, kPlain, WS_BORDER, u"", 100, 40, 80, 56},
         {0x80, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, u"OK", 150, 100, 40, 14},
         {0x80, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, u"Cancel", 100, 100, 40, 14}});
}

// One message as the dialog procedure received it, kept in arrival order in DialogTest::seen.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class DialogTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // Proc is a plain function pointer and reaches the fixture only through s_current, so this
        // must be set before any dialog runs.
        s_current = this;
    }
    void TearDown() override {
        // Without this, resources registered for the test module in one test would still answer
        // DialogBoxParamW in the next.
        w32s::ClearModuleResources(w32s::TestModuleHandle());
        s_current = nullptr;
        SimTest::TearDown();
    }

    // Extra handling before the default one (lists filled, OK and Cancel end the dialog).
    std::function<std::optional<INT_PTR>(HWND, UINT, WPARAM, LPARAM)> onMessage;
    // Every message Handle received, recorded before onMessage or the defaults look at it. Tests
    // that run several dialogs in one body clear it between runs.
    std::vector<Seen> seen;
    std::vector<HWND> dialogs; // each WM_INITDIALOG's window

    // Handed to the simulator as the DLGPROC and forwards to the fixture SetUp registered, so only
    // one fixture can be current at a time.
    static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        return s_current->Handle(h, msg, w, l);
    }
    // Records the message, then lets onMessage decide first. Returning a value from the hook skips
    // the defaults completely, so a hook that returns TRUE for WM_INITDIALOG leaves both list
    // boxes empty.
    INT_PTR Handle(HWND h, UINT msg, WPARAM w, LPARAM l) {
        seen.push_back({msg, w, l});
        if (msg == WM_INITDIALOG)
            dialogs.push_back(h);
        if (onMessage)
            if (auto r = onMessage(h, msg, w, l))
                return *r;
        if (msg == WM_INITDIALOG) {
            // The same three strings go into both lists. kSorted becomes Alpha, beta, gamma while
            // kPlain keeps beta, Alpha, gamma, which is why "select 102 0" picks Alpha and "select
            // 103 0" picks beta.
            for (const char16_t* s : {u"beta", u"Alpha", u"gamma"}) {
                SendMessageW(GetDlgItem(h, kSorted), LB_ADDSTRING, 0, LPARAM(s));
                SendMessageW(GetDlgItem(h, kPlain), LB_ADDSTRING, 0, LPARAM(s));
            }
            // TRUE leaves the focus to the dialog manager, which gives it to the first tab-stop
            // control.
            return TRUE;
        }
        // Any other command, the check box clicks included, falls through to FALSE and leaves the
        // dialog open.
        if (msg == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
            EndDialog(h, LOWORD(w));
            return TRUE;
        }
        return FALSE;
    }

    // A script that fails to parse is reported through the expectation, but the dialog still runs
    // with whatever steps are pending. param arrives as WM_INITDIALOG's lParam.
    INT_PTR Run(const std::string& script, bool ex = true, LPARAM param = 0) {
        std::string error;
        EXPECT_TRUE(w32s::SetUiScript(script, &error)) << error;
        return w32s::RunDialogTemplate(TestTemplate(ex), kTemplateId, nullptr, Proc, param);
    }

    // (id, notification) of every WM_COMMAND, with its control checked against lParam.
    std::vector<std::pair<int, int>> Commands() const {
        // LOWORD of wParam is taken as the control id and HIWORD as the notification code, in the
        // order the commands arrived.
        std::vector<std::pair<int, int>> out;
        for (auto& s : seen)
            if (s.msg == WM_COMMAND)
                out.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
        return out;
    }
    // Returns a default record when no dialog has closed, so callers can read its fields without
    // checking the list first.
    w32s::DialogRecord Last() const {
        auto all = w32s::Dialogs();
        return all.empty() ? w32s::DialogRecord{} : all.back();
    }

    // Proc dereferences this without a check, so a dialog must only run between SetUp and
    // TearDown.
    static inline DialogTest* s_current = nullptr;
};

using CommandList = std::vector<std::pair<int, int>>;

TEST_F(DialogTest, BothTemplateFormsBuildTheDialogAndNoScriptCancelsIt) {
    // Both passes must give identical results, except for the label's id, which the old form
    // stores in 16 bits.
    for (bool ex : {true, false}) {
        SCOPED_TRACE(ex ? "DLGTEMPLATEEX" : "DLGTEMPLATE");
        // seen is cleared so the message order checked below belongs to this pass only.
        seen.clear();
        RECT window{}, client{}, edit{};
        onMessage = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<INT_PTR> {
            if (msg == WM_INITDIALOG) {
                // The focus goes to the first control with a tab stop.
                EXPECT_EQ(reinterpret_cast<HWND>(w), GetDlgItem(h, kName));
                GetWindowRect(h, &window);
                GetClientRect(h, &client);
                GetWindowRect(GetDlgItem(h, kName), &edit);
            }
            return std::nullopt;
        };
        // An empty script has no steps, so the simulator cancels the dialog itself after its first
        // paint.
        EXPECT_EQ(Run("", ex, 0x1234), IDCANCEL);

        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].msg, UINT(WM_INITDIALOG));
        EXPECT_EQ(seen[0].lParam, 0x1234);
        // Painted once, then cancelled as with the Esc key.
        std::vector<UINT> order;
        for (auto& s : seen)
            order.push_back(s.msg);
        // The WM_COMMAND in this order is IDCANCEL with BN_CLICKED. Handle's default answers it
        // with EndDialog, and WM_DESTROY follows.
        EXPECT_EQ(order, (std::vector<UINT>{WM_INITDIALOG, WM_PAINT, WM_ERASEBKGND, WM_COMMAND,
                                            WM_DESTROY}));
        EXPECT_EQ(Commands(), (CommandList{{IDCANCEL, BN_CLICKED}}));

        // 200 x 120 dialog units at 6 x 13 pixels for 4 x 8, a 20-pixel caption and
        // 3-pixel borders, at (100, 100).
        EXPECT_EQ((std::vector<LONG>{window.left, window.top, window.right, window.bottom}),
                  (std::vector<LONG>{100, 100, 406, 321}));
        // Client 200*6/4 = 300 by 120*13/8 = 195. The window adds 2*3 pixels of border each way
        // plus the 20-pixel caption in height, giving 306 x 221, so right 406 and bottom 321.
        EXPECT_EQ((std::vector<LONG>{client.right, client.bottom}), (std::vector<LONG>{300, 195}));
        // The edit sits at (50, 7, 100, 12) dialog units. Left is 103 + 50*6/4 = 178. Top is 100 +
        // 3 + 20 + 7*13/8 (11.375, rounded to 11) = 134. Width is 150 pixels and height 12*13/8 =
        // 19.5, rounded to 20, giving 328 and 154.
        EXPECT_EQ((std::vector<LONG>{edit.left, edit.top, edit.right, edit.bottom}),
                  (std::vector<LONG>{178, 134, 328, 154}));

        auto r = Last();
        EXPECT_EQ(r.templateId, kTemplateId);
        EXPECT_EQ(r.title, u"Test Dialog");
        EXPECT_EQ(r.result, IDCANCEL);
        // Eight controls in template order, the label included although it has no id of its own
        // and no tab stop.
        ASSERT_EQ(r.controls.size(), 8u);
        std::vector<std::u16string> classes;
        for (auto& c : r.controls)
            classes.push_back(c.className);
        EXPECT_EQ(classes,
                  (std::vector<std::u16string>{u"Static", u"Edit", u"Button", u"Button", u"ListBox",
                                               u"ListBox", u"Button", u"Button"}));
        EXPECT_EQ(r.controls[0].id, ex ? -1 : 0xFFFF); // 16-bit ids in the old form
        EXPECT_EQ(r.controls[2].text, u"&Remember");
        EXPECT_TRUE(r.errors.empty());
    }
}

TEST_F(DialogTest, DialogBoxParamWRunsTheModuleTemplateAndFailsAsWindows) {
    // Registers TestTemplate as dialog resource 300 of the test module, so DialogBoxParamW finds
    // it through MAKEINTRESOURCEW(kTemplateId).
    w32s::SetModuleResources(
        w32s::TestModuleHandle(),
        uitest::ResourceFile({{w32s::kRtDialog, kTemplateId, TestTemplate()}}));
    // A made-up handle, never used as a window: the test only checks that it is journaled and
    // recorded unchanged.
    HWND owner = reinterpret_cast<HWND>(uintptr_t(0x4242));
    EXPECT_EQ(
        DialogBoxParamW(w32s::TestModuleHandle(), MAKEINTRESOURCEW(kTemplateId), owner, Proc, 7),
        IDCANCEL);
    // The journal keeps the template as its decimal id and the owner in hex.
    auto calls = w32s::Calls("DialogBoxParamW");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arg("template"), "300");
    EXPECT_EQ(calls[0].Arg("owner"), "0x4242");
    EXPECT_EQ(Last().owner, owner);
    // The last DialogBoxParamW argument reaches WM_INITDIALOG as lParam.
    EXPECT_EQ(seen[0].lParam, 7);

    struct Case {
        const char* what;
        WORD id;
        DLGPROC proc;
        DWORD error;
    } cases[] = {{"missing template", 301, Proc, ERROR_RESOURCE_NAME_NOT_FOUND},
                 {"null procedure", kTemplateId, nullptr, ERROR_INVALID_PARAMETER}};
    // Both failures return -1 before any dialog is built. Clearing the last error first proves the
    // error code comes from this call.
    for (auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(
            DialogBoxParamW(w32s::TestModuleHandle(), MAKEINTRESOURCEW(c.id), nullptr, c.proc, 0),
            -1)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Only the first, successful call left a record; the two failed calls add none.
    EXPECT_EQ(w32s::Dialogs().size(), 1u);
}

TEST_F(DialogTest, ScriptTypesChecksSelectsAndClicksAsTheUser) {
    std::vector<std::pair<HWND, LPARAM>> senders; // the control and the lParam that named it
    std::vector<LRESULT> selectionWhenNotified;
    // Collects each command's sender so it can be checked against lParam, and passes everything on
    // to Handle's defaults.
    onMessage = [&](HWND h, UINT msg, WPARAM w, LPARAM l) -> std::optional<INT_PTR> {
        if (msg == WM_COMMAND) {
            senders.emplace_back(GetDlgItem(h, LOWORD(w)), l);
            // The selection is read inside the notification, which shows the list box has changed
            // it before notifying.
            if (HIWORD(w) == LBN_SELCHANGE)
                selectionWhenNotified.push_back(SendMessageW(HWND(l), LB_GETCURSEL, 0, 0));
        }
        if (msg == WM_INITDIALOG)
            SetDlgItemTextW(h, kName, u"initial"); // a single-line edit notifies this too
        return std::nullopt;
    };
    // Steps run in order. The quoted text keeps its outer spaces and the semicolon inside the
    // quotes. check, uncheck and click drive the automatic check box, select picks by index, and
    // click 1 presses OK, which ends the dialog before "click 2" can run.
    EXPECT_EQ(Run(R"(type 100 "  server7; " ; check 101; uncheck 101; click 101;
                     select 102 0; select 103 0; click 1; click 2)"),
              IDOK);

    // There are two EN_CHANGE commands: one from SetDlgItemTextW during WM_INITDIALOG, one from
    // typing. check, uncheck and click each send BN_CLICKED. The final state is checked, because
    // check sets it, uncheck clears it and click toggles it back.
    EXPECT_EQ(Commands(), (CommandList{{kName, EN_CHANGE},
                                       {kName, EN_CHANGE},
                                       {kRemember, BN_CLICKED},
                                       {kRemember, BN_CLICKED},
                                       {kRemember, BN_CLICKED},
                                       {kSorted, LBN_SELCHANGE}, // kPlain does not notify
                                       {IDOK, BN_CLICKED}}));
    for (auto& [control, lParam] : senders)
        EXPECT_EQ(reinterpret_cast<LPARAM>(control), lParam);
    // A single entry, index 0, recorded when kSorted notified.
    EXPECT_EQ(selectionWhenNotified, std::vector<LRESULT>{0});
    // Steps after the one that ended the dialog stay pending.
    EXPECT_EQ(w32s::PendingUiSteps(), std::vector<std::string>{"click 2"});

    auto r = Last();
    EXPECT_EQ(r.result, IDOK);
    EXPECT_EQ(r.Control(kName)->text, u"  server7; ");
    EXPECT_EQ(r.Control(kRemember)->check, UINT(BST_CHECKED)); // the click toggled it back
    EXPECT_EQ(r.Control(kSorted)->items[r.Control(kSorted)->selection], u"Alpha");
    EXPECT_EQ(r.Control(kPlain)->items[r.Control(kPlain)->selection], u"beta");
}

TEST_F(DialogTest, KeysAndPostedMessagesReachTheProcedure) {
    // Enter presses the default push button, OK here, and Esc presses Cancel. Both arrive as
    // BN_CLICKED from those buttons.
    EXPECT_EQ(Run("key enter"), IDOK);
    EXPECT_EQ(Commands(), (CommandList{{IDOK, BN_CLICKED}}));
    seen.clear();
    EXPECT_EQ(Run("key esc"), IDCANCEL);
    EXPECT_EQ(Commands(), (CommandList{{IDCANCEL, BN_CLICKED}}));

    // Posted messages come before the next step; an unhandled WM_CLOSE is Cancel.
    LRESULT defId = 0;
    // The hook returns nullopt, so Handle's defaults still run after it.
    onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (msg == WM_INITDIALOG) {
            defId = SendMessageW(h, DM_GETDEFID, 0, 0);
            // Posting from WM_INITDIALOG queues WM_CLOSE before the script starts. Handle returns
            // FALSE for WM_CLOSE, and the simulator turns the unhandled close into an IDCANCEL
            // click.
            EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
        }
        return std::nullopt;
    };
    seen.clear();
    EXPECT_EQ(Run("click 1"), IDCANCEL);
    // IDOK in the low word and DC_HASDEFID in the high word, from the BS_DEFPUSHBUTTON style on
    // OK.
    EXPECT_EQ(defId, MAKELONG(IDOK, DC_HASDEFID));
    EXPECT_EQ(Commands(), (CommandList{{IDCANCEL, BN_CLICKED}}));
    // The dialog ended before its first step ran, so "click 1" is still pending.
    EXPECT_EQ(w32s::PendingUiSteps(), std::vector<std::string>{"click 1"});
    // The dialog's window was destroyed when it ended, so posting to it fails.
    EXPECT_FALSE(PostMessageW(dialogs.back(), WM_CLOSE, 0, 0)); // gone
}

TEST_F(DialogTest, MessageBoxesTakeTheScriptAnswersInOrderAsTheyAppear) {
    std::vector<HWND> activeAtBox;
    // OK does not end the dialog by itself. It asks a yes/no/cancel question and ends only on Yes;
    // returning TRUE keeps Handle's EndDialog out.
    onMessage = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<INT_PTR> {
        if (msg == WM_COMMAND && LOWORD(w) == IDOK) {
            activeAtBox.push_back(GetActiveWindow());
            int answer = MessageBoxW(GetActiveWindow(), u"Save?", u"Test", MB_YESNOCANCEL);
            if (answer == IDYES)
                EndDialog(h, IDOK);
            return TRUE;
        }
        return std::nullopt;
    };
    // The answers come before their boxes in the text; dialog steps pass them by.
    EXPECT_EQ(Run("answer no; answer yes; click 1; click 1"), IDOK);
    // Trace: the first click 1 shows a box that takes "answer no", so the dialog stays open. The
    // second click 1 shows a box that takes "answer yes", and EndDialog(IDOK) follows. The click
    // steps skip over the answer steps.
    auto boxes = w32s::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[1].answer, IDYES);
    // The box's owner is the active window passed to MessageBoxW, which is the dialog both times.
    // Once the dialog ends, nothing is active.
    EXPECT_EQ(boxes[0].owner, dialogs[0]);
    EXPECT_EQ(activeAtBox, (std::vector<HWND>{dialogs[0], dialogs[0]}));
    EXPECT_EQ(GetActiveWindow(), nullptr);

    // With no answer left a box gets its default button; an answer that is not one of
    // the box's buttons is an error.
    struct Case {
        const char* script;
        INT_PTR result;
        size_t errors;
    } cases[] = {{"click 1", IDOK, 0}, {"answer retry; click 1", IDCANCEL, 1}};
    // First case: with no answer step the box takes its default, Yes, and OK ends the dialog.
    // Second case: retry is not a button of MB_YESNOCANCEL, so the box still gets Yes, one error
    // is recorded and the run returns IDCANCEL.
    for (auto& c : cases) {
        // Clears boxes from earlier runs so that index 0 is this run's box.
        w32s::ClearMessageBoxes();
        EXPECT_EQ(Run(c.script), c.result) << c.script;
        ASSERT_EQ(w32s::MessageBoxes().size(), 1u) << c.script;
        EXPECT_EQ(w32s::MessageBoxes()[0].answer, IDYES) << c.script;
        EXPECT_EQ(Last().errors.size(), c.errors) << c.script;
    }
    // After the loop, Last() is the retry case's dialog, and its error must quote the failing
    // step.
    EXPECT_NE(Last().errors[0].find("answer retry"), std::string::npos) << Last().errors[0];
}

TEST_F(DialogTest, NestedDialogTakesTheNextStepsAndIsTheActiveWindow) {
    HWND activeAfterInner = nullptr;
    onMessage = [&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<INT_PTR> {
        // The dialogs.size() check limits this to the outer dialog, so the inner dialog's own
        // messages cannot start another nested run.
        if (msg == WM_COMMAND && LOWORD(w) == kRemember && dialogs.size() == 1) {
            EXPECT_EQ(GetActiveWindow(), h);
            // Runs a second dialog with id 301, owned by the outer one, from inside the outer's
            // WM_COMMAND. It returns only after the inner dialog ends.
            w32s::RunDialogTemplate(TestTemplate(), 301, h, Proc, 0);
            activeAfterInner = GetActiveWindow();
            return TRUE;
        }
        return std::nullopt;
    };
    std::vector<WORD> closed;
    // Called as each dialog closes. It is reset right after the run so it cannot outlive the
    // captured vector.
    w32s::SetDialogObserver([&](const w32s::DialogRecord& r) { closed.push_back(r.templateId); });
    // click 101 opens the inner dialog, which takes "type 100 inner; key esc". The outer dialog
    // then resumes with "type 100 outer" and, with no steps left, is cancelled.
    EXPECT_EQ(Run("click 101; type 100 inner; key esc; type 100 outer"), IDCANCEL);
    w32s::SetDialogObserver(nullptr);
    EXPECT_EQ(closed, (std::vector<WORD>{301, kTemplateId}));
    auto records = w32s::Dialogs();
    // Records are kept in closing order, so the inner dialog comes first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].templateId, 301);
    EXPECT_EQ(records[0].owner, dialogs[0]);
    EXPECT_EQ(records[0].Control(kName)->text, u"inner");
    EXPECT_EQ(records[1].templateId, kTemplateId);
    EXPECT_EQ(records[1].Control(kName)->text, u"outer");
    // Once the inner dialog ends, the outer one is the active window again.
    EXPECT_EQ(activeAfterInner, dialogs[0]);
}

TEST_F(DialogTest, StepsTheUserCannotDoFailLoudlyAndCancel) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"click 999; click 1", "dialog 300: step 'click 999': the dialog has no control 999"},
        {"type 101 x; click 1", "dialog 300: step 'type 101 x': control 101 is a button"},
        {"check 100; click 1", "dialog 300: step 'check 100': control 100 is an edit box"},
        {"select 100 0; click 1", "dialog 300: step 'select 100 0': control 100 is an edit box"},
        {"select 102 3; click 1", "dialog 300: step 'select 102 3': list box 102 has 3 items, "
                                  "no item 3"},
        {"click 104; click 1", "dialog 300: step 'click 104': control 104 is disabled"},
        {"click -1; click 1", "dialog 300: step 'click -1': control -1 is a label"},
    };
    // For each failing step, the error names the dialog id and the step as written. The dialog is
    // cancelled without any WM_COMMAND, and the later "click 1" stays pending. In "select 102 3",
    // Handle's defaults filled three items, so only indexes 0 to 2 exist; -1 is the label's id.
    for (auto& c : cases) {
        seen.clear();
        EXPECT_EQ(Run(c.script), IDCANCEL) << c.script;
        EXPECT_EQ(Last().errors, std::vector<std::string>{c.error});
        EXPECT_EQ(w32s::UiErrors().back(), c.error);
        // Unlike the empty-script cancel, which sends IDCANCEL with BN_CLICKED, a cancel after a
        // failed step sends no command at all.
        EXPECT_TRUE(Commands().empty()) << c.script; // neither the step nor any later one
        EXPECT_EQ(w32s::PendingUiSteps(), std::vector<std::string>{"click 1"}) << c.script;
    }
    // UiErrors keeps every run's error, one per case.
    EXPECT_EQ(w32s::UiErrors().size(), std::size(cases));
}

TEST_F(DialogTest, ScriptSyntax) {
    // Each script is rejected as a whole. They cover an unknown verb, a missing, non-numeric or
    // extra argument, a select without an index or with a negative one, an unknown answer or key,
    // an unclosed quote, and text after a closing quote.
    for (const char* bad :
         {"frobnicate 1", "click", "click x", "click 1 2", "select 102", "select 102 -1",
          "answer maybe", "key tab", "type 100 \"open", "type 100 \"a\" b"}) {
        std::string error;
        EXPECT_FALSE(w32s::SetUiScript(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        // A rejected script leaves no steps at all, not even the ones that parsed before the bad
        // one.
        EXPECT_TRUE(w32s::PendingUiSteps().empty()) << bad;
    }
    std::string error;
    // Outer spaces are trimmed and inner ones kept, empty steps from ";;" and the trailing ";" are
    // dropped, verbs and answers match in any case, and hex ids are accepted. Steps stay as
    // written.
    ASSERT_TRUE(w32s::SetUiScript(" type 100 a  b ;; CLICK 0x1; answer Yes;", &error)) << error;
    EXPECT_EQ(w32s::PendingUiSteps(),
              (std::vector<std::string>{"type 100 a  b", "CLICK 0x1", "answer Yes"}));
}

TEST_F(DialogTest, ListBoxesSortAsWindowsAndAnswerTheirMessages) {
    std::vector<LRESULT> sortedAt, plainAt, results;
    // Returning TRUE for WM_INITDIALOG keeps Handle's defaults from adding their three strings, so
    // the lists hold only these six.
    onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (msg != WM_INITDIALOG)
            return std::nullopt;
        HWND sorted = GetDlgItem(h, kSorted), plain = GetDlgItem(h, kPlain);
        // Sorted insert indexes trace as: beta 0; Alpha 0; gamma 2; ALPHA2 1, after Alpha; alpha
        // 1, because it compares equal to Alpha ignoring case and goes after it; _x 0, sorting
        // before the letters. The plain list appends at 0 to 5.
        for (const char16_t* s : {u"beta", u"Alpha", u"gamma", u"ALPHA2", u"alpha", u"_x"}) {
            sortedAt.push_back(SendMessageW(sorted, LB_ADDSTRING, 0, LPARAM(s)));
            plainAt.push_back(SendMessageW(plain, LB_ADDSTRING, 0, LPARAM(s)));
        }
        WCHAR buf[16] = {};
        // Expected results in order: count 6. Item 2 is "alpha", so its length and its copied
        // length are both 5. Item 6 is out of range, and there is no selection yet. Selecting 6
        // fails and selecting 3 returns 3. The plain list's select 1 returns 1, select -1 clears
        // it yet returns LB_ERR, and it then has no selection. LB_ADDSTRING sent to the edit gives
        // LB_ERR.
        results = {SendMessageW(sorted, LB_GETCOUNT, 0, 0),
                   SendMessageW(sorted, LB_GETTEXTLEN, 2, 0),
                   SendMessageW(sorted, LB_GETTEXT, 2, LPARAM(buf)),
                   SendMessageW(sorted, LB_GETTEXT, 6, LPARAM(buf)),
                   SendMessageW(sorted, LB_GETCURSEL, 0, 0),
                   SendMessageW(sorted, LB_SETCURSEL, 6, 0),
                   SendMessageW(sorted, LB_SETCURSEL, 3, 0),
                   SendMessageW(plain, LB_SETCURSEL, 1, 0),
                   SendMessageW(plain, LB_SETCURSEL, WPARAM(-1), 0),
                   SendMessageW(plain, LB_GETCURSEL, 0, 0),
                   SendMessageW(GetDlgItem(h, kName), LB_ADDSTRING, 0, LPARAM(u"x"))};
        // buf still holds item 2's text; the failed read of item 6 left it alone.
        EXPECT_EQ(std::u16string(buf), u"alpha");
        return TRUE;
    };
    Run("");
    EXPECT_EQ(sortedAt, (std::vector<LRESULT>{0, 0, 2, 1, 1, 0}));
    EXPECT_EQ(plainAt, (std::vector<LRESULT>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(results, (std::vector<LRESULT>{6, 5, 5, LB_ERR, LB_ERR, LB_ERR, 3, 1, LB_ERR, LB_ERR,
                                             LB_ERR}));
    auto r = Last();
    EXPECT_EQ(
        r.Control(kSorted)->items,
        (std::vector<std::u16string>{u"_x", u"Alpha", u"alpha", u"ALPHA2", u"beta", u"gamma"}));
    EXPECT_EQ(r.Control(kSorted)->selection, 3);
    EXPECT_EQ(r.Control(kPlain)->selection, -1);
}

TEST_F(DialogTest, WindowFunctionsOnTheDialogAndItsControls) {
    HWND edit = nullptr, dlg = nullptr;
    onMessage = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<INT_PTR> {
        if (msg != WM_INITDIALOG)
            return std::nullopt;
        dlg = h;
        edit = GetDlgItem(h, kName);
        EXPECT_TRUE(SetDlgItemTextW(h, kName, u"server7"));
        // Filled with '?' to show the truncated copy writes its terminator: four slots take three
        // characters and a null.
        WCHAR cut[4] = {u'?', u'?', u'?', u'?'};
        EXPECT_EQ(GetDlgItemTextW(h, kName, cut, 4), 3u);
        EXPECT_EQ(std::u16string(cut), u"ser");
        EXPECT_EQ(GetWindowTextLengthW(edit), 7);
        EXPECT_TRUE(SetWindowTextW(h, u"Renamed"));
        WCHAR title[32] = {};
        // Returns 7, the length of "Renamed" without its terminator.
        EXPECT_EQ(GetWindowTextW(h, title, 32), 7);
        EXPECT_EQ(std::u16string(title), u"Renamed");
        EXPECT_TRUE(CheckDlgButton(h, kRemember, BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(h, kRemember), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(h, IDOK), 0u); // a push button has no check
        SetLastError(0);
        // An unknown id fails with ERROR_CONTROL_ID_NOT_FOUND; the cleared last error proves this
        // call set it.
        EXPECT_FALSE(SetDlgItemTextW(h, 555, u"x"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CONTROL_ID_NOT_FOUND));
        EXPECT_EQ(GetDlgCtrlID(edit), kName);
        EXPECT_EQ(GetParent(edit), h);
        EXPECT_TRUE(IsWindow(edit));
        RECT r{};
        GetWindowRect(h, &r);
        // Width goes from 306 to 350, the height stays at 221, and FALSE asks for no repaint, as
        // the journal shows below.
        EXPECT_TRUE(MoveWindow(h, r.left, r.top, 350, r.bottom - r.top, FALSE));
        GetClientRect(h, &r);
        // 350 less the two 3-pixel borders.
        EXPECT_EQ(r.right, 344);
        // During WM_INITDIALOG no control has the focus yet, so the first SetFocus returns null.
        // The second returns the edit it takes the focus from.
        EXPECT_EQ(SetFocus(edit), nullptr);
        EXPECT_EQ(SetFocus(nullptr), edit);
        return TRUE;
    };
    Run("");
    // MoveWindow is journaled with its arguments as strings.
    auto move = w32s::Calls("MoveWindow");
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].Arg("width"), "350");
    EXPECT_EQ(move[0].Arg("height"), "221");
    EXPECT_EQ(move[0].Arg("repaint"), "0");
    auto r = Last();
    EXPECT_EQ(r.title, u"Renamed");
    EXPECT_EQ(r.client.right, 344);
    EXPECT_EQ(r.Control(kRemember)->check, UINT(BST_CHECKED));
    // The dialog and its controls are destroyed when it ends, so their handles stop being windows.
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(DialogTest, TextForm) {
    Run("type 100 server7; check 101; select 102 1");
    // Labels drop their '&', and the edit shows its text padded with underscores. Check boxes show
    // [x] or [ ], the disabled Locked box the same as any unchecked one. The sorted list marks its
    // selection, beta at index 1, with '>', and push buttons sit in angle brackets.
    EXPECT_EQ(w32s::RenderDialogText(Last()), R"(Test Dialog
+-------------------------------------------------------------------+
|                                                                   |
|  Name:          [server7________________________]                 |
|                                                                   |
|  [x] Remember                   [ ] Locked                        |
|                                                                   |
|  +-------------------------+    +-------------------------+       |
|  | Alpha                   |    | beta                    |       |
|  |>beta                    |    | Alpha                   |       |
|  | gamma                   |    | gamma                   |       |
|  |                         |    |                         |       |
|  |                         |    |                         |       |
|  +-------------------------+    +-------------------------+       |
|                                                                   |
|                                 < Cancel >       < OK >           |
|                                                                   |
+-------------------------------------------------------------------+
)");
}

#ifdef LEDGERLY_RES_FILE
// The module's own templates, as windres compiled them.
TEST_F(DialogTest, TheModuleTemplates) {
    // The resource file's path is fixed at build time, and this test exists only when that path is
    // defined.
    std::ifstream f(LEDGERLY_RES_FILE, std::ios::binary);
    std::vector<uint8_t> res((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(res.empty());
    w32s::SetModuleResources(w32s::TestModuleHandle(), res);
    struct Case {
        WORD id;
        const char* script;
        const char16_t* title;
        LONG width, height; // client pixels
        size_t controls;
    } cases[] = {{2004, "", u"Dialog", 456, 276, 23},
                 {2005, "type 1006 server7; check 1009", u"Network Connection", 413, 315, 26},
                 {2006, "key enter", u"About", 384, 395, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        seen.clear();
        // Returning TRUE for WM_INITDIALOG skips Handle's list filling, since these templates need
        // not have controls 102 and 103.
        onMessage = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<INT_PTR> {
            return msg == WM_INITDIALOG ? std::optional<INT_PTR>(TRUE) : std::nullopt;
        };
        // A null error pointer: a script that does not parse just stops the test here.
        ASSERT_TRUE(w32s::SetUiScript(c.script, nullptr));
        DialogBoxParamW(w32s::TestModuleHandle(), MAKEINTRESOURCEW(c.id), nullptr, Proc, 0);
        auto r = Last();
        EXPECT_EQ(r.templateId, c.id);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.client.right, c.width);
        EXPECT_EQ(r.client.bottom, c.height);
        EXPECT_EQ(r.controls.size(), c.controls);
        EXPECT_TRUE(r.errors.empty());
    }
    auto records = w32s::Dialogs();
    // records[0] and records[1] are read as the 2004 and 2005 dialogs, in the order of the cases.
    EXPECT_EQ(records[0].Control(1005)->style & LBS_SORT, DWORD(LBS_SORT));
    EXPECT_EQ(records[1].Control(1008)->style & LBS_SORT, 0u);
    std::string form = w32s::RenderDialogText(records[1]);
    for (const char* part : {"Computer Name:", "[server7_", "< Connect >", "[x] Connect As...",
                             "Known Hosts:", "OS Type:            N/A", "Terminal Server:    N/A"})
        EXPECT_NE(form.find(part), std::string::npos) << part << "\n" << form;
    // seen is cleared before each case, so the last command is the one Enter sent in 2006.
    EXPECT_EQ(Commands().back(), (std::pair<int, int>{IDOK, BN_CLICKED})); // Enter on 2006
}
#endif

} // namespace
