// Modal dialogs as DialogBoxParamW runs them: the loop, the user's script that drives
// it, message box answers, and the records of the dialogs that closed.
#include "dialog_internal.h"
#include "resources.h"

#include <algorithm>

namespace w32s {

// The one state shared by all dialogs, built on first use. The shown callers take Mutex() around
// every read and write of it.
DialogUiState& DialogUi() {
    static DialogUiState s;
    return s;
}

namespace {
// A fixed screen origin added to the template's position: a template at 0,0 lands at 100,100
// pixels.
constexpr int kScreenX = 100;
constexpr int kScreenY = 100;
} // namespace

// Setting stopped makes NextStep and NextScriptAnswer hand out nothing more. A live dialog is also
// ended as failed with IDCANCEL; failed stops a later EndDialog from replacing that result. With a
// null or stale handle, only the shared error list grows.
void ScriptError(HWND hDlg, const std::string& message) {
    auto& ui = DialogUi();
    ui.errors.push_back(message);
    ui.stopped = true;
    if (auto d = DialogOf(hDlg)) {
        d->errors.push_back(message);
        d->ended = d->failed = true;
        d->result = IDCANCEL;
    }
}

// Used as the prefix of error messages; template 101 gives "dialog 101".
std::string DialogName(HWND hDlg) {
    auto d = DialogOf(hDlg);
    return d ? "dialog " + Dec(d->templateId) : "no dialog";
}

namespace {
// ---- The modal loop -------------------------------------------------------------------

// Under the lock: the next step for a dialog, or null.
ScriptStep* NextStep() {
    // Answer steps are skipped here, since NextScriptAnswer takes them. A step is marked used
    // before RunStep checks it, so a step that fails is still consumed.
    auto& ui = DialogUi();
    if (ui.stopped)
        return nullptr;
    for (auto& s : ui.steps)
        if (!s.used && s.verb != ScriptStep::Verb::Answer) {
            s.used = true;
            return &s;
        }
    return nullptr;
}

// The WM_COMMAND a control sends: the id in the low word, the code in the high word, and the
// control's handle as lParam.
void Notify(HWND hDlg, HWND ctrl, int id, WORD code) {
    DeliverMessage(hDlg, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ctrl));
}

const char* KindName(ControlKind k) {
    switch (k) {
    case ControlKind::Button:
        return "a button";
    case ControlKind::Edit:
        return "an edit box";
    case ControlKind::Static:
        return "a label";
    case ControlKind::ListBox:
        return "a list box";
    case ControlKind::ScrollBar:
        return "a scroll bar";
    case ControlKind::ComboBox:
        return "a combo box";
    default:
        return "a custom control";
    }
}

// Runs one step as the user would. Returns after the step's messages were handled.
void RunStep(HWND hDlg, const ScriptStep& step) {
    using V = ScriptStep::Verb;
    // The checks and the state change happen under the guard. The WM_COMMAND goes out only after
    // the guard's scope ends, so the dialog procedure can call functions such as EndDialog that
    // take Mutex() themselves.
    HWND ctrl = nullptr;
    int id = step.id;
    {
        Guard g(Mutex());
        auto d = DialogOf(hDlg);
        if (!d)
            return;
        std::string where = DialogName(hDlg) + ": step '" + step.source + "': ";
        if (step.verb == V::Key) {
            // Enter goes to the default button, or to IDOK when DefaultButton gives 0; Esc always
            // goes to IDCANCEL. Nothing is checked here, so ctrl is null when the dialog has no
            // such control, and the message still goes out. With a default push button of id 1001,
            // Enter sends 1001.
            id = step.enter ? (DefaultButton(*d) ? DefaultButton(*d) : IDOK) : IDCANCEL;
            ctrl = FindControl(*d, id);
        } else {
            ctrl = FindControl(*d, id);
            auto c = AnyWindow(ctrl);
            std::string problem;
            bool wrongKind = false;
            if (!c) {
                problem = "the dialog has no control " + Dec(id);
            } else {
                switch (step.verb) {
                case V::Type:
                    wrongKind = c->kind != ControlKind::Edit;
                    if (!wrongKind && (c->style & ES_READONLY))
                        problem = "control " + Dec(id) + " is read-only";
                    break;
                case V::Check:
                case V::Uncheck:
                    wrongKind = !IsCheckable(*c);
                    break;
                case V::Select:
                    wrongKind = c->kind != ControlKind::ListBox;
                    // Only the upper bound is checked: with 3 items, index 3 is an error.
                    if (!wrongKind && step.index >= int(c->items.size()))
                        problem = "list box " + Dec(id) + " has " + Dec(c->items.size()) +
                                  " items, no item " + Dec(step.index);
                    break;
                // Click: any button except a group box.
                default:
                    wrongKind =
                        c->kind != ControlKind::Button || (c->style & BS_TYPEMASK) == BS_GROUPBOX;
                    break;
                }
                // The kind check comes first. Otherwise disabled or hidden replaces a read-only or
                // range problem found above, because those assignments overwrite it.
                if (wrongKind)
                    problem = "control " + Dec(id) + " is " + KindName(c->kind);
                else if (c->style & WS_DISABLED)
                    problem = "control " + Dec(id) + " is disabled";
                else if (!(c->style & WS_VISIBLE))
                    problem = "control " + Dec(id) + " is hidden";
            }
            // A rejected step ends the dialog through ScriptError and sends no notification.
            if (!problem.empty()) {
                ScriptError(hDlg, where + problem);
                return;
            }
            switch (step.verb) {
            case V::Type:
                // The whole text is replaced at once, followed by a single EN_CHANGE.
                c->text = step.text;
                break;
            case V::Check:
            case V::Uncheck:
                c->check = step.verb == V::Check ? BST_CHECKED : BST_UNCHECKED;
                break;
            case V::Select:
                c->selection = step.index;
                // Without LBS_NOTIFY the selection changes silently and no LBN_SELCHANGE is sent.
                if (!(c->style & LBS_NOTIFY))
                    return;
                break;
            default:
                // Auto styles change their state before BN_CLICKED is sent; other buttons keep
                // their check for the procedure to set. BS_AUTO3STATE cycles 0, 1, 2, 0.
                // BS_AUTORADIOBUTTON checks only this button and clears no others in its group.
                switch (c->style & BS_TYPEMASK) {
                case BS_AUTOCHECKBOX:
                    c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
                    break;
                case BS_AUTO3STATE:
                    c->check = (c->check + 1) % 3;
                    break;
                case BS_AUTORADIOBUTTON:
                    c->check = BST_CHECKED;
                    break;
                }
                break;
            }
        }
    }
    // Check, Uncheck, Click and Key all send BN_CLICKED.
    WORD code = step.verb == V::Type     ? WORD(EN_CHANGE)
                : step.verb == V::Select ? WORD(LBN_SELCHANGE)
                                         : WORD(BN_CLICKED);
    Notify(hDlg, ctrl, id, code);
}

// Under the lock: the next posted message for a window that is still there.
std::optional<PostedMessage> NextPosted() {
    auto& q = DialogUi().posted;
    while (!q.empty()) {
        PostedMessage m = q.front();
        q.pop_front();
        // Entries whose window is gone are dropped, and so are those with a null handle.
        if (m.hwnd && AnyWindow(m.hwnd))
            return m;
    }
    return std::nullopt;
}

} // namespace

DialogRecord Capture(const DialogObject& d) {
    // A copy, by value, of the dialog and of the controls whose handles still resolve; callers
    // hold the lock.
    DialogRecord r{d.templateId, d.text,    d.owner,  d.rect,  d.Client(),
                   {},           d.display, d.result, d.errors};
    for (HWND h : d.controls)
        if (auto c = AnyWindow(h))
            r.controls.push_back(ControlState{c->id, c->className, c->style, c->text, c->check,
                                              c->items, c->selection, c->rect});
    return r;
}

// Each pass reads under the lock and then acts outside it. The order is a posted message, then a
// pending repaint, then the next script step, then Esc. The loop returns once the dialog has ended
// or its handle is gone, so EndDialog only takes effect at the top of the next pass.
void ModalLoop(HWND hDlg) {
    for (;;) {
        std::optional<PostedMessage> posted;
        std::optional<ScriptStep> step;
        bool paint = false;
        HWND cancel = nullptr;
        {
            Guard g(Mutex());
            auto d = DialogOf(hDlg);
            if (!d || d->ended)
                return;
            posted = NextPosted();
            paint = !posted && d->dirty;
            if (!posted && !paint) {
                if (ScriptStep* next = NextStep())
                    step = *next;
                else
                    cancel = FindControl(*d, IDCANCEL);
            }
        }
        if (posted) {
            DeliverMessage(posted->hwnd, posted->msg, posted->wParam, posted->lParam);
        } else if (paint) {
            DeliverMessage(hDlg, WM_PAINT, 0, 0);
        } else if (step) {
            RunStep(hDlg, *step);
        } else {
            // The steps ran out: the user presses Esc.
            Notify(hDlg, cancel, IDCANCEL, BN_CLICKED);
            Guard g(Mutex());
            if (auto d = DialogOf(hDlg); d && !d->ended) {
                d->ended = true;
                d->result = IDCANCEL;
            }
        }
    }
}

// A null handle is accepted and queued. The queue is shared by all dialogs, so a nested loop also
// delivers messages posted to the windows of an outer dialog.
bool PostToLoop(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Guard g(Mutex());
    if (h && !AnyWindow(h))
        return false;
    DialogUi().posted.push_back(PostedMessage{h, msg, wParam, lParam});
    return true;
}

HWND InnermostDialog() {
    Guard g(Mutex());
    return DialogUi().running.empty() ? nullptr : DialogUi().running.back();
}

// Answers from QueueAnswers come first and are not checked against the box's buttons. Only script
// Answer steps are checked. The result is 0 when nothing is left or the script has stopped.
int NextScriptAnswer(UINT type) {
    Guard g(Mutex());
    auto& ui = DialogUi();
    if (!ui.queued.empty()) {
        int a = ui.queued.front();
        ui.queued.pop_front();
        return a;
    }
    if (ui.stopped)
        return 0;
    auto step = std::find_if(ui.steps.begin(), ui.steps.end(),
                             [](auto& s) { return !s.used && s.verb == ScriptStep::Verb::Answer; });
    if (step == ui.steps.end())
        return 0;
    step->used = true;
    // Rows are indexed by the low nibble of the MB_ type: MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE,
    // MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL, with 6 and above clamped to the last row. For
    // 0x24, the nibble 4 selects Yes/No, so an answer of IDCANCEL is an error.
    static const int buttons[7][3] = {{IDOK, 0, 0},
                                      {IDOK, IDCANCEL, 0},
                                      {IDABORT, IDRETRY, IDIGNORE},
                                      {IDYES, IDNO, IDCANCEL},
                                      {IDYES, IDNO, 0},
                                      {IDRETRY, IDCANCEL, 0},
                                      {IDCANCEL, 0, 0}};
    const int* set = buttons[std::min<UINT>(type & 0xF, 6)];
    if (std::find(set, set + 3, step->answer) == set + 3) {
        // The error ends the innermost running dialog, if there is one.
        ScriptError(InnermostDialog(), "message box of type " + Hex(type) + ": step '" +
                                           step->source + "': the box has no such button");
        return 0;
    }
    return step->answer;
}

void QueueAnswers(std::vector<int> answers) {
    Guard g(Mutex());
    // Replaces any earlier queue rather than appending to it.
    DialogUi().queued.assign(answers.begin(), answers.end());
}
void ClearAnswerQueue() {
    Guard g(Mutex());
    DialogUi().queued.clear();
}

// The observer and the list of running dialogs are left as they are, so dialogs in progress keep
// running.
void ResetUi() {
    Guard g(Mutex());
    auto& ui = DialogUi();
    ui.steps.clear();
    ui.stopped = false;
    ui.queued.clear();
    ui.records.clear();
    ui.errors.clear();
    ui.posted.clear();
    ui.focus = nullptr;
}

INT_PTR RunDialogTemplate(const std::vector<uint8_t>& bytes, WORD templateId, HWND owner,
                          DLGPROC proc, LPARAM param) {
    // Every failure before AddHandle returns -1 with the last error set, and leaves no handles
    // behind.
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto t = ParseTemplate(bytes);
    if (!t) {
        SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    auto d = std::make_shared<DialogObject>();
    d->templateId = templateId;
    d->proc = proc;
    d->owner = owner;
    d->parent = owner;
    d->className = u"#32770";
    d->text = t->title;
    d->style = t->style;
    d->exStyle = t->exStyle;
    d->thread = GetCurrentThreadId();
    // Dialog base units: "MS Sans Serif" 8 gives 6 by 13 pixels, other sizes in
    // proportion; without a font, the system font's 8 by 16.
    int points = t->pointSize && t->pointSize != 0x7FFF ? t->pointSize : 8;
    // Horizontal dialog units are quarters of baseX and vertical units are eighths of baseY. At 9
    // points, baseX = ScaleUnits(6,9,8) = 7 and baseY = 15. At 8 points, x = 40 gives 40*6/4 = 60
    // pixels.
    int baseX = t->hasFont ? ScaleUnits(6, points, 8) : 8;
    int baseY = t->hasFont ? ScaleUnits(13, points, 8) : 16;
    // A caption needs both bits of WS_CAPTION; it adds 20 pixels, and a frame adds 3 on each side.
    bool captioned = (t->style & WS_CAPTION) == WS_CAPTION;
    d->caption = captioned ? 20 : 0;
    d->frame = (t->style & (WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME)) ? 3 : 0;
    int left = kScreenX + ScaleUnits(t->x, baseX, 4), top = kScreenY + ScaleUnits(t->y, baseY, 8);
    // The template size is the client area, so the window rect adds the frame twice and the
    // caption. With 6 by 13 units, cx 100 and cy 50 give 156 by 107 when captioned.
    d->rect = RECT{left, top, left + ScaleUnits(t->cx, baseX, 4) + 2 * d->frame,
                   top + ScaleUnits(t->cy, baseY, 8) + 2 * d->frame + d->caption};

    // All controls are built before any handle exists, so an unknown class returns without leaving
    // handles. Control rects are client-relative, with no screen origin or frame added.
    std::vector<std::shared_ptr<WindowObject>> controls;
    for (auto& it : t->items) {
        auto c = std::make_shared<WindowObject>();
        if (!ResolveClass(it, &c->className, &c->kind)) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return -1;
        }
        c->control = true;
        c->id = it.id;
        c->style = it.style;
        c->exStyle = it.exStyle;
        c->text = it.title;
        c->thread = d->thread;
        int x = ScaleUnits(it.x, baseX, 4), y = ScaleUnits(it.y, baseY, 8);
        c->rect = RECT{x, y, x + ScaleUnits(it.cx, baseX, 4), y + ScaleUnits(it.cy, baseY, 8)};
        controls.push_back(c);
    }
    // The dialog gets its handle first so that each control can record it as its parent.
    HWND hDlg = static_cast<HWND>(AddHandle(Kind::Dialog, d));
    HWND first = nullptr;
    {
        Guard g(Mutex());
        for (auto& c : controls) {
            c->parent = hDlg;
            HWND h = static_cast<HWND>(AddHandle(Kind::Window, c));
            d->controls.push_back(h);
            // The first enabled tab stop in template order goes to WM_INITDIALOG as wParam. It
            // gets focus only if the procedure returns nonzero.
            if (!first && (c->style & WS_TABSTOP) && !(c->style & WS_DISABLED))
                first = h;
        }
        // Pushed before WM_INITDIALOG, so a message box raised during initialization finds this
        // dialog through InnermostDialog.
        DialogUi().running.push_back(hDlg);
    }

    if (DeliverMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param).value_or(0)) {
        Guard g(Mutex());
        DialogUi().focus = first;
    }
    {
        Guard g(Mutex());
        // A dialog ended during WM_INITDIALOG gets no first paint; ModalLoop then returns at once.
        if (!d->ended)
            d->dirty = d->erase = true;
    }
    ModalLoop(hDlg);

    // Captured before WM_DESTROY, so the record shows the state the loop left, not changes made by
    // the destroy handler.
    DialogRecord record;
    {
        Guard g(Mutex());
        record = Capture(*d);
    }
    CallProc(hDlg, WM_DESTROY, 0, 0);
    std::function<void(const DialogRecord&)> observer;
    {
        Guard g(Mutex());
        for (HWND h : d->controls)
            RemoveHandle(h, Kind::Window);
        RemoveHandle(hDlg, Kind::Dialog);
        auto& ui = DialogUi();
        std::erase(ui.running, hDlg);
        // Focus is dropped only if it named a window removed just above.
        if (ui.focus && !AnyWindow(ui.focus))
            ui.focus = nullptr;
        ui.records.push_back(record);
        // The observer is copied under the lock and called after it is released, so it may call
        // Dialogs() or other locking functions.
        observer = ui.observer;
    }
    if (observer)
        observer(record);
    return record.result;
}

// ---- Control surface ------------------------------------------------------------------

bool SetUiScript(const std::string& script, std::string* error) {
    // The script is parsed outside the lock. Either way, the old steps, the queued answers and the
    // stopped flag are reset, so a failed parse leaves no steps.
    std::string e;
    std::vector<uiscript::Step> parsed;
    std::vector<ScriptStep> steps;
    if (uiscript::Parse(script, &parsed, &e)) {
        for (auto& p : parsed) {
            ScriptStep step;
            step.verb = static_cast<ScriptStep::Verb>(p.verb);
            step.id = p.id;
            step.text = Utf16(p.text);
            step.index = p.index;
            step.answer = p.answer;
            step.enter = p.enter;
            step.source = p.source;
            steps.push_back(std::move(step));
        }
    } else if (e.empty()) {
        // A parse that fails without giving a message still makes the call fail.
        e = "bad script";
    }
    Guard g(Mutex());
    auto& ui = DialogUi();
    ui.queued.clear();
    ui.stopped = false;
    ui.steps.clear();
    if (!e.empty()) {
        if (error)
            *error = e;
        return false;
    }
    ui.steps = std::move(steps);
    return true;
}

// The source text of the steps not yet used, Answer steps included, in script order.
std::vector<std::string> PendingUiSteps() {
    Guard g(Mutex());
    std::vector<std::string> out;
    for (auto& s : DialogUi().steps)
        if (!s.used)
            out.push_back(s.source);
    return out;
}

std::vector<std::string> UiErrors() {
    Guard g(Mutex());
    return DialogUi().errors;
}

std::vector<DialogRecord> Dialogs() {
    Guard g(Mutex());
    return DialogUi().records;
}

void SetDialogObserver(std::function<void(const DialogRecord&)> fn) {
    Guard g(Mutex());
    DialogUi().observer = std::move(fn);
}

// The first control with that id, or null.
const ControlState* DialogRecord::Control(int id) const {
    for (auto& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace w32s

using namespace w32s;

WIN32SIM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR name, HWND owner,
                                            DLGPROC proc, LPARAM param) {
    bool ordinal = IS_INTRESOURCE(name);
    // A string name records template id 0.
    WORD id = ordinal ? WORD(reinterpret_cast<uintptr_t>(name)) : 0;
    auto call = Enter("DialogBoxParamW", {{"template", ordinal ? Dec(id) : Utf8(name)},
                                          {"owner", Ptr(owner)},
                                          {"param", Hex(uint64_t(param))}});
    if (call.failed) {
        SetLastError(call.error);
        return -1;
    }
    auto bytes = FindResourceData(hInstance, kRtDialog, name); // sets the last error
    if (!bytes)
        return -1;
    return RunDialogTemplate(*bytes, id, owner, proc, param);
}

WIN32SIM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR result) {
    Enter("EndDialog", {{"hwnd", Ptr(hDlg)}, {"result", Dec(result)}});
    Guard g(Mutex());
    auto d = DialogOf(hDlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only marks the dialog; the loop notices at its next pass. A second call replaces the first
    // result unless the dialog failed, which keeps IDCANCEL.
    d->ended = true;
    if (!d->failed)
        d->result = result;
    return TRUE;
}

WIN32SIM_API HWND WINAPI SetFocus(HWND hWnd) {
    Enter("SetFocus", {{"hwnd", Ptr(hWnd)}});
    Guard g(Mutex());
    if (hWnd && !AnyWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Null is allowed and clears the focus. A single focus value is shared by all dialogs, and the
    // previous one is returned.
    return std::exchange(DialogUi().focus, hWnd);
}

WIN32SIM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Enter("PostMessageW", {{"hwnd", Ptr(hWnd)}, {"msg", Hex(msg)}, {"wparam", Hex(wParam)}});
    // Fails only for a non-null handle that names no window.
    if (!PostToLoop(hWnd, msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
