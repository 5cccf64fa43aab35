// The text form of a dialog: its controls and drawn texts on a character grid.
#include "dialog_internal.h"

#include <algorithm>

namespace w32s {

// ---- Text form ------------------------------------------------------------------------

int Cols(int pixels) {
    // Pixels divided by 4.5 and rounded: 100 pixels give 204/9 = 22 columns.
    return (pixels * 2 + 4) / 9;
}
int Rows(int pixels) {
    // Pixels divided by 13 and rounded: 19 pixels give 1 row, 20 pixels give 2.
    return (pixels + 6) / 13;
}

namespace {
// An ampersand is dropped and the next character kept, so "&Save" gives "Save", "&&" gives "&",
// and a trailing ampersand vanishes.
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

// Splits at single spaces. A word wider than the width still gets a line of its own, and Put clips
// it only at the grid's edge.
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

} // namespace

// Rows and columns outside the grid are clipped silently.
void Grid::Put(int row, int col, const std::u16string& s) {
    if (row < 0 || row >= int(m_rows.size()))
        return;
    for (size_t i = 0; i < s.size(); ++i)
        if (col + int(i) >= 0 && col + int(i) < m_cols)
            m_rows[row][col + i] = s[i];
}
std::string Grid::Text(const std::u16string& title) const {
    std::string border = "+" + std::string(size_t(m_cols), '-') + "+\n";
    std::string out = Utf8(title) + "\n" + border;
    for (auto& r : m_rows)
        out += "|" + Utf8(r) + "|\n";
    return out + border;
}

std::u16string Fit(std::u16string s, int width, char16_t pad) {
    // Pads or cuts to exactly the width; a negative width gives an empty string.
    s.resize(size_t(std::max(width, 0)), pad);
    return s;
}

namespace {
// Lines and group boxes, which lie under the text of the other controls.
bool IsFrame(const ControlState& c) {
    if (c.className == u"Button")
        return (c.style & BS_TYPEMASK) == BS_GROUPBOX;
    // An empty static counts as a frame when it is an etched horizontal line or at most 3 pixels
    // tall.
    return c.className == u"Static" && c.text.empty() &&
           ((c.style & SS_TYPEMASK) == SS_ETCHEDHORZ || c.rect.bottom - c.rect.top <= 3);
}

} // namespace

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
        // A one-row static is not wrapped, so its text can run past the control's width up to the
        // grid's edge.
        auto lines = h > 1 ? WrapWords(text, size_t(w)) : std::vector<std::u16string>{text};
        for (int i = 0; i < int(lines.size()) && i < h; ++i) {
            // Width 20 with a 6-character line shifts by 7 for SS_CENTER and by 14 for SS_RIGHT.
            int shift = ss == SS_CENTER  ? (w - int(lines[i].size())) / 2
                        : ss == SS_RIGHT ? w - int(lines[i].size())
                                         : 0;
            grid.Put(row + i, col + std::max(shift, 0), lines[i]);
        }
    } else if (cls == u"Edit") {
        std::u16string text = c.style & ES_PASSWORD ? std::u16string(c.text.size(), u'*') : c.text;
        // The brackets take 2 of the w cells.
        grid.Put(row, col, u"[" + Fit(text, w - 2, u'_') + u"]");
    } else if (cls == u"Button" && type == BS_GROUPBOX) {
        std::u16string top = u"+-" + StripMnemonics(c.text);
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
        // Radio buttons show o and check boxes show x; the indeterminate state shows -.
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
            // With more items than inner rows, the last row gives the count left: 10 items in 3
            // rows show items 0 and 1, then "(8 more)".
            if (i == inner - 1 && n > inner)
                line = u" (" + Utf16(Dec(n - i)) + u" more)";
            else if (i < n)
                line = (i == c.selection ? u">" : u" ") + c.items[i];
            grid.Put(row + 1 + i, col, u"|" + Fit(line, w - 2, u' ') + u"|");
        }
        // inner is at least 1, so a list box always takes at least 3 rows.
        grid.Put(row + inner + 1, col, u"+" + Fit(u"", w - 2, u'-') + u"+");
    } else if (cls == u"ComboBox") {
        // The selected item, or the control's text when nothing valid is selected.
        std::u16string text =
            c.selection >= 0 && c.selection < int(c.items.size()) ? c.items[c.selection] : c.text;
        grid.Put(row, col, u"[" + Fit(text, w - 3, u'_') + u"v]");
    } else {
        // Any other class is shown by its name in braces.
        grid.Put(row, col, u"{" + cls + u"}");
    }
}

std::string RenderDialogText(const DialogRecord& dialog) {
    Grid grid(std::max(1, Cols(dialog.client.right)), std::max(1, Rows(dialog.client.bottom)));
    // Frames are drawn first so that other controls' text overwrites them.
    for (bool frames : {true, false})
        for (auto& c : dialog.controls)
            if (IsFrame(c) == frames)
                DrawControl(grid, c);
    // Placeholders for bitmaps and icons go in before drawn text, which can overwrite them.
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
