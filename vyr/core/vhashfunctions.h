#pragma once

// Hash functions of the framework: a hash over a block of bytes and vHash()
// for the basic key types. Types of other headers (VString, VByteArray, ...)
// declare their own vHash(const T &, size_t seed) next to the type, where
// argument-dependent lookup finds it.

#include "vyr/core/vglobal.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

// Hash of `len` bytes at `data`. The same bytes and seed always give the same
// value, in every run of every process.
size_t vHashBits(const void *data, size_t len, size_t seed = 0) noexcept;

// The seed that the hash containers (VHash, VSet) pass to vHash(). It is fixed,
// so the iteration order of a hash container is the same from run to run.
size_t vGlobalHashSeed() noexcept;

namespace VyrPrivate {

// A strong 64-bit mix (good avalanche), used for integer keys and to combine.
constexpr vuint64 hashMix(vuint64 x) noexcept
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

} // namespace VyrPrivate

// Integers (bool and character types included).
template<class T>
requires std::is_integral_v<T>
constexpr size_t vHash(T key, size_t seed = 0) noexcept
{
    // Sign-extend first, so that -1 hashes the same whatever its width.
    const auto wide = static_cast<vuint64>(
        static_cast<std::conditional_t<std::is_signed_v<T>, vint64, vuint64>>(key));
    return static_cast<size_t>(VyrPrivate::hashMix(wide ^ VyrPrivate::hashMix(seed + 1)));
}

// Enumerations hash as their underlying integer.
template<class E>
requires std::is_enum_v<E>
constexpr size_t vHash(E key, size_t seed = 0) noexcept
{
    return vHash(static_cast<std::underlying_type_t<E>>(key), seed);
}

template<class T> size_t vHash(T *key, size_t seed = 0) noexcept
{
    return vHash(reinterpret_cast<std::uintptr_t>(key), seed);
}

inline size_t vHash(std::nullptr_t, size_t seed = 0) noexcept
{
    return vHash(std::uintptr_t(0), seed);
}

// Floating point: +0.0 and -0.0 compare equal and so hash equally.
size_t vHash(double key, size_t seed = 0) noexcept;
inline size_t vHash(float key, size_t seed = 0) noexcept
{
    return vHash(double(key), seed);
}

// Byte texts (std::string converts to std::string_view).
inline size_t vHash(std::string_view key, size_t seed = 0) noexcept
{
    return vHashBits(key.data(), key.size(), seed);
}

// Order-dependent combination of a running hash with the hash of one more part.
constexpr size_t vHashCombine(size_t seed, size_t partHash) noexcept
{
    return static_cast<size_t>(
        VyrPrivate::hashMix(static_cast<vuint64>(seed) * 0x9e3779b97f4a7c15ULL ^ partHash));
}

template<class A, class B>
size_t vHash(const std::pair<A, B> &key,
             size_t seed = 0) noexcept(noexcept(vHash(key.first, seed)) &&noexcept(vHash(key.second,
                                                                                         seed)))
{
    size_t h = vHashCombine(seed, vHash(key.first, seed));
    return vHashCombine(h, vHash(key.second, seed));
}

// Hash of a sequence of elements, in order (for hashing lists and tuples of keys).
template<class It> size_t vHashRange(It first, It last, size_t seed = 0)
{
    size_t h = seed;
    for (; first != last; ++first)
        h = vHashCombine(h, vHash(*first, seed));
    return h;
}

// The hasher of VHash/VSet: vHash() found by ordinary or argument-dependent
// lookup, with the process seed.
template<class K> struct VHasher
{
    size_t operator()(const K &key) const noexcept(noexcept(vHash(key, size_t(0))))
    {
        return vHash(key, vGlobalHashSeed());
    }
};
