/*
 * Holds a set of enumerators as one integer and gives it bit operators whose results are sets of
 * the same enumeration again. The friend operators serve expressions in which a VFlags already
 * takes part; the macro at the end adds those that start from plain enumerators. An enumerator
 * becomes a set implicitly, an integer only explicitly, while a set turns into its integer
 * implicitly. The class is constexpr throughout, so sets can be built and tested at compile time.
 */
#pragma once

// VFlags<E>: a type-safe OR-combination of the enumerators of E. An empty set
// has the value 0.
//
//     enum class Option { None = 0, Fast = 1, Safe = 2 };
//     V_DECLARE_FLAGS(Options, Option)      // using Options = VFlags<Option>;
//     V_DECLARE_OPERATORS_FOR_FLAGS(Options) // Option | Option -> Options, ...
//
// V_DECLARE_FLAGS may stand in a class; V_DECLARE_OPERATORS_FOR_FLAGS belongs
// in the namespace that encloses the enumeration (outside the class for a
// member enumeration), where argument-dependent lookup finds its operators.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"

#include <initializer_list>
#include <type_traits>

// Int is at least as wide as int and keeps the signedness of the underlying type: an enumeration
// over unsigned char is held as unsigned int, one over a signed 64-bit type as vint64.
template<class E> class VFlags
{
    static_assert(std::is_enum_v<E>, "VFlags needs an enumeration");
    using Underlying = std::underlying_type_t<E>;

public:
    using enum_type = E;
    using Int =
        std::conditional_t<(sizeof(Underlying) > sizeof(int)),
                           std::conditional_t<std::is_unsigned_v<Underlying>, vuint64, vint64>,
                           std::conditional_t<std::is_unsigned_v<Underlying>, unsigned int, int>>;

    constexpr VFlags() noexcept = default;
    // Implicit, so that a single enumerator can be passed where a set is expected.
    constexpr VFlags(E flag) noexcept : i(Int(flag)) {}
    // Explicit, so that a stray integer does not become a set unnoticed.
    constexpr explicit VFlags(Int value) noexcept : i(value) {}
    // Flags of 1 and 2 give 0 | 1 | 2 = 3; naming a flag twice changes nothing.
    constexpr VFlags(std::initializer_list<E> flags) noexcept
    {
        for (E f : flags)
            i |= Int(f);
    }
    // The value is taken as it is, including bits that no enumerator names.
    static constexpr VFlags fromInt(Int value) noexcept { return VFlags(value); }

    constexpr Int toInt() const noexcept { return i; }
    // Lets a set stand in a condition, where an empty one is false, and be used as a plain
    // integer.
    constexpr operator Int() const noexcept { return i; }
    constexpr bool operator!() const noexcept { return !i; }

    // Whether every bit of `flag` is set; a zero flag is set only in an empty set.
    constexpr bool testFlag(E flag) const noexcept
    {
        // Comparing with the flag itself instead of 0 asks for all its bits: with i = 3, a flag of
        // 2 gives 2 == 2, true, but a flag of 6 gives 2 == 6, false.
        return (i & Int(flag)) == Int(flag) && (Int(flag) != 0 || i == 0);
    }
    constexpr bool testFlags(VFlags flags) const noexcept
    {
        // The same rule for a whole set: an empty argument matches only when this set is empty
        // too.
        return (i & flags.i) == flags.i && (flags.i != 0 || i == 0);
    }
    // One shared bit is enough: i = 3 and a flag of 6 have bit 2 in common, so this is true where
    // testFlag() is false. A zero flag gives false even on an empty set.
    constexpr bool testAnyFlag(E flag) const noexcept { return (i & Int(flag)) != 0; }
    constexpr bool testAnyFlags(VFlags flags) const noexcept { return (i & flags.i) != 0; }
    constexpr VFlags &setFlag(E flag, bool on = true) noexcept
    {
        // Switching off clears each bit of the flag, also bits it shares with other enumerators: 3
        // without 2 is 3 & ~2 = 1.
        return on ? (*this |= flag) : (*this &= ~VFlags(flag));
    }

    constexpr VFlags &operator|=(VFlags other) noexcept
    {
        i |= other.i;
        return *this;
    }
    constexpr VFlags &operator|=(E flag) noexcept { return *this |= VFlags(flag); }
    constexpr VFlags &operator&=(VFlags other) noexcept
    {
        i &= other.i;
        return *this;
    }
    constexpr VFlags &operator&=(E flag) noexcept { return *this &= VFlags(flag); }
    // Takes a raw mask, which the explicit constructor would otherwise keep out.
    constexpr VFlags &operator&=(Int mask) noexcept
    {
        i &= mask;
        return *this;
    }
    constexpr VFlags &operator^=(VFlags other) noexcept
    {
        i ^= other.i;
        return *this;
    }
    // Toggles: applying the same flag twice restores the old value.
    constexpr VFlags &operator^=(E flag) noexcept { return *this ^= VFlags(flag); }

    friend constexpr VFlags operator|(VFlags a, VFlags b) noexcept
    {
        return VFlags(Int(a.i | b.i));
    }
    friend constexpr VFlags operator|(VFlags a, E b) noexcept { return a | VFlags(b); }
    friend constexpr VFlags operator&(VFlags a, VFlags b) noexcept
    {
        return VFlags(Int(a.i & b.i));
    }
    friend constexpr VFlags operator&(VFlags a, E b) noexcept { return a & VFlags(b); }
    // Without this overload a raw mask would make the set convert to Int, and the result would be
    // a plain integer instead of a set.
    friend constexpr VFlags operator&(VFlags a, Int mask) noexcept
    {
        return VFlags(Int(a.i & mask));
    }
    friend constexpr VFlags operator^(VFlags a, VFlags b) noexcept
    {
        return VFlags(Int(a.i ^ b.i));
    }
    friend constexpr VFlags operator^(VFlags a, E b) noexcept { return a ^ VFlags(b); }
    // Inverts the unnamed bits too, so the result is meant as a mask: ~1 is -2 in an int, and 3 &
    // ~1 = 2.
    friend constexpr VFlags operator~(VFlags a) noexcept { return VFlags(Int(~a.i)); }

    friend constexpr bool operator==(VFlags a, VFlags b) noexcept { return a.i == b.i; }
    // Compares the whole value, so a set of 3 does not equal the flag 1 although it contains it;
    // testFlag() asks for that.
    friend constexpr bool operator==(VFlags a, E b) noexcept { return a.i == Int(b); }

private:
    Int i = 0;
};

// Equal sets have equal integers and so get equal hashes for the same seed.
template<class E> size_t vHash(VFlags<E> flags, size_t seed = 0) noexcept
{
    return vHash(flags.toInt(), seed);
}

// The expansion brings its own semicolon.
#define V_DECLARE_FLAGS(Flags, Enum) using Flags = VFlags<Enum>;

// Two plain enumerators involve no VFlags, so the friend operators of the class are not found for
// them. Each operator here wraps or swaps its operands until a VFlags stands on the left and the
// friends take over: for flags 1 and 2, 1 | 2 becomes VFlags(1) | 2, a set of 3. Swapping is
// harmless because | and & are symmetric.
#define V_DECLARE_OPERATORS_FOR_FLAGS(Flags)                                                       \
    [[maybe_unused]] constexpr inline VFlags<Flags::enum_type> operator|(                          \
        Flags::enum_type a, Flags::enum_type b) noexcept                                           \
    {                                                                                              \
        return VFlags<Flags::enum_type>(a) | b;                                                    \
    }                                                                                              \
    [[maybe_unused]] constexpr inline VFlags<Flags::enum_type> operator|(                          \
        Flags::enum_type a, VFlags<Flags::enum_type> b) noexcept                                   \
    {                                                                                              \
        return b | a;                                                                              \
    }                                                                                              \
    [[maybe_unused]] constexpr inline VFlags<Flags::enum_type> operator&(                          \
        Flags::enum_type a, Flags::enum_type b) noexcept                                           \
    {                                                                                              \
        return VFlags<Flags::enum_type>(a) & b;                                                    \
    }                                                                                              \
    [[maybe_unused]] constexpr inline VFlags<Flags::enum_type> operator&(                          \
        Flags::enum_type a, VFlags<Flags::enum_type> b) noexcept                                   \
    {                                                                                              \
        return b & a;                                                                              \
    }                                                                                              \
    [[maybe_unused]] constexpr inline VFlags<Flags::enum_type> operator^(                          \
        Flags::enum_type a, Flags::enum_type b) noexcept                                           \
    {                                                                                              \
        return VFlags<Flags::enum_type>(a) ^ b;                                                    \
    }                                                                                              \
    [[maybe_unused]] constexpr inline VFlags<Flags::enum_type> operator~(                          \
        Flags::enum_type a) noexcept                                                               \
    {                                                                                              \
        return ~VFlags<Flags::enum_type>(a);                                                       \
    }
