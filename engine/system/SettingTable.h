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

#include <array>
#include <string_view>
#include <vector>

enum class SettingType { Number, Text };

struct SettingEntry {
    std::u16string_view section;
    std::u16string_view name;
    SettingType type = SettingType::Number;
    int defaultNumber = 0;
    std::u16string_view defaultText;

    friend constexpr bool operator==(const SettingEntry&, const SettingEntry&) = default;
};

constexpr SettingEntry NumberSetting(std::u16string_view section, std::u16string_view name, int defaultNumber)
{
    return {section, name, SettingType::Number, defaultNumber, {}};
}

constexpr SettingEntry TextSetting(std::u16string_view section, std::u16string_view name, std::u16string_view defaultText)
{
    return {section, name, SettingType::Text, 0, defaultText};
}

namespace Setting {

// The product's settings lie under SOFTWARE\<kProductCompany>\<kProductName> (OpenProductSettings).
inline constexpr char16_t kProductCompany[] = u"Orrinvale";
inline constexpr char16_t kProductName[] = u"Lumenfeed";

// --- General -----------------------------------------------------------------------------------
inline constexpr SettingEntry GeneralDatabase = TextSetting(u"General", u"Database", u"");
inline constexpr SettingEntry GeneralFontSize = NumberSetting(u"General", u"FontSize", 8);
inline constexpr SettingEntry GeneralBrowser = TextSetting(u"General", u"Browser", u"\\Windows\\iexplore.exe");
inline constexpr SettingEntry GeneralAudioPlayer = TextSetting(u"General", u"AudioPlayer", u"\\Windows\\wmplayer.exe");
inline constexpr SettingEntry GeneralIsVGA = NumberSetting(u"General", u"IsVGA", 0);
inline constexpr SettingEntry GeneralDateFormat = NumberSetting(u"General", u"DateFormat", 1);
inline constexpr SettingEntry GeneralAutoPurgeFD = NumberSetting(u"General", u"AutoPurgeFD", 0);
// Items with nothing but a title are left out of the lists.
inline constexpr SettingEntry GeneralHideHeadlines = NumberSetting(u"General", u"HideHeadlines", 1);
inline constexpr SettingEntry GeneralShowFVDates = NumberSetting(u"General", u"ShowFVDates", 0);
inline constexpr SettingEntry GeneralShowIVDates = NumberSetting(u"General", u"ShowIVDates", 1);
inline constexpr SettingEntry GeneralShowUnread = NumberSetting(u"General", u"ShowUnread", 1);
inline constexpr SettingEntry GeneralShowFVButtons = NumberSetting(u"General", u"ShowFVButtons", 1);
inline constexpr SettingEntry GeneralShowIVButtons = NumberSetting(u"General", u"ShowIVButtons", 1);
// 1: the Today item asked the reader to open on the item list.
inline constexpr SettingEntry GeneralStartMode = NumberSetting(u"General", u"StartMode", 0);

// --- Settings ----------------------------------------------------------------------------------
inline constexpr SettingEntry SettingsInstallPath = TextSetting(u"Settings", u"InstallPath", u"");
inline constexpr SettingEntry SettingsUseProxy = NumberSetting(u"Settings", u"UseProxy", 0);
inline constexpr SettingEntry SettingsProxyAddress = TextSetting(u"Settings", u"ProxyAddress", u"");
inline constexpr SettingEntry SettingsProxyPort = TextSetting(u"Settings", u"ProxyPort", u"");
inline constexpr SettingEntry SettingsUseCM = NumberSetting(u"Settings", u"UseCM", 1);
inline constexpr SettingEntry SettingsUseAutoConnect = NumberSetting(u"Settings", u"UseAutoConnect", 0);
inline constexpr SettingEntry SettingsIsVGADevice = NumberSetting(u"Settings", u"IsVGADevice", 0);
// 0 once the reader has started; until then the first start offers the starter database.
inline constexpr SettingEntry SettingsFirstTime = NumberSetting(u"Settings", u"FirstTime", 1);
// The pane that had the focus (the feed list pane's id, 2020, until one is written).
inline constexpr SettingEntry SettingsActiveView = NumberSetting(u"Settings", u"ActiveView", 2020);
inline constexpr SettingEntry SettingsWebCheckUrl =
    TextSetting(u"Settings", u"WebCheckUrl", u"http://www.orrinvale.example/webTest.xml");
inline constexpr SettingEntry SettingsWebCheckVersion = NumberSetting(u"Settings", u"WebCheckVersion", 1);
// The addresses of the online listing and of the feed search service; empty until set.
inline constexpr SettingEntry SettingsFeedListingUrl = TextSetting(u"Settings", u"FeedListingUrl", u"");
inline constexpr SettingEntry SettingsFeedSearchUrl = TextSetting(u"Settings", u"FeedSearchUrl", u"");
// 1 while the Today item starts; still 1 at the next start means that start failed.
inline constexpr SettingEntry SettingsCriticalError = NumberSetting(u"Settings", u"CriticalError", 0);

// --- AutoReload --------------------------------------------------------------------------------
inline constexpr SettingEntry AutoReloadOnStart = NumberSetting(u"AutoReload", u"OnStart", 0);
// Reload when a desktop connection comes up.
inline constexpr SettingEntry AutoReloadOnAS = NumberSetting(u"AutoReload", u"OnAS", 0);
inline constexpr SettingEntry AutoReloadFrequency = NumberSetting(u"AutoReload", u"Frequency", 0);
// Minutes since midnight; below 1 the time is unset.
inline constexpr std::array<SettingEntry, 6> AutoReloadTimes {
    NumberSetting(u"AutoReload", u"Time1", 0), NumberSetting(u"AutoReload", u"Time2", 0),
    NumberSetting(u"AutoReload", u"Time3", 0), NumberSetting(u"AutoReload", u"Time4", 0),
    NumberSetting(u"AutoReload", u"Time5", 0), NumberSetting(u"AutoReload", u"Time6", 0),
};
// -1: no reload by frequency is planned.
inline constexpr SettingEntry AutoReloadNextReload = NumberSetting(u"AutoReload", u"NextReload", -1);
// 0: no background run is marked running.
inline constexpr SettingEntry AutoReloadBackgroundStatus = NumberSetting(u"AutoReload", u"BackgroundStatus", 0);
// NowSeconds of the marked run, as text; "0" when none.
inline constexpr SettingEntry AutoReloadBackgroundStarted = TextSetting(u"AutoReload", u"BackgroundStarted", u"0");
// The id of the process that runs it; 0 when not known.
inline constexpr SettingEntry AutoReloadBackgroundProcess = NumberSetting(u"AutoReload", u"BackgroundProcess", 0);
// Its start time (ProcessIdentity::startTime), as text, so that a later process given the same
// id is not taken for it; "0" when not known.
inline constexpr SettingEntry AutoReloadBackgroundProcessStart = TextSetting(u"AutoReload", u"BackgroundProcessStart", u"0");
// NowSeconds of the last finished run, as text.
inline constexpr SettingEntry AutoReloadBackgroundLastRefresh = TextSetting(u"AutoReload", u"BackgroundLastRefresh", u"0");
inline constexpr SettingEntry AutoReloadLastRefreshDate = TextSetting(u"AutoReload", u"LastRefreshDate", u"n/a");
// 1: the Today item asks the next schedule check to plan NextReload afresh.
inline constexpr SettingEntry AutoReloadResetNextReload = NumberSetting(u"AutoReload", u"ResetNextReload", 0);

// --- HtmlView ----------------------------------------------------------------------------------
inline constexpr SettingEntry HtmlViewBgColor = NumberSetting(u"HtmlView", u"bgColor", 0xFFFFFF);
inline constexpr SettingEntry HtmlViewTxColor = NumberSetting(u"HtmlView", u"txColor", 0xC07B7B);
inline constexpr SettingEntry HtmlViewLkColor = NumberSetting(u"HtmlView", u"lkColor", 0xFF0000);
inline constexpr SettingEntry HtmlViewShowImages = NumberSetting(u"HtmlView", u"ShowImages", 0);
inline constexpr SettingEntry HtmlViewShowExtended = NumberSetting(u"HtmlView", u"ShowExtended", 0);
inline constexpr SettingEntry HtmlViewIFontSize = NumberSetting(u"HtmlView", u"iFontSize", 8);

// --- Audio -------------------------------------------------------------------------------------
// Empty: the folder rssAudio of the install folder.
inline constexpr SettingEntry AudioFolder = TextSetting(u"Audio", u"Folder", u"");
inline constexpr SettingEntry AudioMaxItemSize = NumberSetting(u"Audio", u"MaxItemSize", 5);
inline constexpr SettingEntry AudioMaxTotalSize = NumberSetting(u"Audio", u"MaxTotalSize", 20);
// Minutes since midnight; below 1 the time is unset.
inline constexpr SettingEntry AudioAutoTime = NumberSetting(u"Audio", u"AutoTime", 0);

// --- Today -------------------------------------------------------------------------------------
inline constexpr SettingEntry TodayEnable = NumberSetting(u"Today", u"Enable", 0);
inline constexpr SettingEntry TodayUsePB = NumberSetting(u"Today", u"UsePB", 0);
// Ticks each headline stays before the next one turns up.
inline constexpr SettingEntry TodayDelay = NumberSetting(u"Today", u"Delay", 3);
// The Today item's full height, before scaling.
inline constexpr SettingEntry TodayVSize = NumberSetting(u"Today", u"VSize", 75);
inline constexpr SettingEntry TodayHdColor = NumberSetting(u"Today", u"hdColor", 0);
inline constexpr SettingEntry TodayShadowMode = NumberSetting(u"Today", u"ShadowMode", 0);
inline constexpr SettingEntry TodayWebLinkMode = NumberSetting(u"Today", u"WebLinkMode", 1);
inline constexpr SettingEntry TodayShowDescription = NumberSetting(u"Today", u"ShowDescription", 1);
inline constexpr SettingEntry TodayAutoRead = NumberSetting(u"Today", u"AutoRead", 0);
inline constexpr SettingEntry TodayWhiteBackground = NumberSetting(u"Today", u"WhiteBackground", 0);
inline constexpr SettingEntry TodaySESelection = NumberSetting(u"Today", u"SESelection", 0);
inline constexpr SettingEntry TodayFontSize = TextSetting(u"Today", u"FontSize", u"normal");
inline constexpr SettingEntry TodayListMode = NumberSetting(u"Today", u"ListMode", 0);
inline constexpr SettingEntry TodayFeedList = NumberSetting(u"Today", u"FeedList", 0);
inline constexpr SettingEntry TodayCurrentViewID = NumberSetting(u"Today", u"CurrentViewID", 1);
// 1: the reader changed what the Today item shows; the item reloads and writes 0.
inline constexpr SettingEntry TodayTodayHasChanged = NumberSetting(u"Today", u"TodayHasChanged", 0);
// The Today item's window while it lives, else 0.
inline constexpr SettingEntry TodayHWND = NumberSetting(u"Today", u"HWND", 0);
inline constexpr SettingEntry TodayHeadlineMode = NumberSetting(u"Today", u"HeadlineMode", 0);
// Milliseconds from the item's creation to its first load.
inline constexpr SettingEntry TodayStartupDelay = NumberSetting(u"Today", u"StartupDelay", 2000);
// The window the item brings forward instead of starting the reader; empty: the reader's.
inline constexpr SettingEntry TodayTopLevelClassName = TextSetting(u"Today", u"TopLevelClassName", u"");
inline constexpr SettingEntry TodayTopLevelWindowName = TextSetting(u"Today", u"TopLevelWindowName", u"");

// --- Warning -----------------------------------------------------------------------------------
inline constexpr SettingEntry WarningLowDisk = NumberSetting(u"Warning", u"LowDisk", 1);
inline constexpr SettingEntry WarningLowRAM = NumberSetting(u"Warning", u"LowRAM", 1);
inline constexpr SettingEntry WarningMaxDatabase = NumberSetting(u"Warning", u"MaxDatabase", 5);
inline constexpr SettingEntry WarningAudioCache = NumberSetting(u"Warning", u"AudioCache", 1);
inline constexpr SettingEntry WarningShowDPadMSG = NumberSetting(u"Warning", u"ShowDPadMSG", 1);
// Ask with a notification before a scheduled run starts.
inline constexpr SettingEntry WarningAutoReload = NumberSetting(u"Warning", u"AutoReload", 1);

// --- Special -----------------------------------------------------------------------------------
inline constexpr SettingEntry SpecialConnectionTimeout = NumberSetting(u"Special", u"ConnectionTimeout", 5);
inline constexpr SettingEntry SpecialDownloadBuffer = NumberSetting(u"Special", u"DownloadBuffer", 4);
inline constexpr SettingEntry SpecialDownloadSkipHeaders = NumberSetting(u"Special", u"DownloadSkipHeaders", 1);
inline constexpr SettingEntry SpecialCachedHandle = NumberSetting(u"Special", u"CachedHandle", 1);
inline constexpr SettingEntry SpecialDownloadRetries = NumberSetting(u"Special", u"DownloadRetries", 0);
inline constexpr SettingEntry SpecialVerifyDatabase = NumberSetting(u"Special", u"VerifyDatabase", 1);
inline constexpr SettingEntry SpecialLockDatabase = NumberSetting(u"Special", u"LockDatabase", 1);

// --- ItemView, FeedView --------------------------------------------------------------------------
inline constexpr SettingEntry ItemViewCurrentFeedID = NumberSetting(u"ItemView", u"CurrentFeedID", 0);
inline constexpr SettingEntry ItemViewCurrentViewID = NumberSetting(u"ItemView", u"CurrentViewID", 0);
inline constexpr SettingEntry FeedViewCurrentViewID = NumberSetting(u"FeedView", u"CurrentViewID", 0);

// --- RSSMap\Map0 to RSSMap\Map7: the same values in each map's section (MapSetting) ----------------
inline constexpr std::size_t kMapCount = 8;
inline constexpr std::array<std::u16string_view, kMapCount> kMapSections {
    u"RSSMap\\Map0", u"RSSMap\\Map1", u"RSSMap\\Map2", u"RSSMap\\Map3",
    u"RSSMap\\Map4", u"RSSMap\\Map5", u"RSSMap\\Map6", u"RSSMap\\Map7",
};
inline constexpr SettingEntry MapTitle = TextSetting({}, u"Title", u"");
inline constexpr SettingEntry MapLink = TextSetting({}, u"Link", u"");
inline constexpr SettingEntry MapDate = TextSetting({}, u"Date", u"");
inline constexpr SettingEntry MapContent = TextSetting({}, u"Content", u"");
inline constexpr SettingEntry MapXmlChildren = NumberSetting({}, u"XmlChildren", 0);

}   // namespace Setting

// A map value (Setting::MapTitle ...) in the section of map n (0 to kMapCount - 1).
constexpr SettingEntry MapSetting(SettingEntry mapValue, std::size_t n)
{
    mapValue.section = Setting::kMapSections[n];
    return mapValue;
}

// Every entry of the table, the map values once for each map, in the order above.
std::vector<SettingEntry> SharedSettings();
