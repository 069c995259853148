#pragma once

// The tree of source locations of one file (or of one script expression
// parsed on its own). It mirrors element paths: the node of the element at
// path p is reached by following p's components from the root, one component
// per level. Each node keeps the element's full region and the locations of
// its token regions (FileLocationRegion).
//
// Storing a region widens the full region of the node and of its ancestors,
// climbing only as far as the full region changes, and keeps the MainRegion
// entry of every changed node equal to its full region.
//
// Nodes are owning items held by shared pointers: the tree owns its children,
// children hold their parent weakly. A file shows its tree under the field
// "fileLocationsTree"; treeOf finds the node of any item of that file:
//
//   if (FileLocations::Tree t = FileLocations::treeOf(item))
//       loc = FileLocations::region(t, MainRegion);

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <functional>
#include <memory>

namespace VZelJS {
namespace AST {
class Node;
}

namespace Dom {

// The CBOR map "offset", "length", "startLine", "startColumn", in that order.
VCborValue sourceLocationToVCborValue(SourceLocation loc);

// The location that covers both: it starts at the location with the smaller
// offset (a on a tie), or at the valid one when the chosen one is invalid and
// the other valid, and reaches to the larger end.
SourceLocation combineLocations(SourceLocation s1, SourceLocation s2);
// The first and last source locations of a syntax node, combined.
SourceLocation combineLocations(const AST::Node *n);

namespace FileLocations {

class Node;
using Tree = std::shared_ptr<Node>;

// The locations of one element: its full region and its token regions.
class Info
{
public:
    static constexpr DomType kindValue = DomType::FileLocationsInfo;

    // "fullRegion" (the CBOR form of the full region) and "regions" (a map
    // from region names to the CBOR forms of their locations), below `self`,
    // the item that shows this record.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    SourceLocation fullRegion;
    VMap<FileLocationRegion, SourceLocation> regions;
};

// One node of the tree, an owning item of its own. A handle on a node stores
// the canonical path at which the node was reached, and that is the node's
// canonical path.
class Node : public OwningItem, public std::enable_shared_from_this<Node>
{
public:
    using Ptr = std::shared_ptr<Node>;
    static constexpr DomType kindValue = DomType::FileLocationsNode;

    // A new node with that parent (held weakly) and path, no children and an
    // empty Info.
    static Ptr instantiate(const Tree &parent = nullptr, const Path &p = Path());

    DomType kind() const override { return kindValue; }
    // The path stored in `self`.
    Path canonicalPath(const DomItem &self) const override;
    // "parent" (when it still lives), "path", "subItems" (children by the
    // text of their paths) and "infoItem" (the Info), in this order.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // A node with the same path, parent, Info and children: the child nodes
    // are shared with this one, not copied.
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    Path path() const { return m_path; }
    // The parent, or null for the root or when the parent no longer lives.
    Ptr parent() const { return m_parent.lock(); }
    const VMap<Path, Ptr> &subItems() const { return m_subItems; }
    const Info &info() const { return m_info; }
    Info &info() { return m_info; }

    // The child stored under `path`; a new one is made and stored when there
    // is none (or the stored pointer is null).
    Ptr insertOrReturnChildAt(const Path &path);

private:
    // Lets instantiate build nodes with std::make_shared (object and count in
    // one allocation) while nobody else calls the constructor.
    struct Key
    {
        explicit Key() = default;
    };

public:
    Node(Key, const Tree &parent, const Path &p) : OwningItem(0), m_path(p), m_parent(parent) {}
    Node(Key, const Node &o);
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

private:
    Path m_path;
    std::weak_ptr<Node> m_parent;
    VMap<Path, Ptr> m_subItems;
    Info m_info;
};

// The root of a new tree.
Tree createTree(const Path &basePath);
// The node at basePath below base, made where missing; base for the empty path.
Tree ensure(const Tree &base, const Path &basePath);
// The node at p below self, or null; makes nothing.
Tree find(const Tree &self, const Path &p);
// The node of the item in the tree of the file or script expression that
// holds it; null when there is none.
Tree treeOf(const DomItem &item);
// The stored location of the region when present and valid; for MainRegion
// the full region otherwise; else the all-zero location (also for a null
// tree).
SourceLocation region(const Tree &fLoc, FileLocationRegion region);
// Stores the location under the region (also an invalid one) and widens full
// regions upwards; a null tree is left alone.
void addRegion(const Tree &fLoc, FileLocationRegion region, SourceLocation loc);
// Depth first, the node before its children, children in path order; the
// visitor gets the node's full path (basePath followed by the node's path).
// false from the visitor stops the visit and is returned.
bool visitTree(const Tree &base, const std::function<bool(const Path &, const Tree &)> &visitor,
               const Path &basePath = Path());
// The text forms of the paths of base and its ancestors, root first, joined
// without separators.
VString canonicalPathForTesting(const Tree &base);

} // namespace FileLocations
} // namespace Dom
} // namespace VZelJS
