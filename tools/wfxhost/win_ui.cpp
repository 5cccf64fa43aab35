// The plugin runs real modal dialogs on the host's thread, so the host acts from inside
// their message loops: a CBT hook sees each dialog and message box come and go, and a
// thread timer, whose messages come only when nothing else is waiting (the window is
// painted and idle), takes the next step.
#include <uiscript/ui_script.h>
#include "win_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace wfxhost::winui {
namespace {

// ---- The script ---------------------------------------------------------------------

using Verb = uiscript::Verb;

// A step of the script, with the text in the wide form the dialogs take.
struct Step {
    Verb verb = Verb::Click;
    int id = 0;
    WString text;
    int index = 0;
    int answer = 0;
    bool enter = false;
    std::string source;
    // Set by NextStep, so each step is taken once, in script order within its kind.
    bool used = false;
};

// ---- What the host saw ----------------------------------------------------------------

struct ControlRecord {
    int id;
    WString className;
    WString text;
    int kind; // 0 text, 1 check box, 2 list
    bool checked;
    std::vector<WString> items;
    // -1 when the control is not a list box or nothing is selected, because LB_GETCURSEL returns
    // LB_ERR then.
    int selection;
};

struct DialogRecord {
    // Stays -1 when the template is named by a string rather than a number.
    int templateId = -1;
    WString title;
    // The value DialogBoxParamW returned, replaced by IDCANCEL when a step of the dialog failed.
    INT_PTR result = 0;
    std::vector<ControlRecord> controls;
    std::vector<std::string> errors;
};

// A DialogBoxParamW call of the module that has not returned yet.
struct RunningDialog {
    // Null until the CBT hook sees the dialog's window being created.
    HWND hwnd = nullptr;
    DialogRecord record;
    // Set by ScriptError; it makes WatchedDialogBoxParam return IDCANCEL.
    bool failed = false;
};

// A dialog or message box on the screen, innermost last.
struct OpenWindow {
    HWND hwnd;
    // box is true for a message box. answered is set once an answer has been posted, so Tick does
    // not answer the same box twice.
    bool box;
    bool answered;
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // top-down, 0x00RRGGBB
};

using DialogBoxParamFn = INT_PTR(WINAPI*)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);

// Shared by the hook, the timer and the DialogBoxParamW wrapper, all of which run on the host's
// thread.
struct State {
    HHOOK hook = nullptr;
    UINT_PTR timer = 0;
    std::vector<Step> steps;
    bool stopped = false; // by an error: nothing more is taken from the script
    // One entry per nested DialogBoxParamW call, the innermost last.
    std::vector<std::unique_ptr<RunningDialog>> running;
    // An entry is pushed when the hook sees the window created and erased when it sees the window
    // destroyed.
    std::vector<OpenWindow> open;
    // Finished dialogs in the order their calls returned, so an inner dialog comes before its
    // outer one.
    std::vector<DialogRecord> records;
    HWND stepping = nullptr; // the dialog whose step is being done
    // Set by the first WatchDialogs; once it is non-null, SetScript does not patch the module
    // again.
    DialogBoxParamFn realDialogBoxParam = nullptr;
    std::string screenshotPath;
    // Holds only the first capture; later closings do not replace it.
    std::unique_ptr<Screenshot> screenshot;
};
State g;

WString ClassOf(HWND h) {
    WCHAR cls[64] = {};
    GetClassNameW(h, cls, 64);
    return cls;
}

// ASCII-only, case-insensitive, and the lengths must match: "BUTTON" equals "Button", but other
// characters are compared exactly.
bool SameText(const WString& a, const WCHAR* b) {
    return a.size() == std::char_traits<WCHAR>::length(b) &&
           std::equal(a.begin(), a.end(), b, [](WCHAR x, WCHAR y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The buffer has one extra unit for the terminator; a negative length is treated as 0 and gives an
// empty string.
WString TextOf(HWND h) {
    int n = GetWindowTextLengthW(h);
    std::vector<WCHAR> buffer(size_t(std::max(n, 0)) + 1);
    GetWindowTextW(h, buffer.data(), int(buffer.size()));
    return buffer.data();
}

// True for Button controls of the check-box and radio-button types; push buttons and group boxes
// do not count.
bool IsCheckBox(HWND h) {
    if (!SameText(ClassOf(h), W("Button")))
        return false;
    switch (GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK) {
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

RunningDialog* RunningOf(HWND h) {
    for (auto& r : g.running)
        if (r->hwnd == h)
            return r.get();
    return nullptr;
}

// Skips dialogs whose window has not been created yet. Returns null when none has a window, in
// which case ScriptError writes to standard error instead.
RunningDialog* Innermost() {
    for (auto it = g.running.rbegin(); it != g.running.rend(); ++it)
        if ((*it)->hwnd)
            return it->get();
    return nullptr;
}

// Called from the destroy hook while the child controls still exist, so the record holds the
// dialog as it stood when it closed.
void Snapshot(HWND hDlg, DialogRecord* record) {
    record->title = TextOf(hDlg);
    record->controls.clear();
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        // Controls with id 0, -1 or 0xFFFF are not recorded.
        if (id == -1 || id == 0xFFFF || id == 0)
            continue;
        ControlRecord r{id, ClassOf(c), {}, 0, false, {}, -1};
        if (SameText(r.className, W("ListBox"))) {
            r.kind = 2;
            LRESULT n = SendMessageW(c, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < n; ++i) {
                LRESULT len = SendMessageW(c, LB_GETTEXTLEN, WPARAM(i), 0);
                // One extra unit for the terminator; LB_ERR, which is negative, gives an empty
                // item.
                std::vector<WCHAR> item(size_t(std::max<LRESULT>(len, 0)) + 1);
                SendMessageW(c, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
                r.items.push_back(item.data());
            }
            r.selection = int(SendMessageW(c, LB_GETCURSEL, 0, 0));
        } else if (IsCheckBox(c)) {
            r.kind = 1;
            r.checked = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
        } else {
            r.text = TextOf(c);
        }
        record->controls.push_back(std::move(r));
    }
}

// The window as it is on the screen, frame and title included.
void Capture(HWND h) {
    // Works only when a path was given, and only until the first capture succeeds.
    if (g.screenshotPath.empty() || g.screenshot)
        return;
    RECT rc{};
    GetWindowRect(h, &rc);
    auto shot = std::make_unique<Screenshot>();
    shot->width = rc.right - rc.left;
    shot->height = rc.bottom - rc.top;
    // A window with no area is skipped and leaves g.screenshot empty, so a later window can still
    // be captured.
    if (shot->width <= 0 || shot->height <= 0)
        return;

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = shot->width;
    bi.bmiHeader.biHeight = -shot->height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // The window the user acts in has an active frame; without a window manager Wine
    // may draw it inactive.
    SendMessageW(h, WM_NCACTIVATE, TRUE, 0);
    // The window's own DC rather than the screen's, where another window may lie over it.
    HDC source = GetWindowDC(h);
    HDC mem = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(source, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        // If BitBlt fails, g.screenshot stays null and the next window the host closes gets a try.
        if (BitBlt(mem, 0, 0, shot->width, shot->height, source, 0, 0, SRCCOPY)) {
            // Finishes any GDI drawing still pending before the pixels are read.
            GdiFlush();
            auto* px = static_cast<const uint32_t*>(bits);
            shot->pixels.assign(px, px + size_t(shot->width) * size_t(shot->height));
            g.screenshot = std::move(shot);
        }
        SelectObject(mem, old);
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(h, source);
}

// ---- Acting -----------------------------------------------------------------------------

void ScriptError(RunningDialog* dialog, const std::string& message) {
    // Once stopped, NextStep returns nothing, so later dialogs are cancelled and boxes get their
    // default button until SetScript runs again.
    g.stopped = true;
    if (dialog) {
        // The error goes into that dialog's "errors" list, and its result becomes IDCANCEL.
        dialog->record.errors.push_back(message);
        dialog->failed = true;
    } else {
        std::cerr << "wfxhost: " << message << std::endl;
    }
}

// As Esc does; a dialog that stays open is ended.
void Cancel(HWND hDlg) {
    // The dialog procedure handles the cancel first. EndDialog is used only when the procedure
    // left the window visible.
    SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
    if (IsWindow(hDlg) && IsWindowVisible(hDlg))
        EndDialog(hDlg, IDCANCEL);
}

// The step's control, or a reason why the user could not use it.
std::string CheckControl(HWND ctrl, const Step& step) {
    // The checks run in this order: missing control, wrong kind or read-only edit, item out of
    // range, disabled, hidden. Example: select item 3 in a list box with 3 items gives "list box N
    // has 3 items, no item 3".
    std::string id = std::to_string(step.id);
    if (!ctrl)
        return "the dialog has no control " + id;
    WString cls = ClassOf(ctrl);
    LONG style = GetWindowLongW(ctrl, GWL_STYLE);
    bool right = false;
    switch (step.verb) {
    case Verb::Type:
        right = SameText(cls, W("Edit"));
        if (right && (style & ES_READONLY))
            return "control " + id + " is read-only";
        break;
    case Verb::Check:
    case Verb::Uncheck:
        right = IsCheckBox(ctrl);
        break;
    case Verb::Select:
        right = SameText(cls, W("ListBox"));
        if (right) {
            LRESULT n = SendMessageW(ctrl, LB_GETCOUNT, 0, 0);
            if (step.index >= n)
                return "list box " + id + " has " + std::to_string(n) + " items, no item " +
                       std::to_string(step.index);
        }
        break;
    default:
        // Click and the other remaining verbs need a Button that is not a group box.
        right = SameText(cls, W("Button")) && (style & BS_TYPEMASK) != BS_GROUPBOX;
        break;
    }
    if (!right)
        return "control " + id + " is a " + Utf8(cls) + " control";
    if (!IsWindowEnabled(ctrl))
        return "control " + id + " is disabled";
    if (!(style & WS_VISIBLE))
        return "control " + id + " is hidden";
    return {};
}

// Key steps press a button as Esc or Enter would; every other step checks its control first and
// cancels the dialog when the control cannot be used.
void RunStep(HWND hDlg, const Step& step) {
    RunningDialog* dialog = RunningOf(hDlg);
    auto command = [&](int id, WORD code, HWND ctrl) {
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ctrl));
    };
    if (step.verb == Verb::Key) {
        int id = IDCANCEL;
        if (step.enter) {
            LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
            // Enter presses the dialog's default button when DM_GETDEFID reports one, otherwise
            // IDOK; Esc presses IDCANCEL.
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        }
        command(id, BN_CLICKED, GetDlgItem(hDlg, id));
        return;
    }
    HWND ctrl = GetDlgItem(hDlg, step.id);
    std::string problem = CheckControl(ctrl, step);
    if (!problem.empty()) {
        std::string where =
            "dialog " + std::to_string(dialog ? dialog->record.templateId : -1) + ": ";
        ScriptError(dialog, where + "step '" + step.source + "': " + problem);
        // Cancelling here ends the dialog with the script stopped, so its call returns IDCANCEL.
        Cancel(hDlg);
        return;
    }
    switch (step.verb) {
    case Verb::Type:
        // A single-line edit tells the dialog with EN_CHANGE itself.
        SendMessageW(ctrl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
        break;
    case Verb::Check:
    case Verb::Uncheck:
        SendMessageW(ctrl, BM_SETCHECK, step.verb == Verb::Check ? BST_CHECKED : BST_UNCHECKED, 0);
        command(step.id, BN_CLICKED, ctrl);
        break;
    case Verb::Select:
        SendMessageW(ctrl, LB_SETCURSEL, WPARAM(step.index), 0);
        // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent by hand, and only for a
        // list box with LBS_NOTIFY, as a user's click would give.
        if (GetWindowLongW(ctrl, GWL_STYLE) & LBS_NOTIFY)
            command(step.id, LBN_SELCHANGE, ctrl);
        break;
    default:
        // BM_CLICK needs the dialog active on Windows.
        SetActiveWindow(hDlg);
        SendMessageW(ctrl, BM_CLICK, 0, 0);
        break;
    }
}

// Answer steps and dialog steps are taken separately, each kind in script order. An answer
// therefore goes to the next message box, wherever it sits among the click steps.
Step* NextStep(bool answer) {
    if (g.stopped)
        return nullptr;
    for (auto& s : g.steps)
        if (!s.used && (s.verb == Verb::Answer) == answer) {
            s.used = true;
            return &s;
        }
    return nullptr;
}

// With no step left, the dialog is captured and cancelled. g.stepping marks the dialog whose step
// is still running, so a Tick from a modal loop the step opens leaves that dialog alone; the
// previous value is restored because steps can nest.
void DriveDialog(HWND hDlg) {
    Step* step = NextStep(false);
    if (!step) {
        Capture(hDlg);
        Cancel(hDlg);
        return;
    }
    HWND outer = g.stepping;
    g.stepping = hDlg;
    RunStep(hDlg, *step);
    g.stepping = outer;
}

// An answer step must name a visible button of the box. Otherwise the error goes to the innermost
// running dialog, and the box falls back to its default button, as it does when the script has no
// answer left.
void AnswerBox(HWND hBox) {
    int answer = 0;
    if (Step* step = NextStep(true)) {
        HWND button = GetDlgItem(hBox, step->answer);
        if (button && IsWindowVisible(button))
            answer = step->answer;
        else
            ScriptError(Innermost(), "message box \"" + Utf8(TextOf(hBox)) + "\": step '" +
                                         step->source + "': the box has no such button");
    }
    if (!answer) {
        Capture(hBox);
        LRESULT def = SendMessageW(hBox, DM_GETDEFID, 0, 0);
        answer = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    }
    // Posted: this may run inside the module's DllMain, under the loader lock.
    PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hBox, answer)));
}

// Runs every 20 ms while a message loop of the thread is idle, and acts only on the topmost open
// window.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (g.open.empty())
        return;
    OpenWindow& top = g.open.back();
    HWND h = top.hwnd;
    // Still being made, or ended and on its way out; or busy with a step.
    if (!IsWindowVisible(h) || top.answered || h == g.stepping)
        return;
    if (top.box) {
        // Marked before answering because the answer is posted, and the box stays visible until
        // the message is handled.
        top.answered = true;
        AnswerBox(h);
    } else {
        DriveDialog(h);
    }
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    HWND h = reinterpret_cast<HWND>(wParam);
    // Dialogs and message boxes both use the #32770 class; other windows are not tracked.
    if (code == HCBT_CREATEWND && ClassOf(h) == W("#32770")) {
        // The first dialog window made inside the module's DialogBoxParamW is that
        // dialog; any other is a message box.
        bool dialog = !g.running.empty() && !g.running.back()->hwnd;
        if (dialog)
            g.running.back()->hwnd = h;
        g.open.push_back({h, !dialog, false});
    } else if (code == HCBT_DESTROYWND) {
        auto it = std::find_if(g.open.begin(), g.open.end(),
                               [h](const OpenWindow& w) { return w.hwnd == h; });
        if (it != g.open.end()) {
            if (it->box) {
                // The caption is the box's title and the text is that of its control 0xFFFF; the
                // box type is not known here, so it is 0.
                MessageReport m{Utf8(TextOf(h)), Utf8(TextOf(GetDlgItem(h, 0xFFFF))), 0};
                Messages().push_back(m);
                if (!g_options.json)
                    std::cerr << "[message box] " << m.caption << ": " << m.text << std::endl;
            } else if (RunningDialog* r = RunningOf(h)) {
                // Taken at destruction, so the record shows the controls as they were when the
                // dialog closed.
                Snapshot(h, &r->record);
            }
            g.open.erase(it);
        }
    }
    // Always passed on, so other hooks on the thread still see every event.
    return CallNextHookEx(g.hook, code, wParam, lParam);
}

// The entry is pushed before the real call so the hook can attach the first dialog window to it,
// and popped after. A name whose high bits are set is a string pointer and gets -1; a numeric id
// such as 101 is kept as 101.
INT_PTR WINAPI WatchedDialogBoxParam(HINSTANCE hInstance, LPCWSTR name, HWND owner, DLGPROC proc,
                                     LPARAM param) {
    auto running = std::make_unique<RunningDialog>();
    auto nameValue = reinterpret_cast<uintptr_t>(name);
    running->record.templateId = nameValue >> 16 ? -1 : int(nameValue);
    g.running.push_back(std::move(running));
    INT_PTR result = g.realDialogBoxParam(hInstance, name, owner, proc, param);
    auto done = std::move(g.running.back());
    g.running.pop_back();
    if (done->failed)
        result = IDCANCEL;
    // A dialog whose window never appeared leaves no record.
    if (done->hwnd) {
        done->record.result = result;
        g.records.push_back(std::move(done->record));
    }
    return result;
}

// Points the module's import of user32's DialogBoxParamW at WatchedDialogBoxParam, which
// learns each dialog's template and result.
bool WatchDialogs(HMODULE module, std::string* error) {
    // Walks the import descriptors of user32.dll and finds DialogBoxParamW among the imports made
    // by name; ordinal imports are skipped. The name table falls back to FirstThunk when
    // OriginalFirstThunk is 0. Only the first match is patched: the slot is made writable, pointed
    // at the wrapper, and given back its old protection. A failed VirtualProtect moves on to the
    // next descriptor and ends in the error below.
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress) {
        auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
        for (; imp->Name; ++imp) {
            if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "user32.dll") != 0)
                continue;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
                base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                    continue;
                auto* byName =
                    reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "DialogBoxParamW"))
                    continue;
                DWORD old = 0;
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                    &old))
                    break;
                if (!g.realDialogBoxParam)
                    g.realDialogBoxParam = reinterpret_cast<DialogBoxParamFn>(
                        reinterpret_cast<void (*)()>(slots->u1.Function));
                slots->u1.Function = reinterpret_cast<uintptr_t>(&WatchedDialogBoxParam);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                return true;
            }
        }
    }
    *error = "the module does not import DialogBoxParamW from user32.dll";
    return false;
}

bool WriteBmp(const Screenshot& shot, const std::string& path) {
    // 24 bits, bottom-up: the plainest BMP, read alike by every tool.
    int stride = (shot.width * 3 + 3) & ~3;
    uint32_t imageSize = uint32_t(stride) * uint32_t(shot.height);
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + imageSize;
    ih.biSize = sizeof ih;
    ih.biWidth = shot.width;
    // A positive height makes the file bottom-up, so the top pixel row y is stored at row
    // height-1-y.
    ih.biHeight = shot.height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = imageSize;
    std::vector<BYTE> image(imageSize);
    for (int y = 0; y < shot.height; ++y) {
        BYTE* row = image.data() + size_t(shot.height - 1 - y) * size_t(stride);
        for (int x = 0; x < shot.width; ++x) {
            uint32_t p = shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)];
            // Each 0x00RRGGBB pixel is written as blue, green, red.
            row[x * 3] = BYTE(p);
            row[x * 3 + 1] = BYTE(p >> 8);
            row[x * 3 + 2] = BYTE(p >> 16);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1 &&
              std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose is checked as well, since a buffered write can first fail there.
    return std::fclose(f) == 0 && ok;
}

} // namespace

// The hook and the timer belong to the current thread. With a null window, the timer calls Tick
// from whichever message loop the thread is running, including a dialog's modal loop.
bool Start(std::string* error) {
    g.hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    g.timer = SetTimer(nullptr, 0, 20, Tick);
    if (!g.hook || !g.timer) {
        *error =
            "cannot watch this thread's windows (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

// The screenshot is written only here. Asking for one when the host closed no window is an error.
bool Stop(std::string* error) {
    if (g.timer)
        KillTimer(nullptr, g.timer);
    if (g.hook)
        UnhookWindowsHookEx(g.hook);
    g.timer = 0;
    g.hook = nullptr;
    if (g.screenshotPath.empty())
        return true;
    if (!g.screenshot) {
        *error = "--screenshot: the host closed no window itself";
        return false;
    }
    if (!WriteBmp(*g.screenshot, g.screenshotPath)) {
        *error = "--screenshot: cannot write " + g.screenshotPath;
        return false;
    }
    return true;
}

// The script is parsed before anything changes, so a bad script leaves the old steps in place; the
// module is patched only the first time. New steps replace old ones and clear the stopped state.
bool SetScript(const std::string& script, HMODULE module, std::string* error) {
    std::vector<uiscript::Step> parsed;
    if (!uiscript::Parse(script, &parsed, error))
        return false;
    std::vector<Step> steps;
    for (auto& p : parsed)
        steps.push_back(Step{p.verb, p.id, Wide(p.text), p.index, p.answer, p.enter, p.source});
    if (!g.realDialogBoxParam && !WatchDialogs(module, error))
        return false;
    g.steps = std::move(steps);
    g.stopped = false;
    return true;
}

void SetScreenshotPath(const std::string& path) {
    g.screenshotPath = path;
}

// The text form starts each dialog with a line such as: dialog 101 "Title" -> 1. A line per
// control follows, with list items comma-separated, the selected one marked with >, and check
// boxes shown as [x] or [ ].
Json Dialogs(std::string* text) {
    Json list = Json::array();
    for (const auto& d : g.records) {
        Json controls = Json::object();
        std::string form = "dialog " + std::to_string(d.templateId) + " \"" + Utf8(d.title) +
                           "\" -> " + std::to_string(d.result) + "\n";
        for (const auto& c : d.controls) {
            std::string key = std::to_string(c.id), shown;
            if (c.kind == 2) {
                Json items = Json::array();
                for (size_t i = 0; i < c.items.size(); ++i) {
                    items.push_back(Utf8(c.items[i]));
                    shown += std::string(i ? ", " : "") + (int(i) == c.selection ? ">" : "") +
                             Utf8(c.items[i]);
                }
                controls[key] = items;
                shown = "[" + shown + "]";
            } else if (c.kind == 1) {
                controls[key] = c.checked;
                shown = c.checked ? "[x]" : "[ ]";
            } else {
                controls[key] = Utf8(c.text);
                shown = "\"" + Utf8(c.text) + "\"";
            }
            form += "  " + key + " " + Utf8(c.className) + " " + shown + "\n";
        }
        Json errors = Json::array();
        for (const auto& e : d.errors) {
            errors.push_back(e);
            form += "  error: " + e + "\n";
        }
        // A template of -1 becomes null in the JSON, but stays -1 in the text.
        list.push_back({{"template", d.templateId < 0 ? Json(nullptr) : Json(d.templateId)},
                        {"title", Utf8(d.title)},
                        {"result", d.result},
                        {"controls", controls},
                        {"errors", errors}});
        *text += form;
    }
    return list;
}

} // namespace wfxhost::winui
