/*
 * Converts between a count of milliseconds since 1970 and ISO 8601 text. toString() splits the
 * count into whole days and the time within the day, then turns the days into a calendar date;
 * fromString() scans the text with a moving position, checks the ranges and puts the count
 * together again. The calendar helpers work in 400-year eras of 146097 days, with years that begin
 * in March.
 */
#include "vyr/core/vdatetime.h"

#include "vyr/core/vstring.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr vint64 kMsPerDay = 86400000;

vint64 floorDiv(vint64 a, vint64 b)
{
    // Rounds down where C++ division rounds towards zero: -1 ms falls on day -1, at 86399999 ms
    // within it, instead of on day 0 with a negative time.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
vint64 daysFromCivil(vint64 y, unsigned m, unsigned d)
{
    // January and February count towards the year before, which puts the leap day at the very end
    // of the year.
    y -= m <= 2;
    const vint64 era = floorDiv(y, 400);
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, so the latter yields 0.
    return era * 146097 + vint64(doe) - 719468;
}

void civilFromDays(vint64 z, vint64 &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const vint64 era = floorDiv(z, 146097);
    const unsigned doe = unsigned(z - era * 146097);
    // The inner divisions take out the leap days before dividing by 365. On the era's last day,
    // 146096, this gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be
    // 400, one year too far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = vint64(yoe) + era * 400 + (m <= 2);
}

bool isLeap(vint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(vint64 y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `n` decimal digits at `pos`.
bool readDigits(const std::string &s, size_t &pos, int n, int &value)
{
    if (pos + size_t(n) > s.size())
        return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
        const char c = s[pos + size_t(i)];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // The position moves only once all digits are read, so a failed read leaves it in place.
    pos += size_t(n);
    return true;
}

bool expect(const std::string &s, size_t &pos, char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

vint64 VDateTime::currentMSecsSinceEpoch()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

VDateTime VDateTime::currentDateTimeUtc()
{
    return VDateTime(currentMSecsSinceEpoch());
}

VString VDateTime::toString(Vyr::DateFormat format) const
{
    if (!valid)
        return VString();
    const vint64 days = floorDiv(ms, kMsPerDay);
    const vint64 inDay = ms - days * kMsPerDay;
    vint64 y;
    unsigned mo, d;
    civilFromDays(days, y, mo, d);
    const int h = int(inDay / 3600000), mi = int(inDay / 60000 % 60), sec = int(inDay / 1000 % 60),
              msec = int(inDay % 1000);
    char buf[64];
    // The sign is part of the format and the magnitude is passed: -5 prints as -000005, 12000 as
    // +12000.
    const char *yearFormat = y < 0 ? "-%06lld" : (y > 9999 ? "+%lld" : "%04lld");
    int n = std::snprintf(buf, sizeof buf, yearFormat, static_cast<long long>(y < 0 ? -y : y));
    n += std::snprintf(buf + n, sizeof buf - size_t(n), "-%02u-%02uT%02d:%02d:%02d", mo, d, h, mi,
                       sec);
    if (format == Vyr::ISODateWithMs)
        n += std::snprintf(buf + n, sizeof buf - size_t(n), ".%03d", msec);
    std::snprintf(buf + n, sizeof buf - size_t(n), "Z");
    return VString::fromLatin1(std::string_view(buf));
}

VDateTime VDateTime::fromString(const VString &text, Vyr::DateFormat format)
{
    V_UNUSED(format); // both ISO forms are read; milliseconds are optional
    const std::string s = text.trimmed().toStdString();
    size_t pos = 0;
    int year, month, day, hour = 0, minute = 0, second = 0, msec = 0;
    if (!readDigits(s, pos, 4, year) || !expect(s, pos, '-') || !readDigits(s, pos, 2, month) ||
        !expect(s, pos, '-') || !readDigits(s, pos, 2, day))
        return VDateTime();
    // The month is tested first because daysInMonth() uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, unsigned(month)))
        return VDateTime();
    vint64 offsetMs = 0;
    if (pos < s.size()) {
        if (!expect(s, pos, 'T') && !expect(s, pos, ' '))
            return VDateTime();
        if (!readDigits(s, pos, 2, hour) || !expect(s, pos, ':') || !readDigits(s, pos, 2, minute))
            return VDateTime();
        if (expect(s, pos, ':') && !readDigits(s, pos, 2, second))
            return VDateTime();
        if (expect(s, pos, '.') || expect(s, pos, ',')) {
            // One to three digits are milliseconds; further digits are dropped.
            int digits = 0;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                if (digits < 3)
                    msec = msec * 10 + (s[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits == 0)
                return VDateTime();
            // Scales short fractions: ".5" is read as 5 and becomes 500.
            for (int i = digits; i < 3; ++i)
                msec *= 10;
        }
        // Hour 24 is accepted only as an exact midnight, and comes out as 00:00 of the next day.
        if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second || msec)))
            return VDateTime();
        if (pos < s.size()) {
            if (s[pos] == 'Z' || s[pos] == 'z') {
                ++pos;
            } else if (s[pos] == '+' || s[pos] == '-') {
                const int sign = s[pos++] == '-' ? -1 : 1;
                int oh, om = 0;
                if (!readDigits(s, pos, 2, oh))
                    return VDateTime();
                // Minutes may follow with or without a colon, or be left out: +05:30, +0530 and
                // +05 all pass.
                if (expect(s, pos, ':') || (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')) {
                    if (!readDigits(s, pos, 2, om))
                        return VDateTime();
                }
                if (oh > 23 || om > 59)
                    return VDateTime();
                offsetMs = sign * (vint64(oh) * 3600000 + vint64(om) * 60000);
            }
        }
        if (pos != s.size())
            return VDateTime();
    }
    const vint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    // The offset is subtracted to reach UTC: 12:30+02:00 becomes 10:30Z.
    return VDateTime(days * kMsPerDay + vint64(hour) * 3600000 + vint64(minute) * 60000 +
                     vint64(second) * 1000 + msec - offsetMs);
}
