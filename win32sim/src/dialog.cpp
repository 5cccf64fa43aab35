// Modal dialogs from the module's templates, their controls, the user's script that
// drives them, and the records and text form of what they showed.
#include "ui_script.h"
#include "dialog.h"
#include "resources.h"

#include <algorithm>
#include <cstring>

namespace w32s {
namespace {

// ---- Templates ------------------------------------------------------------------------

struct ItemTemplate {
    // Fields come straight from the template. Positions and sizes are in dialog units, and
    // RunDialogTemplate converts them to pixels.
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    // Nonzero when the template named the class by ordinal; className is then empty.
    WORD classOrdinal = 0;
    std::u16string className;
    std::u16string title;
};
struct DialogTemplate {
    // Filled from either the classic or the extended template layout, which ParseTemplate tells
    // apart.
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    // Set only when DS_SETFONT is in the style; otherwise pointSize and face stay empty and the
    // system font sizes are used.
    bool hasFont = false;
    WORD pointSize = 0;
    std::u16string face;
    std::vector<ItemTemplate> items;
};

// Little-endian reader over a byte vector. A read past the end returns 0 and clears m_ok, so
// parsing runs on harmlessly and the caller checks ok() once at the end.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : m_b(b) {}
    bool ok() const { return m_ok; }
    WORD Word() {
        if (m_pos + 2 > m_b.size()) {
            m_ok = false;
            return 0;
        }
        WORD v = WORD(m_b[m_pos] | m_b[m_pos + 1] << 8);
        m_pos += 2;
        return v;
    }
    DWORD Dword() {
        DWORD lo = Word();
        // The low word comes first. The two Word calls are in separate statements so their order
        // is fixed.
        return lo | DWORD(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    void Skip(size_t n) {
        if (m_pos + n > m_b.size())
            m_ok = false;
        // Clamps the position to the end even when the skip is too long, so later reads fail
        // cleanly.
        m_pos = std::min(m_pos + n, m_b.size());
    }
    // Aligns to a multiple of 4 from the start of the buffer: position 22 skips 2, position 24
    // skips 0.
    void AlignDword() { Skip((4 - m_pos % 4) % 4); }
    std::u16string String() {
        std::u16string s;
        // Stops at the terminating zero or at the first failed read.
        for (WORD c = Word(); m_ok && c; c = Word())
            s += char16_t(c);
        return s;
    }
    // sz_Or_Ord: nothing, an ordinal after 0xFFFF, or a terminated string.
    void StringOrOrdinal(std::u16string* s, WORD* ordinal) {
        // For a string, the first char was already consumed while testing for 0xFFFF, so it is put
        // back in front of the rest.
        WORD first = Word();
        *ordinal = 0;
        s->clear();
        if (first == 0xFFFF) {
            *ordinal = Word();
        } else if (first) {
            *s = char16_t(first) + String();
        }
    }

private:
    // A reference, so the vector must outlive the Reader.
    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
    bool m_ok = true;
};

std::optional<DialogTemplate> ParseTemplate(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    DialogTemplate t;
    WORD version = r.Word();
    WORD signature = r.Word();
    // An extended template starts with version 1 and signature 0xFFFF. In a classic one those same
    // two words are the style.
    bool ex = version == 1 && signature == 0xFFFF;
    WORD count;
    if (ex) {
        r.Dword(); // help id
        t.exStyle = r.Dword();
        t.style = r.Dword();
    } else {
        t.style = DWORD(version) | DWORD(signature) << 16;
        t.exStyle = r.Dword();
    }
    count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    std::u16string unused;
    WORD ordinal;
    r.StringOrOrdinal(&unused, &ordinal); // menu
    r.StringOrOrdinal(&unused, &ordinal); // class
    t.title = r.String();
    // The font fields are present only with DS_SETFONT. The extended form adds weight, italic and
    // charset, which are read and dropped.
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.Word();
        if (ex) {
            r.Word(); // weight
            r.Word(); // italic, charset
        }
        t.face = r.String();
    }
    // Stops early once the reader has failed, so a truncated template does not loop through a
    // large count.
    for (WORD i = 0; i < count && r.ok(); ++i) {
        // Every item begins on a 4-byte boundary.
        r.AlignDword();
        ItemTemplate it;
        if (ex) {
            r.Dword(); // help id
            it.exStyle = r.Dword();
            it.style = r.Dword();
        } else {
            it.style = r.Dword();
            it.exStyle = r.Dword();
        }
        it.x = r.Short();
        it.y = r.Short();
        it.cx = r.Short();
        it.cy = r.Short();
        // Item ids are 32-bit in the extended layout and 16-bit in the classic one.
        it.id = ex ? static_cast<int>(r.Dword()) : r.Word();
        r.StringOrOrdinal(&it.className, &it.classOrdinal);
        WORD titleOrdinal;
        r.StringOrOrdinal(&it.title, &titleOrdinal);
        // A word gives the byte count of the creation data, which is skipped unread.
        r.Skip(r.Word()); // creation data
        t.items.push_back(std::move(it));
    }
    if (!r.ok())
        return std::nullopt;
    return t;
}

struct ClassName {
    WORD ordinal;
    const char16_t* name;
    ControlKind kind;
};
// The predefined control classes. An item may name them by ordinal or by name.
constexpr ClassName kClasses[] = {
    {0x80, u"Button", ControlKind::Button},       {0x81, u"Edit", ControlKind::Edit},
    {0x82, u"Static", ControlKind::Static},       {0x83, u"ListBox", ControlKind::ListBox},
    {0x84, u"ScrollBar", ControlKind::ScrollBar}, {0x85, u"ComboBox", ControlKind::ComboBox}};

// The class of a template item, or false for one that is neither a system class nor
// registered (the dialog then fails, as on Windows).
bool ResolveClass(const ItemTemplate& it, std::u16string* name, ControlKind* kind) {
    // An ordinal matches by number, a name case-insensitively. A named system class thus gets the
    // table's spelling.
    for (auto& c : kClasses)
        if ((it.classOrdinal && it.classOrdinal == c.ordinal) ||
            (!it.classOrdinal && IEquals(it.className, c.name))) {
            *name = c.name;
            *kind = c.kind;
            return true;
        }
    *name = it.className;
    *kind = ControlKind::Custom;
    // Anything else is a Custom control. It resolves only if it has a name that IsClassRegistered
    // accepts.
    return !it.className.empty() && IsClassRegistered(it.className);
}

// ---- State ----------------------------------------------------------------------------

struct ScriptStep {
    using Verb = uiscript::Verb;
    Verb verb;
    int id = 0;
    std::u16string text;
    int index = 0;
    int answer = 0;
    bool enter = false;
    std::string source;
    // Each step is taken once. Answer steps are consumed by message boxes through
    // NextScriptAnswer; all other verbs are consumed by dialogs through NextStep.
    bool used = false;
};

struct UiState {
    // Shared by every dialog and message box. All access is under Mutex().
    std::vector<ScriptStep> steps;
    bool stopped = false; // by an error: nothing more is taken from the script
    // Answers set by QueueAnswers. NextScriptAnswer hands these out before any Answer step of the
    // script.
    std::deque<int> queued;
    std::vector<DialogRecord> records;
    std::function<void(const DialogRecord&)> observer;
    std::vector<std::string> errors;
    std::vector<HWND> running; // innermost last
    // Messages from PostMessageW, drained by ModalLoop one per pass.
    std::deque<PostedMessage> posted;
    HWND focus = nullptr;
};
UiState& Ui() {
    static UiState s;
    return s;
}

// Screen position of dialog unit (0,0). Every dialog's rect is offset by it.
constexpr int kScreenX = 100;
constexpr int kScreenY = 100;
constexpr COLORREF kButtonFace = RGB(240, 240, 240);

// Rounds the quotient to nearest, halves away from zero: 7*6/4 = 10.5 gives 11, and -42/4 gives
// -11.
int MulDiv(int v, int mul, int div) {
    long long p = static_cast<long long>(v) * mul;
    return int((p >= 0 ? p + div / 2 : p - div / 2) / div);
}

// Under the lock: records a script error in `hDlg` (if any) and ends that dialog.
void ScriptError(HWND hDlg, const std::string& message) {
    auto& ui = Ui();
    ui.errors.push_back(message);
    // Stopping the script makes NextStep and NextScriptAnswer return nothing more, so the failure
    // stays where it happened.
    ui.stopped = true;
    if (auto d = DialogOf(hDlg)) {
        d->errors.push_back(message);
        // failed keeps a later EndDialog from replacing the IDCANCEL result.
        d->ended = d->failed = true;
        d->result = IDCANCEL;
    }
}

std::string DialogName(HWND hDlg) {
    auto d = DialogOf(hDlg);
    return d ? "dialog " + Dec(d->templateId) : "no dialog";
}

// The proc is copied under the lock and called after it is released. The proc can thus call API
// functions that take the lock, and an unknown handle yields 0.
INT_PTR CallProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc;
    {
        Guard g(Mutex());
        auto d = DialogOf(hDlg);
        if (!d)
            return 0;
        proc = d->proc;
    }
    return proc(hDlg, msg, wParam, lParam);
}

// Linear search; with duplicate ids the first control in template order wins.
HWND FindControl(const DialogObject& d, int id) {
    for (HWND h : d.controls)
        if (auto c = AnyWindow(h); c && c->id == id)
            return h;
    return nullptr;
}

// The first BS_DEFPUSHBUTTON in template order, or 0 when there is none.
int DefaultButton(const DialogObject& d) {
    for (HWND h : d.controls)
        if (auto c = AnyWindow(h);
            c && c->kind == ControlKind::Button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return c->id;
    return 0;
}

bool IsCheckable(const WindowObject& c) {
    if (c.kind != ControlKind::Button)
        return false;
    switch (c.style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
        return true;
    }
    return false;
}

char16_t Fold(char16_t c) {
    // Folds ASCII and Latin-1 capitals to lower case by adding 32, excluding 0xD7, which has no
    // case.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 32);
    return c;
}
// Ordering used for LBS_SORT list boxes, so "b" and "B" sort together.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

// Copies at most cap-1 chars and always terminates. "Hello" with cap 3 writes "He" and returns 2;
// a null buffer or cap 0 returns 0.
LRESULT CopyText(const std::u16string& s, WPARAM cap, LPARAM buf) {
    auto* out = reinterpret_cast<WCHAR*>(buf);
    if (!out || cap == 0)
        return 0;
    size_t n = std::min<size_t>(s.size(), cap - 1);
    std::copy_n(s.begin(), n, out);
    out[n] = 0;
    return LRESULT(n);
}

// The state change happens under the lock. The EN_CHANGE notice is sent only after the lock is
// released, because it reenters the dialog proc. An unknown handle yields nullopt.
std::optional<LRESULT> ControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND notifyDialog = nullptr;
    WPARAM notify = 0;
    LRESULT result = 0;
    {
        Guard g(Mutex());
        auto c = AnyWindow(h);
        if (!c)
            return std::nullopt;
        bool list = c->kind == ControlKind::ListBox;
        int count = int(c->items.size());
        switch (msg) {
        case WM_SETTEXT:
            c->text = Str(reinterpret_cast<const WCHAR*>(lParam));
            // A single-line edit tells its parent of every change, its program's included.
            if (c->kind == ControlKind::Edit && !(c->style & ES_MULTILINE)) {
                notifyDialog = c->parent;
                notify = MAKEWPARAM(c->id, EN_CHANGE);
            }
            result = TRUE;
            break;
        case WM_GETTEXT:
            return CopyText(c->text, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return LRESULT(c->text.size());
        case BM_GETCHECK:
            // Non-checkable controls always read as unchecked and ignore BM_SETCHECK.
            return IsCheckable(*c) ? c->check : 0;
        case BM_SETCHECK:
            if (IsCheckable(*c))
                c->check = UINT(wParam);
            return 0;
        case LB_ADDSTRING: {
            if (!list)
                return LB_ERR;
            std::u16string s = Str(reinterpret_cast<const WCHAR*>(lParam));
            auto at = c->items.end();
            if (c->style & LBS_SORT)
                at = std::upper_bound(c->items.begin(), c->items.end(), s, LessNoCase);
            auto index = at - c->items.begin();
            c->items.insert(at, std::move(s));
            return LRESULT(index);
        }
        case LB_GETCOUNT:
            return list ? count : LB_ERR;
        case LB_GETTEXT:
        case LB_GETTEXTLEN: {
            // The index is taken as an int, so negative values and values past the end both give
            // LB_ERR.
            if (!list || int(wParam) < 0 || int(wParam) >= count)
                return LB_ERR;
            const auto& item = c->items[wParam];
            if (msg == LB_GETTEXT && lParam)
                CopyText(item, item.size() + 1, lParam);
            return LRESULT(item.size());
        }
        case LB_GETCURSEL:
            return list && c->selection >= 0 ? c->selection : LB_ERR;
        case LB_SETCURSEL:
            if (!list)
                return LB_ERR;
            // -1 clears the selection yet still returns LB_ERR. An index past the end leaves the
            // selection as it was.
            if (int(wParam) == -1 || int(wParam) >= count) {
                if (int(wParam) == -1)
                    c->selection = -1;
                return LB_ERR;
            }
            c->selection = int(wParam);
            return c->selection;
        case LB_RESETCONTENT:
            if (list) {
                c->items.clear();
                c->selection = -1;
            }
            return 0;
        default:
            return 0;
        }
    }
    if (notifyDialog)
        DeliverMessage(notifyDialog, WM_COMMAND, notify, reinterpret_cast<LPARAM>(h));
    return result;
}

// The dialog proc sees every message first. For the messages below, a zero from the proc selects
// the default handling; any other result stands.
std::optional<LRESULT> DialogMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    INT_PTR r = CallProc(h, msg, wParam, lParam);
    switch (msg) {
    case WM_SETTEXT:
        // Returns TRUE even when the proc handled it; the stored title changes only on the default
        // path.
        if (!r) {
            Guard g(Mutex());
            if (auto d = DialogOf(h))
                d->text = Str(reinterpret_cast<const WCHAR*>(lParam));
        }
        return TRUE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (r)
            return r;
        Guard g(Mutex());
        auto d = DialogOf(h);
        if (!d)
            return 0;
        return msg == WM_GETTEXT ? CopyText(d->text, wParam, lParam) : LRESULT(d->text.size());
    }
    case DM_GETDEFID: {
        if (r)
            return r;
        Guard g(Mutex());
        auto d = DialogOf(h);
        int id = d ? DefaultButton(*d) : 0;
        // The default id goes in the low word and DC_HASDEFID in the high word.
        return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case WM_CLOSE:
        // By default, closing acts as a click on Cancel. The cancel handle is null when the dialog
        // has no IDCANCEL control, but the command is still sent.
        if (!r) {
            HWND cancel = nullptr;
            {
                Guard g(Mutex());
                if (auto d = DialogOf(h))
                    cancel = FindControl(*d, IDCANCEL);
            }
            DeliverMessage(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(cancel));
        }
        return 0;
    case WM_ERASEBKGND:
        // The default erase records a button-face fill of the whole client area in the display
        // list.
        if (!r) {
            DrawOp fill = MakeOp(DrawOp::Type::Fill, {}, kButtonFace);
            {
                Guard g(Mutex());
                if (auto d = DialogOf(h))
                    fill.rect = d->Client();
            }
            AppendDrawOp(h, fill);
            return 1;
        }
        return r;
    case WM_PAINT: {
        // Read under the lock before painting, because PaintByDefault runs unlocked.
        bool dirty;
        {
            Guard g(Mutex());
            auto d = DialogOf(h);
            dirty = d && d->dirty;
            if (d && r)
                d->dirty = false; // painted without BeginPaint: taken as validated
        }
        // The default paint runs only when the proc returned zero and the dialog is dirty.
        if (!r && dirty)
            PaintByDefault(h);
        return 0;
    }
    default:
        return r;
    }
}

// ---- The modal loop -------------------------------------------------------------------

// Under the lock: the next step for a dialog, or null.
ScriptStep* NextStep() {
    // Answer steps are skipped, as they belong to message boxes. A stopped script yields nothing.
    auto& ui = Ui();
    if (ui.stopped)
        return nullptr;
    for (auto& s : ui.steps)
        if (!s.used && s.verb != ScriptStep::Verb::Answer) {
            s.used = true;
            return &s;
        }
    return nullptr;
}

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
    // The step is checked and its state change made under the lock. The notification is sent after
    // the lock is released.
    HWND ctrl = nullptr;
    int id = step.id;
    {
        Guard g(Mutex());
        auto d = DialogOf(hDlg);
        if (!d)
            return;
        std::string where = DialogName(hDlg) + ": step '" + step.source + "': ";
        if (step.verb == V::Key) {
            // Enter picks the default push button, else IDOK; any other key is Esc and picks
            // IDCANCEL. A missing control is allowed here and the command goes out with a null
            // control.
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
                    if (!wrongKind && step.index >= int(c->items.size()))
                        problem = "list box " + Dec(id) + " has " + Dec(c->items.size()) +
                                  " items, no item " + Dec(step.index);
                    break;
                default:
                    // The remaining verbs are clicks, so they need a button, and a group box does
                    // not count as one.
                    wrongKind =
                        c->kind != ControlKind::Button || (c->style & BS_TYPEMASK) == BS_GROUPBOX;
                    break;
                }
                // The kind is checked before enabled and visible, so a wrong control is reported
                // by its kind.
                if (wrongKind)
                    problem = "control " + Dec(id) + " is " + KindName(c->kind);
                else if (c->style & WS_DISABLED)
                    problem = "control " + Dec(id) + " is disabled";
                else if (!(c->style & WS_VISIBLE))
                    problem = "control " + Dec(id) + " is hidden";
            }
            if (!problem.empty()) {
                ScriptError(hDlg, where + problem);
                return;
            }
            switch (step.verb) {
            case V::Type:
                c->text = step.text;
                break;
            case V::Check:
            case V::Uncheck:
                c->check = step.verb == V::Check ? BST_CHECKED : BST_UNCHECKED;
                break;
            case V::Select:
                c->selection = step.index;
                // A selection in a list box without LBS_NOTIFY changes state but sends no
                // LBN_SELCHANGE.
                if (!(c->style & LBS_NOTIFY))
                    return;
                break;
            default:
                // Auto styles change their own check before the click is reported. An auto 3-state
                // box cycles 0, 1, 2, 0; a plain button only notifies.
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
    WORD code = step.verb == V::Type     ? WORD(EN_CHANGE)
                : step.verb == V::Select ? WORD(LBN_SELCHANGE)
                                         : WORD(BN_CLICKED);
    Notify(hDlg, ctrl, id, code);
}

// Under the lock: the next posted message for a window that is still there.
std::optional<PostedMessage> NextPosted() {
    // Drops messages whose window is gone, and also those posted with a null window, which
    // PostToLoop accepts.
    auto& q = Ui().posted;
    while (!q.empty()) {
        PostedMessage m = q.front();
        q.pop_front();
        if (m.hwnd && AnyWindow(m.hwnd))
            return m;
    }
    return std::nullopt;
}

// Snapshots the dialog and each live control by value. The record outlives the handles that
// RunDialogTemplate removes right after.
DialogRecord Capture(const DialogObject& d) {
    DialogRecord r{d.templateId, d.text,    d.owner,  d.rect,  d.Client(),
                   {},           d.display, d.result, d.errors};
    for (HWND h : d.controls)
        if (auto c = AnyWindow(h))
            r.controls.push_back(ControlState{c->id, c->className, c->style, c->text, c->check,
                                              c->items, c->selection, c->rect});
    return r;
}

void ModalLoop(HWND hDlg) {
    // Each pass picks one action under the lock and runs it unlocked. Posted messages come first,
    // then a pending paint, then the next script step, and finally Esc. The loop ends once the
    // dialog has ended.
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
            // Painting waits until the posted queue is empty.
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
            // If the proc ignored the Esc click, the dialog is ended with IDCANCEL anyway, so the
            // loop cannot spin on an empty script.
            Guard g(Mutex());
            if (auto d = DialogOf(hDlg); d && !d->ended) {
                d->ended = true;
                d->result = IDCANCEL;
            }
        }
    }
}

// ---- Text form ------------------------------------------------------------------------

// A cell is 3 by 8 dialog units (4.5 by 13 pixels): narrower than an average character,
// so that a label sized for the proportional font keeps all its text.
int Cols(int pixels) {
    // Rounds pixels/4.5 to nearest: 90 px gives (180+4)/9 = 20 columns.
    return (pixels * 2 + 4) / 9;
}
int Rows(int pixels) {
    // Rounds pixels/13 to nearest: 19 px gives 1 row, 20 px gives 2.
    return (pixels + 6) / 13;
}

// "&&" becomes "&", "&F" becomes "F" and a trailing "&" is dropped. "a&&b" gives "a&b".
std::u16string StripMnemonics(const std::u16string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&' && i + 1 < s.size())
            ++i;
        else if (s[i] == u'&')
            continue;
        out += s[i];
    }
    return out;
}

// Splits on single spaces and fills each line greedily. A word longer than the width gets a line
// of its own and is not broken.
std::vector<std::u16string> WrapWords(const std::u16string& text, size_t width) {
    std::vector<std::u16string> lines;
    std::u16string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find(u' ', i);
        if (e == std::u16string::npos)
            e = text.size();
        std::u16string word = text.substr(i, e - i);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? u"" : u" ") + word;
        i = e + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

class Grid {
public:
    Grid(int cols, int rows) : m_cols(cols), m_rows(rows, std::u16string(size_t(cols), u' ')) {}
    // Clips silently: rows outside the grid and columns outside 0..cols-1 are skipped one char at
    // a time.
    void Put(int row, int col, const std::u16string& s) {
        if (row < 0 || row >= int(m_rows.size()))
            return;
        for (size_t i = 0; i < s.size(); ++i)
            if (col + int(i) >= 0 && col + int(i) < m_cols)
                m_rows[row][col + i] = s[i];
    }
    std::string Text(const std::u16string& title) const {
        // The grid is drawn inside a box of - and | with the title above it.
        std::string border = "+" + std::string(size_t(m_cols), '-') + "+\n";
        std::string out = Utf8(title) + "\n" + border;
        for (auto& r : m_rows)
            out += "|" + Utf8(r) + "|\n";
        return out + border;
    }

private:
    int m_cols;
    std::vector<std::u16string> m_rows;
};

// Pads with pad or truncates to width. A negative width gives an empty string.
std::u16string Fit(std::u16string s, int width, char16_t pad) {
    s.resize(size_t(std::max(width, 0)), pad);
    return s;
}

// Lines and group boxes, which lie under the text of the other controls.
bool IsFrame(const ControlState& c) {
    if (c.className == u"Button")
        return (c.style & BS_TYPEMASK) == BS_GROUPBOX;
    // A static counts as a line only when it has no text and is either etched horizontal or at
    // most 3 pixels tall.
    return c.className == u"Static" && c.text.empty() &&
           ((c.style & SS_TYPEMASK) == SS_ETCHEDHORZ || c.rect.bottom - c.rect.top <= 3);
}

// Control rects are in client pixels and become cells through Cols and Rows. Width and height are
// at least one cell.
void DrawControl(Grid& grid, const ControlState& c) {
    int col = Cols(c.rect.left), row = Rows(c.rect.top);
    int w = std::max(1, Cols(c.rect.right - c.rect.left));
    int h = std::max(1, Rows(c.rect.bottom - c.rect.top));
    std::u16string cls = c.className;
    DWORD type = c.style & BS_TYPEMASK;
    if (cls == u"Static") {
        std::u16string text = (c.style & SS_NOPREFIX) ? c.text : StripMnemonics(c.text);
        DWORD ss = c.style & SS_TYPEMASK;
        if (IsFrame(c)) {
            // A line lies in the row whose band holds it, not the nearest row start.
            grid.Put(c.rect.top / 13, col, std::u16string(size_t(w), u'-'));
            return;
        }
        // A one-row label is not wrapped; text past its width is kept and clipped only by the grid
        // edge.
        auto lines = h > 1 ? WrapWords(text, size_t(w)) : std::vector<std::u16string>{text};
        for (int i = 0; i < int(lines.size()) && i < h; ++i) {
            // Centered and right-aligned lines shift within the control's width. A line wider than
            // the control has its negative shift clamped to 0.
            int shift = ss == SS_CENTER  ? (w - int(lines[i].size())) / 2
                        : ss == SS_RIGHT ? w - int(lines[i].size())
                                         : 0;
            grid.Put(row + i, col + std::max(shift, 0), lines[i]);
        }
    } else if (cls == u"Edit") {
        std::u16string text = c.style & ES_PASSWORD ? std::u16string(c.text.size(), u'*') : c.text;
        // The brackets take two cells of the width, so a 10-cell edit shows 8 chars of text or
        // underscores.
        grid.Put(row, col, u"[" + Fit(text, w - 2, u'_') + u"]");
    } else if (cls == u"Button" && type == BS_GROUPBOX) {
        std::u16string top = u"+-" + StripMnemonics(c.text);
        // The caption sits in the top border, which is padded with dashes up to the corner.
        grid.Put(row, col, Fit(top, w - 1, u'-') + u"+");
        for (int i = 1; i < h - 1; ++i) {
            grid.Put(row + i, col, u"|");
            grid.Put(row + i, col + w - 1, u"|");
        }
        grid.Put(row + h - 1, col, u"+" + Fit(u"", w - 2, u'-') + u"+");
    } else if (cls == u"Button") {
        std::u16string text = StripMnemonics(c.text);
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                   type == BS_AUTO3STATE;
        // x marks a checked box, o a checked radio, and - an indeterminate state.
        char16_t mark = c.check == BST_CHECKED         ? (radio ? u'o' : u'x')
                        : c.check == BST_INDETERMINATE ? u'-'
                                                       : u' ';
        if (radio)
            grid.Put(row, col, std::u16string(u"(") + mark + u") " + text);
        else if (box)
            grid.Put(row, col, std::u16string(u"[") + mark + u"] " + text);
        else
            grid.Put(row, col, u"< " + text + u" >");
    } else if (cls == u"ListBox") {
        grid.Put(row, col, u"+" + Fit(u"", w - 2, u'-') + u"+");
        int inner = std::max(h - 2, 1);
        int n = int(c.items.size());
        for (int i = 0; i < inner; ++i) {
            std::u16string line;
            // When items do not fit, the last inner row counts the rest. 5 items in 3 rows show
            // items 0 and 1, then " (3 more)".
            if (i == inner - 1 && n > inner)
                line = u" (" + Utf16(Dec(n - i)) + u" more)";
            else if (i < n)
                line = (i == c.selection ? u">" : u" ") + c.items[i];
            grid.Put(row + 1 + i, col, u"|" + Fit(line, w - 2, u' ') + u"|");
        }
        grid.Put(row + inner + 1, col, u"+" + Fit(u"", w - 2, u'-') + u"+");
    } else if (cls == u"ComboBox") {
        // A valid selection shows the selected item; otherwise the control's own text is shown.
        std::u16string text =
            c.selection >= 0 && c.selection < int(c.items.size()) ? c.items[c.selection] : c.text;
        grid.Put(row, col, u"[" + Fit(text, w - 3, u'_') + u"v]");
    } else {
        grid.Put(row, col, u"{" + cls + u"}");
    }
}

} // namespace

// ---- Shared with user.cpp and gdi.cpp -------------------------------------------------

std::string WindowObject::Describe() const {
    return control ? "control " + Dec(id) + " " + Utf8(className) : "window " + Utf8(className);
}
std::string DialogObject::Describe() const {
    return "dialog " + Dec(templateId) + " " + Utf8(text);
}
RECT DialogObject::Client() const {
    // The window rect minus the frame on both sides and the caption, clamped at 0. A 200 by 150
    // rect with frame 3 and caption 20 gives 194 by 124.
    return RECT{0, 0, std::max(0, int(rect.right - rect.left) - 2 * frame),
                std::max(0, int(rect.bottom - rect.top) - 2 * frame - caption)};
}
POINT DialogObject::Origin() const {
    // Screen point of the client area's top-left corner.
    return POINT{rect.left + frame, rect.top + frame + caption};
}

std::shared_ptr<DialogObject> DialogOf(HWND h) {
    return Handle<DialogObject>(h, Kind::Dialog);
}
std::shared_ptr<WindowObject> AnyWindow(HWND h) {
    if (!h)
        return nullptr;
    // A dialog handle is also a window. Lookup tries plain windows first, then dialogs, and a null
    // handle is nothing.
    if (auto w = Handle<WindowObject>(h, Kind::Window))
        return w;
    return DialogOf(h);
}

std::optional<LRESULT> DeliverMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Dialogs are checked first; a window that is neither a dialog nor a control gets nullopt.
    // Callers must not hold the lock, since the handlers take it.
    if (DialogOf(h))
        return DialogMessage(h, msg, wParam, lParam);
    auto w = AnyWindow(h);
    if (w && w->control)
        return ControlMessage(h, msg, wParam, lParam);
    return std::nullopt;
}

bool PostToLoop(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    Guard g(Mutex());
    // A null window is accepted, while an unknown one is refused.
    if (h && !AnyWindow(h))
        return false;
    Ui().posted.push_back(PostedMessage{h, msg, wParam, lParam});
    return true;
}

HWND InnermostDialog() {
    Guard g(Mutex());
    return Ui().running.empty() ? nullptr : Ui().running.back();
}

void AppendDrawOp(HWND h, const DrawOp& op) {
    Guard g(Mutex());
    if (auto d = DialogOf(h))
        d->display.push_back(op);
}

// Clears dirty and erase. When an erase was pending it also empties the display list and sends
// WM_ERASEBKGND, which records the background fill again. The result is always false.
bool StartPaint(HWND h, HDC hdc) {
    bool erase;
    {
        Guard g(Mutex());
        auto d = DialogOf(h);
        if (!d)
            return false;
        erase = d->erase;
        d->dirty = d->erase = false;
        if (erase)
            d->display.clear();
    }
    if (erase)
        DeliverMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    return false;
}

int NextScriptAnswer(UINT type) {
    Guard g(Mutex());
    auto& ui = Ui();
    // Queued answers come before the script and are still handed out after the script has stopped.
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
    static const int buttons[7][3] = {{IDOK, 0, 0},
                                      {IDOK, IDCANCEL, 0},
                                      {IDABORT, IDRETRY, IDIGNORE},
                                      {IDYES, IDNO, IDCANCEL},
                                      {IDYES, IDNO, 0},
                                      {IDRETRY, IDCANCEL, 0},
                                      {IDCANCEL, 0, 0}};
    // Rows are indexed by the box type's low four bits, 0 through 6; larger values use row 6.
    const int* set = buttons[std::min<UINT>(type & 0xF, 6)];
    if (std::find(set, set + 3, step->answer) == set + 3) {
        ScriptError(InnermostDialog(), "message box of type " + Hex(type) + ": step '" +
                                           step->source + "': the box has no such button");
        return 0;
    }
    return step->answer;
}

void QueueAnswers(std::vector<int> answers) {
    Guard g(Mutex());
    Ui().queued.assign(answers.begin(), answers.end());
}
void ClearAnswerQueue() {
    Guard g(Mutex());
    Ui().queued.clear();
}

// Leaves the observer and the running dialogs as they are.
void ResetUi() {
    Guard g(Mutex());
    auto& ui = Ui();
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
    // Fails with -1 and a last error before anything is created.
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
    // A 9-point font gives MulDiv(6,9,8) = 7 by MulDiv(13,9,8) = 15 pixels per base unit.
    int baseX = t->hasFont ? MulDiv(6, points, 8) : 8;
    int baseY = t->hasFont ? MulDiv(13, points, 8) : 16;
    // The caption needs both bits of WS_CAPTION, while any framing style gives the 3-pixel frame.
    bool captioned = (t->style & WS_CAPTION) == WS_CAPTION;
    d->caption = captioned ? 20 : 0;
    d->frame = (t->style & (WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME)) ? 3 : 0;
    // Template x counts quarters of baseX and y counts eighths of baseY: x=10 with baseX 6 gives
    // 15 pixels.
    int left = kScreenX + MulDiv(t->x, baseX, 4), top = kScreenY + MulDiv(t->y, baseY, 8);
    d->rect = RECT{left, top, left + MulDiv(t->cx, baseX, 4) + 2 * d->frame,
                   top + MulDiv(t->cy, baseY, 8) + 2 * d->frame + d->caption};

    std::vector<std::shared_ptr<WindowObject>> controls;
    for (auto& it : t->items) {
        auto c = std::make_shared<WindowObject>();
        // Class lookup happens before any handle exists, so a failure here leaves nothing to clean
        // up.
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
        int x = MulDiv(it.x, baseX, 4), y = MulDiv(it.y, baseY, 8);
        c->rect = RECT{x, y, x + MulDiv(it.cx, baseX, 4), y + MulDiv(it.cy, baseY, 8)};
        controls.push_back(c);
    }
    HWND hDlg = static_cast<HWND>(AddHandle(Kind::Dialog, d));
    HWND first = nullptr;
    {
        Guard g(Mutex());
        for (auto& c : controls) {
            c->parent = hDlg;
            HWND h = static_cast<HWND>(AddHandle(Kind::Window, c));
            d->controls.push_back(h);
            // The first enabled tab stop is passed to WM_INITDIALOG as the focus candidate.
            if (!first && (c->style & WS_TABSTOP) && !(c->style & WS_DISABLED))
                first = h;
        }
        Ui().running.push_back(hDlg);
    }

    // A nonzero reply from WM_INITDIALOG accepts the focus candidate; zero leaves focus alone.
    if (DeliverMessage(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param).value_or(0)) {
        Guard g(Mutex());
        Ui().focus = first;
    }
    {
        Guard g(Mutex());
        // A dialog ended during WM_INITDIALOG is not marked for painting, so the loop returns at
        // once.
        if (!d->ended)
            d->dirty = d->erase = true;
    }
    ModalLoop(hDlg);

    DialogRecord record;
    {
        Guard g(Mutex());
        // The record is taken before WM_DESTROY, so changes the proc makes there are not recorded.
        record = Capture(*d);
    }
    CallProc(hDlg, WM_DESTROY, 0, 0);
    std::function<void(const DialogRecord&)> observer;
    {
        Guard g(Mutex());
        for (HWND h : d->controls)
            RemoveHandle(h, Kind::Window);
        RemoveHandle(hDlg, Kind::Dialog);
        auto& ui = Ui();
        std::erase(ui.running, hDlg);
        // Focus is cleared if it pointed into the removed controls.
        if (ui.focus && !AnyWindow(ui.focus))
            ui.focus = nullptr;
        ui.records.push_back(record);
        observer = ui.observer;
    }
    // The observer runs outside the lock and after the record is stored, so it may call back in.
    if (observer)
        observer(record);
    return record.result;
}

// ---- Control surface ------------------------------------------------------------------

bool SetUiScript(const std::string& script, std::string* error) {
    // Parsing happens before the lock. Any previous script, its queued answers and the stopped
    // flag are reset either way. A bad script leaves no steps at all.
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
        // A parse failure without a message still reports one.
        e = "bad script";
    }
    Guard g(Mutex());
    auto& ui = Ui();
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

std::vector<std::string> PendingUiSteps() {
    Guard g(Mutex());
    std::vector<std::string> out;
    // Lists the source text of every step not yet taken, Answer steps included, in script order.
    for (auto& s : Ui().steps)
        if (!s.used)
            out.push_back(s.source);
    return out;
}

std::vector<std::string> UiErrors() {
    Guard g(Mutex());
    return Ui().errors;
}

std::vector<DialogRecord> Dialogs() {
    Guard g(Mutex());
    return Ui().records;
}

void SetDialogObserver(std::function<void(const DialogRecord&)> fn) {
    Guard g(Mutex());
    Ui().observer = std::move(fn);
}

const ControlState* DialogRecord::Control(int id) const {
    for (auto& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::string RenderDialogText(const DialogRecord& dialog) {
    // Sized from the client rect. Frames are drawn first so that the other controls' text lies
    // over them. Bitmaps and icons follow, and recorded text last, so the program's own text wins.
    Grid grid(std::max(1, Cols(dialog.client.right)), std::max(1, Rows(dialog.client.bottom)));
    for (bool frames : {true, false})
        for (auto& c : dialog.controls)
            if (IsFrame(c) == frames)
                DrawControl(grid, c);
    for (auto& op : dialog.display)
        if (op.type == DrawOp::Type::Bitmap || op.type == DrawOp::Type::Icon)
            grid.Put(Rows(op.rect.top), Cols(op.rect.left),
                     Utf16((op.type == DrawOp::Type::Bitmap ? "<bitmap " : "<icon ") +
                           Dec(op.resourceId) + ">"));
    for (auto& op : dialog.display) {
        if (op.type != DrawOp::Type::Text)
            continue;
        auto layout = LayoutText(op.text, op.rect, op.format, FontPixelHeight(op.font));
        for (auto& line : layout.lines)
            grid.Put(Rows(line.y), Cols(line.x), line.text);
    }
    return grid.Text(dialog.title);
}

} // namespace w32s

using namespace w32s;

WIN32SIM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR name, HWND owner,
                                            DLGPROC proc, LPARAM param) {
    // A template named by string is run with id 0.
    bool ordinal = IS_INTRESOURCE(name);
    WORD id = ordinal ? WORD(reinterpret_cast<uintptr_t>(name)) : 0;
    auto call = Enter("DialogBoxParamW", {{"template", ordinal ? Dec(id) : Utf8(name)},
                                          {"owner", Ptr(owner)},
                                          {"param", Hex(uint64_t(param))}});
    if (call.failed) {
        SetLastError(call.error);
        return -1;
    }
    // Looks the template up as a dialog resource; a failed lookup returns -1 with its own error.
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
    // Only marks the dialog; the modal loop sees it at the start of its next pass. A dialog failed
    // by the script keeps IDCANCEL.
    d->ended = true;
    if (!d->failed)
        d->result = result;
    return TRUE;
}

WIN32SIM_API HWND WINAPI GetDlgItem(HWND hDlg, int id) {
    Enter("GetDlgItem", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}});
    Guard g(Mutex());
    auto d = DialogOf(hDlg);
    HWND h = d ? FindControl(*d, id) : nullptr;
    if (!h)
        SetLastError(d ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return h;
}

WIN32SIM_API int WINAPI GetDlgCtrlID(HWND hWnd) {
    Enter("GetDlgCtrlID", {{"hwnd", Ptr(hWnd)}});
    auto w = AnyWindow(hWnd);
    // Only controls have an id; top-level windows and dialogs fail.
    if (!w || !w->control) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->id;
}

// The dialog item functions send the item's messages, as on Windows, without
// journaling them again.
namespace {
HWND Item(HWND hDlg, int id) {
    Guard g(Mutex());
    auto d = DialogOf(hDlg);
    HWND h = d ? FindControl(*d, id) : nullptr;
    // Same lookup and errors as GetDlgItem, but without a call of its own being logged.
    if (!h)
        SetLastError(d ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return h;
}
} // namespace

WIN32SIM_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int id, LPCWSTR text) {
    Enter("SetDlgItemTextW", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}, {"text", Utf8(text)}});
    HWND h = Item(hDlg, id);
    if (!h)
        return FALSE;
    // Goes through the control's message handler, so a single-line edit notifies the dialog of the
    // change.
    DeliverMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

WIN32SIM_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int id, LPWSTR buf, int cap) {
    Enter("GetDlgItemTextW", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}, {"capacity", Dec(cap)}});
    HWND h = Item(hDlg, id);
    if (!h) {
        // Clears the buffer on failure, if it has room, so it reads as empty.
        if (buf && cap > 0)
            buf[0] = 0;
        return 0;
    }
    return UINT(
        DeliverMessage(h, WM_GETTEXT, WPARAM(std::max(cap, 0)), reinterpret_cast<LPARAM>(buf))
            .value_or(0));
}

WIN32SIM_API BOOL WINAPI CheckDlgButton(HWND hDlg, int id, UINT check) {
    Enter("CheckDlgButton", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}, {"check", Dec(check)}});
    HWND h = Item(hDlg, id);
    if (!h)
        return FALSE;
    DeliverMessage(h, BM_SETCHECK, check, 0);
    return TRUE;
}

WIN32SIM_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int id) {
    Enter("IsDlgButtonChecked", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}});
    HWND h = Item(hDlg, id);
    return h ? UINT(DeliverMessage(h, BM_GETCHECK, 0, 0).value_or(0)) : 0;
}

WIN32SIM_API HWND WINAPI SetFocus(HWND hWnd) {
    Enter("SetFocus", {{"hwnd", Ptr(hWnd)}});
    Guard g(Mutex());
    if (hWnd && !AnyWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only records the focus and returns the previous one. A null window is allowed and clears it.
    return std::exchange(Ui().focus, hWnd);
}

WIN32SIM_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL erase) {
    Enter("InvalidateRect", {{"hwnd", Ptr(hWnd)}, {"erase", Dec(erase)}});
    Guard g(Mutex());
    // A null window succeeds without changes.
    if (!hWnd)
        return TRUE;
    auto w = AnyWindow(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only dialogs keep paint state; a control passes the check but nothing is marked. A requested
    // erase stays pending until StartPaint.
    if (auto d = DialogOf(hWnd)) {
        d->dirty = true;
        d->erase = d->erase || erase;
    }
    return TRUE;
}

WIN32SIM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Enter("PostMessageW", {{"hwnd", Ptr(hWnd)}, {"msg", Hex(msg)}, {"wparam", Hex(wParam)}});
    // The message is queued for the modal loop; an unknown window fails at once.
    if (!PostToLoop(hWnd, msg, wParam, lParam)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
