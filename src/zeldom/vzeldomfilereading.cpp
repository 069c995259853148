// The DOM's reading of a user's files (the framework's bounded rule), and
// the UTF-8 check of what was read.

#include "zeldom/vzeldomfilereading.h"

#include "vyr/core/vregularfile.h"

namespace VZelJS {
namespace Dom {

bool readRegularFile(const VString &path, VByteArray *bytes, FileReadFailure *failure,
                     vint64 maxSize)
{
    return VRegularFile::read(path, bytes, failure, maxSize);
}

vsizetype firstInvalidUtf8Offset(const VByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const vsizetype n = bytes.size();
    vsizetype i = 0;
    while (i < n) {
        // The lead byte fixes the length, the payload bits it holds and the smallest value that
        // needs that length; a stray continuation byte such as 0x80, or 0xF8 and above, matches no
        // case.
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned int min = 0;
        unsigned int cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return i;
        }
        // Checked before the loop below, which would otherwise read past the end when the last
        // sequence is cut.
        if (i + len > n)
            return i;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below its minimum 0x80, so the offset of C0 is returned.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return -1;
}

} // namespace Dom
} // namespace VZelJS
