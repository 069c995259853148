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

#include "vyr/core/vdeferredsharedpointer.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmultimap.h"

#include "vyr/core/vdatetime.h"
#include "vyr/core/vstring.h"

#include <memory>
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
    bool m_isValid = false;
};

class ZelDirectory : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZelDirectory;
    explicit ZelDirectory(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZelDirectory(const ZelDirectory &o) = default;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class ZeldirFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZeldirFile;
    explicit ZeldirFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZeldirFile(const ZeldirFile &o) = default;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // The same copy as doCopy, as a ZeldirFile.
    std::shared_ptr<ZeldirFile> makeCopy(const DomItem &self) const;
};

class JsFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::JsFile;
    explicit JsFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    JsFile(const JsFile &o) = default;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // The same copy as doCopy, as a JsFile.
    std::shared_ptr<JsFile> makeCopy(const DomItem &self) const;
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
    bool isPopulated() const { return m_lazy.has_value(); }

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
    mutable std::optional<ZelFileLazy> m_lazy;
};

class ZeltypesFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZeltypesFile;
    explicit ZeltypesFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZeltypesFile(const ZeltypesFile &o) = default;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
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

    const GlobalComponent &globalComponent() const { return m_globalComponent; }
    GlobalComponent &globalComponent() { return m_globalComponent; }

private:
    GlobalComponent m_globalComponent;
};

class ModuleIndex : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ModuleIndex;
    explicit ModuleIndex(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ModuleIndex(const ModuleIndex &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class ModuleScope : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::ModuleScope;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

} // namespace Dom
} // namespace VZelJS
