// CFeedDatabase: the feed update, which turns a downloaded feed file into stored items, and
// the store of a downloaded item page. Every text from the file is bound, never spliced into
// the SQL; identifiers are written as decimal numbers.

#include "engine/database/FeedDatabase.h"

#include "engine/text/Md5.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/SystemHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/database/ExtendedDataQueue.h"
#include "engine/database/FeedDatabaseInternal.h"
#include "engine/feeds/FeedDocument.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

std::atomic<bool> AutoPurgeFeedData { false };

namespace {

constexpr std::size_t kColumnLength = 255;
constexpr std::size_t kTwoColumnsLength = 2 * kColumnLength;
constexpr std::u16string_view kEllipsis = u"...";

// --- Texts and dates --------------------------------------------------------------------------------

// Longer than limit: the first limit - 3 characters and "...".
std::u16string Shortened(std::u16string text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    text.resize(limit - kEllipsis.size());
    return text + std::u16string(kEllipsis);
}

std::u16string TitleText(std::u16string raw)
{
    return Shortened(HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(std::move(raw)))), kColumnLength);
}

// A text of up to 510 characters spread over two columns of 255.
struct TwoColumns {
    std::u16string first;
    std::u16string second;
};

TwoColumns SplitIntoColumns(std::u16string text)
{
    text = Shortened(std::move(text), kTwoColumnsLength);
    TwoColumns columns;
    columns.first = text.substr(0, kColumnLength);
    if (text.size() > kColumnLength)
        columns.second = text.substr(kColumnLength);
    return columns;
}

// Channel and item dates: a plain date as the locale parser reads it keeps the wall time
// written in the feed; anything else (zones, offsets, ISO 8601) is converted to UTC.
CTime FeedDateTime(std::u16string_view text)
{
    if (text.empty())
        return GetUtcNowTime();
    COleDateTime written;
    if (written.ParseDateTime(text))
        return CTime(written.GetFields());
    return ParseFeedDate(text);
}

SYSTEMTIME FeedDate(std::u16string_view text)
{
    return FeedDateTime(text).GetLocalFields();
}

// Pieces of at most kTextChunkLength characters. A piece never ends between the two halves
// of a surrogate pair, so each row holds whole characters whatever the file's encoding.
std::vector<std::u16string_view> TextChunks(std::u16string_view text)
{
    std::vector<std::u16string_view> chunks;
    while (!text.empty()) {
        const std::size_t length = WholeCharactersLength(text, kTextChunkLength);
        chunks.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return chunks;
}

void BindId(DatabaseStatement& statement, int index, DWORD id)
{
    statement->BindInt(index, static_cast<std::int32_t>(id));
}

// Inserts the text into FeedItemShortData or FeedItemLongData, LinkOrder counting from 1.
void InsertTextChunks(DatabaseStatement& insert, DWORD feedItemId, DWORD feedId, std::u16string_view text)
{
    std::int16_t order = 0;
    for (std::u16string_view chunk : TextChunks(text)) {
        BindId(insert, 0, feedItemId);
        BindId(insert, 1, feedId);
        insert->BindShort(2, ++order);
        insert->BindText(3, chunk);
        insert.Execute();
    }
}

std::u16string TextChunkInsert(std::u16string_view table)
{
    return u"Insert Into " + std::u16string(table) + u"(FeedItemID,FeedID,LinkOrder,Keep,TextData) Values(?,?,?,0,?)";
}

// --- The update ----------------------------------------------------------------------------------------

// The feed's settings that steer the update; the defaults are those of a feed without a row.
struct FeedSettings {
    int maxItems = 50;
    bool extendedData = false;
    bool hasAudio = false;
    int extendedAudio = 50;
    std::int16_t priority = 1;
    std::u16string title;   // shown in the titles of page jobs
};

FeedSettings SettingsOf(const FeedRecord* feed)
{
    FeedSettings settings;
    if (!feed)
        return settings;
    settings.maxItems = std::max<int>(feed->MaxItems, 0);
    settings.extendedData = feed->ExtendedData;
    settings.hasAudio = feed->HasAudio;
    settings.extendedAudio = std::max<int>(feed->ExtendedAudio, 0);
    settings.priority = feed->Priority;
    settings.title = HtmlToText(DecodeHtmlEntities(DecodeHtmlEntities(feed->Title)));
    return settings;
}

enum class EntryFate {
    New,           // to be stored
    Stored,        // already in the database
    Deleted,       // the user deleted it
    Repeated,      // a second entry of the file with the same key and title
    BeyondLimit,   // would be pruned by this very update
};

struct PreparedEntry {
    const FeedEntry* source = nullptr;
    DWORD newId = 0;
    std::u16string title;
    std::u16string link;   // decoded, not yet cut to the two columns
    std::u16string key;
    bool storesEnclosure = false;
    EntryFate fate = EntryFate::New;
    DWORD storedId = 0;
    bool storedKept = false;
};

struct StoredItem {
    DWORD id = 0;
    bool kept = false;
};

struct KeywordView {
    DWORD viewId = 0;
    std::vector<std::u16string> pieces;   // lower-case, trimmed, none empty
};

class FeedUpdate final {
public:
    FeedUpdate(CFeedDatabase& database, DWORD feedId, CFeedDocument& document, std::u16string digest)
        : m_database(database)
        , m_feedId(feedId)
        , m_feedIdText(IntegerToText(feedId))
        , m_document(document)
        , m_digest(std::move(digest))
        , m_autoPurge(AutoPurgeFeedData.load())
    {
    }

    // Runs under the database lock.
    bool Run();

    struct PageJob {
        DWORD feedItemId = 0;
        std::u16string url;
        std::u16string title;
    };
    const std::vector<PageJob>& PageJobs() const { return m_pageJobs; }

private:
    void WriteFeedRow(const SYSTEMTIME& now);
    void LimitEnclosures();
    std::vector<PreparedEntry> PrepareEntries();
    void RaiseAboveStoredItems(std::vector<PreparedEntry>& entries);
    void ClassifyEntries(std::vector<PreparedEntry>& entries);
    void KeepWithinMaxItems(std::vector<PreparedEntry>& entries) const;
    void StoreEntry(const PreparedEntry& entry, const SYSTEMTIME& now);
    void InsertItemRow(const PreparedEntry& entry, const SYSTEMTIME& now);
    void FileIntoKeywordViews(const PreparedEntry& entry);
    void LoadKeywordViews();
    // The statement of sql, prepared at its first use in this update and run again with new
    // values after that.
    DatabaseStatement& Prepared(const std::u16string& sql);
    std::unordered_set<std::u16string> ReadDeletedKeys();
    std::unordered_map<std::u16string, StoredItem> ReadStoredItems();
    IdList ItemsToPrune();
    void Prune();
    void SettleEnclosureFiles(const std::vector<EnclosureFile>& enclosures, bool hasFeedRow);

    static std::u16string StoredKey(const std::u16string& key, const std::u16string& title)
    {
        return key + u'\n' + title;
    }

    CFeedDatabase& m_database;
    const DWORD m_feedId;
    const std::u16string m_feedIdText;
    CFeedDocument& m_document;
    const std::u16string m_digest;
    const bool m_autoPurge;
    FeedSettings m_settings;

    std::vector<KeywordView> m_keywordViews;
    std::unordered_map<std::u16string, std::unique_ptr<DatabaseStatement>> m_statements;
    std::unordered_set<DWORD> m_seen;
    int m_pageCounter = 0;
    std::vector<PageJob> m_pageJobs;
    std::u16string m_storedTitle;
    std::unordered_set<DWORD> m_pruned;
};

bool FeedUpdate::Run()
{
    // Read again under the lock that covers the writes, so another program's change of the
    // settings in between cannot be pruned against.
    const std::unique_ptr<FeedRecord> feed = m_database.GetFeed(m_feedId);
    m_settings = SettingsOf(feed.get());
    LoadKeywordViews();

    // A transaction of its own, or a savepoint inside the caller's (a download run): a failed
    // update is undone whole either way, so a feed row that holds the new digest never hides
    // entries that were not stored. The file is also written once, not once per statement.
    DatabaseTransaction transaction(m_database, OnFailure::RollBack);
    const std::vector<EnclosureFile> enclosures
        = ReadEnclosureFiles(m_database, u"FeedItemAudioData.FeedID = " + SqlId(m_feedId));
    const SYSTEMTIME now = GetUtcNow();
    WriteFeedRow(now);
    if (m_settings.hasAudio)
        LimitEnclosures();

    std::vector<PreparedEntry> entries = PrepareEntries();
    RaiseAboveStoredItems(entries);
    ClassifyEntries(entries);
    if (!m_autoPurge)
        KeepWithinMaxItems(entries);

    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->fate == EntryFate::Stored)
            m_seen.insert(entry->storedId);
        else if (entry->fate == EntryFate::New)
            StoreEntry(*entry, now);
    }
    Prune();
    m_statements.clear();
    if (!transaction.Commit()) {
        m_pageJobs.clear();
        return false;
    }
    SettleEnclosureFiles(enclosures, feed != nullptr);
    return true;
}

// Runs once the writes are committed. The files of pruned items go. When the stored title
// changed the enclosure folder's name, the feed's files move to the folder of the new name
// (merged into it when it exists), so that every row finds its file; they move one by one,
// because a feed of the same old title may share the old folder.
void FeedUpdate::SettleEnclosureFiles(const std::vector<EnclosureFile>& enclosures, bool hasFeedRow)
{
    for (const EnclosureFile& file : enclosures) {
        EnclosureFile renamed = file;
        if (hasFeedRow)
            renamed.folder = EnclosureFolderName(m_storedTitle);
        const std::u16string oldPath = file.Path();
        const std::u16string newPath = renamed.Path();
        if (m_pruned.contains(file.feedItemId)) {
            DeleteFile(oldPath);
            DeleteFile(newPath);
        } else if (newPath != oldPath && FileExists(oldPath)) {
            CreateDirectory(FolderOf(newPath));
            MoveFile(oldPath, newPath);
        }
        if (newPath != oldPath)
            RemoveDirectory(FolderOf(oldPath));   // only once it is empty
    }
}

void FeedUpdate::WriteFeedRow(const SYSTEMTIME& now)
{
    std::u16string link = m_document.Link.substr(0, kColumnLength);
    link = StripCData(DecodeHtmlEntities(std::move(link)));
    const TwoColumns description = SplitIntoColumns(m_document.Description);
    DatabaseStatement update(m_database,
        u"Update Feeds Set Title = ?,FeedType = ?,LinkUrl = ?,Description1 = ?,Description2 = ?,LastDigestKey = ?,"
        u"LastDownloadDate = ?,LastFeedDate = ?,Status = 2 Where FeedID = "
            + SqlId(m_feedId));
    m_storedTitle = TitleText(m_document.Title);
    update->BindText(0, m_storedTitle);
    update->BindShort(1, m_document.Format);
    update->BindText(2, link);
    update->BindText(3, description.first);
    update->BindText(4, description.second);
    update->BindText(5, m_digest);
    update->BindDate(6, now);
    update->BindDate(7, FeedDate(m_document.Date));
    update.Execute();
}

// Only the first ExtendedAudio enclosures of the file, in document order, are kept.
void FeedUpdate::LimitEnclosures()
{
    int count = 0;
    for (const auto& entry : m_document.Entries) {
        if (entry->EnclosureUrl.empty())
            continue;
        if (++count > m_settings.extendedAudio) {
            entry->EnclosureUrl.clear();
            entry->EnclosureLength = 0;
        }
    }
}

// Identifiers are drawn from the last entry to the first, so the first entry of the file gets
// the highest and counts as the newest item.
std::vector<PreparedEntry> FeedUpdate::PrepareEntries()
{
    std::vector<PreparedEntry> entries(m_document.Entries.size());
    for (std::size_t index = entries.size(); index-- > 0;) {
        const FeedEntry& source = *m_document.Entries[index];
        PreparedEntry& entry = entries[index];
        entry.source = &source;
        entry.newId = NewUniqueId();
        entry.title = TitleText(source.Title);
        entry.link = StripCData(DecodeHtmlEntities(source.Link));
        const std::u16string& key = !source.Guid.empty() ? source.Guid
                                   : !source.Date.empty() ? source.Date
                                                          : entry.link;
        entry.key = key.substr(0, kColumnLength);
        entry.storesEnclosure = !source.EnclosureUrl.empty();
    }
    return entries;
}

// Each program draws identifiers from its own clock and counter, and a long download run
// counts far ahead of the clock, so the other program's identifiers may already be stored.
// Moved above every stored item, the new items stay unique and the newest of their feed.
void FeedUpdate::RaiseAboveStoredItems(std::vector<PreparedEntry>& entries)
{
    if (entries.empty())
        return;
    DatabaseStatement statement(m_database, u"Select Max(FeedItemID) From FeedItems");
    if (!statement.Next())
        return;
    const std::int64_t highestStored = statement->GetInt(0);
    const std::int64_t lowestNew = entries.back().newId;   // drawn first
    if (lowestNew > highestStored)
        return;
    const DWORD offset = DWORD(highestStored + 1 - lowestNew);
    for (PreparedEntry& entry : entries)
        entry.newId += offset;
}

// The deleted-key test reads the keys recorded in the file, so an item deleted by the other
// program or in an earlier run stays deleted; the test of stored items also knows an entry
// without guid, date or link by its title, so it is stored once and not at every download.
void FeedUpdate::ClassifyEntries(std::vector<PreparedEntry>& entries)
{
    const std::unordered_set<std::u16string> deletedKeys = ReadDeletedKeys();
    std::unordered_map<std::u16string, StoredItem> storedItems = ReadStoredItems();
    std::unordered_set<std::u16string> keysOfThisFile;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (deletedKeys.contains(Md5OfString(m_feedIdText + entry->key + entry->title))) {
            entry->fate = EntryFate::Deleted;
            continue;
        }
        const std::u16string storedKey = StoredKey(entry->key, entry->title);
        if (!keysOfThisFile.insert(storedKey).second) {
            entry->fate = EntryFate::Repeated;
            continue;
        }
        const auto stored = storedItems.find(storedKey);
        if (stored != storedItems.end()) {
            entry->fate = EntryFate::Stored;
            entry->storedId = stored->second.id;
            entry->storedKept = stored->second.kept;
        }
    }
}

// Pruning keeps the MaxItems highest identifiers. An entry that has MaxItems entries of the
// feed before it in the file is older than all of them: stored as new, it would either be
// pruned at once or, with its new high identifier, push newer items out. It is not stored.
void FeedUpdate::KeepWithinMaxItems(std::vector<PreparedEntry>& entries) const
{
    int itemsBefore = 0;
    for (PreparedEntry& entry : entries) {
        if (entry.fate == EntryFate::New) {
            if (itemsBefore >= m_settings.maxItems)
                entry.fate = EntryFate::BeyondLimit;
            else
                ++itemsBefore;
        } else if (entry.fate == EntryFate::Stored && !entry.storedKept) {
            ++itemsBefore;
        }
    }
}

std::unordered_set<std::u16string> FeedUpdate::ReadDeletedKeys()
{
    const std::vector<std::u16string>& ownKeys = m_database.DeletedKeys();
    std::unordered_set<std::u16string> keys(ownKeys.begin(), ownKeys.end());
    DatabaseStatement statement(m_database, u"Select DeletedKey From DeletedItems");
    while (statement.Next())
        keys.insert(statement->GetText(0));
    return keys;
}

// One query for the whole feed instead of one per entry; the comparison is exact, as "="
// on the text columns is.
std::unordered_map<std::u16string, StoredItem> FeedUpdate::ReadStoredItems()
{
    std::unordered_map<std::u16string, StoredItem> items;
    DatabaseStatement statement(m_database,
        u"Select FeedItemID,Status,GUID,Title From FeedItems Where FeedID = " + SqlId(m_feedId));
    while (statement.Next()) {
        const StoredItem item { static_cast<DWORD>(statement->GetInt(0)), statement->GetShort(1) == 3 };
        items.emplace(StoredKey(statement->GetText(2), statement->GetText(3)), item);
    }
    return items;
}

void FeedUpdate::StoreEntry(const PreparedEntry& entry, const SYSTEMTIME& now)
{
    const FeedEntry& source = *entry.source;
    InsertItemRow(entry, now);
    m_seen.insert(entry.newId);
    InsertTextChunks(Prepared(TextChunkInsert(u"FeedItemShortData")), entry.newId, m_feedId, source.Content);
    if (m_settings.extendedData) {
        ++m_pageCounter;
        m_pageJobs.push_back({ entry.newId, entry.link,
            u"Extended Data (" + IntegerToText(m_pageCounter) + u") for: " + m_settings.title });
    }
    if (m_settings.hasAudio && entry.storesEnclosure) {
        DatabaseStatement& insert
            = Prepared(u"Insert Into FeedItemAudioData(FeedItemID,FeedID,Link,Size,Status,Keep) Values(?,?,?,?,0,0)");
        BindId(insert, 0, entry.newId);
        BindId(insert, 1, m_feedId);
        insert->BindText(2, DecodeHtmlEntities(DecodeHtmlEntities(source.EnclosureUrl)).substr(0, kColumnLength));
        insert->BindInt(3, source.EnclosureLength);
        insert.Execute();
    }
    FileIntoKeywordViews(entry);
}

void FeedUpdate::InsertItemRow(const PreparedEntry& entry, const SYSTEMTIME& now)
{
    // HasDescription and HasAudio stay NULL when not set, as they always were.
    const bool hasDescription = !entry.source->Content.empty();
    const TwoColumns link = SplitIntoColumns(entry.link);
    DatabaseStatement& insert = Prepared(
        u"Insert Into FeedItems(FeedItemID,FeedID,GUID,Title,LinkUrl,LinkUrl2,Status,ItemDate,DateEntered,"
        u"HasDescription,HasAudio) Values(?,?,?,?,?,?,1,?,?,"
        + std::u16string(hasDescription ? u"1" : u"NULL") + u","
        + std::u16string(entry.storesEnclosure ? u"1" : u"NULL") + u")");
    BindId(insert, 0, entry.newId);
    BindId(insert, 1, m_feedId);
    insert->BindText(2, entry.key);
    insert->BindText(3, entry.title);
    insert->BindText(4, link.first);
    insert->BindText(5, link.second);
    insert->BindDate(6, FeedDate(entry.source->Date));
    insert->BindDate(7, now);
    insert.Execute();
}

DatabaseStatement& FeedUpdate::Prepared(const std::u16string& sql)
{
    std::unique_ptr<DatabaseStatement>& statement = m_statements[sql];
    if (!statement)
        statement = std::make_unique<DatabaseStatement>(m_database, sql);
    return *statement;
}

void FeedUpdate::LoadKeywordViews()
{
    for (const auto& view : m_database.KeywordViewCache()) {
        KeywordView keywordView;
        keywordView.viewId = view->ViewID;
        for (const std::u16string& piece : Split(view->Keywords, u',')) {
            std::u16string word = ToLower(Trim(piece));
            if (!word.empty())
                keywordView.pieces.push_back(std::move(word));
        }
        if (!keywordView.pieces.empty())
            m_keywordViews.push_back(std::move(keywordView));
    }
}

// A view files the item when one of its words occurs in the raw content or title.
void FeedUpdate::FileIntoKeywordViews(const PreparedEntry& entry)
{
    if (m_keywordViews.empty())
        return;
    const std::u16string content = ToLower(entry.source->Content);
    const std::u16string title = ToLower(entry.source->Title);
    DatabaseStatement& insert = Prepared(u"Insert Into ViewFeedItems(ViewID,FeedID,FeedItemID,Priority) Values(?,?,?,?)");
    for (const KeywordView& view : m_keywordViews) {
        const bool matches = std::any_of(view.pieces.begin(), view.pieces.end(), [&](const std::u16string& word) {
            return content.find(word) != std::u16string::npos || title.find(word) != std::u16string::npos;
        });
        if (!matches)
            continue;
        BindId(insert, 0, view.viewId);
        BindId(insert, 1, m_feedId);
        BindId(insert, 2, entry.newId);
        insert->BindShort(3, m_settings.priority);
        insert.Execute();
    }
}

// Kept items (Status 3) are never pruned; identifiers, not dates, tell the newest items.
// Without AutoPurgeFeedData the items still in the file come first and the others after
// them, each by identifier, so an item that left the feed can never push out one that is
// still in it (which the next update would store again as new and unread).
IdList FeedUpdate::ItemsToPrune()
{
    IdList inFile;
    IdList others;
    DatabaseStatement statement(m_database,
        u"Select FeedItemID From FeedItems Where FeedID = " + SqlId(m_feedId)
            + u" And Status <> 3 Order By FeedItemID Desc");
    while (statement.Next()) {
        const DWORD id = static_cast<DWORD>(statement->GetInt(0));
        (m_seen.contains(id) ? inFile : others).push_back(id);
    }
    if (m_autoPurge)
        return others;
    IdList ranked = std::move(inFile);
    ranked.insert(ranked.end(), others.begin(), others.end());
    const std::size_t keep = std::min(ranked.size(), std::size_t(m_settings.maxItems));
    return IdList(ranked.begin() + std::ptrdiff_t(keep), ranked.end());
}

void FeedUpdate::Prune()
{
    for (DWORD id : ItemsToPrune()) {
        for (std::u16string_view table :
            { u"ViewFeedItems", u"FeedItems", u"FeedItemShortData", u"FeedItemLongData", u"FeedItemAudioData" }) {
            DatabaseStatement& remove = Prepared(u"Delete From " + std::u16string(table) + u" Where FeedItemID = ?");
            BindId(remove, 0, id);
            remove.Execute();
        }
        m_pruned.insert(id);
    }
}

} // namespace

bool CFeedDatabase::UpdateFeedFromFile(DWORD feedId, std::u16string_view path, ExtendedDataQueue* downloader)
{
    const std::u16string digest = Md5OfFile(path);
    const std::unique_ptr<FeedRecord> feed = GetFeed(feedId);
    if (feed && !digest.empty() && feed->LastDigestKey == digest)
        return true;

    // Relative links resolve against the feed's own address.
    CFeedDocument document;
    if (!document.ParseFeedFile(path, feed ? std::u16string_view(feed->FeedUrl) : std::u16string_view()))
        return false;
    // A feed never stored has no last date of its own (a new row holds the minute it was
    // added): compared with it, a feed dated "now" was taken as unchanged and stored nothing.
    if (feed && !feed->LastDigestKey.empty() && !document.Date.empty()
        && FormatGmtTime(FeedDateTime(document.Date)) == FormatGmtDate(feed->LastFeedDate))
        return true;

    FeedUpdate update(*this, feedId, document, digest);
    const bool stored = RunOperation(false, [&update] { return update.Run(); });
    // Queued only once the lock is gone: the downloader reports the new queue length to its
    // window with a blocking send, and that window's thread may be waiting for this lock.
    if (downloader && stored) {
        for (const FeedUpdate::PageJob& job : update.PageJobs())
            downloader->QueueExtendedData(feedId, job.feedItemId, job.url, job.title);
    }
    return stored;
}

bool CFeedDatabase::StoreExtendedData(DWORD feedId, DWORD feedItemId, std::u16string_view path,
    std::u16string_view baseUrl)
{
    std::u16string page;
    CTextFile file;
    if (file.Open(path, CFile::modeRead))
        page = AbsolutizeLinks(file.ReadAll(TRUE), baseUrl);
    return RunOperation(false, [&] {
        // A page stored in part would be joined to the whole one that a retry stores.
        DatabaseTransaction transaction(*this, OnFailure::RollBack);
        DatabaseStatement insert(*this, TextChunkInsert(u"FeedItemLongData"));
        InsertTextChunks(insert, feedItemId, feedId, page);
        if (!page.empty())
            ExecuteSql(*this, u"Update FeedItems Set HasExtended = 1 Where FeedItemID = " + SqlId(feedItemId));
        return transaction.Commit();
    });
}
