#include "zells/analysis/vzellsusageplaces_p.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace VZelJS::Dom;

namespace VZelLSUtils {

namespace {

bool isNameCharacter(VChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Whether a backslash in `code` may stand for a character of a name: an
// escape other than the plain control and quote escapes (a Unicode, hex or
// octal escape, a line continuation, an escaped letter).
bool mayEscapeNames(VStringView code)
{
    for (vsizetype i = code.indexOf(u'\\'); i >= 0 && i < code.size();
         i = code.indexOf(u'\\', i + 2)) {
        if (i + 1 >= code.size())
            return false;
        switch (code.at(i + 1).unicode()) {
        case u'b':
        case u'f':
        case u'n':
        case u'r':
        case u't':
        case u'\\':
        case u'"':
        case u'\'':
        case u'`':
            break;
        default:
            return true;
        }
    }
    return false;
}

// The offsets at which `word` stands in `code` as a whole word.
void wordPlaces(VStringView code, VStringView word, std::vector<vsizetype> &places)
{
    if (word.isEmpty())
        return;
    for (vsizetype at = code.indexOf(word); at >= 0; at = code.indexOf(word, at + 1)) {
        const vsizetype end = at + word.size();
        if ((at > 0 && isNameCharacter(code.at(at - 1))) ||
            (end < code.size() && isNameCharacter(code.at(end))))
            continue;
        places.push_back(at);
    }
}

bool covers(const VZelJS::SourceLocation &region, vsizetype from, vsizetype to)
{
    return region.isValid() && vsizetype(region.offset) <= from &&
           to <= vsizetype(region.offset) + vsizetype(region.length);
}

using Place = std::pair<vsizetype, vsizetype>; // offset, length

// The items below `item` (of the node `node`) whose nodes' full regions
// cover one of `places` (sorted), in one descent for all of them: a child
// is entered with the places it covers, found by a search among its
// parent's, so a node with many children costs each place one search, not
// one look at every child; and each item is reached from its parent's by
// the child's own path, not from the file again.
void coveringItems(const FileLocations::Tree &node, const DomItem &item,
                   const std::vector<Place> &places, VList<DomItem> &found,
                   std::vector<FileLocations::Tree> *nodes)
{
    std::vector<Place> covered;
    for (const FileLocations::Tree &child : node->subItems()) {
        const VZelJS::SourceLocation &region = child->info().fullRegion;
        if (!region.isValid())
            continue;
        covered.clear();
        for (auto at =
                 std::lower_bound(places.begin(), places.end(), Place(vsizetype(region.offset), 0));
             at != places.end() && covers(region, at->first, at->first); ++at) {
            if (covers(region, at->first, at->first + at->second))
                covered.push_back(*at);
        }
        if (covered.empty())
            continue;
        const DomItem childItem = item ? item.path(child->path()) : DomItem();
        if (childItem) {
            found.append(childItem);
            if (nodes)
                nodes->push_back(child);
        }
        coveringItems(child, childItem, covered, found, nodes);
    }
}

} // namespace

std::optional<VList<DomItem>> itemsAtNamePlaces(const DomItem &zelFile, const VStringList &names,
                                                std::vector<FileLocations::Tree> *nodes)
{
    const std::shared_ptr<ZelFile> file = zelFile.ownerAs<ZelFile>();
    if (!file)
        return std::nullopt;
    const VString code = file->code();
    if (mayEscapeNames(code))
        return std::nullopt;
    const FileLocations::Tree root = file->fileLocationsTree();
    if (!root)
        return VList<DomItem>();

    std::vector<Place> places;
    for (const VString &name : names) {
        const vsizetype dot = name.lastIndexOf(u'.');
        const VStringView word = VStringView(name).mid(dot + 1);
        std::vector<vsizetype> offsets;
        wordPlaces(code, word, offsets);
        for (vsizetype at : offsets)
            places.emplace_back(at, word.size());
    }
    std::sort(places.begin(), places.end());

    places.erase(std::unique(places.begin(), places.end()), places.end());

    VList<DomItem> items;
    coveringItems(root, zelFile, places, items, nodes);
    return items;
}

} // namespace VZelLSUtils
