// The feed-list pane's notifications, popup menus, commands and the OPML export.

#include "app/AppGlobals.h"
#include "engine/model/ModelTransaction.h"
#include "app/ProgramDialogs.h"
#include "app/panes/FeedListPane.h"
#include "app/panes/ItemPane.h"
#include "controls/FileChooserDlg.h"
#include "controls/ScreenMetrics.h"
#include "engine/model/HeadlineModel.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Strings.h"
#include "platform/ui/Menus.h"

namespace {

constexpr char16_t kConfirmDeleteCaption[] = u"Confirm Delete";
constexpr char16_t kDeleteViewQuestion[] = u"Are you sure you want to delete the current View?";
constexpr char16_t kDeleteFeedQuestion[] = u"Are you sure you want to delete the selected Feed?";
constexpr char16_t kPurgeFeedQuestion[] = u"Are you sure you want to purge Item data associated with the selected Feed?";
constexpr char16_t kExportTitle[] = u"Export as OPML Subscription";
constexpr char16_t kExportFilter[] = u"*.opml";
constexpr char16_t kExportExtension[] = u".opml";
constexpr char16_t kExportErrorText[] = u"Could not Save Subscription File";
constexpr char16_t kExportErrorCaption[] = u"Export Error";
constexpr char16_t kExportDoneText[] = u"Subscription has been saved to: ";
constexpr char16_t kExportDoneCaption[] = u"Export";

// Callers pass string literals, so the text is still there when the owner-drawn entry is measured
// and painted.
void AppendEntry(HMENU menu, UINT id, const char16_t* text)
{
    AppendMenu(menu, MF_STRING | MF_OWNERDRAW, id, text);
}

void AppendSeparator(HMENU menu)
{
    AppendMenu(menu, MF_SEPARATOR, 0);
}

// The export is this platform's text: UTF-8, declared, so every title survives.
constexpr char16_t kOpmlHead[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 u"<opml version=\"1.1\">\n"
                                 u"  <head>\n"
                                 u"    <title>Lumenfeed - Subscription List</title>\n"
                                 u"  </head>\n"
                                 u"  <body>\n";
constexpr char16_t kOpmlTail[] = u"  </body>\n"
                                 u"</opml>\n";

} // namespace

// --- Notifications ---------------------------------------------------------------------------------

LRESULT CFeedListPane::OnNotify(WPARAM wParam, LPARAM lParam)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header)
        return 0;
    // A handler may lead to this pane being destroyed. The flag is held in a local from before the
    // call, so it can be tested afterwards without touching the object; only a living pane goes on
    // to DefWindowProc.
    const auto alive = AliveFlag();
    // wParam names the child window. idFrom in the header carries the child's own value instead: a
    // feed id when the list opens a row, a button index from the bar.
    switch (UINT(wParam)) {
    case kFeedListCaptionId:
        if (header->code == CaptionBarNotifyClicked)
            ShowViewsMenu();
        break;
    case kFeedListTreeId:
        OnTreeNotify(*reinterpret_cast<const PropertyTreeNotify*>(lParam));
        break;
    case kFeedListButtonBarId:
        if (header->code == ButtonBarNotifyClicked)
            OnButtonClicked(int(header->idFrom));
        break;
    default:
        break;
    }
    return *alive ? DefWindowProc(WM_NOTIFY, wParam, lParam) : 0;
}

void CFeedListPane::OnTreeNotify(const PropertyTreeNotify& notify)
{
    if (notify.hdr.code == TreeNotifyOpen) {
        m_host.ShowFeedItems(DWORD(notify.hdr.idFrom));
    } else if (notify.hdr.code == TreeNotifyContextMenu) {
        // The two halves are signed 16-bit screen coordinates. On a monitor left of the main one x
        // can be 0xFFF6, which must become -10, not 65526.
        const DWORD position = GetMessagePos();
        ShowFeedMenu(POINT { int(std::int16_t(LOWORD(position))), int(std::int16_t(HIWORD(position))) },
            TPM_LEFTALIGN | TPM_TOPALIGN, MarkEntries::Yes);
    }
}

void CFeedListPane::OnButtonClicked(int index)
{
    switch (index) {
    case 0: {
        const RECT client = GetClientRect();
        // In portrait the menu's bottom left corner sits on the top edge of the bar. In landscape
        // the bar is at the right, so the menu's top right corner meets the bar's left edge
        // instead.
        POINT point { 0, client.bottom - kPaneButtonBarThickness };
        UINT alignment = TPM_LEFTALIGN | TPM_BOTTOMALIGN;
        if (m_landscape) {
            point = POINT { client.right - kPaneButtonBarThickness, 0 };
            alignment = TPM_RIGHTALIGN | TPM_TOPALIGN;
        }
        ClientToScreen(m_hWnd, &point);
        ShowFeedMenu(point, alignment, MarkEntries::No);
        break;
    }
    case 1:
        m_host.RunFeedWizard();
        break;
    case 2:
        SendKeyToTree(VK_UP);
        break;
    case 3:
        SendKeyToTree(VK_RETURN);
        break;
    case 4:
        SendKeyToTree(VK_DOWN);
        break;
    default:
        break;
    }
}

// --- Menus -----------------------------------------------------------------------------------------

UINT CFeedListPane::TrackMenu(OwnedMenu menu, POINT screenPoint, UINT alignment)
{
    // Takes over the menu and returns the chosen command id, or 0 when the menu is dismissed;
    // TPM_RETURNCMD keeps Windows from sending a WM_COMMAND as well. Menu and key guard are both
    // gone by the time the caller runs the command, so a dialog it opens starts without them.
    SetMenuFont(menu.get(), GetNormalFont());
    DPadKeysReleased released(m_host);
    return TrackPopupMenu(menu.get(), alignment | TPM_RETURNCMD, screenPoint.x, screenPoint.y, 0, m_hWnd, nullptr);
}

void CFeedListPane::ShowFeedMenu(POINT screenPoint, UINT alignment, MarkEntries markEntries)
{
    const CPropertyItem* row = m_tree.GetFocusedItem();
    if (!row)
        return;
    // The row's icon stands in for the feed status here, which holds because AppendFeedRow and
    // SetFeedRowState set it from the status. A disabled feed gets neither the update nor the mark
    // entries.
    const bool enabled = row->m_iconIndex != kFeedIconDisabled;
    OwnedMenu menu(CreatePopupMenu());
    if (enabled) {
        AppendEntry(menu.get(), ID_FEED_UPDATE, u"Update Feed");
        AppendSeparator(menu.get());
        if (markEntries == MarkEntries::Yes) {
            AppendEntry(menu.get(), ID_FEED_MARK_READ, u"Mark as Read");
            AppendEntry(menu.get(), ID_FEED_MARK_UNREAD, u"Mark as Unread");
            AppendSeparator(menu.get());
        }
    }
    if (enabled)
        AppendEntry(menu.get(), ID_FEED_DISABLE, u"Disable Feed");
    else
        AppendEntry(menu.get(), ID_FEED_ENABLE, u"Enable Feed");
    AppendEntry(menu.get(), ID_FEED_DELETE_FEED, u"Delete Feed");
    AppendEntry(menu.get(), ID_FEED_PURGE, u"Purge Feed Data");
    AppendSeparator(menu.get());
    AppendEntry(menu.get(), ID_FEED_PROPERTIES, u"Properties");
    if (const UINT chosen = TrackMenu(std::move(menu), screenPoint, alignment))
        OnCommand(chosen);
}

void CFeedListPane::ShowViewsMenu()
{
    OwnedMenu menu(CreatePopupMenu());
    AppendEntry(menu.get(), ID_FEED_ADD_VIEW, u"Add New View...");
    AppendEntry(menu.get(), ID_FEED_EXPORT_OPML, u"Export as OPML...");
    AppendEntry(menu.get(), ID_FEED_SHOW_ALL, u"Show All Feeds");
    AppendSeparator(menu.get());
    if (m_currentViewId != 0) {
        // Built-in views have ids up to kLastBuiltInViewId; they can be deleted from this menu but
        // not edited or updated.
        if (m_currentViewId > kLastBuiltInViewId) {
            AppendEntry(menu.get(), ID_FEED_VIEW_PROPERTIES, u"View Properties");
            AppendEntry(menu.get(), ID_FEED_UPDATE_VIEW, u"Update View Feeds");
            // The rebuild entry is for views with keywords. The view is read from the database,
            // and a read that yields nothing just leaves the entry out.
            const auto view = g_pHeadlineModel ? g_pHeadlineModel->Database().GetView(m_currentViewId) : nullptr;
            if (view && !view->Keywords.empty())
                AppendEntry(menu.get(), ID_FEED_REBUILD_VIEW, u"Rebuild Dynamic View");
        }
        AppendEntry(menu.get(), ID_FEED_DELETE_VIEW, u"Delete View");
        AppendSeparator(menu.get());
    }
    AppendUserViewEntries(menu.get(), ID_FEED_VIEW_FIRST, ID_FEED_VIEW_LAST, MF_OWNERDRAW);
    AppendSeparator(menu.get());
    AppendEntry(menu.get(), ID_FEED_MENU_CANCEL, u"Cancel");
    const RECT client = GetClientRect();
    POINT point { client.right - (m_landscape ? kPaneButtonBarThickness : 0), kPaneCaptionHeight };
    ClientToScreen(m_hWnd, &point);
    if (const UINT chosen = TrackMenu(std::move(menu), point, TPM_RIGHTALIGN | TPM_TOPALIGN))
        OnCommand(chosen);
}

// --- Commands --------------------------------------------------------------------------------------

BOOL CFeedListPane::OnCommand(UINT id)
{
    // Runs commands both from the menus and from WM_COMMAND. TRUE means the id is one of the
    // pane's, even when the handler had nothing to do; FALSE sends WM_COMMAND on to DefWindowProc.
    // A view entry is its offset from 5100: id 5102 lists the view at position 2.
    if (id >= ID_FEED_VIEW_FIRST && id <= ID_FEED_VIEW_LAST) {
        FillFeedList(int(id - ID_FEED_VIEW_FIRST));
        return TRUE;
    }
    switch (id) {
    case ID_FEED_VIEW_PROPERTIES:
        EditListedView();
        return TRUE;
    case ID_FEED_ADD_VIEW:
        AddNewView();
        return TRUE;
    case ID_FEED_SHOW_ALL:
        FillFeedList(-1);
        return TRUE;
    case ID_FEED_PROPERTIES:
        ShowFeedProperties();
        return TRUE;
    case ID_FEED_DELETE_VIEW:
        DeleteListedView();
        return TRUE;
    case ID_FEED_DELETE_FEED:
        DeleteFocusedFeed();
        return TRUE;
    case ID_FEED_DISABLE:
    case ID_FEED_ENABLE:
        if (CPropertyItem* row = m_tree.GetFocusedItem()) {
            // In the list of a view, a feed disabled here keeps its row, with the disabled icon,
            // until the next fill leaves it out.
            SetFeedRowState(row, id == ID_FEED_DISABLE ? kFeedDisabled : kFeedEnabled);
            m_tree.RefreshWindows();
        }
        return TRUE;
    case ID_FEED_PURGE:
        PurgeFocusedFeed();
        return TRUE;
    case ID_FEED_UPDATE:
        UpdateFocusedFeed();
        return TRUE;
    case ID_FEED_REBUILD_VIEW:
        RebuildListedView();
        return TRUE;
    case ID_FEED_EXPORT_OPML:
        ExportAsOpml();
        return TRUE;
    case ID_FEED_UPDATE_VIEW:
        if (m_currentViewId != 0)
            m_host.StartViewDownload(m_currentViewId);
        return TRUE;
    case ID_FEED_MARK_READ:
        // These are item statuses, 2 for read and 1 for unread, not the feed statuses kFeedRead
        // (3) and kFeedUnread (4).
        MarkFocusedFeed(2);
        return TRUE;
    case ID_FEED_MARK_UNREAD:
        MarkFocusedFeed(1);
        return TRUE;
    case ID_FEED_MENU_CANCEL:
        return TRUE;
    default:
        return FALSE;
    }
}

void CFeedListPane::ReloadItemPaneForListedView()
{
    const DWORD itemView = DWORD(theSettings.GetInt(Setting::ItemViewCurrentViewID));
    // The item pane has its own view id in the settings, so it is reloaded just when it shows the
    // view that changed here. 0 on both sides does not count as a match.
    if (itemView != 0 && itemView == m_currentViewId)
        m_host.ReloadItemPane();
}

void CFeedListPane::EditListedView()
{
    DWORD viewId = m_currentViewId;
    if (RunViewPropertiesDialog(m_hWnd, &viewId) != kDialogAccepted)
        return;
    RefillFeedList();
    ReloadItemPaneForListedView();
}

void CFeedListPane::AddNewView()
{
    // The id goes into the dialog as 0 and is taken afterwards as that of the new view.
    DWORD viewId = 0;
    if (RunViewPropertiesDialog(m_hWnd, &viewId) != kDialogAccepted || !g_pHeadlineModel)
        return;
    // The views are loaded again first: RefillFeedList searches them for the new id and would fall
    // back to all feeds if it were missing.
    g_pHeadlineModel->LoadViews();
    m_currentViewId = viewId;
    RefillFeedList();
}

void CFeedListPane::ShowFeedProperties()
{
    if (const CPropertyItem* row = m_tree.GetFocusedItem())
        (void)RunFeedPropertiesDialog(m_hWnd, FeedIdOfRow(row));
}

void CFeedListPane::DeleteListedView()
{
    if (m_currentViewId == 0 || !g_pHeadlineModel)
        return;
    if (MessageBox(m_hWnd, kDeleteViewQuestion, kConfirmDeleteCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    g_pHeadlineModel->DeleteView(m_currentViewId);
    // Besides relisting, this sets m_currentViewId and the saved setting to 0, so neither keeps
    // the deleted view's id.
    FillFeedList(-1);
    m_host.ReloadItemPane();
}

void CFeedListPane::DeleteFocusedFeed()
{
    CPropertyItem* row = m_tree.GetFocusedItem();
    if (!row || !g_pHeadlineModel)
        return;
    if (MessageBox(m_hWnd, kDeleteFeedQuestion, kConfirmDeleteCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    g_pHeadlineModel->DeleteFeed(FeedIdOfRow(row));
    // The neighbour is picked before DeleteItem, while row can still be followed. Of rows A, B and
    // C, deleting B moves the focus to C, and deleting C wraps to A.
    CPropertyItem* next = row->GetNextSibling();
    if (!next)
        next = m_tree.GetRootItem()->GetFirstChild();
    m_tree.DeleteItem(row);
    // When the deleted row was the sole one, the wrap above yields that same row, and there is
    // nothing left to select.
    if (next && next != row && m_tree.OwnsItem(next)) {
        next->Select(TRUE);
        m_tree.SetFocusedItem(next);
    }
    m_tree.RefreshWindows();
    m_host.ReloadItemPane();
}

void CFeedListPane::PurgeFocusedFeed()
{
    CPropertyItem* row = m_tree.GetFocusedItem();
    if (!row || !g_pHeadlineModel)
        return;
    if (MessageBox(m_hWnd, kPurgeFeedQuestion, kConfirmDeleteCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    g_pHeadlineModel->Database().PurgeFeedItems(FeedIdOfRow(row));
    // With its items purged the feed goes back to kFeedEnabled, neither read nor unread, until
    // UpdateFeedRowCounts moves it on.
    SetFeedRowState(row, kFeedEnabled);
    m_tree.RefreshWindows();
    m_host.ReloadItemPane();
}

void CFeedListPane::UpdateFocusedFeed()
{
    CPropertyItem* row = m_tree.GetFocusedItem();
    if (!row)
        return;
    const DWORD feedId = FeedIdOfRow(row);
    SetFeedRowState(row, kFeedEnabled);
    m_host.StartDownloadAll(feedId);
}

void CFeedListPane::RebuildListedView()
{
    if (m_currentViewId == 0 || !g_pHeadlineModel)
        return;
    {
        WaitCursor wait;
        g_pHeadlineModel->Database().RebuildKeywordView(m_currentViewId, true, true, true);
    }
    RefillFeedList();
    ReloadItemPaneForListedView();
}

void CFeedListPane::MarkFocusedFeed(std::int16_t itemStatus)
{
    CPropertyItem* row = m_tree.GetFocusedItem();
    if (!row || !g_pHeadlineModel)
        return;
    const DWORD feedId = FeedIdOfRow(row);
    {
        WaitCursor wait;
        g_pHeadlineModel->Database().SetFeedItemsStatus(feedId, itemStatus);
    }
    FeedSummaryRecord* feed = g_pHeadlineModel->FindFeed(feedId);
    if (feed && ShowUnreadCounts() && m_showDates) {
        // Marking covers the feed's whole item set, so the count needs no query: of 20 items,
        // status 2 leaves 0 unread and status 1 leaves 20. It is set before SecondLine, which
        // prints it.
        feed->UnreadCount = itemStatus == 2 ? 0 : feed->ItemCount;
        row->SetDescription(SecondLine(*feed));
    }
    SetFeedRowState(row, itemStatus == 2 ? kFeedRead : kFeedUnread);
    m_tree.RefreshWindows();
}

// --- OPML export -----------------------------------------------------------------------------------

void CFeedListPane::ExportAsOpml()
{
    CFileChooserDlg chooser(m_hWnd);
    chooser.m_saveMode = 1;
    chooser.m_title = kExportTitle;
    chooser.m_path.clear();
    chooser.m_filter = kExportFilter;
    // The chooser runs with the D-pad keys released, as the popup menus do in TrackMenu.
    const int result = WithDPadKeysReleased(m_host, [&] { return chooser.DoModal(); });
    if (result != kDialogAccepted)
        return;
    // A name typed with its extension is not given a second one.
    std::u16string path = chooser.m_path;
    const std::u16string_view extension = kExportExtension;
    // The length test comes first because a shorter name would make the substr position wrap
    // around. "feeds" and "feeds.xml" get the ending, "feeds.OPML" stays as it is.
    if (path.size() < extension.size() || !EqualsNoCase(std::u16string_view(path).substr(path.size() - extension.size()), extension))
        path += kExportExtension;
    (void)ExportFeedsAsOpml(path);
}

std::u16string CFeedListPane::BuildOpml()
{
    if (!g_pHeadlineModel || !m_tree.GetRootItem()->GetFirstChild())
        return {};
    std::u16string text = kOpmlHead;
    // Walks the list's rows, so the export holds the listed feeds in their shown order. A feed the
    // database no longer returns is passed over.
    for (const CPropertyItem* row = m_tree.GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling()) {
        const auto feed = g_pHeadlineModel->Database().GetFeed(FeedIdOfRow(row));
        if (!feed)
            continue;
        // Titles and addresses may hold quotes or ampersands, which would end the attribute early
        // or break the XML if left unescaped.
        text += u"    <outline title=\"" + XmlEscape(feed->Title) + u"\" description=\"" + XmlEscape(feed->Description)
            + u"\" xmlUrl=\"" + XmlEscape(feed->FeedUrl) + u"\"/>\n";
    }
    return text + kOpmlTail;
}

// Returns FALSE in two cases: silently when no feed is listed, and with an error box when the file
// cannot be opened or closed.
BOOL CFeedListPane::ExportFeedsAsOpml(const std::u16string& path)
{
    if (!m_tree.GetRootItem()->GetFirstChild())
        return FALSE;
    WaitCursor wait;
    const std::u16string text = BuildOpml();
    CTextFile file;
    bool written = file.Open(path, CFile::modeCreate | CFile::modeWrite);
    if (written) {
        file.WriteString(text);
        // Once the file is open, Close has the last word on success, and it must run before the
        // message says the file is saved.
        written = file.Close();
    }
    if (!written) {
        MessageBox(m_hWnd, kExportErrorText, kExportErrorCaption, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    MessageBox(m_hWnd, kExportDoneText + path, kExportDoneCaption, MB_OK);
    return TRUE;
}
