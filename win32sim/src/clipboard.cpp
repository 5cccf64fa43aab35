// Global memory blocks and the clipboard. A block is a handle until GlobalFree or until
// SetClipboardData hands it to the system; the clipboard is open to one window at a time.
#include "dialog.h"

#include <win32sim/sim_ui.h>

#include <cstring>

namespace w32s {
namespace {

// Memory behind a global handle; locks counts the GlobalLock calls not yet matched by
// GlobalUnlock.
struct GlobalBlock : Object {
    std::vector<uint8_t> bytes;
    int locks = 0;
    std::string Describe() const override {
        return "global " + Dec(int64_t(bytes.size())) + " bytes";
    }
};

// Only CF_UNICODETEXT content is kept. owner is the window that opened the clipboard, and it is
// null while HoldClipboard holds it.
struct ClipboardState {
    bool open = false;
    HWND owner = nullptr;
    bool emptied = false; // by the current opener: it may set data
    std::u16string text;
    bool hasText = false;
};
ClipboardState& Clip() {
    static ClipboardState s;
    return s;
}

} // namespace

// Returns nullopt when no text has been set since the last empty, which is not the same as an
// empty string that was set.
std::optional<std::u16string> ClipboardText() {
    Guard g(Mutex());
    if (!Clip().hasText)
        return std::nullopt;
    return Clip().text;
}

void ResetClipboard() {
    Guard g(Mutex());
    Clip() = ClipboardState{};
}

// Marks the clipboard open with no owner, so OpenClipboard fails with ERROR_ACCESS_DENIED until
// HoldClipboard(false) releases it.
void HoldClipboard(bool held) {
    Guard g(Mutex());
    Clip().open = held;
    Clip().owner = nullptr;
}

} // namespace w32s

using namespace w32s;

// flags are only journaled, and the block is always zero-filled. It is stored under Kind::Other,
// so each lookup casts to GlobalBlock to tell it from other objects of that kind.
WIN32SIM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto call = Enter("GlobalAlloc", {{"flags", Hex(flags)}, {"bytes", Dec(int64_t(bytes))}});
    if (call.failed) {
        SetLastError(call.error);
        return nullptr;
    }
    auto b = std::make_shared<GlobalBlock>();
    b->bytes.assign(bytes, 0);
    return AddHandle(Kind::Other, b);
}

WIN32SIM_API LPVOID WINAPI GlobalLock(HGLOBAL h) {
    Guard g(Mutex());
    auto b = Handle<GlobalBlock>(h, Kind::Other);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++b->locks;
    // Points into the block's vector, which is released once its handle is removed.
    return b->bytes.data();
}

WIN32SIM_API BOOL WINAPI GlobalUnlock(HGLOBAL h) {
    Guard g(Mutex());
    auto b = Handle<GlobalBlock>(h, Kind::Other);
    if (!b || b->locks == 0) {
        SetLastError(b ? ERROR_NOT_LOCKED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(0);
    // Returns TRUE while locks remain. The last error is cleared so that a final unlock (FALSE
    // with error 0) can be told from a failure. With two locks, the first unlock returns TRUE and
    // the second FALSE.
    return --b->locks > 0;
}

WIN32SIM_API SIZE_T WINAPI GlobalSize(HGLOBAL h) {
    Guard g(Mutex());
    auto b = Handle<GlobalBlock>(h, Kind::Other);
    return b ? b->bytes.size() : 0;
}

WIN32SIM_API HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
    Enter("GlobalFree");
    Guard g(Mutex());
    // Success returns null and failure returns the handle back. Locks are not checked before the
    // block is freed.
    if (!Handle<GlobalBlock>(h, Kind::Other) || !RemoveHandle(h, Kind::Other)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
    }
    return nullptr;
}

// Fails with ERROR_ACCESS_DENIED while another window (or another program) has it open.
WIN32SIM_API BOOL WINAPI OpenClipboard(HWND owner) {
    auto call = Enter("OpenClipboard", {{"hwnd", Ptr(owner)}});
    Guard g(Mutex());
    auto& c = Clip();
    if (call.failed || c.open) {
        SetLastError(call.failed ? call.error : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.owner = owner;
    // Every new opener must call EmptyClipboard before SetClipboardData is accepted.
    c.emptied = false;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI EmptyClipboard(void) {
    Enter("EmptyClipboard");
    Guard g(Mutex());
    auto& c = Clip();
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.emptied = true;
    c.text.clear();
    c.hasText = false;
    return TRUE;
}

// Takes the block: the system owns it from now on (it is no longer the caller's handle).
WIN32SIM_API HANDLE WINAPI SetClipboardData(UINT format, HANDLE h) {
    auto call = Enter("SetClipboardData", {{"format", Dec(format)}});
    Guard g(Mutex());
    auto& c = Clip();
    auto b = Handle<GlobalBlock>(h, Kind::Other);
    if (call.failed || !c.open || !c.emptied || !b) {
        SetLastError(call.failed ? call.error
                     : !c.open   ? ERROR_CLIPBOARD_NOT_OPEN
                                 : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (format == CF_UNICODETEXT) {
        // The block is read as UTF-16 up to its first NUL, and an odd last byte is ignored. A
        // 10-byte block holding h, i and NUL gives 5 characters, cut to 2. Other formats are
        // accepted, but their content is not kept.
        std::u16string text(b->bytes.size() / 2, u'\0');
        std::memcpy(text.data(), b->bytes.data(), text.size() * 2);
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        c.text = text;
        c.hasText = true;
    }
    // The handle leaves the table whatever the format, so a later GlobalFree of it fails with
    // ERROR_INVALID_HANDLE.
    RemoveHandle(h, Kind::Other);
    return h;
}

WIN32SIM_API BOOL WINAPI CloseClipboard(void) {
    Enter("CloseClipboard");
    Guard g(Mutex());
    auto& c = Clip();
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.open = false;
    c.owner = nullptr;
    return TRUE;
}
