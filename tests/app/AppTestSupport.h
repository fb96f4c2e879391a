#pragma once
// The frame of the reader program's tests: a device folder and an install folder of their
// own (with the install folder's pictures and starter list), the settings the start-up reads,
// message boxes, menus and the program's dialogs answered by scripted responders, and the
// program started in this process and pumped until its start-up timer has run.

#include "app/AppGlobals.h"
#include "app/LumenfeedApp.h"
#include "app/LumenfeedView.h"
#include "app/MainFrame.h"
#include "app/ProgramDialogs.h"
#include "app/panes/DownloadPane.h"
#include "app/panes/FeedListPane.h"
#include "app/panes/ItemPane.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Windows.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Copies what the program reads from its install folder at start.
inline void CopyInstallFiles(const std::string& installFolder)
{
    namespace fs = std::filesystem;
    const fs::path bin = LUMENFEED_TEST_BIN_DIR;
    for (const char* folder : { "images", "help" })
        fs::copy(bin / folder, fs::path(installFolder) / folder, fs::copy_options::recursive);
    fs::copy_file(bin / "demoList.txt", fs::path(installFolder) / "demoList.txt");
}

struct RecordedDialog {
    ProgramDialog dialog;
    DWORD subject = 0;
    std::u16string text;
    int settingsOnlyMode = 0;
    // The D-pad keys were registered while the dialog ran.
    BOOL dpadRegistered = FALSE;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        EndModalDialogsOnFatalFailure();
        CopyInstallFiles(m_install.Path());
        m_settings.Open(u"Orrinvale", u"Lumenfeed");
        m_settings.SetString(u"Settings", u"InstallPath", m_install.Path16());
        // Storage warnings off unless a test asks for them.
        m_settings.SetInt(u"Warning", u"LowRAM", 0);
        m_settings.SetInt(u"Warning", u"LowDisk", 0);
        m_settings.SetInt(u"Warning", u"MaxDatabase", 0);
        m_settings.SetInt(u"Warning", u"AudioCache", 0);
        m_settings.SetInt(u"Settings", u"UseCM", 0);
        SetMessageBoxResponder(&m_boxes);
        SetMenuResponder(&m_menus);
        SetProgramDialogRunner([this](ProgramDialogRequest& request) {
            m_dialogs.push_back(RecordedDialog { request.dialog, request.subject, request.text, SettingsOnlyMode, DPadKeysRegistered });
            return m_dialogAnswer;
        });
    }

    void TearDown() override
    {
        Stop();
        SetProgramDialogRunner(nullptr);
        SetMenuResponder(nullptr);
        SetMessageBoxResponder(nullptr);
    }

    // Starts the program in this process and waits for its start-up sequence.
    void Start(const std::vector<std::u16string>& arguments = {})
    {
        m_app = std::make_unique<CLumenfeedApp>();
        ASSERT_FALSE(m_app->HandOverToRunningInstance());
        ASSERT_TRUE(m_app->InitInstance(arguments));
        ASSERT_TRUE(PumpMessagesUntil([] { return TheMainView && TheMainView->m_downloadPane; }, kEventWaitMilliseconds));
    }

    void Stop()
    {
        if (!m_app)
            return;
        m_app->ExitInstance();
        m_app.reset();
        PumpMessages();
    }

    // Stops the program and starts it again; the boxes of the first run are left behind.
    void Restart()
    {
        Stop();
        m_boxesSeen = m_boxes.Boxes().size();
        Start();
    }

    std::u16string InstallFile(const std::string& name) const { return m_install.File16(name); }
    std::u16string DatabasePath() const { return m_install.File16("rss.rsdb"); }

    std::vector<std::u16string> BoxTexts() const
    {
        std::vector<std::u16string> texts;
        const auto boxes = m_boxes.Boxes();
        for (std::size_t index = m_boxesSeen; index < boxes.size(); ++index)
            texts.push_back(boxes[index].caption + u": " + boxes[index].text);
        return texts;
    }

    CFeedListPane& FeedList() { return *TheMainView->m_feedListPane; }
    CDownloadPane& Downloads() { return *TheMainView->m_downloadPane; }

    std::vector<std::u16string> FeedRowLabels()
    {
        std::vector<std::u16string> labels;
        for (CPropertyItem* row = FeedList().m_tree.GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling())
            labels.push_back(row->GetLabel());
        return labels;
    }

    TemporaryDeviceFolder m_device;
    TemporaryFolder m_install;
    CSettingsStore m_settings;
    ScriptedResponder m_boxes;
    // Boxes before this index belong to an earlier start.
    std::size_t m_boxesSeen = 0;
    ScriptedMenuResponder m_menus;
    std::vector<RecordedDialog> m_dialogs;
    int m_dialogAnswer = kDialogCancelled;
    std::unique_ptr<CLumenfeedApp> m_app;
};
