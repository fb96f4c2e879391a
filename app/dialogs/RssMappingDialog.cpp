/*
 * Edits the XML element names for seven feed formats through one set of controls. Load copies the
 * settings of all formats into arrays, and currentPage tells which format the controls show.
 * Changing the format moves the controls into the arrays with StorePage and then fills them for
 * the new format with ShowPage. WriteBack stores the visible page in the same way before Save
 * writes the arrays to theSettings, so edits stay in memory until then.
 */
#include "app/dialogs/RssMappingDialog.h"

#include "app/AppGlobals.h"
#include "engine/system/HelpPages.h"
#include "platform/core/Strings.h"
#include "platform/ui/Controls.h"

namespace {

const std::u16string kCaption = u"RSS Mapping";
const std::u16string kHelpPage { HelpPageName(HelpPage::RssMapping) };
// The position in this list is also the page number, the array index and the index given to
// MapSetting. Reordering the names would show stored overrides under the wrong format.
const std::u16string kFormats[] = {u"RSS 0.90", u"RSS 0.91", u"RSS 0.92", u"RSS 0.93", u"RSS 1.0", u"RSS 2.0", u"Atom 0.3"};
// Must stay the position of "Atom 0.3" in kFormats, as ShowPage picks the default names by it.
constexpr int kAtomPage = 6;
// Runs parallel to m_edits; OnInitDialog pairs the two by index, so they need the same length.
constexpr UINT kEditIds[] = {MappingTitleEditId, MappingLinkEditId, MappingDateEditId, MappingContentEditId};

const std::u16string kNote =
    u"* If you want Lumenfeed to use a different Xml Tag than the default, enter a new Xml tag element to use.  "
    u"Note, do not include the < > characters. An example \"Date\" override might be \"dc:date\" .";

DialogItem Line(int y)
{
    return DialogItem { WC_STATIC, u"", 0, 7, y, 147, 1, SS_ETCHEDHORZ };
}

// Labels with ID 0 keep their text; those with an ID are rewritten by ShowPage. SS_NOPREFIX makes
// an ampersand appear as typed.
DialogItem Label(const std::u16string& text, UINT id, int x, int y, int width)
{
    return DialogItem { WC_STATIC, text, id, x, y, width, 8, SS_LEFT | SS_NOPREFIX };
}

// The caller places an edit 2 units above its label to line up the text, for example 43 beside a
// label at 45.
DialogItem Edit(UINT id, int y)
{
    return DialogItem { WC_EDIT, u"", id, 92, y, 56, 14, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP };
}

DialogTemplate MappingTemplate()
{
    DialogTemplate dialog;
    dialog.width = 155;
    dialog.height = 162;
    dialog.items = {
        DialogItem { WC_COMBOBOX, u"", MappingFormatComboId, 8, 16, 69, 74, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP },
        Line(29), Label(u"Item", 0, 7, 31, 33), Label(u"Default Xml", 0, 42, 31, 45), Label(u"Override Xml*", 0, 95, 31, 53),
        Line(40),
        Label(u"Title", 0, 7, 45, 32), Label(u"<title>", MappingTitleDefaultId, 41, 45, 45), Edit(MappingTitleEditId, 43),
        Label(u"Link", 0, 7, 60, 32), Label(u"<link>", MappingLinkDefaultId, 41, 60, 45), Edit(MappingLinkEditId, 58),
        Label(u"Date", 0, 7, 75, 32), Label(u"<pubDate>", MappingDateDefaultId, 41, 75, 45), Edit(MappingDateEditId, 73),
        Label(u"Content", 0, 7, 90, 32), Label(u"<description>", MappingContentDefaultId, 41, 90, 48),
        Edit(MappingContentEditId, 88),
        DialogItem { WC_BUTTON, u"Content has un-encoded Xml children", MappingXmlChildrenId, 7, 103, 135, 10,
            BS_AUTOCHECKBOX | WS_TABSTOP },
        Line(115),
        DialogItem { WC_STATIC, kNote, 0, 7, 117, 141, 34, SS_LEFT | SS_NOPREFIX },
    };
    return dialog;
}

}   // namespace

CRssMappingDialog::CRssMappingDialog(HWND parent)
    : CFramedDialog(MappingTemplate(), parent, DialogFrameStyle { kCaption, CaptionColorWizard, ToolbarCancelOkHelp, kHelpPage })
{
}

CRssMappingDialog::~CRssMappingDialog() = default;

BOOL CRssMappingDialog::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    // The edit windows come from the template, so they can be attached only once the dialog
    // exists.
    for (std::size_t n = 0; n < m_edits.size(); ++n)
        m_edits[n].SubclassDlgItem(kEditIds[n], m_hWnd);
    HWND combo = ::GetDlgItem(m_hWnd, int(MappingFormatComboId));
    // The combo box has no CBS_SORT style, so the entries keep this order and the selected index
    // can serve as the page number.
    for (const std::u16string& format : kFormats)
        ::SendMessage(combo, CB_ADDSTRING, 0, LPARAM(format.c_str()));
    ::SendMessage(combo, CB_SETCURSEL, 0, 0);
    // Load must run before ShowPage, which reads the arrays. ShowPage is called directly because
    // CB_SETCURSEL sends no CBN_SELCHANGE.
    Load();
    ShowPage(0);
    return TRUE;
}

BOOL CRssMappingDialog::OnControlCommand(UINT id, UINT code)
{
    if (id != MappingFormatComboId || code != CBN_SELCHANGE)
        return FALSE;
    const int selected = int(::SendMessage(::GetDlgItem(m_hWnd, int(MappingFormatComboId)), CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL returns -1 when nothing is selected; such an index must not reach the arrays.
    if (selected < 0 || selected >= kFormatCount)
        return TRUE;
    // The controls still hold the previous format's text here. Going from page 0 to page 6, page 0
    // is stored first, since ShowPage(6) overwrites the controls.
    if (selected != currentPage)
        StorePage(currentPage);
    ShowPage(selected);
    return TRUE;
}

void CRssMappingDialog::Load()
{
    for (int n = 0; n < kFormatCount; ++n) {
        titles[n] = theSettings.GetString(MapSetting(Setting::MapTitle, n));
        links[n] = theSettings.GetString(MapSetting(Setting::MapLink, n));
        dates[n] = theSettings.GetString(MapSetting(Setting::MapDate, n));
        contents[n] = theSettings.GetString(MapSetting(Setting::MapContent, n));
        xmlChildrenFlags[n] = theSettings.GetInt(MapSetting(Setting::MapXmlChildren, n));
    }
}

// Expects a page from 0 to 6 and does not check it; the callers pass 0 or a checked selection.
void CRssMappingDialog::ShowPage(int page)
{
    currentPage = page;
    const bool atom = page == kAtomPage;
    SetControlText(MappingTitleDefaultId, u"<title>");
    SetControlText(MappingLinkDefaultId, u"<link>");
    // Atom differs from the other formats in its date and content defaults only. The brackets are
    // for display; overrides are entered without them.
    SetControlText(MappingDateDefaultId, atom ? u"<issued>" : u"<pubDate>");
    SetControlText(MappingContentDefaultId, atom ? u"<content>" : u"<description>");
    SetControlText(MappingTitleEditId, titles[page]);
    SetControlText(MappingLinkEditId, links[page]);
    SetControlText(MappingDateEditId, dates[page]);
    SetControlText(MappingContentEditId, contents[page]);
    SetControlChecked(MappingXmlChildrenId, xmlChildrenFlags[page] != 0);
}

void CRssMappingDialog::StorePage(int page)
{
    titles[page] = ControlText(MappingTitleEditId);
    links[page] = ControlText(MappingLinkEditId);
    dates[page] = ControlText(MappingDateEditId);
    contents[page] = ControlText(MappingContentEditId);
    // Any nonzero flag shows as checked, but storing the page reduces it to 1 or 0.
    xmlChildrenFlags[page] = IsControlChecked(MappingXmlChildrenId) ? 1 : 0;
}

// Writes all seven formats, including those never shown, which still hold the values Load read.
void CRssMappingDialog::Save() const
{
    for (int n = 0; n < kFormatCount; ++n) {
        theSettings.SetString(MapSetting(Setting::MapTitle, n), titles[n]);
        theSettings.SetString(MapSetting(Setting::MapLink, n), links[n]);
        theSettings.SetString(MapSetting(Setting::MapDate, n), dates[n]);
        theSettings.SetString(MapSetting(Setting::MapContent, n), contents[n]);
        theSettings.SetInt(MapSetting(Setting::MapXmlChildren, n), xmlChildrenFlags[n]);
    }
}

void CRssMappingDialog::WriteBack()
{
    // Edits on the visible page are not in the arrays yet; without this step Save would write
    // their older values.
    StorePage(currentPage);
    Save();
}
