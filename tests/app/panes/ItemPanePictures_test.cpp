// The item pane with real feeds stored through the engine, in portrait and landscape, as a
// reader sees it. With LUMENFEED_CONTROL_PICTURES naming a folder, the pictures are saved
// there to be looked at.

#include "tests/app/panes/ItemPaneTestSupport.h"

#include "controls/ImageBitmap.h"
#include "platform/core/Files.h"

namespace {

// Feed files are stored through the engine's own update, listed in a pane of each screen shape,
// and the first item of each is opened. Every entry of the table gives the id, file name and audio
// setting of one feed; the fixture inserts and fills them all before the model loads. The test
// then walks each orientation and feed, checking caption, row count and page text, and takes one
// picture of the list and one of the page. The checks run even when no pictures are saved.
struct RealFeed {
    DWORD feedId;
    const char* file;
    std::int16_t extendedAudio;
};

// guardian.rss: long titles and markup descriptions; heise.atom: German text with
// entities; giantbomb-podcast.rss: enclosures with their sizes.
constexpr RealFeed kFeeds[] = {
    { 501, "guardian.rss", 0 },
    { 502, "heise.atom", 0 },
    { 503, "giantbomb-podcast.rss", 3 },
};

class ItemPanePicturesTest : public ItemPaneTest {
protected:
    // The base set-up comes first because it creates the database and the model used here. Each
    // feed row is inserted before its file is read into it, and LoadModel comes last so that the
    // model sees the stored feeds and items.
    void SetUp() override
    {
        ItemPaneTest::SetUp();
        LoadListIcons();
        CFeedDatabase& database = g_pHeadlineModel->Database();
        for (const RealFeed& real : kFeeds) {
            FeedRecord feed;
            feed.FeedID = real.feedId;
            feed.Title = FromUtf8(real.file);
            feed.FeedUrl = u"http://127.0.0.1/" + FromUtf8(real.file);
            feed.ExtendedAudio = real.extendedAudio;
            ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
            ASSERT_TRUE(database.UpdateFeedFromFile(real.feedId, FromUtf8(RealFeedPath(real.file)), nullptr)) << real.file;
        }
        LoadModel();
    }

    void TearDown() override
    {
        // The icon array outlives the fixture, so each handle is cleared once deleted and no later
        // test can draw with or delete a dead bitmap.
        for (HBITMAP& icon : ListIconBitmaps) {
            if (icon)
                DeleteObject(icon);
            icon = nullptr;
        }
        ItemPaneTest::TearDown();
    }

    // The main view's list icons when the install folder has them, else plain marks of the
    // icons' colours so that the rows look as they will.
    void LoadListIcons()
    {
        // Names and marks are matched by position: index 1 is lf_unread.bmp or, failing that, the
        // blue mark. A new icon needs an entry at the same place in both.
        static const char16_t* const names[kListIconCount] = { u"lf_disabled.bmp", u"lf_unread.bmp", u"lf_read.bmp",
            u"lf_locked.bmp", u"lf_audio.bmp", u"lf_audio_queued.bmp", u"lf_audio_broken.bmp", u"lf_extended.bmp",
            u"lf_detail.bmp" };
        static const COLORREF marks[kListIconCount] = { RGB(160, 160, 160), RGB(40, 120, 220), RGB(200, 200, 200),
            RGB(220, 160, 30), RGB(40, 160, 60), RGB(120, 200, 120), RGB(200, 60, 60), RGB(120, 80, 200),
            RGB(90, 90, 90) };
        HDC screen = GetDC(0);
        for (int index = 0; index < kListIconCount; ++index) {
            ListIconBitmaps[std::size_t(index)] = LoadSkinBitmap(screen, names[index], InstallFolder + u"/images/main", u"");
            if (!ListIconBitmaps[std::size_t(index)])
                ListIconBitmaps[std::size_t(index)] = Mark(screen, marks[index]);
        }
        ReleaseDC(0, screen);
    }

    // The caller owns the returned bitmap; here it goes into the icon array, which TearDown
    // empties.
    static HBITMAP Mark(HDC screen, COLORREF color)
    {
        // Made from the screen's context, since a new memory context holds a monochrome bitmap and
        // one compatible with it would lose the colour.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        OwnedGdiObject transparent(CreateSolidBrush(RGB(255, 0, 0)));
        OwnedGdiObject fill(CreateSolidBrush(color));
        RECT all { 0, 0, 16, 16 };
        FillRect(dc, &all, static_cast<HBRUSH>(transparent.Get()));
        // FillRect leaves out the right and bottom edges, so 4 to 12 is an 8 by 8 square with a
        // margin of 4 on every side.
        RECT dot { 4, 4, 12, 12 };
        FillRect(dc, &dot, static_cast<HBRUSH>(fill.Get()));
        // The bitmap has to be out of the context before it can be selected into another or
        // deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        return bitmap;
    }

    void Picture(CItemPane& pane, const std::string& name)
    {
        pane.Invalidate(FALSE);
        PumpMessages();
        // The list is a window of its own, so its pending painting is forced through before the
        // picture is taken.
        UpdateWindow(pane.GetTree().GetListWindow().m_hWnd);
        SavePicture(pane.m_hWnd, name);
    }
};

TEST_F(ItemPanePicturesTest, HeadlinesAndItemPagesOfRealFeedsInBothOrientations)
{
    struct Orientation {
        const char* name;
        int width;
        int height;
    };
    for (const Orientation orientation : { Orientation { "portrait", 240, 294 }, Orientation { "landscape", 320, 214 } }) {
        for (const RealFeed& real : kFeeds) {
            SCOPED_TRACE(real.file);
            // Each pass replaces the previous pane, so references to that pane or its rows must
            // not be kept across passes.
            CItemPane& pane = CreatePane(orientation.width, orientation.height);
            pane.LoadFeedItems(real.feedId);
            ASSERT_FALSE(Rows().empty());
            // A long name gives way to the counts.
            const std::u16string counts
                = u" [" + IntegerToText(pane.GetUnreadCount()) + u"|" + IntegerToText(pane.GetTotalCount()) + u"]";
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(Caption().rfind(u"Feed: ", 0), 0u) << ToUtf8(Caption());
            EXPECT_TRUE(Caption().ends_with(counts)) << ToUtf8(Caption());
            EXPECT_EQ(pane.GetTotalCount(), int(Rows().size()));
            // For example, itempane-portrait-heise.atom, to which -list or -page is added, so no
            // two pictures share a name.
            const std::string stem = std::string("itempane-") + orientation.name + "-" + real.file;
            Picture(pane, stem + "-list");
            OpenFocused();
            ASSERT_TRUE(pane.IsDetailMode());
            const std::u16string shown = GetHtmlPlainText(pane.GetHtmlView().m_hWnd);
            // The first row has the focus after loading, so its label must appear on the opened
            // page.
            EXPECT_NE(shown.find(Rows()[0]->GetLabel()), std::u16string::npos) << ToUtf8(shown);
            EXPECT_EQ(shown.find(u"<![CDATA["), std::u16string::npos);
            Picture(pane, stem + "-page");
        }
    }
}

}  // namespace
