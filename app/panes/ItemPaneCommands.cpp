// The item pane's popup menus and their commands, its help pages, opening links in the
// browser and playing enclosures in the media player.

#include "app/panes/ItemPane.h"

#include "app/AppGlobals.h"
#include "engine/model/ModelTransaction.h"
#include "app/ProgramDialogs.h"
#include "app/dialogs/DialogFrame.h"
#include "controls/ScreenMetrics.h"
#include "engine/system/SystemHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Shell.h"

namespace {

constexpr char16_t kConfirmDeleteCaption[] = u"Confirm Delete";
constexpr char16_t kConfirmDeleteItem[] = u"Are you sure you want to delete the selected item?";
constexpr char16_t kConfirmDeleteAudio[] = u"Are you sure you want to delete the Audio Content for the selected item?";
// The older handheld's own player, which the second read of the player setting falls back on.
constexpr char16_t kPocketPcPlayer[] = u"\\Windows\\player.exe";

void AppendEntry(HMENU menu, UINT id, const std::u16string& text)
{
    AppendMenu(menu, MF_STRING, id, text);
}

void AppendSeparator(HMENU menu)
{
    AppendMenu(menu, MF_SEPARATOR, 0);
}

// The caller owns the returned menu until it either moves it into TrackMenu or releases it to a
// parent menu. The font is set here, before any entry exists.
OwnedMenu NewMenu()
{
    OwnedMenu menu(CreatePopupMenu());
    SetMenuFont(menu.get(), FontSet.MenuFont);
    return menu;
}

// TrackPopupMenu takes screen coordinates, while the pane works out its menu corners in client
// coordinates.
POINT ScreenPoint(HWND window, int x, int y)
{
    POINT point { x, y };
    ClientToScreen(window, &point);
    return point;
}

void SendMediaPlayerCommand(UINT command)
{
    // The empty class name lets a window of any class match, so the title alone decides.
    // SendMessage returns only when the player has handled the command.
    if (const HWND player = FindWindow({}, kMediaPlayerTitle))
        SendMessage(player, command, 0, 0);
}

// The handheld's own players stand for "the program the desktop has for the file's type".
bool IsHandheldPlayer(const std::u16string& player)
{
    // The whole path has to match, in upper or lower case; a player of the same file name in
    // another folder is kept as the user's own choice.
    return EqualsNoCase(player, u"\\windows\\wmplayer.exe") || EqualsNoCase(player, u"\\windows\\player.exe");
}

}  // namespace

// --- Popup menus ---------------------------------------------------------------------------------

UINT CItemPane::TrackMenu(OwnedMenu menu, UINT flags, POINT screenPoint)
{
    // The guard lives until this method returns, so it covers the whole time the menu is open.
    DPadKeysReleased released(m_host);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND, and 0 when
    // the menu is dismissed, which is why callers test the result before they run a command. The
    // menu was passed by value, so it is destroyed before the command starts.
    return TrackPopupMenu(menu.get(), flags | TPM_RETURNCMD, screenPoint.x, screenPoint.y, 0, m_hWnd, nullptr);
}

// A queued item gets Delete, Download and Remove; one marked as not to download gets Delete,
// Download and Add; with another status only Delete is offered. The closing separator is added
// only after entries, so an item without audio does not start its menu with a line.
void CItemPane::AppendAudioEntries(HMENU menu, const HeadlineRecord& headline) const
{
    if (!headline.HasAudio)
        return;
    AppendEntry(menu, kCmdDeleteAudio, u"Delete Audio Data");
    if (headline.AudioStatus == AudioQueued || headline.AudioStatus == AudioNotToDownload)
        AppendEntry(menu, kCmdDownloadAudio, u"Download Audio Data");
    if (headline.AudioStatus == AudioQueued)
        AppendEntry(menu, kCmdRemoveFromQueue, u"Remove from Download Queue");
    if (headline.AudioStatus == AudioNotToDownload)
        AppendEntry(menu, kCmdAddToQueue, u"Add to Download Queue");
    AppendSeparator(menu);
}

// A locked item can only be unlocked or deleted. A read one offers unread, lock and delete; an
// unread or hidden one offers read, lock and delete.
void CItemPane::AppendStatusEntries(HMENU menu, const CPropertyItem& row) const
{
    const std::int16_t status = RowStatus(row);
    if (status == kItemLocked)
        AppendEntry(menu, kCmdUnlockItem, u"UnLock Item");
    if (status == kItemRead)
        AppendEntry(menu, kCmdMarkUnread, u"Mark As UnRead");
    if (status != kItemRead && status != kItemLocked)
        AppendEntry(menu, kCmdMarkRead, u"Mark As Read");
    if (status != kItemLocked)
        AppendEntry(menu, kCmdLockItem, u"Lock Item");
    AppendEntry(menu, kCmdDeleteItem, u"Delete Item");
}

void CItemPane::ShowItemMenu(CPropertyItem* row, BOOL atTapPoint)
{
    const HeadlineRecord* headline = HeadlineOf(row);
    if (!headline)
        return;
    OwnedMenu menu = NewMenu();
    AppendAudioEntries(menu.get(), *headline);
    AppendStatusEntries(menu.get(), *row);
    if (IsDetailMode()) {
        AppendSeparator(menu.get());
        AppendEntry(menu.get(), kCmdSelectAllText, u"Select All Text");
        AppendEntry(menu.get(), kCmdCopyText, u"Copy Selected Text");
    }
    AppendSeparator(menu.get());
    AppendEntry(menu.get(), kCmdProperties, u"Properties");

    const RECT client = GetClientRect();
    UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN;
    POINT point {};
    if (atTapPoint) {
        // The position of the last message is already in screen coordinates, so it does not go
        // through ScreenPoint.
        const DWORD position = GetMessagePos();
        point = POINT { GET_X_LPARAM(position), GET_Y_LPARAM(position) };
    } else if (m_landscape) {
        // The menu's top right corner meets the inner edge of the button bar, so the menu opens to
        // the left and leaves the buttons visible.
        flags = TPM_RIGHTALIGN | TPM_TOPALIGN;
        point = ScreenPoint(m_hWnd, client.right - kPaneButtonBarThickness, 0);
    } else {
        // The menu grows upwards from the top of the bar: with a client height of 300 and a bar of
        // 25, its bottom edge lies at 275.
        flags = TPM_LEFTALIGN | TPM_BOTTOMALIGN;
        point = ScreenPoint(m_hWnd, 0, client.bottom - kPaneButtonBarThickness);
    }
    // The chosen command acts on the tree's focused row, not on the row passed in, so row has to
    // be the focused one for the entries to fit what they change.
    if (const UINT command = TrackMenu(std::move(menu), flags, point))
        ItemPaneOnCommand(command);
}

void AppendUserViewEntries(HMENU menu, UINT firstId, UINT lastId, UINT extraFlags)
{
    if (!g_pHeadlineModel)
        return;
    const auto& views = g_pHeadlineModel->Views();
    // The size counts the built-in views too. Up to 10 views in all, the entries go straight into
    // the menu; from 11 on they go into a new popup.
    HMENU target = views.size() < kViewsSubmenuFrom ? menu : CreatePopupMenu();
    // The index runs over all views, built-in ones included, so the ids may start with a gap: the
    // view at index 5 gets 4105 when firstId is 4100. With 4100 to 4499 the limit is index 399.
    for (std::size_t index = 0; index < views.size() && index <= lastId - firstId; ++index)
        if (views[index]->ViewID > kLastBuiltInViewId)
            AppendMenu(target, MF_STRING | extraFlags, firstId + UINT(index), views[index]->Label);
    // Attaching the popup hands it to the menu, which destroys it along with itself.
    if (target != menu)
        AppendMenu(menu, MF_POPUP | extraFlags, reinterpret_cast<std::uintptr_t>(target), u"Views");
}

void CItemPane::ShowViewMenu()
{
    OwnedMenu special = NewMenu();
    AppendEntry(special.get(), kCmdSearch, u"Search...");
    AppendEntry(special.get(), kCmdSearchResultsView, u"Search Results");
    AppendSeparator(special.get());
    AppendEntry(special.get(), kCmdAudioView, u"Audio Data View");
    AppendEntry(special.get(), kCmdExtendedView, u"Extended Data View");

    OwnedMenu menu = NewMenu();
    // The menu owns its submenu from here on.
    AppendMenu(menu.get(), MF_POPUP, reinterpret_cast<std::uintptr_t>(special.release()), u"Special");
    AppendEntry(menu.get(), kCmdWhatsNewView, u"What's New");
    AppendSeparator(menu.get());
    // Built-in views, and a listed feed with view id 0, get no properties entry.
    if (m_currentViewId > kLastBuiltInViewId)
        AppendEntry(menu.get(), kCmdViewProperties, u"View Properties");
    AppendEntry(menu.get(), kCmdMarkAllRead, u"Mark all Read");
    AppendEntry(menu.get(), kCmdMarkAllUnread, u"Mark all Unread");
    AppendSeparator(menu.get());
    AppendUserViewEntries(menu.get(), kCmdFirstView, kCmdLastView, 0);
    AppendSeparator(menu.get());
    AppendEntry(menu.get(), kCmdCancel, u"Cancel");
    // Set again so that it reaches the Views submenu too.
    SetMenuFont(menu.get(), FontSet.MenuFont);

    const RECT client = GetClientRect();
    // In landscape the bar takes the right edge, so the menu ends where the bar begins; in
    // portrait it reaches the edge of the pane.
    const int right = m_landscape ? client.right - kPaneButtonBarThickness : client.right;
    if (const UINT command = TrackMenu(std::move(menu), TPM_RIGHTALIGN | TPM_TOPALIGN, ScreenPoint(m_hWnd, right, kPaneCaptionHeight)))
        ItemPaneOnCommand(command);
}

// --- Commands ------------------------------------------------------------------------------------

BOOL CItemPane::ItemPaneOnCommand(UINT commandId)
{
    CPropertyItem* focused = m_tree.GetFocusedItem();
    switch (commandId) {
    case kCmdCancel:
        return TRUE;
    case kCmdViewProperties:
        RunViewProperties();
        return TRUE;
    case kCmdSearch:
        RunSearch();
        return TRUE;
    case kCmdMarkRead:
    // Unlocking makes the item read; whether it was unread before it was locked is not restored.
    case kCmdUnlockItem:
        SetRowStatus(focused, kItemRead);
        return TRUE;
    case kCmdDeleteItem:
        DeleteFocusedItem();
        return TRUE;
    case kCmdProperties:
        ShowItemProperties(focused);
        return TRUE;
    case kCmdLockItem:
        SetRowStatus(focused, kItemLocked);
        return TRUE;
    case kCmdMarkUnread:
        SetRowStatus(focused, kItemUnread);
        return TRUE;
    case kCmdMarkAllUnread:
        // Only rows showing the read icon change, so locked items stay locked. Mark all Read does
        // the same in the other direction.
        SetAllRowsStatus(kItemRead, kItemUnread);
        return TRUE;
    case kCmdDeleteAudio:
        DeleteFocusedAudio();
        return TRUE;
    case kCmdWhatsNewView:
        LoadViewItems(kWhatsNewViewId);
        return TRUE;
    case kCmdSearchResultsView:
        LoadViewItems(kSearchResultsViewId);
        return TRUE;
    case kCmdAudioView:
        LoadViewItems(kAudioViewId);
        return TRUE;
    case kCmdMarkAllRead:
        SetAllRowsStatus(kItemUnread, kItemRead);
        return TRUE;
    case kCmdExtendedView:
        // Until the settings are read again.
        m_showExtended = TRUE;
        LoadViewItems(kExtendedViewId);
        return TRUE;
    case kCmdDownloadAudio:
        DownloadFocusedAudio();
        return TRUE;
    case kCmdRemoveFromQueue:
        SetFocusedAudioStatus(AudioNotToDownload, kItemIconAudioBroken);
        return TRUE;
    case kCmdAddToQueue:
        SetFocusedAudioStatus(AudioQueued, kItemIconAudioQueued);
        return TRUE;
    case kCmdSelectAllText:
        m_htmlView.SendMessage(DTM_SELECTALL);
        return TRUE;
    case kCmdCopyText:
        CopySelectedText();
        return TRUE;
    default:
        break;
    }
    if (commandId < kCmdFirstView || commandId > kCmdLastView)
        return FALSE;
    // This reverses the numbering of AppendUserViewEntries: 4105 gives index 5. The order of the
    // model's views must not change between building the menu and this lookup.
    const std::size_t index = commandId - kCmdFirstView;
    // Without a model, or with an index past the last view, nothing is listed, yet the command
    // still counts as handled.
    if (g_pHeadlineModel && index < g_pHeadlineModel->Views().size())
        LoadViewItems(g_pHeadlineModel->Views()[index]->ViewID);
    return TRUE;
}

// Rows are picked by their icon, which works because the callers pass status values that are also
// the icon indexes of those statuses.
void CItemPane::SetAllRowsStatus(int fromIcon, std::int16_t status)
{
    if (!g_pHeadlineModel)
        return;
    WaitCursor wait;
    // One transaction spans the whole loop, so the changes of all rows are stored together or not
    // at all.
    ModelTransaction transaction;
    // The next sibling is read after SetRowStatus has run, so that call must leave the row in the
    // tree.
    for (CPropertyItem* row = m_tree.GetRootItem()->GetFirstChild(); row; row = row->GetNextSibling())
        if (row->m_iconIndex == fromIcon)
            SetRowStatus(row, status);
    if (!transaction.Commit()) {
        // Nothing was stored: the rows and counts show the statuses the database still holds.
        ReloadItems();
        m_host.RefillFeedListPane();
        return;
    }
    m_tree.GetListWindow().Invalidate(FALSE);
}

void CItemPane::DeleteFocusedItem()
{
    CPropertyItem* focused = m_tree.GetFocusedItem();
    const HeadlineRecord* headline = HeadlineOf(focused);
    // The model is used unchecked further down, so this test relies on HeadlineOf giving null when
    // there is no model. The other methods for the focused item do the same.
    if (!headline)
        return;
    const int answer = WithDPadKeysReleased(m_host,
        [&] { return MessageBox(m_hWnd, kConfirmDeleteItem, kConfirmDeleteCaption, MB_YESNO); });
    if (answer != IDYES)
        return;
    // Feed and status are copied now because the headline must not be read once the model has
    // deleted the item; ForgetRow needs both for the counts.
    const DWORD feedId = headline->Feed.FeedID;
    const std::int16_t status = headline->Status;
    // When the model cannot delete the item, the row, the counts and the focus stay as they were.
    if (!g_pHeadlineModel->DeleteItem(focused->GetId()))
        return;
    // The order matters: the pane drops its references and the next sibling is looked up while the
    // row still exists, and only then does the tree delete it.
    ForgetRow(focused, feedId, status);
    CPropertyItem* next = focused->GetNextSibling();
    m_tree.DeleteItem(focused);
    // After the last row the focus wraps round to the first; in a list that is now empty nothing
    // gets it.
    if (!next)
        next = m_tree.GetRootItem()->GetFirstChild();
    if (next)
        m_tree.FocusRow(next, CPropertyTree::KeepOthers::No);
    Invalidate(FALSE);
}

// The row is about to go: nothing may point at it any more (the mark-read timer would write
// to a freed row), detail mode must not go on showing a deleted item, and the caption and
// the feed list must stop counting it.
void CItemPane::ForgetRow(CPropertyItem* row, DWORD feedId, std::int16_t status)
{
    if (row == m_currentRow) {
        KillTimer(kMarkReadTimer);
        m_currentRow = nullptr;
    }
    if (IsDetailMode())
        LeaveDetailMode();
    // In the audio view the counts and the feed list are left alone; the timer and detail mode
    // have been dealt with by then.
    if (m_currentViewId == kAudioViewId)
        return;
    // Hidden items are not part of the total. From 5 unread of 12, deleting an unread item leaves
    // 4 of 11, a read or locked one 5 of 11, and a hidden one changes nothing.
    if (status != kItemHidden)
        --m_totalCount;
    if (status == kItemUnread)
        --m_unreadCount;
    ShowCounts();
    m_host.RefreshFeedListRow(feedId);
}

void CItemPane::DeleteFocusedAudio()
{
    CPropertyItem* focused = m_tree.GetFocusedItem();
    if (!HeadlineOf(focused))
        return;
    const int answer = WithDPadKeysReleased(m_host,
        [&] { return MessageBox(m_hWnd, kConfirmDeleteAudio, kConfirmDeleteCaption, MB_YESNO); });
    if (answer != IDYES || !g_pHeadlineModel->DeleteAudio(focused->GetId()))
        return;
    // Only the audio goes: the row stays in the list with its status and counts, and just its
    // right icon is reset.
    focused->m_rightIconIndex = -1;
    m_tree.GetListWindow().Invalidate(FALSE);
}

void CItemPane::SetFocusedAudioStatus(std::int16_t audioStatus, int rightIcon)
{
    CPropertyItem* focused = m_tree.GetFocusedItem();
    HeadlineRecord* headline = HeadlineOf(focused);
    if (!headline || !headline->HasAudio)
        return;
    // The record, the database and the icon change together. The item menu reads the record, so it
    // next offers the opposite queue entry.
    headline->AudioStatus = audioStatus;
    g_pHeadlineModel->Database().SetAudioStatus(headline->FeedItemID, audioStatus);
    focused->m_rightIconIndex = rightIcon;
    m_tree.GetListWindow().Invalidate(FALSE);
}

void CItemPane::DownloadFocusedAudio()
{
    HeadlineRecord* headline = HeadlineOf(m_tree.GetFocusedItem());
    if (!headline || !headline->HasAudio)
        return;
    // The item is marked as queued in the record and the database before the host is asked to
    // start, so the download begins with an item already in the queue.
    headline->AudioStatus = AudioQueued;
    g_pHeadlineModel->Database().SetAudioStatus(headline->FeedItemID, AudioQueued);
    m_host.StartAudioDownload(headline->Feed.FeedID, headline->FeedItemID);
}

void CItemPane::CopySelectedText()
{
    std::u16string selected;
    // The message carries the address of a local string for the view to fill, which works only
    // because SendMessage returns after it has been handled.
    const LRESULT length = m_htmlView.SendMessage(DTM_GETSELECTEDTEXT, 0, reinterpret_cast<LPARAM>(&selected));
    // The clipboard is written only when the reported length is positive and agrees with the
    // string; with nothing selected it keeps what it held.
    if (length > 0 && std::size_t(length) == selected.size())
        SetClipboardText(selected);
}

void CItemPane::RunViewProperties()
{
    if (!g_pHeadlineModel)
        return;
    const DWORD viewId = m_currentViewId;
    {
        // The model is switched to the feeds of the view being edited before the dialog opens. The
        // inner block ends the transaction first, so it is not held while the user is editing.
        ModelTransaction transaction;
        g_pHeadlineModel->ShowFeedsOfView(viewId);
    }
    DWORD shownView = viewId;
    const int result = WithDPadKeysReleased(m_host, [&] { return RunViewPropertiesDialog(m_hWnd, &shownView); });
    // The feed list may stand on another view than this pane, so its own view id is read from the
    // settings.
    const DWORD feedListView = DWORD(theSettings.GetInt(Setting::FeedViewCurrentViewID));
    if (result != kDialogAccepted) {
        ModelTransaction transaction;
        // After a cancel the model goes back to what the feed list shows: if view 7 was being
        // edited while the list stands on view 6, the feeds of view 6 return. An id of 0 means no
        // view, hence all feeds.
        if (feedListView == 0)
            g_pHeadlineModel->ShowAllFeeds();
        else
            g_pHeadlineModel->ShowFeedsOfView(feedListView);
        return;
    }
    LoadViewItems(viewId);
    // The feed list is refilled only when it shows the very view that was edited.
    if (feedListView == viewId)
        m_host.RefillFeedListPane();
}

void CItemPane::RunSearch()
{
    const int result = WithDPadKeysReleased(m_host, [&] { return RunProgramDialog(ProgramDialog::Search, m_hWnd); });
    if (result != kDialogAccepted)
        return;
    // The dialog returns only whether it was accepted; the hits are then listed from the built-in
    // search results view. A cancelled search leaves the current list in place.
    LoadViewItems(kSearchResultsViewId);
}

// Unlike the delete and audio commands, this works on the row passed in. The dialog gets the
// item's id and its feed's title, and its result is ignored, so nothing is listed again
// afterwards.
void CItemPane::ShowItemProperties(CPropertyItem* row)
{
    const HeadlineRecord* headline = HeadlineOf(row);
    if (!headline)
        return;
    ProgramDialogRequest request;
    request.dialog = ProgramDialog::ItemProperties;
    request.parent = m_hWnd;
    request.subject = headline->FeedItemID;
    request.text = headline->Feed.Title;
    DPadKeysReleased released(m_host);
    (void)RunProgramDialog(request);
}

// --- Help ----------------------------------------------------------------------------------------

void CItemPane::ShowHelpDialog(const std::u16string& page)
{
    DPadKeysReleased released(m_host);
    ShowInstalledHelpPage(m_hWnd, page);
}

// --- The browser and the media player --------------------------------------------------------------

// The link goes to the browser as one argument, and only when it is a web address: a feed
// cannot make the browser read an option or open a local file.
void CItemPane::StartItemBrowser(const std::u16string& link)
{
    if (!IsBrowserLink(link))
        return;
    StartBrowser(Trim(link), theSettings.GetString(Setting::GeneralBrowser));
}

void CItemPane::OpenItemLink()
{
    const HeadlineRecord* headline = HeadlineOf(m_tree.GetFocusedItem());
    if (!headline || headline->LinkUrl.empty())
        return;
    StartItemBrowser(headline->LinkUrl);
}

// Only an audio or video file on the device is handed to the player, which plays beside the
// reader: nothing is minimised and nothing waits for it.
void CItemPane::PlayItemAudio()
{
    CPropertyItem* focused = m_tree.GetFocusedItem();
    const HeadlineRecord* headline = HeadlineOf(focused);
    if (!headline)
        return;
    // If any of these conditions fails, the item menu opens at the tap point instead, where the
    // audio entries that suit the item's status can be chosen.
    if (!headline->HasAudio || headline->AudioStatus != AudioDownloaded || FileSizeKB(headline->AudioPath) == 0
        || !IsPlayableFile(headline->AudioPath)) {
        ShowItemMenu(focused, TRUE);
        return;
    }
    std::u16string player = theSettings.GetString(Setting::GeneralAudioPlayer);
    // A player the user chose is passed on unchanged. For a handheld path, Pocket PC version 3
    // reads the setting again with its own player as the default, and other platforms pass an
    // empty string.
    if (IsHandheldPlayer(player))
        player = PlatformKind == PlatformPocketPcVersion3
            ? theSettings.GetString(Setting::GeneralAudioPlayer.section, Setting::GeneralAudioPlayer.name, kPocketPcPlayer)
            : std::u16string();
    StartMediaPlayer(headline->AudioPath, player);
}

void MediaPlayerFirstCommand()
{
    SendMediaPlayerCommand(kMediaPlayerFirstCommand);
}

void MediaPlayerSecondCommand()
{
    SendMediaPlayerCommand(kMediaPlayerSecondCommand);
}

void MediaPlayerThirdCommand()
{
    SendMediaPlayerCommand(kMediaPlayerThirdCommand);
}
