// The reader and the Today screen on a real X desktop with a window manager (Xvfb and openbox,
// started by the test on a free display): the reader's window opens with its title bar on the
// screen, its windows, dialogs and boxes carry the programs' icon, its full-screen Settings
// dialog lies exactly over it, a message box is centred over
// it, and the Today screen, a second program, opens beside the reader instead of over it. The
// reader's dialogs and boxes belong to its window, so the window manager keeps them above it
// when the user clicks the reader; a second start brings a minimised reader or Today screen
// back. Keys pressed where the desktop's keyboard is page the headline list that a double click
// filled; a click on the reader below its dialog leaves the keyboard with the dialog, and a
// wizard page takes what is typed at once. The off-screen platform cannot show any of this:
// there is no window manager there.
// With LUMENFEED_SCREENSHOTS naming a folder, the desktop is saved there after each click.

#include "app/LumenfeedView.h"
#include "app/MainFrame.h"
#include "controls/ButtonBar.h"
#include "controls/CaptionBar.h"
#include "controls/PropertyItem.h"
#include "engine/database/FeedDatabase.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

std::vector<ManagedWindow> OfProcess(const std::vector<ManagedWindow>& windows, pid_t pid)
{
    std::vector<ManagedWindow> found;
    for (const ManagedWindow& window : windows)
        if (window.pid == pid)
            found.push_back(window);
    return found;
}

std::string Listing(const std::vector<ManagedWindow>& windows)
{
    std::ostringstream text;
    for (const ManagedWindow& window : windows)
        text << "\n  \"" << window.title << "\" pid " << window.pid << " client " << window.client << " frame "
             << window.frame;
    return text.str();
}

// The whole window, title bar included, lies on the screen, and there is a title bar.
void ExpectTitleBarOnScreen(const ManagedWindow& window, const DesktopSession& desktop)
{
    EXPECT_GE(window.frame.left, 0) << window.title << " " << window.frame;
    EXPECT_GE(window.frame.top, 0) << window.title << " " << window.frame;
    EXPECT_LE(window.frame.right, desktop.ScreenWidth()) << window.title << " " << window.frame;
    EXPECT_LE(window.frame.bottom, desktop.ScreenHeight()) << window.title << " " << window.frame;
    EXPECT_GT(window.client.top, window.frame.top) << window.title << ": no title bar above the window";
}

// The window of a process with the title, or nullptr.
const ManagedWindow* Titled(const std::vector<ManagedWindow>& windows, pid_t pid, const std::string& title)
{
    for (const ManagedWindow& window : windows)
        if (window.pid == pid && window.title == title)
            return &window;
    return nullptr;
}

int StackPosition(const std::vector<std::uint32_t>& stacking, std::uint32_t window)
{
    auto found = std::find(stacking.begin(), stacking.end(), window);
    return found == stacking.end() ? -1 : int(found - stacking.begin());
}

// An owned window as the window manager sees it: transient for its owner, a dialog, modal,
// asking for neither a minimise nor a maximise button. Openbox keeps its minimise button
// whatever a program asks (only window types other than dialogs lose it), so only the
// maximise button is checked on its side; it goes with the fixed size.
void ExpectOwnedDialog(const ManagedWindow& dialog, const ManagedWindow& owner)
{
    EXPECT_EQ(dialog.transientFor, owner.id) << dialog.title << " belongs to " << owner.title;
    EXPECT_TRUE(dialog.Has(dialog.types, "_NET_WM_WINDOW_TYPE_DIALOG")) << dialog.title;
    EXPECT_TRUE(dialog.Has(dialog.states, "_NET_WM_STATE_MODAL")) << dialog.title;
    EXPECT_FALSE(dialog.AsksToMinimiseOrMaximise()) << dialog.title << " asks for minimise or maximise buttons";
    EXPECT_FALSE(dialog.Has(dialog.actions, "_NET_WM_ACTION_MAXIMIZE_HORZ")) << dialog.title << " can be maximised";
    EXPECT_TRUE(dialog.Has(dialog.actions, "_NET_WM_ACTION_CLOSE")) << dialog.title;
}

// The window carries the programs' icon: the picture of the install folder's icon file, at its
// size, pixel for pixel (Qt hands the window manager the picture as it is, without scaling).
void ExpectProgramIcon(const ManagedWindow& window)
{
    const std::string file = std::string(LUMENFEED_TEST_BIN_DIR) + "/" + ToUtf8(kProgramIconFile);
    const QImage picture = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull()) << file;
    ASSERT_GE(window.icon.size(), 2u) << window.title << " has no icon";
    const auto width = std::uint32_t(picture.width());
    const auto height = std::uint32_t(picture.height());
    EXPECT_EQ(window.icon[0], width) << window.title;
    EXPECT_EQ(window.icon[1], height) << window.title;
    ASSERT_GE(window.icon.size(), 2 + std::size_t(width) * height) << window.title;
    int differing = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            differing += window.icon[2 + y * width + x] != std::uint32_t(picture.pixel(int(x), int(y))) ? 1 : 0;
    EXPECT_EQ(differing, 0) << window.title << ": pixels that are not the icon's";
}

// The rows of a selected list row's label fill, as a column of the screen shows them.
struct Band {
    int top = 0;
    int bottom = 0;   // past the last row of the fill
    int Height() const { return bottom - top; }
    int Middle() const { return (top + bottom) / 2; }
    bool operator==(const Band&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Band& band)
{
    return out << "rows " << band.top << " to " << band.bottom;
}

// The column of the reader's window that crosses the labels of its list rows.
int LabelColumn(const ScreenRect& client)
{
    return client.left + (client.right - client.left) * 2 / 3;
}

// The tallest run of the selected row's fill down the label column of the reader's pane, between
// its caption bar and its button bar; none when no row shows selected. Shorter runs are lines
// of another picture that happen to share the colour.
std::optional<Band> SelectedBand(const DesktopSession& desktop, const ScreenRect& client)
{
    constexpr int kShortestRow = 8;
    const int x = LabelColumn(client);
    const int top = client.top + kPaneCaptionHeight;
    const std::vector<std::uint32_t> column
        = desktop.Pixels(ScreenRect { x, top, x + 1, client.bottom - kPaneButtonBarThickness });
    const COLORREF fill = SelectedRowFill();
    const std::uint32_t wanted = std::uint32_t(GetRValue(fill)) << 16 | std::uint32_t(GetGValue(fill)) << 8 | GetBValue(fill);
    std::optional<Band> tallest;
    for (std::size_t row = 0; row < column.size();) {
        std::size_t end = row;
        while (end < column.size() && (column[end] & 0xFFFFFF) == wanted)
            ++end;
        if (end - row >= kShortestRow && (!tallest || int(end - row) > tallest->Height()))
            tallest = Band { top + int(row), top + int(end) };
        row = std::max(end, row + 1);
    }
    return tallest;
}

// A desktop of the test's own and a device folder that the programs started on it share.
class DesktopPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_desktop.ProgramsMissing())
            GTEST_SKIP() << m_desktop.Problem();
        ASSERT_TRUE(m_desktop.Available()) << m_desktop.Problem();
        // The test reaches the programs' windows through the platform, as a second program would.
        EnsureApplication();
    }

    // Whether the window is minimised, asking the window manager again while it is not: a
    // request that reaches it before it has taken the window on (a slow start) is dropped.
    bool MinimisedNow(std::uint32_t window) const
    {
        if (m_desktop.Iconic(window))
            return true;
        m_desktop.Minimise(window);
        return false;
    }

    // An install folder of the test's own with a database made for it, so that the reader
    // starts straight into its feed list without asking anything.
    void PrepareReader()
    {
        const std::string bin = LUMENFEED_TEST_BIN_DIR;
        ASSERT_EQ(::symlink((bin + "/images").c_str(), m_install.File("images").c_str()), 0);
        ASSERT_EQ(::symlink((bin + "/help").c_str(), m_install.File("help").c_str()), 0);
        ASSERT_TRUE(CFeedDatabase::CreateDatabase(m_install.File16("rss.rsdb"), false, false));
        CSettingsStore settings;
        settings.Open(u"Orrinvale", u"Lumenfeed");
        settings.SetString(u"Settings", u"InstallPath", m_install.Path16());
        settings.SetString(u"General", u"Database", m_install.File16("rss.rsdb"));
        settings.SetInt(u"Settings", u"FirstTime", 0);
        settings.SetInt(u"Settings", u"UseCM", 0);
        for (const char16_t* warning : { u"LowRAM", u"LowDisk", u"MaxDatabase", u"AudioCache" })
            settings.SetInt(u"Warning", warning, 0);
    }

    // One feed of numbered headlines, each with a body of its own, in the reader's database.
    void AddFeed(int headlines)
    {
        std::ofstream xml(m_install.File("paging.xml"));
        xml << "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Paging</title>"
            << "<link>http://example.test/</link><description>d</description>\n";
        for (int number = 1; number <= headlines; ++number)
            xml << "<item><title>Headline " << number << "</title><guid>paging" << number
                << "</guid><link>http://example.test/" << number << "</link><description>Body of headline " << number
                << "</description></item>\n";
        xml << "</channel></rss>\n";
        xml.close();
        CFeedDatabase database;
        ASSERT_EQ(database.OpenDatabase(m_install.File16("rss.rsdb"), false), OpenDatabaseResult::Opened);
        FeedRecord feed;
        feed.FeedID = 1;
        feed.Title = u"Paging";
        feed.FeedUrl = u"http://example.test/paging";
        ASSERT_TRUE(database.InsertFeed(feed, 0, 0));
        ASSERT_TRUE(database.UpdateFeedFromFile(1, m_install.File16("paging.xml"), nullptr));
        database.CloseDatabase();
    }

    // The selected row of the reader's list once the screen shows one that passes the check
    // and has stopped changing; none when it never does.
    std::optional<Band> WaitForSelectedBand(const ScreenRect& client, const std::function<bool(const Band&)>& check)
    {
        std::optional<Band> last;
        bool settled = false;
        m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) {
            const std::optional<Band> now = SelectedBand(m_desktop, client);
            settled = now && check(*now) && now == last;
            last = now;
            return settled;
        });
        return settled ? last : std::nullopt;
    }

    // The top of the pane's page (its title, date and body) once the screen shows a page, no
    // list row selected, and has stopped changing; empty when it never does.
    std::vector<std::uint32_t> WaitForPage(const ScreenRect& client)
    {
        constexpr int kPageTop = 120;
        const ScreenRect area { client.left, client.top + kPaneCaptionHeight, client.right,
            client.top + kPaneCaptionHeight + kPageTop };
        std::vector<std::uint32_t> last;
        bool settled = false;
        m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) {
            std::vector<std::uint32_t> now = m_desktop.Pixels(area);
            settled = !SelectedBand(m_desktop, client) && !now.empty() && now == last;
            last = std::move(now);
            return settled;
        });
        return settled ? last : std::vector<std::uint32_t> {};
    }

    // The reader's window once it has settled, or nullptr.
    const ManagedWindow* WaitForReader(const DesktopProgram& reader)
    {
        m_windows = m_desktop.WaitForWindows(
            [&](const std::vector<ManagedWindow>& now) { return Titled(now, reader.Pid(), "Lumenfeed") != nullptr; });
        return Titled(m_windows, reader.Pid(), "Lumenfeed");
    }

    // Clicks the middle of the owner's title bar, which must show, and waits until
    // the window manager has the dialog above the owner with the focus in it (what it does
    // about a click takes a moment); true when it has.
    bool ClickOwnerKeepsDialogAbove(const ManagedWindow& owner, const ManagedWindow& dialog)
    {
        m_desktop.Click((owner.frame.left + owner.frame.right) / 2, (owner.frame.top + owner.client.top) / 2);
        auto dialogAbove = [&] {
            const std::vector<std::uint32_t> stacking = m_desktop.Stacking();
            return StackPosition(stacking, dialog.id) > StackPosition(stacking, owner.id)
                && m_desktop.ActiveWindow() == dialog.id;
        };
        m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return dialogAbove(); });
        return dialogAbove();
    }

    // The window of the program with the title once the windows have settled, or nullptr.
    const ManagedWindow* WaitForTitle(const DesktopProgram& program, const std::string& title)
    {
        m_windows = m_desktop.WaitForWindows(
            [&](const std::vector<ManagedWindow>& now) { return Titled(now, program.Pid(), title) != nullptr; });
        return Titled(m_windows, program.Pid(), title);
    }

    // Whether the program's window with the title went within the wait.
    bool WaitUntilGone(const DesktopProgram& program, const std::string& title)
    {
        m_windows = m_desktop.WaitForWindows(
            [&](const std::vector<ManagedWindow>& now) { return Titled(now, program.Pid(), title) == nullptr; });
        return Titled(m_windows, program.Pid(), title) == nullptr;
    }

    // Drags a dialog by the middle of its title bar to the right of its owner, as far as the
    // owner is wide, so that the owner's title bar and area show; the dialog where it went
    // (taken as a copy: it may lie in the list this reads again).
    ManagedWindow MoveAside(const DesktopProgram& program, const ManagedWindow& owner, ManagedWindow dialog)
    {
        const int titleX = (dialog.frame.left + dialog.frame.right) / 2;
        const int titleY = (dialog.frame.top + dialog.client.top) / 2;
        m_desktop.Drag(titleX, titleY, titleX + (owner.frame.right - owner.frame.left), titleY);
        m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) {
            const ManagedWindow* moved = Titled(now, program.Pid(), dialog.title);
            return moved && moved->frame.left >= owner.frame.right;
        });
        const ManagedWindow* moved = Titled(m_windows, program.Pid(), dialog.title);
        return moved ? *moved : dialog;
    }

    void SavePicture(const std::string& name) const
    {
        if (const char* folder = std::getenv("LUMENFEED_SCREENSHOTS")) {
            EXPECT_TRUE(m_desktop.SavePicture(std::string(folder) + "/" + name));
        }
    }

    // Waits until the screen has stopped changing, as a user looks before the next key (a list
    // a key opened takes the keyboard only once it shows), and saves it.
    void SaveSettledPicture(const std::string& name) const
    {
        const ScreenRect screen { 0, 0, m_desktop.ScreenWidth(), m_desktop.ScreenHeight() };
        std::vector<std::uint32_t> last;
        m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) {
            std::vector<std::uint32_t> now = m_desktop.Pixels(screen);
            const bool same = now == last;
            last = std::move(now);
            return same;
        });
        SavePicture(name);
    }

    DesktopSession m_desktop;
    TemporaryDeviceFolder m_device;
    TemporaryFolder m_install;
    std::vector<ManagedWindow> m_windows;
};

TEST_F(DesktopPlacementTest, ReaderShowsItsTitleBarSettingsLieOverItAndTodayOpensBesideIt)
{

    // "-t": the reader's window with only the Settings dialog over it; no database is opened.
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), { "-t" });
    std::vector<ManagedWindow> windows = m_desktop.WaitForWindows(
        [&](const std::vector<ManagedWindow>& now) { return OfProcess(now, reader.Pid()).size() == 2; });
    const std::vector<ManagedWindow> readers = OfProcess(windows, reader.Pid());
    ASSERT_EQ(readers.size(), 2u) << "the reader's window and its Settings dialog" << Listing(windows);
    for (const ManagedWindow& window : readers) {
        ExpectTitleBarOnScreen(window, m_desktop);
        ExpectProgramIcon(window);
    }
    EXPECT_EQ(readers[0].client, readers[1].client) << "the Settings dialog covers the reader's window" << Listing(readers);
    EXPECT_EQ(readers[0].client.right - readers[0].client.left, 240);
    EXPECT_EQ(readers[0].client.bottom - readers[0].client.top, 320);

    DesktopProgram today(m_desktop.Display(), ChildProgramPath("TodayScreen"), {});
    windows = m_desktop.WaitForWindows(
        [&](const std::vector<ManagedWindow>& now) { return OfProcess(now, today.Pid()).size() == 1; });
    const std::vector<ManagedWindow> todays = OfProcess(windows, today.Pid());
    ASSERT_EQ(todays.size(), 1u) << Listing(windows);
    EXPECT_EQ(todays[0].title, "Today");
    ExpectTitleBarOnScreen(todays[0], m_desktop);
    ExpectProgramIcon(todays[0]);
    for (const ManagedWindow& window : readers)
        EXPECT_FALSE(todays[0].frame.Intersects(window.frame)) << "the Today screen covers the reader" << Listing(windows);
    EXPECT_TRUE(reader.Running());
}

// The first start tells the user that it makes the database, in a message box over the reader
// that stays above it.
TEST_F(DesktopPlacementTest, MessageBoxIsCentredOverTheReaderAndStaysAboveItAfterAClickOnIt)
{
    TemporaryFolder install;
    ASSERT_EQ(::symlink((std::string(LUMENFEED_TEST_BIN_DIR) + "/images").c_str(), install.File("images").c_str()), 0);
    RegistryWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\Settings", u"InstallPath", install.Path16());

    // The Today screen takes the middle of the desktop first, so the reader opens off it and
    // a box centred on the desktop would not pass for one centred on the reader.
    DesktopProgram today(m_desktop.Display(), ChildProgramPath("TodayScreen"), {});
    m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) { return OfProcess(now, today.Pid()).size() == 1; });
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    auto titled = [&](const std::vector<ManagedWindow>& windows, const std::string& title) {
        std::vector<ManagedWindow> found;
        for (const ManagedWindow& window : OfProcess(windows, reader.Pid()))
            if (window.title == title)
                found.push_back(window);
        return found;
    };
    std::vector<ManagedWindow> windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) {
        return titled(now, "Lumenfeed").size() == 1 && titled(now, "First Time Use").size() == 1;
    });
    ASSERT_EQ(titled(windows, "Lumenfeed").size(), 1u) << Listing(windows);
    ASSERT_EQ(titled(windows, "First Time Use").size(), 1u) << Listing(windows);
    const ManagedWindow owner = titled(windows, "Lumenfeed")[0];
    const ManagedWindow box = titled(windows, "First Time Use")[0];
    ExpectTitleBarOnScreen(box, m_desktop);
    ExpectProgramIcon(box);
    EXPECT_GT(std::abs((owner.frame.left + owner.frame.right) / 2 - m_desktop.ScreenWidth() / 2), 100)
        << "the reader is off the middle" << Listing(windows);
    // Centred across the reader to within the frame's few pixels, and inside it from top to
    // bottom (Qt sets a box a little above the middle).
    const int ownerMiddle = (owner.frame.left + owner.frame.right) / 2;
    const int boxMiddle = (box.frame.left + box.frame.right) / 2;
    EXPECT_NEAR(boxMiddle, ownerMiddle, 4) << Listing(windows);
    EXPECT_GT(box.frame.top, owner.frame.top) << Listing(windows);
    EXPECT_LT(box.frame.bottom, owner.frame.bottom) << Listing(windows);

    // The box belongs to the reader: a click on the reader's title bar leaves it on top.
    ExpectOwnedDialog(box, owner);
    EXPECT_TRUE(ClickOwnerKeepsDialogAbove(owner, box)) << "stack (bottom first) " << ::testing::PrintToString(m_desktop.Stacking())
        << ", active " << m_desktop.ActiveWindow() << Listing(m_windows);
    SavePicture("reader-message-box-after-click.png");
}

// The reader's own dialogs belong to its window: the window manager keeps each above the
// reader and gives it the focus when the user clicks the reader, which they keep disabled.
TEST_F(DesktopPlacementTest, DialogsOfTheReaderBelongToItAndStayAboveItAfterAClickOnIt)
{
    PrepareReader();
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    const ManagedWindow* found = WaitForReader(reader);
    ASSERT_NE(found, nullptr) << Listing(m_windows);
    const ManagedWindow owner = *found;
    const HWND frame = FindWindow(kMainFrameClass, kMainWindowTitle);
    ASSERT_NE(frame, 0u);
    struct Case {
        UINT command;
        std::string caption;
    };
    for (const Case& dialogCase : { Case { ID_MENU_NETWORK, "Network Connection" }, Case { ID_MENU_SETTINGS, "Lumenfeed Settings" } }) {
        SCOPED_TRACE(dialogCase.caption);
        ASSERT_TRUE(PostMessage(frame, WM_COMMAND, dialogCase.command, 0));
        m_windows = m_desktop.WaitForWindows(
            [&](const std::vector<ManagedWindow>& now) { return Titled(now, reader.Pid(), dialogCase.caption) != nullptr; });
        const ManagedWindow* shown = Titled(m_windows, reader.Pid(), dialogCase.caption);
        ASSERT_NE(shown, nullptr) << "the dialog's window is titled with its caption" << Listing(m_windows);
        ManagedWindow dialog = *shown;
        ExpectOwnedDialog(dialog, owner);
        ExpectTitleBarOnScreen(dialog, m_desktop);
        ExpectProgramIcon(dialog);

        // The user drags the dialog aside and clicks the reader's title bar that shows again.
        dialog = MoveAside(reader, owner, dialog);
        ASSERT_GE(dialog.frame.left, owner.frame.right) << "the dialog was moved off the reader" << Listing(m_windows);
        EXPECT_TRUE(ClickOwnerKeepsDialogAbove(owner, dialog)) << "stack (bottom first) " << ::testing::PrintToString(m_desktop.Stacking())
            << ", active " << m_desktop.ActiveWindow() << Listing(m_windows);
        SavePicture("reader-" + std::to_string(dialogCase.command) + "-after-click.png");

        const HWND window = FindWindow(kDialogClass, FromUtf8(dialogCase.caption));
        ASSERT_NE(window, 0u) << "the dialog's window text is its caption";
        ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
        m_windows = m_desktop.WaitForWindows(
            [&](const std::vector<ManagedWindow>& now) { return Titled(now, reader.Pid(), dialogCase.caption) == nullptr; });
        ASSERT_EQ(Titled(m_windows, reader.Pid(), dialogCase.caption), nullptr) << Listing(m_windows);
    }
    EXPECT_TRUE(reader.Running());
}

// Right after a double click filled the headline list, Page Down moves the selection to the
// last row wholly shown, and Enter opens the row shown selected: its page is the one a double
// click on that row opens, and another than the first row's.
TEST_F(DesktopPlacementTest, PageDownThenEnterOpensTheRowShownSelected)
{
    PrepareReader();
    AddFeed(30);
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    const ManagedWindow* found = WaitForReader(reader);
    ASSERT_NE(found, nullptr) << Listing(m_windows);
    const ScreenRect client = found->client;
    const int x = LabelColumn(client);

    const std::optional<Band> feed = WaitForSelectedBand(client, [](const Band&) { return true; });
    ASSERT_TRUE(feed) << "the feed list shows its feed selected";
    m_desktop.DoubleClick(x, feed->Middle());
    // Headline rows have a second line, so the selected one is taller than the feed's.
    const std::optional<Band> first = WaitForSelectedBand(client, [&](const Band& band) { return band.Height() > feed->Height(); });
    ASSERT_TRUE(first) << "the headline list shows its first row selected";

    ASSERT_TRUE(m_desktop.PressKey(kKeyPageDown));
    const std::optional<Band> paged = WaitForSelectedBand(client, [&](const Band& band) { return band.top > first->top; });
    SavePicture("paging-page-down.png");
    ASSERT_TRUE(paged) << "Page Down moved the selection down the page from " << *first;
    ASSERT_TRUE(m_desktop.PressKey(kKeyReturn));
    const std::vector<std::uint32_t> opened = WaitForPage(client);
    SavePicture("paging-enter.png");
    ASSERT_FALSE(opened.empty()) << "Enter opened a page";

    // Back in the list the row is still selected there; a double click on it opens the same page.
    ASSERT_TRUE(m_desktop.PressKey(kKeyReturn));
    ASSERT_EQ(WaitForSelectedBand(client, [&](const Band& band) { return band == *paged; }), paged);
    m_desktop.DoubleClick(x, paged->Middle());
    EXPECT_EQ(WaitForPage(client), opened) << "Enter opened the row shown selected";

    ASSERT_TRUE(m_desktop.PressKey(kKeyReturn));
    ASSERT_EQ(WaitForSelectedBand(client, [&](const Band& band) { return band == *paged; }), paged);
    m_desktop.DoubleClick(x, first->Middle());
    const std::vector<std::uint32_t> firstPage = WaitForPage(client);
    ASSERT_FALSE(firstPage.empty());
    EXPECT_NE(firstPage, opened) << "the pictures tell the pages apart";
    EXPECT_TRUE(reader.Running());
}

// A click in the reader below its open dialog gives the desktop's focus to the reader, which the
// dialog keeps disabled: the keyboard goes on to the dialog, where Escape closes it.
TEST_F(DesktopPlacementTest, EscapeClosesTheNetworkDialogAfterAClickOnTheReaderBelowIt)
{
    const std::string caption = "Network Connection";
    PrepareReader();
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    const ManagedWindow* found = WaitForReader(reader);
    ASSERT_NE(found, nullptr) << Listing(m_windows);
    const ManagedWindow owner = *found;
    const HWND frame = FindWindow(kMainFrameClass, kMainWindowTitle);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(PostMessage(frame, WM_COMMAND, ID_MENU_NETWORK, 0));
    const ManagedWindow* shown = WaitForTitle(reader, caption);
    ASSERT_NE(shown, nullptr) << Listing(m_windows);
    const ManagedWindow dialog = MoveAside(reader, owner, *shown);
    ASSERT_GE(dialog.frame.left, owner.frame.right) << "the dialog was moved off the reader" << Listing(m_windows);

    m_desktop.Click((owner.client.left + owner.client.right) / 2, (owner.client.top + owner.client.bottom) / 2);
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return m_desktop.ActiveWindow() == dialog.id; });
    EXPECT_EQ(m_desktop.ActiveWindow(), dialog.id) << "the dialog has the focus again" << Listing(m_windows);
    SavePicture("reader-network-dialog-after-click-in-reader.png");
    ASSERT_TRUE(m_desktop.PressKey(kKeyEscape));
    EXPECT_TRUE(WaitUntilGone(reader, caption)) << "Escape closed the dialog" << Listing(m_windows);
    EXPECT_TRUE(reader.Running());
}

// The Feed Wizard's address page opens with the focus in its box, the "http://www." it shows
// selected: an address typed at once replaces it, and Enter downloads that feed.
TEST_F(DesktopPlacementTest, TypingIntoTheFeedWizardsUrlPageAtOnceFillsItsBox)
{
    HttpTestServer server;
    server.Serve("/harbour.xml",
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Harbour News</title>"
        "<link>http://harbour.example/</link><description>Tides</description><item><title>Ferry times change</title>"
        "<link>http://harbour.example/1</link><description>New timetable.</description></item></channel></rss>",
        200, "application/rss+xml");
    server.Start();
    PrepareReader();
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    ASSERT_NE(WaitForReader(reader), nullptr) << Listing(m_windows);
    const HWND frame = FindWindow(kMainFrameClass, kMainWindowTitle);
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(PostMessage(frame, WM_COMMAND, ID_MENU_FEED_WIZARD, 0));
    ASSERT_NE(WaitForTitle(reader, "Feed Wizard - Select Method"), nullptr) << Listing(m_windows);
    ASSERT_TRUE(m_desktop.PressKey(kKeyReturn));   // Next, with "Add a New Feed" chosen
    ASSERT_NE(WaitForTitle(reader, "FW - Enter Url (Step 2 of 3)"), nullptr) << Listing(m_windows);

    ASSERT_TRUE(m_desktop.Type(server.Url("/harbour.xml")));
    SavePicture("reader-url-page-typed.png");
    ASSERT_TRUE(m_desktop.PressKey(kKeyReturn));
    EXPECT_NE(WaitForTitle(reader, "FW - Feed Properties (Step 3 of 3)"), nullptr)
        << "the typed address was downloaded" << Listing(m_windows);
    EXPECT_TRUE(reader.Running());
}

// Dialogs worked by keys alone, pressed where the desktop's keyboard is. Settings opens with the
// keyboard in its grid: Down and Space open a group, a row's list (where Up and Enter choose)
// and tick a box; Enter is OK and keeps both. The
// wizard's first page is one tab stop, its checked option; Down moves the check with the focus
// and Enter goes on to the page of the option chosen.
TEST_F(DesktopPlacementTest, SettingsAndTheWizardAreWorkedByKeysAlone)
{
    PrepareReader();
    const std::u16string generalKey = u"SOFTWARE\\Orrinvale\\Lumenfeed\\General";
    RegistryWriteDword(HKEY_LOCAL_MACHINE, generalKey, u"AutoPurgeFD", 0);
    RegistryWriteDword(HKEY_LOCAL_MACHINE, generalKey, u"DateFormat", 1);
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    ASSERT_NE(WaitForReader(reader), nullptr) << Listing(m_windows);
    const HWND frame = FindWindow(kMainFrameClass, kMainWindowTitle);
    ASSERT_NE(frame, 0u);
    auto press = [&](std::initializer_list<std::uint32_t> keys) {
        for (std::uint32_t key : keys)
            ASSERT_TRUE(m_desktop.PressKey(key)) << key;
    };
    auto waitActive = [&](const std::string& title) {
        const ManagedWindow* shown = WaitForTitle(reader, title);
        if (!shown)
            return false;
        const std::uint32_t id = shown->id;
        m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return m_desktop.ActiveWindow() == id; });
        return m_desktop.ActiveWindow() == id;
    };

    ASSERT_TRUE(PostMessage(frame, WM_COMMAND, ID_MENU_SETTINGS, 0));
    ASSERT_TRUE(waitActive("Lumenfeed Settings")) << Listing(m_windows);
    // General, RSS/View Modes (opened), Date Format (its list opened, the entry above chosen),
    // Remove old data (ticked).
    press({ kKeyDown, kKeyDown, kKeySpace, kKeyDown, kKeySpace });
    SaveSettledPicture("keys-settings-list-open.png");
    press({ kKeyUp, kKeyReturn });
    EXPECT_NE(WaitForTitle(reader, "Lumenfeed Settings"), nullptr) << "Enter in the open list stayed there";
    press({ kKeyDown, kKeySpace });
    SaveSettledPicture("keys-settings-ticked.png");
    press({ kKeyReturn });
    EXPECT_TRUE(WaitUntilGone(reader, "Lumenfeed Settings")) << "Enter closed Settings" << Listing(m_windows);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, generalKey, u"AutoPurgeFD"), DWORD(1)) << "OK kept the tick";
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, generalKey, u"DateFormat"), DWORD(0)) << "OK kept the choice";

    ASSERT_TRUE(PostMessage(frame, WM_COMMAND, ID_MENU_FEED_WIZARD, 0));
    ASSERT_TRUE(waitActive("Feed Wizard - Select Method")) << Listing(m_windows);
    // Tab stays on the one group; three steps down is "Import Subscription from File".
    press({ kKeyTab, kKeyDown, kKeyDown, kKeyDown, kKeyShiftTab });
    SaveSettledPicture("keys-wizard-method.png");
    press({ kKeyReturn });
    EXPECT_NE(WaitForTitle(reader, "FW - Add Subscription (Step 2 of 3)"), nullptr)
        << "Enter went on with the option the arrows chose" << Listing(m_windows);
    press({ kKeyEscape });
    EXPECT_TRUE(WaitUntilGone(reader, "FW - Add Subscription (Step 2 of 3)")) << Listing(m_windows);
    EXPECT_TRUE(reader.Running());
}

// The main menu is reached without a click: F10 (or Alt alone) gives the keyboard to the command
// bar, whose first button is the menu; Down in the menu and Enter open a dialog, which Escape closes.
TEST_F(DesktopPlacementTest, TheMainMenuOpensDialogsFromTheKeyboard)
{
    PrepareReader();
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    ASSERT_NE(WaitForReader(reader), nullptr) << Listing(m_windows);
    auto press = [&](std::initializer_list<std::uint32_t> keys) {
        for (std::uint32_t key : keys)
            ASSERT_TRUE(m_desktop.PressKey(key)) << key;
    };
    // The menu's entries down to the one wanted: Update All Feeds, Download Audio Data, RSS
    // Database..., Feed Wizard..., RSS Mapping..., Lumenfeed Settings..., Network Connection...
    struct Walk {
        std::uint32_t menuKey;
        int downs;
        const char* caption;
    };
    for (const Walk& walk : { Walk { kKeyF10, 7, "Network Connection" }, Walk { kKeyAlt, 5, "RSS Mapping" } }) {
        press({ walk.menuKey, kKeyReturn });
        for (int step = 0; step < walk.downs; ++step)
            press({ kKeyDown });
        press({ kKeyReturn });
        const ManagedWindow* dialog = WaitForTitle(reader, walk.caption);
        ASSERT_NE(dialog, nullptr) << walk.caption << Listing(m_windows);
        const std::uint32_t id = dialog->id;
        m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return m_desktop.ActiveWindow() == id; });
        SaveSettledPicture(std::string("keys-menu-") + walk.caption + ".png");
        press({ kKeyEscape });
        EXPECT_TRUE(WaitUntilGone(reader, walk.caption)) << Listing(m_windows);
    }
    EXPECT_TRUE(reader.Running());
}

// A second start of the reader brings back its window that the user minimised, on top.
TEST_F(DesktopPlacementTest, SecondStartRestoresAMinimisedReader)
{
    PrepareReader();
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    const ManagedWindow* found = WaitForReader(reader);
    ASSERT_NE(found, nullptr) << Listing(m_windows);
    const std::uint32_t window = found->id;
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return MinimisedNow(window); });
    ASSERT_TRUE(m_desktop.Iconic(window));

    DesktopProgram second(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) {
        return !m_desktop.Iconic(window) && Titled(now, reader.Pid(), "Lumenfeed") && m_desktop.ActiveWindow() == window;
    });
    EXPECT_FALSE(m_desktop.Iconic(window)) << Listing(m_windows);
    ASSERT_NE(Titled(m_windows, reader.Pid(), "Lumenfeed"), nullptr) << Listing(m_windows);
    EXPECT_EQ(m_desktop.ActiveWindow(), window);
    EXPECT_EQ(m_desktop.Stacking().back(), window) << "the restored reader is on top";
    EXPECT_TRUE(reader.Running());
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return !second.Running(); });
    EXPECT_FALSE(second.Running()) << "the second start ended after handing over";
    EXPECT_EQ(OfProcess(m_windows, second.Pid()).size(), 0u) << Listing(m_windows);
}

// Openbox keeps a minimise button on dialogs; it minimises the reader with its Settings, and a
// second start brings both back with Settings above the reader. Where the focus lands is left
// to the window manager here: openbox may refuse the dialog's activation as focus stealing
// when the reader it has just restored took the focus.
TEST_F(DesktopPlacementTest, SecondStartRestoresAReaderMinimisedFromItsDialog)
{
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), { "-t" });
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) {
        return Titled(now, reader.Pid(), "Lumenfeed") && Titled(now, reader.Pid(), "Lumenfeed Settings");
    });
    ASSERT_NE(Titled(m_windows, reader.Pid(), "Lumenfeed"), nullptr) << Listing(m_windows);
    ASSERT_NE(Titled(m_windows, reader.Pid(), "Lumenfeed Settings"), nullptr) << Listing(m_windows);
    const std::uint32_t owner = Titled(m_windows, reader.Pid(), "Lumenfeed")->id;
    const std::uint32_t dialog = Titled(m_windows, reader.Pid(), "Lumenfeed Settings")->id;
    m_windows = m_desktop.WaitForWindows(
        [&](const std::vector<ManagedWindow>&) { return MinimisedNow(dialog) && m_desktop.Iconic(owner); });
    ASSERT_TRUE(m_desktop.Iconic(dialog));
    EXPECT_TRUE(m_desktop.Iconic(owner)) << "the reader goes with its dialog";

    DesktopProgram second(m_desktop.Display(), ChildProgramPath("Lumenfeed"), {});
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) {
        return !m_desktop.Iconic(owner) && !m_desktop.Iconic(dialog) && OfProcess(now, reader.Pid()).size() == 2;
    });
    EXPECT_FALSE(m_desktop.Iconic(owner));
    EXPECT_FALSE(m_desktop.Iconic(dialog));
    EXPECT_EQ(OfProcess(m_windows, reader.Pid()).size(), 2u) << Listing(m_windows);
    const std::vector<std::uint32_t> stacking = m_desktop.Stacking();
    EXPECT_GT(StackPosition(stacking, dialog), StackPosition(stacking, owner));
    EXPECT_TRUE(reader.Running());
}

// A second Today screen start brings the first back and ends: one Today window, one plug-in.
TEST_F(DesktopPlacementTest, TwoTodayScreenStartsLeaveOneTodayWindow)
{
    DesktopProgram today(m_desktop.Display(), ChildProgramPath("TodayScreen"), {});
    m_windows = m_desktop.WaitForWindows(
        [&](const std::vector<ManagedWindow>& now) { return Titled(now, today.Pid(), "Today") != nullptr; });
    ASSERT_NE(Titled(m_windows, today.Pid(), "Today"), nullptr) << Listing(m_windows);
    const std::uint32_t window = Titled(m_windows, today.Pid(), "Today")->id;
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>&) { return MinimisedNow(window); });
    ASSERT_TRUE(m_desktop.Iconic(window));

    DesktopProgram second(m_desktop.Display(), ChildProgramPath("TodayScreen"), {});
    m_windows = m_desktop.WaitForWindows([&](const std::vector<ManagedWindow>& now) {
        return !second.Running() && !m_desktop.Iconic(window) && Titled(now, today.Pid(), "Today");
    });
    EXPECT_FALSE(second.Running()) << "the second start ended after handing over";
    EXPECT_FALSE(m_desktop.Iconic(window));
    int todays = 0;
    for (const ManagedWindow& shown : m_windows)
        todays += shown.title == "Today" ? 1 : 0;
    EXPECT_EQ(todays, 1) << Listing(m_windows);
    EXPECT_EQ(m_desktop.ActiveWindow(), window);
    EXPECT_TRUE(today.Running());
}

} // namespace
