// A modal dialog built from a template of the module's resources.
#pragma once
#include "platform/win32.h"

class CDialog {
public:
    CDialog(UINT nIDTemplate, HWND hParent) : m_nIDTemplate(nIDTemplate), m_hParent(hParent) {}
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    HWND m_hWnd = nullptr;

protected:
    UINT m_nIDTemplate;
    HWND m_hParent;
};
