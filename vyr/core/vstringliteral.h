#pragma once

// String literals that allocate nothing: u"..."_s (also "..."_s, read as
// UTF-8) and VStringLiteral(u"...") give a VString over a static block made at
// compile time. Copies share it; a write detaches into a heap block. The empty
// literal gives the shared empty block like every other empty string.
//
//     using namespace Vyr::StringLiterals;   // or Vyr::Literals
//     VString name = u"width"_s;

#include "vyr/core/vstring.h"

#include <cstddef>
#include <utility>

// Wraps a static block (reference count -1) without copying.
VString vStaticString(const VTextBlockHeader *block) noexcept;

namespace VyrPrivate {

template<size_t N> struct StringLiteralText
{
    char16_t chars[N] = {};
    vsizetype size = 0;

    consteval StringLiteralText(const char16_t (&s)[N])
    {
        for (size_t i = 0; i < N; ++i)
            chars[i] = s[i];
        size = vsizetype(N - 1);
    }
    // UTF-8; an ill-formed sequence becomes U+FFFD.
    consteval StringLiteralText(const char (&s)[N])
    {
        size_t i = 0, o = 0;
        while (i + 1 < N) {
            const unsigned char b = static_cast<unsigned char>(s[i]);
            char32_t cp = 0xfffd;
            size_t len = 1;
            if (b < 0x80) {
                cp = b;
            } else {
                const size_t need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
                if (need && i + need < N) {
                    char32_t v = b & (0xff >> (need + 1));
                    bool good = true;
                    for (size_t k = 1; k < need; ++k) {
                        const unsigned char c = static_cast<unsigned char>(s[i + k]);
                        good = good && (c & 0xc0) == 0x80;
                        v = (v << 6) | (c & 0x3f);
                    }
                    const char32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                    if (good && v >= minimum && v <= 0x10ffff && (v < 0xd800 || v > 0xdfff)) {
                        cp = v;
                        len = need;
                    }
                }
            }
            if (cp >= 0x10000) {
                chars[o++] = char16_t((cp >> 10) + 0xd7c0);
                chars[o++] = char16_t((cp & 0x3ff) + 0xdc00);
            } else {
                chars[o++] = char16_t(cp);
            }
            i += len;
        }
        size = vsizetype(o);
    }
};

template<StringLiteralText Text, size_t... I>
constexpr VStaticTextBlock<char16_t, sizeof(Text.chars) / sizeof(char16_t)>
makeStaticBlock(std::index_sequence<I...>)
{
    return {{-1, 2, Text.size, Text.size}, {Text.chars[I]...}};
}

template<StringLiteralText Text>
inline constexpr auto staticStringBlock =
    makeStaticBlock<Text>(std::make_index_sequence<sizeof(Text.chars) / sizeof(char16_t)>());

} // namespace VyrPrivate

namespace Vyr {
inline namespace Literals {
inline namespace StringLiterals {

template<VyrPrivate::StringLiteralText Text> VString operator""_s() noexcept
{
    if constexpr (Text.size == 0)
        return VString(VStringView(u"", vsizetype(0)));
    else
        return vStaticString(&VyrPrivate::staticStringBlock<Text>.header);
}

} // namespace StringLiterals
} // namespace Literals
} // namespace Vyr

#define VStringLiteral(str)                                                                        \
    ([]() -> VString {                                                                             \
        using namespace ::Vyr::Literals;                                                           \
        return str##_s;                                                                            \
    }())
