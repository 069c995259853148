#pragma once

// The DOM's own tree of a piece of JavaScript: one script element per syntax
// construct. Script elements are shown with the shape ScriptElement; an item
// reaches them through a ScriptElementDomWrapper.
//
// Every element keeps its path below its owner (the script expression or
// document element holding the tree), the source regions of its tokens
// (MainRegion first) and the semantic scope the scope-aware builder hands
// it. A handful of constructs have classes with named fields; every other
// construct is a GenericScriptElement tagged with its kind, holding children
// and plain values under field names.
//
//   auto id = std::make_shared<ScriptElements::IdentifierExpression>(tok, tok);
//   id->setName(u"x");
//   ScriptElementVariant v(id);
//   v.base()->updatePathFromOwner(Path::fromField(u"scriptElement"));
//   v.base()->createFileLocations(node);

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomsmallarray.h"
#include "zeldom/vzeldomvalueelements.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <map>
#include <memory>
#include <utility>
#include <variant>

// The scope the compiler library attaches to elements analysed with types.
class VZelJSScope;

namespace VZelJS {
namespace Dom {

// A scope handle kept with an element: copied with it, never read by the DOM.
using SemanticScope = VDeferredSharedPointer<const VZelJSScope>;

class ScriptElement : public DomElement
{
public:
    using DomElement::DomElement;
    ScriptElement() = default;
    ScriptElement(const ScriptElement &o) : DomElement(o), m_scope(copyOf(o.m_scope)) {}
    ScriptElement(ScriptElement &&o) noexcept = default;
    ScriptElement &operator=(const ScriptElement &o)
    {
        if (this != &o) {
            DomElement::operator=(o);
            m_scope = copyOf(o.m_scope);
        }
        return *this;
    }
    ScriptElement &operator=(ScriptElement &&o) noexcept = default;

    DomKind domKind() const override { return DomKind::ScriptElement; }

    // Records the element's regions on its node (found from its path below
    // base) and those of its children. Elements without regions of their
    // own only make sure their node exists.
    virtual void createFileLocations(const FileLocations::Tree &base);

    // Both in one walk: sets the path of the element and of its children as
    // updatePathFromOwner(p) does and records their regions as
    // createFileLocations does. `node` is the element's own node (the node
    // at p), so each child's node is found one step below its parent's.
    void placeAt(const Path &p, const FileLocations::Tree &node);
    // The element's own regions, recorded on its node.
    virtual void addRegionsTo(const FileLocations::Tree &) {}
    // placeAt for every child, below the element's path p and its node.
    virtual void placeChildren(const Path &, const FileLocations::Tree &) {}

    SemanticScope semanticScope() const { return m_scope ? *m_scope : SemanticScope(); }
    // The handle semanticScope() copies, in place (null without a scope).
    const SemanticScope *semanticScopeHandle() const { return m_scope.get(); }
    void setSemanticScope(const SemanticScope &scope)
    {
        m_scope = std::make_unique<SemanticScope>(scope);
    }

private:
    static std::unique_ptr<SemanticScope> copyOf(const std::unique_ptr<SemanticScope> &scope)
    {
        return scope ? std::make_unique<SemanticScope>(*scope) : nullptr;
    }

    // Only some elements get a scope (the roots of expressions, functions,
    // blocks): kept aside, so that the hundreds of thousands without one do
    // not carry the handle's room.
    std::unique_ptr<SemanticScope> m_scope;
};

namespace ScriptElements {

// One token region of an element.
using RegionLocation = std::pair<FileLocationRegion, SourceLocation>;

// An element of a fixed kind with its token regions.
template<DomType N> class ScriptElementBase : public ScriptElement
{
public:
    static constexpr DomType kindValue = N;

    // MainRegion covers both locations.
    explicit ScriptElementBase(SourceLocation start = SourceLocation(),
                               SourceLocation end = SourceLocation())
    {
        m_locations.insert(0, RegionLocation(MainRegion, combineLocations(start, end)));
    }

    DomType kind() const override { return N; }
    DomKind domKind() const override { return DomKind::ScriptElement; }

    // Appends a region; nothing is merged.
    void addLocation(FileLocationRegion region, SourceLocation location)
    {
        m_locations.insert(m_locations.size(), RegionLocation(region, location));
    }
    VList<RegionLocation> locations() const
    {
        VList<RegionLocation> res;
        res.reserve(vsizetype(m_locations.size()));
        for (const RegionLocation &l : m_locations)
            res.append(l);
        return res;
    }
    SourceLocation mainRegion() const { return m_locations[0].second; }

    void createFileLocations(const FileLocations::Tree &base) override
    {
        addRegionsTo(FileLocations::ensure(base, pathFromOwner()));
    }
    void addRegionsTo(const FileLocations::Tree &node) override
    {
        for (const RegionLocation &l : m_locations)
            FileLocations::addRegion(node, l.first, l.second);
    }

private:
    // Most elements have one region, kept in place; more take a heap block.
    SmallArray<RegionLocation, 1> m_locations;
};

// A list of elements, in source order once built.
class ScriptList final : public ScriptElementBase<DomType::List>
{
public:
    using ScriptElementBase::ScriptElementBase;

    // Entries are always set handles.
    void append(const ScriptElementVariant &entry) { m_entries.append(entry); }
    // Appends all entries of another list, in their order.
    void append(const ScriptList &list) { m_entries.append(list.m_entries); }
    void reverse();
    // Entries that are generic elements of kind oldKind get newKind; nested
    // elements are left alone.
    void replaceKindForGenericChildren(DomType oldKind, DomType newKind);
    const VList<ScriptElementVariant> &entries() const { return m_entries; }
    // The list item over the entries, at the given path.
    List asList(const Path &path) const;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

private:
    VList<ScriptElementVariant> m_entries;
};

// Orders field names by their 16-bit code units.
struct FieldNameLess
{
    bool operator()(const VString &a, const VString &b) const { return a < b; }
};

// Every construct without a class of its own: a kind with children and
// plain values under field names.
class GenericScriptElement final : public ScriptElementBase<DomType::ScriptGenericElement>
{
public:
    using Child = std::variant<ScriptElementVariant, ScriptList>;

    using ScriptElementBase::ScriptElementBase;

    DomType kind() const override { return m_kind; }
    void setKind(DomType kind) { m_kind = kind; }

    // Both keep an existing entry of the same name.
    void insertChild(VStringView name, const ScriptElementVariant &child);
    void insertChild(VStringView name, const ScriptList &child);
    void insertValue(VStringView name, const VCborValue &value);
    // The value stored under "value"; undefined when there is none.
    VCborValue value() const override;

    const std::map<VString, Child, FieldNameLess> &children() const { return m_children; }
    const std::map<VString, VCborValue, FieldNameLess> &values() const { return m_values; }

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

private:
    std::map<VString, Child, FieldNameLess> m_children;
    std::map<VString, VCborValue, FieldNameLess> m_values;
    DomType m_kind = DomType::Empty;
};

class BlockStatement final : public ScriptElementBase<DomType::ScriptBlockStatement>
{
public:
    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    const ScriptList &statements() const { return m_statements; }
    void setStatements(const ScriptList &statements) { m_statements = statements; }

private:
    ScriptList m_statements;
};

class IdentifierExpression final : public ScriptElementBase<DomType::ScriptIdentifierExpression>
{
public:
    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    VCborValue value() const override { return VCborValue(m_name); }

    const VString &name() const { return m_name; }
    void setName(VStringView name) { m_name = name.toString(); }

private:
    VString m_name;
};

class Literal final : public ScriptElementBase<DomType::ScriptLiteral>
{
public:
    using VariantT = std::variant<VString, double, bool, std::nullptr_t>;

    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    VCborValue value() const override;

    const VariantT &literalValue() const { return m_value; }
    void setLiteralValue(const VariantT &value) { m_value = value; }

private:
    VariantT m_value;
};

class ForStatement final : public ScriptElementBase<DomType::ScriptForStatement>
{
public:
    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    ScriptElementVariant initializer;
    ScriptElementVariant declarations;
    ScriptElementVariant condition;
    ScriptElementVariant expression;
    ScriptElementVariant body;
};

class IfStatement final : public ScriptElementBase<DomType::ScriptIfStatement>
{
public:
    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    ScriptElementVariant condition;
    ScriptElementVariant consequence;
    ScriptElementVariant alternative;
};

// A binary operator, and member access (left the object, right the member).
class BinaryExpression final : public ScriptElementBase<DomType::ScriptBinaryExpression>
{
public:
    enum Operator : vuint8 { FieldAccess = 0, IndexAccess = 1, OperatorNotSet = 255 };

    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    ScriptElementVariant left;
    ScriptElementVariant right;
    Operator op = OperatorNotSet;
};

class VariableDeclaration final : public ScriptElementBase<DomType::ScriptVariableDeclaration>
{
public:
    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    ScriptList declarations;
};

class VariableDeclarationEntry final
    : public ScriptElementBase<DomType::ScriptVariableDeclarationEntry>
{
public:
    // The keyword that declared the entry.
    enum class ScopeType : vint32 { Var, Let, Const };

    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    ScopeType scopeType = ScopeType::Var;
    ScriptElementVariant identifier;
    ScriptElementVariant initializer;
};

class ReturnStatement final : public ScriptElementBase<DomType::ScriptReturnStatement>
{
public:
    using ScriptElementBase::ScriptElementBase;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    void updatePathFromOwner(const Path &p) override;
    void createFileLocations(const FileLocations::Tree &base) override;
    void placeChildren(const Path &p, const FileLocations::Tree &node) override;

    ScriptElementVariant expression;
};

} // namespace ScriptElements
} // namespace Dom
} // namespace VZelJS
