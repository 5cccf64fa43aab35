// What the dialog files share: parsed templates, the script and the modal loops' state,
// the handling of dialog and control messages, and the character grid of the text forms.
#pragma once
#include "dialog.h"

#include <uiscript/ui_script.h>

namespace w32s {

// ---- Templates (dialog_template.cpp) ----
struct ItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    WORD classOrdinal = 0;
    std::u16string className;
    std::u16string title;
};
struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string title;
    bool hasFont = false;
    WORD pointSize = 0;
    std::u16string face;
    std::vector<ItemTemplate> items;
};

std::optional<DialogTemplate> ParseTemplate(const std::vector<uint8_t>& bytes);
// The class of a template item, or false for one that is neither a system class nor
// registered (the dialog then fails, as on Windows).
bool ResolveClass(const ItemTemplate& it, std::u16string* name, ControlKind* kind);

// ---- Script and modal loops (dialog_loop.cpp) ----
struct ScriptStep {
    using Verb = uiscript::Verb;
    Verb verb;
    int id = 0;
    std::u16string text;
    int index = 0;
    int answer = 0;
    bool enter = false;
    std::string source;
    bool used = false;
};

struct DialogUiState {
    std::vector<ScriptStep> steps;
    bool stopped = false; // by an error: nothing more is taken from the script
    std::deque<int> queued;
    std::vector<DialogRecord> records;
    std::function<void(const DialogRecord&)> observer;
    std::vector<std::string> errors;
    std::vector<HWND> running; // innermost last
    std::deque<PostedMessage> posted;
    HWND focus = nullptr;
};
DialogUiState& DialogUi();

// Under the lock: records a script error in `hDlg` (if any) and ends that dialog.
void ScriptError(HWND hDlg, const std::string& message);
std::string DialogName(HWND hDlg);
void ModalLoop(HWND hDlg);
DialogRecord Capture(const DialogObject& d);

// ---- Dialog and control state (dialog_controls.cpp) ----
constexpr COLORREF kButtonFace = RGB(240, 240, 240);
// v * mul / div, rounded half away from zero (dialog units to pixels).
int ScaleUnits(int v, int mul, int div);
INT_PTR CallProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
HWND FindControl(const DialogObject& d, int id);
int DefaultButton(const DialogObject& d);
bool IsCheckable(const WindowObject& c);
LRESULT CopyText(const std::u16string& s, WPARAM cap, LPARAM buf);
std::optional<LRESULT> ControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
std::optional<LRESULT> DialogMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Text form (dialog_text.cpp) ----
// A cell is 3 by 8 dialog units (4.5 by 13 pixels): narrower than an average character,
// so that a label sized for the proportional font keeps all its text.
int Cols(int pixels);
int Rows(int pixels);
class Grid {
public:
    Grid(int cols, int rows) : m_cols(cols), m_rows(rows, std::u16string(size_t(cols), u' ')) {}
    void Put(int row, int col, const std::u16string& s);
    std::string Text(const std::u16string& title) const;

private:
    int m_cols;
    std::vector<std::u16string> m_rows;
};
std::u16string Fit(std::u16string s, int width, char16_t pad);
void DrawControl(Grid& grid, const ControlState& c);

} // namespace w32s
