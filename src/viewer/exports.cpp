/*
 * Implements the lister exports that the file manager calls to show event log files in a viewer
 * window. Each ANSI export widens its text from the active code page and forwards to its wide
 * form, which does the work. ListLoadW and ListLoadNextW open a record source through
 * OpenForViewing and pass it, or the error code, to a CViewerWindow. The other exports find that
 * window from its handle and pass search, commands and printing on to it. The static asserts make
 * the compiler check each export against the interface's function type.
 */
#include "viewer/exports.h"

#include "framework/text.h"
#include "viewer/record_print.h"
#include "viewer/viewer_module.h"
#include "viewer/viewer_window.h"

#include <algorithm>
#include <type_traits>

static_assert(std::is_same_v<decltype(&ListLoad), tListLoad>);
static_assert(std::is_same_v<decltype(&ListLoadW), tListLoadW>);
static_assert(std::is_same_v<decltype(&ListLoadNext), tListLoadNext>);
static_assert(std::is_same_v<decltype(&ListLoadNextW), tListLoadNextW>);
static_assert(std::is_same_v<decltype(&ListCloseWindow), tListCloseWindow>);
static_assert(std::is_same_v<decltype(&ListGetDetectString), tListGetDetectString>);
static_assert(std::is_same_v<decltype(&ListSearchText), tListSearchText>);
static_assert(std::is_same_v<decltype(&ListSearchTextW), tListSearchTextW>);
static_assert(std::is_same_v<decltype(&ListSendCommand), tListSendCommand>);
static_assert(std::is_same_v<decltype(&ListSetDefaultParams), tListSetDefaultParams>);
static_assert(std::is_same_v<decltype(&ListPrint), tListPrint>);
static_assert(std::is_same_v<decltype(&ListPrintW), tListPrintW>);

namespace {

// The first call asks for the length, and that count includes the terminator, so the string is
// shortened by one after the second call: "abc" gives n = 4 and three characters. Null or
// unconvertible text gives an empty string.
WString Widen(const char* psz) {
    if (!psz)
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
    if (n <= 0)
        return {};
    WString s(size_t(n), W('\0'));
    MultiByteToWideChar(CP_ACP, 0, psz, -1, s.data(), n);
    s.resize(size_t(n - 1));
    return s;
}

// What a file holds: a source, or the error to show, or nothing for us (null, false):
// a file that is neither a legacy log nor a reference file goes to the next lister.
bool OpenForViewing(const WCHAR* pszFile, std::unique_ptr<CRecordSource>* ppSource,
                    DWORD* pdwError) {
    *pdwError = 0;
    // A null or empty name is not this lister's file.
    if (!pszFile || !*pszFile)
        return false;
    *ppSource = OpenRecordSource(pszFile, pdwError);
    if (*ppSource)
        return true;
    // A bad format or a missing file or path passes the file to the next lister. Any other error
    // keeps it, and the window is then created with a null source and that error code.
    return *pdwError != ERROR_BAD_FORMAT && *pdwError != ERROR_FILE_NOT_FOUND &&
           *pdwError != ERROR_PATH_NOT_FOUND;
}

} // namespace

LEDGERLY_EXPORT HWND WINAPI ListLoad(HWND ParentWin, char* FileToLoad, int ShowFlags) {
    // A null name becomes an empty string, which OpenForViewing turns down.
    WString strFile = Widen(FileToLoad);
    return ListLoadW(ParentWin, strFile.data(), ShowFlags);
}

LEDGERLY_EXPORT HWND WINAPI ListLoadW(HWND ParentWin, WCHAR* FileToLoad, int) {
    std::unique_ptr<CRecordSource> pSource;
    DWORD dwError;
    // Without a parent window no viewer is created.
    if (!ParentWin || !OpenForViewing(FileToLoad, &pSource, &dwError))
        return nullptr;
    return CViewerWindow::Create(ViewerInstance(), ParentWin, FileToLoad, std::move(pSource),
                                 dwError);
}

LEDGERLY_EXPORT int WINAPI ListLoadNext(HWND ParentWin, HWND ListWin, char* FileToLoad,
                                        int ShowFlags) {
    WString strFile = Widen(FileToLoad);
    return ListLoadNextW(ParentWin, ListWin, strFile.data(), ShowFlags);
}

// The same file again reads it again (a live log may have grown); another file replaces
// what the window shows, unless it is none of ours.
LEDGERLY_EXPORT int WINAPI ListLoadNextW(HWND, HWND ListWin, WCHAR* FileToLoad, int) {
    // A handle that is not one of these viewer windows gets an error.
    CViewerWindow* pViewer = CViewerWindow::FromHandle(ListWin);
    if (!pViewer || !FileToLoad)
        return LISTPLUGIN_ERROR;
    // Names are compared without case, as Windows file names are.
    if (CompareNoCase(FileToLoad, pViewer->GetFile().c_str()) == 0) {
        pViewer->Refresh();
        return LISTPLUGIN_OK;
    }
    std::unique_ptr<CRecordSource> pSource;
    DWORD dwError;
    // A file that is not this lister's leaves the window as it was.
    if (!OpenForViewing(FileToLoad, &pSource, &dwError))
        return LISTPLUGIN_ERROR;
    pViewer->Load(FileToLoad, std::move(pSource), dwError);
    return LISTPLUGIN_OK;
}

LEDGERLY_EXPORT void WINAPI ListCloseWindow(HWND ListWin) {
    // Only a viewer window of this module is destroyed.
    if (CViewerWindow::FromHandle(ListWin))
        DestroyWindow(ListWin);
}

LEDGERLY_EXPORT void WINAPI ListGetDetectString(char* DetectString, int maxlen) {
    // Tells the host to offer this lister for files with the EVT extension.
    static const char kDetect[] = "EXT=\"EVT\"";
    if (!DetectString || maxlen <= 0)
        return;
    // Copies at most maxlen - 1 characters and always ends the text: maxlen 5 gives "EXT=" plus
    // the terminator, and maxlen 1 gives an empty string.
    size_t n = std::min(sizeof(kDetect) - 1, size_t(maxlen - 1));
    std::copy_n(kDetect, n, DetectString);
    DetectString[n] = 0;
}

LEDGERLY_EXPORT int WINAPI ListSearchText(HWND ListWin, char* SearchString, int SearchParameter) {
    WString strFind = Widen(SearchString);
    return ListSearchTextW(ListWin, strFind.data(), SearchParameter);
}

LEDGERLY_EXPORT int WINAPI ListSearchTextW(HWND ListWin, WCHAR* SearchString, int SearchParameter) {
    CViewerWindow* pViewer = CViewerWindow::FromHandle(ListWin);
    if (!pViewer || !SearchString)
        return LISTPLUGIN_ERROR;
    // Each flag of SearchParameter is tested on its own, so any combination, such as first search
    // backwards with case matched, reaches Search as separate settings.
    bool bFound = pViewer->Search(SearchString, SearchParameter & lcs_findfirst,
                                  SearchParameter & lcs_backwards, SearchParameter & lcs_matchcase,
                                  SearchParameter & lcs_wholewords);
    return bFound ? LISTPLUGIN_OK : LISTPLUGIN_ERROR;
}

LEDGERLY_EXPORT int WINAPI ListSendCommand(HWND ListWin, int Command, int) {
    CViewerWindow* pViewer = CViewerWindow::FromHandle(ListWin);
    if (!pViewer)
        return LISTPLUGIN_ERROR;
    switch (Command) {
    case lc_copy:
        return pViewer->CopyToClipboard() ? LISTPLUGIN_OK : LISTPLUGIN_ERROR;
    case lc_selectall:
        pViewer->SelectAll();
        return LISTPLUGIN_OK;
    case lc_newparams:
        // Wrapping, fitting and character sets are for text; the list has none of them.
        return LISTPLUGIN_OK;
    default:
        // lc_setpercent and any unknown command are refused.
        return LISTPLUGIN_ERROR;
    }
}

LEDGERLY_EXPORT void WINAPI ListSetDefaultParams(ListDefaultParamStruct*) {
    // The viewer keeps no settings.
}

LEDGERLY_EXPORT int WINAPI ListPrint(HWND ListWin, char* FileToPrint, char* DefPrinter,
                                     int PrintFlags, RECT* Margins) {
    WString strFile = Widen(FileToPrint), strPrinter = Widen(DefPrinter);
    // A null default printer stays null; PrintText then uses the system default, as it does for an
    // empty name.
    return ListPrintW(ListWin, strFile.data(), DefPrinter ? strPrinter.data() : nullptr, PrintFlags,
                      Margins);
}

// The selected records, as the copy gives them. Portrait whatever PrintFlags asks.
LEDGERLY_EXPORT int WINAPI ListPrintW(HWND ListWin, WCHAR*, WCHAR* DefPrinter, int, RECT* Margins) {
    CViewerWindow* pViewer = CViewerWindow::FromHandle(ListWin);
    if (!pViewer)
        return LISTPLUGIN_ERROR;
    WString strText = pViewer->SelectedText();
    // With no text there is nothing to print, and the call fails before any printer is opened.
    if (strText.empty())
        return LISTPLUGIN_ERROR;
    return PrintText(strText, DefPrinter, Margins) ? LISTPLUGIN_OK : LISTPLUGIN_ERROR;
}
