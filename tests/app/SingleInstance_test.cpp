// Second starts of the reader, as real processes of the built program: a start while the
// program runs hands over and ends at once; a window of another kind titled "Lumenfeed" is
// not taken for the program; two starts at the same moment end with one instance.

#include "tests/app/AppTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>

extern char** environ;

namespace {

// A start of the built program; killed and reaped at the latest when the object goes.
class ProgramStart final {
public:
    ProgramStart()
    {
        std::string program = std::string(LUMENFEED_TEST_BIN_DIR) + "/Lumenfeed";
        char* argv[] = { program.data(), nullptr };
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            m_pid = -1;
    }
    ~ProgramStart()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    // Checks once without waiting.
    bool Exited()
    {
        if (m_pid <= 0 || m_exited)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_exited = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // Serves this process's windows meanwhile, so a hand-over to them is answered.
    bool WaitForExit(int milliseconds = kEventWaitMilliseconds)
    {
        return PumpMessagesUntil([this] { return Exited(); }, milliseconds);
    }
    int ExitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

class SingleInstanceTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_settings.SetInt(u"Settings", u"FirstTime", 0);
    }

    // The frame of a program running in another process.
    static HWND OtherFrame()
    {
        HWND frame = FindWindow(kMainFrameClass, kMainWindowTitle);
        return TheMainFrame && frame == TheMainFrame->m_hWnd ? 0 : frame;
    }
};

TEST_F(SingleInstanceTest, SecondStartHandsOverAndEndsHavingChangedNothing)
{
    Start();
    // A start that went on would make this folder.
    m_settings.SetString(u"Audio", u"Folder", InstallFile("secondAudio"));
    ProgramStart second;
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_THAT(m_dialogs, ::testing::IsEmpty());
    EXPECT_FALSE(DirectoryExists(InstallFile("secondAudio")));
    EXPECT_EQ(m_settings.GetInt(u"General", u"StartMode", -1), 0);
    EXPECT_NE(TheMainFrame, nullptr);
}

TEST_F(SingleInstanceTest, SecondStartAskedByTheTodayItemOpensTheSettings)
{
    Start();
    m_settings.SetInt(u"General", u"StartMode", 1);
    ProgramStart second;
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].dialog, ProgramDialog::Settings);
    EXPECT_EQ(m_dialogs[0].settingsOnlyMode, 1);
    EXPECT_EQ(SettingsOnlyMode, 0);
    EXPECT_EQ(m_settings.GetInt(u"General", u"StartMode", -1), 0);
}

// While a modal dialog of the running program is open, a second start only raises it: a
// second Settings dialog on top could end the settings-only state of the first.
TEST_F(SingleInstanceTest, HandOverDuringAModalDialogOnlyAnswers)
{
    Start();
    m_settings.SetInt(u"General", u"StartMode", 1);
    LRESULT answer = 0;
    CDialog dialog(DialogTemplate { u"Busy", 0, 0, 100, 60, 0, {} }, TheMainFrame->m_hWnd);
    SetModalDialogHook([&](HWND window) {
        answer = TheMainFrame->SendMessage(WM_USER_ACTIVATE_INSTANCE);
        ::PostMessage(window, WM_CLOSE, 0, 0);
    });
    dialog.DoModal();
    SetModalDialogHook(nullptr);
    EXPECT_EQ(answer, 1);
    EXPECT_THAT(m_dialogs, ::testing::IsEmpty());
    EXPECT_EQ(m_settings.GetInt(u"General", u"StartMode", -1), 0);
}

TEST_F(SingleInstanceTest, WindowOfAnotherKindTitledLumenfeedIsNotTheProgram)
{
    WNDCLASS other;
    other.lpfnWndProc = DefWindowProc;
    other.lpszClassName = u"SomeOtherProgram";
    RegisterClass(other);
    HWND impostor = CreateWindowEx(0, u"SomeOtherProgram", kMainWindowTitle, 0, 0, 0, 50, 50, 0, 0);
    ASSERT_NE(impostor, 0u);
    ProgramStart start;
    ASSERT_TRUE(PumpMessagesUntil([&] { return OtherFrame() != 0 || start.Exited(); }, kEventWaitMilliseconds));
    ASSERT_NE(OtherFrame(), 0u) << "the start ended instead of running";
    SendMessage(OtherFrame(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(start.WaitForExit());
    EXPECT_EQ(start.ExitCode(), 0);
    DestroyWindow(impostor);
}

TEST_F(SingleInstanceTest, TwoStartsAtOnceEndWithOneInstance)
{
    ProgramStart first;
    ProgramStart second;
    ASSERT_TRUE(PumpMessagesUntil([&] { return first.Exited() || second.Exited(); }, kEventWaitMilliseconds));
    ProgramStart& ended = first.Exited() ? first : second;
    ProgramStart& running = first.Exited() ? second : first;
    EXPECT_EQ(ended.ExitCode(), 0);
    ASSERT_TRUE(PumpMessagesUntil([] { return OtherFrame() != 0; }, kEventWaitMilliseconds));
    EXPECT_FALSE(running.Exited());
    SendMessage(OtherFrame(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(running.WaitForExit());
    EXPECT_EQ(running.ExitCode(), 0);
}

} // namespace
