#pragma once

// What the highlighting walks share of one walk: the location nodes they
// found, the range test and the analysis memo. Only the visitor's own files
// read it.

#include "zells/features/highlightingvisitor.h"

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomfilelocations.h"

#include <unordered_map>
#include <vector>

namespace ZelHighlighting {

// The location node of an item found from the node of its owner: the climb
// from an owner to the file's location tree is the same for all the items
// it owns, and costs a resolution from the top per level.
struct HighlightingVisitor::Lookups
{
    struct OwnerNode
    {
        VZelJS::Dom::DomItem owner; // keeps the key's address taken
        VZelJS::Dom::FileLocations::Tree node;
    };
    std::unordered_map<const void *, OwnerNode> ownerNodes;

    // The item being highlighted and its location node, or how to find
    // that node when it is first asked for.
    const VZelJS::Dom::DomItem *current = nullptr;
    VZelJS::Dom::FileLocations::Tree currentNode;
    HighlightingVisitor::NodeFinder findCurrent = nullptr;
    const void *findCurrentFrom = nullptr;
    const VZelJS::Dom::FileLocations::Tree &nodeOfCurrent()
    {
        if (findCurrent) {
            currentNode = findCurrent(findCurrentFrom);
            findCurrent = nullptr;
        }
        return currentNode;
    }
    // The name the element walk is resolving, and the innermost and the
    // outermost object above it on the walk's line (null when none is):
    // what zelObject() and rootZelObject() find for it.
    const VZelJS::Dom::DomItem *nameItem = nullptr;
    const VZelJS::Dom::DomItem *nameObject = nullptr;
    const VZelJS::Dom::DomItem *nameRootObject = nullptr;

    // The location nodes of the items the walk is in, the outermost first,
    // and the node of the item visited last (pushed when the walk enters it).
    std::vector<VZelJS::Dom::FileLocations::Tree> enclosing;
    VZelJS::Dom::FileLocations::Tree lastVisited;

    // Whether a node or one below it has a main region that touches the
    // range, the test the visit applies to each item.
    std::unordered_map<const VZelJS::Dom::FileLocations::Node *, bool> reaches;
    bool reachesRange(const VZelJS::Dom::FileLocations::Tree &node, const HighlightsRange &range)
    {
        const auto known = reaches.find(node.get());
        if (known != reaches.end())
            return known->second;
        bool result = touches(node->info().regions.value(VZelJS::Dom::MainRegion), range);
        for (const VZelJS::Dom::FileLocations::Tree &child : node->subItems()) {
            if (result)
                break;
            result = child && reachesRange(child, range);
        }
        reaches.emplace(node.get(), result);
        return result;
    }
    static bool touches(const VZelJS::SourceLocation &main, const HighlightsRange &range)
    {
        return !(int(main.offset) > range.endOffset ||
                 int(main.offset + main.length) < range.startOffset);
    }

    // The node of an item the walk reached from its parent at `path`: the
    // parent's child along the path's last component, as the location tree
    // is laid out like the paths of the items.
    VZelJS::Dom::FileLocations::Tree nodeInWalk(const VZelJS::Dom::Path &path,
                                                const VZelJS::Dom::DomItem &item, bool canonical)
    {
        if (enclosing.empty() || !canonical)
            return ownerTreeOf(item);
        const VZelJS::Dom::FileLocations::Tree &parent = enclosing.back();
        return parent ? VZelJS::Dom::FileLocations::find(parent, path.last())
                      : VZelJS::Dom::FileLocations::Tree();
    }

    VZelJS::Dom::FileLocations::Tree treeOf(const VZelJS::Dom::DomItem &item)
    {
        if (&item == current)
            return nodeOfCurrent();
        return ownerTreeOf(item);
    }

    VZelJS::Dom::FileLocations::Tree ownerTreeOf(const VZelJS::Dom::DomItem &item)
    {
        if (item.field(u"fileLocationsTree"))
            return VZelJS::Dom::FileLocations::treeOf(item);
        const VZelJS::Dom::DomItem owner = item.owner();
        const void *key = owner.base();
        if (!owner || !key)
            return VZelJS::Dom::FileLocations::treeOf(item);
        auto it = ownerNodes.find(key);
        if (it == ownerNodes.end())
            it =
                ownerNodes.emplace(key, OwnerNode{owner, VZelJS::Dom::FileLocations::treeOf(owner)})
                    .first;
        return VZelJS::Dom::FileLocations::find(it->second.node, item.pathFromOwner());
    }

    // The file that holds an item owned by another item is the one that
    // holds its owner.
    VZelJS::Dom::DomItem containingFile(const VZelJS::Dom::DomItem &item)
    {
        if (walkFile)
            return walkFile;
        const VZelJS::Dom::DomItem owner = item.owner();
        const void *key = owner.base();
        if (!owner || !key || key == item.base() ||
            item.internalKind() == VZelJS::Dom::DomType::ZelFile)
            return item.containingFile();
        auto it = ownerFiles.find(key);
        if (it == ownerFiles.end())
            it = ownerFiles.emplace(key, std::pair{owner, owner.containingFile()}).first;
        return it->second.second;
    }

    std::unordered_map<const void *, std::pair<VZelJS::Dom::DomItem, VZelJS::Dom::DomItem>>
        ownerFiles;
    // The file a walk over one file's elements goes through: it holds every
    // item the walk reaches.
    VZelJS::Dom::DomItem walkFile;
    // The analysis of the walk's names reuses what it found of their owners.
    VZelLSUtils::ResolveMemo resolveMemo;
};

} // namespace ZelHighlighting
