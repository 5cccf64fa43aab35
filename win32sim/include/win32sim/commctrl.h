// The common controls the viewer uses: the list view (report view, owner data) and
// image lists.
#pragma once
#include "user.h"

// The class name is a u literal because WCHAR is char16_t.
#define WC_LISTVIEWW u"SysListView32"

W32S_DECLARE_HANDLE(HIMAGELIST);

// These are window style bits, combined by OR. With LVS_OWNERDATA the control is given only a
// count through LVM_SETITEMCOUNT, and item text is supplied in answer to LVN_GETDISPINFOW.
#define LVS_REPORT 0x0001
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_OWNERDATA 0x1000
// Extended styles go through LVM_SETEXTENDEDLISTVIEWSTYLE, not the window style. LVS_EX_GRIDLINES
// has the same value, 0x1, as LVS_REPORT, so passing one where the other belongs silently changes
// the meaning.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_FULLROWSELECT 0x00000020

// Each message is an offset from LVM_FIRST: LVM_GETITEMCOUNT is 0x1004 and LVM_GETITEMTEXTW is
// 0x1000 + 115 = 0x1073.
#define LVM_FIRST 0x1000
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1

// LVIF_ bits in LVITEMW.mask say which fields are valid; for LVIF_STATE, stateMask picks the LVIS_
// bits that state sets or reads.
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVSICF_NOINVALIDATEALL 0x00000001
#define LVSICF_NOSCROLL 0x00000002
// Putting I_IMAGECALLBACK in iImage leaves the image to be supplied later through LVN_GETDISPINFOW
// rather than stored in the item.
#define I_IMAGECALLBACK (-1)

// 0U - 100U wraps to 0xFFFFFF9C, and the codes count down from it: LVN_ITEMCHANGED is 0xFFFFFF9B,
// which is -101 as an int, and LVN_GETDISPINFOW is -177.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)

// Used with LVM_INSERTCOLUMNW; mask selects which of fmt, cx, pszText and iSubItem are read.
struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
    int cxMin;
    int cxDefault;
    int cxIdeal;
};

// iSubItem 0 addresses the item itself; higher values address the report-view columns.
struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
    int iGroupId;
    UINT cColumns;
    UINT* puColumns;
    int* piColFmt;
    int iGroup;
};

// The struct begins with NMHDR, so a handler that receives an NMHDR pointer can cast it to this
// type once the code is known to be LVN_ITEMCHANGED. NMLVDISPINFOW, NMLVKEYDOWN and NMLVCACHEHINT
// follow the same layout rule.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

struct NMLVDISPINFOW {
    NMHDR hdr;
    LVITEMW item;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

// iFrom and iTo name the rows the control is about to ask for, so an owner-data host can prepare
// them in one pass.
struct NMLVCACHEHINT {
    NMHDR hdr;
    int iFrom;
    int iTo;
};

// Flags for ImageList_Create: ILC_COLOR32 | ILC_MASK asks for 32-bit images with a mask.
#define ILC_COLOR32 0x0020
#define ILC_MASK 0x0001

struct INITCOMMONCONTROLSEX {
    // dwSize must be set to sizeof(INITCOMMONCONTROLSEX), and dwICC takes the ICC_ bits for the
    // classes to register.
    DWORD dwSize;
    DWORD dwICC;
};
#define ICC_LISTVIEW_CLASSES 0x00000001

WIN32SIM_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
WIN32SIM_API HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial,
                                                int cGrow);
WIN32SIM_API int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
WIN32SIM_API int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
WIN32SIM_API BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
