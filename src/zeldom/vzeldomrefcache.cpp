/*
 * Looks up and stores the resolved targets of references in the cache kept by the item's
 * environment. Both static functions find that environment through the item first and then hold
 * its mutex, for a single read or for the whole check and insert, so no other store can slip in
 * between. Clearing takes the same mutex.
 */
#include "zeldom/vzeldomrefcache.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include <mutex>

namespace VZelJS {
namespace Dom {

namespace {

std::shared_ptr<DomEnvironment> environmentOf(const DomItem &item)
{
    return item.environment().ownerAs<DomEnvironment>();
}

} // namespace

RefCacheEntry RefCacheEntry::forPath(const DomItem &item, const Path &path)
{
    const std::shared_ptr<DomEnvironment> env = environmentOf(item);
    if (!env)
        return RefCacheEntry();
    std::lock_guard<std::mutex> guard(env->mutex());
    return env->referenceCacheLocked().entry(path);
}

bool RefCacheEntry::addForPath(const DomItem &item, const Path &path, const RefCacheEntry &entry,
                               AddOption option)
{
    const std::shared_ptr<DomEnvironment> env = environmentOf(item);
    if (!env)
        return false;
    std::lock_guard<std::mutex> guard(env->mutex());
    ReferenceCache &cache = env->referenceCacheLocked();
    // A stored entry stays unless the caller asks for Overwrite or brings an All entry: over a
    // stored First with one path, another First gives false, while an All replaces it.
    if (cache.contains(path) && option != AddOption::Overwrite && entry.cached != Cached::All) {
        const RefCacheEntry stored = cache.entry(path);
        if (!(stored.cached == Cached::First && stored.canonicalPaths.isEmpty()))
            return false;
        // A First entry without paths becomes All.
        RefCacheEntry all = stored;
        all.cached = Cached::All;
        cache.insert(path, all);
        return true;
    }
    cache.insert(path, entry);
    return true;
}

void DomEnvironment::clearReferenceCache()
{
    std::lock_guard<std::mutex> guard(mutex());
    m_referenceCache.clear();
}

} // namespace Dom
} // namespace VZelJS
