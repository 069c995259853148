#pragma once

// The file items (directories, module directory files, JavaScript files,
// documents, type description files), the global scope, module indexes and
// module scopes.
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomimports.h"
#include "zeldom/vzeldomowningitem.h"

#include "vyr/core/vcbormap.h"
#include "vyr/core/vdeferredsharedpointer.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include "vyr/core/vdatetime.h"
#include "vyr/core/vstring.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The compiler library's objects a document keeps when it was analysed with
// types.
class VZelJSImporter;
class VZelJSLogger;
class VZelJSResourceFileMapper;
class VZelJSTypeResolver;

namespace VZelJS {
class Engine;
namespace AST {
class UiProgram;
}
namespace Dom {

// The common base of file items and the global scope: the canonical file
// path (the name, for a global scope), the source text (null when the item
// has none), the canonical path from the top and the validity flag.
class ExternalOwningItem : public OwningItem
{
public:
    explicit ExternalOwningItem(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ExternalOwningItem(const VString &filePath, const VDateTime &lastDataUpdateAt,
                       const Path &pathFromTop, int derivedFrom = 0,
                       const VString &code = VString());
    ExternalOwningItem(const ExternalOwningItem &o);

    // $top.<kind's table>[canonicalFilePath].currentItem
    static Path canonicalPathFor(DomType kind, const VString &canonicalFilePath);

    Path canonicalPath(const DomItem &) const override { return m_path; }
    Path canonicalPath() const { return m_path; }
    VString canonicalFilePath(const DomItem &) const override { return m_canonicalFilePath; }
    VString canonicalFilePath() const { return m_canonicalFilePath; }
    VString code() const { return m_code; }
    bool isValid() const;
    void setIsValid(bool valid);
    // The offset of the first byte of the file that was not valid UTF-8 (its
    // invalid bytes read as U+FFFD), or -1. Such a text is never written back
    // over the file: it would lose the bytes it replaced.
    vsizetype firstInvalidUtf8Byte() const { return m_firstInvalidUtf8Byte; }
    void setFirstInvalidUtf8Byte(vsizetype offset) { m_firstInvalidUtf8Byte = offset; }

    // "errors", "canonicalFilePath", "isValid", and "code" when there is code.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // The owning items among the direct sub-items, then those held by the
    // objects of every component.
    bool iterateSubOwners(const DomItem &self,
                          FunctionRef<bool(const DomItem &owner)> visitor) const override;

private:
    VString m_canonicalFilePath;
    VString m_code;
    Path m_path;
    vsizetype m_firstInvalidUtf8Byte = -1;
    bool m_isValid = false;
};

// A directory seen as an implicit module: every document whose whole name is
// a component name followed by ".zel", ".zelannotation" or ".ui.zel" exports
// one type named after it. The code is the listing, one name a line; a
// directory item is never valid.
class ZelDirectory : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZelDirectory;
    explicit ZelDirectory(
        const VString &filePath = VString(), const VStringList &dirList = VStringList(),
        const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
        int derivedFrom = 0);
    ZelDirectory(const ZelDirectory &o) = default;

    DomType kind() const override { return kindValue; }
    // Those of a file item, then "exports" and "zelFiles".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    // Adds the file as a document of the directory; false when its name is
    // not a document's or it is listed already.
    bool addZelFilePath(const VString &relativePath);

    const VMultiMap<VString, Export> &exports() const { return m_exports; }
    const VMultiMap<VString, VString> &zelFiles() const { return m_zelFiles; }

private:
    VMultiMap<VString, Export> m_exports;
    VMultiMap<VString, VString> m_zelFiles;
};

// An import that a module's "zeldir" file makes every importer take along.
// ModuleAutoExport itself is declared with the imports.

// A module-definition file ("zeldir"): the module's URI, what it exports,
// imports and depends on, its type descriptions and plug-ins.
class ZeldirFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZeldirFile;
    ZeldirFile(const VString &filePath = VString(), const VString &code = VString(),
               const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
               int derivedFrom = 0);
    ZeldirFile(const ZeldirFile &o);

    // A file item for the file at `path` (resolved on disk) holding `code`,
    // parsed and converted.
    static std::shared_ptr<ZeldirFile> fromPathAndCode(const VString &path, const VString &code);
    // "Dom", "Zeldir", "Parsing".
    static ErrorGroups myParsingErrors();

    DomType kind() const override { return kindValue; }
    // Those of a file item, then "uri", "designerSupported", "zeltypesFiles",
    // "exports", "imports", "plugins", "zelFiles", "autoExports".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // The same copy as doCopy, as a ZeldirFile.
    std::shared_ptr<ZeldirFile> makeCopy(const DomItem &self) const;

    // Parses the code and converts what the parser read.
    void parse();
    void setFromZeldir();
    // Makes sure the environment of self has a module index of `uri` for
    // every major version this file exports.
    void ensureInModuleIndex(const DomItem &self, const VString &uri) const;

    const ZelUri &uri() const { return m_uri; }
    const VSet<int> &majorVersions() const { return m_majorVersions; }
    const VMultiMap<VString, Export> &exports() const { return m_exports; }
    const VList<Import> &imports() const { return m_imports; }
    const VList<Path> &zeltypesFilePaths() const { return m_zeltypesFilePaths; }
    const VList<VZelDirParser::Plugin> &plugins() const { return m_plugins; }
    const VZelDirParser &zeldir() const { return m_zeldir; }
    VList<ModuleAutoExport> autoExports() const { return m_autoExports; }
    void setAutoExports(const VList<ModuleAutoExport> &autoExports) { m_autoExports = autoExports; }
    // "TypeName-version" -> the file of that export, for every export.
    VMap<VString, VString> zelFiles() const;

private:
    ZelUri m_uri;
    VSet<int> m_majorVersions;
    VZelDirParser m_zeldir;
    VList<VZelDirParser::Plugin> m_plugins;
    VList<Import> m_imports;
    VList<ModuleAutoExport> m_autoExports;
    VMultiMap<VString, Export> m_exports;
    VList<Path> m_zeltypesFilePaths;
};

// "name", "path", "classNames" of one plug-in of a "zeldir" file.
VCborMap pluginData(const VZelDirParser::Plugin &plugin, const VStringList &classNames);

// The library pragma at the top of a JavaScript file.
class LegacyPragmaLibrary
{};

// One ".import" directive at the top of a JavaScript file: a file import
// (fileName) or a module import (uri and maybe version), with its qualifier.
class LegacyImport
{
public:
    friend bool operator==(const LegacyImport &, const LegacyImport &) = default;

    VString fileName;
    VString uri;
    VString version;
    VString asIdentifier;
};

// A JavaScript file (".js", or ".mjs" for a module): the whole program as one
// script expression, and the legacy directives it starts with.
class JsFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::JsFile;
    // Parses the code at once; the item is valid when the parse succeeded,
    // and every parser message is in its error list.
    JsFile(const VString &filePath = VString(), const VString &code = VString(),
           const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
           int derivedFrom = 0);
    JsFile(const JsFile &o);

    // "Dom", "JsFile", "Parsing".
    static ErrorGroups myParsingErrors();

    DomType kind() const override { return kindValue; }
    // Those of a file item, then "fileLocationsTree", "expression" (when
    // there is a script) and "rootComponent".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // The same copy as doCopy, as a JsFile.
    std::shared_ptr<JsFile> makeCopy(const DomItem &self) const;
    // The legacy directives, an empty line, then the reformatted program.
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    void writeOutDirectives(OutWriter &ow) const;

    void addModuleImport(const VString &uri, const VString &version, const VString &qualifier);
    void addFileImport(const VString &jsfile, const VString &qualifier);
    void setPragmaLibrary() { m_pragmaLibrary = LegacyPragmaLibrary(); }

    bool hasPragmaLibrary() const { return m_pragmaLibrary.has_value(); }
    const VList<LegacyImport> &imports() const { return m_imports; }
    std::shared_ptr<ScriptExpression> script() const { return m_script; }
    std::shared_ptr<Engine> engine() const { return m_engine; }
    const JsResource &rootComponent() const { return m_rootComponent; }
    FileLocations::Tree fileLocationsTree() const { return m_fileLocationsTree; }

private:
    std::shared_ptr<Engine> m_engine;
    std::optional<LegacyPragmaLibrary> m_pragmaLibrary;
    VList<LegacyImport> m_imports;
    std::shared_ptr<ScriptExpression> m_script;
    JsResource m_rootComponent;
    FileLocations::Tree m_fileLocationsTree;
};

// What a document holds as DOM elements; made empty on first use and filled
// by the builder.
struct ZelFileLazy
{
    RegionComments comments;
    // Keyed by the component's name without its first dot-separated part:
    // the main component under the empty key.
    VMultiMap<VString, ZelComponent> components;
    VList<Pragma> pragmas;
    VList<Import> imports;
    ImportScope importScope;
    FileLocations::Tree fileLocationsTree;
    std::shared_ptr<AstComments> astComments;
    // Stored by a loader that analyses types; empty otherwise.
    std::shared_ptr<VZelJSTypeResolver> typeResolver;
    std::shared_ptr<VZelJSImporter> importer;
    std::shared_ptr<VZelJSResourceFileMapper> resourceFileMapper;
    std::shared_ptr<VZelJSLogger> logger;
};

// One Zel document: parsed when made, its elements built on demand.
class ZelFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZelFile;
    enum RecoveryOption { NoParserRecovery = 0, WithParserRecovery = 1 };

    // Parses code as a document; the item is valid when the parse succeeded,
    // and every parser message is in its error list.
    ZelFile(const VString &filePath = VString(), const VString &code = VString(),
            const VDateTime &lastDataUpdate = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
            int derivedFrom = 0, RecoveryOption option = NoParserRecovery);
    // A copy sharing the engine and tree; its own containers when populated.
    ZelFile(const ZelFile &o);

    DomType kind() const override { return kindValue; }
    // Those of a file item, then "components", "pragmas", "imports",
    // "importScope", "fileLocationsTree", "comments", "astComments".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    DomItem field(const DomItem &self, VStringView name) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // Pragmas, imports (sorted by URI when asked), an empty line, the main
    // component.
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    // Added to the item that contains the document (the environment's
    // record of it); kept here when nothing contains it.
    void addError(const DomItem &self, ErrorMessage &&msg) override;

    static ErrorGroups myParsingErrors();
    void ensurePopulated() const;
    bool isPopulated() const { return m_lazyMade.load(std::memory_order_acquire); }

    // Appends the import and records it in the import scope.
    Path addImport(const Import &i);
    // Stores the component under its name without the first part.
    Path addComponent(const ZelComponent &component, AddOption option = AddOption::Overwrite,
                      ZelComponent **cPtr = nullptr);

    const VMultiMap<VString, ZelComponent> &components() const;
    VMultiMap<VString, ZelComponent> &components();
    const VList<Pragma> &pragmas() const;
    VList<Pragma> &pragmas();
    const VList<Import> &imports() const;
    const ImportScope &importScope() const;
    const RegionComments &comments() const;
    RegionComments &comments();
    FileLocations::Tree fileLocationsTree() const;
    std::shared_ptr<AstComments> astComments() const;
    std::shared_ptr<VZelJSTypeResolver> typeResolver() const;
    void setTypeResolver(const std::shared_ptr<VZelJSTypeResolver> &typeResolver,
                         const std::shared_ptr<VZelJSImporter> &importer = nullptr,
                         const std::shared_ptr<VZelJSResourceFileMapper> &mapper = nullptr,
                         const std::shared_ptr<VZelJSLogger> &logger = nullptr);

    AST::UiProgram *ast() const { return m_ast; }
    std::shared_ptr<Engine> engine() const { return m_engine; }
    const VDeferredSharedPointer<VZelJSScope> &semanticScopeHandle() const
    {
        return m_semanticScopeHandle;
    }
    void setSemanticScopeHandle(const VDeferredSharedPointer<VZelJSScope> &h)
    {
        m_semanticScopeHandle = h;
    }

private:
    ZelFileLazy &lazy() const;

    AST::UiProgram *m_ast = nullptr;
    std::shared_ptr<Engine> m_engine;
    VDeferredSharedPointer<VZelJSScope> m_semanticScopeHandle;
    // Made once, under the lock, by the first reader on any thread; the
    // flag tells it is made without taking the lock.
    mutable std::optional<ZelFileLazy> m_lazy;
    mutable std::atomic<bool> m_lazyMade{false};
    mutable std::mutex m_lazyMutex;
};

// A type description (".zeltypes"): the components the type-description
// reader made of it, their exports by type name, and for each module URI the
// major versions it exports.
class ZeltypesFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZeltypesFile;
    ZeltypesFile(const VString &filePath = VString(), const VString &code = VString(),
                 const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
                 int derivedFrom = 0);
    ZeltypesFile(const ZeltypesFile &o) = default;

    DomType kind() const override { return kindValue; }
    // Those of a file item, then "components", "exports", "uris", "imports".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    // Stores the component under its name and records its exports. A
    // component that replaces another (Overwrite) takes the replaced one's
    // exports and URI entries away first.
    Path addComponent(const ZeltypesComponent &component, AddOption option = AddOption::Overwrite,
                      ZeltypesComponent **cPtr = nullptr);
    // Registers this file as a source of the module index of every URI and
    // major version it exports, in the environment of self.
    void ensureInModuleIndex(const DomItem &self) const;

    const VMultiMap<VString, ZeltypesComponent> &components() const { return m_components; }
    const VMultiMap<VString, Export> &exports() const { return m_exports; }
    const VMap<VString, VSet<int>> &uris() const { return m_uris; }
    const VList<Import> &imports() const { return m_imports; }

private:
    void removeExportsOf(const ZeltypesComponent &component);

    VList<Import> m_imports;
    VMultiMap<VString, ZeltypesComponent> m_components;
    VMultiMap<VString, Export> m_exports;
    VMap<VString, VSet<int>> m_uris;
};

// A named scope; valid from the start. Its copy is a new scope of the same
// name, derived from this one's revision.
class GlobalScope : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::GlobalScope;
    explicit GlobalScope(
        const VString &name = VString(), int derivedFrom = 0,
        const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));

    DomType kind() const override { return kindValue; }
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // Also "rootComponent": the global component (not among the visited
    // sub-items, which are those of every file item).
    DomItem field(const DomItem &self, VStringView name) const override;

    const GlobalComponent &globalComponent() const { return m_globalComponent; }
    GlobalComponent &globalComponent() { return m_globalComponent; }

private:
    GlobalComponent m_globalComponent;
};

class ModuleScope;

// What an environment knows of one module URI at one major version: the type
// descriptions that export into it and the module's "zeldir" file, and a
// scope per minor version that answers which exports a name resolves to.
// Its lock guards the source lists and the scope map only.
class ModuleIndex final : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ModuleIndex;
    ModuleIndex(const VString &uri, int majorVersion,
                const VDateTime &lastDataUpdateAt = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC),
                int derivedFrom = 0);
    // Copies the sources; the copy has fresh scopes of the same minor versions.
    ModuleIndex(const ModuleIndex &o);
    ~ModuleIndex() override;

    DomType kind() const override { return kindValue; }
    // $env.moduleIndexWithUri[uri][major].
    Path canonicalPath(const DomItem &self) const override;
    // "uri", "majorVersion", "moduleScope", "sources", "autoExports".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;

    VString uri() const { return m_uri; }
    int majorVersion() const { return m_majorVersion; }

    // The scope of the minor version (any negative one is the latest, -2),
    // made when missing; never null, alive as long as the index.
    ModuleScope *ensureMinorVersion(int minorVersion);
    // The minor versions that have a scope, ascending.
    VList<int> minorVersions() const;
    // Searches the load paths of self's environment for the module's
    // "zeldir" file (versioned directory first) and records it as the
    // module's file source; a module without one gets a warning.
    VList<Path> zeldirsToLoad(const DomItem &self);
    void addTypeDescriptionSource(const Path &source);
    // The type descriptions, then the "zeldir" file.
    VList<Path> sources() const;
    VSet<VString> exportNames(const DomItem &self) const;
    // The exports of the name that fit the minor version best (the latest for
    // a negative one); unversioned exports come after them.
    VList<DomItem> exportsWithNameAndMinorVersion(const DomItem &self, const VString &name,
                                                  int minorVersion) const;
    // The automatic exports of all sources, each once.
    VList<DomItem> autoExports(const DomItem &self) const;
    // Takes the other index's type descriptions and minor versions.
    void mergeWith(const std::shared_ptr<ModuleIndex> &other);

private:
    VString m_uri;
    int m_majorVersion;
    VList<Path> m_typeDescriptionSources;
    VList<Path> m_moduleFileSources;
    std::map<int, std::unique_ptr<ModuleScope>> m_scopesByMinorVersion;
};

// The exports of a module at one version; it lives inside its module index.
class ModuleScope final : public DomBase
{
public:
    static constexpr DomType kindValue = DomType::ModuleScope;
    ModuleScope(const VString &uri = VString(), const Version &version = Version());

    DomType kind() const override { return kindValue; }
    // .moduleScope[minor], with the empty key unless the version is valid.
    Path pathFromOwner(const DomItem &self = DomItem()) const override;
    Path canonicalPath(const DomItem &self) const override;
    // "uri", "version", "exports", "symbols", "autoExports".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;

    VString uri() const { return m_uri; }
    Version version() const { return m_version; }

private:
    VString m_uri;
    Version m_version;
};

} // namespace Dom
} // namespace VZelJS
