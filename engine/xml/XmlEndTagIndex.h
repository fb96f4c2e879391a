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

    struct NamePositions {
        std::u16string_view name;
        std::vector<std::size_t> positions;   // ascending
    };
    NamePositions* FindName(std::u16string_view name, std::size_t hash);
    NamePositions& AddName(std::u16string_view name, std::size_t hash);

    std::u16string_view m_text;
    bool m_indexed = false;
    // A feed has a few dozen names and tens of thousands of end tags, so the names sit in a
    // small open-addressed table: slot = 1 + index into m_names, 0 when free.
    std::vector<NamePositions> m_names;
    std::vector<std::uint32_t> m_slots;
    std::unique_ptr<PrefixHashes> m_hashes;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_markupPositions;
};
