// The feed-list pane on a real database: rows, icons and second lines, the views popup and
// the feed menu, states, deleting rows, the OPML export's bytes, and the layout in portrait
// and landscape.

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "engine/system/TimeHelpers.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Drives the feed-list pane of a started reader over a database filled beforehand with one view
// and four feeds. Data goes in through m_database and m_settings, which are written before Start;
// from then on the tests act on the pane by sending it the messages of its buttons, caption and
// commands. Those calls return once the pane has handled them, so menu choices and box answers are
// queued first, and the recorded menus, boxes, rows and stored records are read afterwards. The
// last two tests resize the frame and compare where the child windows end up.
constexpr DWORD kMineView = 10;

class FeedListPaneTest : public AppTest {
protected:
    // Closes m_database at the end so that Start finds a finished file. A test that needs more
    // views opens it again and closes it before its own Start.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        ASSERT_EQ(m_database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
        ViewRecord view;
        view.ViewID = kMineView;
        view.Label = u"Mine";
        ASSERT_TRUE(m_database.InsertView(view));
        // The feeds cover different cases: 1 has characters that XML must escape, 2 has letters
        // outside ASCII, 3 is disabled (status 1) and 4 has audio. Title order is 4, 2, 3, 1, so a
        // list left in insertion order would be noticed.
        AddFeed(1, u"News & \"Views\"", u"Say \"hi\" & <wave>", u"http://example.test/rss?a=1&b=2", 2, kMineView);
        AddFeed(2, u"Caf\u00e9 \u00dcber \u65e5\u672c", u"Gr\u00fc\u00dfe", u"http://example.test/cafe", 2, 0);
        AddFeed(3, u"Disabled feed", u"off", u"http://example.test/off", 1, kMineView);
        AddFeed(4, u"Audio feed", u"sounds", u"http://example.test/audio", 2, 0, 1);
        m_database.CloseDatabase();
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
        m_settings.SetString(u"General", u"Database", DatabasePath());
    }

    void AddFeed(DWORD id, const std::u16string& title, const std::u16string& description, const std::u16string& url,
        std::int16_t status, DWORD viewId, std::int16_t audio = 0)
    {
        FeedRecord feed;
        feed.FeedID = id;
        feed.Title = title;
        feed.Description = description;
        feed.FeedUrl = url;
        feed.Status = status;
        feed.ExtendedAudio = audio;
        // Derived from the same argument as ExtendedAudio, so the two fields cannot disagree.
        feed.HasAudio = audio > 0;
        ASSERT_TRUE(m_database.InsertFeed(feed, viewId, 0));
    }

    // Searches the root's direct children by exact label and gives nullptr when none matches. The
    // tests call it again after a change instead of keeping the pointer, because refilling or
    // deleting can replace the rows.
    CPropertyItem* Row(const std::u16string& label)
    {
        for (CPropertyItem* row = FeedList().m_tree.GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling())
            if (row->GetLabel() == label)
                return row;
        return nullptr;
    }

    // Here idFrom carries the index of the clicked button, while the bar's own id travels in
    // wParam. The message is sent, not posted, so a menu it opens is already recorded on return.
    void ClickButton(int index)
    {
        NMHDR header { FeedList().m_buttonBar.m_hWnd, std::uintptr_t(index), ButtonBarNotifyClicked };
        FeedList().SendMessage(WM_NOTIFY, kFeedListButtonBarId, reinterpret_cast<LPARAM>(&header));
    }

    void ClickCaption()
    {
        NMHDR header { FeedList().m_caption.m_hWnd, kFeedListCaptionId, CaptionBarNotifyClicked };
        FeedList().SendMessage(WM_NOTIFY, kFeedListCaptionId, reinterpret_cast<LPARAM>(&header));
    }

    // Needs at least one menu to have been opened before, since it reads the last recorded
    // request.
    std::vector<std::u16string> LastMenu() { return MenuTexts(m_menus.Requests().back().entries); }

    CFeedDatabase m_database;
};

TEST_F(FeedListPaneTest, AllFeedsShowStateAndContentIcons)
{
    Start();
    EXPECT_THAT(FeedRowLabels(), ElementsAre(u"Audio feed", u"Caf\u00e9 \u00dcber \u65e5\u672c", u"Disabled feed",
                                     u"News & \"Views\""));
    // The left icon follows the stored status, 1 for disabled and 2 for unread; the right icon
    // shows content, with -1 for none.
    EXPECT_EQ(Row(u"Disabled feed")->m_iconIndex, kFeedIconDisabled);
    EXPECT_EQ(Row(u"Audio feed")->m_iconIndex, kFeedIconUnread);
    EXPECT_EQ(Row(u"Audio feed")->m_rightIconIndex, kFeedIconAudio);
    EXPECT_EQ(Row(u"Disabled feed")->m_rightIconIndex, -1);
    EXPECT_EQ(Row(u"Audio feed")->GetId(), 4u);
    EXPECT_EQ(FeedList().m_tree.GetFocusedItem(), Row(u"Audio feed"));
    // Dates are off by default: one line, no counts.
    EXPECT_EQ(FeedList().m_tree.GetLinesPerRow(), 1);
    EXPECT_EQ(Row(u"Audio feed")->GetDescription(), u"");
}

// Mine holds feeds 1 and 3, but 3 is disabled, so choosing the view leaves one row.
TEST_F(FeedListPaneTest, ViewListsItsEnabledFeedsOnlyAndDisabledFeedsOfferEnable)
{
    Start();
    m_menus.QueueChoices({ std::u16string(u"Mine") });
    ClickCaption();
    EXPECT_EQ(FeedList().m_caption.GetTitle(), u"Filter: Mine");
    EXPECT_THAT(FeedRowLabels(), ElementsAre(u"News & \"Views\""));
    // The default of -1 is no view id, so a choice that was never stored cannot pass.
    EXPECT_EQ(m_settings.GetInt(u"FeedView", u"CurrentViewID", -1), int(kMineView));
    // No choice is queued for this click; it serves to record the popup as it looks while a view
    // is selected.
    ClickCaption();
    EXPECT_THAT(LastMenu(), ElementsAre(u"Add New View...", u"Export as OPML...", u"Show All Feeds", u"-",
                                u"View Properties", u"Update View Feeds", u"Delete View", u"-", u"Mine", u"-",
                                u"Cancel"));

    // Mine does not list the disabled feed, so the pane has to show all feeds before that row can
    // take the focus.
    m_menus.QueueChoices({ ID_FEED_SHOW_ALL });
    ClickCaption();
    FeedList().m_tree.SetFocusedItem(Row(u"Disabled feed"));
    // Button 0 opens the feed menu for the focused row. A disabled feed is offered Enable but no
    // Update; an enabled one gets Update and Disable.
    ClickButton(0);
    EXPECT_THAT(LastMenu(), ElementsAre(u"Enable Feed", u"Delete Feed", u"Purge Feed Data", u"-", u"Properties"));
    FeedList().m_tree.SetFocusedItem(Row(u"Audio feed"));
    ClickButton(0);
    EXPECT_THAT(LastMenu(), ElementsAre(u"Update Feed", u"-", u"Disable Feed", u"Delete Feed", u"Purge Feed Data",
                                u"-", u"Properties"));
}

TEST_F(FeedListPaneTest, ElevenViewsMoveIntoTheViewsSubmenu)
{
    ASSERT_EQ(m_database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
    // Ids 20 to 25 add six views to the fixture's Mine, which makes seven. The model has to hold
    // at least four others to reach eleven, and the assertion after Start checks that before the
    // menu is judged.
    for (DWORD id = 20; id < 26; ++id) {
        ViewRecord view;
        view.ViewID = id;
        view.Label = u"View " + IntegerToText(int(id));
        ASSERT_TRUE(m_database.InsertView(view));
    }
    m_database.CloseDatabase();
    Start();
    ASSERT_GE(g_pHeadlineModel->Views().size(), 11u);
    ClickCaption();
    // A local copy, so that the iterator found below stays valid for as long as it is used.
    const std::vector<MenuEntry> entries = m_menus.Requests().back().entries;
    EXPECT_THAT(MenuTexts(entries), Contains(u"Views"));
    EXPECT_THAT(MenuTexts(entries), Not(Contains(u"Mine")));
    const auto submenu = std::find_if(entries.begin(), entries.end(), [](const MenuEntry& entry) {
        return entry.text == u"Views";
    });
    EXPECT_THAT(MenuTexts(submenu->submenu), Contains(u"Mine"));
    EXPECT_THAT(MenuTexts(submenu->submenu), Contains(u"View 25"));
}

TEST_F(FeedListPaneTest, MarkingKeepsOneLineWithoutDatesAndStoresTheState)
{
    Start();
    FeedList().m_tree.SetFocusedItem(Row(u"Audio feed"));
    FeedList().SendMessage(WM_COMMAND, ID_FEED_MARK_READ, 0);
    EXPECT_EQ(Row(u"Audio feed")->m_iconIndex, kFeedIconRead);
    EXPECT_EQ(Row(u"Audio feed")->GetDescription(), u"");
    // Read back through the database, which shows that the command changed the stored record and
    // not just the row's icon.
    EXPECT_EQ(g_pHeadlineModel->Database().GetFeed(4)->Status, kFeedRead);
    FeedList().SendMessage(WM_COMMAND, ID_FEED_DISABLE, 0);
    EXPECT_EQ(Row(u"Audio feed")->m_iconIndex, kFeedIconDisabled);
    EXPECT_EQ(g_pHeadlineModel->Database().GetFeed(4)->Status, kFeedDisabled);
}

TEST_F(FeedListPaneTest, SecondLineHoldsCountsAndDateOrTheDateAlone)
{
    // Written before Start, because the pane takes its number of lines per row from the settings
    // it loads.
    m_settings.SetInt(u"General", u"ShowFVDates", 1);
    Start();
    const FeedSummaryRecord* feed = g_pHeadlineModel->FindFeed(4);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(FeedList().m_tree.GetLinesPerRow(), 2);
    // The database has no items, so both counts are 0 in front of the date.
    EXPECT_EQ(Row(u"Audio feed")->GetDescription(), u"[0|0] " + FriendlyDate(feed->LastFeedDate));

    m_settings.SetInt(u"General", u"ShowUnread", 0);
    m_settings.SetInt(u"General", u"DateFormat", 0);
    // The settings are loaded before the refill, because the refill builds the row texts from the
    // loaded values. With the counts off, the date stands alone without brackets.
    FeedList().LoadFeedPaneSettings(TRUE);
    FeedList().RefillFeedList();
    EXPECT_EQ(Row(u"Audio feed")->GetDescription(), FormatGmtDate(g_pHeadlineModel->FindFeed(4)->LastFeedDate));
}

TEST_F(FeedListPaneTest, DeletingTheLastRowFocusesTheFirstAndTheOnlyRowLeavesNothing)
{
    Start();
    // This title sorts last, so no row follows it that could take the focus after the deletion.
    FeedList().m_tree.SetFocusedItem(Row(u"News & \"Views\""));
    m_boxes.QueueAnswers({ IDYES });
    FeedList().SendMessage(WM_COMMAND, ID_FEED_DELETE_FEED, 0);
    EXPECT_THAT(BoxTexts(), ElementsAre(u"Confirm Delete: Are you sure you want to delete the selected Feed?"));
    EXPECT_EQ(FeedList().m_tree.GetFocusedItem(), Row(u"Audio feed"));
    EXPECT_EQ(g_pHeadlineModel->Database().GetFeed(1), nullptr);

    // Declining leaves everything as it was.
    m_boxes.QueueAnswers({ IDNO });
    FeedList().SendMessage(WM_COMMAND, ID_FEED_DELETE_FEED, 0);
    EXPECT_EQ(FeedRowLabels().size(), 3u);

    m_menus.QueueChoices({ std::u16string(u"Mine") });
    ClickCaption();
    // Feed 1 is gone and feed 3 is disabled, so Mine has nothing left to list.
    EXPECT_THAT(FeedRowLabels(), IsEmpty());
    m_menus.QueueChoices({ ID_FEED_SHOW_ALL });
    ClickCaption();
    // No row is focused by hand here: each round relies on the list having put the focus on a
    // remaining row, until the third deletion leaves none.
    for (int left = 3; left > 0; --left) {
        m_boxes.QueueAnswers({ IDYES });
        FeedList().SendMessage(WM_COMMAND, ID_FEED_DELETE_FEED, 0);
    }
    EXPECT_THAT(FeedRowLabels(), IsEmpty());
    EXPECT_EQ(FeedList().m_tree.GetFocusedItem(), nullptr);
}

// The export is UTF-8 with its declaration, so every title survives; attributes are escaped.
TEST_F(FeedListPaneTest, OpmlExportWritesEscapedUtf8)
{
    Start();
    const std::u16string path = InstallFile("feeds.opml");
    ASSERT_TRUE(FeedList().ExportFeedsAsOpml(path));
    EXPECT_THAT(BoxTexts(), ElementsAre(u"Export: Subscription has been saved to: " + path));
    // The outlines stand in the order of the rows and include the disabled feed. Some literals are
    // split after a hex escape because the escape would swallow following hex digits: in "\x9C"
    // "ber" the b and e would otherwise be read as part of the number.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<opml version=\"1.1\">\r\n"
                                 "  <head>\r\n"
                                 "    <title>Lumenfeed - Subscription List</title>\r\n"
                                 "  </head>\r\n"
                                 "  <body>\r\n"
                                 "    <outline title=\"Audio feed\" description=\"sounds\" "
                                 "xmlUrl=\"http://example.test/audio\"/>\r\n"
                                 "    <outline title=\"Caf\xC3\xA9 \xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC\" "
                                 "description=\"Gr\xC3\xBC\xC3\x9F" "e\" xmlUrl=\"http://example.test/cafe\"/>\r\n"
                                 "    <outline title=\"Disabled feed\" description=\"off\" "
                                 "xmlUrl=\"http://example.test/off\"/>\r\n"
                                 "    <outline title=\"News &amp; &quot;Views&quot;\" description=\"Say &quot;hi&quot; "
                                 "&amp; &lt;wave&gt;\" xmlUrl=\"http://example.test/rss?a=1&amp;b=2\"/>\r\n"
                                 "  </body>\r\n"
                                 "</opml>\r\n";
    // The bytes are compared as a whole, so line ends, indentation and encoding count as well.
    EXPECT_EQ(ReadWholeFile(ToUtf8(path)), expected);
}

TEST_F(FeedListPaneTest, ExportingAnEmptyListWritesNothingAndSaysNothing)
{
    ASSERT_EQ(m_database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
    ViewRecord view;
    view.ViewID = 30;
    view.Label = u"Empty";
    ASSERT_TRUE(m_database.InsertView(view));
    m_database.CloseDatabase();
    Start();
    m_menus.QueueChoices({ std::u16string(u"Empty") });
    ClickCaption();
    // Makes sure the view was really selected; with rows still listed the export would have
    // something to write.
    ASSERT_THAT(FeedRowLabels(), IsEmpty());
    EXPECT_FALSE(FeedList().ExportFeedsAsOpml(InstallFile("empty.opml")));
    EXPECT_FALSE(FileExists(InstallFile("empty.opml")));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(FeedListPaneTest, ExportToAFolderThatCannotBeWrittenSaysSo)
{
    Start();
    // The result is false as for an empty list, but here the user is told: a failed write gives a
    // box, an empty list gives none.
    EXPECT_FALSE(FeedList().ExportFeedsAsOpml(InstallFile("no/such/folder/feeds.opml")));
    EXPECT_THAT(BoxTexts(), ElementsAre(u"Export Error: Could not Save Subscription File"));
}

// Gives the child's window rectangle in the client coordinates of the pane. If the pane's client
// area starts at screen y 26 and the child at 280, the top becomes 254.
RECT PaneRect(HWND child, HWND pane)
{
    RECT rect {};
    GetWindowRect(child, &rect);
    POINT origin { 0, 0 };
    ClientToScreen(pane, &origin);
    OffsetRect(&rect, -origin.x, -origin.y);
    return rect;
}

TEST_F(FeedListPaneTest, RotatingMovesTheButtonBarToTheRightEdge)
{
    Start();
    const RECT portrait = FeedList().GetClientRect();
    EXPECT_FALSE(FeedList().m_landscape);
    EXPECT_LT(portrait.right, portrait.bottom);
    RECT bar = PaneRect(FeedList().m_buttonBar.m_hWnd, FeedList().m_hWnd);
    // In portrait the bar lies along the bottom: its top is one bar thickness above the lower
    // edge, and it is as wide as the pane.
    EXPECT_EQ(bar.top, portrait.bottom - kPaneButtonBarThickness);
    EXPECT_EQ(bar.right - bar.left, portrait.right);

    // Wider than tall, which turns the layout. The checks follow without pumping messages, so the
    // panes have to be laid out within this call.
    TheMainFrame->MoveWindow(0, 0, 320, 240);
    const RECT landscape = FeedList().GetClientRect();
    EXPECT_TRUE(FeedList().m_landscape);
    EXPECT_EQ(landscape.right, 320);
    bar = PaneRect(FeedList().m_buttonBar.m_hWnd, FeedList().m_hWnd);
    EXPECT_EQ(bar.left, 320 - kPaneButtonBarThickness);
    EXPECT_EQ(bar.bottom - bar.top, landscape.bottom);
    // The caption gives up the width that the bar now takes at the right, so the two meet without
    // overlapping.
    const RECT caption = PaneRect(FeedList().m_caption.m_hWnd, FeedList().m_hWnd);
    EXPECT_EQ(caption.right - caption.left, 320 - kPaneButtonBarThickness);
}

} // namespace

namespace {

// Maximising the window is a resize the window system makes, not the program: the panes
// follow it all the same.
TEST_F(FeedListPaneTest, MaximisedWindowLaysThePanesOutForItsNewSize)
{
    Start();
    const RECT before = TheMainFrame->GetClientRect();
    TheMainFrame->ShowWindow(SW_SHOWMAXIMIZED);
    // The new size arrives with a later message, so the test pumps until the width changes instead
    // of reading it at once.
    ASSERT_TRUE(PumpMessagesUntil([&] { return TheMainFrame->GetClientRect().right != before.right; }, kEventWaitMilliseconds))
        << "the window kept its size";
    const RECT frame = TheMainFrame->GetClientRect();
    EXPECT_EQ(TheMainView->GetClientRect().right, frame.right);
    EXPECT_EQ(FeedList().GetClientRect().right, frame.right);
    // The maximised size depends on the screen, so the expected orientation is worked out from the
    // sizes found and not fixed.
    EXPECT_EQ(FeedList().m_landscape, frame.right > FeedList().GetClientRect().bottom);
    TheMainFrame->ShowWindow(SW_RESTORE);
    // Waits for the pane and not the frame, because the pane's width shows that the layout has
    // followed too.
    ASSERT_TRUE(PumpMessagesUntil([&] { return FeedList().GetClientRect().right == before.right; }, kEventWaitMilliseconds));
    EXPECT_FALSE(FeedList().m_landscape);
}

} // namespace
