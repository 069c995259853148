#pragma once

// Where a usage search needs to look in a document: the items whose text
// holds one of the searched names, found from the places the names are
// written instead of a visit of every item.

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vfunctionref.h"
#include "vyr/core/vstringlist.h"

#include <memory>
#include <vector>

namespace VZelJS::Dom::FileLocations {
class Node;
using Tree = std::shared_ptr<Node>;
} // namespace VZelJS::Dom::FileLocations

namespace VZelLSUtils {

// Visits the items of the parsed document `zelFile` (its ZelFile item) whose
// file-location node covers a place where one of `names` (or, for a dotted
// name, its last part) is written as a whole word, each once, an enclosing
// item before the items inside it: `visit` gets the item, its node, and the
// items from it up to the top (the item first, as a walk up from it finds
// them). The descent reaches every item on the way one path step at a time
// and asks `enters` of each (the file aside): with false, neither it nor
// any item below it is visited. While `visit` runs, the items above lie on
// an ancestor trail, so going up from the item costs no resolution.
// False, visiting nothing, when the document is no parsed document or its
// text holds escape sequences that could spell a name: then only a visit
// of every item finds all usages.
bool visitItemsAtNamePlaces(
    const VZelJS::Dom::DomItem &zelFile, const VStringList &names,
    VFunctionRef<bool(const VZelJS::Dom::DomItem &)> enters,
    VFunctionRef<void(const VZelJS::Dom::DomItem &, const VZelJS::Dom::FileLocations::Tree &,
                      const std::vector<const VZelJS::Dom::DomItem *> &)>
        visit);

} // namespace VZelLSUtils
