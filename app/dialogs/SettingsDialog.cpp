/*
 * Builds the settings grid from a table and writes it back. SettingGroups supplies groups of rows,
 * each tying a label and a control kind to a setting; AddRow creates the matching grid item, and
 * m_rows pairs it with its table row so that WriteRows can find the setting again. Before the rows
 * are built, the Today settings are matched to the registrations in the registry. WriteBack
 * compares the Today choice before and after writing, updates the registrations and passes changed
 * values on to the running program.
 */
#include "app/dialogs/SettingsDialog.h"

#include "app/AppGlobals.h"
#include "app/dialogs/PropertyRows.h"
#include "controls/PropertyItemKinds.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/HttpDownload.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/HelpPages.h"
#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/ui/Windows.h"

namespace {

const std::u16string kCaption = u"Lumenfeed Settings";
const std::u16string kHelpPage { HelpPageName(HelpPage::Settings) };
const std::u16string kHelpWord = u"\"Help\"";

// Width of a run without white space after which the database path gets a blank.
constexpr int kPathWordBreak = 40;
// Only used as the TabID value written for the tab host.
constexpr int kTodayTabId = 5;
// Sent as the message's WPARAM when a registration has changed.
constexpr WPARAM kTodayReloadCode = 0xF2;

constexpr char16_t kTodayItemCompany[] = u"Microsoft";
constexpr char16_t kTodayItemProduct[] = u"Today\\Items";
constexpr char16_t kTabKeyPath[] = u"Software\\SBSH\\PocketBreeze\\TabSettings";
// Names the program's section under both the Today item's key and the tab host's key.
constexpr char16_t kRegistration[] = u"Lumenfeed";
constexpr char16_t kTodayModule[] = u"LumenfeedToday.so";

// The numbers are what gets stored; the list serves both the application's font and the item
// view's font.
std::vector<PropertyChoice> FontSizes()
{
    return {{u"smallest", 7}, {u"smaller", 8}, {u"normal", 9}, {u"larger", 10}, {u"largest", 12}};
}

// Sizes are stored as a number of megabytes. Only the text of 1000 differs: {500, 1000} gives "500
// MB" and "1 GB", stored as 500 and 1000.
std::vector<PropertyChoice> Megabytes(std::initializer_list<int> sizes)
{
    std::vector<PropertyChoice> choices;
    for (int size : sizes)
        choices.push_back({size == 1000 ? std::u16string(u"1 GB") : IntegerToText(size) + u" MB", size});
    return choices;
}

// Puts 0 in front as the "Disable" choice, so {1, 2} gives Disable, 1 MB and 2 MB.
std::vector<PropertyChoice> WarningSizes(std::initializer_list<int> sizes)
{
    std::vector<PropertyChoice> choices { {u"Disable", 0} };
    for (const PropertyChoice& choice : Megabytes(sizes))
        choices.push_back(choice);
    return choices;
}

std::vector<PropertyChoice> Numbers(std::initializer_list<int> numbers)
{
    std::vector<PropertyChoice> choices;
    for (int number : numbers)
        choices.push_back({IntegerToText(number), number});
    return choices;
}

// Both ends are included: 30, 35 and so on up to 125, which makes 20 choices.
std::vector<PropertyChoice> TodayHeights()
{
    std::vector<PropertyChoice> choices;
    for (int height = 30; height <= 125; height += 5)
        choices.push_back({IntegerToText(height), height});
    return choices;
}

SettingRow Check(std::u16string label, const NumberSetting& setting, std::u16string description)
{
    return {SettingKind::Check, std::move(label), setting, {}, std::move(description)};
}

// The value shown should be among the choices, because the row is a drop-down list without free
// typing.
SettingRow Combo(std::u16string label, const NumberSetting& setting, std::vector<PropertyChoice> choices,
    std::u16string description)
{
    return {SettingKind::Combo, std::move(label), setting, std::move(choices), std::move(description)};
}

// For kinds that edit a number without a list of choices: the times and colours below. The
// setting's type, not the kind, later makes WriteRows store a number.
SettingRow Number(SettingKind kind, std::u16string label, const NumberSetting& setting, std::u16string description)
{
    return {kind, std::move(label), setting, {}, std::move(description)};
}

// For the kinds whose value is text: static, file path and folder path. AddRow and WriteRows
// recognise them by the TextSetting held in the row.
SettingRow Text(SettingKind kind, std::u16string label, const TextSetting& setting, std::u16string description)
{
    return {kind, std::move(label), setting, {}, std::move(description)};
}

// The order of groups and rows here is the order in the grid. A new setting of an existing kind
// needs only a row here, unless the running program keeps its own copy of the value; then
// WriteRows or ReloadProcessSettings must refresh that copy too.
std::vector<SettingGroup> BuildGroups()
{
    const std::u16string scheduleNote = u"  *Today Screen plugin must be enabled.";
    std::vector<SettingGroup> groups;
    groups.push_back({u"General", u"General Lumenfeed settings.", {
        Text(SettingKind::Static, u"Current Database", Setting::GeneralDatabase, u""),
        Combo(u"Font Size", Setting::GeneralFontSize, FontSizes(), u"Select a font size for the application."),
        Text(SettingKind::FilePath, u"Browser", Setting::GeneralBrowser,
            u"Selected an external Browser for full webpage viewing of data.  Default is Pocket IE."),
        Text(SettingKind::FilePath, u"Media Player", Setting::GeneralAudioPlayer,
            u"Selected the Media Player for audio data.  Default is Windows Media Player."),
        Check(u"VGA device", Setting::GeneralIsVGA, u"Select if you are using a VGA device."),
    }});
    groups.push_back({u"RSS/View Modes", u"RSS mode and View mode list settings.", {
        Combo(u"Date Format", Setting::GeneralDateFormat, {{u"GMT", 0}, {u"Local", 1}}, u"Select the Date display format."),
        Check(u"Remove old data", Setting::GeneralAutoPurgeFD,
            u"Select to remove old feed data whenever a Feed is updated. See " + kHelpWord),
        Check(u"Skip Headlines", Setting::GeneralHideHeadlines,
            u"Select to hide items that are only headlines, and do not contain any detailed summary data."),
        Check(u"Show Feed Dates", Setting::GeneralShowFVDates, u"Show the Date of Feeds in the RSS mode listing."),
        Check(u"Show Item Dates", Setting::GeneralShowIVDates, u"Show the Date of Items in the View mode listing."),
        Check(u"Show Unread Counts", Setting::GeneralShowUnread, u"Show Unread and Total item counts in RSS mode listing."),
        Check(u"Show Feed Buttons", Setting::GeneralShowFVButtons, u"Show the Button Bar in the RSS mode listing."),
        Check(u"Show Item Buttons", Setting::GeneralShowIVButtons, u"Show the Button Bar in the View mode listing."),
    }});
    // Built as a separate object because the loop below still adds rows to it before it joins the
    // list.
    SettingGroup reload { u"Auto Reload", u"Auto Reload scheduling settings.", {
        Check(u"on Startup", Setting::AutoReloadOnStart, u"Reload Feed Data on startup of Lumenfeed."),
        Check(u"on ActiveSync*", Setting::AutoReloadOnAS,
            u"Reload Feed Data on ActiveSync connection." + scheduleNote),
        Combo(u"on Every*", Setting::AutoReloadFrequency,
            {{u"Use Scheduled Times", 0}, {u"15 minutes**", 15}, {u"30 minutes", 30}, {u"60 minutes", 60}, {u"120 minutes", 120}},
            u"Reload Feed Data Frequency. **Not recommended. *Today Screen plugin must be enabled."),
    }};
    // Adds six time rows with the same label. They differ only by position: n runs from 1 to 6 and
    // selects AutoReloadTimes[0] to AutoReloadTimes[5].
    for (int n = 1; n <= 6; ++n) {
        reload.rows.push_back(Number(SettingKind::Time, u"schedule at*", Setting::AutoReloadTimes[std::size_t(n - 1)],
            u"Reload Feed Data at a specific time." + scheduleNote));
    }
    // Moved in before the next group is added, so Auto Reload keeps its place as the third group.
    groups.push_back(std::move(reload));
    groups.push_back({u"Html/Description View", u"Html related settings while viewing feed item content.", {
        Number(SettingKind::Colour, u"Background", Setting::HtmlViewBgColor, u"Select the Background Color."),
        Number(SettingKind::Colour, u"Text", Setting::HtmlViewTxColor, u"Select the Text Color."),
        Number(SettingKind::Colour, u"Link", Setting::HtmlViewLkColor, u"Select the Link Color."),
        Check(u"Show Images", Setting::HtmlViewShowImages,
            u"Select to download/show embedded images when reading feed item content."),
        Check(u"Show Extended", Setting::HtmlViewShowExtended,
            u"Select to show extended data, if available, when reading feed item content.  See " + kHelpWord + u"."),
        Combo(u"Font Size", Setting::HtmlViewIFontSize, FontSizes(), u"Select a font size for reading feed item content."),
    }});
    groups.push_back({u"Audio/Podcasting", u"Setting for managing audio-based feed content. Note: see " + kHelpWord + u".", {
        Text(SettingKind::FolderPath, u"Audio Cache", Setting::AudioFolder, u"Select folder for storing audio-based feed content."),
        Combo(u"Max Item Size", Setting::AudioMaxItemSize, Megabytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 50, 70, 100, 200}),
            u"Select the maximum download size per audio content."),
        Combo(u"Max Cache Size", Setting::AudioMaxTotalSize,
            Megabytes({5, 10, 15, 20, 25, 30, 35, 40, 50, 100, 150, 200, 300, 400, 500, 1000}),
            u"Select the maximum size of the audio data storage cache."),
        Number(SettingKind::Time, u"schedule at*", Setting::AudioAutoTime,
            u"Schedule Audio download for a specific time." + scheduleNote),
    }});
    // BuildRows finds this group by its exact label "Today Screen"; a new label has to be changed
    // there as well, or OpenTodayGroup has no group to open.
    groups.push_back({u"Today Screen", u"Lumenfeed Today screen settings.", {
        Check(u"Enable", Setting::TodayEnable, u"Select to enable Lumenfeed on the Today Screen."),
        Check(u"Use PocketBreeze", Setting::TodayUsePB,
            u"If you have PocketBreeze, you can opt to use Lumenfeed within PocketBreeze."),
        // 3 is among the choices because it is the delay the Today item uses when none is stored.
        Combo(u"Delay Rate", Setting::TodayDelay, Numbers({0, 2, 3, 4, 6, 8, 10, 20, 40}),
            u"Select the delay rate while cycling through article items."),
        Combo(u"Height", Setting::TodayVSize, TodayHeights(),
            u"Select the height that Lumenfeed should occupy on the Today Screen."),
        Number(SettingKind::Colour, u"Headline", Setting::TodayHdColor,
            u"Select the Text Color for the Headline. * Black means to use Today Theme color."),
        Combo(u"Font Shadowing", Setting::TodayShadowMode,
            {{u"Don't use Shadowing", 0}, {u"Right Shadowing", 1}, {u"Bottom Shadowing", 2}, {u"Right and Bottom", 3}},
            u"Enable Font Shadowing effect to make text easier to read with various Theme designs."),
        Combo(u"WebLink Action", Setting::TodayWebLinkMode,
            {{u"Hide WebLink", 0}, {u"Browse to Link", 1}, {u"Browse Ext. Data", 2}},
            u"Set what action the WebLink performs on the Today Screen."),
        Check(u"Show Description", Setting::TodayShowDescription, u"Show article item description in addition to article title."),
        Check(u"Auto-Read", Setting::TodayAutoRead,
            u"If enabled, items will be marked as read the moment viewed in non-rotating mode."),
        Check(u"White Background", Setting::TodayWhiteBackground,
            u"Use a white background instead of the Today Screen theme background."),
        Check(u"SE Selection", Setting::TodaySESelection,
            u"Enable the new \"Selection\" navigation ability on WM2003 SE devices."),
    }});
    // In the size lists of this group 0 means that the warning is off.
    groups.push_back({u"Warnings", u"Lumenfeed Startup Warning options.", {
        Combo(u"Low Disk Space", Setting::WarningLowDisk, WarningSizes({1, 2, 3, 4, 5, 6, 10}),
            u"Low memory warning for the location of the current database."),
        Combo(u"Low RAM", Setting::WarningLowRAM, WarningSizes({1, 2, 3, 4, 5, 6, 10}),
            u"Low memory warning for the available RAM."),
        Combo(u"Database Size", Setting::WarningMaxDatabase, WarningSizes({1, 2, 3, 4, 5, 6, 10, 20, 50}),
            u"Maximum size warning for the current database."),
        Check(u"Audio Cache", Setting::WarningAudioCache, u"Select to show warning if Audio Cache folder is not available."),
        Check(u"D-pad Message", Setting::WarningShowDPadMSG,
            u"Show Directional Pad warning if Lumenfeed cannot obtain D-pad control."),
        Check(u"Download Notification", Setting::WarningAutoReload,
            u"Show Pocket PC Notification, when background Auto-Reloading is being attempted."),
    }});
    groups.push_back({u"Special", u"Lumenfeed Special application tweaking options. See " + kHelpWord, {
        Combo(u"Connect Timeout", Setting::SpecialConnectionTimeout, Numbers({3, 4, 5, 10, 15, 30, 60}),
            u"Number of seconds to wait until connection attempt fails."),
        Combo(u"Download Buffer", Setting::SpecialDownloadBuffer,
            {{u"1 KB", 1}, {u"2 KB", 2}, {u"4 KB", 4}, {u"8 KB", 8}, {u"16 KB", 16}, {u"32 KB", 32}},
            u"Buffer size used for requesting/downloading data via the internet. See " + kHelpWord),
        Check(u"Skip Headers", Setting::SpecialDownloadSkipHeaders,
            u"Select to skip the downloading of additional web data headers. See " + kHelpWord),
        Check(u"Cache Handle", Setting::SpecialCachedHandle,
            u"Select to use a cached internet connection handle (recommended)."),
        Combo(u"Max Retries", Setting::SpecialDownloadRetries, {{u"Do not Retry", 0}, {u"1", 1}, {u"2", 2}, {u"3", 3}},
            u"Select the maximum number of retries when a download fails."),
        Check(u"Verify Database", Setting::SpecialVerifyDatabase,
            u"Select to verify the database on each query attempt. See " + kHelpWord),
        Check(u"Lock Database", Setting::SpecialLockDatabase,
            u"Select to obtain a database lock before each query attempt. See " + kHelpWord),
    }});
    return groups;
}

// Covers kinds whose whole value fits in a number. Kind selects the control, while label and
// description come from the table row.
template <class Kind>
CPropertyItem* AddValueRow(CPropertyTree& tree, CPropertyItem* group, const SettingRow& row, PropertyValue value)
{
    CPropertyItem* item = AddPropertyRow<Kind>(tree, group, row.label, row.description);
    item->SetValue(value);
    return item;
}

// The Today item's key (under HKEY_LOCAL_MACHINE) and the tab host's (under HKEY_CURRENT_USER).
struct TodayItemKey final : CSettingsStore {
    // Opening the key in the constructor allows short uses such as TodayItemKey().SetInt(...),
    // where the object lives for one statement.
    TodayItemKey() { Open(kTodayItemCompany, kTodayItemProduct); }
};
struct TabKey final : CSettingsStore {
    TabKey() { OpenKey(kTabKeyPath, HKEY_CURRENT_USER); }
};

// Switches the Today item or the tab on, the other off (the item's library parked).
void RegisterToday(bool useTabHost)
{
    const TodayItemKey item;
    const TabKey tab;
    // The side being left is switched off before the other is switched on, so this function never
    // enables both at once. The library path is written before Enabled becomes 1, so an enabled
    // entry already names its library.
    if (!useTabHost) {
        tab.SetInt(kRegistration, u"Enabled", 0);
        item.SetString(kRegistration, u"Dll", CSettingsDialog::TodayModuleName());
        item.SetInt(kRegistration, u"Enabled", 1);
        return;
    }
    // The item gets the parked path, while the tab below gets the module's real path.
    item.SetString(kRegistration, u"Dll", CSettingsDialog::ParkedTodayModuleName());
    item.SetInt(kRegistration, u"Enabled", 0);
    tab.SetString(kRegistration, u"Dll", CSettingsDialog::TodayModuleName());
    tab.SetString(kRegistration, u"InstallPath", InstallFolder);
    tab.SetInt(kRegistration, u"Enabled", 1);
    tab.SetInt(kRegistration, u"TabID", kTodayTabId);
}

// A snapshot of the three settings that affect the registrations, taken once before and once after
// the rows are written.
struct TodayChoice {
    bool enable = false;
    bool useTabHost = false;
    bool selection = false;
};

// Reads the stored settings, not the grid, so what it returns depends on whether WriteRows has run
// yet.
TodayChoice ReadTodayChoice()
{
    return {theSettings.GetInt(Setting::TodayEnable) != 0, theSettings.GetInt(Setting::TodayUsePB) != 0,
        theSettings.GetInt(Setting::TodaySESelection) != 0};
}

// Brings the registrations in line with the choice; true when anything changed.
bool UpdateRegistrations(const TodayChoice& before, const TodayChoice& now)
{
    bool changed = false;
    // Handled apart from the switches below, so it is written even while the display is off. The
    // stored value is 2 for on and 0 for off.
    if (now.selection != before.selection) {
        TodayItemKey().SetInt(kRegistration, u"Selectability", now.selection ? 2 : 0);
        changed = true;
    }
    // The display stays on but moves to the other host; RegisterToday switches the old one off as
    // well.
    if (now.enable == before.enable && now.useTabHost != before.useTabHost && now.enable) {
        RegisterToday(now.useTabHost);
        changed = true;
    } else if (before.enable && !now.enable) {
        // The old choice tells which registration is active. If the user clears both "Enable" and
        // "Use PocketBreeze", the new choice says no tab, yet it is the tab's entry that has to be
        // switched off.
        if (!before.useTabHost) {
            TodayItemKey item;
            item.SetString(kRegistration, u"Dll", CSettingsDialog::ParkedTodayModuleName());
            item.SetInt(kRegistration, u"Enabled", 0);
        } else {
            TabKey().SetInt(kRegistration, u"Enabled", 0);
        }
        changed = true;
    } else if (!before.enable && now.enable) {
        // Turning the display on follows the new host choice, whatever the old one was.
        RegisterToday(now.useTabHost);
        changed = true;
    }
    return changed;
}

}   // namespace

// The table is built on first use and not changed afterwards. The dialog keeps pointers to its
// rows, so it must stay in place while a dialog is open.
const std::vector<SettingGroup>& SettingGroups()
{
    static const std::vector<SettingGroup> groups = BuildGroups();
    return groups;
}

CSettingsDialog::CSettingsDialog(HWND parent)
    : CFramedDialog(DialogTemplate {}, parent, DialogFrameStyle { kCaption, CaptionColorTools, ToolbarCancelOkHelp, kHelpPage })
{
}

CSettingsDialog::~CSettingsDialog() = default;

// Builds the full path from InstallFolder on each call, so it follows the folder's current value.
std::u16string CSettingsDialog::TodayModuleName()
{
    return InstallFolder + u"/" + kTodayModule;
}

// Only the ending differs: a path ending in LumenfeedToday.so becomes one ending in
// LumenfeedToday.so2.
std::u16string CSettingsDialog::ParkedTodayModuleName()
{
    return TodayModuleName() + u"2";
}

BOOL CSettingsDialog::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    CreatePropertyTree(m_tree, *this, SettingsTreeId, 0);
    // Must come before BuildRows, because the rows take their values from the settings this call
    // corrects.
    AlignTodayRegistration();
    BuildRows();
    // In this mode the dialog opens directly at the Today group, which BuildRows has to have
    // created by now.
    if (SettingsOnlyMode == 1)
        OpenTodayGroup();
    return TRUE;
}

LRESULT CSettingsDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base lays out its part first. Until the grid window exists, FitPropertyTree does
    // nothing.
    const LRESULT result = CFramedDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        FitPropertyTree(m_tree, *this);
    return result;
}

// The stored choice follows the registrations as they really are: the tab wins over the item.
void CSettingsDialog::AlignTodayRegistration() const
{
    // A missing entry reads as 0 and so counts as off.
    const bool itemOn = TodayItemKey().GetInt(kRegistration, u"Enabled", 0) != 0;
    const bool tabOn = TabKey().GetInt(kRegistration, u"Enabled", 0) != 0;
    // With both registrations on, the result is enabled and using the tab; with neither, both
    // settings become 0. This is stored when the dialog opens, so cancelling does not undo it.
    theSettings.SetInt(Setting::TodayEnable, itemOn || tabOn ? 1 : 0);
    theSettings.SetInt(Setting::TodayUsePB, tabOn ? 1 : 0);
}

void CSettingsDialog::BuildRows()
{
    // The list is emptied first so that it holds only pairs made in this run.
    m_rows.clear();
    for (const SettingGroup& group : SettingGroups()) {
        CPropertyItem* parent = AddPropertyGroup(m_tree, group.label, group.description);
        if (group.label == u"Today Screen")
            m_todayGroup = parent;
        // The address points into the table behind SettingGroups, not into a copy, so it stays
        // valid after this loop. Iterating over copies of the rows would leave dangling pointers
        // in m_rows.
        for (const SettingRow& row : group.rows)
            m_rows.push_back({&row, AddRow(parent, row)});
    }
}

// Reads the stored value according to the setting's type, then creates the control according to
// the row's kind. The returned item belongs to the tree.
CPropertyItem* CSettingsDialog::AddRow(CPropertyItem* group, const SettingRow& row)
{
    // get_if returns null when the row holds the other type, so a text row gets number 0 and a
    // number row an empty text.
    const NumberSetting* numberSetting = std::get_if<NumberSetting>(&row.setting);
    const TextSetting* textSetting = std::get_if<TextSetting>(&row.setting);
    const int number = numberSetting ? theSettings.GetInt(*numberSetting) : 0;
    // A missing audio folder shows the folder in use, which the empty value stands for.
    const std::u16string text = !textSetting ? std::u16string()
        : row.kind == SettingKind::FolderPath ? theSettings.GetString(textSetting->section, textSetting->name, AudioFolder)
        : theSettings.GetString(*textSetting);
    switch (row.kind) {
    case SettingKind::Static:
        // The grid draws the value on one line, where a blank put in to let it wrap would
        // show as a gap; only the description, which wraps, takes the broken form.
        return AddTextRow(m_tree, group, row.label, text, BreakLongWords(text, kPathWordBreak));
    case SettingKind::Combo:
        return AddChoiceRow(m_tree, group, row.label, row.choices, number, row.description);
    case SettingKind::FilePath:
    case SettingKind::FolderPath: {
        auto* path = AddPropertyRow<CPropertyItemPath>(m_tree, group, row.label, row.description);
        // Files and folders share one control class; this flag selects the folder behaviour and is
        // set before the value.
        path->m_folderMode = row.kind == SettingKind::FolderPath;
        path->SetValue(TextValue(text.c_str()));
        return path;
    }
    case SettingKind::Check:
        return AddValueRow<CPropertyItemCheck>(m_tree, group, row, PropertyValue(number));
    case SettingKind::Time:
        return AddValueRow<CPropertyItemTime>(m_tree, group, row, PropertyValue(number));
    case SettingKind::Colour:
        // Going through DWORD keeps the colour's 32 bits unsigned, so a set top bit does not
        // spread into a wider value.
        return AddValueRow<CPropertyItemColor>(m_tree, group, row, PropertyValue(DWORD(number)));
    }
    // Reached only for a kind without a case above. WriteRows uses the item pointer unchecked, so
    // a new kind needs its own case here.
    return nullptr;
}

// Started by the Today item's settings command: the Today group open, selected and focused.
void CSettingsDialog::OpenTodayGroup()
{
    FocusPropertyGroup(m_tree, m_todayGroup);
}

// The order matters: the old Today choice must be read before WriteRows replaces it, and the
// second reading must come after. Otherwise the two snapshots would be equal and the registrations
// would stay as they were.
void CSettingsDialog::WriteBack()
{
    WaitCursor wait;
    const TodayChoice before = ReadTodayChoice();
    WriteRows();
    ReloadProcessSettings();
    // The message goes out only after a registration has changed. It is posted, so saving does not
    // wait for the receiver.
    if (UpdateRegistrations(before, ReadTodayChoice()))
        ::PostMessage(::GetDesktopWindow(), WM_WININICHANGE, kTodayReloadCode, 0);
    MarkTodayChanged(theSettings);
}

void CSettingsDialog::WriteRows()
{
    // Stores each editable row whether or not the user changed it. Static rows only show a value
    // and are skipped.
    for (const ShownRow& shown : m_rows) {
        const SettingRow& row = *shown.row;
        if (row.kind == SettingKind::Static)
            continue;
        const PropertyValue value = shown.item->GetValue();
        if (const TextSetting* textSetting = std::get_if<TextSetting>(&row.setting)) {
            // A null text from the row is stored as an empty string.
            const std::u16string text = ValueText(value) ? ValueText(value) : u"";
            theSettings.SetString(*textSetting, text);
            // The running program's folder variable follows the stored text. It is put to use
            // once, by SetAudioFolder after the loop.
            if (row.kind == SettingKind::FolderPath)
                AudioFolder = text;
            continue;
        }
        // Text rows have already been dealt with above; std::get would throw if the row held
        // another type.
        const NumberSetting& numberSetting = std::get<NumberSetting>(row.setting);
        theSettings.SetInt(numberSetting, int(value));
        // These two settings also live in global variables, which are updated here so that the
        // change applies without a restart.
        if (numberSetting == Setting::GeneralIsVGA)
            IsVgaSetting = value != 0;
        if (numberSetting == Setting::GeneralAutoPurgeFD)
            AutoPurgeFeedData = value != 0;
    }
    SetAudioFolder(AudioFolder);
}

// Hands the stored values to parts of the program that keep their own copies, so it has to run
// after WriteRows.
void CSettingsDialog::ReloadProcessSettings() const
{
    // Without a headline model there are no database flags to update here; the download settings
    // are reloaded either way.
    if (g_pHeadlineModel) {
        g_pHeadlineModel->Database().verifyDatabase = theSettings.GetInt(Setting::SpecialVerifyDatabase) != 0;
        g_pHeadlineModel->Database().lockDatabase = theSettings.GetInt(Setting::SpecialLockDatabase) != 0;
    }
    LoadDownloadSettings(theSettings);
}
