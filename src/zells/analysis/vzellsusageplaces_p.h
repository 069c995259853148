#pragma once

// Where a usage search needs to look in a document: the items whose text
// holds one of the searched names, found from the places the names are
// written instead of a visit of every item.

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vstringlist.h"

#include <memory>
#include <optional>
#include <vector>

namespace VZelJS::Dom::FileLocations {
class Node;
using Tree = std::shared_ptr<Node>;
} // namespace VZelJS::Dom::FileLocations

namespace VZelLSUtils {

// The items of the parsed document `zelFile` (its ZelFile item) whose
// file-location node covers a place where one of `names` (or, for a dotted
// name, its last part) is written as a whole word, each once, in text order;
// the enclosing items of such a place are among them. Nothing when the
// document is no parsed document or its text holds escape sequences that
// could spell a name: then only a visit of every item finds all usages.
// With `nodes`, the file-location node of each item is appended to it, in
// the same order.
std::optional<VList<VZelJS::Dom::DomItem>>
itemsAtNamePlaces(const VZelJS::Dom::DomItem &zelFile, const VStringList &names,
                  std::vector<VZelJS::Dom::FileLocations::Tree> *nodes = nullptr);

} // namespace VZelLSUtils
