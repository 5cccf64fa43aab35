// The text form of a window tree (tests and hosts): what each child window shows now.
#include "listview.h"

#include <win32sim/commctrl.h>

namespace w32s {
namespace {

// Walks the whole window handle table and keeps those windows whose parent is h, in table order.
// It reads shared state, so Render calls it only while holding the mutex.
std::vector<HWND> ChildrenOf(HWND h) {
    std::vector<HWND> out;
    for (auto& [child, obj] : HandlesOf(Kind::Window))
        if (auto w = std::dynamic_pointer_cast<WindowObject>(obj); w && w->parent == h)
            out.push_back(static_cast<HWND>(child));
    return out;
}

// Appends one line for h: class, control id, position and size, hidden and read-only flags, and
// list view counts. The text or list rows follow, then every child is rendered with two more
// spaces of indent. A handle with no window object adds nothing.
void Render(HWND h, const std::string& indent, std::string* out) {
    std::shared_ptr<WindowObject> w = AnyWindow(h);
    if (!w)
        return;
    std::string line;
    std::u16string text;
    bool edit, list;
    std::vector<ListViewColumn> columns;
    int top = 0, page = 0, count = 0;
    {
        Guard g(Mutex());
        RECT r = w->rect;
        line = indent + Utf8(w->className);
        if (w->control)
            line += " #" + Dec(w->id);
        line += " (" + Dec(r.left) + "," + Dec(r.top) + ") " + Dec(r.right - r.left) + "x" +
                Dec(r.bottom - r.top);
        // Only child windows are marked hidden; a top-level window without WS_VISIBLE is not.
        if (!(w->style & WS_VISIBLE) && (w->style & WS_CHILD))
            line += " hidden";
        edit = w->kind == ControlKind::Edit;
        list = w->kind == ControlKind::ListView;
        if (edit && (w->style & ES_READONLY))
            line += " read-only";
        text = w->text;
        if (auto lv = std::dynamic_pointer_cast<ListViewObject>(w)) {
            columns = lv->columns;
            top = lv->top;
            page = RowsPerPage(*lv);
            count = lv->count;
            line += ", " + Dec(count) + " items, top " + Dec(top);
        }
    }
    *out += line + "\n";
    // An edit control prints one indented line per text line and drops a trailing CR from each.
    // Empty text prints nothing, and text ending in a newline prints a final empty line: "a\n"
    // gives "a" and then "".
    if (edit) {
        size_t b = 0;
        while (b <= text.size() && !text.empty()) {
            size_t e = text.find(u'\n', b);
            std::u16string l = text.substr(b, e == std::u16string::npos ? e : e - b);
            if (!l.empty() && l.back() == u'\r')
                l.pop_back();
            *out += indent + "  " + Utf8(l) + "\n";
            if (e == std::u16string::npos)
                break;
            b = e + 1;
        }
    } else if (!text.empty() && !list && w->control) {
        *out += indent + "  " + Utf8(text) + "\n";
    }
    // The header lists column titles. Rows run from top for one page, capped at count, and start
    // with > when selected and * when focused. Column 0 also shows its image index in brackets
    // when it is not negative.
    if (list) {
        std::string header = indent + "   ";
        for (size_t c = 0; c < columns.size(); ++c)
            header += (c ? " | " : " ") + Utf8(columns[c].text);
        *out += header + "\n";
        for (int i = top; i < top + page && i < count; ++i) {
            LRESULT state =
                ListViewMessage(h, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED | LVIS_FOCUSED)
                    .value_or(0);
            std::string row = indent + "  " + ((state & LVIS_SELECTED) ? ">" : " ") +
                              ((state & LVIS_FOCUSED) ? "*" : " ");
            for (size_t c = 0; c < columns.size(); ++c) {
                int image = -1;
                std::u16string cell = ListViewItemText(h, i, int(c), c == 0 ? &image : nullptr);
                row += (c ? " | " : "") + (image >= 0 ? "[" + Dec(image) + "] " : "") + Utf8(cell);
            }
            *out += row + "\n";
        }
    }
    // Children are collected under the lock and rendered after it is released.
    std::vector<HWND> children;
    {
        Guard g(Mutex());
        children = ChildrenOf(h);
    }
    for (HWND c : children)
        Render(c, indent + "  ", out);
}

} // namespace

// Renders the subtree of hWnd with no indent at the top level.
std::string RenderWindowText(HWND hWnd) {
    std::string out;
    Render(hWnd, "", &out);
    return out;
}

} // namespace w32s
