#pragma once

// VRandomGenerator: a pseudo-random number generator. global() is seeded from
// the system's entropy source when first used and may be called from any
// thread; a generator built with a seed repeats its sequence.

#include "vyr/core/vglobal.h"

#include <atomic>
#include <concepts>

class VRandomGenerator
{
public:
    explicit VRandomGenerator(vuint64 seed = 1) noexcept;
    VRandomGenerator(const VRandomGenerator &other) noexcept;
    VRandomGenerator &operator=(const VRandomGenerator &other) noexcept;

    // The process-wide generator (thread-safe).
    static VRandomGenerator *global();

    void seed(vuint64 seed) noexcept;

    vuint32 generate() noexcept;
    vuint64 generate64() noexcept;
    // Uniform in [0, 1).
    double generateDouble() noexcept;
    // Uniform in [0, highest); 0 when highest <= 0.
    template<std::integral I> I bounded(I highest) noexcept
    {
        return highest <= 0 ? I(0) : I(boundedUnsigned(vuint64(highest)));
    }
    // Uniform in [lowest, highest); lowest when the range is empty.
    template<std::integral I> I bounded(I lowest, I highest) noexcept
    {
        if (highest <= lowest)
            return lowest;
        return I(vuint64(lowest) + boundedUnsigned(vuint64(highest) - vuint64(lowest)));
    }
    // Uniform in [0, highest).
    double bounded(double highest) noexcept { return generateDouble() * highest; }

    vuint32 operator()() noexcept { return generate(); }
    static constexpr vuint32 min() noexcept { return 0; }
    static constexpr vuint32 max() noexcept { return 0xffffffffu; }

private:
    vuint64 next() noexcept;
    vuint64 boundedUnsigned(vuint64 highest) noexcept;

    vuint64 state[4];
    mutable std::atomic_flag busy = ATOMIC_FLAG_INIT; // guards `state`
};
