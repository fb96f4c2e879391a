#pragma once
// XmlEndTagIndex: where the XML scanner finds the end tag of an element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class PrefixHashes;

// Finds the first "</name>" at or after a position of a text. The plain search would rescan
// the rest of the text for every element, which makes hostile files (thousands of unclosed
// or deeply nested elements) take quadratic time; indexes of the end tags answer at once.
// In a well-formed feed the scanner rarely needs the index: an element's end tag is near
// its start or near the end of the text, and short searches there answer for a fixed
// budget of characters; past that budget the index answers everything.
// The text must outlive the index.
class XmlEndTagIndex final {
public:
    explicit XmlEndTagIndex(std::u16string_view text);
    ~XmlEndTagIndex();
    XmlEndTagIndex(const XmlEndTagIndex&) = delete;
    XmlEndTagIndex& operator=(const XmlEndTagIndex&) = delete;

    // How far one short search looks.
    static constexpr std::size_t kSearchWindow = 8192;

    // The position of the "<" of the end tag, or npos.
    std::size_t Find(std::u16string_view name, std::size_t from);
    // Whether an end tag starts at or after from. *first is its position when the search
    // met the first one on the way, else npos.
    bool Exists(std::u16string_view name, std::size_t from, std::size_t* first);
    // The first end tag at or after from, for a caller that knows there is one and goes on
    // after it, so that no character is searched this way twice.
    std::size_t FindAhead(std::u16string_view name, std::size_t from) const;
    // Whether "</name>" starts at position at.
    bool IsEndTagAt(std::size_t at, std::u16string_view name) const;

private:
    std::size_t SearchBack(std::u16string_view name, std::size_t from, bool* passedFrom);
    std::size_t SearchAhead(std::u16string_view name, std::size_t from);
    std::size_t FirstEndTagBefore(std::u16string_view name, std::size_t from, std::size_t end) const;
    const std::size_t* KnownLast(std::u16string_view name) const;

    void BuildIndex();
    std::size_t FindMarkupName(std::u16string_view name, std::size_t from);
    void BuildMarkupIndex();

    // FNV-1a from a seed drawn once per process, so a file cannot choose names that collide.
    struct NameHash {
        std::size_t operator()(std::u16string_view name) const;
    };

    std::u16string_view m_text;
    bool m_indexed = false;
    std::size_t m_searchBudget;   // characters the short searches may still look at
    // The last end tag of a few names, as the search back from the end found them.
    std::vector<std::pair<std::u16string_view, std::size_t>> m_lastEndTags;
    std::unordered_map<std::u16string_view, std::vector<std::size_t>, NameHash> m_positions;   // ascending
    std::unique_ptr<PrefixHashes> m_hashes;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_markupPositions;
};
