#pragma once

// What an environment remembers of resolving one reference path: nothing,
// the first target, or all targets (possibly none), as canonical paths.
//
//   RefCacheEntry e = RefCacheEntry::forPath(item, refPath);
//   if (e.cached == RefCacheEntry::Cached::None)
//       RefCacheEntry::addForPath(item, refPath, {RefCacheEntry::Cached::All, targets});

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vlist.h"

namespace VZelJS {
namespace Dom {

class DomItem;

class RefCacheEntry
{
public:
    enum class Cached { None = 0, First = 1, All = 2 };

    Cached cached = Cached::None;
    VList<Path> canonicalPaths;

    // The entry stored for the path in el's environment; a default entry
    // when there is none or el has no environment.
    static RefCacheEntry forPath(const DomItem &el, const Path &canonicalPath);
    // Merges entry into the stored one; true when the stored entry was set
    // from it.
    static bool addForPath(const DomItem &el, const Path &canonicalPath, const RefCacheEntry &entry,
                           AddOption addOption = AddOption::KeepExisting);
};

} // namespace Dom
} // namespace VZelJS
