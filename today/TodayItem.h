#pragma once
// TodayItem: the plug-in's one headline item, shown on the Today screen or as a tab.
// One class over seven files, each named after its concern:
//   TodayItem.cpp        the window, its timers, progress events and commands
//   TodayItemPaint.cpp   painting
//   TodayItemInput.cpp   taps, headline and list navigation, list rows, read marks
//   TodayItemMenus.cpp   the three popup menus
//   TodayItemData.cpp    settings, the database load, storage warnings, download runs
//   TodayItemTab.cpp     the tab host's windows
//   TodayItemSkin.cpp    skins, the three bitmap drawers and the actions that leave the item
// The item's state is its own: the hosts and the window procedures reach it only through the
// public operations below. The bitmaps of its skin and its menus are owned and freed with it.

#include "engine/download/BackgroundDownloader.h"
#include "engine/model/ModelTransaction.h"
#include "engine/system/SettingTable.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Today.h"
#include "platform/ui/Windows.h"

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

struct HeadlineRecord;

// One row of list mode: a feed (FeedItemID -1) or a headline.
struct ListRow {
    std::u16string Title;
    DWORD FeedID = 0;
    LONG FeedItemID = -1;
    BOOL Expanded = FALSE;
    int HeadlineIndex = -1;
    int UnreadCount = 0;
    int ItemCount = 0;
    std::int16_t Status = 0;

    bool IsFeedRow() const { return FeedItemID == -1; }
};

// The item's window classes and titles: the item itself and, in tab mode, its control strip.
inline constexpr char16_t kItemClassName[] = u"OrrinTodayRSSClass";
inline constexpr char16_t kItemWindowTitle[] = u"OrrinTodayRSS";
inline constexpr char16_t kStripClassName[] = u"OrrinTodayRSSPBCTRLClass";
inline constexpr char16_t kStripWindowTitle[] = u"OrrinTodayRSSPBCTRL";

// The control strip's built-in bitmaps (DrawResourceBitmap).
enum StripResource { MenuButtonResource = 171, FieldLeftResource = 172, FieldRightResource = 173, FieldMiddleResource = 174 };

// Today\FontSize names and their points beside the base size. The menu offers the first five;
// CommandFontSmallest + i picks entry i (CommandFontVga the first VGA one); "VGA - 18pt" is read only.
struct FontSize {
    const char16_t* name;
    int pointOffset;
};
inline constexpr FontSize kFontSizes[] = { { u"smallest", -2 }, { u"smaller", -1 }, { u"normal", 0 }, { u"larger", 1 },
    { u"largest", 2 }, { u"VGA - 16pt", 8 }, { u"VGA - 18pt", 8 } };
inline constexpr int kMenuFontSizes = 5;
inline constexpr int kVgaPointOffset = 8;

// The points that the item's text and the strip's label start from: 8, or 9 when the system's
// language is Chinese, Japanese or Korean.
int BaseFontPoints();
// The points of a Today\FontSize name beside the base size; an unknown name is the normal size.
int FontPointOffset(const std::u16string& name);

// Timers, commands and texts of the item.
inline constexpr UINT kStartupTimer = 17;
inline constexpr UINT kTickTimer = 21;
inline constexpr UINT kTickMilliseconds = 1000;
// Heights before ItemScale: the item's default (Today\VSize) and its one-line headline mode.
inline constexpr int kDefaultHeight = Setting::TodayVSize.defaultNumber;
inline constexpr int kHeadlineModeHeight = 20;

enum TodayCommand : UINT {
    CommandDownloadNow = 10,
    CommandNotificationCancel = 11,
    CommandCancel = 2001,
    CommandHelp = 2002,
    CommandUpdateAll = 2003,
    CommandSettings = 2004,
    CommandLaunch = 2005,
    CommandAbout = 2007,
    CommandUpdateActive = 2008,
    CommandFontSmallest = 2010,
    CommandFontVga = 2015,
    CommandResume = 2020,
    CommandPause = 2021,
    CommandPreviousItem = 2022,
    CommandNextItem = 2023,
    CommandMarkRead = 2024,
    CommandMarkUnread = 2025,
    CommandFeedListMode = 2040,
    CommandListMode = 2041,
    CommandBackToList = 2043,
    CommandHeadlineMode = 2044,
    CommandCancelDownloading = 2999,
    CommandFirstView = 4100,
};

class TodayItem final {
public:
    TodayItem();
    virtual ~TodayItem();
    TodayItem(const TodayItem&) = delete;
    TodayItem& operator=(const TodayItem&) = delete;

    // --- Windows (TodayItem.cpp, TodayItemTab.cpp) ---
    HWND CreateTodayWindow(TODAYLISTITEM* item, HWND parent);
    LRESULT TodayItemWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateTab(HWND host, int x, int y, int width, int height, int stripX, int stripY, int stripWidth,
        int stripHeight, HWND* stripOut);
    void DestroyTab();
    void ShowTab(BOOL show);
    BOOL MoveTab(int x, int y, int width, int height);
    LRESULT StripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // --- Navigation and actions that the hosts reach directly ---
    void NextHeadline();
    void PreviousHeadline();
    void OpenSelection();
    void ShowAboutInline();
    void LaunchMainProgramSettings();

    // Stops a run of this item politely and waits for its worker (the library is unloading).
    void StopRunAndWait();

private:
    // --- TodayItem.cpp ---
    void ResetWindowFields(int newHeight);
    void MarkCriticalStart();
    void RegisterItemClass();
    void TakeOverRunningDownload();
    void OnCreate(HWND window);
    void OnDestroy();
    void OnActivate(WPARAM wParam);
    void OnHostDeactivated();
    void OnPenDown(LPARAM lParam);
    void OnPenMove(LPARAM lParam);
    LRESULT OnReleaseDatabase();
    LRESULT OnReceivedSelection(WPARAM key);
    LRESULT OnUserNavigation(WPARAM key);
    LRESULT OnMenuMessage();
    void OnTimer(UINT id);
    void OnStartupTimer();
    void OnTick();
    bool DatabaseLockedElsewhere() const;
    bool TickScheduledTrigger();
    bool TickSchedule();
    bool TickHandshake();
    void TickRotation();
    LRESULT OnDownloadProgress(WPARAM code, LPARAM value);
    void OnRunFinished(LPARAM value);
    LRESULT OnQueryRefreshCache(TODAYLISTITEM* item);
    void OnCommand(UINT id);
    void OnViewCommand(UINT id);
    void OnFeedListModeCommand();
    void OnListModeCommand();
    void OnHeadlineModeCommand();
    void OnStepCommand(int step);
    void StartTick();
    void StopTick();
    void StopTickUnlessScheduled();
    void Redraw();
    int FullHeight() const;
    void SetHeight(int newHeight);
    std::u16string JobProgressText(const std::u16string& action, const std::u16string& detail) const;

    // --- TodayItemPaint.cpp ---
    bool AtListLevel() const;
    HeadlineRecord* CurrentHeadline(bool loadText);
    void PaintTodayItem(HWND window);
    void PaintBuffered(HDC windowDc, const RECT& area);
    void PaintBackground(HDC dc, const RECT& area);
    COLORREF TextColor();
    HFONT MakeItemFont(LONG weight) const;
    bool InMessageMode() const;
    std::u16string MessageText() const;
    void PaintMessage(HDC dc, const RECT& area, int textLeft);
    void PaintHeadline(HDC dc, const RECT& area, int textLeft, COLORREF color);
    int PaintTitle(HDC dc, const std::u16string& title, RECT rect, COLORREF color, bool oneLine);
    void PaintDescription(HDC dc, const std::u16string& text, RECT rect, COLORREF color, const RECT& area);
    void PaintScrollBar(HDC dc, const RECT& area, int position, int range, int pageSize);
    void PaintList(HDC dc, const RECT& area, int textLeft, COLORREF color);
    void PaintListRows(HDC dc, const RECT& area, int textLeft, COLORREF color);
    // With fitted, a text too long for rect ends in "..." (DrawTextFitted).
    void DrawShadowedText(HDC dc, const std::u16string& text, RECT rect, UINT format, COLORREF color, bool fitted = false);
    std::u16string RowText(const ListRow& row) const;
    void UpdateVisibleRows();

    // --- TodayItemInput.cpp ---
    void OnTap(int x, int y);
    bool TapScrollRegion(int x, int y, const RECT& client);
    void PageList(int rows);
    void TapList(int y);
    void OpenLink(const std::u16string& link);
    void StepHeadline(int step);
    void StepList(int step);
    void ScrollDescription(int step);
    void OpenListRow();
    void ExpandFeedRow(int row);
    void CollapseFeedRow(int row);
    void BackToList();
    void MarkHeadline(BOOL read);
    void BuildList();
    void FreeRows();

    // --- TodayItemMenus.cpp ---
    void ShowMainMenu();
    void AppendFontMenu(HMENU menu);
    void ShowViewsMenu();
    void ShowItemMenu();
    void AppendViewsList(HMENU menu);
    void TrackMenu(HMENU menu, POINT at);
    POINT MenuPosition(int stripOffset) const;
    POINT PenPosition() const;
    void DeleteMenus();

    // --- TodayItemData.cpp ---
    BOOL LoadSettingsAndData();
    void LoadItemSettings();
    void LoadCurrentView();
    void ChooseCurrentView();
    void CheckStorageWarnings();
    BOOL StartTodayDownload(int mode);
    BOOL BuildDownloadQueue(int mode);
    void ShowScheduledDownloadNotification();
    void RemoveNotification();
    void LoadViewHeadlines(DWORD viewId);

    // --- TodayItemSkin.cpp ---
    void LoadTodaySkin();
    void LoadTabSkin();
    void FreeTodaySkin();
    void FreeTabSkin();
    HBITMAP LoadSkinBitmap(HDC dc, const std::u16string& file, const std::u16string& defaultFolder,
        const std::u16string& skinFolder, COLORREF* colour = nullptr);
    void DrawResourceBitmap(HDC dc, int id, int x, int y);
    void DrawSkinBitmap(HDC dc, const OwnedBitmap& bitmap, int x, int y);
    void DrawBlendedBitmap(HDC dc, const OwnedBitmap& bitmap, const OwnedBitmap& mask, int x, int y, int width,
        int height);
    void OpenHelp();
    void LaunchMainProgram(const std::u16string& parameters);
    void PaintTabControl(HWND strip);
    void PaintStripBuffered(HWND strip, HDC windowDc);
    void PaintStripField(HDC dc, const RECT& field);
    void StripTap(int x);
    void RegisterStripClass();
    void UpdateRealVga();

    // Fields in the order of the item's description; measures already multiplied by ItemScale.
    HWND itemWindow = 0;
    HWND stripWindow = 0;
    HWND desktopWindow = 0;
    BOOL heightChanged = FALSE;
    BOOL needsRedraw = TRUE;
    BOOL hostDeactivated = FALSE;
    BOOL paused = FALSE;
    BOOL downloading = FALSE;
    BOOL drawWatermark = TRUE;
    BOOL active = TRUE;
    int height = 75;
    int tabHeight = 75;
    BOOL showDescription = TRUE;
    BOOL painting = FALSE;
    BOOL paintingStrip = FALSE;
    std::u16string fontSizeName = u"normal";
    int delayTicks = 3;
    int tickCounter = 0;
    int jobIndex = 0;
    int jobCount = 0;
    int notificationTicks = 0;
    BOOL tickRunning = FALSE;
    BOOL hasSchedule = FALSE;
    std::u16string statusText;
    BOOL runActive = FALSE;
    int viewIndex = -1;
    std::u16string viewLabel;
    int headlineIndex = 0;
    OwnedMenu mainMenu;
    OwnedMenu viewsMenu;
    OwnedMenu itemMenu;
    int scrollOffset = 0;
    int scrollMax = 0;
    int scrollEndCount = 0;
    int textLineHeight = 15;
    std::unique_ptr<CBackgroundDownloader> downloader;
    OwnedBitmap upBitmap;
    OwnedBitmap downBitmap;
    OwnedBitmap scrollerTopBitmap;
    OwnedBitmap scrollerMiddleBitmap;
    OwnedBitmap scrollerBottomBitmap;
    OwnedBitmap backBitmap;
    OwnedBitmap blankLeftBitmap;
    OwnedBitmap blankMiddleBitmap;
    OwnedBitmap blankRightBitmap;
    OwnedBitmap blankLeftMask;
    OwnedBitmap blankMiddleMask;
    OwnedBitmap blankRightMask;
    OwnedBitmap menuButtonBitmap;
    OwnedBitmap menuButtonMask;
    OwnedBitmap webLinkBitmap;
    OwnedBitmap webLinkMask;
    HINSTANCE alphaBlendLibrary = nullptr;
    COLORREF tabTextColor = 0;
    SYSTEMTIME lastTickTime {};
    BOOL storageWarning = FALSE;
    std::u16string warningText;
    int notificationState = 0;
    LONG lastScheduleTrigger = 0;
    BOOL feedListMode = FALSE;
    BOOL itemOpen = FALSE;
    BOOL listMode = FALSE;
    BOOL headlineMode = FALSE;
    std::vector<std::unique_ptr<ListRow>> rows;
    int selectedRow = 0;
    int firstVisibleRow = 0;
    int lastVisibleRow = 0;
    int listLineHeight = 10;
    int rowsPerPage = 0;
    BOOL highResSkin = FALSE;
    int shadowMode = 0;
    int webLinkMode = 1;
    BOOL realVga = FALSE;
    int thumbTop = 0;
    int thumbBottom = 0;
    BOOL dragging = FALSE;
    int lastPenY = 0;
    BOOL reloadTextMetrics = TRUE;
    BOOL reloadListMetrics = TRUE;
    BOOL mirrored = FALSE;
    COLORREF headlineColor = 0;
    BOOL autoRead = FALSE;
    std::unique_ptr<SHNOTIFICATIONDATA> notification;

    // Mended faults keep their state here.
    // The view identifier behind each view entry of the menu on screen.
    std::map<UINT, DWORD> m_viewMenuIds;
    // "Cancel Downloading" was chosen during the run: its text stays until the run's end.
    bool m_cancelling = false;
    // The main program asked to release the database while this item's run held it.
    bool m_releasePending = false;
    // The other program held the database lock at the last load: try again at the next tick.
    bool m_retryLoad = false;
    // Built-in views whose rebuild after a run was not stored: the next run's end tries again.
    ChangedViews m_viewsToRebuild;
    // A load finished since the window was created (the crash marker is cleared then).
    bool m_loadCompleted = false;
    // Where the link icon was painted (y), and its address; -1: none.
    int m_linkTop = -1;
    std::u16string m_linkUrl;
};
