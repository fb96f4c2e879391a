// CFeedDatabase: the write side outside the feed update and the rebuilds. Texts are bound;
// identifiers and numbers are written into the SQL as decimal numbers.

#include "engine/database/FeedDatabase.h"

#include "engine/text/Md5.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

namespace {

// Each of the two description columns takes this many UTF-16 units. InsertFeed cuts the text by
// it, so the number has to fit both columns.
constexpr std::size_t kDescriptionColumnLength = 255;

// The dates of a purged feed: they store as 0, the value of no date, so the next download
// finds the feed changed whatever file it gets.
SYSTEMTIME NoDate()
{
    SYSTEMTIME date;
    date.wYear = 1900;
    date.wMonth = 1;
    date.wDay = 1;
    return date;
}

std::u16string Number(std::int64_t value)
{
    return IntegerToText(value);
}

// The cast keeps the 32 bits and makes them signed, so an identifier above 2147483647 is bound as
// a negative number: 4294967295 goes in as -1. A clause that looks such a row up has to use the
// same signed value.
void BindId(DatabaseStatement& statement, int index, DWORD id)
{
    statement->BindInt(index, static_cast<std::int32_t>(id));
}

// The files go only once their rows are gone for good: a failed delete keeps both.
void DeleteEnclosureFiles(const std::vector<EnclosureFile>& files)
{
    // The result of a removal is not looked at, so one file that cannot be removed does not keep
    // the rest from being tried.
    for (const EnclosureFile& file : files)
        DeleteFile(file.Path());
}

// The enclosure rows are read under the lock, so a file is removed with its row whatever the
// audio cache last held, and whatever the row's download state.
std::u16string OfFeed(DWORD feedId)
{
    // A bare condition, without the Where, for ReadEnclosureFiles. The column carries its table
    // name, so it stays unambiguous beside another table with a FeedID.
    return u"FeedItemAudioData.FeedID = " + SqlId(feedId);
}

std::u16string OfItem(DWORD feedItemId)
{
    return u"FeedItemAudioData.FeedItemID = " + SqlId(feedItemId);
}

// Stands where OfFeed or OfItem would give a condition. The constant 1 is true for each row, so
// the reading is not narrowed.
constexpr std::u16string_view kEveryEnclosure = u"1";

// The tables that hold rows of a feed's items, in the order they are emptied.
constexpr std::u16string_view kItemTables[]
    = { u"ViewFeedItems", u"FeedItems", u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" };

}

// --- Inserts -------------------------------------------------------------------------------

bool CFeedDatabase::InsertView(const ViewRecord& view)
{
    // The caller chooses view.ViewID beforehand; nothing is generated here. The parameter numbers
    // start at 0 and follow the column list, so a column added in the middle shifts the numbers of
    // all that come after it.
    return RunOperation(false, [this, &view] {
        DatabaseStatement statement(*this,
            u"Insert Into Views(ViewID,ParentID,Label,ReadAfter,HideAfter,NumToShow,HideRead,DPadSkipRead,SortBy,"
            u"Status,Keywords,DateEntered) Values(?,?,?,?,?,?,?,?,?,?,?,?)");
        BindId(statement, 0, view.ViewID);
        BindId(statement, 1, view.ParentID);
        statement->BindText(2, view.Label);
        statement->BindShort(3, view.ReadAfter);
        statement->BindShort(4, view.HideAfter);
        statement->BindShort(5, view.NumToShow);
        statement->BindBool(6, view.HideRead);
        statement->BindBool(7, view.DPadSkipRead);
        statement->BindShort(8, view.SortBy);
        statement->BindShort(9, view.Status);
        statement->BindText(10, view.Keywords);
        statement->BindDate(11, GetUtcNow());
        statement.Execute();
        return true;
    });
}

DWORD CFeedDatabase::InsertSubscription(const SubscriptionRecord& subscription, bool noView)
{
    // Returns the view the subscription was put in, and 0 for failure. The view comes first
    // because the subscription row stores its identifier: if it cannot be inserted, no
    // subscription is written. InsertView starts its own RunOperation inside this one, so
    // operations have to be able to nest.
    return RunOperation(DWORD(0), [this, &subscription, noView]() -> DWORD {
        // With noView the subscription is attached to view 1 and no view is created.
        DWORD viewId = 1;
        if (!noView) {
            ViewRecord view;
            view.ViewID = NewUniqueId();
            // The view is named after the subscription, decoded in the same way as the title
            // below, so that both show the same text.
            view.Label = DecodeHtmlEntities(subscription.Title);
            if (!InsertView(view))
                return 0;
            viewId = view.ViewID;
        }
        DatabaseStatement statement(*this,
            u"Insert Into Subscriptions(SubscriptionID,ViewID,Title,SubscriptionUrl,IsFromFile,DateEntered,"
            u"RebuildType,NextRebuildDate) Values(?,?,?,?,?,?,?,?)");
        BindId(statement, 0, subscription.SubscriptionID);
        BindId(statement, 1, viewId);
        statement->BindText(2, DecodeHtmlEntities(subscription.Title));
        statement->BindText(3, DecodeHtmlEntities(subscription.SubscriptionUrl));
        statement->BindBool(4, subscription.IsFromFile);
        statement->BindDate(5, subscription.DateEntered);
        statement->BindShort(6, subscription.RebuildType);
        statement->BindDate(7, subscription.NextRebuildDate);
        statement.Execute();
        return viewId;
    });
}

bool CFeedDatabase::InsertFeed(const FeedRecord& feed, DWORD viewId, DWORD subscriptionId)
{
    // Writes the feed row, then up to two link rows. A viewId or subscriptionId of 0 means no such
    // link, and the feed is stored without it. The feed row comes first, so a link is not
    // attempted when its insert has thrown or ended the operation.
    return RunOperation(false, [this, &feed, viewId, subscriptionId] {
        DatabaseStatement statement(*this,
            u"Insert Into Feeds(FeedID,Title,GUID,FeedType,FeedUrl,LinkUrl,Description1,Description2,"
            u"ReloadFrequency,ReadAfter,MaxItems,ExtendedData,ExtendedAudio,Priority,Status,LastDigestKey,"
            u"LastDownloadDate,LastFeedDate,DateEntered) Values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        BindId(statement, 0, feed.FeedID);
        // Titles are decoded twice before the markup is taken out, because a title can arrive
        // escaped twice: &amp;amp; becomes &amp; in the first pass and a plain & in the second.
        // HtmlToText must come last, since tags that were escaped only appear as tags after the
        // decoding.
        statement->BindText(1, HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(feed.Title))));
        statement->BindText(2, feed.GUID);
        statement->BindShort(3, feed.FeedType);
        statement->BindText(4, StripCData(DecodeHtmlEntities(feed.FeedUrl)));
        statement->BindText(5, StripCData(DecodeHtmlEntities(feed.LinkUrl)));
        // The description is split over two columns, and what does not fit in both is dropped.
        // With 600 characters, 0 to 254 go to Description1, 255 to 509 to Description2, and the
        // last 90 are lost.
        const std::u16string_view description = feed.Description;
        statement->BindText(6, description.substr(0, kDescriptionColumnLength));
        // The size test is needed because substr throws when its start lies past the end of the
        // text. A description of 100 characters therefore leaves the second column with empty
        // text.
        statement->BindText(7,
            description.size() > kDescriptionColumnLength
                ? description.substr(kDescriptionColumnLength, kDescriptionColumnLength)
                : std::u16string_view());
        statement->BindShort(8, feed.ReloadFrequency);
        statement->BindShort(9, feed.ReadAfter);
        statement->BindShort(10, feed.MaxItems);
        statement->BindBool(11, feed.ExtendedData);
        statement->BindShort(12, feed.ExtendedAudio);
        statement->BindShort(13, feed.Priority);
        statement->BindShort(14, feed.Status);
        statement->BindText(15, feed.LastDigestKey);
        statement->BindDate(16, feed.LastDownloadDate);
        statement->BindDate(17, feed.LastFeedDate);
        statement->BindDate(18, feed.DateEntered);
        statement.Execute();
        // The link takes over the feed's own priority here, whereas SetViewFeeds and SetFeedViews
        // write links with priority 0.
        if (viewId != 0)
            ExecuteSql(*this, u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(" + SqlId(viewId) + u","
                    + SqlId(feed.FeedID) + u"," + Number(feed.Priority) + u")");
        if (subscriptionId != 0)
            ExecuteSql(*this, u"Insert Into SubscriptionFeeds(SubscriptionID,FeedID) Values(" + SqlId(subscriptionId)
                    + u"," + SqlId(feed.FeedID) + u")");
        return true;
    });
}

// --- Status and settings ------------------------------------------------------------------------

bool CFeedDatabase::SetFeedStatus(DWORD feedId, std::int16_t status)
{
    return RunOperation(false, [this, feedId, status] {
        // The result does not depend on the number of rows changed: an identifier that matches no
        // feed also ends in true.
        ExecuteSql(*this, u"Update Feeds Set Status = " + Number(status) + u" Where FeedID = " + SqlId(feedId));
        return true;
    });
}

bool CFeedDatabase::SetAudioStatus(DWORD feedItemId, std::int16_t status)
{
    return RunOperation(false, [this, feedItemId, status] {
        ExecuteSql(*this, u"Update FeedItemAudioData Set Status = " + Number(status) + u" Where FeedItemID = "
                + SqlId(feedItemId));
        return true;
    });
}

bool CFeedDatabase::SetFeedItemsStatus(DWORD feedId, std::int16_t status)
{
    return RunOperation(false, [this, feedId, status] {
        // Status 3 marks a kept item, the same value that SetItemStatus mirrors in the Keep
        // columns. A change for the whole feed passes over those items: with items at 0, 1 and 3
        // and a new status of 1, the last one stays at 3.
        ExecuteSql(*this, u"Update FeedItems Set Status = " + Number(status) + u" Where FeedID = " + SqlId(feedId)
                + u" And Status <> 3");
        return true;
    });
}

bool CFeedDatabase::SetItemStatus(DWORD feedItemId, std::int16_t status)
{
    // Changes the status and keeps the Keep column of the two text tables in step with it: 1 while
    // the status is 3, otherwise 0. The old status has to be read before the update overwrites it,
    // since it decides whether the text tables need a write.
    return RunOperation(false, [this, feedItemId, status] {
        bool wasKept = false;
        {
            // The braces destroy the select statement before the update of the same row runs. An
            // item that is not found counts as not kept.
            DatabaseStatement current(*this, u"Select Status From FeedItems Where FeedItemID = " + SqlId(feedItemId));
            wasKept = current.Next() && current->GetShort(0) == 3;
        }
        ExecuteSql(*this, u"Update FeedItems Set Status = " + Number(status) + u" Where FeedItemID = "
                + SqlId(feedItemId));
        const bool keep = status == 3;
        // The text tables are written only when status 3 is entered, left or set again. Going from
        // 3 to 1 sets Keep to 0, going from 0 to 3 sets it to 1, and going from 0 to 1 leaves both
        // tables alone.
        if (wasKept || keep) {
            for (std::u16string_view table : { u"FeedItemShortData", u"FeedItemLongData" })
                ExecuteSql(*this, u"Update " + std::u16string(table) + u" Set Keep = " + Number(keep ? 1 : 0)
                        + u" Where FeedItemID = " + SqlId(feedItemId));
        }
        return true;
    });
}

bool CFeedDatabase::UpdateView(const ViewRecord& view)
{
    // Writes the editable columns only: ParentID and DateEntered keep their stored values even if
    // the record holds others. The identifier is part of the SQL text, so the parameters 0 to 8
    // are just the columns of the Set list.
    return RunOperation(false, [this, &view] {
        DatabaseStatement statement(*this,
            u"Update Views Set Label = ?,ReadAfter = ?,HideAfter = ?,NumToShow = ?,HideRead = ?,DPadSkipRead = ?,"
            u"SortBy = ?,Status = ?,Keywords = ? Where ViewID = "
                + SqlId(view.ViewID));
        statement->BindText(0, view.Label);
        statement->BindShort(1, view.ReadAfter);
        statement->BindShort(2, view.HideAfter);
        statement->BindShort(3, view.NumToShow);
        statement->BindBool(4, view.HideRead);
        statement->BindBool(5, view.DPadSkipRead);
        statement->BindShort(6, view.SortBy);
        statement->BindShort(7, view.Status);
        statement->BindText(8, view.Keywords);
        statement.Execute();
        return true;
    });
}

bool CFeedDatabase::UpdateFeedSettings(const FeedRecord& feed)
{
    // Leaves the title, the link, the descriptions, the digest and the dates of the feed as they
    // are, so a record that holds only settings can be passed.
    return RunOperation(false, [this, &feed] {
        DatabaseStatement statement(*this,
            u"Update Feeds Set Status = ?,FeedUrl = ?,Priority = ?,ReloadFrequency = ?,ReadAfter = ?,MaxItems = ?,"
            u"ExtendedData = ?,ExtendedAudio = ? Where FeedID = "
                + SqlId(feed.FeedID));
        statement->BindShort(0, feed.Status);
        // Stored as given, without the decoding and CDATA removal that InsertFeed applies, so the
        // caller passes the address in its final form.
        statement->BindText(1, feed.FeedUrl);
        statement->BindShort(2, feed.Priority);
        statement->BindShort(3, feed.ReloadFrequency);
        statement->BindShort(4, feed.ReadAfter);
        statement->BindShort(5, feed.MaxItems);
        statement->BindBool(6, feed.ExtendedData);
        statement->BindShort(7, feed.ExtendedAudio);
        statement.Execute();
        return true;
    });
}

bool CFeedDatabase::UpdateItemStatusKeywords(const FeedItemRecord& item)
{
    // Both columns change in one statement, so an item cannot end up with the new status and the
    // old keywords.
    return RunOperation(false, [this, &item] {
        DatabaseStatement statement(*this,
            u"Update FeedItems Set Status = ?,Keywords = ? Where FeedItemID = " + SqlId(item.FeedItemID));
        statement->BindShort(0, item.Status);
        statement->BindText(1, item.Keywords);
        statement.Execute();
        return true;
    });
}

// --- Deletes and purges ---------------------------------------------------------------------------

void CFeedDatabase::DeleteRowsOf(std::u16string_view table, std::u16string_view column, DWORD id)
{
    // Table and column become part of the SQL text as they stand, so they must be fixed names from
    // the code and not text from a feed or a user. It opens no transaction: a caller that wants
    // several tables emptied together opens one around the calls.
    ExecuteSql(*this,
        u"Delete From " + std::u16string(table) + u" Where " + std::u16string(column) + u" = " + SqlId(id));
}

bool CFeedDatabase::DeleteView(DWORD viewId)
{
    // Only the view and its links go. The feeds and items it showed stay in their own tables and
    // in other views.
    return RunOperation(false, [this, viewId] {
        for (std::u16string_view table : { u"Views", u"ViewFeeds", u"ViewFeedItems" })
            DeleteRowsOf(table, u"ViewID", viewId);
        return true;
    });
}

bool CFeedDatabase::DeleteFeed(DWORD feedId)
{
    return RunOperation(false, [this, feedId] {
        // The paths are read before the rows are deleted, because afterwards nothing in the
        // database tells which files belonged to the feed. The list then waits until the commit
        // has succeeded.
        const std::vector<EnclosureFile> enclosures = ReadEnclosureFiles(*this, OfFeed(feedId));
        DatabaseTransaction transaction(*this);
        for (std::u16string_view table : { u"Feeds", u"ViewFeeds", u"ViewFeedItems", u"SubscriptionFeeds",
                 u"FeedItems", u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" })
            DeleteRowsOf(table, u"FeedID", feedId);
        if (!transaction.Commit())
            return false;
        DeleteEnclosureFiles(enclosures);
        // Folders follow their files, so that they have been emptied of the listed enclosures
        // first. Two names are tried: the feed's number, and the folder name held with each
        // enclosure. Several enclosures can name the same folder, in which case the later calls
        // find it already gone.
        const std::u16string audioFolder = GetAudioFolder();
        RemoveDirectory(audioFolder + u"/" + IntegerToText(feedId));
        for (const EnclosureFile& file : enclosures)
            RemoveDirectory(audioFolder + u"/" + SanitizeFileName(file.folder));
        return true;
    });
}

bool CFeedDatabase::PurgeFeedItems(DWORD feedId)
{
    // Empties the feed but keeps the feed itself with its view and subscription links, unlike
    // DeleteFeed. The reset of the feed row and the deletes share one transaction, so a feed is
    // not left marked as never downloaded while its old items are still there.
    return RunOperation(false, [this, feedId] {
        const std::vector<EnclosureFile> enclosures = ReadEnclosureFiles(*this, OfFeed(feedId));
        DatabaseTransaction transaction(*this);
        DatabaseStatement reset(*this,
            u"Update Feeds Set Status = 2,LastDigestKey = ?,LastDownloadDate = ?,LastFeedDate = ? Where FeedID = "
                + SqlId(feedId));
        reset->BindText(0, u"");
        reset->BindDate(1, NoDate());
        reset->BindDate(2, NoDate());
        reset.Execute();
        // Works by FeedID here and by FeedItemID in DeleteItem, so a table added to kItemTables
        // needs both columns.
        for (std::u16string_view table : kItemTables)
            DeleteRowsOf(table, u"FeedID", feedId);
        if (!transaction.Commit())
            return false;
        DeleteEnclosureFiles(enclosures);
        return true;
    });
}

bool CFeedDatabase::DeleteItem(DWORD feedItemId)
{
    return RunOperation(false, [this, feedItemId] {
        // The key is built from the loaded items, as the digest of feed number, GUID and title
        // joined in that order. An item that is not in m_items leaves the key empty: its rows are
        // still deleted, but no record of the deletion is made. Changing the parts or their order
        // would give keys that no longer match those already stored in DeletedItems.
        std::u16string key;
        for (const auto& item : m_items) {
            if (item->FeedItemID == feedItemId) {
                key = Md5OfString(IntegerToText(item->FeedID) + item->GUID + item->Title);
                break;
            }
        }
        const std::vector<EnclosureFile> enclosures = ReadEnclosureFiles(*this, OfItem(feedItemId));
        DatabaseTransaction transaction(*this);
        if (!key.empty()) {
            // The key is 32 hexadecimal digits of our own making, safe as a literal.
            DatabaseStatement record(*this,
                u"Insert Into DeletedItems(DeletedKey,DateCreated) Values('" + key + u"',?)");
            record->BindDate(0, GetUtcNow());
            record.Execute();
        }
        for (std::u16string_view table : kItemTables)
            DeleteRowsOf(table, u"FeedItemID", feedItemId);
        if (!transaction.Commit())
            return false;
        // The list in memory gets the key only after the commit, so it does not name a deletion
        // that the database has not stored.
        if (!key.empty())
            m_deletedKeys.push_back(key);
        DeleteEnclosureFiles(enclosures);
        return true;
    });
}

bool CFeedDatabase::DeleteAudio(DWORD feedItemId)
{
    return RunOperation(false, [this, feedItemId] {
        // Removes the enclosure rows and their files; the item and its texts stay. The paths again
        // have to be read first, since they come from the rows about to go.
        const std::vector<EnclosureFile> enclosures = ReadEnclosureFiles(*this, OfItem(feedItemId));
        DeleteRowsOf(u"FeedItemAudioData", u"FeedItemID", feedItemId);
        DeleteEnclosureFiles(enclosures);
        return true;
    });
}

bool CFeedDatabase::DeleteSubscription(DWORD subscriptionId)
{
    return RunOperation(false, [this, subscriptionId] {
        DatabaseTransaction transaction(*this);
        // The feeds are known only through SubscriptionFeeds, so their identifiers are collected
        // before its rows are deleted two lines further down.
        IdList feeds;
        ReadIds(u"Select FeedID From SubscriptionFeeds Where SubscriptionID = " + SqlId(subscriptionId), feeds);
        DeleteRowsOf(u"Subscriptions", u"SubscriptionID", subscriptionId);
        DeleteRowsOf(u"SubscriptionFeeds", u"SubscriptionID", subscriptionId);
        // SubscriptionFeeds is absent from this list because its rows were already removed by
        // SubscriptionID above. No row of Views is deleted, only the links of the feeds to their
        // views.
        for (DWORD feedId : feeds) {
            for (std::u16string_view table : { u"Feeds", u"ViewFeeds", u"ViewFeedItems", u"FeedItems",
                     u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" })
                DeleteRowsOf(table, u"FeedID", feedId);
        }
        return transaction.Commit();
    });
}

bool CFeedDatabase::PurgeAllItems()
{
    const bool purged = RunOperation(false, [this] {
        const std::vector<EnclosureFile> enclosures = ReadEnclosureFiles(*this, kEveryEnclosure);
        DatabaseTransaction transaction(*this);
        for (std::u16string_view table : kItemTables)
            ExecuteSql(*this, u"Delete From " + std::u16string(table));
        // Feeds with status 1, which the legacy import writes for inactive ones, lose their items
        // like the others but keep their status, digest and dates. Setting them to 2 would lose
        // the mark that they are inactive.
        DatabaseStatement reset(*this,
            u"Update Feeds Set Status = 2,LastDigestKey = ?,LastDownloadDate = ?,LastFeedDate = ? Where Status <> 1");
        reset->BindText(0, u"");
        reset->BindDate(1, NoDate());
        reset->BindDate(2, NoDate());
        reset.Execute();
        if (!transaction.Commit())
            return false;
        DeleteEnclosureFiles(enclosures);
        return true;
    });
    if (!purged)
        return false;
    // Runs after the operation has returned, when the transaction object is gone, and only if the
    // purge was committed. What it achieves does not change the result: the items are purged by
    // then.
    CompactDatabase();
    return true;
}

// --- View links ---------------------------------------------------------------------------------------

bool CFeedDatabase::SetViewFeeds(DWORD viewId, const IdList& feedIds)
{
    // Replaces the whole list of links, so feedIds must hold all feeds the view is to have; an
    // empty list leaves it with none. The transaction keeps the old links if the new ones cannot
    // be committed.
    return RunOperation(false, [&] {
        DatabaseTransaction transaction(*this);
        DeleteRowsOf(u"ViewFeeds", u"ViewID", viewId);
        // Prepared once and run again for each feed with new values. An identifier that occurs
        // twice in the list is inserted twice, and all links get priority 0, whatever the old ones
        // had.
        DatabaseStatement insert(*this, u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(?,?,0)");
        for (DWORD feedId : feedIds) {
            BindId(insert, 0, viewId);
            BindId(insert, 1, feedId);
            insert.Execute();
        }
        return transaction.Commit();
    });
}

bool CFeedDatabase::SetFeedViews(DWORD feedId, const IdList& viewIds)
{
    // The same replacement seen from the feed: the delete goes by FeedID, so links of other feeds
    // in these views are untouched. The view still goes into parameter 0 and the feed into 1,
    // although here the feed is the fixed one.
    return RunOperation(false, [&] {
        DatabaseTransaction transaction(*this);
        DeleteRowsOf(u"ViewFeeds", u"FeedID", feedId);
        DatabaseStatement insert(*this, u"Insert Into ViewFeeds(ViewID,FeedID,Priority) Values(?,?,0)");
        for (DWORD viewId : viewIds) {
            BindId(insert, 0, viewId);
            BindId(insert, 1, feedId);
            insert.Execute();
        }
        return transaction.Commit();
    });
}
