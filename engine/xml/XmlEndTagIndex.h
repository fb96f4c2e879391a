#pragma once
// XmlEndTagIndex: where the XML scanner finds the end tag of an element.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class PrefixHashes;

// Finds the first "</name>" at or after a position of a text. The plain search would rescan
// the rest of the text for every element, which makes hostile files (thousands of unclosed
// or deeply nested elements) take quadratic time; indexes of the end tags answer at once.
// The text must outlive the index.
class XmlEndTagIndex final {
public:
    explicit XmlEndTagIndex(std::u16string_view text);
    ~XmlEndTagIndex();
    XmlEndTagIndex(const XmlEndTagIndex&) = delete;
    XmlEndTagIndex& operator=(const XmlEndTagIndex&) = delete;

    // The position of the "<" of the end tag, or npos.
    std::size_t Find(std::u16string_view name, std::size_t from);

private:
    void BuildIndex();
    std::size_t FindMarkupName(std::u16string_view name, std::size_t from);
    void BuildMarkupIndex();

    std::u16string_view m_text;
    bool m_indexed = false;
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> m_positions;
    std::unique_ptr<PrefixHashes> m_hashes;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_markupPositions;
};
