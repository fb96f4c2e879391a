// The reader and the Today screen on a real X desktop with a window manager (Xvfb and openbox,
// started by the test on a free display): the reader's window opens with its title bar on the
// screen, its full-screen Settings dialog lies exactly over it, a message box is centred over
// it, and the Today screen, a second program, opens beside the reader instead of over it. The off-screen platform cannot show any
// of this: there is no window manager there.

#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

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

// A desktop of the test's own and a device folder that the programs started on it share.
class DesktopPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (m_desktop.ProgramsMissing())
            GTEST_SKIP() << m_desktop.Problem();
        ASSERT_TRUE(m_desktop.Available()) << m_desktop.Problem();
    }

    DesktopSession m_desktop;
    TemporaryDeviceFolder m_device;
};

TEST_F(DesktopPlacementTest, ReaderShowsItsTitleBarSettingsLieOverItAndTodayOpensBesideIt)
{

    // "-t": the reader's window with only the Settings dialog over it; no database is opened.
    DesktopProgram reader(m_desktop.Display(), ChildProgramPath("Lumenfeed"), { "-t" });
    std::vector<ManagedWindow> windows = m_desktop.WaitForWindows(
        [&](const std::vector<ManagedWindow>& now) { return OfProcess(now, reader.Pid()).size() == 2; });
    const std::vector<ManagedWindow> readers = OfProcess(windows, reader.Pid());
    ASSERT_EQ(readers.size(), 2u) << "the reader's window and its Settings dialog" << Listing(windows);
    for (const ManagedWindow& window : readers)
        ExpectTitleBarOnScreen(window, m_desktop);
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
    for (const ManagedWindow& window : readers)
        EXPECT_FALSE(todays[0].frame.Intersects(window.frame)) << "the Today screen covers the reader" << Listing(windows);
    EXPECT_TRUE(reader.Running());
}

// The first start tells the user that it makes the database, in a message box over the reader.
TEST_F(DesktopPlacementTest, MessageBoxIsCentredOverTheReader)
{
    TemporaryFolder install;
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
    EXPECT_GT(std::abs((owner.frame.left + owner.frame.right) / 2 - m_desktop.ScreenWidth() / 2), 100)
        << "the reader is off the middle" << Listing(windows);
    // Centred across the reader to within the frame's few pixels, and inside it from top to
    // bottom (Qt sets a box a little above the middle).
    const int ownerMiddle = (owner.frame.left + owner.frame.right) / 2;
    const int boxMiddle = (box.frame.left + box.frame.right) / 2;
    EXPECT_NEAR(boxMiddle, ownerMiddle, 4) << Listing(windows);
    EXPECT_GT(box.frame.top, owner.frame.top) << Listing(windows);
    EXPECT_LT(box.frame.bottom, owner.frame.bottom) << Listing(windows);
}

} // namespace
