#pragma once
// Image files (skins, list icons, help images) turned into bitmaps.

#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"

#include <string>

// Decodes one image file into a bitmap. The object does not own the bitmap: whoever takes
// it with GetBitmap deletes it. One memory context per process, made from the context of the
// first load, serves all drawing and pixel reads.
class CImageBitmap {
public:
    CImageBitmap() = default;
    virtual ~CImageBitmap() = default;
    CImageBitmap(const CImageBitmap&) = delete;
    CImageBitmap& operator=(const CImageBitmap&) = delete;

    // TRUE when the file could be opened. A bitmap already held is deleted first. A file
    // that opens but is no BMP, GIF, JPEG or PNG image gives TRUE and no bitmap.
    BOOL LoadFromFile(HDC dc, const std::u16string& path);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    HBITMAP GetBitmap() const { return m_bitmap; }
    // CLR_INVALID outside the image or without one.
    COLORREF GetPixel(int x, int y) const;
    // A new bitmap of the same size and pixels (the caller owns it), or nullptr.
    HBITMAP CopyBitmap() const;
    // At its own size when width and height are both -1, else stretched to them.
    void Draw(HDC dc, int x, int y, int width = -1, int height = -1) const;

private:
    int m_height = 0;
    int m_width = 0;
    HBITMAP m_bitmap = nullptr;
};

// skinFolder/fileName, else (when that file cannot be opened and the folders differ)
// defaultFolder/fileName; an empty skin folder means the default folder. The bitmap of the
// load that opened its file (the caller owns it), or nullptr.
HBITMAP LoadSkinBitmap(HDC dc, const std::u16string& fileName, const std::u16string& defaultFolder,
                       const std::u16string& skinFolder);
