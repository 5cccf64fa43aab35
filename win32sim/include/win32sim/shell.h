// The shell: properties sheets, the folder browser and its item lists.
#pragma once
#include "base.h"

// SEE_MASK_INVOKEIDLIST goes into fMask of SHELLEXECUTEINFOW and makes lpIDList name the item.
#define SEE_MASK_INVOKEIDLIST 0x0000000C
#define CSIDL_NETWORK 0x0012
#define BIF_STATUSTEXT 0x0004
#define BIF_EDITBOX 0x0010
#define BIF_VALIDATE 0x0020
#define BIF_NEWDIALOGSTYLE 0x0040
#define BIF_NONEWFOLDERBUTTON 0x0200
#define BIF_BROWSEFORCOMPUTER 0x1000
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDW 4
#define E_NOINTERFACE ((HRESULT)0x80004002)
// Values at or below zero as an HRESULT pass through unchanged, so 0 stays success and a failure
// HRESULT stays as it is. Any other value keeps its low 16 bits under facility 7 with the failure
// bit set, so 5 becomes 0x80070005. x is evaluated more than once, so it must have no side
// effects.
#define HRESULT_FROM_WIN32(x)                                                                      \
    ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x)&0x0000FFFF) | 0x80070000))

// An item id list is a run of SHITEMID entries, each cb bytes long counting cb itself, and it ends
// with an entry whose cb is 0. abID[1] stands for a payload of variable length.
struct SHITEMID {
    WORD cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;

// The shell's task allocator (a COM interface).
struct IMalloc {
    // QueryInterface, AddRef and Release come first, as in IUnknown. The order of these virtual
    // functions fixes the vtable layout, so it must not change.
    virtual HRESULT WINAPI QueryInterface(const void* riid, void** ppv) = 0;
    virtual ULONG WINAPI AddRef() = 0;
    virtual ULONG WINAPI Release() = 0;
    virtual void* WINAPI Alloc(size_t cb) = 0;
    virtual void* WINAPI Realloc(void* pv, size_t cb) = 0;
    virtual void WINAPI Free(void* pv) = 0;
    virtual size_t WINAPI GetSize(void* pv) = 0;
    virtual int WINAPI DidAlloc(void* pv) = 0;
    virtual void WINAPI HeapMinimize() = 0;
};
typedef IMalloc* LPMALLOC;

// The callback receives BFFM_ messages in uMsg, and lpData is the lParam of BROWSEINFOW.
typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

// ulFlags takes BIF_ bits; for example, BIF_BROWSEFORCOMPUTER | BIF_EDITBOX | BIF_VALIDATE is
// 0x1030, and BIF_VALIDATE needs the edit box to matter.
struct BROWSEINFOW {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

// cbSize holds sizeof(SHELLEXECUTEINFOW), and fMask decides which of the later fields are used.
struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIconOrMonitor;
    HANDLE hProcess;
};

WIN32SIM_API BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);
WIN32SIM_API HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc);
WIN32SIM_API HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl,
                                                       PIDLIST_ABSOLUTE* ppidl);
// The result is null when the user cancels. A list that comes back is freed through the IMalloc
// that SHGetMalloc gives.
WIN32SIM_API PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(BROWSEINFOW* lpbi);
