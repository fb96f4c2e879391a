// The installer's hooks: they make the installation safe while the Today plug-in may be loaded
// by the Today screen or the tab host and a background run may be writing the database. Before
// the copy they switch both registrations off and park the item's module name so the Today
// screen lets go of the old module, and keep what they switched off in the registry until it
// is back on, so that an installer killed in between cannot lose it (when that record cannot
// be written, nothing is switched off); afterwards they switch on
// again what was on, record the install folder and the screen type, and clear a run mark that
// no live run holds.

#include "setup/SetupHooks.h"

#include "controls/ScreenMetrics.h"
#include "engine/system/BackgroundRunMark.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Messages.h"
#include "platform/core/Registry.h"
#include "platform/core/Strings.h"
#include "platform/ui/Today.h"
#include "platform/ui/Windows.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char16_t kRegistrationName[] = u"Lumenfeed";
const std::u16string kTodayItemKey = std::u16string(kTodayItemsKey) + u"\\" + kRegistrationName;
const std::u16string kTabKey = std::u16string(kTabSettingsKey) + u"\\" + kRegistrationName;

const std::u16string kProductKey = ProductSettingsKey();
// Removed on request at uninstall, in this order; Settings and RSSMap stay for a reinstall.
constexpr std::u16string_view kRemovableSections[] = {
    Setting::AudioFolder.section, Setting::AutoReloadOnStart.section, Setting::FeedViewCurrentViewID.section,
    Setting::GeneralDatabase.section, Setting::HtmlViewBgColor.section, Setting::ItemViewCurrentViewID.section,
    Setting::TodayEnable.section, Setting::WarningLowDisk.section, Setting::SpecialConnectionTimeout.section,
};

constexpr char16_t kParkSuffix[] = u"2";
constexpr DWORD kDefaultOrder = 14;
constexpr DWORD kUnsetMarker = 99;
constexpr auto kReloadSettleTime = std::chrono::milliseconds(500);

constexpr char16_t kWarningCaption[] = u"Lumenfeed Warning";
constexpr char16_t kWarningText[] =
    u"Lumenfeed v2.1.2 or earlier users will need to convert existing Databases (*.lfdb) or create "
    u"Backups (*.lfbk) before installing this new version.\n\nDo you want to continue to install?";
constexpr char16_t kConflictCaption[] = u"Lumenfeed Conflict";
constexpr char16_t kConflictText[] =
    u"Lumenfeed is in the middle of a background download process, and you should not install at "
    u"this time.\n\nDo you still want to install?";
constexpr char16_t kCompleteCaption[] = u"Installation Complete";
constexpr char16_t kCompleteText[] = u"To run Lumenfeed do...          \n\nStart-> Programs-> Lumenfeed.";
constexpr char16_t kRemovalCaption[] = u"Lumenfeed Removal";
constexpr char16_t kRemovalText[] =
    u"Do you want to remove your Lumenfeed registry settings, or leave your settings for a later "
    u"reinstall?\n\nYes - remove settings\nNo - leave settings";

// Waits until the Today screen has read its items again.
void ReloadTodayScreen()
{
    SendMessage(GetDesktopWindow(), WM_WININICHANGE, SPI_SETTODAYITEMS, 0);
}

// Asks the Today screen to read its items again without waiting for it.
void PostTodayReload()
{
    PostMessage(GetDesktopWindow(), WM_WININICHANGE, SPI_SETTODAYITEMS, 0);
}

// Where Install_Init keeps what it switched off until the registrations are back: an
// installer killed in between leaves it for the next installation to put back.
const std::u16string kPendingInstallKey = kProductKey + u"\\PendingInstall";

std::u16string RecordName(std::u16string_view prefix, std::u16string_view name)
{
    return std::u16string(prefix) + std::u16string(name);
}

// One registration (the Today item or the tab) as Install_Init found it, so that Install_Exit
// can switch it on again and an abandoned installation can put it back exactly.
struct RegistrationBefore {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::u16string key;
    bool keyExisted = false;
    std::optional<DWORD> enabled;

    bool WasEnabled() const { return enabled && *enabled != 0; }

    void Read(HKEY registrationRoot, std::u16string_view registrationKey)
    {
        root = registrationRoot;
        key = registrationKey;
        keyExisted = RegistryKeyExists(root, key);
        enabled = RegistryReadDword(root, key, u"Enabled");
    }

    // The record's values for this registration start with prefix.
    void Save(std::u16string_view prefix, std::vector<RegistryValue>& record) const
    {
        record.push_back(RegistryDwordValue(RecordName(prefix, u"KeyExisted"), keyExisted));
        if (enabled)
            record.push_back(RegistryDwordValue(RecordName(prefix, u"Enabled"), *enabled));
    }

    void Load(HKEY registrationRoot, std::u16string_view registrationKey, std::u16string_view prefix)
    {
        root = registrationRoot;
        key = registrationKey;
        keyExisted = RegistryReadDword(HKEY_LOCAL_MACHINE, kPendingInstallKey, RecordName(prefix, u"KeyExisted"))
                         .value_or(0) != 0;
        enabled = RegistryReadDword(HKEY_LOCAL_MACHINE, kPendingInstallKey, RecordName(prefix, u"Enabled"));
    }

    // True when the registration is as it was (a value or key that is already gone counts).
    [[nodiscard]] bool Restore() const
    {
        if (!keyExisted)
            return RegistryDeleteKey(root, key) || !RegistryKeyExists(root, key);
        if (enabled)
            return RegistryWriteDword(root, key, u"Enabled", *enabled);
        return RegistryDeleteValue(root, key, u"Enabled") || !RegistryReadValue(root, key, u"Enabled");
    }
};

// The hooks never fail an installation and show no message of their own; what they could not
// write is said on the standard error, as the store says why.
void SayFailure(const char* what)
{
    std::fprintf(stderr, "LumenfeedSetup: %s\n", what);
}

// A name parked by an earlier installation that never finished ends in the suffix after the
// module's own extension; it is parked already and must not grow another suffix.
bool IsParkedModuleName(std::u16string_view name)
{
    const std::u16string lower = ToLower(name);
    return lower.ends_with(u".dll2") || lower.ends_with(u".so2");
}

// What the hooks keep between Install_Init and Install_Exit, in the loaded module and in the
// registry record. The installer keeps the module loaded between the two calls; when it
// unloads the module without calling Install_Exit (the installation was abandoned after
// Install_Init went on), the destructor puts both registrations and the item's module name
// back as they were. When the installer dies instead, the next Install_Init does so from the
// record.
struct PendingInstallation {
    bool active = false;
    RegistrationBefore item;
    RegistrationBefore tab;
    std::optional<std::u16string> originalModule;   // the item's DLL value before parking
    std::u16string parkedModule;                     // what Install_Init wrote instead

    void Reset() { *this = PendingInstallation(); }

    PendingInstallation() = default;
    PendingInstallation& operator=(const PendingInstallation&) = default;
    ~PendingInstallation()
    {
        if (!active)
            return;
        PutBack();
        PostTodayReload();
    }

    void Capture()
    {
        item.Read(HKEY_LOCAL_MACHINE, kTodayItemKey);
        tab.Read(HKEY_CURRENT_USER, kTabKey);
        originalModule = RegistryReadString(HKEY_LOCAL_MACHINE, kTodayItemKey, u"DLL");
        if (!originalModule)
            return;
        if (IsParkedModuleName(*originalModule)) {
            parkedModule = *originalModule;
            originalModule->resize(originalModule->size() - (std::size(kParkSuffix) - 1));
        } else {
            parkedModule = *originalModule + kParkSuffix;
        }
    }

    // Written before anything is switched off, so a kill at any later moment finds it; and in
    // one transaction, so a kill while it is written leaves no record or a whole one, never
    // half of one that would put back too little. False when the store refused it: then
    // nothing may be switched off, as nothing would bring it back after a kill.
    [[nodiscard]] bool Save() const
    {
        std::vector<RegistryValue> record;
        item.Save(u"Item", record);
        tab.Save(u"Tab", record);
        if (originalModule)
            record.push_back(RegistryStringValue(u"Module", *originalModule));
        record.push_back(RegistryStringValue(u"ParkedModule", parkedModule));
        return RegistryReplaceKey(HKEY_LOCAL_MACHINE, kPendingInstallKey, record);
    }

    // The record a killed installer left, if there is one.
    bool Load()
    {
        if (!RegistryKeyExists(HKEY_LOCAL_MACHINE, kPendingInstallKey))
            return false;
        item.Load(HKEY_LOCAL_MACHINE, kTodayItemKey, u"Item");
        tab.Load(HKEY_CURRENT_USER, kTabKey, u"Tab");
        originalModule = RegistryReadString(HKEY_LOCAL_MACHINE, kPendingInstallKey, u"Module");
        parkedModule = RegistryReadString(HKEY_LOCAL_MACHINE, kPendingInstallKey, u"ParkedModule").value_or(u"");
        return true;
    }

    void SwitchOff() const
    {
        RegistryWriteDword(HKEY_LOCAL_MACHINE, kTodayItemKey, u"Enabled", 0);
        if (originalModule)
            RegistryWriteString(HKEY_LOCAL_MACHINE, kTodayItemKey, u"DLL", parkedModule);
        RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 0);
    }

    // True when every registration that was on is on again.
    [[nodiscard]] bool SwitchOnAgain() const
    {
        bool switchedOn = true;
        if (item.WasEnabled())
            switchedOn = RegistryWriteDword(HKEY_LOCAL_MACHINE, kTodayItemKey, u"Enabled", 1) && switchedOn;
        switchedOn = RestoreModuleName() && switchedOn;
        if (tab.WasEnabled())
            switchedOn = RegistryWriteDword(HKEY_CURRENT_USER, kTabKey, u"Enabled", 1) && switchedOn;
        return switchedOn;
    }

    // True when both registrations and the module name are as they were.
    [[nodiscard]] bool Restore() const
    {
        bool restored = item.Restore();
        if (item.keyExisted)
            restored = RestoreModuleName() && restored;
        return tab.Restore() && restored;
    }

    // Puts back what was switched off; the record goes only once that is done, so that a
    // write the store refused leaves it for the next installation to try again.
    bool PutBack()
    {
        active = false;
        if (!Restore()) {
            SayFailure("the Today item and tab could not be put back; the next installation puts them back");
            return false;
        }
        Forget();
        return true;
    }

    // The registrations are back: the record goes, last.
    void Forget()
    {
        RegistryDeleteKey(HKEY_LOCAL_MACHINE, kPendingInstallKey);
        active = false;
    }

    // The name goes back only while it is still the parked one: the package may have written
    // the new module's name in between, which must stay.
    [[nodiscard]] bool RestoreModuleName() const
    {
        if (!originalModule)
            return true;
        if (RegistryReadString(HKEY_LOCAL_MACHINE, kTodayItemKey, u"DLL") != parkedModule)
            return true;
        return RegistryWriteString(HKEY_LOCAL_MACHINE, kTodayItemKey, u"DLL", *originalModule);
    }
};

PendingInstallation pending;

// An installer that died between Install_Init and Install_Exit left its record: what it
// switched off goes back before this installation parks the registrations again. False when
// it could not all be put back: the record stays for a later installation.
bool RestoreAbandonedInstallation()
{
    PendingInstallation left;
    if (!left.Load())
        return true;
    const bool putBack = left.PutBack();
    PostTodayReload();
    return putBack;
}

// Records what is on, then switches the registrations off for the copy. Without the record
// nothing is switched off: an installer killed later would leave them off for good.
void ParkRegistrations()
{
    pending.Reset();
    pending.Capture();
    if (!pending.Save()) {
        SayFailure("the record of the Today item and tab could not be written; they stay as they are");
        return;
    }
    pending.active = true;
    pending.SwitchOff();
}

bool Ask(HWND parent, const char16_t* text, const char16_t* caption)
{
    return MessageBox(parent, text, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

void WriteScreenType(const CSettingsStore& settings)
{
    if (!IsVgaDevice())
        return;
    settings.SetInt(Setting::SettingsIsVGADevice, 1);
    // Read with a marker of its own: only a value never written is set, never one the user chose.
    const NumberSetting& screen = Setting::GeneralIsVGA;
    if (DWORD(settings.GetInt(screen.section, screen.name, int(kUnsetMarker))) == kUnsetMarker)
        settings.SetInt(Setting::GeneralIsVGA, 1);
}

void WriteDefaultOrder()
{
    const DWORD order = RegistryReadDword(HKEY_LOCAL_MACHINE, kTodayItemKey, u"Order").value_or(kUnsetMarker);
    if (order == kUnsetMarker)
        RegistryWriteDword(HKEY_LOCAL_MACHINE, kTodayItemKey, u"Order", kDefaultOrder);
}

// The product's own sections (AutoReload, Settings, General).
struct ProductSettings final : CSettingsStore {
    ProductSettings() { OpenProductSettings(*this); }
};

}   // namespace

extern "C" {

SETUP_EXPORT int Install_Init(HWND parent, BOOL firstCall, BOOL, const char16_t*)
{
    if (!firstCall)
        return codeINSTALL_INIT_CONTINUE;
    // Put back first, so that even a cancelled installation leaves the registrations as the
    // user had them.
    const bool leftRestored = RestoreAbandonedInstallation();
    if (!Ask(parent, kWarningText, kWarningCaption))
        return codeINSTALL_INIT_CANCEL;
    // Any fresh mark is a live run, whether it is running or asked to stop.
    if (IsBackgroundRunMarked(ProductSettings()) && !Ask(parent, kConflictText, kConflictCaption))
        return codeINSTALL_INIT_CANCEL;

    // A record that could not be put back stays; captured now, the registrations would be
    // recorded as off and the user's choice lost.
    if (leftRestored)
        ParkRegistrations();
    else
        pending.Reset();

    ReloadTodayScreen();
    std::this_thread::sleep_for(kReloadSettleTime);
    return codeINSTALL_INIT_CONTINUE;
}

SETUP_EXPORT int Install_Exit(HWND parent, const char16_t* installFolder, WORD, WORD, WORD, WORD, WORD)
{
    // Only what Install_Init switched off is switched on again; its record goes once that
    // is done, or stays for the next installation to put back.
    if (pending.active) {
        if (pending.SwitchOnAgain()) {
            pending.Forget();
        } else {
            pending.active = false;
            SayFailure("the Today item and tab could not be switched on again; the next installation does so");
        }
    }
    WriteDefaultOrder();

    const ProductSettings settings;
    settings.SetString(Setting::SettingsInstallPath, installFolder ? installFolder : u"");
    WriteScreenType(settings);
    // A mark left by a run that died is cleared; a live run (the user chose to install during
    // it) clears its own mark when it ends.
    if (!IsBackgroundRunMarked(settings))
        settings.SetInt(Setting::AutoReloadBackgroundStatus, RunStatusIdle);

    PostTodayReload();
    MessageBox(parent, kCompleteText, kCompleteCaption, MB_OK | MB_ICONINFORMATION);
    return codeINSTALL_EXIT_DONE;
}

SETUP_EXPORT int Uninstall_Init(HWND parent, const char16_t*)
{
    RegistryDeleteKey(HKEY_LOCAL_MACHINE, kTodayItemKey);
    RegistryDeleteKey(HKEY_CURRENT_USER, kTabKey);
    // With the registrations gone, what a killed installation switched off has nothing to
    // go back to.
    RegistryDeleteKey(HKEY_LOCAL_MACHINE, kPendingInstallKey);
    ReloadTodayScreen();

    if (MessageBox(parent, kRemovalText, kRemovalCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        for (const std::u16string_view section : kRemovableSections)
            RegistryDeleteKey(HKEY_LOCAL_MACHINE, kProductKey + u"\\" + std::u16string(section));
    }
    return codeUNINSTALL_INIT_CONTINUE;
}

SETUP_EXPORT int Uninstall_Exit(HWND)
{
    return codeUNINSTALL_EXIT_DONE;
}

}   // extern "C"
