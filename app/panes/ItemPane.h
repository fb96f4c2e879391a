#pragma once
// CItemPane: the middle pane of the main view. It lists the headlines of one feed or one
// view in a list-mode property tree (list mode) and shows one item at a time as an HTML page
// (detail mode), under a caption bar with the unread and total counts and beside a bar of
// five buttons (bottom in portrait, right edge in landscape). Everything it shows comes from
// g_pHeadlineModel; status changes go back through the model and its database, and what the
// other panes must show again goes to the pane's host.
//
// ItemPane.cpp holds the window, listing, page and status code; ItemPaneCommands.cpp the
// popup menus, their commands, the help pages, the browser and the media player.

#include "app/panes/PaneHost.h"
#include "controls/ButtonBar.h"
#include "controls/CaptionBar.h"
#include "controls/HtmlContentView.h"
#include "controls/PropertyTree.h"
#include "engine/model/HeadlineModel.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Wnd.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Window text and control ids of the pane and its children.
inline constexpr char16_t kItemPaneTitle[] = u"RSSView";
inline constexpr int kItemPaneId = 2010;
inline constexpr UINT kItemCaptionId = 2011;
inline constexpr UINT kItemTreeId = 2012;
inline constexpr UINT kItemButtonBarId = 2013;
inline constexpr UINT kItemHtmlViewId = 2014;
inline constexpr char16_t kItemHtmlViewTitle[] = u"VC_DETAILS";

// The mark-read timer.
inline constexpr UINT kMarkReadTimer = 11;

// Caption texts.
inline constexpr char16_t kViewLoadingCaption[] = u"View is being loaded...";
inline constexpr char16_t kNoViewCaption[] = u"No View Available";
inline constexpr char16_t kFeedCaptionPrefix[] = u"Feed: ";

// Buttons of the bar, by index.
inline constexpr int kButtonProperties = 0;
inline constexpr int kButtonWeb = 1;
inline constexpr int kButtonUp = 2;
inline constexpr int kButtonDetail = 3;
inline constexpr int kButtonDown = 4;
inline constexpr int kItemPaneButtonCount = kButtonDown + 1;

// Item status (the Status column) and the row icons (indexes into ListIconBitmaps).
inline constexpr std::int16_t kItemHidden = 0;
inline constexpr std::int16_t kItemUnread = 1;
inline constexpr std::int16_t kItemRead = 2;
inline constexpr std::int16_t kItemLocked = 3;
inline constexpr int kItemIconAudio = 4;
inline constexpr int kItemIconAudioQueued = 5;
inline constexpr int kItemIconAudioBroken = 6;
inline constexpr int kItemIconExtended = 7;
inline constexpr int kItemIconDetail = 8;

// The built-in views.
inline constexpr DWORD kWhatsNewViewId = 1;
inline constexpr DWORD kSearchResultsViewId = 2;
inline constexpr DWORD kExtendedViewId = 3;
inline constexpr DWORD kAudioViewId = 4;
// Views above this one are the user's own.
inline constexpr DWORD kLastBuiltInViewId = 5;
// With this many model views or more, the user's views go into a "Views" submenu.
inline constexpr std::size_t kViewsSubmenuFrom = 11;

// Appends an entry per user view of the model, the command firstId + its index in the model's
// views (none past lastId), each with MF_STRING | extraFlags.
void AppendUserViewEntries(HMENU menu, UINT firstId, UINT lastId, UINT extraFlags);

// Popup-menu commands.
inline constexpr UINT kCmdCancel = 3000;
inline constexpr UINT kCmdViewProperties = 4001;
inline constexpr UINT kCmdSearch = 4002;
inline constexpr UINT kCmdMarkRead = 4003;
inline constexpr UINT kCmdDeleteItem = 4004;
inline constexpr UINT kCmdProperties = 4005;
inline constexpr UINT kCmdLockItem = 4006;
inline constexpr UINT kCmdMarkUnread = 4007;
inline constexpr UINT kCmdUnlockItem = 4008;
inline constexpr UINT kCmdMarkAllUnread = 4009;
inline constexpr UINT kCmdDeleteAudio = 4010;
inline constexpr UINT kCmdWhatsNewView = 4011;
inline constexpr UINT kCmdSearchResultsView = 4012;
inline constexpr UINT kCmdMarkAllRead = 4013;
inline constexpr UINT kCmdExtendedView = 4014;
inline constexpr UINT kCmdAudioView = 4015;
inline constexpr UINT kCmdDownloadAudio = 4016;
inline constexpr UINT kCmdRemoveFromQueue = 4017;
inline constexpr UINT kCmdAddToQueue = 4018;
inline constexpr UINT kCmdSelectAllText = 4019;
inline constexpr UINT kCmdCopyText = 4020;
inline constexpr UINT kCmdFirstView = 4100;
inline constexpr UINT kCmdLastView = 4499;

// The media player's top-level window and the three commands the reader can send it. Each
// command finds the window by its title and, when there is one, sends it its message with
// both parameters 0; without the window nothing happens.
inline constexpr char16_t kMediaPlayerTitle[] = u"Windows Media";
inline constexpr UINT kMediaPlayerFirstCommand = 0x80CA;
inline constexpr UINT kMediaPlayerSecondCommand = 0x80CF;
inline constexpr UINT kMediaPlayerThirdCommand = 0x80D0;
void MediaPlayerFirstCommand();
void MediaPlayerSecondCommand();
void MediaPlayerThirdCommand();

// The item page's body for a headline whose texts are loaded (the feed title, the title as
// a link, the date, the description). Feed text that is meant as text is escaped; the
// description is HTML and stays so. Of a description longer than a page reads only its
// beginning is taken, and the page is said to be cut short.
struct ItemPageSource {
    std::u16string body;
    HtmlSourceEnd end = HtmlSourceEnd::Whole;   // CutShort: the description goes on past the body
};
ItemPageSource ItemPageBody(const HeadlineRecord& headline, short dateFormat);
// Whether the item has a date (year 0, 1900 and dates before 1970 are stored as none).
bool HasItemDate(const SYSTEMTIME& date);
// The date of a row's second line and of the page: GMT text for format 0, else the
// friendly local text; "" for an item without a date.
std::u16string ItemDateText(const SYSTEMTIME& date, short dateFormat);
// "   (" + size + "MB)" for a headline with an enclosure, else "".
std::u16string EnclosureSizeText(const HeadlineRecord& headline);
// The links a page may carry and the browser may be given: http, https and ftp for the
// page; http and https only for the browser, never anything that could read as an option.
bool IsPageLink(const std::u16string& link);
bool IsBrowserLink(const std::u16string& link);
// An enclosure that the media player may be given: an existing audio or video file.
bool IsPlayableFile(const std::u16string& path);

class CItemPane final : public CWnd {
public:
    explicit CItemPane(PaneHost& host);
    ~CItemPane() override;

    // A visible child over the rectangle: "RSSView", control id 2010.
    BOOL Create(const RECT& rect, HWND parent, DWORD style = WS_CHILD | WS_VISIBLE);

    // --- Listing --------------------------------------------------------------------------
    void LoadFeedItems(DWORD feedId);
    // 0 lists the model's first view.
    void LoadViewItems(DWORD viewId);
    // Leaves detail mode and lists the current view again, else the current feed.
    void ReloadItems();
    // Reads the display settings; with reload set and a changed General\ShowIVDates, lists
    // again.
    void LoadItemPaneSettings(BOOL reload);
    void RecalcLayout();

    // --- Reading --------------------------------------------------------------------------
    void ShowItemDetail(DWORD feedItemId);
    // The item's page in the viewer, as the settings now say, without touching the read timer.
    void ShowItemPage(DWORD feedItemId);
    void ToggleDetail();
    void SelectPrevious();
    void SelectNext();
    void ShowFeedList();
    void ShowHelp();

    // --- Menus and commands (ItemPaneCommands.cpp) ------------------------------------------
    void ShowViewMenu();
    void ShowItemMenu(CPropertyItem* row, BOOL atTapPoint);
    // TRUE when the command was one of the pane's.
    BOOL ItemPaneOnCommand(UINT commandId);
    void OpenItemLink();
    void PlayItemAudio();
    // The Properties command: the item properties dialog for the row's item.
    void ShowItemProperties(CPropertyItem* row);

    // --- Status ---------------------------------------------------------------------------
    void SetRowStatus(CPropertyItem* row, std::int16_t status);
    void SetItemStatus(DWORD feedItemId, std::int16_t status);

    // --- State, for the main view and the tests ------------------------------------------
    BOOL IsDetailMode() const { return m_activeChild == kItemHtmlViewId; }
    int GetActiveChild() const { return m_activeChild; }
    BOOL IsLandscape() const { return m_landscape; }
    DWORD GetCurrentFeedId() const { return m_currentFeedId; }
    DWORD GetCurrentViewId() const { return m_currentViewId; }
    int GetReadAfter() const { return m_readAfter; }
    BOOL GetDPadSkipRead() const { return m_dpadSkipRead; }
    int GetUnreadCount() const { return m_unreadCount; }
    int GetTotalCount() const { return m_totalCount; }
    const std::u16string& GetCaptionBase() const { return m_captionBase; }
    CPropertyItem* GetCurrentRow() const { return m_currentRow; }
    CPropertyTree& GetTree() { return m_tree; }
    CButtonBar& GetButtonBar() { return m_buttonBar; }
    CCaptionBar& GetCaption() { return m_caption; }
    CHtmlContentView& GetHtmlView() { return m_htmlView; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    enum class ListKind { Feed, View };

    // --- Window (ItemPane.cpp) -------------------------------------------------------------
    LRESULT OnCreate();
    void OnDestroy();
    void OnSize(int width, int height);
    void OnSetFocus();
    // The keyboard goes to the list in list mode and to the page in detail mode.
    void FocusActiveChild();
    bool HoldsFocus() const;
    void OnTimer(UINT timerId);
    void UpdateImageConnection();
    LRESULT ItemPaneOnNotify(UINT controlId, const NMHDR* header);
    BOOL CreateButtonBar();
    void LoadButtonBitmaps();
    HBITMAP CopyOfButtonBitmap(const OwnedBitmap& bitmap) const;

    // --- Notifications ----------------------------------------------------------------------
    void OnButtonClicked(int index);
    LRESULT OnTreeNotify(int code, CPropertyItem* item);
    LRESULT OnHotSpot(const NM_HTMLVIEW& notify);
    void OnExtraTap();
    void OpenItem(DWORD feedItemId);

    // --- Listing ----------------------------------------------------------------------------
    void LoadItems(ListKind kind, DWORD id);
    void FillRows(ListKind kind, DWORD id);
    void AppendHeadlineRow(const HeadlineRecord& headline);
    void ReadCounts(ListKind kind, DWORD id);
    std::u16string AudioDataCaption() const;
    void ShowCounts();
    std::u16string FittedCaptionBase(const std::u16string& counts) const;
    void SetCaptionText(const std::u16string& text);

    // --- Modes and moves ----------------------------------------------------------------------
    void LeaveDetailMode();
    void SuspendFontSmoothing();
    void RestoreFontSmoothing();
    // D-pad steps in one direction (VK_UP or VK_DOWN), skipping read rows when asked.
    void MoveSelection(UINT key);
    std::int16_t RowStatus(const CPropertyItem& row) const;
    HeadlineRecord* HeadlineOf(const CPropertyItem* row, bool loadText = false) const;

    // --- Commands (ItemPaneCommands.cpp) -------------------------------------------------------
    void AppendAudioEntries(HMENU menu, const HeadlineRecord& headline) const;
    void AppendStatusEntries(HMENU menu, const CPropertyItem& row) const;
    UINT TrackMenu(OwnedMenu menu, UINT flags, POINT screenPoint);
    void DeleteFocusedItem();
    void DeleteFocusedAudio();
    void SetAllRowsStatus(int fromIcon, std::int16_t status);
    void SetFocusedAudioStatus(std::int16_t audioStatus, int rightIcon);
    void DownloadFocusedAudio();
    void CopySelectedText();
    void RunViewProperties();
    void RunSearch();
    // Mends what a deleted row leaves behind: the timer, detail mode, the counts.
    void ForgetRow(CPropertyItem* row, DWORD feedId, std::int16_t status);
    void StartItemBrowser(const std::u16string& link);

    // page: a file of the install folder's help folder.
    void ShowHelpDialog(const std::u16string& page);

    PaneHost& m_host;
    CPropertyTree m_tree;
    CButtonBar m_buttonBar;
    CCaptionBar m_caption;
    CHtmlContentView m_htmlView;
    BOOL m_created = FALSE;
    int m_activeChild = kItemTreeId;
    BOOL m_landscape = FALSE;
    CPropertyItem* m_currentRow = nullptr;
    DWORD m_currentFeedId = 0;
    DWORD m_currentViewId = 0;
    int m_readAfter = 10;
    BOOL m_dpadSkipRead = TRUE;
    BOOL m_showImages = FALSE;
    BOOL m_showExtended = FALSE;
    BOOL m_showDates = TRUE;
    short m_dateFormat = 1;
    BOOL m_showButtons = TRUE;
    // Owned; the button bar gets copies of them.
    OwnedBitmap m_bmpUp;
    OwnedBitmap m_bmpDown;
    OwnedBitmap m_bmpList;
    OwnedBitmap m_bmpDescription;
    OwnedBitmap m_bmpProperties;
    OwnedBitmap m_bmpWeb;
    std::u16string m_captionBase;
    int m_unreadCount = 0;
    int m_totalCount = 0;
};
