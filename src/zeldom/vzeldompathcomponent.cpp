/*
 * Gives a single path component its name, its name test, its text output and its place in the sort
 * order. PathComponent holds one of several alternatives, and its methods switch on the kind and
 * hand roots, contexts and filters to shared helpers or to the alternative's own code. Names of
 * fixed roots and contexts come from two static tables, while a name found in neither enumeration
 * is kept as a view and gets its prefix character back on output. Output goes piece by piece to a
 * sink, so most components are written without building a string.
 */
#include "zeldom/vzeldompathcomponent.h"

#include <atomic>

namespace VZelJS {
namespace Dom {
namespace PathEls {

namespace {

// Fixed names of roots and contexts, indexed by the enumeration's value; the
// entry of Other is unused (its name is built from the stored one).
constexpr VStringView rootNames[] = {u"$",    u"$modules", u"$cpp",     u"$libs",
                                     u"$top", u"$env",     u"$universe"};
constexpr VStringView currentNames[] = {
    u"@",    u"@obj",   u"@objChain",     u"@scopeChain",    u"@component", u"@module",
    u"@ids", u"@types", u"@lookupStrict", u"@lookupDynamic", u"@lookup"};

// Gives a null view for value 0 (Other) and for a value past the table's end. The position in the
// table is the enumerator's value, so a new enumerator needs its name at the matching place.
template<class E, std::size_t N>
VStringView fixedName(const VStringView (&names)[N], E kind) noexcept
{
    const int v = static_cast<int>(kind);
    if (v <= 0 || v >= int(N))
        return VStringView();
    return names[v];
}

// The kind whose key equals `name` ignoring case; Other when none does. All
// keys are visited and the last equal one wins.
template<class E> E kindFromName(VStringView name)
{
    // The keys carry no prefix character, so the caller passes the bare name: "env" and "ENV" both
    // give PathRoot::Env, while "$env" matches no key and gives Other.
    E kind = E::Other;
    const VMetaEnum *meta = vMetaEnumOf<E>();
    for (int i = 0; i < meta->keyCount(); ++i) {
        if (name.compare(VLatin1StringView(meta->key(i)), Vyr::CaseInsensitive) == 0)
            kind = static_cast<E>(meta->value(i));
    }
    return kind;
}

// A fixed kind's name test: s is the name, ignoring case; an Other kind's: s is
// the prefix character followed by exactly the stored name.
template<class E, std::size_t N>
bool checkRootOrCurrent(const VStringView (&names)[N], E kind, VStringView storedName,
                        char16_t prefix, VStringView s)
{
    // The empty test must come first, because at(0) needs a character. With '$' and the stored
    // name "foo", "$foo" matches but "$Foo" and "foo" do not.
    if (kind == E::Other)
        return !s.isEmpty() && s.at(0).unicode() == prefix && s.mid(1) == storedName;
    const VStringView n = fixedName(names, kind);
    return s.compare(n, Vyr::CaseInsensitive) == 0;
}

template<class E, std::size_t N>
VString nameOfRootOrCurrent(const VStringView (&names)[N], E kind, VStringView storedName,
                            char16_t prefix)
{
    if (kind == E::Other) {
        VString result;
        // One more than the stored name, for the prefix: "foo" becomes "$foo".
        result.reserve(storedName.size() + 1);
        result.append(VChar(prefix));
        result.append(storedName);
        return result;
    }
    const VStringView n = fixedName(names, kind);
    return n.isNull() ? VString() : n.toString();
}

int compareViews(VStringView a, VStringView b)
{
    return a.compare(b, Vyr::CaseSensitive);
}

// Compares instead of subtracting, since the difference of two 64-bit indexes can overflow and
// that of two unsigned identities would wrap.
template<class T> int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

void Base::dump(const Sink &sink, const VString &name, bool hasSquareBrackets) const
{
    if (hasSquareBrackets) {
        sink(u"[");
        sink(name);
        sink(u"]");
    } else {
        sink(name);
    }
}

// Only an Other root keeps the text, as a pointer and a length. The characters are not copied, so
// they must outlive the component.
Root::Root(VStringView name) : rootKind(kindFromName<PathRoot>(name))
{
    if (rootKind == PathRoot::Other) {
        m_name = name.utf16();
        m_nameSize = vuint32(name.size());
    }
}

VString Root::name() const
{
    return nameOfRootOrCurrent(rootNames, rootKind, rootName(), u'$');
}

Current::Current(VStringView name) : currentKind(kindFromName<PathCurrent>(name))
{
    if (currentKind == PathCurrent::Other) {
        m_name = name.utf16();
        m_nameSize = vuint32(name.size());
    }
}

VString Current::name() const
{
    return nameOfRootOrCurrent(currentNames, currentKind, currentName(), u'@');
}

// Identities start at 1 and differ between calls, also across threads. Relaxed order is enough,
// since the atomic increment alone makes them distinct and no other data is published through the
// counter.
vuint64 Filter::nextIdentity() noexcept
{
    static std::atomic<vuint64> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

VString Filter::name() const
{
    VString result;
    result.reserve(description.size() + 3);
    result.append(VStringView(u"?("));
    result.append(description);
    result.append(VChar(u')'));
    return result;
}

bool Filter::checkName(VStringView s) const
{
    // Tests the wrapping and then compares the inside in place, so no string is built: for "?(x)"
    // the size is 4 and mid(2, 1) gives "x".
    if (!s.startsWith(VStringView(u"?(")) || !s.endsWith(VStringView(u")")))
        return false;
    // Both tests passing needs at least three characters ("?()").
    return s.mid(2, s.size() - 3) == description;
}

// The bare name, without the brackets and quotes that dump adds: index 3 gives "3" and a key gives
// its plain text.
VString PathComponent::name() const
{
    switch (kind()) {
    case Kind::Empty:
        return VString();
    case Kind::Field:
        return m_u.field.fieldName.toString();
    case Kind::Index:
        return VString::number(static_cast<long long>(m_u.index.value));
    case Kind::Key:
        return m_u.key.keyText;
    case Kind::Root:
        return m_u.root.name();
    case Kind::Current:
        return m_u.current.name();
    case Kind::Any:
        return VString(u"*");
    case Kind::Filter:
        return m_u.filter.filter().name();
    }
    return VString();
}

bool PathComponent::checkName(VStringView s) const
{
    switch (kind()) {
    case Kind::Empty:
        return s.isEmpty();
    case Kind::Field:
        return s == m_u.field.fieldName;
    case Kind::Index: {
        // sinkInt writes the decimal text as one piece, from a local buffer.
        bool equal = false;
        // The comparison is on text, so index 12 matches "12" but not "012". It relies on getting
        // all digits in one call, as each call overwrites the result.
        sinkInt([&equal, s](VStringView digits) { equal = (s == digits); },
                static_cast<long long>(m_u.index.value));
        return equal;
    }
    case Kind::Key:
        return s == m_u.key.keyText;
    case Kind::Root: {
        const Root &r = m_u.root;
        return checkRootOrCurrent(rootNames, r.rootKind, r.rootName(), u'$', s);
    }
    case Kind::Current: {
        const Current &c = m_u.current;
        return checkRootOrCurrent(currentNames, c.currentKind, c.currentName(), u'@', s);
    }
    case Kind::Any:
        return s == VStringView(u"*");
    case Kind::Filter:
        return m_u.filter.filter().checkName(s);
    }
    return false;
}

vint64 PathComponent::index(vint64 defaultValue) const
{
    if (const Index *i = asIndex())
        return i->value;
    return defaultValue;
}

void PathComponent::dump(const Sink &sink) const
{
    switch (kind()) {
    case Kind::Empty:
        sink(VStringView(u""));
        break;
    case Kind::Field:
        sink(m_u.field.fieldName);
        break;
    case Kind::Index:
        sink(u"[");
        sinkInt(sink, static_cast<long long>(m_u.index.value));
        sink(u"]");
        break;
    case Kind::Key:
        sink(u"[");
        // The quotes keep a key apart from an index in the text form: key "1" is written ["1"],
        // index 1 is written [1].
        sinkEscaped(sink, m_u.key.keyText, EscapeOptions::OuterQuotes);
        sink(u"]");
        break;
    case Kind::Root: {
        // A fixed root is written from its static name, without a copy.
        const Root &r = m_u.root;
        if (r.rootKind != PathRoot::Other)
            sink(fixedName(rootNames, r.rootKind));
        else
            sink(r.name());
        break;
    }
    case Kind::Current: {
        const Current &c = m_u.current;
        if (c.currentKind != PathCurrent::Other)
            sink(fixedName(currentNames, c.currentKind));
        else
            sink(c.name());
        break;
    }
    case Kind::Any:
        sink(u"[");
        sink(u"*");
        sink(u"]");
        break;
    case Kind::Filter:
        sink(u"[");
        sink(m_u.filter.filter().name());
        sink(u"]");
        break;
    }
}

// Orders by kind first and looks at the content only within one kind. Callers may use just the
// sign of the result, since some branches return a difference of enumeration values.
int PathComponent::cmp(const PathComponent &a, const PathComponent &b)
{
    const Kind k1 = a.kind();
    const Kind k2 = b.kind();
    if (k1 != k2)
        return k1 < k2 ? -1 : 1;
    switch (k1) {
    case Kind::Empty:
    case Kind::Any:
        return 0;
    case Kind::Field:
        return compareViews(a.m_u.field.fieldName, b.m_u.field.fieldName);
    case Kind::Index:
        return threeWay(a.m_u.index.value, b.m_u.index.value);
    case Kind::Key:
        return compareViews(a.m_u.key.keyText, b.m_u.key.keyText);
    case Kind::Root: {
        const Root &r1 = a.m_u.root;
        const Root &r2 = b.m_u.root;
        // "$env" and "$universe" name the same top as "$top".
        auto mapped = [](PathRoot k) {
            return (k == PathRoot::Env || k == PathRoot::Universe) ? PathRoot::Top : k;
        };
        // Mapping comes before the comparison, so "$env" against "$libs" compares as "$top" does:
        // 4 - 3 gives 1. The path hash must treat the same roots as equal.
        const int m1 = int(mapped(r1.rootKind));
        const int m2 = int(mapped(r2.rootKind));
        if (m1 != m2)
            return m1 - m2;
        return compareViews(r1.rootName(), r2.rootName());
    }
    case Kind::Current: {
        const Current &c1 = a.m_u.current;
        const Current &c2 = b.m_u.current;
        if (c1.currentKind != c2.currentKind)
            return int(c1.currentKind) - int(c2.currentKind);
        return compareViews(c1.currentName(), c2.currentName());
    }
    case Kind::Filter: {
        const Filter &f1 = a.m_u.filter.filter();
        const Filter &f2 = b.m_u.filter.filter();
        const int c = compareViews(f1.description, f2.description);
        if (c != 0)
            return c;
        // A description starting with "<" does not settle equality, so the identities decide: 3
        // against 5 gives -1. Other filters with the same description compare equal, even when
        // their functions differ.
        if (f1.description.startsWith(VStringView(u"<")))
            return threeWay(f1.identity, f2.identity);
        return 0;
    }
    }
    return 0;
}

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
