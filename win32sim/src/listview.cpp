// The list view control in report view: columns, an item count, selection and focus,
// scrolling by whole rows, and the parent's LVN_GETDISPINFOW for every text it shows.
#include "listview.h"

#include <win32sim/commctrl.h>

#include <algorithm>

namespace w32s {
namespace {

// Counts images only; no pixels are kept.
struct ImageListObject : Object {
    int cx = 0, cy = 0;
    int images = 0;
    std::string Describe() const override { return "imagelist " + Dec(images) + " images"; }
};

// Null when the window is missing or is not a list view.
std::shared_ptr<ListViewObject> ListViewOf(HWND h) {
    return std::dynamic_pointer_cast<ListViewObject>(AnyWindow(h));
}

// hwndFrom and idFrom are filled in under the lock, which is released before WM_NOTIFY goes to the
// parent. The result is 0 when there is no parent or nothing handled the message.
LRESULT Notify(HWND h, NMHDR* hdr) {
    HWND parent;
    {
        Guard g(Mutex());
        auto w = AnyWindow(h);
        if (!w)
            return 0;
        parent = w->parent;
        hdr->hwndFrom = h;
        hdr->idFrom = UINT_PTR(w->id);
    }
    return parent ? DeliverMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr))
                        .value_or(0)
                  : 0;
}

// An index outside the items never reports selected; focus is a plain comparison with `focused`.
UINT StateOf(const ListViewObject& lv, int i) {
    UINT s = 0;
    if (i >= 0 && i < lv.count && lv.selected[size_t(i)])
        s |= LVIS_SELECTED;
    if (i == lv.focused)
        s |= LVIS_FOCUSED;
    return s;
}

// Under the lock: applies state to item i; gives the old state.
UINT ApplyState(ListViewObject& lv, int i, UINT state, UINT mask) {
    // The caller must pass a valid index, because `selected` is indexed directly. Under
    // LVS_SINGLESEL, selecting an item first clears every selection.
    UINT old = StateOf(lv, i);
    if (mask & LVIS_SELECTED) {
        bool on = state & LVIS_SELECTED;
        if (on && (lv.style & LVS_SINGLESEL))
            std::fill(lv.selected.begin(), lv.selected.end(), false);
        lv.selected[size_t(i)] = on;
    }
    if (mask & LVIS_FOCUSED) {
        if (state & LVIS_FOCUSED)
            lv.focused = i;
        else if (lv.focused == i)
            lv.focused = -1;
    }
    return old;
}

void ClampTop(ListViewObject& lv) {
    int page = RowsPerPage(lv);
    // Keeps top within [0, count - page]; with 10 items and 4 rows per page, top stays in 0..6. A
    // page of 0 rows counts as 1.
    lv.top = std::clamp(lv.top, 0, std::max(0, lv.count - std::max(page, 1)));
}

// Notifications are collected under the lock and sent only after it is released.
LRESULT SetItemState(HWND h, int item, const LVITEMW* in) {
    if (!in)
        return FALSE;
    std::vector<NMLISTVIEW> changes;
    {
        Guard g(Mutex());
        auto lv = ListViewOf(h);
        // -1 addresses every item; any other index must be a real item.
        if (!lv || item < -1 || item >= lv->count)
            return FALSE;
        UINT mask = in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED);
        if (item == -1) {
            // Every item at once: one notification for all, iItem -1.
            UINT oldAny = 0;
            // Selection is set or cleared on every item. Focus is only ever cleared in this mode,
            // never given to all. uOldState is the OR of every item's old bits, and the
            // notification is sent even when nothing changed.
            for (int i = 0; i < lv->count; ++i) {
                UINT old = StateOf(*lv, i);
                if (mask & LVIS_SELECTED)
                    lv->selected[size_t(i)] = in->state & LVIS_SELECTED;
                oldAny |= old;
            }
            if ((mask & LVIS_FOCUSED) && !(in->state & LVIS_FOCUSED))
                lv->focused = -1;
            NMLISTVIEW n{};
            n.iItem = -1;
            n.uChanged = LVIF_STATE;
            n.uNewState = in->state & mask;
            n.uOldState = oldAny & mask;
            changes.push_back(n);
        } else {
            // Focus moves: the item that had it loses it first.
            if ((mask & LVIS_FOCUSED) && (in->state & LVIS_FOCUSED) && lv->focused >= 0 &&
                lv->focused != item) {
                int was = lv->focused;
                UINT old = ApplyState(*lv, was, 0, LVIS_FOCUSED);
                NMLISTVIEW n{};
                n.iItem = was;
                n.uChanged = LVIF_STATE;
                n.uOldState = old;
                n.uNewState = StateOf(*lv, was);
                changes.push_back(n);
            }
            // Under single selection, each other selected item is cleared with its own
            // notification before the target changes. ApplyState's fill then finds them already
            // cleared.
            std::vector<int> deselected;
            if ((mask & LVIS_SELECTED) && (in->state & LVIS_SELECTED) &&
                (lv->style & LVS_SINGLESEL))
                for (int i = 0; i < lv->count; ++i)
                    if (i != item && lv->selected[size_t(i)])
                        deselected.push_back(i);
            for (int i : deselected) {
                NMLISTVIEW n{};
                n.iItem = i;
                n.uChanged = LVIF_STATE;
                n.uOldState = StateOf(*lv, i);
                lv->selected[size_t(i)] = false;
                n.uNewState = StateOf(*lv, i);
                changes.push_back(n);
            }
            UINT old = ApplyState(*lv, item, in->state, mask);
            UINT now = StateOf(*lv, item);
            // The target is reported only when its state actually changed.
            if (old != now) {
                NMLISTVIEW n{};
                n.iItem = item;
                n.uChanged = LVIF_STATE;
                n.uOldState = old;
                n.uNewState = now;
                changes.push_back(n);
            }
        }
    }
    // All are sent as LVN_ITEMCHANGED, in the order they were collected: focus loss, then
    // deselections, then the target.
    for (auto& n : changes) {
        n.hdr.code = LVN_ITEMCHANGED;
        Notify(h, &n.hdr);
    }
    return TRUE;
}

} // namespace

// Rows that fit below the header, rounded down and never negative.
int RowsPerPage(const ListViewObject& lv) {
    int height = int(lv.rect.bottom - lv.rect.top) - kListHeaderHeight;
    return std::max(0, height / kListRowHeight);
}

std::shared_ptr<WindowObject> NewListView() {
    return std::make_shared<ListViewObject>();
}

void ReleaseListView(WindowObject& w) {
    auto* lv = dynamic_cast<ListViewObject*>(&w);
    // With LVS_SHAREIMAGELISTS the lists are left to their owner. Otherwise both are destroyed and
    // the slots cleared.
    if (!lv || (lv->style & LVS_SHAREIMAGELISTS))
        return;
    for (HIMAGELIST il : {lv->smallImages, lv->normalImages})
        if (il)
            RemoveHandle(il, Kind::Other);
    lv->smallImages = lv->normalImages = nullptr;
}

std::u16string ListViewItemText(HWND h, int item, int subItem, int* image) {
    Enter("LVN_GETDISPINFOW", {{"item", Dec(item)}, {"subitem", Dec(subItem)}});
    WCHAR buffer[260] = {};
    NMLVDISPINFOW info{};
    info.hdr.code = LVN_GETDISPINFOW;
    // The image is requested only for the first column, and only when the caller wants it. iImage
    // stays -1 if the parent does not set it.
    info.item.mask = LVIF_TEXT | (subItem == 0 && image ? LVIF_IMAGE : 0);
    info.item.iItem = item;
    info.item.iSubItem = subItem;
    info.item.pszText = buffer;
    info.item.cchTextMax = 260;
    info.item.iImage = -1;
    Notify(h, &info.hdr);
    if (image)
        *image = info.item.iImage;
    // The parent may point pszText at its own text instead of filling the buffer.
    return Str(info.item.pszText);
}

// The first switch handles messages that notify the parent or take the lock themselves. The rest
// run under one lock and return nullopt when the window is not a list view.
std::optional<LRESULT> ListViewMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case LVM_SETITEMSTATE:
        return SetItemState(h, int(wParam), reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMTEXTW: {
        auto* out = reinterpret_cast<LVITEMW*>(lParam);
        {
            Guard g(Mutex());
            auto lv = ListViewOf(h);
            // The item is validated under the lock, which is released before the parent is asked
            // for the text.
            if (!lv || !out || int(wParam) < 0 || int(wParam) >= lv->count)
                return 0;
        }
        std::u16string text = ListViewItemText(h, int(wParam), out->iSubItem, nullptr);
        // Without a usable output buffer the text is still requested but 0 is returned. Otherwise
        // it is cut to cchTextMax-1 characters, terminated, and the count copied is returned.
        if (!out->pszText || out->cchTextMax <= 0)
            return 0;
        size_t n = std::min<size_t>(text.size(), size_t(out->cchTextMax - 1));
        std::copy_n(text.begin(), n, out->pszText);
        out->pszText[n] = 0;
        return LRESULT(n);
    }
    case WM_KEYDOWN: {
        // Keys the list does not use itself go to the parent.
        NMLVKEYDOWN key{};
        key.hdr.code = LVN_KEYDOWN;
        key.wVKey = WORD(wParam);
        Notify(h, &key.hdr);
        return 0;
    }
    case WM_SIZE: {
        Guard g(Mutex());
        if (auto lv = ListViewOf(h))
            ClampTop(*lv);
        return 0;
    }
    default:
        break;
    }
    Guard g(Mutex());
    auto lv = ListViewOf(h);
    if (!lv)
        return std::nullopt;
    switch (msg) {
    case LVM_INSERTCOLUMNW: {
        auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!col)
            return -1;
        // A position past the end appends, and the index actually used is returned.
        size_t at = std::min<size_t>(wParam, lv->columns.size());
        ListViewColumn c;
        if (col->mask & LVCF_TEXT)
            c.text = Str(col->pszText);
        if (col->mask & LVCF_WIDTH)
            c.width = col->cx;
        if (col->mask & LVCF_FMT)
            c.format = col->fmt;
        lv->columns.insert(lv->columns.begin() + ptrdiff_t(at), c);
        return LRESULT(at);
    }
    case LVM_GETCOLUMNWIDTH:
        return wParam < lv->columns.size() ? lv->columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
        if (wParam >= lv->columns.size())
            return FALSE;
        lv->columns[wParam].width = int(lParam);
        return TRUE;
    case LVM_SETITEMCOUNT:
        // A negative count becomes 0. New items start unselected, and focus past the new end is
        // cleared.
        lv->count = std::max(0, int(wParam));
        lv->selected.resize(size_t(lv->count), false);
        if (lv->focused >= lv->count)
            lv->focused = -1;
        // With LVSICF_NOSCROLL, top may stay beyond the new end.
        if (!(lParam & LVSICF_NOSCROLL))
            ClampTop(*lv);
        return TRUE;
    case LVM_GETITEMCOUNT:
        return lv->count;
    case LVM_DELETEALLITEMS:
        lv->count = 0;
        lv->selected.clear();
        lv->focused = -1;
        lv->top = 0;
        return TRUE;
    case LVM_GETNEXTITEM: {
        UINT flags = UINT(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
        // Searches only after wParam, without wrapping, so -1 starts at item 0. Only the selected
        // and focused flags count; with neither flag set, the next item matches.
        for (int i = std::max(int(wParam) + 1, 0); i < lv->count; ++i)
            if ((StateOf(*lv, i) & flags) == flags)
                return i;
        return -1;
    }
    case LVM_GETITEMSTATE:
        // The state is masked by lParam.
        return int(wParam) >= 0 && int(wParam) < lv->count
                   ? StateOf(*lv, int(wParam)) & UINT(lParam)
                   : 0;
    case LVM_GETSELECTEDCOUNT:
        return std::count(lv->selected.begin(), lv->selected.end(), true);
    case LVM_ENSUREVISIBLE: {
        int i = int(wParam);
        if (i < 0 || i >= lv->count)
            return FALSE;
        // Scrolls as little as needed: with top 0 and 5 rows per page, item 7 makes top 3.
        int page = std::max(RowsPerPage(*lv), 1);
        if (i < lv->top)
            lv->top = i;
        else if (i >= lv->top + page)
            lv->top = i - page + 1;
        ClampTop(*lv);
        return TRUE;
    }
    case LVM_SCROLL:
        // dy in pixels, whole rows.
        lv->top += int(lParam) / kListRowHeight;
        ClampTop(*lv);
        return TRUE;
    case LVM_GETTOPINDEX:
        return lv->top;
    case LVM_GETCOUNTPERPAGE:
        return RowsPerPage(*lv);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = lv->extendedStyle;
        // A mask of 0 means every bit. The previous style is returned.
        DWORD mask = wParam ? DWORD(wParam) : 0xFFFFFFFF;
        lv->extendedStyle = (old & ~mask) | (DWORD(lParam) & mask);
        return old;
    }
    case LVM_SETIMAGELIST: {
        // Any value other than LVSIL_SMALL goes to the normal slot. The previous list is returned.
        auto* slot = wParam == LVSIL_SMALL ? &lv->smallImages : &lv->normalImages;
        return reinterpret_cast<LRESULT>(
            std::exchange(*slot, reinterpret_cast<HIMAGELIST>(lParam)));
    }
    case WM_SETTEXT:
        lv->text = Str(reinterpret_cast<const WCHAR*>(lParam));
        return TRUE;
    case WM_SETFONT:
        return 0;
    default:
        return 0;
    }
}

} // namespace w32s

using namespace w32s;

WIN32SIM_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
    Enter("InitCommonControlsEx", {{"classes", Hex(picce ? picce->dwICC : 0)}});
    // Succeeds only when dwSize matches; no classes are registered here.
    return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

WIN32SIM_API HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int, int) {
    auto call =
        Enter("ImageList_Create", {{"cx", Dec(cx)}, {"cy", Dec(cy)}, {"flags", Hex(flags)}});
    // The flags are logged; the initial and grow sizes are ignored.
    if (call.failed || cx <= 0 || cy <= 0) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto il = std::make_shared<ImageListObject>();
    il->cx = cx;
    il->cy = cy;
    return static_cast<HIMAGELIST>(AddHandle(Kind::Other, il));
}

// The list copies the icon: the caller still owns (and destroys) its own.
WIN32SIM_API int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
    Enter("ImageList_ReplaceIcon", {{"index", Dec(i)}});
    Guard g(Mutex());
    auto il = Handle<ImageListObject>(himl, Kind::Other);
    // -1 appends and returns the new index; an existing index is accepted and returned unchanged.
    // Nothing of the icon is stored, only counted.
    if (!il || !hicon || i < -1 || i >= il->images)
        return -1;
    return i == -1 ? il->images++ : i;
}

WIN32SIM_API int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
    Guard g(Mutex());
    auto il = Handle<ImageListObject>(himl, Kind::Other);
    return il ? il->images : 0;
}

WIN32SIM_API BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
    Enter("ImageList_Destroy");
    Guard g(Mutex());
    if (!Handle<ImageListObject>(himl, Kind::Other))
        return FALSE;
    // Returns whatever RemoveHandle reports for the list.
    return RemoveHandle(himl, Kind::Other);
}
