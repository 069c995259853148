// Path components and paths: name tests, text forms and ordering of
// components; slicing, appending (in place and on slices), joining, iteration,
// text pieces and hashing of paths; the limit on the number of components.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldompathnodepool.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomtesthelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace VZelJS::Dom;
using namespace VZelJS::Dom::PathEls;
using namespace Vyr::Literals;

namespace {

bool acceptAll(const DomItem &)
{
    return true;
}

bool rejectAll(const DomItem &)
{
    return false;
}

// A path of `n` components filled into one node.
Path longPath(int n, PathComponent c = Index(0))
{
    Path p;
    for (int i = 0; i < n; ++i)
        p = p.withComponent(c);
    return p;
}

// One component of every kind, and of the names a root or context keeps.
struct NamedComponent
{
    const char *name;
    PathComponent component;
    // The text the component's name() gives.
    VString text;
};

std::vector<NamedComponent> componentSamples()
{
    return {
        {"empty", PathComponent(), VString()},
        {"field", PathComponent(Field(u"width")), u"width"_s},
        {"index", PathComponent(Index(-7)), u"-7"_s},
        {"key", PathComponent(Key(u"a key"_s)), u"a key"_s},
        {"rootEnv", PathComponent(Root(PathRoot::Env)), u"$env"_s},
        {"rootOther", PathComponent(Root(u"pippo")), u"$pippo"_s},
        {"currentObj", PathComponent(Current(PathCurrent::Obj)), u"@obj"_s},
        {"currentOther", PathComponent(Current(u"ippo")), u"@ippo"_s},
        {"any", PathComponent(Any()), u"*"_s},
        {"filter", PathComponent(Filter(acceptAll, u"x > 1")), u"?(x > 1)"_s},
    };
}

// The predicate a filter component holds (null for other kinds).
using Predicate = bool (*)(const DomItem &);
Predicate predicateOf(const PathComponent &c)
{
    if (!c.asFilter())
        return nullptr;
    const Predicate *p = c.asFilter()->predicate.target<Predicate>();
    return p ? *p : nullptr;
}

// c holds what `expected` holds: its kind, name, order and predicate.
bool sameValue(const PathComponent &c, const PathComponent &expected)
{
    return c.kind() == expected.kind() && c.name() == expected.name() &&
           PathComponent::cmp(c, expected) == 0 && predicateOf(c) == predicateOf(expected);
}

VStringList pieces(const Path &p)
{
    VStringList res;
    p.dump([&res](VStringView piece) { res.append(piece.toString()); });
    return res;
}

} // namespace

class TestZelDomPath : public VObject
{
    V_OBJECT(TestZelDomPath, VObject)

private:
    void componentCheckName_data();
    void componentCheckName();
    void componentNameAndText_data();
    void componentNameAndText();
    void componentCmp_data();
    void componentCmp();
    void filterOrderIndependentOfAddress();
    void filterComponentActsAsItsFilter();
    void copiesShareTheirNodes();
    void componentLists_data();
    void componentLists();
    void componentAssignment_data();
    void componentAssignment();
    void oneComponentNodes_data();
    void oneComponentNodes();
    void componentListsOfOwnedValues_data();
    void componentListsOfOwnedValues();
    void rootAndCurrentNamesAreViews();
    void nodeSlotsAreReused();
    void nodesMadeAndFreedOnManyThreads();
    void nodesKeepingStrings_data();
    void nodesKeepingStrings();
    void emptyPath();
    void componentAccess();
    void slicing_data();
    void slicing();
    void visitComponents_data();
    void visitComponents();
    void appendToSlice();
    void withComponentInPlace();
    void withComponentKeepsNames();
    void withPathOfInnerWindow();
    void ownedStringsAreKept();
    void iterationAndHead();
    void pathOrdering();
    void textPieces();
    void debugStream();
    void equalPathsHashEqually_data();
    void equalPathsHashEqually();
    void hashIgnoresIndexValues();
    void lengthLimit();

    V_META_BEGIN
    V_SLOT(componentCheckName_data)
    V_SLOT(componentCheckName)
    V_SLOT(componentNameAndText_data)
    V_SLOT(componentNameAndText)
    V_SLOT(componentCmp_data)
    V_SLOT(componentCmp)
    V_SLOT(filterOrderIndependentOfAddress)
    V_SLOT(filterComponentActsAsItsFilter)
    V_SLOT(copiesShareTheirNodes)
    V_SLOT(componentLists_data)
    V_SLOT(componentLists)
    V_SLOT(componentAssignment_data)
    V_SLOT(componentAssignment)
    V_SLOT(oneComponentNodes_data)
    V_SLOT(oneComponentNodes)
    V_SLOT(componentListsOfOwnedValues_data)
    V_SLOT(componentListsOfOwnedValues)
    V_SLOT(rootAndCurrentNamesAreViews)
    V_SLOT(nodeSlotsAreReused)
    V_SLOT(nodesMadeAndFreedOnManyThreads)
    V_SLOT(nodesKeepingStrings_data)
    V_SLOT(nodesKeepingStrings)
    V_SLOT(emptyPath)
    V_SLOT(componentAccess)
    V_SLOT(slicing_data)
    V_SLOT(slicing)
    V_SLOT(visitComponents_data)
    V_SLOT(visitComponents)
    V_SLOT(appendToSlice)
    V_SLOT(withComponentInPlace)
    V_SLOT(withComponentKeepsNames)
    V_SLOT(withPathOfInnerWindow)
    V_SLOT(ownedStringsAreKept)
    V_SLOT(iterationAndHead)
    V_SLOT(pathOrdering)
    V_SLOT(textPieces)
    V_SLOT(debugStream)
    V_SLOT(equalPathsHashEqually_data)
    V_SLOT(equalPathsHashEqually)
    V_SLOT(hashIgnoresIndexValues)
    V_SLOT(lengthLimit)
    V_META_END
};

void TestZelDomPath::componentCheckName_data()
{
    VTest::addColumn<PathComponent>("component");
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("expected");

    VTest::newRow("empty/empty") << PathComponent() << u""_s << true;
    VTest::newRow("empty/a") << PathComponent() << u"a"_s << false;
    VTest::newRow("field/same") << PathComponent(Field(u"bla")) << u"bla"_s << true;
    VTest::newRow("field/case") << PathComponent(Field(u"bla")) << u"Bla"_s << false;
    VTest::newRow("field/prefix") << PathComponent(Field(u"bla")) << u"bl"_s << false;
    VTest::newRow("index/-5") << PathComponent(Index(-5)) << u"-5"_s << true;
    VTest::newRow("index/5") << PathComponent(Index(-5)) << u"5"_s << false;
    VTest::newRow("index/05") << PathComponent(Index(5)) << u"05"_s << false;
    VTest::newRow("key/same") << PathComponent(Key(u" a\"b"_s)) << u" a\"b"_s << true;
    VTest::newRow("key/quoted") << PathComponent(Key(u"k"_s)) << u"\"k\""_s << false;
    VTest::newRow("rootOther/same") << PathComponent(Root(u"pippo")) << u"$pippo"_s << true;
    VTest::newRow("rootOther/case") << PathComponent(Root(u"pippo")) << u"$Pippo"_s << false;
    VTest::newRow("rootOther/bare") << PathComponent(Root(u"pippo")) << u"pippo"_s << false;
    VTest::newRow("rootOther/empty") << PathComponent(Root(u"pippo")) << u""_s << false;
    VTest::newRow("rootEmptyName/$") << PathComponent(Root(u"")) << u"$"_s << true;
    VTest::newRow("rootEnv/capitals") << PathComponent(Root(PathRoot::Env)) << u"$ENV"_s << true;
    VTest::newRow("rootEnv/$top") << PathComponent(Root(PathRoot::Env)) << u"$top"_s << false;
    VTest::newRow("current/capitals")
        << PathComponent(Current(PathCurrent::LookupStrict)) << u"@LOOKUPSTRICT"_s << true;
    VTest::newRow("currentOther/same") << PathComponent(Current(u"ippo")) << u"@ippo"_s << true;
    VTest::newRow("currentOther/root") << PathComponent(Current(u"ippo")) << u"$ippo"_s << false;
    VTest::newRow("any/star") << PathComponent(Any()) << u"*"_s << true;
    VTest::newRow("any/bracketed") << PathComponent(Any()) << u"[*]"_s << false;
    VTest::newRow("filterEmpty/?()") << PathComponent(Filter(acceptAll, u"")) << u"?()"_s << true;
    VTest::newRow("filterEmpty/?(") << PathComponent(Filter(acceptAll, u"")) << u"?("_s << false;
    VTest::newRow("filter/same") << PathComponent(Filter(acceptAll, u"true")) << u"?(true)"_s
                                 << true;
    VTest::newRow("filter/case") << PathComponent(Filter(acceptAll, u"true")) << u"?(True)"_s
                                 << false;
}

void TestZelDomPath::componentCheckName()
{
    VFETCH(PathComponent, component);
    VFETCH(VString, text);
    VFETCH(bool, expected);
    VCOMPARE(component.checkName(text), expected);
}

void TestZelDomPath::componentNameAndText_data()
{
    VTest::addColumn<PathComponent>("component");
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("text");

    VTest::newRow("field") << PathComponent(Field(u"aa")) << u"aa"_s << u"aa"_s;
    VTest::newRow("index") << PathComponent(Index(-5)) << u"-5"_s << u"[-5]"_s;
    VTest::newRow("key") << PathComponent(Key(u"a\"b\\c\nd\re\tf'"_s)) << u"a\"b\\c\nd\re\tf'"_s
                         << u"[\"a\\\"b\\\\c\\nd\\re\tf'\"]"_s;
    VTest::newRow("rootEnv") << PathComponent(Root(u"eNv")) << u"$env"_s << u"$env"_s;
    VTest::newRow("rootUniverse") << PathComponent(Root(PathRoot::Universe)) << u"$universe"_s
                                  << u"$universe"_s;
    VTest::newRow("rootEmptyName") << PathComponent(Root(u"")) << u"$"_s << u"$"_s;
    VTest::newRow("currentLookupStrict")
        << PathComponent(Current(u"lookupstrict")) << u"@lookupStrict"_s << u"@lookupStrict"_s;
    VTest::newRow("currentOther") << PathComponent(Current(u"ippo")) << u"@ippo"_s << u"@ippo"_s;
    VTest::newRow("any") << PathComponent(Any()) << u"*"_s << u"[*]"_s;
    VTest::newRow("filter") << PathComponent(Filter(acceptAll, u"x > 1")) << u"?(x > 1)"_s
                            << u"[?(x > 1)]"_s;
}

void TestZelDomPath::componentNameAndText()
{
    VFETCH(PathComponent, component);
    VFETCH(VString, name);
    VFETCH(VString, text);
    VCOMPARE(component.name(), name);
    VString written;
    component.dump([&written](VStringView piece) { written += piece; });
    VCOMPARE(written, text);
}

void TestZelDomPath::componentCmp_data()
{
    VTest::addColumn<PathComponent>("a");
    VTest::addColumn<PathComponent>("b");
    VTest::addColumn<int>("expected");

    VTest::newRow("env=top") << PathComponent(Root(PathRoot::Env))
                             << PathComponent(Root(PathRoot::Top)) << 0;
    VTest::newRow("universe=env") << PathComponent(Root(PathRoot::Universe))
                                  << PathComponent(Root(PathRoot::Env)) << 0;
    VTest::newRow("top-modules") << PathComponent(Root(PathRoot::Top))
                                 << PathComponent(Root(PathRoot::Modules)) << 3;
    VTest::newRow("ids-obj") << PathComponent(Current(PathCurrent::Ids))
                             << PathComponent(Current(PathCurrent::Obj)) << 5;
    VTest::newRow("field<index") << PathComponent(Field(u"z")) << PathComponent(Index(0)) << -1;
    VTest::newRow("empty<filter") << PathComponent() << PathComponent(Filter(acceptAll, u"a"))
                                  << -1;
    VTest::newRow("index 10>2") << PathComponent(Index(10)) << PathComponent(Index(2)) << 1;
    VTest::newRow("any=any") << PathComponent(Any()) << PathComponent(Any()) << 0;
    VTest::newRow("filters by description") << PathComponent(Filter(acceptAll, u"true"))
                                            << PathComponent(Filter(rejectAll, u"true")) << 0;
}

void TestZelDomPath::componentCmp()
{
    VFETCH(PathComponent, a);
    VFETCH(PathComponent, b);
    VFETCH(int, expected);
    VCOMPARE(PathComponent::cmp(a, b), expected);
    VCOMPARE(PathComponent::cmp(b, a), -expected);
}

void TestZelDomPath::filterOrderIndependentOfAddress()
{
    // Filters whose descriptions start with "<" are equal only to themselves;
    // their order must not change when they are moved to other addresses.
    std::vector<PathComponent> made;
    made.reserve(8);
    for (int i = 0; i < 8; ++i)
        made.push_back(Filter(acceptAll, u"<native code filter>"));
    std::vector<int> before(made.size() * made.size());
    for (size_t i = 0; i < made.size(); ++i)
        for (size_t j = 0; j < made.size(); ++j)
            before[i * made.size() + j] = PathComponent::cmp(made[i], made[j]);

    // Moved into a vector in reverse order: the addresses now run the other way.
    std::vector<PathComponent> moved;
    moved.reserve(made.size());
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        moved.push_back(std::move(*it));
    const size_t n = moved.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            VCOMPARE(PathComponent::cmp(moved[n - 1 - i], moved[n - 1 - j]), before[i * n + j]);
        }
    }
    // Distinct objects: a strict order without ties.
    for (size_t i = 0; i + 1 < n; ++i)
        VVERIFY(PathComponent::cmp(moved[i], moved[i + 1]) != 0);
    // A copy is a new object: it differs from its source.
    const PathComponent copy = moved[0];
    VVERIFY(copy != moved[0]);
    VVERIFY(moved[0] == moved[0]);
}

void TestZelDomPath::filterComponentActsAsItsFilter()
{
    // A component holds its filter aside, so it stays as small as the
    // components of the other kinds.
    VVERIFY(sizeof(PathComponent) <= 32);
    using Predicate = bool (*)(const DomItem &);
    const auto predicateOf = [](const PathComponent &c) {
        const Predicate *p = c.asFilter()->predicate.target<Predicate>();
        return p ? *p : nullptr;
    };

    // A growing array moves its components: each keeps its filter's
    // identity (a copy would draw a new one).
    std::vector<PathComponent> grown;
    std::vector<vuint64> identities;
    for (int i = 0; i < 40; ++i) {
        grown.push_back(Filter(i % 2 ? acceptAll : rejectAll, u"<native code filter>"));
        identities.push_back(grown.back().asFilter()->identity);
    }
    for (size_t i = 0; i < grown.size(); ++i) {
        VCOMPARE(grown[i].asFilter()->identity, identities[i]);
        VVERIFY(predicateOf(grown[i]) == (i % 2 ? acceptAll : rejectAll));
        VCOMPARE(grown[i].asFilter()->description, VStringView(u"<native code filter>"));
    }

    // A copy draws a new identity; copy assignment takes the value and keeps
    // the target's identity; move assignment hands the identity over.
    const PathComponent source(Filter(acceptAll, u"<native code filter>"));
    const vuint64 sourceId = source.asFilter()->identity;
    const PathComponent copy = source;
    VVERIFY(copy.asFilter()->identity != sourceId);
    PathComponent target(Filter(rejectAll, u"<other>"));
    const vuint64 targetId = target.asFilter()->identity;
    target = source;
    VCOMPARE(target.asFilter()->identity, targetId);
    VCOMPARE(target.asFilter()->description, VStringView(u"<native code filter>"));
    VVERIFY(predicateOf(target) == acceptAll);
    VVERIFY(target != source);
    PathComponent moved(Filter(rejectAll, u"<other>"));
    PathComponent giver = copy;
    const vuint64 giverId = giver.asFilter()->identity;
    moved = std::move(giver);
    VCOMPARE(moved.asFilter()->identity, giverId);
    VVERIFY(predicateOf(moved) == acceptAll);
    // Another kind assigned over a filter replaces it.
    moved = PathComponent(Field(u"f"));
    VCOMPARE(moved.kind(), Kind::Field);
    VVERIFY(!moved.asFilter());
}

void TestZelDomPath::copiesShareTheirNodes()
{
    // A path is a window and one reference: 16 bytes.
    VVERIFY(sizeof(Path) <= 16);

    // Copies and slices share the nodes, which live as long as one of them.
    const VString name = u"kept"_s;
    Path copy;
    Path slice;
    const PathComponent *first = nullptr;
    {
        const Path original = Path::fromRoot(PathRoot::Env).withField(name).withIndex(3);
        first = &original.component(0);
        copy = original;
        slice = original.mid(1, 1);
        VVERIFY(&copy.component(0) == first);
        VVERIFY(&slice.component(0) == &original.component(1));
    }
    VVERIFY(&copy.component(0) == first);
    VCOMPARE(copy.toString(), u"$env.kept[3]"_s);
    VCOMPARE(slice.toString(), u".kept"_s);

    // Threads copying and dropping paths of one chain leave it intact.
    const Path shared = Path::fromField(u"a").withField(u"b");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared]() {
            for (int i = 0; i < 20000; ++i) {
                const Path longer = shared.withIndex(i);
                const Path back = longer.dropTail(1);
                if (back != shared)
                    std::abort();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    VCOMPARE(shared.toString(), u".a.b"_s);
    VCOMPARE(shared.withIndex(7).toString(), u".a.b[7]"_s);
}

void TestZelDomPath::componentLists_data()
{
    // How many components, and whether room for them was asked for first:
    // one is held in place, more in a vector.
    VTest::addColumn<int>("count");
    VTest::addColumn<bool>("reserved");
    for (const int count : {0, 1, 2, 5}) {
        for (const bool reserved : {false, true}) {
            VTest::newRow(
                (VString::number(count) + (reserved ? u" reserved"_s : u""_s)).toUtf8().constData())
                << count << reserved;
        }
    }
}

void TestZelDomPath::componentLists()
{
    VFETCH(int, count);
    VFETCH(bool, reserved);
    // A one-component node with its count of references in the list's room.
    VVERIFY(sizeof(PathData) <= 56);

    const auto indexesOf = [](const ComponentList &l) {
        std::vector<vint64> res;
        for (const PathComponent &c : l)
            res.push_back(c.index());
        return res;
    };
    std::vector<vint64> expected;
    ComponentList list;
    if (reserved)
        list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.append(Index(10 + i));
        expected.push_back(10 + i);
    }
    VCOMPARE(list.size(), vsizetype(count));
    VVERIFY(indexesOf(list) == expected);
    for (int i = 0; i < count; ++i)
        VCOMPARE(list.at(i).index(), vint64(10 + i));

    // The middle ones, then a move: the moved-from list is empty and takes
    // components again.
    const ComponentList middle = list.mid(1, 2);
    const std::vector<vint64> expectedMiddle(expected.begin() + std::min(1, count),
                                             expected.begin() + std::min(3, count));
    VVERIFY(indexesOf(middle) == expectedMiddle);
    ComponentList moved = std::move(list);
    VVERIFY(indexesOf(moved) == expected);
    VCOMPARE(list.size(), vsizetype(0));
    list.append(Field(u"again"));
    VCOMPARE(list.size(), vsizetype(1));
    VCOMPARE(list.at(0).name(), u"again"_s);
    list = std::move(moved);
    VVERIFY(indexesOf(list) == expected);
    VCOMPARE(moved.size(), vsizetype(0));
}

void TestZelDomPath::componentAssignment_data()
{
    // Every kind built, copied and moved over every kind.
    VTest::addColumn<PathComponent>("target");
    VTest::addColumn<PathComponent>("source");
    for (const NamedComponent &t : componentSamples()) {
        for (const NamedComponent &s : componentSamples()) {
            VTest::newRow((VString::fromUtf8(t.name) + u" <- "_s + VString::fromUtf8(s.name))
                              .toUtf8()
                              .constData())
                << t.component << s.component;
        }
    }
}

void TestZelDomPath::componentAssignment()
{
    VFETCH(PathComponent, target);
    VFETCH(PathComponent, source);

    const PathComponent copied(source);
    VVERIFY(sameValue(copied, source));
    PathComponent giver(source);
    const PathComponent moved(std::move(giver));
    VVERIFY(sameValue(moved, source));

    PathComponent copyAssigned(target);
    copyAssigned = source;
    VVERIFY(sameValue(copyAssigned, source));
    // The source is left as it was.
    VVERIFY(sameValue(source, copied));

    PathComponent moveAssigned(target);
    PathComponent moving(source);
    moveAssigned = std::move(moving);
    VVERIFY(sameValue(moveAssigned, source));

    // Assigned again, back to the target's value: the room is reused.
    moveAssigned = target;
    VVERIFY(sameValue(moveAssigned, target));
    copyAssigned = PathComponent(target);
    VVERIFY(sameValue(copyAssigned, target));
}

void TestZelDomPath::oneComponentNodes_data()
{
    VTest::addColumn<PathComponent>("component");
    VTest::addColumn<VString>("text");
    for (const NamedComponent &c : componentSamples())
        VTest::newRow(c.name) << c.component << c.text;
}

void TestZelDomPath::oneComponentNodes()
{
    VFETCH(PathComponent, component);
    VFETCH(VString, text);
    // A component fits in 24 bytes, a one-component node in 40 (a 48-byte
    // heap block): the node's count of references shares the component's
    // last 8 bytes with the byte of its kind.
    VVERIFY(sizeof(PathComponent) <= 24);
    VVERIFY(sizeof(ComponentList) <= 24);
    VVERIFY(sizeof(PathData) <= 40);

    // Counting references must leave the component intact, and the
    // component's value must not disturb the count: the node lives exactly
    // as long as a path holds it (the checked build reports a node freed
    // early or never).
    const Path parent = Path::fromField(u"p");
    const PathComponent *stored = nullptr;
    Path kept;
    {
        Path base = parent;
        const Path p = base.withComponent(component);
        VCOMPARE(p.length(), 2);
        stored = &p.component(1);
        std::vector<Path> copies(300, p);
        VVERIFY(sameValue(p.component(1), component));
        VCOMPARE(p.component(1).name(), text);
        kept = copies[150];
    }
    VVERIFY(&kept.component(1) == stored);
    VVERIFY(sameValue(kept.component(1), component));
    VCOMPARE(kept.component(1).name(), text);
    VCOMPARE(kept.component(0).name(), u"p"_s);
    kept = Path();
    VCOMPARE(parent.toString(), u".p"_s);
}

void TestZelDomPath::componentListsOfOwnedValues_data()
{
    // Keys own their text and filters their predicate: moving them from the
    // place of one component into a vector, slicing and moving the list must
    // hand each value on once.
    VTest::addColumn<bool>("filters");
    VTest::addColumn<int>("count");
    for (const bool filters : {false, true}) {
        for (const int count : {1, 2, 5}) {
            VTest::newRow(((filters ? u"filters "_s : u"keys "_s) + VString::number(count))
                              .toUtf8()
                              .constData())
                << filters << count;
        }
    }
}

void TestZelDomPath::componentListsOfOwnedValues()
{
    VFETCH(bool, filters);
    VFETCH(int, count);
    const auto make = [filters](int i) {
        return filters ? PathComponent(Filter(i % 2 ? acceptAll : rejectAll, u"f"))
                       : PathComponent(Key(u"key "_s + VString::number(i)));
    };
    const auto expectedName = [filters](int i) {
        return filters ? u"?(f)"_s : u"key "_s + VString::number(i);
    };
    const auto holds = [&](const ComponentList &l, int from, int n) {
        if (l.size() != vsizetype(n))
            return false;
        for (int i = 0; i < n; ++i) {
            if (l.at(i).name() != expectedName(from + i))
                return false;
            if (filters && predicateOf(l.at(i)) != ((from + i) % 2 ? acceptAll : rejectAll))
                return false;
        }
        return true;
    };

    ComponentList list;
    for (int i = 0; i < count; ++i)
        list.append(make(i));
    VVERIFY(holds(list, 0, count));
    const ComponentList tail = list.mid(1, count);
    VVERIFY(holds(tail, 1, count - 1));
    ComponentList moved(std::move(list));
    VCOMPARE(list.size(), vsizetype(0));
    VVERIFY(holds(moved, 0, count));
    ComponentList other(make(0));
    other = std::move(moved);
    VVERIFY(holds(other, 0, count));
    VCOMPARE(moved.size(), vsizetype(0));
    moved.append(make(3));
    VVERIFY(holds(moved, 3, 1));
}

void TestZelDomPath::rootAndCurrentNamesAreViews()
{
    // The name of an Other root or context is a view on the caller's text;
    // fixed kinds keep no name.
    const VString text = u"pippo"_s;
    const Root other{VStringView(text)};
    VCOMPARE(other.rootKind, PathRoot::Other);
    VVERIFY(other.rootName().utf16() == text.utf16());
    VCOMPARE(other.rootName().size(), text.size());
    const Current otherCurrent{VStringView(text)};
    VCOMPARE(otherCurrent.currentKind, PathCurrent::Other);
    VVERIFY(otherCurrent.currentName().utf16() == text.utf16());
    VCOMPARE(otherCurrent.currentName().size(), text.size());

    // An empty name is kept as an empty, not a null, view.
    const Root emptyName{VStringView(u"")};
    VCOMPARE(emptyName.rootKind, PathRoot::Other);
    VVERIFY(!emptyName.rootName().isNull());
    VVERIFY(emptyName.rootName().isEmpty());
    const Current emptyCurrent{VStringView(u"")};
    VVERIFY(!emptyCurrent.currentName().isNull());

    VVERIFY(Root(PathRoot::Env).rootName().isNull());
    VVERIFY(Root(u"ENV").rootName().isNull());
    VVERIFY(Current(PathCurrent::Ids).currentName().isNull());
    VVERIFY(Current(u"lookup").currentName().isNull());
}

void TestZelDomPath::nodeSlotsAreReused()
{
    // Slots are as large as a node, aligned for one, and do not overlap.
    VCOMPARE(PathNodePool::slotSize, sizeof(PathData));
    void *slots[3];
    for (int i = 0; i < 3; ++i) {
        slots[i] = PathNodePool::allocate();
        VVERIFY(slots[i]);
        VCOMPARE(reinterpret_cast<std::uintptr_t>(slots[i]) % PathNodePool::slotAlignment,
                 std::uintptr_t(0));
        std::memset(slots[i], 'a' + i, PathNodePool::slotSize);
    }
    for (int i = 0; i < 3; ++i) {
        const auto *bytes = static_cast<const unsigned char *>(slots[i]);
        VVERIFY(std::all_of(bytes, bytes + PathNodePool::slotSize,
                            [i](unsigned char b) { return b == 'a' + i; }));
    }

    // A freed slot is the next one given out.
    PathNodePool::release(slots[1]);
    void *again = PathNodePool::allocate();
    VVERIFY(again == slots[1]);

    // So is the slot of a freed node.
    const void *freedNode = nullptr;
    {
        const Path p = Path::fromField(u"gone");
        freedNode = &p.component(0);
    }
    const Path next = Path::fromIndex(4);
    VVERIFY(&next.component(0) == freedNode);
    VCOMPARE(next.toString(), u"[4]"_s);

    for (void *slot : {slots[0], again, slots[2]})
        PathNodePool::release(slot);
}

void TestZelDomPath::nodesMadeAndFreedOnManyThreads()
{
    // Each thread makes paths, hands every other one to the next thread to
    // drop and drops the rest itself, while the next thread does the same:
    // nodes are made and freed on different threads at once.
    constexpr int threadCount = 4;
    constexpr int rounds = 20;
    constexpr int perRound = 500;
    std::vector<std::vector<Path>> handedOn(threadCount);
    std::vector<std::atomic<bool>> ready(threadCount);
    std::atomic<int> wrong{0};
    const auto expectedText = [](int t, int r, int i) {
        return u".t"_s + VString::number(t) + u"[\"r"_s + VString::number(r) + u"\"]["_s +
               VString::number(i) + u"]"_s;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t]() {
            const Path base = Path::fromField(u"t"_s + VString::number(t));
            for (int r = 0; r < rounds; ++r) {
                std::vector<Path> made;
                made.reserve(perRound);
                const Path key = base.withKey(u"r"_s + VString::number(r));
                for (int i = 0; i < perRound; ++i)
                    made.push_back(key.withIndex(i));
                for (int i = 0; i < perRound; ++i) {
                    if (made[size_t(i)].toString() != expectedText(t, r, i))
                        ++wrong;
                }
                // Take what the thread before handed on, and hand on half.
                const int before = (t + threadCount - 1) % threadCount;
                while (ready[size_t(before)].load(std::memory_order_acquire)) {
                    std::vector<Path> taken;
                    taken.swap(handedOn[size_t(before)]);
                    ready[size_t(before)].store(false, std::memory_order_release);
                    taken.clear();
                }
                if (!ready[size_t(t)].load(std::memory_order_acquire)) {
                    for (int i = 0; i < perRound; i += 2)
                        handedOn[size_t(t)].push_back(made[size_t(i)]);
                    ready[size_t(t)].store(true, std::memory_order_release);
                }
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    VCOMPARE(wrong.load(), 0);
    for (int t = 0; t < threadCount; ++t) {
        for (const Path &p : handedOn[size_t(t)]) {
            if (p.toString().left(3) != u".t"_s + VString::number(t))
                ++wrong;
        }
    }
    VCOMPARE(wrong.load(), 0);
}

// How a path of a nodesKeepingStrings row is made: the strings it is made
// from are gone (or changed) when it returns.
enum class KeptStringsCase {
    FieldView,
    FieldString,
    ParsedView,
    ParsedString,
    WithFieldString,
    WithPathOfKept,
    WithPathOfViews,
    CutKeptNode,
    GrownInPlace,
    RootOnSharedNode,
};

Path makeKeptStringsCase(KeptStringsCase c)
{
    VString name = u"name"_s;
    Path p;
    switch (c) {
    case KeptStringsCase::FieldView:
        p = Path::fromField(u"name");
        break;
    case KeptStringsCase::FieldString:
        p = Path::fromField(name);
        break;
    case KeptStringsCase::ParsedView:
        p = Path::fromString(VStringView(u".name"));
        break;
    case KeptStringsCase::ParsedString: {
        VString text = u".name"_s;
        p = Path::fromString(text);
        text[1] = u'X';
        break;
    }
    case KeptStringsCase::WithFieldString:
        p = Path::fromField(u"a").withKey(u"k").withField(name);
        break;
    case KeptStringsCase::WithPathOfKept:
        p = Path::fromField(u"a").withPath(Path::fromField(name));
        break;
    case KeptStringsCase::WithPathOfViews:
        p = Path::fromField(u"a").withPath(Path::fromField(u"name"));
        break;
    case KeptStringsCase::CutKeptNode: {
        // The first component of a parsed node that keeps its text, appended
        // to: a node of that one, keeping the text, comes first.
        VString text = u".name.b"_s;
        p = Path::fromString(text).dropTail(1).withIndex(4).dropTail(1);
        text[1] = u'X';
        break;
    }
    case KeptStringsCase::GrownInPlace: {
        // A node nobody else holds gets a root that keeps its name: a copy
        // with room for strings takes the node's place.
        Path base = Path().withComponent(Field(u"name"));
        p = base.withComponent(Root(VStringView(name)));
        break;
    }
    case KeptStringsCase::RootOnSharedNode: {
        // A node held by others gets a root that keeps its name: a node of
        // its own after it, with room for the name.
        Path base = Path::fromField(u"a");
        const Path other = base;
        p = base.withComponent(Root(VStringView(name)));
        break;
    }
    }
    name[0] = u'X';
    return p;
}

void TestZelDomPath::nodesKeepingStrings_data()
{
    VTest::addColumn<int>("kind");
    // The text of the path, and the component whose node is checked (one
    // held in its node's place; -1: a node of more components, whose place
    // is not known here).
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("component");
    VTest::addColumn<bool>("keeps");
    using K = KeptStringsCase;
    VTest::newRow("field view") << int(K::FieldView) << u".name"_s << 0 << false;
    VTest::newRow("field string") << int(K::FieldString) << u".name"_s << 0 << true;
    VTest::newRow("parsed view") << int(K::ParsedView) << u".name"_s << 0 << false;
    VTest::newRow("parsed string") << int(K::ParsedString) << u".name"_s << 0 << true;
    VTest::newRow("withField string")
        << int(K::WithFieldString) << u".a[\"k\"].name"_s << 2 << true;
    VTest::newRow("withPath of kept") << int(K::WithPathOfKept) << u".a.name"_s << 1 << true;
    VTest::newRow("withPath of views") << int(K::WithPathOfViews) << u".a.name"_s << 1 << false;
    VTest::newRow("cut kept node") << int(K::CutKeptNode) << u".name"_s << 0 << true;
    VTest::newRow("grown in place") << int(K::GrownInPlace) << u".name.$name"_s << -1 << true;
    VTest::newRow("root on shared node") << int(K::RootOnSharedNode) << u".a.$name"_s << 1 << true;
}

void TestZelDomPath::nodesKeepingStrings()
{
    VFETCH(int, kind);
    VFETCH(VString, text);
    VFETCH(int, component);
    VFETCH(bool, keeps);
    // A node is 32 bytes; one that keeps strings has their list after it.
    VCOMPARE(sizeof(PathData), std::size_t(32));
    VCOMPARE(PathNodePool::keepingSlotSize, sizeof(PathData) + sizeof(VStringList));

    Path p = makeKeptStringsCase(KeptStringsCase(kind));
    VCOMPARE(p.toString(), text);
    // Copies read the same names after the original is gone.
    std::vector<Path> copies(3, p);
    const void *node = component >= 0 ? &p.component(component) : nullptr;
    p = Path();
    VCOMPARE(copies[1].toString(), text);
    copies.clear();

    // The node's slot went back to the pool of its size: it is among the
    // next slots that pool gives out.
    if (!node)
        return;
    std::vector<void *> slots;
    bool found = false;
    for (int i = 0; i < 8 && !found; ++i) {
        void *slot = keeps ? PathNodePool::allocateKeeping() : PathNodePool::allocate();
        VVERIFY(slot);
        slots.push_back(slot);
        found = slot == node;
    }
    for (void *slot : slots) {
        if (keeps)
            PathNodePool::releaseKeeping(slot);
        else
            PathNodePool::release(slot);
    }
    VVERIFY(found);
}

void TestZelDomPath::emptyPath()
{
    const Path p;
    VCOMPARE(p.length(), 0);
    VVERIFY(!p);
    VCOMPARE(p.headKind(), Kind::Empty);
    VCOMPARE(p.component(0).kind(), Kind::Empty);
    VVERIFY(p.headName().isNull());
    VVERIFY(p.checkHeadName(u""));
    VVERIFY(!p.checkHeadName(u"a"));
    VCOMPARE(p.toString(), u""_s);
    VVERIFY(p == Path::fromField(u"a").end());
    VVERIFY(p.begin() == p.end());
}

void TestZelDomPath::componentAccess()
{
    const Path p = Path::fromString(u".a[1].b"_s).withKey(u"k"_s);
    VCOMPARE(p.length(), 4);
    VCOMPARE(p.component(-1).name(), u"k"_s);
    VCOMPARE(p.component(0).name(), u"a"_s);
    VCOMPARE(p.component(1).index(), 1);
    VCOMPARE(p.component(-3).index(), 1);
    VCOMPARE(p.component(4).kind(), Kind::Empty);
    VCOMPARE(p.component(-5).kind(), Kind::Empty);
    // Components of a slice are counted within the slice.
    const Path s = p.mid(1, 2);
    VCOMPARE(s.component(0).index(), 1);
    VCOMPARE(s.component(-1).name(), u"b"_s);
    VCOMPARE(s.component(2).kind(), Kind::Empty);
}

void TestZelDomPath::slicing_data()
{
    VTest::addColumn<int>("operation"); // 0 mid(a, b), 1 dropFront(a), 2 dropTail(a)
    VTest::addColumn<int>("a");
    VTest::addColumn<int>("b");
    VTest::addColumn<VString>("expected");

    VTest::newRow("mid(-1,1)") << 0 << -1 << 1 << u""_s;
    VTest::newRow("mid(1,100)") << 0 << 1 << 100 << u".b.c"_s;
    VTest::newRow("mid(3,1)") << 0 << 3 << 1 << u""_s;
    VTest::newRow("mid(1,0)") << 0 << 1 << 0 << u""_s;
    VTest::newRow("mid(0,2)") << 0 << 0 << 2 << u".a.b"_s;
    VTest::newRow("dropFront(3)") << 1 << 3 << 0 << u""_s;
    VTest::newRow("dropFront(-1)") << 1 << -1 << 0 << u""_s;
    VTest::newRow("dropFront(0)") << 1 << 0 << 0 << u".a.b.c"_s;
    VTest::newRow("dropFront(2)") << 1 << 2 << 0 << u".c"_s;
    VTest::newRow("dropTail(3)") << 2 << 3 << 0 << u""_s;
    VTest::newRow("dropTail(-1)") << 2 << -1 << 0 << u""_s;
    VTest::newRow("dropTail(2)") << 2 << 2 << 0 << u".a"_s;
}

void TestZelDomPath::slicing()
{
    VFETCH(int, operation);
    VFETCH(int, a);
    VFETCH(int, b);
    VFETCH(VString, expected);
    // The same window on a one-node path and on a three-node path.
    const Path oneNode = Path::fromString(u".a.b.c"_s);
    const Path threeNodes = Path::fromField(u"a").withField(u"b").withField(u"c");
    for (const Path &p : {oneNode, threeNodes}) {
        Path r;
        if (operation == 0)
            r = p.mid(a, b);
        else if (operation == 1)
            r = p.dropFront(a);
        else
            r = p.dropTail(a);
        VCOMPARE(r.toString(), expected);
        VCOMPARE(r.length(), int(Path::fromString(expected).length()));
    }
}

void TestZelDomPath::visitComponents_data()
{
    VTest::addColumn<Path>("path");
    VTest::addColumn<VStringList>("expected");

    // Windows on one node, on a chain of nodes, and on a chain whose tail
    // was cut off (the walk must skip the components after the window).
    const Path oneNode = Path::fromString(u".a[1].b"_s);
    const Path chain = Path::fromField(u"a").withIndex(1).withKey(u"k"_s).withField(u"c");
    VTest::newRow("empty") << Path() << VStringList();
    VTest::newRow("one node") << oneNode << VStringList({u"a"_s, u"1"_s, u"b"_s});
    VTest::newRow("middle of one node") << oneNode.mid(1, 1) << VStringList({u"1"_s});
    VTest::newRow("chain") << chain << VStringList({u"a"_s, u"1"_s, u"k"_s, u"c"_s});
    VTest::newRow("chain without its tail") << chain.dropTail(2) << VStringList({u"a"_s, u"1"_s});
    VTest::newRow("chain without its front") << chain.dropFront(2) << VStringList({u"k"_s, u"c"_s});
    VTest::newRow("inner window of a chain") << chain.mid(1, 2) << VStringList({u"1"_s, u"k"_s});
    VTest::newRow("nodes of several components")
        << oneNode.withPath(Path::fromString(u".x.y"_s)).mid(2, 3)
        << VStringList({u"b"_s, u"x"_s, u"y"_s});
}

void TestZelDomPath::visitComponents()
{
    VFETCH(Path, path);
    VFETCH(VStringList, expected);
    VStringList seen;
    VVERIFY(path.visitComponents([&seen](const PathComponent &c) {
        seen.append(c.name());
        return true;
    }));
    VCOMPARE(seen, expected);
    // The components are those that component(i) gives.
    for (int i = 0; i < path.length(); ++i)
        VCOMPARE(path.component(i).name(), expected.at(i));

    // false from the visitor stops the walk at once and is passed back.
    int calls = 0;
    const bool completed = path.visitComponents([&calls](const PathComponent &) {
        ++calls;
        return false;
    });
    VCOMPARE(completed, expected.isEmpty());
    VCOMPARE(calls, expected.isEmpty() ? 0 : 1);
}

void TestZelDomPath::appendToSlice()
{
    const Path abc = Path::fromString(u".a.b.c"_s); // one node of three
    const Path abx = abc.dropTail(1).withField(u"x");
    VCOMPARE(abx.toString(), u".a.b.x"_s);
    VCOMPARE(abc.toString(), u".a.b.c"_s);
    const Path bx = abc.mid(1, 1).withComponent(Field(u"x"));
    VCOMPARE(bx.toString(), u".b.x"_s);
    VCOMPARE(abc.toString(), u".a.b.c"_s);
}

void TestZelDomPath::withComponentInPlace()
{
    Path p1 = Path().withComponent(Field(u"a"));
    const Path p2 = p1.withComponent(Field(u"b"));
    // p1 was filled in place: it still names a alone, and its chain goes on
    // with b.
    VCOMPARE(p1.toString(), u".a"_s);
    VCOMPARE(p2.toString(), u".a.b"_s);
    VCOMPARE(p1.expandBack().toString(), u".a.b"_s);
    const Path p3 = p1.withComponent(Field(u"c"));
    VCOMPARE(p3.toString(), u".a.c"_s);
    VCOMPARE(p2.toString(), u".a.b"_s);
    VCOMPARE(p1.toString(), u".a"_s);

    // Repeated appends on the latest result stay valid for every earlier path.
    Path p;
    VList<Path> all;
    for (int i = 0; i < 20; ++i) {
        p = p.withComponent(Index(i));
        all.append(p);
    }
    for (int i = 0; i < 20; ++i) {
        VCOMPARE(all.at(i).length(), i + 1);
        VCOMPARE(all.at(i).component(-1).index(), i);
    }
}

void TestZelDomPath::withComponentKeepsNames()
{
    // Names of Other roots and contexts and filter descriptions are copied into
    // the node, so the caller's text may go.
    Path p;
    {
        VString rootName = u"pippo"_s;
        VString currentName = u"ippo"_s;
        VString description = u"desc"_s;
        p = p.withComponent(Root(VStringView(rootName)));
        p = p.withComponent(Current(VStringView(currentName)));
        p = p.withComponent(Filter(acceptAll, VStringView(description)));
        rootName[0] = u'X';
        currentName[0] = u'X';
        description[0] = u'X';
    }
    VCOMPARE(p.toString(), u"$pippo.@ippo[?(desc)]"_s);
}

void TestZelDomPath::withPathOfInnerWindow()
{
    const Path abc = Path::fromString(u".a.b.c"_s);
    VCOMPARE(Path::fromField(u"x").withPath(abc.mid(1, 2)).toString(), u".x.b.c"_s);
    VCOMPARE(Path::fromField(u"x").withPath(abc.mid(0, 2)).toString(), u".x.a.b"_s);
    VCOMPARE(Path::fromField(u"x").withPath(abc.mid(1, 1)).toString(), u".x.b"_s);
    // The chain already goes on with the appended components.
    VCOMPARE(abc.mid(0, 1).withPath(abc.mid(1, 2)), abc);
    VCOMPARE(abc.mid(0, 1).withPath(abc.mid(1, 2)).toString(), u".a.b.c"_s);
    VCOMPARE(abc.mid(0, 1).withPath(abc.mid(2, 1)).toString(), u".a.c"_s);
    // Joining the empty path.
    VCOMPARE(Path().withPath(abc.mid(1, 1)).toString(), u".b"_s);
    VCOMPARE(abc.withPath(Path()), abc);
    VCOMPARE(abc.withPath(abc, true).toString(), u".a.b.c.a.b.c"_s);
}

void TestZelDomPath::ownedStringsAreKept()
{
    VString name = u"field"_s;
    VString key = u"key"_s;
    VString text = u".parsed[\"x\"]"_s;
    const Path p = Path::fromField(name).withKey(key).withField(VString(u"tmp"_s));
    const Path parsed = Path::fromString(text);
    const Path root = Path::fromRoot(VString(u"someRoot"_s)).withCurrent(VString(u"ctx"_s));
    name[0] = u'X';
    key[0] = u'X';
    text = VString();
    VCOMPARE(p.toString(), u".field[\"key\"].tmp"_s);
    VCOMPARE(parsed.toString(), u".parsed[\"x\"]"_s);
    VCOMPARE(root.toString(), u"$someRoot.@ctx"_s);

    // The view overload of the parser views the given text.
    const VString source = u".abc"_s;
    const Path viewed = Path::fromString(VStringView(source));
    const char16_t *fieldChars = viewed.component(0).asField()->fieldName.utf16();
    VVERIFY(fieldChars >= source.utf16() && fieldChars < source.utf16() + source.size());
}

void TestZelDomPath::iterationAndHead()
{
    const Path p = Path::fromRoot(PathRoot::Env)
                       .withField(u"a")
                       .withIndex(3)
                       .withFilter(acceptAll, VStringView(u"f"));
    VStringList names;
    for (const Path &c : p)
        names.append(c.headName());
    VCOMPARE(names, VStringList({u"$env"_s, u"a"_s, u"3"_s, u"?(f)"_s}));

    VCOMPARE(p.headRoot(), PathRoot::Env);
    VCOMPARE(p.headCurrent(), PathCurrent::Other);
    VCOMPARE(p[1].headIndex(), -1);
    VCOMPARE(p[2].headIndex(), 3);
    VCOMPARE(p[2].headIndex(7), 3);
    VCOMPARE(p[1].headIndex(7), 7);
    VVERIFY(!p.headFilter());
    VVERIFY(bool(p.last().headFilter()));
    VCOMPARE(Path::fromCurrent(u"lookup").headCurrent(), PathCurrent::Lookup);
    VCOMPARE(p.head().toString(), u"$env"_s);
    VCOMPARE(p.last().toString(), u"[?(f)]"_s);

    Path it = p;
    const Path before = it++;
    VCOMPARE(before, p);
    VCOMPARE(it.length(), 3);
    VCOMPARE((*it).toString(), u".a"_s);
}

void TestZelDomPath::pathOrdering()
{
    const Path a = Path::fromField(u"a");
    const Path ab = a.withField(u"b");
    VVERIFY(Path::cmp(ab, a) > 0);
    VVERIFY(a < ab);
    VVERIFY(a < Path::fromIndex(0));
    VVERIFY(Path::fromRoot(PathRoot::Env) == Path::fromRoot(PathRoot::Top));
    VVERIFY(Path::fromString(u"$env.a"_s) == Path::fromString(u"$top.a"_s));
    VVERIFY(Path::fromIndex(1) != Path::fromIndex(2));
    VVERIFY(Path() < a);
    VVERIFY(Path() == Path());
    // A slice and a fresh path with the same components are equal.
    VVERIFY(ab.mid(1, 1) == Path::fromField(u"b"));
    // A path extended and cut back shares its storage with the original: equal
    // to it, and still unequal to another path of the same length.
    const Path abc = ab.withField(u"c");
    VVERIFY(abc.dropTail() == ab);
    VVERIFY(abc.dropTail() != a.withField(u"x"));
    VVERIFY(abc.dropTail() != Path::fromField(u"x").withField(u"b"));
    VVERIFY(Path::cmp(abc.dropTail(), a.withField(u"c")) < 0);
    // Paths travel in the framework's generic values.
    const VVariant v = VVariant::fromValue(ab);
    VCOMPARE(v.value<Path>(), ab);
    VVERIFY(v == VVariant::fromValue(Path::fromString(u".a.b"_s)));
}

void TestZelDomPath::textPieces()
{
    const Path p = Path::fromRoot(u"")
                       .withCurrent(u"")
                       .withField(u"aa")
                       .withIndex(4)
                       .withKey(VStringView(u"bla"))
                       .withAny()
                       .withEmpty()
                       .withFilter(acceptAll, u"true");
    const VStringList expected{u"$"_s, u"."_s, u"@"_s,  u"."_s,   u"aa"_s, u"["_s,       u"4"_s,
                               u"]"_s, u"["_s, u"\""_s, u"bla"_s, u"\""_s, u"]"_s,       u"["_s,
                               u"*"_s, u"]"_s, u"."_s,  u""_s,    u"["_s,  u"?(true)"_s, u"]"_s};
    VCOMPARE(pieces(p), expected);
    VCOMPARE(pieces(Path::fromRoot(PathRoot::Env).withField(u"pippo")),
             VStringList({u"$env"_s, u"."_s, u"pippo"_s}));
    VCOMPARE(Path::fromRoot(PathRoot::Env).withPath(Path::fromRoot(PathRoot::Top)).toString(),
             u"$env.$top"_s);
    VCOMPARE(Path::fromField(u"a").withEmpty().toString(), u".a."_s);
}

void TestZelDomPath::debugStream()
{
    const Path p = Path::fromRoot(PathRoot::Env).withKey(u"k"_s);
    VString quoted;
    {
        VDebug d(&quoted);
        d << p << 1;
    }
    VCOMPARE(quoted.trimmed(), u"\"$env[\\\"k\\\"]\" 1"_s);
    VString plain;
    {
        VDebug d(&plain);
        d.noquote() << p;
    }
    VCOMPARE(plain.trimmed(), u"$env[\"k\"]"_s);
}

void TestZelDomPath::equalPathsHashEqually_data()
{
    VTest::addColumn<Path>("a");
    VTest::addColumn<Path>("b");

    VTest::newRow("$env/$top") << Path::fromString(u"$env.a"_s) << Path::fromString(u"$top.a"_s);
    VTest::newRow("$universe/$top")
        << Path::fromRoot(PathRoot::Universe) << Path::fromRoot(PathRoot::Top);
    VTest::newRow("$env/$universe") << Path::fromRoot(PathRoot::Env).withIndex(2)
                                    << Path::fromRoot(PathRoot::Universe).withIndex(2);
    VTest::newRow("parsed/built") << Path::fromString(u".a[\"k\"][3]"_s)
                                  << Path::fromField(u"a").withKey(u"k"_s).withIndex(3);
    VTest::newRow("slice/fresh") << Path::fromString(u".x.a.b.y"_s).mid(1, 2)
                                 << Path::fromField(u"a").withField(u"b");
    VTest::newRow("other root") << Path::fromRoot(u"pippo") << Path::fromString(u"$pippo"_s);
    VTest::newRow("long") << longPath(130) << longPath(130);
}

void TestZelDomPath::equalPathsHashEqually()
{
    VFETCH(Path, a);
    VFETCH(Path, b);
    VVERIFY(a == b);
    VCOMPARE(vHash(a), vHash(b));
    VCOMPARE(vHash(a, 42), vHash(b, 42));
}

void TestZelDomPath::hashIgnoresIndexValues()
{
    const Path a = Path::fromField(u"a").withIndex(1);
    const Path b = Path::fromField(u"a").withIndex(2);
    VVERIFY(a != b);
    VCOMPARE(vHash(a), vHash(b));
    // 128 components or more hash by their length alone.
    VCOMPARE(vHash(longPath(128, Field(u"x"))), vHash(longPath(128, Key(u"y"_s))));
    VVERIFY(vHash(longPath(127, Field(u"x"))) != vHash(longPath(127, Key(u"y"_s))));
    VVERIFY(vHash(Path::fromField(u"a")) != vHash(Path::fromField(u"b")));
}

void TestZelDomPath::lengthLimit()
{
    ZelDomTest::DefaultHandlerCapture capture;
    Path full = longPath(Path::maxLength);
    VCOMPARE(full.length(), Path::maxLength);
    VCOMPARE(capture.messages().size(), 0);

    // Every way of growing past the limit is refused with one error and the
    // empty path; the counts never wrap.
    const Path appended = full.withField(u"x");
    VCOMPARE(appended.length(), 0);
    Path inPlace = full;
    const Path viaComponent = inPlace.withComponent(Index(1));
    VCOMPARE(viaComponent.length(), 0);
    VCOMPARE(inPlace, full);
    const Path half = longPath(40000);
    const Path joined = half.withPath(half);
    VCOMPARE(joined.length(), 0);
    const Path slicedAppend = full.dropFront(1).withIndex(1);
    VCOMPARE(slicedAppend.length(), Path::maxLength);

    VCOMPARE(capture.messages().size(), 3);
    for (const ErrorMessage &m : capture.messages()) {
        VCOMPARE(m.level, ErrorLevel::Error);
        VCOMPARE(m.errorGroups, Path::myErrors());
    }
    VCOMPARE(capture.messages().at(0).message,
             u"A path of 65536 components exceeds the limit of 65535 components."_s);
    VCOMPARE(capture.messages().at(2).message,
             u"A path of 80000 components exceeds the limit of 65535 components."_s);

    // The parser refuses such a text too.
    VString text;
    for (int i = 0; i < Path::maxLength + 1; ++i)
        text += VStringView(u".a");
    ZelDomTest::MessageCollector parserMessages;
    VCOMPARE(Path::fromString(text, parserMessages.handler()).length(), 0);
    VCOMPARE(parserMessages.summary(),
             VStringList({u"Error: A path of 65536 components exceeds the limit of 65535 "
                          u"components."_s}));
    text.chop(2);
    VCOMPARE(Path::fromString(text, parserMessages.handler()).length(), Path::maxLength);
}

VTEST_MAIN(TestZelDomPath)
