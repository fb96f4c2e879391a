/*
 * Runs the program's modal dialogs through one entry point, so that a single replacement function
 * can stand in for them all. The convenience functions pack their arguments into a
 * ProgramDialogRequest and pass it to RunProgramDialog, which hands it to the installed runner or,
 * with none set, to RunOwnDialog. The dialogs there are locals that are filled from the request
 * before DoModal. The request goes by reference because its subject can carry an identifier in and
 * a result out.
 */
#include "app/ProgramDialogs.h"

#include "app/dialogs/AboutDialog.h"
#include "app/dialogs/DatabaseOptionsDialog.h"
#include "app/dialogs/DatabaseSearchDialog.h"
#include "app/dialogs/FeedPropertiesDlg.h"
#include "app/dialogs/HtmlInfoDlg.h"
#include "app/dialogs/ItemPropertiesDlg.h"
#include "app/dialogs/NetworkDlg.h"
#include "app/dialogs/RssMappingDialog.h"
#include "app/dialogs/SettingsDialog.h"
#include "app/dialogs/ViewPropertiesDialog.h"
#include "app/wizard/FeedWizard.h"

namespace {

// The static is made on the first call, so a runner can be set at any time, even during start-up.
// An empty function is the normal state and means the built-in dialogs.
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

// Accepted: the chosen option's index in request.subject.
int RunDatabaseOptions(ProgramDialogRequest& request)
{
    CDatabaseOptionsDialog dialog(request.parent);
    const int result = dialog.DoModal();
    // A cancelled dialog leaves the subject as the caller passed it, so the end code must be
    // checked before the subject is read as an option.
    if (result == kDialogAccepted)
        request.subject = DWORD(dialog.m_choice);
    return result;
}

int RunViewProperties(ProgramDialogRequest& request)
{
    CViewPropertiesDialog dialog(request.parent);
    // A subject of 0 asks for a new view; after acceptance ViewID holds the identifier to hand
    // back.
    dialog.ViewID = request.subject;
    const int result = dialog.DoModal();
    if (result == kDialogAccepted)
        request.subject = dialog.ViewID;
    return result;
}

int RunItemProperties(ProgramDialogRequest& request)
{
    CItemPropertiesDlg dialog(request.parent);
    dialog.FeedItemID = request.subject;
    dialog.FeedTitle = request.text;
    return dialog.DoModal();
}

int RunOwnDialog(ProgramDialogRequest& request)
{
    switch (request.dialog) {
    case ProgramDialog::FeedWizard:
        // The wizard reports just true or false, which is mapped to the two ordinary end codes.
        return RunFeedWizard(request.parent, request.wizardHost) ? kDialogAccepted : kDialogCancelled;
    case ProgramDialog::FeedProperties:
        return RunFeedProperties(request);
    case ProgramDialog::HelpPage:
        return RunHelpPage(request);
    // The braces give the dialog its own scope; without them the later case labels would jump past
    // its construction, which C++ rejects.
    case ProgramDialog::Settings: {
        CSettingsDialog dialog(request.parent);
        return dialog.DoModal();
    }
    case ProgramDialog::Network: {
        CNetworkDlg dialog(request.parent);
        return dialog.DoModal();
    }
    case ProgramDialog::Mapping: {
        CRssMappingDialog dialog(request.parent);
        return dialog.DoModal();
    }
    case ProgramDialog::About: {
        CAboutDialog dialog;
        return dialog.DoModal();
    }
    case ProgramDialog::Search: {
        CDatabaseSearchDialog dialog(request.parent);
        return dialog.DoModal();
    }
    case ProgramDialog::ViewProperties:
        return RunViewProperties(request);
    case ProgramDialog::ItemProperties:
        return RunItemProperties(request);
    case ProgramDialog::DatabaseOptions:
        return RunDatabaseOptions(request);
    }
    // Each enumerator has a case above, so this is reached just for a value outside the
    // enumeration.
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
    // The wizard host stays null here; a caller that has one must fill in a request and use the
    // other overload.
    ProgramDialogRequest request { dialog, parent, 0, {} };
    return RunProgramDialog(request);
}

int RunViewPropertiesDialog(HWND parent, DWORD* viewId)
{
    // A null viewId is treated like 0, a new view, but its identifier is then not reported back.
    ProgramDialogRequest request { ProgramDialog::ViewProperties, parent, viewId ? *viewId : 0, {} };
    const int result = RunProgramDialog(request);
    if (viewId && result == kDialogAccepted)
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
