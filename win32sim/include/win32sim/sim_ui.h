// win32sim's control surface for the user interface: the user's script, the records of
// the dialogs that ran, what they drew, and their text form. Not a Win32 API.
#pragma once
#include "base.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace w32s {

// ---- The user's script --------------------------------------------------------------
// Steps separated by ';', run in order as the user's actions in the innermost open
// dialog:
//   type ID TEXT       the edit's text becomes TEXT, then EN_CHANGE. TEXT is the rest of
//                      the step, trimmed; "quoted" keeps blanks and ';' (\" and \\ escape)
//   check ID, uncheck ID     BM_SETCHECK, then BN_CLICKED
//   select ID INDEX    LB_SETCURSEL, then LBN_SELCHANGE if the list box has LBS_NOTIFY
//   click ID           BN_CLICKED from the button (an automatic check box toggles first)
//   key enter|esc      the default button's command (IDOK without one), or IDCANCEL
//   answer yes|no|ok|cancel|retry|ignore|abort   the next message box, whenever it shows
// IDs are decimal or 0x hexadecimal. A dialog still open when the steps run out gets
// IDCANCEL as from the Esc key, and is ended with IDCANCEL if it stays open. A step the
// user could not do (no such control, one of another kind, disabled or hidden, an index
// past the list) is an error of the dialog, which then ends with IDCANCEL; an answer
// that is not a button of its box is an error, and the box takes its default button.
// After an error the script stops: later dialogs are cancelled, later boxes get their
// default button.
// Replaces the script and the message box answers; false with a message (and an empty
// script) for bad syntax.
WIN32SIM_API_CPP bool SetUiScript(const std::string& script, std::string* error);
// The steps (answers included) not used yet, as written.
WIN32SIM_API_CPP std::vector<std::string> PendingUiSteps();
// Every error of the script so far, in order; each is also in its dialog's record.
WIN32SIM_API_CPP std::vector<std::string> UiErrors();

// ---- Dialogs ------------------------------------------------------------------------
struct ControlState {
    int id;
    std::u16string className; // "Button", "Edit", "Static", "ListBox", "ComboBox", ...
    DWORD style;
    std::u16string text;
    UINT check; // BST_*
    std::vector<std::u16string> items;
    int selection; // -1 for none
    RECT rect;     // pixels, in the dialog's client area
};

struct FontInfo {
    LONG height;
    LONG weight;
    std::u16string face;
    BYTE quality;
    BYTE pitchAndFamily;
    BYTE charset;
};

// One thing drawn on a dialog.
struct DrawOp {
    enum class Type { Fill, Rectangle, Text, Bitmap, Icon };
    Type type = Type::Fill;
    RECT rect{};           // the filled, framed or text rectangle; a picture's place and size
    COLORREF color = 0;    // fill and brush colour; text colour
    COLORREF penColor = 0; // Rectangle
    bool hollow = false;   // Rectangle with the null brush
    std::u16string text;
    UINT format = 0;
    int bkMode = 2; // OPAQUE
    FontInfo font{};
    WORD resourceId = 0; // Bitmap, Icon
};
// "text \"About\" (0,85)-(350,300) format 0x21 font \"Verdana\" 16 w400 color #000000
// transparent", "bitmap 2007 (0,0) 350x85", ...
WIN32SIM_API_CPP std::string DescribeDrawOp(const DrawOp& op);

// A dialog as it stood when it closed.
struct DialogRecord {
    WORD templateId;
    std::u16string title;
    HWND owner;
    RECT rect;   // the window, on the screen
    RECT client; // the client area, from (0, 0)
    std::vector<ControlState> controls;
    std::vector<DrawOp> display; // since the last paint that erased the background
    INT_PTR result;
    std::vector<std::string> errors;
    const ControlState* Control(int id) const; // null when there is none
};
// Every dialog closed since the session began, in the order they closed.
WIN32SIM_API_CPP std::vector<DialogRecord> Dialogs();
// Called as each dialog closes (hosts print them).
WIN32SIM_API_CPP void SetDialogObserver(std::function<void(const DialogRecord&)> fn);
// The dialog on a character grid (a cell is 3 by 8 dialog units): the title, then the
// controls where they lie - labels as text, edits as [text___], buttons as < text >,
// check boxes as [x] text, list boxes boxed with the selection marked by '>' - and the
// texts that the dialog drew.
WIN32SIM_API_CPP std::string RenderDialogText(const DialogRecord& dialog);

// ---- Windows ------------------------------------------------------------------------
// A window and its children as text, for tests: one line per window (class, id, place,
// size; a read-only edit says so), an edit's lines below it, and a list view's header and
// the rows it shows now, each asked of its parent with LVN_GETDISPINFOW as a paint would
// ask ('>' marks a selected row, '*' the focused one, cells separated by " | ").
WIN32SIM_API_CPP std::string RenderWindowText(HWND hWnd);

// ---- Printing -----------------------------------------------------------------------
// A document that reached a printer (EndDoc): each page's texts in the order printed.
struct PrintedDocument {
    std::u16string printer;
    std::u16string title;
    std::vector<std::vector<std::u16string>> pages;
};
WIN32SIM_API_CPP std::vector<PrintedDocument> PrintedDocuments();

// ---- Clipboard ----------------------------------------------------------------------
// The clipboard's text (CF_UNICODETEXT), nullopt when it holds none.
WIN32SIM_API_CPP std::optional<std::u16string> ClipboardText();
// Another program holds the clipboard open (OpenClipboard fails) until released.
WIN32SIM_API_CPP void HoldClipboard(bool held);

} // namespace w32s
