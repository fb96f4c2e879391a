// The Settings dialog: the registrations of the Today item and the tab as a transition table,
// Cancel storing nothing but the start-up alignment, Done on an untouched grid changing no
// behaviour, the values that live in process-wide variables, and the Today group opened for a
// settings-only run.

#include "app/dialogs/SettingsDialog.h"
#include "controls/PropertyItemKinds.h"
#include "engine/download/HttpDownload.h"
#include "engine/database/FeedDatabase.h"
#include "engine/system/SettingTable.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/DownloadSettingCases.h"

namespace {

// Belongs under HKEY_LOCAL_MACHINE, while the tab key below belongs under HKEY_CURRENT_USER. The
// tests have to pair each path with its own root, or they read a key that nothing writes.
constexpr char16_t kItemKey[] = u"SOFTWARE\\Microsoft\\Today\\Items\\Lumenfeed";
constexpr char16_t kTabKey[] = u"Software\\SBSH\\PocketBreeze\\TabSettings\\Lumenfeed";

// Reads the registry directly instead of asking theSettings, so a test sees what has reached the
// store. A value that was never written comes back as nullopt and stays distinct from a stored 0;
// the Cancel test depends on that difference.
std::optional<DWORD> Stored(const char16_t* section, const char16_t* value)
{
    return RegistryReadDword(HKEY_LOCAL_MACHINE, std::u16string(u"SOFTWARE\\Orrinvale\\Lumenfeed\\") + section, value);
}

// Global because the window procedure is a free function and has no way to the fixture. It is set
// to 0 in SetUp and again before each registration case.
int g_todayReloads = 0;

LRESULT TodayScreenProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Counts the message only with this wParam, so other setting-change broadcasts leave the
    // counter alone. Counted messages still go on to DefWindowProc.
    if (message == WM_WININICHANGE && wParam == 0xF2)
        ++g_todayReloads;
    return DefWindowProc(window, message, wParam, lParam);
}

class SettingsDialogTest : public AppDialogTest {
protected:
    // A stand-in Today screen that counts the reloads asked of it.
    void SetUp() override
    {
        AppDialogTest::SetUp();
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = TodayScreenProcedure;
        windowClass.lpszClassName = u"DesktopExplorerWindow";
        RegisterClass(windowClass);
        m_todayScreen = CreateWindowEx(0, u"DesktopExplorerWindow", u"Desktop", WS_OVERLAPPED, 0, 0, 240, 320, 0, 0);
        // Cleared last, so nothing the window received while it was being created, or in an
        // earlier test, is counted.
        g_todayReloads = 0;
    }
    void TearDown() override
    {
        // The window goes before its class: Win32 refuses to unregister a class that still has
        // windows.
        DestroyWindow(m_todayScreen);
        UnregisterClass(u"DesktopExplorerWindow");
        AppDialogTest::TearDown();
    }

    // The row with this label under the group with this label.
    static CPropertyItem* Row(CSettingsDialog& dialog, const std::u16string& group, const std::u16string& label)
    {
        // Searches two levels: the children of the root are the groups, their children the rows.
        // Both labels have to match exactly, and the search goes on past a group of the right name
        // that lacks the row.
        for (CPropertyItem* top = dialog.Tree().GetRootItem()->GetFirstChild(); top; top = top->GetNextSibling()) {
            if (top->GetLabel() != group)
                continue;
            for (CPropertyItem* row = top->GetFirstChild(); row; row = row->GetNextSibling()) {
                if (row->GetLabel() == label)
                    return row;
            }
        }
        // ADD_FAILURE records the failure without ending the test, so the caller still receives
        // the null. CurrentDatabaseShowsThePathAsStored checks for it before it uses the row.
        ADD_FAILURE() << "no row " << ToUtf8(label);
        return nullptr;
    }

    // Runs the dialog, sets the Today rows and ends it with the command.
    int RunWithToday(std::optional<bool> enable, std::optional<bool> usePB, UINT command)
    {
        CSettingsDialog dialog(0);
        // An empty optional leaves the row as the dialog loaded it, which is not the same as
        // passing false. The command goes in last, because it ends the dialog and the rows must be
        // set by then. The result is the one the dialog ended with.
        return Run(dialog, [&](HWND window) {
            if (enable)
                Row(dialog, u"Today Screen", u"Enable")->SetValue(*enable);
            if (usePB)
                Row(dialog, u"Today Screen", u"Use PocketBreeze")->SetValue(*usePB);
            Command(window, command);
        });
    }

    HWND m_todayScreen = 0;
};

// (item Enabled, tab Enabled before; Enable, Use PocketBreeze chosen) -> both keys after.
struct RegistrationCase {
    const char* name;
    DWORD itemBefore;
    DWORD tabBefore;
    bool enable;
    bool usePB;
    // The test writes Enabled before each run, so every case expects a number here. The type is
    // optional to match what RegistryReadDword returns.
    std::optional<DWORD> itemAfter;
    bool itemParked;      // the item's library name ends in "2"
    std::optional<DWORD> tabAfter;
    bool changed;         // the registrations were touched
};

// The expected values follow one rule: Enable with Use PocketBreeze turns the tab on, Enable alone
// turns the item on, and without Enable both are off. A case counts as changed when either key
// ends different from how it began. Moving from the item to the tab, for example, goes from (1, 0)
// to (0, 1): one reload, and the item's library name is parked.
TEST_F(SettingsDialogTest, RegistrationsFollowTheTodayChoice)
{
    const std::vector<RegistrationCase> cases {
        { "nothing on, nothing chosen", 0, 0, false, false, 0u, false, 0u, false },
        { "switching the item on", 0, 0, true, false, 1u, false, 0u, true },
        { "switching the tab on", 0, 0, true, true, 0u, true, 1u, true },
        { "moving from the item to the tab parks the item", 1, 0, true, true, 0u, true, 1u, true },
        { "moving from the tab to the item", 0, 1, true, false, 1u, false, 0u, true },
        { "switching the item off parks it", 1, 0, false, false, 0u, true, 0u, true },
        { "switching the tab off leaves the item key alone", 0, 1, false, true, 0u, false, 0u, true },
        { "the item stays on", 1, 0, true, false, 1u, false, 0u, false },
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry carries over from one case to the next, so the starting state is written
        // out in full. "untouched" is a marker that shows whether the dialog rewrote the library
        // name, and removing TabID makes sure that the 5 expected later was written by this run.
        RegistryWriteDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled", c.itemBefore);
        RegistryWriteString(HKEY_LOCAL_MACHINE, kItemKey, u"Dll", u"untouched");
        RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", c.tabBefore);
        RegistryDeleteValue(HKEY_CURRENT_USER, kTabKey, u"TabID");

        g_todayReloads = 0;
        ASSERT_EQ(RunWithToday(c.enable, c.usePB, DialogCommandOk), kDialogAccepted);
        PumpMessages();

        EXPECT_EQ(g_todayReloads, c.changed ? 1 : 0);
        EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), c.itemAfter);
        EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), c.tabAfter);
        const std::u16string module = RegistryReadString(HKEY_LOCAL_MACHINE, kItemKey, u"Dll").value_or(u"");
        // The unchanged case has to be tested first. "the item stays on" also ends with itemAfter
        // 1, yet there the marker must survive, because a choice that matches the registrations
        // rewrites nothing.
        const std::u16string expectedModule = !c.changed ? u"untouched"
            : c.itemParked                             ? CSettingsDialog::ParkedTodayModuleName()
            : c.itemAfter == 1u                        ? CSettingsDialog::TodayModuleName()
                                                       : module;
        EXPECT_EQ(module, expectedModule);
        if (c.tabAfter == 1u) {
            EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"TabID"), 5u);
            EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, kTabKey, u"InstallPath"), InstallFolder);
        }
        // Done sets this flag in every case, also where the registrations stay as they were. It is
        // put back to 0 so that the next case has to set it again.
        EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), 1u);
        theSettings.SetInt(u"Today", u"TodayHasChanged", 0);
    }
}

// Only the tab is registered and neither Today value is stored, so opening the dialog has to bring
// Enable and UsePB into line with the tab. The rows are then changed before Cancel, to show that
// the edits are dropped and the alignment is kept.
TEST_F(SettingsDialogTest, CancelStoresOnlyTheAlignmentWithTheRealRegistrations)
{
    RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1);
    theSettings.SetInt(u"General", u"FontSize", 10);

    CSettingsDialog dialog(0);
    ASSERT_EQ(Run(dialog, [&](HWND window) {
        Row(dialog, u"General", u"Font Size")->SetValue(12);
        Row(dialog, u"Today Screen", u"Enable")->SetValue(0);
        Command(window, DialogCommandCancel);
    }), kDialogCancelled);

    // The 1 comes from the registered tab, not from the row, which was set to 0 just before
    // Cancel.
    EXPECT_EQ(Stored(u"Today", u"Enable"), 1u);
    EXPECT_EQ(Stored(u"Today", u"UsePB"), 1u);
    EXPECT_EQ(Stored(u"General", u"FontSize"), 10u);
    // Done would have stored a 1 here and written out the ConnectionTimeout row. Both values being
    // absent shows that Cancel skips the whole storing step.
    EXPECT_EQ(Stored(u"Today", u"TodayHasChanged"), std::nullopt);
    EXPECT_EQ(Stored(u"Special", u"ConnectionTimeout"), std::nullopt);
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, kTabKey, u"Enabled"), 1u);
}

// Done on a fresh store writes every row's value; each must be the default that the code
// acting on it uses when nothing is stored, or merely opening Settings and pressing Done would
// change what the reader or the Today item does. Every row's setting must come from the shared
// table, which every reader reads through.
TEST_F(SettingsDialogTest, DoneOnAFreshStoreWritesTheDefaultsTheProgramsActOn)
{
    // The dialog shows this process-wide folder where the stored one is empty, so it needs a known
    // value before the run. It is cleared again at the end of the test.
    AudioFolder = InstallFolder + u"/rssAudio";
    ASSERT_EQ(RunWithToday(std::nullopt, std::nullopt, DialogCommandOk), kDialogAccepted);

    const std::vector<SettingEntry> table = SharedSettings();
    int written = 0;
    for (const SettingGroup& group : SettingGroups()) {
        for (const SettingRow& row : group.rows) {
            const std::u16string_view name = SettingName(row.setting);
            SCOPED_TRACE(ToUtf8(std::u16string(SettingSection(row.setting)) + u"\\" + std::u16string(name)));
            EXPECT_NE(std::find(table.begin(), table.end(), row.setting), table.end()) << "a row outside the shared table";
            const std::u16string key = u"SOFTWARE\\Orrinvale\\Lumenfeed\\" + std::u16string(SettingSection(row.setting));
            // A setting holds either a text or a number, and get_if gives null for the one it is
            // not. The last branch below therefore relies on every row that is not a text being a
            // number.
            const TextSetting* text = std::get_if<TextSetting>(&row.setting);
            const NumberSetting* number = std::get_if<NumberSetting>(&row.setting);
            // The order of the branches matters. A static row is never written, whatever its type,
            // and the audio folder is a text whose written value differs from its default, so both
            // must be caught before the general text branch.
            if (row.kind == SettingKind::Static) {
                EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, key, name), std::nullopt) << "read only";
            } else if (row.setting == SettingEntry(Setting::AudioFolder)) {
                EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, key, name), AudioFolder)
                    << "the folder the empty value stands for";
            } else if (text) {
                EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, key, name), text->defaultText);
            } else {
                EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, key, name), DWORD(number->defaultNumber));
            }
            if (row.kind == SettingKind::Combo) {
                // Has to be an ASSERT, since the search through the choices reads the default
                // through this pointer.
                ASSERT_TRUE(number) << "a list of numbers";
                EXPECT_TRUE(std::any_of(row.choices.begin(), row.choices.end(),
                    [&](const PropertyChoice& choice) { return choice.value == number->defaultNumber; }))
                    << "the value in use on a fresh store is one of the choices, not an empty cell";
            }
            // Counts each row visited, the static ones too, so the total is the number of rows in
            // the grid and not of values stored.
            ++written;
        }
    }
    // Guards against a loop that visits too few rows and so passes unnoticed. The number has to be
    // adjusted whenever a row is added to or removed from SettingGroups.
    EXPECT_EQ(written, 56);
    // No Today row was touched, so Done must not create a registration for the item either.
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kItemKey, u"Enabled"), std::nullopt);
    AudioFolder.clear();
}

TEST_F(SettingsDialogTest, DoneReloadsTheProcessWideSettings)
{
    // Opened first because lockDatabase, checked below, belongs to the open database. The settings
    // are stored before the dialog is made and no row is edited, so the variables can only take
    // these values by being reloaded on Done.
    OpenDatabase();
    theSettings.SetInt(u"Special", u"ConnectionTimeout", 30);
    theSettings.SetInt(u"Special", u"DownloadBuffer", 0);
    theSettings.SetInt(u"Special", u"LockDatabase", 0);
    theSettings.SetInt(u"General", u"AutoPurgeFD", 1);
    theSettings.SetInt(u"General", u"IsVGA", 1);
    theSettings.SetString(u"Audio", u"Folder", InstallFolder + u"/podcasts");

    ASSERT_EQ(RunWithToday(std::nullopt, std::nullopt, DialogCommandOk), kDialogAccepted);

    // The setting is in seconds and the variable in milliseconds: 30 becomes 30000. The stored
    // buffer of 0 ends as a chunk of 4096 bytes, so a transfer never works with an empty one.
    EXPECT_EQ(DownloadConnectTimeoutMs.load(), 30000);
    EXPECT_EQ(DownloadChunkSize.load(), 4096);
    EXPECT_FALSE(Database().lockDatabase.load());
    EXPECT_TRUE(AutoPurgeFeedData.load());
    EXPECT_TRUE(IsVgaSetting);
    EXPECT_EQ(AudioFolder, InstallFolder + u"/podcasts");
    // These variables outlive the test, so they are put back for the tests that follow.
    AutoPurgeFeedData = false;
    IsVgaSetting = FALSE;
    AudioFolder.clear();
}

TEST_F(SettingsDialogTest, DoneLoadsTheDownloadSettingsAsTransfersUseThem)
{
    // The cases come from a shared header. Each is stored before its run, since a new dialog loads
    // its rows from the store and Done writes them back.
    for (const DownloadSettingCase& test : kDownloadSettingCases) {
        SCOPED_TRACE(test.name);
        StoreDownloadSettings(theSettings, test);

        ASSERT_EQ(RunWithToday(std::nullopt, std::nullopt, DialogCommandOk), kDialogAccepted);

        EXPECT_EQ(DownloadConnectTimeoutMs.load(), test.connectTimeoutMs);
        EXPECT_EQ(DownloadChunkSize.load(), test.chunkBytes);
    }
}

TEST_F(SettingsDialogTest, ASettingsOnlyRunOpensTheTodayGroup)
{
    // Set before the dialog is made and put back after the run, because the mode is process-wide
    // and would open the Today group in later tests as well.
    SettingsOnlyMode = 1;
    CSettingsDialog dialog(0);
    std::u16string focused;
    Run(dialog, [&](HWND window) {
        CPropertyItem* item = dialog.Tree().GetFocusedItem();
        // Without a focused item the label stays empty, so the comparison at the end fails cleanly
        // instead of reading through null.
        focused = item ? item->GetLabel() : u"";
        EXPECT_TRUE(item && item->IsExpanded());
        SavePicture(window, "settings-today");
        Command(window, DialogCommandCancel);
    });
    SettingsOnlyMode = 0;

    EXPECT_EQ(focused, u"Today Screen");
}

// The counterpart of the test above: in an ordinary run no group is open. The labels are gathered
// in grid order and compared as a list, so a group that moves fails the test just as a missing one
// does.
TEST_F(SettingsDialogTest, TheGridShowsEveryGroupClosed)
{
    CSettingsDialog dialog(0);
    std::vector<std::u16string> groups;
    Run(dialog, [&](HWND window) {
        for (CPropertyItem* top = dialog.Tree().GetRootItem()->GetFirstChild(); top; top = top->GetNextSibling()) {
            groups.push_back(top->GetLabel());
            EXPECT_FALSE(top->IsExpanded());
        }
        SavePicture(window, "settings");
        Command(window, DialogCommandCancel);
    });
    EXPECT_EQ(groups, (std::vector<std::u16string> { u"General", u"RSS/View Modes", u"Auto Reload",
                          u"Html/Description View", u"Audio/Podcasting", u"Today Screen", u"Warnings", u"Special" }));
}

// The database path is one line in the grid, drawn as stored (a blank put in to let it wrap
// would show there as a gap); the description below the grid, which wraps, breaks it.
TEST_F(SettingsDialogTest, CurrentDatabaseShowsThePathAsStored)
{
    const std::u16string path = u"/home/reader/.local/share/lumenfeed/app/rss.rsdb";
    const std::u16string broken = BreakLongWords(path, 40);
    // The path is a single word of 48 characters, longer than the 40 allowed, so it must be
    // broken. If it were not, the stored and the broken form would be equal and the checks below
    // could not tell them apart.
    ASSERT_NE(broken, path);
    theSettings.SetString(u"General", u"Database", path);
    CSettingsDialog dialog(0);
    Run(dialog, [&](HWND window) {
        CPropertyItem* row = Row(dialog, u"General", u"Current Database");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ValueText(row->GetValue()), path);
        EXPECT_EQ(row->GetDescription(), broken);
        // Groups start closed, so the row's group is opened and the grid repainted before the
        // picture is taken; otherwise the row would not be in it.
        row->GetParent()->Expand();
        dialog.Tree().Invalidate();
        PumpMessages();
        SavePicture(window, "settings-database");
        Command(window, DialogCommandCancel);
    });
}

}   // namespace

// Escape cancels Settings however it was opened: from the reader's menu, or as the settings-only
// run that the Today item starts, which opens the grid's Today group; also once the user has
// put the focus in the grid, which takes every other key.
TEST_F(SettingsDialogTest, EscapeCancelsFromTheReadersMenuAndFromTheTodayItem)
{
    struct Case {
        int settingsOnly;
        bool focusInGrid;
    };
    for (const Case& escapeCase : { Case { 0, false }, Case { 1, false }, Case { 1, true }, Case { 0, true } }) {
        SCOPED_TRACE(::testing::Message() << "settings only " << escapeCase.settingsOnly << ", focus in grid "
                                          << escapeCase.focusInGrid);
        SettingsOnlyMode = escapeCase.settingsOnly;
        CSettingsDialog dialog(0);
        SetModalDialogHook([&](HWND window) {
            // The hook removes itself first, so it serves this one dialog and is not run again for
            // a later one.
            SetModalDialogHook(nullptr);
            if (escapeCase.focusInGrid)
                SetFocus(dialog.Tree().GetListWindow().m_hWnd);
            InjectTypedKey(window, VK_ESCAPE);
            // Dropped when Escape ended the run; otherwise Done ends it.
            PostMessage(window, WM_COMMAND, DialogCommandOk, 0);
        });
        // The two ways out give different results. If Escape is ignored, the posted Done ends the
        // run as accepted, and the test fails here instead of waiting forever.
        EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
    }
    SettingsOnlyMode = 0;
}
