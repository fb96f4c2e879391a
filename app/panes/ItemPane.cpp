// The item pane's window: creation, layout, notifications, listing, the item page, the two
// modes, the D-pad moves and status changes.

#include "platform/core/Strings.h"
#include "app/panes/ItemPane.h"

#include "app/AppGlobals.h"
#include "engine/model/ModelTransaction.h"
#include "controls/ImageBitmap.h"
#include "controls/ScreenMetrics.h"
#include "engine/download/ConnectionSetup.h"
#include "engine/download/HttpDownload.h"
#include "engine/system/HelpPages.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "platform/core/Messages.h"
#include "platform/ui/Shell.h"

namespace {

constexpr char16_t kButtonImageFolder[] = u"/images/main";
constexpr std::u16string_view kListHelpPage = HelpPageName(HelpPage::ItemList);
constexpr std::u16string_view kDetailHelpPage = HelpPageName(HelpPage::ItemDetail);
// Row height for the list, in text lines: LoadItemPaneSettings hands it to the tree, and
// AppendHeadlineRow fills the room with a title and a date line or with a wrapped title.
constexpr int kRowLines = 2;
constexpr int kMillisecondsPerSecond = 1000;
// In seconds. LoadItems starts from this value, and FillRows replaces it when the store has the
// feed or view; ShowItemDetail turns it into milliseconds.
constexpr DWORD kDefaultReadAfter = 10;
// Room the caption bar keeps free beside its title.
constexpr int kCaptionTextMargin = 8;

// The status number doubles as the index of the left icon, so the range check is the whole
// mapping. RowStatus relies on this when it reads a status back from a row's icon.
int LeftIconOf(std::int16_t status)
{
    return status >= kItemHidden && status <= kItemLocked ? status : -1;
}

// One icon has to stand for the item, so the checks run by precedence: audio first, then extended
// text, then a description. An item with both audio and extended text shows only its audio icon;
// -1 means it has none of the three.
int RightIconOf(const HeadlineRecord& headline)
{
    if (headline.HasAudio) {
        if (headline.AudioStatus == AudioDownloaded)
            return kItemIconAudio;
        // An audio status that is neither downloaded nor queued ends up with the broken icon.
        return headline.AudioStatus == AudioQueued ? kItemIconAudioQueued : kItemIconAudioBroken;
    }
    if (headline.HasExtended)
        return kItemIconExtended;
    return headline.HasDescription ? kItemIconDetail : -1;
}

RECT MakeRect(int left, int top, int right, int bottom)
{
    return RECT { left, top, right, bottom };
}

}  // namespace

// --- Life cycle ------------------------------------------------------------------------------------

CItemPane::CItemPane(PaneHost& host) : m_host(host) {}

CItemPane::~CItemPane()
{
    // Done here while the members still exist, because WM_DESTROY leads to OnDestroy, which uses
    // the timer, the current row and the bitmaps.
    DestroyWindow();
}

BOOL CItemPane::Create(const RECT& rect, HWND parent, DWORD style)
{
    return CWnd::Create(AfxRegisterWndClass(0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), kItemPaneTitle,
        style, rect, parent, UINT(kItemPaneId));
}

LRESULT CItemPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // A result of -1 from OnCreate makes Windows abandon the creation of the pane, so a child that
    // can't be created fails the whole window.
    case WM_CREATE:
        return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        return DefWindowProc(message, wParam, lParam);
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        OnSetFocus();
        return 0;
    case WM_TIMER:
        OnTimer(UINT(wParam));
        return 0;
    case WM_NOTIFY:
        return ItemPaneOnNotify(UINT(wParam), reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
        // A command the pane does not take goes on to the default handling.
        return ItemPaneOnCommand(LOWORD(wParam)) ? 0 : DefWindowProc(message, wParam, lParam);
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// Builds the children in a fixed order: the settings need the tree and the page view, and the
// button bar needs the loaded bitmaps. Until m_created is set at the end, RecalcLayout and OnSize
// return at once, so size messages that arrive during creation never reach children that are not
// there yet.
LRESULT CItemPane::OnCreate()
{
    const RECT client = GetClientRect();
    const int width = client.right;
    const int height = client.bottom;
    if (!m_caption.Create(WS_CHILD | WS_VISIBLE, MakeRect(0, 0, width, kPaneCaptionHeight), m_hWnd, kItemCaptionId))
        return -1;
    m_caption.SetTitle(kViewLoadingCaption);
    // A provisional portrait rectangle shared by the list and the page view; the RecalcLayout call
    // at the end gives the children their real places.
    const RECT listRect = MakeRect(0, kPaneCaptionHeight, width, height - kPaneButtonBarThickness);
    if (!m_tree.Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, listRect, m_hWnd, kItemTreeId))
        return -1;
    if (!m_htmlView.Create(WC_HTML, kItemHtmlViewTitle, WS_CHILD, listRect, m_hWnd, kItemHtmlViewId))
        return -1;
    // Hidden explicitly: the window layer shows every child of a window that is shown after
    // the child was made, whatever the child's own style.
    m_htmlView.ShowWindow(SW_HIDE);
    // FALSE because no rows or page exist yet that a changed setting could require to be rebuilt.
    LoadItemPaneSettings(FALSE);
    m_htmlView.ShowPage(u"");
    LoadButtonBitmaps();
    if (!CreateButtonBar())
        return -1;
    m_tree.m_listMode = TRUE;
    m_tree.ShowDescription(FALSE);
    m_created = TRUE;
    RecalcLayout();
    return 0;
}

void CItemPane::LoadButtonBitmaps()
{
    const std::u16string folder = InstallFolder + kButtonImageFolder;
    WindowDC dc(m_hWnd);
    m_bmpUp.Reset(LoadSkinBitmap(dc.Get(), u"lf_up.bmp", folder, u""));
    m_bmpDown.Reset(LoadSkinBitmap(dc.Get(), u"lf_down.bmp", folder, u""));
    m_bmpProperties.Reset(LoadSkinBitmap(dc.Get(), u"lf_properties.bmp", folder, u""));
    m_bmpList.Reset(LoadSkinBitmap(dc.Get(), u"lf_list.bmp", folder, u""));
    m_bmpDescription.Reset(LoadSkinBitmap(dc.Get(), u"lf_description.bmp", folder, u""));
    m_bmpWeb.Reset(LoadSkinBitmap(dc.Get(), u"lf_web.bmp", folder, u""));
}

// The bar deletes the bitmaps it holds, while the pane keeps its six for the life of the
// window and swaps button 3's picture: the bar is always given copies.
HBITMAP CItemPane::CopyOfButtonBitmap(const OwnedBitmap& bitmap) const
{
    BITMAP size {};
    // An empty bitmap, for instance after a picture failed to load, gives a null copy, and the
    // button is then added or changed with no picture.
    if (!bitmap || !GetObject(bitmap.Get(), sizeof(size), &size))
        return nullptr;
    WindowDC screen(0);
    MemoryDC source(screen.Get());
    MemoryDC target(screen.Get());
    // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, so a bitmap
    // compatible with it would lose the colours.
    HBITMAP copy = CreateCompatibleBitmap(screen.Get(), size.bmWidth, size.bmHeight);
    // Declared after the two memory DCs, so C++ destroys these selections first, while the DCs
    // they refer to still exist.
    SelectedObject selectSource(source.Get(), bitmap.Get());
    SelectedObject selectTarget(target.Get(), copy);
    BitBlt(target.Get(), 0, 0, size.bmWidth, size.bmHeight, source.Get(), 0, 0, SRCCOPY);
    return copy;
}

BOOL CItemPane::CreateButtonBar()
{
    const RECT client = GetClientRect();
    const RECT barRect = MakeRect(0, client.bottom - kPaneButtonBarThickness, client.right, client.bottom);
    if (!m_buttonBar.Create(WS_CHILD | WS_VISIBLE, barRect, m_hWnd, kItemButtonBarId))
        return FALSE;
    // The order of these calls gives the buttons their positions, which must agree with the
    // kButton constants used by OnButtonClicked, EnableButton and SetButtonBitmap: properties,
    // web, up, detail, down.
    m_buttonBar.AddButton(u"#1", CopyOfButtonBitmap(m_bmpProperties), FALSE);
    m_buttonBar.AddButton(u"#2", CopyOfButtonBitmap(m_bmpWeb), FALSE);
    m_buttonBar.AddButton(u"#3", CopyOfButtonBitmap(m_bmpUp), TRUE);
    m_buttonBar.AddButton(u"#4", CopyOfButtonBitmap(m_bmpDescription), FALSE);
    m_buttonBar.AddButton(u"#5", CopyOfButtonBitmap(m_bmpDown), TRUE);
    m_buttonBar.SetSplitIndex(kButtonUp);
    // The web button works on the open item, so it stays disabled until OpenItem enters detail
    // mode.
    m_buttonBar.EnableButton(kButtonWeb, FALSE);
    // LoadItemPaneSettings ran before the bar's window was made, so a setting that hides the
    // buttons is applied here to the new bar.
    if (!m_showButtons)
        m_buttonBar.ShowBar(FALSE);
    return TRUE;
}

void CItemPane::OnDestroy()
{
    KillTimer(kMarkReadTimer);
    // The pointer refers to a row owned by the tree, so it is dropped before the tree goes.
    m_currentRow = nullptr;
    for (OwnedBitmap* bitmap : { &m_bmpUp, &m_bmpDown, &m_bmpList, &m_bmpDescription, &m_bmpProperties, &m_bmpWeb })
        bitmap->Reset();
    // From here on RecalcLayout and OnSize do nothing again.
    m_created = FALSE;
}

// --- Layout ----------------------------------------------------------------------------------------

void CItemPane::RecalcLayout()
{
    if (!m_created)
        return;
    const RECT client = GetClientRect();
    // A client rectangle starts at 0,0, so its right and bottom are the width and height that
    // OnSize expects.
    OnSize(client.right, client.bottom);
}

void CItemPane::OnSetFocus()
{
    FocusActiveChild();
}

void CItemPane::FocusActiveChild()
{
    // In list mode the focus goes to the list window inside the tree, not to the tree control,
    // since that inner window is the one that handles the keys MoveSelection and ToggleDetail
    // send.
    const HWND child = IsDetailMode() ? m_htmlView.m_hWnd : m_tree.GetListWindow().m_hWnd;
    if (child)
        ::SetFocus(child);
}

// IsChild also accepts windows nested deeper, such as the list inside the tree. The mode changes
// ask this before they hide a child, because afterwards the answer could differ.
bool CItemPane::HoldsFocus() const
{
    const HWND focus = ::GetFocus();
    return focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
}

void CItemPane::OnSize(int width, int height)
{
    if (!m_created)
        return;
    // A square window counts as portrait: 320 by 240 is landscape, 240 by 240 is not.
    m_landscape = height < width;
    // The caption and the list use the bar's current thickness, while the page view below always
    // leaves the full kPaneButtonBarThickness, because OpenItem shows the bar in detail mode even
    // when the setting hides it.
    const int thickness = m_buttonBar.GetThickness();
    if (m_landscape) {
        m_caption.MoveWindow(0, 0, width - thickness, kPaneCaptionHeight);
        m_tree.MoveWindow(0, kPaneCaptionHeight, width - thickness, height - kPaneCaptionHeight);
        m_htmlView.MoveWindow(0, kPaneCaptionHeight, width - kPaneButtonBarThickness, height - kPaneCaptionHeight);
        // In landscape the bar stands along the right edge at full height, beside the caption as
        // well; in portrait it lies along the bottom.
        m_buttonBar.MoveWindow(width - kPaneButtonBarThickness, 0, kPaneButtonBarThickness, height);
    } else {
        m_caption.MoveWindow(0, 0, width, kPaneCaptionHeight);
        m_tree.MoveWindow(0, kPaneCaptionHeight, width, height - kPaneCaptionHeight - thickness);
        m_htmlView.MoveWindow(0, kPaneCaptionHeight, width, height - kPaneCaptionHeight - kPaneButtonBarThickness);
        m_buttonBar.MoveWindow(0, height - kPaneButtonBarThickness, width, kPaneButtonBarThickness);
    }
    m_buttonBar.EnableButton(kButtonWeb, IsDetailMode());
}

// --- Notifications ---------------------------------------------------------------------------------

LRESULT CItemPane::ItemPaneOnNotify(UINT controlId, const NMHDR* header)
{
    if (!header)
        return 0;
    // Each child is told apart by its control id first, since the meaning of a notification code
    // depends on which child sent it.
    switch (controlId) {
    case kItemCaptionId:
        if (header->code == CaptionBarNotifyClicked)
            ShowViewMenu();
        return 0;
    case kItemButtonBarId:
        if (header->code == ButtonBarNotifyClicked)
            OnButtonClicked(int(header->idFrom));
        return 0;
    case kItemTreeId:
        return OnTreeNotify(header->code, reinterpret_cast<const PropertyTreeNotify*>(header)->item);
    case kItemHtmlViewId:
        if (header->code == int(NM_HOTSPOT))
            return OnHotSpot(*reinterpret_cast<const NM_HTMLVIEW*>(header));
        // A hold on the page (a right-click on a desktop) opens the item's menu there.
        if (header->code == int(NM_CONTEXTMENU)) {
            if (CPropertyItem* focused = m_tree.GetFocusedItem())
                ShowItemMenu(focused, TRUE);
            return 0;
        }
        // With images off nothing is fetched or shown; with them on the viewer decides.
        if (header->code == int(NM_INLINE_IMAGE) && !m_showImages)
            return -1;
        return 0;
    default:
        return 0;
    }
}

void CItemPane::OnButtonClicked(int index)
{
    switch (index) {
    case kButtonProperties:
        if (CPropertyItem* focused = m_tree.GetFocusedItem())
            ShowItemMenu(focused, FALSE);
        return;
    case kButtonWeb:
        OpenItemLink();
        return;
    case kButtonUp:
        SelectPrevious();
        return;
    case kButtonDetail:
        ToggleDetail();
        return;
    case kButtonDown:
        SelectNext();
        return;
    default:
        return;
    }
}

LRESULT CItemPane::OnTreeNotify(int code, CPropertyItem* item)
{
    switch (code) {
    // Opening uses the row named in the notification, while the menu and the extra tap below act
    // on the focused row.
    case TreeNotifyOpen:
        if (item)
            OpenItem(item->GetId());
        return 0;
    case TreeNotifyExtraTap:
        OnExtraTap();
        return 0;
    case TreeNotifyContextMenu:
        if (CPropertyItem* focused = m_tree.GetFocusedItem())
            ShowItemMenu(focused, TRUE);
        return 0;
    default:
        return 0;
    }
}

// Plays an item that has audio, whatever its download status, and opens any other item. A row
// whose headline the model can't supply is opened as well.
void CItemPane::OnExtraTap()
{
    CPropertyItem* focused = m_tree.GetFocusedItem();
    if (!focused)
        return;
    const HeadlineRecord* headline = HeadlineOf(focused);
    if (headline && headline->HasAudio)
        PlayItemAudio();
    else
        OpenItem(focused->GetId());
}

// A link tapped in the page always goes to the browser (when it is a web address); the
// viewer is told the tap was handled.
LRESULT CItemPane::OnHotSpot(const NM_HTMLVIEW& notify)
{
    if (notify.szTarget)
        StartItemBrowser(notify.szTarget);
    return -1;
}

// --- Modes -------------------------------------------------------------------------------------------

void CItemPane::OpenItem(DWORD feedItemId)
{
    // Entering detail mode runs in this order: smoothing off, page view swapped in for the list,
    // m_activeChild changed, focus moved, page filled. The focus move comes after m_activeChild
    // because FocusActiveChild chooses its target by the mode.
    SuspendFontSmoothing();
    const bool focused = HoldsFocus();
    m_tree.ShowWindow(SW_HIDE);
    m_htmlView.ShowWindow(SW_SHOW);
    m_activeChild = kItemHtmlViewId;
    // The hidden list must not keep the keyboard: Page Down would move its focus unseen.
    if (focused)
        FocusActiveChild();
    ShowItemDetail(feedItemId);
    // What follows dresses the bar for detail mode, so it is skipped if the window is gone or the
    // pane is back in list mode once the page call returns.
    if (!m_hWnd || !IsDetailMode())
        return;
    m_buttonBar.EnableButton(kButtonWeb, TRUE);
    m_buttonBar.SetButtonBitmap(kButtonDetail, CopyOfButtonBitmap(m_bmpList));
    m_buttonBar.Invalidate(FALSE);
    if (!m_showButtons) {
        m_buttonBar.ShowBar(TRUE);
        // Only in landscape does the caption's width depend on the bar's thickness; in portrait
        // the caption spans the window, and the page view has already left room for the bar.
        if (m_landscape)
            RecalcLayout();
    }
}

void CItemPane::LeaveDetailMode()
{
    // Stopping the timer keeps an item unread when the reader leaves it before its reading time
    // has passed.
    KillTimer(kMarkReadTimer);
    RestoreFontSmoothing();
    const bool focused = HoldsFocus();
    m_tree.ShowWindow(SW_SHOW);
    m_htmlView.ShowWindow(SW_HIDE);
    m_activeChild = kItemTreeId;
    if (focused)
        FocusActiveChild();
    m_buttonBar.EnableButton(kButtonWeb, FALSE);
    m_buttonBar.SetButtonBitmap(kButtonDetail, CopyOfButtonBitmap(m_bmpDescription));
    m_buttonBar.Invalidate(FALSE);
    if (!m_showButtons) {
        m_buttonBar.ShowBar(FALSE);
        if (m_landscape)
            RecalcLayout();
    }
}

void CItemPane::ToggleDetail()
{
    if (IsDetailMode()) {
        LeaveDetailMode();
        return;
    }
    // The list answers Enter with TreeNotifyOpen for its focused row.
    ::SendMessage(m_tree.GetListWindow().m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
}

// Turns smoothing off only if it is on, and notes that in FontSmoothingSuspended. Opening a second
// item while it is suspended finds smoothing off and leaves the note in place, so
// RestoreFontSmoothing still brings it back later.
void CItemPane::SuspendFontSmoothing()
{
    if (!IsVgaSetting || !GetFontSmoothing())
        return;
    SetFontSmoothing(FALSE);
    FontSmoothingSuspended = TRUE;
}

void CItemPane::RestoreFontSmoothing()
{
    // Without the note, leaving detail mode would switch smoothing on for a user who had it off to
    // begin with.
    if (!IsVgaSetting || !FontSmoothingSuspended)
        return;
    SetFontSmoothing(TRUE);
    FontSmoothingSuspended = FALSE;
}

void CItemPane::ShowFeedList()
{
    if (IsDetailMode())
        LeaveDetailMode();
    m_host.ShowFeedListPane();
}

void CItemPane::ShowHelp()
{
    ShowHelpDialog(std::u16string(IsDetailMode() ? kDetailHelpPage : kListHelpPage));
}

// --- D-pad moves -------------------------------------------------------------------------------------

void CItemPane::SelectPrevious()
{
    MoveSelection(VK_UP);
}

void CItemPane::SelectNext()
{
    MoveSelection(VK_DOWN);
}

// Gives null when there is no row, no model or no such headline, so callers must check the result.
HeadlineRecord* CItemPane::HeadlineOf(const CPropertyItem* row, bool loadText) const
{
    if (!row || !g_pHeadlineModel)
        return nullptr;
    return g_pHeadlineModel->GetHeadline(row->GetId(), loadText);
}

std::int16_t CItemPane::RowStatus(const CPropertyItem& row) const
{
    const HeadlineRecord* headline = HeadlineOf(&row);
    // When the headline can't be found, the row's left icon stands in, because it holds the same
    // number as the status.
    return headline ? headline->Status : std::int16_t(row.m_iconIndex);
}

// Moves by sending the key to the list and comparing the focused row before and after, so the list
// itself decides what the next row is. With skipping on, Down from row 4 past read rows 5 and 6 to
// unread row 7 sends three keys and stops at 7. Each pass either moves the focus or returns, so
// the loop ends at the last row at the latest.
void CItemPane::MoveSelection(UINT key)
{
    const HWND list = m_tree.GetListWindow().m_hWnd;
    for (;;) {
        CPropertyItem* before = m_tree.GetFocusedItem();
        ::SendMessage(list, WM_KEYDOWN, key, 0);
        CPropertyItem* after = m_tree.GetFocusedItem();
        // The focus did not move, so the end of the list is reached: detail mode closes, and list
        // mode stays where it is, even on a read row.
        if (after == before || !after) {
            if (IsDetailMode()) {
                m_buttonBar.CancelPress();
                LeaveDetailMode();
            }
            return;
        }
        const bool stop = !m_dpadSkipRead || RowStatus(*after) != kItemRead;
        if (stop) {
            // In detail mode the page follows the focus, and ShowItemDetail starts the reading
            // time afresh for the new item.
            if (IsDetailMode())
                ShowItemDetail(after->GetId());
            return;
        }
    }
}

// --- Listing -------------------------------------------------------------------------------------------

void CItemPane::LoadFeedItems(DWORD feedId)
{
    LoadItems(ListKind::Feed, feedId);
}

void CItemPane::LoadViewItems(DWORD viewId)
{
    // An id of 0 asks for the model's first view; if there is none it stays 0 and LoadItems
    // decides whether it is known.
    if (viewId == 0 && g_pHeadlineModel && !g_pHeadlineModel->Views().empty())
        viewId = g_pHeadlineModel->Views().front()->ViewID;
    LoadItems(ListKind::View, viewId);
}

void CItemPane::ReloadItems()
{
    // LoadItems keeps at most one of the two ids non-zero. When both are 0 the view branch is
    // taken and falls back to the first view.
    if (m_currentViewId != 0 || m_currentFeedId == 0)
        LoadViewItems(m_currentViewId);
    else
        LoadFeedItems(m_currentFeedId);
}

// Replaces the whole list. Detail mode, the timer and m_currentRow are dealt with first, because
// DeleteAllItems removes the row that m_currentRow points to.
void CItemPane::LoadItems(ListKind kind, DWORD id)
{
    if (IsDetailMode())
        LeaveDetailMode();
    KillTimer(kMarkReadTimer);
    m_currentRow = nullptr;
    m_readAfter = kDefaultReadAfter;
    // A feed has no skip setting of its own in FillRows, so skipping read items stays on for
    // feeds; a view may turn it off.
    m_dpadSkipRead = TRUE;
    m_currentFeedId = kind == ListKind::Feed ? id : 0;
    m_currentViewId = kind == ListKind::View ? id : 0;
    // Stored together with the members because LoadItemPaneSettings takes both ids back from the
    // settings before it may call ReloadItems.
    theSettings.SetInt(Setting::ItemViewCurrentViewID, int(m_currentViewId));
    theSettings.SetInt(Setting::ItemViewCurrentFeedID, int(m_currentFeedId));
    m_unreadCount = 0;
    m_totalCount = 0;
    // FillRows and ReadCounts use the model, and ReadCounts the found feed or view, without
    // checking again, so they may run only after this test.
    const bool known = g_pHeadlineModel
        && (kind == ListKind::Feed ? g_pHeadlineModel->FindFeed(id) != nullptr : g_pHeadlineModel->FindView(id) != nullptr);
    if (!known) {
        m_tree.DeleteAllItems();
        SetCaptionText(kNoViewCaption);
        return;
    }
    SetCaptionText(kViewLoadingCaption);
    // Paints the loading caption now, since the filling below keeps this thread from handling
    // paint messages until it is done.
    m_caption.UpdateWindow();
    m_tree.DeleteAllItems();
    FillRows(kind, id);
    ReadCounts(kind, id);
    if (CPropertyItem* first = m_tree.GetFirstRow())
        m_tree.FocusRow(first, CPropertyTree::KeepOthers::No);
    Invalidate(FALSE);
}

void CItemPane::FillRows(ListKind kind, DWORD id)
{
    CFeedDatabase& database = g_pHeadlineModel->Database();
    ModelTransaction transaction;
    WaitCursor wait;
    // Holds back painting while the rows are added; it has to be cleared before RefreshWindows
    // shows the finished list.
    m_tree.GetListWindow().m_suspendPaint = 1;
    if (kind == ListKind::Feed) {
        if (auto feed = database.GetFeed(id))
            m_readAfter = feed->ReadAfter;
        g_pHeadlineModel->LoadFeedHeadlines(id);
    } else {
        if (auto view = database.GetView(id)) {
            m_readAfter = view->ReadAfter;
            m_dpadSkipRead = view->DPadSkipRead ? TRUE : FALSE;
        }
        g_pHeadlineModel->LoadViewHeadlines(id, false);
    }
    for (const auto& headline : g_pHeadlineModel->Headlines())
        AppendHeadlineRow(*headline);
    m_tree.GetListWindow().m_suspendPaint = 0;
    m_tree.RefreshWindows();
}

void CItemPane::AppendHeadlineRow(const HeadlineRecord& headline)
{
    auto row = std::make_unique<CPropertyItem>();
    row->SetLabel(headline.Title);
    // With dates on, the second line shows the date and the enclosure size; with dates off, the
    // title may wrap into that line instead.
    if (m_showDates)
        row->SetDescription(ItemDateText(headline.ItemDate, m_dateFormat) + EnclosureSizeText(headline));
    else
        row->m_wrapLabel = 1;
    row->m_iconIndex = LeftIconOf(headline.Status);
    row->m_rightIconIndex = RightIconOf(headline);
    // The tree numbers its items; the pane's rows carry the item's identifier instead.
    if (CPropertyItem* inserted = m_tree.InsertItem(std::move(row)))
        inserted->SetId(headline.FeedItemID);
}

void CItemPane::ReadCounts(ListKind kind, DWORD id)
{
    CFeedDatabase& database = g_pHeadlineModel->Database();
    if (kind == ListKind::Feed) {
        // The second argument selects what is counted: 1 for unread items, 0 for all of them.
        m_unreadCount = database.CountFeedItems(id, 1);
        m_totalCount = database.CountFeedItems(id, 0);
        m_captionBase = kFeedCaptionPrefix + g_pHeadlineModel->FindFeed(id)->Title;
    } else if (id != kAudioViewId) {
        m_unreadCount = database.CountViewItems(id, 1);
        m_totalCount = database.CountViewItems(id, 0);
        m_captionBase = g_pHeadlineModel->FindView(id)->Label;
    } else {
        // The audio view has no unread and total counts, so it sets its caption directly and
        // leaves both members at the 0 that LoadItems gave them.
        SetCaptionText(AudioDataCaption());
        return;
    }
    ShowCounts();
}

// The Audio Data view counts megabytes: queued for download, on the device, and the limit.
std::u16string CItemPane::AudioDataCaption() const
{
    CFeedDatabase& database = g_pHeadlineModel->Database();
    double queuedMB = 0;
    double deviceMB = 0;
    {
        // The lock is held until the loop is over, so that it covers both the loading of the audio
        // cache and the walk through it.
        auto hold = database.LockOperations();
        // Every enclosure of the database counts, not only those of the items listed.
        database.LoadAudio(3, false);
        for (const auto& audio : database.AudioCache()) {
            // File sizes come in kilobytes and are added for each enclosure whatever its status,
            // while queued sizes are in bytes. A 512 KB file adds 0.5 to the device sum, and a
            // queued enclosure of 1572864 bytes adds 1.5 to the queued sum.
            deviceMB += FileSizeKB(AudioFilePath(audio->Link, audio->FeedTitle, audio->FeedItemID)) / 1024.0;
            if (audio->Status == AudioQueued)
                queuedMB += double(audio->Size) / 1048576.0;
        }
    }
    return u"Audio Data [" + DoubleToText(queuedMB, 2) + u"|" + DoubleToText(deviceMB, 2) + u"|"
        + IntegerToText(theSettings.GetInt(Setting::AudioMaxTotalSize)) + u"]";
}

void CItemPane::ShowCounts()
{
    if (!ShowUnreadCounts()) {
        SetCaptionText(m_captionBase);
        return;
    }
    // With 3 unread items out of 25 the text added to the name is " [3|25]".
    const std::u16string counts = u" [" + IntegerToText(m_unreadCount) + u"|" + IntegerToText(m_totalCount) + u"]";
    SetCaptionText(FittedCaptionBase(counts) + counts);
}

// The counts are what a reader looks for in the caption: when the whole line does not fit,
// the name gives way ("...") rather than the counts.
std::u16string CItemPane::FittedCaptionBase(const std::u16string& counts) const
{
    if (!m_caption.m_hWnd)
        return m_captionBase;
    const RECT client = m_caption.GetClientRect();
    const RECT button = m_caption.ButtonRect();
    // The text may run up to the caption's button, or to the right edge when the button's
    // rectangle is empty, less the margin: a button starting at 200 leaves 192.
    const int available = (IsRectEmpty(&button) ? client.right : button.left) - kCaptionTextMargin;
    WindowDC screen(0);
    HDC dc = screen.Get();
    SelectedObject selectFont(dc, GetBoldFont());
    auto width = [dc](const std::u16string& text) {
        SIZE size {};
        GetTextExtentPoint32(dc, text, &size);
        return int(size.cx);
    };
    std::u16string base = m_captionBase;
    if (width(base + counts) > available) {
        // Takes one character off the end at a time and measures the whole line again, dots
        // included. If even the dots and counts are too wide, the name shrinks to nothing and only
        // "..." remains before the counts.
        while (!base.empty() && width(base + u"..." + counts) > available)
            base.pop_back();
        base += u"...";
    }
    return base;
}

void CItemPane::SetCaptionText(const std::u16string& text)
{
    m_caption.SetTitle(text);
    m_caption.Invalidate(FALSE);
}

// --- Settings --------------------------------------------------------------------------------------------

void CItemPane::LoadItemPaneSettings(BOOL reload)
{
    m_currentFeedId = DWORD(theSettings.GetInt(Setting::ItemViewCurrentFeedID));
    m_currentViewId = DWORD(theSettings.GetInt(Setting::ItemViewCurrentViewID));
    m_htmlView.m_backColor = COLORREF(theSettings.GetInt(Setting::HtmlViewBgColor));
    m_htmlView.m_textColor = COLORREF(theSettings.GetInt(Setting::HtmlViewTxColor));
    m_htmlView.m_linkColor = COLORREF(theSettings.GetInt(Setting::HtmlViewLkColor));
    m_htmlView.SetFontSize(theSettings.GetInt(Setting::HtmlViewIFontSize));
    // The old values of this and the date setting are kept so that the end of the method can tell
    // whether a rebuild is needed.
    const BOOL previousShowImages = m_showImages;
    m_showImages = theSettings.GetInt(Setting::HtmlViewShowImages) != 0;
    m_showExtended = theSettings.GetInt(Setting::HtmlViewShowExtended) != 0;
    const BOOL previousShowDates = m_showDates;
    m_showDates = theSettings.GetInt(Setting::GeneralShowIVDates) != 0;
    m_dateFormat = short(theSettings.GetInt(Setting::GeneralDateFormat));
    m_showButtons = theSettings.GetInt(Setting::GeneralShowIVButtons) != 0;
    m_tree.SetLinesPerRow(kRowLines);
    if (m_showButtons)
        m_buttonBar.ShowBar(TRUE);
    else if (!IsDetailMode())
        m_buttonBar.ShowBar(FALSE);
    RecalcLayout();
    // The date line is built into each row when it is added, so a change needs a full reload. That
    // also leaves detail mode and clears m_currentRow, which makes the image check below fail.
    if (reload && previousShowDates != m_showDates)
        ReloadItems();
    // The open page asked for its images under the old setting: it is laid out again.
    if (reload && previousShowImages != m_showImages && IsDetailMode() && m_currentRow)
        ShowItemPage(m_currentRow->GetId());
}

// --- The item page -------------------------------------------------------------------------------------------

void CItemPane::ShowItemDetail(DWORD feedItemId)
{
    KillTimer(kMarkReadTimer);
    // The row to be marked read is the focused one, not one looked up from feedItemId, so callers
    // pass the id of the row that has the focus.
    m_currentRow = m_tree.GetFocusedItem();
    // A reading time of 0 means that opening an item does not mark it read; 10 gives a timer of
    // 10000 milliseconds.
    if (m_currentRow && m_readAfter > 0)
        SetTimer(kMarkReadTimer, UINT(m_readAfter) * kMillisecondsPerSecond);
    ShowItemPage(feedItemId);
}

void CItemPane::ShowItemPage(DWORD feedItemId)
{
    // The texts are read from the store only as far as the viewer reads a page.
    HeadlineRecord* headline
        = g_pHeadlineModel ? g_pHeadlineModel->GetHeadline(feedItemId, true, kHtmlPageSourceLimit) : nullptr;
    // Without a headline the view keeps the page it had.
    if (!headline)
        return;
    // Set before the page is shown, because showing it can make the viewer start fetching images.
    UpdateImageConnection();
    // The long text replaces the normal page only when the setting is on and there is such text.
    // LongTextCut is passed on so that the viewer knows whether the source really ends there.
    if (m_showExtended && !headline->LongText.empty()) {
        WaitCursor wait;
        m_htmlView.ShowText(headline->LongText, FALSE, headline->LongTextCut ? HtmlSourceEnd::CutShort : HtmlSourceEnd::Whole);
        return;
    }
    const ItemPageSource page = ItemPageBody(*headline, m_dateFormat);
    m_htmlView.ShowPage(page.body, page.end);
}

// Images the viewer fetches for the page go out as every other download does: with the same
// user agent, through the proxy of the network settings when it is on.
void CItemPane::UpdateImageConnection()
{
    const bool useProxy = theSettings.GetInt(Setting::SettingsUseProxy) != 0;
    // With the proxy switched off an empty string is passed, whatever address and port are stored.
    const std::u16string proxy = useProxy
        ? JoinProxy(theSettings.GetString(Setting::SettingsProxyAddress), theSettings.GetString(Setting::SettingsProxyPort))
        : std::u16string();
    SetHtmlImageConnection(m_htmlView.m_hWnd, std::u16string(kDownloadUserAgent), proxy);
}

// --- Status changes ---------------------------------------------------------------------------------------------

void CItemPane::OnTimer(UINT timerId)
{
    if (timerId != kMarkReadTimer)
        return;
    // A window timer repeats until it is killed, and the item is to be marked once only.
    KillTimer(kMarkReadTimer);
    // OwnsItem comes before the row is read, since the tree may have deleted it since the timer
    // started. A locked item keeps its status.
    if (m_currentRow && m_tree.OwnsItem(m_currentRow) && m_currentRow->m_iconIndex != kItemLocked)
        SetRowStatus(m_currentRow, kItemRead);
}

void CItemPane::SetRowStatus(CPropertyItem* row, std::int16_t status)
{
    if (!row)
        return;
    SetItemStatus(row->GetId(), status);
    // A status outside this range is still stored, but the row keeps its present icon.
    if (status >= kItemUnread && status <= kItemLocked)
        row->m_iconIndex = status;
    m_tree.GetListWindow().Invalidate(FALSE);
}

void CItemPane::SetItemStatus(DWORD feedItemId, std::int16_t status)
{
    std::optional<WaitCursor> wait;
    // The wait cursor appears only in list mode and, held by the optional, lasts until the method
    // returns.
    if (!IsDetailMode())
        wait.emplace();
    HeadlineRecord* headline = g_pHeadlineModel ? g_pHeadlineModel->GetHeadline(feedItemId, false) : nullptr;
    if (!headline)
        return;
    // Read before the record is overwritten, since the count and the feed list refresh below
    // depend on the old status.
    const std::int16_t oldStatus = headline->Status;
    headline->Status = status;
    g_pHeadlineModel->Database().SetItemStatus(feedItemId, status);
    // The audio view's caption shows megabytes, so there are no counts to adjust.
    if (m_currentViewId == kAudioViewId)
        return;
    if (status == kItemUnread)
        ++m_unreadCount;
    else if (oldStatus == kItemUnread)
        --m_unreadCount;
    if (ShowUnreadCounts())
        ShowCounts();
    // The feed's row is redrawn when the item becomes unread or stops being so, or when it is
    // marked read while the pane holds no total. A change from read to locked, for example, leaves
    // it alone.
    if (status == kItemUnread || oldStatus == kItemUnread || (status == kItemRead && m_totalCount == 0))
        m_host.RefreshFeedListRow(headline->Feed.FeedID);
}
