#pragma once

// vDecodeUtf8: the UTF-8 decoder behind VString::fromUtf8, writing into room
// the caller owns. A caller that knows where the characters of a large text
// begin can decode pieces of it into one string side by side: a piece that
// starts on a character's first byte decodes to what the whole text gives at
// that place.
//
//   VString s(Vyr::Uninitialized, units);
//   vDecodeUtf8(bytes, n, reinterpret_cast<char16_t *>(s.data()));

#include "vyr/core/vglobal.h"

// Decodes `size` bytes into `out` (room for `size` units: no sequence gives
// more units than it has bytes), one U+FFFD for each maximal ill-formed
// subpart, as VString::fromUtf8 does. Returns the number of units written.
vsizetype vDecodeUtf8(const char *utf8, vsizetype size, char16_t *out) noexcept;
