#include "framework/dialog.h"

#include "framework/app.h"

#include <memory>
#include <string>

namespace {
// The running dialogs of this thread, newest first, chained through the dialogs
// themselves: a plain pointer has no destructor to run at thread exit, so nothing of
// the module outlives its unload (a thread-local object with one would pin the module
// on Linux and run its destructor after the unload on Windows).
thread_local CDialog* t_pRunning = nullptr;

CDialog* FindRunning(HWND hWnd) {
    for (CDialog* p = t_pRunning; p; p = p->m_pNextRunning)
        if (p->m_hWnd == hWnd)
            return p;
    return nullptr;
}

void Unlink(CDialog* pDlg) {
    for (CDialog** pp = &t_pRunning; *pp; pp = &(*pp)->m_pNextRunning)
        if (*pp == pDlg) {
            *pp = pDlg->m_pNextRunning;
            break;
        }
    pDlg->m_pNextRunning = nullptr;
}
} // namespace

INT_PTR CDialog::DoModal() {
    // Made without a parent, a dialog is owned by the active window or the host's main
    // window, so that it is modal to the file manager.
    HWND hOwner = m_hParent ? m_hParent : AfxGetOwnerWindow();
    INT_PTR nResult = DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate),
                                      hOwner, DialogProc, reinterpret_cast<LPARAM>(this));
    Unlink(this);
    m_hWnd = nullptr;
    return nResult;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_INITDIALOG) {
        auto* pDlg = reinterpret_cast<CDialog*>(lParam);
        pDlg->m_hWnd = hWnd;
        pDlg->m_pNextRunning = t_pRunning;
        t_pRunning = pDlg;
        return pDlg->OnInitDialog();
    }
    CDialog* pDlg = FindRunning(hWnd);
    if (!pDlg)
        return FALSE;
    switch (nMsg) {
    case WM_COMMAND:
        return pDlg->OnCommand(LOWORD(wParam), HIWORD(wParam));
    case WM_ERASEBKGND:
        return pDlg->OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_PAINT:
        return pDlg->OnPaint();
    case WM_DESTROY:
        Unlink(pDlg);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WORD nID, WORD nCode) {
    if (nCode != BN_CLICKED)
        return FALSE;
    if (nID == IDOK) {
        OnOK();
        return TRUE;
    }
    if (nID == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnEraseBkgnd(HDC) {
    return FALSE;
}
BOOL CDialog::OnPaint() {
    return FALSE;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::EndDialog(int nResult) {
    ::EndDialog(m_hWnd, nResult);
}

void DDX_Text(CDataExchange* pDX, int nIDC, WString& value) {
    HWND hDlg = pDX->m_pDlgWnd->m_hWnd;
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemTextW(hDlg, nIDC, value.c_str());
        return;
    }
    HWND hCtrl = GetDlgItem(hDlg, nIDC);
    int nLen = GetWindowTextLengthW(hCtrl);
    auto buffer = std::make_unique<WCHAR[]>(static_cast<size_t>(nLen) + 1);
    GetWindowTextW(hCtrl, buffer.get(), nLen + 1);
    value = buffer.get();
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    if (!pDX->m_bSaveAndValidate) {
        WString text;
        for (char ch : std::to_string(value))
            text += static_cast<WCHAR>(ch);
        SetDlgItemTextW(pDX->m_pDlgWnd->m_hWnd, nIDC, text.c_str());
        return;
    }
    WString text;
    DDX_Text(pDX, nIDC, text);
    int n = 0;
    bool bNegative = !text.empty() && text[0] == '-';
    for (size_t i = bNegative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + (text[i] - '0');
    value = bNegative ? -n : n;
}

void DDX_Check(CDataExchange* pDX, int nIDC, BOOL& value) {
    HWND hDlg = pDX->m_pDlgWnd->m_hWnd;
    if (pDX->m_bSaveAndValidate)
        value = IsDlgButtonChecked(hDlg, nIDC) == BST_CHECKED ? TRUE : FALSE;
    else
        CheckDlgButton(hDlg, nIDC, value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CListBox& control) {
    if (!control.m_hWnd)
        control.m_hWnd = GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
}
