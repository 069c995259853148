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

#include <cstdint>
#include <utility>
#include <vector>

class VZelJSClosestName
{
public:
    static constexpr vsizetype MaximumDistance = 2;

    explicit VZelJSClosestName(const VString &written);

    void consider(const VString &candidate);
    const VString &written() const { return m_written; }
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

// VZelJSNameIndex: names offered to many VZelJSClosestName searches, indexed
// once, so that a search meets only the names that may be near enough to its
// written name instead of every name.
//
// Two names within distance 2 of each other become one string when at most
// two characters are deleted from each (a replacement is a deletion on both
// sides). The index keeps a hash of every such deletion of every name; a
// search looks up the deletions of its written name and offers the names
// found (a superset of the near ones: the search measures each). Long names
// (many deletions) and small sets are offered by a plain pass instead. A
// value object; searches may share it while nobody changes it.
//
//   VZelJSNameIndex index(methodNames);
//   for (const VString &misspelt : unknownNames) {
//       VZelJSClosestName closest(misspelt);
//       index.offerTo(closest);
//   }

class VZelJSNameIndex
{
public:
    VZelJSNameIndex() = default;
    explicit VZelJSNameIndex(std::vector<VString> names);

    // Offers every name that may be within VZelJSClosestName::MaximumDistance
    // of the written name of `closest`.
    void offerTo(VZelJSClosestName &closest) const;

private:
    std::vector<VString> m_names;
    // (hash of a deletion form, index of the name), sorted.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_forms;
    std::vector<std::uint32_t> m_long; // names offered by a plain pass
};
