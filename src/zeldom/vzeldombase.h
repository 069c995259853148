#pragma once

// The element interface of the DOM.
//
// Every element (the generic value elements an item handle holds by value,
// the owning items and the language elements inside them) implements DomBase.
// Its one primary operation is iterateDirectSubpaths: the element names each
// direct sub-item by a path component and hands the visitor a maker that
// builds the sub-item's DomItem only when it is called. Lookups, listings,
// the containing object, the canonical file path and the dump are derived
// from that walk; an element class overrides them only to go faster.
//
// `self` is always the item handle whose element is this element; it brings
// the owner, the top and the path the element needs to build sub-items.
//
//   class Thing : public DomElement {
//   public:
//       DomType kind() const override { return DomType::MockObject; }
//       bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override
//       {
//           return self.dvValueField(visitor, Fields::name, m_name);
//       }
//   };

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldomnavigation.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldompathcomponent.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <cstdint>

namespace VZelJS {
namespace Dom {

class OutWriter;

// Builds one sub-item on demand.
using DomItemMaker = FunctionRef<DomItem()>;
// Receives one direct sub-item: its component and its maker; false stops the walk.
using DirectVisitor = FunctionRef<bool(const PathEls::PathComponent &, DomItemMaker)>;
// Decides whether a sub-item is dumped: parent item, component, sub-item.
using DumpFilter =
    FunctionRef<bool(const DomItem &, const PathEls::PathComponent &, const DomItem &)>;

// The shape the dump and the structural comparison give an element of kind k
// (ConstantData gives Value here; the item handle asks the constant itself).
DomKind kind2domKind(DomType k);

class DomBase
{
public:
    virtual ~DomBase() = default;

    virtual DomType kind() const = 0;
    virtual DomKind domKind() const;
    virtual Path pathFromOwner(const DomItem &self) const = 0;
    virtual Path canonicalPath(const DomItem &self) const = 0;
    virtual bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const = 0;
    virtual DomItem containingObject(const DomItem &self) const;
    virtual void dump(const DomItem &self, const Sink &sink, int indent, DumpFilter filter) const;
    virtual vuint64 id() const;
    virtual VList<VString> fields(const DomItem &self) const;
    virtual DomItem field(const DomItem &self, VStringView name) const;
    virtual vint64 indexes(const DomItem &self) const;
    virtual DomItem index(const DomItem &self, vint64 index) const;
    virtual VSet<VString> keys(const DomItem &self) const;
    virtual DomItem key(const DomItem &self, const VString &name) const;
    virtual VString canonicalFilePath(const DomItem &self) const;
    virtual void writeOut(const DomItem &self, OutWriter &lw) const;
    virtual VCborValue value() const;

protected:
    DomBase() = default;
    DomBase(const DomBase &) = default;
    DomBase &operator=(const DomBase &) = default;
};

// An element that remembers its path from its owner.
class DomElement : public DomBase
{
public:
    explicit DomElement(const Path &pathFromOwner = Path()) : m_pathFromOwner(pathFromOwner) {}

    Path pathFromOwner(const DomItem &) const override { return m_pathFromOwner; }
    Path pathFromOwner() const { return m_pathFromOwner; }
    Path canonicalPath(const DomItem &self) const override;
    DomItem containingObject(const DomItem &self) const override;
    virtual void updatePathFromOwner(const Path &newPath);

protected:
    Path m_pathFromOwner;
};

// The element of the empty item.
class Empty final : public DomBase
{
public:
    static constexpr DomType kindValue = DomType::Empty;
    Empty() = default;

    DomType kind() const override { return kindValue; }
    Path pathFromOwner(const DomItem &self) const override;
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    DomItem containingObject(const DomItem &self) const override;
    void dump(const DomItem &self, const Sink &sink, int indent, DumpFilter filter) const override;
    vuint64 id() const override { return ~vuint64(0); }
};

// A plain data value shown as an element: scalars are values, arrays lists
// with index sub-items, maps either maps with key sub-items (MapAsKeys) or,
// for this constant's own map only, objects with field sub-items.
class ConstantData final : public DomElement
{
public:
    enum class Options : int { MapAsKeys = 0, TopMapAsFields = 1 };
    static constexpr DomType kindValue = DomType::ConstantData;

    ConstantData(const Path &pathFromOwner, const VCborValue &value,
                 Options options = Options::MapAsKeys)
        : DomElement(pathFromOwner), m_value(value), m_options(options)
    {}

    DomType kind() const override { return kindValue; }
    DomKind domKind() const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    vuint64 id() const override { return 0; }
    VCborValue value() const override { return m_value; }
    Options options() const { return m_options; }

private:
    VCborValue m_value;
    Options m_options;
};

} // namespace Dom
} // namespace VZelJS
