/*
 * Folds a block of bytes into one hash: 16-byte rounds update two running values, then the 0 to 15
 * bytes left over are mixed in. The length goes in at the start and again at the end. The double
 * overload hashes its bit pattern through the integer vHash().
 */
#include "vyr/core/vhashfunctions.h"

#include <cstring>

namespace {

constexpr vuint64 kMul1 = 0x9e3779b97f4a7c15ULL;
constexpr vuint64 kMul2 = 0xc2b2ae3d27d4eb4fULL;
constexpr vuint64 kMul3 = 0x165667b19e3779f9ULL;

// Copying with memcpy allows any alignment of p; the value follows the machine's byte order.
inline vuint64 load64(const unsigned char *p) noexcept
{
    vuint64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline vuint64 load32(const unsigned char *p) noexcept
{
    vuint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline vuint64 rotl(vuint64 x, int r) noexcept
{
    return (x << r) | (x >> (64 - r));
}

// Full 64x64 -> 128 multiply folded to 64 bits.
inline vuint64 foldedMultiply(vuint64 a, vuint64 b) noexcept
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<vuint64>(r) ^ static_cast<vuint64>(r >> 64);
}

} // namespace

size_t vHashBits(const void *data, size_t len, size_t seed) noexcept
{
    const auto *p = static_cast<const unsigned char *>(data);
    vuint64 h = VyrPrivate::hashMix(static_cast<vuint64>(seed) ^ kMul3) ^ (len * kMul1);

    // Two lanes of 16 bytes per round keep the multiplies independent.
    vuint64 a = h, b = h ^ kMul2;
    size_t n = len;
    while (n >= 16) {
        a = foldedMultiply(load64(p) ^ a ^ kMul1, load64(p + 8) ^ b ^ kMul2);
        b = rotl(b + a, 23) ^ kMul3;
        p += 16;
        n -= 16;
    }
    // Both stay 0 when len is a multiple of 16, so an empty block never reads data.
    vuint64 tail1 = 0, tail2 = 0;
    if (n >= 8) {
        tail1 = load64(p);
        tail2 = load64(p + n - 8); // overlapping read of the last 8 bytes
    } else if (n >= 4) {
        tail1 = load32(p);
        tail2 = load32(p + n - 4);
    } else if (n > 0) {
        // First, middle and last byte cover all of 1 to 3 bytes: two bytes give p[0], p[1], p[1].
        tail1 = (vuint64(p[0]) << 16) | (vuint64(p[n / 2]) << 8) | p[n - 1];
    }
    a = foldedMultiply(tail1 ^ a ^ kMul2, tail2 ^ b ^ kMul1);
    return static_cast<size_t>(VyrPrivate::hashMix(a ^ rotl(b, 17) ^ len));
}

size_t vGlobalHashSeed() noexcept
{
    // Fixed on purpose: reproducible iteration order of hash containers.
    return 0x5a17c0de3a9b1e55ULL;
}

size_t vHash(double key, size_t seed) noexcept
{
    if (key == 0.0)
        key = 0.0; // -0.0 == 0.0
    // Hashing the bits keeps fractions apart, which a conversion to an integer would drop.
    vuint64 bits;
    std::memcpy(&bits, &key, sizeof bits);
    return vHash(bits, seed);
}
