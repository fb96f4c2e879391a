/*
 * Pins down what CFeedDatabase::CreateDatabase leaves on disk and when it refuses to write. The
 * SchemaTest cases read the file at m_path, which their fixture supplies, with raw SQL, so schema,
 * encoding and first rows are judged without going through the class. CreateDatabaseTable then
 * runs one body over a list of situations, each combining free space, an existing file and a
 * queued answer, and compares the result, the message boxes and the file. The last tests force
 * failures and look for leftovers.
 */
#include "engine/database/FeedDatabase.h"

#include "engine/system/TimeHelpers.h"
#include "platform/core/Files.h"
#include "tests/engine/database/DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace {

using SchemaTest = DatabaseFileTest;

// SQLite keeps the text of each CREATE statement in sqlite_master, down to details such as the
// "On" in the index statements. A changed column type, an added space or a reordered statement
// therefore fails here even when the resulting schema would work the same.
TEST_F(SchemaTest, TablesAndIndexesAreCreatedWithTheirExactTextsInOrder)
{
    const std::vector<Row> expected {
        { u"table", u"CREATE TABLE VersionInfo(VersionInfoID int,VersionNumber varchar(10),CreatedBy varchar(50),"
                    u"DateCreated datetime)" },
        { u"table", u"CREATE TABLE Views(ViewID int,ParentID int,Label varchar(100),ReadAfter smallint,HideAfter "
                    u"smallint,NumToShow smallint,HideRead smallint,DPadSkipRead smallint,SortBy smallint,Status "
                    u"smallint,Keywords varchar(255),DateEntered datetime)" },
        { u"table", u"CREATE TABLE Feeds(FeedID int,Title varchar(255),GUID varchar(255),FeedType smallint,FeedUrl "
                    u"varchar(255),LinkUrl varchar(255),Description1 varchar(255),Description2 varchar(255),"
                    u"ReloadFrequency smallint,ReadAfter smallint,MaxItems smallint,ExtendedData smallint,"
                    u"ExtendedAudio smallint,Priority smallint,Status smallint,LastDigestKey varchar(255),"
                    u"LastDownloadDate datetime,LastFeedDate datetime,DateEntered datetime)" },
        { u"table", u"CREATE TABLE ViewFeeds(ViewID int,FeedID int,Priority smallint)" },
        { u"table", u"CREATE TABLE ViewFeedItems(ViewID int,FeedID int,FeedItemID int,Priority smallint)" },
        { u"table", u"CREATE TABLE Subscriptions(SubscriptionID int,ViewID int,Title varchar(255),SubscriptionUrl "
                    u"varchar(255),IsFromFile smallint,DateEntered datetime,RebuildType smallint,NextRebuildDate "
                    u"datetime)" },
        { u"table", u"CREATE TABLE SubscriptionFeeds(SubscriptionID int,FeedID int)" },
        { u"table", u"CREATE TABLE FeedItems(FeedItemID int,FeedID int,GUID varchar(255),Title varchar(255),LinkUrl "
                    u"varchar(255),LinkUrl2 varchar(255),Status smallint,Keywords varchar(255),ItemDate datetime,"
                    u"DateEntered datetime,HasDescription smallint,HasExtended smallint,HasAudio smallint)" },
        { u"table", u"CREATE TABLE FeedItemShortData(FeedItemID int,FeedID int,LinkOrder smallint,Keep smallint,"
                    u"TextData text)" },
        { u"table", u"CREATE TABLE FeedItemLongData(FeedItemID int,FeedID int,LinkOrder smallint,Keep smallint,"
                    u"TextData text)" },
        { u"table", u"CREATE TABLE FeedItemAudioData(FeedItemID int,FeedID int,Link varchar(255),Size int,Status "
                    u"smallint,Keep smallint)" },
        { u"table", u"CREATE TABLE DeletedItems(DeletedKey varchar(255),DateCreated datetime)" },
        { u"index", u"CREATE INDEX Views_PI On Views(ViewID)" },
        { u"index", u"CREATE INDEX Feeds_PI On Feeds(FeedID)" },
        { u"index", u"CREATE INDEX ViewFeeds_PI On ViewFeeds(ViewID)" },
        { u"index", u"CREATE INDEX ViewFeedItems_PI On ViewFeedItems(ViewID)" },
        { u"index", u"CREATE INDEX FeedItems_PI On FeedItems(FeedItemID)" },
        { u"index", u"CREATE INDEX FeedItemsAlt_PI On FeedItems(FeedID)" },
        { u"index", u"CREATE INDEX FeedItemShortData_PI On FeedItemShortData(FeedItemID)" },
        { u"index", u"CREATE INDEX FeedItemLongData_PI On FeedItemLongData(FeedItemID)" },
        { u"index", u"CREATE INDEX FeedItemAudioData_PI On FeedItemAudioData(FeedItemID)" },
    };
    // Rows enter sqlite_master as objects are created, so ordering by rowid gives the creation
    // order: twelve tables first, then nine indexes.
    EXPECT_EQ(QueryRows(m_path, u"Select type,sql From sqlite_master Order By rowid"), expected);
}

TEST_F(SchemaTest, TextIsStoredAsUtf16)
{
    // SQLite fixes the encoding once the database has content, so it has to be chosen before the
    // first CREATE; setting it later would have no effect on the file.
    EXPECT_EQ(QueryText(m_path, u"PRAGMA encoding"), u"UTF-16le");
}

TEST_F(SchemaTest, NewFileHoldsTheVersionRowAndTheFourBuiltInViewsOfOneSecond)
{
    EXPECT_EQ(QueryRows(m_path, u"Select VersionInfoID,VersionNumber,CreatedBy From VersionInfo"),
        (std::vector<Row> { { u"1", u"2.2", u"Orrinvale" } }));
    // The columns follow the Select below. The views differ only in ID, label, HideRead (1 for the
    // first view alone) and Keywords; the numeric settings are otherwise the same.
    const std::vector<Row> views {
        { u"1", u"0", u"Whats New", u"10", u"0", u"75", u"1", u"1", u"2", u"2", u"---specialwhatsnew---" },
        { u"2", u"0", u"Search Results", u"10", u"0", u"75", u"0", u"1", u"2", u"2", u"" },
        { u"3", u"0", u"Extended Data", u"10", u"0", u"75", u"0", u"1", u"2", u"2", u"---specialextended---" },
        { u"4", u"0", u"Audio Data", u"10", u"0", u"75", u"0", u"1", u"2", u"2", u"---specialaudio---" },
    };
    EXPECT_EQ(QueryRows(m_path,
                  u"Select ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,Status,"
                  u"Keywords From Views Order By ViewID"),
        views);
    // One distinct value means that the four rows share a single timestamp. That lets the next
    // check take any one row, here by Limit 1, and compare it with the version row.
    EXPECT_EQ(QueryInt(m_path, u"Select Count(Distinct DateEntered) From Views"), 1);
    EXPECT_EQ(QueryText(m_path, u"Select DateEntered From Views Limit 1"),
        QueryText(m_path, u"Select DateCreated From VersionInfo"));
    const int created = QueryInt(m_path, u"Select DateCreated From VersionInfo");
    // Dates are stored as a number of seconds on the scale of SystemTimeToSeconds, in UTC. The
    // margin of 60 allows for the time between creating the file and this check.
    EXPECT_NEAR(created, SystemTimeToSeconds(GetUtcNow()), 60);

    // These are the ten tables other than VersionInfo and Views. The table name is streamed into
    // the message because the loop would otherwise not tell which one failed.
    for (const char16_t* table : { u"Feeds", u"ViewFeeds", u"ViewFeedItems", u"Subscriptions", u"SubscriptionFeeds",
             u"FeedItems", u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData", u"DeletedItems" })
        EXPECT_EQ(QueryInt(m_path, u"Select Count(*) From " + std::u16string(table)), 0) << ToUtf8(table);
}

TEST_F(SchemaTest, SkippingTheDefaultViewsLeavesViewsEmpty)
{
    const std::u16string path = m_device.Folder().File16("bare.rsdb");
    // The second argument turns the overwrite question off and the third leaves out the built-in
    // views. The version row is written either way.
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(path, false, true));
    EXPECT_EQ(QueryInt(path, u"Select Count(*) From Views"), 0);
    EXPECT_EQ(QueryInt(path, u"Select Count(*) From VersionInfo"), 1);
}

// --- CreateDatabase as a table of situations ------------------------------------------

enum class Existing { None, Empty, NonEmpty };

// One situation and its outcome. The fields up to answer are the input, the rest is what must be
// seen afterwards.
struct CreateCase {
    const char* name;
    // In kilobytes, with fractions allowed; nullopt stands for a free-space query that fails.
    std::optional<double> freeKB;
    Existing existing;
    bool askOverwrite;
    int answer;                      // to the overwrite question, when asked
    bool expectedResult;
    // Captions in the order the boxes appear; an empty list means that no box may be shown at all.
    std::vector<std::u16string> expectedCaptions;
    const char16_t* expectedText;    // of the one box, when there is one
};

// This is not a database, so a query on the file can succeed only after it has really been
// replaced, and a byte comparison shows whether it was left alone.
const std::u16string kOldContent = u"an older database that must survive";

// Each parameter gets a new fixture object, so no file, queued answer or recorded box carries over
// from one situation to the next.
class CreateDatabaseTable : public ::testing::TestWithParam<CreateCase> {
protected:
    TemporaryDeviceFolder m_device;
    ScopedResponder m_responder;
};

TEST_P(CreateDatabaseTable, AsksRefusesOrCreates)
{
    const CreateCase& situation = GetParam();
    const std::string file = m_device.Folder().File("rss.rsdb");
    const std::u16string path = FromUtf8(file);
    // Existing::None writes nothing, so the path is free when CreateDatabase runs.
    if (situation.existing == Existing::Empty)
        WriteWholeFile(file, "");
    if (situation.existing == Existing::NonEmpty)
        WriteWholeFile(file, ToUtf8(kOldContent));
    ScopedFreeSpace freeSpace(situation.freeKB);
    // The answer is queued even where no question is expected. "EmptyFileReplacedWithoutQuestion"
    // queues IDNO, so a question asked by mistake would be declined and change the result.
    m_responder->QueueAnswers({ situation.answer });

    EXPECT_EQ(CFeedDatabase::CreateDatabase(path, situation.askOverwrite, false), situation.expectedResult);

    const auto boxes = m_responder->Boxes();
    std::vector<std::u16string> captions;
    for (const auto& box : boxes)
        captions.push_back(box.caption);
    EXPECT_EQ(captions, situation.expectedCaptions);
    // EXPECT_EQ does not stop the test, so boxes may be empty here although one was expected; the
    // check keeps boxes[0] within range.
    if (situation.expectedText && !boxes.empty()) {
        EXPECT_EQ(boxes[0].text, situation.expectedText);
    }
    // The wait cursor has to be gone on every way out, refusals included.
    EXPECT_FALSE(IsWaitCursorShown());

    // Success is proved by reading the version from the new file. A refusal must leave the disk as
    // it was: no file where there was none, and the old bytes where there was one.
    if (situation.expectedResult) {
        EXPECT_EQ(QueryText(path, u"Select VersionNumber From VersionInfo"), u"2.2");
    } else if (situation.existing == Existing::None) {
        EXPECT_FALSE(FileExists(path));
    } else {
        EXPECT_EQ(ReadWholeFile(file), situation.existing == Existing::NonEmpty ? ToUtf8(kOldContent) : "");
    }
}

// The figure drops the fraction: 199.5 is shown as 199. Rounding it up would give 200 and make the
// message contradict itself.
const char16_t kLowSpaceText[] =
    u"Sorry, but there is not enough available space. 200KB is needed, but only 199KB is available.";
const char16_t kOverwriteText[] =
    u"A database already exists.\n\nAre you sure you want to overwrite the existing database?";

// The limit is inclusive: 199.5 is refused and 200.0 passes. "LowSpaceKeepsTheOldFile" meets both
// conditions for a box but expects only "Create Error", so space is checked before the overwrite
// question. The lambda turns the name field into the test name, which must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Situations, CreateDatabaseTable,
    ::testing::Values(
        CreateCase { "LowSpaceIsRefused", 199.5, Existing::None, true, IDYES, false, { u"Create Error" }, kLowSpaceText },
        CreateCase { "LowSpaceKeepsTheOldFile", 199.5, Existing::NonEmpty, true, IDYES, false, { u"Create Error" },
            kLowSpaceText },
        CreateCase { "ExactlyEnoughSpace", 200.0, Existing::None, true, IDYES, true, {}, nullptr },
        CreateCase { "FailedSpaceQueryIsNoRefusal", std::nullopt, Existing::None, true, IDYES, true, {}, nullptr },
        CreateCase { "OverwriteDeclined", 5000.0, Existing::NonEmpty, true, IDNO, false, { u"Overwrite Warning" },
            kOverwriteText },
        CreateCase { "OverwriteAccepted", 5000.0, Existing::NonEmpty, true, IDYES, true, { u"Overwrite Warning" },
            kOverwriteText },
        CreateCase { "EmptyFileReplacedWithoutQuestion", 5000.0, Existing::Empty, true, IDNO, true, {}, nullptr },
        CreateCase { "NoQuestionWhenNotAsked", 5000.0, Existing::NonEmpty, false, IDNO, true, {}, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Failures leave nothing behind ----------------------------------------------------

TEST(CreateDatabaseFailures, AStatementThatFailsLeavesNoPartialFile)
{
    TemporaryDeviceFolder device;
    // Plenty of space is reported so that the failure comes from the statement and not from the
    // space check.
    ScopedFreeSpace freeSpace(5000.0);
    const std::string file = device.Folder().File("rss.rsdb");
    // SQLite cannot write its journal where a folder of that name stands, so the first
    // CREATE fails after the file itself was made.
    ASSERT_TRUE(CreateDirectory(FromUtf8(file + "-journal")));

    EXPECT_FALSE(CFeedDatabase::CreateDatabase(FromUtf8(file), false, false));
    // The file existed for a moment, so its absence shows that the failed call removed it again.
    EXPECT_FALSE(FileExists(FromUtf8(file)));
    EXPECT_FALSE(IsWaitCursorShown());
}

// With the question turned off the call goes straight to replacing the file. It has to return
// false when the removal fails rather than go on with the old file in place.
TEST(CreateDatabaseFailures, AnOldFileThatCannotBeRemovedIsReportedAsFailure)
{
    ScopedFreeSpace freeSpace(5000.0);
    // Not even root may unlink a file of /proc.
    EXPECT_FALSE(CFeedDatabase::CreateDatabase(u"/proc/version", false, false));
    EXPECT_TRUE(FileExists(u"/proc/version"));
}

TEST(CreateDatabaseFailures, AFolderThatDoesNotExistGivesFalseWithoutMessage)
{
    TemporaryDeviceFolder device;
    ScopedResponder responder;
    // The question is enabled, yet no box may appear: there is no old file to ask about, and a
    // path that cannot be opened is reported by the return value alone.
    EXPECT_FALSE(CFeedDatabase::CreateDatabase(device.Folder().File16("missing/rss.rsdb"), true, false));
    EXPECT_TRUE(responder->Boxes().empty());
}

}
