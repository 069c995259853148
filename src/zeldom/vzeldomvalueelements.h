#pragma once

// The generic elements an item handle holds by value, besides Empty and
// ConstantData: List, ListP (pointer lists), Map, Reference, SimpleObjectWrap
// (a plain value type shown as an object) and ScriptElementDomWrapper.
//
// They are views: each refers to data of its owner (through the functions it
// was built with, or by address) and is valid as long as the handle that
// holds it keeps the owner alive. Copies share what the functions refer to.

#include "zeldom/vzeldombase.h"

#include "vyr/core/vvariant.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

namespace VZelJS {
namespace Dom {

// The order in which list-like views show their entries.
enum class ListOptions { Normal = 0, Reverse = 1 };
// How a wrapped plain value is held: by address (None) or by value.
enum class SimpleWrapOption { None = 0, ValueType = 1 };

// A list element: entries are reached through a lookup and a length function,
// or, when set, an iterator function.
class List final : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::List;
    using LookupFunction = std::function<DomItem(const DomItem &, vint64)>;
    using Length = std::function<vint64(const DomItem &)>;
    using IteratorFunction =
        std::function<bool(const DomItem &, FunctionRef<bool(vint64, FunctionRef<DomItem()>)>)>;

    List(const Path &pathFromOwner, const LookupFunction &lookup, const Length &length,
         const IteratorFunction &iterator, const VString &elType)
        : DomElement(pathFromOwner), m_lookup(lookup), m_length(length), m_iterator(iterator),
          m_elType(elType)
    {}

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    vuint64 id() const override { return 0; }
    vint64 indexes(const DomItem &self) const override;
    DomItem index(const DomItem &self, vint64 index) const override;
    // Visits the entries in order, through the iterator function when set.
    bool iterateDirectSubpathsConst(const DomItem &self, DirectVisitor visitor) const;
    const VString &elementTypeName() const { return m_elType; }

private:
    LookupFunction m_lookup;
    Length m_length;
    IteratorFunction m_iterator;
    VString m_elType;
};

// A list of pointers into the owner's data; the entry type is erased into the
// virtual operations of ListPT<T>.
class ListPBase : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::ListP;

    ListPBase(const Path &pathFromOwner, const VList<const void *> &pList, const VString &elType)
        : DomElement(pathFromOwner), m_pList(pList), m_elType(elType)
    {}

    DomType kind() const override { return kindValue; }
    // Entries are shown by the typed list.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override = 0;
    vuint64 id() const override { return 0; }
    vint64 indexes(const DomItem &) const override { return m_pList.size(); }
    // Copy or move this list into the storage of a holder.
    virtual void copyTo(ListPBase *target) const = 0;
    virtual void moveTo(ListPBase *target) = 0;
    const VString &elementTypeName() const { return m_elType; }

protected:
    VList<const void *> m_pList;
    VString m_elType;
};

// The holder an item handle stores: room for one list of any entry type.
class ListP
{
public:
    ListP(const ListP &other) { other.base()->copyTo(base()); }
    ListP(ListP &&other) noexcept { other.base()->moveTo(base()); }
    ListP &operator=(const ListP &other)
    {
        if (this != &other) {
            base()->~ListPBase();
            other.base()->copyTo(base());
        }
        return *this;
    }
    ListP &operator=(ListP &&other) noexcept
    {
        if (this != &other) {
            base()->~ListPBase();
            other.base()->moveTo(base());
        }
        return *this;
    }
    ~ListP() { base()->~ListPBase(); }

    template<class ListPT, class... Args> static ListP make(Args &&...args)
    {
        static_assert(sizeof(ListPT) == sizeof(ListPBase));
        ListP res(InPlace{});
        new (res.m_storage) ListPT(std::forward<Args>(args)...);
        return res;
    }

    ListPBase *base() { return std::launder(reinterpret_cast<ListPBase *>(m_storage)); }
    const ListPBase *base() const
    {
        return std::launder(reinterpret_cast<const ListPBase *>(m_storage));
    }
    const ListPBase *operator->() const { return base(); }
    DomType kind() const { return base()->kind(); }

private:
    struct InPlace
    {};
    explicit ListP(InPlace) {}
    alignas(ListPBase) std::byte m_storage[sizeof(ListPBase)];
};

// A map element: values are reached by key through a lookup function, the
// keys through a key-set function.
class Map final : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::Map;
    using LookupFunction = std::function<DomItem(const DomItem &, const VString &)>;
    using Keys = std::function<VSet<VString>(const DomItem &)>;

    Map(const Path &pathFromOwner, const LookupFunction &lookup, const Keys &keys,
        const VString &elType)
        : DomElement(pathFromOwner), m_lookup(lookup), m_keys(keys), m_elType(elType)
    {}

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    vuint64 id() const override { return 0; }
    VSet<VString> keys(const DomItem &self) const override;
    DomItem key(const DomItem &self, const VString &name) const override;
    const VString &elementTypeName() const { return m_elType; }

private:
    LookupFunction m_lookup;
    Keys m_keys;
    VString m_elType;
};

// An element that points to another element by path.
class Reference final : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::Reference;

    explicit Reference(const Path &referredObject = Path(), const Path &pathFromOwner = Path())
        : DomElement(pathFromOwner), referredObjectPath(referredObject)
    {}

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    vuint64 id() const override { return 0; }

    Path referredObjectPath;
};

// A plain value type (a binding, an import, a version, ...) shown as an
// object; held by address or by value in a variant.
class SimpleObjectWrapBase : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::SimpleObjectWrap;

    SimpleObjectWrapBase(const Path &pathFromOwner, const VVariant &value, vuint64 idValue,
                         DomType kind, SimpleWrapOption options)
        : DomElement(pathFromOwner), m_kind(kind), m_domKind(DomKind::Object), m_value(value),
          m_id(idValue), m_options(options)
    {}

    DomType kind() const override { return m_kind; }
    DomKind domKind() const override { return m_domKind; }
    bool iterateDirectSubpaths(const DomItem &, DirectVisitor) const override { return true; }
    vuint64 id() const override { return m_id; }
    const VVariant &variant() const { return m_value; }
    SimpleWrapOption options() const { return m_options; }

protected:
    DomType m_kind;
    DomKind m_domKind;
    VVariant m_value;
    vuint64 m_id;
    SimpleWrapOption m_options;
};

// The holder an item handle stores for a wrapped plain value. Until the
// wrapped types' own walks exist the wrapper shows no sub-items.
class SimpleObjectWrap
{
public:
    explicit SimpleObjectWrap(const SimpleObjectWrapBase &base) : m_base(base) {}
    const SimpleObjectWrapBase *base() const { return &m_base; }
    const SimpleObjectWrapBase *operator->() const { return &m_base; }
    DomType kind() const { return m_base.kind(); }

private:
    SimpleObjectWrapBase m_base;
};

class ScriptElement;

// What a script expression's element tree holds at a node: one script element.
class ScriptElementVariant
{
public:
    ScriptElementVariant() = default;
    explicit ScriptElementVariant(const std::shared_ptr<ScriptElement> &element)
        : m_element(element)
    {}
    // The held element as its common base, null when empty.
    std::shared_ptr<ScriptElement> base() const { return m_element; }
    explicit operator bool() const { return bool(m_element); }

private:
    std::shared_ptr<ScriptElement> m_element;
};

// The value element that shows one script element.
class ScriptElementDomWrapper
{
public:
    explicit ScriptElementDomWrapper(const ScriptElementVariant &element) : m_element(element) {}
    const ScriptElementVariant &element() const { return m_element; }
    // The wrapped element as a plain pointer (it lives as long as its owner).
    const DomBase *base() const;
    const DomBase *operator->() const { return base(); }
    DomType kind() const;

private:
    ScriptElementVariant m_element;
};

} // namespace Dom
} // namespace VZelJS
