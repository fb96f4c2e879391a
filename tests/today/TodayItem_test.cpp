// The Today item of the real plug-in module, loaded by the Today screen host in this process.

#include "tests/today/TodayTestSupport.h"

#include "platform/core/NamedMutex.h"
#include "tests/engine/database/DatabaseTestSupport.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "today/TodayItem.h"
#include "engine/system/TimeHelpers.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

// Numbers the stories from 1 and builds the guid from title and number, so RssDocument("Dock", 2)
// holds "Dock story 1" with guid "Dock1" and "Dock story 2" with guid "Dock2". Feeds with
// different titles thus share no guids, though their links are the same. The title goes into the
// XML unescaped, so it must hold no markup characters.
std::string RssDocument(const std::string& title, int items)
{
    std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title
        + "</title><link>http://example.test/</link><description>d</description>";
    for (int i = 1; i <= items; ++i)
        xml += "<item><title>" + title + " story " + std::to_string(i) + "</title><guid>" + title + std::to_string(i)
            + "</guid><link>http://example.test/" + std::to_string(i) + "</link><description>Story text "
            + std::to_string(i) + "</description></item>";
    return xml + "</channel></rss>";
}

class TodayItemTest : public TodayTest {
protected:
    // The database and the item's registration must be there before the screen starts. A test that
    // wants other settings at the first load writes them before calling this.
    void StartWithHarbour()
    {
        MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
        RegisterItem();
        StartScreen();
    }
};

// --- Entry point, height, crash marker ----------------------------------------------------------

// A text without its spaces and line breaks: the hint wraps over lines as the width has it.
std::u16string Letters(std::u16string text)
{
    // Both sides of a comparison have to go through this, since the bar that separates drawn texts
    // falls wherever the hint happened to wrap.
    std::erase_if(text, [](char16_t c) { return c == u' ' || c == u'|'; });
    return text;
}

// A screen without an item says how to get one; the hint goes once an item shows.
TEST_F(TodayItemTest, ScreenIsTitledTodayAndSaysWhatToDoWhileNoItemIsEnabled)
{
    auto letters = Letters;
    const std::u16string hint = letters(CTodayScreen::kNoItemsText);
    RegisterItem(0);
    StartScreen();
    EXPECT_EQ(GetWindowText(m_screen.Window()), u"Today");
    EXPECT_NE(letters(Painted(m_screen.Window())).find(hint), std::u16string::npos);
    RegisterItem(1);
    m_screen.Reload();
    Tick(2);
    ASSERT_NE(Item(), 0u);
    EXPECT_EQ(letters(Painted(m_screen.Window())).find(hint), std::u16string::npos);
}

// After an install the tab's registration is there but switched off, and so is the item's:
// the screen still says how to fill it, with no tab host window over the words.
TEST_F(TodayItemTest, DisabledItemAndTabLeaveTheHintUncovered)
{
    RegisterItem(0);
    RegisterTab();
    // Written after RegisterTab, so the tab is registered but off. The same value is set to 1
    // further down, and a Reload is enough to bring the tab up without a new screen.
    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 0);
    StartScreen();
    EXPECT_EQ(m_screen.TabHost().Window(), 0u);
    EXPECT_EQ(GetWindow(m_screen.Window(), GW_CHILD), 0u) << "a window covers the screen";
    EXPECT_NE(Letters(Painted(m_screen.Window())).find(Letters(CTodayScreen::kNoItemsText)), std::u16string::npos);

    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
    m_screen.Reload();
    Tick(2);
    ASSERT_NE(m_screen.TabHost().Window(), 0u);
    EXPECT_TRUE(IsWindowVisible(m_screen.TabHost().Window()));
    EXPECT_EQ(m_screen.TabHost().Tabs().size(), 1u);
}

// Calls the module's exported entry function directly, without the Today screen host, to see what
// it makes of the record. The window handle the item stores under Today/HWND follows its life:
// unwritten after a refusal, the handle while the window exists, 0 once it is destroyed.
TEST_F(TodayItemTest, EntryPointMakesAWindowOnlyForAnEnabledRecord)
{
    MakeDatabase({});
    m_extraModule = LoadLibrary(ModulePath());
    ASSERT_NE(m_extraModule, nullptr);
    auto entry = reinterpret_cast<TodayItemEntryFunction>(GetProcAddress(m_extraModule, kTodayItemEntryName));
    ASSERT_NE(entry, nullptr);
    // Only the entry points are exported.
    EXPECT_EQ(GetProcAddress(m_extraModule, "g_pHeadlineModel"), nullptr);
    EXPECT_EQ(GetProcAddress(m_extraModule, "theTodayItem"), nullptr);

    RecordingWindows screen { u"TodayEntryScreen" };
    const HWND parent = screen.Create(WS_VISIBLE, 0, 240, 320);
    TODAYLISTITEM record;
    record.fEnabled = FALSE;
    EXPECT_EQ(entry(&record, parent), HWND(0));
    // Setting gives -99 for a value that was never written, so this tells "refused and wrote
    // nothing" from "wrote 0".
    EXPECT_EQ(Setting(u"Today", u"HWND"), -99);

    record.fEnabled = TRUE;
    const HWND item = entry(&record, parent);
    ASSERT_NE(item, HWND(0));
    EXPECT_EQ(GetClassName(item), u"OrrinTodayRSSClass");
    EXPECT_EQ(GetParent(item), parent);
    // Setting returns a signed number; the cast makes it comparable with the unsigned window
    // handle.
    EXPECT_EQ(DWORD(Setting(u"Today", u"HWND")), item);
    DestroyWindow(item);
    EXPECT_EQ(Setting(u"Today", u"HWND"), 0);
    DestroyWindow(parent);
}

// PollItems returns true only when an item reported a new height. The start has already taken the
// first answer, 90 from VSize, so the polls after it find nothing until the mode changes.
TEST_F(TodayItemTest, RefreshQueryGivesTheHeightOnceThenOnlyChanges)
{
    MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
    m_settings.SetInt(u"Today", u"VSize", 90);
    RegisterItem();
    StartScreen(false);
    ASSERT_EQ(m_screen.Items().size(), 1u);
    EXPECT_EQ(m_screen.Items()[0]->record.cyp, 90u);
    RECT rect;
    GetWindowRect(Item(), &rect);
    EXPECT_EQ(rect.bottom - rect.top, 90);
    EXPECT_FALSE(m_screen.PollItems());
    Tick(2);
    EXPECT_FALSE(m_screen.PollItems());

    // Headline mode makes the item one line high; the next query reports it once.
    m_menus.QueueChoices({ UINT(CommandHeadlineMode) });
    // The choice was queued before the tap because the menu takes its answer the moment it opens,
    // while the messages are pumped.
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    EXPECT_EQ(Setting(u"Today", u"HeadlineMode"), 1);
    EXPECT_TRUE(m_screen.PollItems());
    EXPECT_EQ(m_screen.Items()[0]->record.cyp, 20u);
    EXPECT_FALSE(m_screen.PollItems());
}

// No VSize is stored here, so the built-in height counts: 75 pixels at 96 dpi and, at 192 dpi, 75
// * 192 / 96 = 150.
TEST_F(TodayItemTest, DefaultHeightIs75AndDoublesOnAHighResolutionScreen)
{
    MakeDatabase({});
    RegisterItem();
    StartScreen(false);
    EXPECT_EQ(m_screen.Items()[0]->record.cyp, 75u);
    m_screen.Destroy();

    // Changed only while no screen exists, so the second start meets the new resolution from its
    // beginning.
    GdiSetScreenDpi(192, 192);
    StartScreen();
    // The skin loader finds the 192-dpi screen at the first load; the item asks to be resized.
    m_screen.PollItems();
    EXPECT_EQ(m_screen.Items()[0]->record.cyp, 150u);
    m_screen.Destroy();
    // Put back by hand. The checks above are EXPECT, which do not leave the test on a mismatch, so
    // this line is still reached and later tests in the process get 96 dpi again.
    GdiSetScreenDpi(96, 96);
}

// Settings/CriticalError is 1 while a start is under way and 0 once it is over. An item that finds
// a 1 left from before shows the error in place of the headlines and clears the marker, so one
// failed start costs one start without data and not all that follow.
TEST_F(TodayItemTest, CriticalStartMarkerBlocksTheDatabaseUntilAStartCompletes)
{
    StartWithHarbour();
    EXPECT_EQ(Setting(u"Settings", u"CriticalError"), 0);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
    m_screen.Destroy();

    // A start that died before its load left the marker behind.
    m_settings.SetInt(u"Settings", u"CriticalError", 1);
    StartScreen();
    EXPECT_EQ(Setting(u"Settings", u"CriticalError"), 0);
    const std::u16string painted = Painted();
    EXPECT_NE(painted.find(u"There is a Critical Startup Error."), std::u16string::npos) << ToUtf8(painted);
    EXPECT_EQ(painted.find(u"Alpha"), std::u16string::npos);
    // The menu requests stay empty after this tap: in the error state the item opens no menu at
    // all, not even the main one that this corner normally gives.
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    EXPECT_TRUE(m_menus.Requests().empty());
    m_screen.Destroy();

    // The next start is normal again.
    StartScreen();
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
}

// StartScreen(false) returns before the database is loaded, so the marker still stands at 1.
// Destroying the item in an orderly way has to take it back to 0; otherwise the start after it
// would show the critical error and no headlines.
TEST_F(TodayItemTest, AnOrderlyEndBeforeTheFirstLoadIsNoCrash)
{
    StartWithHarbour();
    m_screen.Destroy();
    StartScreen(false);
    EXPECT_EQ(Setting(u"Settings", u"CriticalError"), 1);
    m_screen.Destroy();
    EXPECT_EQ(Setting(u"Settings", u"CriticalError"), 0);
    StartScreen();
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
}

// --- Loading the database --------------------------------------------------------------------------

TEST_F(TodayItemTest, LoadResults)
{
    // The name also picks the setup: the loop compares it as text, so renaming a case here without
    // changing the comparisons would silently run it as the plain "fine" case.
    struct Case {
        const char* name;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        { "missing", u"No View items are available:  Please configure Lumenfeed." },
        { "other version", u"Database needs to be upgraded.  Please use the main Lumenfeed application to update the database." },
        { "locked", u"Database is busy.  Trying again..." },
        { "fine", u"Alpha ferry arrives" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Made anew for each case, as the cases before it changed the version, the lock or the
        // Database setting.
        const std::u16string path = MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
        std::unique_ptr<ChildProcess> holder;
        // Only the setting is turned to a file that does not exist. The real database stays at its
        // path, so the later comparison of its bytes still has something to read.
        if (std::string(test.name) == "missing")
            m_settings.SetString(u"General", u"Database", m_install.File16("gone.rsdb"));
        if (std::string(test.name) == "other version")
            ExecuteRaw(path, { u"Update VersionInfo Set VersionNumber = '2.1' Where VersionInfoID = 1" });
        // The lock must be held by another process, as it would be by the main program. The helper
        // takes one command a line and answers each, and the answers are read before going on, so
        // the lock is surely in place when the item starts.
        if (std::string(test.name) == "locked") {
            holder = std::make_unique<ChildProcess>(ChildProgramPath("FeedDatabaseLock_child"), std::vector<std::string> {});
            holder->Send("open " + ToUtf8(path));
            ASSERT_EQ(holder->ReadLine(), "1");
            holder->Send("lock");
            ASSERT_EQ(holder->ReadLine(), "locked");
        }
        // The bytes are taken after the setup and compared after the load. Showing headlines,
        // refusing another version or meeting a lock must all leave the database file exactly as
        // it was; in particular the item does not upgrade it by itself.
        const std::string before = ReadWholeFile(ToUtf8(path));
        RegisterItem();
        StartScreen(false);
        Tick(2);
        const std::u16string painted = Painted();
        EXPECT_NE(painted.find(test.expected), std::u16string::npos) << ToUtf8(painted);
        EXPECT_EQ(ReadWholeFile(ToUtf8(path)), before);
        if (holder) {
            // While the other program holds it, the ticks go on without waiting.
            Tick(2);
            EXPECT_TRUE(PaintedContains(test.expected));
            // Freed by the other program, the database loads at the next tick.
            holder->Send("release");
            // Waiting for the answer puts the release before the tick. Without it the tick could
            // still meet the lock and the check would depend on timing.
            ASSERT_EQ(holder->ReadLine(), "released");
            Tick(1);
            EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
        }
        // The item goes before its file is deleted, so the next case begins with neither an open
        // database nor a running item.
        m_screen.Destroy();
        DeleteFile(path);
    }
}

// --- The tick: rotation and the hand-shake ------------------------------------------------------------

TEST_F(TodayItemTest, HeadlinesRotateEveryDelayTicksOnTheTestClock)
{
    // With a delay of 2, Alpha stays through the first tick and gives way to Bravo at the second.
    // Charlie follows at the fourth, and at the sixth the three headlines wrap round to Alpha. The
    // value is written before the start so that the first load already sees it.
    m_settings.SetInt(u"Today", u"Delay", 2);
    StartWithHarbour();
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
    Tick(1);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
    Tick(1);
    EXPECT_TRUE(PaintedContains(u"Bravo tide table"));
    Tick(2);
    EXPECT_TRUE(PaintedContains(u"Charlie crane repaired"));
    Tick(2);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
}

// TodayHasChanged is the message from the main program: it writes 1, and the item writes 0 when it
// has reloaded. A flag still at 1 therefore means the change is waiting, not lost.
TEST_F(TodayItemTest, HandshakeReloadsOnlyWhileTheScreenIsInFront)
{
    MakeDatabase({});
    RegisterItem();
    StartScreen();
    EXPECT_TRUE(PaintedContains(u"Current View does not have any unread items."));

    // The main program stored a feed and says so; another window is in front meanwhile.
    MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
    m_settings.SetInt(u"Today", u"TodayHasChanged", 1);
    RecordingWindows other { u"OtherProgramWindow" };
    const HWND front = other.Create(WS_VISIBLE);
    SetForegroundWindow(front);
    // Three ticks pass with the other window in front and the flag stays up, so the reload is put
    // off for as long as the screen is covered.
    Tick(3);
    EXPECT_EQ(Setting(u"Today", u"TodayHasChanged"), 1);

    // Coming to the front is enough; a single tick then both clears the flag and shows the new
    // feed.
    SetForegroundWindow(m_screen.Window());
    Tick(1);
    EXPECT_EQ(Setting(u"Today", u"TodayHasChanged"), 0);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
    DestroyWindow(front);
}

// The clock jumps 6 * 60 * 1000 = 360000 ms with no tick in between, which to the item looks like
// a device that slept. That is past the five minutes, or 300000 ms, so the next tick asks for the
// reload time to be worked out again.
TEST_F(TodayItemTest, SleepOfMoreThanFiveMinutesAsksForANewReloadTime)
{
    StartWithHarbour();
    // Cleared first, so that the 1 found below can only have come from the tick after the jump.
    m_settings.SetInt(u"AutoReload", u"ResetNextReload", 0);
    m_clock.Advance(6 * 60 * 1000);
    Tick(1);
    EXPECT_EQ(Setting(u"AutoReload", u"ResetNextReload"), 1);
}

// --- Empty data and navigation ---------------------------------------------------------------------------

TEST_F(TodayItemTest, EveryStepOpenMarkAndMenuIsHarmlessWithoutHeadlines)
{
    // A feed without items differs from a database without feeds: there is something to view, but
    // no headline to step to, open or mark.
    MakeDatabase({ { u"Empty Feed", {}, {} } });
    // With AutoRead on, moving between headlines can also mark them, so the steps below would
    // touch a current headline that is not there.
    m_settings.SetInt(u"Today", u"AutoRead", 1);
    RegisterItem();
    StartScreen();
    EXPECT_TRUE(PaintedContains(u"Current View does not have any unread items."));
    // Keys go to the screen window, which hands them on to the item once that is selected; the
    // first one down does the selecting.
    for (UINT key : { VK_DOWN, VK_UP, VK_DOWN, VK_RETURN, VK_UP })
        InjectKey(m_screen.Window(), key);
    PumpMessages();
    const UINT commands[] = { CommandNextItem, CommandPreviousItem, CommandMarkRead, CommandMarkUnread, CommandPause,
        CommandResume, CommandListMode, CommandNextItem, CommandPreviousItem, CommandBackToList, CommandMarkRead };
    // SendMessage returns after the item has dealt with the command, so these run strictly in this
    // order. Marking comes both at the start and after changes of mode, where a stale position
    // would show.
    for (UINT command : commands)
        SendMessage(Item(), WM_COMMAND, command, 0);
    // The four taps take the places used with headlines present: the text, the up arrow at the top
    // right, the down arrow below it and the back button at the bottom left.
    InjectTap(Item(), POINT { 100, 40 });
    InjectTap(Item(), POINT { 230, 5 });
    InjectTap(Item(), POINT { 230, 70 });
    InjectTap(Item(), POINT { 5, 70 });
    Tick(5);
    EXPECT_TRUE(PaintedContains(u"Current View does not have any unread items."));
}

// A right-click is the desktop's hold: the item's menu at the pointer, wherever it lands,
// while a tap on the same spot goes on opening the item menu of the headline.
TEST_F(TodayItemTest, ARightClickOpensTheItemsMenuAtThePointer)
{
    // An empty list of choices dismisses the menu that opens, so the menu is recorded but nothing
    // is carried out and the headline can be checked afterwards.
    StartWithHarbour();
    m_menus.QueueChoices({});
    InjectRightClick(Item(), POINT { 100, 40 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    // The first entry is enough to tell the two menus apart: the main menu starts with "Update All
    // Feeds", the headline's own with "Pause".
    EXPECT_EQ(MenuTexts(m_menus.Requests()[0].entries).front(), u"Update All Feeds");
    POINT pointer { 100, 40 };
    // The click is given in the item's client coordinates but a menu opens at a screen position,
    // so the point is converted before comparing.
    ClientToScreen(Item(), &pointer);
    EXPECT_EQ(m_menus.Requests()[0].point.x, pointer.x);
    EXPECT_EQ(m_menus.Requests()[0].point.y, pointer.y);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives")) << "the headline stayed";

    m_menus.QueueChoices({});
    InjectTap(Item(), POINT { 100, 40 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 2u);
    EXPECT_EQ(MenuTexts(m_menus.Requests()[1].entries).front(), u"Pause");
}

// The walk through the three headlines: "Next Item" goes from Alpha to Bravo, two keys down go to
// Charlie and round to Alpha, and one key up goes back round to Charlie. The item is paused all
// the while, so no tick moves it in between.
TEST_F(TodayItemTest, TapsAndKeysStepThroughHeadlinesWithWrapAround)
{
    StartWithHarbour();
    // A tap on the text opens the item menu; "Next Item" pauses on the next headline.
    m_menus.QueueChoices({ u"Next Item" });
    InjectTap(Item(), POINT { 100, 40 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    EXPECT_EQ(MenuTexts(m_menus.Requests()[0].entries),
        (std::vector<std::u16string> { u"Pause", u"-", u"Previous Item", u"Next Item" }));
    EXPECT_TRUE(PaintedContains(u"Bravo tide table"));
    // Six ticks without a change show that the step has stopped the rotation.
    Tick(6);
    EXPECT_TRUE(PaintedContains(u"Bravo tide table"));

    // Selected on the screen, the D-pad moves through the headlines, wrapping at the ends.
    InjectKey(m_screen.Window(), VK_DOWN);
    PumpMessages();
    // The first key down only selects the item, which has index 0 on the screen; the headline
    // stays at Bravo. The keys after it are the ones that move.
    EXPECT_EQ(m_screen.SelectedItem(), 0);
    InjectKey(m_screen.Window(), VK_DOWN);
    InjectKey(m_screen.Window(), VK_DOWN);
    PumpMessages();
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
    InjectKey(m_screen.Window(), VK_UP);
    PumpMessages();
    EXPECT_TRUE(PaintedContains(u"Charlie crane repaired"));
}

// Marking is offered only on a paused headline, so it takes two menus: the first tap pauses, the
// second marks. The queued choices are used up one for each menu in that order.
TEST_F(TodayItemTest, MarkAsReadStoresTheStatus)
{
    const std::u16string path = MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
    RegisterItem();
    StartScreen();
    m_menus.QueueChoices({ u"Pause", u"Mark As Read" });
    InjectTap(Item(), POINT { 100, 40 });
    PumpMessages();
    InjectTap(Item(), POINT { 100, 40 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 2u);
    EXPECT_EQ(MenuTexts(m_menus.Requests()[1].entries),
        (std::vector<std::u16string> { u"Mark As Read", u"-", u"Resume", u"-", u"Previous Item", u"Next Item" }));
    // Read straight from the database file to show that the mark was stored and not just drawn; 2
    // is the status of a read item.
    EXPECT_EQ(QueryInt(path, u"Select Status From FeedItems Where Title = 'Alpha ferry arrives'"), 2);
}

// --- Menus and view entries ----------------------------------------------------------------------------

TEST_F(TodayItemTest, MainMenuOffersTheViewsAndAViewThatWentAwayIsIgnored)
{
    const std::u16string path = MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
    // The view is written by raw SQL in place of the main program, and before the item starts, so
    // the first menu already lists it.
    ExecuteRaw(path, { u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,"
                       u"SortBy,Status,Keywords,DateEntered) Values(9,0,'Harbour',10,0,75,0,1,0,2,'',0)",
        u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(9,101,1)" });
    RegisterItem();
    StartScreen();
    m_menus.QueueChoices({});
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    const auto entries = MenuTexts(m_menus.Requests()[0].entries);
    EXPECT_EQ(entries, (std::vector<std::u16string> { u"Update All Feeds", u"Update Active Feed/View", u"-", u"Views",
                           u"-", u"Font Size", u"-", u"Use List Mode", u"Use Headline Mode", u"Settings...",
                           u"Launch Lumenfeed...", u"Help", u"-", u"About", u"-", u"Cancel" }));
    // Entry 3 is "Views", counting separators too: two update commands, a line, then this one.
    const MenuEntry views = m_menus.Requests()[0].entries[3];
    EXPECT_EQ(MenuTexts(views.submenu), (std::vector<std::u16string> { u"Feed List Mode", u"-", u"Search Results", u"Whats New", u"-", u"Harbour" }));

    // The view is chosen from the menu after the main program deleted it: nothing changes.
    ExecuteRaw(path, { u"Delete From Views Where ViewID = 9" });
    // The command number of a view is taken from the menu that was shown, as a user's choice would
    // carry it. It stays 0 if the label was not found, which the ASSERT below stops at.
    UINT harbourCommand = 0;
    for (const MenuEntry& entry : views.submenu)
        if (entry.text == u"Harbour")
            harbourCommand = entry.id;
    ASSERT_NE(harbourCommand, 0u);
    // The item reloads without view 9 and only then gets the command from the older menu. The
    // number now points to nothing, so the current view must stay and the headlines with it.
    m_settings.SetInt(u"Today", u"TodayHasChanged", 1);
    Tick(1);
    SendMessage(Item(), WM_COMMAND, harbourCommand, 0);
    EXPECT_NE(Setting(u"Today", u"CurrentViewID"), 9);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
}

// The text is still there after three ticks and the fourth brings the headlines back. "n/a" stands
// for the last refresh because no download has run in this store.
TEST_F(TodayItemTest, AboutStaysFourTicks)
{
    StartWithHarbour();
    m_menus.QueueChoices({ u"About" });
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    EXPECT_TRUE(PaintedContains(u"Lumenfeed version 2.1 Release 7"));
    Tick(3);
    EXPECT_TRUE(PaintedContains(u"Last Refresh: n/a"));
    Tick(1);
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
}

// --- List mode -----------------------------------------------------------------------------------------

TEST_F(TodayItemTest, ListModeShowsMarkedRowsAndOpensTheTappedOne)
{
    // Written before the start, so the item comes up as a list with no menu choice needed. The
    // degree sign marks a list row, which is how the checks tell the list from an opened headline
    // that shows the same title.
    m_settings.SetInt(u"Today", u"ListMode", 1);
    StartWithHarbour();
    const std::u16string painted = Painted();
    EXPECT_NE(painted.find(u"\u00B0 Alpha ferry arrives"), std::u16string::npos) << ToUtf8(painted);
    EXPECT_NE(painted.find(u"\u00B0 Charlie crane repaired"), std::u16string::npos);
    // The list does not rotate.
    Tick(5);
    EXPECT_NE(Painted().find(u"\u00B0 Alpha ferry arrives"), std::u16string::npos);

    // A tap below the rows does nothing; a tap on the second row opens it.
    InjectTap(Item(), POINT { 100, 70 });
    PumpMessages();
    EXPECT_TRUE(m_menus.Requests().empty());
    // y is 2 for the top margin, 13 for the first row and 3 more to land inside the second: 18, in
    // a row that reaches from 15 to 28.
    InjectTap(Item(), POINT { 100, 2 + 13 + 3 });
    PumpMessages();
    const std::u16string opened = Painted();
    EXPECT_NE(opened.find(u"Bravo tide table"), std::u16string::npos) << ToUtf8(opened);
    EXPECT_EQ(opened.find(u"\u00B0 Alpha"), std::u16string::npos);
    // The back button returns to the list.
    InjectTap(Item(), POINT { 3, 70 });
    PumpMessages();
    EXPECT_NE(Painted().find(u"\u00B0 Alpha ferry arrives"), std::u16string::npos);
}

// Forty stories are far more than an opened feed lists, so the limit has to show. The counts in
// the brackets still speak of all 40, since the limit is on rows and not on what is loaded.
TEST_F(TodayItemTest, FeedListModeExpandsAFeedWithAtMostSixteenRows)
{
    const std::string many = m_install.File("many.rss");
    WriteWholeFile(many, RssDocument("Dock", 40));
    MakeDatabase({ { u"Dock", many, {} }, { u"Harbour News", HarbourFeed(), {} } });
    m_settings.SetInt(u"Today", u"FeedList", 1);
    RegisterItem();
    StartScreen();
    std::u16string painted = Painted();
    EXPECT_NE(painted.find(u"+ Dock [40|40] "), std::u16string::npos) << ToUtf8(painted);
    EXPECT_NE(painted.find(u"+ Harbour News [3|3] "), std::u16string::npos);

    // These are the messages the screen host sends an item for being selected and for the action
    // key. Sent directly, they select the first row, "Dock", and open it; the plus in front turns
    // into a minus.
    SendMessage(Item(), WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
    SendMessage(Item(), WM_TODAYCUSTOM_ACTION, 0, 0);
    painted = Painted();
    EXPECT_NE(painted.find(u"- Dock"), std::u16string::npos) << ToUtf8(painted);
    // Sixteen item rows follow the feed row: the seventeenth row down is the next feed.
    for (int i = 0; i < 17; ++i)
        SendMessage(Item(), WM_TODAYCUSTOM_USERNAVIGATION, VK_DOWN, 0);
    // Counting from row 0 for "Dock", its stories take rows 1 to 16 and "Harbour News" is row 17,
    // where seventeen steps end. Were all 40 listed, the selection would still be among the
    // stories of "Dock".
    painted = Painted();
    EXPECT_NE(painted.find(u"+ Harbour News"), std::u16string::npos) << ToUtf8(painted);
}

// --- Links -----------------------------------------------------------------------------------------------

TEST_F(TodayItemTest, FeedLinksReachTheBrowserOnlyAsHttpOrHttpsInOneArgument)
{
    // One entry for each program started: the program first, then its arguments. An entry of
    // exactly two elements therefore proves that the address went over as a single argument.
    std::vector<std::vector<std::u16string>> started;
    // Takes the place of really starting programs, so no browser opens. Returning true tells the
    // caller that the start worked.
    SetProgramStarter([&](const std::u16string& program, const std::vector<std::u16string>& arguments) {
        std::vector<std::u16string> call { program };
        call.insert(call.end(), arguments.begin(), arguments.end());
        started.push_back(call);
        return true;
    });
    m_settings.SetString(u"General", u"Browser", u"/bin/true");
    StartWithHarbour();
    // Draws the current headline, then taps the web link picture near the top left. It works on
    // whichever headline is showing, so the test steps to the next one between calls.
    auto tapLink = [&] {
        Painted();
        InjectTap(Item(), POINT { 25, 6 });
        PumpMessages();
    };
    tapLink();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::u16string> { u"/bin/true", u"http://harbour.example/alpha" }));

    SendMessage(Item(), WM_COMMAND, CommandNextItem, 0);
    tapLink();
    // The second headline carries a script address. The tap must start nothing, so the count is
    // still the 1 left by the first.
    EXPECT_EQ(started.size(), 1u) << "a script address was started";

    SendMessage(Item(), WM_COMMAND, CommandNextItem, 0);
    tapLink();
    ASSERT_EQ(started.size(), 2u);
    // The space in "a=1 b" is the point of this address: it must not split the link into two
    // arguments.
    EXPECT_EQ(started[1], (std::vector<std::u16string> { u"/bin/true", u"https://harbour.example/charlie?a=1 b" }));
}

// --- Storage warnings -------------------------------------------------------------------------------------

TEST_F(TodayItemTest, StorageWarningsListEveryLimitInOrder)
{
    MakeDatabase({ { u"Harbour News", HarbourFeed(), {} } });
    const std::string big = m_install.File("big.rsdb");
    // 1100 * 1024 = 1126400 bytes, just above the 1048576 of 1 MB. The content is no database at
    // all, which does not matter here because the warnings take the place of loading it.
    WriteWholeFile(big, std::string(1100 * 1024, 'x'));
    m_settings.SetString(u"General", u"Database", FromUtf8(big));
    // A hundred million megabytes is more than a machine has, so both warnings are sure to come
    // whatever the test runs on.
    m_settings.SetInt(u"Warning", u"LowRAM", 100000000);
    m_settings.SetInt(u"Warning", u"LowDisk", 100000000);
    m_settings.SetInt(u"Warning", u"MaxDatabase", 1);
    RegisterItem();
    StartScreen();
    const std::u16string painted = Painted();
    // One search for the whole block checks the heading, the order RAM, disk, database and the
    // blank line after each warning together.
    EXPECT_NE(painted.find(u"Lumenfeed Warnings - see Help\n- Less than 100000000 MB of RAM is available.\n\n"
                           u"- Less than 100000000 MB of disk space is available.\n\n"
                           u"- Your database is over 1 MB. You should remove old Feed data.\n\n"),
        std::u16string::npos)
        << ToUtf8(painted);
    // A start that ends in warnings is still a completed start. If the marker stayed at 1, the
    // next start would report a critical error.
    EXPECT_EQ(Setting(u"Settings", u"CriticalError"), 0);
    // The item menu and the views are not offered.
    m_menus.QueueChoices({});
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    ASSERT_EQ(m_menus.Requests().size(), 1u);
    // The same corner tap normally gives a menu that begins with "Update All Feeds"; without
    // loaded data it begins further down the list.
    EXPECT_EQ(MenuTexts(m_menus.Requests()[0].entries).front(), u"Font Size");

    // Limits of 0 are off: the data loads.
    m_screen.Destroy();
    // Back to the database made at the top of the test, as the setting still names the big file.
    m_settings.SetString(u"General", u"Database", m_install.File16("rss.rsdb"));
    m_settings.SetInt(u"Warning", u"LowRAM", 0);
    m_settings.SetInt(u"Warning", u"LowDisk", 0);
    m_settings.SetInt(u"Warning", u"MaxDatabase", 0);
    StartScreen();
    EXPECT_TRUE(PaintedContains(u"Alpha ferry arrives"));
}

// --- Skins ---------------------------------------------------------------------------------------------------

TEST_F(TodayItemTest, SkinFilesComeFromTheSkinFolderOneByOneElseTheDefault)
{
    // The install folder's own images: a default set, and a skin holding only the up arrow.
    ::unlink(m_install.File("images").c_str());
    const std::string bin = LUMENFEED_TEST_BIN_DIR;
    // With the link called "images" gone from the install folder, this makes real folders there.
    // The files written below then stay in the test's own folder and do not reach the set they are
    // copied from.
    CreateDirectories(m_install.File16("images/today/skin"));
    for (const char* name : { "up.bmp", "down.bmp", "menuButton.bmp", "back.bmp", "webLink.bmp" })
        CopyFile(FromUtf8(bin + "/images/today/" + name), m_install.File16(std::string("images/today/") + name));
    // 12 x 8 of pure green: the skin's up arrow.
    std::string bmp = ReadWholeFile(bin + "/images/today/up.bmp");
    // Pixel data starts at byte 54, after the 14-byte file header and the 40-byte info header, in
    // groups of blue, green and red. A row of 12 pixels takes 36 bytes, a multiple of 4, so there
    // is no padding between rows and steps of 3 stay on pixel borders to the end.
    for (std::size_t i = 54; i + 2 < bmp.size(); i += 3) {
        bmp[i] = 0;
        bmp[i + 1] = char(255);
        bmp[i + 2] = 0;
    }
    // Only this one file is in the skin folder. The other pictures have to be looked up one by one
    // in the folder above, which the two checks further down show.
    WriteWholeFile(m_install.File("images/today/skin/up.bmp"), bmp);
    StartWithHarbour();
    // Paused, the item shows its arrows at the right.
    SendMessage(Item(), WM_COMMAND, CommandNextItem, 0);
    Painted();
    // The arrows start 15 pixels from the right edge of the 240-pixel item; 5 further in and 4
    // down is a point inside the up arrow, at x = 230.
    EXPECT_EQ(GetWindowPixel(Item(), 240 - 15 + 5, 4), RGB(0, 255, 0));
    // The down arrow is the default's: its outline is dark blue, never green.
    bool sawDefault = false;
    // Searches the 12 x 12 corner at the bottom right, x from 225 to 236 and y from 63 to 74, for
    // one pixel of the outline colour, so the check does not hang on the exact shape of the arrow.
    for (int x = 240 - 15; x < 240 - 3; ++x)
        for (int y = 75 - 12; y < 75; ++y)
            sawDefault = sawDefault || GetWindowPixel(Item(), x, y) == RGB(40, 70, 140);
    EXPECT_TRUE(sawDefault);
    // The menu button of the default set, at the top left.
    EXPECT_EQ(GetWindowPixel(Item(), 1, 1), RGB(40, 70, 140));
}

// --- Starting the main program ---------------------------------------------------------------------------------

TEST_F(TodayItemTest, SettingsStartsTheMainProgramWithDashT)
{
    // Lumenfeed is not in this install folder: a stand-in program of the test answers for it.
    const std::string standIn = m_install.File("Lumenfeed");
    // The copy must carry the main program's name and sit in the install folder, since that is
    // where the item looks for it. The helper also writes its answer beside its own file, which is
    // this same folder.
    ASSERT_TRUE(CopyFile(FromUtf8(ChildProgramPath("MainProgramStandIn_child")), FromUtf8(standIn)));
    ::chmod(standIn.c_str(), 0755);
    StartWithHarbour();
    m_menus.QueueChoices({ u"Settings..." });
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    EXPECT_EQ(Setting(u"General", u"StartMode"), 1);
    const std::string started = m_install.File("started.txt");
    // The started program runs on its own, so its file is awaited for up to 500 * 10 ms = 5
    // seconds. The helper renames the file into place when it is finished, so once it exists it is
    // complete.
    for (int i = 0; i < 500 && !FileExists(FromUtf8(started)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The helper writes one argument a line without the program name, so this is exactly one
    // argument, "-t".
    EXPECT_EQ(ReadWholeFile(started), "-t\n");

    // "Launch Lumenfeed..." passes nothing.
    DeleteFile(FromUtf8(started));
    m_menus.QueueChoices({ u"Launch Lumenfeed..." });
    InjectTap(Item(), POINT { 5, 5 });
    PumpMessages();
    for (int i = 0; i < 500 && !FileExists(FromUtf8(started)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadWholeFile(started), "");
}

// --- Runs ---------------------------------------------------------------------------------------------------------

class TodayRunTest : public TodayItemTest {
protected:
    // The endpoints are registered before Start, as the server requires. Each test has a fixture
    // and so a server of its own, which is why hit counts begin at 0.
    void SetUp() override
    {
        TodayItemTest::SetUp();
        m_server.Serve("/dock.rss", RssDocument("Dock", 2), 200, "application/rss+xml");
        m_server.Serve("/quay.rss", RssDocument("Quay", 2), 200, "application/rss+xml");
        m_server.Start();
    }

    void StartWithServerFeeds()
    {
        // The addresses contain the port picked in SetUp, so they can only be built after the
        // server has started. The feeds get no file, so they have an address but no stories until
        // a run downloads them.
        MakeDatabase({ { u"Dock", {}, m_server.Url16("/dock.rss") }, { u"Quay", {}, m_server.Url16("/quay.rss") } });
        RegisterItem();
        StartScreen();
    }

    // Pumps (events of the worker are sent to the item) until the text was drawn.
    bool WaitForPainted(const std::u16string& text)
    {
        // Looks through all texts drawn since m_texts was last cleared, not just the present
        // picture, because progress texts may be replaced before a test could look. Callers clear
        // the list before the action they wait for, or an old text would satisfy them.
        const bool drawn = PumpMessagesUntil([&] {
            for (const auto& drawn : m_texts)
                if (drawn.find(text) != std::u16string::npos)
                    return true;
            return false;
        }, kEventWaitMilliseconds);
        // Reports what was drawn instead, so a timeout can be understood from the log; the
        // caller's ASSERT would only say false.
        if (!drawn)
            ADD_FAILURE() << "drawn: " << ToUtf8(Join(m_texts, u"|"));
        return drawn;
    }

    // A scheduled run that is due: the first tick finds it, the tenth starts it, and no bubble asks.
    void ExpectScheduledRunStartsAtTheTenthTickWithoutTheBubble()
    {
        // Reload times are minutes after midnight: 12 * 60 + 1 = 721 is 12:01. It is written
        // before the start because the item reads its schedule then.
        m_settings.SetInt(u"AutoReload", u"Time1", 12 * 60 + 1);
        StartWithServerFeeds();
        // After nine ticks neither a bubble nor a request to the server may be seen; the one tick
        // further down makes the difference.
        Tick(9);
        EXPECT_TRUE(ListNotifications().empty());
        EXPECT_EQ(m_server.Hits("/dock.rss"), 0);
        m_texts.clear();
        Tick(1);
        EXPECT_TRUE(ListNotifications().empty());
        ASSERT_TRUE(WaitForPainted(u"Downloading Complete"));
        EXPECT_EQ(m_server.Hits("/dock.rss"), 1);
    }

    HttpTestServer m_server;
};

// Follows a run started by hand from the menu to its end. The two feeds give the "of 2" in the
// progress texts, and one hit on each address shows that neither was fetched twice.
TEST_F(TodayRunTest, UpdateAllShowsEveryProgressTextAndTheNewHeadlines)
{
    StartWithServerFeeds();
    EXPECT_TRUE(PaintedContains(u"Current View does not have any unread items."));
    m_texts.clear();
    m_menus.QueueChoices({ u"Update All Feeds" });
    InjectTap(Item(), POINT { 5, 5 });
    ASSERT_TRUE(WaitForPainted(u"Downloading Complete"));
    const std::u16string drawn = Join(m_texts, u"|");
    // These texts come and go during the run, so they are searched in the collected drawings. Only
    // "Kb)" is asked of the size line, as the number before it is not fixed here.
    for (const char16_t* text : { u"Building Download List...", u"Starting Background Downloading...",
             u"Downloading Data (1 of 2)... \n", u"Processing Data (1 of 2)... \n", u"Downloading Data (2 of 2)... \n",
             u"Kb)\n" })
        EXPECT_NE(drawn.find(text), std::u16string::npos) << ToUtf8(text);
    EXPECT_EQ(m_server.Hits("/dock.rss"), 1);
    EXPECT_EQ(m_server.Hits("/quay.rss"), 1);
    Tick(3);
    // Either feed's headline may be up at this moment; " story " occurs in the titles of both.
    EXPECT_TRUE(PaintedContains(u" story ")) << ToUtf8(Painted());
}

TEST_F(TodayRunTest, StartResults)
{
    struct Case {
        const char* name;
        std::u16string shown;
    };
    // Two ways a run can fail before anything is downloaded. In the first the feeds are fine but a
    // run is marked as going on; in the second there is no mark but the database has no feeds to
    // put on the list.
    const std::vector<Case> cases = {
        { "another run is marked", u"Failed to Start Download.  A download appears to be in progress." },
        { "no feeds to build", u"Failed to Build List" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (std::string(test.name) == "no feeds to build")
            MakeDatabase({});
        else
            StartWithServerFeeds();
        if (std::string(test.name) == "no feeds to build") {
            RegisterItem();
            StartScreen();
        }
        if (std::string(test.name) == "another run is marked") {
            // The mark that a running download leaves in the settings: a status of 1 together with
            // the time it began. Here that time is now, so the run looks fresh.
            m_settings.SetInt(u"AutoReload", u"BackgroundStatus", 1);
            m_settings.SetString(u"AutoReload", u"BackgroundStarted", IntegerToText(NowSeconds()));
        }
        m_menus.QueueChoices({ u"Update All Feeds" });
        InjectTap(Item(), POINT { 5, 5 });
        PumpMessages();
        EXPECT_TRUE(PaintedContains(test.shown)) << ToUtf8(Painted());
        // The text stays four ticks, then the item goes on with its headlines.
        Tick(3);
        // Still there after three ticks and gone after the fourth, the same span as the About
        // text.
        EXPECT_TRUE(PaintedContains(test.shown));
        Tick(1);
        EXPECT_FALSE(PaintedContains(test.shown));
        m_screen.Destroy();
        // Takes the mark away again, since the next case would otherwise be refused for the
        // running download and not for its missing feeds.
        m_settings.SetInt(u"AutoReload", u"BackgroundStatus", 0);
    }
}

TEST_F(TodayRunTest, ScheduledRunWithoutTheBubbleStartsAtTheTenthTick)
{
    // Warning/AutoReload decides whether a scheduled run asks first: 0 starts it without a bubble,
    // 1 shows one.
    m_settings.SetInt(u"Warning", u"AutoReload", 0);
    ExpectScheduledRunStartsAtTheTenthTickWithoutTheBubble();
}

// Unattended scheduled runs are what a fresh install does: with nobody to answer a bubble, a
// run that asked first would never start.
TEST_F(TodayRunTest, OnAFreshStoreAScheduledRunStartsAtTheTenthTickWithoutTheBubble)
{
    // Guards the point of this test: if the fixture ever wrote the setting, the run below would no
    // longer show what a missing value does.
    ASSERT_EQ(Setting(u"Warning", u"AutoReload"), -99) << "never written";
    ExpectScheduledRunStartsAtTheTenthTickWithoutTheBubble();
}

TEST_F(TodayRunTest, ScheduledRunAsksFirstWithTheBubble)
{
    m_settings.SetInt(u"Warning", u"AutoReload", 1);
    // Half past midnight, only to have a schedule at all; makeDue replaces it with the minute the
    // test clock shows.
    m_settings.SetInt(u"AutoReload", u"Time1", 30);
    StartWithServerFeeds();
    // Asks the notification list afresh on each call and returns a copy, empty when no bubble with
    // this id is up. The checks can therefore call it before and after a tick.
    auto bubble = [] {
        for (const auto& shown : ListNotifications())
            if (shown.id == 4510)
                return std::optional<NotificationInfo>(shown);
        return std::optional<NotificationInfo>();
    };
    // A reload time due now, more than the 300 seconds between two triggers after the last.
    auto makeDue = [&] {
        // 301 seconds is one more than the required gap, so a second or third call in this test is
        // not held back by the trigger before it.
        m_clock.Advance(301 * 1000);
        // Seconds since the last midnight divided by 60: 43500 seconds into the day gives 725,
        // which is 12:05.
        const int minute = int((m_clock.UnixMilliseconds() / 1000) % 86400 / 60);
        m_settings.SetInt(u"AutoReload", u"Time1", minute);
        // The item reads its schedule again when the main program says the settings changed.
        m_settings.SetInt(u"Today", u"TodayHasChanged", 1);
        Tick(2);
    };
    makeDue();
    ASSERT_TRUE(bubble());
    EXPECT_EQ(bubble()->title, u"Lumenfeed Notification");
    // The item's own window is the one told about button presses, so no other window has to pass
    // them on.
    EXPECT_EQ(bubble()->sink, Item());
    ASSERT_EQ(bubble()->buttons.size(), 2u);

    // Cancel: the bubble goes at the next tick and nothing is downloaded.
    ASSERT_TRUE(PressNotificationButton(4510, u"Cancel"));
    PumpMessages();
    Tick(1);
    EXPECT_FALSE(bubble());
    // A scheduled run waits up to ten ticks before it starts, so twelve are enough to show that
    // Cancel dropped it and did not merely delay it.
    Tick(12);
    EXPECT_EQ(m_server.Hits("/dock.rss"), 0);

    // Unanswered, the bubble goes after 30 ticks without a run.
    makeDue();
    ASSERT_TRUE(bubble());
    // With the two ticks inside makeDue this makes 30, and the bubble still stands; the next tick
    // takes it down.
    Tick(28);
    EXPECT_TRUE(bubble());
    Tick(1);
    EXPECT_FALSE(bubble());
    EXPECT_EQ(m_server.Hits("/dock.rss"), 0);

    // Download Now starts the run at the next tick.
    makeDue();
    ASSERT_TRUE(bubble());
    ASSERT_TRUE(PressNotificationButton(4510, u"Download Now"));
    PumpMessages();
    // Cleared after the button press and before the tick, so that "Downloading Complete" can only
    // come from the run this tick starts.
    m_texts.clear();
    Tick(1);
    ASSERT_TRUE(WaitForPainted(u"Downloading Complete"));
    // The count covers the whole test: the cancelled and the unanswered bubble have added nothing
    // to it.
    EXPECT_EQ(m_server.Hits("/dock.rss"), 1);
}

} // namespace

namespace {

// Pictures of the Today screen for a person to look at, with real feeds in the database, saved
// when LUMENFEED_TODAY_PICTURES names a folder.
class TodayPictureTest : public TodayItemTest {
protected:
    // Polls first, because a change of mode can change the item's height and the picture should
    // show the new layout. With the variable unset or empty no file is written, but the tests' own
    // checks run all the same.
    void Save(const std::string& name)
    {
        m_screen.PollItems();
        PumpMessages();
        const char* folder = std::getenv("LUMENFEED_TODAY_PICTURES");
        if (folder && *folder)
            SaveWindowImage(m_screen.Window(), FromUtf8(std::string(folder) + "/" + name + ".png"));
    }
};

TEST_F(TodayPictureTest, HeadlineAndListModeWithRealFeeds)
{
    // Captured feeds in two formats, RSS and Atom, so the pictures and checks deal with titles of
    // real length.
    MakeDatabase({ { u"The Guardian", RealFeedPath("guardian.rss"), {} }, { u"heise online", RealFeedPath("heise.atom"), {} } });
    RegisterItem();
    StartScreen();
    EXPECT_EQ(Painted().find(u"Current View does not have any unread items."), std::u16string::npos);
    Save("today-headline");
    EXPECT_TRUE(PaintedContains(u"Tottenham Hotspur v Manchester United: Premier League"));
    // Goes through the modes in one sitting: rotating headline, paused on the second one, list,
    // feed list, and a feed opened in it. Each step starts from the state the one before it left.
    SendMessage(Item(), WM_COMMAND, CommandNextItem, 0);
    Save("today-headline-paused");
    EXPECT_TRUE(PaintedContains(u"Moura joins Spurs; Giroud"));
    SendMessage(Item(), WM_COMMAND, CommandListMode, 0);
    Save("today-list");
    // The bar joins texts drawn one after another, so this also checks that the two rows are
    // neighbours. The first title is cut off with dots to fit the width of the item.
    EXPECT_TRUE(PaintedContains(u"\u00B0 Tottenham Hotspur v Manchester Uni...|\u00B0 Moura joins Spurs"));
    SendMessage(Item(), WM_COMMAND, CommandFeedListMode, 0);
    PumpMessages();
    EXPECT_TRUE(PaintedContains(u"+ The Guardian ["));
    // Selecting and then acting opens the first row, so the sign before "The Guardian" changes
    // from plus to minus and its first story follows directly.
    SendMessage(Item(), WM_TODAYCUSTOM_RECEIVEDSELECTION, 0, 0);
    SendMessage(Item(), WM_TODAYCUSTOM_ACTION, 0, 0);
    Save("today-feed-list");
    EXPECT_TRUE(PaintedContains(u"- The Guardian [50|50] |\u00B0 Tottenham Hotspur"));
}

} // namespace
