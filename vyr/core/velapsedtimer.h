/*
 * Measures time from a stored start point on the steady clock, so changes to the system time do
 * not affect it. A separate flag records whether that point counts: start() sets it, invalidate()
 * clears it, and elapsed times read as 0 while it is clear.
 */
#pragma once

// VElapsedTimer: a monotonic stopwatch in milliseconds and nanoseconds.

#include "vyr/core/vglobal.h"

#include <chrono>

class VElapsedTimer
{
public:
    using Clock = std::chrono::steady_clock;

    VElapsedTimer() = default;

    void start() noexcept
    {
        m_start = Clock::now();
        m_valid = true;
    }
    // Restarts; returns the milliseconds elapsed before.
    vint64 restart() noexcept
    {
        vint64 ms = elapsed();
        start();
        return ms;
    }
    void invalidate() noexcept { m_valid = false; }
    bool isValid() const noexcept { return m_valid; }

    // Since start(); 0 when never started.
    vint64 elapsed() const noexcept
    {
        return m_valid
                   ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start)
                         .count()
                   : 0;
    }
    vint64 nsecsElapsed() const noexcept
    {
        return m_valid
                   ? std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_start)
                         .count()
                   : 0;
    }
    bool hasExpired(vint64 timeoutMs) const noexcept
    {
        // The comparison is strict: a timeout of 100 has not expired at 100 ms but has at 101. A
        // negative timeout never expires.
        return timeoutMs >= 0 && elapsed() > timeoutMs;
    }
    // Milliseconds of the monotonic clock at start().
    vint64 msecsSinceReference() const noexcept
    {
        // Ignores m_valid: after invalidate() the last start point is still reported.
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_start.time_since_epoch())
            .count();
    }

private:
    Clock::time_point m_start{};
    bool m_valid = false;
};
