// Text, entity and markup helpers.

#include "engine/text/TextHelpers.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// Lets StripCData and HtmlToText put exactly one space after what they have collected, however
// many blanks it ended with.
void TrimRightInPlace(std::u16string& text)
{
    while (!text.empty() && kBlanks.find(text.back()) != npos)
        text.pop_back();
}

// --- Escaping ----------------------------------------------------------------------------

std::u16string ReplacedInOrder(std::u16string text,
                               std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> pairs)
{
    // Each pair runs over the whole text before the next one starts, so a later pair also sees
    // what earlier pairs put in. The order of the list is therefore part of the result.
    for (const auto& [what, with] : pairs)
        ReplaceAll(text, what, with);
    return text;
}

// --- Entities ----------------------------------------------------------------------------

struct NamedEntity {
    std::u16string_view name;
    char16_t character;
};

// The Latin-1 names from U+00A1 to U+00FF, in code point order.
constexpr std::array<std::u16string_view, 95> kLatin1Names = {
    u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",   u"uml",    u"copy",
    u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",   u"deg",    u"plusmn", u"sup2",
    u"sup3",   u"acute",  u"micro",  u"para",   u"middot", u"cedil",  u"sup1",   u"ordm",   u"raquo",
    u"frac14", u"frac12", u"frac34", u"iquest", u"Agrave", u"Aacute", u"Acirc",  u"Atilde", u"Auml",
    u"Aring",  u"AElig",  u"Ccedil", u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave", u"Iacute",
    u"Icirc",  u"Iuml",   u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde", u"Ouml",
    u"times",  u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",  u"szlig",
    u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil", u"egrave",
    u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",   u"eth",    u"ntilde",
    u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide", u"oslash", u"ugrave", u"uacute",
    u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml",
};

// Characters outside the Latin-1 range of names above, each with its own value, so the order here
// is free. Both "nbsp" and "sp" give a plain space.
constexpr std::array<NamedEntity, 26> kOtherNames = {{
    {u"amp", u'&'},     {u"lt", u'<'},      {u"gt", u'>'},       {u"quot", u'"'},    {u"apos", u'\''},
    {u"nbsp", u' '},    {u"sp", u' '},      {u"excl", u'!'},     {u"num", u'#'},     {u"dollar", u'$'},
    {u"percnt", u'%'},  {u"lpar", u'('},    {u"rpar", u')'},     {u"ast", u'*'},     {u"plus", u'+'},
    {u"comma", u','},   {u"hyphen", u'-'},  {u"period", u'.'},   {u"sol", u'/'},     {u"colon", u':'},
    {u"semi", u';'},    {u"equals", u'='},  {u"quest", u'?'},    {u"lsqb", u'['},    {u"rsqb", u']'},
    {u"bsol", u'\\'},
}};

// Built on the first call and shared afterwards; initialisation of a local static is thread-safe.
// The keys are views of string literals, so they stay valid for the life of the process.
const std::unordered_map<std::u16string_view, char16_t>& EntityTable()
{
    static const auto table = [] {
        std::unordered_map<std::u16string_view, char16_t> built;
        // The position in the list is the character's offset from U+00A1: "agrave" at index 63
        // becomes 0xA1 + 63 = 0xE0. Inserting or dropping a name would shift every character after
        // it.
        for (std::size_t i = 0; i < kLatin1Names.size(); ++i)
            built.emplace(kLatin1Names[i], char16_t(0xA1 + i));
        for (const NamedEntity& entity : kOtherNames)
            built.emplace(entity.name, entity.character);
        return built;
    }();
    return table;
}

// A reference spans at most this many characters from "&" to ";" inclusive.
constexpr std::size_t kMaxReferenceLength = 8;

// Reads up to the first character that is not a hexadecimal digit and ignores the rest, so "41zz"
// gives 0x41. No leading digit gives nullopt, which keeps "no number" apart from the number 0.
std::optional<std::int64_t> ParseHexDigits(std::u16string_view digits)
{
    std::int64_t value = 0;
    std::size_t count = 0;
    for (char16_t c : digits) {
        int digit = c >= u'0' && c <= u'9' ? c - u'0'
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                           : -1;
        if (digit < 0)
            break;
        value = value * 16 + digit;   // at most five digits fit in a reference
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    return value;
}

void AppendCodePoint(std::u16string& out, std::int64_t code)
{
    if (code <= 0xFFFF) {
        out += char16_t(code);
        return;
    }
    // Beyond U+FFFF a character takes two UTF-16 units, each carrying 10 bits. For 0x10400 the
    // remainder is 0x400, which gives 0xD800 + 1 and 0xDC00 + 0.
    code -= 0x10000;
    out += char16_t(0xD800 + (code >> 10));
    out += char16_t(0xDC00 + (code & 0x3FF));
}

// "&#65;", "&#x41;": the number after the first two characters. Zero, negative numbers,
// surrogates, values beyond Unicode and references without digits are not characters and
// stay as written.
bool DecodeNumericReference(std::u16string_view reference, std::u16string& out)
{
    // Drops the first two characters and the final ";". The caller passes references that start
    // with "&", contain "#" and end with ";", so the size is at least 3 and the subtraction cannot
    // wrap.
    std::u16string_view number = reference.substr(2, reference.size() - 3);
    bool hex = reference[1] == u'#' && !number.empty() && (number[0] == u'x' || number[0] == u'X');
    std::optional<std::int64_t> value = hex ? ParseHexDigits(number.substr(1)) : ParseLeadingInteger(number);
    if (!value || *value <= 0 || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF))
        return false;
    AppendCodePoint(out, *value);
    return true;
}

bool DecodeNamedReference(std::u16string_view reference, std::u16string& out)
{
    const auto& table = EntityTable();
    std::u16string_view name = reference.substr(1, reference.size() - 2);
    // The exact spelling goes first because case can choose the character: "Agrave" and "agrave"
    // are different letters. The lower-case attempt then accepts forms such as "&AMP;" that have
    // no entry of their own.
    auto found = table.find(name);
    if (found == table.end()) {
        std::u16string lower = ToLower(name);
        found = table.find(lower);
        if (found == table.end())
            return false;
    }
    out += found->second;
    return true;
}

// --- CDATA and tags ----------------------------------------------------------------------

constexpr std::u16string_view kCDataStart = u"<![CDATA[";
constexpr std::u16string_view kCDataEnd = u"]]>";

// Jumps from "<" to "<" and compares without regard to case. Near the end of the text substr
// returns a shorter piece, which cannot equal the whole marker.
std::size_t FindCDataStart(std::u16string_view text, std::size_t from)
{
    for (std::size_t at = text.find(u'<', from); at != npos; at = text.find(u'<', at + 1)) {
        if (EqualsNoCase(text.substr(at, kCDataStart.size()), kCDataStart))
            return at;
    }
    return npos;
}

// --- URLs --------------------------------------------------------------------------------

struct UrlParts {
    // The views point into the string given to SplitUrl, which must outlive this struct. The flags
    // tell a missing part from an empty one: "page?" has a query that is empty, and ComposeUrl
    // writes its "?" back.
    std::u16string_view scheme;
    std::u16string_view authority;
    std::u16string_view path;
    std::u16string_view query;
    std::u16string_view fragment;
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasQuery = false;
    bool hasFragment = false;
};

bool IsSchemeName(std::u16string_view text)
{
    if (text.empty() || !((text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z')))
        return false;
    for (char16_t c : text) {
        bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                    || c == u'+' || c == u'-' || c == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

// The split of RFC 3986 appendix B, with the scheme checked for its syntax.
UrlParts SplitUrl(std::u16string_view url)
{
    UrlParts parts;
    std::size_t colon = url.find_first_of(u":/?#");
    // The first delimiter decides: in "a/b:c" that is the slash, so the colon belongs to the path
    // and there is no scheme.
    if (colon != npos && url[colon] == u':' && IsSchemeName(url.substr(0, colon))) {
        parts.hasScheme = true;
        parts.scheme = url.substr(0, colon);
        url.remove_prefix(colon + 1);
    }
    if (url.starts_with(u"//")) {
        std::size_t end = url.find_first_of(u"/?#", 2);
        parts.hasAuthority = true;
        parts.authority = url.substr(2, end == npos ? npos : end - 2);
        url.remove_prefix(end == npos ? url.size() : end);
    }
    // The fragment is cut off before the query is looked for, because a "?" after the "#" belongs
    // to the fragment: "p#a?b" has the fragment "a?b" and no query.
    std::size_t hash = url.find(u'#');
    if (hash != npos) {
        parts.hasFragment = true;
        parts.fragment = url.substr(hash + 1);
        url = url.substr(0, hash);
    }
    std::size_t question = url.find(u'?');
    if (question != npos) {
        parts.hasQuery = true;
        parts.query = url.substr(question + 1);
        url = url.substr(0, question);
    }
    parts.path = url;
    return parts;
}

void RemoveLastSegment(std::u16string& output)
{
    // "/a/b" becomes "/a". Without a slash everything goes, and an empty output stays empty, so
    // surplus ".." segments cannot climb above the root.
    std::size_t slash = output.rfind(u'/');
    output.erase(slash == npos ? 0 : slash);
}

// RFC 3986 section 5.2.4.
std::u16string RemoveDotSegments(std::u16string_view input)
{
    std::u16string output;
    // Every branch shortens input, so the loop ends. "/a/b/../c" first moves "/a" and "/b" to
    // output; "/../c" then shrinks to "/c" and takes "/b" back out, which leaves "/a/c".
    while (!input.empty()) {
        if (input.starts_with(u"../")) {
            input.remove_prefix(3);
        } else if (input.starts_with(u"./")) {
            input.remove_prefix(2);
        } else if (input.starts_with(u"/./")) {
            // Removes two of the three characters, so the second slash stays to open the next
            // segment.
            input.remove_prefix(2);
        } else if (input == u"/.") {
            input = u"/";
        } else if (input.starts_with(u"/../")) {
            input.remove_prefix(3);
            RemoveLastSegment(output);
        } else if (input == u"/..") {
            input = u"/";
            RemoveLastSegment(output);
        } else if (input == u"." || input == u"..") {
            input = {};
        } else {
            // The search starts at 1 so that a leading slash travels with its segment; from 0 it
            // would find that slash and move nothing.
            std::size_t end = input.find(u'/', 1);
            output += input.substr(0, end);
            input.remove_prefix(end == npos ? input.size() : end);
        }
    }
    return output;
}

std::u16string MergePaths(const UrlParts& base, std::u16string_view relative)
{
    if (base.hasAuthority && base.path.empty())
        return u"/" + std::u16string(relative);
    std::size_t slash = base.path.rfind(u'/');
    if (slash == npos)
        return std::u16string(relative);
    return std::u16string(base.path.substr(0, slash + 1)) + std::u16string(relative);
}

std::u16string ComposeUrl(std::u16string_view scheme, bool hasAuthority, std::u16string_view authority,
                          std::u16string_view path, bool hasQuery, std::u16string_view query,
                          bool hasFragment, std::u16string_view fragment)
{
    // Separators follow the flags and not the length of the parts. The scheme is written
    // unconditionally, so callers must have one.
    std::u16string out(scheme);
    out += u':';
    if (hasAuthority) {
        out += u"//";
        out += authority;
    }
    out += path;
    if (hasQuery) {
        out += u'?';
        out += query;
    }
    if (hasFragment) {
        out += u'#';
        out += fragment;
    }
    return out;
}

// In-page anchors keep working in a stored page; absolute targets need nothing.
bool KeepsTarget(std::u16string_view target)
{
    return target.starts_with(u'#') || SplitUrl(target).hasScheme;
}

// Rewrites the targets that follow one attribute form, which must end with its opening quote, as
// in href=". The page is copied piece by piece into a new string, with copied marking the first
// character not yet taken over.
std::u16string AbsolutizeForm(const std::u16string& page, std::u16string_view form, std::u16string_view baseUrl)
{
    char16_t quote = form.back();
    std::u16string out;
    out.reserve(page.size());
    std::size_t copied = 0;
    for (std::size_t at = page.find(form); at != npos; at = page.find(form, copied)) {
        std::size_t targetStart = at + form.size();
        std::size_t close = page.find(quote, targetStart);
        out.append(page, copied, targetStart - copied);
        copied = targetStart;
        // Without a closing quote the target has no known end. Its text stays unchanged, and the
        // search goes on right behind the form.
        if (close == npos)
            continue;
        std::u16string_view target = std::u16string_view(page).substr(targetStart, close - targetStart);
        std::u16string trimmed = Trim(target);
        // A kept target goes back with its original blanks; trimming serves the test and the
        // resolving. An empty target resolves to the base address without its fragment.
        out += KeepsTarget(trimmed) ? std::u16string(target) : ResolveUrl(baseUrl, trimmed);
        // The closing quote is not skipped; it is copied with the next piece.
        copied = close;
    }
    out.append(page, copied);
    return out;
}

} // namespace

// --- Escaping ----------------------------------------------------------------------------

std::u16string XmlEscape(std::u16string text)
{
    // The ampersand first, so the references put in are not escaped again.
    return ReplacedInOrder(std::move(text), {{u"&", u"&amp;"},
                                             {u"<", u"&lt;"},
                                             {u">", u"&gt;"},
                                             {u"\"", u"&quot;"},
                                             {u"'", u"&#039;"}});
}

// Leaves "&" alone, unlike XmlEscape, so entity references already in the text survive.
std::u16string EscapeMarkup(std::u16string text)
{
    return ReplacedInOrder(std::move(text), {{u"<", u"&lt;"}, {u">", u"&gt;"}, {u"'", u"&#039;"}, {u"\"", u"&quot;"}});
}

// Reverses the four replacements of EscapeMarkup. A "&lt;" that was in the text before escaping
// also turns into "<", so a round trip restores only text without such references.
std::u16string UnescapeMarkup(std::u16string text)
{
    return ReplacedInOrder(std::move(text), {{u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&#039;", u"'"}, {u"&quot;", u"\""}});
}

// --- Entities ----------------------------------------------------------------------------

std::u16string DecodeHtmlEntities(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // After a decoded reference the search resumes behind its semicolon, so output is not decoded
    // twice: "&amp;lt;" gives "&lt;". After a failure it resumes at the next "&", so in "&x&amp;"
    // the second reference is still found.
    for (std::size_t at = text.find(u'&'); at != npos; at = text.find(u'&', at + 1)) {
        // Only a ";" within reach can end a reference, so nothing is searched further.
        std::size_t length = text.substr(at, kMaxReferenceLength).find(u';');
        if (length == npos)
            continue;
        std::size_t semicolon = at + length;
        std::u16string_view reference = text.substr(at, length + 1);
        std::u16string decoded;
        bool numeric = reference.find(u'#') != npos;
        if (!(numeric ? DecodeNumericReference(reference, decoded) : DecodeNamedReference(reference, decoded)))
            continue;
        // Copies the untouched text before the reference. Failed references never advance copied,
        // so they are carried along here or by the final append.
        out.append(text, copied, at - copied);
        out += decoded;
        copied = semicolon + 1;
        at = semicolon;
    }
    out.append(text, copied);
    return out;
}

// --- CDATA and tags ----------------------------------------------------------------------

// An item's text can be megabytes long, so a text without CDATA is only trimmed, in place.
std::u16string StripCData(std::u16string text, UnendedCData unended)
{
    if (FindCDataStart(text, 0) == npos) {
        // For a text of nothing but blanks the first search gives npos, which is capped to the
        // size, and the whole text is erased. The next line then relies on npos + 1 wrapping to 0.
        text.erase(0, std::min(text.find_first_not_of(kBlanks), text.size()));
        text.erase(text.find_last_not_of(kBlanks) + 1);
        return text;
    }
    std::u16string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t start = FindCDataStart(text, 0); start != npos; start = FindCDataStart(text, copied)) {
        out.append(text, copied, start - copied);
        std::size_t contentStart = start + kCDataStart.size();
        std::size_t end = text.find(kCDataEnd, contentStart);
        if (end == npos && unended == UnendedCData::KeepAsWritten) {
            // Moves the copy position back to the marker, so the final append takes over the
            // marker and everything after it.
            copied = start;
            break;
        }
        // npos must be replaced before the end marker's length is added below, or the sum would
        // wrap to a small position. A section without an end thus runs to the end of the text.
        end = std::min(end, text.size());
        TrimRightInPlace(out);
        // One space parts the content from what precedes it, and the final Trim removes it at the
        // very start: "x <![CDATA[ y ]]> z" becomes "x y z".
        out += u' ';
        out += Trim(std::u16string_view(text).substr(contentStart, end - contentStart));
        copied = std::min(end + kCDataEnd.size(), text.size());
    }
    out.append(text, copied);
    return Trim(out);
}

std::u16string HtmlToText(std::u16string text)
{
    // CDATA goes first; its marker starts with "<" and would otherwise be taken for a tag,
    // together with content up to the next ">".
    text = StripCData(std::move(text));
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t open = text.find(u'<'); open != npos; open = text.find(u'<', copied)) {
        out.append(text, copied, open - copied);
        std::size_t close = text.find(u'>', open + 1);
        // A "<" with no ">" after it opens no tag, so it and the rest stay as text.
        if (close == npos) {
            copied = open;
            break;
        }
        // Neighbouring tags share one space: "<p>One</p><p>Two</p>" gives "One Two". Entity
        // references are not decoded here.
        TrimRightInPlace(out);
        out += u' ';
        copied = close + 1;
    }
    out.append(text, copied);
    out = Trim(out);
    for (char16_t& c : out) {
        if (c == u'\t')
            c = u' ';
    }
    return out;
}

// --- Links -------------------------------------------------------------------------------

std::u16string ResolveUrl(std::u16string_view baseUrl, std::u16string_view reference)
{
    UrlParts base = SplitUrl(baseUrl);
    UrlParts relative = SplitUrl(reference);
    // A reference with its own scheme is complete, and a base without one cannot complete
    // anything. Both cases return the reference as given, dot segments included.
    if (relative.hasScheme || !base.hasScheme)
        return std::u16string(reference);
    // RFC 3986 section 5.2.2, for a reference without a scheme.
    if (relative.hasAuthority) {
        // "//host/x" takes nothing but the scheme from the base.
        return ComposeUrl(base.scheme, true, relative.authority, RemoveDotSegments(relative.path),
                          relative.hasQuery, relative.query, relative.hasFragment, relative.fragment);
    }
    if (relative.path.empty()) {
        bool hasQuery = relative.hasQuery || base.hasQuery;
        std::u16string_view query = relative.hasQuery ? relative.query : base.query;
        return ComposeUrl(base.scheme, base.hasAuthority, base.authority, base.path, hasQuery, query,
                          relative.hasFragment, relative.fragment);
    }
    std::u16string path = relative.path.starts_with(u'/') ? RemoveDotSegments(relative.path)
                                                           : RemoveDotSegments(MergePaths(base, relative.path));
    return ComposeUrl(base.scheme, base.hasAuthority, base.authority, path, relative.hasQuery, relative.query,
                      relative.hasFragment, relative.fragment);
}

std::u16string AbsolutizeLinks(std::u16string page, std::u16string_view baseUrl)
{
    // Relative targets used to be prefixed with the base's folder, which broke
    // absolute-path and scheme-relative targets; they are now resolved properly.
    if (!SplitUrl(baseUrl).hasScheme)
        return page;
    // One pass per attribute and quote style, each working on the result of the one before.
    for (std::u16string_view form : {u"href=\"", u"src=\"", u"href='", u"src='"})
        page = AbsolutizeForm(page, form, baseUrl);
    return page;
}

std::u16string CollapseWhitespace(std::u16string text)
{
    // The CRLF pair comes first so that a line end becomes one space and not two. The pair of
    // three spaces comes last because it needs line ends and tabs already turned into spaces:
    // three line feeds in a row end up as one space.
    return ReplacedInOrder(std::move(text),
                           {{u"\r\n", u" "}, {u"\r", u" "}, {u"\n", u" "}, {u"\t", u" "}, {u"   ", u" "}});
}

// --- Numbers ------------------------------------------------------------------------------

std::u16string IntToString(int value)
{
    return IntegerToText(value);
}

std::u16string DoubleToString(double value)
{
    // The fixed width pads short numbers on the left, and TrimLeft removes that padding: 1.5 gives
    // "1.50".
    return TrimLeft(Format("%15.2f", value), u" ");
}

// Takes an optional sign and the digits after it, and stops at the first other character: "12px"
// gives 12, "abc" gives 0. Numbers outside the int range give the nearest limit.
int ParseInt(std::u16string_view text)
{
    std::u16string trimmed = Trim(text);
    std::u16string_view rest = trimmed;
    bool negative = false;
    if (!rest.empty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest.remove_prefix(1);
    }
    std::int64_t value = 0;
    // Capping at 2147483648 after every digit keeps the 64-bit value from overflowing on long
    // input. The cap is one above INT32_MAX so that "-2147483648" still reaches INT32_MIN; without
    // a minus sign the clamp below brings it down to 2147483647.
    for (std::size_t at = 0; at < rest.size() && rest[at] >= u'0' && rest[at] <= u'9'; ++at)
        value = std::min<std::int64_t>(value * 10 + (rest[at] - u'0'), std::int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return int(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}
