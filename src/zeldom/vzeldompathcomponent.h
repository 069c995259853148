#pragma once

// One step of a DOM path: a small tagged value of one of eight kinds (an empty
// step, a field, an index, a map key, a root, a current context, a wildcard and
// a filter) with its name, text form, name test and three-way comparison.
//
// Names of Field, Root, Current and Filter are views: a component never owns
// those characters; the path that holds it (or the caller) keeps them alive.
// A Key owns its text.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vglobal.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

#include <functional>
#include <memory>
#include <vector>

namespace VZelJS {
namespace Dom {

class DomItem;
class Path;

namespace PathEls {

// The kind of a component; the order of the values is the order of kinds in
// the comparison.
#define VZELDOM_PATHKIND_LIST(X)                                                                   \
    X(Empty, 0) X(Field, 1) X(Index, 2) X(Key, 3) X(Root, 4) X(Current, 5) X(Any, 6) X(Filter, 7)
V_ENUM_CLASS(Kind, VZELDOM_PATHKIND_LIST)

class TestPaths;
class PathComponent;

// Writes a name, in square brackets or bare.
class Base
{
public:
    void dump(const Sink &sink, const VString &name, bool hasSquareBrackets) const;
};

class Empty final : public Base
{
public:
    Empty() = default;
};

class Field final : public Base
{
public:
    Field() = default;
    explicit Field(VStringView name) : fieldName(name) {}

    VStringView fieldName;
};

class Index final : public Base
{
public:
    Index() = default;
    explicit Index(vint64 i) : value(i) {}

    vint64 value = -1;
};

class Key final : public Base
{
public:
    Key() = default;
    explicit Key(const VString &text) : keyText(text) {}
    explicit Key(VStringView text) : keyText(text.toString()) {}

    VString keyText;
};

class Root final : public Base
{
public:
    Root() = default;
    explicit Root(PathRoot kind) : rootKind(kind) {}
    // Looks the name up among the keys of PathRoot ignoring case; the name is
    // kept only when none matches (kind Other).
    explicit Root(VStringView name);

    // "$modules", "$cpp", "$libs", "$top", "$env", "$universe", or "$" and
    // the name for Other; a null string for a value outside the enumeration.
    VString name() const;

    // The name kept for kind Other (a null view for the other kinds).
    VStringView rootName() const noexcept { return VStringView(m_name, vsizetype(m_nameSize)); }

    PathRoot rootKind = PathRoot::Other;

private:
    // The name as a pointer and a 32-bit length, so that a root takes no more
    // room than a field (see PathComponent).
    vuint32 m_nameSize = 0;
    const char16_t *m_name = nullptr;
};

class Current final : public Base
{
public:
    Current() = default;
    explicit Current(PathCurrent kind) : currentKind(kind) {}
    // As Root(VStringView), over the keys of PathCurrent.
    explicit Current(VStringView name);

    // "@obj", "@objChain", ..., or "@" and the name for Other.
    VString name() const;

    // As Root::rootName.
    VStringView currentName() const noexcept { return VStringView(m_name, vsizetype(m_nameSize)); }

    PathCurrent currentKind = PathCurrent::Other;

private:
    vuint32 m_nameSize = 0;
    const char16_t *m_name = nullptr;
};

class Any final : public Base
{
public:
    Any() = default;
};

// A step to the sub-items that a predicate accepts. A filter whose description
// starts with "<" is equal only to itself: every filter object carries an
// identity number, drawn from a process-wide counter when it is made or
// copied, which orders such filters without depending on where they live in
// memory. Moving hands the identity over to the target (the source draws a new
// one), so a filter keeps it when its container grows.
class Filter final : public Base
{
public:
    Filter() : identity(nextIdentity()) {}
    Filter(std::function<bool(const DomItem &)> f, VStringView description)
        : predicate(std::move(f)), description(description), identity(nextIdentity())
    {}
    Filter(const Filter &other)
        : predicate(other.predicate), description(other.description), identity(nextIdentity())
    {}
    Filter(Filter &&other) noexcept
        : predicate(std::move(other.predicate)), description(other.description),
          identity(other.identity)
    {
        other.identity = nextIdentity();
    }
    // Copy assignment takes the value and keeps this object's identity.
    Filter &operator=(const Filter &other)
    {
        predicate = other.predicate;
        description = other.description;
        return *this;
    }
    Filter &operator=(Filter &&other) noexcept
    {
        if (this != &other) {
            predicate = std::move(other.predicate);
            description = other.description;
            identity = other.identity;
            other.identity = nextIdentity();
        }
        return *this;
    }

    // "?(" description ")".
    VString name() const;
    // True when s starts with "?(", ends with ")" and the text between equals
    // the description (case-sensitive).
    bool checkName(VStringView s) const;

    std::function<bool(const DomItem &)> predicate;
    VStringView description;
    vuint64 identity;

private:
    static vuint64 nextIdentity() noexcept;
};

// A filter as a component holds it: filters are rare, and a component that
// kept one inline would be twice the size of the others. Copies, moves and
// assignments act on the held filter exactly as on a filter itself (a copy
// draws a new identity, a move hands it over), so a component behaves as if
// it kept the filter in place.
class FilterBox
{
public:
    explicit FilterBox(const Filter &f) : m_filter(std::make_unique<Filter>(f)) {}
    explicit FilterBox(Filter &&f) : m_filter(std::make_unique<Filter>(std::move(f))) {}
    FilterBox(const FilterBox &o) : m_filter(std::make_unique<Filter>(*o.m_filter)) {}
    // The moved-from box keeps a moved-from filter, as a moved-from filter
    // would be left in place. Never fails but for lack of memory.
    FilterBox(FilterBox &&o) noexcept : m_filter(std::make_unique<Filter>(std::move(*o.m_filter)))
    {}
    FilterBox &operator=(const FilterBox &o)
    {
        *m_filter = *o.m_filter;
        return *this;
    }
    FilterBox &operator=(FilterBox &&o) noexcept
    {
        *m_filter = std::move(*o.m_filter);
        return *this;
    }

    const Filter &filter() const { return *m_filter; }

private:
    std::unique_ptr<Filter> m_filter;
};

class ComponentList;

// A component holds one of the kinds above in a union with its kind in the
// byte after it. Every kind takes at most 16 bytes, so a component is 24
// bytes of which 7 at the end are free: a container that holds a component
// as a [[no_unique_address]] member may keep small fields there (a path's
// one-component node keeps its count of references there). Copies, moves and
// assignments act as on a variant of the kinds: an assignment between equal
// kinds assigns the held values, between different kinds it replaces the
// value (a filter copied over another kind is copied aside first and then
// moved in).
class PathComponent
{
public:
    PathComponent() noexcept {}
    PathComponent(const Empty &) noexcept {}
    PathComponent(const Field &o) noexcept : m_kind(vuint8(Kind::Field))
    {
        ::new (&m_u.field) Field(o);
    }
    PathComponent(const Index &o) noexcept : m_kind(vuint8(Kind::Index))
    {
        ::new (&m_u.index) Index(o);
    }
    PathComponent(const Key &o) noexcept : m_kind(vuint8(Kind::Key)) { ::new (&m_u.key) Key(o); }
    PathComponent(Key &&o) noexcept : m_kind(vuint8(Kind::Key))
    {
        ::new (&m_u.key) Key(std::move(o));
    }
    PathComponent(const Root &o) noexcept : m_kind(vuint8(Kind::Root))
    {
        ::new (&m_u.root) Root(o);
    }
    PathComponent(const Current &o) noexcept : m_kind(vuint8(Kind::Current))
    {
        ::new (&m_u.current) Current(o);
    }
    PathComponent(const Any &) noexcept : m_kind(vuint8(Kind::Any)) {}
    PathComponent(const Filter &o) : m_kind(vuint8(Kind::Filter))
    {
        ::new (&m_u.filter) FilterBox(o);
    }
    PathComponent(Filter &&o) : m_kind(vuint8(Kind::Filter))
    {
        ::new (&m_u.filter) FilterBox(std::move(o));
    }
    PathComponent(const PathComponent &o) { constructFrom(o); }
    PathComponent(PathComponent &&o) noexcept { constructFrom(std::move(o)); }
    PathComponent &operator=(const PathComponent &o)
    {
        if (m_kind == o.m_kind) {
            assignFrom(o);
        } else if (o.m_kind == vuint8(Kind::Filter)) {
            PathComponent copy(o);
            *this = std::move(copy);
        } else {
            destroy();
            constructFrom(o);
        }
        return *this;
    }
    PathComponent &operator=(PathComponent &&o) noexcept
    {
        if (m_kind == o.m_kind) {
            assignFrom(std::move(o));
        } else {
            destroy();
            constructFrom(std::move(o));
        }
        return *this;
    }
    ~PathComponent() { destroy(); }

    Kind kind() const noexcept { return static_cast<Kind>(m_kind); }

    // The name of the step: null for Empty, the field name, the index in
    // decimal, the key text as stored, the root or context name, "*", or the
    // filter's "?(...)".
    VString name() const;
    bool checkName(VStringView s) const;
    // The index of an Index step, defaultValue for every other kind.
    vint64 index(vint64 defaultValue = -1) const;
    // The text form, without the dot that separates it from the step before.
    void dump(const Sink &sink) const;

    // Negative, zero or positive as a orders before, with or after b.
    static int cmp(const PathComponent &a, const PathComponent &b);

    const Empty *asEmpty() const { return is(Kind::Empty) ? &m_u.empty : nullptr; }
    const Field *asField() const { return is(Kind::Field) ? &m_u.field : nullptr; }
    const Index *asIndex() const { return is(Kind::Index) ? &m_u.index : nullptr; }
    const Key *asKey() const { return is(Kind::Key) ? &m_u.key : nullptr; }
    const Root *asRoot() const { return is(Kind::Root) ? &m_u.root : nullptr; }
    const Current *asCurrent() const { return is(Kind::Current) ? &m_u.current : nullptr; }
    const Any *asAny() const { return is(Kind::Any) ? &m_u.any : nullptr; }
    const Filter *asFilter() const { return is(Kind::Filter) ? &m_u.filter.filter() : nullptr; }

    friend bool operator==(const PathComponent &a, const PathComponent &b)
    {
        return cmp(a, b) == 0;
    }
    friend bool operator!=(const PathComponent &a, const PathComponent &b)
    {
        return cmp(a, b) != 0;
    }
    friend bool operator<(const PathComponent &a, const PathComponent &b) { return cmp(a, b) < 0; }
    friend bool operator<=(const PathComponent &a, const PathComponent &b)
    {
        return cmp(a, b) <= 0;
    }
    friend bool operator>(const PathComponent &a, const PathComponent &b) { return cmp(a, b) > 0; }
    friend bool operator>=(const PathComponent &a, const PathComponent &b)
    {
        return cmp(a, b) >= 0;
    }

private:
    friend class VZelJS::Dom::Path;
    friend class TestPaths;
    friend class ComponentList;

    // Not a kind of path step: the state in which a ComponentList keeps the
    // vector of its components in the room of its first one. Nothing but
    // that list sees a component in this state; it owns the vector.
    static constexpr vuint8 listState = 8;

    bool is(Kind k) const noexcept { return m_kind == vuint8(k); }

    // Builds from o into this component's room, which holds no value.
    void constructFrom(const PathComponent &o)
    {
        switch (Kind(o.m_kind)) {
        case Kind::Key:
            ::new (&m_u.key) Key(o.m_u.key);
            break;
        case Kind::Filter:
            ::new (&m_u.filter) FilterBox(o.m_u.filter);
            break;
        default:
            copyPlain(o);
            break;
        }
        m_kind = o.m_kind == listState ? vuint8(Kind::Empty) : o.m_kind;
    }
    void constructFrom(PathComponent &&o) noexcept
    {
        switch (Kind(o.m_kind)) {
        case Kind::Key:
            ::new (&m_u.key) Key(std::move(o.m_u.key));
            break;
        case Kind::Filter:
            ::new (&m_u.filter) FilterBox(std::move(o.m_u.filter));
            break;
        default:
            copyPlain(o);
            break;
        }
        m_kind = o.m_kind == listState ? vuint8(Kind::Empty) : o.m_kind;
    }
    // Assigns the value of o, which holds the same kind as this component.
    void assignFrom(const PathComponent &o)
    {
        if (m_kind == vuint8(Kind::Key))
            m_u.key = o.m_u.key;
        else if (m_kind == vuint8(Kind::Filter))
            m_u.filter = o.m_u.filter;
        else
            copyPlain(o);
    }
    void assignFrom(PathComponent &&o) noexcept
    {
        if (m_kind == vuint8(Kind::Key))
            m_u.key = std::move(o.m_u.key);
        else if (m_kind == vuint8(Kind::Filter))
            m_u.filter = std::move(o.m_u.filter);
        else
            copyPlain(o);
    }
    // The kinds without a destructor of their own are bytes to copy (a list's
    // vector is never handed on through a component: a copy of that state is
    // empty).
    void copyPlain(const PathComponent &o) noexcept
    {
        switch (Kind(o.m_kind)) {
        case Kind::Field:
            ::new (&m_u.field) Field(o.m_u.field);
            break;
        case Kind::Index:
            ::new (&m_u.index) Index(o.m_u.index);
            break;
        case Kind::Root:
            ::new (&m_u.root) Root(o.m_u.root);
            break;
        case Kind::Current:
            ::new (&m_u.current) Current(o.m_u.current);
            break;
        default:
            break;
        }
    }
    // Ends the held value; the room then holds none (the kind is left as it
    // was until the room is built again).
    void destroy() noexcept
    {
        if (m_kind == vuint8(Kind::Key))
            m_u.key.~Key();
        else if (m_kind == vuint8(Kind::Filter))
            m_u.filter.~FilterBox();
    }

    union Storage {
        Storage() noexcept {}
        ~Storage() {}
        Empty empty;
        Field field;
        Index index;
        Key key;
        Root root;
        Current current;
        Any any;
        FilterBox filter;
        std::vector<PathComponent> *list; // in listState, owned by the list
    } m_u;
    vuint8 m_kind = vuint8(Kind::Empty);
};

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
