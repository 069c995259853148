#include "zeldom/vzeldomfilelocations.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcbormap.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsast.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <time.h>

namespace VZelJS {
namespace Dom {

VCborValue sourceLocationToVCborValue(SourceLocation loc)
{
    VCborMap res;
    res.insert(VCborValue(VString(u"offset")), VCborValue(vint64(loc.offset)));
    res.insert(VCborValue(VString(u"length")), VCborValue(vint64(loc.length)));
    res.insert(VCborValue(VString(u"startLine")), VCborValue(vint64(loc.startLine)));
    res.insert(VCborValue(VString(u"startColumn")), VCborValue(vint64(loc.startColumn)));
    return VCborValue(res);
}

SourceLocation combineLocations(SourceLocation s1, SourceLocation s2)
{
    const vuint32 end = std::max(s1.end(), s2.end());
    SourceLocation start = s1.offset <= s2.offset ? s1 : s2;
    const SourceLocation &other = s1.offset <= s2.offset ? s2 : s1;
    if (!start.isValid() && other.isValid())
        start = other;
    return SourceLocation(start.offset, end - start.offset, start.startLine, start.startColumn);
}

SourceLocation combineLocations(const AST::Node *n)
{
    if (!n)
        return SourceLocation();
    return combineLocations(n->firstSourceLocation(), n->lastSourceLocation());
}

Map Map::fromFileRegionMap(const Path &pathFromOwner, const FileLocations::RegionMap &map)
{
    return fromFileRegionMapOf(pathFromOwner, map);
}

namespace FileLocations {

namespace {

// The current UTC time for a new node. A document's build makes nodes by the
// ten thousand, so this reads the system's coarse real-time clock where there
// is one: a fraction of the cost of the precise clock, behind it by less than
// one clock tick (a few milliseconds).
VDateTime nodeCreationTime()
{
#ifdef CLOCK_REALTIME_COARSE
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) == 0)
        return VDateTime::fromMSecsSinceEpoch(vint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000,
                                              Vyr::UTC);
#endif
    return VDateTime::currentDateTimeUtc();
}

// Indexes below this have one path each for the whole process, which the
// nodes of every tree share.
constexpr int sharedIndexCount = 64;

// The one-component path of index i (0 <= i < sharedIndexCount).
const Path &sharedIndexPath(int i)
{
    static const std::array<Path, sharedIndexCount> paths = [] {
        std::array<Path, sharedIndexCount> made;
        for (int n = 0; n < sharedIndexCount; ++n)
            made[size_t(n)] = Path::fromIndex(n);
        return made;
    }();
    return paths[size_t(i)];
}

// The one-component paths of the keys of a tree's nodes, by the hash of
// their text: the members of many objects share a few names ("width",
// "color", ...), and their nodes then share one path each instead of each
// keeping the path it was made from. A name that meets another of the same
// slot takes the slot over; the nodes made before keep theirs. Kept by the
// tree's pool.
struct KeyPaths
{
    static constexpr std::size_t slots = 64;
    std::array<Path, slots> paths;

    static void drop(void *p) noexcept { delete static_cast<KeyPaths *>(p); }
};

// The path of the key `text` for a new node of the tree of `pool`.
const Path &sharedKeyPath(BlockPool *pool, const VString &text)
{
    auto *keys = static_cast<KeyPaths *>(pool->attachment());
    if (!keys) {
        keys = new KeyPaths;
        pool->setAttachment(keys, &KeyPaths::drop);
    }
    std::size_t h = 14695981039346656037ull;
    const char16_t *units = text.utf16();
    for (vsizetype i = 0; i < text.size(); ++i)
        h = (h ^ std::size_t(units[i])) * 1099511628211ull;
    // The low bits of that hash depend only on the low bits of each unit
    // ("x1" and "xq" would meet), and its high bits barely on the last unit:
    // the slot is read from the high bits once all of them are mixed.
    h ^= h >> 32;
    h *= 0x9e3779b97f4a7c15ull;
    static_assert(KeyPaths::slots == 64, "the slot is the hash's top six bits");
    Path &slot = keys->paths[h >> 58];
    const PathEls::Key *held = slot ? slot.component(0).asKey() : nullptr;
    if (!held || held->keyText != text)
        slot = Path::fromKey(text);
    return slot;
}

} // namespace

bool Info::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueLazy(visitor, PathEls::Field(u"fullRegion"),
                          [this]() { return sourceLocationToVCborValue(fullRegion); }))
        return false;
    return self.dvItemField(visitor, u"regions", [this, &self]() {
        return self.subMapItem(Map::fromFileRegionMap(
            self.pathFromOwner().withField(VStringView(u"regions")), regions));
    });
}

// ---- RegionMap

// Every region of the enumeration fits the byte a map keeps per entry.
static_assert(int(YieldKeywordRegion) < 256, "file-location regions are stored in a byte");
// A map finds the full region of its Info from its own address.
static_assert(std::is_standard_layout_v<Info>, "an Info's members are found by their offsets");

char *RegionMap::allocateBlock(int n)
{
    char *b = static_cast<char *>(
        ::operator new(headerSize + std::size_t(n) * (sizeof(SourceLocation) + 1)));
    b[0] = char(vuint8(n));
    return b;
}

// The pointer's lowest bit is free for the main region's flag.
static_assert(alignof(std::max_align_t) >= 2, "a block's address is even");

RegionMap::RegionMap(const RegionMap &o) : RegionMap(o, WithInfo())
{
    // Out of its Info the map has no full region to show.
    if (o.mainIsFull()) {
        setMainIsFull(false);
        (*this)[MainRegion] = o.infoFullRegion();
    }
}

RegionMap::RegionMap(const RegionMap &o, WithInfo)
{
    setMainIsFull(o.mainIsFull());
    const int n = o.stored();
    if (n == 0)
        return;
    char *b = allocateBlock(n);
    std::copy_n(o.block() + headerSize, std::size_t(n) * (sizeof(SourceLocation) + 1),
                b + headerSize);
    setBlock(b);
}

RegionMap::RegionMap(RegionMap &&o) noexcept
{
    o.storeShownMain();
    takeFrom(o);
}

RegionMap::RegionMap(RegionMap &&o, WithInfo) noexcept
{
    takeFrom(o);
}

RegionMap &RegionMap::operator=(const RegionMap &o)
{
    if (this != &o)
        *this = RegionMap(o);
    return *this;
}

RegionMap &RegionMap::operator=(RegionMap &&o) noexcept
{
    if (this != &o) {
        release();
        o.storeShownMain();
        takeFrom(o);
    }
    return *this;
}

void RegionMap::release() noexcept
{
    if (char *b = block())
        ::operator delete(static_cast<void *>(b));
    m_bits = 0;
}

void RegionMap::takeFrom(RegionMap &o) noexcept
{
    m_bits = o.m_bits;
    o.m_bits = 0;
}

const SourceLocation &RegionMap::infoFullRegion() const
{
    const char *info = reinterpret_cast<const char *>(this) - offsetof(Info, regions);
    return *reinterpret_cast<const SourceLocation *>(info + offsetof(Info, fullRegion));
}

int RegionMap::lowerBound(vuint8 key) const
{
    const int n = stored();
    const vuint8 *keys = regions();
    int i = 0;
    while (i < n && keys[i] < key)
        ++i;
    return i;
}

void RegionMap::grow(int pos, vuint8 key)
{
    const int n = stored();
    const int grown = n + 1;
    char *b = allocateBlock(grown);
    auto *blockLocations = reinterpret_cast<SourceLocation *>(b + headerSize);
    auto *blockKeys = reinterpret_cast<vuint8 *>(blockLocations + grown);
    if (n != 0) {
        const SourceLocation *locs = locations();
        const vuint8 *keys = regions();
        std::copy_n(locs, pos, blockLocations);
        std::copy_n(locs + pos, n - pos, blockLocations + pos + 1);
        std::copy_n(keys, pos, blockKeys);
        std::copy_n(keys + pos, n - pos, blockKeys + pos + 1);
        ::operator delete(static_cast<void *>(block()));
    }
    blockLocations[pos] = SourceLocation();
    blockKeys[pos] = key;
    setBlock(b);
}

void RegionMap::shrink(int pos)
{
    const int n = stored();
    const int left = n - 1;
    char *b = nullptr;
    if (left != 0) {
        b = allocateBlock(left);
        auto *blockLocations = reinterpret_cast<SourceLocation *>(b + headerSize);
        auto *blockKeys = reinterpret_cast<vuint8 *>(blockLocations + left);
        const SourceLocation *locs = locations();
        const vuint8 *keys = regions();
        std::copy_n(locs, pos, blockLocations);
        std::copy_n(locs + pos + 1, n - pos - 1, blockLocations + pos);
        std::copy_n(keys, pos, blockKeys);
        std::copy_n(keys + pos + 1, n - pos - 1, blockKeys + pos);
    }
    ::operator delete(static_cast<void *>(block()));
    setBlock(b);
}

void RegionMap::showFullRegionAsMain()
{
    if (mainIsFull())
        return;
    const vuint8 key = vuint8(MainRegion);
    const int pos = lowerBound(key);
    if (pos < stored() && regions()[pos] == key)
        shrink(pos);
    setMainIsFull(true);
}

void RegionMap::storeShownMain()
{
    if (!mainIsFull())
        return;
    const SourceLocation full = infoFullRegion();
    setMainIsFull(false);
    (*this)[MainRegion] = full;
}

RegionMap::const_iterator RegionMap::begin() const
{
    if (!mainIsFull())
        return const_iterator(locations(), regions(), nullptr, 0, 0);
    return const_iterator(locations(), regions(), &infoFullRegion(), lowerBound(vuint8(MainRegion)),
                          0);
}

RegionMap::const_iterator RegionMap::end() const
{
    const int n = int(size());
    if (!mainIsFull())
        return const_iterator(locations(), regions(), nullptr, 0, n);
    return const_iterator(locations(), regions(), &infoFullRegion(), lowerBound(vuint8(MainRegion)),
                          n);
}

bool operator==(const RegionMap &a, const RegionMap &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i.key() != j.key() || *i != *j)
            return false;
    }
    return true;
}

RegionMap::const_iterator RegionMap::find(FileLocationRegion region) const
{
    const vuint8 key = vuint8(region);
    const int pos = lowerBound(key);
    const int n = stored();
    if (mainIsFull()) {
        const int mainAt = lowerBound(vuint8(MainRegion));
        const SourceLocation *main = &infoFullRegion();
        if (region == MainRegion)
            return const_iterator(locations(), regions(), main, mainAt, mainAt);
        if (pos < n && regions()[pos] == key)
            return const_iterator(locations(), regions(), main, mainAt,
                                  pos >= mainAt ? pos + 1 : pos);
        return end();
    }
    if (pos < n && regions()[pos] == key)
        return const_iterator(locations(), regions(), nullptr, 0, pos);
    return end();
}

SourceLocation RegionMap::value(FileLocationRegion region, SourceLocation defaultValue) const
{
    // Most maps show only their Info's full region: read without making
    // iterators.
    if (mainIsFull() && region == MainRegion)
        return infoFullRegion();
    const int n = stored();
    if (n == 0)
        return defaultValue;
    const vuint8 key = vuint8(region);
    const vuint8 *keys = regions();
    const SourceLocation *locs = locations();
    for (int i = 0; i < n; ++i) {
        if (keys[i] >= key)
            return keys[i] == key ? locs[i] : defaultValue;
    }
    return defaultValue;
}

SourceLocation &RegionMap::operator[](FileLocationRegion region)
{
    // A location written under MainRegion is the map's own from now on.
    if (region == MainRegion)
        storeShownMain();
    const vuint8 key = vuint8(region);
    const int pos = lowerBound(key);
    if (pos < stored() && regions()[pos] == key)
        return locations()[pos];
    grow(pos, key);
    return locations()[pos];
}

Info &Info::operator=(const Info &o)
{
    if (this != &o)
        *this = Info(o);
    return *this;
}

Info &Info::operator=(Info &&o) noexcept
{
    if (this != &o) {
        fullRegion = o.fullRegion;
        regions.release();
        regions.takeFrom(o.regions);
    }
    return *this;
}

// ---- ChildMap

struct ChildMap::Chunks
{
    Chunks() = default;
    // The copy holds each child once more.
    Chunks(const Chunks &o) : chunks(o.chunks), size(o.size)
    {
        for (const std::vector<Node *> &chunk : chunks)
            for (Node *child : chunk)
                child->ref();
    }
    Chunks &operator=(const Chunks &) = delete;
    ~Chunks()
    {
        for (const std::vector<Node *> &chunk : chunks)
            for (Node *child : chunk)
                child->deref();
    }

    std::vector<std::vector<Node *>> chunks; // none empty, in key order
    vsizetype size = 0;
};

Tree ChildMap::const_iterator::value() const
{
    return (*m_entry)->share();
}

void ChildMap::const_iterator::enterNextChunk()
{
    const std::vector<Node *> &chunk = m_chunks->chunks[size_t(m_chunk)];
    if (m_entry == chunk.data() + chunk.size() && size_t(m_chunk) + 1 < m_chunks->chunks.size()) {
        ++m_chunk;
        m_entry = m_chunks->chunks[size_t(m_chunk)].data();
    }
}

void ChildMap::const_iterator::leaveChunkBackwards()
{
    if (m_entry == m_chunks->chunks[size_t(m_chunk)].data() && m_chunk > 0) {
        --m_chunk;
        const std::vector<Node *> &chunk = m_chunks->chunks[size_t(m_chunk)];
        m_entry = chunk.data() + chunk.size() - 1;
        return;
    }
    --m_entry;
}

ChildMap::ChildMap(const ChildMap &o)
{
    if (const Chunks *c = o.chunks()) {
        m_room.chunks = new Chunks(*c);
        m_capacity = chunkedMark;
        return;
    }
    if (o.m_size == 0)
        return;
    if (o.m_capacity == 0) {
        m_room.one = o.m_room.one;
        m_room.one->ref();
        m_size = 1;
        return;
    }
    Node **block = static_cast<Node **>(::operator new(sizeof(Node *) * o.m_size));
    std::copy_n(o.m_room.block, o.m_size, block);
    for (vuint32 i = 0; i < o.m_size; ++i)
        block[i]->ref();
    m_room.block = block;
    m_size = o.m_size;
    m_capacity = o.m_size;
}

ChildMap::ChildMap(ChildMap &&o) noexcept
{
    takeFrom(o);
}

ChildMap &ChildMap::operator=(const ChildMap &o)
{
    if (this != &o)
        *this = ChildMap(o);
    return *this;
}

ChildMap &ChildMap::operator=(ChildMap &&o) noexcept
{
    if (this != &o) {
        release();
        takeFrom(o);
    }
    return *this;
}

ChildMap::~ChildMap()
{
    release();
}

void ChildMap::release() noexcept
{
    // The map is emptied before the children go: a child that dies may end
    // the node of this map (a copy that shared them), which reads it empty.
    Room room = m_room;
    const vuint32 size = m_size;
    const vuint32 capacity = m_capacity;
    m_room.one = nullptr;
    m_size = 0;
    m_capacity = 0;
    if (capacity == chunkedMark) {
        delete room.chunks;
    } else if (capacity == 0) {
        if (size == 1)
            room.one->deref();
    } else {
        for (vuint32 i = 0; i < size; ++i)
            room.block[i]->deref();
        ::operator delete(static_cast<void *>(room.block));
    }
}

void ChildMap::takeFrom(ChildMap &o) noexcept
{
    m_room = o.m_room;
    m_size = o.m_size;
    m_capacity = o.m_capacity;
    o.m_room.one = nullptr;
    o.m_size = 0;
    o.m_capacity = 0;
}

vsizetype ChildMap::size() const
{
    const Chunks *c = chunks();
    return c ? c->size : vsizetype(m_size);
}

ChildMap::const_iterator ChildMap::begin() const
{
    if (const Chunks *c = chunks())
        return const_iterator(c->chunks.front().data(), c, 0);
    return const_iterator(arrayBegin(), nullptr, 0);
}

ChildMap::const_iterator ChildMap::end() const
{
    if (const Chunks *c = chunks()) {
        const std::vector<Node *> &last = c->chunks.back();
        return const_iterator(last.data() + last.size(), c, vsizetype(c->chunks.size()) - 1);
    }
    return const_iterator(arrayBegin() + m_size, nullptr, 0);
}

ChildMap::Slot ChildMap::lowerBound(const PathEls::PathComponent &c) const
{
    const auto ordersBefore = [&c](const Node *t) { return t->cmpKey(c) < 0; };
    // Children usually arrive in key order: try the last one first.
    const Chunks *chunked = this->chunks();
    if (!chunked) {
        const vsizetype n = vsizetype(m_size);
        if (n == 0)
            return Slot{0, 0, false};
        Node *const *first = arrayBegin();
        const int last = first[n - 1]->cmpKey(c);
        if (last < 0)
            return Slot{0, n, false};
        if (last == 0)
            return Slot{0, n - 1, true};
        // The last one is known not to be smaller.
        Node *const *it = std::partition_point(first, first + (n - 1), ordersBefore);
        return Slot{0, vsizetype(it - first), (*it)->cmpKey(c) == 0};
    }
    const std::vector<std::vector<Node *>> &chunks = chunked->chunks;
    const vsizetype lastChunk = vsizetype(chunks.size()) - 1;
    const std::vector<Node *> &tail = chunks.back();
    const int last = tail.back()->cmpKey(c);
    if (last < 0)
        return Slot{lastChunk, vsizetype(tail.size()), false};
    if (last == 0)
        return Slot{lastChunk, vsizetype(tail.size()) - 1, true};
    // The first chunk whose last child does not order before c holds the
    // place; the last chunk does.
    const auto chunk =
        std::partition_point(chunks.begin(), chunks.end() - 1, [&c](const std::vector<Node *> &v) {
            return v.back()->cmpKey(c) < 0;
        });
    Node *const *first = chunk->data();
    Node *const *it = std::partition_point(first, first + chunk->size() - 1, ordersBefore);
    return Slot{vsizetype(chunk - chunks.begin()), vsizetype(it - first), (*it)->cmpKey(c) == 0};
}

ChildMap::Slot ChildMap::lowerBound(const Path &key) const
{
    if (key.length() == 1)
        return lowerBound(key.component(0));
    const auto before = [](const Node *child, const Path &k) {
        return Path::cmp(child->path(), k) < 0;
    };
    const Chunks *chunked = this->chunks();
    if (!chunked) {
        Node *const *first = arrayBegin();
        Node *const *last = first + m_size;
        Node *const *it = std::lower_bound(first, last, key, before);
        return Slot{0, vsizetype(it - first), it != last && (*it)->path() == key};
    }
    const std::vector<std::vector<Node *>> &chunks = chunked->chunks;
    auto chunk =
        std::partition_point(chunks.begin(), chunks.end(),
                             [&](const std::vector<Node *> &v) { return before(v.back(), key); });
    if (chunk == chunks.end()) {
        return Slot{vsizetype(chunks.size()) - 1, vsizetype(chunks.back().size()), false};
    }
    const auto it = std::lower_bound(chunk->begin(), chunk->end(), key, before);
    return Slot{vsizetype(chunk - chunks.begin()), vsizetype(it - chunk->begin()),
                (*it)->path() == key};
}

Node *const *ChildMap::entryAt(Slot s) const
{
    if (const Chunks *c = chunks())
        return &c->chunks[size_t(s.chunk)][size_t(s.index)];
    return arrayBegin() + s.index;
}

Node *ChildMap::insert(Slot s, Node *child)
{
    if (!this->chunks()) {
        if (vsizetype(m_size) < chunkedFrom)
            return insertInArray(size_t(s.index), child);
        // Too many for one array: they become the first chunk (the
        // references move with them).
        auto made = new Chunks;
        Node **first = arrayBegin();
        made->chunks.emplace_back(first, first + m_size);
        made->size = vsizetype(m_size);
        if (m_capacity != 0)
            ::operator delete(static_cast<void *>(m_room.block));
        m_room.chunks = made;
        m_size = 0;
        m_capacity = chunkedMark;
    }
    Chunks *chunked = this->chunks();
    std::vector<std::vector<Node *>> &chunks = chunked->chunks;
    std::vector<Node *> *chunk = &chunks[size_t(s.chunk)];
    chunk->insert(chunk->begin() + s.index, child);
    ++chunked->size;
    if (vsizetype(chunk->size()) <= maxChunk)
        return child;
    // A full chunk gives its second half to a new one after it.
    const vsizetype half = vsizetype(chunk->size()) / 2;
    std::vector<Node *> second(chunk->begin() + half, chunk->end());
    chunk->erase(chunk->begin() + half, chunk->end());
    chunks.insert(chunks.begin() + s.chunk + 1, std::move(second));
    return child;
}

Node *ChildMap::insertInArray(std::size_t pos, Node *child)
{
    if (m_capacity == 0 && m_size == 0) {
        m_room.one = child;
        m_size = 1;
        return child;
    }
    const vuint32 capacity = m_capacity == 0 ? 1 : m_capacity;
    if (m_size == capacity) {
        // A block of twice the room; the children move into it.
        const vuint32 grown = capacity * 2;
        Node **block = static_cast<Node **>(::operator new(sizeof(Node *) * grown));
        Node **old = arrayBegin();
        std::copy_n(old, m_size, block);
        if (m_capacity != 0)
            ::operator delete(static_cast<void *>(old));
        m_room.block = block;
        m_capacity = grown;
    }
    Node **d = m_room.block;
    std::copy_backward(d + pos, d + m_size, d + m_size + 1);
    d[pos] = child;
    ++m_size;
    return child;
}

ChildMap::const_iterator ChildMap::find(const Path &key) const
{
    const Slot s = lowerBound(key);
    if (!s.found)
        return end();
    return const_iterator(entryAt(s), chunks(), s.chunk);
}

ChildMap::const_iterator ChildMap::find(const PathEls::PathComponent &c,
                                        const_iterator expected) const
{
    if (expected.m_entry && expected != end() && (*expected.m_entry)->cmpKey(c) == 0)
        return expected;
    return find(c);
}

ChildMap::const_iterator ChildMap::find(const PathEls::PathComponent &c) const
{
    const Slot s = lowerBound(c);
    if (!s.found)
        return end();
    return const_iterator(entryAt(s), chunks(), s.chunk);
}

Tree ChildMap::value(const Path &key) const
{
    const Slot s = lowerBound(key);
    return s.found ? at(s)->share() : Tree();
}

// ---- Node

// A node fills the four bytes its owner leaves after its revision with its
// count, and holds its children and its parent by address.
static_assert(sizeof(Node) <= 96, "a location node takes 96 bytes");
static_assert(sizeof(ChildMap) == 16, "a child map is one pointer and two counts");

// The Trees handed out on nodes: each drops the reference it was made for.
struct NodeRelease
{
    void operator()(Node *n) const noexcept { n->deref(); }
};

Node::Ptr Node::adopt(const Node *n)
{
    return Ptr(const_cast<Node *>(n), NodeRelease());
}

Node::Ptr Node::share() const
{
    ref();
    return adopt(this);
}

bool Node::tryRef() const noexcept
{
    vuint32 n = m_refs.load(std::memory_order_relaxed);
    while (n != 0) {
        if (m_refs.compare_exchange_weak(n, n + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed))
            return true;
    }
    return false;
}

// A node's memory belongs to its pool, which gives back all its blocks at
// once when its last node is gone; until then a child that outlives its
// parent may still read the parent's count (parent() does, and finds 0). So
// a node that dies is not destroyed: die() gives up everything it holds and
// leaves the object in place with its count at 0, never to be used again
// (the pool does not reuse memory). The destructor would end the object's
// lifetime and so forbid reading that count; it never runs.
Node::~Node() = default;

void Node::die() noexcept
{
    m_subItems = ChildMap();
    m_info = Info();
    m_path = Path();
    releaseExtra();
    BlockPool *own = pool();
    // A copy lives in a pool of its own and keeps its parent's pool.
    if (Node *up = parentNode(); up && ownHolder() && BlockPool::owning(up) != own)
        BlockPool::owning(up)->deref();
    own->deref();
}

// Memory for a node in `pool`, with the reference on the pool that the node
// made there holds.
static void *cutNode(BlockPool *pool)
{
    void *memory = pool->allocate(sizeof(Node), alignof(Node));
    pool->ref();
    return memory;
}

Node *Node::make(BlockPool *pool, Node *parent, Path p, bool ownHolder)
{
    return ::new (cutNode(pool)) Node(parent, std::move(p), nodeCreationTime(), ownHolder);
}

Node::Ptr Node::instantiate(const Tree &parent, const Path &p)
{
    // A root starts the pool of its tree; other nodes join their parent's.
    // Either is held by no parent's children: it is its own Tree's.
    BlockPool *pool = parent ? parent->pool() : BlockPool::create();
    Node *node = make(pool, parent.get(), Path(p), true);
    if (!parent)
        pool->deref();
    return adopt(node);
}

Node::Node(Node *parent, Path &&p, const VDateTime &createdAt, bool ownHolder)
    : OwningItem(0, createdAt, createdAt), m_path(std::move(p)),
      m_parent(reinterpret_cast<std::uintptr_t>(parent) | (ownHolder ? 1 : 0))
{}

Node::Node(const Node &o)
    : OwningItem(o), m_path(o.m_path), m_parent(o.m_parent | 1), m_subItems(o.m_subItems),
      m_info(o.m_info)
{}

Node::Ptr Node::parent() const
{
    Node *up = parentNode();
    return up && up->tryRef() ? adopt(up) : nullptr;
}

Node::Ptr Node::handle() const
{
    if (ownHolder())
        return tryRef() ? adopt(this) : nullptr;
    Node *up = parentNode();
    if (!up || !up->tryRef())
        return nullptr;
    Ptr self;
    const ChildMap &siblings = up->m_subItems;
    const ChildMap::Slot slot = siblings.lowerBound(m_path);
    if (slot.found && siblings.at(slot) == this)
        self = share();
    up->deref();
    return self;
}

int Node::cmpKey(const PathEls::PathComponent &c) const
{
    // An empty path orders first; a longer one after the one-component path
    // of its head.
    if (!m_path)
        return -1;
    const PathEls::PathComponent &head = m_path.component(0);
    int r;
    // The usual cases are settled here: the very component this node was
    // made from (a path that extends the one that made the node), fields and
    // keys (the same text when they share it, else by text, as
    // PathComponent::cmp orders them), and indexes. PathComponent::cmp
    // decides the rest.
    const auto byText = [](VStringView a, VStringView b) {
        if (a.data() == b.data() && a.size() == b.size())
            return 0;
        return a.compare(b, Vyr::CaseSensitive);
    };
    if (&head == &c)
        r = 0;
    else if (const PathEls::Field *f1 = head.asField(), *f2 = c.asField(); f1 && f2)
        r = byText(f1->fieldName, f2->fieldName);
    else if (const PathEls::Key *k1 = head.asKey(), *k2 = c.asKey(); k1 && k2)
        r = byText(k1->keyText, k2->keyText);
    else if (const PathEls::Index *i1 = head.asIndex(), *i2 = c.asIndex(); i1 && i2)
        r = i1->value < i2->value ? -1 : (i2->value < i1->value ? 1 : 0);
    else
        r = PathEls::PathComponent::cmp(head, c);
    if (r != 0)
        return r;
    return m_path.length() > 1 ? 1 : 0;
}

Path Node::canonicalPath(const DomItem &self) const
{
    return self.ownerPathField();
}

bool Node::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (const Ptr parentNode = parent()) {
        const bool cont = self.dvItemField(visitor, u"parent", [&self, &parentNode]() {
            return DomItem(self.itemTop(), parentNode, self.ownerPathField().dropTail(2),
                           parentNode.get());
        });
        if (!cont)
            return false;
    }
    if (!self.dvValueLazy(visitor, PathEls::Field(u"path"), [this]() { return m_path.toString(); }))
        return false;
    const bool cont = self.dvItemField(visitor, u"subItems", [this, &self]() {
        // The map refers to this node, which its item keeps alive as owner.
        const Node *node = this;
        return self.subMapItem(Map(
            Path::fromField(u"subItems"),
            [node](const DomItem &map, const VString &key) -> DomItem {
                const Path p = Path::fromString(key);
                const Ptr child = node->m_subItems.value(p);
                if (!child)
                    return DomItem();
                return DomItem(map.itemTop(), child, map.canonicalPath().withKey(key), child.get());
            },
            [node](const DomItem &) {
                VSet<VString> keys;
                for (auto it = node->m_subItems.constBegin(); it != node->m_subItems.constEnd();
                     ++it)
                    keys.insert(it.key().toString());
                return keys;
            },
            VStringLiteral(u"Node")));
    });
    if (!cont)
        return false;
    return self.dvWrapField(visitor, u"infoItem", m_info);
}

std::shared_ptr<OwningItem> Node::doCopy(const DomItem &) const
{
    // The copy starts a pool of its own: copying only reads this tree, and
    // readers on other threads must not cut memory from its pool. It knows
    // the same parent, whose memory it keeps by holding the parent's pool.
    BlockPool *pool = BlockPool::create();
    Node *copy = ::new (cutNode(pool)) Node(*this);
    if (Node *up = copy->parentNode())
        BlockPool::owning(up)->ref();
    pool->deref();
    return adopt(copy);
}

Node *Node::childAt(const PathEls::PathComponent &c, const Path &path, int index)
{
    const ChildMap::Slot slot = m_subItems.lowerBound(c);
    if (slot.found)
        return m_subItems.at(slot);
    // c lives in the storage of path, which the child keeps through its own.
    // The child's path is a window on the node of the chain that holds c
    // (when that node ends with c), not on the chain's last node: reading
    // the component, as every look-up among the children does, is then one
    // step instead of a climb from the end of the path it was made from.
    // A small index takes the process's shared path of that index: the
    // chain of an index is often a path made for one look-up, which the
    // child would otherwise keep alive alone.
    if (const PathEls::Index *i = c.asIndex(); i && i->value >= 0 && i->value < sharedIndexCount)
        return m_subItems.insert(slot, make(pool(), this, sharedIndexPath(int(i->value)), false));
    if (const PathEls::Key *k = c.asKey())
        return m_subItems.insert(slot,
                                 make(pool(), this, sharedKeyPath(pool(), k->keyText), false));
    Path own = path.mid(index, 1);
    if (Path compact = own.noEndOffset(); &compact.component(0) == &c)
        own = std::move(compact);
    return m_subItems.insert(slot, make(pool(), this, std::move(own), false));
}

Node::Ptr Node::insertOrReturnChildAt(const Path &path)
{
    const ChildMap::Slot slot = m_subItems.lowerBound(path);
    if (slot.found)
        return m_subItems.at(slot)->share();
    Node *parent = handle() ? this : nullptr;
    return m_subItems.insert(slot, make(pool(), parent, path, false))->share();
}

Tree createTree(const Path &basePath)
{
    return Node::instantiate(nullptr, basePath);
}

Tree ensure(const Tree &base, const Path &basePath)
{
    if (!base || !basePath)
        return base;
    // Walks down the nodes, which the tree holds while base lives.
    Node *current = base.get();
    int i = 0;
    basePath.visitComponents([&](const PathEls::PathComponent &c) {
        current = current->childAt(c, basePath, i);
        ++i;
        return true;
    });
    return current->share();
}

Tree find(const Tree &self, const Path &p)
{
    if (!self || !p)
        return self;
    const Node *current = self.get();
    p.visitComponents([&current](const PathEls::PathComponent &c) {
        const ChildMap &children = current->subItems();
        const ChildMap::Slot slot = children.lowerBound(c);
        if (!slot.found) {
            current = nullptr;
            return false;
        }
        current = children.at(slot);
        return true;
    });
    return current ? current->share() : Tree();
}

Tree treeOf(const DomItem &item)
{
    // Nearly every item asked about is a document or one of its elements,
    // whose tree the document holds (a document class of its own may show
    // another under the field: it is searched for); the others search their
    // owners' fields.
    if (const ZelFile *file = item.as<ZelFile>();
        file && typeid(*file) == typeid(ZelFile) && file->fileLocationsTree())
        return file->fileLocationsTree();
    if (!domTypeIsOwningItem(item.internalKind())) {
        if (const std::shared_ptr<ZelFile> file = item.ownerAs<ZelFile>();
            file && typeid(*file) == typeid(ZelFile)) {
            if (const Tree root = file->fileLocationsTree())
                return find(root, item.pathFromOwner());
        }
    }
    Path p;
    DomItem fLoc = item.field(u"fileLocationsTree");
    if (!fLoc) {
        DomItem o = item.owner();
        p = item.pathFromOwner();
        fLoc = o.field(u"fileLocationsTree");
        while (!fLoc && o) {
            const DomItem c = o.container();
            p = c.pathFromOwner().withPath(o.canonicalPath().last()).withPath(p);
            const DomItem next = c.owner();
            // An owner that contains itself (a top) ends the climb.
            if (next == o)
                break;
            o = next;
            fLoc = o.field(u"fileLocationsTree");
        }
    }
    if (const Node::Ptr node = fLoc.ownerAs<Node>())
        return find(node, p);
    return nullptr;
}

SourceLocation region(const Tree &fLoc, FileLocationRegion region)
{
    if (!fLoc)
        return SourceLocation();
    const Info &info = fLoc->info();
    const auto it = info.regions.constFind(region);
    if (it != info.regions.constEnd() && it.value().isValid())
        return it.value();
    if (region == MainRegion)
        return info.fullRegion;
    return SourceLocation();
}

void addRegion(const Tree &fLoc, FileLocationRegion region, SourceLocation loc)
{
    if (!fLoc)
        return;
    const auto covers = [](const SourceLocation &full, const SourceLocation &loc) {
        return loc.begin() >= full.begin() && loc.end() <= full.end();
    };
    Info &own = fLoc->info();
    if (region != MainRegion)
        own.regions.insert(region, loc);
    else if (loc.isValid() && loc == own.fullRegion)
        own.regions.showFullRegionAsMain();
    else if (!loc.isValid() || covers(own.fullRegion, loc))
        own.regions.insert(region, loc);
    // (A main region that widens the full region is the full region after
    // the widening: the map shows it from there.)
    if (!loc.isValid())
        return;
    // Each node above is held while it is widened: a parent that no longer
    // lives ends the climb. A widened node's main region is its full region.
    const Node *held = nullptr;
    for (Node *node = fLoc.get(); node;) {
        Info &info = node->info();
        if (covers(info.fullRegion, loc))
            break;
        info.fullRegion = combineLocations(info.fullRegion, loc);
        info.regions.showFullRegionAsMain();
        Node *up = node->parentNode();
        if (up && !up->tryRef())
            up = nullptr;
        if (held)
            held->deref();
        held = up;
        node = up;
    }
    if (held)
        held->deref();
}

bool visitTree(const Tree &base, const std::function<bool(const Path &, const Tree &)> &visitor,
               const Path &basePath)
{
    if (!base)
        return true;
    const Path fullPath = basePath.withPath(base->path());
    if (!visitor(fullPath, base))
        return false;
    // A snapshot of the children: the visitor may add nodes below them.
    const ChildMap children = base->subItems();
    for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
        if (!visitTree(it.value(), visitor, fullPath))
            return false;
    }
    return true;
}

VString canonicalPathForTesting(const Tree &base)
{
    VStringList parts;
    for (Tree node = base; node; node = node->parent())
        parts.prepend(node->path().toString());
    return parts.join(VString());
}

} // namespace FileLocations
} // namespace Dom
} // namespace VZelJS
