// The feed update: a downloaded feed file becomes stored items (UpdateFeedFromFile), and a
// downloaded item page becomes an item's long text (StoreExtendedData). Every test ends with
// a sound database file.

#include "engine/database/FeedDatabase.h"

#include "engine/text/Md5.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/ExtendedDataQueue.h"
#include "engine/feeds/FeedDocument.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/core/TimeTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The SQL strings and child commands below spell this value out as 100, for example in Titles(),
// so changing the constant alone would make those queries look at the wrong feed.
constexpr DWORD kFeed = 100;

// One entry of a generated feed file. The texts go into the XML exactly as given, so markup
// characters must already be escaped here, and an empty field means the entry lacks that element
// altogether.
struct TestItem {
    std::string title;
    std::string guid;
    std::string link;
    std::string date;
    std::string description;
    std::string enclosure;   // an audio/mpeg enclosure address
};

TestItem Item(const std::string& title)
{
    return { title, "guid-" + title, "http://example.test/" + title, "", "About " + title, "" };
}

// Keeps the given order, which matters: the first entry of a file ends up with the highest
// identifier, and that is how the expected title lists are written.
std::vector<TestItem> Items(std::initializer_list<const char*> titles)
{
    std::vector<TestItem> items;
    for (const char* title : titles)
        items.push_back(Item(title));
    return items;
}

// Empty text yields no element at all rather than an empty one; this is how tests produce entries
// without a guid, date or link. The text is not escaped.
std::string Element(const std::string& name, const std::string& text)
{
    return text.empty() ? "" : "<" + name + ">" + text + "</" + name + ">";
}

// Builds a whole RSS file whose entries stand in the order of the vector. The channel title "Test
// Feed" is not the title that Feed() gives the row, so a test can tell which of the two was used.
// Without a channelDate the file carries no lastBuildDate.
std::string Rss(const std::vector<TestItem>& items, const std::string& channelDate = "")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                      "<title>Test Feed</title><link>http://example.test/</link><description>Tests</description>"
        + Element("lastBuildDate", channelDate) + "\n";
    for (const TestItem& item : items) {
        xml += "<item>" + Element("title", item.title) + Element("guid", item.guid) + Element("link", item.link)
            + Element("pubDate", item.date) + Element("description", item.description);
        // The length is the same for each enclosure; the enclosure test expects it back as Size
        // 4096.
        if (!item.enclosure.empty())
            xml += "<enclosure url=\"" + item.enclosure + "\" type=\"audio/mpeg\" length=\"4096\"/>";
        xml += "</item>\n";
    }
    return xml + "</channel></rss>\n";
}

// Supplies the starting time of the test clock, in milliseconds since 1970. Tests that compare
// exact times set the clock to a chosen moment instead.
std::int64_t RealNowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Records the page jobs and whether the database lock was still held when each came.
class RecordingQueue final : public ExtendedDataQueue {
public:
    // Keeps a reference, so the database must outlive the queue.
    explicit RecordingQueue(const CFeedDatabase& database) : m_database(database) { }

    struct Job {
        DWORD feedId;
        DWORD feedItemId;
        std::u16string url;
        std::u16string title;
        bool lockHeld;
    };

    BOOL QueueExtendedData(DWORD feedId, DWORD feedItemId, const std::u16string& url,
        const std::u16string& title) override
    {
        // The lock is sampled inside the call. Asking after UpdateFeedFromFile has returned would
        // prove nothing, as the lock is released by then in any case.
        jobs.push_back({ feedId, feedItemId, url, title, m_database.IsLockHeld() });
        return TRUE;
    }

    std::vector<Job> jobs;

private:
    const CFeedDatabase& m_database;
};

// Tests write through m_database but read back through query helpers that take the path of the
// database file. The expectations therefore check what reached the file, not what the object
// remembers.
class FeedUpdateTest : public DatabaseFileTest {
protected:
    void SetUp() override
    {
        DatabaseFileTest::SetUp();
        // This setting is shared by the whole process. It is put back both before and after each
        // test because a test that turns it on does not turn it off itself.
        AutoPurgeFeedData = false;
        SetAudioFolder(m_audio.Path16());
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // database that did not open.
        ASSERT_EQ(m_database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    }

    // Runs after each test, failed ones included, and so checks for all of them that no update
    // left the lock held or a transaction open. The integrity check reads the file while
    // m_database still exists, since members are destroyed later.
    void TearDown() override
    {
        AutoPurgeFeedData = false;
        SetAudioFolder(u"");
        EXPECT_FALSE(m_database.IsLockHeld());
        EXPECT_FALSE(m_database.InTransaction());
        EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    }

    // The settings row an update starts from. The title holds an entity on purpose, so that tests
    // can see it decoded. With extendedAudio left at 0 no enclosure rows are stored; a test that
    // wants them passes the number of enclosures to keep.
    static FeedRecord Feed(std::int16_t maxItems = 50, std::int16_t extendedAudio = 0)
    {
        FeedRecord feed;
        feed.FeedID = kFeed;
        feed.Title = u"Test &amp; Feed";
        feed.FeedUrl = u"http://example.test/feed.xml";
        feed.MaxItems = maxItems;
        feed.ExtendedAudio = extendedAudio;
        feed.LastDigestKey = u"";
        return feed;
    }

    // ASSERT_TRUE leaves only this helper, not the calling test. If the insert fails, the failure
    // is recorded and the test still goes on to its next line.
    void AddFeed(const FeedRecord& feed) { ASSERT_TRUE(m_database.InsertFeed(feed, 0, 0)); }

    // Each call writes a file of its own, as the downloader's scratch file would be rewritten.
    std::u16string WriteFeedFile(const std::string& xml)
    {
        const std::u16string path = m_files.File16("feed" + std::to_string(++m_fileCount) + ".xml");
        WriteWholeFile(ToUtf8(path), xml);
        return path;
    }

    // Writes the text to a new file and feeds it to the update, so two calls with equal text
    // differ in path but not in content. Without a queue no page jobs can be handed out.
    bool Update(const std::string& xml, ExtendedDataQueue* queue = nullptr)
    {
        return m_database.UpdateFeedFromFile(kFeed, WriteFeedFile(xml), queue);
    }

    // Returns the first column of each row, in the order the query gives. at() throws if a row has
    // no columns instead of reading past its end.
    std::vector<std::u16string> Column(const std::u16string& sql)
    {
        std::vector<std::u16string> values;
        for (const Row& row : QueryRows(m_path, sql))
            values.push_back(row.at(0));
        return values;
    }

    // The feed's item titles, highest identifier first.
    std::vector<std::u16string> Titles()
    {
        return Column(u"Select Title From FeedItems Where FeedID = 100 Order By FeedItemID Desc");
    }

    // The title is placed between single quotes as it stands, so it must not contain one. The
    // query does not filter by feed either: the title has to be unique in the table. A NULL column
    // shows up as empty text.
    std::u16string ItemValue(const std::u16string& column, const std::u16string& title)
    {
        return QueryText(m_path, u"Select " + column + u" From FeedItems Where Title = '" + title + u"'");
    }

    // The argument is whatever follows From, so it may carry a condition, as in "FeedItems Where
    // HasAudio = 1".
    int Count(const std::u16string& from) { return QueryInt(m_path, u"Select Count(*) From " + from); }

    // Everything an update may write, for before/after comparisons.
    std::vector<Row> Snapshot()
    {
        // The rows of all five queries go into one list, so a single comparison covers them. The
        // item tables are sorted by identifier to keep the order the same from one call to the
        // next.
        std::vector<Row> rows;
        for (const char16_t* sql : { u"Select * From Feeds", u"Select * From FeedItems Order By FeedItemID",
                 u"Select * From FeedItemShortData Order By FeedItemID,LinkOrder",
                 u"Select * From FeedItemAudioData Order By FeedItemID", u"Select * From ViewFeedItems" }) {
            auto part = QueryRows(m_path, sql);
            rows.insert(rows.end(), part.begin(), part.end());
        }
        return rows;
    }

    // The order of these members matters. m_clock must exist before m_scopedClock is given it, and
    // destruction runs backwards, so m_database goes first, while its folders and the clock are
    // still there.
    ScopedTimeZone m_zone { "UTC" };
    TestClock m_clock { RealNowMilliseconds() };
    ScopedClock m_scopedClock { m_clock };
    TemporaryFolder m_audio;
    TemporaryFolder m_files;
    int m_fileCount = 0;
    CFeedDatabase m_database;
};

// --- Unchanged files ------------------------------------------------------------------------------

TEST_F(FeedUpdateTest, TheSameFileTwiceStoresNothingTheSecondTime)
{
    AddFeed(Feed());
    const std::string xml = Rss(Items({ "A", "B", "C" }));
    ASSERT_TRUE(Update(xml));
    EXPECT_THAT(Titles(), ElementsAre(u"A", u"B", u"C"));
    const auto before = Snapshot();

    // Moves the clock on by one hour, so a rewritten download time would differ from the one in
    // the snapshot. The second Update also uses a new path, which shows that sameness is judged by
    // content.
    m_clock.Advance(3'600'000);
    EXPECT_TRUE(Update(xml));
    EXPECT_EQ(Snapshot(), before);   // LastDownloadDate included
}

TEST_F(FeedUpdateTest, AChangedFileWithTheSameChannelDateToTheMinuteIsLeftAlone)
{
    AddFeed(Feed());
    ASSERT_TRUE(Update(Rss(Items({ "A" }), "Sat, 07 Sep 2002 10:00:00 GMT")));
    const auto before = Snapshot();

    // The new entry N makes the content differ, yet 10:00:45 and 10:00:00 fall in the same minute,
    // so the file counts as unchanged. That is a success, hence true, although N is not stored.
    // One minute later the same entries are accepted.
    EXPECT_TRUE(Update(Rss(Items({ "N", "A" }), "Sat, 07 Sep 2002 10:00:45 GMT")));
    EXPECT_EQ(Snapshot(), before);

    EXPECT_TRUE(Update(Rss(Items({ "N", "A" }), "Sat, 07 Sep 2002 10:01:00 GMT")));
    EXPECT_THAT(Titles(), ElementsAre(u"N", u"A"));
}

// A new row holds the minute it was added as its last feed date; a channel date that reads as
// "now" (unreadable, or written in that very minute) must not make the first file unchanged.
TEST_F(FeedUpdateTest, AFeedNeverStoredIsStoredWhateverItsChannelDate)
{
    for (const char* channelDate : { "03 Apr 02 1500 GMT", "now-ish" }) {
        SCOPED_TRACE(channelDate);
        // On the first pass there is no feed to delete, and the call must succeed all the same. On
        // the second pass it removes the stored feed, so that the new row is again one that has
        // never been filled.
        ASSERT_TRUE(m_database.DeleteFeed(kFeed));
        AddFeed(Feed());
        ASSERT_TRUE(Update(Rss(Items({ "A", "B" }), channelDate)));
        EXPECT_THAT(Titles(), ElementsAre(u"A", u"B"));
    }
}

TEST_F(FeedUpdateTest, FilesThatAreNotFeedsFailAndWriteNothing)
{
    AddFeed(Feed());
    ASSERT_TRUE(Update(Rss(Items({ "A" }))));
    const auto before = Snapshot();

    // Three ways to fail after a good update: no file, an empty file, and well-formed markup that
    // is no feed. The snapshot proves that none of them disturbs what the first file stored.
    EXPECT_FALSE(m_database.UpdateFeedFromFile(kFeed, m_files.File16("missing.xml"), nullptr));
    EXPECT_FALSE(Update(""));
    EXPECT_FALSE(Update("<html><body>Moved</body></html>"));
    EXPECT_EQ(Snapshot(), before);

    // A database object that was never opened must refuse the update even though the feed file
    // itself is good.
    CFeedDatabase closed;
    EXPECT_FALSE(closed.UpdateFeedFromFile(kFeed, WriteFeedFile(Rss(Items({ "N" }))), nullptr));
    EXPECT_EQ(Snapshot(), before);
}

// --- What is stored --------------------------------------------------------------------------------

TEST_F(FeedUpdateTest, TheFeedRowTakesTheChannelOfTheFile)
{
    AddFeed(Feed());
    // Long enough to overflow its columns. Of the 600 characters 507 are kept and "..." is added,
    // 510 in all, which is two pieces of 255. The length of Description1 is checked below.
    const std::string description(600, 'd');
    // The title is escaped twice: reading the XML turns "&amp;amp;" into "&amp;", and a second
    // decoding gives "&". The link is escaped once. The channel has no items, which is still a
    // valid feed.
    const std::string xml = "<rss version='2.0'><channel><title>Tom &amp;amp; Jerry</title>"
                            "<link>http://example.test/?a=1&amp;b=2</link><description>"
        + description + "</description><lastBuildDate>Sat, 07 Sep 2002 10:00:00 EST</lastBuildDate></channel></rss>";
    // The path is kept instead of calling Update(), because the digest stored in the row is
    // compared with the MD5 of this very file.
    const std::u16string path = WriteFeedFile(xml);
    m_clock.SetUnixMilliseconds(UtcMilliseconds(2024, 5, 6, 7, 8, 9));
    ASSERT_TRUE(m_database.UpdateFeedFromFile(kFeed, path, nullptr));

    const auto feed = m_database.GetFeed(kFeed);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->Title, u"Tom & Jerry");
    EXPECT_EQ(feed->LinkUrl, u"http://example.test/?a=1&b=2");
    EXPECT_EQ(feed->Description, std::u16string(507, u'd') + u"...");
    EXPECT_EQ(feed->FeedType, FeedFormatRss20);
    EXPECT_EQ(feed->Status, 2);
    EXPECT_EQ(feed->LastDigestKey, Md5OfFile(path));
    // EST is five hours behind UTC, so 10:00 in the file is stored as 15:00.
    EXPECT_EQ(FieldsText(feed->LastFeedDate), "2002-09-07 15:00:00");
    EXPECT_EQ(FieldsText(feed->LastDownloadDate), "2024-05-06 07:08:09");
    EXPECT_EQ(QueryInt(m_path, u"Select length(Description1) From Feeds"), 255);
    EXPECT_EQ(feed->MaxItems, 50);   // settings are not touched
}

TEST_F(FeedUpdateTest, ItemsTakeTheirTextsKeysAndFlags)
{
    AddFeed(Feed());
    // 620 characters: 20 for the address and 600 for the path. LinkUrl takes the first 255,
    // LinkUrl2 the next 252 plus "...", and the remaining 113 are dropped.
    const std::string longLink = "http://example.test/" + std::string(600, 'p');
    // Each entry covers a different case. The stored key is the guid if there is one, otherwise
    // the date text, otherwise the link, so the second and third entries fall back in turn. The
    // fourth has quotes and SQL in its title and a quote in its guid, which must be stored as
    // plain text. The fifth has a title too long for its column.
    std::vector<TestItem> items {
        { "Guid &amp;amp; title", "g1", "http://example.test/1", "Sat, 07 Sep 2002 10:00:00 GMT", "text", "" },
        { "Date only", "", "http://example.test/2", "Sat, 07 Sep 2002 11:00:00 GMT", "", "" },
        { "Link only", "", "http://example.test/3?a=1&amp;b=2", "", "", "" },
        { "It's 'quoted'; Drop Table Feeds; --", "g'4", longLink, "", "", "" },
        { std::string(300, 't'), "g5", "", "", "", "" },
    };
    ASSERT_TRUE(Update(Rss(items)));

    // Identifiers fall in file order, so with the highest first rows[0] is the first entry of the
    // file.
    const auto rows = QueryRows(m_path,
        u"Select GUID,Title,LinkUrl,LinkUrl2,Status,HasDescription,HasAudio,HasExtended From FeedItems "
        u"Order By FeedItemID Desc");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (Row { u"g1", u"Guid & title", u"http://example.test/1", u"", u"1", u"1", u"", u"" }));
    EXPECT_EQ(rows[1][0], u"Sat, 07 Sep 2002 11:00:00 GMT");
    EXPECT_EQ(rows[1][5], u"");   // no description: left NULL
    EXPECT_EQ(rows[2][0], u"http://example.test/3?a=1&b=2");
    EXPECT_EQ(rows[3][0], u"g'4");
    EXPECT_EQ(rows[3][1], u"It's 'quoted'; Drop Table Feeds; --");
    const std::u16string link = FromUtf8(longLink);
    EXPECT_EQ(rows[3][2], link.substr(0, 255));
    EXPECT_EQ(rows[3][3], link.substr(255, 252) + u"...");
    EXPECT_EQ(rows[4][1], std::u16string(252, u't') + u"...");
    // The Feeds table still exists and holds its one row, so the SQL in the fourth title was not
    // run.
    EXPECT_EQ(Count(u"Feeds"), 1);

    // All of them are known again, the quoted ones included.
    items.insert(items.begin(), Item("N"));
    ASSERT_TRUE(Update(Rss(items)));
    // Five old items plus N. An entry that was not recognised would be stored again and raise the
    // count. This includes the fifth one, whose title differs from the shortened form in its row.
    EXPECT_EQ(Count(u"FeedItems"), 6);
}

TEST_F(FeedUpdateTest, ItemDatesFollowTheFeedDateRule)
{
    struct DateCase {
        const char* text;
        SYSTEMTIME stored;
    };
    const DateCase cases[] = {
        { "Sat, 07 Sep 2002 10:00:00 EST", Fields(2002, 9, 7, 15, 0, 0) },   // zone name, converted
        { "Sat, 07 Sep 2002 10:00:00 PDT", Fields(2002, 9, 7, 17, 0, 0) },
        { "Sat, 07 Sep 2002 10:00:00 +0200", Fields(2002, 9, 7, 8, 0, 0) },
        { "2002-09-07T10:00:00+02:00", Fields(2002, 9, 7, 8, 0, 0) },
        { "2002-09-07 10:00:00", Fields(2002, 9, 7, 10, 0, 0) },             // plain: as written
        { "", Fields(2024, 5, 6, 7, 8, 9) },                                 // none: UTC now
    };
    AddFeed(Feed());
    m_clock.SetUnixMilliseconds(UtcMilliseconds(2024, 5, 6, 7, 8, 9));
    std::vector<TestItem> items;
    for (const DateCase& test : cases) {
        // Numbered titles, "date 0", "date 1" and so on, let ItemValue find the row that belongs
        // to each case.
        TestItem item = Item("date " + std::to_string(items.size()));
        item.date = test.text;
        items.push_back(item);
    }
    ASSERT_TRUE(Update(Rss(items)));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].text);
        // ItemDate holds a number of seconds, so the expected calendar fields are converted before
        // the comparison.
        EXPECT_EQ(ItemValue(u"ItemDate", FromUtf8(items[index].title)),
            IntegerToText(SystemTimeToSeconds(cases[index].stored)));
    }
}

// The dates sites write beyond the textbook forms, each with the exact second it is stored as.
TEST_F(FeedUpdateTest, ItemDatesAreStoredToTheSecond)
{
    // The seconds count from 2001-01-01 00:00:00 UTC, and earlier dates are negative. The last
    // second of 1999 is -31622401: the 366 days of 2000 make 31622400, plus one. An offset is
    // subtracted: 10:30:45+10:30 is 00:00:45 UTC, giving 53049645, while 10:30:45 without an
    // offset gives 53087445.
    struct StoredDateCase {
        const char* text;
        LONG seconds;
    };
    const StoredDateCase cases[] = {
        { "2002-09-07T10:30:45Z", 53087445 },                  // seconds kept without an offset
        { "2002-09-07T10:30:45", 53087445 },
        { "2002-09-07T10:30:45+10:30", 53049645 },             // offsets with minutes
        { "2002-09-07T10:30:45-03:30", 53100045 },
        { "2002-09-07T10:30:45+0200", 53080245 },              // an offset without a colon
        { "2002-09-07T10:30:45.123+02:00", 53080245 },
        { "07 Sep 2002 10:00:00 GMT", 53085600 },              // no weekday
        { "Sat 07 Sep 2002 10:00:00 GMT", 53085600 },          // a weekday without its comma
        { "Sat, 07 Sep 2002 15:30:00 +0530", 53085600 },       // +0530 applies its minutes
        { "Sat, 07 Sept 2002 10:00:00 GMT", 53085600 },        // Sept is September
        { "Saturday, 07 September 2002 10:00:00 GMT", 53085600 },
        { "Mon, 07 Oct 2002 10:00:00 GMT-04:00", 55692000 },
        { "2020/1/10 14:33:00", 600359580 },                   // year first, slashes: as written
        { "2020-01-10 14:33", 600359580 },
        { "Fri, 31 Dec 1999 23:59:59 GMT", -31622401 },        // before 2001, exactly
        { "1970-01-01T00:00:00Z", -978307200 },
        { "Sat, 15 Jun 1985 12:00:00 GMT", -490622400 },
        { "Sat, 07 Foo 2002 10:00:00 GMT", 736672089 },        // an unknown month: UTC now
        { "Sat, 07 Sep 2002", 736672089 },                     // no time: UTC now
    };
    AddFeed(Feed());
    m_clock.SetUnixMilliseconds(UtcMilliseconds(2024, 5, 6, 7, 8, 9));
    std::vector<TestItem> items;
    for (const StoredDateCase& test : cases) {
        TestItem item = Item("date " + std::to_string(items.size()));
        item.date = test.text;
        items.push_back(item);
    }
    // The stored seconds must not depend on the local time zone. Two of the zones are offset from
    // UTC by a fraction of an hour, so a stray local conversion would show in the minutes too.
    for (const char* zone : { "UTC", "Asia/Kolkata", "America/St_Johns" }) {
        SCOPED_TRACE(zone);
        ScopedTimeZone inZone(zone);
        // Without removing the feed, the same file would count as unchanged in the second and
        // third zones, and the test would only read back the rows of the first.
        ASSERT_TRUE(m_database.DeleteFeed(kFeed));
        AddFeed(Feed());
        ASSERT_TRUE(Update(Rss(items)));
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            SCOPED_TRACE(cases[index].text);
            // This value marks the cases stored as the current time; it is 2024-05-06 07:08:09,
            // the moment the clock was set to. For those the expectation is read from the clock.
            const LONG expected = cases[index].seconds == 736672089
                ? SystemTimeToSeconds(GetUtcNow()) : cases[index].seconds;
            EXPECT_EQ(ItemValue(u"ItemDate", FromUtf8(items[index].title)), IntegerToText(expected));
        }
    }
}

// Links relative to the feed's address, or to xml:base, are stored ready to open; absolute
// ones are stored as they always were.
TEST_F(FeedUpdateTest, RelativeLinksAreStoredResolved)
{
    // Two enclosures are allowed so that the one in entry b gets a row to check.
    FeedRecord feed = Feed(50, 2);
    feed.FeedUrl = u"https://example.test/news/feed.xml";
    AddFeed(feed);
    // Each entry resolves differently. a starts with a slash and goes to the root of the host; b
    // is taken relative to /news/, the folder of the feed file; c has its own xml:base, which wins
    // over the feed's address; d is absolute and keeps its host. The enclosure address in b is
    // also escaped twice and must end up with a plain "&".
    ASSERT_TRUE(Update(
        "<rss version='2.0'><channel><title>Relative</title><link>/</link>"
        "<item><title>a</title><link>/2025/08/26/release/</link></item>"
        "<item><title>b</title><link>post1/?x=1&amp;y=2</link>"
        "<enclosure url='audio/b.mp3?k=1&amp;amp;l=2' type='audio/mpeg' length='9'/></item>"
        "<item xml:base='http://cdn.test/base/'><title>c</title><link>c.html</link></item>"
        "<item><title>d</title><link>http://elsewhere.test/d?p=1&amp;q=2</link></item>"
        "</channel></rss>"));
    EXPECT_EQ(m_database.GetFeed(kFeed)->LinkUrl, u"https://example.test/");
    EXPECT_EQ(QueryRows(m_path, u"Select Title,LinkUrl From FeedItems Order By Title"),
        (std::vector<Row> { { u"a", u"https://example.test/2025/08/26/release/" },
            { u"b", u"https://example.test/news/post1/?x=1&y=2" }, { u"c", u"http://cdn.test/base/c.html" },
            { u"d", u"http://elsewhere.test/d?p=1&q=2" } }));
    EXPECT_EQ(QueryText(m_path, u"Select Link From FeedItemAudioData"), u"https://example.test/news/audio/b.mp3?k=1&l=2");
}

TEST_F(FeedUpdateTest, AtomEpisodesAreStoredUnderTheEnclosureLimit)
{
    AddFeed(Feed(50, 2));
    std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom'><title>Podcast</title>";
    for (int episode = 1; episode <= 4; ++episode) {
        // The number also goes into the length, 1000 for the first episode and 2000 for the
        // second, so the Size column shows which enclosure a row came from.
        const std::string n = std::to_string(episode);
        xml += "<entry><id>e" + n + "</id><title>Episode " + n + "</title><link rel='alternate' href='ep" + n
            + "'/><link rel='enclosure' type='audio/mpeg' length='" + n + "000' href='media/ep" + n + ".mp3'/></entry>";
    }
    ASSERT_TRUE(Update(xml + "</feed>"));
    EXPECT_EQ(QueryRows(m_path,
                  u"Select FeedItems.Title,FeedItems.LinkUrl,Link,Size From FeedItemAudioData Inner Join FeedItems On "
                  u"FeedItems.FeedItemID = FeedItemAudioData.FeedItemID Order By FeedItems.FeedItemID Desc"),
        (std::vector<Row> { { u"Episode 1", u"http://example.test/ep1", u"http://example.test/media/ep1.mp3", u"1000" },
            { u"Episode 2", u"http://example.test/ep2", u"http://example.test/media/ep2.mp3", u"2000" } }));
    EXPECT_EQ(Count(u"FeedItems Where HasAudio = 1"), 2);   // the others lost theirs to the limit
}

TEST_F(FeedUpdateTest, AnItemWhoseOnlyBodyIsContentEncodedKeepsIt)
{
    AddFeed(Feed());
    // Kettle has no description, so its encoded content takes that place, CDATA wrapper included.
    // Cup has both, and its description wins. The content prefix is used without being declared,
    // and the file must still be read.
    ASSERT_TRUE(Update("<rss version='2.0'><channel><title>Shop</title>"
                       "<item><title>Kettle</title><guid>k</guid>"
                       "<content:encoded><![CDATA[<p>Boils fast</p>]]></content:encoded></item>"
                       "<item><title>Cup</title><guid>c</guid><description>Holds tea</description>"
                       "<content:encoded>Long text</content:encoded></item></channel></rss>"));
    EXPECT_EQ(QueryRows(m_path,
                  u"Select Title,HasDescription,TextData From FeedItems Inner Join FeedItemShortData On "
                  u"FeedItems.FeedItemID = FeedItemShortData.FeedItemID Order By Title"),
        (std::vector<Row> { { u"Cup", u"1", u"Holds tea" }, { u"Kettle", u"1", u"<![CDATA[<p>Boils fast</p>]]>" } }));
}

TEST_F(FeedUpdateTest, NewEntriesJoinAndStoredItemsKeepTheirState)
{
    AddFeed(Feed());
    ASSERT_TRUE(Update(Rss(Items({ "A", "B" }))));
    // Remembered so that the later comparison can tell a row that stayed from one that was deleted
    // and stored again under a new identifier.
    const std::u16string idOfA = ItemValue(u"FeedItemID", u"A");
    ASSERT_TRUE(m_database.SetItemStatus(ParseLeadingInteger(idOfA).value_or(0), 2));

    ASSERT_TRUE(Update(Rss(Items({ "N", "A", "B" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"N", u"A", u"B"));
    EXPECT_EQ(ItemValue(u"FeedItemID", u"A"), idOfA);
    EXPECT_EQ(ItemValue(u"Status", u"A"), u"2");
    EXPECT_EQ(ItemValue(u"Status", u"N"), u"1");
    // One text row for each of the three items, so A and B did not get theirs a second time.
    EXPECT_EQ(Count(u"FeedItemShortData"), 3);

    // A changed title under the same key is another item.
    std::vector<TestItem> renamed = Items({ "N", "A", "B" });
    // Only the title really changes: Item("A") already had this guid, and the link stays as well.
    // Both A and A2 are therefore expected under guid-A.
    renamed[1].title = "A2";
    renamed[1].guid = "guid-A";
    ASSERT_TRUE(Update(Rss(renamed)));
    EXPECT_EQ(Count(u"FeedItems Where GUID = 'guid-A'"), 2);
}

TEST_F(FeedUpdateTest, NewItemsGetIdentifiersAboveEveryStoredItem)
{
    // As the other program leaves them after a long download run, its counter ahead of the clock.
    ExecuteRaw(m_path,
        { u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status) Values(2000000000,200,'g','Other',1)" });
    AddFeed(Feed());
    ASSERT_TRUE(Update(Rss(Items({ "A", "B" }))));
    EXPECT_THAT(Column(u"Select FeedItemID From FeedItems Where FeedID = 100 Order By FeedItemID Desc"),
        ElementsAre(u"2000000002", u"2000000001"));
    EXPECT_THAT(Titles(), ElementsAre(u"A", u"B"));
}

TEST_F(FeedUpdateTest, AnEntryWithoutGuidDateOrLinkIsStoredOnce)
{
    AddFeed(Feed());
    // The first two entries have no guid, date or link to serve as a key. They must still be told
    // apart from each other and recognised in the next two files, where only N and then M are new.
    std::vector<TestItem> items { { "Keyless", "", "", "", "words", "" }, { "Also keyless", "", "", "", "", "" },
        Item("A") };
    ASSERT_TRUE(Update(Rss(items)));
    items.insert(items.begin(), Item("N"));
    ASSERT_TRUE(Update(Rss(items)));
    items.insert(items.begin(), Item("M"));
    ASSERT_TRUE(Update(Rss(items)));

    EXPECT_THAT(Titles(), ElementsAre(u"M", u"N", u"Keyless", u"Also keyless", u"A"));
    EXPECT_EQ(ItemValue(u"GUID", u"Keyless"), u"");
}

TEST_F(FeedUpdateTest, LongTextsAreStoredInChunksOfAtMost31999Characters)
{
    AddFeed(Feed());
    TestItem plain = Item("plain");
    // 31999 + 31999 + 4 characters give three chunks, the first two exactly full. The different
    // letters show that no character is lost or repeated at a boundary.
    plain.description = std::string(31999, 'a') + std::string(31999, 'b') + "tail";
    // A chunk boundary that would fall inside a surrogate pair moves before it.
    TestItem astral = Item("astral");
    // The emoji takes two UTF-16 units, which would be numbers 31999 and 32000. Cutting at 31999
    // would split it, so the first chunk ends at 31998 and the second begins with the whole emoji.
    astral.description = std::string(31998, 'x') + "\xF0\x9F\x98\x80" + "y";
    ASSERT_TRUE(Update(Rss({ plain, astral })));

    auto chunks = [&](const char16_t* title) {
        return QueryRows(m_path,
            u"Select LinkOrder,Keep,TextData From FeedItemShortData Where FeedItemID = (Select FeedItemID From "
            u"FeedItems Where Title = '"
                + std::u16string(title) + u"') Order By LinkOrder");
    };
    const auto plainRows = chunks(u"plain");
    ASSERT_EQ(plainRows.size(), 3u);
    EXPECT_EQ(plainRows[0], (Row { u"1", u"0", std::u16string(31999, u'a') }));
    EXPECT_EQ(plainRows[1], (Row { u"2", u"0", std::u16string(31999, u'b') }));
    EXPECT_EQ(plainRows[2], (Row { u"3", u"0", u"tail" }));

    const auto astralRows = chunks(u"astral");
    ASSERT_EQ(astralRows.size(), 2u);
    EXPECT_EQ(astralRows[0][2], std::u16string(31998, u'x'));
    EXPECT_EQ(astralRows[1][2], u"\U0001F600y");
}

// --- Pruning ---------------------------------------------------------------------------------------

TEST_F(FeedUpdateTest, SixtyEntriesWithMaxItemsFiftyKeepTheFirstFifty)
{
    AddFeed(Feed(50));
    std::vector<TestItem> items;
    std::vector<std::u16string> firstFifty;
    for (int n = 1; n <= 60; ++n) {
        items.push_back(Item("item" + std::to_string(n)));
        if (n <= 50)
            firstFifty.push_back(FromUtf8(items.back().title));
    }
    ASSERT_TRUE(Update(Rss(items)));
    EXPECT_THAT(Titles(), ElementsAreArray(firstFifty));
    // The texts of the ten entries over the limit must be gone too, not just their item rows.
    EXPECT_EQ(Count(u"FeedItemShortData"), 50);

    // The next file adds one: the oldest stored item makes way, and nothing comes back.
    const std::u16string idOfItem1 = ItemValue(u"FeedItemID", u"item1");
    items.insert(items.begin(), Item("new"));
    // The file now has 61 entries. "new" and item1 to item49 fill the fifty places, item50 is
    // dropped, and item51 to item60 must not slip back in although the database no longer holds
    // them.
    ASSERT_TRUE(Update(Rss(items)));
    firstFifty.insert(firstFifty.begin(), u"new");
    firstFifty.pop_back();
    EXPECT_THAT(Titles(), ElementsAreArray(firstFifty));
    EXPECT_EQ(ItemValue(u"FeedItemID", u"item1"), idOfItem1);
}

TEST_F(FeedUpdateTest, AnEntryPrunedBeforeIsNotStoredAgainInPlaceOfNewerOnes)
{
    AddFeed(Feed(2));
    ASSERT_TRUE(Update(Rss(Items({ "A", "B", "C" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"A", u"B"));
    const std::u16string idOfA = ItemValue(u"FeedItemID", u"A");

    // C is in the file but no longer in the database, so it looks like a new entry. Stored as one,
    // it would get a higher identifier than A and push A out. The expected result is N and A, with
    // A still in its old row.
    ASSERT_TRUE(Update(Rss(Items({ "N", "A", "B", "C" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"N", u"A"));
    EXPECT_EQ(ItemValue(u"FeedItemID", u"A"), idOfA);
    EXPECT_EQ(Count(u"FeedItems"), 2);
}

TEST_F(FeedUpdateTest, AnItemThatLeftTheFeedMakesWayForItemsStillInIt)
{
    AddFeed(Feed(2));
    ASSERT_TRUE(Update(Rss(Items({ "A" }))));
    ASSERT_TRUE(Update(Rss(Items({ "Z", "A" }))));   // Z: the higher identifier
    // Going by identifiers alone, N and Z would stay and A would go. Since Z is no longer in the
    // file, it goes first and A keeps its place. In the next file all three are present, and the
    // oldest, A, makes way.
    ASSERT_TRUE(Update(Rss(Items({ "N", "A" }))));   // Z was withdrawn from the feed
    EXPECT_THAT(Titles(), ElementsAre(u"N", u"A"));

    ASSERT_TRUE(Update(Rss(Items({ "M", "N", "A" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"M", u"N"));
}

TEST_F(FeedUpdateTest, MaxItemsZeroLeavesOnlyKeptItems)
{
    AddFeed(Feed(50));
    ASSERT_TRUE(Update(Rss(Items({ "A", "B", "C" }))));
    // Status 3 marks B as kept, which shields it from the limit of zero set next.
    ASSERT_TRUE(m_database.SetItemStatus(ParseLeadingInteger(ItemValue(u"FeedItemID", u"B")).value_or(0), 3));
    FeedRecord settings = Feed(0);
    ASSERT_TRUE(m_database.UpdateFeedSettings(settings));

    // N makes the content differ, since an unchanged file would be skipped and nothing pruned.
    // With no places at all even N does not stay; B alone remains, with its text.
    ASSERT_TRUE(Update(Rss(Items({ "N", "A", "B", "C" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"B"));
    EXPECT_EQ(Count(u"FeedItemShortData"), 1);
}

TEST_F(FeedUpdateTest, AutoPurgeRemovesWhatLeftTheFileWhateverMaxItemsAndKeepsKeptItems)
{
    AutoPurgeFeedData = true;
    AddFeed(Feed(1));
    ASSERT_TRUE(Update(Rss(Items({ "A", "B", "C" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"A", u"B", u"C"));   // MaxItems is not applied
    ASSERT_TRUE(m_database.SetItemStatus(ParseLeadingInteger(ItemValue(u"FeedItemID", u"C")).value_or(0), 3));

    // B has left the file and is removed. C has left it too but was given status 3 above, so it
    // stays.
    ASSERT_TRUE(Update(Rss(Items({ "A" }))));
    EXPECT_THAT(Titles(), ElementsAre(u"A", u"C"));
}

TEST_F(FeedUpdateTest, PruningDeletesTheEnclosureFileOfAPrunedItem)
{
    AddFeed(Feed(1, 5));
    TestItem episode = Item("episode");
    episode.enclosure = "http://example.test/episode.mp3";
    ASSERT_TRUE(Update(Rss({ episode })));
    const DWORD itemId = DWORD(ParseLeadingInteger(ItemValue(u"FeedItemID", u"episode")).value_or(0));
    // The path is built from the address, the feed title and the item identifier. The title is the
    // channel's "Test Feed", because the update above has already replaced the one from Feed().
    const std::u16string file = AudioFilePath(u"http://example.test/episode.mp3", u"Test Feed", itemId);
    ASSERT_TRUE(CreateDirectories(FolderOf(file)));
    WriteWholeFile(ToUtf8(file), "audio");
    ASSERT_TRUE(m_database.LoadAudio(3, true));

    // There is room for one item, so N displaces the episode. Its enclosure row and the file on
    // disk must both go with it.
    ASSERT_TRUE(Update(Rss({ Item("N"), episode })));
    EXPECT_THAT(Titles(), ElementsAre(u"N"));
    EXPECT_EQ(Count(u"FeedItemAudioData"), 0);
    EXPECT_FALSE(FileExists(file));
}

// --- Enclosures, keyword views, item pages --------------------------------------------------------------

TEST_F(FeedUpdateTest, OnlyTheFirstExtendedAudioEnclosuresOfTheFileAreStored)
{
    std::vector<TestItem> items;
    for (int n = 1; n <= 6; ++n) {
        items.push_back(Item("e" + std::to_string(n)));
        // The second entry has no enclosure. This shows that the limit counts enclosures rather
        // than entries: a limit of two reaches e1 and e3, not e1 and e2.
        if (n != 2)
            items.back().enclosure = "http://example.test/e" + std::to_string(n) + ".mp3?a=1&amp;amp;b=2";
    }
    struct AudioCase {
        std::int16_t extendedAudio;
        std::vector<std::u16string> withAudioRows;
        std::vector<std::u16string> withHasAudio;
    };
    // A positive limit also decides which items are flagged: e4 to e6 lose HasAudio along with
    // their rows. With zero no row is stored, yet each item with an enclosure keeps its flag.
    const AudioCase cases[] = {
        { 2, { u"e1", u"e3" }, { u"e1", u"e3" } },
        { 0, {}, { u"e1", u"e3", u"e4", u"e5", u"e6" } },   // enclosures not kept, yet flagged
    };
    for (const AudioCase& test : cases) {
        SCOPED_TRACE(test.extendedAudio);
        ASSERT_TRUE(m_database.DeleteFeed(kFeed));
        AddFeed(Feed(50, test.extendedAudio));
        ASSERT_TRUE(Update(Rss(items)));
        EXPECT_EQ(Column(u"Select Title From FeedItems Where HasAudio = 1 Order By FeedItemID Desc"),
            test.withHasAudio);
        EXPECT_EQ(Column(u"Select FeedItems.Title From FeedItemAudioData Inner Join FeedItems On "
                         u"FeedItems.FeedItemID = FeedItemAudioData.FeedItemID Order By FeedItems.FeedItemID Desc"),
            test.withAudioRows);
    }
    // A last round with a limit of one leaves a single row, so all its columns can be compared at
    // once. The doubly escaped "&" in the address must come out plain.
    ASSERT_TRUE(m_database.DeleteFeed(kFeed));
    AddFeed(Feed(50, 1));
    ASSERT_TRUE(Update(Rss(items)));
    EXPECT_EQ(QueryRows(m_path, u"Select Link,Size,Status,Keep From FeedItemAudioData"),
        (std::vector<Row> { { u"http://example.test/e1.mp3?a=1&b=2", u"4096", u"0", u"0" } }));
}

TEST_F(FeedUpdateTest, KeywordViewsFileNewItemsByContentOrTitle)
{
    ViewRecord fruit;
    fruit.ViewID = 10;
    fruit.Label = u"Fruit";
    // The list has a leading space, a capital and a blank entry on purpose. Keywords are trimmed
    // and compared without regard to case, and the blank one must match nothing; otherwise the
    // item "Nothing" would land in this view.
    fruit.Keywords = u" Apple, ,pear";
    ViewRecord yellow = fruit;
    yellow.ViewID = 11;
    yellow.Keywords = u"banana";
    ASSERT_TRUE(m_database.InsertView(fruit));
    ASSERT_TRUE(m_database.InsertView(yellow));
    FeedRecord feed = Feed();
    feed.Priority = 3;
    AddFeed(feed);
    // Loaded once both views are in the table and before the update that files items by them.
    ASSERT_TRUE(m_database.LoadKeywordViews());

    std::vector<TestItem> items { Item("Shouting"), Item("Banana and apple"), Item("Nothing") };
    // The keyword is in the description alone, not in the title, and in capitals. "Banana and
    // apple" matches a keyword of each view and is therefore filed in both.
    items[0].description = "I like PEAR";
    ASSERT_TRUE(Update(Rss(items)));

    const auto rows = QueryRows(m_path,
        u"Select ViewFeedItems.ViewID,FeedItems.Title,ViewFeedItems.FeedID,ViewFeedItems.Priority From ViewFeedItems "
        u"Inner Join FeedItems On FeedItems.FeedItemID = ViewFeedItems.FeedItemID Order By 1,2");
    EXPECT_EQ(rows, (std::vector<Row> { { u"10", u"Banana and apple", u"100", u"3" },
                        { u"10", u"Shouting", u"100", u"3" }, { u"11", u"Banana and apple", u"100", u"3" } }));
}

TEST_F(FeedUpdateTest, PageJobsAreQueuedForNewItemsOnceTheLockIsReleased)
{
    FeedRecord feed = Feed();
    feed.ExtendedData = true;
    AddFeed(feed);
    RecordingQueue queue(m_database);
    ASSERT_TRUE(Update(Rss(Items({ "A", "B", "C" })), &queue));

    ASSERT_EQ(queue.jobs.size(), 3u);
    const char16_t* expectedTitles[] = { u"C", u"B", u"A" };   // last entry first
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const RecordingQueue::Job& job = queue.jobs[n];
        EXPECT_EQ(job.feedId, kFeed);
        EXPECT_EQ(IntegerToText(job.feedItemId), ItemValue(u"FeedItemID", expectedTitles[n]));
        EXPECT_EQ(job.url, u"http://example.test/" + std::u16string(expectedTitles[n]));
        // The number counts the jobs of this update from 1. The feed title is the one the row had
        // before the update, with its entity decoded, not the "Test Feed" of the file.
        EXPECT_EQ(job.title, u"Extended Data (" + IntegerToText(std::int64_t(n + 1)) + u") for: Test & Feed");
        EXPECT_FALSE(job.lockHeld);
    }

    // Stored items get no second job; without a downloader nothing is queued.
    ASSERT_TRUE(Update(Rss(Items({ "N", "A", "B", "C" })), &queue));
    // Three jobs from the first file and one for N. The update after it has no queue: M is stored
    // all the same, which makes five items.
    EXPECT_EQ(queue.jobs.size(), 4u);
    EXPECT_TRUE(Update(Rss(Items({ "M", "N", "A", "B", "C" })), nullptr));
    EXPECT_EQ(Count(u"FeedItems"), 5);
}

TEST_F(FeedUpdateTest, StoreExtendedDataAddsThePageWithAbsoluteLinks)
{
    AddFeed(Feed());
    ASSERT_TRUE(Update(Rss(Items({ "A" }))));
    const DWORD itemId = DWORD(ParseLeadingInteger(ItemValue(u"FeedItemID", u"A")).value_or(0));
    // The 40000 letters push the page past one chunk of 31999 characters, so it is stored in two.
    const std::string page = "<p><a href=\"/other\">x</a><img src='pic.png'></p>" + std::string(40000, 'w');
    const std::u16string pagePath = m_files.File16("page.htm");
    WriteWholeFile(ToUtf8(pagePath), page);

    const std::u16string base = u"http://example.test/dir/a";
    // A page file that does not exist is no failure: the call returns true but stores no text and
    // leaves HasExtended unset.
    ASSERT_TRUE(m_database.StoreExtendedData(kFeed, itemId, m_files.File16("missing.htm"), base));
    EXPECT_EQ(Count(u"FeedItemLongData"), 0);
    EXPECT_EQ(ItemValue(u"HasExtended", u"A"), u"");

    ASSERT_TRUE(m_database.StoreExtendedData(kFeed, itemId, pagePath, base));
    // A second call for the same item appends its chunks instead of replacing the first ones,
    // hence the LinkOrder values 1, 2, 1, 2 below.
    ASSERT_TRUE(m_database.StoreExtendedData(kFeed, itemId, pagePath, base));
    EXPECT_EQ(ItemValue(u"HasExtended", u"A"), u"1");
    EXPECT_EQ(Column(u"Select LinkOrder From FeedItemLongData Order By rowid"),
        (std::vector<std::u16string> { u"1", u"2", u"1", u"2" }));
    const std::u16string first = QueryText(m_path, u"Select TextData From FeedItemLongData Where LinkOrder = 1");
    EXPECT_EQ(first.size(), 31999u);
    // "/other" resolves to the root of the host. "pic.png" resolves to the folder of the base
    // address, whose last part "a" is dropped. Each attribute keeps its own kind of quote.
    EXPECT_TRUE(
        first.starts_with(u"<p><a href=\"http://example.test/other\">x</a><img src='http://example.test/dir/pic.png'>"));
}

// --- Deleted items ----------------------------------------------------------------------------------------

class DeletedItemTest : public FeedUpdateTest {
protected:
    // The feed's items are loaded before the delete is asked for. The identifier is looked up in
    // the file by title, so the title must be unique there and free of single quotes.
    void DeleteByTitle(CFeedDatabase& database, const std::u16string& title)
    {
        ASSERT_TRUE(database.LoadFeedItems(kFeed, 0));
        ASSERT_TRUE(database.DeleteItem(DWORD(ParseLeadingInteger(ItemValue(u"FeedItemID", title)).value_or(0))));
    }

    // Starts a second process that opens the same database file, so the two share nothing but that
    // file. EXPECT_EQ is used because googletest's ASSERT macros cannot stand in a function that
    // returns a value.
    std::unique_ptr<ChildProcess> StartOther()
    {
        auto other = std::make_unique<ChildProcess>(ChildProgramPath("FeedUpdate_child"), std::vector<std::string> {});
        EXPECT_EQ(other->Ask("open " + ToUtf8(m_path)), "1");
        return other;
    }
};

TEST_F(DeletedItemTest, ADeletedItemDoesNotComeBackInThisRunOrTheNext)
{
    AddFeed(Feed());
    std::vector<TestItem> items { Item("A"), Item("B"), { "Keyless", "", "", "", "", "" } };
    ASSERT_TRUE(Update(Rss(items)));
    DeleteByTitle(m_database, u"A");
    DeleteByTitle(m_database, u"Keyless");

    // A and Keyless are still listed in the file, so both would look new if their deletion were
    // not remembered. Keyless has no guid, date or link to remember it by. N ensures that the file
    // is not skipped as unchanged.
    items.insert(items.begin(), Item("N"));
    ASSERT_TRUE(Update(Rss(items)));
    EXPECT_THAT(Titles(), ElementsAre(u"N", u"B"));

    // A new database object, as after a restart, knows only what the file recorded.
    CFeedDatabase restarted;
    ASSERT_EQ(restarted.OpenDatabase(m_path, false), OpenDatabaseResult::Opened);
    items.insert(items.begin(), Item("M"));
    ASSERT_TRUE(restarted.UpdateFeedFromFile(kFeed, WriteFeedFile(Rss(items)), nullptr));
    EXPECT_THAT(Titles(), ElementsAre(u"M", u"N", u"B"));
}

TEST_F(DeletedItemTest, AnItemDeletedInTheOtherProgramDoesNotComeBack)
{
    AddFeed(Feed());
    std::vector<TestItem> items = Items({ "A", "B" });
    ASSERT_TRUE(Update(Rss(items)));
    auto other = StartOther();

    // The delete happens in the other process, so m_database can learn of it only from the shared
    // file. B is still listed in the next feed file and must stay away.
    ASSERT_EQ(other->Ask("delete 100 " + ToUtf8(ItemValue(u"FeedItemID", u"B"))), "deleted");
    items.insert(items.begin(), Item("N"));
    ASSERT_TRUE(Update(Rss(items)));
    EXPECT_THAT(Titles(), ElementsAre(u"N", u"A"));

    // Now the other way round: N is deleted here and the other process runs the update. Its file
    // still lists N and B, and neither may return, whichever program deleted it.
    DeleteByTitle(m_database, u"N");
    items.insert(items.begin(), Item("M"));
    ASSERT_EQ(other->Ask("update 100 " + ToUtf8(WriteFeedFile(Rss(items)))), "1");
    EXPECT_THAT(Titles(), ElementsAre(u"M", u"A"));
}

} // namespace
