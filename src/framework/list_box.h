// A list box control of a dialog.
#pragma once
#include "platform/win32.h"

// Holds a window handle it neither creates nor destroys; every call sends a list-box message to
// m_hWnd, which DDX_Control sets from the dialog.
class CListBox {
public:
    int AddString(const WCHAR* psz) {
        return static_cast<int>(
            SendMessageW(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz)));
    }
    int GetCurSel() const { return static_cast<int>(SendMessageW(m_hWnd, LB_GETCURSEL, 0, 0)); }
    int GetCount() const { return static_cast<int>(SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0)); }

    HWND m_hWnd = nullptr;
};
