/*
 * Answers questions about one DOM element by passing them on to the element that the item holds,
 * with the item itself as the context argument. The element is reached through base(), and where
 * that gives null the query falls back to a neutral answer: an empty item, an empty path or list,
 * zero, or an undefined value. Questions about the owner and the top are answered instead by
 * visiting the two variants that keep those objects alive, and the timestamps and revision come
 * from the owning item. The sequence helpers and dumps near the end are built on these basic
 * lookups.
 */
#include "zeldom/vzeldomitem.h"

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"

#include <algorithm>

namespace VZelJS {
namespace Dom {

namespace {

// Stands in for the creation, freeze and update times of items that have no owning item, so
// callers get a valid date instead of an invalid one.
VDateTime epochUtc()
{
    return VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC);
}

// The owner as an OwningItem; null for none (and for owners that are not
// owning items yet).
std::shared_ptr<OwningItem> owningItemOf(const ItemOwner &owner)
{
    return std::visit(
        [](auto &&o) -> std::shared_ptr<OwningItem> {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_base_of_v<OwningItem, typename T::element_type>) {
                // The shared pointer converts to its base class here, so the result shares
                // ownership and keeps the owner alive.
                return o;
            } else {
                return nullptr;
            }
        },
        owner);
}

// The kind and identity of an item's owner item, without building it: the
// item itself for an owning item, nothing (all bits set) without owner.
struct OwnerIdentity
{
    DomType kind;
    vuint64 id;
};

OwnerIdentity ownerIdentity(const DomItem &item)
{
    // An owning item is its own owner, so its kind and id are used directly and the owner variant
    // is not consulted.
    if (item.internalKind() == DomType::Empty || domTypeIsOwningItem(item.internalKind()))
        return {item.internalKind(), item.id()};
    return std::visit(
        [](auto &&o) -> OwnerIdentity {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {DomType::Empty, ~vuint64(0)};
            } else {
                using O = typename T::element_type;
                if (!o)
                    return {DomType::Empty, ~vuint64(0)};
                if constexpr (requires { o->kind(); }) {
                    // An owner object whose kind is Empty counts as no owner, just as the general
                    // constructor turns such an element into the empty item.
                    if (o->kind() == DomType::Empty)
                        return {DomType::Empty, ~vuint64(0)};
                }
                // Owner classes with an id() are told apart by it. For the others the object's
                // address serves, which stays unique while the item's shared pointer keeps the
                // object alive.
                if constexpr (requires { o->id(); })
                    return {Internal::kindOfPointerClass<O>(), o->id()};
                else
                    return {Internal::kindOfPointerClass<O>(),
                            vuint64(reinterpret_cast<std::uintptr_t>(o.get()))};
            }
        },
        item.itemOwner());
}

} // namespace

// The environment fills all three roles: top, owner and element, with an empty owner path. A null
// pointer ends up as the empty item, because the general constructor resets itself when the
// element pointer is null.
DomItem::DomItem(const std::shared_ptr<DomEnvironment> &env)
    : DomItem(ItemTop(env), env, Path(), env.get())
{}

DomItem::DomItem(const std::shared_ptr<DomUniverse> &universe)
    : DomItem(ItemTop(universe), universe, Path(), universe.get())
{}

DomKind DomItem::domKind() const
{
    // A constant's DomKind depends on the value it holds, so the element is asked. For other kinds
    // the DomType alone decides.
    if (m_kind == DomType::ConstantData) {
        if (const ConstantData *c = std::get_if<ConstantData>(&m_element))
            return c->domKind();
    }
    return kind2domKind(m_kind);
}

// Pointer elements give the pointer itself, wrappers give the base of what they wrap, and value
// elements give the address of the copy stored in this item. In that last case the result is valid
// only while this item exists and keeps its element, so do not hold on to it. A pointer to a class
// outside the DomBase hierarchy gives null.
const DomBase *DomItem::base() const
{
    return std::visit(
        [](auto &&e) -> const DomBase * {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_pointer_v<T>) {
                if constexpr (std::is_base_of_v<DomBase,
                                                std::remove_cv_t<std::remove_pointer_t<T>>>)
                    return e;
                else
                    return nullptr;
            } else if constexpr (std::is_same_v<T, ListP> || std::is_same_v<T, SimpleObjectWrap> ||
                                 std::is_same_v<T, ScriptElementDomWrapper>) {
                return e.base();
            } else {
                return &e;
            }
        },
        m_element);
}

vuint64 DomItem::id() const
{
    const DomBase *b = base();
    return b ? b->id() : ~vuint64(0);
}

Path DomItem::pathFromOwner() const
{
    const DomBase *b = base();
    return b ? b->pathFromOwner(*this) : Path();
}

Path DomItem::canonicalPath() const
{
    const DomBase *b = base();
    if (!b)
        return Path();
    Path res = b->canonicalPath(*this);
    // A path that does not start at a root is only logged; it is still returned, so callers can
    // receive one.
    if (res && res.headKind() != PathEls::Kind::Root)
        vCWarning(domLog) << "non anchored canonical path:" << res.toString();
    return res;
}

VString DomItem::canonicalFilePath() const
{
    const DomBase *b = base();
    return b ? b->canonicalFilePath(*this) : VString();
}

DomItem DomItem::containingObject() const
{
    const DomBase *b = base();
    return b ? b->containingObject(*this) : DomItem();
}

// Starts from the path within the owner, or from the canonical path when that is empty, as for an
// item that is the owner itself. If the last section of the path has at most one component, the
// containing object is the direct container. With two components, such as a field and an index,
// dropping the last leaves the field, which is resolved from the containing object and gives the
// list.
DomItem DomItem::container() const
{
    Path pathFromOwner = this->pathFromOwner();
    if (!pathFromOwner)
        pathFromOwner = canonicalPath();
    const Source s = pathFromOwner.split();
    if (s.pathFromSource.length() <= 1)
        return containingObject();
    return containingObject().path(s.pathFromSource.dropTail());
}

bool DomItem::iterateDirectSubpaths(DirectVisitor v) const
{
    const DomBase *b = base();
    // Without an element nothing is visited, and true reports that no visitor stopped the walk.
    return b ? b->iterateDirectSubpaths(*this, v) : true;
}

VList<VString> DomItem::fields() const
{
    const DomBase *b = base();
    return b ? b->fields(*this) : VList<VString>();
}

DomItem DomItem::field(VStringView name) const
{
    const DomBase *b = base();
    return b ? b->field(*this, name) : DomItem();
}

vint64 DomItem::indexes() const
{
    const DomBase *b = base();
    return b ? b->indexes(*this) : 0;
}

DomItem DomItem::index(vint64 i) const
{
    const DomBase *b = base();
    return b ? b->index(*this, i) : DomItem();
}

VSet<VString> DomItem::keys() const
{
    const DomBase *b = base();
    return b ? b->keys(*this) : VSet<VString>();
}

// Sorting gives visitKeys() a repeatable order that does not depend on how the set arranges its
// entries.
VList<VString> DomItem::sortedKeys() const
{
    const VSet<VString> ks = keys();
    VList<VString> res(ks.begin(), ks.end());
    std::sort(res.begin(), res.end());
    return res;
}

DomItem DomItem::key(const VString &name) const
{
    const DomBase *b = base();
    return b ? b->key(*this, name) : DomItem();
}

VList<DomItem> DomItem::values() const
{
    VList<DomItem> res;
    iterateDirectSubpaths([&res](const PathEls::PathComponent &, DomItemMaker item) {
        // The maker must be called here, inside the visitor, because it refers to data that is
        // valid only during this call.
        res.append(item());
        return true;
    });
    return res;
}

vint64 DomItem::size() const
{
    return indexes() + keys().size();
}

DomItem DomItem::operator[](const VString &name) const
{
    if (m_kind == DomType::Map)
        return key(name);
    return field(name);
}

DomItem DomItem::operator[](VStringView name) const
{
    if (m_kind == DomType::Map)
        return key(name.toString());
    return field(name);
}

DomItem DomItem::operator[](const char16_t *name) const
{
    // A null pointer becomes an empty view, so the lookup runs with an empty name instead of
    // reading through null.
    return (*this)[name ? VStringView(name) : VStringView()];
}

DomItem DomItem::operator[](const Path &p) const
{
    return path(p, &defaultErrorHandler);
}

bool DomItem::visitIndexes(FunctionRef<bool(const DomItem &)> visitor) const
{
    // The count is read once, before the first visitor call.
    const vint64 n = indexes();
    for (vint64 i = 0; i < n; ++i) {
        if (!visitor(index(i)))
            return false;
    }
    return true;
}

bool DomItem::visitKeys(FunctionRef<bool(const VString &, const DomItem &)> visitor) const
{
    // The loop runs over its own sorted copy of the keys; each item is looked up only when its
    // turn comes.
    const VList<VString> ks = sortedKeys();
    for (const VString &k : ks) {
        if (!visitor(k, key(k)))
            return false;
    }
    return true;
}

VString DomItem::name() const
{
    return field(VStringView(u"name")).value().toString(VString());
}

DomItem wrapInt(const DomItem &self, const PathEls::PathComponent &c, const int &value)
{
    return self.subDataItem(c, VCborValue(value), ConstantData::Options::MapAsKeys);
}

// Kinds without a case here answer false, so a new element type that stores annotations needs its
// own case. The null checks cover an item whose element cannot be read as the class its kind
// suggests.
bool DomItem::hasAnnotations() const
{
    switch (m_kind) {
    case DomType::Id:
        if (const Id *id = as<Id>())
            return !id->annotations.isEmpty();
        return false;
    case DomType::ZelObject:
        if (const ZelObject *o = as<ZelObject>())
            return !o->annotations().isEmpty();
        return false;
    case DomType::PropertyDefinition:
        if (const PropertyDefinition *p = as<PropertyDefinition>())
            return !p->annotations.isEmpty();
        return false;
    case DomType::Binding:
        if (const Binding *b = as<Binding>())
            return !b->annotations().isEmpty();
        return false;
    case DomType::MethodInfo:
        if (const MethodInfo *m = as<MethodInfo>())
            return !m->annotations.isEmpty();
        return false;
    default:
        return false;
    }
}

VCborValue DomItem::value() const
{
    const DomBase *b = base();
    return b ? b->value() : VCborValue(VCborValue::Undefined);
}

void DomItem::dump(const Sink &sink, int indent) const
{
    dump(sink, indent, noFilter);
}

void DomItem::dump(const Sink &sink, int indent, DumpFilter filter) const
{
    const DomBase *b = base();
    if (b)
        b->dump(*this, sink, indent, filter);
    else
        sink(u"null");
}

VString DomItem::toString() const
{
    return dumperToString([this](const Sink &s) { dump(s); });
}

bool DomItem::isCanonicalChild(const DomItem &child) const
{
    // An owning item starts a new owner, so its path from the owner cannot show where it hangs;
    // canonical paths are compared instead.
    if (domTypeIsOwningItem(child.internalKind()))
        return canonicalPath() == child.canonicalPath().dropTail();
    const OwnerIdentity mine = ownerIdentity(*this);
    const OwnerIdentity theirs = ownerIdentity(child);
    // Paths from the owner are relative, so equal paths under two different owners would match
    // wrongly without this check.
    if (mine.kind != theirs.kind || mine.id != theirs.id)
        return false;
    // For an item at .a, a child at .a[2] drops to .a and matches, while .a[2].b drops to .a[2]
    // and does not.
    return pathFromOwner() == child.pathFromOwner().dropTail();
}

// Rebuilds the owner's item from the stored pointer and owner path, under the same top. With no
// owner, or a null one, the result is the empty item.
DomItem DomItem::owner() const
{
    if (m_kind == DomType::Empty || domTypeIsOwningItem(m_kind))
        return *this;
    return std::visit(
        [this](auto &&o) -> DomItem {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return DomItem();
            else
                return DomItem(m_top, o, m_ownerPath, o.get());
        },
        m_owner);
}

std::shared_ptr<OwningItem> DomItem::owningItemPtr() const
{
    return owningItemOf(m_owner);
}

DomItem DomItem::top() const
{
    // These kinds are already the end of the chain. Other items rebuild the top from the stored
    // variant with an empty path.
    if (m_kind == DomType::Empty || m_kind == DomType::DomEnvironment ||
        m_kind == DomType::DomUniverse)
        return *this;
    return std::visit(
        [this](auto &&t) -> DomItem {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return DomItem();
            else
                return DomItem(m_top, t, Path(), t.get());
        },
        m_top);
}

std::shared_ptr<DomTop> DomItem::topPtr() const
{
    return std::visit(
        [](auto &&t) -> std::shared_ptr<DomTop> {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return nullptr;
            else
                return t;
        },
        m_top);
}

DomItem DomItem::environment() const
{
    DomItem t = top();
    if (t.internalKind() == DomType::DomEnvironment)
        return t;
    return DomItem();
}

DomItem DomItem::universe() const
{
    DomItem t = top();
    if (t.internalKind() == DomType::DomUniverse)
        return t;
    // An environment is not itself a universe, so its universe is reached through its field of
    // that name.
    if (t.internalKind() == DomType::DomEnvironment)
        return t.field(VStringView(u"universe"));
    return DomItem();
}

int DomItem::derivedFrom() const
{
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    return o ? o->derivedFrom() : 0;
}

int DomItem::revision() const
{
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    // Unlike derivedFrom(), which falls back to 0, a missing owning item is reported here as -1.
    return o ? o->revision() : -1;
}

VDateTime DomItem::createdAt() const
{
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    return o ? o->createdAt() : epochUtc();
}

VDateTime DomItem::frozenAt() const
{
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    return o ? o->frozenAt() : epochUtc();
}

VDateTime DomItem::lastDataUpdateAt() const
{
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    return o ? o->lastDataUpdateAt() : epochUtc();
}

// The constant keeps this item's top, owner and owner path, and only the element path grows: below
// an item at .a, index 2 gives a constant at .a[2].
DomItem DomItem::subDataItem(const PathEls::PathComponent &c, const VCborValue &value,
                             ConstantData::Options options) const
{
    Path p = pathFromOwner();
    return DomItem(m_top, m_owner, m_ownerPath, ConstantData(p.withComponent(c), value, options));
}

// Serves as the filter of the two-argument dump(), which therefore leaves nothing out.
bool noFilter(const DomItem &, const PathEls::PathComponent &, const DomItem &)
{
    return true;
}

// Uses the same dump() as toString(), so debug output and the text form start from the same
// content.
VDebug operator<<(VDebug debug, const DomItem &item)
{
    return dumperToVDebug(Dumper([&item](const Sink &s) { item.dump(s); }), debug);
}

} // namespace Dom
} // namespace VZelJS
