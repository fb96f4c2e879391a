// The main view once started: the main menu and its commands, the D-pad hot keys and their
// routing to the shown pane, pane switching, the Information command, the end of a one-feed
// run, the automatic rebuild of due subscriptions at start, and the window's minimum size.

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "engine/database/SubscriptionRebuild.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Clock.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/HttpTestServer.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Starts the reader on a database with one feed, whose address leads to a local test server, and
// drives the main view through commands, hot keys and window sizes. SetUp leaves m_database open
// so that a test can add subscriptions before Start. Menus, boxes and program dialogs are recorded
// and answered from queues filled beforehand, so a test queues, acts and then compares. Downloads
// run on while messages are pumped, so those tests wait for the run to end before they look at
// rows or records. The helpers for overlap walk the real child windows of the frame.
std::string Rss(const std::string& title)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://example.test/</link><description>d</description><item><title>One</title>"
          "<guid>one</guid><link>http://example.test/1</link><description>x</description></item></channel></rss>";
}

class MainViewTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_server.Serve("/one", Rss("One"), 200, "application/rss+xml");
        m_server.Serve("/list.opml",
            "<?xml version=\"1.0\"?><opml version=\"1.1\"><body><outline title=\"Listed\" xmlUrl=\"http://example.test/l\"/>"
            "</body></opml>",
            200, "text/xml");
        // Started before the feed is inserted, because the feed's address is built by the running
        // server.
        m_server.Start();
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        ASSERT_EQ(m_database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
        FeedRecord feed;
        feed.FeedID = 1;
        feed.Title = u"One";
        feed.FeedUrl = m_server.Url16("/one");
        ASSERT_TRUE(m_database.InsertFeed(feed, 0, 0));
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
        m_settings.SetString(u"General", u"Database", DatabasePath());
    }

    // Needs m_database to be open. For the timed types next is the moment the rebuild falls due;
    // for RebuildOnFileChange it is the file's time stamp. An id of 0 from the insertion means
    // failure.
    void AddSubscription(const std::u16string& title, const std::u16string& url, bool fromFile, std::int16_t type,
        const SYSTEMTIME& next)
    {
        SubscriptionRecord subscription;
        subscription.Title = title;
        subscription.SubscriptionUrl = url;
        subscription.IsFromFile = fromFile;
        subscription.RebuildType = type;
        subscription.NextRebuildDate = next;
        ASSERT_NE(m_database.InsertSubscription(subscription, true), 0u);
    }

    // Goes straight to the view, so the key need not be registered with the window system, and the
    // pane has reacted when the call returns.
    void HotKey(int id) { TheMainView->SendMessage(WM_HOTKEY, WPARAM(id), 0); }

    // In screen coordinates, so that parents, children and siblings can be compared without
    // converting.
    static RECT WindowRect(HWND window)
    {
        RECT rect {};
        GetWindowRect(window, &rect);
        return rect;
    }

    // No two visible siblings overlap and each lies inside its parent, all the way down.
    static void ExpectNoOverlap(HWND parent)
    {
        const RECT outer = WindowRect(parent);
        std::vector<HWND> shown;
        for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            // Hidden children are left out, since panes that take turns may occupy the same place.
            if (IsWindowVisible(child))
                shown.push_back(child);
        }
        for (std::size_t first = 0; first < shown.size(); ++first) {
            const RECT rect = WindowRect(shown[first]);
            RECT inside {};
            IntersectRect(&inside, &rect, &outer);
            // The part inside the parent equals the child just when the child lies wholly inside.
            // A child from 0 to 100 in a parent from 0 to 90 is cut to 90 and fails.
            EXPECT_TRUE(EqualRect(&inside, &rect)) << "child " << GetDlgCtrlID(shown[first]) << " leaves " << GetDlgCtrlID(parent);
            // Starts after first, so each pair is compared once: three children give 0-1, 0-2 and
            // 1-2.
            for (std::size_t second = first + 1; second < shown.size(); ++second) {
                const RECT other = WindowRect(shown[second]);
                RECT common {};
                // Rectangles exclude their right and bottom edges, so siblings that merely touch
                // share no area and pass.
                EXPECT_FALSE(IntersectRect(&common, &rect, &other))
                    << "children " << GetDlgCtrlID(shown[first]) << " and " << GetDlgCtrlID(shown[second]) << " of "
                    << GetDlgCtrlID(parent);
            }
            ExpectNoOverlap(shown[first]);
        }
    }

    // The buttons of a shown bar lie apart from one another, inside the bar.
    static void ExpectButtonsApart(CButtonBar& bar)
    {
        // The caller passes the bars of both panes whichever is shown, so a hidden bar is passed
        // over.
        if (!bar.IsWindowVisible())
            return;
        // The button bounds are relative to the bar, so they are held against its client area and
        // not its window rectangle.
        const RECT client = bar.GetClientRect();
        for (int first = 0; first < bar.GetButtonCount(); ++first) {
            const RECT button = bar.GetButton(first)->bounds;
            RECT inside {};
            IntersectRect(&inside, &button, &client);
            EXPECT_TRUE(EqualRect(&inside, &button)) << "button " << first;
            for (int second = first + 1; second < bar.GetButtonCount(); ++second) {
                RECT common {};
                EXPECT_FALSE(IntersectRect(&common, &button, &bar.GetButton(second)->bounds))
                    << "buttons " << first << " and " << second;
            }
        }
    }

    HttpTestServer m_server;
    CFeedDatabase m_database;
};

TEST_F(MainViewTest, MainMenuHoldsEveryEntryAndExitClosesTheWindow)
{
    m_database.CloseDatabase();
    Start();
    m_menus.QueueChoices({ ID_MENU_SETTINGS });
    // The choice is queued before the command, because the menu opens and is answered within this
    // call.
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_OPTIONS);
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    EXPECT_THAT(MenuTexts(m_menus.Requests()[0].entries),
        ElementsAre(u"Update All Feeds", u"Download Audio Data", u"-", u"RSS Database...", u"-", u"Feed Wizard...",
            u"RSS Mapping...", u"-", u"Lumenfeed Settings...", u"Network Connection...", u"-", u"Help",
            u"About Lumenfeed...", u"-", u"Exit"));
    // The keys are free while the dialog is open, and taken again after.
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].dialog, ProgramDialog::Settings);
    EXPECT_EQ(m_dialogs[0].settingsOnlyMode, 0);
    EXPECT_TRUE(DPadKeysRegistered);

    struct Entry {
        UINT id;
        ProgramDialog dialog;
    };
    // The menu is opened anew for each entry, and the dialog recorded last has to be the one that
    // belongs to the chosen id.
    for (const Entry entry : { Entry { ID_MENU_NETWORK, ProgramDialog::Network },
             Entry { ID_MENU_MAPPING, ProgramDialog::Mapping }, Entry { ID_MENU_ABOUT, ProgramDialog::About },
             Entry { ID_MENU_DATABASE, ProgramDialog::DatabaseOptions },
             Entry { ID_MENU_FEED_WIZARD, ProgramDialog::FeedWizard } }) {
        m_menus.QueueChoices({ entry.id });
        TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_OPTIONS);
        EXPECT_EQ(m_dialogs.back().dialog, entry.dialog) << entry.id;
    }
    // The wizard frees the keys through its host once it runs, which the recorded run skips.
    for (const RecordedDialog& dialog : m_dialogs) {
        if (dialog.dialog != ProgramDialog::FeedWizard) {
            // The state was noted as each dialog opened; by now the keys are registered again, so
            // reading it here would tell nothing.
            EXPECT_FALSE(dialog.dpadRegistered) << int(dialog.dialog);
        }
    }

    m_menus.QueueChoices({ std::u16string(u"Exit") });
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_OPTIONS);
    // The window is gone when the command returns and both globals are null, so nothing after this
    // point may go through them.
    EXPECT_EQ(TheMainFrame, nullptr);
    EXPECT_EQ(TheMainView, nullptr);
    EXPECT_FALSE(DPadKeysRegistered);
}

TEST_F(MainViewTest, HotKeysGoToTheShownPane)
{
    m_database.CloseDatabase();
    Start();
    // The same key means different things in different panes, so the starting pane and the focused
    // row are fixed first.
    ASSERT_EQ(TheMainView->m_activePane, kFeedListPaneId);
    ASSERT_EQ(FeedList().m_tree.GetFocusedItem()->GetLabel(), u"One");
    // Left shows the item pane; there left goes back to the feed list.
    HotKey(kHotKeyLeft);
    EXPECT_EQ(TheMainView->m_activePane, kItemPaneId);
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarItemPane);
    EXPECT_TRUE(TheMainView->m_itemPane->IsWindowVisible());
    HotKey(kHotKeyLeft);
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
    // Right opens the Views popup.
    HotKey(kHotKeyRight);
    // A count of one also shows that the two presses of left opened no menu.
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    EXPECT_EQ(m_menus.Requests()[0].entries.front().text, u"Add New View...");
    // Return opens the focused feed in the item pane.
    HotKey(kHotKeyReturn);
    EXPECT_EQ(TheMainView->m_activePane, kItemPaneId);
    EXPECT_EQ(TheMainView->m_itemPane->GetCurrentFeedId(), 1u);
    // Information opens the pane's own help page.
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_RSS);
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_INFORMATION);
    ASSERT_FALSE(m_dialogs.empty());
    EXPECT_EQ(m_dialogs.back().dialog, ProgramDialog::HelpPage);
    EXPECT_EQ(m_dialogs.back().text, InstallFile("help/fvInfo.htm"));
}

TEST_F(MainViewTest, DPadHeldElsewhereIsToldOnceAndTriedAgainAfterTwoSeconds)
{
    m_database.CloseDatabase();
    WNDCLASS other;
    other.lpfnWndProc = DefWindowProc;
    other.lpszClassName = u"DPadHolder";
    RegisterClass(other);
    HWND holder = CreateWindowEx(0, u"DPadHolder", u"holder", 0, 0, 0, 10, 10, 0, 0);
    // A hot key can belong to one window at a time, so holding a single direction before Start is
    // enough to make the reader's registration fail.
    ASSERT_TRUE(RegisterHotKey(holder, 1, 0, VK_UP));
    Start();
    EXPECT_THAT(BoxTexts(),
        ElementsAre(u"D-pad Error: Failed to associate D-pad with Lumenfeed.  Another Application has control of the "
                    u"D-pad.\n\nTry pressing the D-pad and closing this MessageBox.\n\nYou can disable this message "
                    u"via Lumenfeed Settings."));
    EXPECT_FALSE(DPadKeysRegistered);
    // Released only after the message was checked, so the first attempt is certain to have met a
    // key in use.
    UnregisterHotKey(holder, 1);
    // Nothing is pressed or restarted here; the reader has to try again by itself while messages
    // are pumped.
    ASSERT_TRUE(PumpMessagesUntil([] { return DPadKeysRegistered == TRUE; }, kEventWaitMilliseconds));
    // Still the one box from the start, so the later attempt told the user nothing more.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    DestroyWindow(holder);
}

TEST_F(MainViewTest, OneFeedRunRebuildsWhatsNewButKeepsTheFeedList)
{
    m_database.CloseDatabase();
    Start();
    FeedList().m_tree.SetFocusedItem(FeedList().m_tree.GetRootItem()->GetFirstChild());
    FeedList().SendMessage(WM_COMMAND, ID_FEED_UPDATE, 0);
    EXPECT_TRUE(TheMainView->m_keepFeedList);
    ASSERT_TRUE(PumpMessagesUntil([this] { return !Downloads().m_running; }, kEventWaitMilliseconds));
    // The run must have brought something new; otherwise an untouched feed list would prove
    // nothing about closing after a change.
    ASSERT_TRUE(Downloads().m_itemsChanged);
    CPropertyItem* rowBefore = FeedList().m_tree.GetRootItem()->GetFirstChild();
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_CLOSE);
    // The pointer is compared and not the label, because a refilled list would show the same label
    // on a new row.
    EXPECT_EQ(FeedList().m_tree.GetRootItem()->GetFirstChild(), rowBefore);
    EXPECT_EQ(g_pHeadlineModel->Database().CountViewItems(1, 0), 1);
}

TEST_F(MainViewTest, ItemPaneChangesRefreshTheFeedRowCounts)
{
    m_database.CloseDatabase();
    // Without dates the rows have a single line and no counts, so this is set before Start.
    m_settings.SetInt(u"General", u"ShowFVDates", 1);
    Start();
    TheMainView->StartDownloadAll(0);
    ASSERT_TRUE(PumpMessagesUntil([this] { return !Downloads().m_running; }, kEventWaitMilliseconds));
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_CLOSE);
    CPropertyItem* row = FeedList().m_tree.FindItemById(1);
    ASSERT_NE(row, nullptr);
    // The first six characters are the counts; the date after them varies and is left out. The
    // served feed has one item, unread, which gives 1 of 1.
    EXPECT_EQ(row->GetDescription().substr(0, 6), u"[1|1] ");
    // Changes the database alone. The row follows with RefreshFeedListRow, which updates it in
    // place, so the pointer found above is still used.
    ASSERT_TRUE(g_pHeadlineModel->Database().SetFeedItemsStatus(1, 2));
    TheMainView->RefreshFeedListRow(1);
    // The first number counts unread items and drops to 0; the second counts the items there are
    // and stays 1.
    EXPECT_EQ(row->GetDescription().substr(0, 6), u"[0|1] ");
    EXPECT_EQ(row->m_iconIndex, kFeedIconRead);
}

TEST_F(MainViewTest, DueSubscriptionsAreRebuiltWhenTheUserAgrees)
{
    // An hour back is due and a day ahead is not. Both are taken from local time.
    const SYSTEMTIME past = SecondsToSystemTime(SystemTimeToSeconds(GetLocalTime()) - 3600, false);
    const SYSTEMTIME future = SecondsToSystemTime(SystemTimeToSeconds(GetLocalTime()) + 86400, false);
    // The server has nothing at this address. It comes first, so the rebuild of Daily also shows
    // that a failure does not stop the ones after it.
    AddSubscription(u"Broken", m_server.Url16("/nothing-here.opml"), false, RebuildDaily, past);
    AddSubscription(u"Daily", m_server.Url16("/list.opml"), false, RebuildDaily, past);
    AddSubscription(u"Later", m_server.Url16("/list.opml"), false, RebuildWeekly, future);
    m_database.CloseDatabase();
    m_boxes.QueueAnswers({ IDYES });
    Start();
    EXPECT_THAT(BoxTexts(),
        ElementsAre(u"Subscription Notice: There are 1 or more subscriptions queued for Auto Rebuild.\n\nDo you want "
                    u"Lumenfeed to rebuild your subscriptions?",
            u"Failed Update: Could not download new Subscription Data from...\n" + m_server.Url16("/nothing-here.opml")));
    // Daily and Later share this address, so a second request would mean that the one not yet due
    // was rebuilt too.
    EXPECT_EQ(m_server.Hits("/list.opml"), 1);
    // A feed that came from no subscription has to survive the rebuild.
    EXPECT_NE(g_pHeadlineModel->FindFeed(1), nullptr);
    // The new feed's id is not known beforehand, so it is looked up by title.
    bool listed = false;
    for (const auto& feed : g_pHeadlineModel->AllFeeds())
        listed = listed || feed->Title == u"Listed";
    EXPECT_TRUE(listed);
    EXPECT_THAT(FeedRowLabels(), ::testing::Contains(u"Listed"));
}

// "On file change" compares the file's time stamp to the second: a rebuild made at the same
// stamp is not due again at the next start.
TEST_F(MainViewTest, FileSubscriptionIsDueOnlyWhenItsFileChanged)
{
    const std::string list = m_install.File("list.opml");
    WriteWholeFile(list,
        "<?xml version=\"1.0\"?><opml version=\"1.1\"><body><outline title=\"From file\" xmlUrl=\"http://x.test/f\"/>"
        "</body></opml>");
    const auto stamp = SubscriptionFileTime(FromUtf8(list));
    ASSERT_TRUE(stamp.has_value());
    // The stored date equals the file's present stamp, so the first start finds no change and asks
    // nothing.
    AddSubscription(u"File", FromUtf8(list), true, RebuildOnFileChange, *stamp);
    m_database.CloseDatabase();
    Start();
    EXPECT_THAT(BoxTexts(), IsEmpty());

    // The stamp is moved by five seconds instead of rewriting the file: a rewrite within the same
    // second would still compare as equal.
    const std::filesystem::file_time_type later = std::filesystem::last_write_time(list) + std::chrono::seconds(5);
    std::filesystem::last_write_time(list, later);
    // The question comes up during the start, so the answer has to be waiting before Restart.
    m_boxes.QueueAnswers({ IDYES });
    Restart();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes().back().caption, u"Subscription Notice");
    EXPECT_THAT(FeedRowLabels(), ::testing::Contains(u"From file"));
}

// Shrunk by hand, the reader stops at its minimum, whichever pane and toolbar it shows; there,
// and at sizes just past it either way round, no controls lie over one another, on the plain
// and the VGA screen.
TEST_F(MainViewTest, TheWindowKeepsItsMinimumSizeWhereNothingOverlaps)
{
    for (int vga : { 0, 1 }) {
        SCOPED_TRACE(vga ? "VGA" : "QVGA");
        // Set before Start and undone by Stop at the end of the round, so each screen kind gets a
        // freshly started reader.
        m_settings.SetInt(u"General", u"IsVGA", vga);
        Start();
        const HWND frame = TheMainFrame->m_hWnd;
        MoveWindow(frame, 0, 0, 150, 120, TRUE);
        const RECT shrunk = WindowRect(frame);
        const int side = CLumenfeedView::MinimumSide();
        // The width may exceed the minimum side, because the command bar can need more; the height
        // has to match exactly.
        EXPECT_GE(shrunk.right - shrunk.left, side);
        EXPECT_EQ(shrunk.bottom - shrunk.top, side + kCommandBarHeight);

        // The download pane's one button first: the pane buttons that follow it need more room.
        const SIZE sizes[] = { { 150, 120 }, { side + 80, 120 }, { 150, side + 80 } };
        // The first size is below the minimum both ways, the second is 80 wider than the minimum
        // side and the third 80 higher, so both orientations are reached.
        for (const SIZE& size : sizes) {
            for (int pane : { kDownloadPaneId, kFeedListPaneId, kItemPaneId }) {
                SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy << " pane " << pane);
                if (pane == kItemPaneId) {
                    TheMainView->ShowFeedItems(1);
                } else if (pane == kFeedListPaneId) {
                    TheMainView->ShowFeedListPane();
                } else {
                    // Hidden before m_activePane changes, because the old value names the pane to
                    // hide.
                    TheMainView->HidePane(TheMainView->m_activePane);
                    TheMainView->m_activePane = pane;
                    TheMainView->ShowPane(pane);
                    // The size is requested for the download pane alone. The other two are then
                    // switched to at the size it left, so showing a pane has to widen the window
                    // itself where its buttons need it.
                    MoveWindow(frame, 0, 0, size.cx, size.cy, TRUE);
                }
                // Lets messages still waiting in the queue be handled before positions are
                // measured.
                PumpMessages();
                const RECT window = WindowRect(frame);
                // The larger of request and minimum applies: 150 yields at least the minimum side,
                // while a request of side + 80 has to be granted in full.
                EXPECT_GE(window.right - window.left, std::max<int>(size.cx, side));
                EXPECT_GE(window.bottom - window.top, std::max<int>(size.cy, side + kCommandBarHeight));
                EXPECT_LE(CommandBar_GetMinimumWidth(CommandBar_Of(frame)), window.right - window.left);
                ExpectNoOverlap(frame);
                ExpectButtonsApart(FeedList().m_buttonBar);
                ExpectButtonsApart(TheMainView->m_itemPane->GetButtonBar());
            }
        }
        Stop();
    }
}

} // namespace
