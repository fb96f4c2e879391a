// The reader driven with a desktop's mouse and keys, as Qt delivers them: a double click opens a
// feed row and then a headline row; the wheel and Page Up/Page Down move the download list, the
// feed list and the headline list.

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "tests/support/HttpTestServer.h"

#include <gmock/gmock.h>

namespace {

constexpr int kFeeds = 24;
constexpr int kItemsPerFeed = 30;
constexpr int kNotch = 120;

std::string Rss(const std::string& title)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://example.test/</link><description>d</description>\n";
    for (int number = 1; number <= kItemsPerFeed; ++number)
        xml += "<item><title>" + title + " item " + std::to_string(number) + "</title><guid>" + title
            + std::to_string(number) + "</guid><link>http://example.test/" + std::to_string(number)
            + "</link><description>Body of item " + std::to_string(number) + "</description></item>\n";
    return xml + "</channel></rss>\n";
}

class DesktopInputTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(DatabasePath(), false), OpenDatabaseResult::Opened);
        for (int number = 1; number <= kFeeds; ++number)
            m_server.Serve(Path(number), Rss("Feed " + std::to_string(number)), 200, "application/rss+xml");
        m_server.Start();
        for (int number = 1; number <= kFeeds; ++number) {
            FeedRecord feed;
            feed.FeedID = DWORD(number);
            feed.Title = u"Feed " + IntegerToText(number);
            feed.FeedUrl = m_server.Url16(Path(number));
            feed.Priority = std::int16_t(kFeeds - number);
            ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
        }
        database.CloseDatabase();
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
        m_settings.SetString(u"General", u"Database", DatabasePath());
    }

    static std::string Path(int feed) { return "/feed" + std::to_string(feed); }

    // Starts the reader and downloads every feed; the download pane is shown at the end.
    void StartAndDownload()
    {
        Start();
        TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_RELOAD);
        ASSERT_TRUE(PumpMessagesUntil([] { return !TheMainView->m_downloadPane->m_running; }, kEventWaitMilliseconds));
        PumpMessages();
    }

    static HWND ListOf(CPropertyTree& tree) { return tree.GetListWindow().m_hWnd; }

    // The middle of a row's label, in the list window's coordinates.
    static POINT RowPoint(CPropertyTree& tree, const CPropertyItem& row)
    {
        return POINT { 60, row.GetLocation().y - tree.GetScrollOrigin() + tree.GetRowHeight() / 2 };
    }

    // A row shown without scrolling, not the first (which is focused already).
    static CPropertyItem* ThirdRow(CPropertyTree& tree)
    {
        CPropertyItem* row = tree.GetRootItem()->GetFirstChild();
        for (int skipped = 0; row && skipped < 2; ++skipped)
            row = row->GetNextSibling();
        return row;
    }

    // One notch down, one notch up, Page Down and Page Up move the list as its scroll bar would.
    static void ExpectWheelAndPageKeysMove(CPropertyTree& tree, const char* name)
    {
        SCOPED_TRACE(name);
        const HWND list = ListOf(tree);
        RECT client {};
        GetClientRect(list, &client);
        const POINT middle { client.right / 2, client.bottom / 2 };
        ASSERT_EQ(tree.GetScrollOrigin(), 0);
        InjectWheel(list, middle, -kNotch);
        EXPECT_EQ(tree.GetScrollOrigin(), 3 * tree.GetRowHeight()) << "a notch is three lines";
        InjectWheel(list, middle, kNotch);
        EXPECT_EQ(tree.GetScrollOrigin(), 0);
        InjectKey(list, VK_NEXT);
        // A page is the client height, short of the end of the content.
        SCROLLINFO bar;
        bar.fMask = SIF_RANGE;
        ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &bar));
        const int page = client.bottom + 1;
        ASSERT_GT(bar.nMax, page + 3 * tree.GetRowHeight()) << "the list is longer than a page";
        EXPECT_EQ(tree.GetScrollOrigin(), std::min(page, bar.nMax - page));
        InjectKey(list, VK_PRIOR);
        EXPECT_EQ(tree.GetScrollOrigin(), 0);
    }

    HttpTestServer m_server;
};

TEST_F(DesktopInputTest, ADoubleClickOpensAFeedRowAndThenAHeadlineRow)
{
    StartAndDownload();
    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_CLOSE);
    PumpMessages();
    ASSERT_EQ(TheMainView->m_activePane, kFeedListPaneId);
    CPropertyTree& feeds = FeedList().m_tree;
    CPropertyItem* feed = ThirdRow(feeds);
    ASSERT_NE(feed, nullptr);
    const DWORD feedId = feed->GetId();

    InjectDoubleClick(ListOf(feeds), RowPoint(feeds, *feed));
    PumpMessages();
    ASSERT_EQ(TheMainView->m_activePane, kItemPaneId);
    CItemPane& items = *TheMainView->m_itemPane;
    EXPECT_EQ(items.GetCurrentFeedId(), feedId);
    EXPECT_FALSE(items.IsDetailMode());
    CPropertyItem* headline = ThirdRow(items.GetTree());
    ASSERT_NE(headline, nullptr);
    const std::u16string title = headline->GetLabel();

    InjectDoubleClick(ListOf(items.GetTree()), RowPoint(items.GetTree(), *headline));
    PumpMessages();
    EXPECT_TRUE(items.IsDetailMode()) << "the headline's page is shown";
    EXPECT_NE(items.GetHtmlView().GetShownPage().find(title), std::u16string::npos) << ToUtf8(title);
}

TEST_F(DesktopInputTest, TheWheelAndPageKeysMoveTheDownloadFeedAndHeadlineLists)
{
    StartAndDownload();
    ExpectWheelAndPageKeysMove(Downloads().m_list, "download list");

    TheMainFrame->SendMessage(WM_COMMAND, ID_TOOL_CLOSE);
    PumpMessages();
    ExpectWheelAndPageKeysMove(FeedList().m_tree, "feed list");

    CPropertyTree& feeds = FeedList().m_tree;
    CPropertyItem* feed = ThirdRow(feeds);
    ASSERT_NE(feed, nullptr);
    InjectDoubleClick(ListOf(feeds), RowPoint(feeds, *feed));
    PumpMessages();
    ASSERT_EQ(TheMainView->m_activePane, kItemPaneId);
    ExpectWheelAndPageKeysMove(TheMainView->m_itemPane->GetTree(), "headline list");
}

} // namespace
