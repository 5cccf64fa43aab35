// The shell: properties sheets, the task allocator, the network folder and the folder
// browser, answered from the world's network neighbourhood.
#include "world.h"

#include <win32sim/sim_shell.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace w32s {
namespace {

// A block of the shell allocator; a handle, so that memory never freed is a leak.
struct ShellBlock : Object {
    size_t size = 0;
    std::string what;
    std::string Describe() const override {
        return "shell memory " + Dec(int64_t(size)) + " bytes" +
               (what.empty() ? "" : " (" + what + ")");
    }
};
// A reference to the allocator that SHGetMalloc or AddRef handed out and Release has not
// taken back.
struct AllocatorReference : Object {
    std::string Describe() const override { return "shell allocator reference"; }
};

class ShellAllocator final : public IMalloc {
public:
    HRESULT WINAPI QueryInterface(const void*, void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override {
        Guard g(Mutex());
        m_references.push_back(AddHandle(Kind::Other, std::make_shared<AllocatorReference>()));
        return ULONG(m_references.size() + 1);
    }
    ULONG WINAPI Release() override {
        Enter("IMalloc::Release");
        Guard g(Mutex());
        if (!m_references.empty()) {
            RemoveHandle(m_references.back(), Kind::Other);
            m_references.pop_back();
        }
        return ULONG(m_references.size() + 1); // the shell keeps its own reference
    }
    void* WINAPI Alloc(size_t cb) override {
        auto call = Enter("IMalloc::Alloc", {{"size", Dec(int64_t(cb))}});
        return call.failed ? nullptr : Allocate(cb, "");
    }
    void* WINAPI Realloc(void* pv, size_t cb) override {
        auto call = Enter("IMalloc::Realloc", {{"block", Ptr(pv)}, {"size", Dec(int64_t(cb))}});
        if (call.failed)
            return nullptr;
        if (!pv)
            return Allocate(cb, "");
        if (cb == 0) {
            FreeBlock(pv);
            return nullptr;
        }
        Guard g(Mutex());
        auto it = m_blocks.find(pv);
        if (it == m_blocks.end())
            return nullptr;
        void* moved = std::realloc(pv, cb);
        if (!moved)
            return nullptr;
        void* handle = it->second;
        m_blocks.erase(it);
        m_blocks[moved] = handle;
        if (auto block = Handle<ShellBlock>(handle, Kind::Other))
            block->size = cb;
        return moved;
    }
    void WINAPI Free(void* pv) override {
        bool known = DidAllocate(pv);
        Enter("IMalloc::Free", {{"block", Ptr(pv)}, {"known", known || !pv ? "yes" : "no"}});
        if (!known) {
            // The real heap would be corrupted: say so where a test shows it.
            if (pv)
                std::fprintf(stderr, "win32sim: IMalloc::Free of %p, which it did not allocate\n",
                             pv);
            return;
        }
        FreeBlock(pv);
    }
    size_t WINAPI GetSize(void* pv) override {
        Guard g(Mutex());
        auto it = m_blocks.find(pv);
        if (it == m_blocks.end())
            return size_t(-1);
        auto block = Handle<ShellBlock>(it->second, Kind::Other);
        return block ? block->size : size_t(-1);
    }
    int WINAPI DidAlloc(void* pv) override { return pv ? DidAllocate(pv) : -1; }
    void WINAPI HeapMinimize() override {}

    // Memory of the shell's own results (item lists), described for the leak report.
    void* Allocate(size_t cb, std::string what) {
        void* p = std::malloc(cb ? cb : 1);
        if (!p)
            return nullptr;
        auto block = std::make_shared<ShellBlock>();
        block->size = cb;
        block->what = std::move(what);
        Guard g(Mutex());
        m_blocks[p] = AddHandle(Kind::Other, block);
        return p;
    }

private:
    bool DidAllocate(void* pv) {
        Guard g(Mutex());
        return pv && m_blocks.count(pv);
    }
    void FreeBlock(void* pv) {
        Guard g(Mutex());
        auto it = m_blocks.find(pv);
        if (it == m_blocks.end())
            return;
        RemoveHandle(it->second, Kind::Other);
        m_blocks.erase(it);
        std::free(pv);
    }

    std::map<void*, void*> m_blocks; // block to its handle
    std::vector<void*> m_references;
};

ShellAllocator& Allocator() {
    static ShellAllocator* a = new ShellAllocator; // blocks may be freed at any exit
    return *a;
}

// Item lists: one item per level below the desktop, then a terminating zero.
void AppendItem(std::vector<uint8_t>& list, const std::vector<uint8_t>& id) {
    size_t cb = id.size() + 2;
    list.push_back(uint8_t(cb));
    list.push_back(uint8_t(cb >> 8));
    list.insert(list.end(), id.begin(), id.end());
}
// The network folder: a root item (0x1F) holding the class id of Network Places.
std::vector<uint8_t> NetworkItem() {
    return {0x1F, 0x58, 0x60, 0x2C, 0x8D, 0x20, 0xEA, 0x3A, 0x69,
            0x10, 0xA2, 0xD7, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
}
// A computer of the network: a network item (0x42) with its UNC name.
std::vector<uint8_t> ComputerItem(const std::u16string& name) {
    std::vector<uint8_t> id = {0x42, 0x02};
    for (char16_t c : u"\\\\" + name + u'\0') {
        id.push_back(uint8_t(c));
        id.push_back(uint8_t(c >> 8));
    }
    return id;
}
PIDLIST_ABSOLUTE NewItemList(const std::vector<std::vector<uint8_t>>& items, std::string what) {
    std::vector<uint8_t> list;
    for (auto& id : items)
        AppendItem(list, id);
    list.push_back(0);
    list.push_back(0);
    void* p = Allocator().Allocate(list.size(), std::move(what));
    if (p)
        std::memcpy(p, list.data(), list.size());
    return static_cast<PIDLIST_ABSOLUTE>(p);
}

HRESULT AsHResult(DWORD error) {
    return HRESULT_FROM_WIN32(error);
}

// Answers belong to the world they were queued in.
WorldQueue<std::string>& Browse() {
    static WorldQueue<std::string> q;
    return q;
}
// The user's next action in the browser; nullopt when none is left (the user cancels).
std::optional<std::u16string> NextAnswer() {
    Guard g(Mutex());
    auto answer = Browse().Pop();
    if (!answer)
        return std::nullopt;
    return Utf16(*answer);
}
const std::u16string* InNeighbourhood(const std::u16string& name) {
    for (auto& n : TheWorld().neighbourhood)
        if (IEquals(n, name))
            return &n;
    return nullptr;
}

} // namespace

void QueueBrowseAnswers(std::vector<std::string> answers) {
    Guard g(Mutex());
    Browse().Push(answers);
}
void ClearBrowseAnswers() {
    Guard g(Mutex());
    Browse().Clear();
}

} // namespace w32s

using namespace w32s;

// Opens nothing: the record of the request is what a test looks at.
WIN32SIM_API BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    auto call = Enter("ShellExecuteExW", {{"cbSize", info ? Dec(info->cbSize) : "(null)"},
                                          {"mask", info ? Hex(info->fMask) : "(null)"},
                                          {"hwnd", info ? Ptr(info->hwnd) : "(null)"},
                                          {"verb", info ? Utf8(info->lpVerb) : "(null)"},
                                          {"file", info ? Utf8(info->lpFile) : "(null)"}});
    if (call.failed) {
        SetLastError(call.error);
        return FALSE;
    }
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

WIN32SIM_API HRESULT WINAPI SHGetMalloc(IMalloc** ppMalloc) {
    auto call = Enter("SHGetMalloc");
    if (!ppMalloc)
        return E_INVALIDARG;
    *ppMalloc = nullptr;
    if (call.failed)
        return AsHResult(call.error);
    Allocator().AddRef();
    *ppMalloc = &Allocator();
    return S_OK;
}

WIN32SIM_API HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl,
                                                       PIDLIST_ABSOLUTE* ppidl) {
    auto call = Enter("SHGetSpecialFolderLocation", {{"hwnd", Ptr(hwnd)}, {"csidl", Hex(csidl)}});
    if (!ppidl)
        return E_INVALIDARG;
    *ppidl = nullptr;
    if (call.failed)
        return AsHResult(call.error);
    if (csidl != CSIDL_NETWORK)
        return E_INVALIDARG;
    *ppidl = NewItemList({NetworkItem()}, "item list of the network");
    return *ppidl ? S_OK : E_OUTOFMEMORY;
}

// The browser runs as the queued answers say; its own window is only a name for the
// callback.
WIN32SIM_API PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(BROWSEINFOW* bi) {
    auto call = Enter("SHBrowseForFolderW", {{"owner", bi ? Ptr(bi->hwndOwner) : "(null)"},
                                             {"title", bi ? Utf8(bi->lpszTitle) : "(null)"},
                                             {"flags", bi ? Hex(bi->ulFlags) : "(null)"},
                                             {"root", bi ? Ptr(bi->pidlRoot) : "(null)"}});
    if (call.failed || !bi) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static char browserWindow;
    HWND browser = reinterpret_cast<HWND>(&browserWindow);
    if (bi->lpfn)
        bi->lpfn(browser, BFFM_INITIALIZED, 0, bi->lParam);
    bool validates = (bi->ulFlags & BIF_VALIDATE) && (bi->ulFlags & BIF_EDITBOX) && bi->lpfn;
    for (;;) {
        auto answer = NextAnswer();
        if (!answer || answer->empty())
            return nullptr;
        if (const std::u16string* computer = InNeighbourhood(*answer)) {
            std::vector<std::vector<uint8_t>> items = {NetworkItem(), ComputerItem(*computer)};
            if (bi->lpfn) {
                // The selection moves to the computer before the user confirms it.
                std::vector<uint8_t> selected;
                for (auto& id : items)
                    AppendItem(selected, id);
                selected.insert(selected.end(), {0, 0});
                bi->lpfn(browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(selected.data()),
                         bi->lParam);
            }
            if (bi->pszDisplayName)
                CopyOut(*computer, bi->pszDisplayName, MAX_PATH);
            bi->iImage = 0;
            return NewItemList(items, "item list of " + Utf8(*computer));
        }
        // A typed name that the shell cannot resolve: only a validating browser asks
        // whether to stay open; any other closes without a result.
        if (!validates)
            return nullptr;
        std::u16string typed = *answer;
        if (!bi->lpfn(browser, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(typed.c_str()),
                      bi->lParam))
            return nullptr;
    }
}
