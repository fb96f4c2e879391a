/*
 * Lets the user pick one of six database actions by radio button, with a description below that
 * follows the selection. One table, kOptions, supplies the buttons, their identifiers and the
 * descriptions, and m_choice is an index into it. A click reads the buttons into m_choice, swaps
 * the description and writes both back to the controls. No action is carried out here: the caller
 * reads m_choice once the dialog has ended with acceptance.
 */
#include "app/dialogs/DatabaseOptionsDialog.h"

#include "platform/ui/Controls.h"

#include <array>

namespace {

const std::u16string kCaption = u"RSS Database Options";

struct Option {
    UINT control;
    const char16_t* text;
    const char16_t* description;
};

// The row order must match the DatabaseOption values, because m_choice is a row index. The control
// identifiers do not run in that order: Compact is row 3 with 1012 and Purge is row 4 with 1011.
// An index must therefore not be worked out from an identifier.
const std::array<Option, 6> kOptions { {
    {1007, u"Open RSS Database", u"Option for opening an existing Lumenfeed database (*.rsdb)."},
    {1008, u"Create New RSS Database",
        u"Option for creating a new Lumenfeed database.  Note: this will not delete your current database."},
    {1010, u"Import from Lumenfeed Backup ",
        u"Option for adding the Feed/View listings from a Lumenfeed Backup file (*.lfbk) into the current database."},
    {1012, u"Compact RSS Database",
        u"Option for compacting the current database.  Use this feature to keep your Lumenfeed Database as small as "
        u"possible, while still retaining all feed item data."},
    {1011, u"Purge RSS Database Data",
        u"Option for purging the old feed item data from the current database.  It will not remove your Feed/View "
        u"listings, but will simply \"clean\" the database."},
    {1009, u"Save as Lumenfeed Backup",
        u"Option for saving your current Feed/View listings to a special Lumenfeed Backup file (*.lfbk).  This file "
        u"can be use to restore your Feed/View listings."},
} };

DialogTemplate OptionsTemplate()
{
    DialogTemplate dialog;
    dialog.width = 155;
    dialog.height = 162;
    dialog.items.push_back(DialogItem { WC_STATIC, u"", 0, 6, 17, 143, 1, SS_ETCHEDHORZ });
    int y = 21;
    // The rows stand at 21, 34 and so on to 86, and y leaves the loop at 99. That puts the line at
    // 101 and the description from 105 to 155, inside the height of 162; a seventh row would push
    // it to 168.
    for (std::size_t n = 0; n < kOptions.size(); ++n, y += 13) {
        // WS_GROUP on the first button alone joins the six into one group, in which checking one
        // automatic radio button clears the others.
        const DWORD style = BS_AUTORADIOBUTTON | WS_TABSTOP | (n == 0 ? WS_GROUP : 0);
        dialog.items.push_back(DialogItem { WC_BUTTON, kOptions[n].text, kOptions[n].control, 10, y, 139, 10, style });
    }
    dialog.items.push_back(DialogItem { WC_STATIC, u"", 0, 6, y + 2, 143, 1, SS_ETCHEDHORZ });
    dialog.items.push_back(DialogItem { WC_STATIC, u"Select an Option", DatabaseOptionsDescriptionId, 6, y + 6, 143, 50,
        SS_LEFT | SS_NOPREFIX });
    return dialog;
}

}   // namespace

// With the first-page toolbar the Next button accepts the dialog and Back does nothing. The empty
// help page leaves help without effect.
CDatabaseOptionsDialog::CDatabaseOptionsDialog(HWND parent)
    : CFramedDialog(OptionsTemplate(), parent, DialogFrameStyle { kCaption, CaptionColorWizard, ToolbarFirstPage, u"" })
{
}

CDatabaseOptionsDialog::~CDatabaseOptionsDialog() = default;

// A choice outside 0 to 5 throws std::out_of_range; a negative one becomes a huge index in the
// cast and throws too.
UINT CDatabaseOptionsDialog::OptionControl(int choice)
{
    return kOptions.at(std::size_t(choice)).control;
}

BOOL CDatabaseOptionsDialog::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    m_description = u"Select an Option";
    // The buttons are set from m_choice first, since the click simulated next reads the choice
    // back from them. That click replaces the general prompt with the description of the preset
    // option, so a caller may set m_choice before DoModal.
    ShowChoice();
    OnControlCommand(OptionControl(m_choice), BN_CLICKED);
    return TRUE;
}

// With no button checked m_choice keeps its value; if several were checked, the last row would
// win.
void CDatabaseOptionsDialog::ReadChoice()
{
    for (std::size_t n = 0; n < kOptions.size(); ++n) {
        if (IsControlChecked(kOptions[n].control))
            m_choice = int(n);
    }
}

void CDatabaseOptionsDialog::ShowChoice()
{
    for (std::size_t n = 0; n < kOptions.size(); ++n)
        SetControlChecked(kOptions[n].control, int(n) == m_choice);
    SetControlText(DatabaseOptionsDescriptionId, m_description);
}

BOOL CDatabaseOptionsDialog::OnControlCommand(UINT id, UINT code)
{
    for (const Option& option : kOptions) {
        if (option.control != id || code != BN_CLICKED)
            continue;
        // An automatic radio button has already changed its state when BN_CLICKED arrives, so the
        // new choice can be read at once.
        ReadChoice();
        m_description = option.description;
        ShowChoice();
        return TRUE;
    }
    return FALSE;
}

BOOL CDatabaseOptionsDialog::ReadAndCheck()
{
    // Reads the buttons once more so that m_choice matches what is on screen; there is no
    // selection to refuse.
    ReadChoice();
    return TRUE;
}
