/*
 * Lists feeds as rows and keeps each row's icon in step with the feed's status. OnCreate builds
 * caption, list and button bar, then reads the settings. FillFeedList picks the view, has the
 * model load its feeds and gives each row the feed id as item id, which is how later code gets
 * from a row back to its feed. m_currentViewId is shared with the menus: 0 stands for all feeds.
 * Until OnCreate sets m_created at its end, layout calls leave the child windows alone.
 */
#include "platform/core/Strings.h"
#include "app/panes/FeedListPane.h"

#include "app/AppGlobals.h"
#include "engine/model/ModelTransaction.h"
#include "app/ProgramDialogs.h"
#include "app/dialogs/DialogFrame.h"
#include "controls/ImageBitmap.h"
#include "engine/system/HelpPages.h"
#include "platform/ui/GdiOwners.h"
#include "engine/text/TextHelpers.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/TimeHelpers.h"

#include <iterator>

namespace {

constexpr char16_t kLoadingTitle[] = u"Listing is being loaded...";
constexpr char16_t kAllFeedsTitle[] = u"Show All Feeds";
constexpr char16_t kFilterPrefix[] = u"Filter: ";
constexpr std::u16string_view kHelpPage = HelpPageName(HelpPage::FeedList);

struct PaneButton {
    const char16_t* label;    // shown when the picture is missing
    const char16_t* picture;  // file in InstallFolder/images/main
    BOOL autoRepeat;
};
// The position in this table is the index that OnButtonClicked switches on: 0 opens the feed menu,
// 1 the feed wizard, 2 to 4 send Up, Return and Down to the list. Reordering the rows here means
// reordering the cases there.
constexpr PaneButton kButtons[] = {
    { u"#1", u"lf_properties.bmp", FALSE },
    { u"#2", u"lf_add.bmp", FALSE },
    { u"#3", u"lf_up.bmp", TRUE },
    { u"#4", u"lf_list.bmp", FALSE },
    { u"#5", u"lf_down.bmp", TRUE },
};
static_assert(std::size(kButtons) == kFeedListButtonCount);
constexpr int kButtonSplitIndex = 2;

} // namespace

CFeedListPane::CFeedListPane(PaneHost& host) : m_host(host) {}

CFeedListPane::~CFeedListPane()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFeedListPane::Create(HWND view, const RECT& rect)
{
    return CreateEx(0, AfxRegisterWndClass(0, GetSysColorBrush(COLOR_WINDOW)), kFeedListPaneTitle,
        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, view, UINT(kFeedListPaneId));
}

LRESULT CFeedListPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_NOTIFY:
        return OnNotify(wParam, lParam);
    case WM_COMMAND:
        if (OnCommand(UINT(LOWORD(wParam))))
            return 0;
        return DefWindowProc(message, wParam, lParam);
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

int CFeedListPane::OnCreate()
{
    const RECT client = GetClientRect();
    const int width = client.right;
    const int height = client.bottom;
    if (!m_caption.Create(WS_CHILD | WS_VISIBLE, RECT { 0, 0, width, kPaneCaptionHeight }, m_hWnd, kFeedListCaptionId))
        return -1;
    m_caption.SetTitle(kLoadingTitle);
    m_caption.m_baseColor = kFeedListCaptionColor;
    m_caption.SetHasButton(TRUE);
    // In a window too short for caption and bar, max puts the bottom edge level with the top,
    // giving an empty rectangle instead of an inverted one.
    const RECT treeRect { 0, kPaneCaptionHeight, width, std::max(height - kPaneButtonBarThickness, kPaneCaptionHeight) };
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, treeRect, m_hWnd, kFeedListTreeId))
        return -1;
    const RECT barRect { 0, std::max(height - kPaneButtonBarThickness, 0), width, height };
    if (!m_buttonBar.Create(WS_CHILD | WS_VISIBLE, barRect, m_hWnd, kFeedListButtonBarId))
        return -1;
    {
        WindowDC dc(m_hWnd);
        for (const PaneButton& button : kButtons)
            m_buttonBar.AddButton(button.label,
                LoadSkinBitmap(dc.Get(), button.picture, InstallFolder + u"/images/main", u""), button.autoRepeat);
    }
    m_buttonBar.SetSplitIndex(kButtonSplitIndex);
    // FALSE because there are no rows to refill yet. m_created is still FALSE as well, so the
    // RecalcLayout inside does nothing and the children keep the rectangles given above until a
    // later WM_SIZE.
    LoadFeedPaneSettings(FALSE);
    m_tree.m_listMode = TRUE;
    m_tree.ShowDescription(FALSE);
    m_created = TRUE;
    return 0;
}

void CFeedListPane::RecalcLayout()
{
    if (!m_created)
        return;
    const RECT client = GetClientRect();
    OnSize(client.right, client.bottom);
}

// The pane hands the keyboard on to its list, where the keys the D-pad lacks (Page Down, Home)
// are taken.
void CFeedListPane::OnSetFocus()
{
    m_tree.GetListWindow().SetFocus();
}

void CFeedListPane::OnSize(int width, int height)
{
    m_landscape = width > height;
    if (!m_created)
        return;
    // With the buttons hidden this is 0: the list takes the freed strip, and the bar is placed at
    // y = height (x = width in landscape), just outside the client area.
    const int bar = m_showButtons ? kPaneButtonBarThickness : 0;
    if (m_landscape) {
        m_caption.MoveWindow(0, 0, width - bar, kPaneCaptionHeight);
        m_tree.MoveWindow(0, kPaneCaptionHeight, width - bar, std::max(height - kPaneCaptionHeight, 0));
        m_buttonBar.MoveWindow(width - bar, 0, kPaneButtonBarThickness, height);
    } else {
        m_caption.MoveWindow(0, 0, width, kPaneCaptionHeight);
        m_tree.MoveWindow(0, kPaneCaptionHeight, width, std::max(height - kPaneCaptionHeight - bar, 0));
        m_buttonBar.MoveWindow(0, height - bar, width, kPaneButtonBarThickness);
    }
    m_buttonBar.Layout();
    Invalidate();
}

// Rereads the settings and applies them. Row texts are built when rows are appended, so switching
// dates on or off needs a refill; the old value is kept first to notice the change.
void CFeedListPane::LoadFeedPaneSettings(BOOL reload)
{
    const BOOL datesBefore = m_showDates;
    m_currentViewId = DWORD(theSettings.GetInt(Setting::FeedViewCurrentViewID));
    m_showDates = theSettings.GetInt(Setting::GeneralShowFVDates) != 0;
    m_dateFormat = short(theSettings.GetInt(Setting::GeneralDateFormat));
    m_showButtons = theSettings.GetInt(Setting::GeneralShowFVButtons) != 0;
    m_tree.SetLinesPerRow(m_showDates ? 2 : 1);
    m_buttonBar.ShowBar(m_showButtons);
    RecalcLayout();
    if (reload && datesBefore != m_showDates)
        RefillFeedList();
}

// --- Filling the list ---------------------------------------------------------------------------

void CFeedListPane::FillFeedList(int viewIndex)
{
    // viewIndex is a position in Views(), not a view id. A value outside the list, such as -1,
    // leaves viewId at 0 and so lists all feeds. Without a model the present rows stay.
    if (!g_pHeadlineModel)
        return;
    CHeadlineModel& model = *g_pHeadlineModel;
    ModelTransaction transaction;
    const auto& views = model.Views();
    DWORD viewId = 0;
    std::u16string title = kAllFeedsTitle;
    if (viewIndex >= 0 && std::size_t(viewIndex) < views.size()) {
        viewId = views[std::size_t(viewIndex)]->ViewID;
        title = kFilterPrefix + views[std::size_t(viewIndex)]->Label;
    }
    m_currentViewId = viewId;
    // LoadFeedPaneSettings takes the view id from this setting, so leaving it unsaved would bring
    // the earlier view back when the settings are next read.
    theSettings.SetInt(Setting::FeedViewCurrentViewID, int(viewId));
    m_caption.SetTitle(title);
    m_caption.Invalidate();
    m_tree.DeleteAllItems();
    Invalidate();
    m_tree.GetListWindow().m_suspendPaint = 1;
    {
        WaitCursor wait;
        if (viewId == 0)
            model.ShowAllFeeds();
        else
            model.ShowFeedsOfView(viewId);
    }
    CPropertyItem* first = nullptr;
    for (const FeedSummaryRecord* feed : model.ShownFeeds()) {
        // Disabled feeds appear only under "Show All Feeds".
        if (viewId != 0 && feed->Status == kFeedDisabled)
            continue;
        AppendFeedRow(*feed);
        // AppendFeedRow returns nothing, so the row is looked up by its id. If the insertion
        // failed, first stays null and the next feed is tried.
        if (!first)
            first = m_tree.FindItemById(UINT(feed->FeedID));
    }
    m_tree.GetListWindow().m_suspendPaint = 0;
    if (first) {
        first->Select(TRUE);
        m_tree.SetFocusedItem(first);
    }
    m_tree.RefreshWindows();
}

void CFeedListPane::RefillFeedList()
{
    // Turns the view id into its present position, which may have moved since the last fill. With
    // view ids 1, 2 and 12, and 12 current, the index is 2. An id that is no longer found leaves
    // -1, which lists all feeds.
    int index = -1;
    if (g_pHeadlineModel && m_currentViewId != 0) {
        const auto& views = g_pHeadlineModel->Views();
        for (std::size_t position = 0; position < views.size(); ++position) {
            if (views[position]->ViewID == m_currentViewId) {
                index = int(position);
                break;
            }
        }
    }
    FillFeedList(index);
}

void CFeedListPane::AppendFeedRow(const FeedSummaryRecord& feed)
{
    auto row = std::make_unique<CPropertyItem>();
    row->SetLabel(feed.Title);
    row->SetDescription(SecondLine(feed));
    row->m_iconIndex = StatusIcon(feed.Status);
    // There is room for one icon here: audio wins over extended data, and -1 stands for neither.
    row->m_rightIconIndex = feed.HasAudio ? kFeedIconAudio : (feed.ExtendedData ? kFeedIconExtended : -1);
    if (CPropertyItem* inserted = m_tree.InsertItem(std::move(row)))
        inserted->SetId(UINT(feed.FeedID));
}

std::u16string CFeedListPane::SecondLine(const FeedSummaryRecord& feed) const
{
    if (!m_showDates)
        return {};
    std::u16string line;
    // With 3 unread of 20 items the line starts with "[3|20] "; the date follows.
    if (ShowUnreadCounts())
        line = u"[" + IntegerToText(feed.UnreadCount) + u"|" + IntegerToText(feed.ItemCount) + u"] ";
    line += m_dateFormat == 0 ? FormatGmtDate(feed.LastFeedDate) : FriendlyDate(feed.LastFeedDate);
    return line;
}

int CFeedListPane::StatusIcon(std::int16_t status)
{
    switch (status) {
    case kFeedDisabled:
        return kFeedIconDisabled;
    case kFeedRead:
        return kFeedIconRead;
    default:
        return kFeedIconUnread;
    }
}

// --- Feed states and counts -------------------------------------------------------------------------

void CFeedListPane::UpdateFeedRowCounts(DWORD feedId, int readDelta)
{
    FeedSummaryRecord* feed = g_pHeadlineModel ? g_pHeadlineModel->FindFeed(feedId) : nullptr;
    if (!feed)
        return;
    // A positive readDelta means items became read, a negative one that they became unread.
    feed->UnreadCount -= readDelta;
    const bool allUnread = feed->UnreadCount == feed->ItemCount;
    // A feed counts as unread while its items are all unread. With 5 of 5 unread, reading one
    // gives 4 and the status turns read; undoing that gives 5 again and turns it back. A readDelta
    // of 0 turns an enabled or unread feed read even when 5 of 5 are unread. A disabled feed
    // matches neither branch.
    if (feed->Status == kFeedRead && allUnread)
        SetFeedState(feedId, kFeedUnread);
    else if ((feed->Status == kFeedEnabled || feed->Status == kFeedUnread) && !(allUnread && readDelta != 0))
        SetFeedState(feedId, kFeedRead);
    CPropertyItem* row = m_tree.FindItemById(UINT(feedId));
    // The feed may be missing from the listed view; its record and status are already updated by
    // then.
    if (!row)
        return;
    if (ShowUnreadCounts() && m_showDates)
        row->SetDescription(SecondLine(*feed));
    row->m_iconIndex = StatusIcon(feed->Status);
    m_tree.RefreshWindows();
}

void CFeedListPane::SetFeedState(DWORD feedId, std::int16_t status)
{
    WaitCursor wait;
    FeedSummaryRecord* feed = g_pHeadlineModel ? g_pHeadlineModel->FindFeed(feedId) : nullptr;
    if (!feed || feed->Status == status)
        return;
    feed->Status = status;
    g_pHeadlineModel->Database().SetFeedStatus(feedId, status);
}

// The icon must follow the status, since ShowFeedMenu tells a disabled feed by it. Repainting is
// left to the caller.
void CFeedListPane::SetFeedRowState(CPropertyItem* row, std::int16_t status)
{
    if (!row)
        return;
    SetFeedState(FeedIdOfRow(row), status);
    row->m_iconIndex = StatusIcon(status);
}

DWORD CFeedListPane::FeedIdOfRow(const CPropertyItem* row)
{
    return row ? DWORD(row->GetId()) : 0;
}

// --- Keys ------------------------------------------------------------------------------------------

void CFeedListPane::SendKeyToTree(UINT key)
{
    // Sent straight to the list window, so the key arrives whichever window has the focus.
    if (m_tree.GetListWindow().m_hWnd)
        m_tree.GetListWindow().SendMessage(WM_KEYDOWN, key, 0);
}

void CFeedListPane::OnDPadKey(int hotKeyId)
{
    switch (hotKeyId) {
    case kHotKeyUp:
        SendKeyToTree(VK_UP);
        break;
    case kHotKeyDown:
        SendKeyToTree(VK_DOWN);
        break;
    case kHotKeyLeft:
        m_host.ShowItemPane();
        break;
    case kHotKeyRight:
        ShowViewsMenu();
        break;
    case kHotKeyReturn:
        SendKeyToTree(VK_RETURN);
        break;
    default:
        break;
    }
}

void CFeedListPane::ShowFeedListHelp()
{
    DPadKeysReleased released(m_host);
    ShowInstalledHelpPage(m_hWnd, std::u16string(kHelpPage));
}
