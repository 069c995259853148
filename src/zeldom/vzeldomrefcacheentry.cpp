/*
 * Keeps the resolved targets of references in the environment, keyed by the path the caller
 * passes. The static functions only find the item's environment and forward to it; the
 * environment's members do the work on the map under its mutex. The lock is taken inside those
 * members, so a caller must not hold it already.
 */
#include "zeldom/vzeldomrefcacheentry.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"

#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

RefCacheEntry RefCacheEntry::forPath(const DomItem &el, const Path &canonicalPath)
{
    const std::shared_ptr<DomEnvironment> env = el.environment().ownerAs<DomEnvironment>();
    if (!env) {
        vCWarning(domLog) << "No Env for reference" << canonicalPath.toString() << "from"
                          << domTypeToString(el.internalKind()) << el.canonicalPath().toString();
        return RefCacheEntry();
    }
    return env->referenceCacheEntry(canonicalPath);
}

bool RefCacheEntry::addForPath(const DomItem &el, const Path &canonicalPath,
                               const RefCacheEntry &entry, AddOption addOption)
{
    const std::shared_ptr<DomEnvironment> env = el.environment().ownerAs<DomEnvironment>();
    if (!env)
        return false;
    return env->addReferenceCacheEntry(canonicalPath, entry, addOption);
}

RefCacheEntry DomEnvironment::referenceCacheEntry(const Path &path) const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_referenceCache.value(path);
}

bool DomEnvironment::addReferenceCacheEntry(const Path &path, const RefCacheEntry &entry,
                                            AddOption addOption)
{
    std::lock_guard<std::mutex> lock(mutex());
    // An unknown path gets a default entry here, whose kind is None, so it passes the test below
    // and takes the new entry.
    RefCacheEntry &stored = m_referenceCache[path];
    bool replaced = false;
    if (stored.cached == RefCacheEntry::Cached::None || addOption == AddOption::Overwrite ||
        entry.cached == RefCacheEntry::Cached::All) {
        stored = entry;
        replaced = true;
    }
    // A first target that does not exist means there are no targets at all.
    if (stored.cached == RefCacheEntry::Cached::First && stored.canonicalPaths.isEmpty())
        stored.cached = RefCacheEntry::Cached::All;
    // False means that an earlier First or All entry was kept and the caller's entry was dropped.
    return replaced;
}

void DomEnvironment::clearReferenceCache()
{
    std::lock_guard<std::mutex> lock(mutex());
    m_referenceCache.clear();
}

} // namespace Dom
} // namespace VZelJS
