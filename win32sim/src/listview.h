// The list view's state (report view; owner data or not: items are never stored, the
// parent gives every text through LVN_GETDISPINFOW).
#pragma once
#include "dialog.h"

namespace w32s {

struct ListViewColumn {
    std::u16string text;
    int width = 0;
    int format = 0;
};

struct ListViewObject : WindowObject {
    std::vector<ListViewColumn> columns;
    int count = 0;
    std::vector<bool> selected; // one per item
    int focused = -1;
    int top = 0;
    DWORD extendedStyle = 0;
    HIMAGELIST smallImages = nullptr;
    HIMAGELIST normalImages = nullptr;
};

// Row geometry: a header line, then rows of a fixed height.
constexpr int kListHeaderHeight = 24;
constexpr int kListRowHeight = 17;
// Rows that fit in the window's height (whole rows only).
int RowsPerPage(const ListViewObject& lv);

// Asks the parent for an item's text (and image): what a paint would ask.
std::u16string ListViewItemText(HWND h, int item, int subItem, int* image);

} // namespace w32s
