// XmlEndTagIndex: the end-tag indexes behind CXmlDocument's scanner.

#include "engine/xml/XmlEndTagIndex.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <random>
#include <utility>

namespace {
constexpr std::size_t npos = std::u16string_view::npos;

// The next "</" at or after from.
std::size_t FindEndTagStart(std::u16string_view text, std::size_t from)
{
    for (std::size_t at = FindCharacter(text, u'<', from); at != npos; at = FindCharacter(text, u'<', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == u'/')
            return at;
    }
    return npos;
}
} // namespace

// Polynomial hashes of every prefix of a text modulo 2^61 - 1, so the hash of any part of
// it is found at once. The base is random, so a file cannot be made to collide on purpose.
class PrefixHashes final {
public:
    explicit PrefixHashes(std::u16string_view text) : m_base(RandomBase()), m_prefix(text.size() + 1)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            m_prefix[i + 1] = Append(m_prefix[i], text[i]);
    }

    std::uint64_t Of(std::size_t start, std::size_t length) const
    {
        std::uint64_t shifted = Multiply(m_prefix[start], Power(length));
        return Reduce(m_prefix[start + length] + kModulus - shifted);
    }

    std::uint64_t Of(std::u16string_view text) const
    {
        std::uint64_t hash = 0;
        for (char16_t c : text)
            hash = Append(hash, c);
        return hash;
    }

private:
    static constexpr std::uint64_t kModulus = (std::uint64_t(1) << 61) - 1;

    static std::uint64_t RandomBase()
    {
        std::random_device device;
        return (std::uint64_t(device()) << 20 ^ device()) % (kModulus - 0x20000) + 0x10000;
    }
    static std::uint64_t Reduce(std::uint64_t value)
    {
        value = (value & kModulus) + (value >> 61);
        return value >= kModulus ? value - kModulus : value;
    }
    static std::uint64_t Multiply(std::uint64_t a, std::uint64_t b)
    {
        unsigned __int128 product = (unsigned __int128)a * b;
        return Reduce(Reduce(std::uint64_t(product & kModulus)) + std::uint64_t(product >> 61));
    }
    std::uint64_t Append(std::uint64_t hash, char16_t c) const { return Reduce(Multiply(hash, m_base) + c + 1); }
    std::uint64_t Power(std::size_t exponent) const
    {
        std::uint64_t result = 1;
        for (std::uint64_t factor = m_base; exponent; exponent >>= 1, factor = Multiply(factor, factor)) {
            if (exponent & 1)
                result = Multiply(result, factor);
        }
        return result;
    }

    std::uint64_t m_base;
    std::vector<std::uint64_t> m_prefix;
};

XmlEndTagIndex::XmlEndTagIndex(std::u16string_view text) : m_text(text) {}

XmlEndTagIndex::~XmlEndTagIndex() = default;

std::size_t XmlEndTagIndex::Find(std::u16string_view name, std::size_t from)
{
    if (name.find(u'<') != npos)
        return FindMarkupName(name, from);
    if (!m_indexed)
        BuildIndex();
    const NamePositions* found = FindName(name, std::hash<std::u16string_view>{}(name));
    if (!found)
        return npos;
    auto at = std::lower_bound(found->positions.begin(), found->positions.end(), from);
    return at == found->positions.end() ? npos : *at;
}

// Every "</X>" whose X holds no "<". Those X never overlap, so building is linear.
void XmlEndTagIndex::BuildIndex()
{
    m_indexed = true;
    m_slots.assign(64, 0);
    std::size_t at = FindEndTagStart(m_text, 0);
    while (at != npos) {
        std::size_t stop = FindEitherCharacter(m_text, u'<', u'>', at + 2);
        if (stop == npos)
            break;
        if (m_text[stop] == u'>') {
            const std::u16string_view name = m_text.substr(at + 2, stop - at - 2);
            const std::size_t hash = std::hash<std::u16string_view>{}(name);
            NamePositions* known = FindName(name, hash);
            (known ? *known : AddName(name, hash)).positions.push_back(at);
        }
        at = FindEndTagStart(m_text, stop);
    }
}

XmlEndTagIndex::NamePositions* XmlEndTagIndex::FindName(std::u16string_view name, std::size_t hash)
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
        NamePositions& entry = m_names[m_slots[slot] - 1];
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// The table is kept at most half full, so a probe ends soon.
XmlEndTagIndex::NamePositions& XmlEndTagIndex::AddName(std::u16string_view name, std::size_t hash)
{
    m_names.push_back({name, {}});
    if (m_names.size() * 2 > m_slots.size()) {
        m_slots.assign(m_slots.size() * 2, 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t index = 0; index < m_names.size(); ++index) {
            std::size_t slot = std::hash<std::u16string_view>{}(m_names[index].name) & mask;
            while (m_slots[slot] != 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = std::uint32_t(index + 1);
        }
        return m_names.back();
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = std::uint32_t(m_names.size());
    return m_names.back();
}

namespace {

std::uint64_t HashKey(std::uint64_t hash, std::size_t length)
{
    return hash ^ (std::uint64_t(length) * 0x9E3779B97F4A7C15ull);
}

} // namespace

// Names holding "<" only come from broken or hostile markup. Their end tags may overlap
// ("</a</b>"), so they are indexed by hash and length, built on the first such name.
std::size_t XmlEndTagIndex::FindMarkupName(std::u16string_view name, std::size_t from)
{
    if (!m_hashes)
        BuildMarkupIndex();
    auto found = m_markupPositions.find(HashKey(m_hashes->Of(name), name.size()));
    if (found == m_markupPositions.end())
        return npos;
    for (auto at = std::lower_bound(found->second.begin(), found->second.end(), from); at != found->second.end();
         ++at) {
        std::size_t close = *at + 2 + name.size();
        if (close < m_text.size() && m_text[close] == u'>' && m_text.substr(*at + 2, name.size()) == name)
            return *at;
    }
    return npos;
}

// One pass from the end finds, for every "</", the first ">" and "<" after it; only end
// tags whose name holds a "<" go into this index.
void XmlEndTagIndex::BuildMarkupIndex()
{
    m_hashes = std::make_unique<PrefixHashes>(m_text);
    std::vector<std::pair<std::size_t, std::size_t>> tags;   // "</" position, its ">"
    std::size_t nextGreater = npos;
    std::size_t nextLess = npos;
    for (std::size_t at = m_text.size(); at-- > 0;) {
        if (m_text[at] == u'>')
            nextGreater = at;
        if (m_text[at] != u'<')
            continue;
        if (at + 1 < m_text.size() && m_text[at + 1] == u'/' && nextGreater != npos && nextLess < nextGreater)
            tags.emplace_back(at, nextGreater);
        nextLess = at;
    }
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
        std::size_t length = tag->second - tag->first - 2;
        m_markupPositions[HashKey(m_hashes->Of(tag->first + 2, length), length)].push_back(tag->first);
    }
}
