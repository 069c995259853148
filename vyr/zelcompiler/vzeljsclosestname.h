#pragma once

// VZelJSClosestName: the known name a misspelt one most likely stands for.
//
// Candidates are offered one by one; the result is the candidate nearest to
// the written name by edit distance (insertions, deletions and replacements
// of single characters), when that distance is at most 2, the first in name
// order among equally near ones. The written name itself, names of internal
// entries (holding a "$") and candidates whose length differs by more than
// 2 are passed over without measuring, so even a very long written name
// costs little per candidate. A value object, used on one thread.
//
//   VZelJSClosestName closest(u"wildth"_s);
//   for (const VString &name : propertyNames)
//       closest.consider(name);
//   if (!closest.result().isEmpty()) suggest(closest.result()); // "width"

#include "vyr/core/vstring.h"

#include <vector>

class VZelJSClosestName
{
public:
    static constexpr vsizetype MaximumDistance = 2;

    explicit VZelJSClosestName(const VString &written);

    void consider(const VString &candidate);
    // The best candidate so far; empty when none was near enough.
    VString result() const { return m_best; }

    // The edit distance of `a` and `b` when it is at most `limit`, else
    // limit + 1. Only the cells within `limit` of the diagonal are computed.
    static vsizetype boundedDistance(VStringView a, VStringView b, vsizetype limit);

private:
    VString m_written;
    VString m_best;
    vsizetype m_bestDistance = MaximumDistance + 1;
};
