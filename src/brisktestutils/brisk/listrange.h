#pragma once

// ListRange: a set of row indexes of a list model (namespace
// VBriskViewTestUtils), with the arithmetic that predicts where rows end up
// after insertions, removals and moves. A plain value.
//
//     ListRange(2, 4) + ListRange(3, 3) == ListRange(2, 4)   // compared as sets
//     adjustIndexesForMove({0, 1, 2, 3, 4}, 1, 3, 1)          // {0, 3, 1, 2, 4}

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

#include <utility>

namespace VBriskViewTestUtils {

class VaimModel;

class ListRange
{
public:
    // No indexes, not valid.
    ListRange();
    // start, start + 1, .., end (none when end < start); valid.
    ListRange(int start, int end);

    // The same set of indexes (order, duplicates and validity aside).
    bool operator==(const ListRange &other) const;
    bool operator!=(const ListRange &other) const { return !(*this == other); }
    // A copy of this range when the two are equal, else this range's indexes
    // followed by the other's; always of this range's validity.
    ListRange operator+(const ListRange &other) const;

    bool isValid() const { return valid; }
    int count() const { return int(indexes.size()); }
    // (name, number) of each index in order; empty for an invalid range.
    // Indexes outside the model give empty texts.
    VList<std::pair<VString, VString>> getModelDataValues(const VaimModel &model) const;

    VList<int> indexes;
    bool valid = false;
};

// Each index mapped on its own, in the same order.
VList<int> adjustIndexesForAddDisplaced(const VList<int> &indexes, int index, int count);
VList<int> adjustIndexesForRemoveDisplaced(const VList<int> &indexes, int index, int count);
VList<int> adjustIndexesForMove(const VList<int> &indexes, int from, int to, int count);

} // namespace VBriskViewTestUtils
