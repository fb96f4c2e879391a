#pragma once
// What the window-layer tests share: a Qt application under the off-screen platform, a
// device folder of their own, and a window class that records every message it gets.

#include "platform/core/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Windows.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The texts of a menu's entries as a scripted menu saw them, "-" for a separator.
inline std::vector<std::u16string> MenuTexts(const std::vector<MenuEntry>& entries)
{
    std::vector<std::u16string> texts;
    for (const MenuEntry& entry : entries)
        texts.push_back(entry.separator ? u"-" : entry.text);
    return texts;
}

struct RecordedMessage {
    HWND window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::thread::id thread;
};

// A window class whose procedure records the messages a test cares about and answers
// through per-message handlers.
class RecordingWindows final {
public:
    explicit RecordingWindows(const std::u16string& className, UINT classStyle = 0) : m_className(className)
    {
        Current() = this;
        WNDCLASS windowClass;
        windowClass.style = classStyle;
        windowClass.lpfnWndProc = &RecordingWindows::Procedure;
        windowClass.lpszClassName = className;
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClass(windowClass);
    }
    ~RecordingWindows()
    {
        UnregisterClass(m_className);
        Current() = nullptr;
    }

    HWND Create(DWORD style = WS_VISIBLE, HWND parent = 0, int width = 200, int height = 150, UINT id = 0)
    {
        return CreateWindowEx(0, m_className, u"Recording", style, 0, 0, width, height, parent, id);
    }

    // The handler's result is the message's reply.
    void On(UINT message, std::function<LRESULT(HWND, WPARAM, LPARAM)> handler) { m_handlers[message] = std::move(handler); }

    std::vector<RecordedMessage> Messages(UINT message) const
    {
        std::vector<RecordedMessage> found;
        for (const auto& recorded : m_messages)
            if (recorded.message == message)
                found.push_back(recorded);
        return found;
    }
    // Mouse messages in the order they came.
    std::vector<UINT> MouseSequence() const
    {
        std::vector<UINT> sequence;
        for (const auto& recorded : m_messages)
            if (recorded.message >= WM_LBUTTONDOWN && recorded.message <= WM_LBUTTONDBLCLK)
                sequence.push_back(recorded.message);
        return sequence;
    }
    void Clear() { m_messages.clear(); }

private:
    static RecordingWindows*& Current()
    {
        static RecordingWindows* current = nullptr;
        return current;
    }
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        RecordingWindows* self = Current();
        if (!self)
            return DefWindowProc(window, message, wParam, lParam);
        self->m_messages.push_back(RecordedMessage { window, message, wParam, lParam, std::this_thread::get_id() });
        auto handler = self->m_handlers.find(message);
        if (handler != self->m_handlers.end())
            return handler->second(window, wParam, lParam);
        return DefWindowProc(window, message, wParam, lParam);
    }

    std::u16string m_className;
    std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> m_handlers;
    std::vector<RecordedMessage> m_messages;
};

// Ends every modal dialog running now, innermost first, as its Cancel would but without
// asking it: nobody is left to answer it.
inline void EndRunningModalDialogs()
{
    std::vector<HWND> running = RunningModalDialogs();
    for (auto dialog = running.rbegin(); dialog != running.rend(); ++dialog)
        if (auto* ended = dynamic_cast<CDialog*>(CWnd::FromHandle(*dialog)))
            ended->EndDialog(kDialogCancelled);
}

// A failed ASSERT in a modal dialog's hook returns from the hook only, and the dialog would
// wait for a user until the run's time-out. From the first fatal failure of a test on the
// window thread, the dialogs running then are ended, so the test goes on to its end at once.
class ModalDialogsEndOnFatalFailure final : public ::testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.fatally_failed() && IsUserInterfaceThread())
            EndRunningModalDialogs();
    }
};

// Installs the listener above once in the process.
inline void EndModalDialogsOnFatalFailure()
{
    static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ModalDialogsEndOnFatalFailure);
        return true;
    }();
    (void)installed;
}

// Runs a test's script on a dialog from the modal-dialog hook. An exception the script lets out
// fails the test and ends the dialogs running, rather than unwinding through their loops.
inline void RunDialogScript(HWND dialog, const std::function<void(HWND)>& script)
{
    try {
        script(dialog);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the dialog's script threw: " << error.what();
        EndRunningModalDialogs();
    } catch (...) {
        ADD_FAILURE() << "the dialog's script threw";
        EndRunningModalDialogs();
    }
}

// Every window test: its own device folder, the off-screen Qt application, a test clock, and
// modal dialogs that a failed assertion ends.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        EndModalDialogsOnFatalFailure();
    }

    TemporaryDeviceFolder m_device;
    TestClock m_clock { 1'700'000'000'000, 1000 };
    ScopedClock m_scopedClock { m_clock };
};
