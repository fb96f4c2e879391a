#pragma once
// Every setting of the product's store that the programs, the plug-in and the setup module
// read or write, read by the code that acts on a value, the Settings dialog that shows and
// rewrites it and the settings log. Each entry names its registry value once and carries the
// one default every reader uses, so a misspelt name cannot silently read a default, and
// opening Settings and pressing Done can never change what either program does. The default
// is always the one of the code that acts on the value.
//
// Entries are named after their section and value (Setting::TodayDelay is Today\Delay).
// CSettingsStore reads and writes an entry directly: settings.GetInt(Setting::TodayDelay).
// An entry is a number or a text, and the store reads and writes each only as what it is:
// settings.GetString(Setting::TodayDelay) does not compile.

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

// A setting stored as 32 bits.
struct NumberSetting {
    std::u16string_view section;
    std::u16string_view name;
    int defaultNumber = 0;

    friend constexpr bool operator==(const NumberSetting&, const NumberSetting&) = default;
};

// A setting stored as text.
struct TextSetting {
    std::u16string_view section;
    std::u16string_view name;
    std::u16string_view defaultText;

    friend constexpr bool operator==(const TextSetting&, const TextSetting&) = default;
};

// Any entry, for what goes over entries of both kinds (the Settings grid, the settings log).
using SettingEntry = std::variant<NumberSetting, TextSetting>;

constexpr std::u16string_view SettingSection(const SettingEntry& entry)
{
    return std::visit([](const auto& setting) { return setting.section; }, entry);
}

constexpr std::u16string_view SettingName(const SettingEntry& entry)
{
    return std::visit([](const auto& setting) { return setting.name; }, entry);
}

// The table, one line per entry: NUMBER_SETTING or TEXT_SETTING (its name in code, section,
// value name, default). The named entries below and the list of SharedSettings are both made
// from it, so no entry can be named without being listed. Notes in it are /* */ comments, as
// a // comment would swallow the rest of the table.
#define LUMENFEED_SETTING_TABLE(NUMBER_SETTING, TEXT_SETTING) \
    /* --- General --- */ \
    TEXT_SETTING(GeneralDatabase, u"General", u"Database", u"") \
    NUMBER_SETTING(GeneralFontSize, u"General", u"FontSize", 8) \
    TEXT_SETTING(GeneralBrowser, u"General", u"Browser", u"\\Windows\\iexplore.exe") \
    TEXT_SETTING(GeneralAudioPlayer, u"General", u"AudioPlayer", u"\\Windows\\wmplayer.exe") \
    NUMBER_SETTING(GeneralIsVGA, u"General", u"IsVGA", 0) \
    NUMBER_SETTING(GeneralDateFormat, u"General", u"DateFormat", 1) \
    NUMBER_SETTING(GeneralAutoPurgeFD, u"General", u"AutoPurgeFD", 0) \
    /* Items with nothing but a title are left out of the lists. */ \
    NUMBER_SETTING(GeneralHideHeadlines, u"General", u"HideHeadlines", 1) \
    NUMBER_SETTING(GeneralShowFVDates, u"General", u"ShowFVDates", 0) \
    NUMBER_SETTING(GeneralShowIVDates, u"General", u"ShowIVDates", 1) \
    NUMBER_SETTING(GeneralShowUnread, u"General", u"ShowUnread", 1) \
    NUMBER_SETTING(GeneralShowFVButtons, u"General", u"ShowFVButtons", 1) \
    NUMBER_SETTING(GeneralShowIVButtons, u"General", u"ShowIVButtons", 1) \
    /* 1: the Today item asked the reader to open on the item list. */ \
    NUMBER_SETTING(GeneralStartMode, u"General", u"StartMode", 0) \
    /* --- Settings --- */ \
    TEXT_SETTING(SettingsInstallPath, u"Settings", u"InstallPath", u"") \
    NUMBER_SETTING(SettingsUseProxy, u"Settings", u"UseProxy", 0) \
    TEXT_SETTING(SettingsProxyAddress, u"Settings", u"ProxyAddress", u"") \
    TEXT_SETTING(SettingsProxyPort, u"Settings", u"ProxyPort", u"") \
    NUMBER_SETTING(SettingsUseCM, u"Settings", u"UseCM", 1) \
    NUMBER_SETTING(SettingsUseAutoConnect, u"Settings", u"UseAutoConnect", 0) \
    NUMBER_SETTING(SettingsIsVGADevice, u"Settings", u"IsVGADevice", 0) \
    /* 0 once the reader has started; until then the first start offers the starter database. */ \
    NUMBER_SETTING(SettingsFirstTime, u"Settings", u"FirstTime", 1) \
    /* The pane that had the focus (the feed list pane's id, 2020, until one is written). */ \
    NUMBER_SETTING(SettingsActiveView, u"Settings", u"ActiveView", 2020) \
    TEXT_SETTING(SettingsWebCheckUrl, u"Settings", u"WebCheckUrl", u"http://www.orrinvale.example/webTest.xml") \
    NUMBER_SETTING(SettingsWebCheckVersion, u"Settings", u"WebCheckVersion", 1) \
    /* The addresses of the online listing and of the feed search service; empty until set. */ \
    TEXT_SETTING(SettingsFeedListingUrl, u"Settings", u"FeedListingUrl", u"") \
    TEXT_SETTING(SettingsFeedSearchUrl, u"Settings", u"FeedSearchUrl", u"") \
    /* 1 while the Today item starts; still 1 at the next start means that start failed. */ \
    NUMBER_SETTING(SettingsCriticalError, u"Settings", u"CriticalError", 0) \
    /* --- AutoReload --- */ \
    NUMBER_SETTING(AutoReloadOnStart, u"AutoReload", u"OnStart", 0) \
    /* Reload when a desktop connection comes up. */ \
    NUMBER_SETTING(AutoReloadOnAS, u"AutoReload", u"OnAS", 0) \
    NUMBER_SETTING(AutoReloadFrequency, u"AutoReload", u"Frequency", 0) \
    /* Minutes since midnight; below 1 the time is unset. */ \
    NUMBER_SETTING(AutoReloadTime1, u"AutoReload", u"Time1", 0) \
    NUMBER_SETTING(AutoReloadTime2, u"AutoReload", u"Time2", 0) \
    NUMBER_SETTING(AutoReloadTime3, u"AutoReload", u"Time3", 0) \
    NUMBER_SETTING(AutoReloadTime4, u"AutoReload", u"Time4", 0) \
    NUMBER_SETTING(AutoReloadTime5, u"AutoReload", u"Time5", 0) \
    NUMBER_SETTING(AutoReloadTime6, u"AutoReload", u"Time6", 0) \
    /* -1: no reload by frequency is planned. */ \
    NUMBER_SETTING(AutoReloadNextReload, u"AutoReload", u"NextReload", -1) \
    /* 0: no background run is marked running. */ \
    NUMBER_SETTING(AutoReloadBackgroundStatus, u"AutoReload", u"BackgroundStatus", 0) \
    /* NowSeconds of the marked run, as text; "0" when none. */ \
    TEXT_SETTING(AutoReloadBackgroundStarted, u"AutoReload", u"BackgroundStarted", u"0") \
    /* The id of the process that runs it; 0 when not known. */ \
    NUMBER_SETTING(AutoReloadBackgroundProcess, u"AutoReload", u"BackgroundProcess", 0) \
    /* Its start time (ProcessIdentity::startTime), as text, so that a later process given the */ \
    /* same id is not taken for it; "0" when not known. */ \
    TEXT_SETTING(AutoReloadBackgroundProcessStart, u"AutoReload", u"BackgroundProcessStart", u"0") \
    /* NowSeconds of the last finished run, as text. */ \
    TEXT_SETTING(AutoReloadBackgroundLastRefresh, u"AutoReload", u"BackgroundLastRefresh", u"0") \
    TEXT_SETTING(AutoReloadLastRefreshDate, u"AutoReload", u"LastRefreshDate", u"n/a") \
    /* 1: the Today item asks the next schedule check to plan NextReload afresh. */ \
    NUMBER_SETTING(AutoReloadResetNextReload, u"AutoReload", u"ResetNextReload", 0) \
    /* --- HtmlView --- */ \
    NUMBER_SETTING(HtmlViewBgColor, u"HtmlView", u"bgColor", 0xFFFFFF) \
    NUMBER_SETTING(HtmlViewTxColor, u"HtmlView", u"txColor", 0xC07B7B) \
    NUMBER_SETTING(HtmlViewLkColor, u"HtmlView", u"lkColor", 0xFF0000) \
    NUMBER_SETTING(HtmlViewShowImages, u"HtmlView", u"ShowImages", 0) \
    NUMBER_SETTING(HtmlViewShowExtended, u"HtmlView", u"ShowExtended", 0) \
    NUMBER_SETTING(HtmlViewIFontSize, u"HtmlView", u"iFontSize", 8) \
    /* --- Audio --- */ \
    /* Empty: the folder rssAudio of the install folder. */ \
    TEXT_SETTING(AudioFolder, u"Audio", u"Folder", u"") \
    NUMBER_SETTING(AudioMaxItemSize, u"Audio", u"MaxItemSize", 5) \
    NUMBER_SETTING(AudioMaxTotalSize, u"Audio", u"MaxTotalSize", 20) \
    /* Minutes since midnight; below 1 the time is unset. */ \
    NUMBER_SETTING(AudioAutoTime, u"Audio", u"AutoTime", 0) \
    /* --- Today --- */ \
    NUMBER_SETTING(TodayEnable, u"Today", u"Enable", 0) \
    NUMBER_SETTING(TodayUsePB, u"Today", u"UsePB", 0) \
    /* Ticks each headline stays before the next one turns up. */ \
    NUMBER_SETTING(TodayDelay, u"Today", u"Delay", 3) \
    /* The Today item's full height, before scaling. */ \
    NUMBER_SETTING(TodayVSize, u"Today", u"VSize", 75) \
    NUMBER_SETTING(TodayHdColor, u"Today", u"hdColor", 0) \
    NUMBER_SETTING(TodayShadowMode, u"Today", u"ShadowMode", 0) \
    NUMBER_SETTING(TodayWebLinkMode, u"Today", u"WebLinkMode", 1) \
    NUMBER_SETTING(TodayShowDescription, u"Today", u"ShowDescription", 1) \
    NUMBER_SETTING(TodayAutoRead, u"Today", u"AutoRead", 0) \
    NUMBER_SETTING(TodayWhiteBackground, u"Today", u"WhiteBackground", 0) \
    NUMBER_SETTING(TodaySESelection, u"Today", u"SESelection", 0) \
    TEXT_SETTING(TodayFontSize, u"Today", u"FontSize", u"normal") \
    NUMBER_SETTING(TodayListMode, u"Today", u"ListMode", 0) \
    NUMBER_SETTING(TodayFeedList, u"Today", u"FeedList", 0) \
    NUMBER_SETTING(TodayCurrentViewID, u"Today", u"CurrentViewID", 1) \
    /* 1: the reader changed what the Today item shows; the item reloads and writes 0. */ \
    NUMBER_SETTING(TodayTodayHasChanged, u"Today", u"TodayHasChanged", 0) \
    /* The Today item's window while it lives, else 0. */ \
    NUMBER_SETTING(TodayHWND, u"Today", u"HWND", 0) \
    NUMBER_SETTING(TodayHeadlineMode, u"Today", u"HeadlineMode", 0) \
    /* Milliseconds from the item's creation to its first load. */ \
    NUMBER_SETTING(TodayStartupDelay, u"Today", u"StartupDelay", 2000) \
    /* The window the item brings forward instead of starting the reader; empty: the reader's. */ \
    TEXT_SETTING(TodayTopLevelClassName, u"Today", u"TopLevelClassName", u"") \
    TEXT_SETTING(TodayTopLevelWindowName, u"Today", u"TopLevelWindowName", u"") \
    /* --- Warning --- */ \
    NUMBER_SETTING(WarningLowDisk, u"Warning", u"LowDisk", 1) \
    NUMBER_SETTING(WarningLowRAM, u"Warning", u"LowRAM", 1) \
    NUMBER_SETTING(WarningMaxDatabase, u"Warning", u"MaxDatabase", 5) \
    NUMBER_SETTING(WarningAudioCache, u"Warning", u"AudioCache", 1) \
    NUMBER_SETTING(WarningShowDPadMSG, u"Warning", u"ShowDPadMSG", 1) \
    /* 1: ask with a notification before a scheduled run starts; 0: start it unattended. */ \
    NUMBER_SETTING(WarningAutoReload, u"Warning", u"AutoReload", 0) \
    /* --- Special --- */ \
    NUMBER_SETTING(SpecialConnectionTimeout, u"Special", u"ConnectionTimeout", 5) \
    NUMBER_SETTING(SpecialDownloadBuffer, u"Special", u"DownloadBuffer", 4) \
    NUMBER_SETTING(SpecialDownloadSkipHeaders, u"Special", u"DownloadSkipHeaders", 1) \
    NUMBER_SETTING(SpecialCachedHandle, u"Special", u"CachedHandle", 1) \
    NUMBER_SETTING(SpecialDownloadRetries, u"Special", u"DownloadRetries", 0) \
    NUMBER_SETTING(SpecialVerifyDatabase, u"Special", u"VerifyDatabase", 1) \
    NUMBER_SETTING(SpecialLockDatabase, u"Special", u"LockDatabase", 1) \
    /* --- ItemView, FeedView --- */ \
    NUMBER_SETTING(ItemViewCurrentFeedID, u"ItemView", u"CurrentFeedID", 0) \
    NUMBER_SETTING(ItemViewCurrentViewID, u"ItemView", u"CurrentViewID", 0) \
    NUMBER_SETTING(FeedViewCurrentViewID, u"FeedView", u"CurrentViewID", 0)

// The values each map's section (RSSMap\Map0 to RSSMap\Map7) holds; MapSetting places one in a map.
#define LUMENFEED_MAP_SETTING_TABLE(NUMBER_SETTING, TEXT_SETTING) \
    TEXT_SETTING(MapTitle, {}, u"Title", u"") \
    TEXT_SETTING(MapLink, {}, u"Link", u"") \
    TEXT_SETTING(MapDate, {}, u"Date", u"") \
    TEXT_SETTING(MapContent, {}, u"Content", u"") \
    NUMBER_SETTING(MapXmlChildren, {}, u"XmlChildren", 0)

namespace Setting {

// The product's settings lie under SOFTWARE\<kProductCompany>\<kProductName> (OpenProductSettings).
inline constexpr char16_t kProductCompany[] = u"Orrinvale";
inline constexpr char16_t kProductName[] = u"Lumenfeed";

#define LUMENFEED_NUMBER_SETTING(entry, section, name, defaultNumber) \
    inline constexpr NumberSetting entry {section, name, defaultNumber};
#define LUMENFEED_TEXT_SETTING(entry, section, name, defaultText) \
    inline constexpr TextSetting entry {section, name, defaultText};
LUMENFEED_SETTING_TABLE(LUMENFEED_NUMBER_SETTING, LUMENFEED_TEXT_SETTING)
LUMENFEED_MAP_SETTING_TABLE(LUMENFEED_NUMBER_SETTING, LUMENFEED_TEXT_SETTING)
#undef LUMENFEED_NUMBER_SETTING
#undef LUMENFEED_TEXT_SETTING

// The reload times in order, for what goes over all six.
inline constexpr std::array<NumberSetting, 6> AutoReloadTimes {
    AutoReloadTime1, AutoReloadTime2, AutoReloadTime3, AutoReloadTime4, AutoReloadTime5, AutoReloadTime6,
};

inline constexpr std::size_t kMapCount = 8;
inline constexpr std::array<std::u16string_view, kMapCount> kMapSections {
    u"RSSMap\\Map0", u"RSSMap\\Map1", u"RSSMap\\Map2", u"RSSMap\\Map3",
    u"RSSMap\\Map4", u"RSSMap\\Map5", u"RSSMap\\Map6", u"RSSMap\\Map7",
};

}   // namespace Setting

// A map value (Setting::MapTitle ...) in the section of map n (0 to kMapCount - 1).
template <typename Entry>
constexpr Entry MapSetting(Entry mapValue, std::size_t n)
{
    mapValue.section = Setting::kMapSections[n];
    return mapValue;
}

// Every entry of the table in its order, then the map values once for each map.
std::vector<SettingEntry> SharedSettings();
