#pragma once
// Owners of drawing objects and menus: each gives its object back when its scope or its
// holder ends, so a paint path that returns early leaks nothing and frees in the right order.
// Declare the memory context first, then the objects, then the SelectedObject scopes (Gdi.h):
// the scopes put the previous objects back before the objects and the context are freed.

#include "platform/ui/Gdi.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Windows.h"

#include <memory>
#include <type_traits>
#include <utility>

// A pen, brush, font or bitmap that its holder created: DeleteObject when it goes.
class GdiObjectOwner final {
public:
    GdiObjectOwner() = default;
    explicit GdiObjectOwner(HGDIOBJ object) : m_object(object) {}
    ~GdiObjectOwner() { Reset(); }
    GdiObjectOwner(GdiObjectOwner&& other) noexcept : m_object(other.Release()) {}
    GdiObjectOwner& operator=(GdiObjectOwner&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    GdiObjectOwner(const GdiObjectOwner&) = delete;
    GdiObjectOwner& operator=(const GdiObjectOwner&) = delete;

    HGDIOBJ Get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Frees the object held (if any) and takes object instead.
    void Reset(HGDIOBJ object = nullptr)
    {
        if (m_object)
            DeleteObject(m_object);
        m_object = object;
    }
    [[nodiscard]] HGDIOBJ Release() { return std::exchange(m_object, nullptr); }

private:
    HGDIOBJ m_object = nullptr;
};

// The names say what the holder keeps; every kind shares one handle type.
using OwnedBitmap = GdiObjectOwner;
using OwnedFont = GdiObjectOwner;
using OwnedBrush = GdiObjectOwner;
using OwnedPen = GdiObjectOwner;

// A memory context compatible with dc (nullptr: the screen), deleted with its owner.
class MemoryDC final {
public:
    explicit MemoryDC(HDC dc) : m_dc(CreateCompatibleDC(dc)) {}
    ~MemoryDC()
    {
        if (m_dc)
            DeleteDC(m_dc);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;

    HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc = nullptr;
};

// The context of a window's client area (nullptr: the screen) taken with GetDC, given back
// with ReleaseDC when its owner goes.
class WindowDC final {
public:
    explicit WindowDC(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDC()
    {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_window = 0;
    HDC m_dc = nullptr;
};

// A menu its holder built: DestroyMenu when it goes. A menu handed to another menu as its
// submenu, or to a menu bar, belongs to that one: release it from its owner then.
struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using OwnedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;
