#pragma once

// The generic elements an item handle holds by value, besides Empty and
// ConstantData: List, ListP (pointer lists), Map, Reference, SimpleObjectWrap
// (a plain value type shown as an object) and ScriptElementDomWrapper.
//
// They are views: each refers to data of its owner (through the functions it
// was built with, or by address) and is valid as long as the handle that
// holds it keeps the owner alive. Copies share what the functions refer to.
//
//   // a list over a sequence of the owner, read afresh at each call
//   List l = List::fromVListRef<int>(path, m_values,
//       [](const DomItem &list, const PathEls::PathComponent &c, const int &v) {
//           return list.subDataItem(c, VCborValue(v));
//       });
//   // a map whose keys lead to the values stored under them, oldest first
//   Map m = Map::fromMultiMapRef<Binding>(path.withField(u"bindings"), m_bindings);
//   // a value of the owner shown as an object of its own kind
//   SimpleObjectWrap w = SimpleObjectWrap::fromObjectRef(path.withIndex(0), m_version);
//
// The item handle is not complete where this header is read (the handle
// holds these elements by value), so the template code below names it as
// Internal::DependentItem<T>: the same DomItem, looked up only when the
// template is used.

#include "zeldom/vzeldombase.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vset.h"
#include "vyr/core/vvariant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace VZelJS {
namespace Dom {

namespace FileLocations {
class RegionMap;
}

// clang-format off
#define VZELDOM_LISTOPTIONS_LIST(X) X(Normal, 0) X(Reverse, 1)
#define VZELDOM_SIMPLEWRAPOPTION_LIST(X) X(None, 0) X(ValueType, 1)
// clang-format on

// The order in which list-like views show their entries: the sequence's own
// order (Normal) or the opposite one (Reverse). Any other value is Normal.
V_ENUM_CLASS(ListOptions, VZELDOM_LISTOPTIONS_LIST)
// How a wrapped plain value is held: by address (None) or by value.
V_ENUM_CLASS(SimpleWrapOption, VZELDOM_SIMPLEWRAPOPTION_LIST)

namespace Internal {
template<class T, class U> struct DependentType
{
    using type = U;
};
// DomItem, as a type that depends on T (see the top of this file).
template<class T> using DependentItem = typename DependentType<T, DomItem>::type;

// The run-time type name of T, as the element type name of containers; made
// once per type (every map and list item carries it).
template<class T> const VString &typeNameOf()
{
    // Never freed, so that it outlives every static that reads it.
    static const VString *const name = new VString(VString::fromUtf8(typeid(T).name()));
    return *name;
}
} // namespace Internal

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
    // Makes the item of one stored value: (the list's item, index component, value).
    template<class T>
    using ElementWrapper =
        std::function<DomItem(const DomItem &, const PathEls::PathComponent &, const T &)>;

    List(const Path &pathFromOwner, const LookupFunction &lookup, const Length &length,
         const IteratorFunction &iterator, const VString &elType)
        : DomElement(pathFromOwner), m_lookup(lookup), m_length(length), m_iterator(iterator),
          m_elType(elType)
    {}

    // A list over its own copy of `list` (sharing its storage); the number of
    // entries is the size `list` has now.
    template<class T>
    static List fromVList(const Path &pathFromOwner, const VList<T> &list,
                          const ElementWrapper<T> &elWrapper,
                          ListOptions options = ListOptions::Normal);
    // A list over the caller's `list`, read afresh at each call; `list` must
    // outlive every copy of the result.
    template<class T>
    static List fromVListRef(const Path &pathFromOwner, const VList<T> &list,
                             const ElementWrapper<T> &elWrapper,
                             ListOptions options = ListOptions::Normal);

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    // "[", the entries each on a new line two columns deeper, "]" right after
    // the last one: an empty list is "[]".
    void dump(const DomItem &self, const Sink &sink, int indent, DumpFilter filter) const override;
    vuint64 id() const override { return 0; }
    vint64 indexes(const DomItem &self) const override;
    DomItem index(const DomItem &self, vint64 index) const override;
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    // The entries between brackets, separated by ", "; unless compact each
    // entry goes on a line of its own.
    void writeOut(const DomItem &self, OutWriter &ow, bool compact) const;
    // Visits the entries in order, through the iterator function when set.
    bool iterateDirectSubpathsConst(const DomItem &self, DirectVisitor visitor) const;
    const VString &elementTypeName() const { return m_elType; }

private:
    LookupFunction m_lookup;
    Length m_length;
    IteratorFunction m_iterator;
    VString m_elType;
};

// A list of pointers into the owner's data. The entry type is known only to
// ListPT<T>, which adds no data: every pointer list has the size of this
// base, so an item handle holds any of them in the fixed storage of ListP.
class ListPBase : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::ListP;

    // The pointers in the order given (Normal) or in the opposite order (Reverse).
    ListPBase(const Path &pathFromOwner, const VList<const void *> &pList, const VString &elType,
              ListOptions options = ListOptions::Normal);

    DomType kind() const override { return kindValue; }
    // Index components 0 .. n-1, each entry made by index().
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    vuint64 id() const override { return 0; }
    vint64 indexes(const DomItem &) const override { return m_pList.size(); }
    void writeOut(const DomItem &self, OutWriter &ow) const override;
    void writeOut(const DomItem &self, OutWriter &ow, bool compact) const;
    // Construct a copy of this list (same dynamic type) in the storage of a holder.
    virtual void copyTo(ListPBase *target) const = 0;
    // The same as copyTo; this list is left unchanged.
    virtual void moveTo(ListPBase *target) const = 0;
    const VString &elementTypeName() const { return m_elType; }
    const VList<const void *> &pointers() const { return m_pList; }

protected:
    VList<const void *> m_pList;
    VString m_elType;
};

// The typed pointer list: entry i is the value at pointer i, wrapped
// (DomItem::wrap) at the list's item with the index component i.
template<class T> class ListPT final : public ListPBase
{
public:
    ListPT(const Path &pathFromOwner, const VList<const T *> &pList,
           const VString &elType = Internal::typeNameOf<T>(),
           ListOptions options = ListOptions::Normal)
        : ListPBase(pathFromOwner, toVoidList(pList), elType, options)
    {
        static_assert(sizeof(ListPT) == sizeof(ListPBase));
        static_assert(alignof(ListPT) == alignof(ListPBase));
    }

    Internal::DependentItem<T> index(const DomItem &self, vint64 index) const override;
    void copyTo(ListPBase *target) const override { new (target) ListPT(*this); }
    void moveTo(ListPBase *target) const override { new (target) ListPT(*this); }

private:
    static VList<const void *> toVoidList(const VList<const T *> &pList)
    {
        VList<const void *> res;
        res.reserve(pList.size());
        for (const T *p : pList)
            res.append(static_cast<const void *>(p));
        return res;
    }
};

// The holder an item handle stores: room for one pointer list of any entry
// type. Copies (and moves, which copy) go through the held list's copyTo.
class ListP
{
public:
    template<class T>
    ListP(const Path &pathFromOwner, const VList<const T *> &pList,
          const VString &elType = Internal::typeNameOf<T>(),
          ListOptions options = ListOptions::Normal)
    {
        new (m_storage) ListPT<T>(pathFromOwner, pList, elType, options);
    }
    ListP(const ListP &other) { other.base()->copyTo(storage()); }
    ListP(ListP &&other) noexcept { other.base()->copyTo(storage()); }
    ListP &operator=(const ListP &other)
    {
        if (this != &other) {
            base()->~ListPBase();
            other.base()->copyTo(storage());
        }
        return *this;
    }
    ListP &operator=(ListP &&other) noexcept { return *this = static_cast<const ListP &>(other); }
    ~ListP() { base()->~ListPBase(); }

    // A holder with a ListPT (or another subclass of the base's size) built
    // from args.
    template<class ListPT, class... Args> static ListP make(Args &&...args)
    {
        static_assert(sizeof(ListPT) == sizeof(ListPBase));
        static_assert(std::is_base_of_v<ListPBase, ListPT>);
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
    ListPBase *storage() { return reinterpret_cast<ListPBase *>(m_storage); }
    alignas(ListPBase) std::byte m_storage[sizeof(ListPBase)];
};

// A map element: values are reached by key through a lookup function, the
// keys through a key-set function. Entries are visited in ascending
// case-sensitive order of their keys.
class Map final : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::Map;
    using LookupFunction = std::function<DomItem(const DomItem &, const VString &)>;
    using Keys = std::function<VSet<VString>(const DomItem &)>;
    // Makes the item of one stored value: (the map's item, key component, value).
    template<class T>
    using ValueWrapper =
        std::function<DomItem(const DomItem &, const PathEls::PathComponent &, const T &)>;

    Map(const Path &pathFromOwner, const LookupFunction &lookup, const Keys &keys,
        const VString &elType)
        : DomElement(pathFromOwner), m_lookup(lookup), m_keys(keys), m_elType(elType)
    {}

    // A view of `map` (kept by reference): key k gives
    // valueWrapper(map item, Key k, value), a missing key the empty item.
    template<class T>
    static Map fromMapRef(const Path &pathFromOwner, const VMap<VString, T> &map,
                          const ValueWrapper<T> &valueWrapper);
    // A view of `mmap` (kept by reference): key k gives a pointer list of the
    // values stored under k, the one stored first at index 0.
    template<class T>
    static Map fromMultiMapRef(const Path &pathFromOwner, const VMultiMap<VString, T> &mmap);
    // A view of a map keyed by token region (kept by reference): the keys are
    // the regions' names; a value is wrapped with DomItem::wrap.
    template<class T>
    static Map fromFileRegionMap(const Path &pathFromOwner, const VMap<FileLocationRegion, T> &map)
    {
        return fromFileRegionMapOf(pathFromOwner, map);
    }
    // The same view of the token regions of a file-location node.
    static Map fromFileRegionMap(const Path &pathFromOwner, const FileLocations::RegionMap &map);
    // The same view of any map keyed by region with VMap's find, end and
    // iteration.
    template<class MapT> static Map fromFileRegionMapOf(const Path &pathFromOwner, const MapT &map);
    // The names of the regions present in a map keyed by FileLocationRegion.
    template<class MapT> static VSet<VString> fileRegionKeysFromMap(const MapT &map);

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

// The values of `mmap` under `key` as a pointer list at self's path plus the
// key, in the order they were stored (the multimap keeps the newest first);
// the empty item when there is none.
template<class T>
Internal::DependentItem<T> keyMultiMapHelper(const DomItem &self, const VString &key,
                                             const VMultiMap<VString, T> &mmap);

// An element that points to another element by path.
class Reference final : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::Reference;

    explicit Reference(const Path &referredObject = Path(), const Path &pathFromOwner = Path())
        : DomElement(pathFromOwner), referredObjectPath(referredObject)
    {}

    DomType kind() const override { return kindValue; }
    // "referredObjectPath" (its text form), then "get" (the first target,
    // resolved only when the sub-item is built).
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    vuint64 id() const override { return 0; }
    VList<VString> fields(const DomItem &self) const override;
    DomItem field(const DomItem &self, VStringView name) const override;
    vint64 indexes(const DomItem &) const override { return 0; }
    DomItem index(const DomItem &self, vint64 index) const override;
    VSet<VString> keys(const DomItem &) const override { return VSet<VString>(); }
    DomItem key(const DomItem &self, const VString &name) const override;

    // The first target, resolved from self (or taken from the environment's
    // reference cache for a searching path).
    DomItem get(const DomItem &self, const ErrorHandler &h = nullptr,
                VList<Path> *visitedRefs = nullptr) const;
    // Every target, in the order in which resolution reaches them.
    VList<DomItem> getAll(const DomItem &self, const ErrorHandler &h = nullptr,
                          VList<Path> *visitedRefs = nullptr) const;
    // Whether the path searches (recursive descent, wildcards, filters,
    // chains, lookups), so that its targets are worth caching.
    bool shouldCache() const;

    Path referredObjectPath;
};

// A plain value type (a binding, an import, a version, ...) shown as an
// object of the value type's own kind (T::kindValue), held by address
// (option None, id = the address) or by value (option ValueType, id 0) in a
// variant. The typed SimpleObjectWrapT<T> adds no data, so the holder
// SimpleObjectWrap stores any of them in a fixed storage.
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
    virtual void copyTo(SimpleObjectWrapBase *target) const = 0;
    // The same as copyTo; this wrapper is left unchanged.
    virtual void moveTo(SimpleObjectWrapBase *target) const = 0;

    // The wrapped value as a T: with ValueType the held copy when it is a T;
    // otherwise the held pointer when it points to a T, else the held value
    // converted to a pointer to T; null when none of these works.
    template<class T> const T *as() const
    {
        if (int(m_options) & int(SimpleWrapOption::ValueType))
            return m_value.get_if<T>();
        if (const T *const *p = m_value.get_if<const T *>())
            return *p;
        if (T *const *p = m_value.get_if<T *>())
            return *p;
        const T *res = nullptr;
        if (m_value.isValid() && VMetaType::convert(m_value.metaType(), m_value.constData(),
                                                    VMetaType::fromType<const T *>(), &res))
            return res;
        return nullptr;
    }
    const VVariant &variant() const { return m_value; }
    SimpleWrapOption options() const { return m_options; }

protected:
    // The warning for a wrapped type without a source form.
    static void warnNoWriteOut(const char *typeName);

    DomType m_kind;
    DomKind m_domKind;
    VVariant m_value;
    vuint64 m_id;
    SimpleWrapOption m_options;
};

template<class T> class SimpleObjectWrapT final : public SimpleObjectWrapBase
{
public:
    static constexpr DomType kindValue = T::kindValue;

    SimpleObjectWrapT(const Path &pathFromOwner, const VVariant &value, vuint64 idValue,
                      SimpleWrapOption options = SimpleWrapOption::None)
        : SimpleObjectWrapBase(pathFromOwner, value, idValue, T::kindValue, options)
    {
        static_assert(sizeof(SimpleObjectWrapT) == sizeof(SimpleObjectWrapBase));
        static_assert(alignof(SimpleObjectWrapT) == alignof(SimpleObjectWrapBase));
    }

    // The wrapped value's own sub-items, built on the wrapper's item.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override
    {
        const T *v = asT();
        return v ? v->iterateDirectSubpaths(self, visitor) : true;
    }
    // The wrapped value's own write-out when T has one (writeOut(self, ow));
    // otherwise nothing is written and a warning is logged.
    void writeOut(const DomItem &self, OutWriter &ow) const override
    {
        const T *v = asT();
        if constexpr (requires { v->writeOut(self, ow); }) {
            if (v)
                v->writeOut(self, ow);
        } else {
            warnNoWriteOut(typeid(T).name());
        }
    }
    void copyTo(SimpleObjectWrapBase *target) const override
    {
        new (target) SimpleObjectWrapT(*this);
    }
    void moveTo(SimpleObjectWrapBase *target) const override
    {
        new (target) SimpleObjectWrapT(*this);
    }
    const T *asT() const { return as<T>(); }
};

// The holder an item handle stores for a wrapped plain value; copies (and
// moves, which copy) go through the held wrapper's copyTo.
class SimpleObjectWrap
{
public:
    // `value` by address: it must stay where it is while the wrapper is used.
    template<class T>
    static SimpleObjectWrap fromObjectRef(const Path &pathFromOwner, const T &value)
    {
        return make<SimpleObjectWrapT<T>>(pathFromOwner, VVariant::fromValue<const T *>(&value),
                                          vuint64(reinterpret_cast<std::uintptr_t>(&value)),
                                          SimpleWrapOption::None);
    }
    // A copy of `value`, independent of the original.
    template<class T>
    static SimpleObjectWrap fromDataObject(const Path &pathFromOwner, const T &value)
    {
        return make<SimpleObjectWrapT<T>>(pathFromOwner, VVariant::fromValue<T>(value), 0,
                                          SimpleWrapOption::ValueType);
    }
    // A holder with a SimpleObjectWrapT<T> built from args.
    template<class Wrapper, class... Args> static SimpleObjectWrap make(Args &&...args)
    {
        static_assert(sizeof(Wrapper) == sizeof(SimpleObjectWrapBase));
        static_assert(std::is_base_of_v<SimpleObjectWrapBase, Wrapper>);
        SimpleObjectWrap res(InPlace{});
        new (res.m_storage) Wrapper(std::forward<Args>(args)...);
        return res;
    }

    SimpleObjectWrap(const SimpleObjectWrap &other) { other.base()->copyTo(storage()); }
    SimpleObjectWrap(SimpleObjectWrap &&other) noexcept { other.base()->copyTo(storage()); }
    SimpleObjectWrap &operator=(const SimpleObjectWrap &other)
    {
        if (this != &other) {
            mutableBase()->~SimpleObjectWrapBase();
            other.base()->copyTo(storage());
        }
        return *this;
    }
    SimpleObjectWrap &operator=(SimpleObjectWrap &&other) noexcept
    {
        return *this = static_cast<const SimpleObjectWrap &>(other);
    }
    ~SimpleObjectWrap() { mutableBase()->~SimpleObjectWrapBase(); }

    const SimpleObjectWrapBase *base() const
    {
        return std::launder(reinterpret_cast<const SimpleObjectWrapBase *>(m_storage));
    }
    const SimpleObjectWrapBase *operator->() const { return base(); }
    DomType kind() const { return base()->kind(); }
    template<class T> const T *as() const { return base()->as<T>(); }

private:
    struct InPlace
    {};
    explicit SimpleObjectWrap(InPlace) {}
    SimpleObjectWrapBase *mutableBase()
    {
        return std::launder(reinterpret_cast<SimpleObjectWrapBase *>(m_storage));
    }
    SimpleObjectWrapBase *storage() { return reinterpret_cast<SimpleObjectWrapBase *>(m_storage); }
    alignas(SimpleObjectWrapBase) std::byte m_storage[sizeof(SimpleObjectWrapBase)];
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
    // Any script element class (a class deriving from ScriptElement).
    template<class T>
    ScriptElementVariant(const std::shared_ptr<T> &element)
        : m_element(std::static_pointer_cast<ScriptElement>(element))
    {}
    // The held element as its common base, null when empty. A reference to
    // the variant's own pointer: reading it takes no reference.
    const std::shared_ptr<ScriptElement> &base() const { return m_element; }
    // The held element as T; null when empty or of another class.
    template<class T> std::shared_ptr<T> as() const
    {
        return std::dynamic_pointer_cast<T>(m_element);
    }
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

// --- Template definitions.

template<class T>
List List::fromVList(const Path &pathFromOwner, const VList<T> &list,
                     const ElementWrapper<T> &elWrapper, ListOptions options)
{
    using Item = Internal::DependentItem<T>;
    const vint64 length = list.size();
    const bool reverse = (options == ListOptions::Reverse);
    return List(
        pathFromOwner,
        [list, elWrapper, reverse](const DomItem &self, vint64 i) -> Item {
            if (i < 0 || i >= list.size())
                return Item();
            return elWrapper(self, PathEls::Index(i), list.at(reverse ? list.size() - 1 - i : i));
        },
        [length](const DomItem &) { return length; }, nullptr, Internal::typeNameOf<T>());
}

template<class T>
List List::fromVListRef(const Path &pathFromOwner, const VList<T> &list,
                        const ElementWrapper<T> &elWrapper, ListOptions options)
{
    using Item = Internal::DependentItem<T>;
    const VList<T> *l = &list;
    const bool reverse = (options == ListOptions::Reverse);
    return List(
        pathFromOwner,
        [l, elWrapper, reverse](const DomItem &self, vint64 i) -> Item {
            if (i < 0 || i >= l->size())
                return Item();
            return elWrapper(self, PathEls::Index(i), l->at(reverse ? l->size() - 1 - i : i));
        },
        [l](const DomItem &) { return vint64(l->size()); }, nullptr, Internal::typeNameOf<T>());
}

template<class T>
Internal::DependentItem<T> ListPT<T>::index(const DomItem &self, vint64 index) const
{
    using Item = Internal::DependentItem<T>;
    if (index < 0 || index >= m_pList.size())
        return Item();
    // A null entry has nothing to show (and must not be dereferenced).
    const T *value = static_cast<const T *>(m_pList.at(index));
    if (!value)
        return Item();
    const Item &s = self;
    return s.wrap(PathEls::Index(index), *value);
}

template<class T>
Map Map::fromMapRef(const Path &pathFromOwner, const VMap<VString, T> &map,
                    const ValueWrapper<T> &valueWrapper)
{
    using Item = Internal::DependentItem<T>;
    const VMap<VString, T> *m = &map;
    return Map(
        pathFromOwner,
        [m, valueWrapper](const DomItem &self, const VString &key) -> Item {
            const auto it = m->find(key);
            if (it == m->end())
                return Item();
            return valueWrapper(self, PathEls::Key(key), *it);
        },
        [m](const DomItem &) {
            VSet<VString> res;
            res.reserve(m->size());
            for (auto it = m->begin(), end = m->end(); it != end; ++it)
                res.insert(it.key());
            return res;
        },
        Internal::typeNameOf<T>());
}

template<class T>
Map Map::fromMultiMapRef(const Path &pathFromOwner, const VMultiMap<VString, T> &mmap)
{
    using Item = Internal::DependentItem<T>;
    const VMultiMap<VString, T> *m = &mmap;
    return Map(
        pathFromOwner,
        [m](const DomItem &self, const VString &key) -> Item {
            return keyMultiMapHelper(self, key, *m);
        },
        [m](const DomItem &) {
            // Keys ascend, so the values of one key are neighbours.
            VSet<VString> res;
            const VString *last = nullptr;
            for (auto it = m->begin(), end = m->end(); it != end; ++it) {
                if (!last || !(*last == it.key())) {
                    res.insert(it.key());
                    last = &it.key();
                }
            }
            return res;
        },
        Internal::typeNameOf<T>());
}

template<class MapT> Map Map::fromFileRegionMapOf(const Path &pathFromOwner, const MapT &map)
{
    using T = typename MapT::mapped_type;
    using Item = Internal::DependentItem<T>;
    const MapT *m = &map;
    return Map(
        pathFromOwner,
        [m](const DomItem &self, const VString &key) -> Item {
            const int region = fileLocationRegionValue(VStringView(key));
            if (region < 0)
                return Item();
            const auto it = m->find(FileLocationRegion(region));
            if (it == m->end())
                return Item();
            const Item &s = self;
            return s.wrap(PathEls::Key(key), *it);
        },
        [m](const DomItem &) { return fileRegionKeysFromMap(*m); }, Internal::typeNameOf<T>());
}

template<class MapT> VSet<VString> Map::fileRegionKeysFromMap(const MapT &map)
{
    VSet<VString> res;
    res.reserve(map.size());
    for (auto it = map.begin(), end = map.end(); it != end; ++it)
        res.insert(VString(fileLocationRegionName(it.key())));
    return res;
}

template<class T>
Internal::DependentItem<T> keyMultiMapHelper(const DomItem &self, const VString &key,
                                             const VMultiMap<VString, T> &mmap)
{
    using Item = Internal::DependentItem<T>;
    auto it = mmap.find(key);
    const auto end = mmap.end();
    if (it == end)
        return Item();
    VList<const T *> values;
    for (; it != end && it.key() == key; ++it)
        values.append(&*it);
    const Item &s = self;
    const ListP list(s.pathFromOwner().withKey(key), values, Internal::typeNameOf<T>(),
                     ListOptions::Reverse);
    return s.copy(list);
}

} // namespace Dom
} // namespace VZelJS
