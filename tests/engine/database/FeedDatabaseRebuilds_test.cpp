/*
 * Checks how the contents of views are rebuilt: the built-in ones for new items, fetched pages and
 * enclosures, and the ones filled by keywords. Each test writes feeds, items and links into the
 * file with raw SQL, calls one rebuild and reads the stored link rows back, past the caches. The
 * rows linked beforehand show whether a rebuild replaced the old content or, when it was refused,
 * left it alone. One test has a second process hold the database lock.
 */
#include "engine/database/FeedDatabase.h"

#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::u16string Text(std::int64_t value)
{
    return IntegerToText(value);
}

// Opens a new database for each test and checks the file's integrity at the end, so a rebuild that
// damages the file fails even if its rows look right.
class RebuildTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    void TearDown() override { EXPECT_EQ(IntegrityCheck(m_path), u"ok"); }

    void AddFeed(DWORD id, int priority)
    {
        ExecuteRaw(m_path, { u"Insert Into Feeds(FeedID,Title,Priority,Status) Values(" + Text(id) + u",'Feed "
                                 + Text(id) + u"'," + Text(priority) + u",2)" });
    }

    // The date is an absolute number of seconds, not an age. The feed need not exist, which one
    // test uses for an item without a feed row. Title and keywords must not contain a single
    // quote.
    void AddItem(DWORD id, DWORD feedId, LONG date, int status = 1, std::u16string title = u"item",
        std::u16string keywords = u"")
    {
        ExecuteRaw(m_path,
            { u"Insert Into FeedItems(FeedItemID,FeedID,Title,Keywords,Status,ItemDate) Values(" + Text(id) + u","
                + Text(feedId) + u",'" + title + u"','" + keywords + u"'," + Text(status) + u"," + Text(date) + u")" });
    }

    // The table selects the kind of text: FeedItemShortData for an item's own text,
    // FeedItemLongData for the fetched page. Calls with the same linkOrder add a further row and
    // replace nothing.
    void AddText(std::u16string_view table, DWORD itemId, DWORD feedId, int linkOrder, std::u16string text)
    {
        ExecuteRaw(m_path, { u"Insert Into " + std::u16string(table) + u"(FeedItemID,FeedID,LinkOrder,Keep,TextData) "
                                 u"Values(" + Text(itemId) + u"," + Text(feedId) + u"," + Text(linkOrder) + u",0,'" + text
                                 + u"')" });
    }

    void AddEnclosure(DWORD itemId, DWORD feedId)
    {
        ExecuteRaw(m_path, { u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values("
                                 + Text(itemId) + u"," + Text(feedId) + u",'http://host/a.mp3',1,0,0)" });
    }

    void AddView(DWORD viewId, std::u16string keywords)
    {
        ExecuteRaw(m_path,
            { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
              u"Status,Keywords,DateEntered) Values("
                + Text(viewId) + u",0,'View',5,0,30,0,1,0,2,'" + keywords + u"',0)" });
    }

    // Writes priority 9, a value the rebuilds in these tests do not produce, so a leftover row can
    // be told from a rebuilt one.
    void LinkItem(DWORD viewId, DWORD feedId, DWORD itemId)
    {
        ExecuteRaw(m_path, { u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(" + Text(viewId)
                                 + u"," + Text(feedId) + u"," + Text(itemId) + u",9)" });
    }

    // The item rows of a view in their stored order: (FeedItemID, FeedID, Priority).
    std::vector<Row> ViewRows(DWORD viewId)
    {
        return QueryRows(m_path, u"Select FeedItemID,FeedID,Priority From ViewFeedItems Where ViewID = " + Text(viewId)
                + u" Order By rowid");
    }

    std::vector<DWORD> ViewItemIds(DWORD viewId)
    {
        std::vector<DWORD> ids;
        // Rows come back as text; one that does not start with a number would give id 0, which no
        // expected list contains.
        for (const Row& row : ViewRows(viewId))
            ids.push_back(DWORD(ParseLeadingInteger(row[0]).value_or(0)));
        return ids;
    }

    CFeedDatabase m_database;
};

// --- Built-in views ------------------------------------------------------------------------------

TEST_F(RebuildTest, WhatsNewHoldsTheFiftyNewestVisibleItemsTiesByTheHigherIdentifier)
{
    AddFeed(10, 5);
    std::vector<std::pair<LONG, DWORD>> visible;
    // Ids 1 and 2 both give (1 * 29) % 40 = 29 and the date 101740. As 29 and 40 have no common
    // factor, the 40 pairs get 40 different dates, in an order unlike that of the ids.
    for (DWORD id = 1; id <= 80; ++id) {
        // Pairs of items share a date, so the identifier decides within each pair.
        const LONG date = 100000 + LONG(((id + 1) / 2 * 29) % 40) * 60;
        AddItem(id, 10, date);
        visible.emplace_back(date, id);
    }
    AddItem(500, 10, 999999, 0);   // hidden, and the newest of all
    LinkItem(1, 10, 3);            // an earlier content that the rebuild replaces
    // Sorting the pairs backwards puts the latest date first and, for equal dates, the higher id,
    // which is the rule the view has to follow.
    std::sort(visible.rbegin(), visible.rend());
    std::vector<DWORD> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(visible[i].second);

    ASSERT_TRUE(m_database.RebuildWhatsNewView());
    EXPECT_EQ(ViewItemIds(1), expected);
    const auto rows = ViewRows(1);
    // What's new rows carry priority 0 although the feed has 5, and the row linked earlier with 9
    // is gone.
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const Row& row) { return row[1] == u"10" && row[2] == u"0"; }));
}

TEST_F(RebuildTest, ExtendedAndAudioViewsTakeEveryJoinedRow)
{
    AddFeed(10, 5);
    AddItem(1, 10, 1000);
    AddItem(2, 10, 2000);
    AddItem(3, 10, 3000, 0);   // hidden
    AddItem(4, 10, 4000);
    AddText(u"FeedItemLongData", 1, 10, 1, u"page");
    AddText(u"FeedItemLongData", 1, 10, 2, u"page, second part");
    AddText(u"FeedItemLongData", 2, 10, 1, u"page");
    AddText(u"FeedItemLongData", 2, 10, 1, u"page stored again");
    AddText(u"FeedItemLongData", 3, 10, 1, u"page");
    AddEnclosure(4, 10);
    AddEnclosure(4, 10);
    AddEnclosure(1, 10);
    AddEnclosure(3, 10);

    ASSERT_TRUE(m_database.RebuildExtendedView());
    // Newest first, with one entry for each row that has LinkOrder 1. Item 1 has a second part
    // with LinkOrder 2 and appears once, item 2 has two first parts and appears twice.
    EXPECT_EQ(ViewItemIds(3), (std::vector<DWORD> { 2, 2, 1 }));
    ASSERT_TRUE(m_database.RebuildAudioView());
    // Item 4 has two enclosures and is listed twice; the hidden item 3 is left out of the view,
    // but its enclosure is among the four in the cache.
    EXPECT_EQ(ViewItemIds(4), (std::vector<DWORD> { 4, 4, 1 }));
    // The audio cache holds every enclosure row for the deletes.
    EXPECT_EQ(m_database.AudioCache().size(), 4u);
    // Rebuilding one built-in view must not fill another.
    EXPECT_TRUE(ViewItemIds(1).empty());
}

// --- Keyword views ----------------------------------------------------------------------------------

TEST_F(RebuildTest, AKeywordViewListsEachMatchingItemOnceWithItsFeedsPriority)
{
    AddFeed(10, 3);
    AddFeed(20, 7);
    AddItem(1, 10, 1000, 1, u"alpha news");
    AddText(u"FeedItemShortData", 1, 10, 1, u"about beta");
    AddItem(2, 10, 1001, 1, u"other", u"beta");
    AddItem(3, 20, 1002, 2, u"Alpha again");
    AddItem(4, 20, 1003, 0, u"alpha hidden");   // keyword views take any status
    AddItem(5, 20, 1004, 1, u"unrelated");
    AddItem(6, 30, 1005, 1, u"alpha of a feed without row");
    // The keywords are separated by commas, trimmed, and the empty ones skipped. An empty word
    // that was searched for would match everything, including item 5.
    AddView(7, u" alpha ,beta,, ");
    ExecuteRaw(m_path, { u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(7,20,0)" });
    LinkItem(7, 20, 5);

    ASSERT_TRUE(m_database.RebuildKeywordView(7, true, true, true));
    std::vector<Row> rows = ViewRows(7);
    // The rows are sorted by their text because this test is about which items are linked, not in
    // what order.
    std::sort(rows.begin(), rows.end());
    // Item 1 matches alpha in its title and beta in its text but is linked once. Item 6 belongs to
    // a feed without a row and gets priority 1. The old link to item 5 is gone.
    EXPECT_EQ(rows,
        (std::vector<Row> { { u"1", u"10", u"3" }, { u"2", u"10", u"3" }, { u"3", u"20", u"7" }, { u"4", u"20", u"7" },
            { u"6", u"30", u"1" } }));
    // Clearing a keyword view removes its feed links too.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From ViewFeeds Where ViewID = 7"), 0);

    // The search results view with the fields of the search dialog.
    ExecuteRaw(m_path, { u"Update Views Set Keywords = 'beta' Where ViewID = 2" });
    // The flags stand for title, keywords and text in that order. With only the second set, item 2
    // is found by its keywords, while item 1 has beta in its text alone.
    ASSERT_TRUE(m_database.RebuildKeywordView(2, false, true, false));
    EXPECT_EQ(ViewItemIds(2), (std::vector<DWORD> { 2 }));
}

struct RefusedCase {
    const char* name;
    DWORD viewId;
    bool expected;
    // Whether the view has no item rows afterwards, which tells a refusal that kept the old
    // content from a rebuild that cleared it.
    bool emptied;
};

class KeywordViewRefusalTest : public RebuildTest, public ::testing::WithParamInterface<RefusedCase> { };

TEST_P(KeywordViewRefusalTest, OnlyViewsWithKeywordsAreRebuilt)
{
    AddFeed(10, 1);
    AddItem(1, 10, 1000, 1, u"alpha");
    AddView(7, u"");
    AddView(8, u" , ,");
    // View 99 gets no link, so it counts as emptied without anything being removed.
    for (DWORD viewId : { 1, 3, 4, 7, 8 })
        LinkItem(viewId, 10, 1);

    EXPECT_EQ(m_database.RebuildKeywordView(GetParam().viewId, true, true, true), GetParam().expected);
    EXPECT_EQ(ViewRows(GetParam().viewId).empty(), GetParam().emptied);
}

// Keywords of only commas and blanks are not an empty string, so view 8 is rebuilt: its old link
// is removed, no word is left to search for, and the call succeeds.
INSTANTIATE_TEST_SUITE_P(Views, KeywordViewRefusalTest,
    ::testing::Values(RefusedCase { "WhatsNew", 1, false, false }, RefusedCase { "ExtendedData", 3, false, false },
        RefusedCase { "AudioData", 4, false, false }, RefusedCase { "WithoutKeywords", 7, false, false },
        RefusedCase { "WithoutRow", 99, false, true }, RefusedCase { "OnlyCommasAndBlanks", 8, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RebuildTest, ARebuildThatCannotTakeTheLockLeavesTheViewAsItWas)
{
    AddFeed(10, 1);
    AddItem(1, 10, 1000, 1, u"alpha");
    AddItem(2, 10, 1001, 1, u"alpha");
    AddView(7, u"alpha");
    LinkItem(7, 10, 1);
    LinkItem(1, 10, 1);

    ChildProcess other(ChildProgramPath("FeedDatabaseLock_child"), {});
    // The child prints the OpenDatabase result as a number and must have the same file open before
    // it can take the lock.
    ASSERT_EQ(other.Ask("open " + ToUtf8(m_path)), "1");
    ASSERT_EQ(other.Ask("lock"), "locked");
    m_database.holdLock = true;   // one refused wait is enough for both
    EXPECT_FALSE(m_database.RebuildKeywordView(7, true, false, false));
    EXPECT_FALSE(m_database.RebuildWhatsNewView());
    m_database.holdLock = false;
    m_database.ReleaseDatabaseLock();
    // The old links are still there, so the lock has to be taken before a view is cleared.
    // Clearing first would have left both views empty.
    EXPECT_EQ(ViewItemIds(7), (std::vector<DWORD> { 1 }));
    EXPECT_EQ(ViewItemIds(1), (std::vector<DWORD> { 1 }));

    ASSERT_EQ(other.Ask("release"), "released");
    // The same object can rebuild once the other process lets go: the refusal left no state
    // behind, and item 2 now joins the view.
    ASSERT_TRUE(m_database.RebuildKeywordView(7, true, false, false));
    EXPECT_EQ(ViewItemIds(7), (std::vector<DWORD> { 1, 2 }));
}

TEST_F(RebuildTest, ClearViewItemsRemovesBothKindsOfLinks)
{
    AddView(7, u"");
    ExecuteRaw(m_path, { u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(7,10,0)",
                           u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(8,10,0)" });
    LinkItem(7, 10, 1);
    ASSERT_TRUE(m_database.ClearViewItems(7));
    // The feed link of view 8 is the one that remains, so the delete is limited to the view asked
    // for.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From ViewFeeds"), 1);
    EXPECT_TRUE(ViewRows(7).empty());
    m_database.CloseDatabase();
    // On a closed database the call reports failure instead of passing as having nothing to clear.
    EXPECT_FALSE(m_database.ClearViewItems(8));
}

}
