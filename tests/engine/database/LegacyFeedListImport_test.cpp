/*
 * Takes old-format feed lists through two stages: a parse that fills in-memory lists of groups,
 * subscriptions and feeds, and an import that writes those lists into a database file. The import
 * is given only the database path, so a test has to parse successfully on the same object first.
 * Results are then read back with SQL and compared by title, label and address, which keeps the
 * checks independent of the identifiers the new rows get. Other tests stop after the parse and
 * look at the lists, or hand it content it must refuse.
 */
#include "engine/database/LegacyFeedListImport.h"

#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::u16string Fixture(const char* name)
{
    return FromUtf8(FixturePath(std::string("legacy/") + name));
}

// Builds the address expected once the vendor host has been replaced: "orrinproducts.rss" gives
// the current host followed by "/Orrincore/orrinproducts.rss". The host comes from the constant,
// so a change there carries over to the expectations.
std::u16string MovedVendorFeed(std::u16string_view name)
{
    return std::u16string(kCurrentVendorFeedHost) + u"/Orrincore/" + std::u16string(name);
}

class LegacyImportTest : public DatabaseFileTest {
protected:
    // Runs after failed imports too, so an import that stops halfway must still leave a sound
    // file. SQLite answers "ok" when it finds no damage.
    void TearDown() override { EXPECT_EQ(IntegrityCheck(m_path), u"ok"); }

    std::vector<Row> Rows(const std::u16string& sql) { return QueryRows(m_path, sql); }
    // The argument is pasted in after From, so it can carry a condition as well: "Feeds Where
    // Title = 'Second'" counts just the rows with that title.
    int Count(const std::u16string& table) { return QueryInt(m_path, u"Select Count(*) From " + table); }

    // "feed title | view label" for every view link of a feed.
    std::vector<Row> FeedsByView()
    {
        // Inner joins leave out a feed that has no view, and a feed in two views would give two
        // rows. Tests rely on the first point to see that a feed was not filed.
        return Rows(u"Select f.Title,v.Label From ViewFeeds vf Join Feeds f On f.FeedID = vf.FeedID "
                    u"Join Views v On v.ViewID = vf.ViewID Order By f.Title");
    }
    std::vector<Row> FeedsBySubscription()
    {
        return Rows(u"Select f.Title,s.Title From SubscriptionFeeds sf Join Feeds f On f.FeedID = sf.FeedID "
                    u"Join Subscriptions s On s.SubscriptionID = sf.SubscriptionID Order By f.Title");
    }

    CLegacyFeedListImport m_import;
};

TEST_F(LegacyImportTest, AVersion1ListFilesFeedsUnderMyFeedsAndSubscriptionsUnderMySubscriptions)
{
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-1.0.txt"), FALSE));
    ASSERT_TRUE(m_import.ImportLegacyFeedList(m_path));

    // The condition on ViewID keeps the comparison to views added by the import. Two of them are
    // the list's groups; "Weekly list" is a view made for the subscription itself. ParentID 0
    // marks a view at the top level.
    EXPECT_EQ(Rows(u"Select Label,ParentID From Views Where ViewID > 5 Order By Label"),
        (std::vector<Row> { { u"MyFeeds", u"0" }, { u"MySubscriptions", u"0" }, { u"Weekly list", u"0" } }));
    // The comparison in the last column yields 1 when the subscription points to the view that
    // bears its own title.
    EXPECT_EQ(Rows(u"Select Title,SubscriptionUrl,IsFromFile,ViewID = (Select ViewID From Views Where Label = "
                   u"'Weekly list') From Subscriptions"),
        (std::vector<Row> { { u"Weekly list", u"http://lists.example/weekly.opml", u"0", u"1" } }));
    // The former vendor address is rewritten at the top of the list, not inside a subscription.
    EXPECT_EQ(Rows(u"Select Title,FeedUrl,Status,LinkUrl From Feeds Order By Title"),
        (std::vector<Row> { { u"First", u"http://one.example/rss", u"2", u"" },
            { u"Harbour & Tides", u"http://harbour.example/rss?a=1&b=2", u"1", u"" },
            { u"Second", u"http://two.example/rss", u"2", u"" },
            { u"Third", std::u16string(kFormerVendorFeedHost) + u"/orrinfeeds.rss", u"2", u"" },
            { u"Vendor news", MovedVendorFeed(u"orrinproducts.rss"), u"2", u"" } }));
    // The subscription's three feeds are linked to MySubscriptions, not to the "Weekly list" view
    // its row points to.
    EXPECT_EQ(FeedsByView(),
        (std::vector<Row> { { u"First", u"MySubscriptions" }, { u"Harbour & Tides", u"MyFeeds" },
            { u"Second", u"MySubscriptions" }, { u"Third", u"MySubscriptions" }, { u"Vendor news", u"MyFeeds" } }));
    EXPECT_EQ(FeedsBySubscription(),
        (std::vector<Row> {
            { u"First", u"Weekly list" }, { u"Second", u"Weekly list" }, { u"Third", u"Weekly list" } }));
}

TEST_F(LegacyImportTest, AVersion2ListNestsItsGroupsAndFilesEachFeedWhereItsPathSays)
{
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-2.0.txt"), FALSE));
    // Six views are expected: four groups and one for each of the two subscriptions. The left join
    // keeps views without a parent, and Coalesce shows their missing parent label as "-".
    ASSERT_TRUE(m_import.ImportLegacyFeedList(m_path));

    // Every group once, parents before children although the list names children first.
    EXPECT_EQ(Rows(u"Select v.Label,Coalesce(p.Label,'-') From Views v Left Join Views p On p.ViewID = v.ParentID "
                   u"Where v.ViewID > 5 Order By v.Label"),
        (std::vector<Row> { { u"A", u"-" }, { u"B", u"A" }, { u"C", u"B" }, { u"Café", u"-" },
            { u"Deep list", u"-" }, { u"Top list", u"-" } }));
    // IsFromFile follows the kind of address: 1 for the path /home/user/top.opml, 0 for the http
    // address.
    EXPECT_EQ(Rows(u"Select Title,SubscriptionUrl,IsFromFile From Subscriptions Order By Title"),
        (std::vector<Row> { { u"Deep list", u"http://lists.example/deep.opml", u"0" },
            { u"Top list", u"/home/user/top.opml", u"1" } }));
    // The untitled feed gets a generated title that differs between runs, so it is looked up by
    // its address. "Of the top list" is absent because it has no view link, though it does belong
    // to a subscription.
    EXPECT_EQ(FeedsByView(),
        (std::vector<Row> { { u"In C", u"C" }, { u"In café", u"Café" },
            { QueryText(m_path, u"Select Title From Feeds Where FeedUrl = 'http://untitled.example/rss'"), u"A" },
            { u"Of the deep list", u"B" } }));
    EXPECT_EQ(FeedsBySubscription(),
        (std::vector<Row> { { u"Of the deep list", u"Deep list" }, { u"Of the top list", u"Top list" } }));
    // A feed whose group does not exist is stored without a view.
    EXPECT_EQ(Count(u"Feeds Where Title = 'Lost'"), 1);
    EXPECT_EQ(Count(u"ViewFeeds Where FeedID = (Select FeedID From Feeds Where Title = 'Lost')"), 0);
    // Status 1 marks an inactive feed; the feeds that ActiveFeeds returns for the version 1 list
    // are stored with 2.
    EXPECT_EQ(Rows(u"Select Status From Feeds Where Title = 'Of the deep list'"), (std::vector<Row> { { u"1" } }));
    EXPECT_EQ(Rows(u"Select FeedUrl From Feeds Where Title = 'In café'"),
        (std::vector<Row> { { MovedVendorFeed(u"orrinfeeds.rss") } }));
}

TEST_F(LegacyImportTest, ParsingDecodesTextsAndFillsTheDefaults)
{
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-2.0.txt"), FALSE));

    EXPECT_TRUE(m_import.Parsed());
    EXPECT_EQ(m_import.FilePath(), Fixture("sourceList-2.0.txt"));
    ASSERT_EQ(m_import.Groups().size(), 4u);
    EXPECT_EQ(m_import.Groups()[3]->Label, u"Café");
    EXPECT_EQ(m_import.Groups()[3]->IsActive, 0);
    ASSERT_EQ(m_import.Feeds().size(), 6u);
    // This reference points into an object owned by the import, so it must not be used after the
    // second parse below, which replaces the lists.
    const LegacyFeed& inC = *m_import.Feeds()[0];
    EXPECT_EQ(inC.Priority, 1);   // prio 0 is read as 1
    EXPECT_EQ(inC.RefreshDate, u"2004-05-06");
    EXPECT_EQ(inC.File, u"c.xml");
    // The entity is still in the label at this stage, while the import test finds "In café" in the
    // database. The second decoding therefore belongs to the import, not to the parse.
    EXPECT_EQ(m_import.Feeds()[1]->Label, u"In caf&eacute;");   // decoded once, as the list wrote it
    EXPECT_EQ(m_import.Feeds()[1]->ParentPath, u"Café");
    const std::u16string untitled = m_import.Feeds()[5]->Label;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The prefix is ten characters long, which is why the number is read from position 10.
    ASSERT_EQ(untitled.rfind(u"No Title: ", 0), 0u);
    EXPECT_TRUE(ParseLeadingInteger(untitled.substr(10)).has_value());
    EXPECT_EQ(m_import.Subscriptions()[1]->FromFile, 1);

    // A second parse starts from empty lists.
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-1.0.txt"), FALSE));
    // Had the first lists been kept, these counts would be 6, 3 and 11.
    EXPECT_EQ(m_import.Groups().size(), 2u);
    EXPECT_EQ(m_import.Subscriptions().size(), 1u);
    EXPECT_EQ(m_import.Feeds().size(), 5u);
}

TEST_F(LegacyImportTest, SelectionModeCollectsOnlyFeeds)
{
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-1.0.txt"), TRUE));

    EXPECT_TRUE(m_import.Groups().empty());
    EXPECT_TRUE(m_import.Subscriptions().empty());
    auto labels = [](const std::vector<std::unique_ptr<LegacyFeed>>& feeds) {
        std::vector<std::u16string> result;
        for (const auto& feed : feeds)
            result.push_back(feed->Label);
        return result;
    };
    // "Second" and "Third" are found only among the active feeds, although they belong to the same
    // subscription as "First". "Harbour & Tides", the feed imported with Status 1, is in neither
    // list. Comparing vectors checks the order too.
    EXPECT_EQ(labels(m_import.Feeds()), (std::vector<std::u16string> { u"Vendor news", u"First" }));
    EXPECT_EQ(labels(m_import.ActiveFeeds()),
        (std::vector<std::u16string> { u"Vendor news", u"First", u"Second", u"Third" }));
}

struct RefusedList {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* content;   // nullptr: no file
};

class RefusedListTest : public ::testing::TestWithParam<RefusedList> {
protected:
    TemporaryFolder m_folder;
};

TEST_P(RefusedListTest, IsNotRead)
{
    const std::string path = m_folder.File("sourceList.txt");
    if (GetParam().content)
        WriteWholeFile(path, GetParam().content);
    CLegacyFeedListImport import;

    EXPECT_FALSE(import.ParseLegacyFeedList(FromUtf8(path), FALSE));
    EXPECT_FALSE(import.Parsed());
    EXPECT_TRUE(import.Groups().empty());
    EXPECT_TRUE(import.Feeds().empty());
}

// Version3_0 and NoVersion have the right root element, so their version alone is at fault;
// AnotherRoot has an accepted version number under the wrong root.
INSTANTIATE_TEST_SUITE_P(Lists, RefusedListTest,
    ::testing::Values(
        RefusedList { "Version3_0",
            "<lumenfeed version=\"3.0\"><sources><source label=\"x\" url=\"http://x.example/\" /></sources>"
            "</lumenfeed>" },
        RefusedList { "NoVersion", "<lumenfeed><source label=\"x\" isSubscription=\"0\" /></lumenfeed>" },
        RefusedList { "AnotherRoot", "<opml version=\"1.0\"><body /></opml>" },
        RefusedList { "NotXml", "MyFeeds=http://x.example/" }, RefusedList { "MissingFile", nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// The import used to report success whatever happened to its inserts.
TEST_F(LegacyImportTest, AFeedThatIsNotStoredMakesTheImportFailAndTheOthersStay)
{
    // Raise(Abort) undoes only the insert that fired the trigger and leaves earlier rows and an
    // open transaction alone, so the import can carry on with the remaining feeds.
    ExecuteRaw(m_path,
        { u"Create Trigger RefuseSecond Before Insert On Feeds When New.Title = 'Second' "
          u"Begin Select Raise(Abort, 'refused'); End" });
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-1.0.txt"), FALSE));

    EXPECT_FALSE(m_import.ImportLegacyFeedList(m_path));

    // Five feeds in the list less the refused one.
    EXPECT_EQ(Count(u"Feeds"), 4);
    EXPECT_EQ(Count(u"Feeds Where Title = 'Second'"), 0);
    EXPECT_EQ(Count(u"Subscriptions"), 1);
}

TEST_F(LegacyImportTest, ADatabaseThatCannotBeOpenedMakesTheImportFail)
{
    ASSERT_TRUE(m_import.ParseLegacyFeedList(Fixture("sourceList-1.0.txt"), FALSE));
    EXPECT_FALSE(m_import.ImportLegacyFeedList(m_device.Folder().File16("missing.rsdb")));
    // SQLite creates a missing file by default when it opens one, so the import has to prevent
    // that itself.
    EXPECT_FALSE(FileExists(m_device.Folder().File16("missing.rsdb")));
    // Nothing of the list reached the file that exists.
    EXPECT_EQ(Count(u"Feeds"), 0);
}

}
