/*
 * Owns a memory context with a bitmap selected into it; tests draw through the context, and the
 * canvas reads the result back pixel by pixel. Pictures, comparisons and ink searches all go
 * through the same pixel read, which yields CLR_INVALID where a clip hides the pixel, so a test
 * that sets a clip removes it before looking at the whole picture.
 */
#pragma once
// A memory device context over a bitmap of its own, for drawing tests, with the pixels
// turned into rows of characters so a test can show the picture it expects.

#include "platform/ui/Gdi.h"
#include "platform/ui/Images.h"

#include <map>
#include <string>
#include <vector>

class GdiCanvas final {
public:
    // The initialisers follow the order of the members: the bitmap needs the context, and the
    // selection needs both. Filling waits for the body because it uses the stored size.
    GdiCanvas(int width, int height, COLORREF background = RGB(255, 255, 255))
        : m_dc(CreateCompatibleDC(nullptr)),
          m_bitmap(CreateCompatibleBitmap(m_dc, width, height)),
          m_previous(SelectObject(m_dc, m_bitmap)),
          m_width(width),
          m_height(height)
    {
        Fill(background);
    }
    ~GdiCanvas()
    {
        // The earlier bitmap goes back first, so that ours is no longer selected when it is
        // deleted; the context goes last.
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // A copy would delete the same handles a second time.
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF Pixel(int x, int y) const { return GetPixel(m_dc, x, y); }

    void Fill(COLORREF color)
    {
        HBRUSH brush = CreateSolidBrush(color);
        RECT all{0, 0, m_width, m_height};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }

    // One string per row; each pixel is the character its colour maps to, '?' otherwise.
    std::vector<std::string> Picture(const std::map<COLORREF, char>& legend) const
    {
        std::vector<std::string> rows;
        for (int y = 0; y < m_height; ++y) {
            std::string row;
            for (int x = 0; x < m_width; ++x) {
                auto found = legend.find(Pixel(x, y));
                row += found == legend.end() ? '?' : found->second;
            }
            rows.push_back(row);
        }
        return rows;
    }

    bool SamePixelsAs(const GdiCanvas& other) const
    {
        // Canvases of different size are never equal, and checking first keeps the loops inside
        // both of them.
        if (other.m_width != m_width || other.m_height != m_height)
            return false;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (Pixel(x, y) != other.Pixel(x, y))
                    return false;
            }
        }
        return true;
    }

    // Columns (or rows) that hold any pixel other than the background.
    std::pair<int, int> InkColumns(COLORREF background = RGB(255, 255, 255)) const
    {
        // Both stay -1 when there is no ink. Otherwise they are the first and last column, both
        // inclusive: ink in columns 3 and 7 alone gives {3, 7}, whatever lies between.
        int first = -1;
        int last = -1;
        for (int x = 0; x < m_width; ++x) {
            for (int y = 0; y < m_height; ++y) {
                if (Pixel(x, y) != background) {
                    first = first < 0 ? x : first;
                    last = x;
                    // One pixel is enough to count the column.
                    break;
                }
            }
        }
        return {first, last};
    }
    std::pair<int, int> InkRows(COLORREF background = RGB(255, 255, 255)) const
    {
        // The same search with the loops swapped, so the outer one walks the rows.
        int first = -1;
        int last = -1;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (Pixel(x, y) != background) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
            }
        }
        return {first, last};
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    // The bitmap the context came with; it is kept only to be put back.
    HGDIOBJ m_previous;
    int m_width;
    int m_height;
};

// Black and white pictures: '#' black, '.' white.
inline const std::map<COLORREF, char> kBlackOnWhite = {{RGB(0, 0, 0), '#'}, {RGB(255, 255, 255), '.'}};
