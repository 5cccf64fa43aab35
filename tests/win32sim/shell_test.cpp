// The shell: properties sheets, the task allocator, the network folder and the folder
// browser answered from the world's network neighbourhood.
#include "sim_test.h"

#include <win32sim/sim_shell.h>

#include <optional>

namespace {

// A made-up owner handle that no window stands behind; the tests only check that it reaches the
// journal as "0x70".
const HWND kOwner = reinterpret_cast<HWND>(uintptr_t(0x70));

// Frees what the shell allocated and releases the allocator, as every caller must.
struct Malloc {
    // Each Malloc holds one allocator reference, which the journal lists as "shell allocator
    // reference" until the destructor releases it.
    IMalloc* m = nullptr;
    Malloc() { EXPECT_EQ(SHGetMalloc(&m), S_OK); }
    ~Malloc() { m->Release(); }
    IMalloc* operator->() const { return m; }
};

// The item list's items: sizes up to the terminating zero.
std::vector<size_t> ItemSizes(LPCITEMIDLIST list) {
    // Each item begins with a little-endian 16-bit byte count that includes the count itself, so
    // adding cb steps to the next item; for example, one 20-byte item and then a zero count gives
    // {20}, and the terminator is never listed.
    std::vector<size_t> sizes;
    auto* p = reinterpret_cast<const uint8_t*>(list);
    for (size_t cb; (cb = size_t(p[0] | p[1] << 8)) != 0; p += cb)
        sizes.push_back(cb);
    return sizes;
}

// The neighbourhood spells Gamma in mixed case while the computer keys are upper case; the browser
// test relies on this to show that a typed name is matched regardless of case and reported as the
// neighbourhood spells it.
class ShellTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "network": {"neighbourhood": ["ALPHA", "Gamma"]},
          "computers": {"WKS01": {}, "ALPHA": {}, "GAMMA": {}}
        })";
    }
};

TEST_F(ShellTest, PropertiesSheetRequestIsRecorded) {
    // BETA is in neither list, yet the request succeeds: a properties request is only recorded,
    // not checked against the world.
    WCHAR file[18] = u"\\\\BETA";
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = kOwner;
    info.lpVerb = u"properties";
    info.lpFile = file;
    // Checks that the simulated struct has the 64-bit Windows layout, so cbSize below is compared
    // against a real size.
    EXPECT_EQ(sizeof info, 112u) << "as on 64-bit Windows";
    EXPECT_TRUE(ShellExecuteExW(&info));
    auto calls = w32s::Calls("ShellExecuteExW");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arg("cbSize"), "112");
    // The mask is journaled in hex, and SEE_MASK_INVOKEIDLIST alone is 0xC.
    EXPECT_EQ(calls[0].Arg("mask"), "0xc");
    EXPECT_EQ(calls[0].Arg("hwnd"), "0x70");
    EXPECT_EQ(calls[0].Arg("verb"), "properties");
    EXPECT_EQ(calls[0].Arg("file"), "\\\\BETA");

    // Any cbSize other than the struct's own size is refused with ERROR_INVALID_PARAMETER and
    // FALSE.
    info.cbSize = 60;
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(ShellTest, AllocatorBlocksAndReferencesAreCounted) {
    IMalloc* m = nullptr;
    ASSERT_EQ(SHGetMalloc(&m), S_OK);
    void* block = m->Alloc(100);
    ASSERT_TRUE(block);
    EXPECT_EQ(m->GetSize(block), 100u);
    // DidAlloc answers 1 only for blocks this allocator handed out; memory on the stack gives 0.
    EXPECT_EQ(m->DidAlloc(block), 1);
    int local = 0;
    EXPECT_EQ(m->DidAlloc(&local), 0);
    // Realloc may move the block, so only the returned pointer is used from here on.
    block = m->Realloc(block, 300);
    ASSERT_TRUE(block);
    EXPECT_EQ(m->GetSize(block), 300u);
    // Only one block is listed after the Realloc, at its new size, and the allocator reference
    // counts as a handle of its own.
    EXPECT_EQ(w32s::OpenHandles(),
              (std::vector<std::string>{"shell allocator reference", "shell memory 300 bytes"}));
    m->Free(block);
    // Freeing null is accepted and leaves the handle list unchanged.
    m->Free(nullptr);
    EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"shell allocator reference"});
    m->Release();
    EXPECT_TRUE(w32s::OpenHandles().empty());

    // The armed failure makes SHGetMalloc return the given HRESULT and write null over the
    // released pointer left in m.
    w32s::FailCall("SHGetMalloc", 1, static_cast<DWORD>(E_OUTOFMEMORY));
    EXPECT_EQ(SHGetMalloc(&m), E_OUTOFMEMORY);
    EXPECT_EQ(m, nullptr);
}

TEST_F(ShellTest, NetworkFolderIsAnItemListOfTheShellAllocator) {
    Malloc m;
    PIDLIST_ABSOLUTE network = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(kOwner, CSIDL_NETWORK, &network), S_OK);
    ASSERT_TRUE(network);
    // The network folder's absolute list is a single item followed by the terminator.
    EXPECT_EQ(ItemSizes(network).size(), 1u);
    // The list comes from the shell allocator, so the caller frees it with that allocator's Free.
    EXPECT_EQ(m->DidAlloc(network), 1);
    auto call = w32s::Calls("SHGetSpecialFolderLocation").at(0);
    EXPECT_EQ(call.Arg("hwnd"), "0x70");
    EXPECT_EQ(call.Arg("csidl"), "0x12");
    m->Free(network);

    // An HRESULT fault passes through unchanged; a Win32 error is turned into an HRESULT, so error
    // 5 becomes 0x80070005 (0x8007 then the code); a folder id other than CSIDL_NETWORK gives
    // E_INVALIDARG with no fault armed.
    struct Case {
        int csidl;
        std::optional<DWORD> fault;
        HRESULT result;
    } cases[] = {
        {CSIDL_NETWORK, static_cast<DWORD>(E_FAIL), E_FAIL},
        {CSIDL_NETWORK, ERROR_ACCESS_DENIED, HRESULT(0x80070005)},
        {0x0005, {}, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        if (c.fault)
            w32s::FailCall("SHGetSpecialFolderLocation", 1, *c.fault);
        // Seeds the out pointer with a non-null junk value, so the check below proves a failure
        // writes null rather than leaving the pointer alone.
        network = reinterpret_cast<PIDLIST_ABSOLUTE>(&m); // not left as it was
        EXPECT_EQ(SHGetSpecialFolderLocation(kOwner, c.csidl, &network), c.result);
        EXPECT_EQ(network, nullptr);
    }
}

// What the user does in the browser, and what the caller's callback sees of it.
TEST_F(ShellTest, BrowserAnswersFromTheNeighbourhood) {
    constexpr UINT kFlags = BIF_BROWSEFORCOMPUTER | BIF_NONEWFOLDERBUTTON | BIF_NEWDIALOGSTYLE |
                            BIF_VALIDATE | BIF_EDITBOX | BIF_STATUSTEXT; // 0x1274
    // keepOpen is what the callback returns for a failed validation: nonzero keeps the browser
    // open to read the next queued answer, while zero closes it with no result.
    struct Seen {
        int keepOpen = 1;
        std::vector<std::string> messages;
    };
    // A lambda without captures converts to the BFFCALLBACK function pointer; its state comes in
    // through data, which is bi.lParam.
    BFFCALLBACK callback = [](HWND, UINT msg, LPARAM lParam, LPARAM data) -> int {
        auto* seen = reinterpret_cast<Seen*>(data);
        std::string m = msg == BFFM_INITIALIZED       ? "init"
                        : msg == BFFM_SELCHANGED      ? "selchanged"
                        : msg == BFFM_VALIDATEFAILEDW ? "invalid "
                                                      : "other";
        // The rejected name arrives in lParam as a null-terminated UTF-16 string; narrowing each
        // unit to char is enough for the ASCII names used here.
        if (msg == BFFM_VALIDATEFAILEDW)
            for (auto* s = reinterpret_cast<const char16_t*>(lParam); *s; ++s)
                m += char(*s);
        seen->messages.push_back(m);
        return msg == BFFM_VALIDATEFAILEDW ? seen->keepOpen : 0;
    };
    // Answers are what the user types, read in queue order. An empty queue or "" cancels.
    // "NOWHERE" and "BETA" fail validation. With keepOpen 0 the browser closes before "ALPHA" is
    // read. Without BIF_VALIDATE an unknown name ends the browse with no callback and no result.
    struct Case {
        std::vector<std::string> answers;
        UINT flags;
        int keepOpen;
        const char16_t* picked; // null: no item list
        std::vector<std::string> messages;
    } cases[] = {
        {{"ALPHA"}, kFlags, 1, u"ALPHA", {"init", "selchanged"}},
        {{"gamma"}, kFlags, 1, u"Gamma", {"init", "selchanged"}},
        {{}, kFlags, 1, nullptr, {"init"}},
        {{""}, kFlags, 1, nullptr, {"init"}},
        {{"NOWHERE", "gamma"}, kFlags, 1, u"Gamma", {"init", "invalid NOWHERE", "selchanged"}},
        {{"NOWHERE", "BETA", ""}, kFlags, 1, nullptr, {"init", "invalid NOWHERE", "invalid BETA"}},
        {{"NOWHERE", "ALPHA"}, kFlags, 0, nullptr, {"init", "invalid NOWHERE"}},
        {{"NOWHERE", "ALPHA"}, kFlags & ~BIF_VALIDATE, 1, nullptr, {"init"}},
    };
    Malloc m;
    PIDLIST_ABSOLUTE network = nullptr;
    // One network list serves as the root for every case and is freed after the loop.
    ASSERT_EQ(SHGetSpecialFolderLocation(kOwner, CSIDL_NETWORK, &network), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.empty() ? "no answer" : c.answers[0]);
        // A case that ends early, such as keepOpen 0, leaves answers queued; clearing the answers
        // and the journal makes each case start fresh and makes Calls(...).at(0) this case's call.
        w32s::ClearBrowseAnswers();
        w32s::ClearJournal();
        w32s::QueueBrowseAnswers(c.answers);
        // The preset text proves that a browse with no result leaves the name buffer untouched.
        WCHAR name[MAX_PATH] = u"unchanged";
        Seen seen{c.keepOpen, {}};
        BROWSEINFOW bi{};
        bi.hwndOwner = kOwner;
        bi.pidlRoot = network;
        bi.pszDisplayName = name;
        bi.lpszTitle = u"Select Computer";
        bi.ulFlags = c.flags;
        bi.lpfn = callback;
        bi.lParam = reinterpret_cast<LPARAM>(&seen);
        PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&bi);
        EXPECT_EQ(seen.messages, c.messages);
        if (c.picked) {
            ASSERT_TRUE(picked);
            EXPECT_EQ(std::u16string(name), c.picked);
            EXPECT_EQ(ItemSizes(picked).size(), 2u) << "the network, then the computer";
            EXPECT_EQ(m->DidAlloc(picked), 1);
            m->Free(picked);
        } else {
            EXPECT_EQ(picked, nullptr);
            EXPECT_EQ(std::u16string(name), u"unchanged");
        }
        auto call = w32s::Calls("SHBrowseForFolderW").at(0);
        EXPECT_EQ(call.Arg("title"), "Select Computer");
        // Dropping BIF_VALIDATE (0x20) turns 0x1274 into 0x1254.
        EXPECT_EQ(call.Arg("flags"), c.flags == kFlags ? "0x1274" : "0x1254");
        EXPECT_EQ(call.Arg("owner"), "0x70");
    }
    m->Free(network);
}

TEST_F(ShellTest, UnfreedItemListIsALeakAndAnswersBelongToTheirWorld) {
    w32s::QueueBrowseAnswers({"ALPHA"});
    BROWSEINFOW bi{};
    // A zeroed BROWSEINFOW has no owner, root, callback or name buffer, and a queued answer still
    // yields an item list.
    PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&bi);
    ASSERT_TRUE(picked) << "a browser without callback or name buffer";
    // Until it is freed, the picked list stays in the open-handle report, labelled with the
    // computer it names.
    EXPECT_EQ(w32s::OpenHandles(),
              std::vector<std::string>{"shell memory 42 bytes (item list of ALPHA)"});
    {
        // The scope takes the allocator only to free the list, and its destructor then drops the
        // reference, so nothing is left open below.
        Malloc m;
        m->Free(picked);
    }
    EXPECT_TRUE(w32s::OpenHandles().empty());

    w32s::QueueBrowseAnswers({"ALPHA"});
    // Answers queued before LoadWorld do not carry into the reloaded world, so the browse returns
    // null as a cancel.
    LoadWorld(WorldJson());
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr) << "the user cancels in the new world";
    // With the failure armed, the browse returns null even though an answer is queued.
    w32s::FailCall("SHBrowseForFolderW", 1, ERROR_NOT_ENOUGH_MEMORY);
    w32s::QueueBrowseAnswers({"ALPHA"});
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
    // Clears any answer still queued, so nothing carries past this test.
    w32s::ClearBrowseAnswers();
}

} // namespace
