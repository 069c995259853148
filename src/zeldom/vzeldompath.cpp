/*
 * Implements paths as windows on shared chains of component nodes. A path holds the last node, the
 * number of components cut off at the chain's end and its own length, so taking a part of a path
 * only changes two numbers and shares the chain. Appending adds a node whose parent is the old
 * chain, after noEndOffset() has removed a cut tail that would otherwise show up in the middle.
 * Readers either count back from the end, as component() and vHash() do, or use WindowCursor to go
 * front to back. Nodes are reference counted, come from a pool, and may carry the strings their
 * components refer to.
 */
#include "zeldom/vzeldompath.h"

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldompathnodepool.h"

#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vtranslate.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace VZelJS {
namespace Dom {

using PathEls::PathComponent;
using PathEls::PathData;

namespace {

const PathComponent &emptyComponent()
{
    static const PathComponent empty;
    return empty;
}

// Walks the components of a window front to back. The nodes that hold them
// are found from the last one backwards and kept in a small inline array.
class WindowCursor
{
public:
    // First passes over the nodes that lie wholly in the cut tail, then collects nodes until they
    // cover the window. With nodes [a b c] and [d e], an offset of 1 and a length of 3, the last
    // node offers only d, so 2 are still needed; the first node offers 3 and m_index becomes 1.
    // The walk then gives b, c, d.
    WindowCursor(const PathData *last, vsizetype endOffset, vsizetype length)
    {
        vsizetype skip = endOffset;
        const PathData *d = last;
        while (d && skip >= d->components.size()) {
            skip -= d->components.size();
            d = d->parent.get();
        }
        vsizetype needed = length;
        bool first = true;
        while (d && needed > 0) {
            // Only the node where the window ends loses components to the remaining offset; the
            // nodes before it count in full.
            const vsizetype available = d->components.size() - (first ? skip : 0);
            push(d);
            if (available >= needed) {
                m_index = available - needed;
                break;
            }
            needed -= available;
            d = d->parent.get();
            first = false;
        }
        m_remaining = length;
        m_node = m_count - 1; // nodes were pushed last first
    }

    // The next component, or null after the last one.
    const PathComponent *next()
    {
        // m_remaining, not the size of the last node, ends the walk, so the components cut off at
        // the end are not returned. The cursor holds plain pointers, so the path must keep its
        // chain alive meanwhile.
        while (m_remaining > 0 && m_node >= 0) {
            const PathData *d = nodeAt(m_node);
            if (m_index < d->components.size()) {
                --m_remaining;
                return &d->components.at(m_index++);
            }
            // Nodes were stored last first, so going down in the array goes forward in the path.
            --m_node;
            m_index = 0;
        }
        return nullptr;
    }

private:
    // Chains of up to 16 nodes are walked without using the vector.
    static constexpr int inlineCount = 16;

    void push(const PathData *d)
    {
        if (m_count < inlineCount)
            m_inline[m_count] = d;
        else
            m_more.push_back(d);
        ++m_count;
    }
    const PathData *nodeAt(int i) const
    {
        return i < inlineCount ? m_inline[i] : m_more[size_t(i - inlineCount)];
    }

    const PathData *m_inline[inlineCount];
    std::vector<const PathData *> m_more;
    int m_count = 0;
    int m_node = -1;
    vsizetype m_index = 0;
    vsizetype m_remaining = 0;
};

// The node holding the last component of a window and the offset of that
// component from the node's end: a path cut with dropTail() and the path it
// was extended from share both.
std::pair<const PathData *, vsizetype> windowEnd(const PathData *d, vsizetype endOffset)
{
    // Comparing with >= moves on to the parent when the offset uses up a node exactly. A path
    // extended by one node and then cut by 1 thus ends at the same node, with offset 0, as the
    // path it was extended from.
    while (d && endOffset >= d->components.size()) {
        endOffset -= d->components.size();
        d = d->parent.get();
    }
    return {d, endOffset};
}

// Calls f with every component of the window, first to last.
template<class F> void forEachComponent(const PathData *last, int endOffset, int length, F &&f)
{
    WindowCursor cursor(last, endOffset, length);
    while (const PathComponent *c = cursor.next())
        f(*c);
}

PathEls::PathDataRef newNode(PathComponent &&c, const VString *kept,
                             const PathEls::PathDataRef &parent)
{
    return PathEls::PathDataRef(PathData::make(std::move(c), kept, parent));
}

Path oneComponentPath(PathComponent &&c, const VString *kept = nullptr)
{
    return Path(0, 1, newNode(std::move(c), kept, nullptr));
}

} // namespace

// ---- construction ----

Path Path::fromRoot(PathRoot r)
{
    return oneComponentPath(PathEls::Root(r));
}

Path Path::fromRoot(VStringView s)
{
    return oneComponentPath(PathEls::Root(s));
}

Path Path::fromRoot(const VString &s)
{
    // Passing the string along makes the new node keep it; the overload that takes a view hands
    // over no string to keep.
    return oneComponentPath(PathEls::Root(VStringView(s)), &s);
}

Path Path::fromCurrent(PathCurrent c)
{
    return oneComponentPath(PathEls::Current(c));
}

Path Path::fromCurrent(VStringView s)
{
    return oneComponentPath(PathEls::Current(s));
}

Path Path::fromCurrent(const VString &s)
{
    return oneComponentPath(PathEls::Current(VStringView(s)), &s);
}

Path Path::fromField(VStringView s)
{
    return oneComponentPath(PathEls::Field(s));
}

Path Path::fromField(const VString &s)
{
    return oneComponentPath(PathEls::Field(VStringView(s)), &s);
}

Path Path::fromKey(VStringView s)
{
    return oneComponentPath(PathEls::Key(s));
}

Path Path::fromKey(const VString &s)
{
    return oneComponentPath(PathEls::Key(s));
}

Path Path::fromIndex(vint64 i)
{
    return oneComponentPath(PathEls::Index(i));
}

ErrorGroups Path::myErrors()
{
    static const ErrorGroups groups{ErrorGroup("PathParsing")};
    return groups;
}

// Reports the error and gives the empty path, so a caller sees a failed append as an empty result
// and not as a shortened path.
Path Path::tooLong(long long requestedLength)
{
    myErrors()
        .error(
            vTranslate("ErrorGroup", "A path of %1 components exceeds the limit of %2 components.")
                .arg(requestedLength)
                .arg(maxLength))
        .handle();
    return Path();
}

// ---- appends ----

Path Path::appendNode(PathComponent &&c, const VString *keptString) const
{
    // A new node follows all the components of its parent. Appending x to a.b, cut from a.b.c,
    // would otherwise give a path ending in c.x.
    if (m_endOffset != 0)
        return noEndOffset().appendNode(std::move(c), keptString);
    if (m_length >= maxLength)
        return tooLong(static_cast<long long>(m_length) + 1);
    return Path(0, vuint16(m_length + 1), newNode(std::move(c), keptString, m_data));
}

Path Path::withEmpty() const
{
    return appendNode(PathEls::Empty());
}

Path Path::withField(VStringView name) const
{
    return appendNode(PathEls::Field(name));
}

Path Path::withField(const VString &name) const
{
    return appendNode(PathEls::Field(VStringView(name)), &name);
}

Path Path::withKey(const VString &key) const
{
    return appendNode(PathEls::Key(key));
}

Path Path::withKey(VStringView key) const
{
    return appendNode(PathEls::Key(key));
}

Path Path::withIndex(vint64 i) const
{
    return appendNode(PathEls::Index(i));
}

Path Path::withAny() const
{
    return appendNode(PathEls::Any());
}

Path Path::withFilter(const std::function<bool(const DomItem &)> &filter,
                      VStringView description) const
{
    return appendNode(PathEls::Filter(filter, description));
}

Path Path::withFilter(const std::function<bool(const DomItem &)> &filter,
                      const VString &description) const
{
    return appendNode(PathEls::Filter(filter, VStringView(description)), &description);
}

Path Path::withCurrent(PathCurrent s) const
{
    return appendNode(PathEls::Current(s));
}

Path Path::withCurrent(VStringView s) const
{
    return appendNode(PathEls::Current(s));
}

Path Path::withCurrent(const VString &s) const
{
    return appendNode(PathEls::Current(VStringView(s)), &s);
}

// Unlike the other appends this one may extend the last node in place, when this path is its only
// holder. Otherwise it starts a new node on top of the chain, which leaves other paths on that
// chain as they are.
Path Path::withComponent(const PathComponent &c)
{
    if (m_endOffset != 0) {
        Path base = noEndOffset();
        return base.withComponent(c);
    }
    if (m_length >= maxLength)
        return tooLong(static_cast<long long>(m_length) + 1);

    // Stores c in `node`, keeping the names of Other roots and contexts and the
    // description of a filter as strings of the node.
    auto store = [&c](PathData &node) {
        switch (c.kind()) {
        case Kind::Root: {
            const PathEls::Root &r = *c.asRoot();
            if (r.rootKind == PathRoot::Other) {
                // The name is stored first and the component is then built on the stored string,
                // so it refers to text owned by its own node and not by the node c came from.
                node.keptStringsToAdd().append(r.rootName().toString());
                node.components.append(PathEls::Root(VStringView(node.keptStrings().constLast())));
                return;
            }
            break;
        }
        case Kind::Current: {
            const PathEls::Current &cur = *c.asCurrent();
            if (cur.currentKind == PathCurrent::Other) {
                node.keptStringsToAdd().append(cur.currentName().toString());
                node.components.append(
                    PathEls::Current(VStringView(node.keptStrings().constLast())));
                return;
            }
            break;
        }
        case Kind::Filter: {
            const PathEls::Filter &f = *c.asFilter();
            if (!f.description.isEmpty()) {
                node.keptStringsToAdd().append(f.description.toString());
                node.components.append(
                    PathEls::Filter(f.predicate, VStringView(node.keptStrings().constLast())));
                return;
            }
            break;
        }
        default:
            break;
        }
        // Other components are copied as they are, and no string is added to the node for them.
        node.components.append(c);
    };

    // A component that keeps no string of its node starts a node of its own
    // in place (the one-component node an append to an empty list makes).
    const bool keepsString =
        (c.kind() == Kind::Root && c.asRoot()->rootKind == PathRoot::Other) ||
        (c.kind() == Kind::Current && c.asCurrent()->currentKind == PathCurrent::Other) ||
        (c.kind() == Kind::Filter && !c.asFilter()->description.isEmpty());
    if (!keepsString && (!m_data || m_data.use_count() != 1))
        return Path(0, vuint16(m_length + 1),
                    PathEls::PathDataRef(PathData::make(PathComponent(c), nullptr, m_data)));
    // Only components that need a string in their node get here with a shared node, so the new
    // node must come from a slot with room for strings.
    if (m_data && m_data.use_count() != 1) {
        PathEls::PathDataRef node(PathData::makeKeeping(m_data));
        store(*node);
        return Path(0, vuint16(m_length + 1), node);
    }
    if (!m_data) {
        PathEls::PathDataRef node(PathData::makeKeeping(nullptr));
        store(*node);
        return Path(0, 1, node);
    }
    // Kept until c is stored: c may be one of its components.
    const PathEls::PathDataRef before = m_data;
    // An ordinary slot has no room for a string list, and keptStringsToAdd() must not be called on
    // such a node. The reference in `before` keeps the old node, and with it a c that lives there,
    // until the end of the call.
    if (keepsString && !m_data->keepsStrings())
        // Nothing else holds the node: a copy with room for strings takes
        // its place.
        m_data = PathEls::PathDataRef(PathData::makeKeepingCopy(*m_data));
    store(*m_data);
    // The node now has one component more than this path had. The offset of 1 hides it here, so
    // this path still reads the same, while the returned path shares the node and sees it.
    m_endOffset = 1;
    return Path(0, vuint16(m_length + 1), m_data);
}

Path Path::withPath(const Path &toAdd, bool noTailReuse) const
{
    if (toAdd.m_length == 0)
        return *this;
    const long long resultLength = static_cast<long long>(m_length) + toAdd.m_length;
    if (resultLength > maxLength)
        return tooLong(resultLength);
    const int r = int(resultLength);

    if (m_endOffset != 0) {
        // The chain may already go on with exactly the components of toAdd.
        Path x = expandBack();
        // For a.b cut from a.b.c.d, adding c gives r = 3: the window widens to four components, is
        // trimmed to a.b.c, and the part after a.b equals c. That window is returned and no node
        // is made.
        if (x.m_length > r)
            x = x.mid(0, r);
        const Path after = x.mid(m_length, x.m_length - m_length);
        if (after == toAdd)
            return x;
    }
    if (!noTailReuse) {
        // The chain of toAdd may hold this path just before toAdd.
        Path y = toAdd.expandFront();
        if (y.m_length >= r) {
            y = y.mid(y.m_length - r, r);
            if (y.mid(0, m_length) == *this)
                return y;
        }
    }

    const Path tail = toAdd.noEndOffset();
    // With no reuse possible, the components of toAdd are copied into a single node placed on this
    // path's chain. The chain of toAdd is gathered from its end until its whole length is covered.
    std::vector<const PathData *> visited;
    vsizetype held = 0;
    for (const PathData *d = tail.m_data.get(); d && held < tail.m_length; d = d->parent.get()) {
        visited.push_back(d);
        held += d->components.size();
    }
    VStringList strings;
    // The strings of all gathered nodes go along, since the copied components may refer to them.
    for (const PathData *d : visited)
        strings.append(d->keptStrings());
    PathEls::ComponentList components;
    components.reserve(tail.m_length);
    // The frontmost node may begin before the window does. A window of 3 over two nodes of 2 gives
    // held = 4, so one component is skipped at the front.
    vsizetype skip = held - tail.m_length;
    for (auto it = visited.rbegin(); it != visited.rend(); ++it) {
        for (const PathComponent &c : (*it)->components) {
            if (skip > 0) {
                --skip;
                continue;
            }
            components.append(c);
        }
    }
    PathEls::PathDataRef node(PathData::make(std::move(components), strings, noEndOffset().m_data));
    return Path(0, vuint16(r), node);
}

// ---- chain nodes ----

static_assert(sizeof(PathData) == PathEls::PathNodePool::slotSize);
static_assert(alignof(PathData) <= PathEls::PathNodePool::slotAlignment);
static_assert(sizeof(PathData) + sizeof(VStringList) <= PathEls::PathNodePool::keepingSlotSize);
// The string list starts sizeof(PathData) bytes into the slot. That size is a multiple of the
// node's alignment, so the list is aligned as long as it needs no stricter one.
static_assert(alignof(VStringList) <= alignof(PathData));

namespace {

// The strings of a node that keeps strings: right after the node in its slot.
VStringList *keptRoomOf(const PathData *d) noexcept
{
    return std::launder(reinterpret_cast<VStringList *>(
        reinterpret_cast<char *>(const_cast<PathData *>(d)) + sizeof(PathData)));
}

} // namespace

template<class C>
PathData *PathData::construct(C &&c, const VStringList *strings, const PathDataRef &parent)
{
    // A null pointer asks for an ordinary slot, while an empty list still asks for one with room
    // for strings; makeKeeping() relies on this to add them afterwards.
    const bool keeping = strings != nullptr;
    void *slot =
        keeping ? PathEls::PathNodePool::allocateKeeping() : PathEls::PathNodePool::allocate();
    // Without memory the program ends, as it does when the heap has none.
    if (!slot)
        std::abort();
    auto *d = ::new (slot) PathData(std::forward<C>(c), parent);
    if (keeping) {
        ::new (static_cast<void *>(keptRoomOf(d))) VStringList(*strings);
        // Set only on nodes from the larger slots, once the list exists there.
        d->components.m_holderByte = 1;
    }
    return d;
}

PathData *PathData::make(PathEls::ComponentList components, const VStringList &strings,
                         const PathDataRef &parent)
{
    return construct(std::move(components), strings.isEmpty() ? nullptr : &strings, parent);
}

PathData *PathData::makeKeeping(const PathDataRef &parent)
{
    const VStringList none;
    return construct(PathEls::ComponentList(), &none, parent);
}

PathData *PathData::make(PathComponent &&component, const VString *kept, const PathDataRef &parent)
{
    if (!kept)
        return construct(std::move(component), nullptr, parent);
    const VStringList strings{*kept};
    return construct(std::move(component), &strings, parent);
}

PathData *PathData::makeKeepingCopy(const PathData &node)
{
    return construct(node.components.mid(0, node.components.size()), &node.keptStrings(),
                     node.parent);
}

const VStringList &PathData::keptStrings() const noexcept
{
    // Nodes without room share one empty list, so callers can read the strings of a node without
    // checking its kind.
    static const VStringList none;
    return keepsStrings() ? *keptRoomOf(this) : none;
}

VStringList &PathData::keptStringsToAdd() noexcept
{
    return *keptRoomOf(this);
}

void PathData::destroy(PathData *d) noexcept
{
    // Must be asked before the node is destroyed. The answer also selects the pool call, which has
    // to match the slot the node was allocated from.
    if (d->keepsStrings()) {
        keptRoomOf(d)->~VStringList();
        d->~PathData();
        PathEls::PathNodePool::releaseKeeping(d);
    } else {
        d->~PathData();
        PathEls::PathNodePool::release(d);
    }
}

void PathEls::PathDataRef::release(PathData *d) noexcept
{
    // A node freed last frees its parent in this loop, not in its destructor:
    // a long chain would otherwise nest one destructor call per node.
    while (d && d->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        PathData *parent = d->parent.m_node;
        // Takes over the node's reference to its parent, so the node's destructor finds null and
        // the next turn of the loop gives that reference up. The loop ends at the first node that
        // something else still holds.
        d->parent.m_node = nullptr;
        PathData::destroy(d);
        d = parent;
    }
}

// ---- window and access ----

const PathComponent &Path::component(int i) const
{
    vsizetype j;
    if (i >= 0) {
        if (i >= m_length)
            return emptyComponent();
        j = i - m_length;
    } else {
        if (i + m_length < 0)
            return emptyComponent();
        j = i;
    }
    j -= m_endOffset;
    for (const PathData *d = m_data.get(); d; d = d->parent.get()) {
        j += d->components.size();
        if (j >= 0)
            return d->components.at(j);
    }
    return emptyComponent();
}

bool Path::visitComponents(FunctionRef<bool(const PathComponent &)> f) const
{
    // Most walks are one step below a known node.
    if (m_length == 1)
        return f(component(0));
    WindowCursor cursor(m_data.get(), m_endOffset, m_length);
    while (const PathComponent *c = cursor.next()) {
        if (!f(*c))
            return false;
    }
    return true;
}

Path Path::head() const
{
    if (m_length == 0)
        return Path();
    // Keeps the start of the window and moves its end: hiding all but one component raises the
    // offset by the length minus 1. The guard above keeps a length of 0 from giving a negative
    // offset.
    return Path(vuint16(m_endOffset + m_length - 1), 1, m_data);
}

Path Path::mid(int offset, int length) const
{
    // A length reaching past the end is shortened, while an offset outside the window or nothing
    // left gives the empty path. On a path of 5, mid(1, 2) has n = 2 and an offset of 4 - 2 = 2,
    // which leaves components 1 and 2.
    const int n = std::min(length, int(m_length) - offset);
    if (n > 0 && offset >= 0 && offset < m_length)
        return Path(vuint16(m_endOffset + (m_length - offset) - n), vuint16(n), m_data);
    return Path();
}

Path Path::dropFront(int n) const
{
    // The window is anchored at its end, so dropping from the front only shortens it. Dropping
    // everything, or a negative count, gives the empty path, which holds no chain.
    if (n >= 0 && n < m_length)
        return Path(m_endOffset, vuint16(m_length - n), m_data);
    return Path();
}

Path Path::dropTail(int n) const
{
    if (n >= 0 && n < m_length)
        return Path(vuint16(m_endOffset + n), vuint16(m_length - n), m_data);
    return Path();
}

// Widens the window to the chain's first component while keeping its end, which shows what the
// chain holds before this path.
Path Path::expandFront() const
{
    vsizetype total = 0;
    for (const PathData *d = m_data.get(); d; d = d->parent.get())
        total += d->components.size();
    return Path(m_endOffset, vuint16(total - m_endOffset), m_data);
}

Path Path::expandBack() const
{
    return Path(0, vuint16(m_length + m_endOffset), m_data);
}

Path Path::noEndOffset() const
{
    if (m_length == 0)
        return Path();
    if (m_endOffset == 0)
        return *this;
    vsizetype e = m_endOffset;
    PathEls::PathDataRef d = m_data;
    // Whole nodes in the cut tail are stepped over. If the offset is used up at a node's border,
    // that node becomes the end and nothing is copied.
    while (d && e >= d->components.size()) {
        e -= d->components.size();
        d = d->parent;
    }
    if (e > 0) {
        // The window ends inside this node: a node with its first components.
        const vsizetype keep = d->components.size() - e;
        // With a node of 5 components and 2 still to cut, the new node gets the first 3 and the
        // same parent. It also takes all strings of the old node, since the components it keeps
        // may refer to them.
        PathEls::PathDataRef node(
            PathData::make(d->components.mid(0, keep), d->keptStrings(), d->parent));
        return Path(0, m_length, node);
    }
    return Path(0, m_length, d);
}

PathRoot Path::headRoot() const
{
    if (const PathEls::Root *r = component(0).asRoot())
        return r->rootKind;
    return PathRoot::Other;
}

PathCurrent Path::headCurrent() const
{
    if (const PathEls::Current *c = component(0).asCurrent())
        return c->currentKind;
    return PathCurrent::Other;
}

std::function<bool(const DomItem &)> Path::headFilter() const
{
    if (const PathEls::Filter *f = component(0).asFilter())
        return f->predicate;
    return {};
}

Source Path::split() const
{
    // Looks from the end for the last field, root or current component and cuts just before it, so
    // keys and indexes stay with the field they follow: a.b[3] gives a and b[3]. If that component
    // is the first one, or there is none, the first part is empty.
    for (int n = m_length - 1; n >= 0; --n) {
        const Kind k = component(n).kind();
        if (k == Kind::Current || k == Kind::Root || k == Kind::Field)
            return Source{mid(0, n), mid(n, m_length - n)};
    }
    return Source{Path(), *this};
}

int Path::cmp(const Path &p1, const Path &p2)
{
    if (p1.m_data == p2.m_data && p1.m_endOffset == p2.m_endOffset && p1.m_length == p2.m_length)
        return 0;
    // Equal lengths ending at the same component of the same node mean the same components, even
    // if the two paths hold different last nodes. This saves comparing a cut path with its origin
    // step by step.
    if (p1.m_length == p2.m_length && p1.m_length > 0 &&
        windowEnd(p1.m_data.get(), p1.m_endOffset) == windowEnd(p2.m_data.get(), p2.m_endOffset))
        return 0;
    const int common = std::min(p1.m_length, p2.m_length);
    if (common > 0) {
        // The first `common` components of each path, front to back.
        WindowCursor c1(p1.m_data.get(), p1.m_endOffset + p1.m_length - common, common);
        WindowCursor c2(p2.m_data.get(), p2.m_endOffset + p2.m_length - common, common);
        const PathComponent *a = c1.next();
        const PathComponent *b = c2.next();
        while (a && b) {
            const int c = PathComponent::cmp(*a, *b);
            if (c != 0)
                return c;
            a = c1.next();
            b = c2.next();
        }
    }
    // With all common components equal the shorter path comes first, so a path sorts directly
    // before its extensions. OwningItem::iterateErrors() needs that order.
    if (p1.m_length < p2.m_length)
        return -1;
    if (p1.m_length > p2.m_length)
        return 1;
    return 0;
}

// ---- text ----

void Path::dump(const Sink &sink) const
{
    bool first = true;
    forEachComponent(m_data.get(), m_endOffset, m_length, [&](const PathComponent &c) {
        switch (c.kind()) {
        // A field gets its dot even at the start, so a path beginning with a field starts with
        // ".". A root or current component gets one only after something else, and the remaining
        // kinds get none.
        case Kind::Empty:
        case Kind::Field:
            sink(u".");
            break;
        case Kind::Root:
        case Kind::Current:
            if (!first)
                sink(u".");
            break;
        default:
            break;
        }
        c.dump(sink);
        first = false;
    });
}

VString Path::toString() const
{
    VString result;
    // Only an estimate to save reallocations; longer text still fits, as the string grows.
    result.reserve(16 * vsizetype(m_length));
    dump([&result](VStringView piece) { result.append(piece); });
    return result;
}

VDebug operator<<(VDebug debug, const Path &p)
{
    debug << p.toString();
    return debug;
}

// ---- hashing ----

size_t vHash(const Path &path, size_t seed) noexcept
{
    // One word for the length and two per component: the 127 components allowed below need 1 + 254
    // = 255 words, so the array is large enough.
    vuint64 buffer[256];
    const int length = path.m_length;
    buffer[0] = vuint64(length);
    size_t bytes = 8;
    // Longer paths are hashed by their length alone. Those of the same length collide, which costs
    // time in a table but leaves telling them apart to the comparison.
    if (length > 0 && length < 128) {
        // Components from the last to the first: walk the chain backwards.
        vsizetype skip = path.m_endOffset;
        int remaining = length;
        int w = 1;
        for (const PathData *d = path.m_data.get(); d && remaining > 0; d = d->parent.get()) {
            vsizetype i = d->components.size() - 1;
            if (skip >= d->components.size()) {
                skip -= d->components.size();
                continue;
            }
            // Only the node where the window ends starts below its last component: with 5
            // components and 2 cut off, i goes from 4 to 2. Nodes further to the front start at
            // their end, as skip is reset.
            i -= skip;
            skip = 0;
            for (; i >= 0 && remaining > 0; --i, --remaining) {
                const PathComponent &c = d->components.at(i);
                PathRoot root = PathRoot::Other;
                PathCurrent current = PathCurrent::Other;
                VStringView text;
                switch (c.kind()) {
                case PathEls::Kind::Field:
                    text = c.asField()->fieldName;
                    break;
                case PathEls::Kind::Key:
                    text = c.asKey()->keyText;
                    break;
                case PathEls::Kind::Root:
                    root = c.asRoot()->rootKind;
                    // Roots that compare equal hash equally.
                    if (root == PathRoot::Env || root == PathRoot::Universe)
                        root = PathRoot::Top;
                    text = c.asRoot()->rootName();
                    break;
                case PathEls::Kind::Current:
                    current = c.asCurrent()->currentKind;
                    text = c.asCurrent()->currentName();
                    break;
                case PathEls::Kind::Filter:
                    text = c.asFilter()->description;
                    break;
                // An index adds only its kind, with empty text, so paths that differ just in an
                // index value get the same hash.
                default:
                    break;
                }
                buffer[w++] = vuint64(vint64(int(c.kind())));
                buffer[w++] =
                    vuint64(vint64(int(root) ^ int(current))) ^ vuint64(vHash(text, seed));
            }
        }
        // Counts only the words written, 8 bytes each, because the rest of the array is
        // uninitialized.
        bytes = 8 + 16 * size_t(length);
    }
    return vHashBits(buffer, bytes, seed);
}

} // namespace Dom
} // namespace VZelJS
