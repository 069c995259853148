#pragma once

// The reference cache of an environment: for each searching reference (by
// its canonical path) the canonical paths of its first target or of all its
// targets. Each lookup and store takes the environment's lock; resolving
// happens between them, without it.
//
//   RefCacheEntry e = RefCacheEntry::forPath(refItem, refPath);
//   if (e.cached == RefCacheEntry::Cached::None) ...
//   RefCacheEntry::addForPath(refItem, refPath, {RefCacheEntry::Cached::First, {target}});

#include "zeldom/vzeldompath.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"

namespace VZelJS {
namespace Dom {

class DomItem;

class RefCacheEntry
{
public:
    enum class Cached { None = 0, First = 1, All = 2 };
    enum class AddOption { KeepExisting = 0, Overwrite = 1 };

    // The entry stored for path in the cache of item's environment (a copy);
    // None with no paths when there is none or item has no environment.
    static RefCacheEntry forPath(const DomItem &item, const Path &path);
    // Stores entry for path in item's environment: when nothing is stored;
    // over a stored entry only with Overwrite or when entry is All (a stored
    // First entry without paths also gives way). Returns whether it stored.
    static bool addForPath(const DomItem &item, const Path &path, const RefCacheEntry &entry,
                           AddOption option = AddOption::KeepExisting);

    Cached cached = Cached::None;
    VList<Path> canonicalPaths;
};

// The storage an environment keeps; callers hold the environment's lock.
class ReferenceCache
{
public:
    RefCacheEntry entry(const Path &path) const { return m_entries.value(path); }
    void insert(const Path &path, const RefCacheEntry &entry) { m_entries.insert(path, entry); }
    bool contains(const Path &path) const { return m_entries.contains(path); }
    void clear() { m_entries.clear(); }
    vsizetype size() const { return m_entries.size(); }

private:
    VHash<Path, RefCacheEntry> m_entries;
};

} // namespace Dom
} // namespace VZelJS
