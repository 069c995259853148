#pragma once

// VDateTime: a point in time with millisecond resolution, held as
// milliseconds since 1970-01-01T00:00:00Z. Every date-time is in UTC. The
// default-constructed date-time is invalid and orders before every valid one.

#include "vyr/core/vglobal.h"
#include "vyr/core/vhashfunctions.h"

#include <compare>

class VString;

namespace Vyr {

enum TimeSpec { LocalTime = 0, UTC = 1, OffsetFromUTC = 2, TimeZone = 3 };

// ISODate: "2024-03-01T12:30:05Z"; ISODateWithMs: "2024-03-01T12:30:05.250Z".
enum DateFormat { TextDate = 0, ISODate = 1, ISODateWithMs = 9 };

} // namespace Vyr

class VDateTime
{
public:
    constexpr VDateTime() noexcept = default;

    static VDateTime currentDateTimeUtc();
    static VDateTime currentDateTime() { return currentDateTimeUtc(); }
    static vint64 currentMSecsSinceEpoch();
    static vint64 currentSecsSinceEpoch() { return currentMSecsSinceEpoch() / 1000; }
    // Every time spec is read as UTC.
    static constexpr VDateTime fromMSecsSinceEpoch(vint64 msecs,
                                                   Vyr::TimeSpec spec = Vyr::UTC) noexcept
    {
        V_UNUSED(spec);
        return VDateTime(msecs);
    }
    static constexpr VDateTime fromSecsSinceEpoch(vint64 secs,
                                                  Vyr::TimeSpec spec = Vyr::UTC) noexcept
    {
        V_UNUSED(spec);
        return VDateTime(secs * 1000);
    }
    // Reads the ISO 8601 forms ("2024-03-01T12:30:05Z", with ".zzz" milliseconds,
    // a "+hh:mm"/"-hh:mm" offset, or no zone = UTC); invalid when it cannot.
    static VDateTime fromString(const VString &text, Vyr::DateFormat format = Vyr::ISODate);

    constexpr bool isValid() const noexcept { return valid; }
    constexpr bool isNull() const noexcept { return !valid; }
    constexpr Vyr::TimeSpec timeSpec() const noexcept { return Vyr::UTC; }
    constexpr VDateTime toUTC() const noexcept { return *this; }

    // 0 for an invalid date-time.
    constexpr vint64 toMSecsSinceEpoch() const noexcept { return valid ? ms : 0; }
    constexpr vint64 toSecsSinceEpoch() const noexcept
    {
        return valid ? (ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)) : 0;
    }

    // Invalid in, invalid out.
    constexpr VDateTime addMSecs(vint64 msecs) const noexcept
    {
        return valid ? VDateTime(ms + msecs) : VDateTime();
    }
    constexpr VDateTime addSecs(vint64 secs) const noexcept { return addMSecs(secs * 1000); }
    constexpr VDateTime addDays(vint64 days) const noexcept { return addMSecs(days * 86400000); }
    // Milliseconds (seconds) from this to `other`; 0 when either is invalid.
    constexpr vint64 msecsTo(const VDateTime &other) const noexcept
    {
        return valid && other.valid ? other.ms - ms : 0;
    }
    constexpr vint64 secsTo(const VDateTime &other) const noexcept { return msecsTo(other) / 1000; }

    // ISO 8601 in UTC; the null string for an invalid date-time.
    VString toString(Vyr::DateFormat format = Vyr::ISODate) const;

    friend constexpr bool operator==(const VDateTime &a, const VDateTime &b) noexcept
    {
        return a.valid == b.valid && (!a.valid || a.ms == b.ms);
    }
    friend constexpr std::strong_ordering operator<=>(const VDateTime &a,
                                                      const VDateTime &b) noexcept
    {
        if (a.valid != b.valid)
            return a.valid ? std::strong_ordering::greater : std::strong_ordering::less;
        return a.valid ? a.ms <=> b.ms : std::strong_ordering::equal;
    }

private:
    constexpr explicit VDateTime(vint64 msecs) noexcept : ms(msecs), valid(true) {}

    vint64 ms = 0;
    bool valid = false;
};

inline size_t vHash(const VDateTime &dt, size_t seed = 0) noexcept
{
    return dt.isValid() ? vHash(dt.toMSecsSinceEpoch(), seed) : vHash(size_t(0x1bad), seed);
}
