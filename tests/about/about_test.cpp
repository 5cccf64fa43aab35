// The self-drawn about box.
#include "plugin_fixture.h"

#include <win32sim/sim_ui.h>

#include <algorithm>

namespace {

class AboutTest : public PluginTest {
protected:
    // Clears any scripted dialog answers first, then runs the "properties" verb on the root. The
    // path is padded with zeros to MAX_PATH characters, so the buffer passed has that length while
    // the string still reads as "\". The last recorded dialog is returned, or an empty record when
    // none was shown, so later Find calls return null instead of reading past an empty list.
    w32s::DialogRecord Show() {
        w32s::SetUiScript("", nullptr);
        std::u16string remote = u"\\", verb = u"properties";
        remote.resize(MAX_PATH);
        EXPECT_EQ(FsExecuteFileW(m_hHostWnd, remote.data(), verb.data()), FS_EXEC_OK);
        auto d = w32s::Dialogs();
        return d.empty() ? w32s::DialogRecord{} : d.back();
    }
    // Returns the first draw operation in display order of the given type whose text starts with
    // `text` and whose resource ID equals `id`. An empty text or an ID of 0 matches anything. It
    // returns null when nothing matches, so the first Fill found is the earliest fill drawn.
    static const w32s::DrawOp* Find(const w32s::DialogRecord& d, w32s::DrawOp::Type type,
                                    const std::u16string& text = u"", WORD id = 0) {
        for (auto& op : d.display)
            if (op.type == type && (text.empty() || op.text.find(text) == 0) &&
                (!id || op.resourceId == id))
                return &op;
        return nullptr;
    }
};

TEST_F(AboutTest, DrawsItsPicturesAndTexts) {
    auto d = Show();
    EXPECT_EQ(d.templateId, 2006);
    // The width is checked together with exactly one MoveWindow call whose repaint argument is
    // "0".
    EXPECT_EQ(d.rect.right - d.rect.left, 350) << "widened to the pictures";
    auto moves = w32s::Calls("MoveWindow");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].Arg("repaint"), "0");
    // B is the client area's bottom edge. The lower picture and the icon are placed from it, for
    // example the icon's top at B - 52.
    const LONG B = d.client.bottom;

    auto* top = Find(d, w32s::DrawOp::Type::Bitmap, u"", 2007);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->rect.left, 0);
    EXPECT_EQ(top->rect.top, 0);
    auto* bottom = Find(d, w32s::DrawOp::Type::Bitmap, u"", 2009);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->rect.bottom, B);

    auto* icon = Find(d, w32s::DrawOp::Type::Icon, u"", 2008);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->rect.left, 20);
    EXPECT_EQ(icon->rect.top, B - 52);

    // The title is matched by prefix only, since Find compares with find(text) == 0.
    auto* title = Find(d, w32s::DrawOp::Type::Text, u"plugin for Total Commander");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font.face, u"Times New Roman");
    EXPECT_EQ(title->font.height, 22);
    EXPECT_EQ(title->rect.top, 85);
    EXPECT_EQ(title->bkMode, TRANSPARENT);

    auto* maker = Find(d, w32s::DrawOp::Type::Text, u"Made by Arkwell");
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->color, COLORREF(0x200000));

    auto* notice = Find(d, w32s::DrawOp::Type::Text, u"Ledgerly shows");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->font.face, u"Verdana");
    EXPECT_EQ(notice->font.height, 16);
    auto* version = Find(d, w32s::DrawOp::Type::Text, u"Version ");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->font.weight, 600);
    // The version line follows the notice's bottom edge plus 20, so it moves down when the notice
    // takes more lines.
    EXPECT_EQ(version->rect.top, notice->rect.bottom + 20);
    EXPECT_EQ(version->rect.left, 30);

    // Called with no text and no ID, so this is the first fill in the display list.
    auto* shadow = Find(d, w32s::DrawOp::Type::Fill);
    ASSERT_NE(shadow, nullptr) << "the white background first";
    EXPECT_EQ(shadow->color, RGB(255, 255, 255));
}

// Two showings must load only two bitmaps in all (LoadImageW with type "0"), so the pictures are
// loaded once and kept between showings; loads of other image types are not counted.
TEST_F(AboutTest, PicturesAreLoadedOnceAcrossShowings) {
    Show();
    Show();
    auto loads = w32s::Calls("LoadImageW");
    size_t bitmaps = std::count_if(loads.begin(), loads.end(),
                                   [](const w32s::Call& c) { return c.Arg("type") == "0"; });
    EXPECT_EQ(bitmaps, 2u);
    // Both showings must still have produced a dialog each.
    EXPECT_EQ(w32s::Dialogs().size(), 2u);
}

} // namespace
