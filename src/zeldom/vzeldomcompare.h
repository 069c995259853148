#pragma once

// Two questions asked of pairs of items.
//
// Identity, `a == b`: do the two handles designate the same element? The same
// element object, or, for the value elements rebuilt on every access
// (constants, lists, maps, references, wrappers of values held by value), the
// same place (equal paths) in the same owner. Contents are never looked at.
//
// Structure, domCompare: do the two trees hold the same data? Both trees are
// walked side by side (fields and keys in sorted order, list entries by
// index), and every difference is reported to a callback with its path:
//
//   VStringList diff = domCompareStrList(written, reparsed,
//                                        FieldFilter::compareNoCommentsFilter(),
//                                        DomCompareStrList::ReportAll);
//   // "- .a value(1)\n", "+ .a value(2)\n": "-" lines describe the first
//   // item's side, "+" lines the second's; an entry only the second item
//   // has is "- .b\n" (nothing on the first side), one only the first has
//   // "+ .c\n". Empty when the trees are equal.

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vstringlist.h"

#include <array>
#include <string>

class VCborValue;

namespace VZelJS {
namespace Dom {

// Whether the two handles designate the same element.
bool operator==(const DomItem &a, const DomItem &b);
inline bool operator!=(const DomItem &a, const DomItem &b)
{
    return !(a == b);
}

// Receives one difference: its path and the two items there (one of them is
// the empty item when the place exists on one side only); false stops the
// comparison.
using DomCompareChange = FunctionRef<bool(Path, const DomItem &, const DomItem &)>;
// Decides whether a sub-item takes part: parent item, component, sub-item.
using DomCompareFilter =
    FunctionRef<bool(const DomItem &, const PathEls::PathComponent &, const DomItem &)>;

enum class DomCompareStrList { StopAtFirst = 0, ReportAll = 1 };

// Compares the trees under i1 and i2, reporting differences depth first in
// name order; basePath is the path reported for i1 and i2 themselves. False
// exactly when the callback asked to stop.
bool domCompare(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                DomCompareFilter filter, const Path &basePath = Path());
// The same under a field filter: entries that the filter leaves out whatever
// they hold are not even built.
bool domCompare(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                const FieldFilter &filter, const Path &basePath = Path());

// The differences as text lines, each ending in "\n"; empty when the trees are
// equal under the filter.
VStringList domCompareStrList(const DomItem &i1, const DomItem &i2, DomCompareFilter filter,
                              DomCompareStrList stopAtFirst);
VStringList domCompareStrList(const DomItem &i1, const DomItem &i2, const FieldFilter &filter,
                              DomCompareStrList stopAtFirst);

// A one-sided form of the comparison: what it reads of one tree, written as
// a sequence of UTF-16 units in which every entry is tagged and every text and
// count has a fixed form, so that two records are equal exactly when the same
// entries with the same values were written. Records of two trees are equal
// only if the comparison finds no difference between them; they differ where
// it finds one, and also where a list entry is left out on one side only
// (`skipped` is set on that side) or where the record could not write what
// the comparison reads (`undecided`).
//
// The units are kept in bytes, seven bits a byte with the top bit set on
// every byte but a unit's last: most units (tags, small counts, ASCII text)
// take one byte, and two records hold the same bytes exactly when they wrote
// the same units. A text written before (a name, mostly) may take only the
// number of the slot that holds it (see text()).
//
// A record made against the bytes of another (`against` set) keeps nothing:
// it compares what it writes with those bytes as it goes, and `differs` tells
// whether they parted; `matched` counts the bytes that matched.
class CompareRecord
{
public:
    void tag(char16_t t) { put(&t, 1); }
    void number(vint64 n);
    void text(VStringView s);
    // Equal values (as the comparison compares them) write equal units; a
    // value of a kind other than numbers, texts and simple values sets
    // `undecided`.
    void value(const VCborValue &v);
    // Whether this record, made against `other`'s units, wrote exactly them.
    bool matches(const CompareRecord &other) const
    {
        return against == &other.units && !differs && matched == other.units.size();
    }

    std::string units;
    const std::string *against = nullptr;
    size_t matched = 0;
    bool differs = false;
    bool skipped = false;
    bool undecided = false;

private:
    // Texts of these lengths may be written as the slot that holds them (see
    // text()).
    static constexpr size_t TextSlots = 64;
    static constexpr size_t MinSlotText = 2;
    static constexpr size_t MaxSlotText = 48;
    struct TextSlot
    {
        size_t offset = 0;
        size_t size = 0; // bytes; none written yet when 0
    };

    void put(const char16_t *u, size_t n);
    void putBytes(const char *bytes, size_t size);

    std::array<TextSlot, TextSlots> m_slots{};
};

// Appends the record of the tree under `item` (the comparison's walk under
// the field filter) to `record`.
void recordCompared(const DomItem &item, const FieldFilter &filter, CompareRecord &record);

} // namespace Dom
} // namespace VZelJS
