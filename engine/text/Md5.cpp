/*
 * Computes MD5 digests over bytes that arrive in pieces of any size and returns them as
 * hexadecimal text. Update cuts the input into 64-byte blocks, keeps an unfinished block in
 * m_buffer and hands full ones to Transform, which mixes them into the four words of m_state.
 * Final pads a copy of the object to a block border and prints its state. The string and file
 * functions each run one local digest from start to finish.
 */
#include "engine/text/Md5.h"

#include "platform/core/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kInitialState[4] = { 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476 };

// Per-step left rotations, four per round.
constexpr int kShifts[4][4] = { { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 }, { 6, 10, 15, 21 } };

// floor(abs(sin(i + 1)) * 2^32), the table T of RFC 1321.
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// count must stay between 1 and 31, since shifting a 32-bit value by 32 is undefined; kShifts
// holds 4 to 23.
constexpr std::uint32_t RotateLeft(std::uint32_t value, int count)
{
    return (value << count) | (value >> (32 - count));
}

std::uint32_t LoadLittleEndian(const std::uint8_t* bytes)
{
    // Shifts give the same word on big-endian and little-endian machines. Each byte is widened
    // first so that the top one can move up 24 places without reaching a sign bit.
    return std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16)
        | (std::uint32_t(bytes[3]) << 24);
}

} // namespace

CMd5::CMd5()
{
    std::memcpy(m_state.data(), kInitialState, sizeof kInitialState);
}

void CMd5::Transform(const std::uint8_t block[64])
{
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = LoadLittleEndian(block + 4 * i);

    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step) {
        int round = step / 16;
        std::uint32_t mixed;
        int wordIndex;
        switch (round) {
        case 0:
            mixed = (b & c) | (~b & d);
            wordIndex = step;
            break;
        case 1:
            mixed = (b & d) | (c & ~d);
            // Reads each word once in the round, in a new order: step 16 takes word 81 % 16 = 1,
            // step 17 word 86 % 16 = 6.
            wordIndex = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            wordIndex = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            wordIndex = (7 * step) % 16;
            break;
        }
        std::uint32_t rotated = RotateLeft(a + mixed + kSines[step] + words[wordIndex], kShifts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMd5::Update(const void* bytes, std::size_t count)
{
    const auto* input = static_cast<const std::uint8_t*>(bytes);
    // Must be read before m_byteCount grows: the old total modulo 64 is the fill level of
    // m_buffer, so 70 earlier bytes mean 6 are waiting.
    std::size_t buffered = std::size_t(m_byteCount % 64);
    m_byteCount += count;
    if (buffered > 0) {
        std::size_t take = std::min(count, 64 - buffered);
        std::memcpy(m_buffer.data() + buffered, input, take);
        input += take;
        count -= take;
        if (buffered + take < 64)
            return;
        Transform(m_buffer.data());
    }
    for (; count >= 64; input += 64, count -= 64)
        Transform(input);
    // Nothing is pending in m_buffer here, so the rest goes to its start. With 60 bytes waiting
    // and 10 given, 4 complete the block and 6 land here.
    if (count > 0)
        std::memcpy(m_buffer.data(), input, count);
}

std::u16string CMd5::Final() const
{
    // Padding runs through Update, which changes count, buffer and state, so it is applied to a
    // copy.
    CMd5 finished = *this;
    std::uint64_t bitCount = m_byteCount * 8;
    // Pad with 0x80 and zeros to 56 bytes modulo 64, then the bit count, low byte first.
    std::uint8_t padding[72] = { 0x80 };
    std::size_t buffered = std::size_t(m_byteCount % 64);
    // Leaves room for the 8 length bytes: 3 waiting bytes get 53 of padding (3 + 53 + 8 = 64), 60
    // get 60 (128, two blocks). The longest case, 56 waiting bytes, needs 64 + 8 = 72 bytes, the
    // size of the array.
    std::size_t padLength = buffered < 56 ? 56 - buffered : 120 - buffered;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = std::uint8_t(bitCount >> (8 * i));
    finished.Update(padding, padLength + 8);

    static constexpr char16_t kHexDigits[] = u"0123456789abcdef";
    std::u16string hex;
    hex.reserve(32);
    for (std::uint32_t word : finished.m_state) {
        for (int i = 0; i < 4; ++i) {
            auto byte = std::uint8_t(word >> (8 * i));
            hex += kHexDigits[byte >> 4];
            hex += kHexDigits[byte & 0x0F];
        }
    }
    return hex;
}

std::u16string Md5OfString(std::u16string_view text)
{
    if (text.empty())
        return {};
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    CMd5 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.Final();
}

std::u16string Md5OfFile(std::u16string_view path)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        return {};
    CMd5 digest;
    // Large blocks: a feed file is read in a few calls instead of thousands.
    std::vector<char> block(kFileBlockBytes);
    for (;;) {
        auto got = file.Read(block.data(), block.size());
        // A digest of part of the file would look like a real one; "" never matches.
        if (!got)
            return {};
        digest.Update(block.data(), *got);
        // A short read marks the end. A file of exactly 65536 bytes takes a second read of 0
        // bytes, and an empty file yields the digest of no bytes, not "".
        if (*got < block.size())
            return digest.Final();
    }
}
