// Accepting a database file of another schema version: after its backup the file is replaced
// by a file of the current schema holding the same set-up, so that later writes are stored;
// when that cannot be done the file stays exactly as it was and is refused.

#include "engine/database/FeedDatabase.h"

#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

struct OldSchema {
    const char* name;
    const char16_t* version;
    bool withoutFeedReadAfter;   // the "1.0" files have no Feeds.ReadAfter
};

// A view, a subscription, two feeds and their links, an item and a deleted key, written straight
// into the file; then the file is made to look like one of the given schema.
void WriteOldFile(const std::u16string& path, const OldSchema& schema)
{
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
    std::vector<std::u16string> statements {
        u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,Status,"
        u"Keywords,DateEntered) Values(100,0,'Morning',5,2,30,1,0,0,2,'',0)",
        u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,DateEntered,RebuildType,"
        u"NextRebuildDate) Values(300,100,'Club list','http://club.example/list.opml',0,0,0,0)",
        u"Insert Into Feeds(FeedID,Title,FeedUrl,Priority,MaxItems,ExtendedAudio,Status) "
        u"Values(400,'Harbour','http://harbour.example/rss',3,25,2,2)",
        u"Insert Into Feeds(FeedID,Title,FeedUrl,Priority,MaxItems,ExtendedAudio,Status) "
        u"Values(401,'Valley','http://valley.example/rss',1,50,0,2)",
        u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(100,401,1)",
        u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(300,400)",
        u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,Status) Values(4001,400,'g','Old item',1)",
        u"Insert Into DeletedItems(DeletedKey,DateCreated) Values('ancient',1)",
        u"Update VersionInfo Set VersionNumber = '" + std::u16string(schema.version) + u"'",
    };
    if (schema.withoutFeedReadAfter)
        statements.push_back(u"Alter Table Feeds Drop Column ReadAfter");
    ExecuteRaw(path, statements);
}

FeedRecord NewFeed()
{
    FeedRecord feed;
    feed.FeedID = 900;
    feed.Title = u"Added after the update";
    feed.FeedUrl = u"http://added.example/rss";
    feed.ReadAfter = 9;
    return feed;
}

class SchemaConversionTest : public ::testing::TestWithParam<OldSchema> {
protected:
    std::u16string Text(const std::u16string& sql) { return QueryText(m_path, sql); }
    std::vector<Row> Rows(const std::u16string& sql) { return QueryRows(m_path, sql); }

    TemporaryDeviceFolder m_device;
    ScopedResponder m_responder;
    std::u16string m_path = m_device.Folder().File16("rss.rsdb");
};

TEST_P(SchemaConversionTest, AnAcceptedFileIsConvertedAndStoresWhatIsWrittenAfterwards)
{
    WriteOldFile(m_path, GetParam());
    m_responder->QueueAnswers({ IDYES });

    CFeedDatabase database;
    ASSERT_EQ(database.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    EXPECT_EQ(m_responder->Boxes().size(), 1u);
    EXPECT_TRUE(FileExists(m_device.Folder().File16("rssConvertBAK.lfbk")));

    // The write that the old file silently dropped is stored.
    ASSERT_TRUE(database.InsertFeed(NewFeed(), 0, 0));
    EXPECT_EQ(Text(u"Select ReadAfter From Feeds Where FeedID = 900"), u"9");
    database.CloseDatabase();

    EXPECT_EQ(Text(u"Select VersionNumber From VersionInfo"), u"2.2");
    EXPECT_EQ(IntegrityCheck(m_path), u"ok");
    // The set-up came through the backup (with new identifiers); the built-in views are there.
    EXPECT_THAT(Rows(u"Select Label From Views Order By Label"),
        ElementsAre(Row { u"Audio Data" }, Row { u"Extended Data" }, Row { u"Morning" }, Row { u"Search Results" },
            Row { u"Whats New" }));
    EXPECT_THAT(Rows(u"Select Title,FeedUrl,Priority,MaxItems,ExtendedAudio From Feeds Order By Title"),
        ElementsAre(Row { u"Added after the update", u"http://added.example/rss", u"1", u"50", u"0" },
            Row { u"Harbour", u"http://harbour.example/rss", u"3", u"25", u"2" },
            Row { u"Valley", u"http://valley.example/rss", u"1", u"50", u"0" }));
    EXPECT_THAT(Rows(u"Select Views.Label,Feeds.Title From ViewFeeds Join Views On Views.ViewID = ViewFeeds.ViewID "
                     u"Join Feeds On Feeds.FeedID = ViewFeeds.FeedID"),
        ElementsAre(Row { u"Morning", u"Valley" }));
    EXPECT_THAT(Rows(u"Select Subscriptions.Title,Feeds.Title From SubscriptionFeeds Join Subscriptions On "
                     u"Subscriptions.SubscriptionID = SubscriptionFeeds.SubscriptionID Join Feeds On Feeds.FeedID = "
                     u"SubscriptionFeeds.FeedID"),
        ElementsAre(Row { u"Club list", u"Harbour" }));
    // Items come back with the next download.
    EXPECT_EQ(Text(u"Select Count(*) From FeedItems"), u"0");
    EXPECT_FALSE(FileExists(m_path + u"-convert"));

    // Converted once, the file opens without the question.
    CFeedDatabase again;
    EXPECT_EQ(again.OpenDatabase(m_path, true), OpenDatabaseResult::Opened);
    EXPECT_EQ(m_responder->Boxes().size(), 1u);
}

TEST_P(SchemaConversionTest, AConversionThatFailsLeavesTheFileAsItWasAndRefusesIt)
{
    WriteOldFile(m_path, GetParam());
    const std::string before = ReadWholeFile(ToUtf8(m_path));
    // Where the new file would be made, nothing can be written.
    ASSERT_TRUE(CreateDirectory(m_path + u"-convert"));
    m_responder->QueueAnswers({ IDYES });

    CFeedDatabase database;
    EXPECT_EQ(database.OpenDatabase(m_path, true), OpenDatabaseResult::OtherVersion);

    EXPECT_FALSE(database.IsOpen());
    EXPECT_FALSE(database.IsLockHeld());
    EXPECT_EQ(ReadWholeFile(ToUtf8(m_path)), before);
    EXPECT_TRUE(FileExists(m_device.Folder().File16("rssConvertBAK.lfbk")));
    const auto boxes = m_responder->Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, u"Database Update Required");
    EXPECT_EQ(boxes[1].text,
        u"The database could not be updated and has been left as it was.\n\nIts Backup file is at...\n"
            + m_device.Folder().File16("rssConvertBAK.lfbk"));
}

INSTANTIATE_TEST_SUITE_P(Schemas, SchemaConversionTest,
    ::testing::Values(OldSchema { "Version1_0", u"1.0", true }, OldSchema { "Version2_0", u"2.0", false },
        OldSchema { "Version2_1", u"2.1", false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
