// A program that ends while something waits, for the tests of how a program ends. Argument:
//   termination   installs a termination handler and opens a modal dialog ("dialog open");
//                 a termination signal cancels it ("dialog ended N"), the handler runs
//                 ("terminated") and the program ends with 0 from its message loop.
//   timer-dialogs the same, but a timer's handler opens two dialogs one after the other
//                 (as a first start asks its questions): each is cancelled ("dialog open",
//                 "dialog ended N" twice) before the handler runs.
//   quit-at-start its window is closed while it starts, before its message loop runs: the
//                 loop returns the quit's code (7) at once ("loop ended 7").
//   left-request  a worker sends to a window of the window thread, which never serves it:
//                 the program ends meanwhile ("exiting"), and the worker's send returns
//                 unanswered ("returned 0"). After the window layer has stopped, whatever it
//                 left in its queue is served: a message handled then, after its sender
//                 returned, says "ran after its caller returned". Last comes "served".

#include "platform/ui/Dialogs.h"
#include "platform/ui/Windows.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_outputMutex;

void Print(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    std::cout << line << std::endl;
}

int RunTermination()
{
    EnsureApplication();
    SetTerminationHandler([] {
        Print("terminated");
        PostQuitMessage(0);
    });
    CDialog dialog(DialogTemplate { u"Question", 0, 0, 100, 60, 0, {} }, 0);
    SetModalDialogHook([](HWND) { Print("dialog open"); });
    const int result = dialog.DoModal();
    SetModalDialogHook(nullptr);
    Print("dialog ended " + std::to_string(result));
    return RunMessageLoop();
}

LRESULT TimerDialogsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_TIMER)
        return DefWindowProc(window, message, wParam, lParam);
    KillTimer(window, UINT(wParam));
    for (const char16_t* caption : { u"First question", u"Second question" }) {
        CDialog dialog(DialogTemplate { caption, 0, 0, 100, 60, 0, {} }, 0);
        Print("dialog ended " + std::to_string(dialog.DoModal()));
    }
    return 0;
}

int RunTimerDialogs()
{
    EnsureApplication();
    SetTerminationHandler([] {
        Print("terminated");
        PostQuitMessage(0);
    });
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = TimerDialogsProcedure;
    windowClass.lpszClassName = u"ProcessEndTimerClass";
    RegisterClass(windowClass);
    const HWND window = CreateWindowEx(0, u"ProcessEndTimerClass", u"Timer", 0, 0, 0, 50, 50, 0, 0);
    SetModalDialogHook([](HWND) { Print("dialog open"); });
    SetTimer(window, 1, 10);
    return RunMessageLoop();
}

int RunQuitAtStart()
{
    EnsureApplication();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_DESTROY)
            PostQuitMessage(7);
        return DefWindowProc(window, message, wParam, lParam);
    };
    windowClass.lpszClassName = u"ProcessEndQuitAtStartClass";
    RegisterClass(windowClass);
    const HWND window = CreateWindowEx(0, u"ProcessEndQuitAtStartClass", u"Starting", 0, 0, 0, 50, 50, 0, 0);
    DestroyWindow(window);
    // Start-up work that pumps (a message box, a wait serving sends) takes the quit first.
    PumpMessages();
    const int code = RunMessageLoop();
    Print("loop ended " + std::to_string(code));
    return 0;
}

std::atomic<bool> g_callerReturned { false };
std::atomic<pid_t> g_workerThread { 0 };

// The state letter of a thread of this process (field 3 of its stat).
char ThreadState(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs after the window layer's own exit handler, as it was registered before the layer.
void ServeWhatWasLeft()
{
    WaitFor([] { return g_callerReturned.load(); });
    PumpMessages();
    Print("served");
}

LRESULT LeftProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_USER + 1)
        return DefWindowProc(window, message, wParam, lParam);
    if (g_callerReturned)
        Print("ran after its caller returned");
    return 1;
}

int RunLeftRequest()
{
    // A first look for a window makes the layer's window table, which then outlives the exit
    // handlers registered after it: a message left in the queue would still find its window.
    FindWindow(u"ProcessEndClass", u"Left");
    std::atexit(ServeWhatWasLeft);
    EnsureApplication();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = LeftProcedure;
    windowClass.lpszClassName = u"ProcessEndClass";
    RegisterClass(windowClass);
    const HWND window = CreateWindowEx(0, u"ProcessEndClass", u"Left", 0, 0, 0, 50, 50, 0, 0);
    std::thread worker([window] {
        g_workerThread = pid_t(::syscall(SYS_gettid));
        const LRESULT answer = SendMessage(window, WM_USER + 1, 0, 0);
        g_callerReturned = true;
        Print("returned " + std::to_string(answer));
    });
    worker.detach();
    // The worker sleeps in its wait once its message is queued.
    if (!WaitFor([] { return g_workerThread != 0 && ThreadState(g_workerThread) == 'S'; }))
        return 3;
    Print("exiting");
    std::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "termination")
        return RunTermination();
    if (mode == "timer-dialogs")
        return RunTimerDialogs();
    if (mode == "quit-at-start")
        return RunQuitAtStart();
    if (mode == "left-request")
        return RunLeftRequest();
    return 2;
}
