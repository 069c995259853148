/*
 * Finds the line and column of an offset by scanning the text forward, and gives locations their
 * debug output and hash. The overload without a hint passes an absent location, so its scan starts
 * at the beginning.
 */
#include "vyr/zel/vzeljssourcelocation.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vstringview.h"

namespace VZelJS {

SourceLocation SourceLocation::rowAndColumnFrom(VStringView text, vuint32 offset,
                                                SourceLocation startHint)
{
    vuint32 position = 0;
    vuint32 line = 1;
    vuint32 column = 1;
    // The scan only moves forward, so a hint past the offset is dropped. A hint that is used must
    // hold the right line and column for its own offset.
    if (startHint.isValid() && startHint.offset <= offset) {
        position = startHint.offset;
        line = startHint.startLine;
        column = startHint.startColumn;
    }
    const char16_t *chars = text.utf16();
    const vuint32 size = text.size() < vsizetype(offset) ? vuint32(text.size()) : offset;
    for (; position < size; ++position) {
        const char16_t c = chars[position];
        if (c == u'\n' || (c == u'\r' && (position + 1 >= vuint32(text.size()) ||
                                          chars[position + 1] != u'\n'))) {
            ++line;
            column = 1;
        } else if (c != u'\r') {
            ++column;
        }
        // A CR followed by LF: the LF ends the line.
    }
    return SourceLocation(offset, 0, line, column);
}

SourceLocation SourceLocation::rowAndColumnFrom(VStringView text, vuint32 offset)
{
    return rowAndColumnFrom(text, offset, SourceLocation());
}

VDebug operator<<(VDebug debug, const SourceLocation &location)
{
    {
        // Restores spacing before the stream is returned (and moved from).
        VDebugStateSaver saver(debug);
        debug.nospace() << "SourceLocation(" << location.offset << ", " << location.length << ", "
                        << location.startLine << ", " << location.startColumn << ')';
    }
    return debug;
}

size_t vHash(const SourceLocation &location, size_t seed) noexcept
{
    const vuint32 fields[4] = {location.offset, location.length, location.startLine,
                               location.startColumn};
    return vHashBits(fields, sizeof(fields), seed);
}

} // namespace VZelJS
