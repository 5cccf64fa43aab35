// The viewer's window, a child of the lister's window: the event list (owner data, newest
// record first) above the detail pane of the selected record; or, when the log cannot
// be read, one line that says why. The window owns everything it shows: several can be
// open at once, and destroying the window frees it all.
#pragma once
#include "viewer/record_rows.h"

#include <memory>

class CViewerWindow {
public:
    // The control ids of the children.
    enum { IDC_EVENTS = 1, IDC_DETAIL = 2, IDC_STATUS = 3 };

    // Creates the window in hParent over pSource, or, without a source, showing the line
    // for dwError. Null when the window cannot be made.
    static HWND Create(HINSTANCE hInstance, HWND hParent, const WString& strFile,
                       std::unique_ptr<CRecordSource> pSource, DWORD dwError);
    // The viewer of one of our windows, null for any other window.
    static CViewerWindow* FromHandle(HWND hWnd);
    // Forgets the window class (the module is leaving).
    static void UnregisterWindowClass(HINSTANCE hInstance);

    const WString& GetFile() const { return m_strFile; }
    // Shows another source in the same window (null: the line for dwError).
    void Load(const WString& strFile, std::unique_ptr<CRecordSource> pSource, DWORD dwError);
    // Reads the log again, keeping the selected records selected where they still are.
    bool Refresh();
    // Selects the next row (from the focused one, or from the first or last with
    // bFromStart) whose displayed text holds strFind; false when none does.
    bool Search(const WString& strFind, bool bFromStart, bool bBackwards, bool bMatchCase,
                bool bWholeWords);
    void SelectAll();
    // The selected records (the focused one when none is selected) as the copy gives
    // them: a header line, then one tab-separated line each. Empty without records.
    WString SelectedText();
    bool CopyToClipboard();

private:
    CViewerWindow(HWND hWnd, const WString& strFile);
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(NMHDR* pHeader);
    void CreateChildren();
    void Layout();
    void ShowSource();
    void ShowDetail();
    void SelectOnly(int nIndex);
    std::vector<DWORD> SelectedNumbers();

    HWND m_hWnd;
    HWND m_hList = nullptr;
    HWND m_hDetail = nullptr;
    HWND m_hStatus = nullptr;
    HIMAGELIST m_hImages = nullptr;
    WString m_strFile;
    std::unique_ptr<CRecordRows> m_pRows;
    WString m_strError; // the line shown instead of the list
    WString m_strCell;  // the text handed to the list for one cell
    int m_nDetailIndex = -1;
};
