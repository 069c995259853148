#pragma once

// VSize: a width and a height in whole units. A plain value; a size with a
// negative side is not valid.

class VDebug;

class VSize
{
public:
    constexpr VSize() noexcept = default;
    constexpr VSize(int width, int height) noexcept : m_width(width), m_height(height) {}

    constexpr int width() const noexcept { return m_width; }
    constexpr int height() const noexcept { return m_height; }
    constexpr void setWidth(int width) noexcept { m_width = width; }
    constexpr void setHeight(int height) noexcept { m_height = height; }
    constexpr bool isEmpty() const noexcept { return m_width <= 0 || m_height <= 0; }
    constexpr bool isValid() const noexcept { return m_width >= 0 && m_height >= 0; }

    friend constexpr bool operator==(const VSize &, const VSize &) noexcept = default;

private:
    int m_width = 0;
    int m_height = 0;
};

// "VSize(240, 320)".
VDebug operator<<(VDebug debug, const VSize &size);
