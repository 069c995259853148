#pragma once

// Path: an immutable sequence of path components that names a DOM element,
// absolutely (from a root such as "$env"), from a context ("@lookup") or
// relatively (fields, indexes and keys below an item).
//
// The components live in a persistent chain of shared nodes (PathData); a path
// is a window on such a chain: endOffset components of the chain come after
// it and length components belong to it. Copies and slices share the chain
// and never allocate; an append makes one node with one component, or (with
// withComponent on a node nobody else holds) extends the node in place.
//
// Characters that component views refer to: builders that take a VStringView
// store no characters (the caller's text must outlive every path holding the
// component; field names are normally program-lifetime constants); builders
// that take a VString keep that string in the new node and view it.
//
// A path holds at most 65535 components. An operation whose result would be
// longer reports an error (group "PathParsing") to the default error handler
// and gives the empty path.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldompathcomponent.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace VZelJS {
namespace Dom {

size_t vHash(const Path &path, size_t seed = 0) noexcept;

namespace PathEls {

// The components of one node. Most nodes come from a one-component append:
// a single component is held in place, more go to a vector of their own,
// whose pointer the list keeps in the room of the single one (so that the many
// one-component nodes do not carry its size). The list takes 20 of its 24
// bytes: a node keeps its count of references in the rest. One byte of the 20
// is not the list's: the node that holds the list marks in it whether it
// keeps strings (see PathData); the list never reads, copies or moves it. A
// list holds at most 65535 components, the most a path has.
class ComponentList
{
public:
    ComponentList() noexcept {}
    explicit ComponentList(PathComponent &&c) noexcept : m_one(std::move(c)), m_count(1) {}
    ComponentList(const VList<PathComponent> &list)
    {
        reserve(list.size());
        for (const PathComponent &c : list)
            append(c);
    }
    ComponentList(ComponentList &&o) noexcept { takeFrom(o); }
    ComponentList &operator=(ComponentList &&o) noexcept
    {
        if (this != &o) {
            clear();
            takeFrom(o);
        }
        return *this;
    }
    ComponentList(const ComponentList &) = delete;
    ComponentList &operator=(const ComponentList &) = delete;
    ~ComponentList() { clear(); }

    vsizetype size() const noexcept { return vsizetype(m_count); }
    const PathComponent *constData() const noexcept
    {
        return inVector() ? m_one.m_u.list->data() : &m_one;
    }
    const PathComponent &at(vsizetype i) const { return constData()[i]; }
    const PathComponent *begin() const noexcept { return constData(); }
    const PathComponent *end() const noexcept { return constData() + size(); }

    void reserve(vsizetype n)
    {
        if (n > 1)
            more().reserve(size_t(n));
    }
    void append(PathComponent c)
    {
        if (m_count == 0 && !inVector())
            m_one = std::move(c);
        else
            more().push_back(std::move(c));
        ++m_count;
    }
    // The components from pos on, at most len of them.
    ComponentList mid(vsizetype pos, vsizetype len) const
    {
        ComponentList res;
        const vsizetype last = std::min(size(), pos + len);
        res.reserve(last - pos);
        for (vsizetype i = pos; i < last; ++i)
            res.append(at(i));
        return res;
    }

private:
    friend class PathData;

    bool inVector() const noexcept { return m_one.m_kind == PathComponent::listState; }
    // The vector, made on first use with the component held in place.
    std::vector<PathComponent> &more()
    {
        if (!inVector()) {
            auto *all = new std::vector<PathComponent>;
            if (m_count == 1)
                all->push_back(std::move(m_one));
            m_one.destroy();
            m_one.m_u.list = all;
            m_one.m_kind = PathComponent::listState;
        }
        return *m_one.m_u.list;
    }
    // Leaves the list empty: no vector and an empty component in place.
    void clear() noexcept
    {
        if (inVector()) {
            delete m_one.m_u.list;
            m_one.m_kind = vuint8(Kind::Empty);
        } else if (m_count == 1) {
            m_one.destroy();
            m_one.m_kind = vuint8(Kind::Empty);
        }
        m_count = 0;
    }
    // Takes o's components; this list holds none before, o none after.
    void takeFrom(ComponentList &o) noexcept
    {
        if (o.inVector()) {
            m_one.m_u.list = o.m_one.m_u.list;
            m_one.m_kind = PathComponent::listState;
            o.m_one.m_kind = vuint8(Kind::Empty);
        } else if (o.m_count == 1) {
            m_one = std::move(o.m_one);
            o.m_one.destroy();
            o.m_one.m_kind = vuint8(Kind::Empty);
        }
        m_count = o.m_count;
        o.m_count = 0;
    }

    [[no_unique_address]] PathComponent m_one;
    // The byte of the node that holds the list, in the room after the
    // component's kind.
    vuint8 m_holderByte = 0;
    vuint16 m_count = 0;
};

class PathData;

// A counted reference to a node of a chain. The count lives in the node:
// paths are made by the hundred thousand, and a separate count block would
// make each node larger. Copies share the node; the last reference frees it,
// and frees the nodes before it that nobody else holds without recursion.
// Taking and dropping references is thread safe.
class PathDataRef
{
public:
    PathDataRef() noexcept = default;
    PathDataRef(std::nullptr_t) noexcept {}
    // A reference to d (a node from PathData::make, or null).
    explicit PathDataRef(PathData *d) noexcept;
    PathDataRef(const PathDataRef &o) noexcept;
    PathDataRef(PathDataRef &&o) noexcept : m_node(o.m_node) { o.m_node = nullptr; }
    PathDataRef &operator=(const PathDataRef &o) noexcept
    {
        PathDataRef(o).swap(*this);
        return *this;
    }
    PathDataRef &operator=(PathDataRef &&o) noexcept
    {
        PathDataRef(std::move(o)).swap(*this);
        return *this;
    }
    ~PathDataRef()
    {
        if (m_node)
            release(m_node);
    }

    PathData *get() const noexcept { return m_node; }
    PathData &operator*() const noexcept { return *m_node; }
    PathData *operator->() const noexcept { return m_node; }
    explicit operator bool() const noexcept { return m_node != nullptr; }
    // The number of references to the node (0 for null).
    long use_count() const noexcept;
    void swap(PathDataRef &o) noexcept { std::swap(m_node, o.m_node); }
    friend bool operator==(const PathDataRef &a, const PathDataRef &b) noexcept
    {
        return a.m_node == b.m_node;
    }

private:
    // Drops one reference to d; the last frees d and goes on with its parent.
    static void release(PathData *d) noexcept;

    PathData *m_node = nullptr;
};

// One node of a chain: its components, the node whose components come before
// them (null for the first node), and, for the few nodes whose components view
// strings of their own, those strings. A node is 32 bytes; a node that keeps
// strings has the list of them right after it, in a slot of its own size
// (PathNodePool), and a mark in its component list's spare byte. Nodes are made
// with make() and freed by the last PathDataRef that holds them.
class PathData
{
public:
    // A node of the given components after parent, keeping `strings` (none
    // when empty) for their views.
    static PathData *make(ComponentList components, const VStringList &strings,
                          const PathDataRef &parent = nullptr);
    // A node of one component, keeping `kept` (when given) for its view.
    static PathData *make(PathComponent &&component, const VString *kept,
                          const PathDataRef &parent);
    // An empty node after parent with room for strings.
    static PathData *makeKeeping(const PathDataRef &parent);
    // A node of the components of `node` and its parent, keeping its strings
    // and room for more. Its components are copies; views into the strings
    // of `node` stay valid, since the new node shares those strings.
    static PathData *makeKeepingCopy(const PathData &node);
    PathData(const PathData &) = delete;
    PathData &operator=(const PathData &) = delete;

    // The strings that the components view (empty for most nodes).
    const VStringList &keptStrings() const noexcept;
    // True when the node has room for strings (made with strings, by
    // makeKeeping or by makeKeepingCopy).
    bool keepsStrings() const noexcept { return components.m_holderByte != 0; }
    // The strings of a node that keepsStrings(), to add to.
    VStringList &keptStringsToAdd() noexcept;

    // The count of references sits in the room the components leave at
    // their end: a node is 32 bytes.
    [[no_unique_address]] ComponentList components;

private:
    friend class PathDataRef;
    PathData(ComponentList &&list, const PathDataRef &p) noexcept
        : components(std::move(list)), parent(p)
    {}
    PathData(PathComponent &&c, const PathDataRef &p) noexcept : components(std::move(c)), parent(p)
    {}
    // A new node in a slot of the right size; null never (without memory
    // the program ends).
    template<class C>
    static PathData *construct(C &&c, const VStringList *strings, const PathDataRef &parent);
    // Ends a node and gives back its slot.
    static void destroy(PathData *d) noexcept;

    mutable std::atomic<vuint32> m_refs{0};

public:
    PathDataRef parent;
};

inline PathDataRef::PathDataRef(PathData *d) noexcept : m_node(d)
{
    if (d)
        d->m_refs.fetch_add(1, std::memory_order_relaxed);
}

inline PathDataRef::PathDataRef(const PathDataRef &o) noexcept : m_node(o.m_node)
{
    if (m_node)
        m_node->m_refs.fetch_add(1, std::memory_order_relaxed);
}

inline long PathDataRef::use_count() const noexcept
{
    return m_node ? long(m_node->m_refs.load(std::memory_order_acquire)) : 0;
}

} // namespace PathEls

class Path
{
public:
    using Kind = PathEls::Kind;
    using Component = PathEls::PathComponent;

    // The most components a path can hold.
    static constexpr int maxLength = 65535;

    Path() = default;
    Path(vuint16 endOffset, vuint16 length, const PathEls::PathDataRef &data)
        : m_endOffset(endOffset), m_length(length), m_data(data)
    {}

    // One-component paths.
    static Path fromRoot(PathRoot r);
    static Path fromRoot(VStringView s);
    static Path fromRoot(const VString &s);
    static Path fromCurrent(PathCurrent c);
    static Path fromCurrent(VStringView s);
    static Path fromCurrent(const VString &s);
    static Path fromField(VStringView s);
    static Path fromField(const VString &s);
    static Path fromKey(VStringView s);
    static Path fromKey(const VString &s);
    static Path fromIndex(vint64 i);

    // The text form parsed back; problems go to the handler (the default one
    // when it is empty) and give the empty path. With the view overload the
    // result's names view `s`; the string overload keeps `s` in the node.
    static Path fromString(VStringView s, const ErrorHandler &errorHandler = nullptr);
    static Path fromString(const VString &s, const ErrorHandler &errorHandler = nullptr);

    // The error groups of path diagnostics: "PathParsing".
    static ErrorGroups myErrors();

    // One-component appends; the path itself is unchanged.
    Path withEmpty() const;
    Path withField(VStringView name) const;
    Path withField(const VString &name) const;
    Path withKey(const VString &key) const;
    Path withKey(VStringView key) const;
    Path withIndex(vint64 i) const;
    Path withAny() const;
    Path withFilter(const std::function<bool(const DomItem &)> &filter,
                    VStringView description) const;
    Path withFilter(const std::function<bool(const DomItem &)> &filter,
                    const VString &description) const;
    Path withCurrent(PathCurrent s) const;
    Path withCurrent(VStringView s) const;
    Path withCurrent(const VString &s) const;

    // Appends c, filling this path's node in place when nothing else holds it
    // (this path then keeps naming what it named before).
    Path withComponent(const PathEls::PathComponent &c);
    // This path's components followed by those of `toAdd`, reusing a chain
    // that already holds them unless noTailReuse.
    Path withPath(const Path &toAdd, bool noTailReuse = false) const;

    int length() const noexcept { return m_length; }
    explicit operator bool() const noexcept { return m_length != 0; }

    // Component i (negative i counts from the back); a shared empty component
    // when i is out of range.
    const PathEls::PathComponent &component(int i) const;
    Path operator[](int i) const { return mid(i, 1); }
    // Calls f with each component, first to last, and returns true; stops at
    // the first false from f and returns false. The components live as long
    // as this path's storage (a copy or slice of the path keeps them).
    bool visitComponents(FunctionRef<bool(const PathEls::PathComponent &)> f) const;
    Path head() const;
    Path last() const { return mid(m_length - 1, 1); }

    Path mid(int offset, int length) const;
    Path mid(int offset) const { return mid(offset, m_length - offset); }
    Path dropFront(int n = 1) const;
    Path dropTail(int n = 1) const;
    Path expandFront() const;
    Path expandBack() const;
    Path noEndOffset() const;

    // Iteration: a path is its own iterator; each step drops the first
    // component and yields the first component as a one-component path.
    Path begin() const { return *this; }
    Path end() const { return Path(); }
    Path &operator++()
    {
        if (m_length > 0)
            --m_length;
        return *this;
    }
    Path operator++(int)
    {
        Path before = *this;
        ++(*this);
        return before;
    }
    Path operator*() const { return head(); }

    Kind headKind() const { return component(0).kind(); }
    PathRoot headRoot() const;
    PathCurrent headCurrent() const;
    VString headName() const { return component(0).name(); }
    bool checkHeadName(VStringView name) const { return component(0).checkName(name); }
    vint64 headIndex(vint64 defaultValue = -1) const { return component(0).index(defaultValue); }
    std::function<bool(const DomItem &)> headFilter() const;

    // The path split before its last field, root or current component.
    Source split() const;

    static int cmp(const Path &p1, const Path &p2);

    void dump(const Sink &sink) const;
    VString toString() const;

    friend bool operator==(const Path &lhs, const Path &rhs)
    {
        return lhs.length() == rhs.length() && cmp(lhs, rhs) == 0;
    }
    friend bool operator!=(const Path &lhs, const Path &rhs) { return !(lhs == rhs); }
    friend bool operator<(const Path &lhs, const Path &rhs) { return cmp(lhs, rhs) < 0; }
    friend bool operator<=(const Path &lhs, const Path &rhs) { return cmp(lhs, rhs) <= 0; }
    friend bool operator>(const Path &lhs, const Path &rhs) { return cmp(lhs, rhs) > 0; }
    friend bool operator>=(const Path &lhs, const Path &rhs) { return cmp(lhs, rhs) >= 0; }

private:
    friend class PathEls::TestPaths;
    friend size_t vHash(const Path &path, size_t seed) noexcept;

    // A new one-component path after this one (the append rules).
    Path appendNode(PathEls::PathComponent &&c, const VString *keptString = nullptr) const;
    // Reports a result that would exceed maxLength; returns the empty path.
    static Path tooLong(long long requestedLength);

    vuint16 m_endOffset = 0;
    vuint16 m_length = 0;
    PathEls::PathDataRef m_data;
};

// The result of Path::split.
class Source
{
public:
    Path pathToSource;
    Path pathFromSource;
};

// vHash(path, seed), declared above: equal paths hash equally, so roots that
// compare equal ("$env", "$universe" and "$top") hash as the same root. Index
// values do not enter the hash, and a path of 128 components or more hashes by
// its length alone.

// The text form, written like any string on the stream (quoted unless the
// stream is set to write strings without quotes).
VDebug operator<<(VDebug debug, const Path &p);

} // namespace Dom
} // namespace VZelJS
