#include "app/dialogs/ProgramDialogs.h"

#include "app/AppGlobals.h"
#include "app/LumenfeedView.h"
#include "app/dialogs/FeedPropertiesDlg.h"
#include "app/dialogs/HtmlInfoDlg.h"
#include "app/wizard/FeedWizard.h"

namespace {

// The main view's side of a Feed Wizard run: the pane shown hides while the pages run, and
// what the wizard added or changed is listed again afterwards.
class ViewWizardHost final : public FeedWizardHost {
public:
    void WizardStarting() override
    {
        if (!TheMainView)
            return;
        m_hiddenPane = TheMainView->m_activePane;
        TheMainView->HidePane(m_hiddenPane);
    }
    void ReloadPaneSettings() override
    {
        if (TheMainView)
            TheMainView->ReloadPaneSettings();
    }
    void WizardFinished(bool added) override
    {
        if (!TheMainView)
            return;
        TheMainView->ShowPane(m_hiddenPane);
        if (added) {
            TheMainView->RefillFeedListPane();
            TheMainView->ReloadItemPane();
        }
    }

private:
    int m_hiddenPane = 0;
};

int RunWizard(const ProgramDialogRequest& request)
{
    ViewWizardHost host;
    return RunFeedWizard(request.parent, &host) ? kDialogAccepted : kDialogCancelled;
}

int RunFeedProperties(const ProgramDialogRequest& request)
{
    CFeedPropertiesDlg dialog(request.parent);
    dialog.m_feedId = request.subject;
    return dialog.DoModal();
}

int RunHelpPage(const ProgramDialogRequest& request)
{
    CHtmlInfoDlg dialog(request.parent);
    dialog.m_pagePath = request.page;
    return dialog.DoModal();
}

ProgramDialogRunner& Runner()
{
    static ProgramDialogRunner runner;
    return runner;
}

// The dialogs join the program here as they are built; until then they are not shown.
int RunOwnDialog(ProgramDialogRequest& request)
{
    switch (request.dialog) {
    case ProgramDialog::Settings:
    case ProgramDialog::Network:
    case ProgramDialog::Mapping:
    case ProgramDialog::About:
    case ProgramDialog::DatabaseOptions:
    case ProgramDialog::ViewProperties:
        return kDialogNotShown;
    case ProgramDialog::FeedWizard:
        return RunWizard(request);
    case ProgramDialog::FeedProperties:
        return RunFeedProperties(request);
    case ProgramDialog::HelpPage:
        return RunHelpPage(request);
    }
    return kDialogNotShown;
}

int Run(ProgramDialogRequest& request)
{
    return Runner() ? Runner()(request) : RunOwnDialog(request);
}

} // namespace

void SetProgramDialogRunner(ProgramDialogRunner runner)
{
    Runner() = std::move(runner);
}

int RunProgramDialog(ProgramDialog dialog, HWND parent)
{
    ProgramDialogRequest request { dialog, parent, 0, {} };
    return Run(request);
}

int RunViewPropertiesDialog(HWND parent, DWORD* viewId)
{
    ProgramDialogRequest request { ProgramDialog::ViewProperties, parent, viewId ? *viewId : 0, {} };
    const int result = Run(request);
    if (viewId && result == 1)
        *viewId = request.subject;
    return result;
}

int RunFeedPropertiesDialog(HWND parent, DWORD feedId)
{
    ProgramDialogRequest request { ProgramDialog::FeedProperties, parent, feedId, {} };
    return Run(request);
}

int ShowHelpPage(HWND owner, const std::u16string& pagePath)
{
    ProgramDialogRequest request { ProgramDialog::HelpPage, owner, 0, pagePath };
    return Run(request);
}
