/*
 * Produces pseudo-random numbers from four 64-bit words of state, which seed() fills and next()
 * advances; the integer, floating-point and bounded results all derive from next(). Each
 * generator's flag guards its state across threads. The lock is not recursive, so code holding it
 * must not call seed() or next() on the same object.
 */
#include "vyr/core/vrandomgenerator.h"

#include "vyr/core/vhashfunctions.h"

#include <chrono>
#include <random>
#include <thread>

namespace {

inline vuint64 rotl(vuint64 x, int k) noexcept
{
    return (x << k) | (x >> (64 - k));
}

// Spin lock over the generator's flag: generating takes a few nanoseconds.
class Lock
{
public:
    explicit Lock(std::atomic_flag &f) noexcept : flag(f)
    {
        while (flag.test_and_set(std::memory_order_acquire)) {
            // Waiting on a plain load keeps waiters from writing to the flag's cache line while it
            // is held.
            while (flag.test(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    ~Lock() { flag.clear(std::memory_order_release); }

private:
    std::atomic_flag &flag;
};

} // namespace

VRandomGenerator::VRandomGenerator(vuint64 seedValue) noexcept
{
    seed(seedValue);
}

VRandomGenerator::VRandomGenerator(const VRandomGenerator &other) noexcept
{
    Lock lock(other.busy);
    for (int i = 0; i < 4; ++i)
        state[i] = other.state[i];
}

VRandomGenerator &VRandomGenerator::operator=(const VRandomGenerator &other) noexcept
{
    if (this == &other)
        return *this;
    // The local copy means the two locks are never held together, so a = b and b = a on two
    // threads cannot deadlock.
    vuint64 copy[4];
    {
        Lock lock(other.busy);
        for (int i = 0; i < 4; ++i)
            copy[i] = other.state[i];
    }
    Lock lock(busy);
    for (int i = 0; i < 4; ++i)
        state[i] = copy[i];
    return *this;
}

VRandomGenerator *VRandomGenerator::global()
{
    // Never deleted, so destructors of static objects can still use it at exit.
    static VRandomGenerator *const g = [] {
        std::random_device device;
        vuint64 s = (vuint64(device()) << 32) ^ device();
        s ^= vuint64(std::chrono::steady_clock::now().time_since_epoch().count());
        return new VRandomGenerator(s);
    }();
    return g;
}

void VRandomGenerator::seed(vuint64 seedValue) noexcept
{
    Lock lock(busy);
    // Spread the seed over the state (splitmix64); the state is never all zero.
    vuint64 x = seedValue;
    for (int i = 0; i < 4; ++i) {
        x += 0x9e3779b97f4a7c15ULL;
        state[i] = VyrPrivate::hashMix(x);
    }
    // From an all-zero state next() would return 0 forever.
    if (!(state[0] | state[1] | state[2] | state[3]))
        state[0] = 1;
}

vuint64 VRandomGenerator::next() noexcept
{
    Lock lock(busy);
    // xoshiro256**
    const vuint64 result = rotl(state[1] * 5, 7) * 9;
    const vuint64 t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = rotl(state[3], 45);
    return result;
}

vuint32 VRandomGenerator::generate() noexcept
{
    return vuint32(next() >> 32);
}

vuint64 VRandomGenerator::generate64() noexcept
{
    return next();
}

double VRandomGenerator::generateDouble() noexcept
{
    // Keeps 53 bits, as many as a double holds exactly, giving a result from 0 up to but not
    // including 1.
    return double(next() >> 11) * 0x1.0p-53;
}

vuint64 VRandomGenerator::boundedUnsigned(vuint64 highest) noexcept
{
    if (highest == 0)
        return 0;
    // Multiply-and-reject: uniform without modulo bias.
    unsigned __int128 m = static_cast<unsigned __int128>(next()) * highest;
    vuint64 low = vuint64(m);
    if (low < highest) {
        // This is 2^64 mod highest: for 6 it is 4, so low halves under 4 are redrawn. It is always
        // below highest, so the outer test usually avoids the division.
        const vuint64 threshold = (0 - highest) % highest;
        while (low < threshold) {
            m = static_cast<unsigned __int128>(next()) * highest;
            low = vuint64(m);
        }
    }
    return vuint64(m >> 64);
}
