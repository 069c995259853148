#pragma once

// The tops of the DOM (universe and environment), the records of the files
// an environment keeps, and load records.
//
// A universe is the named cache of parsed files; an environment is a layered
// view over a universe or over a base environment, through which files are
// added and looked up. Both can carry extra owning items under a field name
// (a test registers a mock owner as "testOwner", reached at "$env.testOwner").
//
//   auto universe = std::make_shared<DomUniverse>(u"u"_s);
//   auto env = std::make_shared<DomEnvironment>(
//           VList<VString>(), DomEnvironment::Option::SingleThreaded,
//           DomCreationOption::Plain, universe);
//   env->setExtraOwningItem(u"testOwner"_s, mockOwner);
//   env->addGlobalScope(scope, AddOption::Overwrite);
//
// The tables are guarded by the owning item's lock; readers take a
// copy-on-write snapshot and walk it with the lock released.

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldomrefcacheentry.h"

#include "vyr/core/vflags.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class ExternalOwningItem;
class ModuleIndex;

// How an environment builds documents.
enum class DomCreationOption : char { Plain = 0, WithSemantics = 1, PlainNoComments = 2 };
// Where an environment lookup searches.
enum class EnvLookup { ThisAndBases = 0, ThisOnly = 1, BasesOnly = 2 };
// How a module index is asked for: as found (read-only), or as an index of
// this environment that may change (copied from the base or made when
// missing).
enum class Changeable { No = 0, Yes = 1 };

// The common base of universes and environments: a top of the item tree that
// can hold extra owning items by name.
class DomTop : public OwningItem
{
public:
    explicit DomTop(int derivedFrom = 0) : OwningItem(derivedFrom) {}

    using OwningItem::canonicalPath;
    Path canonicalPath(const DomItem &self) const override;
    virtual Path canonicalPath() const = 0;
    // The extra owning items, in name order.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // A top is contained in nothing.
    DomItem containingObject(const DomItem &self) const override;

    VMap<VString, ItemOwner> extraOwningItems() const;
    // Registers the owner under the name (replacing an earlier one); a null
    // owner removes the name.
    template<class T> void setExtraOwningItem(const VString &name, const std::shared_ptr<T> &owner)
    {
        setExtraOwningItemOwner(name, owner ? ItemOwner(owner) : ItemOwner());
    }
    void clearExtraOwningItems();

protected:
    // Copies the owning-item part only: a copied top starts without extra items.
    DomTop(const DomTop &o) : OwningItem(o) {}

private:
    void setExtraOwningItemOwner(const VString &name, const ItemOwner &owner);

    VMap<VString, ItemOwner> m_extraOwningItems;
};

// The named, shared cache of parsed files.
class DomUniverse final : public DomTop, public std::enable_shared_from_this<DomUniverse>
{
public:
    static constexpr DomType kindValue = DomType::DomUniverse;
    explicit DomUniverse(const VString &universeName = VString(), int derivedFrom = 0);

    // An item on a new universe with that name.
    static DomItem create(const VString &universeName);
    // The universe itself, or a new one named "universe" and a process-wide
    // counter when it is null.
    static std::shared_ptr<DomUniverse> guaranteeUniverse(const std::shared_ptr<DomUniverse> &univ);
    // "Dom", "Universe".
    static ErrorGroups myErrors();

    DomType kind() const override { return kindValue; }
    using DomTop::canonicalPath;
    Path canonicalPath() const override;
    // The extra owning items, then "name".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // A new, empty universe named after this one ("uCopy", "uCopyCopy1", ...).
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    VString name() const { return m_name; }

private:
    VString m_name;
};

// The record of one file (or global scope) in an environment: the file item
// it currently shows and when that item was exposed here.
class ExternalItemInfoBase : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ExternalItemInfo;
    ExternalItemInfoBase(const Path &canonicalPath, const VDateTime &currentExposedAt,
                         int derivedFrom, const VDateTime &lastDataUpdateAt);

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    // "currentRevision", "lastRevision", "lastValidRevision", "currentItem",
    // "currentExposedAt".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    VString canonicalFilePath(const DomItem &self) const override;
    // The current item's time of last data update.
    VDateTime lastDataUpdateAt() const override;
    // Passes the time on to the current item, then moves the record's own time.
    void refreshedDataAt(VDateTime tNew) override;

    virtual std::shared_ptr<ExternalOwningItem> currentItem() const = 0;
    virtual DomItem currentItem(const DomItem &self) const = 0;

    int currentRevision(const DomItem &self) const;
    // The revision of the universe's current (last valid) item of the same
    // file; 0 when the universe does not hold it.
    int lastRevision(const DomItem &self) const;
    int lastValidRevision(const DomItem &self) const;
    VDateTime currentExposedAt() const;
    void setCurrentExposedAt(const VDateTime &t);

protected:
    ExternalItemInfoBase(const ExternalItemInfoBase &o);

private:
    Path m_canonicalPath;
    VDateTime m_currentExposedAt;
};

// The record of a file of kind T (ZelFile, JsFile, ZeldirFile, ZeltypesFile,
// ZelDirectory, GlobalScope). Copies share the file item.
template<class T> class ExternalItemInfo final : public ExternalItemInfoBase
{
public:
    ExternalItemInfo(const std::shared_ptr<T> &current, const VDateTime &currentExposedAt,
                     int derivedFrom, const VDateTime &lastDataUpdateAt);
    ExternalItemInfo(const ExternalItemInfo &o);

    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    std::shared_ptr<ExternalOwningItem> currentItem() const override;
    DomItem currentItem(const DomItem &self) const override;
    const std::shared_ptr<T> &current() const { return m_current; }

private:
    std::shared_ptr<T> m_current;
};

// A layered view over a universe or a base environment.
class DomEnvironment final : public DomTop, public std::enable_shared_from_this<DomEnvironment>
{
public:
    static constexpr DomType kindValue = DomType::DomEnvironment;
    enum class Option {
        Default = 0,
        KeepValid = 1,
        Exported = 2,
        NoReload = 4,
        WeakLoad = 8,
        SingleThreaded = 16,
        NoDependencies = 32
    };
    V_DECLARE_FLAGS(Options, Option)

    // Over a universe (a new one when null).
    DomEnvironment(const VList<VString> &loadPaths, Options options,
                   DomCreationOption creationOption,
                   const std::shared_ptr<DomUniverse> &universe = nullptr);
    // Layered over a base environment.
    DomEnvironment(const std::shared_ptr<DomEnvironment> &parent, const VList<VString> &loadPaths,
                   Options options, DomCreationOption creationOption);

    // A new environment over the universe that `universe` holds, or over a new
    // universe when that item is not one.
    static std::shared_ptr<DomEnvironment> create(const VList<VString> &loadPaths, Options options,
                                                  DomCreationOption creationOption,
                                                  const DomItem &universe = DomItem());
    // "Dom".
    static ErrorGroups myErrors();

    DomType kind() const override { return kindValue; }
    using DomTop::canonicalPath;
    Path canonicalPath() const override;
    // The extra owning items, "universe", "options", "base", "loadPaths",
    // "globalScopeName" and the maps of records of each kind.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // A new, empty environment over the same base (or universe), with the
    // same load paths, options and creation option.
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    std::shared_ptr<DomEnvironment> makeCopy(const DomItem &self) const;

    Options options() const { return m_options; }
    std::shared_ptr<DomEnvironment> base() const { return m_base; }
    // Its own universe, else its base's (recursively).
    std::shared_ptr<DomUniverse> universe() const;
    VList<VString> loadPaths() const;
    DomCreationOption domCreationOption() const { return m_domCreationOption; }
    VString globalScopeName() const { return m_globalScopeName; }

    // Record the item in this environment's own table of its kind (files
    // under their canonical file path, global scopes under their name),
    // wrapped in a new record dated now. A null item is ignored.
    void addZelDirectory(const std::shared_ptr<ZelDirectory> &file, AddOption option);
    void addZeldirFile(const std::shared_ptr<ZeldirFile> &file, AddOption option);
    void addJsFile(const std::shared_ptr<JsFile> &file, AddOption option);
    void addZelFile(const std::shared_ptr<ZelFile> &file, AddOption option);
    void addZeltypesFile(const std::shared_ptr<ZeltypesFile> &file, AddOption option);
    void addGlobalScope(const std::shared_ptr<GlobalScope> &scope, AddOption option);

    // The record under the key, searched as `lookup` says; null when none.
    std::shared_ptr<ExternalItemInfo<ZelDirectory>>
    zelDirectoryWithPath(const VString &path, EnvLookup lookup = EnvLookup::ThisAndBases) const;
    std::shared_ptr<ExternalItemInfo<ZeldirFile>>
    zeldirFileWithPath(const VString &path, EnvLookup lookup = EnvLookup::ThisAndBases) const;
    std::shared_ptr<ExternalItemInfo<JsFile>>
    jsFileWithPath(const VString &path, EnvLookup lookup = EnvLookup::ThisAndBases) const;
    std::shared_ptr<ExternalItemInfo<ZelFile>>
    zelFileWithPath(const VString &path, EnvLookup lookup = EnvLookup::ThisAndBases) const;
    std::shared_ptr<ExternalItemInfo<ZeltypesFile>>
    zeltypesFileWithPath(const VString &path, EnvLookup lookup = EnvLookup::ThisAndBases) const;
    std::shared_ptr<ExternalItemInfo<GlobalScope>>
    globalScopeWithName(const VString &name, EnvLookup lookup = EnvLookup::ThisAndBases) const;

    // The keys of a table, searched as `lookup` says.
    VSet<VString> zelDirectoryPaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> zeldirFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> jsFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> zelFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> zeltypesFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> globalScopeNames(EnvLookup lookup = EnvLookup::ThisAndBases) const;

    // Fills the document behind the item with its DOM elements (and, unless
    // the creation option says otherwise, its comments); see
    // vzeldompopulate.cpp.
    void populateFromZelFile(const MutableDomItem &zelFile);

    // The module index of the URI and major version (-2: the greatest major
    // version stored), searched as `lookup` says; for the latest version an
    // index of the base with a greater major version wins. Null when none.
    std::shared_ptr<ModuleIndex>
    moduleIndexWithUri(const DomItem &self, const VString &uri, int majorVersion,
                       EnvLookup lookup = EnvLookup::ThisAndBases) const;
    // With Changeable::Yes an index of this environment: the one found here,
    // a copy of the base's, or a new one; never null.
    std::shared_ptr<ModuleIndex> moduleIndexWithUri(const DomItem &self, const VString &uri,
                                                    int majorVersion, EnvLookup lookup,
                                                    Changeable changeable,
                                                    const ErrorHandler &errorHandler = nullptr);
    VSet<int> moduleIndexMajorVersions(const DomItem &self, const VString &uri,
                                       EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> moduleIndexUris(const DomItem &self,
                                  EnvLookup lookup = EnvLookup::ThisAndBases) const;

    // The reference cache (see RefCacheEntry).
    RefCacheEntry referenceCacheEntry(const Path &path) const;
    bool addReferenceCacheEntry(const Path &path, const RefCacheEntry &entry, AddOption option);
    // Empties the reference cache.
    void clearReferenceCache();

    // Copies this environment's records into its base (and into the valid
    // environment when one is given); false, changing nothing, without base.
    bool commitToBase(const DomItem &self, const std::shared_ptr<DomEnvironment> &validEnv);

private:
    template<class T> using Table = VMap<VString, std::shared_ptr<ExternalItemInfo<T>>>;
    template<class T> struct TableOf;

    template<class T> void addExternalItem(const std::shared_ptr<T> &file, AddOption option);
    template<class T>
    std::shared_ptr<ExternalItemInfo<T>> lookupRecord(const VString &key, EnvLookup lookup) const;
    template<class T> VSet<VString> recordKeys(EnvLookup lookup) const;
    std::shared_ptr<ModuleIndex> lookupModuleInEnv(const VString &uri, int majorVersion) const;
    // The index found and whether it is this environment's own.
    std::pair<std::shared_ptr<ModuleIndex>, bool> moduleIndexWithUriHelper(const DomItem &self,
                                                                           const VString &uri,
                                                                           int majorVersion,
                                                                           EnvLookup lookup) const;
    // The "moduleIndexWithUri" map of the environment's item view.
    DomItem moduleIndexMap(const DomItem &self) const;

    Options m_options;
    std::shared_ptr<DomEnvironment> m_base;
    std::shared_ptr<DomEnvironment> m_validEnvironment;
    std::shared_ptr<DomUniverse> m_universe;
    VList<VString> m_loadPaths;
    VString m_globalScopeName;
    Table<GlobalScope> m_globalScopeWithName;
    Table<ZelDirectory> m_zelDirectoryWithPath;
    Table<ZeldirFile> m_zeldirFileWithPath;
    Table<ZelFile> m_zelFileWithPath;
    Table<JsFile> m_jsFileWithPath;
    Table<ZeltypesFile> m_zeltypesFileWithPath;
    VMap<VString, VMap<int, std::shared_ptr<ModuleIndex>>> m_moduleIndexWithUri;
    VHash<Path, RefCacheEntry> m_referenceCache;
    DomCreationOption m_domCreationOption;
};

V_DECLARE_OPERATORS_FOR_FLAGS(DomEnvironment::Options)

class ExternalItemPairBase : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ExternalItemPair;
    explicit ExternalItemPairBase(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ExternalItemPairBase(const ExternalItemPairBase &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

// The progress record of loading one element and its dependencies.
class LoadInfo : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::LoadInfo;
    explicit LoadInfo(const Path &elementCanonicalPath = Path(), int derivedFrom = 0)
        : OwningItem(derivedFrom), m_elementCanonicalPath(elementCanonicalPath)
    {}
    LoadInfo(const LoadInfo &o);

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // A load record stores no messages: they go to the element it loads.
    void addError(const DomItem &self, ErrorMessage &&msg) override;

    Path elementCanonicalPath() const;

private:
    Path m_elementCanonicalPath;
};

} // namespace Dom
} // namespace VZelJS
