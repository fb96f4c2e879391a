#pragma once
// CFramedDialog: the frame every dialog of the program shares. A full-screen modal dialog
// with a coloured caption bar across the top instead of a window title, a command bar with
// one of the dialog toolbars, and one accepted flag: the dialog writes its data back (in
// WriteBack, run while its window is destroyed) only when it was closed with Next, Done or
// OK. End codes: 0 cancelled, 1 accepted, 2 back.
//
// A dialog derives from it, gives its template, caption, colour, toolbar and help page,
// fills its controls in OnInitDialog after the frame's, checks and reads them in
// ReadAndCheck, and stores them in WriteBack.

#include "controls/CaptionBar.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/Dialogs.h"

#include <string>
#include <vector>

// Commands of the dialog toolbars.
inline constexpr UINT DialogCommandCancel = 32779;
inline constexpr UINT DialogCommandOk = 32780;     // Done / OK
inline constexpr UINT DialogCommandNext = 32782;   // Next; Done on the last wizard page
inline constexpr UINT DialogCommandBack = 32783;
inline constexpr UINT DialogCommandClose = 32784;  // closes the help dialog
inline constexpr UINT DialogCommandHelp = 32786;

inline constexpr UINT DialogCaptionId = 2001;
inline constexpr int DialogCaptionHeight = 22;

// Caption colours by dialog family.
inline constexpr COLORREF CaptionColorWizard = 0x1186F0;   // wizard pages, database options
inline constexpr COLORREF CaptionColorTools = 0x006464;    // network, search, About, file chooser, item, view, settings
inline constexpr COLORREF CaptionColorHelp = 0x646464;     // the HTML help dialog

// The dialog toolbars, by resource number.
enum DialogToolbar : UINT {
    ToolbarCancelOkHelp = 142,    // stand-alone dialogs
    ToolbarFirstPage = 146,       // Cancel, Back (blank, does nothing), Next
    ToolbarMiddlePage = 147,      // Cancel, Back, Next
    ToolbarLastPage = 149,        // Cancel, Back, Done (command Next)
    ToolbarClose = 150,           // Close: the help dialog
};

// The buttons of a toolbar, with their 50 by 15 pictures (owned by the process, made once).
std::vector<CommandBarButton> DialogToolbarButtons(DialogToolbar toolbar);

// The full path of a help page: the install folder + "/help/" + page.
std::u16string HelpPagePath(const std::u16string& page);
// Shows a help page of the install folder in the HTML help dialog, modally.
void ShowInstalledHelpPage(HWND owner, const std::u16string& page);
// Lets the controls' own dialogs (the file chooser) show their help pages in the HTML help
// dialog; the start-up calls it once.
void InstallHelpPageViewer();

struct DialogFrameStyle {
    std::u16string caption;
    COLORREF captionColor = CaptionColorWizard;
    DialogToolbar toolbar = ToolbarCancelOkHelp;
    std::u16string helpPage;   // page name in the help folder; empty: no help
};

class CFramedDialog : public CDialog {
public:
    CFramedDialog(DialogTemplate dialogTemplate, HWND parent, DialogFrameStyle style);
    ~CFramedDialog() override;

    // Set by Next, Done and OK; cleared by Cancel and Back.
    BYTE m_accepted = 0;

    BOOL OnInitDialog() override;
    // Enter: as Next or Done, checks included.
    void OnOK() override;
    // Escape, closing the window and Cancel.
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetCaption(const std::u16string& caption);
    // Before the run: dialogs that serve in two roles (a wizard step and a stand-alone dialog).
    void SetToolbar(DialogToolbar toolbar) { m_style.toolbar = toolbar; }
    const std::u16string& Caption() const { return m_style.caption; }
    DialogToolbar Toolbar() const { return m_style.toolbar; }

protected:
    // Next, Done, OK and Enter: reads the controls into the members and checks them. FALSE
    // (after the dialog told the user why) leaves the dialog open.
    virtual BOOL ReadAndCheck() { return TRUE; }
    // While the window is destroyed, only when accepted: stores what the dialog edited.
    virtual void WriteBack() {}
    // While the window is destroyed, always, after WriteBack: frees what the run held.
    virtual void OnClosing() {}
    virtual void OnBack();
    virtual void OnHelp();
    // A command that is none of the toolbar's (a button or list of the dialog). TRUE: handled.
    virtual BOOL OnControlCommand(UINT id, UINT code) { (void)id; (void)code; return FALSE; }

    // Puts a text into a control of the dialog and paints it at once (status lines shown
    // before a long synchronous step).
    void ShowStatus(UINT controlId, const std::u16string& text) const;
    std::u16string ControlText(UINT controlId) const;
    void SetControlText(UINT controlId, const std::u16string& text) const;
    // Check boxes and radio buttons of the dialog.
    bool IsControlChecked(UINT controlId) const;
    void SetControlChecked(UINT controlId, bool checked) const;
    // The dialog's normal font on the listed controls.
    void SetControlFonts(std::initializer_list<UINT> controlIds) const;
    // Answers like MessageBox with the dialog as owner.
    int Ask(const std::u16string& text, const std::u16string& caption, UINT type) const;

    CCaptionBar m_caption;
    RECT m_lastClient {};

private:
    void Accept();
    void OnSize();
    void OnDestroy();
    BOOL OnCommand(WPARAM wParam);

    DialogFrameStyle m_style;
};
