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

namespace {
// How much all short searches may look at together: a few times the text, so a document
// costs linear time whatever it holds.
constexpr std::size_t kBudgetPerCharacter = 4;
constexpr std::size_t kKnownLastNames = 16;
} // namespace

XmlEndTagIndex::XmlEndTagIndex(std::u16string_view text)
    : m_text(text), m_searchBudget(text.size() * kBudgetPerCharacter + 4 * kSearchWindow)
{
}

bool XmlEndTagIndex::IsEndTagAt(std::size_t at, std::u16string_view name) const
{
    const std::u16string_view tag = m_text.substr(at);
    return tag.size() > name.size() + 2 && tag[1] == u'/' && tag[name.size() + 2] == u'>'
        && tag.substr(2, name.size()) == name;
}

bool XmlEndTagIndex::Exists(std::u16string_view name, std::size_t from, std::size_t* first)
{
    *first = npos;
    if (!m_indexed && name.find(u'<') == npos) {
        if (const std::size_t* last = KnownLast(name))
            return *last >= from;
        bool passedFrom = false;
        const std::size_t last = SearchBack(name, from, &passedFrom);
        if (last != npos) {
            if (m_lastEndTags.size() < kKnownLastNames)
                m_lastEndTags.emplace_back(name, last);
            return last >= from;
        }
        if (passedFrom)
            return false;
        *first = SearchAhead(name, from);
        if (*first != npos)
            return true;
    }
    *first = Find(name, from);
    return *first != npos;
}

const std::size_t* XmlEndTagIndex::KnownLast(std::u16string_view name) const
{
    for (const auto& [known, last] : m_lastEndTags) {
        if (known == name)
            return &last;
    }
    return nullptr;
}

// The last end tag of the text when it lies in the window before the end. *passedFrom tells
// that the window reached from, so that none at or after from exists when none was found.
std::size_t XmlEndTagIndex::SearchBack(std::u16string_view name, std::size_t from, bool* passedFrom)
{
    const std::size_t window = std::min({kSearchWindow, m_text.size(), m_searchBudget});
    m_searchBudget -= window;
    const std::size_t stop = m_text.size() - window;
    for (std::size_t at = m_text.size(); at-- > stop;) {
        if (m_text[at] == u'<' && IsEndTagAt(at, name))
            return at;
    }
    *passedFrom = window > 0 && stop <= from;
    return npos;
}

// The first end tag in the window after from.
std::size_t XmlEndTagIndex::SearchAhead(std::u16string_view name, std::size_t from)
{
    const std::size_t end = from + std::min(kSearchWindow, m_searchBudget);
    const std::size_t found = FirstEndTagBefore(name, from, end);
    m_searchBudget -= std::min(m_searchBudget, (found == npos ? end : found) - from);
    return found;
}

std::size_t XmlEndTagIndex::FindAhead(std::u16string_view name, std::size_t from) const
{
    return FirstEndTagBefore(name, from, m_text.size());
}

// The first end tag starting in [from, end).
std::size_t XmlEndTagIndex::FirstEndTagBefore(std::u16string_view name, std::size_t from, std::size_t end) const
{
    for (std::size_t at = FindCharacter(m_text, u'<', from); at != npos && at < end;
         at = FindCharacter(m_text, u'<', at + 1)) {
        if (IsEndTagAt(at, name))
            return at;
    }
    return npos;
}

XmlEndTagIndex::~XmlEndTagIndex() = default;

std::size_t XmlEndTagIndex::Find(std::u16string_view name, std::size_t from)
{
    if (name.find(u'<') != npos)
        return FindMarkupName(name, from);
    if (!m_indexed)
        BuildIndex();
    const auto found = m_positions.find(name);
    if (found == m_positions.end())
        return npos;
    auto at = std::lower_bound(found->second.begin(), found->second.end(), from);
    return at == found->second.end() ? npos : *at;
}

// Every "</X>" whose X holds no "<". Those X never overlap, so building is linear.
void XmlEndTagIndex::BuildIndex()
{
    m_indexed = true;
    std::size_t at = FindEndTagStart(m_text, 0);
    while (at != npos) {
        std::size_t stop = FindEitherCharacter(m_text, u'<', u'>', at + 2);
        if (stop == npos)
            break;
        if (m_text[stop] == u'>')
            m_positions[m_text.substr(at + 2, stop - at - 2)].push_back(at);
        at = FindEndTagStart(m_text, stop);
    }
}

std::size_t XmlEndTagIndex::NameHash::operator()(std::u16string_view name) const
{
    static const std::uint64_t seed = (std::uint64_t(std::random_device()()) << 32) | std::random_device()();
    std::uint64_t hash = seed;
    for (char16_t c : name)
        hash = (hash ^ c) * 0x100000001B3ull;
    return std::size_t(hash);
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
