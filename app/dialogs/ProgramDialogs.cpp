/*
 * Gives the program one entry point for opening its dialogs. The helpers pack their arguments into
 * a ProgramDialogRequest and pass it to the installed runner, or to RunOwnDialog if none is set.
 * The request travels by reference, so a runner can hand a result back in it.
 */
#include "app/dialogs/ProgramDialogs.h"

namespace {

// A function-local static exists from its first use, so a runner can be installed even during
// static initialisation.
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
    case ProgramDialog::FeedWizard:
    case ProgramDialog::ViewProperties:
    case ProgramDialog::FeedProperties:
    case ProgramDialog::HelpPage:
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

// An empty runner removes the installed one.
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
    // The caller's ID changes only on result 1. A null viewId is sent as 0 and gets nothing back.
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
