// A modal dialog built from a template of the module's resources, with data exchange
// between members and controls, in the manner of the class library's CDialog.
#pragma once
#include "framework/list_box.h"
#include "platform/win32.h"

class CDataExchange;

class CDialog {
public:
    CDialog(UINT nIDTemplate, HWND hParent) : m_nIDTemplate(nIDTemplate), m_hParent(hParent) {}
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog; its result, or -1 when it could not be shown.
    virtual INT_PTR DoModal();

    // bSaveAndValidate: read the controls into the members, else write the members out.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void EndDialog(int nResult);

    HWND m_hWnd = nullptr;
    // The next older dialog running on this thread.
    CDialog* m_pNextRunning = nullptr;

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // A command of a control; true when handled.
    virtual BOOL OnCommand(WORD nID, WORD nCode);
    // Background erase and paint; false: not handled, the default applies.
    virtual BOOL OnEraseBkgnd(HDC hDC);
    virtual BOOL OnPaint();

    UINT m_nIDTemplate;
    HWND m_hParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
};

// One exchange between a dialog's members and its controls.
class CDataExchange {
public:
    CDataExchange(CDialog* pDlg, BOOL bSaveAndValidate)
        : m_pDlgWnd(pDlg), m_bSaveAndValidate(bSaveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

void DDX_Text(CDataExchange* pDX, int nIDC, WString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, BOOL& value);
void DDX_Control(CDataExchange* pDX, int nIDC, CListBox& control);

// Shows the hourglass for its lifetime.
class CWaitCursor {
public:
    CWaitCursor() : m_hPrevious(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_hPrevious); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_hPrevious;
};
