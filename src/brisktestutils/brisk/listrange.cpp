/*
 * Works out row arithmetic independently of a model, so that a prediction can be compared with
 * what a model holds after a change. Equality looks at membership, while the stored list keeps
 * order and duplicates, which addition and the reading of model values follow.
 */
#include "brisktestutils/brisk/listrange.h"

#include "brisktestutils/brisk/vaimmodel.h"

#include <set>

namespace VBriskViewTestUtils {

ListRange::ListRange() = default;

ListRange::ListRange(int start, int end) : valid(true)
{
    for (int i = start; i <= end; ++i)
        indexes.append(i);
}

bool ListRange::operator==(const ListRange &other) const
{
    // Copying into sets drops order and duplicates, so {3, 2, 3} equals {2, 3}.
    const std::set<int> a(indexes.begin(), indexes.end());
    const std::set<int> b(other.indexes.begin(), other.indexes.end());
    return a == b;
}

ListRange ListRange::operator+(const ListRange &other) const
{
    if (*this == other)
        return *this;
    ListRange sum = *this;
    sum.indexes.append(other.indexes);
    return sum;
}

VList<std::pair<VString, VString>> ListRange::getModelDataValues(const VaimModel &model) const
{
    VList<std::pair<VString, VString>> values;
    if (!valid)
        return values;
    for (int i : indexes)
        values.append({model.name(i), model.number(i)});
    return values;
}

VList<int> adjustIndexesForAddDisplaced(const VList<int> &indexes, int index, int count)
{
    VList<int> out;
    // Rows at or after the insertion point shift: with index 2 and count 3, row 1 stays and row 2
    // becomes 5.
    for (int i : indexes)
        out.append(i < index ? i : i + count);
    return out;
}

VList<int> adjustIndexesForRemoveDisplaced(const VList<int> &indexes, int index, int count)
{
    VList<int> out;
    // With index 2 and count 2, row 5 becomes 3.
    for (int i : indexes)
        out.append(i < index ? i : i - count);
    return out;
}

VList<int> adjustIndexesForMove(const VList<int> &indexes, int from, int to, int count)
{
    VList<int> out;
    for (int i : indexes) {
        // Here to is the first moved row's final position. Moving 2 rows from 1 to 3 maps 1, 2 to
        // 3, 4 and the displaced 3, 4 to 1, 2. When from equals to, neither branch applies.
        if (from < to) {
            if (i >= from && i < from + count)
                i += to - from;
            else if (i >= from + count && i < to + count)
                i -= count;
        } else if (from > to) {
            if (i >= from && i < from + count)
                i -= from - to;
            else if (i >= to && i < from)
                i += count;
        }
        out.append(i);
    }
    return out;
}

} // namespace VBriskViewTestUtils
