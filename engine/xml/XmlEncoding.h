#pragma once
// The character encoding of an XML file: a UTF-16 byte-order mark or byte pattern, or the
// encoding named by the XML declaration, read with the C library's iconv.

#include <optional>
#include <string>
#include <string_view>

// The text of the file when its encoding is its own: UTF-16 (with or without a byte-order
// mark) or a declared encoding iconv knows. Nothing when the file declares nothing, UTF-8,
// a Western code page (ISO-8859-1, US-ASCII, Windows-1252) or a name iconv does not know,
// and nothing either when the bytes are valid UTF-8 beyond ASCII whatever they declare:
// the caller then takes UTF-8 when valid, else Windows-1252. Bytes the declared encoding
// cannot read become U+FFFD.
std::optional<std::u16string> DecodeDeclaredEncoding(std::string_view bytes);
