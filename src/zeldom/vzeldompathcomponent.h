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
#include <variant>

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

    PathRoot rootKind = PathRoot::Other;
    VStringView rootName;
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

    PathCurrent currentKind = PathCurrent::Other;
    VStringView currentName;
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

class PathComponent
{
public:
    PathComponent() = default;
    PathComponent(const Empty &o) : m_data(o) {}
    PathComponent(const Field &o) : m_data(o) {}
    PathComponent(const Index &o) : m_data(o) {}
    PathComponent(const Key &o) : m_data(o) {}
    PathComponent(Key &&o) : m_data(std::move(o)) {}
    PathComponent(const Root &o) : m_data(o) {}
    PathComponent(const Current &o) : m_data(o) {}
    PathComponent(const Any &o) : m_data(o) {}
    PathComponent(const Filter &o) : m_data(FilterBox(o)) {}
    PathComponent(Filter &&o) : m_data(FilterBox(std::move(o))) {}

    Kind kind() const noexcept { return static_cast<Kind>(m_data.index()); }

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

    const Empty *asEmpty() const { return std::get_if<Empty>(&m_data); }
    const Field *asField() const { return std::get_if<Field>(&m_data); }
    const Index *asIndex() const { return std::get_if<Index>(&m_data); }
    const Key *asKey() const { return std::get_if<Key>(&m_data); }
    const Root *asRoot() const { return std::get_if<Root>(&m_data); }
    const Current *asCurrent() const { return std::get_if<Current>(&m_data); }
    const Any *asAny() const { return std::get_if<Any>(&m_data); }
    const Filter *asFilter() const
    {
        const FilterBox *f = std::get_if<FilterBox>(&m_data);
        return f ? &f->filter() : nullptr;
    }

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

    std::variant<Empty, Field, Index, Key, Root, Current, Any, FilterBox> m_data;
};

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
