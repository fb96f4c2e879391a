/*
 * Loads image files into bitmaps and reads, copies or draws them through one shared memory
 * context. LoadFromFile creates that context before it can set m_bitmap, and the other methods
 * return early without a bitmap, so they find the context already made. Each selects the bitmap
 * only for the length of its call, leaving the context free for the next image.
 */
#include "controls/ImageBitmap.h"

#include "platform/core/Files.h"
#include "platform/ui/GdiOwners.h"
#include "platform/ui/Images.h"

namespace {

// Made from the first context that loads and kept for the life of the process.
HDC SharedMemoryContext(HDC dc)
{
    static HDC shared = nullptr;
    // Only the first call uses its dc; later ones get the same context whatever they pass.
    if (!shared)
        shared = CreateCompatibleDC(dc);
    return shared;
}

HDC ExistingSharedContext()
{
    return SharedMemoryContext(nullptr);
}

}  // namespace

BOOL CImageBitmap::LoadFromFile(HDC dc, const std::u16string& path)
{
    // The old bitmap goes before the new file is read, so a failed load leaves the object empty. A
    // handle taken earlier with GetBitmap is the same one and dies here too.
    if (m_bitmap) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
        m_width = 0;
        m_height = 0;
    }
    SharedMemoryContext(dc);
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes)
        return FALSE;
    m_bitmap = DecodeImage(*bytes);
    BITMAP info;
    // Without a decoded bitmap the sizes stay 0.
    if (m_bitmap && GetObject(m_bitmap, sizeof(info), &info)) {
        m_width = info.bmWidth;
        m_height = info.bmHeight;
    }
    return TRUE;
}

COLORREF CImageBitmap::GetPixel(int x, int y) const
{
    if (!m_bitmap)
        return CLR_INVALID;
    HDC shared = ExistingSharedContext();
    SelectedObject selected(shared, m_bitmap);
    return ::GetPixel(shared, x, y);
}

HBITMAP CImageBitmap::CopyBitmap() const
{
    if (!m_bitmap)
        return nullptr;
    HDC shared = ExistingSharedContext();
    HBITMAP copy = CreateCompatibleBitmap(shared, m_width, m_height);
    if (!copy)
        return nullptr;
    // A context holds one bitmap at a time, so the copy needs a second one as its target.
    MemoryDC target(shared);
    SelectedObject source(shared, m_bitmap);
    SelectedObject destination(target.Get(), copy);
    BitBlt(target.Get(), 0, 0, m_width, m_height, shared, 0, 0, SRCCOPY);
    return copy;
}

void CImageBitmap::Draw(HDC dc, int x, int y, int width, int height) const
{
    if (!m_bitmap)
        return;
    HDC shared = ExistingSharedContext();
    SelectedObject selected(shared, m_bitmap);
    if (width == -1 && height == -1)
        BitBlt(dc, x, y, m_width, m_height, shared, 0, 0, SRCCOPY);
    else
        StretchBlt(dc, x, y, width, height, shared, 0, 0, m_width, m_height, SRCCOPY);
}

HBITMAP LoadSkinBitmap(HDC dc, const std::u16string& fileName, const std::u16string& defaultFolder,
                       const std::u16string& skinFolder)
{
    const std::u16string& folder = skinFolder.empty() ? defaultFolder : skinFolder;
    CImageBitmap image;
    // The handle outlives the local image because CImageBitmap has no deleting destructor. A file
    // that opens but does not decode ends the search here with nullptr.
    if (image.LoadFromFile(dc, JoinPath(folder, fileName)))
        return image.GetBitmap();
    if (folder != defaultFolder && image.LoadFromFile(dc, JoinPath(defaultFolder, fileName)))
        return image.GetBitmap();
    return nullptr;
}
