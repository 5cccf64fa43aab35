// The state of dialogs and their controls: what their messages do to it, and the dialog
// item functions over those messages.
#include "dialog_internal.h"

#include <algorithm>

namespace w32s {
// Keeps the state behind dialogs and their controls and answers the messages sent to them.
// DeliverMessage routes each message: dialogs go to DialogMessage, list views to the list view
// code, other controls to ControlMessage, and plain windows to their registered class procedure.
// Each handler reads or changes the window object under the shared mutex, and releases it before
// calling a dialog procedure or sending a follow-up message such as EN_CHANGE or the IDCANCEL
// click, so those callbacks may take the lock themselves. InvalidateRect sets a dialog's dirty and
// erase flags, and StartPaint consumes them. ScaleUnits multiplies in 64 bits and rounds half away
// from zero: 3*3/2 gives 5, -3*3/2 gives -5.
int ScaleUnits(int v, int mul, int div) {
    long long p = static_cast<long long>(v) * mul;
    return int((p >= 0 ? p + div / 2 : p - div / 2) / div);
}

// The procedure is copied out under the lock and called after it is released. A handle that is not
// a dialog yields 0, which callers read as unhandled.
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

// Searches in the order of the dialog's controls, skipping handles that are no longer windows, so
// with duplicate ids the earlier control wins.
HWND FindControl(const DialogObject& d, int id) {
    for (HWND h : d.controls)
        if (auto c = AnyWindow(h); c && c->id == id)
            return h;
    return nullptr;
}

// The first BS_DEFPUSHBUTTON button's id, or 0 when there is none; DM_GETDEFID then reports no
// default.
int DefaultButton(const DialogObject& d) {
    for (HWND h : d.controls)
        if (auto c = AnyWindow(h);
            c && c->kind == ControlKind::Button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return c->id;
    return 0;
}

// For push buttons and non-buttons this is false, so BM_GETCHECK answers 0 and BM_SETCHECK changes
// nothing.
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

namespace {
// Adds 32 to ASCII capitals and to Latin-1 capitals U+00C0 to U+00DE, skipping the multiplication
// sign U+00D7; every other character compares unchanged.
char16_t Fold(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 32);
    return c;
}
// A strict weak ordering, as upper_bound in LB_ADDSTRING requires.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

} // namespace

// Truncates to cap-1 characters and always terminates: "Hello" with cap 3 writes "He" and returns
// 2. A null buffer or zero cap writes nothing and returns 0.
LRESULT CopyText(const std::u16string& s, WPARAM cap, LPARAM buf) {
    auto* out = reinterpret_cast<WCHAR*>(buf);
    if (!out || cap == 0)
        return 0;
    size_t n = std::min<size_t>(s.size(), cap - 1);
    std::copy_n(s.begin(), n, out);
    out[n] = 0;
    return LRESULT(n);
}

std::optional<LRESULT> ControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The EN_CHANGE notification is only recorded while the lock is held and is sent after the
    // block ends.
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
            // upper_bound puts a new string after any items equal to it ignoring case, so equal
            // items keep their insertion order. Adding "banana" to {"apple","Cherry"} inserts at 1
            // and returns 1; an unsorted list appends and returns the old count.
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
            // wParam is read as int, so very large values become negative and are rejected like
            // -1.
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
            // -1 clears the selection but still reports LB_ERR; an index past the end leaves the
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
        // Unhandled messages still give a value rather than nullopt, so DeliverMessage's caller
        // sees them as answered by the control.
        default:
            return 0;
        }
    }
    // The edit's handle travels in lParam. A parent that is no dialog gets the notification
    // through its class procedure, if it has one.
    if (notifyDialog)
        DeliverMessage(notifyDialog, WM_COMMAND, notify, reinterpret_cast<LPARAM>(h));
    return result;
}

std::optional<LRESULT> DialogMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The dialog procedure runs first, and a nonzero result marks the message as handled, so the
    // default behaviour below is skipped.
    INT_PTR r = CallProc(h, msg, wParam, lParam);
    switch (msg) {
    case WM_SETTEXT:
        if (!r) {
            Guard g(Mutex());
            if (auto d = DialogOf(h))
                d->text = Str(reinterpret_cast<const WCHAR*>(lParam));
        }
        // TRUE whether the procedure or the default stored the caption.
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
        // With default button id 1 the answer has 1 in its low word and DC_HASDEFID in its high
        // word.
        return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case WM_CLOSE:
        // An unhandled close becomes a BN_CLICKED of IDCANCEL carrying the Cancel control's
        // handle, or null when the dialog has none; whether the dialog ends is left to its
        // procedure.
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
        if (!r) {
            // The rect is filled in under the lock, but AppendDrawOp takes the lock itself, so it
            // is called after the block. If the dialog is gone the op is dropped.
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
        bool dirty;
        {
            Guard g(Mutex());
            auto d = DialogOf(h);
            dirty = d && d->dirty;
            if (d && r)
                d->dirty = false; // painted without BeginPaint: taken as validated
        }
        // A default paint happens only when the procedure left WM_PAINT unhandled and a paint is
        // pending.
        if (!r && dirty)
            PaintByDefault(h);
        return 0;
    }
    default:
        return r;
    }
}

std::string WindowObject::Describe() const {
    return control ? "control " + Dec(id) + " " + Utf8(className) : "window " + Utf8(className);
}
std::string DialogObject::Describe() const {
    return "dialog " + Dec(templateId) + " " + Utf8(text);
}
// A 200x150 rect with frame 3 and caption 20 gives {0,0,194,124}; each size is clamped at 0.
RECT DialogObject::Client() const {
    return RECT{0, 0, std::max(0, int(rect.right - rect.left) - 2 * frame),
                std::max(0, int(rect.bottom - rect.top) - 2 * frame - caption)};
}
// A rect whose top left is (100,50), with frame 3 and caption 20, puts the client origin at
// (103,73).
POINT DialogObject::Origin() const {
    return POINT{rect.left + frame, rect.top + frame + caption};
}

std::shared_ptr<DialogObject> DialogOf(HWND h) {
    return Handle<DialogObject>(h, Kind::Dialog);
}
std::shared_ptr<WindowObject> AnyWindow(HWND h) {
    if (!h)
        return nullptr;
    if (auto w = Handle<WindowObject>(h, Kind::Window))
        return w;
    return DialogOf(h);
}

// Dialogs are tested first because they are WindowObjects as well, and list views before other
// controls. A plain window without a procedure yields nullopt.
std::optional<LRESULT> DeliverMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (DialogOf(h))
        return DialogMessage(h, msg, wParam, lParam);
    auto w = AnyWindow(h);
    if (w && w->kind == ControlKind::ListView)
        return ListViewMessage(h, msg, wParam, lParam);
    if (w && w->control)
        return ControlMessage(h, msg, wParam, lParam);
    WNDPROC proc = nullptr;
    {
        Guard g(Mutex());
        if (w)
            proc = w->proc;
    }
    if (proc)
        return proc(h, msg, wParam, lParam);
    return std::nullopt;
}

void AppendDrawOp(HWND h, const DrawOp& op) {
    Guard g(Mutex());
    if (auto d = DialogOf(h))
        d->display.push_back(op);
}

// Clears dirty and erase together. The display list is emptied only when erasing, so a paint
// without erase adds to the earlier ops. WM_ERASEBKGND is sent after the lock is released. The
// result is false in every case.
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

} // namespace w32s

using namespace w32s;

// Any parent's child window with the id, a dialog's or another window's.
WIN32SIM_API HWND WINAPI GetDlgItem(HWND hDlg, int id) {
    // A dialog searches its control list; any other window searches all window handles for a
    // control child with that parent and id, taking the first found. The error code tells a valid
    // window missing the id from an invalid handle.
    Enter("GetDlgItem", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}});
    Guard g(Mutex());
    auto d = DialogOf(hDlg);
    HWND h = d ? FindControl(*d, id) : nullptr;
    if (!d && AnyWindow(hDlg))
        for (auto& [child, obj] : HandlesOf(Kind::Window))
            if (auto w = std::dynamic_pointer_cast<WindowObject>(obj);
                w && w->parent == hDlg && w->control && w->id == id) {
                h = static_cast<HWND>(child);
                break;
            }
    if (!h)
        SetLastError(AnyWindow(hDlg) ? ERROR_CONTROL_ID_NOT_FOUND : ERROR_INVALID_WINDOW_HANDLE);
    return h;
}

WIN32SIM_API int WINAPI GetDlgCtrlID(HWND hWnd) {
    // Dialogs and plain windows are not controls, so they give 0 with ERROR_INVALID_WINDOW_HANDLE.
    Enter("GetDlgCtrlID", {{"hwnd", Ptr(hWnd)}});
    auto w = AnyWindow(hWnd);
    if (!w || !w->control) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->id;
}

// The dialog item functions send the item's messages, as on Windows, without
// journaling them again.
namespace {
// Unlike GetDlgItem this finds controls of dialogs only. It returns with the lock released, so
// callers can deliver messages.
HWND Item(HWND hDlg, int id) {
    Guard g(Mutex());
    auto d = DialogOf(hDlg);
    HWND h = d ? FindControl(*d, id) : nullptr;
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
    // TRUE whatever the control does with the text.
    DeliverMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    return TRUE;
}

WIN32SIM_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int id, LPWSTR buf, int cap) {
    Enter("GetDlgItemTextW", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}, {"capacity", Dec(cap)}});
    HWND h = Item(hDlg, id);
    if (!h) {
        // On failure the caller's buffer still comes back terminated and empty.
        if (buf && cap > 0)
            buf[0] = 0;
        return 0;
    }
    // A negative cap is clamped to 0, so CopyText writes nothing; a window that answers nothing
    // gives 0.
    return UINT(
        DeliverMessage(h, WM_GETTEXT, WPARAM(std::max(cap, 0)), reinterpret_cast<LPARAM>(buf))
            .value_or(0));
}

WIN32SIM_API BOOL WINAPI CheckDlgButton(HWND hDlg, int id, UINT check) {
    Enter("CheckDlgButton", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}, {"check", Dec(check)}});
    HWND h = Item(hDlg, id);
    if (!h)
        return FALSE;
    // TRUE even for a button that is not checkable, whose check is left unchanged.
    DeliverMessage(h, BM_SETCHECK, check, 0);
    return TRUE;
}

WIN32SIM_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int id) {
    Enter("IsDlgButtonChecked", {{"hwnd", Ptr(hDlg)}, {"id", Dec(id)}});
    HWND h = Item(hDlg, id);
    return h ? UINT(DeliverMessage(h, BM_GETCHECK, 0, 0).value_or(0)) : 0;
}

WIN32SIM_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT*, BOOL erase) {
    Enter("InvalidateRect", {{"hwnd", Ptr(hWnd)}, {"erase", Dec(erase)}});
    Guard g(Mutex());
    // A null window is accepted and marks nothing.
    if (!hWnd)
        return TRUE;
    auto w = AnyWindow(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only dialogs track painting. The erase request persists across calls until StartPaint
    // consumes it.
    if (auto d = DialogOf(hWnd)) {
        d->dirty = true;
        d->erase = d->erase || erase;
    }
    return TRUE;
}
