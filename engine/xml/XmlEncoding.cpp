#include "engine/xml/XmlEncoding.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <iconv.h>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr char16_t kReplacementCharacter = 0xFFFD;
// The declaration is the first thing in the file; it never runs this long.
constexpr std::size_t kDeclarationLimit = 1024;

enum class ByteOrder { Little, Big };

// UTF-16 needs no table: the bytes pair up into code units. A lone surrogate stays a code
// unit, as it would in a UTF-16 string read any other way.
std::u16string FromUtf16(std::string_view bytes, ByteOrder order)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        text += order == ByteOrder::Little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    }
    return text;
}

// A byte-order mark, or "<" written as a UTF-16 unit (the XML declaration or the root tag).
std::optional<std::u16string> DecodeUtf16(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE"))
        return FromUtf16(bytes.substr(2), ByteOrder::Little);
    if (bytes.starts_with("\xFE\xFF"))
        return FromUtf16(bytes.substr(2), ByteOrder::Big);
    if (bytes.starts_with(std::string_view("<\0", 2)))
        return FromUtf16(bytes, ByteOrder::Little);
    if (bytes.starts_with(std::string_view("\0<", 2)))
        return FromUtf16(bytes, ByteOrder::Big);
    return std::nullopt;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The value of encoding="..." in the XML declaration, lower-cased; empty without one.
std::string DeclaredEncoding(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Mark))
        bytes.remove_prefix(kUtf8Mark.size());
    if (!bytes.starts_with("<?xml"))
        return {};
    std::string_view declaration = bytes.substr(0, std::min(bytes.size(), kDeclarationLimit));
    declaration = declaration.substr(0, declaration.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = declaration.substr(at + 8);
    auto skipBlanks = [&rest] {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r' || rest.front() == '\n'))
            rest.remove_prefix(1);
    };
    skipBlanks();
    if (rest.empty() || rest.front() != '=')
        return {};
    rest.remove_prefix(1);
    skipBlanks();
    if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
        return {};
    const char quote = rest.front();
    rest.remove_prefix(1);
    std::string name(rest.substr(0, rest.find(quote)));
    std::transform(name.begin(), name.end(), name.begin(), LowerAscii);
    return name;
}

// Names that the ordinary reading already serves: UTF-8, and the Western code pages, which
// sites label loosely and Windows-1252 reads as they mean them.
bool IsReadWithoutConversion(std::string_view name)
{
    static constexpr std::array<std::string_view, 17> names {
        "utf-8", "utf8", "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "us-ascii", "ascii",
        "windows-1252", "cp1252", "x-cp1252", "utf-16", "utf-16le", "utf-16be", "unicode",
    };
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Labels whose everyday meaning is a larger table than iconv gives the name: sites that
// say gb2312 or Shift_JIS write the characters of GBK and Windows-31J.
std::string IconvName(const std::string& name)
{
    struct Alias {
        std::string_view label;
        std::string_view iconvName;
    };
    static constexpr std::array<Alias, 10> aliases { {
        { "gb2312", "GB18030" }, { "gbk", "GB18030" }, { "x-gbk", "GB18030" }, { "csgb2312", "GB18030" },
        { "shift_jis", "CP932" }, { "shift-jis", "CP932" }, { "sjis", "CP932" }, { "x-sjis", "CP932" },
        { "euc-kr", "CP949" }, { "big5", "BIG5-HKSCS" },
    } };
    for (const Alias& alias : aliases) {
        if (name == alias.label)
            return std::string(alias.iconvName);
    }
    return name;
}

class IconvHandle final {
public:
    explicit IconvHandle(const std::string& from) : m_handle(::iconv_open("UTF-16LE", from.c_str())) { }
    ~IconvHandle()
    {
        if (Valid())
            ::iconv_close(m_handle);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool Valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_handle; }

private:
    iconv_t m_handle;
};

// Every byte the encoding cannot read becomes U+FFFD and the conversion goes on after it.
std::u16string Convert(iconv_t converter, std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    std::array<char, 64 * 1024> buffer;
    char* input = const_cast<char*>(bytes.data());
    std::size_t inputLeft = bytes.size();
    auto takeOutput = [&](char* output) {
        text += FromUtf16(std::string_view(buffer.data(), std::size_t(output - buffer.data())), ByteOrder::Little);
    };
    while (inputLeft > 0) {
        char* output = buffer.data();
        std::size_t outputLeft = buffer.size();
        const std::size_t result = ::iconv(converter, &input, &inputLeft, &output, &outputLeft);
        takeOutput(output);
        if (result != std::size_t(-1) || errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end: skip one byte, start afresh.
        text += kReplacementCharacter;
        ++input;
        --inputLeft;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    // A stateful encoding may still owe the end of its last character.
    char* output = buffer.data();
    std::size_t outputLeft = buffer.size();
    ::iconv(converter, nullptr, nullptr, &output, &outputLeft);
    takeOutput(output);
    return text;
}

bool HasByteBeyondAscii(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

std::optional<std::u16string> DecodeDeclaredEncoding(std::string_view bytes)
{
    if (std::optional<std::u16string> text = DecodeUtf16(bytes))
        return text;
    const std::string name = DeclaredEncoding(bytes);
    if (name.empty() || IsReadWithoutConversion(name))
        return std::nullopt;
    // A server that converted its feed to UTF-8 often leaves the old declaration in place;
    // text in another encoding is practically never valid UTF-8 beyond ASCII.
    if (HasByteBeyondAscii(bytes) && FromUtf8Strict(bytes))
        return std::nullopt;
    IconvHandle converter(IconvName(name));
    if (!converter.Valid())
        return std::nullopt;
    return Convert(converter.Get(), bytes);
}
