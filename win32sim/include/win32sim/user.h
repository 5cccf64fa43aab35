// Windows of a thread, message boxes, and the user-interface calls of the module.
#pragma once
#include "base.h"

// Window procedure signature. The lpfnWndProc field of WNDCLASSW holds one, and DefWindowProcW has
// the same shape, so a procedure can pass on any message it does not handle.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

// Class description passed to RegisterClassW; lpszClassName is the name that CreateWindowExW later
// takes as lpClassName.
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
typedef WORD ATOM;

// Window style bits for the dwStyle of CreateWindowExW, or-ed together. WS_OVERLAPPED is zero, so
// it only means that neither the WS_POPUP nor the WS_CHILD bit is set.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
// Equals WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | 0x00030000: 0x00C00000 + 0x00080000 +
// 0x00040000 + 0x00030000 = 0x00CF0000. The last two bits are those of WS_GROUP and WS_TABSTOP,
// which on a top-level window stand for the minimize and maximize boxes.
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_DISABLED 0x08000000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// INT_MIN as an int; passed as X or nWidth, it asks CreateWindowExW to choose the position or the
// size.
#define CW_USEDEFAULT ((int)0x80000000)
// Pseudo-handle -3, passed as hWndParent to create a window that only receives messages and is
// never shown.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_CLOSE 0x0010
// lParam of WM_NOTIFY points to an NMHDR, or to a larger structure that begins with one.
#define WM_NOTIFY 0x004E
#define WM_KEYDOWN 0x0100
#define VK_F5 0x74
#define SIZE_RESTORED 0
// Negative indexes for GetWindowLongPtrW and SetWindowLongPtrW. GWLP_USERDATA is a pointer-sized
// slot left to the caller, and GWLP_ID is the control id.
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

// lParam of WM_CREATE points to this structure, and lpCreateParams is the lpParam given to
// CreateWindowExW. Sizes come before positions and cy before cx, following the Win32 layout, so
// the fields must not be reordered.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// The header of every WM_NOTIFY.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Stock icon ids for LoadIconW, passed as integer resources through MAKEINTRESOURCEW instead of
// names. IDI_ERROR, IDI_WARNING and IDI_INFORMATION are aliases of three of them.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// The uType of MessageBoxW is several fields or-ed together: the low four bits pick the buttons,
// the next four the icon, the next the default button, and MB_TASKMODAL sets the modality. For
// example, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
// MB_ICONERROR has the same value as MB_ICONHAND; likewise MB_ICONWARNING equals
// MB_ICONEXCLAMATION and MB_ICONINFORMATION equals MB_ICONASTERISK.
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION 0x00000040L
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_TASKMODAL 0x00002000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_ERASEBKGND 0x0014
#define WM_SETFONT 0x0030
#define WM_INITDIALOG 0x0110
// For a WM_COMMAND sent by a control, wParam holds the control id in its low word and the
// notification code in its high word; MAKEWPARAM builds such a value.
#define WM_COMMAND 0x0111
#define WM_SETCURSOR 0x0020

// Notification codes carried in the high word of WM_COMMAND. BN_CLICKED is zero, so a click on
// control 7 arrives as wParam 7.
#define BN_CLICKED 0
#define LBN_SELCHANGE 1
#define EN_CHANGE 0x0300
// BM_GETCHECK returns, and BM_SETCHECK takes, one of the BST_ states; CheckDlgButton and
// IsDlgButtonChecked use the same values.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002

#define DS_FIXEDSYS 0x0008L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_CENTER 0x0800L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// The low four bits of a button style (BS_TYPEMASK) hold one type number, not separate flags, so
// test (style & BS_TYPEMASK) == BS_AUTOCHECKBOX. Testing bits alone would mislead, because
// BS_AUTOCHECKBOX, 3, contains the bits of both BS_DEFPUSHBUTTON, 1, and BS_CHECKBOX, 2.
#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_CHECKBOX 0x0002L
#define BS_AUTOCHECKBOX 0x0003L
#define BS_RADIOBUTTON 0x0004L
#define BS_3STATE 0x0005L
#define BS_AUTO3STATE 0x0006L
#define BS_GROUPBOX 0x0007L
#define BS_AUTORADIOBUTTON 0x0009L
#define BS_TYPEMASK 0x000FL
#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
// Static control types fill the low five bits (SS_TYPEMASK) as one number, so compare masked
// values. SS_NOPREFIX and SS_SUNKEN are separate bits above the mask.
#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_RIGHT 0x0002L
#define SS_ICON 0x0003L
#define SS_ETCHEDHORZ 0x0010L
#define SS_ETCHEDVERT 0x0011L
#define SS_ETCHEDFRAME 0x0012L
#define SS_TYPEMASK 0x001FL
#define SS_NOPREFIX 0x0080L
#define SS_SUNKEN 0x1000L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L

// In Win32, a reply to DM_GETDEFID carries DC_HASDEFID in its high word and the default button id
// in its low word.
#define DM_GETDEFID 0x0400
#define DC_HASDEFID 0x534B
#define COLOR_WINDOW 5
#define COLOR_BTNFACE 15
#ifndef MAKEWPARAM
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#endif
#ifndef MAKELPARAM
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#endif
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

// SetWindowPos flags that keep the size, the position or the z-order, or skip the redraw. With
// SWP_NOMOVE | SWP_NOSIZE, the X, Y, cx and cy arguments are ignored.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008

#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXSMICON 49
#define SM_CYSMICON 50

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_SHARED 0x00008000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040

// Stock cursor ids for LoadCursorW. IDC_ARROW has the same number as IDI_APPLICATION; which
// resource it names depends on the call it is passed to.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)

#define DI_NORMAL 0x0003

// Dialog procedure. In Win32 it returns TRUE for a message it handled and FALSE to let the dialog
// manager apply the default handling.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Runs a modal dialog and returns the value later given to EndDialog. dwInitParam reaches the
// dialog procedure as the lParam of WM_INITDIALOG.
WIN32SIM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName,
                                            HWND hWndParent, DLGPROC lpDialogFunc,
                                            LPARAM dwInitParam);
WIN32SIM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
WIN32SIM_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
WIN32SIM_API int WINAPI GetDlgCtrlID(HWND hWnd);
WIN32SIM_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
WIN32SIM_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
WIN32SIM_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
WIN32SIM_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
WIN32SIM_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
WIN32SIM_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
WIN32SIM_API int WINAPI GetWindowTextLengthW(HWND hWnd);
WIN32SIM_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
WIN32SIM_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
WIN32SIM_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight,
                                    BOOL bRepaint);
WIN32SIM_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                      UINT uFlags);
WIN32SIM_API HWND WINAPI GetParent(HWND hWnd);
WIN32SIM_API HWND WINAPI SetFocus(HWND hWnd);
WIN32SIM_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
WIN32SIM_API HDC WINAPI BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
WIN32SIM_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
WIN32SIM_API int WINAPI GetSystemMetrics(int nIndex);
WIN32SIM_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy,
                                      UINT fuLoad);
WIN32SIM_API BOOL WINAPI DestroyIcon(HICON hIcon);
WIN32SIM_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth,
                                    int cyWidth, UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw,
                                    UINT diFlags);
WIN32SIM_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
WIN32SIM_API HCURSOR WINAPI SetCursor(HCURSOR hCursor);
WIN32SIM_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// List box messages. LB_GETCURSEL returns LB_ERR (-1) when nothing is selected.
#define LB_ADDSTRING 0x0180
#define LB_GETCOUNT 0x018B
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCURSEL 0x0188
#define LB_SETCURSEL 0x0186
#define LB_RESETCONTENT 0x0184
#define LB_ERR (-1)

WIN32SIM_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

WIN32SIM_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
WIN32SIM_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
WIN32SIM_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                         DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                         HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                         LPVOID lpParam);
WIN32SIM_API BOOL WINAPI DestroyWindow(HWND hWnd);
WIN32SIM_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
WIN32SIM_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
WIN32SIM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
WIN32SIM_API BOOL WINAPI IsWindow(HWND hWnd);
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
WIN32SIM_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
WIN32SIM_API BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);
WIN32SIM_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
WIN32SIM_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
WIN32SIM_API HWND WINAPI GetActiveWindow(void);
WIN32SIM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
WIN32SIM_API BOOL WINAPI MessageBeep(UINT uType);
