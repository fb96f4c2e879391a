#pragma once
// CFeedListPane: the pane that lists feeds, all of them or the feeds of one view. A caption
// bar names what is listed and opens the Views popup; the list shows one row per feed with
// its state and content icons and, when asked for, the counts and the feed's date; a button
// bar runs along the bottom (along the right edge in landscape). Popup menus act on the
// focused feed and on the listed view; the list can be exported as an OPML file.

#include "app/panes/PaneHost.h"
#include "controls/ButtonBar.h"
#include "controls/CaptionBar.h"
#include "controls/PropertyTree.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Wnd.h"

#include <cstdint>
#include <string>

struct FeedSummaryRecord;

inline constexpr char16_t kFeedListPaneTitle[] = u"RSSFeeds";

// Child ids.
inline constexpr UINT kFeedListCaptionId = 2021;
inline constexpr UINT kFeedListTreeId = 2022;
inline constexpr UINT kFeedListButtonBarId = 2023;

inline constexpr COLORREF kFeedListCaptionColor = 0x1186F0;

// Commands of the pane's popup menus.
inline constexpr UINT ID_FEED_VIEW_PROPERTIES = 5001;
inline constexpr UINT ID_FEED_ADD_VIEW = 5002;
inline constexpr UINT ID_FEED_SHOW_ALL = 5003;
inline constexpr UINT ID_FEED_PROPERTIES = 5007;
inline constexpr UINT ID_FEED_DELETE_VIEW = 5008;
inline constexpr UINT ID_FEED_DELETE_FEED = 5009;
inline constexpr UINT ID_FEED_DISABLE = 5011;
inline constexpr UINT ID_FEED_ENABLE = 5012;
inline constexpr UINT ID_FEED_PURGE = 5013;
inline constexpr UINT ID_FEED_UPDATE = 5014;
inline constexpr UINT ID_FEED_REBUILD_VIEW = 5015;
inline constexpr UINT ID_FEED_EXPORT_OPML = 5016;
inline constexpr UINT ID_FEED_UPDATE_VIEW = 5017;
inline constexpr UINT ID_FEED_MARK_READ = 5018;
inline constexpr UINT ID_FEED_MARK_UNREAD = 5019;
inline constexpr UINT ID_FEED_VIEW_FIRST = 5100;
inline constexpr UINT ID_FEED_VIEW_LAST = 5499;
inline constexpr UINT ID_FEED_MENU_CANCEL = 3000;

// Feed Status as this pane sets it.
inline constexpr std::int16_t kFeedDisabled = 1;
inline constexpr std::int16_t kFeedEnabled = 2;
inline constexpr std::int16_t kFeedRead = 3;
inline constexpr std::int16_t kFeedUnread = 4;

// List icon indexes.
inline constexpr int kFeedIconDisabled = 0;
inline constexpr int kFeedIconUnread = 1;
inline constexpr int kFeedIconRead = 2;
inline constexpr int kFeedIconAudio = 4;
inline constexpr int kFeedIconExtended = 7;

// Buttons of the bar.
inline constexpr int kFeedListButtonCount = 5;

class CFeedListPane final : public CWnd {
public:
    explicit CFeedListPane(PaneHost& host);
    ~CFeedListPane() override;

    BOOL Create(HWND view, const RECT& rect);

    CPropertyTree m_tree;
    CButtonBar m_buttonBar;
    CCaptionBar m_caption;
    BOOL m_created = FALSE;
    BOOL m_landscape = FALSE;
    DWORD m_currentViewId = 0;
    BOOL m_showDates = FALSE;
    short m_dateFormat = 1;
    BOOL m_showButtons = TRUE;

    void RecalcLayout();
    void LoadFeedPaneSettings(BOOL reload);
    void FillFeedList(int viewIndex);
    void RefillFeedList();
    void UpdateFeedRowCounts(DWORD feedId, int readDelta);
    void SetFeedState(DWORD feedId, std::int16_t status);
    void SetFeedRowState(CPropertyItem* row, std::int16_t status);
    static DWORD FeedIdOfRow(const CPropertyItem* row);
    void ShowViewsMenu();
    BOOL ExportFeedsAsOpml(const std::u16string& path);
    void ShowFeedListHelp();
    // A D-pad hot key of the main view while this pane is shown.
    void OnDPadKey(int hotKeyId);

    // The OPML text of the listed feeds, each read fresh from the database; empty without rows.
    std::u16string BuildOpml();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int OnCreate();
    void OnSize(int width, int height);
    void OnSetFocus();
    LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
    BOOL OnCommand(UINT id);

    void OnTreeNotify(const PropertyTreeNotify& notify);
    void OnButtonClicked(int index);
    // The feed menu for the focused row; the Mark entries only on tap and hold.
    enum class MarkEntries { No, Yes };
    void ShowFeedMenu(POINT screenPoint, UINT alignment, MarkEntries markEntries);
    UINT TrackMenu(OwnedMenu menu, POINT screenPoint, UINT alignment);

    void AppendFeedRow(const FeedSummaryRecord& feed);
    std::u16string SecondLine(const FeedSummaryRecord& feed) const;
    static int StatusIcon(std::int16_t status);
    void SendKeyToTree(UINT key);
    void ReloadItemPaneForListedView();

    // The command handlers.
    void EditListedView();
    void AddNewView();
    void ShowFeedProperties();
    void DeleteListedView();
    void DeleteFocusedFeed();
    void PurgeFocusedFeed();
    void UpdateFocusedFeed();
    void RebuildListedView();
    void ExportAsOpml();
    void MarkFocusedFeed(std::int16_t itemStatus);

    PaneHost& m_host;
};
