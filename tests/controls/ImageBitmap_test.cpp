// Image files into bitmaps, and skin files with their default folder.

#include "controls/ImageBitmap.h"
#include "tests/platform/ui/GdiCanvas.h"
#include "tests/support/TestSupport.h"

#include "platform/core/Files.h"
#include "platform/ui/Images.h"

#include <gtest/gtest.h>

namespace {

// Checks LoadSkinBitmap and CImageBitmap against small image files written into a temporary
// folder. The fixture gives the two folders different colours and sizes and paints the last pixel
// of each image black, so a test can tell both the source and the exact extent of what it got. The
// tests cover the choice of folder, loading with its failures and a reload, and copying and
// drawing. Bitmaps are plain GDI handles, and the tests delete the ones they are left with.
constexpr COLORREF kSkinColor = RGB(10, 20, 30);
constexpr COLORREF kDefaultColor = RGB(200, 100, 50);

// A default folder and a skin folder with image files of one colour each (pixel (0, 0)
// tells where a bitmap came from) and a file that is no image.
class SkinFolders : public ::testing::Test {
protected:
    SkinFolders()
        : defaultFolder(JoinPath(root.Path16(), u"default")),
          skinFolder(JoinPath(root.Path16(), u"skin")),
          screen(CreateCompatibleDC(nullptr))
    {
        // The folders have to exist before the files are written into them.
        CreateDirectory(defaultFolder);
        CreateDirectory(skinFolder);
        WriteImage(JoinPath(defaultFolder, u"up.bmp"), 16, 8, kDefaultColor);
        WriteImage(JoinPath(defaultFolder, u"down.bmp"), 16, 8, kDefaultColor);
        WriteImage(JoinPath(skinFolder, u"up.bmp"), 12, 6, kSkinColor);
        // The same name is a proper image in the default folder, so a loader that fell back on
        // unreadable content would be noticed.
        WriteFileAtomically(JoinPath(skinFolder, u"down.bmp"), "not a picture");
    }
    ~SkinFolders() override { DeleteDC(screen); }

    static void WriteImage(const std::u16string& path, int width, int height, COLORREF color)
    {
        GdiCanvas canvas(width, height, color);
        // Marks the far corner: in the 12 by 6 image it is pixel (11, 5).
        SetPixel(canvas.Dc(), width - 1, height - 1, RGB(0, 0, 0));
        // ASSERT leaves just this helper, so after a failed save the constructor still goes on
        // with the next file.
        ASSERT_TRUE(SaveBitmapToFile(canvas.Bitmap(), path));
    }
    static COLORREF Origin(HBITMAP bitmap)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        const COLORREF color = GetPixel(dc, 0, 0);
        // The bitmap must come out of the DC again, because GDI does not delete a bitmap that is
        // still selected and the caller deletes it next.
        SelectObject(dc, previous);
        DeleteDC(dc);
        return color;
    }

    // Must stay the first member: the folder paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TemporaryFolder root;
    std::u16string defaultFolder;
    std::u16string skinFolder;
    HDC screen;
};

TEST_F(SkinFolders, SkinFilesComeFromTheSkinFolderElseFromTheDefaultFolder)
{
    const struct {
        const char* name;
        std::u16string file;
        std::u16string skin;
        // No value means that no bitmap may come back.
        std::optional<COLORREF> origin;
    } cases[] = {
        {"in the skin", u"up.bmp", skinFolder, kSkinColor},
        {"only in the default folder", u"up.bmp", JoinPath(root.Path16(), u"missing"), kDefaultColor},
        {"empty skin folder", u"up.bmp", u"", kDefaultColor},
        {"in neither", u"left.bmp", skinFolder, std::nullopt},
        {"in the skin but no image", u"down.bmp", skinFolder, std::nullopt},
    };
    for (const auto& item : cases) {
        HBITMAP bitmap = LoadSkinBitmap(screen, item.file, defaultFolder, item.skin);
        if (!item.origin) {
            EXPECT_EQ(bitmap, nullptr) << item.name;
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << item.name;
        EXPECT_EQ(Origin(bitmap), *item.origin) << item.name;
        DeleteObject(bitmap);   // the caller owns it
    }
}

TEST_F(SkinFolders, LoadFromFileTellsWhetherTheFileOpenedAndGivesSizeAndPixels)
{
    CImageBitmap image;
    EXPECT_FALSE(image.LoadFromFile(screen, JoinPath(skinFolder, u"missing.bmp")));
    EXPECT_EQ(image.GetBitmap(), nullptr);
    EXPECT_EQ(image.GetPixel(0, 0), CLR_INVALID);

    // The result tells whether the file opened, not whether it held a picture, so callers have to
    // look at GetBitmap() as well.
    EXPECT_TRUE(image.LoadFromFile(screen, JoinPath(skinFolder, u"down.bmp")));
    EXPECT_EQ(image.GetBitmap(), nullptr);   // opened, but no picture

    ASSERT_TRUE(image.LoadFromFile(screen, JoinPath(skinFolder, u"up.bmp")));
    EXPECT_EQ(image.GetWidth(), 12);
    EXPECT_EQ(image.GetHeight(), 6);
    EXPECT_EQ(image.GetPixel(0, 0), kSkinColor);
    EXPECT_EQ(image.GetPixel(11, 5), RGB(0, 0, 0));
    // Columns run from 0 to 11, so 12 is the first one outside.
    EXPECT_EQ(image.GetPixel(12, 0), CLR_INVALID);

    const HBITMAP first = image.GetBitmap();
    ASSERT_TRUE(image.LoadFromFile(screen, JoinPath(defaultFolder, u"up.bmp")));
    // GetObjectType gives 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(first), 0u);   // a second load deletes the first bitmap
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(image.GetPixel(0, 0), kDefaultColor);
    DeleteObject(image.GetBitmap());
}

TEST_F(SkinFolders, CopyAndDrawShowTheSamePicture)
{
    CImageBitmap image;
    ASSERT_TRUE(image.LoadFromFile(screen, JoinPath(skinFolder, u"up.bmp")));
    HBITMAP copy = image.CopyBitmap();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, image.GetBitmap());
    EXPECT_EQ(Origin(copy), kSkinColor);

    GdiCanvas canvas(30, 20);
    image.Draw(canvas.Dc(), 1, 1);
    EXPECT_EQ(canvas.Pixel(1, 1), kSkinColor);
    // Drawn at (1, 1), the black pixel (11, 5) lands on (12, 6); (13, 7) lies just outside and
    // keeps the white of the canvas.
    EXPECT_EQ(canvas.Pixel(12, 6), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(13, 7), RGB(255, 255, 255));
    image.Draw(canvas.Dc(), 0, 0, 24, 12);   // stretched to twice the size
    // At twice the size, source pixel (11, 5) covers columns 22 and 23 and rows 10 and 11, while
    // (21, 9) still comes from source pixel (10, 4).
    EXPECT_EQ(canvas.Pixel(22, 10), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(21, 9), kSkinColor);
    DeleteObject(copy);
    DeleteObject(image.GetBitmap());
}

}  // namespace
