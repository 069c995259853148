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

#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomversion.h"

#include "vyr/core/vflags.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsdiagnosticmessage.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class VZelJSResourceFileMapper;

namespace VZelJS {
namespace Dom {

class ExternalOwningItem;
class ExternalItemPairBase;
class ModuleIndex;
class LoadInfo;
template<class T> class ExternalItemPair;

// Called with (path, old item, new item) when a file or a module is loaded,
// when an element's dependencies are in and when no load work is left.
using Callback = std::function<void(const Path &, const DomItem &, const DomItem &)>;

// How an environment builds documents.
enum class DomCreationOption : char { Plain = 0, WithSemantics = 1, PlainNoComments = 2 };
// Where an environment lookup searches.
enum class EnvLookup { ThisAndBases = 0, ThisOnly = 1, BasesOnly = 2 };
// Whether a module index is asked for to be changed (made this environment's own).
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

// The named, shared cache of parsed files: per kind, one record per file
// with its current and its last valid version.
class DomUniverse final : public DomTop, public std::enable_shared_from_this<DomUniverse>
{
public:
    static constexpr DomType kindValue = DomType::DomUniverse;

    // The text of a file (for a directory its listing) and when it was taken;
    // for a file that is not valid UTF-8, the offset of its first invalid
    // byte (its invalid bytes read as U+FFFD), else -1.
    struct ContentWithDate
    {
        VString content;
        VDateTime date;
        vsizetype firstInvalidByte = -1;
    };
    // Two items on the file's record (the same one), whose top is the universe.
    struct LoadOutcome
    {
        DomItem previousItem;
        DomItem loadedItem;
    };
    // Either the text to build, or a finished outcome.
    using PreloadOutcome = std::variant<ContentWithDate, LoadOutcome>;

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
    // The extra owning items, "name", then the six maps of records.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // A new, empty universe named after this one ("uCopy", "uCopyCopy1", ...).
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    VString name() const { return m_name; }

    // The record under path in the map of a file kind; null for other kinds.
    // The caller holds the universe's lock.
    std::shared_ptr<ExternalItemPairBase> getPathValueOrNull(DomType kind,
                                                             const VString &path) const;
    // Forgets the file records at path and below it (global scopes stay).
    void removePath(const VString &path);
    std::shared_ptr<ExternalItemPair<GlobalScope>> ensureGlobalScopeWithName(const VString &name);

    // Loads a file of one of the five file kinds, reusing the stored item
    // when the file did not change.
    LoadOutcome loadFile(const FileToLoad &file, DomType kind, DomCreationOption creationOption);
    PreloadOutcome preload(const DomItem &univ, const FileToLoad &file, DomType kind) const;
    // The file's text (a directory's listing), or why it cannot be read.
    static std::variant<ErrorMessage, ContentWithDate> readFileContent(const VString &path);
    std::optional<DomItem> getItemIfMostRecent(const DomItem &univ, DomType kind,
                                               const VString &path) const;
    std::optional<DomItem> getItemIfHasSameCode(const DomItem &univ, DomType kind,
                                                const VString &path,
                                                const ContentWithDate &content) const;
    static bool valueHasMostRecentItem(const ExternalItemPairBase *value,
                                       const VDateTime &lastModified);
    static bool valueHasSameContent(const ExternalItemPairBase *value, const VString &content);
    LoadOutcome load(const ContentWithDate &content, const FileToLoad &file, DomType kind,
                     DomCreationOption creationOption);
    std::shared_ptr<ZelFile> parseZelFile(const VString &code, const FileToLoad &file,
                                          const VDateTime &contentDate,
                                          DomCreationOption creationOption);
    std::shared_ptr<JsFile> parseJsFile(const VString &code, const FileToLoad &file,
                                        const VDateTime &contentDate);
    // Stores the item as the current (and when valid the valid) version of
    // its file; gives (the record found before or null, the record).
    template<class T>
    std::pair<std::shared_ptr<ExternalItemPair<T>>, std::shared_ptr<ExternalItemPair<T>>>
    insertOrUpdateEntry(const std::shared_ptr<T> &newItem);

private:
    template<class T> using Table = VMap<VString, std::shared_ptr<ExternalItemPair<T>>>;
    template<class T> struct TableOf;
    // Stores a built item; a text read from invalid UTF-8 (firstInvalidByte
    // not -1) is marked so first, with a warning on the item.
    template<class T>
    LoadOutcome storeLoaded(const DomItem &univ, const std::shared_ptr<T> &item,
                            vsizetype firstInvalidByte);

    VString m_name;
    Table<GlobalScope> m_globalScopeWithName;
    Table<ZelDirectory> m_zelDirectoryWithPath;
    Table<ZeldirFile> m_zeldirFileWithPath;
    Table<ZelFile> m_zelFileWithPath;
    Table<JsFile> m_jsFileWithPath;
    Table<ZeltypesFile> m_zeltypesFileWithPath;
};

// The universe's record of one file: the most recently stored version
// (current) and the last one that parsed without errors (valid), with the
// times each was set. Changed only by the universe, under its lock.
class ExternalItemPairBase : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ExternalItemPair;
    ExternalItemPairBase(
        const VDateTime &validExposedAt, const VDateTime &currentExposedAt, int derivedFrom = 0,
        const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
    ExternalItemPairBase(const ExternalItemPairBase &o);

    DomType kind() const override { return kindValue; }
    // The current item's path without its last component.
    Path canonicalPath(const DomItem &self) const override;
    // "currentIsValid", "validItem", "currentItem", "validExposedAt",
    // "currentExposedAt".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    VString canonicalFilePath(const DomItem &self) const override;
    VDateTime lastDataUpdateAt() const override;
    void refreshedDataAt(VDateTime tNew) override;

    virtual std::shared_ptr<ExternalOwningItem> validItem() const = 0;
    virtual DomItem validItem(const DomItem &self) const = 0;
    virtual std::shared_ptr<ExternalOwningItem> currentItem() const = 0;
    virtual DomItem currentItem(const DomItem &self) const = 0;

    bool currentIsValid() const;
    VDateTime validExposedAt() const { return m_validExposedAt; }
    VDateTime currentExposedAt() const { return m_currentExposedAt; }

protected:
    friend class DomUniverse;
    VDateTime m_validExposedAt;
    VDateTime m_currentExposedAt;
};

template<class T> class ExternalItemPair final : public ExternalItemPairBase
{
public:
    ExternalItemPair(const std::shared_ptr<T> &valid, const std::shared_ptr<T> &current,
                     const VDateTime &validExposedAt, const VDateTime &currentExposedAt);
    ExternalItemPair(const ExternalItemPair &o) = default;

    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    std::shared_ptr<ExternalOwningItem> validItem() const override;
    DomItem validItem(const DomItem &self) const override;
    std::shared_ptr<ExternalOwningItem> currentItem() const override;
    DomItem currentItem(const DomItem &self) const override;

private:
    friend class DomUniverse;
    std::shared_ptr<T> m_valid;
    std::shared_ptr<T> m_current;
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
    // Only before the record is published in an environment.
    void setCurrent(const std::shared_ptr<T> &current) { m_current = current; }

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
        NoDependencies = 32,
        // Documents are loaded to be written out (a formatter's load): in a
        // document without comments each location node keeps its full and
        // main regions only, the others being read only to place comments.
        ForWriteOut = 64
    };
    V_DECLARE_FLAGS(Options, Option)

    // Two items on environment records, whose top is the environment.
    struct LoadResult
    {
        DomItem previousItem;
        DomItem loadedItem;
    };

    // The importer and resource-file mapper of semantic analysis, made once
    // per root environment and shared along its chain; copies share both.
    struct SemanticAnalysis
    {
        explicit SemanticAnalysis(const VList<VString> &loadPaths);
        // Re-targets both shared objects unless the importer already
        // searches these paths.
        void updateLoadPaths(const VList<VString> &loadPaths);

        std::shared_ptr<VZelJSResourceFileMapper> m_mapper;
        std::shared_ptr<VZelJSImporter> m_importer;
    };

    // The fill operation the importer runs when it first needs the scope of
    // a document this environment records: the environment's record of the
    // document is built with the scope-aware builder, under the search paths
    // the reader was made with.
    struct TypeReader
    {
        std::weak_ptr<DomEnvironment> m_env;
        VList<VString> m_importPaths;

        VList<DiagnosticMessage> operator()(VZelJSImporter *importer, const VString &filePath,
                                            const std::shared_ptr<VZelJSScope> &scope) const;
    };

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
    // "ZEL" 1.0, then "VyrZel" 6.0.
    static VList<Import> defaultImplicitImports();

    DomType kind() const override { return kindValue; }
    using DomTop::canonicalPath;
    Path canonicalPath() const override;
    // The extra owning items, "universe", "options", "base", "loadPaths",
    // "globalScopeName", the maps of records of each kind, the module
    // indexes, the load queues and records, "imports", "nAllLoadedCallbacks".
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
    void setLoadPaths(const VList<VString> &loadPaths);
    DomCreationOption domCreationOption() const { return m_domCreationOption; }
    VString globalScopeName() const { return m_globalScopeName; }
    VList<Import> implicitImports() const { return m_implicitImports; }
    // A base's analysis re-targeted to this environment's search paths; a
    // root environment makes its own on first use.
    SemanticAnalysis semanticAnalysis();

    // --- Adding and removing records.

    // Record the item in this environment's own table of its kind (files
    // under their canonical file path, global scopes under their name),
    // wrapped in a new record dated now. A null item is ignored.
    void addZelDirectory(const std::shared_ptr<ZelDirectory> &file, AddOption option);
    void addZeldirFile(const std::shared_ptr<ZeldirFile> &file, AddOption option);
    void addJsFile(const std::shared_ptr<JsFile> &file, AddOption option);
    void addZelFile(const std::shared_ptr<ZelFile> &file, AddOption option);
    void addZeltypesFile(const std::shared_ptr<ZeltypesFile> &file, AddOption option);
    void addGlobalScope(const std::shared_ptr<GlobalScope> &scope, AddOption option);
    // Forgets this environment's file records at path and below it; the
    // empty path removes nothing.
    void removePath(const VString &path);

    // --- Lookups.

    // The record under the key, searched as `lookup` says; null when none.
    template<class T>
    std::shared_ptr<ExternalItemInfo<T>> lookup(const VString &key, EnvLookup lookup) const;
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
    // The module directory file of the folder (path + "/zeldir"), else the
    // folder's directory record.
    std::shared_ptr<ExternalItemInfoBase>
    zelDirWithPath(const VString &path, EnvLookup lookup = EnvLookup::ThisAndBases) const;
    // The scope's record, copied from the universe when the chain has none.
    std::shared_ptr<ExternalItemInfo<GlobalScope>>
    ensureGlobalScopeWithName(const VString &name, EnvLookup lookup = EnvLookup::ThisAndBases);

    // The keys of a table, searched as `lookup` says.
    VSet<VString> zelDirectoryPaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> zeldirFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> jsFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> zelFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> zeltypesFilePaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> globalScopeNames(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    // Folders with a directory record or a module directory file.
    VSet<VString> zelDirPaths(EnvLookup lookup = EnvLookup::ThisAndBases) const;
    // This environment's own module directory files, in path order.
    VList<VString> zeldirFiles() const;

    // --- Loading.

    // With NoDependencies the callback runs per file, otherwise once nothing
    // is left to load.
    void loadFile(const FileToLoad &file, const Callback &callback,
                  std::optional<DomType> fileType = std::nullopt, const ErrorHandler &h = nullptr);
    void loadFile(const FileToLoad &file, const Callback &loadCallback, const Callback &endCallback,
                  std::optional<DomType> fileType = std::nullopt, const ErrorHandler &h = nullptr);
    // The kind of file a path names; Empty (reported) when no rule matches.
    DomType fileTypeForPath(const DomItem &self, const VString &path) const;

    // Fills the document behind the item with its DOM elements (and, unless
    // the creation option says otherwise, its comments); see
    // vzeldompopulate.cpp.
    void populateFromZelFile(const MutableDomItem &zelFile);

    // --- Load records and the dependency queue.

    void addLoadInfo(const DomItem &self, const std::shared_ptr<LoadInfo> &loadInfo);
    void addDependenciesToLoad(const Path &path);
    void addWorkForLoadInfo(const Path &elementCanonicalPath);
    // Works off the queue; when the last unit of work is done, runs the
    // all-loaded callbacks.
    void loadPendingDependencies();
    // Passes of loadPendingDependencies until every load record is done.
    bool finishLoadingDependencies(int waitMSec = 30000);
    // Runs the callback once no load work is left (at once when none is).
    void addAllLoadedCallback(const DomItem &self, const Callback &callback);
    std::shared_ptr<LoadInfo> loadInfo(const Path &path) const;
    VHash<Path, std::shared_ptr<LoadInfo>> loadInfos() const;
    VList<Path> loadInfoPaths() const;

    // --- Module indexes.

    struct ModuleLookupResult
    {
        enum Origin { FromBase = 0, FromThis = 1 };
        std::shared_ptr<ModuleIndex> module;
        Origin origin = FromThis;
    };
    // This environment's own index (-2: the greatest major version).
    std::shared_ptr<ModuleIndex> lookupModuleInEnv(const VString &uri, int majorVersion) const;
    ModuleLookupResult moduleIndexWithUriHelper(const DomItem &self, const VString &uri,
                                                int majorVersion,
                                                EnvLookup lookup = EnvLookup::ThisAndBases) const;
    std::shared_ptr<ModuleIndex>
    moduleIndexWithUri(const DomItem &self, const VString &uri, int majorVersion,
                       EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<int> moduleIndexMajorVersions(const DomItem &self, const VString &uri,
                                       EnvLookup lookup = EnvLookup::ThisAndBases) const;
    VSet<VString> moduleIndexUris(const DomItem &self,
                                  EnvLookup lookup = EnvLookup::ThisAndBases) const;
    // With Changeable::Yes an index of this environment: the one it has, a
    // copy of the base chain's, or a new one (whose module files are queued
    // for loading).
    std::shared_ptr<ModuleIndex> moduleIndexWithUri(const DomItem &self, const VString &uri,
                                                    int majorVersion, EnvLookup lookup,
                                                    Changeable changeable,
                                                    const ErrorHandler &h = nullptr);
    // Loads the module's index (for the latest version: the highest major
    // version found in the load paths and the unversioned module).
    void loadModuleDependency(const VString &uri, Version version, const Callback &callback,
                              const ErrorHandler &h = nullptr);
    void loadModuleDependency(const DomItem &self, const VString &uri, Version version,
                              const Callback &loadCallback, const Callback &endCallback,
                              const ErrorHandler &h = nullptr);
    // Loads ZEL/plugins.zeltypes from the first load path that has it.
    void loadBuiltins(const Callback &callback, const ErrorHandler &h = nullptr);

    // --- Reference cache.

    RefCacheEntry referenceCacheEntry(const Path &path) const;
    bool addReferenceCacheEntry(const Path &path, const RefCacheEntry &entry, AddOption addOption);
    // Empties the reference cache.
    void clearReferenceCache();

    // Copies this environment's records and load records into its base (and
    // into the valid environment); false, changing nothing, without base.
    bool commitToBase(const DomItem &self, const std::shared_ptr<DomEnvironment> &validEnv);

private:
    template<class T> using Table = VMap<VString, std::shared_ptr<ExternalItemInfo<T>>>;
    template<class T> struct TableOf;
    using ModuleIndexTable = VMap<VString, VMap<int, std::shared_ptr<ModuleIndex>>>;

    // A new, empty index of the module at that major version.
    static std::shared_ptr<ModuleIndex> makeModuleIndex(const VString &uri, int majorVersion);
    // The field "moduleIndexWithUri".
    bool iterateModuleIndexes(const DomItem &self, DirectVisitor visitor) const;
    // The stored key (the major version) and index; -2 picks the greatest.
    std::pair<int, std::shared_ptr<ModuleIndex>> lookupModuleEntry(const VString &uri,
                                                                   int majorVersion) const;
    template<class T> void addExternalItem(const std::shared_ptr<T> &file, AddOption option);
    template<class T> VSet<VString> recordKeys(EnvLookup lookup) const;
    template<class T>
    std::pair<std::shared_ptr<ExternalItemInfoBase>, std::shared_ptr<ExternalItemInfoBase>>
    fetchFileFromEnvs(const FileToLoad &file);
    template<class T>
    LoadResult insertOrUpdateExternalItemInfo(const VString &path,
                                              const std::shared_ptr<T> &newItem);
    template<class T>
    void addExternalItemInfo(const DomItem &newExtItem, const Callback &loadCallback,
                             const Callback &endCallback);
    template<class T>
    void loadKind(const DomItem &self, const FileToLoad &file, const Callback &loadCallback,
                  const Callback &endCallback);
    // Counts a load of the path as running until the returned guard ends;
    // fetchFileFromEnvs does not reuse a record while a load of it runs.
    [[nodiscard]] std::shared_ptr<void> claimLoad(const VString &path);
    void loadKnownRecord(const DomItem &self, const std::shared_ptr<ExternalItemInfoBase> &oldRec,
                         const std::shared_ptr<ExternalItemInfoBase> &newRec,
                         const Callback &loadCallback, const Callback &endCallback);
    Callback getLoadCallbackFor(DomType fileType, const Callback &loadCallback);
    // The scope-aware build of a document, with its comments and type
    // resolver.
    void populateWithSemantics(const MutableDomItem &zelFile, const std::shared_ptr<ZelFile> &file);
    // Gives a document added under semantic analysis its scope handle from
    // the importer, filled by a type reader of this environment.
    void registerWithImporter(const std::shared_ptr<ZelFile> &file);
    // Makes the handle's fill operation a type reader of env (a handle
    // without importer or file path is left alone).
    static void retargetTypeReader(const VZelJSScopeHandle &handle,
                                   const std::weak_ptr<DomEnvironment> &env,
                                   const VList<VString> &importPaths);
    // Registers endCallback to get (p, item at p, item at p) once all is loaded.
    void addEndCallbackFor(const DomItem &self, const Path &p, const Callback &endCallback);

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
    ModuleIndexTable m_moduleIndexWithUri;
    VList<Path> m_loadsWithWork;
    VList<Path> m_inProgress;
    VHash<Path, std::shared_ptr<LoadInfo>> m_loadInfos;
    // Canonical paths being loaded by loadFile now, with how many loads each.
    VHash<VString, int> m_loadsRunning;
    VList<Import> m_implicitImports;
    VList<Callback> m_allLoadedCallback;
    VHash<Path, RefCacheEntry> m_referenceCache;
    DomCreationOption m_domCreationOption;
    std::optional<SemanticAnalysis> m_semanticAnalysis;
};

// The environment an item lives in; null when its top is a universe or it
// has none. The environment is not owned.
DomEnvironment *environmentFrom(const MutableDomItem &item);

V_DECLARE_OPERATORS_FOR_FLAGS(DomEnvironment::Options)

template<> struct DomUniverse::TableOf<GlobalScope>
{
    static constexpr auto member = &DomUniverse::m_globalScopeWithName;
};
template<> struct DomUniverse::TableOf<ZelDirectory>
{
    static constexpr auto member = &DomUniverse::m_zelDirectoryWithPath;
};
template<> struct DomUniverse::TableOf<ZeldirFile>
{
    static constexpr auto member = &DomUniverse::m_zeldirFileWithPath;
};
template<> struct DomUniverse::TableOf<ZelFile>
{
    static constexpr auto member = &DomUniverse::m_zelFileWithPath;
};
template<> struct DomUniverse::TableOf<JsFile>
{
    static constexpr auto member = &DomUniverse::m_jsFileWithPath;
};
template<> struct DomUniverse::TableOf<ZeltypesFile>
{
    static constexpr auto member = &DomUniverse::m_zeltypesFileWithPath;
};
template<> struct DomEnvironment::TableOf<GlobalScope>
{
    static constexpr auto member = &DomEnvironment::m_globalScopeWithName;
};
template<> struct DomEnvironment::TableOf<ZelDirectory>
{
    static constexpr auto member = &DomEnvironment::m_zelDirectoryWithPath;
};
template<> struct DomEnvironment::TableOf<ZeldirFile>
{
    static constexpr auto member = &DomEnvironment::m_zeldirFileWithPath;
};
template<> struct DomEnvironment::TableOf<ZelFile>
{
    static constexpr auto member = &DomEnvironment::m_zelFileWithPath;
};
template<> struct DomEnvironment::TableOf<JsFile>
{
    static constexpr auto member = &DomEnvironment::m_jsFileWithPath;
};
template<> struct DomEnvironment::TableOf<ZeltypesFile>
{
    static constexpr auto member = &DomEnvironment::m_zeltypesFileWithPath;
};

// One module (URI and version) or one file (canonical path and kind) an
// element needs.
struct Dependency
{
    VString uri;
    Version version;
    VString filePath;
    DomType fileType = DomType::Empty;

    // The file kind does not take part.
    friend bool operator==(const Dependency &a, const Dependency &b)
    {
        return a.uri == b.uri && a.version.majorVersion == b.version.majorVersion &&
               a.version.minorVersion == b.version.minorVersion && a.filePath == b.filePath;
    }
};

// The progress record of loading one element's dependencies.
class LoadInfo final : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::LoadInfo;
    enum class Status {
        NotStarted = 0,
        Starting = 1,
        InProgress = 2,
        CallingCallbacks = 3,
        Done = 4
    };

    explicit LoadInfo(const Path &elementCanonicalPath = Path(), int derivedFrom = 0);
    LoadInfo(const LoadInfo &o);

    DomType kind() const override { return kindValue; }
    // $env.loadInfo[<element path>]
    Path canonicalPath(const DomItem &self) const override;
    // "errors", "status", "nLoaded", "elementCanonicalPath", "nNotdone",
    // "nCallbacks".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // A copy of an unfinished record is marked done and ends nothing.
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // Messages about the record go to the element it loads.
    void addError(const DomItem &self, ErrorMessage &&msg) override;

    Path elementCanonicalPath() const;
    Status status() const;
    int nLoaded() const;

    // One step: the first call finds the dependencies, each later one hands
    // one of them to the environment.
    void advanceLoad(const DomItem &self);
    void addDependency(const DomItem &self, const Dependency &dep);
    void finishedLoadingDep(const DomItem &self, const Dependency &dep);
    // Runs when the record ends (at once when it has ended).
    void addEndCallback(const DomItem &self, const Callback &callback);

private:
    void execEnd(const DomItem &self);
    void doAddDependencies(const DomItem &self);
    // The module directory files of the module index el belongs to; false
    // when el is not in a module index.
    bool addModuleIndexDependencies(const DomItem &self, const DomItem &el);

    Path m_elementCanonicalPath;
    Status m_status = Status::NotStarted;
    int m_nLoaded = 0;
    VList<Dependency> m_toDo;
    VList<Dependency> m_inProgress;
    VList<Callback> m_endCallbacks;
};

} // namespace Dom
} // namespace VZelJS
