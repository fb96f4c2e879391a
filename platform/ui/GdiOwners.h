#pragma once
// Owners of drawing objects: each gives its object back when its scope or its holder ends,
// so a paint path that returns early leaks nothing and frees in the right order. Declare
// the memory context first, then the objects, then the SelectedObject scopes (Gdi.h): the
// scopes put the previous objects back before the objects and the context are freed.

#include "platform/ui/Gdi.h"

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
