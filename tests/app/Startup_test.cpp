// The reader's start-up end to end, in this process under the off-screen platform: first use
// in its five forms with the exact message sequence and what the database and the registry
// hold afterwards, a restart, the storage warnings, the pane shown first, and "-t".

#include "tests/app/AppTestSupport.h"

#include "engine/database/FeedDatabase.h"
#include "tests/app/DownloadSettingCases.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixture tests prepare the registry, files and queued answers a case needs, start the whole
// program, and compare the boxes shown, the stored settings, the listed feeds and the visible pane
// with what that preparation must lead to. Preparation comes before Start, because the start reads
// it. Restart runs the program again over the same store, which shows what one run leaves for the
// next. The storage warnings and the remembered pane run as tables of cases on the same fixture,
// while the last test parses command lines without starting anything.
constexpr char16_t kCreated[] = u"First Time Use: The Database has been created.\n\nNow, do \"Reload All Feed Data\" "
                                u"from main menu to update Feed information.";
// The expected texts hold a box's caption, a colon and a space, then its text. They are compared
// whole, so the number of line breaks counts: three after the first sentence here, two in
// kCreated.
constexpr char16_t kNotAvailable[] = u"Database Notice: The Lumenfeed database is not available.\n\n\nPlease "
                                     u"Open/Create a new Database, via the Options toolbar button (left side).";

class StartupTest : public AppTest {
protected:
    std::u16string Creating() const { return u"First Time Use: Lumenfeed will now create the Database...\n" + DatabasePath(); }

    // Reads the titles from the model, in the model's order, while FeedRowLabels gives what the
    // list window shows. It needs a running program, as g_pHeadlineModel is null once a run has
    // ended.
    std::vector<std::u16string> ListedFeeds()
    {
        std::vector<std::u16string> titles;
        for (const auto& feed : g_pHeadlineModel->AllFeeds())
            titles.push_back(feed->Title);
        return titles;
    }

    // Call this before Start, since the presence of this file makes the first use ask its import
    // question. copy_file throws when the target already exists, so a test can call this only
    // once.
    void WriteSourceList()
    {
        std::filesystem::create_directories(m_install.File("scripts"));
        std::filesystem::copy_file(FixturePath("legacy/sourceList-2.0.txt"), m_install.File("scripts/sourceList.txt"));
    }
};

TEST_F(StartupTest, FirstStartWithoutSourceListImportsTheStarterList)
{
    Start();
    EXPECT_THAT(BoxTexts(), ElementsAre(Creating(), kCreated));
    // The default "?" cannot be taken for a path, so a value that was not stored fails the check.
    // The -1 in the number checks works the same way.
    EXPECT_EQ(m_settings.GetString(u"General", u"Database", u"?"), DatabasePath());
    EXPECT_EQ(m_settings.GetInt(u"Settings", u"FirstTime", -1), 0);
    EXPECT_EQ(m_settings.GetInt(u"Today", u"TodayHasChanged", -1), 1);
    EXPECT_EQ(m_settings.GetInt(u"Today", u"CurrentViewID", -1), 1);
    EXPECT_EQ(m_settings.GetInt(u"FeedView", u"CurrentViewID", -1), 0);
    EXPECT_TRUE(g_pHeadlineModel->Database().IsOpen());
    EXPECT_EQ(ListedFeeds().size(), 6u);
    // Equal vectors mean that the window shows the same titles as the model and in the same order.
    EXPECT_EQ(FeedRowLabels(), ListedFeeds());
    EXPECT_EQ(FeedList().m_caption.GetTitle(), u"Show All Feeds");
    EXPECT_EQ(TheMainView->m_activePane, kFeedListPaneId);
    EXPECT_EQ(TheMainFrame->m_toolbarId, kToolbarFeedList);
    EXPECT_TRUE(DPadKeysRegistered);

    // The next start asks nothing and lists the same feeds.
    Restart();
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_EQ(FeedRowLabels().size(), 6u);
}

TEST_F(StartupTest, SourceListAnsweredYesImportsIt)
{
    WriteSourceList();
    // Answers are used in the order of the boxes. The import question comes first, so the one
    // queued answer goes to it and not to the notices that follow.
    m_boxes.QueueAnswers({ IDYES });
    Start();
    EXPECT_THAT(BoxTexts(),
        ElementsAre(u"First Time Use: Do you want import your Lumenfeed v1.42 feeds?", Creating(), kCreated));
    EXPECT_THAT(ListedFeeds(), ::testing::Contains(u"In C"));
    // One title stands for each list: "In C" for the source list and "BBC News - World" for the
    // starter list. Checking that the other is absent shows that the lists are not merged.
    EXPECT_THAT(ListedFeeds(), ::testing::Not(::testing::Contains(u"BBC News - World")));
    EXPECT_EQ(m_settings.GetString(u"General", u"Database", u""), DatabasePath());
}

TEST_F(StartupTest, SourceListAnsweredNoImportsTheStarterList)
{
    WriteSourceList();
    m_boxes.QueueAnswers({ IDNO });
    Start();
    // The boxes are the same as after Yes; the answer changes only which list is imported.
    EXPECT_THAT(BoxTexts(),
        ElementsAre(u"First Time Use: Do you want import your Lumenfeed v1.42 feeds?", Creating(), kCreated));
    EXPECT_THAT(ListedFeeds(), ::testing::Contains(u"BBC News - World"));
    EXPECT_THAT(ListedFeeds(), ::testing::Not(::testing::Contains(u"In C")));
}

// A declined or failed first use leaves General\Database empty: the next start says the
// database is not available (and not that a background download holds it).
TEST_F(StartupTest, MissingStarterListReportsTheImportAndTheNextStartFindsNoDatabase)
{
    std::filesystem::remove(m_install.File("demoList.txt"));
    Start();
    EXPECT_THAT(BoxTexts(),
        ElementsAre(Creating(), u"Import Failure: Could not import Feed listing...\n" + InstallFile("demoList.txt")));
    // Getting the default back means that no path was stored. The import failed after the file had
    // been made, so the file stays on disk while the settings do not point to it.
    EXPECT_EQ(m_settings.GetString(u"General", u"Database", u"?"), u"?");
    EXPECT_EQ(m_settings.GetInt(u"Settings", u"FirstTime", -1), 0);
    EXPECT_TRUE(FileExists(DatabasePath()));

    Restart();
    EXPECT_THAT(BoxTexts(), ElementsAre(kNotAvailable));
    EXPECT_FALSE(g_pHeadlineModel->Database().IsOpen());
    EXPECT_THAT(FeedRowLabels(), IsEmpty());
}

TEST_F(StartupTest, DeclinedOverwriteOpensTheOldFileThisTimeOnly)
{
    ASSERT_TRUE(CFeedDatabase::CreateDatabase(DatabasePath(), false, false));
    // IDOK is for the notice about creating the database and IDNO for the overwrite question.
    // Without the leading IDOK, the refusal would go to the wrong box.
    m_boxes.QueueAnswers({ IDOK, IDNO });
    Start();
    const auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption + u": " + boxes[0].text, Creating());
    EXPECT_EQ(boxes[1].caption, u"Overwrite Warning");
    EXPECT_EQ(m_settings.GetInt(u"Settings", u"FirstTime", -1), 0);
    EXPECT_EQ(m_settings.GetString(u"General", u"Database", u"?"), u"?");
    // The old file is open in this run although its path was not stored, and it lists nothing
    // because it was created without feeds.
    EXPECT_TRUE(g_pHeadlineModel->Database().IsOpen());
    EXPECT_THAT(ListedFeeds(), IsEmpty());

    Restart();
    EXPECT_THAT(BoxTexts(), ElementsAre(kNotAvailable));
}

// A null value name stores no threshold, and the number is then ignored. An empty expected text
// means that no warning box may appear.
struct WarningCase {
    const char* name;
    const char16_t* value;
    int threshold;
    std::u16string expected;
};

// GoogleTest finds this function by the argument's type and prints the name in its reports instead
// of the raw bytes of the struct.
void PrintTo(const WarningCase& test, std::ostream* out)
{
    *out << test.name;
}

class StorageWarningTest : public StartupTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(StorageWarningTest, ShowsTheLinesOfTheThresholdsPassed)
{
    const WarningCase& warning = GetParam();
    // A database file of 1.5 MB (not a database: the start-up also says it is not available).
    WriteWholeFile(m_install.File("big.rsdb"), std::string(1536 * 1024, 'x'));
    // With FirstTime at 0 the start skips the first-use steps and goes to the stored database
    // path.
    m_settings.SetInt(u"Settings", u"FirstTime", 0);
    m_settings.SetString(u"General", u"Database", InstallFile("big.rsdb"));
    m_settings.SetString(u"Audio", u"Folder", InstallFile("missing/rssAudio"));
    if (warning.value)
        m_settings.SetInt(u"Warning", warning.value, warning.threshold);
    Start();
    std::vector<std::u16string> warnings;
    // Other boxes appear in this start too, so only those with the warning caption are collected.
    for (const auto& box : m_boxes.Boxes()) {
        if (box.caption == u"Lumenfeed Warnings")
            warnings.push_back(box.text);
    }
    if (warning.expected.empty())
        EXPECT_THAT(warnings, IsEmpty());
    else
        EXPECT_THAT(warnings, ElementsAre(warning.expected));
}

// The file has 1536 * 1024 = 1572864 bytes, or 1.5 MB: over a limit of 1, so BigDatabase warns,
// and under a limit of 2, so DatabaseUnderLimit is silent. The RAM and disk limits of 100000000 MB
// are about 95 TB, more than a test machine is expected to have, so these two cases do not depend
// on the machine.
INSTANTIATE_TEST_SUITE_P(Thresholds, StorageWarningTest,
    ::testing::Values(WarningCase { "AllOff", nullptr, 0, u"" },
        WarningCase { "LowRam", u"LowRAM", 100000000, u"- Less than 100000000 MB of RAM is available.\n\n" },
        WarningCase { "LowDisk", u"LowDisk", 100000000, u"- Less than 100000000 MB of disk space is available.\n\n" },
        WarningCase { "BigDatabase", u"MaxDatabase", 1,
            u"- Your database is over 1 MB. You should \"Purge RSS Database Data\" or \"Compact Database\" via RSS "
            u"Database main menu option.\n\n" },
        WarningCase { "DatabaseUnderLimit", u"MaxDatabase", 2, u"" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, MissingAudioFolderIsWarnedWhenItCannotBeMade)
{
    m_settings.SetInt(u"Settings", u"FirstTime", 0);
    // The parent folder "missing" does not exist either. That is the difference from the next
    // test, where "podcasts" lies directly in the install folder and can be made.
    m_settings.SetString(u"Audio", u"Folder", InstallFile("missing/rssAudio"));
    m_settings.SetInt(u"Warning", u"AudioCache", 1);
    Start();
    EXPECT_THAT(BoxTexts(), ::testing::Contains(u"Lumenfeed Warnings: - Audio Cache folder does not exist...\n"
        + InstallFile("missing/rssAudio")));
}

TEST_F(StartupTest, AudioFolderThatCanBeMadeIsCreatedAtStart)
{
    m_settings.SetInt(u"Settings", u"FirstTime", 0);
    m_settings.SetString(u"Audio", u"Folder", InstallFile("podcasts"));
    m_settings.SetInt(u"Warning", u"AudioCache", 1);
    Start();
    EXPECT_TRUE(DirectoryExists(InstallFile("podcasts")));
    EXPECT_EQ(AudioFolder, InstallFile("podcasts"));
    // Only the warning caption is ruled out, because this start has no database set and may show
    // other boxes.
    for (const auto& box : m_boxes.Boxes())
        EXPECT_NE(box.caption, u"Lumenfeed Warnings");
}

struct ActiveViewCase {
    int stored;
    int shown;
    UINT toolbar;
};

void PrintTo(const ActiveViewCase& test, std::ostream* out)
{
    *out << "stored " << test.stored;
}

class ActiveViewTest : public StartupTest, public ::testing::WithParamInterface<ActiveViewCase> {};

// Only the item and feed-list panes are remembered; any other value shows the feed list.
TEST_P(ActiveViewTest, ShowsTheRememberedPaneOrTheFeedList)
{
    m_settings.SetInt(u"Settings", u"FirstTime", 0);
    m_settings.SetInt(u"Settings", u"ActiveView", GetParam().stored);
    Start();
    EXPECT_EQ(TheMainView->m_activePane, GetParam().shown);
    EXPECT_EQ(TheMainFrame->m_toolbarId, GetParam().toolbar);
    // The start writes back the pane it really shows, so a stored 7 is replaced by kFeedListPaneId
    // after one run.
    EXPECT_EQ(m_settings.GetInt(u"Settings", u"ActiveView", -1), GetParam().shown);
    EXPECT_EQ(FeedList().IsWindowVisible(), GetParam().shown == kFeedListPaneId);
    EXPECT_FALSE(Downloads().IsWindowVisible());
}

// The test names use the index, because a stored -1 would put a minus sign into the name and
// GoogleTest allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, ActiveViewTest,
    ::testing::Values(ActiveViewCase { kItemPaneId, kItemPaneId, kToolbarItemPane },
        ActiveViewCase { kFeedListPaneId, kFeedListPaneId, kToolbarFeedList },
        ActiveViewCase { kDownloadPaneId, kFeedListPaneId, kToolbarFeedList },
        ActiveViewCase { 7, kFeedListPaneId, kToolbarFeedList }, ActiveViewCase { -1, kFeedListPaneId, kToolbarFeedList }),
    [](const auto& info) { return "Stored" + std::to_string(info.index); });

TEST_F(StartupTest, SettingsOnlyRunShowsTheSettingsAndEndsWithoutTheDatabase)
{
    m_settings.SetInt(u"General", u"StartMode", 1);
    EXPECT_EQ(RunLumenfeed({ u"-t" }), 0);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].dialog, ProgramDialog::Settings);
    EXPECT_EQ(m_dialogs[0].settingsOnlyMode, 1);
    EXPECT_THAT(BoxTexts(), IsEmpty());
    EXPECT_FALSE(FileExists(DatabasePath()));
    // The -1 shows that FirstTime was not written, so a later normal start still counts as the
    // first use.
    EXPECT_EQ(m_settings.GetInt(u"Settings", u"FirstTime", -1), -1);
    EXPECT_EQ(m_settings.GetInt(u"General", u"StartMode", -1), 0);
    EXPECT_EQ(TheMainFrame, nullptr);
    EXPECT_EQ(g_pHeadlineModel, nullptr);
}

// The reader's window is the handheld's screen; a dialog shown while there is no window to
// lie over takes the same size.
TEST_F(StartupTest, VgaSettingDoublesTheReadersWindowAndTheDialogsWithoutOne)
{
    // The large size comes first, so the second pass also shows that the doubled size does not
    // outlast its run: 480 by 640, then 240 by 320.
    for (int vga : { 1, 0 }) {
        m_settings.SetInt(u"General", u"IsVGA", vga);
        Start();
        RECT window {};
        GetWindowRect(TheMainFrame->m_hWnd, &window);
        EXPECT_EQ(window.right - window.left, vga ? 480 : 240);
        EXPECT_EQ(window.bottom - window.top, vga ? 640 : 320);
        EXPECT_EQ(HandheldScreenSize().cx, vga ? 480 : 240);
        EXPECT_EQ(HandheldScreenSize().cy, vga ? 640 : 320);
        Stop();
    }
}

TEST_F(StartupTest, StartLoadsTheDownloadSettingsAsTransfersUseThem)
{
    // The settings are loaded at the start, so each case needs its own Start after storing and a
    // Stop before the next one.
    for (const DownloadSettingCase& test : kDownloadSettingCases) {
        SCOPED_TRACE(test.name);
        StoreDownloadSettings(m_settings, test);

        Start();
        EXPECT_EQ(DownloadConnectTimeoutMs.load(), test.connectTimeoutMs);
        EXPECT_EQ(DownloadChunkSize.load(), test.chunkBytes);
        Stop();
    }
}

TEST(CommandLineTest, OnlyATBeforeAnyOtherSwitchLetterAsksForSettingsOnly)
{
    struct Case {
        std::vector<std::u16string> arguments;
        BOOL settingsOnly;
    };
    // The first switch decides, and by its first letter: "-tx" counts as t, while "-t" after "-x"
    // comes too late. Both "-" and "/" mark a switch; a bare "t" is an ordinary argument.
    const Case cases[] = {
        { { u"-t" }, TRUE },
        { { u"-tx" }, TRUE },
        { { u"-x", u"-t" }, FALSE },
        { { u"/t" }, TRUE },
        { { u"feeds.opml" }, FALSE },
        { { u"t" }, FALSE },
        { {}, FALSE },
    };
    for (const Case& test : cases) {
        // A new object for each case keeps a TRUE from an earlier command line out of the next
        // result.
        CLumenfeedCommandLineInfo info;
        info.ParseCommandLine(test.arguments);
        EXPECT_EQ(info.m_settingsOnly, test.settingsOnly) << ToUtf8(test.arguments.empty() ? u"" : test.arguments[0]);
    }
}

} // namespace
