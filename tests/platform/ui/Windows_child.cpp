// A second process with one top-level window, for the cross-process window tests.
// Argument: the window title. It prints "ready HWND" once the window exists, then takes
// commands on standard input, one per line:
//   send HWND MESSAGE WPARAM   -> sends to a window of another process, prints the reply
//   exit                       -> closes its window and ends
// Its window answers WM_USER+40 with wParam * 2, prints "posted N" for a posted WM_USER+41,
// answers WM_USER+42 by sending WM_USER+43 to the window wParam (in the test process) and
// replying with that answer + 1, takes a second over WM_USER+44, and prints "activated" when
// it is brought to the front.

#include "platform/ui/Windows.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_outputMutex;

void Print(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    std::cout << line << std::endl;
}

LRESULT ChildProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_USER + 40:
        return LRESULT(wParam * 2);
    case WM_USER + 41:
        Print("posted " + std::to_string(wParam));
        return 0;
    case WM_USER + 42:
        return SendMessage(HWND(wParam), WM_USER + 43, 0, 0) + 1;
    case WM_USER + 44:
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return 44;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            Print("activated");
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void ReadCommands(HWND window)
{
    std::string command;
    while (std::cin >> command) {
        if (command == "send") {
            unsigned long target = 0;
            unsigned long message = 0;
            unsigned long wParam = 0;
            std::cin >> target >> message >> wParam;
            Print("reply " + std::to_string(SendMessage(HWND(target), UINT(message), wParam, 0)));
        } else if (command == "exit") {
            break;
        }
    }
    PostMessage(window, WM_CLOSE, 0, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    EnsureApplication();
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = ChildProcedure;
    windowClass.lpszClassName = u"CrossProcessChildClass";
    RegisterClass(windowClass);
    std::string title = argv[1];
    HWND window = CreateWindowEx(0, u"CrossProcessChildClass", std::u16string(title.begin(), title.end()), 0, 0, 0,
        100, 100, 0, 0);
    if (!window)
        return 3;
    Print("ready " + std::to_string(window));
    std::thread reader(ReadCommands, window);
    int code = RunMessageLoop();
    reader.join();
    return code;
}
