#pragma once
// The MD5 message digest (RFC 1321), used to recognise unchanged feed files and to key
// deleted items.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CMd5 {
public:
    CMd5();
    virtual ~CMd5() = default;
    CMd5(const CMd5&) = default;
    CMd5& operator=(const CMd5&) = default;

    void Update(const void* bytes, std::size_t count);
    // The digest of everything given so far as 32 lower-case hexadecimal digits. The object
    // is left as it was, so more bytes may follow and Final may be asked again.
    std::u16string Final() const;

private:
    void Transform(const std::uint8_t block[64]);

    std::array<std::uint8_t, 64> m_buffer {};
    std::uint64_t m_byteCount = 0;
    std::array<std::uint32_t, 4> m_state {};
};

// "" for an empty text; otherwise the digest of its UTF-16 code units, low byte first.
std::u16string Md5OfString(std::u16string_view text);
// "" when the file cannot be opened or read; otherwise the digest of all its bytes, read
// kFileBlockBytes at a time.
inline constexpr std::size_t kFileBlockBytes = 64 * 1024;
std::u16string Md5OfFile(std::u16string_view path);
