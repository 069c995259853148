#pragma once

// Internal helpers shared by the text classes' implementation files.

#include "vyr/core/vchar.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlatin1stringview.h"
#include "vyr/core/vstringview.h"

#include <memory>

namespace VyrPrivate {

// One code unit case-folded (simple folding; surrogate halves unchanged).
inline char16_t foldUnit(char16_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    return char16_t(VChar::toCaseFolded(char32_t(c)));
}

inline bool isAscii(const char *s, vsizetype n) noexcept
{
    for (vsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    }
    return true;
}

// Latin-1 text widened to UTF-16, on the stack when short.
class WidenedLatin1
{
public:
    explicit WidenedLatin1(VLatin1StringView s);
    VStringView view() const noexcept { return m_view; }

private:
    char16_t m_small[128];
    std::unique_ptr<char16_t[]> m_big;
    VStringView m_view;
};

// Position of `needle` in `hay` at or after `from` (already within 0..size), or -1.
vsizetype findText(VStringView hay, vsizetype from, VStringView needle,
                   Vyr::CaseSensitivity cs) noexcept;
// Last position of a non-empty `needle` starting at or before `from`, or -1.
vsizetype findTextBackwards(VStringView hay, vsizetype from, VStringView needle,
                            Vyr::CaseSensitivity cs) noexcept;

// Whole-text number parsing over 8-bit text (surrounding ASCII white space and
// a leading '+' allowed). Base 0 detects the prefix; base 16 accepts "0x".
bool parseSigned(const char *s, vsizetype n, int base, vint64 min, vint64 max,
                 vint64 *out) noexcept;
bool parseUnsigned(const char *s, vsizetype n, int base, vuint64 max, vuint64 *out) noexcept;
bool parseDouble(const char *s, vsizetype n, double *out) noexcept;

// Number formatting into `buf` (at least 80 bytes for integers); returns the length.
int formatInteger(char *buf, long long n, int base) noexcept;
int formatInteger(char *buf, unsigned long long n, int base) noexcept;
// Returns the formatted text of a double (C "%g"/"%f"/"%e" style, C locale).
std::string formatDouble(double n, char format, int precision);

} // namespace VyrPrivate
