// The module indexes of an environment and its reference cache.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vtranslate.h"

#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

// Looks only in this environment's own table, under the lock, and never asks the base. The inner
// map is ordered by major version, so its last entry answers a Latest request: with majors 1 and 2
// stored, Latest yields the index of 2. An unknown uri or major yields null.
std::shared_ptr<ModuleIndex> DomEnvironment::lookupModuleInEnv(const VString &uri,
                                                               int majorVersion) const
{
    std::lock_guard<std::mutex> lock(mutex());
    const auto it = m_moduleIndexWithUri.constFind(uri);
    if (it == m_moduleIndexWithUri.constEnd() || it->isEmpty())
        return nullptr;
    if (majorVersion == Version::Latest)
        return it->last();
    return it->value(majorVersion);
}

// The flag in the result is true when the answer belongs to this environment, which tells the
// mutable overload whether it may hand the index out or must copy it first. Without a base the
// flag is true even when the index is null.
std::pair<std::shared_ptr<ModuleIndex>, bool>
DomEnvironment::moduleIndexWithUriHelper(const DomItem &self, const VString &uri, int majorVersion,
                                         EnvLookup lookup) const
{
    std::shared_ptr<ModuleIndex> own;
    if (lookup != EnvLookup::BasesOnly) {
        own = lookupModuleInEnv(uri, majorVersion);
        if (lookup == EnvLookup::ThisOnly)
            return {own, true};
    }
    if (!m_base)
        return {own, true};
    const std::shared_ptr<ModuleIndex> fromBase =
        m_base->moduleIndexWithUri(self, uri, majorVersion, EnvLookup::ThisAndBases);
    // For a specific major an own index hides the base's. For Latest the greater major wins and a
    // tie goes to this environment: own 2 against base 3 yields the base's index, own 3 against
    // base 3 the own one.
    if (own && (!fromBase || majorVersion != Version::Latest ||
                own->majorVersion() >= fromBase->majorVersion()))
        return {own, true};
    return {fromBase, false};
}

std::shared_ptr<ModuleIndex> DomEnvironment::moduleIndexWithUri(const DomItem &self,
                                                                const VString &uri,
                                                                int majorVersion,
                                                                EnvLookup lookup) const
{
    return moduleIndexWithUriHelper(self, uri, majorVersion, lookup).first;
}

// With Changeable::No this returns whatever the lookup found, possibly null or an index owned by a
// base. With Changeable::Yes the result is stored in this environment, created or copied on
// demand.
std::shared_ptr<ModuleIndex> DomEnvironment::moduleIndexWithUri(const DomItem &self,
                                                                const VString &uri,
                                                                int majorVersion, EnvLookup lookup,
                                                                Changeable changeable,
                                                                const ErrorHandler &errorHandler)
{
    if (changeable == Changeable::Yes && m_options.testFlag(Option::Exported)) {
        myErrors()
            .error(vTranslate("DomEnvironment",
                              "A mutable module was requested in a multithreaded environment"))
            .handle(errorHandler);
    }
    const auto [found, own] = moduleIndexWithUriHelper(self, uri, majorVersion, lookup);
    if (changeable == Changeable::No || (found && own))
        return found;
    std::shared_ptr<ModuleIndex> newIndex;
    // An index found in a base is copied before it is handed out for change, so edits made through
    // this environment don't reach the base's object.
    if (found)
        newIndex = std::static_pointer_cast<ModuleIndex>(found->doCopy(self.copy(found)));
    else
        newIndex = std::make_shared<ModuleIndex>(uri, majorVersion);
    const Path newPath = self.copy(newIndex).canonicalPath();
    {
        // The lookup above has already released the lock, so another thread may have stored an
        // index for the same uri and major since. The table is checked again here; the stored
        // index wins and newIndex is dropped, so both callers share one object.
        std::lock_guard<std::mutex> lock(mutex());
        VMap<int, std::shared_ptr<ModuleIndex>> &byMajor = m_moduleIndexWithUri[uri];
        if (const std::shared_ptr<ModuleIndex> stored = byMajor.value(majorVersion))
            return stored;
        byMajor.insert(majorVersion, newIndex);
    }
    // A missing path is only reported: the index is already in the table and is still returned.
    if (!newPath) {
        myErrors()
            .error(vTranslate("DomEnvironment",
                              "Could not get path for newly created ModuleIndex %1 %2")
                       .arg(uri)
                       .arg(majorVersion))
            .handle(errorHandler);
    }
    return newIndex;
}

// Union of the majors known to the base chain and to this environment; a major present in both
// appears once.
VSet<int> DomEnvironment::moduleIndexMajorVersions(const DomItem &self, const VString &uri,
                                                   EnvLookup lookup) const
{
    VSet<int> res;
    if (lookup != EnvLookup::ThisOnly && m_base) {
        res = m_base->moduleIndexMajorVersions(DomItem(m_base), uri, EnvLookup::ThisAndBases);
        if (lookup == EnvLookup::BasesOnly)
            return res;
    }
    // The inner map is copied under the lock and walked after its release. An unknown uri gives an
    // empty map and adds nothing.
    VMap<int, std::shared_ptr<ModuleIndex>> snapshot;
    {
        std::lock_guard<std::mutex> lock(mutex());
        snapshot = m_moduleIndexWithUri.value(uri);
    }
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        res.insert(it.key());
    (void)self;
    return res;
}

VSet<VString> DomEnvironment::moduleIndexUris(const DomItem &self, EnvLookup lookup) const
{
    VSet<VString> res;
    if (lookup != EnvLookup::ThisOnly && m_base) {
        res = m_base->moduleIndexUris(DomItem(m_base), EnvLookup::ThisAndBases);
        if (lookup == EnvLookup::BasesOnly)
            return res;
    }
    VMap<VString, VMap<int, std::shared_ptr<ModuleIndex>>> snapshot;
    {
        std::lock_guard<std::mutex> lock(mutex());
        snapshot = m_moduleIndexWithUri;
    }
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        res.insert(it.key());
    (void)self;
    return res;
}

// Builds a two-level view, uri and then major version. Both levels are answered by functions that
// go back to the environment's lookups, each of which takes the lock for itself.
DomItem DomEnvironment::moduleIndexMap(const DomItem &self) const
{
    const Path mapPath = Path::fromField(u"moduleIndexWithUri");
    return self.copy(Map(
        mapPath,
        [this, mapPath](const DomItem &map, const VString &uri) {
            return map.copy(Map(
                mapPath.withKey(uri),
                [this, uri](const DomItem &inner, const VString &key) {
                    // The empty key stands for Undefined, "Latest" matches in either case, and
                    // other keys must be decimal numbers: "2" looks up major 2, while "abc" yields
                    // an empty item.
                    int major = Version::Undefined;
                    if (key.compare(u"Latest"_s, Vyr::CaseInsensitive) == 0) {
                        major = Version::Latest;
                    } else if (!key.isEmpty()) {
                        bool ok = false;
                        major = key.toInt(&ok, 10);
                        if (!ok)
                            return DomItem();
                    }
                    return inner.copy(
                        moduleIndexWithUriHelper(inner, uri, major, EnvLookup::ThisAndBases).first);
                },
                [this, uri](const DomItem &inner) {
                    VSet<VString> keys;
                    const VSet<int> majors = moduleIndexMajorVersions(inner, uri);
                    for (int m : majors)
                        keys.insert(m == Version::Undefined ? VString() : VString::number(m));
                    // "Latest" is offered only when some major exists. Majors Undefined and 2 give
                    // the keys "", "2" and "Latest".
                    if (!majors.isEmpty())
                        keys.insert(u"Latest"_s);
                    return keys;
                },
                u"ModuleIndex"_s));
        },
        [this](const DomItem &map) { return moduleIndexUris(map); }, u"Map<ModuleIndex>"_s));
}

// A path that isn't cached yields a default-constructed entry, the same result forPath gives for
// an item without an environment.
RefCacheEntry DomEnvironment::referenceCacheEntry(const Path &path) const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_referenceCache.value(path);
}

bool DomEnvironment::addReferenceCacheEntry(const Path &path, const RefCacheEntry &entry,
                                            AddOption option)
{
    std::lock_guard<std::mutex> lock(mutex());
    const auto it = m_referenceCache.constFind(path);
    // A stored entry is kept only if it already holds something, the new one isn't All, and
    // Overwrite wasn't asked for. So a complete result replaces a partial one, but a partial one
    // can't displace a complete one by default.
    if (it != m_referenceCache.constEnd() && entry.cached != RefCacheEntry::Cached::All &&
        it->cached != RefCacheEntry::Cached::None && option != AddOption::Overwrite)
        return false;
    m_referenceCache.insert(path, entry);
    return true;
}

RefCacheEntry RefCacheEntry::forPath(const DomItem &item, const Path &path)
{
    if (const std::shared_ptr<DomEnvironment> env = item.environment().ownerAs<DomEnvironment>())
        return env->referenceCacheEntry(path);
    return RefCacheEntry();
}

// False means either that the item has no environment or that the cache kept its existing entry.
bool RefCacheEntry::addForPath(const DomItem &item, const Path &path, const RefCacheEntry &entry,
                               AddOption option)
{
    if (const std::shared_ptr<DomEnvironment> env = item.environment().ownerAs<DomEnvironment>())
        return env->addReferenceCacheEntry(path, entry, option);
    return false;
}

} // namespace Dom
} // namespace VZelJS
