/*
 * Checks CMd5 and its string and file wrappers against known MD5 values and against each other.
 * Md5OfBytes hashes one buffer in a single Update, and its result is the expected value for the
 * piecewise, UTF-16 and file cases, so a failure in the reference table makes those comparisons
 * meaningless. Digests compare as lowercase hexadecimal UTF-16 text, and an empty text stands for
 * no digest.
 */
#include "engine/text/Md5.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::u16string Md5OfBytes(std::string_view bytes)
{
    CMd5 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.Final();
}

} // namespace

TEST(Md5, MatchesTheReferenceSuite)
{
    struct Case {
        std::string message;
        std::u16string digest;
    } cases[] = {
        { "", u"d41d8cd98f00b204e9800998ecf8427e" },
        { "a", u"0cc175b9c0f1b6a831c399e269772661" },
        { "abc", u"900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", u"f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            u"57edf4a22be3c955ac49da2e2107b67a" },
        { std::string(1000000, 'a'), u"7707d6ae4e027c70eea2a935c2296f21" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5OfBytes(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Md5, PiecewiseUpdatesGiveTheSameDigest)
{
    std::string message;
    for (int i = 0; i < 300; ++i)
        message += char(i * 31 + 7);
    const std::u16string whole = Md5OfBytes(message);
    // Pieces that end inside the buffer, exactly at its end, and that span several blocks.
    for (std::size_t piece : { 1u, 3u, 55u, 56u, 63u, 64u, 65u, 129u }) {
        CMd5 digest;
        // std::min shortens the last piece so that no read passes the end: pieces of 129 go in as
        // 129, 129 and 42 bytes.
        for (std::size_t at = 0; at < message.size(); at += piece)
            digest.Update(message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(digest.Final(), whole) << "pieces of " << piece;
    }
}

TEST(Md5, FinalLeavesTheObjectUsable)
{
    CMd5 digest;
    digest.Update("ab", 2);
    // Final has to work without using up the running state: two calls agree, and the later "c"
    // still continues "ab", which gives the digest of "abc".
    EXPECT_EQ(digest.Final(), digest.Final());
    digest.Update("c", 1);
    EXPECT_EQ(digest.Final(), u"900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, StringDigestIsOverUtf16LittleEndian)
{
    EXPECT_EQ(Md5OfString(u""), u"");
    EXPECT_EQ(Md5OfString(u"abc"), u"ce1473cf80c6b3fda8e3dfc006adc315");
    // The length 6 is explicit because the text holds zero bytes, where a plain C string would end
    // after "a".
    EXPECT_EQ(Md5OfString(u"abc"), Md5OfBytes(std::string("a\0b\0c\0", 6)));
    EXPECT_EQ(Md5OfString(u"\u20AC"), Md5OfBytes("\xAC\x20")) << "low byte first";
}

TEST(Md5, FileDigestCoversEveryBlock)
{
    TemporaryFolder folder;
    std::string bytes;
    // The pattern repeats every 251 bytes, so the 1024-byte blocks start at 0, 20 and 40 in it and
    // differ; a block skipped or read twice shows up in the digest.
    for (int i = 0; i < 3 * 1024 + 100; ++i)
        bytes += char(i % 251);
    struct Case {
        std::string name;
        std::string content;
    } cases[] = {
        { "empty", "" },
        { "one-block", bytes.substr(0, 1024) },
        { "three-blocks", bytes.substr(0, 3 * 1024) },
        { "partial-last-block", bytes },
    };
    for (const auto& c : cases) {
        WriteWholeFile(folder.File(c.name), c.content);
        EXPECT_EQ(Md5OfFile(folder.File16(c.name)), Md5OfBytes(c.content)) << c.name;
    }
    // An empty file has the digest of zero bytes, whereas Md5OfString gives an empty text for an
    // empty string.
    EXPECT_EQ(Md5OfFile(folder.File16("empty")), u"d41d8cd98f00b204e9800998ecf8427e");

    WriteWholeFile(folder.File("million"), std::string(1000000, 'a'));
    EXPECT_EQ(Md5OfFile(folder.File16("million")), u"7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, FileThatCannotBeReadHasNoDigest)
{
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.File("sub"));
    EXPECT_EQ(Md5OfFile(folder.File16("missing")), u"");
    EXPECT_EQ(Md5OfFile(folder.File16("sub")), u"");
    EXPECT_EQ(Md5OfFile(u""), u"");
}
