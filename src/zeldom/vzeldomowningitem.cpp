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
    return revisionCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

OwningItem::OwningItem(int derivedFrom)
    : m_derivedFrom(derivedFrom), m_revision(nextRevision()),
      m_createdAt(VDateTime::currentDateTimeUtc()), m_lastDataUpdateAt(m_createdAt),
      m_frozenAt(epochUtc())
{}

OwningItem::OwningItem(int derivedFrom, const VDateTime &lastDataUpdateAt)
    : m_derivedFrom(derivedFrom), m_revision(nextRevision()),
      m_createdAt(VDateTime::currentDateTimeUtc()), m_lastDataUpdateAt(lastDataUpdateAt),
      m_frozenAt(epochUtc())
{}

OwningItem::OwningItem(int derivedFrom, const VDateTime &createdAt,
                       const VDateTime &lastDataUpdateAt)
    : m_derivedFrom(derivedFrom), m_revision(nextRevision()), m_createdAt(createdAt),
      m_lastDataUpdateAt(lastDataUpdateAt), m_frozenAt(epochUtc())
{}

OwningItem::OwningItem(const OwningItem &o)
    : DomBase(o), m_derivedFrom(o.revision()), m_revision(nextRevision()),
      m_createdAt(VDateTime::currentDateTimeUtc()), m_lastDataUpdateAt(o.lastDataUpdateAt()),
      m_frozenAt(epochUtc())
{
    const VMultiMap<Path, ErrorMessage> snapshot = o.localErrors();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors = snapshot;
}

Path OwningItem::pathFromOwner(const DomItem &) const
{
    return Path();
}

bool OwningItem::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const PathEls::PathComponent c = PathEls::Field(VStringView(u"errors"));
    return visitor(c, [this, &self]() {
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
    if (!s.pathFromSource || !s.pathToSource)
        return DomItem();
    // Outside any environment there is no containing object: not an error.
    return self.path(s.pathToSource, &silentError);
}

int OwningItem::revision() const
{
    return m_revision;
}

VDateTime OwningItem::lastDataUpdateAt() const
{
    return m_lastDataUpdateAt;
}

void OwningItem::refreshedDataAt(VDateTime tNew)
{
    if (m_lastDataUpdateAt < tNew)
        m_lastDataUpdateAt = tNew;
}

bool OwningItem::frozen() const
{
    return m_frozenAt > m_createdAt;
}

bool OwningItem::freeze()
{
    if (frozen())
        return false;
    m_frozenAt = VDateTime::currentDateTimeUtc();
    if (m_frozenAt <= m_createdAt)
        m_frozenAt = m_createdAt.addSecs(1);
    return true;
}

void OwningItem::addError(const DomItem &, ErrorMessage &&msg)
{
    addErrorLocal(std::move(msg));
}

bool OwningItem::addErrorLocal(ErrorMessage &&msg)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    vuint32 &count = m_errorsCounts[msg];
    if (++count != 1)
        return false;
    const Path p = msg.path;
    m_errors.insert(p, std::move(msg));
    return true;
}

void OwningItem::clearErrors(const ErrorGroups &groups)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A removed message forgets its count, so reporting it again stores it again.
    m_errors.removeIf([this, &groups](const std::pair<const Path, ErrorMessage> &e) {
        if (ErrorGroups::cmp(e.second.errorGroups, groups) != 0)
            return false;
        m_errorsCounts.remove(e.second);
        return true;
    });
}

bool OwningItem::iterateErrors(
    const DomItem &self, FunctionRef<bool(const DomItem &source, const ErrorMessage &msg)> visitor,
    const Path &inPath) const
{
    const VMultiMap<Path, ErrorMessage> snapshot = localErrors();
    const int n = inPath.length();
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
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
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
        if (i.container().id() == selfId)
            return visitor(i);
        return true;
    });
}

} // namespace Dom
} // namespace VZelJS
