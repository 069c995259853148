#pragma once

// The file items (directories, module directory files, JavaScript files,
// documents, type description files), the global scope, module indexes and
// module scopes.
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomowningitem.h"

#include "vyr/core/vdatetime.h"
#include "vyr/core/vstring.h"

#include <memory>

namespace VZelJS {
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
    // The owning items among the direct sub-items, then those of the objects
    // of every component.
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

class ZelFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZelFile;
    explicit ZelFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZelFile(const ZelFile &o) = default;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    // A document stores no messages itself: they go to its containing object.
    void addError(const DomItem &self, ErrorMessage &&msg) override;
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
