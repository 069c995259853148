/*
 * Stores coordinate pairs and adds, subtracts and compares them component by component, all usable
 * in constant expressions. An integer point converts to a floating-point one without a cast, but
 * there is no conversion back, so mixed arithmetic ends up in VPointF. Default construction gives
 * the origin in both classes.
 */
#pragma once

// VPoint and VPointF: a point with integer and with floating-point
// coordinates (x to the right, y down). Plain values.

class VDebug;

class VPoint
{
public:
    constexpr VPoint() noexcept = default;
    constexpr VPoint(int x, int y) noexcept : m_x(x), m_y(y) {}

    constexpr int x() const noexcept { return m_x; }
    constexpr int y() const noexcept { return m_y; }
    constexpr void setX(int x) noexcept { m_x = x; }
    constexpr void setY(int y) noexcept { m_y = y; }
    // True for the origin, so a point explicitly set to (0,0) cannot be told from a
    // default-constructed one.
    constexpr bool isNull() const noexcept { return m_x == 0 && m_y == 0; }

    friend constexpr bool operator==(const VPoint &, const VPoint &) noexcept = default;
    friend constexpr VPoint operator+(const VPoint &a, const VPoint &b) noexcept
    {
        // Plain int arithmetic: the caller keeps the sums within the range of int.
        return VPoint(a.m_x + b.m_x, a.m_y + b.m_y);
    }
    friend constexpr VPoint operator-(const VPoint &a, const VPoint &b) noexcept
    {
        return VPoint(a.m_x - b.m_x, a.m_y - b.m_y);
    }

private:
    int m_x = 0;
    int m_y = 0;
};

class VPointF
{
public:
    constexpr VPointF() noexcept = default;
    constexpr VPointF(double x, double y) noexcept : m_x(x), m_y(y) {}
    // Implicit on purpose of mixed expressions: VPoint(1,2) + VPointF(0.5,0) gives VPointF(1.5,2).
    constexpr VPointF(const VPoint &p) noexcept : m_x(p.x()), m_y(p.y()) {}

    constexpr double x() const noexcept { return m_x; }
    constexpr double y() const noexcept { return m_y; }
    constexpr void setX(double x) noexcept { m_x = x; }
    constexpr void setY(double y) noexcept { m_y = y; }

    // Exact comparison without tolerance: coordinates computed as 0.1 + 0.2 differ from 0.3.
    friend constexpr bool operator==(const VPointF &, const VPointF &) noexcept = default;
    friend constexpr VPointF operator+(const VPointF &a, const VPointF &b) noexcept
    {
        return VPointF(a.m_x + b.m_x, a.m_y + b.m_y);
    }
    friend constexpr VPointF operator-(const VPointF &a, const VPointF &b) noexcept
    {
        return VPointF(a.m_x - b.m_x, a.m_y - b.m_y);
    }

private:
    double m_x = 0;
    double m_y = 0;
};

// "VPoint(1,2)", "VPointF(0.5,2)".
VDebug operator<<(VDebug debug, const VPoint &point);
VDebug operator<<(VDebug debug, const VPointF &point);
