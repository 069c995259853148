#pragma once

// The file items (directories, module directory files, JavaScript files,
// documents, type description files), the global scope, module indexes and
// module scopes.
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomowningitem.h"

#include <memory>

namespace VZelJS {
namespace Dom {

// The common base of file items and the global scope.
class ExternalOwningItem : public OwningItem
{
public:
    explicit ExternalOwningItem(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ExternalOwningItem(const ExternalOwningItem &o) = default;
};

class ZelDirectory : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZelDirectory;
    explicit ZelDirectory(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZelDirectory(const ZelDirectory &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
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
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class JsFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::JsFile;
    explicit JsFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    JsFile(const JsFile &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class ZelFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZelFile;
    explicit ZelFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZelFile(const ZelFile &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class ZeltypesFile : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::ZeltypesFile;
    explicit ZeltypesFile(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    ZeltypesFile(const ZeltypesFile &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class GlobalScope : public ExternalOwningItem
{
public:
    static constexpr DomType kindValue = DomType::GlobalScope;
    explicit GlobalScope(int derivedFrom = 0) : ExternalOwningItem(derivedFrom) {}
    GlobalScope(const GlobalScope &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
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
