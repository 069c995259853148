#pragma once

// DomItem: the handle through which the DOM is read. One item names one
// element and carries its kind, the top of the tree (an environment or a
// universe), the owning item that holds the element, the path from that owner
// to the element, and the element: a small value held in the handle (the
// generic elements) or a pointer to a constant element inside the owner.
//
// Items are passed by constant reference and returned by value; the empty
// item (kind Empty) is the answer of every lookup that finds nothing. An item
// keeps its top and owner alive; it never re-resolves its element.
//
//   DomItem env(environmentPtr);                  // kind DomEnvironment
//   DomItem obj = fileItem.copy(&zelObject);      // same owner and path, new element
//   DomItem name = obj.field(u"name");            // empty item when there is none
//   if (const ConstantData *c = name.as<ConstantData>()) ...
//
// Element operations are carried out by the element's own DomBase operations
// with the item as `self`; owner operations by the OwningItem.

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomowningitem.h"
#include "zeldom/vzeldomvalueelements.h"

#include "vyr/core/vdatetime.h"
#include "vyr/core/vdebug.h"

#include <memory>
#include <type_traits>
#include <variant>

namespace VZelJS {
namespace Dom {

class AstComments;
class DomEnvironment;
class DomTop;
class DomUniverse;
class EnumDecl;
class ExternalItemInfoBase;
class ExternalItemPairBase;
class GlobalComponent;
class GlobalScope;
class JsFile;
class JsResource;
class LoadInfo;
class MockObject;
class MockOwner;
class ModuleIndex;
class ModuleScope;
class ScriptExpression;
class ZelComponent;
class ZelDirectory;
class ZeldirFile;
class ZelFile;
class ZelObject;
class ZeltypesComponent;
class ZeltypesFile;
namespace FileLocations {
class Node;
}

using ItemTop =
    std::variant<std::monostate, std::shared_ptr<DomEnvironment>, std::shared_ptr<DomUniverse>>;

using ItemOwner =
    std::variant<std::monostate, std::shared_ptr<ModuleIndex>, std::shared_ptr<MockOwner>,
                 std::shared_ptr<ExternalItemInfoBase>, std::shared_ptr<ExternalItemPairBase>,
                 std::shared_ptr<ZelDirectory>, std::shared_ptr<ZeldirFile>,
                 std::shared_ptr<JsFile>, std::shared_ptr<ZelFile>, std::shared_ptr<ZeltypesFile>,
                 std::shared_ptr<GlobalScope>, std::shared_ptr<ScriptExpression>,
                 std::shared_ptr<AstComments>, std::shared_ptr<LoadInfo>,
                 std::shared_ptr<FileLocations::Node>, std::shared_ptr<DomEnvironment>,
                 std::shared_ptr<DomUniverse>>;

using ItemElement =
    std::variant<ConstantData, Empty, List, ListP, Map, Reference, ScriptElementDomWrapper,
                 SimpleObjectWrap, const AstComments *, const FileLocations::Node *,
                 const DomEnvironment *, const DomUniverse *, const EnumDecl *,
                 const ExternalItemInfoBase *, const ExternalItemPairBase *,
                 const GlobalComponent *, const GlobalScope *, const JsFile *, const JsResource *,
                 const LoadInfo *, const MockObject *, const MockOwner *, const ModuleIndex *,
                 const ModuleScope *, const ZelComponent *, const ZelDirectory *, const ZelFile *,
                 const ZelObject *, const ZeldirFile *, const ZeltypesComponent *,
                 const ZeltypesFile *, const ScriptExpression *>;

namespace Internal {
// The kind an item gets for a pointer element of class T (also the kind of an
// item on an owner of class T). The element classes declare it as kindValue.
template<class T> constexpr DomType kindOfPointerClass()
{
    return T::kindValue;
}

template<> constexpr DomType kindOfPointerClass<FileLocations::Node>()
{
    return DomType::FileLocationsNode;
}

template<class T, class Variant> struct IsVariantAlternative;
template<class T, class... Ts>
struct IsVariantAlternative<T, std::variant<Ts...>>
    : std::bool_constant<(std::is_same_v<T, Ts> || ...)>
{};
} // namespace Internal

class DomItem
{
public:
    enum class CopyOption { BindToEnvironment = 0, Detached = 1 };

    // The empty item.
    DomItem() = default;
    // An item on the environment (or universe): top, owner and element are it.
    explicit DomItem(const std::shared_ptr<DomEnvironment> &env);
    explicit DomItem(const std::shared_ptr<DomUniverse> &universe);

    // The general construction. `owner` is an ItemOwner or a shared pointer
    // to an owner class; `element` a pointer to one of the pointer classes or
    // a value element. A null pointer element, or one whose kind is Empty,
    // gives the empty item.
    template<class Owner, class Element>
    DomItem(const ItemTop &top, const Owner &owner, const Path &ownerPath, const Element &element)
        : m_top(top), m_ownerPath(ownerPath)
    {
        if constexpr (std::is_same_v<Owner, ItemOwner>)
            m_owner = owner;
        else
            m_owner = ItemOwner(owner);
        if constexpr (std::is_pointer_v<Element>) {
            using T = std::remove_cv_t<std::remove_pointer_t<Element>>;
            bool missing = !element;
            if constexpr (requires { element->kind(); })
                missing = missing || element->kind() == DomType::Empty;
            if (missing) {
                *this = DomItem();
                return;
            }
            m_element = static_cast<const T *>(element);
            m_kind = Internal::kindOfPointerClass<T>();
        } else {
            static_assert(Internal::IsVariantAlternative<Element, ItemElement>::value,
                          "not an element held by value");
            m_element = element;
            m_kind = element.kind();
        }
    }

    // A new item under this item's top: on the owner `base` (shared pointer to
    // an owner class) with an empty path, or on the element `base` (pointer or
    // value element) with this item's owner and path from the owner.
    template<class T> DomItem copy(const T &base) const
    {
        if constexpr (IsSharedPointer<T>::value) {
            if (!base)
                return DomItem();
            using O = typename T::element_type;
            return DomItem(m_top, ownerAlternative(base), Path(),
                           static_cast<const O *>(base.get()));
        } else {
            return DomItem(m_top, m_owner, m_ownerPath, base);
        }
    }

    // The element as a T, or null when the item's kind is not T's kind.
    template<class T> const T *as() const
    {
        if (m_kind != T::kindValue)
            return nullptr;
        if constexpr (Internal::IsVariantAlternative<const T *, ItemElement>::value) {
            const T *const *p = std::get_if<const T *>(&m_element);
            return p ? *p : nullptr;
        } else if constexpr (Internal::IsVariantAlternative<T, ItemElement>::value) {
            return std::get_if<T>(&m_element);
        } else {
            return dynamic_cast<const T *>(base());
        }
    }

    DomType internalKind() const { return m_kind; }
    DomKind domKind() const;
    explicit operator bool() const { return m_kind != DomType::Empty; }

    // Element dispatch.
    const DomBase *base() const;
    vuint64 id() const;
    Path pathFromOwner() const;
    Path canonicalPath() const;
    VString canonicalFilePath() const;
    DomItem containingObject() const;
    // The item that directly contains this one.
    DomItem container() const;
    // The item reached from this one along p (from the top when p starts
    // with a root); the empty item when a step cannot be followed.
    DomItem path(const Path &p, const ErrorHandler &h = nullptr) const;
    bool iterateDirectSubpaths(DirectVisitor v) const;
    VList<VString> fields() const;
    DomItem field(VStringView name) const;
    vint64 indexes() const;
    DomItem index(vint64 i) const;
    VSet<VString> keys() const;
    VList<VString> sortedKeys() const;
    DomItem key(const VString &name) const;
    DomItem key(VStringView name) const { return key(name.toString()); }
    VList<DomItem> values() const;
    VCborValue value() const;
    void dump(const Sink &sink, int indent = 0) const;
    void dump(const Sink &sink, int indent, DumpFilter filter) const;
    VString toString() const;
    // Whether child lies exactly one component below this item.
    bool isCanonicalChild(const DomItem &child) const;

    // Owner and top.
    DomItem owner() const;
    std::shared_ptr<OwningItem> owningItemPtr() const;
    template<class T> std::shared_ptr<T> ownerAs() const
    {
        if (const std::shared_ptr<T> *p = std::get_if<std::shared_ptr<T>>(&m_owner))
            return *p;
        return nullptr;
    }
    DomItem top() const;
    std::shared_ptr<DomTop> topPtr() const;
    DomItem environment() const;
    DomItem universe() const;

    int derivedFrom() const;
    int revision() const;
    VDateTime createdAt() const;
    VDateTime frozenAt() const;
    VDateTime lastDataUpdateAt() const;

    // Sub-item factories: items under this item's top, owner and stored path
    // whose element path is this item's path from the owner extended by c.
    DomItem subDataItem(const PathEls::PathComponent &c, const VCborValue &value,
                        ConstantData::Options options = ConstantData::Options::MapAsKeys) const;

    // The raw fields, for the DOM's own helpers and tests.
    const Path &ownerPathField() const { return m_ownerPath; }
    const ItemTop &itemTop() const { return m_top; }
    const ItemOwner &itemOwner() const { return m_owner; }
    const ItemElement &itemElement() const { return m_element; }

private:
    template<class T> struct IsSharedPointer : std::false_type
    {};
    template<class T> struct IsSharedPointer<std::shared_ptr<T>> : std::true_type
    {};
    // The owner alternative that stores a pointer to an owner of class O
    // (records of a file class are held through their bases).
    template<class O> static ItemOwner ownerAlternative(const std::shared_ptr<O> &p)
    {
        if constexpr (std::is_constructible_v<ItemOwner, std::shared_ptr<O>>)
            return ItemOwner(p);
        else if constexpr (std::is_base_of_v<ExternalItemInfoBase, O>)
            return ItemOwner(std::static_pointer_cast<ExternalItemInfoBase>(p));
        else
            return ItemOwner(std::static_pointer_cast<ExternalItemPairBase>(p));
    }

    DomType m_kind = DomType::Empty;
    ItemTop m_top;
    ItemOwner m_owner;
    Path m_ownerPath;
    ItemElement m_element = Empty();
};

// The field filter that keeps every sub-item.
bool noFilter(const DomItem &, const PathEls::PathComponent &, const DomItem &);

// The item's dump (indent 0, every sub-item) as plain text.
VDebug operator<<(VDebug debug, const DomItem &item);

} // namespace Dom
} // namespace VZelJS
