#pragma once

// The language elements of a document: objects, components, enumerations,
// resources, module scopes, and script expressions (owners of their own
// element trees).
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomowningitem.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class ZelObject : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::ZelObject;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

class ZelComponent : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::ZelComponent;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

class ZeltypesComponent : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::ZeltypesComponent;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

class GlobalComponent : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::GlobalComponent;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

class JsResource : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::JsResource;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

class EnumDecl : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::EnumDecl;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

class ScriptExpression : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ScriptExpression;
    explicit ScriptExpression(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ScriptExpression(const ScriptExpression &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

} // namespace Dom
} // namespace VZelJS
