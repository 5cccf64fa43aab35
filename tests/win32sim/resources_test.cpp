// Module resources: the module's own .res as windres compiles it from src/res, the icons
// and bitmaps that LoadImageW makes of it, system metrics and cursors.
#include "sim_test.h"

#include "../../src/res/resource.h"
#include "resources.h"

#include <win32sim/sim_resources.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using Bytes = std::vector<uint8_t>;

// The handle the fixture registers the module's .res under in SetUp and clears in TearDown.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(uintptr_t(0x6C000000));

// Reads little-endian. Callers keep at + 1 inside the buffer.
uint16_t Get16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// Two 16-bit halves, low half first.
uint32_t Get32(const Bytes& b, size_t at) {
    return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16;
}

// LEDGERLY_RES_FILE is defined only when the build compiled the .res. If it is undefined, or the
// file cannot be opened, the bytes are empty and the fixture skips the test.
Bytes ModuleRes() {
#ifdef LEDGERLY_RES_FILE
    std::ifstream f(LEDGERLY_RES_FILE, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
#else
    return {};
#endif
}

// A .res of the given entries (ordinal type and name), for modules other than ours.
Bytes MakeRes(const std::vector<std::tuple<WORD, WORD, Bytes>>& entries) {
    // The 16 listed bytes are padded with zeros to the 32-byte opening entry that
    // DamagedFilesAreRefused shows ParseResourceFile requires.
    Bytes out = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    out.resize(32);
    // Appends v in little-endian order.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    // Each entry's header is 32 bytes: data size 4, header size 4, type and name as 0xFFFF plus an
    // ordinal 8, then 4 + 2 + 2 + 4 + 4 more. The data follows.
    for (auto& [type, name, data] : entries) {
        put32(uint32_t(data.size()));
        put32(32);
        for (WORD w : {WORD(0xFFFF), type, WORD(0xFFFF), name})
            out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8)});
        put32(0);
        out.insert(out.end(), {0, 0, 0x09, 0x04});
        put32(0);
        put32(0);
        out.insert(out.end(), data.begin(), data.end());
        // Pads to a 4-byte boundary, so the next header is aligned. For example, 105 bytes round
        // up to 108, while 104 stays 104.
        out.resize((out.size() + 3) & ~size_t(3));
    }
    return out;
}

// The parts of a dialog template (DLGTEMPLATEEX) that the product relies on.
struct Control {
    int id;
    std::u16string kind; // the window class
    std::u16string text;
    RECT place; // x, y, width, height in dialog units
    DWORD style;
};
// Holds only what the tests compare. Position, menu, class, help id and extended style are read
// past.
struct Template {
    DWORD style = 0;
    std::u16string caption, face;
    int pointSize = 0, cx = 0, cy = 0;
    std::vector<Control> controls;
};

// Walks a DLGTEMPLATEEX with a single cursor over borrowed bytes. The Bytes must outlive the
// reader, and Read is meant to run once, since m_at is never reset.
class TemplateReader {
public:
    explicit TemplateReader(const Bytes& b) : m_b(b) {}
    Template Read() {
        Template t;
        EXPECT_EQ(Word(), 1);      // dlgVer
        EXPECT_EQ(Word(), 0xFFFF); // signature: the extended form
        m_at += 8;                 // helpID, exStyle
        t.style = Dword();
        // The control count comes before x and y in the header and sets how many items the loop
        // reads.
        int count = Word();
        m_at += 4; // x, y
        t.cx = Word();
        t.cy = Word();
        Name(); // menu
        Name(); // class
        t.caption = Name();
        // The font block is present only when DS_SETFONT is in the style.
        if (t.style & DS_SETFONT) {
            t.pointSize = Word();
            m_at += 4; // weight, italic, charset
            t.face = Name();
        }
        for (int i = 0; i < count; ++i) {
            // Each item starts on a 4-byte boundary; for example, an offset of 0x4A moves to 0x4C.
            m_at = (m_at + 3) & ~size_t(3);
            m_at += 8; // helpID, exStyle
            Control c{};
            c.style = Dword();
            // x, y, width and height are read as signed shorts and stored in RECT's four fields in
            // that order.
            c.place = {short(Word()), short(Word()), short(Word()), short(Word())};
            // The extended form stores a 32-bit id. Casting to int32_t makes 0xFFFFFFFF compare
            // equal to the -1 of unnamed labels.
            c.id = int32_t(Dword());
            c.kind = Name();
            c.text = Name();
            // The byte length of the creation data, which is skipped.
            size_t creationData = Word();
            m_at += creationData;
            t.controls.push_back(c);
        }
        return t;
    }

private:
    uint16_t Word() {
        m_at += 2;
        return Get16(m_b, m_at - 2);
    }
    uint32_t Dword() {
        m_at += 4;
        return Get32(m_b, m_at - 4);
    }
    // A string, or an ordinal: the predefined control classes by name, others as #n.
    std::u16string Name() {
        // A 0xFFFF marker means an ordinal follows. Otherwise the name is a null-terminated
        // string, so a lone zero word gives an empty name.
        if (Get16(m_b, m_at) == 0xFFFF) {
            m_at += 2;
            uint16_t atom = Word();
            const char16_t* classes[] = {u"Button", u"Edit", u"Static", u"ListBox"};
            // Ordinals 0x80 to 0x83 are the predefined Button, Edit, Static and ListBox classes.
            // Any other becomes "#n", so 0x85 gives "#133".
            return atom >= 0x80 && atom <= 0x83 ? classes[atom - 0x80] : u"#" + U16s(atom);
        }
        std::u16string s;
        while (uint16_t c = Word())
            s += char16_t(c);
        return s;
    }
    static std::u16string U16s(int n) { return ::U16(std::to_string(n)); }

    const Bytes& m_b;
    size_t m_at = 0;
};

class ResourcesTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        m_res = ModuleRes();
        // Without resources there is nothing to test, so the test is skipped before anything is
        // registered.
        if (m_res.empty())
            GTEST_SKIP() << "built without windres: the module has no resources";
        w32s::SetModuleResources(kModule, m_res);
    }
    void TearDown() override {
        w32s::ClearModuleResources(kModule);
        SimTest::TearDown();
    }
    // A missing dialog records a failure and returns an empty Template, so the callers'
    // comparisons fail instead of reading null data.
    Template Dialog(WORD id) {
        auto data = w32s::FindResourceData(kModule, w32s::kRtDialog, id);
        EXPECT_TRUE(data) << "dialog " << id;
        return data ? TemplateReader(*data).Read() : Template{};
    }
    // m_loaded keeps the last handle, for the tests that destroy it or ask BitmapInfo about it.
    // The returned object is whatever the simulator holds for that handle.
    std::shared_ptr<w32s::ImageObject> Load(WORD id, UINT type, int cx, int cy, UINT flags = 0) {
        HANDLE h = LoadImageW(kModule, MAKEINTRESOURCEW(id), type, cx, cy, flags);
        EXPECT_TRUE(h) << "image " << id << " error " << GetLastError();
        m_loaded = h;
        return w32s::FindImage(h);
    }
    Bytes m_res;
    HANDLE m_loaded = nullptr;
};

// Every entry uses an ordinal type and name and the 0x0409 language. Icon images are only counted;
// every other resource must appear exactly once, and the multiset catches duplicates. The 7 images
// are 2 + 2 + 2 + 1 across the four icon groups.
TEST_F(ResourcesTest, FileHoldsEveryResourceOnceInEnglish) {
    std::string error;
    auto entries = w32s::ParseResourceFile(m_res, &error);
    ASSERT_TRUE(entries) << error;
    std::multiset<std::pair<int, int>> found;
    int images = 0;
    for (auto& e : *entries) {
        EXPECT_TRUE(e.typeName.empty() && e.name.empty());
        EXPECT_EQ(e.language, 0x0409);
        if (e.typeId == w32s::kRtIcon)
            ++images;
        else
            found.insert({e.typeId, e.nameId});
    }
    std::multiset<std::pair<int, int>> expected = {
        {w32s::kRtDialog, IDD_LOGPROP},      {w32s::kRtDialog, IDD_ADDHOST},
        {w32s::kRtDialog, IDD_ABOUT},        {w32s::kRtGroupIcon, IDI_LOG},
        {w32s::kRtGroupIcon, IDI_HOST},      {w32s::kRtGroupIcon, IDI_ADDHOST},
        {w32s::kRtGroupIcon, IDI_ABOUT},     {w32s::kRtBitmap, IDB_ABOUT_TOP},
        {w32s::kRtBitmap, IDB_ABOUT_BOTTOM}, {w32s::kRtVersion, 1}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(images, 7);
}

TEST_F(ResourcesTest, VersionResourceNamesTheModuleAndTheVersion) {
    auto entries = w32s::ParseResourceFile(m_res, nullptr);
    ASSERT_TRUE(entries);
    auto version = std::find_if(entries->begin(), entries->end(),
                                [](auto& e) { return e.typeId == w32s::kRtVersion; });
    ASSERT_NE(version, entries->end());
    // The version resource is read as UTF-16 units, and an odd trailing byte is dropped by size /
    // 2.
    std::u16string text(version->size / 2, u'\0');
    std::memcpy(text.data(), m_res.data() + version->offset, text.size() * 2);
    // Finds the key followed by its terminator, skips the zero padding after it, and returns the
    // text up to the next null. An absent key gives an empty string.
    auto valueOf = [&](const std::u16string& key) {
        size_t at = text.find(key + u'\0');
        if (at == std::u16string::npos)
            return std::u16string();
        at += key.size() + 1;
        while (at < text.size() && text[at] == 0) // padding to 4 bytes
            ++at;
        return std::u16string(text.c_str() + at);
    };
    EXPECT_EQ(valueOf(u"FileVersion"), U16(LEDGERLY_VERSION_TEXT));
    EXPECT_EQ(valueOf(u"ProductVersion"), U16(LEDGERLY_VERSION_TEXT));
    EXPECT_EQ(valueOf(u"OriginalFilename"), u"ledgerly.wfx");
    EXPECT_FALSE(valueOf(u"CompanyName").empty());
    EXPECT_FALSE(valueOf(u"FileDescription").empty());
}

// Every control the product binds, in tab order, where and what the layout says.
TEST_F(ResourcesTest, DialogTemplatesCarryTheirControls) {
    // The frame style shared by all three dialogs; only IDD_LOGPROP and IDD_ADDHOST add
    // WS_SYSMENU.
    const DWORD frame = DS_MODALFRAME | WS_POPUP | WS_CAPTION;
    struct Expected {
        WORD id;
        const char16_t* caption;
        int cx, cy;
        DWORD style;
        std::vector<std::tuple<int, std::u16string, std::u16string, RECT>> controls;
    };
    const std::u16string S = u"Static", B = u"Button", E = u"Edit", L = u"ListBox";
    const std::u16string line = u"STATIC"; // windres names the class of a CONTROL statement
    // Controls are listed in template order, which is their tab order. IDD_ABOUT has none.
    const Expected dialogs[] = {
        {IDD_LOGPROP,
         u"Dialog",
         304,
         170,
         frame | WS_SYSMENU,
         {{-1, S, u"Log File:", {9, 22, 28, 8}},
          {IDC_LOGFILE, S, u"File", {41, 22, 256, 10}},
          {IDOK, B, u"&Close", {247, 147, 50, 14}},
          {IDC_CLEARLOG, B, u"Clear Event &Log", {9, 147, 72, 14}},
          {-1, S, u"Sources:", {9, 38, 29, 8}},
          {IDC_SOURCES, L, u"", {9, 51, 137, 92}},
          {-1, S, u"Retention:", {156, 75, 34, 8}},
          {IDC_RETENTION, S, u"day", {212, 75, 52, 8}},
          {-1, S, u"Max. File Size:", {156, 51, 46, 8}},
          {IDC_MAXSIZE, S, u"Kb", {212, 51, 50, 8}},
          {-1, S, u"Guest Access:", {156, 111, 47, 8}},
          {IDC_GUESTS, S, u"Enabled", {212, 111, 44, 8}},
          {-1, line, u"", {7, 33, 290, 1}},
          {-1, S, u"Oldest Record:", {156, 87, 48, 8}},
          {IDC_OLDEST, S, u"", {212, 87, 80, 8}},
          {-1, S, u"Records:", {156, 63, 30, 8}},
          {IDC_RECORDS, S, u"0", {212, 63, 44, 8}},
          {-1, S, u"Newest Record:", {156, 99, 52, 8}},
          {IDC_NEWEST, S, u"", {212, 99, 80, 8}},
          {-1, S, u"Host:", {9, 10, 18, 8}},
          {IDC_HOST, S, u"", {41, 10, 256, 10}},
          {-1, S, u"Auto Backup:", {156, 123, 44, 8}},
          {IDC_AUTOBACKUP, S, u"No", {212, 123, 44, 8}}}},
        {IDD_ADDHOST,
         u"Network Connection",
         275,
         194,
         frame | WS_SYSMENU,
         {{-1, S, u"Computer &Name:", {7, 7, 54, 8}},
          {IDC_HOSTNAME, E, u"", {7, 18, 142, 14}},
          {IDC_BROWSE, B, u"...", {154, 18, 17, 16}},
          {IDOK, B, u"C&onnect", {218, 7, 50, 14}},
          {IDCANCEL, B, u"&Cancel", {218, 25, 50, 14}},
          {IDC_CONNECTAS, B, u"Connect &As...", {7, 37, 128, 10}},
          {-1, S, u"&Known Hosts:", {7, 55, 45, 8}},
          {IDC_HOSTLIST, L, u"", {7, 68, 140, 119}},
          {-1, line, u"", {7, 51, 261, 1}},
          {-1, S, u"OS Type:", {159, 104, 47, 10}},
          {-1, S, u"OS Version:", {159, 116, 47, 10}},
          {-1, S, u"Browser:", {159, 128, 56, 10}},
          {-1, S, u"Terminal Server:", {159, 140, 55, 10}},
          {-1, S, u"Print Server:", {159, 152, 47, 10}},
          {-1, S, u"SQL Server:", {159, 164, 47, 10}},
          {-1, S, u"Cluster:", {159, 177, 47, 10}},
          {IDC_OSTYPE, S, u"N/A", {219, 104, 43, 8}},
          {IDC_OSVERSION, S, u"N/A", {219, 116, 43, 8}},
          {IDC_BROWSER, S, u"N/A", {219, 128, 43, 8}},
          {IDC_TERMINALSERVER, S, u"N/A", {219, 140, 43, 8}},
          {IDC_PRINTSERVER, S, u"N/A", {219, 152, 43, 8}},
          {IDC_SQLSERVER, S, u"N/A", {219, 164, 43, 8}},
          {IDC_CLUSTER, S, u"N/A", {219, 176, 43, 8}},
          {-1, line, u"", {159, 101, 109, 1}},
          {IDC_COMMENT, S, u"", {159, 55, 109, 32}},
          {IDC_MEMBERSHIP, S, u"", {159, 90, 109, 10}}}},
        {IDD_ABOUT, u"About", 256, 243, frame, {}},
    };
    for (const Expected& want : dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(want.id));
        Template t = Dialog(want.id);
        EXPECT_EQ(t.caption, want.caption);
        EXPECT_EQ(t.cx, want.cx);
        EXPECT_EQ(t.cy, want.cy);
        // DS_SETFONT is masked out here; the font is checked through face and point size instead.
        EXPECT_EQ(t.style & ~DS_SETFONT, want.style);
        EXPECT_EQ(t.face, u"MS Sans Serif");
        EXPECT_EQ(t.pointSize, 8);
        ASSERT_EQ(t.controls.size(), want.controls.size());
        for (size_t i = 0; i < t.controls.size(); ++i) {
            auto& [id, kind, text, place] = want.controls[i];
            const Control& c = t.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(id));
            EXPECT_EQ(c.id, id);
            EXPECT_EQ(c.kind, kind);
            EXPECT_EQ(c.text, text);
            // memcmp compares all four RECT fields at once.
            EXPECT_EQ(std::memcmp(&c.place, &place, sizeof place), 0);
            // Every control must be created as a visible child.
            EXPECT_EQ(c.style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
            // Only controls named "Static" by atom must be left-aligned and start a group. The
            // "STATIC" separator lines differ in case, so they fail this comparison and are
            // checked in ControlStylesDecideBehaviour.
            if (kind == S) {
                EXPECT_EQ(c.style & (SS_TYPEMASK | WS_GROUP), DWORD(SS_LEFT | WS_GROUP));
            }
        }
    }
}

// Styles the dialogs' behaviour depends on: defaults, sorting, notifications, tab stops.
TEST_F(ResourcesTest, ControlStylesDecideBehaviour) {
    // Returns the style of the first control with the id, which is why it is used only for ids
    // that are unique in the dialog.
    auto style = [](const Template& t, int id) {
        for (auto& c : t.controls)
            if (c.id == id)
                return c.style;
        ADD_FAILURE() << "no control " << id;
        return DWORD(0);
    };
    Template logProp = Dialog(IDD_LOGPROP), addHost = Dialog(IDD_ADDHOST);
    const DWORD list = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
    // Every bit in set must be on and every bit in clear must be off. A clear of BS_TYPEMASK means
    // a plain push button, whose type bits are all zero.
    struct Case {
        const Template& dialog;
        int id;
        DWORD set, clear;
    } cases[] = {
        {logProp, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {logProp, IDC_CLEARLOG, WS_TABSTOP, BS_TYPEMASK},
        {logProp, IDC_SOURCES, LBS_SORT | list, LBS_NOINTEGRALHEIGHT},
        {addHost, IDC_HOSTNAME, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, ES_MULTILINE},
        {addHost, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {addHost, IDCANCEL, WS_TABSTOP, BS_TYPEMASK},
        {addHost, IDC_BROWSE, WS_TABSTOP, BS_TYPEMASK},
        {addHost, IDC_CONNECTAS, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
        {addHost, IDC_HOSTLIST, LBS_NOINTEGRALHEIGHT | list, LBS_SORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.id));
        DWORD s = style(c.dialog, c.id);
        EXPECT_EQ(s & c.set, c.set);
        EXPECT_EQ(s & c.clear, DWORD(0));
    }
    // Each separator line must be an etched horizontal line.
    for (auto* t : {&logProp, &addHost})
        for (auto& c : t->controls)
            if (c.kind == u"STATIC") {
                EXPECT_EQ(c.style & SS_TYPEMASK, DWORD(SS_ETCHEDHORZ));
            }
}

// The images of each icon group, and what each image really is.
TEST_F(ResourcesTest, IconGroupsAndBitmapsHaveTheirSizesAndColours) {
    struct Image {
        int size, bits;
    };
    // The expected images of each group, in the order the group lists them.
    const std::pair<WORD, std::vector<Image>> groups[] = {
        {IDI_LOG, {{16, 4}, {32, 4}}},
        {IDI_HOST, {{32, 8}, {16, 8}}},
        {IDI_ADDHOST, {{32, 8}, {16, 8}}},
        {IDI_ABOUT, {{32, 8}}},
    };
    for (auto& [id, images] : groups) {
        SCOPED_TRACE("icon " + std::to_string(id));
        auto group = w32s::FindResourceData(kModule, w32s::kRtGroupIcon, id);
        ASSERT_TRUE(group);
        // A group is a 6-byte header with the count at offset 4, followed by one 14-byte entry per
        // image; IDI_LOG's two images make 34 bytes.
        ASSERT_EQ(group->size(), 6 + 14 * images.size());
        ASSERT_EQ(Get16(*group, 4), images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            // In each entry, the width byte is at 0, the bit count at 6, the image's byte size at
            // 8 and its icon id at 12.
            size_t at = 6 + 14 * i;
            EXPECT_EQ((*group)[at], images[i].size);
            EXPECT_EQ(Get16(*group, at + 6), images[i].bits);
            auto image = w32s::FindResourceData(kModule, w32s::kRtIcon, Get16(*group, at + 12));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), Get32(*group, at + 8));
            EXPECT_EQ(Get32(*image, 4), uint32_t(images[i].size));
            // The image header's height is twice the width, because it counts both the colour rows
            // and the mask rows.
            EXPECT_EQ(Get32(*image, 8), uint32_t(2 * images[i].size)); // colours and mask
            EXPECT_EQ(Get16(*image, 14), images[i].bits);
        }
    }
    const std::tuple<WORD, int, int> bitmaps[] = {{IDB_ABOUT_TOP, 350, 85},
                                                  {IDB_ABOUT_BOTTOM, 350, 71}};
    for (auto& [id, width, height] : bitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        auto data = w32s::FindResourceData(kModule, w32s::kRtBitmap, id);
        ASSERT_TRUE(data);
        // Each bitmap must have a 40-byte BITMAPINFOHEADER and be uncompressed.
        EXPECT_EQ(Get32(*data, 0), 40u);
        EXPECT_EQ(Get32(*data, 16), 0u) << "uncompressed";
        // A colour count of 0 means the full palette for 8 bits, which is 256.
        uint32_t colours = Get32(*data, 32) ? Get32(*data, 32) : 256;
        EXPECT_EQ(colours, 256u);
        auto image = Load(id, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        ASSERT_TRUE(image);
        auto info = w32s::BitmapInfo(m_loaded);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->bmWidth, width);
        EXPECT_EQ(info->bmHeight, height);
        EXPECT_EQ(info->bmBitsPixel, 8);
        EXPECT_TRUE(w32s::DeleteImage(m_loaded));
        // A bitmap can be deleted only once.
        EXPECT_FALSE(w32s::DeleteImage(m_loaded));
    }
}

// A size of 0 uses the 32-pixel icon metric. The handle takes the requested size, while the image
// is the nearest one stored: 20 picks 16 (4 away, not 12), and 48 picks 32. IDI_ABOUT has only a
// 32-pixel image, so a 16-pixel request still uses it.
TEST_F(ResourcesTest, IconSizeChoosesTheNearestImage) {
    struct Case {
        WORD id;
        int cx, cy;
        int width, image, bits; // of the handle, of the chosen image
    } cases[] = {
        {IDI_LOG, 16, 16, 16, 16, 4},   {IDI_LOG, 32, 32, 32, 32, 4},
        {IDI_LOG, 0, 0, 32, 32, 4},     {IDI_LOG, 20, 20, 20, 16, 4},
        {IDI_LOG, 48, 48, 48, 32, 4},   {IDI_HOST, 16, 16, 16, 16, 8},
        {IDI_HOST, 0, 0, 32, 32, 8},    {IDI_ADDHOST, 16, 16, 16, 16, 8},
        {IDI_ABOUT, 16, 16, 16, 32, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("icon " + std::to_string(c.id) + " at " + std::to_string(c.cx));
        // Clearing the journal leaves exactly one LoadImageW call to inspect.
        w32s::ClearJournal();
        auto image = Load(c.id, IMAGE_ICON, c.cx, c.cy);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->icon);
        EXPECT_EQ(image->resourceId, c.id);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.width);
        EXPECT_EQ(image->imageWidth, c.image);
        EXPECT_EQ(image->imageHeight, c.image);
        EXPECT_EQ(image->bitsPerPixel, c.bits);
        auto calls = w32s::Calls("LoadImageW");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Arg("name"), std::to_string(c.id));
        // IMAGE_ICON is recorded as 1 and the flags are recorded in hex.
        EXPECT_EQ(calls[0].Arg("type"), "1");
        EXPECT_EQ(calls[0].Arg("cx"), std::to_string(c.cx));
        EXPECT_EQ(calls[0].Arg("flags"), "0x0");
        EXPECT_TRUE(DestroyIcon(static_cast<HICON>(m_loaded)));
    }
}

TEST_F(ResourcesTest, WorldSetsIconMetrics) {
    // Before LoadWorld, the metrics are 32 for large icons and 16 for small ones.
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
    LoadWorld(R"({"display": {"iconSize": 48, "smallIconSize": 20}})");
    const std::pair<int, int> metrics[] = {
        {SM_CXICON, 48}, {SM_CYICON, 48}, {SM_CXSMICON, 20}, {SM_CYSMICON, 20}, {9999, 0}};
    for (auto [index, value] : metrics)
        EXPECT_EQ(GetSystemMetrics(index), value) << index;
    auto image = Load(IDI_LOG, IMAGE_ICON, 0, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 48);
    // A default-size load takes the world's 48 for the handle, but the image is still the largest
    // one stored, 32.
    EXPECT_EQ(image->imageWidth, 32);
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(m_loaded)));
}

TEST_F(ResourcesTest, OwnIconsLeakUntilDestroyedSharedOnesNever) {
    HANDLE own = LoadImageW(kModule, MAKEINTRESOURCEW(IDI_LOG), IMAGE_ICON, 32, 32, 0);
    ASSERT_TRUE(own);
    // A load without LR_SHARED shows up as an open handle until it is destroyed, and destroying it
    // a second time fails.
    EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"icon 2000 32x32 4bpp"});
    HICON icon = static_cast<HICON>(own);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), 1402u);

    auto shared = [](int size) {
        return LoadImageW(kModule, MAKEINTRESOURCEW(IDI_ABOUT), IMAGE_ICON, size, size, LR_SHARED);
    };
    HANDLE first = shared(32);
    ASSERT_TRUE(first);
    // A shared load returns the same handle for the same size and a different one for another
    // size. Shared icons never appear in OpenHandles.
    EXPECT_EQ(shared(32), first);
    EXPECT_NE(shared(16), first);
    EXPECT_TRUE(w32s::OpenHandles().empty());
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(first)));
    auto image = w32s::FindImage(first);
    // DestroyIcon reports success on a shared icon, but the image stays, and loading it again
    // gives the same handle.
    ASSERT_TRUE(image) << "a shared icon outlives DestroyIcon";
    EXPECT_TRUE(image->shared);
    EXPECT_EQ(shared(32), first);

    // Bitmaps are no icons, and the other way round.
    HANDLE bitmap = LoadImageW(kModule, MAKEINTRESOURCEW(IDB_ABOUT_TOP), IMAGE_BITMAP, 0, 0, 0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"bitmap 2007 350x85 8bpp"});
    // Each kind refuses the other's destroy, delete and info calls.
    EXPECT_FALSE(DestroyIcon(static_cast<HICON>(bitmap)));
    EXPECT_FALSE(w32s::DeleteImage(first));
    EXPECT_FALSE(w32s::BitmapInfo(first));
    EXPECT_TRUE(w32s::DeleteImage(bitmap));
}

// What is missing fails as FindResourceW and LoadImageW fail on Windows.
TEST_F(ResourcesTest, MissingResourcesFailWithTheirError) {
    // bare is never registered, and bitmapsOnly holds a single 40-byte bitmap of zeros with id 7.
    const HINSTANCE bare = reinterpret_cast<HINSTANCE>(uintptr_t(0x6D000000));
    const HINSTANCE bitmapsOnly = reinterpret_cast<HINSTANCE>(uintptr_t(0x6E000000));
    w32s::SetModuleResources(bitmapsOnly, MakeRes({{w32s::kRtBitmap, 7, Bytes(40)}}));
    struct Case {
        HINSTANCE module;
        WORD id;
        UINT type;
        DWORD error;
    } cases[] = {
        {bare, IDI_LOG, IMAGE_ICON, ERROR_RESOURCE_DATA_NOT_FOUND},
        {w32s::TestModuleHandle(), IDI_LOG, IMAGE_ICON, ERROR_RESOURCE_DATA_NOT_FOUND},
        {bitmapsOnly, IDI_LOG, IMAGE_ICON, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {bitmapsOnly, 8, IMAGE_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {bitmapsOnly, 7, IMAGE_BITMAP, ERROR_INVALID_DATA}, // a header of zeros
        {kModule, 2999, IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
        {kModule, IDI_LOG, IMAGE_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {kModule, IDI_LOG, IMAGE_CURSOR, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " type " + std::to_string(c.type));
        SetLastError(0);
        EXPECT_FALSE(LoadImageW(c.module, MAKEINTRESOURCEW(c.id), c.type, 0, 0, 0));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Looking up an icon by a string name fails even though the module holds that icon by number.
    EXPECT_FALSE(LoadImageW(kModule, u"LOG", IMAGE_ICON, 0, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));

    // Only the first LoadImageW after arming fails, and it reports the injected error.
    w32s::FailCall("LoadImageW", 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(LoadImageW(kModule, MAKEINTRESOURCEW(IDI_LOG), IMAGE_ICON, 0, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    // After its resources are cleared, a module fails lookups like one that was never registered.
    w32s::ClearModuleResources(bitmapsOnly);
    EXPECT_FALSE(w32s::FindResourceData(bitmapsOnly, w32s::kRtBitmap, 7));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST_F(ResourcesTest, DamagedFilesAreRefused) {
    // Copies the file and overwrites 4 bytes at the offset in host byte order. Offsets 32 and 36
    // are the first real entry's data size and header size, just past the opening entry.
    auto with = [&](size_t at, uint32_t value) {
        Bytes b = m_res;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    const std::pair<const char*, Bytes> damaged[] = {
        {"empty", {}},
        {"no opening entry", Bytes(m_res.begin() + 32, m_res.end())},
        {"16-bit opening", with(4, 0x10)},
        {"data past the end", with(32, 0x7FFFFFFF)},
        {"header past the end", with(36, 0x7FFFFFF0)},
        {"header too short for its fields", with(36, 8)},
        {"cut in the last entry", Bytes(m_res.begin(), m_res.end() - 6)},
    };
    for (auto& [what, bytes] : damaged) {
        std::string error;
        EXPECT_FALSE(w32s::ParseResourceFile(bytes, &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
    }
    // A module with unusable resources has none.
    w32s::SetModuleResources(kModule, with(32, 0x7FFFFFFF));
    EXPECT_FALSE(w32s::FindResourceData(kModule, w32s::kRtDialog, IDD_ABOUT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
}

// The way the product registers its embedded bytes: from static storage of the program,
// which then answers for the test programs' module handle too.
TEST_F(ResourcesTest, ProgramsOwnResourcesAnswerForTheTestModule) {
    // The program's embedded bytes are kept in static storage of up to 256 KiB.
    static uint8_t copy[1 << 18];
    ASSERT_LE(m_res.size(), sizeof copy);
    std::memcpy(copy, m_res.data(), m_res.size());
    W32SimRegisterResources(copy, m_res.size());
    HINSTANCE program = W32SimModuleHandle(copy);
    // Once registered, the resources answer for the program's own handle, for the test module
    // handle and for a null module.
    for (HINSTANCE module : {program, w32s::TestModuleHandle(), HINSTANCE(nullptr)}) {
        auto about = w32s::FindResourceData(module, w32s::kRtDialog, IDD_ABOUT);
        ASSERT_TRUE(about);
        EXPECT_EQ(TemplateReader(*about).Read().caption, u"About");
    }
    HANDLE icon =
        LoadImageW(w32s::TestModuleHandle(), MAKEINTRESOURCEW(IDI_HOST), IMAGE_ICON, 16, 16, 0);
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
    // Withdrawing the registration removes the resources from the test module handle as well.
    W32SimWithdrawResources(copy);
    EXPECT_FALSE(w32s::FindResourceData(w32s::TestModuleHandle(), w32s::kRtDialog, IDD_ABOUT));
}

TEST_F(ResourcesTest, WaitCursorComesAndGoes) {
    // Stock cursors come from a null instance, and loading one again returns the same handle.
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_TRUE(wait && arrow);
    EXPECT_NE(wait, arrow);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
    // SetCursor returns the cursor it replaced, which is the arrow at the start.
    HCURSOR before = SetCursor(wait);
    EXPECT_EQ(before, arrow) << "the host's arrow is showing";
    EXPECT_EQ(SetCursor(before), wait);
    std::vector<std::string> shown;
    // The journal names cursors by their IDC_ name, not by handle value.
    for (auto& c : w32s::Calls("SetCursor"))
        shown.push_back(c.Arg("cursor"));
    EXPECT_EQ(shown, (std::vector<std::string>{"IDC_WAIT", "IDC_ARROW"}));
    EXPECT_EQ(w32s::Calls("LoadCursorW")[0].Arg("cursor"), "IDC_WAIT");

    // An unknown stock id gives ERROR_RESOURCE_NAME_NOT_FOUND. The module has no cursor resources,
    // so loading one from it gives ERROR_RESOURCE_TYPE_NOT_FOUND.
    EXPECT_FALSE(LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_FALSE(LoadCursorW(kModule, MAKEINTRESOURCEW(1)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // Stock cursors leave no open handles.
    EXPECT_TRUE(w32s::OpenHandles().empty());
}

} // namespace
