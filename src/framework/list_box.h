// A list box control of a dialog.
#pragma once
#include "platform/win32.h"

class CListBox {
public:
    HWND m_hWnd = nullptr;
};
