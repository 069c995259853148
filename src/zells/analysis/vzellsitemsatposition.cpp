// The DOM items under a position: a descent through the document's
// file-location tree into the children whose regions hold the offset, with a
// work list instead of recursion, so its cost follows the depth at the
// position and not the size of the document.

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

namespace {

bool containsInclusive(const VZelJS::SourceLocation &region, vint64 target)
{
    return vint64(region.offset) <= target && target <= vint64(region.offset) + region.length;
}

bool containsExclusive(const VZelJS::SourceLocation &region, vint64 target)
{
    return vint64(region.offset) <= target && target < vint64(region.offset) + region.length;
}

// Children of a binary expression and of a template literal's parts end
// where the next token starts: a position right after the left operand is
// the operator's, not the operand's.
bool childrenMatchEndExclusive(const DomItem &item, DomType parentKind)
{
    return item.internalKind() == DomType::ScriptBinaryExpression ||
           parentKind == DomType::ScriptTemplateLiteral;
}

// An entry of the descent with the kind of the item it was reached from
// (the item's direct parent), known without walking the path again.
struct Candidate
{
    ItemLocation location;
    DomType parentKind;
};

bool sameLocation(const VZelJS::SourceLocation &a, const VZelJS::SourceLocation &b)
{
    return a.offset == b.offset && a.length == b.length && a.startLine == b.startLine &&
           a.startColumn == b.startColumn;
}

VZelJS::SourceLocation colonOf(const FileLocations::Tree &node)
{
    return node->info().regions.value(ColonTokenRegion);
}

// A property definition with an initial value shares its colon with its
// binding: before that colon the definition is meant.
vsizetype preferPropertyDefinition(const VList<ItemLocation> &found, vsizetype chosen,
                                   vint64 target)
{
    vsizetype candidate = 0;
    for (vsizetype i = 1; i < found.size(); ++i) {
        const bool isDef = found.at(i).domItem.internalKind() == DomType::PropertyDefinition;
        const bool candidateIsDef =
            found.at(candidate).domItem.internalKind() == DomType::PropertyDefinition;
        if (isDef && !candidateIsDef &&
            found.at(i).fileLocation->info().fullRegion.length <
                found.at(candidate).fileLocation->info().fullRegion.length)
            candidate = i;
    }
    if (found.at(candidate).domItem.internalKind() != DomType::PropertyDefinition)
        return chosen;
    const VZelJS::SourceLocation colon = colonOf(found.at(candidate).fileLocation);
    if (colon.isValid() && sameLocation(colon, colonOf(found.at(chosen).fileLocation)) &&
        target < vint64(colon.offset))
        return candidate;
    return chosen;
}

} // namespace

VList<ItemLocation> itemsFromTextLocation(const DomItem &file, int line, int character)
{
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    if (!zelFile)
        return {};
    zelFile->ensurePopulated();
    const FileLocations::Tree root = zelFile->fileLocationsTree();
    const VString code = zelFile->code();
    if (!root || line < 0 || character < 0)
        return {};
    // A line past the text's last line is outside the document, not at its end.
    if (textRowAndColumnFrom(code, code.size()).row < line)
        return {};
    const vint64 target = textOffsetFrom(code, line, character);
    if (!containsInclusive(root->info().fullRegion, target))
        return {};

    VList<Candidate> work{Candidate{ItemLocation{file, root}, file.directParent().internalKind()}};
    VList<ItemLocation> found;
    while (!work.isEmpty()) {
        const Candidate candidate = work.takeLast();
        const ItemLocation &entry = candidate.location;
        const bool exclusive = childrenMatchEndExclusive(entry.domItem, candidate.parentKind);
        bool matched = false;
        for (const FileLocations::Tree &child : entry.fileLocation->subItems()) {
            const VZelJS::SourceLocation region = child->info().fullRegion;
            if (!(exclusive ? containsExclusive(region, target)
                            : containsInclusive(region, target)))
                continue;
            const DomItem childItem = entry.domItem.path(child->path(), defaultErrorHandler);
            if (!childItem) {
                vCDebug(utilsLog) << "A DomItem child is missing or the FileLocationsTree "
                                     "structure does not follow the DomItem Structure.";
                continue;
            }
            if (childItem.internalKind() == DomType::ScriptExpression && region.length == 0)
                continue;
            // The tree mirrors the element paths, so the entry's item is the
            // child's direct parent.
            work.append(Candidate{ItemLocation{childItem, child}, entry.domItem.internalKind()});
            matched = true;
        }
        if (!matched)
            found.append(entry);
    }
    if (found.size() < 2)
        return found;

    vsizetype chosen = 0;
    for (vsizetype i = 1; i < found.size(); ++i) {
        if (found.at(i).fileLocation->info().fullRegion.length <
            found.at(chosen).fileLocation->info().fullRegion.length)
            chosen = i;
    }
    if (found.at(chosen).domItem.internalKind() == DomType::Binding)
        chosen = preferPropertyDefinition(found, chosen, target);

    const VZelJS::SourceLocation chosenRegion = found.at(chosen).fileLocation->info().fullRegion;
    const vint64 chosenStart = chosenRegion.offset;
    const vint64 chosenEnd = chosenStart + chosenRegion.length;
    VList<ItemLocation> result{found.at(chosen)};
    for (vsizetype i = 0; i < found.size(); ++i) {
        if (i == chosen)
            continue;
        const VZelJS::SourceLocation region = found.at(i).fileLocation->info().fullRegion;
        const vint64 start = region.offset;
        if (start + region.length == chosenStart || start == chosenEnd)
            result.append(found.at(i));
    }
    return result;
}

DomItem sourceLocationToDomItem(const DomItem &file, const VZelJS::SourceLocation &location)
{
    const auto toInt = [](vuint32 v) { return int(std::min<vint64>(vint64(v) - 1, INT32_MAX)); };
    const VList<ItemLocation> items =
        itemsFromTextLocation(file, toInt(location.startLine), toInt(location.startColumn));
    switch (items.size()) {
    case 0:
        return DomItem();
    case 1:
        return items.first().domItem;
    case 2:
        return items.at(0).fileLocation->info().fullRegion.startColumn >
                       items.at(1).fileLocation->info().fullRegion.startColumn
                   ? items.at(0).domItem
                   : items.at(1).domItem;
    default:
        vDebug() << "Found multiple candidates for type of scriptidentifierexpression";
        return DomItem();
    }
}

} // namespace VZelLSUtils
