/*
 * Runs the viewer's child window: an owner-data list view whose cells come from CRecordRows, a
 * read-only edit with the detail of the focused or selected row, and a static line used when the
 * log cannot be read. Create passes the new viewer through the create data. WM_CREATE stores it in
 * the window's user data and makes the children, and Load then supplies the rows. After that, list
 * notices drive cell texts, the detail pane and F5 refresh, and WM_DESTROY deletes the viewer.
 */
#include "viewer/viewer_window.h"

#include "framework/text.h"
#include "viewer/record_text.h"
#include "viewer/source_error.h"

#include <algorithm>
#include <cstring>

namespace {

// FromHandle compares a window's class with this name before it uses the window's user data as a
// viewer.
const WCHAR kClassName[] = W("LedgerlyEventViewer");

struct CColumn {
    const WCHAR* pszTitle;
    int nWidth;
};
// The order matches ColumnText and the subitem numbers. Column 4, Event ID, is right-aligned. The
// message has no column; it appears only in the detail pane.
const CColumn kColumns[] = {{W("Type"), 110},   {W("Date"), 80},     {W("Time"), 70},
                            {W("Source"), 140}, {W("Event ID"), 60}, {W("Category"), 90},
                            {W("User"), 120},   {W("Computer"), 100}};

// The list's icons, by event type: error, warning, information, audit.
int ImageOfType(WORD wType) {
    // These are image list indices in the order CreateChildren adds the icons. Any type not named
    // here gets the information icon.
    switch (wType) {
    case EVENTLOG_ERROR_TYPE:
        return 0;
    case EVENTLOG_WARNING_TYPE:
        return 1;
    case EVENTLOG_AUDIT_SUCCESS:
    case EVENTLOG_AUDIT_FAILURE:
        return 3;
    default:
        return 2;
    }
}

const WString& ColumnText(const CEventText& t, int nColumn) {
    const WString* columns[] = {&t.strType, &t.strDate,     &t.strTime, &t.strSource,
                                &t.strId,   &t.strCategory, &t.strUser, &t.strComputer};
    // A subitem outside 0 to 7 takes the nearest column, for example 9 gives Computer.
    return *columns[std::clamp(nColumn, 0, 7)];
}

} // namespace

CViewerWindow::CViewerWindow(HWND hWnd, const WString& strFile)
    : m_hWnd(hWnd), m_strFile(strFile) {}

// Registration runs on every call, and an existing class counts as success, so a second viewer
// window reuses the class.
HWND CViewerWindow::Create(HINSTANCE hInstance, HWND hParent, const WString& strFile,
                           std::unique_ptr<CRecordSource> pSource, DWORD dwError) {
    // The list view's class comes from the common controls, registered on request.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    RECT rc{};
    // The window first fills the parent's client area. Later sizes arrive through WM_SIZE.
    GetClientRect(hParent, &rc);
    // The window owns the viewer from WM_CREATE on and deletes it with WM_DESTROY.
    auto* pViewer = new CViewerWindow(nullptr, strFile);
    HWND hWnd = CreateWindowExW(0, kClassName, W(""), WS_CHILD | WS_VISIBLE, 0, 0, rc.right,
                                rc.bottom, hParent, nullptr, hInstance, pViewer);
    // No window took the viewer, so it is freed here.
    if (!hWnd) {
        delete pViewer;
        return nullptr;
    }
    // Load comes after creation because it fills children that WM_CREATE made.
    pViewer->Load(strFile, std::move(pSource), dwError);
    return hWnd;
}

CViewerWindow* CViewerWindow::FromHandle(HWND hWnd) {
    WCHAR szClass[64] = {};
    // A null window or a window of any other class gives null, so another window's user data is
    // never treated as a viewer.
    if (!hWnd || !GetClassNameW(hWnd, szClass, 64) || CompareNoCase(szClass, kClassName) != 0)
        return nullptr;
    return reinterpret_cast<CViewerWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

void CViewerWindow::UnregisterWindowClass(HINSTANCE hInstance) {
    UnregisterClassW(kClassName, hInstance);
}

LRESULT CALLBACK CViewerWindow::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // WM_CREATE is handled before FromHandle because the user data is set only here. Messages
    // before it find a zero and go to DefWindowProcW.
    if (uMsg == WM_CREATE) {
        auto* pViewer =
            static_cast<CViewerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // m_hWnd must be set before CreateChildren, which uses it as the parent of each child.
        pViewer->m_hWnd = hWnd;
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pViewer));
        pViewer->CreateChildren();
        return 0;
    }
    CViewerWindow* pViewer = FromHandle(hWnd);
    if (pViewer) {
        switch (uMsg) {
        case WM_SIZE:
            pViewer->Layout();
            return 0;
        case WM_NOTIFY:
            return pViewer->OnNotify(reinterpret_cast<NMHDR*>(lParam));
        case WM_SETFOCUS:
            if (pViewer->m_hList)
                SetFocus(pViewer->m_hList);
            return 0;
        case WM_DESTROY:
            // The children still send notices while they go: they find no viewer.
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            delete pViewer;
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

void CViewerWindow::CreateChildren() {
    HINSTANCE hInstance = nullptr;
    auto hFont = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    m_hList = CreateWindowExW(0, WC_LISTVIEWW, W(""),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT |
                                  LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                              0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(IDC_EVENTS), hInstance,
                              nullptr);
    m_hDetail = CreateWindowExW(
        0, W("Edit"), W(""),
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0, 0, 0,
        m_hWnd, reinterpret_cast<HMENU>(IDC_DETAIL), hInstance, nullptr);
    m_hStatus = CreateWindowExW(0, W("Static"), W(""), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                m_hWnd, reinterpret_cast<HMENU>(IDC_STATUS), hInstance, nullptr);
    // Only children that were created get the font. Every later use of a child handle checks it
    // first.
    for (HWND h : {m_hList, m_hDetail, m_hStatus})
        if (h)
            SendMessageW(h, WM_SETFONT, hFont, FALSE);
    if (!m_hList)
        return;
    SendMessageW(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
        col.fmt = i == 4 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        col.cx = kColumns[i].nWidth;
        WString strTitle = kColumns[i].pszTitle;
        // LVCOLUMNW wants a writable pointer, so the title is copied into a local string that
        // lives through the send.
        col.pszText = strTitle.data();
        col.iSubItem = i;
        SendMessageW(m_hList, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&col));
    }
    // The list destroys its image list with itself (no LVS_SHAREIMAGELISTS).
    m_hImages = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 0);
    if (m_hImages) {
        // This order gives indices 0 to 3, which ImageOfType returns: error, warning, information,
        // and the shield for audits.
        for (const WCHAR* pszIcon : {IDI_ERROR, IDI_WARNING, IDI_INFORMATION, IDI_SHIELD})
            ImageList_ReplaceIcon(m_hImages, -1, LoadIconW(nullptr, pszIcon));
        SendMessageW(m_hList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_hImages));
    }
}

// The list takes three fifths of the height and the detail pane the rest, after a 4-pixel gap. A
// 400-pixel client gives a list of 240 and a pane of 156 starting at 244. Without rows only the
// status line shows.
void CViewerWindow::Layout() {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    bool bError = !m_pRows;
    if (m_hStatus) {
        ShowWindow(m_hStatus, bError ? SW_SHOW : SW_HIDE);
        MoveWindow(m_hStatus, 8, 8, std::max(cx - 16, 0), 20, TRUE);
    }
    int cyList = cy * 3 / 5;
    if (m_hList) {
        ShowWindow(m_hList, bError ? SW_HIDE : SW_SHOW);
        MoveWindow(m_hList, 0, 0, cx, cyList, TRUE);
    }
    if (m_hDetail) {
        ShowWindow(m_hDetail, bError ? SW_HIDE : SW_SHOW);
        MoveWindow(m_hDetail, 0, cyList + 4, cx, std::max(cy - cyList - 4, 0), TRUE);
    }
}

void CViewerWindow::Load(const WString& strFile, std::unique_ptr<CRecordSource> pSource,
                         DWORD dwError) {
    m_strFile = strFile;
    // The list and the error line are cleared first, so nothing of the previous source remains
    // whichever branch follows.
    if (m_hList)
        SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
    m_pRows.reset();
    m_strError.clear();
    if (pSource)
        m_pRows = std::make_unique<CRecordRows>(std::move(pSource));
    else
        m_strError = SourceErrorText(dwError);
    ShowSource();
}

void CViewerWindow::ShowSource() {
    if (m_hStatus)
        SetWindowTextW(m_hStatus, m_strError.c_str());
    Layout();
    // The index is reset because the ShowDetail that SelectOnly(0) triggers would otherwise skip
    // row 0 as already shown, though it now holds another source's record.
    m_nDetailIndex = -1;
    if (m_hDetail)
        SetWindowTextW(m_hDetail, W(""));
    if (!m_pRows || !m_hList)
        return;
    // An owner-data list then asks for texts only for the rows it draws, through LVN_GETDISPINFOW.
    SendMessageW(m_hList, LVM_SETITEMCOUNT, m_pRows->GetCount(), 0);
    if (m_pRows->GetCount())
        SelectOnly(0);
    InvalidateRect(m_hList, nullptr, TRUE);
}

LRESULT CViewerWindow::OnNotify(NMHDR* pHeader) {
    // Only the list's notices are handled. None are handled while no rows exist, because every
    // case uses m_pRows.
    if (!pHeader || pHeader->idFrom != IDC_EVENTS || !m_pRows)
        return 0;
    switch (pHeader->code) {
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(pHeader)->item;
        if (item.iItem < 0)
            return 0;
        // An unreadable row gives a blank cell and no icon.
        const CEventText* pText = m_pRows->GetColumns(DWORD(item.iItem));
        if (item.mask & LVIF_TEXT) {
            // The text sits in a member so that it still exists after this call returns.
            m_strCell = pText ? ColumnText(*pText, item.iSubItem) : WString();
            if (item.pszText && item.cchTextMax > 0)
                CopyText(item.pszText, size_t(item.cchTextMax), m_strCell.c_str());
        }
        if (item.mask & LVIF_IMAGE)
            item.iImage = pText ? ImageOfType(m_pRows->GetType(DWORD(item.iItem))) : -1;
        return 0;
    }
    case LVN_ITEMCHANGED: {
        auto* pChange = reinterpret_cast<NMLISTVIEW*>(pHeader);
        // XOR keeps only the state bits that changed. Only a change in selection or focus redraws
        // the detail, and ShowDetail still skips a row it already shows.
        if ((pChange->uChanged & LVIF_STATE) &&
            ((pChange->uNewState ^ pChange->uOldState) & (LVIS_SELECTED | LVIS_FOCUSED)))
            ShowDetail();
        return 0;
    }
    case LVN_KEYDOWN:
        if (reinterpret_cast<NMLVKEYDOWN*>(pHeader)->wVKey == VK_F5)
            Refresh();
        return 0;
    default:
        return 0;
    }
}

void CViewerWindow::ShowDetail() {
    // The focused row wins when it is selected, and otherwise the first selected row. With none
    // selected the index is -1 and the pane is emptied.
    int nIndex = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    if (nIndex < 0 || !SendMessageW(m_hList, LVM_GETITEMSTATE, WPARAM(nIndex), LVIS_SELECTED))
        nIndex = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (nIndex == m_nDetailIndex)
        return;
    m_nDetailIndex = nIndex;
    WString strDetail;
    CEventRecord record;
    CEventText text;
    // GetRecord reads the full record with its message, outside the cache. FormatTime gives both
    // times the list's own date and time forms.
    if (nIndex >= 0 && m_pRows->GetRecord(DWORD(nIndex), record, text))
        strDetail = DetailText(record, text, m_pRows->FormatTime(record.dwTimeGenerated),
                               m_pRows->FormatTime(record.dwTimeWritten));
    SetWindowTextW(m_hDetail, strDetail.c_str());
}

void CViewerWindow::SelectOnly(int nIndex) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    // State 0 with index -1 clears the selection on every row. The next send then selects and
    // focuses only nIndex, and each change notifies ShowDetail.
    SendMessageW(m_hList, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_hList, LVM_SETITEMSTATE, WPARAM(nIndex), reinterpret_cast<LPARAM>(&item));
    SendMessageW(m_hList, LVM_ENSUREVISIBLE, WPARAM(nIndex), FALSE);
}

void CViewerWindow::SelectAll() {
    if (!m_pRows || !m_hList)
        return;
    LVITEMW item{};
    item.state = item.stateMask = LVIS_SELECTED;
    SendMessageW(m_hList, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
}

// Record numbers are kept rather than indices, because new records push old ones down the rows. A
// row that cannot be read gives 0 and is skipped.
std::vector<DWORD> CViewerWindow::SelectedNumbers() {
    std::vector<DWORD> numbers;
    for (int i = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
         i = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED)))
        if (DWORD n = m_pRows->GetNumber(DWORD(i)))
            numbers.push_back(n);
    return numbers;
}

bool CViewerWindow::Refresh() {
    if (!m_pRows || !m_hList)
        return false;
    DWORD nCount = m_pRows->GetCount();
    // A full selection is kept as a flag, so that after refresh new rows are selected too.
    bool bAll = nCount && DWORD(SendMessageW(m_hList, LVM_GETSELECTEDCOUNT, 0, 0)) == nCount;
    std::vector<DWORD> selected = bAll ? std::vector<DWORD>{} : SelectedNumbers();
    int nFocus = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    DWORD dwFocus = nFocus >= 0 ? m_pRows->GetNumber(DWORD(nFocus)) : 0;

    if (!m_pRows->Refresh()) {
        // The last error is taken straight after the failed refresh, as the reason for the error
        // line. The window then turns to that line as Load does for a missing source.
        DWORD dwError = GetLastError();
        SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
        m_pRows.reset();
        m_strError = SourceErrorText(dwError);
        ShowSource();
        return false;
    }
    nCount = m_pRows->GetCount();
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // State 0 with index -1 clears selection and focus on every row before the count changes.
    SendMessageW(m_hList, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
    // LVSICF_NOSCROLL keeps the list's scroll position.
    SendMessageW(m_hList, LVM_SETITEMCOUNT, nCount, LVSICF_NOSCROLL);
    // The index is reset so that the ShowDetail call at the end reads the detail again even when
    // the index is the same.
    m_nDetailIndex = -1;
    if (bAll) {
        SelectAll();
        SendMessageW(m_hList, LVM_ENSUREVISIBLE, 0, FALSE);
    } else if (nCount) {
        // Numbers run down the rows from the newest, one apart where nothing was lost:
        // look where a record should be and take it only if it is there.
        DWORD dwNewest = m_pRows->GetNumber(0);
        auto IndexOf = [&](DWORD dwNumber) -> int {
            // With newest 1050 and 100 rows, number 1000 should be at row 50, and it is taken only
            // if row 50 holds it. Number 900 gives 150, which is past the count, so it is gone.
            // Number 0 or a number above the newest gives -1.
            if (!dwNumber || dwNumber > dwNewest || dwNewest - dwNumber >= nCount)
                return -1;
            DWORD nIndex = dwNewest - dwNumber;
            return m_pRows->GetNumber(nIndex) == dwNumber ? int(nIndex) : -1;
        };
        // Focus goes back to the old focused record, or else to the first record that was selected
        // again.
        int nNewFocus = IndexOf(dwFocus);
        for (DWORD dwNumber : selected)
            if (int i = IndexOf(dwNumber); i >= 0) {
                item.state = item.stateMask = LVIS_SELECTED;
                SendMessageW(m_hList, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&item));
                if (nNewFocus < 0)
                    nNewFocus = i;
            }
        // Row 0 takes the focus only when nothing was selected or focused before. A focused or
        // selected record that has vanished leaves no focus.
        if (nNewFocus < 0 && selected.empty() && !dwFocus)
            nNewFocus = 0;
        if (nNewFocus >= 0) {
            item.state = item.stateMask = LVIS_FOCUSED;
            SendMessageW(m_hList, LVM_SETITEMSTATE, WPARAM(nNewFocus),
                         reinterpret_cast<LPARAM>(&item));
            SendMessageW(m_hList, LVM_ENSUREVISIBLE, WPARAM(nNewFocus), FALSE);
        }
    }
    // The detail follows the new focus or selection, or empties.
    ShowDetail();
    InvalidateRect(m_hList, nullptr, TRUE);
    return true;
}

bool CViewerWindow::Search(const WString& strFind, bool bFromStart, bool bBackwards,
                           bool bMatchCase, bool bWholeWords) {
    if (!m_pRows || strFind.empty())
        return false;
    // Signed 64-bit indices let a count of 0 or a start before row 0 give -1 without wrapping, so
    // the loop does not run.
    long long nCount = m_pRows->GetCount();
    long long nFocus = SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED);
    long long i = bFromStart   ? (bBackwards ? nCount - 1 : 0)
                  : nFocus < 0 ? (bBackwards ? nCount - 1 : 0)
                               : nFocus + (bBackwards ? -1 : 1);
    CEventRecord record;
    CEventText text;
    for (; i >= 0 && i < nCount; i += bBackwards ? -1 : 1) {
        // Each row is read in full, message included, outside the cache. Unreadable rows are
        // skipped.
        if (!m_pRows->GetRecord(DWORD(i), record, text))
            continue;
        if (ContainsText(SearchableText(text), strFind, bMatchCase, bWholeWords)) {
            // Selecting the match moves the focus there, so the next search goes on from it.
            SelectOnly(int(i));
            return true;
        }
    }
    return false;
}

WString CViewerWindow::SelectedText() {
    if (!m_pRows || !m_hList)
        return {};
    std::vector<int> rows;
    // Rows come in ascending index order, newest record first.
    for (int i = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
         i = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED)))
        rows.push_back(i);
    if (rows.empty())
        if (int nFocus = int(SendMessageW(m_hList, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
            nFocus >= 0)
            rows.push_back(nFocus);
    if (rows.empty())
        return {};
    WString out = CopyHeaderLine();
    CEventRecord record;
    CEventText text;
    for (int i : rows)
        if (m_pRows->GetRecord(DWORD(i), record, text))
            out += CopyLine(text);
    return out;
}

bool CViewerWindow::CopyToClipboard() {
    WString strText = SelectedText();
    if (strText.empty() || !OpenClipboard(m_hWnd))
        return false;
    bool bDone = false;
    // The size counts the terminating null, which is copied with the text.
    size_t cb = (strText.size() + 1) * sizeof(WCHAR);
    if (EmptyClipboard()) {
        if (HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, cb)) {
            if (void* p = GlobalLock(hMem)) {
                std::memcpy(p, strText.c_str(), cb);
                GlobalUnlock(hMem);
                bDone = SetClipboardData(CF_UNICODETEXT, hMem) != nullptr;
            }
            // The clipboard owns the block only when it took it.
            if (!bDone)
                GlobalFree(hMem);
        }
    }
    // The clipboard is closed whenever OpenClipboard succeeded, whether the data was set or not.
    CloseClipboard();
    return bDone;
}
