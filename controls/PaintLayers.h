#pragma once
// The off-screen layers of the owner-drawn controls. Fills, lines and icons go to a
// background layer at window size; text goes to a text layer that is twice the size on a
// VGA screen (drawn with the twin fonts at doubled coordinates, so it stays sharp); the two
// are laid over each other in a composite layer, which is copied to the window.

#include "platform/core/Types.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/GdiOwners.h"

#include <optional>
#include <string>
#include <string_view>

// Deletes a GDI object it holds when it goes.
using OwnedGdiObject = GdiObjectOwner;

// A memory context with a bitmap of its own.
class CPaintLayer final {
public:
    CPaintLayer() = default;
    ~CPaintLayer() { Release(); }
    CPaintLayer(const CPaintLayer&) = delete;
    CPaintLayer& operator=(const CPaintLayer&) = delete;

    // Makes the bitmap again at this size.
    void Make(int width, int height);
    void Release();
    bool Exists() const { return m_dc.has_value(); }
    HDC Dc() const { return m_dc ? m_dc->Get() : nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Fill(COLORREF color) const;

private:
    // In this order, so that they go in the reverse one: the bitmap is put out of the context,
    // then deleted, then the context.
    std::optional<MemoryDC> m_dc;
    OwnedBitmap m_bitmap;
    std::optional<SelectedObject> m_selected;
    int m_width = 0;
    int m_height = 0;
};

// Background, text and composite layers for a client area of a given size.
class CPaintLayers final {
public:
    // Remakes the layers when the size exceeds what they were made for (or always).
    enum class Remake { WhenLarger, Always };
    void Fit(int width, int height, Remake remake = Remake::WhenLarger);
    void Release();
    bool Exist() const { return m_background.Exists(); }

    HDC Background() const { return m_background.Dc(); }
    HDC Text() const { return m_text.Dc(); }
    // Fills all three white, as every paint starts.
    void Clear() const;
    // Background into the composite (stretched on a VGA screen), the text over it with white
    // as the transparent colour, and the composite onto the window at (0, 0).
    void Compose(HDC window, int width, int height) const;

private:
    CPaintLayer m_background;
    CPaintLayer m_text;
    CPaintLayer m_composite;
};

// The text layer's scale: 2 on a VGA screen, else 1.
int TextLayerScale();
// A rectangle of window coordinates on the text layer and back (halving rounds toward zero).
RECT ToTextLayer(const RECT& rect);
RECT FromTextLayer(const RECT& rect);
// DrawText and DrawTextFitted on the text layer with a rectangle in window coordinates;
// with DT_CALCRECT the measured rectangle comes back in window coordinates.
int DrawLayerText(HDC text, std::u16string_view string, RECT* rect, UINT format);
int DrawLayerTextFitted(HDC text, std::u16string& string, const RECT& rect, UINT format, BOOL storeBack);
// Clips the text layer to a rectangle of window coordinates.
void ClipTextLayer(HDC text, const RECT& rect);

// Solid fills and single-pixel lines on the background layer.
void FillSolid(HDC dc, const RECT& rect, COLORREF color);
void DrawLine(HDC dc, int fromX, int fromY, int toX, int toY, COLORREF color);
