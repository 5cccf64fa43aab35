// Windows of threads, message boxes, and the window functions that plain windows,
// dialogs and controls share.
#include "dialog.h"
#include "world.h"

#include <win32sim/sim_network.h>

#include <algorithm>
#include <map>
#include <thread>

namespace w32s {
namespace {
// A class is only a name and a procedure; names are compared without regard to case.
struct WindowClass {
    std::u16string name;
    WNDPROC proc = nullptr;
};
// All of this is guarded by Mutex(). The position of a class in `classes` decides the atom
// RegisterClassW gives it, `boxes` gets every message box shown, and `active` is cleared when its
// window is destroyed.
struct UiState {
    std::vector<WindowClass> classes;
    std::vector<MessageBoxRecord> boxes;
    std::function<void(const MessageBoxRecord&)> observer;
    HWND active = nullptr;
};
UiState& Ui() {
    static UiState s;
    return s;
}
// The low nibble of the type picks the button row, with anything above 6 using row 6, and bits
// 8..11 pick the default button. MB_YESNO|MB_DEFBUTTON2 (0x104) gives row 4, index 1, so IDNO. An
// index of 3 or more, or an empty slot such as MB_OK|MB_DEFBUTTON2, falls back to the row's first
// button.
int DefaultAnswer(UINT type) {
    int buttons[7][3] = {{IDOK, 0, 0},
                         {IDOK, IDCANCEL, 0},
                         {IDABORT, IDRETRY, IDIGNORE},
                         {IDYES, IDNO, IDCANCEL},
                         {IDYES, IDNO, 0},
                         {IDRETRY, IDCANCEL, 0},
                         {IDCANCEL, 0, 0}};
    UINT set = std::min<UINT>(type & 0xF, 6);
    UINT def = (type >> 8) & 0xF;
    int answer = def < 3 ? buttons[set][def] : 0;
    return answer ? answer : buttons[set][0];
}
} // namespace

bool IsClassRegistered(const std::u16string& name) {
    Guard g(Mutex());
    return std::any_of(Ui().classes.begin(), Ui().classes.end(),
                       [&](auto& c) { return IEquals(c.name, name); });
}

// Returns a copy taken under the lock, so the caller can iterate while other threads add boxes.
std::vector<MessageBoxRecord> MessageBoxes() {
    Guard g(Mutex());
    return Ui().boxes;
}
void ClearMessageBoxes() {
    Guard g(Mutex());
    Ui().boxes.clear();
}
void QueueMessageBoxAnswers(std::vector<int> answers) {
    QueueAnswers(std::move(answers));
}
// MessageBoxW copies the observer under the lock and calls it only after releasing the lock.
void SetMessageBoxObserver(std::function<void(const MessageBoxRecord&)> fn) {
    Guard g(Mutex());
    Ui().observer = std::move(fn);
}
void ResetSession() {
    Guard g(Mutex());
    ClearJournal();
    ClearFaults();
    Ui().boxes.clear();
    ResetUi();
    ResetClipboard();
    ClearCredentialAnswers();
}

} // namespace w32s

using namespace w32s;

// The thread's hash is masked to 31 bits and OR-ed with 4, so the id is never 0. CreateWindowExW
// gives message-only windows thread 0, which therefore never matches any thread here.
WIN32SIM_API DWORD WINAPI GetCurrentThreadId(void) {
    return DWORD(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7FFFFFFF) | 4;
}

WIN32SIM_API void WINAPI Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A duplicate name, compared without regard to case, fails with ERROR_CLASS_ALREADY_EXISTS. The
// atom is 0xC000 plus the new class count, so the first class gets 0xC001. Only the name and
// procedure of the WNDCLASSW are kept.
WIN32SIM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    auto call = Enter("RegisterClassW", {{"class", Utf8(wc ? wc->lpszClassName : nullptr)}});
    if (call.failed || !wc || !wc->lpszClassName) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return 0;
    }
    Guard g(Mutex());
    for (auto& c : Ui().classes)
        if (IEquals(c.name, wc->lpszClassName)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    Ui().classes.push_back({wc->lpszClassName, wc->lpfnWndProc});
    return ATOM(0xC000 + Ui().classes.size());
}

// Not journalled, and the instance is ignored; an unknown name returns FALSE without setting the
// last error.
WIN32SIM_API BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
    Guard g(Mutex());
    auto& cls = Ui().classes;
    auto it =
        std::find_if(cls.begin(), cls.end(), [&](auto& c) { return IEquals(c.name, Str(name)); });
    if (it == cls.end())
        return FALSE;
    cls.erase(it);
    return TRUE;
}

namespace {
// Gives null both for an unknown class and for one registered with a null procedure.
WNDPROC ClassProc(const std::u16string& name) {
    Guard g(Mutex());
    for (auto& c : Ui().classes)
        if (IEquals(c.name, name))
            return c.proc;
    return nullptr;
}

// The window and every window below it, parents before their children.
void CollectTree(HWND h, std::vector<HWND>* out) {
    out->push_back(h);
    std::vector<HWND> children;
    // Every window handle is scanned at each level, so the caller must hold Mutex() for the whole
    // walk, as DestroyWindow does.
    for (auto& [child, obj] : HandlesOf(Kind::Window))
        if (auto w = std::dynamic_pointer_cast<WindowObject>(obj); w && w->parent == h)
            children.push_back(static_cast<HWND>(child));
    for (HWND c : children)
        CollectTree(c, out);
}
} // namespace

// A registered class gets WM_CREATE (with the creation parameter) and a first WM_SIZE; a
// system control class (a child window only) is made as that control, its id from hMenu.
WIN32SIM_API HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR cls, LPCWSTR title, DWORD style,
                                         int x, int y, int width, int height, HWND parent,
                                         HMENU menu, HINSTANCE instance, LPVOID param) {
    auto call = Enter("CreateWindowExW", {{"class", Utf8(cls)},
                                          {"title", Utf8(title)},
                                          {"style", Hex(style)},
                                          {"parent", Ptr(parent)}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    bool child = style & WS_CHILD;
    // A child needs a real parent; HWND_MESSAGE as the parent of a WS_CHILD window fails the same
    // way as no parent.
    if (child && (!parent || parent == HWND_MESSAGE)) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    if (parent && parent != HWND_MESSAGE && !AnyWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::u16string name = Str(cls);
    std::u16string canonical;
    ControlKind kind;
    // Control classes are recognised only for child windows; a top-level window using such a name
    // must have been registered like any other class.
    bool system = child && SystemControlClass(name, &canonical, &kind);
    WNDPROC proc = system ? nullptr : ClassProc(name);
    if (!system && !IsClassRegistered(name)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // A list view gets its own object from NewListView; every other window gets a plain
    // WindowObject.
    auto w =
        system && kind == ControlKind::ListView ? NewListView() : std::make_shared<WindowObject>();
    w->className = system ? canonical : name;
    w->text = Str(title);
    w->style = style;
    w->exStyle = exStyle;
    // Message-only windows get thread 0, so EnumThreadWindows never lists them.
    w->thread = parent == HWND_MESSAGE ? 0 : GetCurrentThreadId();
    w->parent = parent;
    // CW_USEDEFAULT in width zeroes both width and height, and in x zeroes both x and y. So
    // (CW_USEDEFAULT, 0, CW_USEDEFAULT, 0) gives the rect {0,0,0,0}.
    if (width == CW_USEDEFAULT)
        width = height = 0;
    if (x == CW_USEDEFAULT)
        x = y = 0;
    w->rect = RECT{x, y, x + width, y + height};
    w->proc = proc;
    if (system) {
        w->control = true;
        w->kind = kind;
        // A control's id is the hMenu value truncated to int.
        w->id = int(reinterpret_cast<intptr_t>(menu));
    }
    HWND h = static_cast<HWND>(AddHandle(Kind::Window, w));
    // System controls have no procedure, so only registered classes get WM_CREATE and WM_SIZE.
    if (proc) {
        CREATESTRUCTW cs{param, instance, menu,        parent, height, width,
                         x,     y,        LONG(style), title,  cls,    exStyle};
        // A WM_CREATE result of -1 destroys the window, which also sends WM_DESTROY, and returns
        // null without setting a last error.
        if (proc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
            DestroyWindow(h);
            return nullptr;
        }
        // The procedure may have destroyed the window during WM_CREATE, so WM_SIZE is sent only if
        // the window still exists.
        if (AnyWindow(h))
            proc(h, WM_SIZE, SIZE_RESTORED, MAKELONG(width, height));
    }
    return h;
}

// Destroys the window and its children: WM_DESTROY to the window, then to its children.
WIN32SIM_API BOOL WINAPI DestroyWindow(HWND hWnd) {
    Enter("DestroyWindow", {{"hwnd", Ptr(hWnd)}});
    auto top = Handle<WindowObject>(hWnd, Kind::Window);
    if (!top) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The tree is collected under the lock, but the procedures are called without it so they can
    // call back in. Every window gets WM_DESTROY before any handle is removed, so children are
    // still valid while their parent handles it.
    std::vector<HWND> tree;
    {
        Guard g(Mutex());
        CollectTree(hWnd, &tree);
    }
    for (HWND h : tree) {
        auto w = Handle<WindowObject>(h, Kind::Window);
        if (w && w->proc)
            w->proc(h, WM_DESTROY, 0, 0);
    }
    Guard g(Mutex());
    // Each handle is looked up again because a WM_DESTROY handler may already have destroyed some
    // of the windows. Surviving windows leave their dialog's control list, release their list-view
    // data and stop being the active window.
    for (HWND h : tree) {
        auto w = Handle<WindowObject>(h, Kind::Window);
        if (!w)
            continue;
        if (w->control)
            if (auto d = DialogOf(w->parent))
                std::erase(d->controls, h);
        ReleaseListView(*w);
        RemoveHandle(h, Kind::Window);
        if (Ui().active == h)
            Ui().active = nullptr;
    }
    return TRUE;
}

// Only GWLP_USERDATA and GWLP_ID are supported. The old value is returned, and the last error is
// set to 0 so that an old value of 0 can be told apart from a failure. GWLP_ID values are
// truncated to int.
WIN32SIM_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) {
    Enter("SetWindowLongPtrW", {{"hwnd", Ptr(hWnd)}, {"index", Dec(index)}});
    Guard g(Mutex());
    auto w = AnyWindow(hWnd);
    if (!w || (index != GWLP_USERDATA && index != GWLP_ID)) {
        SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    SetLastError(0);
    if (index == GWLP_ID)
        return std::exchange(w->id, int(value));
    return std::exchange(w->userData, value);
}

WIN32SIM_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int index) {
    Guard g(Mutex());
    auto w = AnyWindow(hWnd);
    if (!w || (index != GWLP_USERDATA && index != GWLP_ID)) {
        SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return index == GWLP_ID ? w->id : w->userData;
}

// The system's icons are shared: one fixed handle each, never destroyed.
WIN32SIM_API HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
    bool ordinal = IS_INTRESOURCE(name);
    WORD id = ordinal ? WORD(reinterpret_cast<uintptr_t>(name)) : 0;
    Enter("LoadIconW", {{"name", ordinal ? Dec(id) : Utf8(name)}});
    // With no instance, only ordinals 32512..32518 load, each as a fixed handle of 0x7FFF0000 plus
    // the id. For example, 32512 gives 0x7FFF7F00. Any other instance goes through LoadImageW as a
    // shared icon of default size.
    if (!instance) {
        if (!ordinal || id < 32512 || id > 32518) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<HICON>(uintptr_t(0x7FFF0000) + id);
    }
    return static_cast<HICON>(
        LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

WIN32SIM_API BOOL WINAPI IsWindow(HWND hWnd) {
    Enter("IsWindow", {{"hwnd", Ptr(hWnd)}});
    return AnyWindow(hWnd) ? TRUE : FALSE;
}

// Gives whether the window was visible before.
WIN32SIM_API BOOL WINAPI ShowWindow(HWND hWnd, int show) {
    Enter("ShowWindow", {{"hwnd", Ptr(hWnd)}, {"show", Dec(show)}});
    Guard g(Mutex());
    auto w = AnyWindow(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    // Every show value other than SW_HIDE, SW_MINIMIZE included, sets WS_VISIBLE.
    if (show == SW_HIDE)
        w->style &= ~DWORD(WS_VISIBLE);
    else
        w->style |= WS_VISIBLE;
    return was;
}

// Top-level windows of the thread, oldest first, until the procedure says stop.
WIN32SIM_API BOOL WINAPI EnumThreadWindows(DWORD thread, WNDENUMPROC fn, LPARAM lParam) {
    Enter("EnumThreadWindows", {{"thread", Dec(thread)}});
    // The windows are listed before any callback runs, so callbacks may create or destroy windows
    // without disturbing the walk. Only windows with a null parent count.
    std::vector<HWND> list;
    for (auto& [h, obj] : HandlesOf(Kind::Window)) {
        auto w = std::dynamic_pointer_cast<WindowObject>(obj);
        if (w && w->thread == thread && !w->parent)
            list.push_back(static_cast<HWND>(h));
    }
    for (HWND h : list)
        if (!fn(h, lParam))
            break;
    // FALSE means the thread had no top-level windows; a callback that stops early still yields
    // TRUE.
    return list.empty() ? FALSE : TRUE;
}

WIN32SIM_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR buf, int cap) {
    auto call = Enter("GetClassNameW", {{"hwnd", Ptr(hWnd)}, {"capacity", Dec(cap)}});
    auto w = AnyWindow(hWnd);
    if (call.failed || !w || cap <= 0) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The copy is truncated to cap-1 and always terminated. Class "Edit" with cap 3 gives "Ed" and
    // returns 2.
    size_t n = std::min<size_t>(w->className.size(), size_t(cap - 1));
    std::copy_n(w->className.begin(), n, buf);
    buf[n] = 0;
    return int(n);
}

// Every message gets 0; nothing is handled by default.
WIN32SIM_API LRESULT WINAPI DefWindowProcW(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

WIN32SIM_API HWND WINAPI GetActiveWindow(void) {
    Enter("GetActiveWindow");
    // An open dialog takes precedence over the recorded active window.
    if (HWND dialog = InnermostDialog())
        return dialog;
    Guard g(Mutex());
    return Ui().active;
}

WIN32SIM_API int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    auto call = Enter("MessageBoxW", {{"owner", Ptr(owner)},
                                      {"text", Utf8(text)},
                                      {"caption", Utf8(caption)},
                                      {"type", Hex(type)}});
    if (call.failed) {
        SetLastError(call.error);
        return 0;
    }
    // An answer of 0 from the script means none was queued, and DefaultAnswer is used. For
    // example, MB_YESNOCANCEL|MB_DEFBUTTON3 (0x203) gives IDCANCEL.
    MessageBoxRecord r{owner, Str(text), Str(caption), type, NextScriptAnswer(type)};
    if (!r.answer)
        r.answer = DefaultAnswer(type);
    // The observer is copied under the lock and called after release, so it runs without the lock
    // held.
    std::function<void(const MessageBoxRecord&)> observer;
    {
        Guard g(Mutex());
        auto& ui = Ui();
        ui.boxes.push_back(r);
        observer = ui.observer;
    }
    if (observer)
        observer(r);
    return r.answer;
}

WIN32SIM_API BOOL WINAPI MessageBeep(UINT type) {
    Enter("MessageBeep", {{"type", Hex(type)}});
    return TRUE;
}

// Messages reach dialogs (their procedure, then the default handling) and controls; a
// plain window ignores them.
WIN32SIM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Enter("SendMessageW", {{"hwnd", Ptr(hWnd)}, {"msg", Hex(msg)}, {"wparam", Hex(wParam)}});
    if (!AnyWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A message that DeliverMessage does not handle, which yields nullopt, returns 0.
    return DeliverMessage(hWnd, msg, wParam, lParam).value_or(0);
}

WIN32SIM_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR text) {
    Enter("SetWindowTextW", {{"hwnd", Ptr(hWnd)}, {"text", Utf8(text)}});
    auto w = AnyWindow(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // When something handles WM_SETTEXT, the stored text is left alone; otherwise it is set
    // directly.
    if (!DeliverMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))) {
        Guard g(Mutex());
        w->text = Str(text);
    }
    return TRUE;
}

WIN32SIM_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR buf, int cap) {
    Enter("GetWindowTextW", {{"hwnd", Ptr(hWnd)}, {"capacity", Dec(cap)}});
    auto w = AnyWindow(hWnd);
    // When the buffer is usable, it is terminated even on failure, so callers never read stale
    // text.
    if (!w || !buf || cap <= 0) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        if (buf && cap > 0)
            buf[0] = 0;
        return 0;
    }
    // A handled WM_GETTEXT result is returned as it is; otherwise the stored text is copied,
    // truncated to cap-1 and terminated.
    if (auto n = DeliverMessage(hWnd, WM_GETTEXT, WPARAM(cap), reinterpret_cast<LPARAM>(buf)))
        return int(*n);
    Guard g(Mutex());
    size_t n = std::min<size_t>(w->text.size(), size_t(cap - 1));
    std::copy_n(w->text.begin(), n, buf);
    buf[n] = 0;
    return int(n);
}

WIN32SIM_API int WINAPI GetWindowTextLengthW(HWND hWnd) {
    Enter("GetWindowTextLengthW", {{"hwnd", Ptr(hWnd)}});
    auto w = AnyWindow(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A handled WM_GETTEXTLENGTH wins; otherwise the stored text's length is returned, without a
    // terminator.
    if (auto n = DeliverMessage(hWnd, WM_GETTEXTLENGTH, 0, 0))
        return int(*n);
    Guard g(Mutex());
    return int(w->text.size());
}

namespace {
// The window's rectangle on the screen (controls are kept in their dialog's client area).
RECT ScreenRect(const WindowObject& w) {
    // The caller must hold Mutex(). A WS_CHILD window that is not a control is offset by its
    // parent's screen rectangle, recursively. A child at (10,20) of a parent at (100,50) ends up
    // at (110,70).
    RECT r = w.rect;
    if (auto d = w.control ? DialogOf(w.parent) : nullptr) {
        POINT o = d->Origin();
        r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    } else if (auto p = (w.style & WS_CHILD) ? AnyWindow(w.parent) : nullptr) {
        RECT pr = ScreenRect(*p);
        r = RECT{r.left + pr.left, r.top + pr.top, r.right + pr.left, r.bottom + pr.top};
    }
    return r;
}

bool PlaceLocked(WindowObject& wo, HWND hWnd, int x, int y, int cx, int cy, bool move, bool size,
                 bool repaint);

// Moves and sizes a window; a dialog whose window is repainted gets a full paint, and
// any other window a new size as WM_SIZE.
BOOL Place(HWND hWnd, int x, int y, int cx, int cy, bool move, bool size, bool repaint) {
    // The rectangle is changed under the lock, and WM_SIZE is delivered after release, only when
    // the width or height actually changed and the window is not a dialog.
    int width, height;
    {
        Guard g(Mutex());
        auto w = AnyWindow(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        RECT was = w->rect;
        if (!PlaceLocked(*w, hWnd, x, y, cx, cy, move, size, repaint))
            return TRUE;
        width = w->rect.right - w->rect.left;
        height = w->rect.bottom - w->rect.top;
        // A pure move, or a resize to the same size, sends no WM_SIZE.
        if (width == was.right - was.left && height == was.bottom - was.top)
            return TRUE;
    }
    // A new size reaches the window as WM_SIZE, as DefWindowProc sends it.
    if (!DialogOf(hWnd))
        DeliverMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELONG(width, height));
    return TRUE;
}

// A move keeps the size, and a resize keeps the top-left corner; when both are asked, the resize
// starts from the new corner. {0,0,100,50} moved to (10,20) and sized 200x80 becomes
// {10,20,210,100}.
bool PlaceLocked(WindowObject& wo, HWND hWnd, int x, int y, int cx, int cy, bool move, bool size,
                 bool repaint) {
    auto* w = &wo;
    RECT& r = w->rect;
    if (move)
        r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    if (size)
        r = RECT{r.left, r.top, r.left + cx, r.top + cy};
    // A dialog is marked for a full repaint, with erase, only when `repaint` is set.
    if (auto d = DialogOf(hWnd); d && repaint) {
        d->dirty = true;
        d->erase = true;
    }
    return true;
}
} // namespace

WIN32SIM_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT rect) {
    Enter("GetWindowRect", {{"hwnd", Ptr(hWnd)}});
    Guard g(Mutex());
    auto w = AnyWindow(hWnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = ScreenRect(*w);
    return TRUE;
}

// Dialogs report their own client area; other windows get their full size with the origin at 0,0.
WIN32SIM_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT rect) {
    Enter("GetClientRect", {{"hwnd", Ptr(hWnd)}});
    Guard g(Mutex());
    auto w = AnyWindow(hWnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (auto d = DialogOf(hWnd))
        *rect = d->Client();
    else
        *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

WIN32SIM_API BOOL WINAPI MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
    Enter("MoveWindow", {{"hwnd", Ptr(hWnd)},
                         {"x", Dec(x)},
                         {"y", Dec(y)},
                         {"width", Dec(width)},
                         {"height", Dec(height)},
                         {"repaint", Dec(repaint)}});
    return Place(hWnd, x, y, width, height, true, true, repaint);
}

WIN32SIM_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    Enter("SetWindowPos", {{"hwnd", Ptr(hWnd)},
                           {"x", Dec(x)},
                           {"y", Dec(y)},
                           {"width", Dec(cx)},
                           {"height", Dec(cy)},
                           {"flags", Hex(flags)}});
    // The insert-after window is ignored. A repaint needs sizing and no SWP_NOREDRAW, so a move
    // with SWP_NOSIZE never repaints.
    return Place(hWnd, x, y, cx, cy, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE),
                 !(flags & SWP_NOREDRAW) && !(flags & SWP_NOSIZE));
}

// A control's parent is its dialog; a dialog's, its owner.
WIN32SIM_API HWND WINAPI GetParent(HWND hWnd) {
    Enter("GetParent", {{"hwnd", Ptr(hWnd)}});
    Guard g(Mutex());
    auto w = AnyWindow(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A message-only window reports no parent.
    return w->parent == HWND_MESSAGE ? nullptr : w->parent;
}
