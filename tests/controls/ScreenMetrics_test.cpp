// Resolution, the VGA test and the shared font set.

#include "controls/ScreenMetrics.h"

#include "platform/core/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Relative to HKEY_LOCAL_MACHINE. The tests write to this path directly and then expect
// IsVgaDevice to find, or miss, the value there.
constexpr std::u16string_view kDisplayKey = u"Drivers\\Display\\GPE";

TEST(IsVgaDevice, IsTrueOnlyForALogicalResolutionOf192)
{
    struct Case {
        const char* name;
        std::optional<DWORD> dword;
        std::optional<std::u16string> text;
        BOOL expected;
    };
    // The rows separate the type of the value from its content: 192 stored as a number gives TRUE,
    // while the same digits stored as text give FALSE.
    const Case cases[] = {
        {"192 dpi", 192u, std::nullopt, TRUE},
        {"96 dpi", 96u, std::nullopt, FALSE},
        {"131 dpi", 131u, std::nullopt, FALSE},
        {"192 as text", std::nullopt, u"192", FALSE},
        {"key without the value", std::nullopt, std::nullopt, FALSE},
    };
    for (const Case& item : cases) {
        TemporaryDeviceFolder device;
        // This unrelated value makes the key exist in each case, so the last row tests a missing
        // LogicalPixelsX and not a missing key.
        ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kDisplayKey, u"Other", u"x"));
        if (item.dword) {
            ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, kDisplayKey, u"LogicalPixelsX", *item.dword));
        }
        if (item.text) {
            ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kDisplayKey, u"LogicalPixelsX", *item.text));
        }
        EXPECT_EQ(IsVgaDevice(), item.expected) << item.name;
    }
}

TEST(IsVgaDevice, WithoutTheKeyIsFalseAndCreatesNothing)
{
    TemporaryDeviceFolder device;
    EXPECT_FALSE(IsVgaDevice());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kDisplayKey));
    // The topmost parent is checked too, because a lookup that creates keys on its way down could
    // leave a partial path behind.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Drivers"));
}

// Puts the globals back as a fresh process has them.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // FontSet outlives the test, so handles left in it would carry over into the next one.
        DeleteFonts();
        Reset();
    }
    static void Reset()
    {
        // Zero here makes the next InitScreenDpi read the resolution again; with a value already
        // present, such as 96, the call keeps the old pair.
        ScreenDpiX = 0;
        ScreenDpiY = 0;
        VgaScreen = 0;
        BaseFontSize = 8;
        FontFaceName = u"Tahoma";
        GdiSetScreenDpi(96, 96);
    }
};

TEST_F(ScreenTest, InitScreenDpiReadsOnceAndReplacesImplausibleValues)
{
    GdiSetScreenDpi(0, 0);
    InitScreenDpi();
    EXPECT_EQ(ScreenDpiX, 96);
    EXPECT_EQ(ScreenDpiY, 96);
    GdiSetScreenDpi(192, 192);
    InitScreenDpi();
    EXPECT_EQ(ScreenDpiX, 96);   // a second call changes nothing

    // Clearing X alone is enough to force a new read: Y still holds 96 at this point and becomes
    // 192 as well.
    ScreenDpiX = 0;
    InitScreenDpi();
    EXPECT_EQ(ScreenDpiX, 192);
    EXPECT_EQ(ScreenDpiY, 192);

    ScreenDpiX = 0;
    GdiSetScreenDpi(120, 47);
    InitScreenDpi();
    EXPECT_EQ(ScreenDpiX, 96);   // one axis below 48 resets both
    EXPECT_EQ(ScreenDpiY, 96);
}

TEST_F(ScreenTest, FontHeightIsTheRoundedCharacterHeightNegated)
{
    // Heights are points * dpi / 72, rounded to the nearest pixel and negated: 8 * 96 / 72 = 10.67
    // gives -11, 7 * 96 / 72 = 9.33 gives -9, and 16 * 192 / 72 = 42.67 gives -43.
    const struct {
        int points;
        int dpi;
        LONG height;
    } cases[] = {{8, 96, -11}, {7, 96, -9}, {9, 96, -12}, {8, 192, -21}, {16, 192, -43}, {0, 96, 0}};
    for (const auto& item : cases)
        EXPECT_EQ(FontHeightFromPoints(item.points, item.dpi), item.height) << item.points << "pt " << item.dpi;
}

LOGFONT DescriptionOf(HFONT font)
{
    LOGFONT description;
    // No font here has this height, so a GetObject call that leaves the structure unwritten shows
    // up in the callers' height checks.
    description.lfHeight = 12345;
    EXPECT_EQ(GetObject(font, sizeof(description), &description), int(sizeof(LOGFONT)));
    return description;
}

TEST_F(ScreenTest, CreateFontsMakesEightFontsFromTheBaseSizeAndFace)
{
    BaseFontSize = 10;
    FontFaceName = u"DejaVu Sans";
    CreateFonts();
    // With a base of 10 at 96 dpi the normal and bold fonts come to 13.33, so -13, and the small
    // font is one point less, 9 points or -12. The menu font follows neither setting and stays at
    // 8 points of Tahoma, -11.
    const struct {
        HFONT font;
        HFONT twin;
        LONG height;
        LONG weight;
        std::u16string face;
    } expected[] = {
        {FontSet.MenuFont, FontSet.MenuFontScaled, -11, 400, u"Tahoma"},
        {FontSet.NormalFont, FontSet.NormalFontScaled, -13, 400, u"DejaVu Sans"},
        {FontSet.BoldFont, FontSet.BoldFontScaled, -13, 700, u"DejaVu Sans"},
        {FontSet.SmallFont, FontSet.SmallFontScaled, -12, 400, u"DejaVu Sans"},
    };
    for (const auto& item : expected) {
        const LOGFONT plain = DescriptionOf(item.font);
        const LOGFONT twin = DescriptionOf(item.twin);
        EXPECT_EQ(plain.lfHeight, item.height);
        // The twin doubles the height after rounding: -13 becomes -26, where 10 points at 192 dpi
        // would round to -27.
        EXPECT_EQ(twin.lfHeight, 2 * item.height);
        EXPECT_EQ(plain.lfWeight, item.weight);
        EXPECT_EQ(twin.lfWeight, item.weight);
        EXPECT_EQ(plain.lfFaceName, item.face);
        EXPECT_EQ(plain.lfItalic, 0);
    }
}

TEST_F(ScreenTest, FontsFollowTheResolutionAndAreReplacedAndDeleted)
{
    GdiSetScreenDpi(192, 192);
    CreateFonts();
    EXPECT_EQ(DescriptionOf(FontSet.NormalFont).lfHeight, -21);
    const HFONT first = FontSet.NormalFont;
    GdiSetScreenDpi(96, 96);
    CreateFonts();
    EXPECT_EQ(GetObjectType(first), 0u);   // the old pair was deleted
    EXPECT_EQ(DescriptionOf(FontSet.NormalFont).lfHeight, -11);

    // VgaScreen selects which half of a pair the Scaled getters return, without the fonts being
    // created again. GetBoldFont keeps returning the plain font while the flag is set.
    EXPECT_EQ(GetNormalFontScaled(), FontSet.NormalFont);
    VgaScreen = 1;
    EXPECT_EQ(GetNormalFontScaled(), FontSet.NormalFontScaled);
    EXPECT_EQ(GetBoldFontScaled(), FontSet.BoldFontScaled);
    EXPECT_EQ(GetSmallFontScaled(), FontSet.SmallFontScaled);
    EXPECT_EQ(GetBoldFont(), FontSet.BoldFont);

    // The handle is copied first because DeleteFonts clears the FontSet fields, and the copy is
    // needed to ask whether the object itself is gone.
    const HFONT small = FontSet.SmallFontScaled;
    DeleteFonts();
    EXPECT_EQ(FontSet.NormalFont, nullptr);
    EXPECT_EQ(FontSet.SmallFontScaled, nullptr);
    EXPECT_EQ(GetObjectType(small), 0u);
    DeleteFonts();   // nothing left to delete
}

}  // namespace
