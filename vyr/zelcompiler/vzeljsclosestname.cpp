#include "vyr/zelcompiler/vzeljsclosestname.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Sets smaller than this are offered whole; names longer than this by a
// plain pass (their deletion forms grow with the square of the length).
constexpr std::size_t smallSet = 16;
constexpr vsizetype longName = 40;

// Calls `use` with the hash of `name` and of each form of it with one or
// two characters deleted (forms may repeat).
template<class Use> void forEachDeletionForm(VStringView name, Use &&use)
{
    const vsizetype n = name.size();
    const auto hashWithout = [&](vsizetype a, vsizetype b) {
        std::uint64_t h = 0xcbf29ce484222325ull ^ std::uint64_t(n - (a >= 0) - (b >= 0));
        for (vsizetype i = 0; i < n; ++i) {
            if (i == a || i == b)
                continue;
            h = (h ^ name.at(i).unicode()) * 0x100000001b3ull;
        }
        return h;
    };
    use(hashWithout(-1, -1));
    for (vsizetype a = 0; a < n; ++a) {
        use(hashWithout(a, -1));
        for (vsizetype b = a + 1; b < n; ++b)
            use(hashWithout(a, b));
    }
}

} // namespace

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

VZelJSNameIndex::VZelJSNameIndex(std::vector<VString> names) : m_names(std::move(names))
{
    if (m_names.size() < smallSet)
        return;
    for (std::uint32_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].size() > longName) {
            m_long.push_back(i);
            continue;
        }
        forEachDeletionForm(m_names[i], [&](std::uint64_t hash) { m_forms.emplace_back(hash, i); });
    }
    std::sort(m_forms.begin(), m_forms.end());
    m_forms.erase(std::unique(m_forms.begin(), m_forms.end()), m_forms.end());
}

void VZelJSNameIndex::offerTo(VZelJSClosestName &closest) const
{
    // A small set is offered whole, without an index.
    if (m_names.size() < smallSet) {
        for (const VString &name : m_names)
            closest.consider(name);
        return;
    }
    const vsizetype length = closest.written().size();
    constexpr vsizetype distance = VZelJSClosestName::MaximumDistance;
    if (length + distance > longName) {
        for (const std::uint32_t i : m_long)
            closest.consider(m_names[i]);
    }
    if (length - distance > longName)
        return;
    std::vector<std::uint32_t> found;
    forEachDeletionForm(closest.written(), [&](std::uint64_t hash) {
        auto it =
            std::lower_bound(m_forms.begin(), m_forms.end(), std::pair(hash, std::uint32_t(0)));
        for (; it != m_forms.end() && it->first == hash; ++it)
            found.push_back(it->second);
    });
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const std::uint32_t i : found)
        closest.consider(m_names[i]);
}
