// The about box: a window without controls that the plugin draws itself.
#pragma once
#include "framework/bitmap.h"
#include "framework/dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override = default;

    // Loads the two pictures once and the icon every time.
    BOOL LoadResources();

    HICON m_hIcon = nullptr;
    CBitmap m_bmpTop;
    CBitmap m_bmpBottom;

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(HDC hDC) override;
    BOOL OnPaint() override;
};
