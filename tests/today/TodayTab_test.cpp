// The plug-in as a tab of the tab host, the runs that outlive their window or their module, and
// the release message from the main program in another process.

#include "tests/today/TodayTestSupport.h"

#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "today/TodayItem.h"

#include <chrono>
#include <thread>

namespace {

class TodayTabTest : public TodayTest {
protected:
    void StartTab()
    {
        MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
        RegisterTab();
        StartScreen();
        ASSERT_EQ(m_screen.TabHost().Tabs().size(), 1u);
    }
    const TodayTab& Tab() { return *m_screen.TabHost().Tabs()[0]; }
};

TEST_F(TodayTabTest, TheHostCreatesItemAndStripThroughTheNamedExports)
{
    StartTab();
    EXPECT_EQ(GetClassName(Tab().window), u"OrrinTodayRSSClass");
    EXPECT_EQ(GetClassName(Tab().strip), u"OrrinTodayRSSPBCTRLClass");
    EXPECT_EQ(GetParent(Tab().window), m_screen.TabHost().Window());
    EXPECT_EQ(DWORD(Setting(u"Today", u"HWND")), Tab().window);
    EXPECT_EQ(Tab().apiVersion(), kTabInterfaceVersion);
    EXPECT_TRUE(IsWindowVisible(Tab().window));
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives", Tab().window));
    // The strip shows the current view's label.
    EXPECT_TRUE(PaintedContains(u"Whats New", Tab().strip));

    Tab().hide();
    EXPECT_FALSE(IsWindowVisible(Tab().window));
    EXPECT_FALSE(IsWindowVisible(Tab().strip));
    Tab().show();
    EXPECT_TRUE(IsWindowVisible(Tab().window));
    Tab().destroy();
    EXPECT_EQ(Setting(u"Today", u"HWND"), 0);
    EXPECT_FALSE(IsWindow(Tab().window));
    // Called again with no item window, the exports do nothing and report 0.
    EXPECT_EQ(Tab().move(0, 0, 10, 10), 0);
    Tab().destroy();
    Tab().show();
    EXPECT_EQ(Tab().hotKeyDown(1), 1);
}

TEST_F(TodayTabTest, MovesKeepThePreviousHeightAsTheTabHeight)
{
    StartTab();
    EXPECT_NE(Tab().move(0, 20, 240, 200), 0);
    EXPECT_NE(Tab().move(0, 20, 240, 150), 0);
    RECT rect;
    GetWindowRect(Tab().window, &rect);
    EXPECT_EQ(rect.bottom - rect.top, 150);
    // The full height the item returns to is the one before the last move.
    TODAYLISTITEM record;
    EXPECT_TRUE(SendMessage(Tab().strip, WM_TODAYCUSTOM_QUERYREFRESHCACHE, 0, reinterpret_cast<LPARAM>(&record)));
    EXPECT_EQ(record.cyp, 200u);
}

TEST_F(TodayTabTest, StripTapsOpenTheMainMenuOrTheViewsMenu)
{
    StartTab();
    m_menus.QueueChoices({});
    InjectTap(Tab().strip, POINT { 34, 8 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    std::vector<std::u16string> main;
    const MenuRequest request = m_menus.Requests()[0];
    for (const MenuEntry& entry : request.entries)
        if (!entry.separator)
            main.push_back(entry.text);
    // No Views submenu and no About in the tab's main menu.
    EXPECT_EQ(main, (std::vector<std::u16string> { u"Update All Feeds", u"Update Active Feed/View", u"Font Size",
                        u"Use List Mode", u"Use Headline Mode", u"Settings...", u"Launch Lumenfeed...", u"Help", u"Cancel" }));

    m_menus.QueueChoices({ u"Search Results" });
    InjectTap(Tab().strip, POINT { 35, 8 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 2u);
    EXPECT_EQ(m_menus.Requests()[1].entries.front().text, u"Feed List Mode");
    EXPECT_EQ(m_menus.Requests()[1].entries.back().text, u"Cancel");
    EXPECT_EQ(Setting(u"Today", u"CurrentViewID"), 2);
    // Both windows follow the change: the strip's label and the item's text.
    EXPECT_TRUE(PaintedContains(u"Search Results", Tab().strip));
    EXPECT_TRUE(PaintedContains(u"Current View does not have any unread items.", Tab().window));
}

TEST_F(TodayTabTest, HotKeysStepAndOpenHeadlines)
{
    StartTab();
    EXPECT_EQ(Tab().hotKeyDown(0), 1);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives", Tab().window));
    EXPECT_EQ(Tab().hotKeyDown(1), 1);
    EXPECT_TRUE(PaintedContains(u"Bravo tide table", Tab().window));
    EXPECT_EQ(Tab().hotKeyUp(1), 1);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives", Tab().window));
    // Paused by the step; Enter resumes rotation.
    Tick(4);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives", Tab().window));
    EXPECT_EQ(Tab().hotKeyEnter(1), 1);
    Tick(3);
    EXPECT_TRUE(PaintedContains(u"Bravo tide table", Tab().window));
    // About shows inline.
    Tab().showAbout();
    EXPECT_TRUE(PaintedContains(u"Lumenfeed version 2.1 Release 7", Tab().window));
}

TEST_F(TodayTabTest, HiddenTabKeepsTickingOnlyWithASchedule)
{
    StartTab();
    Tab().hide();
    m_settings.SetInt(u"Today", u"TodayHasChanged", 1);
    Tick(3);
    // Hidden: the main program's notice waits.
    EXPECT_EQ(Setting(u"Today", u"TodayHasChanged"), 1);
    Tab().show();
    Tick(1);
    EXPECT_EQ(Setting(u"Today", u"TodayHasChanged"), 0);
}

// --- Runs that outlive their window or module, and the release message ----------------------------------

class TodayStalledRunTest : public TodayTest {
protected:
    void SetUp() override
    {
        TodayTest::SetUp();
        m_server.Server().Get("/slow.rss", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/rss+xml", [this](size_t, httplib::DataSink& sink) {
                const std::string head = "<rss version=\"2.0\"><channel><title>Slow</title>";
                sink.write(head.data(), head.size());
                for (int i = 0; i < 1500 && !m_release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                sink.write("</channel></rss>", 16);
                sink.done();
                return true;
            });
        });
        m_server.Start();
        m_database = MakeDatabase({ { u"Slow", {}, m_server.Url16("/slow.rss") } });
        RegisterItem();
    }
    void TearDown() override
    {
        m_release = true;
        TodayTest::TearDown();
    }

    void StartRun()
    {
        m_menus.QueueChoices({ u"Update All Feeds" });
        InjectTap(Item(), POINT { 5, 5 });
        ASSERT_TRUE(PumpMessagesUntil([&] { return PaintedContains(u"Downloading Data (1 of 1)"); }, kEventWaitMilliseconds));
    }

    std::atomic<bool> m_release { false };
    HttpTestServer m_server;
    std::u16string m_database;
};

TEST_F(TodayStalledRunTest, UnloadingDuringARunStopsAndJoinsItsWorker)
{
    StartScreen();
    StartRun();
    m_screen.Destroy();
    EXPECT_EQ(IntegrityCheck(m_database), u"ok");
    EXPECT_EQ(Setting(u"AutoReload", u"BackgroundStatus"), 0);
}

TEST_F(TodayStalledRunTest, SecondCancelStillEndsTheRunCleanly)
{
    StartScreen();
    StartRun();
    for (int press = 0; press < 2; ++press) {
        m_menus.QueueChoices({ u"Cancel Downloading" });
        InjectTap(Item(), POINT { 100, 40 });
        PumpMessages();
        const std::u16string painted = Painted();
        EXPECT_TRUE(painted.find(u"Download is being cancelled") != std::u16string::npos
            || painted.find(u"Download Cancelled by User") != std::u16string::npos)
            << ToUtf8(painted);
        // Progress of the job still in transfer does not replace the text.
        PumpMessagesUntil([] { return false; }, 100);
        EXPECT_EQ(Painted().find(u"Downloading Data"), std::u16string::npos);
    }
    m_release = true;
    EXPECT_TRUE(PumpMessagesUntil([&] { return PaintedContains(u"Download Cancelled by User"); }, kEventWaitMilliseconds));
    EXPECT_EQ(IntegrityCheck(m_database), u"ok");
}

TEST_F(TodayStalledRunTest, AWindowMadeAgainDuringARunGetsTheRunsEnd)
{
    // A second load keeps the module in the process when the screen lets go of it.
    m_extraModule = LoadLibrary(ModulePath());
    StartScreen();
    StartRun();
    auto entry = reinterpret_cast<TodayItemEntryFunction>(GetProcAddress(m_extraModule, kTodayItemEntryName));
    RecordingWindows screen { u"SecondTodayScreen" };
    const HWND parent = screen.Create(WS_VISIBLE, 0, 240, 320);
    m_screen.Destroy();
    TODAYLISTITEM record;
    record.fEnabled = TRUE;
    const HWND item = entry(&record, parent);
    ASSERT_NE(item, HWND(0));
    m_release = true;
    EXPECT_TRUE(PumpMessagesUntil([&] { return PaintedContains(u"Downloading Complete", item); }, kEventWaitMilliseconds));
    DestroyWindow(item);
    DestroyWindow(parent);
}

TEST_F(TodayStalledRunTest, ReleaseDuringTheItemsOwnRunWaitsForItsEnd)
{
    StartScreen();
    const std::string path = ToUtf8(m_database);
    EXPECT_GT(OpenDescriptorsOf(path), 0);
    StartRun();
    EXPECT_EQ(SendMessage(Item(), WM_USER_RELEASE_DATABASE, 0, 0), 2);
    // The worker still works on the connection.
    EXPECT_GT(OpenDescriptorsOf(path), 0);
    m_release = true;
    ASSERT_TRUE(PumpMessagesUntil([&] { return PaintedContains(u"Downloading Complete"); }, kEventWaitMilliseconds));
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
    EXPECT_EQ(IntegrityCheck(m_database), u"ok");
}

// The main program in this process, the Today screen with the plug-in in another.
TEST_F(TodayTabTest, ReleaseMessageFromTheMainProgramClosesTheOtherProcesssConnection)
{
    const std::u16string database = MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
    m_settings.SetInt(u"Today", u"StartupDelay", 0);
    RegisterItem();
    // The main program's own window, made before the other process starts.
    RecordingWindows mainProgram { u"MainProgramStandIn" };
    const HWND mainWindow = mainProgram.Create(WS_VISIBLE);
    ChildProcess host(std::string(LUMENFEED_TEST_BIN_DIR) + "/TodayScreen", {});
    const std::string path = ToUtf8(database);
    const std::string pid = std::to_string(host.Pid());
    // The host's item loads at once and keeps its connection.
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    while (OpenDescriptorsOf(path, pid) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(OpenDescriptorsOf(path, pid), 0);
    const HWND item = HWND(Setting(u"Today", u"HWND"));
    ASSERT_NE(item, HWND(0));

    EXPECT_EQ(SendMessage(item, WM_USER_RELEASE_DATABASE, 0, 0), 2);
    EXPECT_EQ(OpenDescriptorsOf(path, pid), 0);
    // The next access opens it again: the main program's change notice makes the item reload.
    m_settings.SetInt(u"Today", u"TodayHasChanged", 1);
    const auto reload = std::chrono::steady_clock::now() + kEventWait;
    while (OpenDescriptorsOf(path, pid) == 0 && std::chrono::steady_clock::now() < reload)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(OpenDescriptorsOf(path, pid), 0);
    EXPECT_EQ(Setting(u"Today", u"TodayHasChanged"), 0);
    SendMessage(FindWindow(std::u16string(kTodayScreenClassName), {}), WM_CLOSE, 0, 0);
    DestroyWindow(mainWindow);
}

// A picture of the tab host with real feeds, for a person to look at, saved when
// LUMENFEED_TODAY_PICTURES names a folder.
TEST_F(TodayTabTest, PictureOfTheTabHostWithRealFeeds)
{
    MakeDatabase({ { u"The Guardian", RealFeedPath("guardian.rss"), {} }, { u"heise online", RealFeedPath("heise.atom"), {} } });
    RegisterTab();
    StartScreen();
    ASSERT_EQ(m_screen.TabHost().Tabs().size(), 1u);
    EXPECT_TRUE(PaintedContains(u"Whats New", Tab().strip));
    const char* folder = std::getenv("LUMENFEED_TODAY_PICTURES");
    if (folder && *folder) {
        SaveWindowImage(m_screen.Window(), FromUtf8(std::string(folder) + "/tab-host.png"));
        Tab().hotKeyDown(1);
        Tab().move(0, 20, 240, 300);
        PumpMessages();
        SaveWindowImage(m_screen.Window(), FromUtf8(std::string(folder) + "/tab-host-paused.png"));
        SaveWindowImage(Tab().window, FromUtf8(std::string(folder) + "/tab-item-paused.png"));
    }
}

// --- Fonts by the system's language ---------------------------------------------------------------

// The locale variables as a shell would leave them (nullptr: not set), and the height of the
// item's title and the strip's label at 96 dpi: 8 points are 11 pixels, 9 points 12.
struct LanguageFontCase {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    LONG height;
};

void PrintTo(const LanguageFontCase& language, std::ostream* out)
{
    *out << language.name;
}

class TodayTabLanguageTest : public TodayTabTest, public ::testing::WithParamInterface<LanguageFontCase> {};

TEST_P(TodayTabLanguageTest, ChineseJapaneseAndKoreanSystemsGetTheLargerBaseFont)
{
    const LanguageFontCase& language = GetParam();
    ScopedEnvironment lcAll("LC_ALL", language.lcAll);
    ScopedEnvironment lcMessages("LC_MESSAGES", language.lcMessages);
    ScopedEnvironment lang("LANG", language.lang);
    StartTab();
    EXPECT_EQ(PaintedFontHeight(u"Alpha ferry arrives", Tab().window), -language.height) << "the item's title";
    EXPECT_EQ(PaintedFontHeight(u"Whats New", Tab().strip), -language.height) << "the strip's label";
}

INSTANTIATE_TEST_SUITE_P(Locales, TodayTabLanguageTest,
    ::testing::Values(LanguageFontCase { "Unset", nullptr, nullptr, nullptr, 11 },
        LanguageFontCase { "Posix", nullptr, nullptr, "POSIX", 11 },
        LanguageFontCase { "English", nullptr, nullptr, "en_US.UTF-8", 11 },
        LanguageFontCase { "Chinese", nullptr, nullptr, "zh_CN.UTF-8", 12 },
        LanguageFontCase { "Japanese", nullptr, "ja_JP", "en_US.UTF-8", 12 },
        LanguageFontCase { "Korean", "ko_KR.eucKR", "C", "de_DE.UTF-8", 12 },
        LanguageFontCase { "CjkOverriddenByLcAll", "C", nullptr, "ja_JP.UTF-8", 11 }),
    [](const ::testing::TestParamInfo<LanguageFontCase>& info) { return std::string(info.param.name); });

} // namespace
