#pragma once
// The program-wide dialogs that the main view and the panes open, in one place: the
// Settings, Network, RSS Mapping, About and Database Options dialogs, the Feed Wizard, the
// view and feed properties dialogs and the HTML help dialog. Each runs modally and returns
// its end code (kDialogCancelled, kDialogAccepted), or kDialogNotShown when the dialog could
// not be made. The Database Options dialog gives the chosen option in request.subject.

#include "platform/ui/Windows.h"

#include <functional>
#include <string>

class FeedWizardHost;

enum class ProgramDialog {
    Settings,
    Network,
    Mapping,
    About,
    DatabaseOptions,
    FeedWizard,
    ViewProperties,
    FeedProperties,
    HelpPage,
    Search,
    ItemProperties,
};

inline constexpr int kDialogNotShown = -1;

// What a dialog is opened on: a view, feed or item identifier, and a text (a help page's full
// path, the item's feed title).
struct ProgramDialogRequest {
    ProgramDialog dialog = ProgramDialog::Settings;
    HWND parent = 0;
    DWORD subject = 0;
    std::u16string text;
    // The Feed Wizard's host: what it asks of the main view around its run.
    FeedWizardHost* wizardHost = nullptr;
};

int RunProgramDialog(ProgramDialog dialog, HWND parent);
int RunProgramDialog(ProgramDialogRequest& request);
// The view properties dialog for a view, or for a new one when *viewId is 0 (accepted: the new
// view's ViewID in *viewId).
int RunViewPropertiesDialog(HWND parent, DWORD* viewId);
// The feed properties dialog for a stored feed.
int RunFeedPropertiesDialog(HWND parent, DWORD feedId);
// The HTML help dialog on a page of the install folder's help.
int ShowHelpPage(HWND owner, const std::u16string& pagePath);

// Replaces the dialogs (tests script them and see what was asked); nullptr restores them.
// The runner's result is the dialog's end code; for a new view it also sets request.subject.
using ProgramDialogRunner = std::function<int(ProgramDialogRequest& request)>;
void SetProgramDialogRunner(ProgramDialogRunner runner);
