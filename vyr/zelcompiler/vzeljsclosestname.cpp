#include "vyr/zelcompiler/vzeljsclosestname.h"

#include <algorithm>
#include <cstdlib>

VZelJSClosestName::VZelJSClosestName(const VString &written) : m_written(written) {}

void VZelJSClosestName::consider(const VString &candidate)
{
    if (candidate.isEmpty() || candidate == m_written || candidate.contains(u'$') ||
        std::abs(candidate.size() - m_written.size()) > MaximumDistance)
        return;
    const vsizetype distance = boundedDistance(m_written, candidate, MaximumDistance);
    if (distance < m_bestDistance || (distance == m_bestDistance && candidate < m_best)) {
        m_bestDistance = distance;
        m_best = candidate;
    }
}

vsizetype VZelJSClosestName::boundedDistance(VStringView a, VStringView b, vsizetype limit)
{
    const vsizetype n = a.size();
    const vsizetype m = b.size();
    if (std::abs(n - m) > limit)
        return limit + 1;
    const vsizetype beyond = limit + 1;
    // Row i of the table holds the distances of a[0, i) to b[0, j) for the
    // j within `limit` of i; the cells outside the band count as beyond.
    std::vector<vsizetype> previous(std::size_t(m + 1), beyond);
    std::vector<vsizetype> current(std::size_t(m + 1), beyond);
    for (vsizetype j = 0; j <= std::min(m, limit); ++j)
        previous[std::size_t(j)] = j;
    for (vsizetype i = 1; i <= n; ++i) {
        const vsizetype from = std::max<vsizetype>(1, i - limit);
        const vsizetype to = std::min(m, i + limit);
        // The cell left of the band: the first column, or outside the band
        // (a stale value of an earlier row would otherwise be read).
        current[std::size_t(from - 1)] = from == 1 ? std::min(i, beyond) : beyond;
        vsizetype rowBest = current[std::size_t(from - 1)];
        for (vsizetype j = from; j <= to; ++j) {
            const vsizetype replace =
                previous[std::size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            const vsizetype value =
                std::min({replace, previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1});
            current[std::size_t(j)] = std::min(value, beyond);
            rowBest = std::min(rowBest, current[std::size_t(j)]);
        }
        if (rowBest > limit)
            return beyond;
        std::swap(previous, current);
    }
    return std::min(previous[std::size_t(m)], beyond);
}
