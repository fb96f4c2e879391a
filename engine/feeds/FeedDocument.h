#pragma once
// A parsed feed, feed-search result or OPML list: the channel-level texts and one
// FeedEntry per item, entry or listed feed. Every downloaded XML document of these kinds
// reaches the rest of the system only in this form.
//
// A document is a short-lived local object: construct it, call one of the three entry
// points, read the fields, destroy it. All texts are raw as in the file (character
// references, entities and CDATA wrappers are left for the consumers), except where a
// reader says it unwraps CDATA.

#include "platform/core/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CXmlDocument;
class CXmlNode;

// The format code kept in CFeedDocument::Format and stored in Feeds.FeedType.
enum FeedFormat : std::int16_t {
    FeedFormatUnknown = 0,
    FeedFormatRss090 = 1,
    FeedFormatRss091 = 2,
    FeedFormatRss092 = 3,
    FeedFormatRss10 = 4,
    FeedFormatOpml10 = 5,
    FeedFormatOpml11 = 6,
    FeedFormatRss20 = 7,
    FeedFormatRss093 = 8,
    FeedFormatSharpReaderOpml = 9,
    FeedFormatGenericOpml = 10,
    FeedFormatAtom03 = 11,
    FeedFormatSearchResult = 12,
    FeedFormatAtom10 = 13,
};

// One item, entry or listed feed.
struct FeedEntry {
    std::u16string Title;        // item or entry title, or the name of a listed feed
    std::u16string Content;      // description, content or summary; outline text for OPML
    std::u16string Link;         // item link; for a listed feed its feed address
    std::u16string Date;         // unparsed
    std::u16string Guid;         // RSS guid or Atom id
    std::u16string EnclosureUrl; // an MP3 audio enclosure, else empty
    std::int32_t EnclosureLength = 0;
};

class CFeedDocument final {
public:
    CFeedDocument() = default;
    virtual ~CFeedDocument();
    CFeedDocument(const CFeedDocument&) = delete;
    CFeedDocument& operator=(const CFeedDocument&) = delete;

    void Clear();

    // Entry points. Each clears the document first and returns false when the file cannot
    // be read, holds no markup, or is not of a format the entry point accepts.
    // address: where the feed was downloaded from; relative links of the feed (those of its
    // channel and entries, and enclosure addresses) are resolved against it and against
    // xml:base. Without it only xml:base resolves them.
    [[nodiscard]] BOOL ParseFeedFile(std::u16string_view path, std::u16string_view address = {});
    [[nodiscard]] BOOL ParseSearchResult(std::u16string_view path);
    [[nodiscard]] BOOL ParseSubscriptionFile(std::u16string_view path);

    static FeedFormat DetectFeedFormat(const CXmlDocument& document);
    // FeedFormatUnknown when the file cannot be loaded.
    static FeedFormat DetectFeedFormatOfFile(std::u16string_view path);

    // The readers, one per format. Each fills the document from a loaded XML tree and
    // returns true; a document without the reader's root element is left unchanged.
    BOOL ReadRss090(const CXmlDocument& document);
    BOOL ReadRss091(const CXmlDocument& document);
    BOOL ReadRss092(const CXmlDocument& document);
    BOOL ReadRss093(const CXmlDocument& document);
    BOOL ReadRss10(const CXmlDocument& document);
    // Reads entries with the search-result rules while Format is FeedFormatSearchResult.
    BOOL ReadRss20(const CXmlDocument& document);
    BOOL ReadAtom03(const CXmlDocument& document);
    BOOL ReadAtom10(const CXmlDocument& document);
    // An OPML document read as a feed: its top-level outlines are the items.
    BOOL ReadOpml10(const CXmlDocument& document);
    BOOL ReadOpml11(const CXmlDocument& document);
    // One entry per top-level outline; no entry point selects it.
    BOOL ReadOpml11Flat(const CXmlDocument& document);
    // Subscription lists: the entries are the listed feeds.
    BOOL ReadGenericOpml(const CXmlDocument& document);
    BOOL ReadSharpReaderOpml(const CXmlDocument& document);

    // Appends an entry for every "item" (RSS) or "entry" (Atom) sibling from firstNode on;
    // firstNode may be null. The overrides for the format are read from the settings.
    void ReadFeedEntries(FeedFormat format, const CXmlNode* firstNode);

    std::u16string SourcePath;
    FeedFormat Format = FeedFormatUnknown;
    std::u16string FormatName;
    std::u16string Title;
    std::u16string Link;
    std::u16string Description;
    std::u16string Date;
    std::vector<std::unique_ptr<FeedEntry>> Entries;

    // The address given to the last entry point; empty for lists and search results.
    const std::u16string& Address() const { return m_address; }

private:
    // Fills the document from a loaded tree whose Format is detected; false when the entry
    // point does not accept that format.
    using DocumentReader = BOOL (CFeedDocument::*)(const CXmlDocument& document);
    // The frame of the entry points: clear, load, detect, read, then name an untitled
    // document titlePrefix + a new identifier.
    BOOL ParseWith(std::u16string_view path, DocumentReader reader, std::u16string_view titlePrefix,
                   std::u16string_view address = {});
    BOOL RunFeedReader(const CXmlDocument& document);
    BOOL RunSearchResultReader(const CXmlDocument& document);
    BOOL RunSubscriptionReader(const CXmlDocument& document);
    BOOL ReadOpmlAsFeed(const CXmlDocument& document, std::u16string_view formatName, FeedFormat format);
    // The start of every subscription-list reader: false when there is no "opml" root (the
    // document is then left as it was); else sets the format name and a new
    // "Subscription: " title.
    bool BeginSubscriptionList(const CXmlDocument& document, std::u16string_view formatName);
    // Clears everything but the detected format and returns FALSE.
    BOOL Fail();
    // Trims Title and, when it is then empty, names the document prefix + a new identifier.
    void FinishTitle(std::u16string_view prefix);
    static std::u16string NewIdText();

    std::u16string m_address;
};
