// Module indexes of an environment: lookups through the base chain, the key
// listings and their item view.

#include "zeldom/vzeldomtop.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldompaths.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vtranslate.h"

#include <algorithm>
#include <mutex>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

// Returns the module with the major it is stored under, so that a Latest request learns the real
// number: with majors 1 and 3 stored it gets 3 and that index. On a miss the requested version
// comes back unchanged with a null module, so callers must test the module and not the number.
std::pair<int, std::shared_ptr<ModuleIndex>>
DomEnvironment::lookupModuleEntry(const VString &uri, int majorVersion) const
{
    std::lock_guard<std::mutex> lock(mutex());
    auto it = m_moduleIndexWithUri.find(uri);
    if (it == m_moduleIndexWithUri.end() || it.value().isEmpty())
        return {majorVersion, nullptr};
    const VMap<int, std::shared_ptr<ModuleIndex>> &inner = it.value();
    if (majorVersion == Version::Latest)
        return {inner.lastKey(), inner.last()};
    return {majorVersion, inner.value(majorVersion)};
}

std::shared_ptr<ModuleIndex> DomEnvironment::lookupModuleInEnv(const VString &uri,
                                                               int majorVersion) const
{
    return lookupModuleEntry(uri, majorVersion).second;
}

// Searches this environment and then the base chain, and records the origin as seen from here:
// whatever the base returns is labelled FromBase, even if the base found it in its own table. The
// mutable moduleIndexWithUri relies on that label to decide whether to copy.
DomEnvironment::ModuleLookupResult DomEnvironment::moduleIndexWithUriHelper(const DomItem &self,
                                                                            const VString &uri,
                                                                            int majorVersion,
                                                                            EnvLookup mode) const
{
    std::pair<int, std::shared_ptr<ModuleIndex>> own{majorVersion, nullptr};
    if (mode != EnvLookup::BasesOnly) {
        own = lookupModuleEntry(uri, majorVersion);
        if (mode == EnvLookup::ThisOnly)
            return {own.second, ModuleLookupResult::FromThis};
    }
    if (!m_base)
        return {own.second, ModuleLookupResult::FromThis};
    // For the latest version the greater major wins, so ask the base for its
    // key too.
    const ModuleLookupResult fromBase =
        m_base->moduleIndexWithUriHelper(self, uri, majorVersion, EnvLookup::ThisAndBases);
    // An own module hides the base's for a specific major. Only a Latest request that both sides
    // can answer needs the comparison below.
    if (own.second) {
        if (!fromBase.module || majorVersion != Version::Latest)
            return {own.second, ModuleLookupResult::FromThis};
        // The base chain's answer for the latest version is its greatest major.
        int baseMajor = Version::Latest;
        // The base's majors are gathered over its whole chain. With own major 2 and base majors 1
        // and 3, baseMajor becomes 3 and the base's module is returned; with own major 3 the tie
        // goes to this environment.
        for (int major : m_base->moduleIndexMajorVersions(self, uri))
            baseMajor = std::max(baseMajor, major);
        if (own.first >= baseMajor)
            return {own.second, ModuleLookupResult::FromThis};
    }
    return {fromBase.module, ModuleLookupResult::FromBase};
}

std::shared_ptr<ModuleIndex> DomEnvironment::moduleIndexWithUri(const DomItem &self,
                                                                const VString &uri,
                                                                int majorVersion,
                                                                EnvLookup mode) const
{
    return moduleIndexWithUriHelper(self, uri, majorVersion, mode).module;
}

// Starts from the base chain's set and adds this environment's keys, so duplicates collapse.
// BasesOnly without a base yields an empty set.
VSet<int> DomEnvironment::moduleIndexMajorVersions(const DomItem &, const VString &uri,
                                                   EnvLookup mode) const
{
    VSet<int> res;
    if (mode != EnvLookup::ThisOnly && m_base) {
        res = m_base->moduleIndexMajorVersions(DomItem(m_base), uri, EnvLookup::ThisAndBases);
    }
    if (mode == EnvLookup::BasesOnly)
        return res;
    VMap<int, std::shared_ptr<ModuleIndex>> inner;
    {
        // The lock covers only the copy; the loop then runs on the private snapshot, unaffected by
        // threads that add modules meanwhile.
        std::lock_guard<std::mutex> lock(mutex());
        inner = m_moduleIndexWithUri.value(uri);
    }
    for (auto it = inner.begin(); it != inner.end(); ++it)
        res.insert(it.key());
    return res;
}

// Collects uris the same way as moduleIndexMajorVersions collects majors: base chain first, then a
// snapshot of this environment's table.
VSet<VString> DomEnvironment::moduleIndexUris(const DomItem &, EnvLookup mode) const
{
    VSet<VString> res;
    if (mode != EnvLookup::ThisOnly && m_base)
        res = m_base->moduleIndexUris(DomItem(m_base), EnvLookup::ThisAndBases);
    if (mode == EnvLookup::BasesOnly)
        return res;
    ModuleIndexTable snapshot;
    {
        std::lock_guard<std::mutex> lock(mutex());
        snapshot = m_moduleIndexWithUri;
    }
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        res.insert(it.key());
    return res;
}

// Hands the visitor the field's path component and a function that builds the item, so the map
// view is made only if the visitor calls it. The visitor's result is passed straight back.
bool DomEnvironment::iterateModuleIndexes(const DomItem &self, DirectVisitor visitor) const
{
    // Static storage lets the nested lambdas use the name without capturing it, and keeps it valid
    // when they run after this method has returned.
    static constexpr VStringView fieldName(u"moduleIndexWithUri");
    const PathEls::PathComponent c = PathEls::Field(fieldName);
    return visitor(c, [&]() {
        return self.subMapItem(Map(
            Path::fromField(fieldName),
            [this](const DomItem &map, const VString &uri) {
                const Path innerPath = Path::fromField(fieldName).withKey(uri);
                return map.subMapItem(Map(
                    innerPath,
                    [this, uri](const DomItem &inner, const VString &key) {
                        // Translates the textual key to a major: empty means Undefined, "latest"
                        // in any case means Latest, "2" means 2. Text that isn't a number yields
                        // an empty item instead of a lookup.
                        int major = Version::Undefined;
                        if (key.compare(u"Latest"_s, Vyr::CaseInsensitive) == 0) {
                            major = Version::Latest;
                        } else if (!key.isEmpty()) {
                            bool ok = false;
                            major = key.toInt(&ok);
                            if (!ok)
                                return DomItem();
                        }
                        return inner.copy(moduleIndexWithUri(inner, uri, major));
                    },
                    [this, uri](const DomItem &inner) {
                        // Mirrors the key translation above, so each listed key can be looked up
                        // again: Undefined is written as the empty string. "Latest" is added only
                        // when at least one major exists.
                        VSet<VString> keys;
                        for (int major : moduleIndexMajorVersions(inner, uri))
                            keys.insert(major == Version::Undefined ? VString()
                                                                    : VString::number(major));
                        if (!keys.isEmpty())
                            keys.insert(VStringLiteral(u"Latest"));
                        return keys;
                    },
                    VStringLiteral(u"ModuleIndex")));
            },
            [this](const DomItem &map) { return moduleIndexUris(map); },
            VStringLiteral(u"Map<ModuleIndex>")));
    });
}

// The new index isn't stored here; the caller has to enter it in the table.
std::shared_ptr<ModuleIndex> DomEnvironment::makeModuleIndex(const VString &uri, int majorVersion)
{
    return std::make_shared<ModuleIndex>(uri, majorVersion);
}

// With Changeable::No this is a plain lookup. With Changeable::Yes it returns an index held in
// this environment's table, and when it has to add one it also queues the loading of that module.
// loadModuleDependency calls it for this side effect.
std::shared_ptr<ModuleIndex>
DomEnvironment::moduleIndexWithUri(const DomItem &self, const VString &uri, int majorVersion,
                                   EnvLookup mode, Changeable changeable, const ErrorHandler &h)
{
    // The message goes to the handler and the call then carries on as usual.
    if (changeable == Changeable::Yes && m_options.testFlag(Option::Exported)) {
        myErrors()
            .error(u"A mutable module was requested in a multithreaded environment"_s)
            .handle(h);
    }
    const ModuleLookupResult found = moduleIndexWithUriHelper(self, uri, majorVersion, mode);
    if (changeable == Changeable::No)
        return found.module;
    if (found.module && found.origin == ModuleLookupResult::FromThis)
        return found.module;
    std::shared_ptr<ModuleIndex> newIndex;
    // The base's index is cloned, so that changes made here stay out of the base environment.
    if (found.module)
        newIndex =
            std::static_pointer_cast<ModuleIndex>(found.module->doCopy(self.copy(found.module)));
    else
        newIndex = makeModuleIndex(uri, majorVersion);
    // The index and its record are prepared before the lock is taken, which keeps the locked
    // section down to the table updates. Without a path there is nothing to file a record under,
    // so record stays null.
    const Path newPath = self.copy(newIndex).canonicalPath();
    const std::shared_ptr<LoadInfo> record =
        newPath ? std::make_shared<LoadInfo>(newPath) : nullptr;
    {
        // The index and its load record appear together: a thread that
        // finds the index (two documents importing the same module at once)
        // also finds the record to wait on.
        std::lock_guard<std::mutex> lock(mutex());
        VMap<int, std::shared_ptr<ModuleIndex>> &inner = m_moduleIndexWithUri[uri];
        // Another thread may have added the same major after the lookup above. Its index is
        // returned, and the index and record made here are discarded, so the module is queued
        // once.
        if (const std::shared_ptr<ModuleIndex> stored = inner.value(majorVersion))
            return stored;
        inner.insert(majorVersion, newIndex);
        if (record) {
            m_loadInfos.insert(newPath, record);
            m_loadsWithWork.append(newPath);
        }
    }
    // Reported after the lock is released, so the handler doesn't run with the mutex held. The
    // index is already stored, but without a load record.
    if (!record) {
        myErrors()
            .error(VString(u"Could not get path for newly created ModuleIndex %1 %2"_s)
                       .arg(uri, VString::number(majorVersion)))
            .handle(h);
    }
    return newIndex;
}

// Chooses which of the two callback slots gets the callback. With NoDependencies it is attached to
// the load of the module itself; otherwise it is passed on as the end callback. The environment
// must already be owned by a shared_ptr, as shared_from_this requires.
void DomEnvironment::loadModuleDependency(const VString &uri, Version version,
                                          const Callback &callback, const ErrorHandler &h)
{
    const DomItem self(shared_from_this());
    if (m_options.testFlag(Option::NoDependencies))
        loadModuleDependency(self, uri, version, callback, nullptr, h);
    else
        loadModuleDependency(self, uri, version, nullptr, callback, h);
}

namespace {
// Whether folder/name/zeldir is a file (logged when it is).
bool hasZeldir(const VDir &folder, const VString &name)
{
    // For a folder /a/b and the name C.2 this checks /a/b/C.2/zeldir.
    const VString zeldir = folder.canonicalPath() + u'/' + name + VStringLiteral(u"/zeldir");
    const VFileInfo info(zeldir);
    if (!info.isFile())
        return false;
    vCDebug(importingLog) << "Found zeldir in " << info.canonicalFilePath();
    return true;
}
} // namespace

// A specific major, Undefined included, is entered in the table and its load record gets
// loadCallback. A Latest request first searches the load paths for versions of the module, then
// calls this method again for each kind found. Either way loadCallback still runs, with empty
// items, when nothing can be loaded.
void DomEnvironment::loadModuleDependency(const DomItem &self, const VString &uri, Version version,
                                          const Callback &loadCallback, const Callback &endCallback,
                                          const ErrorHandler &h)
{
    const Path p = Paths::moduleIndexPath(uri, version.majorVersion, &silentError);
    if (version.majorVersion != Version::Latest) {
        // The returned index isn't needed: the call makes sure that the index and its load record
        // exist before the record is looked up by path.
        moduleIndexWithUri(self, uri, version.majorVersion, EnvLookup::ThisAndBases,
                           Changeable::Yes, h);
        if (const std::shared_ptr<LoadInfo> record = loadInfo(p)) {
            if (loadCallback)
                record->addEndCallback(self.copy(record), loadCallback);
        } else {
            // Nothing will finish later in this case, so the callback has to be called at once or
            // its owner would go on waiting.
            ErrorMessage msg =
                myErrors().warning(VString(u"Missing loadInfo for %1"_s).arg(p.toString()));
            defaultErrorHandler(msg);
            addErrorLocal(std::move(msg));
            if (loadCallback)
                loadCallback(p, DomItem(), DomItem());
        }
    } else {
        vCDebug(importingLog) << "DomEnvironment::loadModuleDependency: Searching module with uri"
                              << uri;
        // The last part of the uri names the folder and the others its parent: "A.B.C" is searched
        // as C or C.<number> under A/B in each load path. A uri without dots is searched directly
        // in the load path.
        VList<VString> parts = uri.split(u'.');
        const VString folderName = parts.takeLast();
        const VString parent = VStringList(parts).join(u'/');
        // The name is escaped so that its characters match literally, and the pattern is anchored:
        // for folder name C, "C.2" matches but "C.2.1" and "C.2x" don't.
        const VRegularExpression versioned(VRegularExpression::anchoredPattern(
            VRegularExpression::escape(folderName) + VStringLiteral(u"\\.([0-9]*)")));
        // -1 means that no versioned folder has been found, which lets version 0 still count as a
        // find.
        int best = -1;
        bool unversioned = false;
        for (const VString &loadPath : loadPaths()) {
            const VDir folder(parent.isEmpty() ? loadPath : loadPath + u'/' + parent);
            for (const VString &name :
                 folder.entryList(VDir::Dirs | VDir::NoDotAndDotDot, VDir::Unsorted)) {
                const VRegularExpressionMatch m = versioned.match(name);
                if (m.hasMatch()) {
                    bool ok = false;
                    // The pattern accepts an empty number, so "C." gets here with nothing to
                    // convert and counts as version 0.
                    int n = m.captured(1).toInt(&ok);
                    if (!ok)
                        n = 0;
                    // The comparison comes first, so the disk is checked only for a folder that
                    // would raise best. One without a zeldir file leaves best alone. The maximum
                    // runs over all load paths: C.1 in one and C.3 in another give 3.
                    if (n > best && hasZeldir(folder, name))
                        best = n;
                }
                if (!unversioned && name == folderName)
                    unversioned = hasZeldir(folder, name);
            }
        }
        if (best >= 0 || unversioned) {
            Callback counting;
            if (loadCallback) {
                // One count for each load started below, so 1 or 2. It is set before either
                // starts; a load that finishes immediately therefore can't trigger the caller's
                // callback while the other is still to come.
                auto remaining = std::make_shared<std::atomic<int>>((best >= 0) + unversioned);
                counting = [p, loadCallback, remaining](const Path &, const DomItem &,
                                                        const DomItem &env) {
                    // fetch_sub returns the value before the subtraction, so with two loads the
                    // first to finish sees 2 and leaves, and the last sees 1 and goes on. The
                    // counter is atomic and shared because each copy of the callback must count on
                    // the same one.
                    if (remaining->fetch_sub(1) != 1)
                        return;
                    // Only now is the Latest path resolved, when both candidates have reported.
                    const DomItem el = env.path(p, &defaultErrorHandler);
                    loadCallback(p, el, el);
                };
            }
            // The nested calls name a concrete version and so take the first branch. They get no
            // end callback, since the outer call registers its own once at the bottom.
            if (best >= 0)
                loadModuleDependency(self, uri, Version(best, version.minorVersion), counting,
                                     nullptr, nullptr);
            if (unversioned)
                loadModuleDependency(self, uri, Version(Version::Undefined, version.minorVersion),
                                     counting, nullptr, nullptr);
        } else {
            // A missing "ZEL" module raises no warning, but its callback is still called below.
            if (uri != u"ZEL"_s) {
                const VList<VString> paths = loadPaths();
                vCDebug(importingLog)
                    << "DomEnvironment::loadModuleDependency: zeldir at"
                    << (uri + VStringLiteral(u"/zeldir")) << "was not found in " << paths;
                ErrorMessage msg = myErrors().warning(
                    vTranslate("DomEnvironment", "Failed to find main zeldir file for %1 %2 in %3.")
                        .arg(uri, version.stringValue(), VStringList(paths).join(u", "_s)));
                defaultErrorHandler(msg);
                addErrorLocal(std::move(msg));
            }
            if (loadCallback)
                loadCallback(p, DomItem(), DomItem());
        }
    }
    // Reached from every branch, after the loads have been requested, and with the path originally
    // asked for: for a Latest request that is the Latest path, not that of the version found.
    addEndCallbackFor(self, p, endCallback);
}

// Load paths are tried in order and the first that holds the file wins; later copies are ignored.
// The callback then travels with the file load. The handler h hears only of a failed search, as
// loadFile is given none.
void DomEnvironment::loadBuiltins(const Callback &callback, const ErrorHandler &h)
{
    static constexpr VStringView builtins(u"ZEL/plugins.zeltypes");
    for (const VString &path : loadPaths()) {
        const VFileInfo candidate(VDir(path).filePath(builtins.toString()));
        if (candidate.isFile()) {
            loadFile(FileToLoad::fromFileSystem(shared_from_this(), candidate.canonicalFilePath()),
                     callback, std::nullopt, nullptr);
            return;
        }
    }
    myErrors().error(u"Could not find the ZEL/plugins.zeltypes file"_s).handle(h);
    // Whoever waits for the built-ins must still hear that they are done.
    if (callback)
        callback(Path(), DomItem(), DomItem());
}

// Turns the zeldir files a module index still needs into dependencies of this load, and arranges
// for their registration afterwards. Returns false only if el isn't a module index; an index with
// nothing to load still returns true.
bool LoadInfo::addModuleIndexDependencies(const DomItem &self, const DomItem &el)
{
    const std::shared_ptr<ModuleIndex> index = el.ownerAs<ModuleIndex>();
    if (!index)
        return false;
    const VList<Path> zeldirs = index->zeldirsToLoad(el);
    for (const Path &p : zeldirs) {
        // The file name is read from the third path component, so shorter paths are skipped before
        // p[2] is accessed.
        if (p.length() < 3)
            continue;
        const VString file = p[2].headName();
        if (!file.isEmpty())
            addDependency(self, Dependency{VString(), Version(), file, DomType::ZeldirFile});
    }
    // Once the files are in, each registers itself with the module.
    const VString uri = index->uri();
    // The uri and the path list are captured by value because the callback may run after this
    // method's locals are gone. Paths are resolved again from newItem, which can see the loaded
    // files; a path that doesn't lead to a ZeldirFile is passed over.
    addEndCallback(self, [uri, zeldirs](const Path &, const DomItem &, const DomItem &newItem) {
        for (const Path &p : zeldirs) {
            const DomItem zeldir = newItem.path(p, &defaultErrorHandler);
            if (const std::shared_ptr<ZeldirFile> file = zeldir.ownerAs<ZeldirFile>())
                file->ensureInModuleIndex(zeldir, uri);
        }
    });
    return true;
}

} // namespace Dom
} // namespace VZelJS
