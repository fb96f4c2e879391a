#pragma once
// UTF-16 text helpers: code pages, case, trimming, replacing, numbers in the C locale.
//
// The system's own code keeps every text as std::u16string. Narrow text on this platform
// is UTF-8; files from the handhelds may also be Windows-1252.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// --- Code pages ------------------------------------------------------------------------

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Empty on error.
std::optional<std::u16string> FromUtf8Strict(std::string_view bytes);
// UTF-8 where every invalid sequence becomes U+FFFD; for texts we made ourselves.
std::u16string FromUtf8(std::string_view bytes);
// Windows-1252; the five unassigned bytes map to the C1 controls of the same value.
std::u16string FromWindows1252(std::string_view bytes);
// Every byte is one character (Latin-1): the last resort, never fails.
std::u16string FromBytes(std::string_view bytes);
// How text files are read: strict UTF-8 first, else Windows-1252.
std::u16string DecodeText(std::string_view bytes);

// --- Case and comparison ---------------------------------------------------------------

// Simple one-to-one case mapping for Latin, Greek and Cyrillic letters.
char16_t ToLowerChar(char16_t c);
char16_t ToUpperChar(char16_t c);
std::u16string ToLower(std::u16string_view text);
std::u16string ToUpper(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// <0, 0, >0 like wcsicmp.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Index of the first match at or after start, ignoring case; npos when none.
std::size_t FindNoCase(std::u16string_view text, std::u16string_view what, std::size_t start = 0);
// The first position at or after start of character, or of either of two characters; npos
// when none. As std::u16string_view::find, but eight characters a step: for long texts.
// Inline, as the XML scanner calls them for every tag.
inline std::size_t FindEitherCharacter(std::u16string_view text, char16_t first, char16_t second,
                                       std::size_t start = 0)
{
    const char16_t* data = text.data();
    std::size_t at = start;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
    const __m128i seconds = _mm_set1_epi16(static_cast<short>(second));
    for (; at + 8 <= text.size(); at += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const int found
            = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(eight, firsts), _mm_cmpeq_epi16(eight, seconds)));
        if (found != 0)
            return at + std::size_t(__builtin_ctz(unsigned(found))) / 2;
    }
#endif
    for (; at < text.size(); ++at) {
        if (data[at] == first || data[at] == second)
            return at;
    }
    return std::u16string_view::npos;
}

inline std::size_t FindCharacter(std::u16string_view text, char16_t character, std::size_t start = 0)
{
    return FindEitherCharacter(text, character, character, start);
}

// --- Trimming, replacing, splitting ----------------------------------------------------

inline constexpr std::u16string_view kBlanks = u" \t\r\n";
std::u16string Trim(std::u16string_view text, std::u16string_view characters = kBlanks);
std::u16string TrimLeft(std::u16string_view text, std::u16string_view characters = kBlanks);
std::u16string TrimRight(std::u16string_view text, std::u16string_view characters = kBlanks);
// Replaces every occurrence of what (not empty) and returns how many there were.
int ReplaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with);
std::u16string Replaced(std::u16string_view text, std::u16string_view what, std::u16string_view with);
std::vector<std::u16string> Split(std::u16string_view text, char16_t separator);
std::u16string Join(const std::vector<std::u16string>& parts, std::u16string_view separator);

// The length of the text's beginning of at most length units, one less where it would end
// between the two halves of a surrogate pair.
inline std::size_t WholeCharactersLength(std::u16string_view text, std::size_t length)
{
    if (length >= text.size())
        return text.size();
    return length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF ? length - 1 : length;
}

// --- Numbers in the C locale -----------------------------------------------------------

// Reads an optional sign and decimal digits at the start (after blanks); no digits give
// nothing. consumed receives the characters read, blanks included.
std::optional<std::int64_t> ParseLeadingInteger(std::u16string_view text, std::size_t* consumed = nullptr);
std::optional<double> ParseDouble(std::u16string_view text);
std::u16string IntegerToText(std::int64_t value);
std::u16string DoubleToText(double value, int decimals);
// printf into UTF-16, always in the C locale. %s takes UTF-8 (use ToUtf8 for our texts).
std::u16string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
