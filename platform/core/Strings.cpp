/*
 * Converts text between UTF-16 and UTF-8, Windows-1252 or Latin-1 bytes, and compares, searches,
 * trims, splits, parses and formats it. Both UTF-8 readers go through DecodeUtf8 and differ only
 * in what an invalid sequence does; DecodeText tries the strict one first and falls back to
 * Windows-1252. Case-blind functions fold unit by unit with ToLowerChar, so no locale affects
 * them. Numbers use from_chars and to_chars, which ignore the locale, a hand-written integer
 * reader, or vsnprintf with the calling thread switched to the C locale and back.
 */
#include "platform/core/Strings.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Each continuation byte carries six bits and the lead byte the rest: 0x20AC becomes E2 82 AC. The
// code is not checked here; ToUtf8 replaces lone surrogates before calling.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at bytes[index]; returns its length, or 0 when it is invalid.
std::size_t DecodeUtf8Sequence(std::string_view bytes, std::size_t index, char32_t& code)
{
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    unsigned char lead = byte(index);
    std::size_t length;
    // The smallest code point that needs this many bytes. A result below it is an overlong form:
    // C0 80 decodes to 0, which is under 0x80, and is refused.
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the input is invalid; this must come before the loop, which
    // reads the continuation bytes unchecked.
    if (index + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(index + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(index + i) & 0x3F);
    }
    // The bit patterns alone would still let through overlong forms, surrogate halves and values
    // past the Unicode range, such as F4 90 80 80, which decodes to 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

enum class Utf8Errors { Refuse, Replace };

// Bytes to UTF-16. A run of ASCII, most of every feed, is widened sixteen or eight bytes at
// a time; every other sequence is decoded and checked one by one. An invalid sequence gives
// nothing (Refuse) or U+FFFD for its first byte (Replace).
std::optional<std::u16string> DecodeUtf8(std::string_view bytes, Utf8Errors errors)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    // Writing goes through a raw pointer without bounds checks, so this size matters: sequences of
    // one to three bytes give one unit, four bytes give two, and a replaced byte gives one. The
    // units left are therefore never fewer than the bytes left, which also covers the sixteen-unit
    // stores below.
    std::u16string out(bytes.size(), u'\0');   // never more units than bytes
    char16_t* write = out.data();
    const auto* read = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    // Each round consumes a run of ASCII and then at most one sequence, which may also be a single
    // ASCII byte from a tail too short for the wide steps.
    while (i < bytes.size()) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= bytes.size(); i += 16, write += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + i));
            // The mask collects the top bit of each byte, so any non-zero value means a non-ASCII
            // byte somewhere in the block; the narrower steps then take over from the same
            // position.
            if (_mm_movemask_epi8(sixteen) != 0)
                break;
            // Interleaving with zero bytes turns each byte into a little-endian 16-bit unit: 41
            // becomes 41 00, which is u'A'.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write), _mm_unpacklo_epi8(sixteen, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write + 8), _mm_unpackhi_epi8(sixteen, zero));
        }
#endif
        std::uint64_t eight;
        // The length test must stay first, as the memcpy in the comma expression reads eight
        // bytes. memcpy also allows a read at any alignment.
        while (i + sizeof eight <= bytes.size() && (std::memcpy(&eight, read + i, sizeof eight), (eight & kHighBits) == 0)) {
            for (std::size_t k = 0; k < sizeof eight; ++k)
                write[k] = read[i + k];
            write += sizeof eight;
            i += sizeof eight;
        }
        // The fast steps may have used up the input, and DecodeUtf8Sequence reads its first byte
        // without checking.
        if (i == bytes.size())
            break;
        char32_t code;
        std::size_t length = DecodeUtf8Sequence(bytes, i, code);
        if (length == 0) {
            if (errors == Utf8Errors::Refuse)
                return std::nullopt;
            // Only one byte is skipped, so decoding resumes at the very next one and valid text
            // after the error survives: E2 82 41 gives U+FFFD, U+FFFD, u'A'.
            code = kReplacement;
            length = 1;
        }
        if (code < 0x10000) {
            *write++ = char16_t(code);
        } else {
            // Splits the code into a surrogate pair of ten bits each: 0x1F600 leaves 0xF600,
            // giving D83D and DE00.
            code -= 0x10000;
            *write++ = char16_t(0xD800 + (code >> 10));
            *write++ = char16_t(0xDC00 + (code & 0x3FF));
        }
        i += length;
    }
    out.resize(std::size_t(write - out.data()));
    return out;
}

// Windows-1252 bytes 0x80 to 0x9F; the unassigned ones keep their C1 value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsIn(char16_t c, std::u16string_view characters)
{
    return characters.find(c) != std::u16string_view::npos;
}

// Created on first use and kept until the process ends, so every formatting call shares one locale
// object. Initialisation of a local static is thread-safe.
locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// Runs vsnprintf twice, once to measure and once to write. uselocale affects only the calling
// thread, so other threads keep their locale meanwhile.
std::string VFormatNarrow(const char* format, va_list arguments)
{
    // The process locale may be the user's (Qt sets it); numbers must never depend on it.
    locale_t previous = uselocale(CLocale());
    // The measuring pass consumes its argument list, so it gets a copy and the original stays
    // usable for the second pass.
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // A negative length is a formatting error; it gives an empty string, just like empty output.
    if (length > 0) {
        // vsnprintf also writes a terminator, so one more character is needed and then cut off:
        // "42" is written into three characters and resized to two.
        result.resize(std::size_t(length) + 1);
        std::vsnprintf(result.data(), result.size(), format, arguments);
        result.resize(std::size_t(length));
    }
    uselocale(previous);
    return result;
}

} // namespace

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // Joins a high half with the low half right after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. The bounds test keeps a high half at the end of the text from reading
        // past it.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // Any half that gets here has no partner. UTF-8 has no valid form for it, and
            // FromUtf8Strict would refuse the result.
            code = kReplacement;
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::optional<std::u16string> FromUtf8Strict(std::string_view bytes)
{
    return DecodeUtf8(bytes, Utf8Errors::Refuse);
}

std::u16string FromUtf8(std::string_view bytes)
{
    // Dereferencing is valid because DecodeUtf8 returns nothing only in Refuse mode.
    return *DecodeUtf8(bytes, Utf8Errors::Replace);
}

std::u16string FromWindows1252(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // Windows-1252 differs from Latin-1 only in 0x80 to 0x9F: byte 0x80 becomes 0x20AC through
        // the table, while 0xE9 stays 0x00E9.
        out.push_back(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte));
    }
    return out;
}

std::u16string FromBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.push_back(char16_t(static_cast<unsigned char>(c)));
    return out;
}

std::u16string DecodeText(std::string_view bytes)
{
    // The strict attempt has to come first, since Windows-1252 accepts any bytes and would never
    // fail. One invalid sequence makes the whole text Windows-1252: a lone E9 followed by a space
    // is no UTF-8 and reads as 0x00E9.
    if (auto decoded = FromUtf8Strict(bytes))
        return std::move(*decoded);
    return FromWindows1252(bytes);
}

char16_t ToLowerChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // In these Latin-1, Greek and Cyrillic ranges the small letter lies 32 above the capital, as
    // 0x391 and 0x3B1. 0xD7 is the multiplication sign and 0x3A2 is unassigned, so both stay as
    // they are.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    // These Cyrillic capitals lie 80 below their small letters: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    // Before the Latin Extended-A pairs, where 0x178 would be taken for the capital of 0x179.
    if (c == 0x178)
        return 0xFF;
    // Capital and small letter are neighbours in this block. The excluded units have no partner
    // next to them and would otherwise turn into an unrelated letter.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Where oddLower holds, the capital is the odd unit (0x139 and 0x13A); elsewhere it is the
        // even one (0x100 and 0x101).
        bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool isUpper = oddLower ? (c % 2 == 1) : (c % 2 == 0);
        return isUpper ? char16_t(c + 1) : c;
    }
    return c;
}

char16_t ToUpperChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Mirrors the ranges of ToLowerChar. 0xF7 is the division sign, and the final sigma 0x3C2
    // would land on the unassigned 0x3A2.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 80);
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool isLower = oddLower ? (c % 2 == 0) : (c % 2 == 1);
        return isLower ? char16_t(c - 1) : c;
    }
    // The capital of 0xFF lies outside Latin-1, so no fixed offset reaches it; this is the inverse
    // of the special case in ToLowerChar.
    if (c == 0xFF)
        return 0x178;
    return c;
}

std::u16string ToLower(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        c = ToLowerChar(c);
    return out;
}

std::u16string ToUpper(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        c = ToUpperChar(c);
    return out;
}

// Orders by the folded unit values, not by any language's alphabet, and a text sorts before a
// longer one that it begins: "Ab" comes before "abc". As folding goes to small letters, '_' (0x5F)
// sorts before 'B', which counts as 0x62.
int CompareNoCase(std::u16string_view a, std::u16string_view b)
{
    std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        char16_t left = ToLowerChar(a[i]);
        char16_t right = ToLowerChar(b[i]);
        if (left != right)
            return left < right ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    // Folding maps one unit to one unit, so texts of different length can never be equal and need
    // no comparison.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::size_t FindNoCase(std::u16string_view text, std::u16string_view what, std::size_t start)
{
    // An empty what matches at start itself, including the very end of the text, as
    // std::u16string_view::find does.
    if (what.empty())
        return start <= text.size() ? start : std::u16string_view::npos;
    for (std::size_t i = start; i + what.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, what.size()), what))
            return i;
    }
    return std::u16string_view::npos;
}

std::u16string TrimLeft(std::u16string_view text, std::u16string_view characters)
{
    std::size_t start = 0;
    while (start < text.size() && IsIn(text[start], characters))
        ++start;
    return std::u16string(text.substr(start));
}

std::u16string TrimRight(std::u16string_view text, std::u16string_view characters)
{
    std::size_t end = text.size();
    while (end > 0 && IsIn(text[end - 1], characters))
        --end;
    return std::u16string(text.substr(0, end));
}

std::u16string Trim(std::u16string_view text, std::u16string_view characters)
{
    // The string returned by TrimRight lives until the end of this full expression, so the view
    // TrimLeft takes of it stays valid.
    return TrimLeft(TrimRight(text, characters), characters);
}

int ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with)
{
    // An empty what would be found at the same position again and again, and the loop would not
    // end.
    if (what.empty())
        return 0;
    int count = 0;
    std::u16string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out.append(with);
        // The search goes on behind the match in the unchanged source, so inserted text is never
        // searched and matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba" and a
        // count of 1.
        from = at + what.size();
        ++count;
    }
    if (count > 0) {
        out.append(text, from, std::u16string::npos);
        text = std::move(out);
    }
    return count;
}

std::u16string Replaced(std::u16string_view text, std::u16string_view what, std::u16string_view with)
{
    std::u16string out(text);
    ReplaceAll(out, what, with);
    return out;
}

// Gives one part more than there are separators, keeping empty ones: "a,,b" gives "a", "" and "b",
// and an empty text gives one empty part. Join with the same separator restores the text.
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator)
{
    std::vector<std::u16string> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::u16string_view::npos; at = text.find(separator, from)) {
        parts.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.emplace_back(text.substr(from));
    return parts;
}

std::u16string Join(const std::vector<std::u16string>& parts, std::u16string_view separator)
{
    std::u16string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

std::optional<std::int64_t> ParseLeadingInteger(std::u16string_view text, std::size_t* consumed)
{
    std::size_t at = 0;
    while (at < text.size() && IsIn(text[at], kBlanks))
        ++at;
    bool negative = false;
    // The increment steps over either sign, while only a minus sets negative.
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    std::size_t digitsStart = at;
    std::uint64_t value = 0;
    // 2^63, the magnitude of INT64_MIN and one more than INT64_MAX; it doubles as the mark for
    // "too large".
    constexpr std::uint64_t kLimit = std::uint64_t(INT64_MAX) + 1;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        std::uint64_t digit = std::uint64_t(text[at] - u'0');
        // Testing before multiplying keeps value from wrapping. Once it reaches kLimit, any
        // further digit leaves it there, while the loop still consumes the remaining digits.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
        ++at;
    }
    // Blanks or a sign without digits give nothing, and consumed is left untouched. For " -42px"
    // it becomes 4.
    if (at == digitsStart)
        return std::nullopt;
    if (consumed)
        *consumed = at;
    // Saturate on overflow rather than wrap.
    if (negative)
        return value >= kLimit ? INT64_MIN : -std::int64_t(value);
    return value >= kLimit ? INT64_MAX : std::int64_t(value);
}

std::optional<double> ParseDouble(std::u16string_view text)
{
    std::string narrow = ToUtf8(Trim(text));
    double value = 0;
    const char* begin = narrow.data();
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    if (!narrow.empty() && narrow[0] == '+')
        ++begin;
    auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), value);
    // A number outside the range of double gives nothing as well. Text after the number is
    // ignored: "1.5px" gives 1.5.
    if (error != std::errc() || end == begin)
        return std::nullopt;
    return value;
}

std::u16string IntegerToText(std::int64_t value)
{
    // The longest result, INT64_MIN, takes 20 characters, so to_chars cannot run out of room and
    // error needs no test.
    char buffer[24];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return FromUtf8(std::string_view(buffer, std::size_t(end - buffer)));
}

std::u16string DoubleToText(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for about 200
    // decimals; a result that does not fit gives an empty text.
    char buffer[512];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return u"";
    return FromUtf8(std::string_view(buffer, std::size_t(end - buffer)));
}

std::string FormatNarrow(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string result = VFormatNarrow(format, arguments);
    va_end(arguments);
    return result;
}

std::u16string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string result = VFormatNarrow(format, arguments);
    va_end(arguments);
    // A precision in the format counts bytes, so "%.1s" can cut a UTF-8 character in half; the
    // remaining byte then becomes U+FFFD.
    return FromUtf8(result);
}
