/*
 * Runs CHeadlineModel against a real database file and compares what its lists and records hold
 * with rows whose content is known. The fixtures insert feeds, items, enclosures and views with
 * raw SQL, then call the model's loads and check identifiers, order, counts and texts. Rows have
 * to be in the file before the load that should see them, since the model answers from the lists
 * it has loaded. Settings and the audio folder live outside the model, so the tests set them apart
 * from it. Lock tests use a second process to hold the database while the model is asked to read.
 */
#include "engine/model/HeadlineModel.h"

#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/core/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

// Gives numbers in the form the SQL strings below are built from. Flags pass through it too: a
// bool converts to 0 or 1, which is what the Has... columns receive.
std::u16string Text(std::int64_t value)
{
    return IntegerToText(value);
}

// Writes through a store of its own, not through the model. Whether a running model notices
// depends on when it reads the value: the two database settings are copied at construction, while
// ShowUnread is changed in mid-test and takes effect at the next call.
void SetSetting(std::u16string_view section, std::u16string_view name, int value)
{
    CSettingsStore settings;
    settings.Open(u"Orrinvale", u"Lumenfeed");
    settings.SetInt(section, name, value);
}

// One FeedItems row. The defaults describe an unread item with a description, which the lists show
// whatever HideHeadlines says, so a test only spells out what it varies.
struct Item {
    DWORD id;
    DWORD feedId;
    std::u16string title;
    // As the expectations below show, 0 is hidden and never listed, 1 is unread, 2 is read, and 3
    // is listed without counting as unread.
    int status = 1;
    // Seconds since the start of 2001: 5000 is read back as 2001-01-01 01:23:20.
    LONG date = 1000;
    bool description = true;
    bool extended = false;
    // Goes into the item's HasAudio column only. HeadlineRecord::HasAudio follows the enclosure
    // rows instead, so setting this alone leaves a headline without audio.
    bool audioColumn = false;
};

// A model over a fresh database in a device folder of its own; rows go straight into the file.
class HeadlineModelTest : public DatabaseFileTest {
protected:
    // The order matters: the base supplies the database behind m_path, the audio folder has to be
    // set before enclosure paths are worked out, and only then is the model created and opened. A
    // failed open is fatal here, so the test body does not run on a closed database.
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        SetAudioFolder(m_audioFolder.Path16());
        m_model = std::make_unique<CHeadlineModel>();
        ASSERT_EQ(m_model->Database().OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    // The model goes first, while the database file and the folders still exist. The audio folder
    // is set through a free function and would outlive the fixture, so it is cleared for the tests
    // that follow.
    void TearDown() override
    {
        m_model.reset();
        SetAudioFolder(u"");
    }

    // The title is pasted between single quotes without escaping, so it must not contain one.
    // LastFeedDate is the same 500 for every feed; tests that need different dates insert their
    // own rows. Status 0 keeps a feed out of LoadFeeds.
    void AddFeed(DWORD id, std::u16string title, int priority = 1, int status = 2)
    {
        ExecuteRaw(m_path, { u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) Values("
                                 + Text(id) + u",'" + title + u"'," + Text(priority) + u"," + Text(status) + u",500,0)" });
    }

    void AddItems(const std::vector<Item>& items)
    {
        std::vector<std::u16string> sql;
        for (const Item& item : items)
            sql.push_back(u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status,ItemDate,LinkUrl,LinkUrl2,"
                          u"HasDescription,HasExtended,HasAudio) Values("
                + Text(item.id) + u"," + Text(item.feedId) + u",'g','" + item.title + u"'," + Text(item.status) + u","
                + Text(item.date) + u",'http://host/','" + Text(item.id) + u"'," + Text(item.description) + u","
                + Text(item.extended) + u"," + Text(item.audioColumn) + u")");
        ExecuteRaw(m_path, sql);
    }

    // Status 0 is queued, 1 is downloaded and 2 is not to be downloaded. Neither the item nor the
    // feed has to exist, which lets tests add rows that belong to nothing. The size is only what
    // the row claims and need not match any file.
    void AddEnclosure(DWORD itemId, DWORD feedId, std::u16string link, int status, int size = 1234)
    {
        ExecuteRaw(m_path, { u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values("
                                 + Text(itemId) + u"," + Text(feedId) + u",'" + link + u"'," + Text(size) + u","
                                 + Text(status) + u",0)" });
    }

    // Writes the enclosure file where the model looks for it.
    void WriteEnclosureFile(const std::u16string& link, std::u16string_view feedTitle, DWORD itemId, std::string bytes)
    {
        // The path depends on link, feed title and item together, so the title has to yield the
        // same folder name as the title in the Feeds row. With another one the file lands
        // elsewhere and the enclosure counts as missing.
        const std::u16string file = AudioFilePath(link, feedTitle, itemId);
        ASSERT_TRUE(CreateDirectories(FolderOf(file)));
        WriteWholeFile(ToUtf8(file), bytes);
    }

    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // selection.
    std::vector<DWORD> HeadlineIds() const
    {
        std::vector<DWORD> ids;
        for (const auto& headline : m_model->Headlines())
            ids.push_back(headline->FeedItemID);
        return ids;
    }

    // Identifiers in display order, repeats included: a feed linked twice to a view appears twice.
    std::vector<DWORD> ShownIds() const
    {
        std::vector<DWORD> ids;
        for (const FeedSummaryRecord* feed : m_model->ShownFeeds())
            ids.push_back(feed->FeedID);
        return ids;
    }

    // Returns once the other process has reported that it holds the lock. The caller keeps the
    // returned object and sends "release" when the model may read again. The checks are EXPECT
    // because ASSERT can only be used in functions returning void.
    std::unique_ptr<ChildProcess> LockFromOtherProcess()
    {
        auto other = std::make_unique<ChildProcess>(ChildProgramPath("FeedDatabaseLock_child"), std::vector<std::string> {});
        EXPECT_EQ(other->Ask("open " + ToUtf8(m_path)), "1");
        EXPECT_EQ(other->Ask("lock"), "locked");
        return other;
    }

    TemporaryFolder m_audioFolder;
    std::unique_ptr<CHeadlineModel> m_model;
};

// --- Construction --------------------------------------------------------------------------------

TEST(HeadlineModelSettings, TheConstructorCopiesTheTwoDatabaseSettings)
{
    TemporaryDeviceFolder device;
    {
        // Nothing has been stored yet, so this model shows the defaults: both switches on. It is
        // gone before the settings change, and the second model has to be constructed after them
        // because the values are copied only then.
        CHeadlineModel model;
        EXPECT_TRUE(model.Database().verifyDatabase);
        EXPECT_TRUE(model.Database().lockDatabase);
        EXPECT_FALSE(model.Database().IsOpen());
    }
    SetSetting(u"Special", u"VerifyDatabase", 0);
    SetSetting(u"Special", u"LockDatabase", 0);
    CHeadlineModel model;
    EXPECT_FALSE(model.Database().verifyDatabase);
    EXPECT_FALSE(model.Database().lockDatabase);
}

// --- Headline rules ------------------------------------------------------------------------------

struct HideCase {
    const char* name;
    // Without a value the setting is not written at all, which tests the default and not a stored
    // 0.
    std::optional<int> hideHeadlines;
    std::vector<DWORD> expected;
};

class HideHeadlinesTest : public HeadlineModelTest, public ::testing::WithParamInterface<HideCase> { };

// A headline is bare when it has no description, no page and no enclosure row. Items 1 and 5 are
// bare and disappear when the setting is on; items 2, 3 and 4 each have exactly one of the three
// and stay.
TEST_P(HideHeadlinesTest, BareHeadlinesFollowTheSetting)
{
    if (GetParam().hideHeadlines)
        SetSetting(u"General", u"HideHeadlines", *GetParam().hideHeadlines);
    AddFeed(10, u"News");
    // Dates fall as the identifiers rise, so newest first is also 1 to 5 and the expected lists
    // can be read as plain selections.
    AddItems({
        { 1, 10, u"bare", 1, 1006, false },
        { 2, 10, u"described", 1, 1005, true },
        { 3, 10, u"page", 1, 1004, false, true },
        { 4, 10, u"enclosure", 1, 1003, false },
        // The item's own HasAudio column does not count: only an enclosure row does.
        { 5, 10, u"column only", 1, 1002, false, false, true },
    });
    // Queued and without a file on disk: the row alone is enough to keep item 4 in the list.
    AddEnclosure(4, 10, u"http://host/a.mp3", 0);

    ASSERT_TRUE(m_model->LoadFeedHeadlines(10));
    EXPECT_EQ(HeadlineIds(), GetParam().expected);
}

// "Unset" and "On" expect the same list, which pins hiding as the default. The names become part
// of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Settings, HideHeadlinesTest,
    ::testing::Values(HideCase { "Unset", std::nullopt, { 2, 3, 4 } }, HideCase { "On", 1, { 2, 3, 4 } },
        HideCase { "Off", 0, { 1, 2, 3, 4, 5 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeadlineModelTest, AFeedListsItsFiftyNewestVisibleHeadlines)
{
    AddFeed(10, u"News", 4);
    std::vector<Item> items;
    std::vector<std::pair<LONG, DWORD>> byDate;
    // 37 and 120 have no common factor, so id * 37 % 120 takes each value from 0 to 119 once and
    // no two dates tie. Item 120 gets 100000, the oldest, and item 107 gets 100000 + 119 * 60 =
    // 107140, the newest. Odd items are read and even ones unread, so both kinds compete for the
    // fifty places.
    for (DWORD id = 1; id <= 120; ++id) {
        // Dates run in another order than the identifiers.
        const LONG date = 100000 + LONG((id * 37) % 120) * 60;
        items.push_back({ id, 10, u"Item " + Text(id), 1 + int(id % 2), date });
        byDate.emplace_back(date, id);
    }
    // Hidden items are newer than all the others and still never listed.
    for (DWORD id = 200; id < 210; ++id)
        items.push_back({ id, 10, u"gone", 0, 900000 });
    AddItems(items);
    // Sorting through reverse iterators leaves the newest date in front, so the first fifty pairs
    // are the expected list, beginning with item 107.
    std::sort(byDate.rbegin(), byDate.rend());
    std::vector<DWORD> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(byDate[i].second);

    ASSERT_TRUE(m_model->LoadFeedHeadlines(10));
    EXPECT_EQ(HeadlineIds(), expected);
    const HeadlineRecord& first = *m_model->Headlines().front();
    EXPECT_EQ(first.Feed.FeedID, 10u);
    EXPECT_EQ(first.Feed.Title, u"News");
    EXPECT_EQ(first.Feed.Priority, 4);
    // A list loaded by feed carries view 0; only a view load fills this in.
    EXPECT_EQ(first.ViewID, 0u);
    EXPECT_EQ(first.LinkUrl, u"http://host/" + Text(first.FeedItemID));
    // Loading a list does not read the texts; they come with GetHeadline when it is asked for
    // them.
    EXPECT_EQ(first.TextLoaded, 0);
    EXPECT_EQ(first.ShortText, u"");
}

// The number in a made-up title counts the rows read in date order, including those the bare rule
// drops afterwards. Item 3 is second in the visible list but was third to be read, hence "Item
// #3".
TEST_F(HeadlineModelTest, AnUntitledItemIsNumberedByItsLoadedPosition)
{
    AddFeed(10, u"News");
    AddItems({
        { 1, 10, u"", 1, 1003, false },   // bare: dropped, but it still counts
        { 2, 10, u"second", 1, 1002 },
        { 3, 10, u"", 1, 1001 },
    });
    ASSERT_TRUE(m_model->LoadFeedHeadlines(10));
    ASSERT_EQ(HeadlineIds(), (std::vector<DWORD> { 2, 3 }));
    EXPECT_EQ(m_model->Headlines()[0]->Title, u"second");
    EXPECT_EQ(m_model->Headlines()[1]->Title, u"No Title: Item #3");
}

// The state comes from the row and the disk together: a row marked as downloaded only counts as
// such when its file exists and is not empty. Queued and declined rows keep their state without a
// file.
TEST_F(HeadlineModelTest, EnclosureStatesFollowTheRowAndTheFile)
{
    struct EnclosureCase {
        DWORD item;
        int rowStatus;
        // No value means that no file is written; an empty string writes a file of zero bytes,
        // which is a case of its own.
        std::optional<std::string> file;
        int expectedStatus;
    };
    const std::vector<EnclosureCase> cases {
        { 1, 1, std::string(3000, 'x'), AudioDownloaded },
        { 2, 1, std::nullopt, AudioNotToDownload },   // downloaded, then the file was deleted
        { 3, 1, std::string(), AudioNotToDownload },  // downloaded, but the file is empty
        { 4, 0, std::nullopt, AudioQueued },
        { 5, 2, std::nullopt, AudioNotToDownload },
    };
    AddFeed(10, u"News");
    for (const auto& enclosure : cases) {
        AddItems({ { enclosure.item, 10, u"Item", 1, LONG(2000 - enclosure.item) } });
        const std::u16string link = u"http://host/show" + Text(enclosure.item) + u".mp3";
        // Each size is distinct and differs from the file's, so the check below proves that
        // AudioSize is taken from the row: item 1 expects 5001 although its file has 3000 bytes.
        AddEnclosure(enclosure.item, 10, link, enclosure.rowStatus, 5000 + int(enclosure.item));
        if (enclosure.file)
            WriteEnclosureFile(link, u"News", enclosure.item, *enclosure.file);
    }
    AddItems({ { 9, 10, u"no enclosure", 1, 100 } });

    ASSERT_TRUE(m_model->LoadFeedHeadlines(10));
    for (const auto& enclosure : cases) {
        SCOPED_TRACE(enclosure.item);
        const HeadlineRecord* headline = m_model->GetHeadline(enclosure.item, false);
        ASSERT_NE(headline, nullptr);
        EXPECT_TRUE(headline->HasAudio);
        EXPECT_EQ(headline->AudioStatus, enclosure.expectedStatus);
        EXPECT_EQ(headline->AudioSize, 5000 + int(enclosure.item));
        // The path is filled in even where the file is missing, so it cannot be used to tell
        // whether there is something to play.
        EXPECT_EQ(headline->AudioPath,
            AudioFilePath(u"http://host/show" + Text(enclosure.item) + u".mp3", u"News", enclosure.item));
    }
    const HeadlineRecord* plain = m_model->GetHeadline(9, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->HasAudio);
    // The same status as a declined enclosure. Only HasAudio and the empty path show that this
    // item has no enclosure.
    EXPECT_EQ(plain->AudioStatus, AudioNotToDownload);
    EXPECT_EQ(plain->AudioPath, u"");
}

// The item refers to feed 10, but without a Feeds row the load reports failure and lists nothing.
TEST_F(HeadlineModelTest, AFeedWithoutItsRowListsNothing)
{
    AddItems({ { 1, 10, u"orphan", 1, 1000 } });
    EXPECT_FALSE(m_model->LoadFeedHeadlines(10));
    EXPECT_TRUE(m_model->Headlines().empty());
}

// Feed priority goes before date: item 3 is the newest, yet it comes last because Beta has
// priority 2 and Alpha 5. Within Alpha the newer item 2 precedes item 1.
TEST_F(HeadlineModelTest, AViewListsThroughItsFiltersWithEachItemsFeed)
{
    AddFeed(10, u"Alpha", 5);
    AddFeed(20, u"Beta", 2);
    AddItems({ { 1, 10, u"a1", 1, 1000 }, { 2, 10, u"a2", 2, 1001 }, { 3, 20, u"b1", 1, 1002 } });
    ExecuteRaw(m_path,
        { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,Status,"
          u"Keywords,DateEntered) Values(8,0,'Mine',5,0,30,0,1,0,2,'',0)",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(8,10,0)",
            u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(8,20,0)" });

    ASSERT_TRUE(m_model->LoadViewHeadlines(8, false));
    EXPECT_EQ(HeadlineIds(), (std::vector<DWORD> { 2, 1, 3 }));
    for (const auto& headline : m_model->Headlines()) {
        EXPECT_EQ(headline->ViewID, 8u);
        const bool alpha = headline->FeedItemID != 3;
        EXPECT_EQ(headline->Feed.FeedID, alpha ? 10u : 20u);
        EXPECT_EQ(headline->Feed.Title, alpha ? u"Alpha" : u"Beta");
        EXPECT_EQ(headline->Feed.Priority, alpha ? 5 : 2);
    }
    // With the second argument set, read items are left out, which removes item 2 although the
    // view's own HideRead is 0.
    ASSERT_TRUE(m_model->LoadViewHeadlines(8, true));
    EXPECT_EQ(HeadlineIds(), (std::vector<DWORD> { 1, 3 }));
    // An unknown view fails and also empties the list, so the headlines of the view loaded before
    // do not stay behind.
    EXPECT_FALSE(m_model->LoadViewHeadlines(99, false));
    EXPECT_TRUE(m_model->Headlines().empty());
}

// --- Texts -------------------------------------------------------------------------------------------

class HeadlineTextTest : public HeadlineModelTest {
protected:
    // The two short pieces are inserted in the wrong order on purpose of the check: only joining
    // them by LinkOrder gives "one two". The list is loaded here because GetHeadline finds only
    // headlines that are already in it.
    void SetUp() override
    {
        HeadlineModelTest::SetUp();
        AddFeed(10, u"News");
        AddItems({ { 1, 10, u"Item", 1, 1000, true, true } });
        ExecuteRaw(m_path,
            { u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1,10,2,0,' two')",
                u"Insert Into FeedItemShortData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1,10,1,0,'one')",
                u"Insert Into FeedItemLongData(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(1,10,1,0,'page')" });
        ASSERT_TRUE(m_model->LoadFeedHeadlines(10));
    }
};

TEST_F(HeadlineTextTest, TextsAreLoadedOnDemandAndOnlyOnce)
{
    HeadlineRecord* headline = m_model->GetHeadline(1, false);
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->TextLoaded, 0);
    EXPECT_EQ(headline->ShortText, u"");

    // The texts are filled into the record already in the list, so the pointer obtained earlier
    // stays good and shows them.
    ASSERT_EQ(m_model->GetHeadline(1, true), headline);
    EXPECT_EQ(headline->TextLoaded, 1);
    EXPECT_EQ(headline->ShortText, u"one two");
    EXPECT_EQ(headline->LongText, u"page");

    // A second call does not read again.
    ExecuteRaw(m_path, { u"Update FeedItemShortData Set TextData = 'changed'" });
    EXPECT_EQ(m_model->GetHeadline(1, true)->ShortText, u"one two");
    // An identifier outside the loaded list gives null.
    EXPECT_EQ(m_model->GetHeadline(77, true), nullptr);
}

// With a limit, each text is read only that far and says whether it goes on; asked for more,
// a text that was cut is read again, and no further than the limit.
TEST_F(HeadlineTextTest, TextsAreReadUpToTheLimitAndAgainWhenMoreIsAsked)
{
    // "one two" is cut after four characters. "page" is exactly four long and fits, so it is not
    // marked as cut: reaching the limit is not the same as exceeding it.
    HeadlineRecord* headline = m_model->GetHeadline(1, true, 4);
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->ShortText, u"one ");
    EXPECT_TRUE(headline->ShortTextCut);
    EXPECT_EQ(headline->LongText, u"page");
    EXPECT_FALSE(headline->LongTextCut);

    EXPECT_EQ(m_model->GetHeadline(1, true, 2)->ShortText, u"one ") << "what was read serves a smaller limit";
    EXPECT_EQ(m_model->GetHeadline(1, true, 5)->ShortText, u"one t");
    // Without a limit the whole text is read, and the mark is cleared so that later calls have no
    // reason to read again.
    EXPECT_EQ(m_model->GetHeadline(1, true)->ShortText, u"one two");
    EXPECT_FALSE(headline->ShortTextCut);
}

// The headline comes from the loaded list and is returned even while the database is locked, only
// without its texts. TextLoaded stays 0 in that case; marking it as loaded would make the empty
// text permanent, since loaded texts are not read twice.
TEST_F(HeadlineTextTest, TextsThatCouldNotBeReadAreReadAtTheNextCall)
{
    auto other = LockFromOtherProcess();
    HeadlineRecord* headline = m_model->GetHeadline(1, true);
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->TextLoaded, 0);
    EXPECT_EQ(headline->ShortText, u"");

    ASSERT_EQ(other->Ask("release"), "released");
    m_model->GetHeadline(1, true);
    EXPECT_EQ(headline->TextLoaded, 1);
    EXPECT_EQ(headline->ShortText, u"one two");
    EXPECT_EQ(headline->LongText, u"page");
}

// --- Feeds, views and their counts ----------------------------------------------------------------

class FeedListTest : public HeadlineModelTest {
protected:
    // Titles are in another order than the identifiers, so sorting by title shows. Beta gets two
    // unread items, one read and one hidden; Alpha gets a single item of status 3. Feed 40 has
    // status 0 and must not appear in any feed list.
    void SetUp() override
    {
        HeadlineModelTest::SetUp();
        AddFeed(10, u"Beta");
        AddFeed(20, u"Alpha");
        AddFeed(30, u"Gamma");
        AddFeed(40, u"Hidden", 1, 0);
        AddItems({ { 1, 10, u"", 1 }, { 2, 10, u"", 1 }, { 3, 10, u"", 2 }, { 4, 10, u"", 0 }, { 5, 20, u"", 3 } });
        ASSERT_TRUE(m_model->LoadFeeds());
    }

    // An empty list makes a view without feeds, and a repeated identifier makes two links to the
    // same feed.
    void AddView(DWORD viewId, const std::vector<DWORD>& links)
    {
        std::vector<std::u16string> sql { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,"
                                          u"HideRead,DPadSkipRead,SortBy,Status,Keywords,DateEntered) Values("
            + Text(viewId) + u",0,'View',5,0,30,0,1,0,2,'',0)" };
        for (DWORD feedId : links)
            sql.push_back(u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(viewId) + u"," + Text(feedId)
                + u",0)");
        ExecuteRaw(m_path, sql);
    }
};

// Beta's hidden item is in neither count: 2 unread of 3 visible. Alpha's item of status 3 is
// visible but not unread, giving 0 of 1.
TEST_F(FeedListTest, ShowAllFeedsCountsUnreadAndVisibleItems)
{
    EXPECT_EQ(ShownIds(), (std::vector<DWORD> { 20, 10, 30 }));
    ASSERT_TRUE(m_model->ShowAllFeeds());
    const FeedSummaryRecord* beta = m_model->FindFeed(10);
    const FeedSummaryRecord* alpha = m_model->FindFeed(20);
    ASSERT_TRUE(beta && alpha);
    EXPECT_EQ(beta->UnreadCount, 2);
    EXPECT_EQ(beta->ItemCount, 3);
    EXPECT_EQ(alpha->UnreadCount, 0);
    EXPECT_EQ(alpha->ItemCount, 1);
    EXPECT_EQ(m_model->FindFeed(40), nullptr);

    // With the counts switched off they keep their values.
    SetSetting(u"General", u"ShowUnread", 0);
    // A recount would now give 3. The pointer taken before the second ShowAllFeeds is still used
    // below, so showing the feeds again must update the records and not replace them.
    AddItems({ { 6, 10, u"", 1 } });
    ASSERT_TRUE(m_model->ShowAllFeeds());
    EXPECT_EQ(beta->UnreadCount, 2);
}

TEST_F(FeedListTest, ShowAllFeedsGivesUpAtOnceWhenTheOtherProgramHoldsTheDatabase)
{
    // Together with the three feeds from SetUp this makes 13 listed feeds, so waiting once per
    // feed would go far beyond the time allowed below.
    for (DWORD id = 100; id < 110; ++id)
        AddFeed(id, u"Feed " + Text(id));
    ASSERT_TRUE(m_model->LoadFeeds());
    // Fills the counts while the database is free; these are the values that must survive the
    // refused read.
    ASSERT_TRUE(m_model->ShowAllFeeds());
    auto other = LockFromOtherProcess();
    // The row does reach the file while the lock is held, as the final count of 3 proves. The
    // model still has to answer 2 until it can read again.
    AddItems({ { 6, 10, u"", 1 } });

    AddView(8, { 10, 20, 30 });
    {
        SteppingClock clock(100);
        EXPECT_TRUE(m_model->ShowAllFeeds());
        EXPECT_EQ(m_model->FindFeed(10)->UnreadCount, 2);
        // A refused read still reports success, but unlike the counts there are no older links to
        // fall back on, so the view shows no feeds.
        EXPECT_TRUE(m_model->ShowFeedsOfView(8));
        EXPECT_TRUE(m_model->ShownFeeds().empty());
        // One refused wait ends each call; a wait for every count would be one per feed.
        EXPECT_LT(clock.Elapsed(), 4 * kDatabaseLockWaitMilliseconds);
    }

    ASSERT_EQ(other->Ask("release"), "released");
    ASSERT_TRUE(m_model->ShowAllFeeds());
    EXPECT_EQ(m_model->FindFeed(10)->UnreadCount, 3);
}

TEST_F(FeedListTest, ShowFeedsOfViewShowsEveryLinkAndDeleteFeedRemovesThemAll)
{
    AddView(7, {});
    AddView(8, { 30, 10, 10 });   // feed 10 linked twice
    ASSERT_TRUE(m_model->ShowFeedsOfView(7));
    EXPECT_TRUE(m_model->ShownFeeds().empty());

    ASSERT_TRUE(m_model->ShowFeedsOfView(8));
    // Sorted by title and not by the order of the links: Beta twice, then Gamma.
    EXPECT_EQ(ShownIds(), (std::vector<DWORD> { 10, 10, 30 }));
    EXPECT_EQ(m_model->ShownFeeds()[0]->UnreadCount, 2);

    // Both entries of feed 10 have to go. The shown list holds pointers, so stopping at the first
    // match would leave the second entry pointing at a deleted feed.
    ASSERT_TRUE(m_model->DeleteFeed(10));
    EXPECT_EQ(ShownIds(), (std::vector<DWORD> { 30 }));
    EXPECT_EQ(m_model->FindFeed(10), nullptr);
    // Feeds 20 and 30; the hidden feed 40 was never loaded.
    EXPECT_EQ(m_model->AllFeeds().size(), 2u);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From Feeds Where FeedID = 10"), 0);
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From ViewFeeds Where FeedID = 10"), 0);
    EXPECT_FALSE(m_model->DeleteFeed(10));
    ASSERT_TRUE(m_model->ShowAllFeeds());
    EXPECT_EQ(ShownIds(), (std::vector<DWORD> { 20, 30 }));
}

TEST_F(FeedListTest, ViewsAreListedByLabelAndDeleted)
{
    AddView(7, { 10 });
    ASSERT_TRUE(m_model->LoadViews());
    std::vector<std::u16string> labels;
    for (const auto& view : m_model->Views())
        labels.push_back(view->Label);
    // The test adds only "View"; the other four come with a new database, and the list is sorted
    // by label.
    EXPECT_EQ(labels, (std::vector<std::u16string> { u"Audio Data", u"Extended Data", u"Search Results", u"View",
                          u"Whats New" }));
    ASSERT_NE(m_model->FindView(7), nullptr);

    ASSERT_TRUE(m_model->DeleteView(7));
    EXPECT_EQ(m_model->FindView(7), nullptr);
    EXPECT_EQ(m_model->Views().size(), 4u);
    // The links go with the view, so no ViewFeeds rows are left referring to a view that is gone.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From ViewFeeds Where ViewID = 7"), 0);
    EXPECT_FALSE(m_model->DeleteView(7));
}

// --- Item deletes ---------------------------------------------------------------------------------------

TEST_F(HeadlineModelTest, DeleteItemDropsTheHeadlineAndDeleteAudioKeepsIt)
{
    AddFeed(10, u"News");
    AddItems({ { 1, 10, u"first", 1, 1002 }, { 2, 10, u"second", 1, 1001 } });
    AddEnclosure(2, 10, u"http://host/show.mp3", 1);
    WriteEnclosureFile(u"http://host/show.mp3", u"News", 2, "mp3 bytes");
    ASSERT_TRUE(m_model->LoadFeedHeadlines(10));
    // A copy is needed because DeleteAudio empties the path in the record.
    const std::u16string file = m_model->GetHeadline(2, false)->AudioPath;
    ASSERT_TRUE(FileExists(file));

    // Removes the row and the file and clears the audio fields, but the headline stays in the list
    // without a reload.
    ASSERT_TRUE(m_model->DeleteAudio(2));
    const HeadlineRecord* kept = m_model->GetHeadline(2, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->HasAudio);
    EXPECT_EQ(kept->AudioPath, u"");
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItemAudioData"), 0);

    ASSERT_TRUE(m_model->DeleteItem(1));
    EXPECT_EQ(HeadlineIds(), (std::vector<DWORD> { 2 }));
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItems Where FeedItemID = 1"), 0);
    // Deleting an item also leaves one row in DeletedItems. Deleting only the enclosure of item 2
    // added none, which is why the count is 1.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From DeletedItems"), 1);
    // The item is gone by now, so both calls have nothing to act on and say so.
    EXPECT_FALSE(m_model->DeleteItem(1));
    EXPECT_FALSE(m_model->DeleteAudio(1));
}

// --- What the lists hold -------------------------------------------------------------------------------

// Mixed feeds, items and enclosure rows whose headlines are pinned row by row: the lists must
// not change when the loads are made faster. The rows cover dates that tie, untitled and bare
// items, hidden and kept items, a disabled feed, titles that need a safe folder name, two
// enclosure rows of one item, an enclosure row of another feed or of no feed at all, and
// enclosure files present, missing or empty. View 100 loads more items than the enclosure
// table has rows and each feed fewer, so both ways of reading the rows are pinned.
class HeadlineListsTest : public HeadlineModelTest {
protected:
    void SetUp() override
    {
        HeadlineModelTest::SetUp();
        // Inserted directly because AddFeed gives every feed the same date and no ExtendedAudio.
        // Feed 40 has status 1: the views below leave its item out although they link to it, while
        // loading the feed by itself lists it.
        ExecuteRaw(m_path,
            { u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) Values(10,'World News',3,2,"
              u"500,0)",
                u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) Values(20,"
                u"'Tech: Gadgets/Reviews <daily>',1,2,700,0)",
                u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) Values(30,"
                u"'A podcast feed whose title is much longer than forty characters',5,2,600,5)",
                u"Insert Into Feeds(FeedID,Title,Priority,Status,LastFeedDate,ExtendedAudio) Values(40,'Paused',2,1,"
                u"800,0)" });
        // Items 106, 202 and 302 share the date 4500, which pins how ties come out. Feeds 10, 20
        // and 30 have 12 items that are not hidden, against nine enclosure rows; a single feed has
        // five at most.
        AddItems({
            { 101, 10, u"Morning briefing", 1, 5000 },
            { 102, 10, u"", 2, 4000 },
            { 103, 10, u"bare", 1, 6000, false },
            { 104, 10, u"Kept story", 3, 3000 },
            { 105, 10, u"hidden", 0, 9000 },
            { 106, 10, u"Same date A", 1, 4500 },
            { 201, 20, u"Review: phone", 1, 5500 },
            { 202, 20, u"Bare with enclosure", 2, 4500, false },
            { 203, 20, u"Page only", 1, 2000, false, true },
            { 204, 20, u"", 1, 7000 },
            { 301, 30, u"Episode 1", 1, 1000 },
            { 302, 30, u"Episode 2", 2, 4500 },
            { 303, 30, u"Episode 3", 1, 8000, true, false, true },
            { 401, 40, u"Paused item", 1, 9500 },
        });
        AddEnclosure(202, 20, u"http://host/audio/phone review.mp3", 0, 111);
        AddEnclosure(301, 30, u"http://cdn.example/ep1.mp3?x=1", 1, 301000);
        AddEnclosure(302, 30, u"http://cdn.example/ep2.mp3", 1, 302000);
        AddEnclosure(303, 30, u"http://cdn.example/ep3.mp3", 2, 303000);
        // The second row for item 303 must not win: the lists expect the path, status and size of
        // the first one.
        AddEnclosure(303, 30, u"http://cdn.example/ep3-second.mp3", 0, 303001);
        // Feed 50 does not exist. The row still attaches to item 101, but its file is placed under
        // "rss" and not under the title of the item's feed.
        AddEnclosure(101, 50, u"http://host/a.ogg", 0, 101000);
        AddEnclosure(104, 10, u"http://host/kept.mp3", 1, 104000);
        // No item has this identifier, so the row must not turn up in any list.
        AddEnclosure(999, 10, u"http://host/gone.mp3", 1, 999000);
        AddEnclosure(401, 40, u"http://host/paused.mp3", 0, 401000);
        // The folder of an enclosure is named after the first 40 characters of its feed's title.
        WriteEnclosureFile(u"http://cdn.example/ep1.mp3?x=1", u"A podcast feed whose title is much longe", 301,
            std::string(3000, 'x'));
        // Downloaded according to its row, but empty on disk, so item 104 is expected with status
        // 2. Item 302 gets the same status because it has no file at all.
        WriteEnclosureFile(u"http://host/kept.mp3", u"World News", 104, std::string());
        // The three views differ in sorting and size: 100 has NumToShow 0 and lists without a
        // limit, 101 stops at six, and 102 takes its items from ViewFeedItems. Two of the titles
        // in 102 do not contain its keyword, so the stored rows decide and not a new search.
        ExecuteRaw(m_path,
            { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
              u"Status,Keywords,DateEntered) Values(100,0,'By date',5,0,0,0,1,2,2,'',0)",
                u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
                u"Status,Keywords,DateEntered) Values(101,0,'By priority',5,0,6,0,1,0,2,'',0)",
                u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
                u"Status,Keywords,DateEntered) Values(102,0,'Phones',5,0,75,0,1,1,2,'phone',0)",
                u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(102,20,201,1)",
                u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(102,20,202,1)",
                u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(102,30,301,5)" });
        // View 102 is left out, so it has no feed links and can only list its stored items.
        for (DWORD feedId : { 10, 20, 30, 40 }) {
            for (DWORD viewId : { 100, 101 })
                ExecuteRaw(m_path, { u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + Text(viewId) + u","
                                       + Text(feedId) + u",0)" });
        }
    }

    // One line per headline with every field a list shows or acts on: id|title|status|date|link|
    // feed id|feed title|feed status|feed priority|feed date|view|has audio|audio path below the
    // audio folder|audio status|audio size|has page|has description|texts loaded.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::u16string audioFolder = m_audioFolder.Path16() + u"/";
        for (const auto& headline : m_model->Headlines()) {
            const SYSTEMTIME& date = headline->ItemDate;
            const SYSTEMTIME& feedDate = headline->Feed.LastFeedDate;
            std::u16string audioPath = headline->AudioPath;
            // The temporary folder differs from run to run, so only the part below it can be
            // compared. A path outside the audio folder stays whole and would show up as a
            // difference.
            if (audioPath.starts_with(audioFolder))
                audioPath.erase(0, audioFolder.size());
            // The values go through C-style variable arguments, hence the casts to the exact types
            // the format expects. The temporary strings behind c_str() live until the end of the
            // whole push_back statement, which covers all three Format calls.
            lines.push_back(ToUtf8(Format("%u|%s|%d|%04u-%02u-%02u %02u:%02u:%02u|%s|", unsigned(headline->FeedItemID),
                                ToUtf8(headline->Title).c_str(), int(headline->Status), unsigned(date.wYear),
                                unsigned(date.wMonth), unsigned(date.wDay), unsigned(date.wHour),
                                unsigned(date.wMinute), unsigned(date.wSecond), ToUtf8(headline->LinkUrl).c_str())
                + Format("%u|%s|%d|%d|%04u-%02u-%02u %02u:%02u:%02u|%u|", unsigned(headline->Feed.FeedID),
                    ToUtf8(headline->Feed.Title).c_str(), int(headline->Feed.Status), int(headline->Feed.Priority),
                    unsigned(feedDate.wYear), unsigned(feedDate.wMonth), unsigned(feedDate.wDay),
                    unsigned(feedDate.wHour), unsigned(feedDate.wMinute), unsigned(feedDate.wSecond),
                    unsigned(headline->ViewID))
                + Format("%d|%s|%d|%d|%d|%d|%d", int(headline->HasAudio), ToUtf8(audioPath).c_str(),
                    int(headline->AudioStatus), int(headline->AudioSize), int(headline->HasExtended),
                    int(headline->HasDescription), int(headline->TextLoaded))));
        }
        return lines;
    }
};

TEST_F(HeadlineListsTest, ViewListsKeepEveryRow)
{
    // Of the 12 items loaded, only the bare item 103 is dropped, leaving 11 rows. It still counts
    // for the numbering: item 102 is ninth by date and is called "Item #9" although it is the
    // eighth row.
    ASSERT_TRUE(m_model->LoadViewHeadlines(100, false));
    EXPECT_EQ(Lines(), (std::vector<std::string> {
        "303|Episode 3|1|2001-01-01 02:13:20|http://host/303|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|100|1|A podcast feed whose title is much longe/ep3_303.mp3|2|303000|0|1|0",
        "204|No Title: Item #2|1|2001-01-01 01:56:40|http://host/204|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|0||2|0|0|1|0",
        "201|Review: phone|1|2001-01-01 01:31:40|http://host/201|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|0||2|0|0|1|0",
        "101|Morning briefing|1|2001-01-01 01:23:20|http://host/101|10|World News|2|3|2001-01-01 00:08:20|100|1|rss/a_101.ogg|0|101000|0|1|0",
        "202|Bare with enclosure|2|2001-01-01 01:15:00|http://host/202|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|1|Tech_ Gadgets_Reviews _daily_/phone review_202.mp3|0|111|0|0|0",
        "302|Episode 2|2|2001-01-01 01:15:00|http://host/302|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|100|1|A podcast feed whose title is much longe/ep2_302.mp3|2|302000|0|1|0",
        "106|Same date A|1|2001-01-01 01:15:00|http://host/106|10|World News|2|3|2001-01-01 00:08:20|100|0||2|0|0|1|0",
        "102|No Title: Item #9|2|2001-01-01 01:06:40|http://host/102|10|World News|2|3|2001-01-01 00:08:20|100|0||2|0|0|1|0",
        "104|Kept story|3|2001-01-01 00:50:00|http://host/104|10|World News|2|3|2001-01-01 00:08:20|100|1|World News/kept_104.mp3|2|104000|0|1|0",
        "203|Page only|1|2001-01-01 00:33:20|http://host/203|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|0||2|0|1|0|0",
        "301|Episode 1|1|2001-01-01 00:16:40|http://host/301|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|100|1|A podcast feed whose title is much longe/ep1_301.mp3|1|301000|0|1|0",
    }));
    // Drops the read items 202, 302 and 102 and keeps item 104, whose status 3 does not count as
    // read. Item 204 remains "Item #2" because nothing before it has gone.
    ASSERT_TRUE(m_model->LoadViewHeadlines(100, true));
    EXPECT_EQ(Lines(), (std::vector<std::string> {
        "303|Episode 3|1|2001-01-01 02:13:20|http://host/303|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|100|1|A podcast feed whose title is much longe/ep3_303.mp3|2|303000|0|1|0",
        "204|No Title: Item #2|1|2001-01-01 01:56:40|http://host/204|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|0||2|0|0|1|0",
        "201|Review: phone|1|2001-01-01 01:31:40|http://host/201|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|0||2|0|0|1|0",
        "101|Morning briefing|1|2001-01-01 01:23:20|http://host/101|10|World News|2|3|2001-01-01 00:08:20|100|1|rss/a_101.ogg|0|101000|0|1|0",
        "106|Same date A|1|2001-01-01 01:15:00|http://host/106|10|World News|2|3|2001-01-01 00:08:20|100|0||2|0|0|1|0",
        "104|Kept story|3|2001-01-01 00:50:00|http://host/104|10|World News|2|3|2001-01-01 00:08:20|100|1|World News/kept_104.mp3|2|104000|0|1|0",
        "203|Page only|1|2001-01-01 00:33:20|http://host/203|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|100|0||2|0|1|0|0",
        "301|Episode 1|1|2001-01-01 00:16:40|http://host/301|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|100|1|A podcast feed whose title is much longe/ep1_301.mp3|1|301000|0|1|0",
    }));
    // The six places go to the two highest identifiers of each listed feed, not to the newest
    // items: feed 10 gives 106 and 104 although 101 is newer than both. The rows are then ordered
    // by feed priority, 5, 3, 1, and by date within a feed, which makes item 204 "Item #5".
    ASSERT_TRUE(m_model->LoadViewHeadlines(101, false));
    EXPECT_EQ(Lines(), (std::vector<std::string> {
        "303|Episode 3|1|2001-01-01 02:13:20|http://host/303|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|101|1|A podcast feed whose title is much longe/ep3_303.mp3|2|303000|0|1|0",
        "302|Episode 2|2|2001-01-01 01:15:00|http://host/302|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|101|1|A podcast feed whose title is much longe/ep2_302.mp3|2|302000|0|1|0",
        "106|Same date A|1|2001-01-01 01:15:00|http://host/106|10|World News|2|3|2001-01-01 00:08:20|101|0||2|0|0|1|0",
        "104|Kept story|3|2001-01-01 00:50:00|http://host/104|10|World News|2|3|2001-01-01 00:08:20|101|1|World News/kept_104.mp3|2|104000|0|1|0",
        "204|No Title: Item #5|1|2001-01-01 01:56:40|http://host/204|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|101|0||2|0|0|1|0",
        "203|Page only|1|2001-01-01 00:33:20|http://host/203|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|101|0||2|0|1|0|0",
    }));
    ASSERT_TRUE(m_model->LoadViewHeadlines(102, false));
    EXPECT_EQ(Lines(), (std::vector<std::string> {
        "202|Bare with enclosure|2|2001-01-01 01:15:00|http://host/202|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|102|1|Tech_ Gadgets_Reviews _daily_/phone review_202.mp3|0|111|0|0|0",
        "201|Review: phone|1|2001-01-01 01:31:40|http://host/201|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|102|0||2|0|0|1|0",
        "301|Episode 1|1|2001-01-01 00:16:40|http://host/301|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|102|1|A podcast feed whose title is much longe/ep1_301.mp3|1|301000|0|1|0",
    }));
}

TEST_F(HeadlineListsTest, FeedListsKeepEveryRow)
{
    // The view field is 0 here, and untitled items are numbered within their own feed: item 102 is
    // "Item #4" after 103, 101 and 106, where view 100 called it "Item #9".
    const std::vector<std::pair<DWORD, std::vector<std::string>>> feeds {
        { 10, {
            "101|Morning briefing|1|2001-01-01 01:23:20|http://host/101|10|World News|2|3|2001-01-01 00:08:20|0|1|rss/a_101.ogg|0|101000|0|1|0",
            "106|Same date A|1|2001-01-01 01:15:00|http://host/106|10|World News|2|3|2001-01-01 00:08:20|0|0||2|0|0|1|0",
            "102|No Title: Item #4|2|2001-01-01 01:06:40|http://host/102|10|World News|2|3|2001-01-01 00:08:20|0|0||2|0|0|1|0",
            "104|Kept story|3|2001-01-01 00:50:00|http://host/104|10|World News|2|3|2001-01-01 00:08:20|0|1|World News/kept_104.mp3|2|104000|0|1|0",
        } },
        { 20, {
            "204|No Title: Item #1|1|2001-01-01 01:56:40|http://host/204|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|0|0||2|0|0|1|0",
            "201|Review: phone|1|2001-01-01 01:31:40|http://host/201|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|0|0||2|0|0|1|0",
            "202|Bare with enclosure|2|2001-01-01 01:15:00|http://host/202|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|0|1|Tech_ Gadgets_Reviews _daily_/phone review_202.mp3|0|111|0|0|0",
            "203|Page only|1|2001-01-01 00:33:20|http://host/203|20|Tech: Gadgets/Reviews <daily>|2|1|2001-01-01 00:11:40|0|0||2|0|1|0|0",
        } },
        { 30, {
            "303|Episode 3|1|2001-01-01 02:13:20|http://host/303|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|0|1|A podcast feed whose title is much longe/ep3_303.mp3|2|303000|0|1|0",
            "302|Episode 2|2|2001-01-01 01:15:00|http://host/302|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|0|1|A podcast feed whose title is much longe/ep2_302.mp3|2|302000|0|1|0",
            "301|Episode 1|1|2001-01-01 00:16:40|http://host/301|30|A podcast feed whose title is much longer than forty characters|2|5|2001-01-01 00:10:00|0|1|A podcast feed whose title is much longe/ep1_301.mp3|1|301000|0|1|0",
        } },
        { 40, {
            "401|Paused item|1|2001-01-01 02:38:20|http://host/401|40|Paused|1|2|2001-01-01 00:13:20|0|1|Paused/paused_401.mp3|0|401000|0|1|0",
        } },
    };
    for (const auto& [feedId, expected] : feeds) {
        SCOPED_TRACE(feedId);
        // Each load replaces the list of the feed before it, so one model serves all four cases.
        ASSERT_TRUE(m_model->LoadFeedHeadlines(feedId));
        EXPECT_EQ(Lines(), expected);
    }
}

// The enclosure file of a headline listed through a view is found and removed with it.
TEST_F(HeadlineListsTest, DeleteAudioOfAViewsHeadlineRemovesItsFile)
{
    // Item 301 is used because it has the only enclosure file that is not empty. Its folder comes
    // from the shortened feed title, so this also checks that the path built for a view's headline
    // leads to the real file.
    ASSERT_TRUE(m_model->LoadViewHeadlines(100, false));
    const HeadlineRecord* headline = m_model->GetHeadline(301, false);
    ASSERT_NE(headline, nullptr);
    const std::u16string file = headline->AudioPath;
    ASSERT_TRUE(FileExists(file));
    ASSERT_TRUE(m_model->DeleteAudio(301));
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From FeedItemAudioData Where FeedItemID = 301"), 0);
}

}
