#include "app/dialogs/ProgramDialogs.h"

namespace {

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
    case ProgramDialog::DatabaseSearch:
    case ProgramDialog::ItemProperties:
        return kDialogNotShown;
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

int RunItemPropertiesDialog(HWND parent, DWORD feedItemId, const std::u16string& feedTitle)
{
    ProgramDialogRequest request { ProgramDialog::ItemProperties, parent, feedItemId, feedTitle };
    return Run(request);
}

int ShowHelpPage(HWND owner, const std::u16string& pagePath)
{
    ProgramDialogRequest request { ProgramDialog::HelpPage, owner, 0, pagePath };
    return Run(request);
}
