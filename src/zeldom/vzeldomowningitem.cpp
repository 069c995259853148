/*
 * Keeps the revision, times and error messages of a shared element, and builds the rarely needed
 * part of that state only when something must be stored. Writers reach the block through extra(),
 * which creates it; readers such as derivedFrom() and localErrors() just load m_extra and fall
 * back on a default when it is null, so asking about an owner does not make it bigger. Errors
 * enter through addErrorLocal() and leave through localErrors(), whose copy lets visitors run
 * without the lock. Times are packed to milliseconds on the way in and unpacked on the way out.
 */
#include "zeldom/vzeldomowningitem.h"

#include "zeldom/vzeldomitem.h"

#include <atomic>

namespace VZelJS {
namespace Dom {

namespace {
std::atomic<int> revisionCounter{0};

VDateTime epochUtc()
{
    return VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC);
}
} // namespace

int OwningItem::nextRevision()
{
    // fetch_add returns the value before the addition, so the first call yields 1 and 0 stays free
    // to mean "no source" in derivedFrom().
    return revisionCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

struct OwningItem::Extra
{
    explicit Extra(vint64 createdAt) : lastDataUpdateAt(createdAt) {}

    std::mutex mutex;
    VMultiMap<Path, ErrorMessage> errors;
    VMap<ErrorMessage, vuint32> errorsCounts;
    // The epoch means "not frozen": frozen() compares this time with the creation time and finds
    // it no later.
    VDateTime frozenAt = epochUtc();
    // Packed as the creation time is; raised by refreshedDataAt() on any
    // thread.
    std::atomic<vint64> lastDataUpdateAt;
    // Set at construction only.
    int derivedFrom = 0;
};

OwningItem::OwningItem(int derivedFrom)
    : m_createdAt(packTime(VDateTime::currentDateTimeUtc())), m_revision(nextRevision())
{
    if (derivedFrom != 0)
        keepUpdateAndSource(derivedFrom, m_createdAt);
}

OwningItem::OwningItem(int derivedFrom, const VDateTime &lastDataUpdateAt)
    : m_createdAt(packTime(VDateTime::currentDateTimeUtc())), m_revision(nextRevision())
{
    const vint64 last = packTime(lastDataUpdateAt);
    // A fresh block would start with exactly these values, so it is made only if one differs.
    // Created at 5000 ms with a last update of 5000 ms and no source, the owner stays without a
    // block.
    if (derivedFrom != 0 || last != m_createdAt)
        keepUpdateAndSource(derivedFrom, last);
}

OwningItem::OwningItem(int derivedFrom, const VDateTime &createdAt,
                       const VDateTime &lastDataUpdateAt)
    : m_createdAt(packTime(createdAt)), m_revision(nextRevision())
{
    const vint64 last = packTime(lastDataUpdateAt);
    if (derivedFrom != 0 || last != m_createdAt)
        keepUpdateAndSource(derivedFrom, last);
}

OwningItem::OwningItem(const OwningItem &o)
    : DomBase(o), m_createdAt(packTime(VDateTime::currentDateTimeUtc())), m_revision(nextRevision())
{
    // A copy keeps the source's last update although its own creation time is now, so copying does
    // not look like a change of data.
    keepUpdateAndSource(o.revision(), packTime(o.lastDataUpdateAt()));
    // The copy takes the messages, not their repeat counts.
    const VMultiMap<Path, ErrorMessage> snapshot = o.localErrors();
    if (snapshot.isEmpty())
        return;
    // The source's lock was already released inside localErrors(), so the two owners' locks are
    // not held at once here.
    Extra &e = extra();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.errors = snapshot;
}

void OwningItem::keepUpdateAndSource(int derivedFrom, vint64 lastDataUpdateAt)
{
    Extra &e = extra();
    e.lastDataUpdateAt.store(lastDataUpdateAt, std::memory_order_relaxed);
    e.derivedFrom = derivedFrom;
}

OwningItem::~OwningItem()
{
    delete m_extra.load(std::memory_order_acquire);
}

void OwningItem::releaseExtra() noexcept
{
    // Leaves null behind, so a destructor that runs later after all deletes nothing and does not
    // free the block twice.
    delete m_extra.exchange(nullptr, std::memory_order_acq_rel);
}

OwningItem::Extra &OwningItem::extra() const
{
    Extra *e = m_extra.load(std::memory_order_acquire);
    if (e)
        return *e;
    auto *made = new Extra(m_createdAt);
    // Several threads may each build a block, but one exchange from null succeeds. On failure the
    // call loads the winner's pointer into e, and the loser drops its own block, which nobody else
    // has seen.
    if (m_extra.compare_exchange_strong(e, made, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
        return *made;
    // Another thread made it first: e is its.
    delete made;
    return *e;
}

std::mutex &OwningItem::mutex() const
{
    return extra().mutex;
}

Path OwningItem::pathFromOwner(const DomItem &) const
{
    return Path();
}

bool OwningItem::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const PathEls::PathComponent c = PathEls::Field(VStringView(u"errors"));
    return visitor(c, [this, &self]() {
        // The snapshot is taken when the value is asked for, not when the field is announced. Both
        // lambdas below hold a copy of it, so keys and values agree even if errors are added
        // meanwhile.
        const VMultiMap<Path, ErrorMessage> snapshot = localErrors();
        Map errorsMap(
            self.pathFromOwner().withField(VStringView(u"errors")),
            [snapshot](const DomItem &map, const VString &key) -> DomItem {
                const Path p = Path::fromString(key);
                auto it = snapshot.find(p);
                if (it == snapshot.end() || !(it.key() == p))
                    return DomItem();
                return map.subDataItem(PathEls::Key(key), it.value().toCbor(),
                                       ConstantData::Options::TopMapAsFields);
            },
            [snapshot](const DomItem &) {
                // The multimap repeats a path for each of its messages; the set lists it once.
                VSet<VString> res;
                for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
                    res.insert(it.key().toString());
                return res;
            },
            VStringLiteral(u"ErrorMessages"));
        return self.copy(errorsMap);
    });
}

DomItem OwningItem::containingObject(const DomItem &self) const
{
    const Source s = self.canonicalPath().split();
    // Both halves of the split are needed: an empty first half means there is nothing above this
    // item to look up.
    if (!s.pathFromSource || !s.pathToSource)
        return DomItem();
    // Outside any environment there is no containing object: not an error.
    return self.path(s.pathToSource, &silentError);
}

int OwningItem::revision() const
{
    return m_revision;
}

int OwningItem::derivedFrom() const
{
    const Extra *x = m_extra.load(std::memory_order_acquire);
    return x ? x->derivedFrom : 0;
}

VDateTime OwningItem::lastDataUpdateAt() const
{
    const Extra *x = m_extra.load(std::memory_order_acquire);
    return unpackTime(x ? x->lastDataUpdateAt.load(std::memory_order_acquire) : m_createdAt);
}

void OwningItem::refreshedDataAt(VDateTime tNew)
{
    const vint64 packed = packTime(tNew);
    Extra *x = m_extra.load(std::memory_order_acquire);
    if (!x) {
        // The last update is the creation time: only a later time is kept,
        // and only then is the block needed.
        if (!(unpackTime(m_createdAt) < tNew) || packed == m_createdAt)
            return;
        x = &extra();
    }
    // Raised, never lowered, whichever threads refresh at once.
    vint64 current = x->lastDataUpdateAt.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the test runs again against what another thread
    // stored. With 100 stored and 200 offered, a rival's 300 ends the loop and 300 stays. The
    // second condition stops when both times pack to the same value.
    while (unpackTime(current) < tNew && current != packed) {
        if (x->lastDataUpdateAt.compare_exchange_weak(current, packed, std::memory_order_acq_rel,
                                                      std::memory_order_acquire))
            return;
    }
}

bool OwningItem::frozen() const
{
    return frozenAt() > unpackTime(m_createdAt);
}

bool OwningItem::freeze()
{
    if (frozen())
        return false;
    VDateTime frozenAt = VDateTime::currentDateTimeUtc();
    const VDateTime created = unpackTime(m_createdAt);
    // frozen() asks for a time strictly after creation. An owner created and frozen within the
    // same millisecond, say both at 5000, gets 6000 instead; otherwise it would still count as not
    // frozen.
    if (frozenAt <= created)
        frozenAt = created.addSecs(1);
    extra().frozenAt = frozenAt;
    return true;
}

VDateTime OwningItem::frozenAt() const
{
    const Extra *x = m_extra.load(std::memory_order_acquire);
    return x ? x->frozenAt : epochUtc();
}

void OwningItem::addError(const DomItem &, ErrorMessage &&msg)
{
    addErrorLocal(std::move(msg));
}

bool OwningItem::addErrorLocal(ErrorMessage &&msg)
{
    Extra &x = extra();
    std::lock_guard<std::mutex> lock(x.mutex);
    // A message not seen before gets a count of 0, raised to 1 below, and is stored. Its third
    // report raises the count to 3 and returns false, leaving the error list alone.
    vuint32 &count = x.errorsCounts[msg];
    if (++count != 1)
        return false;
    // The path is copied out first because msg is moved from in the insertion.
    const Path p = msg.path;
    x.errors.insert(p, std::move(msg));
    return true;
}

void OwningItem::clearErrors(const ErrorGroups &groups)
{
    Extra *x = m_extra.load(std::memory_order_acquire);
    if (!x)
        return; // nothing was ever stored
    std::lock_guard<std::mutex> lock(x->mutex);
    // A removed message forgets its count, so reporting it again stores it again.
    x->errors.removeIf([x, &groups](const std::pair<const Path, ErrorMessage> &e) {
        // Only messages whose groups compare equal to the given ones are removed; the others keep
        // their place and count.
        if (ErrorGroups::cmp(e.second.errorGroups, groups) != 0)
            return false;
        x->errorsCounts.remove(e.second);
        return true;
    });
}

bool OwningItem::iterateErrors(
    const DomItem &self, FunctionRef<bool(const DomItem &source, const ErrorMessage &msg)> visitor,
    const Path &inPath) const
{
    const VMultiMap<Path, ErrorMessage> snapshot = localErrors();
    const int n = inPath.length();
    // Relies on a path sorting before its extensions, with those side by side, as Path::cmp()
    // orders them. The walk starts at inPath and ends at the first key that does not begin with
    // it. An empty inPath has n = 0, so every message matches.
    for (auto it = snapshot.lowerBound(inPath); it != snapshot.end(); ++it) {
        const Path prefix = it.key().mid(0, n);
        if (prefix.length() < n || Path::cmp(prefix, inPath) != 0)
            return true;
        if (!visitor(self, it.value()))
            return false;
    }
    return true;
}

VMultiMap<Path, ErrorMessage> OwningItem::localErrors() const
{
    Extra *x = m_extra.load(std::memory_order_acquire);
    if (!x)
        return VMultiMap<Path, ErrorMessage>();
    std::lock_guard<std::mutex> lock(x->mutex);
    // The copy is made before the lock guard is destroyed, so callers can walk it while other
    // threads add errors.
    return x->errors;
}

bool OwningItem::iterateSubOwners(const DomItem &self,
                                  FunctionRef<bool(const DomItem &owner)> visitor) const
{
    // Owning items met among the direct sub-items, contained in this item.
    const vuint64 selfId = self.id();
    const std::shared_ptr<OwningItem> selfOwner = self.owningItemPtr();
    return self.iterateDirectSubpaths([&](const PathEls::PathComponent &, DomItemMaker itemF) {
        const DomItem i = itemF();
        if (i.owningItemPtr() == selfOwner)
            return true;
        // An item of another owner is visited only if its container is this very item; one that is
        // merely reachable from here but contained elsewhere is passed over.
        if (i.container().id() == selfId)
            return visitor(i);
        return true;
    });
}

} // namespace Dom
} // namespace VZelJS
