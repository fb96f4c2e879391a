// Shell services: the notification bubble and its buttons, tap-and-hold, starting the
// browser and other programs without a shell, the font-smoothing flag.

#include "tests/platform/ui/UiTestSupport.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/ui/Shell.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <sys/stat.h>

namespace {

// A button's command is the number after "cmd:" in its name, and its label is its value: 'cmd:10'
// with 'Download Now' gives command 10. The markup mixes quoted, unquoted and empty attributes,
// which the reader of the bubble has to accept.
const std::u16string kBubbleHtml =
    u"<html><body><p><form method=\"POST\" action=><p>Lumenfeed is ready to start a scheduled download process.  "
    u"Please confirm downloading of data.</p><p align=right><input type=button name='cmd:10' value='Download Now'> "
    u"<input type=button name='cmd:11' value='Cancel'></p></body></html>";

// Each test starts with one bubble already showing, numbered 4510, whose button commands go to the
// recording window m_sink.
class BubbleTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_sink = m_windows.Create();
        SHNOTIFICATIONDATA data;
        data.dwID = 4510;
        // In seconds, while the test clock counts milliseconds: the bubble is due at 30,000.
        data.csDuration = 30;
        data.clsid.Data1 = 0x4C46;
        data.hwndSink = m_sink;
        data.pszHTML = kBubbleHtml;
        data.pszTitle = u"Lumenfeed Notification";
        ASSERT_EQ(SHNotificationAdd(&data), 0);
        // Kept because removal needs both the class id and the number.
        m_clsid = data.clsid;
    }
    void TearDown() override
    {
        // Some tests have already lost their bubble by now, so the result is ignored. The bubble
        // goes before the window that it posts to.
        SHNotificationRemove(&m_clsid, 4510);
        DestroyWindow(m_sink);
    }
    RecordingWindows m_windows { u"BubbleSinkClass" };
    HWND m_sink = 0;
    GUID m_clsid;
};

TEST_F(BubbleTest, ListsTheBubbleWithItsCommandButtons)
{
    auto bubbles = ListNotifications();
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_EQ(bubbles[0].title, u"Lumenfeed Notification");
    ASSERT_EQ(bubbles[0].buttons.size(), 2u);
    EXPECT_EQ(bubbles[0].buttons[0].label, u"Download Now");
    EXPECT_EQ(bubbles[0].buttons[0].command, 10u);
    EXPECT_EQ(bubbles[0].buttons[1].label, u"Cancel");
    EXPECT_EQ(bubbles[0].buttons[1].command, 11u);
}

TEST_F(BubbleTest, PressingAButtonPostsItsCommandToTheSink)
{
    // A button is found by its label. The unknown label "Later" is refused and posts nothing,
    // which the single recorded command confirms.
    ASSERT_TRUE(PressNotificationButton(4510, u"Cancel"));
    EXPECT_FALSE(PressNotificationButton(4510, u"Later"));
    // The command is posted, not sent, so the sink sees it only once the queue is pumped.
    PumpMessages();
    auto commands = m_windows.Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 11);
}

TEST_F(BubbleTest, DisappearsAfterItsDurationOrWhenRemoved)
{
    // One millisecond short of the 30 seconds. The pump lets a due expiry run, so a bubble still
    // listed is really not due yet. The next single millisecond reaches the limit exactly, and
    // that is enough to end it.
    m_clock.Advance(29'999);
    PumpMessages();
    EXPECT_EQ(ListNotifications().size(), 1u);
    m_clock.Advance(1);
    PumpMessages();
    EXPECT_TRUE(ListNotifications().empty());
    EXPECT_NE(SHNotificationRemove(&m_clsid, 4510), 0) << "already gone";
}

TEST_F(BubbleTest, RemoveTakesItAwayAtOnce)
{
    // No clock step and no pump lie between the removal and the check, so the list must change
    // within the call itself.
    EXPECT_EQ(SHNotificationRemove(&m_clsid, 4510), 0);
    EXPECT_TRUE(ListNotifications().empty());
}

// --- Tap-and-hold --------------------------------------------------------------------------------

class GestureTest : public WindowTest {
protected:
    // The recogniser runs inside the press handler, as in a real window. InjectPen with Down
    // therefore returns only when the gesture is decided, and whatever ends the wait must come
    // from a second thread.
    void SetUp() override
    {
        WindowTest::SetUp();
        m_window = m_windows.Create();
        m_windows.On(WM_LBUTTONDOWN, [this](HWND window, WPARAM, LPARAM lParam) {
            m_gesture = LRESULT(SHRecognizeGesture(window, POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }));
            // Counts the mouse messages delivered by the time the recogniser returned. A count of
            // 1 means that only the press had arrived and a release was still waiting.
            m_mouseBeforeGestureEnded = m_windows.MouseSequence().size();
            return LRESULT(0);
        });
        // The test's hand: what a pen does while the recogniser waits.
        m_windows.On(WM_USER + 1, [this](HWND window, WPARAM action, LPARAM) {
            // Posted from the helper thread but run on the window thread, inside the recogniser's
            // wait. Action 1 lifts the pen where it was pressed, 2 drags it 30 pixels to the
            // right, and any other value asks for a repaint.
            if (action == 1)
                InjectPen(window, PenAction::Up, POINT { 30, 30 });
            else if (action == 2)
                InjectPen(window, PenAction::Move, POINT { 60, 30 });
            else
                InvalidateRect(window, nullptr, TRUE);
            return LRESULT(0);
        });
        m_windows.On(WM_PAINT, [this](HWND window, WPARAM, LPARAM) {
            m_paintedDuringGesture = m_paintedDuringGesture || m_gesture == -1;
            return DefWindowProc(window, WM_PAINT, 0, 0);
        });
    }
    void TearDown() override { DestroyWindow(m_window); }

    // From another thread, after a little real time, as a pen would.
    std::thread Later(std::function<void()> action)
    {
        // The action is copied into the thread, since Later returns before it runs. What the
        // action itself refers to must live until the test joins the thread.
        return std::thread([action] {
            // Real time, not the test clock: the main thread needs it to get into the recogniser's
            // wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            action();
        });
    }

    // The pen stays down: the clock moves on until the press has been answered, as the
    // recogniser starts its wait when the press reaches it, which under load may be after a step.
    void HoldUntil(const std::atomic<bool>& answered)
    {
        while (!answered) {
            m_clock.Advance(500);
            // Gives the window thread real time to notice the step and answer before the clock
            // moves again.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }

    RecordingWindows m_windows { u"GestureClass" };
    HWND m_window = 0;
    // Stays -1 until a recognition returns, which lets the paint handler tell a press still
    // undecided. Afterwards it is GN_CONTEXTMENU or 0 for no gesture.
    LRESULT m_gesture = -1;
    std::size_t m_mouseBeforeGestureEnded = 0;
    bool m_paintedDuringGesture = false;
};

TEST_F(GestureTest, HoldingThePenIsAContextMenuGesture)
{
    std::atomic<bool> answered = false;
    std::thread hand = Later([this, &answered] { HoldUntil(answered); });
    InjectPen(m_window, PenAction::Down, POINT { 30, 30 });
    // Set only after the press is answered, as the helper stops moving the clock once it sees
    // this. The join must come before the flag goes out of scope, because the helper holds a
    // reference to it.
    answered = true;
    hand.join();
    EXPECT_EQ(m_gesture, LRESULT(GN_CONTEXTMENU));
    InjectPen(m_window, PenAction::Up, POINT { 30, 30 });
}

TEST_F(GestureTest, WindowsKeepPaintingWhileThePenIsHeld)
{
    PumpMessages();
    std::atomic<bool> answered = false;
    std::thread hand = Later([this, &answered] {
        PostMessage(m_window, WM_USER + 1, 3, 0);
        // The clock stands still for this time, so the hold cannot complete before the repaint
        // request has had a chance to be served.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        HoldUntil(answered);
    });
    InjectPen(m_window, PenAction::Down, POINT { 30, 30 });
    answered = true;
    hand.join();
    EXPECT_EQ(m_gesture, LRESULT(GN_CONTEXTMENU));
    EXPECT_TRUE(m_paintedDuringGesture);
}

TEST_F(GestureTest, QuickTapIsNoGestureAndItsReleaseFollowsThePress)
{
    // Nothing moves the clock here, so only the release can end the recogniser's wait.
    std::thread hand = Later([this] { PostMessage(m_window, WM_USER + 1, 1, 0); });
    InjectPen(m_window, PenAction::Down, POINT { 30, 30 });
    hand.join();
    EXPECT_EQ(m_gesture, 0);
    EXPECT_EQ(m_mouseBeforeGestureEnded, 1u) << "the release waited for the gesture";
    PumpMessages();
    // The recogniser notices the release without swallowing it: the window still receives it after
    // the press, once messages are pumped.
    EXPECT_EQ(m_windows.MouseSequence(), (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP }));
}

TEST_F(GestureTest, MovingThePenEndsTheGesture)
{
    // The clock stands still again, so the 30 pixel move alone has to end the wait. The pen is
    // then lifted at the place it moved to.
    std::thread hand = Later([this] { PostMessage(m_window, WM_USER + 1, 2, 0); });
    InjectPen(m_window, PenAction::Down, POINT { 30, 30 });
    hand.join();
    EXPECT_EQ(m_gesture, 0);
    InjectPen(m_window, PenAction::Up, POINT { 60, 30 });
}

TEST_F(GestureTest, PressMadeByCodeIsNeverHeld)
{
    // No pen is down, no helper thread runs and the clock does not move. A recogniser that waited
    // for a hold here would never return.
    SendMessage(m_window, WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 5));
    EXPECT_EQ(m_gesture, 0);
}

// A right-click is the desktop's tap-and-hold: decided at once, without waiting for the clock.
TEST_F(GestureTest, ARightClickIsAContextMenuGestureAtOnce)
{
    InjectRightClick(m_window, POINT { 30, 30 });
    EXPECT_EQ(m_gesture, LRESULT(GN_CONTEXTMENU));
    PumpMessages();
    EXPECT_EQ(m_windows.MouseSequence(), (std::vector<UINT> { WM_LBUTTONDOWN })) << "the release went with the menu";
    // GetMessagePos reports screen coordinates, so the client point of the click is converted
    // before the comparison.
    EXPECT_EQ(GetMessagePos(), DWORD([this] {
        POINT screen { 30, 30 };
        ClientToScreen(m_window, &screen);
        return MakePointParam(screen.x, screen.y);
    }()));
}

TEST_F(WindowTest, ARightClickOnAWindowWithoutMenusIsAPressAndItsRelease)
{
    // This window has no handler that calls the recogniser, so nothing claims the click as a menu
    // gesture and the release is delivered.
    RecordingWindows windows { u"PlainPenClass" };
    HWND window = windows.Create();
    // The two coordinates differ, so swapping x and y would be noticed below.
    InjectRightClick(window, POINT { 20, 25 });
    PumpMessages();
    EXPECT_EQ(windows.MouseSequence(), (std::vector<UINT> { WM_LBUTTONDOWN, WM_LBUTTONUP }));
    auto presses = windows.Messages(WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(presses[0].lParam), 20);
    EXPECT_EQ(GET_Y_LPARAM(presses[0].lParam), 25);
    DestroyWindow(window);
}

TEST_F(WindowTest, TheMenuKeysAskTheFocusedWindowForItsMenu)
{
    RecordingWindows windows { u"MenuKeyClass" };
    HWND top = windows.Create(WS_VISIBLE);
    HWND child = windows.Create(WS_CHILD | WS_VISIBLE, top, 100, 50);
    // The keys are injected at the top window, but the requests must arrive at the child that has
    // the focus.
    SetFocus(child);
    InjectKey(top, VK_APPS);
    // VK_F1 + 9 is F10. Of the three keys, the menu key and Shift+F10 each ask for a menu, and
    // plain F10 does not.
    InjectKey(top, VK_F1 + 9, MOD_SHIFT);
    InjectKey(top, VK_F1 + 9);
    PumpMessages();
    auto asked = windows.Messages(WM_CONTEXTMENU);
    ASSERT_EQ(asked.size(), 2u) << "F10 alone is no menu key";
    for (const RecordedMessage& message : asked) {
        EXPECT_EQ(message.window, child);
        // This value takes the place of a mouse position, so a handler can tell that the keyboard
        // asked.
        EXPECT_EQ(message.lParam, kContextMenuFromKeyboard);
    }
    DestroyWindow(top);
}

// --- Starting programs -------------------------------------------------------------------------------

class StartTest : public WindowTest {
protected:
    // Replaces the real start of a program with a record of it. Returning true makes the caller
    // believe that the program started.
    void SetUp() override
    {
        WindowTest::SetUp();
        SetProgramStarter([this](const std::u16string& program, const std::vector<std::u16string>& arguments) {
            m_started.push_back({ program, arguments });
            return true;
        });
    }
    // The installed function refers to this fixture, so it must be taken out before the fixture is
    // destroyed.
    void TearDown() override { SetProgramStarter(nullptr); }

    struct Started {
        std::u16string program;
        std::vector<std::u16string> arguments;
    };
    std::vector<Started> m_started;
};

struct AddressCase {
    const char* name;
    const char16_t* address;
    // Expected both as the result of StartBrowser and as whether the starter was called at all.
    bool started;
};

// Names the case in test listings.
void PrintTo(const AddressCase& value, std::ostream* out)
{
    *out << value.name;
}

class BrowserTest : public StartTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(BrowserTest, OnlyWebAddressesReachTheBrowser)
{
    EXPECT_EQ(bool(StartBrowser(GetParam().address)), GetParam().started);
    ASSERT_EQ(m_started.size(), GetParam().started ? 1u : 0u);
    if (GetParam().started) {
        EXPECT_EQ(m_started[0].program, u"xdg-open");
        // The address arrives as one argument and unchanged, including its capitals and its query.
        EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string> { GetParam().address });
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, BrowserTest,
    ::testing::Values(AddressCase { "Http", u"http://example.org/a?b=1", true },
        AddressCase { "HttpsInCapitals", u"HTTPS://example.org/", true },
        AddressCase { "Script", u"javascript:alert(1)", false }, AddressCase { "LocalFile", u"file:///etc/passwd", false },
        AddressCase { "Option", u"-new-window", false }, AddressCase { "ControlCharacter", u"http://example.org/\nrm -rf", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, HandheldProgramNamesMapToTheProgramsHere)
{
    TemporaryFolder folder;
    std::string program = folder.File("Lumenfeed");
    // The file has no extension and is made executable, while the request below names it with a
    // backslash and ".exe". Both differences have to be resolved to reach it.
    WriteWholeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);

    SHELLEXECUTEINFO info;
    info.lpVerb = u"open";
    info.lpFile = folder.Path16() + u"\\Lumenfeed.exe";
    info.lpParameters = u"-t";
    ASSERT_TRUE(ShellExecuteEx(&info));
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].program, folder.File16("Lumenfeed"));
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string> { u"-t" });
}

TEST_F(StartTest, AMissingHandheldBrowserStandsForTheDesktopOne)
{
    SHELLEXECUTEINFO info;
    info.lpFile = u"\\Windows\\iexplore.exe";
    // The address travels as the browser's parameter. The second call shows that this route
    // refuses a script address as well, leaving the list of started programs at one.
    info.lpParameters = u"http://example.org/story";
    ASSERT_TRUE(ShellExecuteEx(&info));
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string> { u"http://example.org/story" });

    info.lpParameters = u"javascript:alert(1)";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(m_started.size(), 1u);
}

TEST_F(StartTest, QuotedParametersStayOneArgumentWithoutAShell)
{
    TemporaryFolder folder;
    // A shell would split this name at the spaces and take "rm" after the semicolon as a command.
    std::string audio = folder.File("my song; rm x.mp3");
    WriteWholeFile(audio, "ID3");
    SHELLEXECUTEINFO info;
    info.lpFile = u"\\Windows\\wmplayer.exe";
    // The quotes only mark where the argument begins and ends. They are gone from the argument
    // that the starter receives.
    info.lpParameters = u"\"" + folder.File16("my song; rm x.mp3") + u"\"";
    ASSERT_TRUE(ShellExecuteEx(&info));
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].arguments, std::vector<std::u16string> { folder.File16("my song; rm x.mp3") });
}

// --- The desktop's opener, a real program found through PATH ---------------------------------------

constexpr int kProgramWaitMs = 60'000;
// Holds characters that a shell would act on, such as the ampersand, the space, the semicolon,
// "$(" and quotes, so any trip through a shell would change it.
const std::u16string kOddAddress = u"http://example.org/news?id=1&x=a b;$(id)'q'";

struct OpenerCase {
    const char* name;
    // The fake xdg-open's body after "#!/bin/sh"; nullptr: there is none.
    const char* body;
    // Starting and opening are separate results: an opener that runs but exits with an error has
    // started without opening anything.
    bool started;
    bool opened;
};

void PrintTo(const OpenerCase& value, std::ostream* out)
{
    *out << value.name;
}

// No program starter is installed here, unlike in StartTest, so real child processes run and the
// waits are in real time.
class DesktopOpenerTest : public WindowTest, public ::testing::WithParamInterface<OpenerCase> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Error boxes go to m_boxes instead of waiting for a user. It is a member, so TearDown
        // must unhook it before the fixture is destroyed.
        SetMessageBoxResponder(&m_boxes);
    }
    void TearDown() override { SetMessageBoxResponder(nullptr); }

    // Puts a fake xdg-open (or none) alone on the PATH.
    void InstallOpener(const char* body)
    {
        // Without a body the folder stays empty, and no opener is found even on a machine that has
        // xdg-open.
        if (body) {
            std::string program = m_programs.File("xdg-open");
            WriteWholeFile(program, std::string("#!/bin/sh\n") + body + "\n");
            ::chmod(program.c_str(), 0755);
        }
        // The PATH holds this one folder, which is why the recording script calls mv by its full
        // path.
        m_path.emplace("PATH", m_programs.Path().c_str());
    }
    // What the fake opener was given, written once it has run ("" when it never ran).
    std::string Recorded() const { return FileExists(m_programs.File16("opened")) ? ReadWholeFile(m_programs.File("opened")) : ""; }
    std::string RecordingBody() const
    {
        // The script writes to "opening" and then renames it to "opened", so a test that polls for
        // "opened" never reads half an address. It records the first argument only, so an address
        // split into several would come out short.
        return "printf '%s' \"$1\" > '" + m_programs.File("opening") + "' && /bin/mv '" + m_programs.File("opening")
            + "' '" + m_programs.File("opened") + "'";
    }
    bool WaitForBox()
    {
        // Waits by pumping, since the box can come up only while this thread serves its messages.
        return PumpMessagesUntil([this] { return !m_boxes.Boxes().empty(); }, kProgramWaitMs);
    }

    TemporaryFolder m_programs;
    std::optional<ScopedEnvironment> m_path;
    ScriptedResponder m_boxes;
};

TEST_P(DesktopOpenerTest, TheAddressIsOpenedAsOneArgumentOrTheUserIsToldWhyNot)
{
    const OpenerCase& given = GetParam();
    std::optional<std::string> body;
    // The recording script contains the fixture's temporary folder, unknown when the cases are
    // listed, so a case just says "record" and the script is made here.
    if (given.body)
        body = std::string(given.body) == "record" ? RecordingBody() : std::string(given.body);
    InstallOpener(body ? body->c_str() : nullptr);

    // The result tells only whether the opener could be started. With "exit 3" it is still true,
    // and the failure shows later as a box.
    EXPECT_EQ(bool(StartBrowser(kOddAddress, u"\\Windows\\iexplore.exe")), given.started);

    if (given.opened) {
        ASSERT_TRUE(PumpMessagesUntil([this] { return !Recorded().empty(); }, kProgramWaitMs));
        EXPECT_EQ(FromUtf8(Recorded()), kOddAddress) << "one argument, untouched by any shell";
        EXPECT_TRUE(m_boxes.Boxes().empty());
        return;
    }
    ASSERT_TRUE(WaitForBox()) << "never silence";
    // The box must name the address, so that the user can still open it by hand.
    auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Error");
    EXPECT_NE(boxes[0].text.find(kOddAddress), std::u16string::npos) << "the box names the address";
    EXPECT_EQ(Recorded(), "");
}

// The three cases are started and opened, started but failed, and not started at all. The last two
// must both end in a box.
INSTANTIATE_TEST_SUITE_P(Openers, DesktopOpenerTest,
    ::testing::Values(OpenerCase { "Opens", "record", true, true },
        OpenerCase { "NothingHandlesTheAddress", "exit 3", true, false },
        OpenerCase { "NotInstalled", nullptr, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopOpenerTest, AHelpPageThatNothingOpensIsNamedInTheBox)
{
    // A different error code from the case above, and a local file instead of an address: the box
    // must name the file's path.
    InstallOpener("exit 4");
    TemporaryFolder install;
    WriteWholeFile(install.File("help.htm"), "<html></html>");
    SHELLEXECUTEINFO info;
    info.lpVerb = u"open";
    info.lpFile = install.File16("help.htm");
    ASSERT_TRUE(ShellExecuteEx(&info)) << "xdg-open started";
    ASSERT_TRUE(WaitForBox());
    EXPECT_NE(m_boxes.Boxes()[0].text.find(install.File16("help.htm")), std::u16string::npos);
}

// A caller that retries with another browser name reaches the same desktop opener again.
TEST_F(DesktopOpenerTest, ARetryOfTheSameAddressAddsNoSecondBox)
{
    InstallOpener(nullptr);
    // Both calls fail for the same address although the browser names differ, so a repeat has to
    // be recognised by the address.
    EXPECT_FALSE(StartBrowser(kOddAddress, u"\\Program Files\\Browser\\browser.exe"));
    EXPECT_FALSE(StartBrowser(kOddAddress, u"\\Windows\\iexplore.exe"));
    ASSERT_TRUE(WaitForBox());
    // One more pump after the first box gives a second one the chance to appear before the count.
    PumpMessages();
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(WindowTest, FontSmoothingIsAFlagOfTheProcess)
{
    // Both values are set in turn, so neither a fixed default nor a setter without effect could
    // pass.
    SetFontSmoothing(FALSE);
    EXPECT_FALSE(GetFontSmoothing());
    SetFontSmoothing(TRUE);
    EXPECT_TRUE(GetFontSmoothing());
}

TEST_F(WindowTest, ClipboardCarriesUnicodeText)
{
    // Umlauts, a dash and Chinese characters together would not survive a conversion to a
    // single-byte character set.
    ASSERT_TRUE(SetClipboardText(u"Grüße – 新闻"));
    EXPECT_TRUE(IsClipboardTextAvailable());
    // If no text comes back, the empty fallback fails the comparison instead of throwing.
    EXPECT_EQ(GetClipboardText().value_or(u""), u"Grüße – 新闻");
}

} // namespace
