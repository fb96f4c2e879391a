/*
 * Shows one feed's record as rows of a property tree and stores the edited values after the dialog
 * is accepted. OnInitDialog loads the stored record, or takes the one left in m_feed, and builds
 * the rows. ReadAndCheck copies rows back into m_feed once the address passes its checks, and
 * SaveFeedProperties writes that record as an insert or an update. m_feedId decides which, with 0
 * for a new feed, so it keeps its value until storing is over. OnClosing must come last because it
 * drops the rows and the record.
 */
#include "app/dialogs/FeedPropertiesDlg.h"

#include "app/AppGlobals.h"
#include "app/dialogs/PropertyRows.h"
#include "engine/model/ModelTransaction.h"
#include "engine/model/HeadlineModel.h"
#include "engine/system/HelpPages.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/text/TextHelpers.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace {

const std::u16string kCaption = u"Feed Properties";
const std::u16string kWizardCaption = u"FW - Feed Properties (Step 3 of 3)";
const std::u16string kHelpPage { HelpPageName(HelpPage::FeedProperties) };
const std::u16string kInvalidRecord = u"This Feed is no longer valid.\n\nPlease restart Lumenfeed.";
const std::u16string kInvalidRecordCaption = u"Invalid Database Record";
const std::u16string kEmptyUrl = u"Please Enter a valid Url";
const std::u16string kNotice = u"Notice";
const std::u16string kDuplicateUrl =
    u"Please Enter a different Feed Url.\n\nThe current Feed already exists in the database.";
const std::u16string kDuplicateCaption = u"Duplicate Feed";
const std::u16string kConfirm = u"Confirm";
const std::u16string kPurgeQuestion =
    u"You have enabled \"Extended Data\" for this Feed.\n\nDo you want to remove any previously cached data for "
    u"this Feed, so that the \"Extended Data\" will download on the next Feed update?";
const std::u16string kPurgeDone =
    u"\"Extended Data\" has now been enabled for this Feed.  \"Extended Data\" will be downloaded the next time you "
    u"update this Feed.\n\nBe sure that extended data is also enabled in Lumenfeed Settings, Html/Description section.";

const std::vector<PropertyChoice> kMaxItems {
    {u"15", 15}, {u"20", 20}, {u"25", 25}, {u"30", 30}, {u"35", 35}, {u"40", 40}, {u"45", 45}, {u"50", 50},
};
// The second value of a choice is what the record stores, so "All" is kept as 100 and "Disabled"
// as 0.
const std::vector<PropertyChoice> kAudioItems {
    {u"Disabled", 0}, {u"1", 1}, {u"3", 3}, {u"5", 5}, {u"10", 10}, {u"All", 100},
};

// Used only for the description texts; the row values keep the address unbroken.
constexpr int kUrlWordBreak = 40;
constexpr DWORD kFirstOwnViewId = 6;   // views 1 to 5 are the built-in ones

DialogTemplate PropertiesTemplate()
{
    return DialogTemplate {};
}

// A feed address as the dialog shows it: a new feed's raw text decoded, a stored one as stored.
std::u16string ShownUrl(const std::u16string& url, bool newFeed)
{
    return newFeed ? StripCData(DecodeHtmlEntities(url)) : url;
}

} // namespace

CFeedPropertiesDlg::CFeedPropertiesDlg(HWND parent)
    : CFramedDialog(PropertiesTemplate(), parent, DialogFrameStyle { kCaption, CaptionColorWizard, ToolbarCancelOkHelp, kHelpPage })
{
}

CFeedPropertiesDlg::~CFeedPropertiesDlg() = default;

// Numbers without a case, such as 5 or 9, give "Unknown", so an unexpected FeedType still yields a
// row text.
std::u16string CFeedPropertiesDlg::VersionText(int feedType)
{
    switch (feedType) {
    case 1: return u"RSS 0.90";
    case 2: return u"RSS 0.91";
    case 3: return u"RSS 0.92";
    case 4: return u"RSS 1.0";
    case 7: return u"RSS 2.0";
    case 8: return u"RSS 0.93";
    case 11: return u"Atom 0.03";
    case 13: return u"Atom 1.0";
    default: return u"Unknown";
    }
}

BOOL CFeedPropertiesDlg::OnInitDialog()
{
    // The role is settled before the frame's own set-up runs, as SetToolbar does no more than
    // record the choice in the style.
    SetCaption(m_wizardMode ? kWizardCaption : kCaption);
    SetToolbar(m_wizardMode ? ToolbarLastPage : ToolbarCancelOkHelp);
    CFramedDialog::OnInitDialog();
    CreatePropertyTree(m_tree, *this, FeedPropertiesTreeId, PTS_NOTIFY);
    m_tree.SetDescriptionHeight(FeedPropertiesDescriptionHeight);
    // Without a database the tree stays empty. ReadAndCheck then finds no address row and lets the
    // dialog close, and SaveFeedProperties stores nothing.
    CFeedDatabase* database = ProcessDatabase();
    if (!database)
        return TRUE;
    WaitCursor wait;
    // The result is kept outside the block so that the transaction has ended before the message
    // box opens; otherwise it would stay open for as long as the user leaves the message standing.
    bool loaded = true;
    {
        ModelTransaction transaction;
        loaded = LoadStoredFeed();
        if (loaded && m_feed)
            BuildFeedPropertyTree();
    }
    if (!loaded) {
        Ask(kInvalidRecord, kInvalidRecordCaption, MB_OK);
        // The accepted flag is still 0 here, so this way out never reaches SaveFeedProperties.
        EndDialog(kDialogCancelled);
    }
    return TRUE;
}

BOOL CFeedPropertiesDlg::LoadStoredFeed()
{
    // A new feed has nothing to load: its record is already in m_feed, and m_storedViews stays as
    // it is.
    if (m_feedId == 0)
        return TRUE;
    CFeedDatabase& database = *ProcessDatabase();
    m_feed = database.GetFeed(m_feedId);
    if (!m_feed)
        return FALSE;
    // Kept for two uses: AddViewRows preselects these views, and StoreChangedFeed compares them
    // with the final choice.
    m_storedViews = database.ViewIdsOfFeed(m_feedId);
    return TRUE;
}

// --- The rows ---------------------------------------------------------------------------------------

void CFeedPropertiesDlg::BuildFeedPropertyTree()
{
    // The groups appear in the order they are added. The wizard opens with Settings expanded, a
    // stand-alone run with Status, and the row list is rebuilt after that so it reflects the
    // expanded group.
    AddSummaryRows(AddPropertyGroup(m_tree, u"Summary", u"General summary of Feed information."));
    m_settingsGroup = AddPropertyGroup(m_tree, u"Settings", u"Feed specific settings.");
    AddSettingsRows(m_settingsGroup);
    m_statusGroup = AddPropertyGroup(m_tree, u"Status", u"General status of the feed.");
    AddStatusRows(m_statusGroup);
    AddViewRows(AddPropertyGroup(m_tree, u"Views", u"Views attached to the Feed."));
    (m_wizardMode ? m_settingsGroup : m_statusGroup)->Expand(TRUE);
    m_tree.RebuildRowList();
    m_tree.RefreshWindows();
}

void CFeedPropertiesDlg::AddSummaryRows(CPropertyItem* group)
{
    const bool newFeed = m_feedId == 0;
    // A new feed's title is decoded twice, since its text can be escaped twice: "&amp;lt;" becomes
    // "&lt;" and then "<". A stored title is shown unchanged.
    std::u16string title = newFeed ? DecodeHtmlEntities(DecodeHtmlEntities(m_feed->Title)) : m_feed->Title;
    AddTextRow(m_tree, group, u"Title", title, title);
    std::u16string description = HtmlToText(DecodeHtmlEntities(m_feed->Description));
    AddTextRow(m_tree, group, u"Description", description, description);
    std::u16string url = ShownUrl(m_feed->FeedUrl, newFeed);
    // The row's description gets the address broken into pieces, while its value gets the whole
    // one. ReadAndCheck reads the value, so the breaks never reach the record. This is the one
    // summary row that is read back.
    m_urlRow = AddPropertyRow<CPropertyItemEdit>(m_tree, group, u"RSS Url", BreakLongWords(url, kUrlWordBreak));
    m_urlRow->SetValue(TextValue(url.c_str()));
    std::u16string website = ShownUrl(m_feed->LinkUrl, newFeed);
    AddTextRow(m_tree, group, u"Website Url", website, BreakLongWords(website, kUrlWordBreak));
    std::u16string version = VersionText(m_feed->FeedType);
    AddTextRow(m_tree, group, u"Version", version, version);
}

void CFeedPropertiesDlg::AddSettingsRows(CPropertyItem* group)
{
    m_priorityRow = AddPropertyRow<CPropertyItemEdit>(m_tree, group, u"Priority",
        u"Enter a number between 0(lowest) - 100(highest), to set the priority level for the feed.  Higher priority "
        u"feeds are updated from the internet first.");
    // The integer type does not enforce the range named in the description; ReadAndCheck clamps
    // the number.
    m_priorityRow->SetValueType(PropertyEditInteger);
    m_priorityRow->SetValue(m_feed->Priority);
    m_readAfterRow = AddChoiceRow(m_tree, group, u"Mark Read After", ReadAfterChoices, m_feed->ReadAfter,
        u"Select the amount of delay time until an item is marked as \"read\".");
    m_maxItemsRow = AddChoiceRow(m_tree, group, u"Max Items", kMaxItems, m_feed->MaxItems,
        u"Maximum number of items to show for the feed.");
    m_extendedRow = AddPropertyRow<CPropertyItemCheck>(m_tree, group, u"Extended Data",
        u"Select to download full content for all feed items for offline viewing.  Note: this is not recommended, "
        u"see \"Help\".");
    m_extendedRow->SetValue(m_feed->ExtendedData ? TRUE : FALSE);
    m_audioRow = AddChoiceRow(m_tree, group, u"Audio Data", kAudioItems, m_feed->ExtendedAudio,
        u"Select number of feed items to download audio content for offline listening.  Note: see \"Help\".");
}

void CFeedPropertiesDlg::AddStatusRows(CPropertyItem* group)
{
    CFeedDatabase& database = *ProcessDatabase();
    std::u16string updated = FormatGmtDate(m_feed->LastDownloadDate);
    AddTextRow(m_tree, group, u"Last Update", updated, u"The date the feed was last updated.\n" + updated);
    std::u16string published = FormatGmtDate(m_feed->LastFeedDate);
    AddTextRow(m_tree, group, u"Feed Date", published, u"The publication date of the feed.\n" + published);
    // The second argument selects what is counted: 1 for unread items, 0 for all items of the
    // feed.
    AddTextRow(m_tree, group, u"Unread Items", IntegerToText(database.CountFeedItems(m_feed->FeedID, 1)),
        u"Number of unread items in the feed.");
    AddTextRow(m_tree, group, u"Total Items", IntegerToText(database.CountFeedItems(m_feed->FeedID, 0)),
        u"Number of total items in the feed.");
}

void CFeedPropertiesDlg::AddViewRows(CPropertyItem* group)
{
    m_viewRow = AddPropertyRow<CPropertyItemList>(m_tree, group, u"View List",
        u"Select the Views associated with this Feed.");
    // LB_SETSEL below works only on a multiple-selection list box, so this style is required.
    m_viewRow->CreateListBox(LBS_MULTIPLESEL);
    if (!g_pHeadlineModel)
        return;
    for (const auto& view : g_pHeadlineModel->Views()) {
        if (view->ViewID < kFirstOwnViewId)
            continue;
        // The index returned by LB_ADDSTRING ties the label to its view. The ViewID goes into the
        // item data, so the selection can be read back as ids instead of labels.
        LRESULT index = m_viewRow->SendMessage(LB_ADDSTRING, 0, TextValue(view->Label.c_str()));
        m_viewRow->SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(view->ViewID));
        bool holds = std::find(m_storedViews.begin(), m_storedViews.end(), view->ViewID) != m_storedViews.end();
        if (m_feedId != 0 && holds)
            m_viewRow->SendMessage(LB_SETSEL, TRUE, index);
    }
}

// --- Done and storing --------------------------------------------------------------------------------

BOOL CFeedPropertiesDlg::ReadAndCheck()
{
    // Nothing was shown, so there is nothing to check, and the dialog may close.
    if (!m_feed || !m_urlRow)
        return TRUE;
    // Text still being typed in the focused row is committed first; otherwise the reads below
    // could get the old value.
    if (CPropertyItem* focused = m_tree.GetFocusedItem())
        focused->CommitChanges();
    std::u16string url = Trim(m_urlRow->GetText());
    if (url.empty()) {
        Ask(kEmptyUrl, kNotice, MB_OK);
        return FALSE;
    }
    CFeedDatabase* database = ProcessDatabase();
    if (database) {
        // The hold lasts to the end of this block, covering both the loading of the cache and the
        // walk through it.
        auto hold = database->LockOperations();
        database->LoadFeeds(false);
        // The comparison is exact, so addresses differing only in case count as different. A
        // stored feed skips itself by its id; a new feed has id 0 and is compared with every
        // stored one.
        for (const auto& feed : database->FeedCache())
            if (feed->FeedUrl == url && feed->FeedID != m_feedId) {
                Ask(kDuplicateUrl, kDuplicateCaption, MB_OK);
                return FALSE;
            }
    }
    // Taken before the record is overwritten below, so that SaveFeedProperties can tell a switch
    // from off to on. All checks are over by now: a refused address leaves m_feed untouched.
    m_extendedBefore = m_feed->ExtendedData;
    m_feed->FeedUrl = url;
    // Clamping comes before the narrowing cast, so a large number cannot wrap: 250 is stored as
    // 100 and -3 as 0.
    m_feed->Priority = std::int16_t(std::clamp<PropertyValue>(m_priorityRow->GetValue(), FeedPriorityLowest, FeedPriorityHighest));
    m_feed->ReadAfter = std::int16_t(m_readAfterRow->GetValue());
    m_feed->MaxItems = std::int16_t(m_maxItemsRow->GetValue());
    m_feed->ExtendedData = m_extendedRow->GetValue() != 0;
    m_feed->ExtendedAudio = std::int16_t(m_audioRow->GetValue());
    // Derived from the audio choice: 0 clears it, while 1 or 100 sets it.
    m_feed->HasAudio = m_feed->ExtendedAudio >= 1;
    m_chosenViews = SelectedListData(m_viewRow);
    return TRUE;
}

// Works from m_feed and m_chosenViews alone, which ReadAndCheck filled, and reads no row.
void CFeedPropertiesDlg::SaveFeedProperties()
{
    CFeedDatabase* database = ProcessDatabase();
    if (!m_feed || !database)
        return;
    {
        WaitCursor wait;
        if (m_feedId == 0)
            StoreNewFeed(*database);
        else
            StoreChangedFeed(*database);
    }
    // The question comes only when extended data went from off to on; a feed that already had it
    // is stored without asking.
    if (m_feed->ExtendedData && !m_extendedBefore)
        AskToPurge(*database);
    if (m_feedId == 0 && m_feed->HasAudio)
        database->RebuildAudioView();
    // Assigned last, because the tests above still need 0 to recognise a new feed. Afterwards the
    // caller can read the new id here, even though OnClosing frees the record.
    m_feedId = m_feed->FeedID;
}

void CFeedPropertiesDlg::StoreNewFeed(CFeedDatabase& database)
{
    // The insert comes first because the items and views are stored under the record's FeedID. If
    // it fails, neither is stored.
    if (!database.InsertFeed(*m_feed, 0, 0))
        return;
    // A feed made without a download has no items waiting in the wizard's file, so reading it is
    // skipped.
    if (!m_downloadLater)
        database.UpdateFeedFromFile(m_feed->FeedID, InstallFile(WizardFeedFile), nullptr);
    database.SetFeedViews(m_feed->FeedID, m_chosenViews);
}

void CFeedPropertiesDlg::StoreChangedFeed(CFeedDatabase& database)
{
    database.UpdateFeedSettings(*m_feed);
    // The view links are rewritten only if the selection differs from the one loaded at the start.
    if (!SameIds(m_chosenViews, m_storedViews))
        database.SetFeedViews(m_feed->FeedID, m_chosenViews);
}

void CFeedPropertiesDlg::AskToPurge(CFeedDatabase& database)
{
    // Any answer but Yes keeps the cached items and also skips the closing message.
    if (Ask(kPurgeQuestion, kConfirm, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    {
        WaitCursor wait;
        database.PurgeFeedItems(m_feed->FeedID);
    }
    Ask(kPurgeDone, kNotice, MB_OK);
}

void CFeedPropertiesDlg::OnClosing()
{
    // Deleting the items leaves the row pointers dangling, so they are cleared straight after.
    // ReadAndCheck relies on a null m_urlRow to know that there are no rows.
    m_tree.DeleteAllItems();
    m_urlRow = nullptr;
    m_priorityRow = nullptr;
    m_readAfterRow = nullptr;
    m_maxItemsRow = nullptr;
    m_extendedRow = nullptr;
    m_audioRow = nullptr;
    m_viewRow = nullptr;
    m_feed.reset();
}
