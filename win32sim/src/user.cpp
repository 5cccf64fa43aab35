// Windows of threads and message boxes.
#include "world.h"

#include <win32sim/sim_network.h>

#include <algorithm>
#include <map>
#include <thread>

namespace w32s {
namespace {
struct WindowClass {
    std::u16string name;
    WNDPROC proc = nullptr;
};
struct WindowObject : Object {
    std::u16string className;
    std::u16string title;
    DWORD thread = 0;
    HWND parent = nullptr;
    std::string Describe() const override { return "window " + Utf8(className); }
};
struct UiState {
    std::vector<WindowClass> classes;
    std::vector<MessageBoxRecord> boxes;
    std::vector<int> answers;
    std::function<void(const MessageBoxRecord&)> observer;
    HWND active = nullptr;
};
UiState& Ui() {
    static UiState s;
    return s;
}
int DefaultAnswer(UINT type) {
    int buttons[7][3] = {{IDOK, 0, 0},         {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
                         {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},  {IDRETRY, IDCANCEL, 0},
                         {IDCANCEL, 0, 0}};
    UINT set = std::min<UINT>(type & 0xF, 6);
    UINT def = (type >> 8) & 0xF;
    int answer = def < 3 ? buttons[set][def] : 0;
    return answer ? answer : buttons[set][0];
}
} // namespace

std::vector<MessageBoxRecord> MessageBoxes() {
    Guard g(Mutex());
    return Ui().boxes;
}
void ClearMessageBoxes() {
    Guard g(Mutex());
    Ui().boxes.clear();
}
void QueueMessageBoxAnswers(std::vector<int> answers) {
    Guard g(Mutex());
    Ui().answers = std::move(answers);
}
void SetMessageBoxObserver(std::function<void(const MessageBoxRecord&)> fn) {
    Guard g(Mutex());
    Ui().observer = std::move(fn);
}
void ResetSession() {
    Guard g(Mutex());
    ClearJournal();
    ClearFaults();
    Ui().boxes.clear();
    Ui().answers.clear();
    ClearCredentialAnswers();
}

} // namespace w32s

using namespace w32s;

WIN32SIM_API DWORD WINAPI GetCurrentThreadId(void) {
    return DWORD(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7FFFFFFF) | 4;
}

WIN32SIM_API void WINAPI Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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

WIN32SIM_API BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
    Guard g(Mutex());
    auto& cls = Ui().classes;
    auto it = std::find_if(cls.begin(), cls.end(), [&](auto& c) { return IEquals(c.name, Str(name)); });
    if (it == cls.end())
        return FALSE;
    cls.erase(it);
    return TRUE;
}

WIN32SIM_API HWND WINAPI CreateWindowExW(DWORD, LPCWSTR cls, LPCWSTR title, DWORD, int, int, int,
                                         int, HWND parent, HMENU, HINSTANCE, LPVOID) {
    auto call = Enter("CreateWindowExW", {{"class", Utf8(cls)}, {"title", Utf8(title)}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    Guard g(Mutex());
    bool known = std::any_of(Ui().classes.begin(), Ui().classes.end(),
                             [&](auto& c) { return IEquals(c.name, Str(cls)); });
    if (!known) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto w = std::make_shared<WindowObject>();
    w->className = Str(cls);
    w->title = Str(title);
    w->thread = parent == HWND_MESSAGE ? 0 : GetCurrentThreadId();
    w->parent = parent;
    return static_cast<HWND>(AddHandle(Kind::Window, w));
}

WIN32SIM_API BOOL WINAPI DestroyWindow(HWND hWnd) {
    Enter("DestroyWindow", {{"hwnd", Ptr(hWnd)}});
    if (!RemoveHandle(hWnd, Kind::Window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Guard g(Mutex());
    if (Ui().active == hWnd)
        Ui().active = nullptr;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI IsWindow(HWND hWnd) {
    Enter("IsWindow", {{"hwnd", Ptr(hWnd)}});
    return hWnd && (FindHandle(hWnd, Kind::Window) || FindHandle(hWnd, Kind::Dialog)) ? TRUE
                                                                                        : FALSE;
}

// Top-level windows of the thread, oldest first, until the procedure says stop.
WIN32SIM_API BOOL WINAPI EnumThreadWindows(DWORD thread, WNDENUMPROC fn, LPARAM lParam) {
    Enter("EnumThreadWindows", {{"thread", Dec(thread)}});
    std::vector<HWND> list;
    for (auto& [h, obj] : HandlesOf(Kind::Window)) {
        auto w = std::static_pointer_cast<WindowObject>(obj);
        if (w->thread == thread && !w->parent)
            list.push_back(static_cast<HWND>(h));
    }
    for (HWND h : list)
        if (!fn(h, lParam))
            break;
    return list.empty() ? FALSE : TRUE;
}

WIN32SIM_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR buf, int cap) {
    auto call = Enter("GetClassNameW", {{"hwnd", Ptr(hWnd)}, {"capacity", Dec(cap)}});
    auto w = Handle<WindowObject>(hWnd, Kind::Window);
    if (call.failed || !w || cap <= 0) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    size_t n = std::min<size_t>(w->className.size(), size_t(cap - 1));
    std::copy_n(w->className.begin(), n, buf);
    buf[n] = 0;
    return int(n);
}

WIN32SIM_API LRESULT WINAPI DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }

WIN32SIM_API HWND WINAPI GetActiveWindow(void) {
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
    MessageBoxRecord r{owner, Str(text), Str(caption), type, 0};
    std::function<void(const MessageBoxRecord&)> observer;
    {
        Guard g(Mutex());
        auto& ui = Ui();
        if (!ui.answers.empty()) {
            r.answer = ui.answers.front();
            ui.answers.erase(ui.answers.begin());
        } else {
            r.answer = DefaultAnswer(type);
        }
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

// Window messages reach only the controls of dialogs; a plain window ignores them.
WIN32SIM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT msg, WPARAM, LPARAM) {
    Enter("SendMessageW", {{"hwnd", Ptr(hWnd)}, {"msg", Hex(msg)}});
    if (!IsWindow(hWnd))
        return LB_ERR;
    return 0;
}
