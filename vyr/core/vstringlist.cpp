/*
 * Joins, searches, sorts, filters and edits a list of strings. The join overloads for a Latin-1 or
 * single-character separator end in the view overload, which does the work. Lookups scan from
 * front to back, and sorting, replacing and removing duplicates change the list itself, while join
 * and filter return new objects.
 */
#include "vyr/core/vstringlist.h"

#include "vyr/core/vtextalgorithms_p.h"

#include <algorithm>
#include <unordered_set>

VString VStringList::join(VStringView separator) const
{
    const vsizetype n = size();
    if (n == 0)
        return VString();
    if (n == 1)
        return at(0);
    // Sizes the result up front: "a" and "bc" joined by ", " need 2 + 1 + 2 = 5 units.
    vsizetype total = separator.size() * (n - 1);
    for (const VString &s : *this)
        total += s.size();
    VString out;
    out.reserve(total);
    for (vsizetype i = 0; i < n; ++i) {
        if (i)
            out.append(separator);
        out.append(VStringView(at(i)));
    }
    // Reached when all parts and the separator are empty; the result is built from a non-null
    // view, unlike that of an empty list.
    if (out.isEmpty())
        return VString(VStringView(u"", vsizetype(0)));
    return out;
}

VString VStringList::join(VLatin1StringView separator) const
{
    return join(VStringView(VString(separator)));
}

VString VStringList::join(VChar separator) const
{
    return join(VStringView(&separator, 1));
}

bool VStringList::contains(VStringView s, Vyr::CaseSensitivity cs) const noexcept
{
    for (const VString &x : *this) {
        // The length test comes first, so compare runs only on strings of equal size.
        if (x.size() == s.size() && x.compare(s, cs) == 0)
            return true;
    }
    return false;
}

bool VStringList::contains(VLatin1StringView s, Vyr::CaseSensitivity cs) const noexcept
{
    for (const VString &x : *this) {
        if (x.size() == s.size() && x.compare(s, cs) == 0)
            return true;
    }
    return false;
}

vsizetype VStringList::indexOf(VStringView s, vsizetype from) const noexcept
{
    // With 5 strings, -2 starts at index 3 and -9 is raised to 0.
    if (from < 0)
        from = std::max<vsizetype>(from + size(), 0);
    for (vsizetype i = from; i < size(); ++i) {
        if (at(i) == s)
            return i;
    }
    return -1;
}

vsizetype VStringList::indexOf(VLatin1StringView s, vsizetype from) const noexcept
{
    if (from < 0)
        from = std::max<vsizetype>(from + size(), 0);
    for (vsizetype i = from; i < size(); ++i) {
        if (at(i) == s)
            return i;
    }
    return -1;
}

void VStringList::sort(Vyr::CaseSensitivity cs)
{
    if (size() < 2)
        return;
    if (cs == Vyr::CaseSensitive)
        std::stable_sort(begin(), end());
    else
        std::stable_sort(begin(), end(), [](const VString &a, const VString &b) {
            // Strings differing only in case compare as 0 and keep their order: "b", "B", "a"
            // becomes "a", "b", "B".
            return a.compare(b, Vyr::CaseInsensitive) < 0;
        });
}

VStringList VStringList::filter(VStringView s, Vyr::CaseSensitivity cs) const
{
    VStringList out;
    for (const VString &x : *this) {
        if (x.contains(s, cs))
            out.append(x);
    }
    return out;
}

vsizetype VStringList::removeDuplicates()
{
    std::unordered_set<VString> seen;
    VStringList kept;
    kept.reserve(size());
    for (const VString &x : std::as_const(*this)) {
        // insert reports true only for a string not met before, so first occurrences are kept in
        // order.
        if (seen.insert(x).second)
            kept.append(x);
    }
    const vsizetype removed = size() - kept.size();
    if (removed)
        *this = std::move(kept);
    return removed;
}

VStringList &VStringList::replaceInStrings(VStringView before, VStringView after,
                                           Vyr::CaseSensitivity cs)
{
    for (vsizetype i = 0; i < size(); ++i) {
        // Tested first so that the mutable access happens only for strings that will change.
        if (at(i).contains(before, cs))
            (*this)[i].replace(before, after, cs);
    }
    return *this;
}
