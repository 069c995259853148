#pragma once

// vEncodeUtf8: the UTF-8 encoder behind VStringView::toUtf8, writing into
// room the caller owns. A caller that writes a large text out can encode it a
// piece at a time into one small buffer: a piece that does not end between
// the two units of a surrogate pair encodes to what the whole text gives at
// that place.
//
//   char room[3 * 4096];
//   const vsizetype bytes = vEncodeUtf8(units, n, room); // n <= 4096

#include "vyr/core/vglobal.h"

// Encodes `size` UTF-16 units into `out` (room for 3 * `size` bytes: no unit
// gives more than three, a surrogate pair gives four), a surrogate without
// its partner as U+FFFD, as VStringView::toUtf8 does. Returns the number of
// bytes written.
vsizetype vEncodeUtf8(const char16_t *units, vsizetype size, char *out) noexcept;

// Where a piece of the text `units` (`size` units long) that begins at
// `begin` and should hold at most `limit` units ends, so that it does not part
// a surrogate pair: at begin + limit or one unit before, and never past the
// text's end. `limit` is at least 2: a piece is never empty.
vsizetype vUtf8PieceEnd(const char16_t *units, vsizetype size, vsizetype begin,
                        vsizetype limit) noexcept;
