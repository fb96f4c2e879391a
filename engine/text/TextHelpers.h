#pragma once
// Text, entity and markup helpers, and the number texts: free functions that turn the raw text the XML reader
// delivers (it decodes nothing) into display and storage text, and back.
//
// Each takes its input by value and returns a new string; none keeps state, so any thread
// may call them.

#include <string>
#include <string_view>

// "&", "<", ">", the double quote and the apostrophe become "&amp;", "&lt;", "&gt;",
// "&quot;" and "&#039;".
std::u16string XmlEscape(std::u16string text);
// "<", ">", the apostrophe and the double quote become "&lt;", "&gt;", "&#039;" and
// "&quot;"; an ampersand stays.
std::u16string EscapeMarkup(std::u16string text);
// The reverse of EscapeMarkup; "&amp;" stays.
std::u16string UnescapeMarkup(std::u16string text);

// Decodes character references (decimal and hexadecimal; values above U+FFFF become
// surrogate pairs) and the named entities of the Latin-1 set plus a few punctuation names.
// A reference longer than 8 characters, an unknown name, zero, a surrogate or a value
// beyond U+10FFFF is left as it stands. Decoded text is not scanned again.
std::u16string DecodeHtmlEntities(std::u16string_view text);

// What StripCData does with a section whose end is missing: the text was cut short inside
// it, or the section is broken.
enum class UnendedCData { KeepAsWritten, EndsWithText };
// Every CDATA section (marker in any letter case) replaced by its trimmed content, set off
// by one blank; the whole result trimmed. An unterminated section stays as written, or ends
// with the text.
std::u16string StripCData(std::u16string text, UnendedCData unended = UnendedCData::KeepAsWritten);
// Plain text: CDATA unwrapped, every tag replaced by one blank, trimmed, tabs made blanks.
// Entities are not decoded (run DecodeHtmlEntities first); blanks are not collapsed.
std::u16string HtmlToText(std::u16string text);

// Resolves a reference against an absolute base URL as RFC 3986 does (scheme-relative,
// absolute-path, relative-path, query and fragment references; dot segments removed).
// A reference with a scheme of its own is returned as it stands; so is any reference when
// the base has no scheme.
std::u16string ResolveUrl(std::u16string_view baseUrl, std::u16string_view reference);
// Rewrites the targets of href="...", src="...", href='...' and src='...' (exactly so
// written) against baseUrl with ResolveUrl. Targets with a scheme ("https:", "mailto:"...)
// and in-page anchors ("#top") stay.
std::u16string AbsolutizeLinks(std::u16string page, std::u16string_view baseUrl);

// Line breaks and tabs become one blank each, then every run of three blanks becomes one
// blank in a single left-to-right pass (six blanks become two).
std::u16string CollapseWhitespace(std::u16string text);

// --- Numbers ------------------------------------------------------------------------------

std::u16string IntToString(int value);
// "%15.2f" without its leading blanks, in the C locale.
std::u16string DoubleToString(double value);
// A leading decimal integer after blanks; 0 when there is none. Saturates at the 32-bit range.
int ParseInt(std::u16string_view text);
