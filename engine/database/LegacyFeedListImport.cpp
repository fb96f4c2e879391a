/*
 * Reads an old XML feed list into memory and then writes it into a feed database. The two steps
 * are separate calls on one object: ParseLegacyFeedList fills its lists, and ImportLegacyFeedList
 * hands them to a LegacyListWriter. Entries name their parents by a text path with "~" between the
 * parts, so groups are stored first, then subscriptions, then feeds, and the identifiers given out
 * are remembered to resolve the paths of later entries. In selection mode the parser collects only
 * active feeds and leaves groups and subscriptions empty.
 */
#include "engine/database/LegacyFeedListImport.h"

#include "engine/storage/Records.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "engine/database/FeedDatabase.h"
#include "platform/core/Messages.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace {

// Limits in UTF-16 units, applied through Left. A text may come out one unit shorter when the
// limit falls inside a surrogate pair.
constexpr std::size_t kViewLabelLength = 100;
constexpr std::size_t kTitleLength = 255;
constexpr char16_t kPathSeparator = u'~';
// CFeedDatabase::PurgeAllItems leaves feeds with this status out of its reset, so an imported
// inactive feed stays inactive after a purge.
constexpr std::int16_t kInactiveFeedStatus = 1;

// The first length characters, without cutting a surrogate pair in two.
std::u16string Left(std::u16string_view text, std::size_t length)
{
    return std::u16string(text.substr(0, WholeCharactersLength(text, length)));
}

std::u16string Raw(const CXmlNode* node, std::u16string_view name)
{
    return CXmlDocument::GetAttribute(node, name);
}

// Labels and parent paths must both be read through this, because a key made from labels is
// compared with a path character by character.
std::u16string Decoded(const CXmlNode* node, std::u16string_view name)
{
    return DecodeHtmlEntities(Raw(node, name));
}

int Integer(const CXmlNode* node, std::u16string_view name)
{
    return ParseInt(Raw(node, name));
}

// Looks at direct children only and keeps their order. A null parent gives an empty list, so a
// section that the file does not have reads as one without entries. The nodes still belong to the
// document, which has to outlive the result.
std::vector<const CXmlNode*> Elements(const CXmlNode* parent, std::u16string_view name)
{
    std::vector<const CXmlNode*> elements;
    if (parent) {
        for (const CXmlNode* child : parent->Children) {
            if (child->Name == name)
                elements.push_back(child);
        }
    }
    return elements;
}

// The full path of an entry, as its children write it: "News~World" and "Asia" give
// "News~World~Asia", and an empty parent path gives just "Asia".
std::u16string Key(std::u16string_view parentPath, std::u16string_view label)
{
    if (parentPath.empty())
        return std::u16string(label);
    return std::u16string(parentPath) + kPathSeparator + std::u16string(label);
}

// Components of a group's path: 0 at the top, one more for every "~".
std::size_t Level(std::u16string_view path)
{
    // The empty path needs its own case, as it has no "~" just like "News": "" gives 0, "News" 1
    // and "News~World" 2.
    return path.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), kPathSeparator));
}

// Only an address that equals the former host plus one of the listed names is changed; one with
// anything added, or in other letter case, stays as it is.
void ReplaceMovedVendorFeed(std::u16string& url)
{
    for (std::u16string_view name : kMovedVendorFeedNames) {
        if (url == std::u16string(kFormerVendorFeedHost) + std::u16string(name)) {
            url = std::u16string(kCurrentVendorFeedHost) + std::u16string(kMovedVendorFeedFolder) + std::u16string(name);
            return;
        }
    }
}

// The attributes that feed and subscription entries of both versions share; an entry
// without a label is named untitledPrefix + a new identifier.
template<typename Entry>
std::unique_ptr<Entry> ReadListEntry(const CXmlNode* node, std::u16string_view untitledPrefix)
{
    // Fills only what both kinds of entry have. The parent path and the flags of one kind are left
    // for the caller to set.
    auto entry = std::make_unique<Entry>();
    entry->Label = Decoded(node, u"label");
    if (entry->Label.empty())
        entry->Label = std::u16string(untitledPrefix) + IntegerToText(NewUniqueId());
    entry->Url = Decoded(node, u"url");
    entry->File = Raw(node, u"file");
    entry->IsActive = Integer(node, u"isActive");
    entry->IsToday = Integer(node, u"isToday");
    return entry;
}

std::unique_ptr<LegacyFeed> ReadFeed(const CXmlNode* node)
{
    return ReadListEntry<LegacyFeed>(node, u"No Title: ");
}

std::unique_ptr<LegacySubscription> ReadSubscription(const CXmlNode* node)
{
    return ReadListEntry<LegacySubscription>(node, u"Subscription: ");
}

// The identifier written for the first entry whose key (path~label) is key, 0 when none.
template<typename Entry>
DWORD IdOfFirstWithKey(const std::vector<std::unique_ptr<Entry>>& entries, std::u16string Entry::*path,
    const std::vector<DWORD>& ids, std::u16string_view key)
{
    // The two vectors run in parallel, so ids must be as long as entries. The search ends at the
    // first matching key even if its identifier is 0 because it was not stored; a later entry with
    // the same key is not tried.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = *entries[index];
        if (Key(entry.*path, entry.Label) == key)
            return ids[index];
    }
    return 0;
}

// Writes the lists through one database object and remembers what became of each entry.
class LegacyListWriter final {
public:
    // Keeps references and sizes its vectors from the lists, so the parsed lists must be complete
    // before the writer is made and must not change while it is in use.
    LegacyListWriter(CFeedDatabase& database, const CLegacyFeedListImport& list)
        : m_database(database)
        , m_list(list)
        , m_groupViews(list.Groups().size(), 0)
        , m_subscriptionIds(list.Subscriptions().size(), 0)
    {
    }

    // Each returns false when an entry could not be stored; the others are still written.
    bool WriteGroups();
    bool WriteSubscriptions();
    bool WriteFeeds();

private:
    // The view of the first group whose key is this, 0 when none.
    DWORD ViewOfGroup(std::u16string_view key) const;
    DWORD SubscriptionOf(std::u16string_view key) const;
    bool WriteGroup(std::size_t index);
    bool WriteFeed(const LegacyFeed& entry);

    CFeedDatabase& m_database;
    const CLegacyFeedListImport& m_list;
    // Same index as the entry in the parsed list. The value is 0 until the entry has been stored,
    // and stays 0 if that fails.
    std::vector<DWORD> m_groupViews;
    std::vector<DWORD> m_subscriptionIds;
};

DWORD LegacyListWriter::ViewOfGroup(std::u16string_view key) const
{
    return IdOfFirstWithKey(m_list.Groups(), &LegacyGroup::Path, m_groupViews, key);
}

DWORD LegacyListWriter::SubscriptionOf(std::u16string_view key) const
{
    return IdOfFirstWithKey(m_list.Subscriptions(), &LegacySubscription::ParentPath, m_subscriptionIds, key);
}

// Parents first: every level is written before the next, so a group finds its parent's view.
bool LegacyListWriter::WriteGroups()
{
    // One pass over all groups for each level, so the order in the file does not matter: if
    // "World" with path "News" is listed before "News" itself, pass 0 writes "News" and pass 1
    // writes "World".
    const auto& groups = m_list.Groups();
    std::size_t deepest = 0;
    for (const auto& group : groups)
        deepest = std::max(deepest, Level(group->Path));
    bool stored = true;
    for (std::size_t level = 0; level <= deepest && !groups.empty(); ++level) {
        for (std::size_t index = 0; index < groups.size(); ++index) {
            if (Level(groups[index]->Path) == level && !WriteGroup(index))
                stored = false;
        }
    }
    return stored;
}

bool LegacyListWriter::WriteGroup(std::size_t index)
{
    const LegacyGroup& group = *m_list.Groups()[index];
    ViewRecord view;
    view.ViewID = NewUniqueId();
    // Only the stored label is cut. Keys are built from the full label in the parsed list, so
    // children of a group with 120 characters in its label still find it.
    view.Label = Left(group.Label, kViewLabelLength);
    // Parent 0 puts the view at the top. A path that matches no stored group gives 0 as well, so
    // the group is kept at the top and not dropped.
    view.ParentID = group.Path.empty() ? 0 : ViewOfGroup(group.Path);
    // An insert that the database skipped reports success too, so the row is looked for.
    if (!m_database.InsertView(view) || !m_database.GetView(view.ViewID))
        return false;
    m_groupViews[index] = view.ViewID;
    return true;
}

bool LegacyListWriter::WriteSubscriptions()
{
    bool stored = true;
    const auto& subscriptions = m_list.Subscriptions();
    for (std::size_t index = 0; index < subscriptions.size(); ++index) {
        const LegacySubscription& entry = *subscriptions[index];
        SubscriptionRecord subscription;
        subscription.SubscriptionID = NewUniqueId();
        subscription.Title = Left(entry.Label, kTitleLength);
        subscription.SubscriptionUrl = entry.Url;
        subscription.IsFromFile = entry.FromFile != 0;
        // With noView false each subscription gets a view of its own; the returned view is only
        // tested for 0. ParentPath is not stored, it serves solely to build the key that the child
        // feeds look for.
        if (m_database.InsertSubscription(subscription, false) == 0
            || !m_database.GetSubscription(subscription.SubscriptionID)) {
            // The identifier stays 0, so the feeds of this subscription are still written later,
            // but without a link to it.
            stored = false;
            continue;
        }
        m_subscriptionIds[index] = subscription.SubscriptionID;
    }
    return stored;
}

bool LegacyListWriter::WriteFeeds()
{
    bool stored = true;
    for (const auto& entry : m_list.Feeds()) {
        if (!WriteFeed(*entry))
            stored = false;
    }
    return stored;
}

bool LegacyListWriter::WriteFeed(const LegacyFeed& entry)
{
    FeedRecord feed;
    feed.FeedID = NewUniqueId();
    feed.Title = Left(entry.Label, kTitleLength);
    feed.FeedUrl = entry.Url;
    feed.LinkUrl.clear();
    if (entry.IsActive == 0)
        feed.Status = kInactiveFeedStatus;
    DWORD viewId = 0;
    DWORD subscriptionId = 0;
    // A plain feed's path is that of its group. For a child the path is the key of its
    // subscription, and the part before the last "~" is the group: "News~Daily" gives the view of
    // "News" and the subscription "News~Daily". A child with just "Daily" gets a subscription but
    // no view.
    if (!entry.ParentPath.empty()) {
        if (entry.IsChild == 0) {
            viewId = ViewOfGroup(entry.ParentPath);
        } else {
            const std::size_t last = entry.ParentPath.rfind(kPathSeparator);
            if (last != std::u16string::npos)
                viewId = ViewOfGroup(std::u16string_view(entry.ParentPath).substr(0, last));
            subscriptionId = SubscriptionOf(entry.ParentPath);
        }
    }
    // A parent that was not found is passed as 0, for which InsertFeed writes no link. Such a feed
    // still counts as stored; only a missing feed row makes this false.
    return m_database.InsertFeed(feed, viewId, subscriptionId) && m_database.GetFeed(feed.FeedID);
}

}

// Lives only during one ParseLegacyFeedList call, whose local document it refers to. The parse
// methods copy all texts into entries, so no node pointer outlasts the document.
struct CLegacyFeedListImport::ParseContext {
    const CXmlDocument& document;
    const CXmlNode* root;
    bool selectionMode;
};

CLegacyFeedListImport::~CLegacyFeedListImport()
{
    Clear();
}

void CLegacyFeedListImport::Clear()
{
    m_groups.clear();
    m_subscriptions.clear();
    m_feeds.clear();
    m_activeFeeds.clear();
    m_parsed = false;
    m_filePath.clear();
}

BOOL CLegacyFeedListImport::ParseLegacyFeedList(std::u16string_view filePath, BOOL selectionMode)
{
    // Comes first so that a failed parse leaves empty lists, not those of an earlier file. The
    // path is set after it, because Clear empties the path too.
    Clear();
    m_filePath = filePath;
    CXmlDocument document;
    if (!document.LoadFile(filePath))
        return FALSE;
    const CXmlNode* root = document.GetNode(u"lumenfeed");
    if (!root)
        return FALSE;
    const ParseContext context { document, root, selectionMode != FALSE };
    // Compared as text, so "2" or "2.1" is refused just like a missing version.
    const std::u16string version = CXmlDocument::GetAttribute(root, u"version");
    if (version == u"1.0")
        ParseVersion1(context);
    else if (version == u"2.0")
        ParseVersion2(context);
    else
        return FALSE;
    m_parsed = true;
    return TRUE;
}

// A "1.0" list has no groups: its feeds go under "MyFeeds", its subscriptions under
// "MySubscriptions", and the feeds of a subscription are its children.
void CLegacyFeedListImport::ParseVersion1(const ParseContext& context)
{
    if (!context.selectionMode) {
        for (std::u16string_view label : { kLegacyFeedsGroup, kLegacySubscriptionsGroup })
            m_groups.push_back(std::make_unique<LegacyGroup>(LegacyGroup { std::u16string(label), u"", 1 }));
    }
    for (const CXmlNode* entry : Elements(context.root, u"source")) {
        if (Integer(entry, u"isSubscription") == 0) {
            auto feed = ReadFeed(entry);
            feed->ParentPath = kLegacyFeedsGroup;
            ReplaceMovedVendorFeed(feed->Url);
            AddFeed(std::move(feed), context.selectionMode);
            continue;
        }
        auto subscription = ReadSubscription(entry);
        subscription->ParentPath = kLegacySubscriptionsGroup;
        // Built before the move below, which leaves subscription null. It also has to use the
        // label as read, since an entry without one got a generated name that its children must
        // share.
        const std::u16string key = Key(subscription->ParentPath, subscription->Label);
        // Selection mode drops the subscription itself, yet its children are still read, because
        // they are feeds that can be selected.
        if (!context.selectionMode)
            m_subscriptions.push_back(std::move(subscription));
        for (const CXmlNode* child : Elements(entry, u"source")) {
            auto feed = ReadFeed(child);
            feed->ParentPath = key;
            feed->IsChild = 1;
            AddFeed(std::move(feed), context.selectionMode);
        }
    }
}

void CLegacyFeedListImport::ParseVersion2(const ParseContext& context)
{
    const CXmlDocument& document = context.document;
    if (!context.selectionMode) {
        for (const CXmlNode* node : Elements(document.GetNode(u"lumenfeed\\groups"), u"group")) {
            m_groups.push_back(std::make_unique<LegacyGroup>(
                LegacyGroup { Decoded(node, u"label"), Decoded(node, u"path"), Integer(node, u"isActive") }));
        }
        for (const CXmlNode* node : Elements(document.GetNode(u"lumenfeed\\subscriptions"), u"subscription")) {
            auto subscription = ReadSubscription(node);
            subscription->FromFile = Integer(node, u"fromFile");
            subscription->ParentPath = Decoded(node, u"parentPath");
            m_subscriptions.push_back(std::move(subscription));
        }
    }
    for (const CXmlNode* node : Elements(document.GetNode(u"lumenfeed\\sources"), u"source")) {
        auto feed = ReadFeed(node);
        feed->ParentPath = Decoded(node, u"parentPath");
        feed->IsChild = Integer(node, u"isChild");
        feed->Priority = Integer(node, u"prio");
        // A missing or unreadable number that parses as 0 is treated like an explicit 0 and
        // becomes 1.
        if (feed->Priority == 0)
            feed->Priority = 1;
        feed->RefreshDate = Decoded(node, u"refreshDate");
        ReplaceMovedVendorFeed(feed->Url);
        AddFeed(std::move(feed), context.selectionMode);
    }
}

// Takes over the feed. Outside selection mode each feed is kept, active or not, since the import
// stores inactive ones with their own status. In selection mode m_activeFeeds gets the active
// feeds and m_feeds those of them with isToday set: active and today lands in both, active alone
// in the first, inactive in neither.
void CLegacyFeedListImport::AddFeed(std::unique_ptr<LegacyFeed> feed, bool selectionMode)
{
    if (!selectionMode) {
        m_feeds.push_back(std::move(feed));
        return;
    }
    if (feed->IsActive == 0)
        return;
    // A copy, because each list owns its entries and the original may still be moved into m_feeds.
    m_activeFeeds.push_back(std::make_unique<LegacyFeed>(*feed));
    if (feed->IsToday != 0)
        m_feeds.push_back(std::move(feed));
}

BOOL CLegacyFeedListImport::ImportLegacyFeedList(std::u16string_view databasePath)
{
    CFeedDatabase database;
    WaitCursor wait;
    // A database that cannot be opened stores nothing, which the caller must hear about.
    if (database.OpenDatabase(databasePath, false) != OpenDatabaseResult::Opened)
        return FALSE;
    LegacyListWriter writer(database, *this);
    // Each step runs and is stored in its own variable before the results are combined; joined
    // directly with &&, a single failed group would stop the subscriptions and feeds from being
    // written. Entries stored before or after a failure remain in the database, so FALSE can also
    // mean a partial import.
    const bool groupsStored = writer.WriteGroups();
    const bool subscriptionsStored = writer.WriteSubscriptions();
    const bool feedsStored = writer.WriteFeeds();
    database.CloseDatabase();
    return groupsStored && subscriptionsStored && feedsStored;
}
