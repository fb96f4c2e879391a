#pragma once
// CLumenfeedApp: the reader program's application object: the single-instance test, the
// start-up sequence that reads the settings and makes the frame and the view, and the exit.
// CLumenfeedCommandLineInfo reads the one switch the program knows, "-t" (Settings only).

#include "platform/core/Types.h"
#include "platform/ui/StartHandOver.h"

#include <memory>
#include <string>
#include <vector>

class CHeadlineModel;
class CMainFrame;

// Serialises the single-instance test of starts made at the same moment. The first start holds
// it only until its frame exists (the kernel frees it if that start dies), so a generous wait
// costs nothing and keeps a slow first start from ending up with two readers.
inline constexpr char16_t kStartMutexName[] = u"LumenfeedStartMutex";
inline constexpr DWORD kStartMutexWaitMs = 60000;

class CLumenfeedCommandLineInfo final {
public:
    BOOL m_settingsOnly = FALSE;
    BOOL m_acceptSwitches = TRUE;

    void ParseParam(std::u16string_view param, BOOL isSwitch, BOOL isLast);
    // Every argument after the program name: "-x" and "/x" are switches, the rest plain.
    void ParseCommandLine(const std::vector<std::u16string>& arguments);
};

class CLumenfeedApp final {
public:
    CLumenfeedApp();
    ~CLumenfeedApp();
    CLumenfeedApp(const CLumenfeedApp&) = delete;
    CLumenfeedApp& operator=(const CLumenfeedApp&) = delete;

    // The single-instance test. TRUE when a running instance took this start over: this
    // process must end at once with exit code 0, having read and written nothing.
    BOOL HandOverToRunningInstance();
    BOOL InitInstance(const std::vector<std::u16string>& arguments);
    int ExitInstance();

private:
    void ReadStartupSettings();
    void ReleaseModel();

    // The process objects; g_pHeadlineModel and TheMainFrame point at them. The frame (with
    // the view, the panes and a run's worker) is declared last, so it goes before the model.
    std::unique_ptr<CHeadlineModel> m_headlineModel;
    std::unique_ptr<CMainFrame> m_mainFrame;
    CStartHandOver m_start { kStartMutexName, kStartMutexWaitMs };
};

// The whole program: the test, the start-up, the message loop and the exit; its exit code.
int RunLumenfeed(const std::vector<std::u16string>& arguments);
