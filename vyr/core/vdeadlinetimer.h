/*
 * Holds a steady_clock instant together with a flag for "never" and tells how much time is left.
 * setRemainingTime() turns a relative time-out into an absolute instant once, and the queries then
 * measure that instant against a fresh clock reading. While m_forever is set, m_deadline has no
 * meaning, so queries and comparisons look at the flag first.
 */
#pragma once

// VDeadlineTimer: a point in monotonic time, or "forever". A negative
// time-out makes a deadline that never expires.

#include "vyr/core/vglobal.h"
#include "vyr/core/vobjectdefs.h"

#include <chrono>
#include <limits>

class VDeadlineTimer
{
public:
    using Clock = std::chrono::steady_clock;
    enum ForeverConstant { Forever };

    // A deadline that has already expired.
    VDeadlineTimer() noexcept : m_deadline(Clock::time_point::min()) {}
    VDeadlineTimer(ForeverConstant, Vyr::TimerType = Vyr::CoarseTimer) noexcept : m_forever(true) {}
    explicit VDeadlineTimer(vint64 timeoutMs, Vyr::TimerType type = Vyr::CoarseTimer) noexcept
    {
        setRemainingTime(timeoutMs, type);
    }

    void setRemainingTime(vint64 timeoutMs, Vyr::TimerType = Vyr::CoarseTimer) noexcept
    {
        if (timeoutMs < 0) {
            m_forever = true;
            return;
        }
        m_forever = false;
        m_deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }

    bool isForever() const noexcept { return m_forever; }
    bool hasExpired() const noexcept { return !m_forever && Clock::now() >= m_deadline; }

    // Milliseconds left (rounded up), 0 when expired, -1 when forever.
    vint64 remainingTime() const noexcept
    {
        if (m_forever)
            return -1;
        // Rounding up turns 0.2 ms into 1, so a caller that sleeps for the result does not wake
        // before the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        return left.count() > 0 ? left.count() : 0;
    }
    vint64 remainingTimeNSecs() const noexcept
    {
        if (m_forever)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(m_deadline - Clock::now());
        return left.count() > 0 ? left.count() : 0;
    }
    vint64 deadline() const noexcept
    {
        if (m_forever)
            return std::numeric_limits<vint64>::max();
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline.time_since_epoch())
            .count();
    }

    static VDeadlineTimer current() noexcept { return VDeadlineTimer(0); }

    friend bool operator==(const VDeadlineTimer &a, const VDeadlineTimer &b) noexcept
    {
        // Two forever timers are equal whatever m_deadline still holds from an earlier finite
        // time-out.
        return a.m_forever == b.m_forever && (a.m_forever || a.m_deadline == b.m_deadline);
    }
    friend bool operator<(const VDeadlineTimer &a, const VDeadlineTimer &b) noexcept
    {
        // Forever is not less than anything, itself included, as a strict ordering requires.
        if (a.m_forever)
            return false;
        return b.m_forever || a.m_deadline < b.m_deadline;
    }

private:
    Clock::time_point m_deadline{};
    bool m_forever = false;
};
