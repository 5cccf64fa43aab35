// The window model that user.cpp, the dialog_*.cpp files and gdi.cpp share: plain windows, dialogs
// and their controls, and the text layout that drawing and the text form agree on.
#pragma once
#include "core.h"

#include <win32sim/sim_ui.h>

#include <deque>
#include <functional>
#include <optional>

namespace w32s {

enum class ControlKind { Button, Edit, Static, ListBox, ScrollBar, ComboBox, ListView, Custom };

// Plain windows of CreateWindowExW and the controls of dialogs (Kind::Window).
struct WindowObject : Object {
    std::u16string className;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD thread = 0;
    HWND parent = nullptr;
    RECT rect{};            // screen for top-level windows, the parent's client area for children
    WNDPROC proc = nullptr; // of a registered class
    LONG_PTR userData = 0;  // GWLP_USERDATA
    // Controls only.
    bool control = false;
    int id = 0;
    ControlKind kind = ControlKind::Custom;
    UINT check = 0;
    std::vector<std::u16string> items;
    int selection = -1;
    std::string Describe() const override;
};

struct PostedMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A modal dialog while it runs (Kind::Dialog).
struct DialogObject : WindowObject {
    WORD templateId = 0;
    DLGPROC proc = nullptr;
    HWND owner = nullptr;
    int frame = 0;   // border width
    int caption = 0; // caption height
    std::vector<HWND> controls;
    HWND focus = nullptr;
    bool ended = false;
    bool failed = false; // by a script error: ends with IDCANCEL whatever EndDialog says
    INT_PTR result = 0;
    bool dirty = false; // needs a paint
    bool erase = false; // the paint erases first
    std::vector<DrawOp> display;
    std::vector<std::string> errors;
    std::string Describe() const override;
    RECT Client() const;  // in client coordinates
    POINT Origin() const; // of the client area, on the screen
};

// A window of any kind: plain, control or dialog.
std::shared_ptr<WindowObject> AnyWindow(HWND h);
std::shared_ptr<DialogObject> DialogOf(HWND h);

// The system control classes that CreateWindowExW makes as child windows, or false.
bool SystemControlClass(const std::u16string& name, std::u16string* canonical, ControlKind* kind);
// A list view's messages (listview.cpp); nullopt for a window that is none.
std::optional<LRESULT> ListViewMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// A new list view window object (listview.cpp).
std::shared_ptr<WindowObject> NewListView();
// What destroying a list view frees besides its handle (its image lists).
void ReleaseListView(WindowObject& w);

// Message handling of dialogs and controls, without journaling. nullopt when `h` is
// no dialog nor control (plain windows are left to their caller).
std::optional<LRESULT> DeliverMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message for the running modal loops; false for a window that is not there.
bool PostToLoop(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The innermost running dialog, or null.
HWND InnermostDialog();
DrawOp MakeOp(DrawOp::Type type, const RECT& rect, COLORREF color = 0);
// Adds to the display list of the dialog that `h` is (no-op for other windows).
void AppendDrawOp(HWND h, const DrawOp& op);
// Starts a paint of `h`: sends WM_ERASEBKGND with `hdc` to a dialog whose background is
// due, and starts its display list afresh. Gives whether the background still needs
// erasing.
bool StartPaint(HWND h, HDC hdc);

// Whether RegisterClassW registered `name`.
bool IsClassRegistered(const std::u16string& name);
// What DefDlgProc does for an unhandled WM_PAINT: an empty paint that erases.
void PaintByDefault(HWND h);

// The answer that a message box of `type` takes from the user's script (or the answer
// queue), 0 when none is left.
int NextScriptAnswer(UINT type);
void ResetUi();
// Deletes a printer DC, aborting a document still open; false for any other handle
// (printing.cpp).
bool DeletePrinterDc(HDC hdc);
// Empties the clipboard and closes it (clipboard.cpp).
void ResetClipboard();
void ClearAnswerQueue();
void QueueAnswers(std::vector<int> answers);

// Text layout: a deterministic metric for every font (average character width height/2,
// line height height+2), shared by DrawTextW and the text form.
struct TextLine {
    std::u16string text;
    int x;
    int y;
    int width;
};
struct TextLayout {
    std::vector<TextLine> lines;
    int width = 0;  // of the widest line
    int height = 0; // of all lines
};
TextLayout LayoutText(const std::u16string& text, const RECT& rect, UINT format, int fontHeight);
int FontPixelHeight(const FontInfo& font);

// The dialog whose template is `bytes`, run modally as DialogBoxParamW runs a template
// of the module (tests run templates built in memory).
INT_PTR RunDialogTemplate(const std::vector<uint8_t>& bytes, WORD templateId, HWND owner,
                          DLGPROC proc, LPARAM param);

} // namespace w32s
