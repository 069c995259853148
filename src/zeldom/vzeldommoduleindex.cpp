/*
 * Gathers what one module, a URI with a major version, exports from several loaded files, and
 * shows it per minor version. Type description files register their paths through
 * ensureInModuleIndex, and zeldirsToLoad adds the path of the module's zeldir file. The index
 * keeps only these paths and reads the exports from the files on request. A ModuleScope holds just
 * a URI and a version and asks its owning index for the rest. The index's mutex guards the source
 * lists and the scope map; it is not recursive, so methods release it before calling others that
 * lock it.
 */
#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"

#include <climits>
#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// The first of the paths that names an existing file, as its canonical path.
VString firstExistingFile(const VStringList &loadPaths, const VString &subPath)
{
    for (const VString &p : loadPaths) {
        const VFileInfo info(p + u"/"_s + subPath);
        // The first load path with the file wins. The canonical form resolves links, so one file
        // reached by two routes gets a single path.
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return VString();
}

// "Dom", "Exports": a module without its "zeldir" file.
ErrorGroups myExportErrors()
{
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("Exports")};
    return groups;
}

bool equalAutoExports(const ModuleAutoExport &a, const ModuleAutoExport &b)
{
    return a.import == b.import && a.inheritVersion == b.inheritVersion;
}

} // namespace

// ---- ModuleIndex

ModuleIndex::ModuleIndex(const VString &uri, int majorVersion, const VDateTime &lastDataUpdateAt,
                         int derivedFrom)
    : OwningItem(derivedFrom, lastDataUpdateAt), m_uri(uri), m_majorVersion(majorVersion)
{}

// Scopes have a single owner and cannot be shared, so the copy makes new ones for the same minor
// versions, after the other index's mutex is released.
ModuleIndex::ModuleIndex(const ModuleIndex &o)
    : OwningItem(o), m_uri(o.m_uri), m_majorVersion(o.m_majorVersion)
{
    VList<int> minors;
    {
        std::lock_guard<std::mutex> lock(o.mutex());
        m_typeDescriptionSources.append(o.m_typeDescriptionSources);
        m_moduleFileSources.append(o.m_moduleFileSources);
        for (const auto &[minor, scope] : o.m_scopesByMinorVersion)
            minors.append(minor);
    }
    for (int minor : minors)
        ensureMinorVersion(minor);
}

ModuleIndex::~ModuleIndex()
{
    // Declared outside the locked block, so the scopes are destroyed only after the mutex is free
    // again.
    std::map<int, std::unique_ptr<ModuleScope>> scopes;
    {
        std::lock_guard<std::mutex> lock(mutex());
        scopes.swap(m_scopesByMinorVersion);
    }
}

Path ModuleIndex::canonicalPath(const DomItem &) const
{
    return Paths::moduleIndexPath(m_uri, m_majorVersion);
}

std::shared_ptr<OwningItem> ModuleIndex::doCopy(const DomItem &) const
{
    return std::make_shared<ModuleIndex>(*this);
}

// Returns the scope for a minor version and makes it on first request. All negative numbers mean
// the latest version and share one entry. The index owns the scope and keeps an existing one, so
// callers must not delete the pointer or use it after the index is gone.
ModuleScope *ModuleIndex::ensureMinorVersion(int minorVersion)
{
    if (minorVersion < 0)
        minorVersion = Version::Latest;
    {
        std::lock_guard<std::mutex> lock(mutex());
        const auto it = m_scopesByMinorVersion.find(minorVersion);
        if (it != m_scopesByMinorVersion.end())
            return it->second.get();
    }
    auto newScope = std::make_unique<ModuleScope>(m_uri, Version(m_majorVersion, minorVersion));
    std::lock_guard<std::mutex> lock(mutex());
    // Another caller may have stored one meanwhile: that one wins.
    const auto [it, inserted] = m_scopesByMinorVersion.try_emplace(minorVersion, nullptr);
    // The new entry holds a null pointer until this assignment; the lock is still held, so no
    // other caller can see it.
    if (inserted)
        it->second = std::move(newScope);
    return it->second.get();
}

// Returns a copy in ascending order, which callers can walk while scopes are being added.
VList<int> ModuleIndex::minorVersions() const
{
    VList<int> res;
    std::lock_guard<std::mutex> lock(mutex());
    for (const auto &[minor, scope] : m_scopesByMinorVersion)
        res.append(minor);
    return res;
}

// Looks for the main zeldir file, trying the versioned directory in every load path before the
// unversioned one. For "A.B" with major version 2 that is "A/B.2/zeldir" in each path, then
// "A/B/zeldir"; a negative major version skips the first round. The file found replaces the
// previous module file source and from then on counts among sources(). If none is found, the
// earlier list is kept and returned.
VList<Path> ModuleIndex::zeldirsToLoad(const DomItem &self)
{
    VStringList loadPaths;
    if (const auto env = self.environment().ownerAs<DomEnvironment>())
        loadPaths = env->loadPaths();
    const VString joinedPaths = loadPaths.join(u", "_s);
    const VString subPath = m_uri.split(VChar(u'.')).join(VChar(u'/'));
    VString found;
    if (m_majorVersion >= 0) {
        vCDebug(importingLog) << "ModuleIndex::zeldirsToLoad: Searching versioned module" << subPath
                              << m_majorVersion << "in" << joinedPaths;
        found = firstExistingFile(loadPaths, subPath + u"."_s + VString::number(m_majorVersion) +
                                                 u"/zeldir"_s);
        if (!found.isEmpty())
            vCDebug(importingLog) << "Found versioned module in " << found;
    }
    if (found.isEmpty()) {
        vCDebug(importingLog) << "ModuleIndex::zeldirsToLoad: Searching unversioned module"
                              << subPath << "in" << joinedPaths;
        found = firstExistingFile(loadPaths, subPath + u"/zeldir"_s);
        if (!found.isEmpty())
            vCDebug(importingLog) << "Found unversioned module in " << found;
    }
    if (!found.isEmpty()) {
        std::lock_guard<std::mutex> lock(mutex());
        m_moduleFileSources =
            VList<Path>{ExternalOwningItem::canonicalPathFor(DomType::ZeldirFile, found)};
    } else if (m_uri != u"ZEL"_s) {
        // Reached for modules other than ZEL, which may lack a zeldir file without a warning.
        vCDebug(importingLog) << "ModuleIndex::zeldirsToLoad: zeldir at" << (m_uri + u"/zeldir"_s)
                              << " was not found in " << joinedPaths;
        ErrorMessage warning = myExportErrors().warning(
            vTranslate("ModuleIndex", "Failed to find main zeldir file for %1 %2 in %3.")
                .arg(m_uri)
                .arg(m_majorVersion)
                .arg(joinedPaths));
        // Must come before the next line, which moves the warning away into this index's own
        // errors.
        warning.handle();
        addErrorLocal(std::move(warning));
    }
    // The lock taken in the branch above ended with its block; were it still held, this one would
    // deadlock.
    std::lock_guard<std::mutex> lock(mutex());
    return m_moduleFileSources;
}

void ModuleIndex::addTypeDescriptionSource(const Path &source)
{
    std::lock_guard<std::mutex> lock(mutex());
    if (!m_typeDescriptionSources.contains(source))
        m_typeDescriptionSources.append(source);
}

// Type descriptions come first, then at most one module file, and exports are collected in this
// order. The result is a copy, so callers resolve the paths without holding the mutex.
VList<Path> ModuleIndex::sources() const
{
    std::lock_guard<std::mutex> lock(mutex());
    VList<Path> res = m_typeDescriptionSources;
    if (!m_moduleFileSources.isEmpty())
        res.append(m_moduleFileSources.first());
    return res;
}

// Unites the names from all sources whatever their version. A scope may therefore list a name for
// which it has no export: one added in 2.5 is also a key in the scope of 2.0, with an empty list.
VSet<VString> ModuleIndex::exportNames(const DomItem &self) const
{
    VSet<VString> res;
    for (const Path &p : sources())
        res.unite(self.path(p, &defaultErrorHandler).field(u"exports").keys());
    return res;
}

// Picks the entries with the highest minor version not above the requested one. With entries 2.0,
// 2.3, 2.3 and 2.7 and minor version 5, 2.0 is taken first, the first 2.3 replaces it, the second
// joins it, and 2.7 is too new. Entries without a valid version fit every request; if both sorts
// are found, an error is added and the versioned ones come first.
VList<DomItem> ModuleIndex::exportsWithNameAndMinorVersion(const DomItem &self, const VString &name,
                                                           int minorVersion) const
{
    // Built before minorVersion may become INT_MAX, so that errors name the scope that was asked
    // for.
    const Path errorPath = Paths::moduleScopePath(m_uri, Version(m_majorVersion, minorVersion))
                               .withField(u"exports")
                               .withKey(name);
    const VList<Path> mySources = sources();
    // A negative number asks for the latest version; INT_MAX lets every minor version pass the
    // upper bound below.
    if (minorVersion < 0 && !mySources.isEmpty())
        minorVersion = INT_MAX;
    VList<DomItem> unversioned;
    VList<DomItem> best;
    int bestMinor = -1;
    for (const Path &source : mySources) {
        const DomItem sourceItem = self.path(source, &defaultErrorHandler);
        const DomItem exports = sourceItem.field(u"exports").key(name);
        const vint64 n = exports.indexes();
        for (vint64 i = 0; i < n; ++i) {
            const DomItem e = exports.index(i);
            if (!e)
                continue;
            const Version *v = e.field(u"version").as<Version>();
            if (!v || !v->isValid()) {
                unversioned.append(e);
                continue;
            }
            if (m_majorVersion < 0) {
                self.addError(ErrorMessage(
                    myVersioningErrors()
                        .error(vTranslate("ModuleIndex",
                                          "Module %1 (unversioned) has versioned entries for "
                                          "'%2' from %3")
                                   .arg(m_uri)
                                   .arg(name)
                                   .arg(sourceItem.canonicalPath().toString()))
                        .withPath(errorPath)));
            }
            if (v->majorVersion == m_majorVersion && bestMinor <= v->minorVersion &&
                v->minorVersion <= minorVersion) {
                // A newer match discards the older ones, while an equal one is added to them.
                if (v->minorVersion > bestMinor) {
                    best.clear();
                    bestMinor = v->minorVersion;
                }
                best.append(e);
            }
        }
    }
    if (unversioned.isEmpty())
        return best;
    if (best.isEmpty())
        return unversioned;
    self.addError(ErrorMessage(
        myVersioningErrors()
            .error(vTranslate("ModuleIndex", "Module %1 (major version %2) has "
                                             "versioned and unversioned entries for '%3'")
                       .arg(m_uri)
                       .arg(m_majorVersion)
                       .arg(name))
            .withPath(errorPath)));
    return best + unversioned;
}

// Tries the reference cache first, which holds the canonical paths of the entries, and resolves
// each path anew. Otherwise it reads all sources, drops duplicates and offers the list to the
// cache.
VList<DomItem> ModuleIndex::autoExports(const DomItem &self) const
{
    const Path selfPath = Paths::moduleIndexPath(m_uri, m_majorVersion).withField(u"autoExports");
    const RefCacheEntry cached = RefCacheEntry::forPath(self, selfPath);
    if (cached.cached == RefCacheEntry::Cached::All) {
        const DomItem env = self.environment();
        VList<DomItem> res;
        // One path that no longer resolves discards the whole cached list, so a partial result is
        // not returned.
        bool outdated = false;
        for (const Path &p : cached.canonicalPaths) {
            const DomItem item = env.path(p, &defaultErrorHandler);
            if (!item) {
                vWarning() << "referenceCache outdated, reference at " << selfPath
                           << " leads to invalid path " << p;
                outdated = true;
                break;
            }
            res.append(item);
        }
        if (!outdated)
            return res;
    }
    VSet<VString> seenUris;
    VList<ModuleAutoExport> taken;
    VList<DomItem> res;
    VList<Path> paths;
    for (const Path &source : sources()) {
        const DomItem autoExports = self.path(source, &defaultErrorHandler).field(u"autoExports");
        for (const DomItem &value : autoExports.values()) {
            const ModuleAutoExport *a = value.as<ModuleAutoExport>();
            if (!a)
                continue;
            const VString uriText = a->import.uri.toString();
            // Entries are compared in full only if their URI was seen before. The same URI with
            // another inheritVersion is not a duplicate and is kept.
            if (seenUris.contains(uriText)) {
                bool known = false;
                for (const ModuleAutoExport &t : taken)
                    known = known || equalAutoExports(t, *a);
                if (known)
                    continue;
            }
            seenUris.insert(uriText);
            taken.append(*a);
            res.append(value);
            paths.append(value.canonicalPath());
        }
    }
    RefCacheEntry entry;
    entry.cached = RefCacheEntry::Cached::All;
    entry.canonicalPaths = paths;
    RefCacheEntry::addForPath(self, selfPath, entry, AddOption::KeepExisting);
    return res;
}

// Takes over the type description sources and minor versions of the other index; this index's
// module file source stays as it is. The two mutexes are locked one after the other, since holding
// both could deadlock if two threads merged a pair of indexes in opposite directions.
void ModuleIndex::mergeWith(const std::shared_ptr<ModuleIndex> &other)
{
    if (!other || other.get() == this)
        return;
    VList<Path> otherSources;
    VList<int> otherMinors;
    {
        std::lock_guard<std::mutex> lock(other->mutex());
        otherSources = other->m_typeDescriptionSources;
        for (const auto &[minor, scope] : other->m_scopesByMinorVersion)
            otherMinors.append(minor);
    }
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const Path &p : otherSources) {
            if (!m_typeDescriptionSources.contains(p))
                m_typeDescriptionSources.append(p);
        }
    }
    // Must run after the lock above is released, since ensureMinorVersion takes the same mutex.
    for (int minor : otherMinors)
        ensureMinorVersion(minor);
}

bool ModuleIndex::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"uri", m_uri))
        return false;
    if (!self.dvValueField(visitor, u"majorVersion", m_majorVersion))
        return false;
    if (!self.dvItemField(visitor, u"moduleScope", [this, &self]() {
            // Scopes are made on lookup: the map asks the index it shows.
            auto *index = const_cast<ModuleIndex *>(this);
            return self.subMapItem(Map(
                self.pathFromOwner().withField(u"moduleScope"),
                [index](const DomItem &map, const VString &key) {
                    // An empty key or "Latest" in any case selects the latest version and "7"
                    // minor version 7, while a key that is no number gives an empty item. A lookup
                    // creates the scope if needed.
                    int minor = Version::Latest;
                    if (!key.isEmpty() && key.compare(u"Latest"_s, Vyr::CaseInsensitive) != 0) {
                        bool ok = false;
                        minor = key.toInt(&ok, 10);
                        if (!ok)
                            return DomItem();
                    }
                    return map.copy(
                        static_cast<const ModuleScope *>(index->ensureMinorVersion(minor)));
                },
                [index](const DomItem &) {
                    VSet<VString> keys;
                    const VList<int> minors = index->minorVersions();
                    for (int m : minors) {
                        if (m >= 0)
                            keys.insert(VString::number(m));
                    }
                    // The empty key stands for the latest version and is listed as soon as the
                    // index has some scope, even if the latest one has not been made yet.
                    if (!minors.isEmpty())
                        keys.insert(VString());
                    return keys;
                },
                u"Map<List<Exports>>"_s));
        }))
        return false;
    if (!self.dvReferences(visitor, PathEls::Field(u"sources"), sources()))
        return false;
    return self.dvItemField(visitor, u"autoExports", [this, &self]() {
        return self.subValueItem(PathEls::Field(u"autoExports"), autoExports(self));
    });
}

// ---- ModuleScope

ModuleScope::ModuleScope(const VString &uri, const Version &version)
    : m_uri(uri), m_version(version)
{}

// The key must match those of the index's moduleScope map: version 2.3 gives the key "3", a
// version that is not valid the empty key.
Path ModuleScope::pathFromOwner(const DomItem &) const
{
    return Path::fromField(u"moduleScope")
        .withKey(m_version.isValid() ? VString::number(m_version.minorVersion) : VString());
}

Path ModuleScope::canonicalPath(const DomItem &self) const
{
    return self.owner().canonicalPath().withPath(pathFromOwner(self));
}

bool ModuleScope::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"uri", m_uri))
        return false;
    if (!self.dvWrapField(visitor, u"version", m_version))
        return false;
    // Copied to a local because the map callbacks may run after this call has ended. For the same
    // reason they reach the index through the owner of the map item and not through `this`.
    const int minor = m_version.minorVersion;
    auto exportNames = [](const DomItem &map) {
        const DomItem owner = map.owner();
        const ModuleIndex *index = owner.as<ModuleIndex>();
        return index ? index->exportNames(owner) : VSet<VString>();
    };
    if (!self.dvItemField(visitor, u"exports", [&self, minor, exportNames]() {
            return self.subMapItem(Map(
                self.pathFromOwner().withField(u"exports"),
                [minor](const DomItem &map, const VString &name) {
                    const DomItem owner = map.owner();
                    const ModuleIndex *index = owner.as<ModuleIndex>();
                    if (!index)
                        return DomItem();
                    return map.subValueItem(
                        PathEls::Key(name),
                        index->exportsWithNameAndMinorVersion(owner, name, minor));
                },
                exportNames, u"List<Exports>"_s));
        }))
        return false;
    if (!self.dvItemField(visitor, u"symbols", [&self, exportNames]() {
            return self.subMapItem(Map(
                self.pathFromOwner().withField(u"symbols"),
                [](const DomItem &map, const VString &name) {
                    // Each symbol is a reference to the entry of the same name in this scope's own
                    // exports, so the export list is worked out only when the reference is
                    // followed.
                    return map.subReferencesItem(PathEls::Key(name),
                                                 VList<Path>{Path::fromCurrent(PathCurrent::Obj)
                                                                 .withField(u"exports")
                                                                 .withKey(name)});
                },
                exportNames, u"List<References>"_s));
        }))
        return false;
    // Auto exports do not depend on the minor version, so each scope shows the list of its index.
    return self.dvItemField(visitor, u"autoExports", [&self]() {
        // The containing object of a scope is its module index.
        return self.owner().field(u"autoExports");
    });
}

// ---- Registration of loaded module files

void ZeltypesFile::ensureInModuleIndex(const DomItem &self) const
{
    const DomItem envItem = self.environment();
    const std::shared_ptr<DomEnvironment> env = envItem.ownerAs<DomEnvironment>();
    if (!env)
        return;
    // Registers this file with the index of each URI and major version it lists: "A.B" with major
    // versions 1 and 2 concerns two indexes. They receive only the path, and calling this again
    // adds nothing, as known paths are skipped.
    const Path selfPath = self.canonicalPath();
    for (auto it = m_uris.constBegin(); it != m_uris.constEnd(); ++it) {
        for (int major : it.value()) {
            const std::shared_ptr<ModuleIndex> index = env->moduleIndexWithUri(
                envItem, it.key(), major, EnvLookup::ThisAndBases, Changeable::Yes, nullptr);
            index->addTypeDescriptionSource(selfPath);
        }
    }
}

} // namespace Dom
} // namespace VZelJS
