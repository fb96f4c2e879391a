/*
 * Checks the text helpers: conversion between bytes and UTF-16, case folding, small edits, and
 * reading and writing numbers. Most checks are literal pairs of input and result. The decoding
 * checks set the strict reader, which gives nothing for bad input, against the lenient one, which
 * puts U+FFFD in its place. The number checks switch the locale of the whole process and have to
 * put it back for the tests that follow.
 */
#include "platform/core/Strings.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(CodePages, StrictUtf8RefusesWhatIsNotUtf8)
{
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "plain", true },
        { "\xC3\xA9", true },
        { "\xF0\x9F\x93\xB0", true },          // outside the Basic Multilingual Plane
        { "\xE9", false },                      // Windows-1252 é
        { "\xC0\xAF", false },                  // overlong "/"
        { "\xED\xA0\x80", false },              // a surrogate
        { "\xF4\x90\x80\x80", false },          // above U+10FFFF
        { "\xE2\x82", false },                  // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromUtf8Strict(c.bytes).has_value(), c.valid) << c.bytes;
}

// ASCII is taken in blocks of eight bytes: whatever else stands at any place before, inside
// or after a block is still decoded or refused on its own.
TEST(CodePages, Utf8DecodingIsTheSameAtEveryPlaceOfALongText)
{
    // 24 letters make three blocks of eight, so the odd bytes inserted below fall on each offset
    // within a block and on each border between blocks.
    const std::string ascii(24, 'a');
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        SCOPED_TRACE(at);
        const std::string before = ascii.substr(0, at);
        const std::string after = ascii.substr(at);
        const std::u16string wideBefore(before.begin(), before.end());
        const std::u16string wideAfter(after.begin(), after.end());
        EXPECT_EQ(FromUtf8Strict(before + "\xC3\xA9" + after), wideBefore + u"é" + wideAfter);
        EXPECT_EQ(FromUtf8Strict(before + "\xF0\x9F\x93\xB0" + after), wideBefore + u"\U0001F4F0" + wideAfter);
        EXPECT_EQ(FromUtf8Strict(before + "\xE9" + after), std::nullopt);
        EXPECT_EQ(FromUtf8Strict(before + "\xE2\x82"), std::nullopt);
        EXPECT_EQ(FromUtf8(before + "\xE9" + after), wideBefore + u"\uFFFD" + wideAfter);
        // Each byte of the cut sequence becomes its own U+FFFD, hence two of them.
        EXPECT_EQ(FromUtf8(before + "\xE2\x82"), wideBefore + u"\uFFFD\uFFFD");
    }
    EXPECT_EQ(FromUtf8Strict(""), u"");
}

TEST(CodePages, DecodeTextFallsBackToWindows1252)
{
    EXPECT_EQ(DecodeText("\xC3\xA9"), u"é");
    EXPECT_EQ(DecodeText("\xE9"), u"é");
    EXPECT_EQ(DecodeText("\x80"), u"€");
    EXPECT_EQ(DecodeText("\x93quoted\x94"), u"\u201Cquoted\u201D");
    // FromBytes keeps the byte's number as the character, whereas DecodeText turns the same byte
    // into the euro sign.
    EXPECT_EQ(FromBytes("\x80"), std::u16string(1, char16_t(0x80)));
}

TEST(CodePages, Utf8RoundTripKeepsSurrogatePairs)
{
    std::u16string text = u"a\U0001F4F0b é";
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // Half a surrogate pair has no UTF-8 form, so U+FFFD is written instead, as the bytes EF BF
    // BD.
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CaseMapping, FoldsLatinGreekAndCyrillic)
{
    EXPECT_EQ(ToLower(u"ÀÉÎÕÜ ΑΩ ЖЯЁ ŁŽ ABC"), u"àéîõü αω жяё łž abc");
    EXPECT_EQ(ToUpper(u"àéîõü αω жяё łž abc ÿ"), u"ÀÉÎÕÜ ΑΩ ЖЯЁ ŁŽ ABC Ÿ");
    // Ÿ sits among the Latin Extended-A pairs but is the capital of ÿ, not of Ź.
    EXPECT_EQ(ToLower(u"Ÿ"), u"ÿ");
    EXPECT_FALSE(EqualsNoCase(u"Ÿ", u"Ź"));
    EXPECT_TRUE(EqualsNoCase(u"Ÿ", u"ÿ"));
    EXPECT_TRUE(EqualsNoCase(u"HKEY_Local_Machine", u"hkey_local_MACHINE"));
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
    EXPECT_LT(CompareNoCase(u"apple", u"Banana"), 0);
    EXPECT_EQ(FindNoCase(u"Hello World", u"WORLD"), 6u);
}

TEST(Editing, TrimReplaceSplit)
{
    EXPECT_EQ(Trim(u" \t x y \r\n"), u"x y");
    EXPECT_EQ(TrimRight(u"ab\r\r"), u"ab");
    std::u16string text = u"a\r\nb\r\n";
    EXPECT_EQ(ReplaceAll(text, u"\r\n", u"\n"), 2);
    EXPECT_EQ(text, u"a\nb\n");
    // Inserted text is not searched again, otherwise replacing "a" with "aa" would not end.
    EXPECT_EQ(Replaced(u"aaa", u"a", u"aa"), u"aaaaaa");
    EXPECT_EQ(Split(u"a,,b", u','), (std::vector<std::u16string> { u"a", u"", u"b" }));
    EXPECT_EQ(Join({ u"a", u"b" }, u", "), u"a, b");
}

TEST(Numbers, ParseAndFormatIgnoreTheProcessLocale)
{
    // A German locale writes "1,50"; our texts must never follow it.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(Format("%.2f", 1.5), u"1.50");
    EXPECT_EQ(DoubleToText(1.5, 2), u"1.50");
    EXPECT_EQ(ParseDouble(u"2.25"), 2.25);
    // setlocale returns null when the German locale is not installed. The checks above then ran
    // under the unchanged locale, and there is nothing to put back.
    if (german)
        std::setlocale(LC_ALL, "C");

    std::size_t consumed = 0;
    EXPECT_EQ(ParseLeadingInteger(u"  -42abc", &consumed), -42);
    // Two spaces, the sign and two digits were used; reading stopped at "a".
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(ParseLeadingInteger(u"abc"), std::nullopt);
    EXPECT_EQ(ParseLeadingInteger(u"99999999999999999999999"), INT64_MAX);
    // Reduced to 64 bits this number would wrap to 1553255926290448384, which is positive, so a
    // check for a negative result alone would miss the overflow.
    EXPECT_EQ(ParseLeadingInteger(u"20000000000000000000"), INT64_MAX);
    // The smallest value has no positive counterpart in 64 bits, so it must be read without first
    // forming one.
    EXPECT_EQ(ParseLeadingInteger(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseLeadingInteger(u"-99999999999999999999"), INT64_MIN);
    EXPECT_EQ(IntegerToText(-7), u"-7");
    EXPECT_EQ(Format("%s=%d", "x", 3), u"x=3");
}
