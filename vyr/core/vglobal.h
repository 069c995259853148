/*
 * Supplies fixed-width integer names, small shared enumerations, and macros for deleted copying
 * and branch hints.
 */
#pragma once

// Basic types and enumerations shared by the whole framework stand-in.

#include <cstddef>
#include <cstdint>

using vint8 = std::int8_t;
using vuint8 = std::uint8_t;
using vint16 = std::int16_t;
using vuint16 = std::uint16_t;
using vint32 = std::int32_t;
using vuint32 = std::uint32_t;
using vint64 = std::int64_t;
using vuint64 = std::uint64_t;
using vsizetype = std::ptrdiff_t; // signed size of containers and texts
using vreal = double;
using uchar = unsigned char;
using uint = unsigned int;

namespace Vyr {

enum CaseSensitivity { CaseInsensitive, CaseSensitive };

enum SplitBehaviorFlags { KeepEmptyParts = 0, SkipEmptyParts = 1 };

enum Initialization { Uninitialized };

} // namespace Vyr

// A deleted copy also keeps the compiler from declaring moves, so moving such an object fails to
// compile as well.
#define VYR_DISABLE_COPY(Class)                                                                    \
    Class(const Class &) = delete;                                                                 \
    Class &operator=(const Class &) = delete;

#define VYR_DISABLE_COPY_MOVE(Class)                                                               \
    VYR_DISABLE_COPY(Class)                                                                        \
    Class(Class &&) = delete;                                                                      \
    Class &operator=(Class &&) = delete;

// The cast still evaluates x, including its side effects.
#define V_UNUSED(x) (void)(x)

#if defined(__GNUC__)
// The double negation turns a pointer or a value such as 4 into 1, the number the hint compares
// with.
#define V_LIKELY(x) __builtin_expect(!!(x), 1)
#define V_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
// Here x keeps its own type and value and is not reduced to 0 or 1.
#define V_LIKELY(x) (x)
#define V_UNLIKELY(x) (x)
#endif
