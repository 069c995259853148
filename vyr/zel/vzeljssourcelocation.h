#pragma once

// Locations of tokens and nodes in the source text.

#include "vyr/core/vglobal.h"

#include <cstddef>
#include <functional>

class VDebug;
class VStringView;

namespace VZelJS {

// A span of source text: offset and length in UTF-16 code units, and the line
// and column of its first character (both 1-based in every parse the library
// makes). The all-zero location is the absent location: a node's token that
// the source does not contain is all zero.
class SourceLocation
{
public:
    constexpr SourceLocation() noexcept = default;
    constexpr SourceLocation(vuint32 offset, vuint32 length, vuint32 line = 0,
                             vuint32 column = 0) noexcept
        : offset(offset), length(length), startLine(line), startColumn(column)
    {}

    // True when any of the four fields is non-zero. A zero-length location
    // with a line is valid (an insertion point).
    constexpr bool isValid() const noexcept
    {
        return offset != 0 || length != 0 || startLine != 0 || startColumn != 0;
    }

    constexpr vuint32 begin() const noexcept { return offset; }
    // Offset just past the span (32-bit arithmetic).
    constexpr vuint32 end() const noexcept { return offset + length; }

    // A zero-length location at `offset` with the line and column of that
    // offset in `text`. Counting starts at `startHint` when it is valid and
    // does not lie after `offset`, otherwise at offset 0, line 1, column 1.
    // LF, a lone CR and CR LF end a line; every other code unit is one column.
    static SourceLocation rowAndColumnFrom(VStringView text, vuint32 offset,
                                           SourceLocation startHint);
    static SourceLocation rowAndColumnFrom(VStringView text, vuint32 offset);

    friend constexpr bool operator==(const SourceLocation &a,
                                     const SourceLocation &b) noexcept = default;

    vuint32 offset = 0;
    vuint32 length = 0;
    vuint32 startLine = 0;
    vuint32 startColumn = 0;
};

// The span covering both locations. The location with the smaller offset
// gives offset, line and column (with equal offsets the first argument); an
// invalid location never contributes. The length reaches to the larger end.
// Two invalid locations give the absent location.
constexpr SourceLocation combine(SourceLocation a, SourceLocation b) noexcept
{
    if (!a.isValid())
        return b.isValid() ? b : SourceLocation();
    if (!b.isValid())
        return a;
    const SourceLocation &start = b.offset < a.offset ? b : a;
    const vuint32 end = a.end() > b.end() ? a.end() : b.end();
    return SourceLocation(start.offset, end - start.offset, start.startLine, start.startColumn);
}

// "SourceLocation(offset, length, line, column)" on the debug stream.
VDebug operator<<(VDebug debug, const SourceLocation &location);

// Hash consistent with ==, for hash containers (found by argument-dependent lookup).
size_t vHash(const SourceLocation &location, size_t seed = 0) noexcept;

} // namespace VZelJS

template<> struct std::hash<VZelJS::SourceLocation>
{
    size_t operator()(const VZelJS::SourceLocation &location) const noexcept
    {
        return VZelJS::vHash(location);
    }
};
