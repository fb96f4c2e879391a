#pragma once
// What the reader's dialog tests share: an install folder of their own (with its help
// folder), the settings store, a real database file behind the process's headline model,
// the fonts, a scripted message-box responder, and modal runs driven by a script.

#include "app/AppGlobals.h"
#include "controls/ScreenMetrics.h"
#include "engine/database/FeedDatabase.h"
#include "engine/model/HeadlineModel.h"
#include "platform/core/Files.h"
#include "platform/core/Messages.h"
#include "platform/ui/Dialogs.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

class AppDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        VgaScreen = 0;
        ScreenDpiX = 0;
        GdiSetScreenDpi(96, 96);
        GdiSetScreenSize(240, 320);
        InitScreenDpi();
        CreateFonts();
        InstallFolder = m_install.Path16();
        CreateDirectory(InstallFolder + u"/help");
        theSettings.Open(u"Orrinvale", u"Lumenfeed");
        SetMessageBoxResponder(&m_boxes);
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        SetMessageBoxResponder(nullptr);
        if (g_pHeadlineModel) {
            delete g_pHeadlineModel;
            g_pHeadlineModel = nullptr;
        }
        theSettings.Close();
        DeleteFonts();
        InstallFolder.clear();
    }

    // A new database file in the install folder, open behind a new headline model.
    CFeedDatabase& OpenDatabase()
    {
        const std::u16string path = InstallFolder + u"/rss.rsdb";
        EXPECT_TRUE(CFeedDatabase::CreateDatabase(path, false, false));
        g_pHeadlineModel = new CHeadlineModel();
        EXPECT_EQ(g_pHeadlineModel->Database().OpenDatabase(path, true), OpenDatabaseResult::Opened);
        return g_pHeadlineModel->Database();
    }
    CFeedDatabase& Database() { return g_pHeadlineModel->Database(); }

    // Runs the dialog; the script runs once it shows. A Cancel is posted after the script:
    // it ends a dialog the script left open and is dropped when the script ended it.
    int Run(CDialog& dialog, std::function<void(HWND)> script)
    {
        SetModalDialogHook([script](HWND window) {
            SetModalDialogHook(nullptr);
            RunDialogScript(window, script);
            if (IsWindow(window))
                PostMessage(window, WM_COMMAND, 32779, 0);
        });
        return dialog.DoModal();
    }

    // Saves what the window shows when LUMENFEED_APP_PICTURES names a folder.
    static void SavePicture(HWND window, const std::string& name)
    {
        const char* folder = std::getenv("LUMENFEED_APP_PICTURES");
        if (!folder || !*folder)
            return;
        const std::string path = std::string(folder) + "/" + name + ".png";
        SaveWindowImage(window, std::u16string(path.begin(), path.end()));
    }

    static void Command(HWND window, UINT command) { SendMessage(window, WM_COMMAND, command, 0); }
    static void SetText(HWND dialog, UINT id, const std::u16string& text) { SetWindowText(GetDlgItem(dialog, int(id)), text); }
    static std::u16string Text(HWND dialog, UINT id) { return GetWindowText(GetDlgItem(dialog, int(id))); }

    TemporaryFolder m_install;
    ScriptedResponder m_boxes;
};
