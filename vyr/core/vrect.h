#pragma once

// VRect: a rectangle of whole units given by its top-left corner and its
// size. right() and bottom() are the last column and row inside it
// (left + width - 1, top + height - 1). A plain value.

#include "vyr/core/vpoint.h"
#include "vyr/core/vsize.h"

class VRect
{
public:
    constexpr VRect() noexcept = default;
    constexpr VRect(int left, int top, int width, int height) noexcept
        : m_left(left), m_top(top), m_width(width), m_height(height)
    {}
    constexpr VRect(const VPoint &topLeft, const VSize &size) noexcept
        : VRect(topLeft.x(), topLeft.y(), size.width(), size.height())
    {}

    constexpr int x() const noexcept { return m_left; }
    constexpr int y() const noexcept { return m_top; }
    constexpr int left() const noexcept { return m_left; }
    constexpr int top() const noexcept { return m_top; }
    constexpr int right() const noexcept { return m_left + m_width - 1; }
    constexpr int bottom() const noexcept { return m_top + m_height - 1; }
    constexpr int width() const noexcept { return m_width; }
    constexpr int height() const noexcept { return m_height; }
    constexpr VSize size() const noexcept { return VSize(m_width, m_height); }
    constexpr VPoint topLeft() const noexcept { return VPoint(m_left, m_top); }
    constexpr VPoint topRight() const noexcept { return VPoint(right(), m_top); }
    constexpr VPoint bottomLeft() const noexcept { return VPoint(m_left, bottom()); }
    // The integer mid-point of left and right and of top and bottom.
    constexpr VPoint center() const noexcept
    {
        return VPoint(int((long long)m_left + right()) / 2, int((long long)m_top + bottom()) / 2);
    }
    constexpr bool isEmpty() const noexcept { return m_width <= 0 || m_height <= 0; }

    constexpr void moveTo(const VPoint &topLeft) noexcept
    {
        m_left = topLeft.x();
        m_top = topLeft.y();
    }
    constexpr void setSize(const VSize &size) noexcept
    {
        m_width = size.width();
        m_height = size.height();
    }

    friend constexpr bool operator==(const VRect &, const VRect &) noexcept = default;

private:
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
};

// "VRect(10,20 240x320)".
VDebug operator<<(VDebug debug, const VRect &rect);
