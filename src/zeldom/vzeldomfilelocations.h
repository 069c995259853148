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
// Nodes are owning items that count their own references: the tree holds its
// children, children know their parent without keeping it alive. A file shows its tree under the
// field "fileLocationsTree"; treeOf finds the node of any item of that file:
//
//   if (FileLocations::Tree t = FileLocations::treeOf(item))
//       loc = FileLocations::region(t, MainRegion);

#include "zeldom/vzeldomblockpool.h"
#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomsmallarray.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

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

// The token regions of one element and their locations, ordered by region.
// An element has only a handful, most only its main region, whose location
// is nearly always the element's full region: the map of an Info then
// stores no entry for it and shows the Info's full region under MainRegion
// (widening the full region keeps it so; storing a location under
// MainRegion stores it as an entry of its own). Other entries sit in one
// block of the map's own: their count, the locations and after them their
// regions, a byte each. The block is kept at the exact size: a few nodes of
// each element hold several regions, hundreds of thousands in a large
// document. The map itself is one pointer, whose lowest bit tells whether it
// shows the full region. Reading works like a VMap (find, value, iteration with key()
// and value(); *it is the location). A map copied or moved out of its Info
// stores the main region it showed as an entry.
class RegionMap
{
public:
    using key_type = FileLocationRegion;
    using mapped_type = SourceLocation;

    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = SourceLocation;
        using difference_type = std::ptrdiff_t;
        using pointer = const SourceLocation *;
        using reference = const SourceLocation &;

        const_iterator() = default;

        FileLocationRegion key() const
        {
            return onMain() ? MainRegion : FileLocationRegion(m_regions[stored()]);
        }
        const SourceLocation &value() const { return onMain() ? *m_main : m_locations[stored()]; }
        const SourceLocation &operator*() const { return value(); }
        const SourceLocation *operator->() const { return &value(); }
        const_iterator &operator++()
        {
            ++m_pos;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator &operator--()
        {
            --m_pos;
            return *this;
        }
        friend bool operator==(const_iterator a, const_iterator b)
        {
            return a.m_locations == b.m_locations && a.m_main == b.m_main && a.m_pos == b.m_pos;
        }

    private:
        friend class RegionMap;
        const_iterator(const SourceLocation *locations, const vuint8 *regions,
                       const SourceLocation *main, int mainAt, int pos)
            : m_locations(locations), m_regions(regions), m_main(main), m_mainAt(mainAt), m_pos(pos)
        {}
        bool onMain() const { return m_main && m_pos == m_mainAt; }
        // The stored entry at this position (not the main region shown).
        int stored() const { return m_main && m_pos > m_mainAt ? m_pos - 1 : m_pos; }

        const SourceLocation *m_locations = nullptr;
        const vuint8 *m_regions = nullptr;
        const SourceLocation *m_main = nullptr; // the full region shown, or null
        int m_mainAt = 0;                       // its position, when shown
        int m_pos = 0;
    };
    using iterator = const_iterator;

    RegionMap() noexcept {}
    RegionMap(const RegionMap &o);
    RegionMap(RegionMap &&o) noexcept;
    RegionMap &operator=(const RegionMap &o);
    RegionMap &operator=(RegionMap &&o) noexcept;
    ~RegionMap() { release(); }

    vsizetype size() const { return vsizetype(stored()) + (mainIsFull() ? 1 : 0); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return size() == 0; }

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    const_iterator find(FileLocationRegion region) const;
    const_iterator constFind(FileLocationRegion region) const { return find(region); }
    bool contains(FileLocationRegion region) const { return find(region) != end(); }
    // The location stored under the region, else defaultValue.
    SourceLocation value(FileLocationRegion region,
                         SourceLocation defaultValue = SourceLocation()) const;

    // Stores the location under the region, replacing an older one.
    void insert(FileLocationRegion region, SourceLocation loc) { (*this)[region] = loc; }
    // The location stored under the region, stored as all zero first when
    // there is none.
    SourceLocation &operator[](FileLocationRegion region);
    SourceLocation operator[](FileLocationRegion region) const { return value(region); }

    friend bool operator==(const RegionMap &a, const RegionMap &b);

private:
    friend class Info;
    friend void addRegion(const Tree &fLoc, FileLocationRegion region, SourceLocation loc);

    // For the map of an Info made from o's Info: o's stored entries, and
    // whether it shows its Info's full region.
    struct WithInfo
    {};
    RegionMap(const RegionMap &o, WithInfo);
    RegionMap(RegionMap &&o, WithInfo) noexcept;

    // The block: a header holding the count of entries, the locations, then
    // their regions; null while no entry is stored.
    static constexpr std::size_t headerSize = alignof(SourceLocation);
    static_assert(headerSize >= sizeof(vuint8), "a block's count fits its header");
    char *block() const { return reinterpret_cast<char *>(m_bits & ~std::uintptr_t(1)); }
    bool mainIsFull() const { return (m_bits & 1) != 0; }
    void setMainIsFull(bool on) { m_bits = (m_bits & ~std::uintptr_t(1)) | (on ? 1 : 0); }
    // Replaces the block (keeping the main region's bit).
    void setBlock(char *b) { m_bits = reinterpret_cast<std::uintptr_t>(b) | (m_bits & 1); }
    // The count of entries stored.
    int stored() const { return block() ? int(vuint8(block()[0])) : 0; }
    SourceLocation *locations() const
    {
        return block() ? reinterpret_cast<SourceLocation *>(block() + headerSize) : nullptr;
    }
    const vuint8 *regions() const
    {
        return block() ? reinterpret_cast<const vuint8 *>(locations() + stored()) : nullptr;
    }
    // A block for n entries (n > 0), its count set; the entries are left
    // for the caller to write.
    static char *allocateBlock(int n);
    // The full region of the Info that holds this map.
    const SourceLocation &infoFullRegion() const;
    // MainRegion shows the Info's full region from now on; a location stored
    // under it is dropped.
    void showFullRegionAsMain();
    // The main region shown from the Info becomes an entry of its own.
    void storeShownMain();
    // The position of the first stored entry whose region is not before key.
    int lowerBound(vuint8 key) const;
    // Makes the block one entry larger or smaller: `pos` is where the new
    // entry goes (its location all zero), or the entry that goes.
    void grow(int pos, vuint8 key);
    void shrink(int pos);
    // Frees the block and forgets the main region shown.
    void release() noexcept;
    // Takes o's entries; this map holds none before, o none after.
    void takeFrom(RegionMap &o) noexcept;

    // The block's address; its lowest bit set: MainRegion shows the Info's
    // full region.
    std::uintptr_t m_bits = 0;
};

// The locations of one element: its full region and its token regions.
// When the regions show the full region as the main region (set by the
// widening of addRegion), a direct write of fullRegion moves that main
// region with it.
class Info
{
public:
    static constexpr DomType kindValue = DomType::FileLocationsInfo;

    Info() = default;
    Info(const Info &o) : fullRegion(o.fullRegion), regions(o.regions, RegionMap::WithInfo()) {}
    Info(Info &&o) noexcept
        : fullRegion(o.fullRegion), regions(std::move(o.regions), RegionMap::WithInfo())
    {}
    Info &operator=(const Info &o);
    Info &operator=(Info &&o) noexcept;

    // "fullRegion" (the CBOR form of the full region) and "regions" (a map
    // from region names to the CBOR forms of their locations), below `self`,
    // the item that shows this record.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    SourceLocation fullRegion;
    RegionMap regions;
};

// The children of a node ordered by their paths (Path::cmp), read like a
// VMap from Path to node: a child's key is the path it was stored under,
// which is also its own path(). Lookups by a one-component path compare
// components only. Most nodes have one or two children: those sit in the map
// itself, and up to `chunkedFrom` of them in one sorted array. Past that
// (one object with thousands of members) the children are kept in sorted
// chunks of at most `maxChunk`, so that a child added among many moves only
// the rest of its chunk: building stays linear in the number of children.
//
// The map holds each child by its address and one reference counted in the
// child. Iterators give the child as a Tree of its own (value(), *it) or as
// the node itself (node(), it->): walks that hold the tree read the nodes
// (nodes() gives the children as such) and make no Tree per child.
class ChildMap
{
    // The sorted chunks of a map past chunkedFrom children.
    struct Chunks;

public:
    using key_type = Path;
    using mapped_type = Tree;

    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Tree;
        using difference_type = std::ptrdiff_t;
        using pointer = Node *;
        using reference = Tree;

        const_iterator() = default;

        inline const Path &key() const;
        // The child, which the map keeps alive.
        Node *node() const { return *m_entry; }
        // A Tree on the child.
        Tree value() const;
        Tree operator*() const { return value(); }
        Node *operator->() const { return *m_entry; }
        const_iterator &operator++()
        {
            ++m_entry;
            if (m_chunks)
                enterNextChunk();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator &operator--()
        {
            if (m_chunks)
                leaveChunkBackwards();
            else
                --m_entry;
            return *this;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b)
        {
            return a.m_entry == b.m_entry && a.m_chunk == b.m_chunk;
        }

    private:
        friend class ChildMap;
        const_iterator(Node *const *entry, const Chunks *chunks, vsizetype chunk)
            : m_entry(entry), m_chunks(chunks), m_chunk(chunk)
        {}
        // At the end of a chunk that is not the last: the next one's start.
        void enterNextChunk();
        // One back, into the chunk before when at the start of a chunk.
        void leaveChunkBackwards();

        Node *const *m_entry = nullptr;
        const Chunks *m_chunks = nullptr; // null: the children are one array
        vsizetype m_chunk = 0;
    };
    using iterator = const_iterator;

    // The children as nodes, in key order: `for (Node *child : map.nodes())`.
    class NodeRange
    {
    public:
        class iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Node *;
            using difference_type = std::ptrdiff_t;
            using pointer = Node *const *;
            using reference = Node *;

            iterator() = default;
            explicit iterator(const_iterator it) : m_it(it) {}
            Node *operator*() const { return m_it.node(); }
            iterator &operator++()
            {
                ++m_it;
                return *this;
            }
            friend bool operator==(const iterator &a, const iterator &b)
            {
                return a.m_it == b.m_it;
            }

        private:
            const_iterator m_it;
        };
        iterator begin() const { return m_begin; }
        iterator end() const { return m_end; }

    private:
        friend class ChildMap;
        NodeRange(const_iterator b, const_iterator e) : m_begin(b), m_end(e) {}
        iterator m_begin;
        iterator m_end;
    };

    ChildMap() noexcept {}
    ChildMap(const ChildMap &o);
    ChildMap(ChildMap &&o) noexcept;
    ChildMap &operator=(const ChildMap &o);
    ChildMap &operator=(ChildMap &&o) noexcept;
    ~ChildMap();

    vsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return size() == 0; }

    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    NodeRange nodes() const { return NodeRange(begin(), end()); }

    const_iterator find(const Path &key) const;
    const_iterator constFind(const Path &key) const { return find(key); }
    // The child stored under the one-component path of `c`, or end(). A walk
    // that reads the children in key order passes where it expects the
    // child (one past the child it found before, an iterator of this map);
    // that child is compared first and the children are searched only when
    // it is not the one.
    const_iterator find(const PathEls::PathComponent &c, const_iterator expected) const;
    const_iterator find(const PathEls::PathComponent &c) const;
    bool contains(const Path &key) const { return find(key) != end(); }
    // The child stored under the key, or null.
    Tree value(const Path &key) const;

    // From this many children on they are kept in chunks, each of at most
    // maxChunk children (a full chunk is split in two halves).
    static constexpr vsizetype chunkedFrom = 64;
    static constexpr vsizetype maxChunk = 256;

private:
    friend class Node;
    friend Tree find(const Tree &self, const Path &p);

    // Where a key stands or would be stored: its chunk (0 while the children
    // are one array), the position in it, and whether the child there has
    // that key.
    struct Slot
    {
        vsizetype chunk = 0;
        vsizetype index = 0;
        bool found = false;
    };
    // The slot of a one-component key given by its component `c`.
    Slot lowerBound(const PathEls::PathComponent &c) const;
    Slot lowerBound(const Path &key) const;
    // The place of the child at a slot that holds one.
    Node *const *entryAt(Slot s) const;
    Node *at(Slot s) const { return *entryAt(s); }
    // Stores `child` (whose reference the map takes over) at the slot (which
    // lowerBound gave for its key, and which holds no child of that key).
    Node *insert(Slot s, Node *child);
    // Stores `child` at position pos of the array (below chunkedFrom).
    Node *insertInArray(std::size_t pos, Node *child);

    // The first child of the array, which is the map's own room (at most
    // one child) or a block; valid while the children are one array.
    Node *const *arrayBegin() const { return m_capacity == 0 ? &m_room.one : m_room.block; }
    Node **arrayBegin() { return m_capacity == 0 ? &m_room.one : m_room.block; }
    // The chunks, or null while the children are one array.
    Chunks *chunks() const { return m_capacity == chunkedMark ? m_room.chunks : nullptr; }
    // Frees what the map holds (dropping the children's references); it is
    // left empty.
    void release() noexcept;
    // Takes o's children; this map holds none before, o none after.
    void takeFrom(ChildMap &o) noexcept;

    // Most nodes have no child or one (a chain of fields, keys and indexes
    // down to an element): one child sits in the map itself, more in a block
    // of their own, and past chunkedFrom the same room points at the chunks.
    union Room {
        Node *one;
        Node **block;
        Chunks *chunks; // owned
    };
    static constexpr vuint32 chunkedMark = ~vuint32(0);
    Room m_room{nullptr};
    vuint32 m_size = 0;     // the children of the array; 0 once chunked
    vuint32 m_capacity = 0; // 0: in the room; chunkedMark: chunks; else the block's room
};

// One node of the tree, an owning item of its own. A handle on a node stores
// the canonical path at which the node was reached, and that is the node's
// canonical path.
//
// A node counts its references itself: one from its parent's children (or,
// for a root or a copy, which no parent holds, from the Tree it was made
// for) and one from each Tree handed out on it (each a shared pointer with a
// count block of its own that drops the reference). A child knows its parent
// by address and holds no reference on it: parent() answers only while the
// parent lives. Nodes are cut from the tree's BlockPool, and each node holds
// a reference on its pool, so the memory of a node that died stays readable
// as long as any node of the tree lives.
class Node : public OwningItem
{
public:
    using Ptr = std::shared_ptr<Node>;
    static constexpr DomType kindValue = DomType::FileLocationsNode;

    // A new node with that parent (not kept alive by it) and path, no
    // children and an empty Info.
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

    const Path &path() const { return m_path; }
    // The first component of path() (null for the empty path), read from the
    // path's storage: one step for the one-component path of a node that a
    // walk made.
    const PathEls::PathComponent *head() const { return m_path ? &m_path.component(0) : nullptr; }
    // The parent, or null for the root or when the parent no longer lives.
    Ptr parent() const;
    const ChildMap &subItems() const { return m_subItems; }
    const Info &info() const { return m_info; }
    Info &info() { return m_info; }

    // A Tree on this node, which the caller knows to be alive (it holds the
    // node or the tree above it).
    Ptr share() const;

    // A Tree on this node: for a root or a copy one over itself, else one
    // while it is among its parent's children; null when the parent no
    // longer lives.
    Ptr handle() const;

    // The child stored under `path`; a new one is made and stored when there
    // is none. The new child's parent is this node when handle() gives one
    // (none otherwise).
    Ptr insertOrReturnChildAt(const Path &path);

    // The references counted on this node (the parent's children and the
    // Trees handed out); 0 once it died. For tests.
    vuint32 referenceCountForTesting() const { return m_refs.load(std::memory_order_acquire); }

private:
    friend class ChildMap;
    friend struct NodeRelease;
    friend Tree ensure(const Tree &base, const Path &basePath);
    friend void addRegion(const Tree &fLoc, FileLocationRegion region, SourceLocation loc);

    // A node made in `pool`, holding one reference on it and counting one
    // reference of its own (the caller's). A root or a copy is held by no
    // parent's children (`ownHolder`).
    static Node *make(BlockPool *pool, Node *parent, Path p, bool ownHolder);
    // The pool this node was made in (found from its address); the nodes
    // made below it come from the same one. Every node keeps its pool alive.
    BlockPool *pool() const { return BlockPool::owning(this); }

    // The child of this node stored under the one-component path of `c`,
    // component `index` of `path`; made when missing, with path.mid(index, 1)
    // as its path.
    Node *childAt(const PathEls::PathComponent &c, const Path &path, int index);
    // The order of this node's path against the one-component path of `c`
    // (Path::cmp).
    int cmpKey(const PathEls::PathComponent &c) const;

    Node *parentNode() const { return reinterpret_cast<Node *>(m_parent & ~std::uintptr_t(1)); }
    // A root or a copy, which no parent's children hold.
    bool ownHolder() const { return (m_parent & 1) != 0; }

    void ref() const noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Raises the count unless the node died (the count never rises from 0).
    bool tryRef() const noexcept;
    // Drops a reference; the last one ends the node (die()).
    void deref() const noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            const_cast<Node *>(this)->die();
    }
    // A Tree that takes over a reference already counted.
    static Ptr adopt(const Node *n);
    // Gives up what the node holds: children, regions, path, the owner's rare
    // data, the reference on its parent's pool (a copy in a pool of its own),
    // and its pool's reference last.
    void die() noexcept;

    Node(Node *parent, Path &&p, const VDateTime &createdAt, bool ownHolder);
    // A copy of o in another pool: a root or copy of its own.
    explicit Node(const Node &o);
    Node &operator=(const Node &) = delete;
    // A node is never destroyed (see die()).
    ~Node() override;

    // First: it fills the owner's spare bytes.
    mutable std::atomic<vuint32> m_refs{1};
    Path m_path;
    // The parent's address; the lowest bit set for a root or a copy.
    std::uintptr_t m_parent;
    ChildMap m_subItems;
    Info m_info;
};

inline const Path &ChildMap::const_iterator::key() const
{
    return (*m_entry)->path();
}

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
