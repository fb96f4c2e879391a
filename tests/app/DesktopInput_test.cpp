// The reader driven with a desktop's mouse and keys, as Qt delivers them: a double click opens a
// feed row and then a headline row; the wheel moves the download list, the feed list and the
// headline list, and Page Up/Page Down move their selection, pressed wherever the keyboard is.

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

    // The rows wholly shown, in order.
    static std::vector<CPropertyItem*> WhollyShown(CPropertyTree& tree)
    {
        RECT client {};
        GetClientRect(ListOf(tree), &client);
        std::vector<CPropertyItem*> shown;
        for (CPropertyItem* row = tree.GetFirstRow(); row; row = row->GetNextRow()) {
            const int top = row->GetLocation().y - tree.GetScrollOrigin();
            if (top >= 0 && top + row->GetHeight() <= client.bottom)
                shown.push_back(row);
        }
        return shown;
    }

    // A key pressed where the keyboard is, as a desktop's keyboard sends it.
    static void PressKey(UINT key) { InjectKey(GetFocus(), key); }

    // One notch down and one up move the list as its scroll bar would. The list has the
    // keyboard; Page Down selects the last row wholly shown, then the one a page on with a whole
    // row at the top, and Page Up comes back the same way.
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

        ASSERT_EQ(GetFocus(), list) << "the list shown has the keyboard";
        const std::vector<CPropertyItem*> firstPage = WhollyShown(tree);
        ASSERT_GE(firstPage.size(), 3u);
        PressKey(VK_NEXT);
        EXPECT_EQ(tree.GetFocusedItem(), firstPage.back());
        EXPECT_EQ(tree.GetScrollOrigin(), 0);
        PressKey(VK_NEXT);
        const std::vector<CPropertyItem*> secondPage = WhollyShown(tree);
        ASSERT_FALSE(secondPage.empty());
        EXPECT_EQ(secondPage.front(), firstPage.back()) << "the page goes on from the row selected";
        EXPECT_EQ(tree.GetFocusedItem(), secondPage.back());
        EXPECT_EQ(secondPage.front()->GetLocation().y, tree.GetScrollOrigin()) << "a whole row at the top";
        EXPECT_TRUE(secondPage.back()->IsSelected());
        EXPECT_FALSE(firstPage.back()->IsSelected());
        PressKey(VK_PRIOR);
        EXPECT_EQ(tree.GetFocusedItem(), secondPage.front());
        PressKey(VK_PRIOR);
        EXPECT_EQ(tree.GetFocusedItem(), firstPage.front());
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
    EXPECT_EQ(GetFocus(), ListOf(items.GetTree())) << "the headline list has the keyboard, not the hidden feed list";
    CPropertyItem* headline = ThirdRow(items.GetTree());
    ASSERT_NE(headline, nullptr);
    const std::u16string title = headline->GetLabel();

    InjectDoubleClick(ListOf(items.GetTree()), RowPoint(items.GetTree(), *headline));
    PumpMessages();
    EXPECT_TRUE(items.IsDetailMode()) << "the headline's page is shown";
    EXPECT_NE(items.GetHtmlView().GetShownPage().find(title), std::u16string::npos) << ToUtf8(title);
    EXPECT_EQ(GetFocus(), items.GetHtmlView().m_hWnd) << "the page has the keyboard";
    PressKey(VK_NEXT);
    EXPECT_EQ(items.GetTree().GetFocusedItem(), headline) << "the hidden list keeps its row";

    items.ToggleDetail();
    EXPECT_EQ(GetFocus(), ListOf(items.GetTree())) << "back in the list, the list has the keyboard";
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
