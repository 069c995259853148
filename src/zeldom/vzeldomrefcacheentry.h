#pragma once

// RefCacheEntry: what an environment remembers of the resolution of one
// reference path: whether the first target or all targets are known, and
// their canonical paths.
//
//   RefCacheEntry e = RefCacheEntry::forPath(item, p);
//   if (e.cached == RefCacheEntry::Cached::All) ... e.canonicalPaths ...
//   RefCacheEntry::addForPath(item, p, {RefCacheEntry::Cached::All, paths});

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vlist.h"

namespace VZelJS {
namespace Dom {

class RefCacheEntry
{
public:
    enum class Cached { None = 0, First = 1, All = 2 };

    // The entry stored for the path in the environment of the item; an
    // entry of kind None when there is none or the item's top is no
    // environment.
    static RefCacheEntry forPath(const DomItem &item, const Path &path);
    // Stores the entry in the environment of the item. An All entry always
    // replaces what was stored; others replace a stored one only with
    // Overwrite. False when nothing was stored.
    static bool addForPath(const DomItem &item, const Path &path, const RefCacheEntry &entry,
                           AddOption option = AddOption::KeepExisting);

    Cached cached = Cached::None;
    VList<Path> canonicalPaths;
};

} // namespace Dom
} // namespace VZelJS
