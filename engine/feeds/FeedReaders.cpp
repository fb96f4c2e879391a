// The RSS and Atom readers of CFeedDocument: channel-level texts from fixed element paths,
// then one FeedEntry per item or entry, with the element names that give an entry's title,
// link, date and content overridable per format ("RSSMap\MapN" in the settings).

#include "engine/feeds/FeedDocument.h"

#include "engine/system/SettingsStore.h"
#include "engine/text/TextHelpers.h"
#include "engine/system/TimeHelpers.h"
#include "engine/xml/XmlDocument.h"
#include "platform/core/Strings.h"

#include <vector>

namespace {

// Element names chosen in the RSS Mapping dialog for one format, lower-cased; empty when
// the default rules apply.
struct EntryOverrides {
    std::u16string title;
    std::u16string link;
    std::u16string date;
    std::u16string content;
    bool contentAsMarkup = false;   // XmlChildren: the content element holds markup
};

int MapIndexOf(FeedFormat format)
{
    switch (format) {
    case FeedFormatRss090: return 0;
    case FeedFormatRss091: return 1;
    case FeedFormatRss092: return 2;
    case FeedFormatRss093: return 3;
    case FeedFormatRss10: return 4;
    case FeedFormatRss20: return 5;
    case FeedFormatAtom03: return 6;
    case FeedFormatAtom10: return 7;
    default: return -1;   // a section nothing writes
    }
}

// Read afresh for every document, so a change in the mapping dialog applies to the next
// feed read.
EntryOverrides LoadEntryOverrides(FeedFormat format)
{
    CSettingsStore settings;
    OpenProductSettings(settings);
    const int map = MapIndexOf(format);
    EntryOverrides overrides;
    if (map < 0)
        return overrides;
    overrides.title = ToLower(settings.GetString(MapSetting(Setting::MapTitle, map)));
    overrides.link = ToLower(settings.GetString(MapSetting(Setting::MapLink, map)));
    overrides.date = ToLower(settings.GetString(MapSetting(Setting::MapDate, map)));
    overrides.content = ToLower(settings.GetString(MapSetting(Setting::MapContent, map)));
    overrides.contentAsMarkup = !overrides.content.empty() && settings.GetInt(MapSetting(Setting::MapXmlChildren, map)) != 0;
    return overrides;
}

bool OverrideNames(const std::u16string& override, const std::u16string& name)
{
    return !override.empty() && override == name;
}

// A feed that writes markup without escaping it gives an element child elements and no
// text of its own; its inner markup is then what the feed meant.
std::u16string TextOf(const CXmlNode& node)
{
    if (!node.Text.empty() || node.Children.empty())
        return std::u16string(node.Text);
    return node.InnerMarkup();
}

// An element that asked for its markup but holds only text (CDATA or escaped HTML) has no
// inner markup; its text is what the feed meant, so it is used instead of nothing.
std::u16string MarkupOrText(const CXmlNode& node)
{
    std::u16string markup = node.InnerMarkup();
    return markup.empty() ? std::u16string(node.Text) : markup;
}

// Atom content and summary: markup for the XML types. "xhtml" (Atom 1.0) is markup too,
// though the word does not contain "xml"; read as text it would be empty.
std::u16string AtomText(const CXmlNode& node)
{
    const std::u16string type = CXmlDocument::GetAttribute(&node, u"type");
    if (type.find(u"xml") != std::u16string::npos || type == u"xhtml")
        return MarkupOrText(node);
    return TextOf(node);
}

// The base address of an element: the feed's own address, then every xml:base from the root
// down to the element, each resolved against the one above it.
std::u16string BaseOf(const CXmlNode& node, std::u16string_view address)
{
    std::vector<const CXmlNode*> chain;
    for (const CXmlNode* element = &node; element; element = element->Parent)
        chain.push_back(element);
    std::u16string base(address);
    for (auto element = chain.rbegin(); element != chain.rend(); ++element) {
        const std::u16string declared = CXmlDocument::GetAttribute(*element, u"xml:base");
        if (!declared.empty())
            base = ResolveUrl(base, Trim(DecodeHtmlEntities(declared)));
    }
    return base;
}

// A relative link as written cannot be opened; it is resolved against the element's base.
// Absolute links, and links without a base to resolve against, stay exactly as written.
std::u16string Resolved(std::u16string link, const CXmlNode& node, std::u16string_view address)
{
    const std::u16string written = Trim(StripCData(link));
    if (written.empty())
        return link;
    const std::u16string resolved = ResolveUrl(BaseOf(node, address), written);
    return resolved == written ? link : resolved;
}

// urlAttribute: "url" in RSS, "href" in an Atom link of rel "enclosure".
void ReadEnclosure(FeedEntry& entry, const CXmlNode& node, std::u16string_view urlAttribute,
                   std::u16string_view address)
{
    const std::u16string type = ToLower(CXmlDocument::GetAttribute(&node, u"type"));
    const bool audio = type.find(u"audio/mpeg") != std::u16string::npos
                       || type.find(u"audio/mp3") != std::u16string::npos;
    if (!audio && !type.empty())
        return;
    entry.EnclosureUrl = Resolved(CXmlDocument::GetAttribute(&node, urlAttribute), node, address);
    entry.EnclosureLength = ParseInt(CXmlDocument::GetAttribute(&node, u"length"));
    if (type.empty() && entry.EnclosureUrl.find(u".mp3") == std::u16string::npos) {
        entry.EnclosureUrl.clear();
        entry.EnclosureLength = 0;
    }
}

// What an entry's elements gave besides the entry's own fields.
struct EntryExtras {
    std::u16string encodedContent;   // the first content:encoded
};

void ApplyRssRules(FeedEntry& entry, EntryExtras& extras, const CXmlNode& node, const std::u16string& n,
                   FeedFormat format, const EntryOverrides& overrides, std::u16string_view address)
{
    const bool searchResult = format == FeedFormatSearchResult;
    if (n == u"guid")
        entry.Guid = TextOf(node);
    else if (OverrideNames(overrides.title, n) || (n == u"title" && entry.Title.empty()))
        entry.Title = TextOf(node);
    else if (OverrideNames(overrides.link, n) && !searchResult)
        entry.Link = Resolved(TextOf(node), node, address);
    else if (n == u"link" && entry.Link.empty() && !searchResult)
        entry.Link = Resolved(TextOf(node), node, address);
    else if (n == u"source" && searchResult)
        entry.Link = CXmlDocument::GetAttribute(&node, u"url");
    else if (OverrideNames(overrides.date, n))
        entry.Date = TextOf(node);
    else if (n == u"pubdate") {
        if (overrides.date.empty() || entry.Date.empty())
            entry.Date = TextOf(node);
    } else if (n == u"dc:date" && entry.Date.empty())
        entry.Date = TextOf(node);
    else if (OverrideNames(overrides.content, n))
        entry.Content = overrides.contentAsMarkup ? MarkupOrText(node) : TextOf(node);
    else if ((n == u"description" || n == u"itunes:summary") && entry.Content.empty())
        entry.Content = TextOf(node);
    else if (n == u"enclosure")
        ReadEnclosure(entry, node, u"url", address);
    else if (n == u"content:encoded" && extras.encodedContent.empty())
        extras.encodedContent = TextOf(node);
}

bool IsBlank(const std::u16string& text)
{
    return Trim(StripCData(text)).empty();
}

// Blog and shop feeds often carry an item's only text in content:encoded. It is taken when
// nothing else gave a text, so a description or a mapped element still comes first.
void FinishRssEntry(FeedEntry& entry, EntryExtras& extras)
{
    if (IsBlank(entry.Content) && !IsBlank(extras.encodedContent))
        entry.Content = std::move(extras.encodedContent);
}

// An Atom podcast names each episode in a link of rel "enclosure"; it is read under the RSS
// enclosure's audio rules and never taken as the entry's page.
bool IsEnclosureLink(const CXmlNode& node, const std::u16string& n)
{
    return n == u"link" && CXmlDocument::GetAttribute(&node, u"rel") == u"enclosure";
}

// The content rules the two Atom versions share.
void ApplyAtomContentRules(FeedEntry& entry, const CXmlNode& node, const std::u16string& n,
                           const EntryOverrides& overrides)
{
    if (OverrideNames(overrides.content, n)) {
        entry.Content = overrides.contentAsMarkup ? MarkupOrText(node) : TextOf(node);
    } else if (n == u"content") {
        // Without a content override a content element replaces what a summary gave.
        if (overrides.content.empty() || entry.Content.empty())
            entry.Content = AtomText(node);
    } else if (n == u"summary" && entry.Content.empty()) {
        entry.Content = AtomText(node);
    }
}

// The rules the two Atom versions test first: the id, the title and an overridden link.
// True when one of them took the element.
bool ApplyAtomLeadingRules(FeedEntry& entry, const CXmlNode& node, const std::u16string& n,
                           const EntryOverrides& overrides, std::u16string_view address)
{
    if (IsEnclosureLink(node, n))
        ReadEnclosure(entry, node, u"href", address);
    else if (n == u"id")
        entry.Guid = TextOf(node);
    else if (OverrideNames(overrides.title, n) || (n == u"title" && entry.Title.empty()))
        entry.Title = TextOf(node);
    else if (OverrideNames(overrides.link, n))
        entry.Link = Resolved(TextOf(node), node, address);
    else
        return false;
    return true;
}

void ApplyAtom03Rules(FeedEntry& entry, const CXmlNode& node, const std::u16string& n,
                      const EntryOverrides& overrides, std::u16string_view address)
{
    if (ApplyAtomLeadingRules(entry, node, n, overrides, address))
        return;
    if (n == u"link" && entry.Link.empty())
        entry.Link = Resolved(CXmlDocument::GetAttribute(&node, u"href"), node, address);
    else if (OverrideNames(overrides.date, n) || (n == u"issued" && entry.Date.empty()))
        entry.Date = TextOf(node);
    else
        ApplyAtomContentRules(entry, node, n, overrides);
}

// Atom 1.0 link precedence: a link without rel wins, "alternate" is taken only while
// nothing better came, any other rel is ignored.
void ReadAtom10Link(std::u16string& link, const CXmlNode& node, std::u16string_view address)
{
    const std::u16string rel = CXmlDocument::GetAttribute(&node, u"rel");
    if (rel.empty())
        link = Resolved(CXmlDocument::GetAttribute(&node, u"href"), node, address);
    else if (rel == u"alternate" && link.empty())
        link = Resolved(CXmlDocument::GetAttribute(&node, u"href"), node, address);
}

void ApplyAtom10Rules(FeedEntry& entry, const CXmlNode& node, const std::u16string& n,
                      const EntryOverrides& overrides, std::u16string_view address)
{
    if (ApplyAtomLeadingRules(entry, node, n, overrides, address))
        return;
    if (overrides.link.empty() && n == u"link")
        ReadAtom10Link(entry.Link, node, address);
    else if (OverrideNames(overrides.date, n) || ((n == u"updated" || n == u"published") && entry.Date.empty()))
        entry.Date = TextOf(node);
    else
        ApplyAtomContentRules(entry, node, n, overrides);
}

} // namespace

void CFeedDocument::ReadFeedEntries(FeedFormat format, const CXmlNode* firstNode)
{
    const EntryOverrides overrides = LoadEntryOverrides(format);
    const bool atom = format == FeedFormatAtom03 || format == FeedFormatAtom10;
    const std::u16string_view entryName = atom ? u"entry" : u"item";
    for (const CXmlNode* node = firstNode; node; node = node->NextSibling) {
        if (ToLower(node->Name) != entryName)
            continue;
        auto entry = std::make_unique<FeedEntry>();
        EntryExtras extras;
        for (const CXmlNode* child : node->Children) {
            const std::u16string n = ToLower(child->Name);
            if (format == FeedFormatAtom03)
                ApplyAtom03Rules(*entry, *child, n, overrides, m_address);
            else if (format == FeedFormatAtom10)
                ApplyAtom10Rules(*entry, *child, n, overrides, m_address);
            else
                ApplyRssRules(*entry, extras, *child, n, format, overrides, m_address);
        }
        if (!atom)
            FinishRssEntry(*entry, extras);
        Entries.push_back(std::move(entry));
    }
}

namespace {

enum class TitleText { Raw, WithoutCData };

struct ChannelLayout {
    FeedFormat format;
    std::u16string_view formatName;
    std::u16string_view root;
    std::u16string_view channelPath;
    std::u16string_view firstItemPath;
    TitleText title;
};

// The two RSS roots: "rss" keeps its items inside the channel, "rdf:RDF" beside it.
ChannelLayout RssLayout(FeedFormat format, std::u16string_view formatName, TitleText title = TitleText::Raw)
{
    return { format, formatName, u"rss", u"rss\\channel", u"rss\\channel\\item", title };
}

ChannelLayout RdfLayout(FeedFormat format, std::u16string_view formatName)
{
    return { format, formatName, u"rdf:RDF", u"rdf:RDF\\channel", u"rdf:RDF\\item", TitleText::Raw };
}

std::u16string TitleOf(const CXmlNode& node, TitleText rule)
{
    return rule == TitleText::WithoutCData ? StripCData(TextOf(node)) : TextOf(node);
}

void ReadRssChannelFields(CFeedDocument& feed, const CXmlNode& channel, TitleText titleRule,
                          std::u16string_view address)
{
    for (const CXmlNode* child : channel.Children) {
        const std::u16string n = ToLower(child->Name);
        if (n == u"title")
            feed.Title = TitleOf(*child, titleRule);
        else if (n == u"link")
            feed.Link = Resolved(TextOf(*child), *child, address);
        else if (n == u"description")
            feed.Description = TextOf(*child);
        else if (n == u"lastbuilddate")
            feed.Date = TextOf(*child);
        else if (n == u"dc:date" && feed.Date.empty())
            feed.Date = TextOf(*child);
    }
}

void ReadAtomFeedFields(CFeedDocument& feed, const CXmlNode& root, FeedFormat format, std::u16string_view address)
{
    const bool atom10 = format == FeedFormatAtom10;
    for (const CXmlNode* child : root.Children) {
        const std::u16string n = ToLower(child->Name);
        if (n == u"title")
            feed.Title = StripCData(TextOf(*child));
        else if (n == u"link" && atom10)
            ReadAtom10Link(feed.Link, *child, address);
        else if (n == u"link")
            feed.Link = Resolved(CXmlDocument::GetAttribute(child, u"href"), *child, address);
        else if (n == (atom10 ? u"subtitle" : u"tagline"))
            feed.Description = TextOf(*child);
        else if (n == (atom10 ? u"updated" : u"modified"))
            feed.Date = TextOf(*child);
    }
}

BOOL ReadRss(CFeedDocument& feed, const CXmlDocument& document, const ChannelLayout& layout)
{
    if (!document.GetNode(layout.root))
        return TRUE;
    feed.FormatName = layout.formatName;
    if (const CXmlNode* channel = document.GetNode(layout.channelPath))
        ReadRssChannelFields(feed, *channel, layout.title, feed.Address());
    feed.ReadFeedEntries(layout.format, document.GetNode(layout.firstItemPath));
    return TRUE;
}

BOOL ReadAtom(CFeedDocument& feed, const CXmlDocument& document, FeedFormat format, std::u16string_view formatName)
{
    const CXmlNode* root = document.GetNode(u"feed");
    if (!root)
        return TRUE;
    feed.FormatName = formatName;
    ReadAtomFeedFields(feed, *root, format, feed.Address());
    feed.ReadFeedEntries(format, document.GetNode(u"feed\\entry"));
    return TRUE;
}

} // namespace

BOOL CFeedDocument::ReadRss090(const CXmlDocument& document)
{
    return ReadRss(*this, document, RdfLayout(FeedFormatRss090, u"RSS v0.90"));
}

BOOL CFeedDocument::ReadRss091(const CXmlDocument& document)
{
    return ReadRss(*this, document, RssLayout(FeedFormatRss091, u"RSS v0.91"));
}

BOOL CFeedDocument::ReadRss092(const CXmlDocument& document)
{
    return ReadRss(*this, document, RssLayout(FeedFormatRss092, u"RSS v0.92"));
}

BOOL CFeedDocument::ReadRss093(const CXmlDocument& document)
{
    return ReadRss(*this, document, RssLayout(FeedFormatRss093, u"RSS v0.93"));
}

BOOL CFeedDocument::ReadRss10(const CXmlDocument& document)
{
    return ReadRss(*this, document, RdfLayout(FeedFormatRss10, u"RSS v1.0"));
}

BOOL CFeedDocument::ReadRss20(const CXmlDocument& document)
{
    // A search result keeps its own code so that its items take their links from "source".
    const FeedFormat entryFormat = Format == FeedFormatSearchResult ? FeedFormatSearchResult : FeedFormatRss20;
    return ReadRss(*this, document, RssLayout(entryFormat, u"RSS v2.0", TitleText::WithoutCData));
}

BOOL CFeedDocument::ReadAtom03(const CXmlDocument& document)
{
    return ReadAtom(*this, document, FeedFormatAtom03, u"ATOM v0.3");
}

BOOL CFeedDocument::ReadAtom10(const CXmlDocument& document)
{
    return ReadAtom(*this, document, FeedFormatAtom10, u"ATOM v1.0");
}
