/*
 * Checks what the database's reading calls list, count, search and join, and which path an
 * enclosure is saved under. The fixture opens a new database under a fixed clock, writes rows
 * straight into the file with raw SQL, then calls a load and compares the cache it filled. Rows
 * therefore have to be written before the load that should see them. Dates are given as ages and
 * turned into seconds relative to the moment the fixture started, so the limits in days come out
 * the same on each run. The path tests at the end need no database.
 */
#include "engine/database/FeedDatabase.h"

#include "engine/system/TimeHelpers.h"
#include "platform/core/Clock.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr LONG kMinute = 60;
constexpr LONG kHour = 3600;
constexpr LONG kDay = 86400;

std::u16string Text(std::int64_t value)
{
    return IntegerToText(value);
}

// Statuses as the expected lists treat them: 0 is left out of ordinary listings, 2 is the one
// dropped when read items are hidden, 1 and 3 stay.
struct ItemRow {
    DWORD id;
    int status;
    LONG age;    // seconds before now; negative: in the future
};

// Status 1 makes a feed disabled, so views list nothing from it; lastFeedAge is in seconds before
// now and decides the order when a view sorts by feed date.
struct FeedRow {
    DWORD id;
    int priority;
    int status;
    LONG lastFeedAge;
    std::vector<ItemRow> items;
};

// The cases fill this by position, so { 0, 7, 1, 2 } means no limit on the number, hide after 7
// days, hide read items, sort by item date. The order of the fields must not change without
// changing the cases.
struct ViewRow {
    int numToShow = 30;
    int hideAfter = 0;
    int hideRead = 0;
    int sortBy = 0;
};

// count items of one feed, ids first..first+count-1, the higher the id the newer.
std::vector<ItemRow> Items(DWORD first, int count, int status = 1)
{
    std::vector<ItemRow> items;
    // The ages fall as the ids rise: Items(101, 10) makes 101 ten minutes old and 110 one minute
    // old. The smallest age is one minute, so no item lies at or after now.
    for (int i = 0; i < count; ++i)
        items.push_back({ first + DWORD(i), status, (count - i) * kMinute });
    return items;
}

// Both ends are included, and the list counts down when first is the larger: Ids(110, 104) gives
// the seven ids 110 to 104, newest first.
std::vector<DWORD> Ids(DWORD first, DWORD last)
{
    std::vector<DWORD> ids;
    // The direction depends on first and last, which do not change in the loop. DWORD is unsigned,
    // so counting down needs a last above 0 for the condition to become false.
    for (DWORD id = first; first <= last ? id <= last : id >= last; first <= last ? ++id : --id)
        ids.push_back(id);
    return ids;
}

// Keeps the order of the parts and any duplicates, since the expected lists are compared element
// by element.
std::vector<DWORD> Join(std::initializer_list<std::vector<DWORD>> parts)
{
    std::vector<DWORD> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A database with a fixed clock; rows are written directly into the file.
class QueryTest : public DatabaseFileTest {
protected:
    QueryTest()
        : m_clock(1'700'000'000'000)
        , m_useClock(m_clock)
    {
    }

    void SetUp() override
    {
        // The base class goes first because m_path comes from it. The clock is already fixed by
        // the constructor, so m_now stays valid for the whole test and AddFeed can subtract ages
        // from it.
        DatabaseFileTest::SetUp();
        m_now = SystemTimeToSeconds(GetUtcNow());
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a database that did not open.
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    // Runs after each test while m_database still exists, so the file is checked in the state the
    // test left it in, not after the destructor.
    void TearDown() override { EXPECT_EQ(IntegrityCheck(m_path), u"ok"); }

    // An empty title becomes "Feed " and the id. The title goes into the SQL text as it stands, so
    // it must not contain a single quote; tests that need one write their own statement with the
    // quote doubled.
    void AddFeed(const FeedRow& feed, std::u16string title = u"")
    {
        if (title.empty())
            title = u"Feed " + Text(feed.id);
        std::vector<std::u16string> sql { u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) "
                                          u"Values("
            + Text(feed.id) + u",'" + title + u"'," + Text(feed.priority) + u"," + Text(feed.status) + u","
            + Text(m_now - feed.lastFeedAge) + u",0)" };
        for (const ItemRow& item : feed.items)
            sql.push_back(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status,ItemDate,LinkUrl,LinkUrl2) "
                          u"Values("
                + Text(item.id) + u"," + Text(feed.id) + u",'g" + Text(item.id) + u"','Item " + Text(item.id) + u"',"
                + Text(item.status) + u"," + Text(m_now - item.age) + u",'http://a/','" + Text(item.id) + u"')");
        ExecuteRaw(m_path, sql);
    }

    // Passing keywords is what makes this a keyword view, which lists the items linked by LinkItem
    // instead of the items of feeds linked by Link. Like a title, the keywords must not contain a
    // single quote.
    void AddView(DWORD viewId, const ViewRow& view, std::u16string keywords = u"")
    {
        ExecuteRaw(m_path,
            { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
              u"Status,Keywords,DateEntered) Values("
                + Text(viewId) + u",0,'View " + Text(viewId) + u"',5," + Text(view.hideAfter) + u","
                + Text(view.numToShow) + u"," + Text(view.hideRead) + u",1," + Text(view.sortBy) + u",2,'" + keywords
                + u"',0)" });
    }

    // The priority of the link is 0 for all feeds, so an order by priority seen in a test can only
    // come from the Feeds table.
    void Link(DWORD viewId, DWORD feedId)
    {
        ExecuteRaw(m_path, { u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(viewId) + u","
                                 + Text(feedId) + u",0)" });
    }

    void LinkItem(DWORD viewId, DWORD feedId, DWORD itemId)
    {
        ExecuteRaw(m_path, { u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(" + Text(viewId)
                                 + u"," + Text(feedId) + u"," + Text(itemId) + u",0)" });
    }

    // Keeps the order of the cache, so comparing with an expected list checks the sorting as well
    // as the selection.
    std::vector<DWORD> CachedItemIds()
    {
        std::vector<DWORD> ids;
        for (const auto& item : m_database.ItemCache())
            ids.push_back(item->FeedItemID);
        return ids;
    }

    // Members are built in this order and destroyed in reverse: the clock has to exist before the
    // scope that refers to it, and the database goes away while both are still there.
    TestClock m_clock;
    ScopedClock m_useClock;
    LONG m_now = 0;
    CFeedDatabase m_database;
};

// --- LoadViewItems as a table ---------------------------------------------------------------

struct ViewItemsCase {
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    ViewRow view;
    std::vector<FeedRow> feeds;
    // Given to LoadViewItems apart from the view's own hideRead; either of the two is enough to
    // hide read items.
    bool hideReadArgument;
    std::vector<DWORD> expected;
};

class LoadViewItemsTest : public QueryTest, public ::testing::WithParamInterface<ViewItemsCase> { };

TEST_P(LoadViewItemsTest, ListsTheItemsTheViewShows)
{
    const ViewItemsCase& situation = GetParam();
    // The new database already has views 1 to 4, so the tests take ids from 50 up for their own.
    AddView(50, situation.view);
    for (const FeedRow& feed : situation.feeds) {
        AddFeed(feed);
        Link(50, feed.id);
    }
    ASSERT_TRUE(m_database.LoadViewItems(50, situation.hideReadArgument));
    EXPECT_EQ(CachedItemIds(), situation.expected);
    // The load has to give back both the transaction and the lock before it returns, or other
    // processes using the database would be kept waiting.
    EXPECT_FALSE(m_database.InTransaction());
    EXPECT_FALSE(m_database.IsLockHeld());
}

// The priorities fall from 40 to 10 as the feed ids rise, so a view sorted by priority lists feed
// 1 first. Passing status 1 disables all four.
std::vector<FeedRow> FourFeedsOfTen(int status = 2)
{
    return { { 1, 40, status, kHour, Items(101, 10) }, { 2, 30, status, kHour, Items(201, 10) },
        { 3, 20, status, kHour, Items(301, 10) }, { 4, 10, status, kHour, Items(401, 10) } };
}

// Thirty items over four feeds give 30 / 4 = 7 each, so 28 are listed and not 30. With 3 over four
// feeds the share would be 0, and the three come from the first feed instead. HideAfter counts
// whole days: at 7, an item aged 7 days and 23 hours stays and one aged 8 days goes. A limit also
// hides items dated in the future, which 0 lets through. Within one feed newer items come first,
// and of equal dates the higher id.
INSTANTIATE_TEST_SUITE_P(Views, LoadViewItemsTest,
    ::testing::Values(
        ViewItemsCase { "QuotaOfSevenPerFeed", { 30, 0, 0, 0 }, FourFeedsOfTen(), false,
            Join({ Ids(110, 104), Ids(210, 204), Ids(310, 304), Ids(410, 404) }) },
        ViewItemsCase { "SmallNumToShowFillsFromTheFirstFeeds", { 3, 0, 0, 0 }, FourFeedsOfTen(), false,
            Ids(110, 108) },
        ViewItemsCase { "DisabledFeedsListNothing", { 30, 0, 0, 0 }, FourFeedsOfTen(1), false, {} },
        ViewItemsCase { "ADisabledFeedIsLeftOut", { 30, 0, 0, 0 },
            { { 1, 40, 1, kHour, Items(101, 3) }, { 2, 30, 2, kHour, Items(201, 3) } }, false, Ids(203, 201) },
        ViewItemsCase { "NoFeedsListNothing", { 30, 0, 0, 0 }, {}, false, {} },
        ViewItemsCase { "NumToShowZeroListsEverything", { 0, 0, 0, 0 },
            { { 1, 40, 2, kHour, Items(101, 3) }, { 2, 30, 2, kHour, Items(201, 3) } }, false,
            Join({ Ids(103, 101), Ids(203, 201) }) },
        ViewItemsCase { "HideAfterBoundary", { 0, 7, 0, 0 },
            { { 1, 40, 2, kHour,
                { { 101, 1, 8 * kDay }, { 102, 1, 7 * kDay + 23 * kHour }, { 103, 1, -kHour }, { 104, 1, kDay } } } },
            false, { 104, 102 } },
        ViewItemsCase { "HideAfterZeroNeverHides", { 0, 0, 0, 0 },
            { { 1, 40, 2, kHour, { { 101, 1, 800 * kDay }, { 102, 1, -kHour } } } }, false, { 102, 101 } },
        ViewItemsCase { "ViewHidesReadItems", { 0, 0, 1, 0 },
            { { 1, 40, 2, kHour, { { 101, 2, kHour }, { 102, 1, kHour }, { 103, 3, kHour }, { 104, 2, kHour } } } },
            false, { 103, 102 } },
        ViewItemsCase { "CallerHidesReadItems", { 0, 0, 0, 0 },
            { { 1, 40, 2, kHour, { { 101, 2, kHour }, { 102, 1, kHour } } } }, true, { 102 } },
        ViewItemsCase { "ReadItemsListedWhenNobodyHidesThem", { 0, 0, 0, 0 },
            { { 1, 40, 2, kHour, { { 101, 2, kHour }, { 102, 1, kHour }, { 103, 0, kHour } } } }, false,
            { 102, 101 } },
        ViewItemsCase { "SortByFeedPriority", { 0, 0, 0, 0 },
            { { 1, 10, 2, 5 * kHour, Items(101, 2) }, { 2, 90, 2, 9 * kHour, Items(201, 2) } }, false,
            { 202, 201, 102, 101 } },
        ViewItemsCase { "SortByFeedDate", { 0, 0, 0, 1 },
            { { 1, 10, 2, 5 * kHour, Items(101, 2) }, { 2, 90, 2, 9 * kHour, Items(201, 2) } }, false,
            { 102, 101, 202, 201 } },
        ViewItemsCase { "SortByItemDateAcrossFeeds", { 0, 0, 0, 2 },
            { { 1, 90, 2, kHour, { { 101, 1, 5 * kHour }, { 102, 1, 1 * kHour } } },
                { 2, 10, 2, kHour, { { 201, 1, 3 * kHour }, { 202, 1, 30 * kMinute } } } },
            false, { 202, 102, 201, 101 } },
        ViewItemsCase { "SortByItemDateKeepsTheListedOrderOfOneDate", { 0, 0, 0, 2 },
            { { 1, 90, 2, kHour, { { 101, 1, kHour }, { 102, 1, kHour }, { 103, 1, kHour } } } }, false,
            { 103, 102, 101 } }),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds 1 to 3 have links to the view through their items only, with no row in ViewFeeds. Item 103
// and the other unlinked items must stay out although their feeds take part.
TEST_F(QueryTest, AKeywordViewListsItsLinkedItemsOfAnyStatusOutsideDisabledFeeds)
{
    AddView(60, { 0, 0, 0, 0 }, u"word");
    AddFeed({ 1, 10, 2, kHour, { { 101, 0, kHour }, { 102, 2, kHour }, { 103, 1, kHour } } });
    AddFeed({ 2, 90, 2, kHour, Items(201, 3) });
    AddFeed({ 3, 99, 1, kHour, Items(301, 2) });
    LinkItem(60, 1, 101);
    LinkItem(60, 1, 102);
    LinkItem(60, 2, 202);
    LinkItem(60, 3, 301);
    ASSERT_TRUE(m_database.LoadViewItems(60, false));
    // Feed 2 has the higher priority, so 202 leads. Item 101 is listed in spite of status 0, while
    // 301 is dropped because feed 3 is disabled.
    EXPECT_EQ(CachedItemIds(), (std::vector<DWORD> { 202, 102, 101 }));
    // The feeds are found through the linked items and ordered by priority 99, 90, 10. The
    // disabled feed 3 is included here, unlike in the listing.
    EXPECT_EQ(m_database.FeedIdsOfView(60), (IdList { 3, 2, 1 }));
    // Counting is stricter than listing: 101 has status 0 and does not count, which leaves 102 and
    // 202. Of these only 202 has status 1.
    EXPECT_EQ(m_database.CountViewItems(60, 0), 2);
    EXPECT_EQ(m_database.CountViewItems(60, 1), 1);
}

TEST_F(QueryTest, ListedItemsCarryTheirFields)
{
    AddView(50, {});
    AddFeed({ 1, 10, 2, kHour, { { 101, 3, kHour } } });
    Link(50, 1);
    // Without a Where clause this sets the flags of all items, which is enough as there is only
    // one.
    ExecuteRaw(m_path, { u"Update FeedItems Set HasDescription = 1, HasExtended = 2, HasAudio = 1" });
    ASSERT_TRUE(m_database.LoadViewItems(50, false));
    ASSERT_EQ(m_database.ItemCache().size(), 1u);
    const FeedItemRecord& item = *m_database.ItemCache()[0];
    EXPECT_EQ(item.FeedID, 1u);
    EXPECT_EQ(item.GUID, u"g101");
    EXPECT_EQ(item.Title, u"Item 101");
    EXPECT_EQ(item.LinkUrl, u"http://a/101");
    EXPECT_EQ(item.Status, 3);
    // The date is stored in whole seconds and comes back as a SystemTime, so the comparison is
    // made in seconds.
    EXPECT_EQ(SystemTimeToSeconds(item.ItemDate), m_now - kHour);
    EXPECT_TRUE(item.HasDescription);
    EXPECT_FALSE(item.HasExtended);   // only 1 is true
    EXPECT_TRUE(item.HasAudio);
}

TEST_F(QueryTest, LoadFeedItemsGivesTheNewestUpToTheLimit)
{
    FeedRow feed { 1, 10, 2, kHour, {} };
    // Ids run against the dates, so the order must come from ItemDate.
    for (int i = 0; i < 80; ++i)
        feed.items.push_back({ DWORD(1000 - i), 1, LONG(i + 1) * kMinute });
    // The newest of all, but with status 0: it must neither appear in the list nor use up one of
    // the fifty places.
    feed.items.push_back({ 5000, 0, 0 });
    AddFeed(feed);
    ASSERT_TRUE(m_database.LoadFeedItems(1, 50));
    // Items 1000 to 951 are 1 to 50 minutes old, which makes them the fifty newest visible ones.
    EXPECT_EQ(CachedItemIds(), Ids(1000, 951));
    // A limit of 0 means no limit, so all 80 visible items are loaded and item 5000 is still left
    // out.
    ASSERT_TRUE(m_database.LoadFeedItems(1, 0));
    EXPECT_EQ(m_database.ItemCache().size(), 80u);
    EXPECT_EQ(m_database.CountFeedItems(1, 0), 80);
}

TEST_F(QueryTest, LoadFeedsOrdersByTitleOrByPriority)
{
    AddFeed({ 1, 10, 2, kHour, {} }, u"Beta");
    AddFeed({ 2, 90, 2, kHour, {} }, u"Gamma");
    AddFeed({ 3, 50, 1, kHour, {} }, u"Alpha");
    AddFeed({ 4, 99, 0, kHour, {} }, u"Hidden");
    ExecuteRaw(m_path, { u"Update Feeds Set ExtendedAudio = 3 Where FeedID = 2" });
    // Reads the cache when it is called, so the same lambda shows the result of whichever
    // LoadFeeds ran last.
    auto titles = [this] {
        std::vector<std::u16string> result;
        for (const auto& feed : m_database.FeedCache())
            result.push_back(feed->Title);
        return result;
    };
    ASSERT_TRUE(m_database.LoadFeeds(false));
    // The feed with status 0 is not loaded at all, while the disabled feed with status 1 still is,
    // because a list of feeds has to show it. Ordering by priority then gives 90, 50, 10.
    EXPECT_EQ(titles(), (std::vector<std::u16string> { u"Alpha", u"Beta", u"Gamma" }));
    ASSERT_TRUE(m_database.LoadFeeds(true));
    EXPECT_EQ(titles(), (std::vector<std::u16string> { u"Gamma", u"Alpha", u"Beta" }));
    EXPECT_TRUE(m_database.FeedCache()[0]->HasAudio);
    EXPECT_FALSE(m_database.FeedCache()[1]->HasAudio);
}

TEST_F(QueryTest, CountsFollowTheStatusRules)
{
    // The view shows 3 items, hides after 1 day and hides read items; the counts below would come
    // out smaller if any of these were applied.
    AddView(50, { 3, 1, 1, 0 });
    AddFeed({ 1, 10, 2, kHour, { { 101, 1, kHour }, { 102, 2, kHour }, { 103, 3, kHour }, { 104, 0, kHour } } });
    AddFeed({ 2, 10, 1, kHour, Items(201, 4) });
    AddFeed({ 3, 10, 3, kHour, Items(301, 2) });
    Link(50, 1);
    Link(50, 2);
    Link(50, 3);
    EXPECT_EQ(m_database.CountFeedItems(1, 1), 1);
    EXPECT_EQ(m_database.CountFeedItems(1, 0), 3);
    // For a feed, 3 counts all items whose status is not 0, the same three as 0 does. For a view,
    // 3 counts only the items with exactly that status.
    EXPECT_EQ(m_database.CountFeedItems(1, 3), 3);
    // The disabled feed 2 does not count; the view's own limits do not either.
    EXPECT_EQ(m_database.CountViewItems(50, 1), 3);
    EXPECT_EQ(m_database.CountViewItems(50, 3), 1);
    // Three visible items of feed 1 and two of feed 3. A feed status of 3 counts like 2; only
    // status 1 shuts a feed out.
    EXPECT_EQ(m_database.CountViewItems(50, 0), 5);
    EXPECT_EQ(m_database.CountViewItems(999, 0), 0);
}

TEST_F(QueryTest, SearchBindsTheWordSoQuotesAndSqlAreJustText)
{
    AddFeed({ 1, 10, 2, kHour, {} });
    ExecuteRaw(m_path,
        { u"Insert Into FeedItems(FeedItemID,FeedID,Title,Keywords,Status,ItemDate) Values(1,1,'O''Brien wins','',1,"
          u"10)",
            u"Insert Into FeedItems(FeedItemID,FeedID,Title,Keywords,Status,ItemDate) Values(2,1,'Other','obrien',1,"
            u"20)",
            u"Insert Into FeedItems(FeedItemID,FeedID,Title,Keywords,Status,ItemDate) Values(3,1,'Third','',0,30)",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(3,1,1,0,'about "
            u"o''brien')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1,1,1,0,'O''Brien "
            u"again')" });
    // The three lists run in parallel: the entries at one index describe the same item, so a
    // caller must pass them with equal lengths.
    IdList items;
    IdList feeds;
    std::vector<std::u16string> titles;
    ASSERT_TRUE(m_database.SearchItems(u"  o'brien ", items, feeds, titles, true, true, true, true));
    // The word is trimmed and compared without regard to case. Item 1 matches in both its title
    // and its text but is listed once. Item 2 has 'obrien' without the quote and does not match.
    // Item 3 is found through its text even though its status is 0.
    EXPECT_EQ(items, (IdList { 1, 3 }));
    EXPECT_EQ(feeds, (IdList { 1, 1 }));
    EXPECT_EQ(titles, (std::vector<std::u16string> { u"O'Brien wins", u"Third" }));

    // An item the caller already has is not listed again.
    IdList more { 3 };
    IdList moreFeeds { 1 };
    std::vector<std::u16string> moreTitles { u"Third" };
    ASSERT_TRUE(m_database.SearchItems(u"o'brien", more, moreFeeds, moreTitles, false, false, true, false));
    // Hits are appended to what the caller passed in: 3 stays in front, and only 1 is added.
    EXPECT_EQ(more, (IdList { 3, 1 }));

    IdList none;
    IdList noFeeds;
    std::vector<std::u16string> noTitles;
    // A word that finds nothing is still a successful search, in contrast to the blank word below,
    // which is refused with false.
    EXPECT_TRUE(m_database.SearchItems(u"x' Or 1=1; Drop Table FeedItems; --", none, noFeeds, noTitles, true, true,
        true, false));
    EXPECT_TRUE(none.empty());
    // All three items are still there, so the Drop Table in the word was searched for and not
    // executed.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems"), 3);
    EXPECT_FALSE(m_database.SearchItems(u"   ", none, noFeeds, noTitles, true, true, true, false));
    EXPECT_TRUE(none.empty() && noFeeds.empty() && noTitles.empty());
}

// An item's text read up to a number of characters: only the rows that many take are read, in
// LinkOrder whatever order they were stored in, never ending inside a surrogate pair.
TEST_F(QueryTest, AnItemsTextIsReadOnlyAsFarAsAsked)
{
    ExecuteRaw(m_path,
        { u"Insert Into FeedItems(FeedItemID,FeedID,Status) Values(70,7,1)",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(70,7,3,0,'ef\U0001F600')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(70,7,1,0,'ab')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(70,7,2,0,'cd')" });
    struct ReadCase {
        std::size_t characters;
        std::u16string text;
        bool moreStored;
        // Counts the rows fetched, which shows that the reading stops early instead of loading
        // everything and cutting the result.
        std::size_t chunksRead;
    };
    // The text is stored as 'ab', 'cd' and a last row of 'ef' plus one pair, so 2 + 2 + 4 = 8
    // UTF-16 units. Asking for 3 needs the second row and takes one unit of it. Asking for 7 would
    // cut the pair, so the text ends after 6 and MoreStored stays true. Asking for 2 is met
    // exactly by the first row, yet more is stored behind it.
    const ReadCase cases[] = {
        { 0, u"", true, 0 },
        { 1, u"a", true, 1 },
        { 2, u"ab", true, 1 },
        { 3, u"abc", true, 2 },
        { 7, u"abcdef", true, 3 },   // the eighth character is the pair's second half
        { 8, u"abcdef\U0001F600", false, 3 },
        { 1000, u"abcdef\U0001F600", false, 3 },
    };
    for (const ReadCase& read : cases) {
        const ItemTextBeginning beginning = m_database.GetItemTextUpTo(70, 0, read.characters);
        EXPECT_EQ(beginning.Text, read.text) << read.characters;
        EXPECT_EQ(beginning.MoreStored, read.moreStored) << read.characters;
        EXPECT_EQ(beginning.ChunksRead, read.chunksRead) << read.characters;
    }
    // Kind 1 has no rows for this item: the result is an empty text with nothing more stored, not
    // a failure.
    const ItemTextBeginning none = m_database.GetItemTextUpTo(70, 1, 1000);
    EXPECT_EQ(none.Text, u"");
    EXPECT_FALSE(none.MoreStored);
    // Reading without a limit has to agree with GetItemText, so the two ways of joining the rows
    // cannot drift apart.
    EXPECT_EQ(m_database.GetItemTextUpTo(70, 0, kWholeItemText).Text, m_database.GetItemText(70, 0)->TextData);
}

TEST_F(QueryTest, SingleRowGetsJoinTheirSplitColumns)
{
    ExecuteRaw(m_path,
        { u"Insert Into Feeds(FeedID,Title,Description1,Description2,ExtendedAudio,Status) Values(7,'T','abc','def',1,"
          u"2)",
            u"Insert Into FeedItems(FeedItemID,FeedID,LinkUrl,LinkUrl2,Keywords,Status) Values(70,7,'http://x/',"
            u"'rest','k',1)",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(70,7,2,0,'world')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(70,7,1,0,'hello ')",
            u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,RebuildType) "
            u"Values(5,1,'S','/x.opml',1,4)" });
    auto feed = m_database.GetFeed(7);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->Description, u"abcdef");
    EXPECT_TRUE(feed->HasAudio);
    auto item = m_database.GetItem(70);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->LinkUrl, u"http://x/rest");
    EXPECT_EQ(item->Keywords, u"k");
    auto text = m_database.GetItemText(70, 0);
    ASSERT_TRUE(text);
    // The rows were stored with LinkOrder 2 first, so the order comes from that column. They are
    // joined with nothing in between; the space belongs to the first row.
    EXPECT_EQ(text->TextData, u"hello world");
    EXPECT_EQ(text->FeedID, 7u);
    // A text without rows and an item without a row both give an empty result, which a caller has
    // to test before using it.
    EXPECT_FALSE(m_database.GetItemText(70, 1));
    EXPECT_FALSE(m_database.GetItem(71));
    auto view = m_database.GetView(1);
    ASSERT_TRUE(view);
    // View 1 reports keywords although it is a built-in view, so HasKeywords alone does not tell a
    // keyword view from a reserved one. LoadKeywordViews leaves the reserved ids out.
    EXPECT_TRUE(view->HasKeywords);
    EXPECT_EQ(view->NumToShow, 75);
    EXPECT_FALSE(m_database.GetView(2)->HasKeywords);
    auto subscription = m_database.GetSubscription(5);
    ASSERT_TRUE(subscription);
    EXPECT_TRUE(subscription->IsFromFile);
    EXPECT_EQ(subscription->RebuildType, 4);
}

TEST_F(QueryTest, LoadAudioNamesTheFeedFolder)
{
    ExecuteRaw(m_path,
        { u"Insert Into Feeds(FeedID,Title,Status) Values(1,'A very long feed title: with * reserved ? signs and more "
          u"words',2)",
            u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(10,1,'http://a/1.mp3',5,1,"
            u"0)",
            u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(11,1,'http://a/2.mp3',5,0,"
            u"0)",
            u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(20,2,'http://a/3.mp3',5,1,"
            u"0)" });
    ASSERT_TRUE(m_database.LoadAudio(1, false));
    ASSERT_EQ(m_database.AudioCache().size(), 2u);
    EXPECT_EQ(m_database.AudioCache()[0]->FeedItemID, 10u);
    // The title is cut to 40 characters, the last of which is a space here, and the colon and the
    // asterisk become underscores so that it can name a folder.
    EXPECT_EQ(m_database.AudioCache()[0]->FeedTitle, u"A very long feed title_ with _ reserved ");
    // Feed 2 has no row in Feeds, so its enclosure falls back to a fixed folder name instead of
    // being dropped.
    EXPECT_EQ(m_database.AudioCache()[1]->FeedTitle, u"rss");
    // Here 3 means any status, which gives all three rows, while 1 and 0 select only the rows with
    // that status.
    ASSERT_TRUE(m_database.LoadAudio(3, false));
    EXPECT_EQ(m_database.AudioCache().size(), 3u);
    ASSERT_TRUE(m_database.LoadAudio(0, false));
    EXPECT_EQ(m_database.AudioCache().size(), 1u);
}

TEST_F(QueryTest, ViewsAndLinksListInTheirOrders)
{
    AddView(50, {});
    AddFeed({ 1, 10, 2, kHour, {} });
    AddFeed({ 2, 90, 2, kHour, {} });
    Link(50, 1);
    Link(50, 2);
    Link(3, 1);
    ASSERT_TRUE(m_database.LoadViews());
    std::vector<std::u16string> labels;
    for (const auto& view : m_database.ViewCache())
        labels.push_back(view->Label);
    // Sorted by label and not by id: View 50 stands before Whats New, which has id 1.
    EXPECT_EQ(labels,
        (std::vector<std::u16string> { u"Audio Data", u"Extended Data", u"Search Results", u"View 50", u"Whats New" }));
    // Feed 1 was linked first, but feed 2 has priority 90 against 10 and leads.
    EXPECT_EQ(m_database.FeedIdsOfView(50), (IdList { 2, 1 }));
    EXPECT_TRUE(m_database.FeedIdsOfView(999).empty());
    EXPECT_EQ(m_database.ViewIdsOfFeed(1), (IdList { 3, 50 }));
    ASSERT_TRUE(m_database.LoadKeywordViews());
    ASSERT_EQ(m_database.KeywordViewCache().size(), 0u);   // view 2 has no keywords, 1, 3 and 4 are reserved
}

TEST_F(QueryTest, TextLoadsJoinTheChunksOfEachItem)
{
    AddFeed({ 1, 10, 2, kHour, Items(11, 2) });
    AddFeed({ 2, 10, 2, kHour, Items(21, 1) });
    ExecuteRaw(m_path,
        { u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(12,1,2,0,'B2')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(11,1,1,0,'A')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(12,1,1,0,'B1')",
            u"Insert Into FeedItemLongData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(11,1,1,0,'page')",
            u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(21,2,1,0,'C')",
            u"Insert Into DeletedItems(DeletedKey,DateCreated) Values('abc',0)" });
    auto texts = [this] {
        std::vector<std::u16string> result;
        for (const auto& text : m_database.TextCache())
            result.push_back(IntegerToText(text->FeedItemID) + u":" + IntegerToText(text->TextKind) + u":"
                + text->TextData);
        return result;
    };
    ASSERT_TRUE(m_database.LoadTextChunks(1));
    // All short texts come first, by item, then the long ones. Item 12 was stored with B2 before
    // B1 and is still joined as B1B2. The text of feed 2 does not appear.
    EXPECT_EQ(texts(), (std::vector<std::u16string> { u"11:0:A", u"12:0:B1B2", u"11:1:page" }));
    // The plug-in leaves the fetched pages out.
    m_database.noUpgradePrompt = true;
    ASSERT_TRUE(m_database.LoadTextChunks(1));
    EXPECT_EQ(texts(), (std::vector<std::u16string> { u"11:0:A", u"12:0:B1B2" }));
    // The flag has to be off again, as the load below expects the page of item 11.
    m_database.noUpgradePrompt = false;

    // Status 0 keeps item 12 out of the item cache when it is loaded again, and its text is then
    // missing from the texts of the loaded items.
    ExecuteRaw(m_path, { u"Update FeedItems Set Status = 0 Where FeedItemID = 12" });
    ASSERT_TRUE(m_database.LoadFeedItems(1, 0));
    ASSERT_TRUE(m_database.LoadTextChunksOfItems());
    EXPECT_EQ(texts(), (std::vector<std::u16string> { u"11:0:A", u"11:1:page" }));

    ASSERT_TRUE(m_database.LoadDeletedKeys());
    EXPECT_EQ(m_database.DeletedKeys(), (std::vector<std::u16string> { u"abc" }));
}

// --- Enclosure paths ------------------------------------------------------------------------

struct PathCase {
    // The title is the feed's and names the folder; the url supplies the file name, and an item of
    // 0 leaves that name without a number.
    const char* name;
    const char16_t* url;
    const char16_t* title;
    DWORD item;
    const char16_t* expectedFolder;
    const char16_t* expectedFile;
};

class AudioFilePathTest : public ::testing::TestWithParam<PathCase> { };

TEST_P(AudioFilePathTest, StaysInsideTheAudioFolder)
{
    const PathCase& situation = GetParam();
    // The folder is a setting outside the test, needed before AudioFilePath is called. It is reset
    // before the checks, so a failed assertion cannot leave it set for the next case.
    SetAudioFolder(u"/audio");
    const std::u16string path = AudioFilePath(situation.url, situation.title, situation.item);
    SetAudioFolder(u"");
    EXPECT_EQ(path, u"/audio/" + std::u16string(situation.expectedFolder) + u"/" + situation.expectedFile);
    const auto parts = Split(path, u'/');
    // "/audio/News/a.mp3" splits into an empty part, "audio", "News" and "a.mp3". The loop starts
    // at 2 to look only at the two parts made from the feed's data.
    ASSERT_EQ(parts.size(), 4u);
    for (std::size_t i = 2; i < parts.size(); ++i) {
        EXPECT_FALSE(parts[i].empty() || parts[i] == u"." || parts[i] == u"..") << ToUtf8(path);
        EXPECT_EQ(parts[i].find(u'\\'), std::u16string::npos);
    }
}

// The item number goes in before each dot: show.1.mp3 with 42 becomes show_42.1_42.mp3, and ".."
// with 5 becomes _5._5. and so no longer means the parent folder. The query is cut off before the
// last separator is looked for, otherwise the slashes in it would decide the name. A name or title
// that ends up empty or as ".." is replaced by an underscore, and slashes in a title become
// underscores.
INSTANTIATE_TEST_SUITE_P(Addresses, AudioFilePathTest,
    ::testing::Values(PathCase { "DotsGetTheItem", u"http://host/a/show.1.mp3", u"News", 42, u"News",
                          u"show_42.1_42.mp3" },
        PathCase { "ItemZeroKeepsTheName", u"http://host/a/show.1.mp3", u"News", 0, u"News", u"show.1.mp3" },
        PathCase { "BackslashSeparates", u"C:\\music\\song.mp3", u"News", 0, u"News", u"song.mp3" },
        PathCase { "EitherSeparatorCounts", u"http://host/a\\b/c.mp3", u"News", 0, u"News", u"c.mp3" },
        PathCase { "QueryAndFragmentDropped", u"http://host/get/ep.mp3?file=../../etc/passwd#x/y", u"News", 7,
            u"News", u"ep_7.mp3" },
        PathCase { "NoSeparatorIsTheWholeAddress", u"episode.ogg", u"News", 0, u"News", u"episode.ogg" },
        PathCase { "TrailingSlashNeverEmpty", u"http://host/feed/", u"News", 0, u"News", u"_" },
        PathCase { "DotDotAddressNeverClimbs", u"http://host/..", u"News", 0, u"News", u"_" },
        PathCase { "DotDotWithItem", u"http://host/..", u"News", 5, u"News", u"_5._5." },
        PathCase { "HostileTitleStaysOneFolder", u"http://host/x.mp3", u"../../etc", 0, u".._.._etc", u"x.mp3" },
        PathCase { "DotDotTitle", u"http://host/x.mp3", u"..", 0, u"_", u"x.mp3" },
        PathCase { "EmptyTitle", u"http://host/x.mp3", u"", 0, u"_", u"x.mp3" }),
    [](const auto& info) { return std::string(info.param.name); });

}
