#include "app/dialogs/ProgramDialogs.h"

#include "app/dialogs/FeedPropertiesDlg.h"
#include "app/dialogs/HtmlInfoDlg.h"
#include "app/wizard/FeedWizard.h"

namespace {

ProgramDialogRunner& Runner()
{
    static ProgramDialogRunner runner;
    return runner;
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
    dialog.m_pagePath = request.text;
    return dialog.DoModal();
}

// The dialogs join the program here as they are built; until then they are not shown.
int RunOwnDialog(ProgramDialogRequest& request)
{
    switch (request.dialog) {
    case ProgramDialog::FeedWizard:
        return RunFeedWizard(request.parent, request.wizardHost) ? kDialogAccepted : kDialogCancelled;
    case ProgramDialog::FeedProperties:
        return RunFeedProperties(request);
    case ProgramDialog::HelpPage:
        return RunHelpPage(request);
    case ProgramDialog::Settings:
    case ProgramDialog::Network:
    case ProgramDialog::Mapping:
    case ProgramDialog::About:
    case ProgramDialog::DatabaseOptions:
    case ProgramDialog::ViewProperties:
    case ProgramDialog::Search:
    case ProgramDialog::ItemProperties:
        return kDialogNotShown;
    }
    return kDialogNotShown;
}

} // namespace

int RunProgramDialog(ProgramDialogRequest& request)
{
    return Runner() ? Runner()(request) : RunOwnDialog(request);
}

void SetProgramDialogRunner(ProgramDialogRunner runner)
{
    Runner() = std::move(runner);
}

int RunProgramDialog(ProgramDialog dialog, HWND parent)
{
    ProgramDialogRequest request { dialog, parent, 0, {} };
    return RunProgramDialog(request);
}

int RunViewPropertiesDialog(HWND parent, DWORD* viewId)
{
    ProgramDialogRequest request { ProgramDialog::ViewProperties, parent, viewId ? *viewId : 0, {} };
    const int result = RunProgramDialog(request);
    if (viewId && result == 1)
        *viewId = request.subject;
    return result;
}

int RunFeedPropertiesDialog(HWND parent, DWORD feedId)
{
    ProgramDialogRequest request { ProgramDialog::FeedProperties, parent, feedId, {} };
    return RunProgramDialog(request);
}

int ShowHelpPage(HWND owner, const std::u16string& pagePath)
{
    ProgramDialogRequest request { ProgramDialog::HelpPage, owner, 0, pagePath };
    return RunProgramDialog(request);
}
