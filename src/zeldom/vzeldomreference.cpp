// Following references: a reference's path is resolved from the reference
// element itself. The targets of searching paths are kept in the
// environment's reference cache as canonical paths, resolved again from the
// environment on use, so a target that moved is noticed.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomrefcacheentry.h"

#include "vyr/core/vlogging.h"

namespace VZelJS {
namespace Dom {

using namespace Vyr::Literals;

// A path counts as searching as soon as one component descends, branches, filters, walks a chain
// or looks up a name. Plain field, key and index steps do not count: @lookup.type[name] gives true
// at its first component, while $top.zelFileWithPath[p] gives false and is resolved anew on each
// use.
bool Reference::shouldCache() const
{
    for (int i = 0; i < referredObjectPath.length(); ++i) {
        const PathEls::PathComponent &c = referredObjectPath.component(i);
        switch (c.kind()) {
        case PathEls::Kind::Empty:
        case PathEls::Kind::Any:
        case PathEls::Kind::Filter:
            return true;
        case PathEls::Kind::Current:
            switch (c.asCurrent()->currentKind) {
            case PathCurrent::ObjChain:
            case PathCurrent::ScopeChain:
            case PathCurrent::LookupStrict:
            case PathCurrent::LookupDynamic:
            case PathCurrent::Lookup:
                return true;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

bool Reference::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const PathEls::PathComponent c = PathEls::Field(VStringView(u"referredObjectPath"));
    // Both values are offered as callbacks, so listing the subpaths does not in itself follow the
    // reference. This one holds c by reference, so the visitor must call it before this function
    // returns.
    if (!visitor(c, [this, &self, &c]() {
            return self.subDataItem(c, VCborValue(referredObjectPath.toString()));
        }))
        return false;
    return visitor(PathEls::Field(VStringView(u"get")), [this, &self]() { return get(self); });
}

// The same two names are handled in iterateDirectSubpaths() and field(); a name added to one of
// the three has to be added to the others.
VList<VString> Reference::fields(const DomItem &) const
{
    static const VList<VString> res{u"referredObjectPath"_s, u"get"_s};
    return res;
}

DomItem Reference::field(const DomItem &self, VStringView name) const
{
    if (name == VStringView(u"referredObjectPath"))
        return self.subDataItem(PathEls::Field(name), VCborValue(referredObjectPath.toString()));
    if (name == VStringView(u"get"))
        return get(self);
    return DomItem();
}

DomItem Reference::index(const DomItem &, vint64) const
{
    return DomItem();
}

DomItem Reference::key(const DomItem &, const VString &) const
{
    return DomItem();
}

// Yields the first target: from the cache when the path is searching and the stored path still
// resolves, otherwise from a new resolution. An empty item stands for no path or no target.
DomItem Reference::get(const DomItem &self, const ErrorHandler &h, VList<Path> *visitedRefs) const
{
    if (!referredObjectPath)
        return DomItem();
    DomItem res;
    DomItem env;
    Path selfPath;
    if (shouldCache()) {
        env = self.environment();
        if (env) {
            selfPath = self.canonicalPath();
            const RefCacheEntry cached = RefCacheEntry::forPath(self, selfPath);
            if (cached.cached != RefCacheEntry::Cached::None) {
                // getAll() stores an All entry without paths when its search finds nothing; such
                // an entry answers here without another search.
                if (cached.canonicalPaths.isEmpty())
                    return DomItem();
                const Path target = cached.canonicalPaths.first();
                // An empty path must not be tried: path() answers it with the item it is called
                // on, so env itself would pass as the target.
                if (target) {
                    res = env.path(target, &defaultErrorHandler);
                    if (res)
                        return res;
                    vCWarning(refLog) << "referenceCache outdated, reference at" << selfPath
                                      << "leads to invalid path" << target;
                }
            }
        }
    }
    VList<Path> localRefs;
    self.resolve(
        referredObjectPath,
        [&res](const Path &, const DomItem &item) {
            res = item;
            return false;
        },
        h, ResolveOption::None, referredObjectPath, visitedRefs ? visitedRefs : &localRefs);
    // Set only for a searching path, so direct paths store nothing.
    if (env) {
        RefCacheEntry entry;
        entry.cached = RefCacheEntry::Cached::First;
        entry.canonicalPaths.append(res.canonicalPath());
        RefCacheEntry::addForPath(env, selfPath, entry, AddOption::KeepExisting);
    }
    return res;
}

// Only an All entry can answer from the cache. A First entry may lack further targets, so the
// search runs again and its All entry replaces the First one.
VList<DomItem> Reference::getAll(const DomItem &self, const ErrorHandler &h,
                                 VList<Path> *visitedRefs) const
{
    VList<DomItem> res;
    if (!referredObjectPath)
        return res;
    DomItem env;
    Path selfPath;
    if (shouldCache()) {
        env = self.environment();
        selfPath = self.canonicalPath();
        const RefCacheEntry cached = RefCacheEntry::forPath(env, selfPath);
        if (cached.cached == RefCacheEntry::Cached::All) {
            bool outdated = false;
            for (const Path &target : cached.canonicalPaths) {
                const DomItem t = env.path(target, &defaultErrorHandler);
                if (!t) {
                    vCWarning(refLog) << "referenceCache outdated, reference at" << selfPath
                                      << "leads to invalid path" << target;
                    outdated = true;
                    // One lost target discards the whole list, including those already collected;
                    // otherwise the search below would append its finds behind them and list
                    // targets twice.
                    res.clear();
                    break;
                }
                res.append(t);
            }
            if (!outdated)
                return res;
        }
    }
    self.resolve(
        referredObjectPath,
        [&res](const Path &, const DomItem &item) {
            res.append(item);
            return true;
        },
        h, ResolveOption::None, referredObjectPath, visitedRefs);
    if (env) {
        RefCacheEntry entry;
        entry.cached = RefCacheEntry::Cached::All;
        for (const DomItem &t : res) {
            // An empty item has no path to keep: if stored, an empty path would resolve to env on
            // the next call and pass as a target.
            if (t)
                entry.canonicalPaths.append(t.canonicalPath());
            else
                vCWarning(refLog) << "getAll of reference at" << selfPath << "visits empty items.";
        }
        RefCacheEntry::addForPath(env, selfPath, entry, AddOption::KeepExisting);
    }
    return res;
}

// Hands this item to its Reference as self, the starting point of the resolution. Other kinds of
// item give an empty result and report nothing to h.
DomItem DomItem::get(const ErrorHandler &h, VList<Path> *visitedRefs) const
{
    if (const Reference *r = as<Reference>())
        return r->get(*this, h, visitedRefs);
    return DomItem();
}

VList<DomItem> DomItem::getAll(const ErrorHandler &h, VList<Path> *visitedRefs) const
{
    if (const Reference *r = as<Reference>())
        return r->getAll(*this, h, visitedRefs);
    return VList<DomItem>();
}

} // namespace Dom
} // namespace VZelJS
