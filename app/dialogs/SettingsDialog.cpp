#include "app/dialogs/SettingsDialog.h"

#include "app/AppGlobals.h"
#include "app/dialogs/PropertyRows.h"
#include "controls/PropertyItemKinds.h"
#include "engine/database/FeedDatabase.h"
#include "engine/download/HttpDownload.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/SettingDefaults.h"
#include "engine/system/SettingsStore.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/ui/Windows.h"

namespace {

const std::u16string kCaption = u"Lumenfeed Settings";
const std::u16string kHelpPage = u"settings.htm";
const std::u16string kHelpWord = u"\"Help\"";

// Width of a run without white space after which the database path gets a blank.
constexpr int kPathWordBreak = 40;
constexpr int kTodayTabId = 5;
constexpr WPARAM kTodayReloadCode = 0xF2;

constexpr char16_t kTodayItemCompany[] = u"Microsoft";
constexpr char16_t kTodayItemProduct[] = u"Today\\Items";
constexpr char16_t kTabKeyPath[] = u"Software\\SBSH\\PocketBreeze\\TabSettings";
constexpr char16_t kRegistration[] = u"Lumenfeed";
constexpr char16_t kTodayModule[] = u"LumenfeedToday.so";

std::vector<PropertyChoice> FontSizes()
{
    return {{u"smallest", 7}, {u"smaller", 8}, {u"normal", 9}, {u"larger", 10}, {u"largest", 12}};
}

std::vector<PropertyChoice> Megabytes(std::initializer_list<int> sizes)
{
    std::vector<PropertyChoice> choices;
    for (int size : sizes)
        choices.push_back({size == 1000 ? std::u16string(u"1 GB") : IntegerToText(size) + u" MB", size});
    return choices;
}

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

std::vector<PropertyChoice> TodayHeights()
{
    std::vector<PropertyChoice> choices;
    for (int height = 30; height <= 125; height += 5)
        choices.push_back({IntegerToText(height), height});
    return choices;
}

SettingRow Check(std::u16string label, std::u16string section, std::u16string valueName, int defaultValue,
    std::u16string description)
{
    return {SettingKind::Check, std::move(label), std::move(section), std::move(valueName), defaultValue, {}, {},
        std::move(description)};
}

SettingRow Combo(std::u16string label, std::u16string section, std::u16string valueName, int defaultValue,
    std::vector<PropertyChoice> choices, std::u16string description)
{
    return {SettingKind::Combo, std::move(label), std::move(section), std::move(valueName), defaultValue, {},
        std::move(choices), std::move(description)};
}

SettingRow Number(SettingKind kind, std::u16string label, std::u16string section, std::u16string valueName,
    int defaultValue, std::u16string description)
{
    return {kind, std::move(label), std::move(section), std::move(valueName), defaultValue, {}, {}, std::move(description)};
}

SettingRow Text(SettingKind kind, std::u16string label, std::u16string section, std::u16string valueName,
    std::u16string defaultText, std::u16string description)
{
    return {kind, std::move(label), std::move(section), std::move(valueName), 0, std::move(defaultText), {},
        std::move(description)};
}

std::vector<SettingGroup> BuildGroups()
{
    const std::u16string scheduleNote = u"  *Today Screen plugin must be enabled.";
    std::vector<SettingGroup> groups;
    groups.push_back({u"General", u"General Lumenfeed settings.", {
        Text(SettingKind::Static, u"Current Database", u"General", u"Database", u"", u""),
        Combo(u"Font Size", u"General", u"FontSize", 8, FontSizes(), u"Select a font size for the application."),
        Text(SettingKind::FilePath, u"Browser", u"General", u"Browser", u"\\Windows\\iexplore.exe",
            u"Selected an external Browser for full webpage viewing of data.  Default is Pocket IE."),
        Text(SettingKind::FilePath, u"Media Player", u"General", u"AudioPlayer", u"\\Windows\\wmplayer.exe",
            u"Selected the Media Player for audio data.  Default is Windows Media Player."),
        Check(u"VGA device", u"General", u"IsVGA", 0, u"Select if you are using a VGA device."),
    }});
    groups.push_back({u"RSS/View Modes", u"RSS mode and View mode list settings.", {
        Combo(u"Date Format", u"General", u"DateFormat", 1, {{u"GMT", 0}, {u"Local", 1}}, u"Select the Date display format."),
        Check(u"Remove old data", u"General", u"AutoPurgeFD", 0,
            u"Select to remove old feed data whenever a Feed is updated. See " + kHelpWord),
        Check(u"Skip Headlines", u"General", u"HideHeadlines", kDefaultHideHeadlines,
            u"Select to hide items that are only headlines, and do not contain any detailed summary data."),
        Check(u"Show Feed Dates", u"General", u"ShowFVDates", 0, u"Show the Date of Feeds in the RSS mode listing."),
        Check(u"Show Item Dates", u"General", u"ShowIVDates", 1, u"Show the Date of Items in the View mode listing."),
        Check(u"Show Unread Counts", u"General", u"ShowUnread", 1, u"Show Unread and Total item counts in RSS mode listing."),
        Check(u"Show Feed Buttons", u"General", u"ShowFVButtons", 1, u"Show the Button Bar in the RSS mode listing."),
        Check(u"Show Item Buttons", u"General", u"ShowIVButtons", 1, u"Show the Button Bar in the View mode listing."),
    }});
    SettingGroup reload { u"Auto Reload", u"Auto Reload scheduling settings.", {
        Check(u"on Startup", u"AutoReload", u"OnStart", 0, u"Reload Feed Data on startup of Lumenfeed."),
        Check(u"on ActiveSync*", u"AutoReload", u"OnAS", kDefaultReloadOnDesktopConnection,
            u"Reload Feed Data on ActiveSync connection." + scheduleNote),
        Combo(u"on Every*", u"AutoReload", u"Frequency", 0,
            {{u"Use Scheduled Times", 0}, {u"15 minutes**", 15}, {u"30 minutes", 30}, {u"60 minutes", 60}, {u"120 minutes", 120}},
            u"Reload Feed Data Frequency. **Not recommended. *Today Screen plugin must be enabled."),
    }};
    for (int n = 1; n <= 6; ++n) {
        reload.rows.push_back(Number(SettingKind::Time, u"schedule at*", u"AutoReload", u"Time" + IntegerToText(n), 0,
            u"Reload Feed Data at a specific time." + scheduleNote));
    }
    groups.push_back(std::move(reload));
    groups.push_back({u"Html/Description View", u"Html related settings while viewing feed item content.", {
        Number(SettingKind::Colour, u"Background", u"HtmlView", u"bgColor", 0xFFFFFF, u"Select the Background Color."),
        Number(SettingKind::Colour, u"Text", u"HtmlView", u"txColor", 0xC07B7B, u"Select the Text Color."),
        Number(SettingKind::Colour, u"Link", u"HtmlView", u"lkColor", 0xFF0000, u"Select the Link Color."),
        Check(u"Show Images", u"HtmlView", u"ShowImages", 0,
            u"Select to download/show embedded images when reading feed item content."),
        Check(u"Show Extended", u"HtmlView", u"ShowExtended", 0,
            u"Select to show extended data, if available, when reading feed item content.  See " + kHelpWord + u"."),
        Combo(u"Font Size", u"HtmlView", u"iFontSize", 8, FontSizes(), u"Select a font size for reading feed item content."),
    }});
    groups.push_back({u"Audio/Podcasting", u"Setting for managing audio-based feed content. Note: see " + kHelpWord + u".", {
        Text(SettingKind::FolderPath, u"Audio Cache", u"Audio", u"Folder", u"", u"Select folder for storing audio-based feed content."),
        Combo(u"Max Item Size", u"Audio", u"MaxItemSize", 5, Megabytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 50, 70, 100, 200}),
            u"Select the maximum download size per audio content."),
        Combo(u"Max Cache Size", u"Audio", u"MaxTotalSize", 20,
            Megabytes({5, 10, 15, 20, 25, 30, 35, 40, 50, 100, 150, 200, 300, 400, 500, 1000}),
            u"Select the maximum size of the audio data storage cache."),
        Number(SettingKind::Time, u"schedule at*", u"Audio", u"AutoTime", 0,
            u"Schedule Audio download for a specific time." + scheduleNote),
    }});
    groups.push_back({u"Today Screen", u"Lumenfeed Today screen settings.", {
        Check(u"Enable", u"Today", u"Enable", 0, u"Select to enable Lumenfeed on the Today Screen."),
        Check(u"Use PocketBreeze", u"Today", u"UsePB", 0,
            u"If you have PocketBreeze, you can opt to use Lumenfeed within PocketBreeze."),
        Combo(u"Delay Rate", u"Today", u"Delay", 4, Numbers({0, 2, 4, 6, 8, 10, 20, 40}),
            u"Select the delay rate while cycling through article items."),
        Combo(u"Height", u"Today", u"VSize", kDefaultTodayHeight, TodayHeights(),
            u"Select the height that Lumenfeed should occupy on the Today Screen."),
        Number(SettingKind::Colour, u"Headline", u"Today", u"hdColor", 0,
            u"Select the Text Color for the Headline. * Black means to use Today Theme color."),
        Combo(u"Font Shadowing", u"Today", u"ShadowMode", 0,
            {{u"Don't use Shadowing", 0}, {u"Right Shadowing", 1}, {u"Bottom Shadowing", 2}, {u"Right and Bottom", 3}},
            u"Enable Font Shadowing effect to make text easier to read with various Theme designs."),
        Combo(u"WebLink Action", u"Today", u"WebLinkMode", 1,
            {{u"Hide WebLink", 0}, {u"Browse to Link", 1}, {u"Browse Ext. Data", 2}},
            u"Set what action the WebLink performs on the Today Screen."),
        Check(u"Show Description", u"Today", u"ShowDescription", 1, u"Show article item description in addition to article title."),
        Check(u"Auto-Read", u"Today", u"AutoRead", 0,
            u"If enabled, items will be marked as read the moment viewed in non-rotating mode."),
        Check(u"White Background", u"Today", u"WhiteBackground", 0,
            u"Use a white background instead of the Today Screen theme background."),
        Check(u"SE Selection", u"Today", u"SESelection", 0,
            u"Enable the new \"Selection\" navigation ability on WM2003 SE devices."),
    }});
    groups.push_back({u"Warnings", u"Lumenfeed Startup Warning options.", {
        Combo(u"Low Disk Space", u"Warning", u"LowDisk", 1, WarningSizes({1, 2, 3, 4, 5, 6, 10}),
            u"Low memory warning for the location of the current database."),
        Combo(u"Low RAM", u"Warning", u"LowRAM", 1, WarningSizes({1, 2, 3, 4, 5, 6, 10}),
            u"Low memory warning for the available RAM."),
        Combo(u"Database Size", u"Warning", u"MaxDatabase", 5, WarningSizes({1, 2, 3, 4, 5, 6, 10, 20, 50}),
            u"Maximum size warning for the current database."),
        Check(u"Audio Cache", u"Warning", u"AudioCache", 1, u"Select to show warning if Audio Cache folder is not available."),
        Check(u"D-pad Message", u"Warning", u"ShowDPadMSG", 1,
            u"Show Directional Pad warning if Lumenfeed cannot obtain D-pad control."),
        Check(u"Download Notification", u"Warning", u"AutoReload", 0,
            u"Show Pocket PC Notification, when background Auto-Reloading is being attempted."),
    }});
    groups.push_back({u"Special", u"Lumenfeed Special application tweaking options. See " + kHelpWord, {
        Combo(u"Connect Timeout", u"Special", u"ConnectionTimeout", 5, Numbers({3, 4, 5, 10, 15, 30, 60}),
            u"Number of seconds to wait until connection attempt fails."),
        Combo(u"Download Buffer", u"Special", u"DownloadBuffer", 4,
            {{u"1 KB", 1}, {u"2 KB", 2}, {u"4 KB", 4}, {u"8 KB", 8}, {u"16 KB", 16}, {u"32 KB", 32}},
            u"Buffer size used for requesting/downloading data via the internet. See " + kHelpWord),
        Check(u"Skip Headers", u"Special", u"DownloadSkipHeaders", 1,
            u"Select to skip the downloading of additional web data headers. See " + kHelpWord),
        Check(u"Cache Handle", u"Special", u"CachedHandle", 1,
            u"Select to use a cached internet connection handle (recommended)."),
        Combo(u"Max Retries", u"Special", u"DownloadRetries", 0, {{u"Do not Retry", 0}, {u"1", 1}, {u"2", 2}, {u"3", 3}},
            u"Select the maximum number of retries when a download fails."),
        Check(u"Verify Database", u"Special", u"VerifyDatabase", 1,
            u"Select to verify the database on each query attempt. See " + kHelpWord),
        Check(u"Lock Database", u"Special", u"LockDatabase", 1,
            u"Select to obtain a database lock before each query attempt. See " + kHelpWord),
    }});
    return groups;
}

template <class Kind>
CPropertyItem* AddValueRow(CPropertyTree& tree, CPropertyItem* group, const SettingRow& row, PropertyValue value)
{
    CPropertyItem* item = AddPropertyRow<Kind>(tree, group, row.label, row.description);
    item->SetValue(value);
    return item;
}

// The Today item's key (under HKEY_LOCAL_MACHINE) and the tab host's (under HKEY_CURRENT_USER).
struct TodayItemKey final : CSettingsStore {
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
    if (!useTabHost) {
        tab.SetInt(kRegistration, u"Enabled", 0);
        item.SetString(kRegistration, u"Dll", CSettingsDialog::TodayModuleName());
        item.SetInt(kRegistration, u"Enabled", 1);
        return;
    }
    item.SetString(kRegistration, u"Dll", CSettingsDialog::ParkedTodayModuleName());
    item.SetInt(kRegistration, u"Enabled", 0);
    tab.SetString(kRegistration, u"Dll", CSettingsDialog::TodayModuleName());
    tab.SetString(kRegistration, u"InstallPath", InstallFolder);
    tab.SetInt(kRegistration, u"Enabled", 1);
    tab.SetInt(kRegistration, u"TabID", kTodayTabId);
}

struct TodayChoice {
    bool enable = false;
    bool useTabHost = false;
    bool selection = false;
};

TodayChoice ReadTodayChoice()
{
    return {theSettings.GetInt(u"Today", u"Enable", 0) != 0, theSettings.GetInt(u"Today", u"UsePB", 0) != 0,
        theSettings.GetInt(u"Today", u"SESelection", 0) != 0};
}

// Brings the registrations in line with the choice; true when anything changed.
bool UpdateRegistrations(const TodayChoice& before, const TodayChoice& now)
{
    bool changed = false;
    if (now.selection != before.selection) {
        TodayItemKey().SetInt(kRegistration, u"Selectability", now.selection ? 2 : 0);
        changed = true;
    }
    if (now.enable == before.enable && now.useTabHost != before.useTabHost && now.enable) {
        RegisterToday(now.useTabHost);
        changed = true;
    } else if (before.enable && !now.enable) {
        if (!before.useTabHost) {
            TodayItemKey item;
            item.SetString(kRegistration, u"Dll", CSettingsDialog::ParkedTodayModuleName());
            item.SetInt(kRegistration, u"Enabled", 0);
        } else {
            TabKey().SetInt(kRegistration, u"Enabled", 0);
        }
        changed = true;
    } else if (!before.enable && now.enable) {
        RegisterToday(now.useTabHost);
        changed = true;
    }
    return changed;
}

}   // namespace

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

std::u16string CSettingsDialog::TodayModuleName()
{
    return InstallFolder + u"/" + kTodayModule;
}

std::u16string CSettingsDialog::ParkedTodayModuleName()
{
    return TodayModuleName() + u"2";
}

BOOL CSettingsDialog::OnInitDialog()
{
    CFramedDialog::OnInitDialog();
    CreatePropertyTree(m_tree, *this, SettingsTreeId, 0);
    AlignTodayRegistration();
    BuildRows();
    if (SettingsOnlyMode == 1)
        OpenTodayGroup();
    return TRUE;
}

LRESULT CSettingsDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CFramedDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        FitPropertyTree(m_tree, *this);
    return result;
}

// The stored choice follows the registrations as they really are: the tab wins over the item.
void CSettingsDialog::AlignTodayRegistration() const
{
    const bool itemOn = TodayItemKey().GetInt(kRegistration, u"Enabled", 0) != 0;
    const bool tabOn = TabKey().GetInt(kRegistration, u"Enabled", 0) != 0;
    theSettings.SetInt(u"Today", u"Enable", itemOn || tabOn ? 1 : 0);
    theSettings.SetInt(u"Today", u"UsePB", tabOn ? 1 : 0);
}

void CSettingsDialog::BuildRows()
{
    m_rows.clear();
    for (const SettingGroup& group : SettingGroups()) {
        CPropertyItem* parent = AddPropertyGroup(m_tree, group.label, group.description);
        if (group.label == u"Today Screen")
            m_todayGroup = parent;
        for (const SettingRow& row : group.rows)
            m_rows.push_back({&row, AddRow(parent, row)});
    }
}

CPropertyItem* CSettingsDialog::AddRow(CPropertyItem* group, const SettingRow& row)
{
    const int number = theSettings.GetInt(row.section, row.valueName, row.defaultNumber);
    const std::u16string defaultText = row.kind == SettingKind::FolderPath ? AudioFolder : row.defaultText;
    const std::u16string text = theSettings.GetString(row.section, row.valueName, defaultText);
    switch (row.kind) {
    case SettingKind::Static: {
        const std::u16string shown = BreakLongWords(text, kPathWordBreak);
        return AddTextRow(m_tree, group, row.label, shown, shown);
    }
    case SettingKind::Combo:
        return AddChoiceRow(m_tree, group, row.label, row.choices, number, row.description);
    case SettingKind::FilePath:
    case SettingKind::FolderPath: {
        auto* path = AddPropertyRow<CPropertyItemPath>(m_tree, group, row.label, row.description);
        path->m_folderMode = row.kind == SettingKind::FolderPath;
        path->SetValue(TextValue(text.c_str()));
        return path;
    }
    case SettingKind::Check:
        return AddValueRow<CPropertyItemCheck>(m_tree, group, row, PropertyValue(number));
    case SettingKind::Time:
        return AddValueRow<CPropertyItemTime>(m_tree, group, row, PropertyValue(number));
    case SettingKind::Colour:
        return AddValueRow<CPropertyItemColor>(m_tree, group, row, PropertyValue(DWORD(number)));
    }
    return nullptr;
}

// Started by the Today item's settings command: the Today group open, selected and focused.
void CSettingsDialog::OpenTodayGroup()
{
    FocusPropertyGroup(m_tree, m_todayGroup);
}

void CSettingsDialog::WriteBack()
{
    WaitCursor wait;
    const TodayChoice before = ReadTodayChoice();
    WriteRows();
    ReloadProcessSettings();
    if (UpdateRegistrations(before, ReadTodayChoice()))
        ::PostMessage(::GetDesktopWindow(), WM_WININICHANGE, kTodayReloadCode, 0);
    theSettings.SetInt(u"Today", u"TodayHasChanged", 1);
}

void CSettingsDialog::WriteRows()
{
    for (const ShownRow& shown : m_rows) {
        const SettingRow& row = *shown.row;
        if (row.kind == SettingKind::Static)
            continue;
        const PropertyValue value = shown.item->GetValue();
        if (row.IsText()) {
            const std::u16string text = ValueText(value) ? ValueText(value) : u"";
            theSettings.SetString(row.section, row.valueName, text);
            if (row.kind == SettingKind::FolderPath)
                AudioFolder = text;
            continue;
        }
        theSettings.SetInt(row.section, row.valueName, int(value));
        if (row.section == u"General" && row.valueName == u"IsVGA")
            IsVgaSetting = value != 0;
        if (row.section == u"General" && row.valueName == u"AutoPurgeFD")
            AutoPurgeFeedData = value != 0;
    }
    SetAudioFolder(AudioFolder);
}

void CSettingsDialog::ReloadProcessSettings() const
{
    if (g_pHeadlineModel) {
        g_pHeadlineModel->Database().verifyDatabase = theSettings.GetInt(u"Special", u"VerifyDatabase", 1) != 0;
        g_pHeadlineModel->Database().lockDatabase = theSettings.GetInt(u"Special", u"LockDatabase", 1) != 0;
    }
    DownloadConnectTimeoutMs = theSettings.GetInt(u"Special", u"ConnectionTimeout", 5) * 1000;
    const int chunkKilobytes = theSettings.GetInt(u"Special", u"DownloadBuffer", 4);
    DownloadChunkSize = chunkKilobytes == 0 ? 4096 : chunkKilobytes * 1024;
    SkipHttpHeaders = theSettings.GetInt(u"Special", u"DownloadSkipHeaders", 1) != 0 ? TRUE : FALSE;
}
