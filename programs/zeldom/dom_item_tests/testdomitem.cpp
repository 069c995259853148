// The fixture, the generic containers, references, the reference cache, the
// mock owner tree and tree visits with a field filter.

#include "testdomitem.h"

#include "zeldommocktree.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomvalueelements.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmultimap.h"
#include "vyr/test/vtest.h"

#include <initializer_list>

namespace VZelJS {
namespace Dom {

// A value whose copies share one integer, so use_count() counts the copies.
struct DomTestClass
{
    std::shared_ptr<int> i;
};

namespace {

ErrorGroups myErrors()
{
    // Used by testTOwner to report a visited item whose path differs from the expected one.
    static const ErrorGroups groups{ErrorGroup("tests"), ErrorGroup("domitem")};
    return groups;
}

// An integer read from a value: integers unchanged, doubles truncated,
// anything else 0.
vint64 integerOf(const VCborValue &v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble())
        return vint64(v.toDouble());
    return 0;
}

} // namespace

void TestDomItem::initTestCase()
{
    // The environment keys its records by canonical path: a canonical base
    // folder makes the paths the slots build agree with those keys. A missing
    // folder stays relative, and only the slots that load documents fail.
    baseDir = VDir::cleanPath(VString(u"../domdata") + VString(u"/domitem"));
    const VString canonicalBaseDir = VFileInfo(baseDir).canonicalFilePath();
    if (!canonicalBaseDir.isEmpty())
        baseDir = canonicalBaseDir;
    importDirs = VStringList{baseDir, VLibraryInfo::path(VLibraryInfo::LibraryPath(7))};
    // The mock owner tree the DOM's unit tests share.
    ZelDomTest::MockTree tree = ZelDomTest::makeMockTree();
    // The tree is local, so its parts are moved into the members that later slots share. The
    // universe and environment pointers are kept beside the items so that testEnvUniverse can
    // check identity and not just kind.
    universePtr = std::move(tree.universePtr);
    envPtr = std::move(tree.envPtr);
    env = std::move(tree.env);
    mockOwnerPtr = std::move(tree.mockOwnerPtr);
    tOwner = std::move(tree.tOwner);
}

void TestDomItem::testList()
{
    VList<int> l{1, 2, 3, 4};
    // The copies are taken before any non-const access to the originals. They are compared
    // afterwards to show that unsharing l and l3 left the copies' contents as they were.
    const VList<int> lCopy = l;
    VList<int> l3{1};
    const VList<int> l3Copy = l3;
    // The first non-const access unshares; the element then stays put.
    int *first = &l[1];
    VCOMPARE(first, &l[1]);
    int *first3 = &l3[0];
    VCOMPARE(first3, &l3[0]);
    VCOMPARE(lCopy, (VList<int>{1, 2, 3, 4}));
    VCOMPARE(l3Copy, VList<int>{1});

    const DomItem list1 = env.subListItem(
        List::fromVListRef<int>(Path::fromField(u"list"), l, wrapInt, ListOptions::Normal));
    // Both items are built over the same four elements. In the reversed one index i stands for
    // element 3 - i, so list2[3] is the 1 that list1[0] gives, and list2[0] is the 4 of list1[3].
    const DomItem list2 = env.subListItem(
        List::fromVListRef<int>(Path::fromField(u"reverseList"), l, wrapInt, ListOptions::Reverse));
    VCOMPARE(list1.domKind(), DomKind::List);
    VCOMPARE(list1.indexes(), 4);
    VCOMPARE(list1[0].value().toInteger(), 1);
    VCOMPARE(list1[3].value().toInteger(), 4);
    // Four elements end at index 3. One past the end gives an empty item instead of failing, and
    // its value falls back to the default passed to toInteger, here -1.
    VCOMPARE(list1[4].internalKind(), DomType::Empty);
    VCOMPARE(list1[4].value().toInteger(-1), -1);
    VVERIFY(list1[0].value() != list2[0].value());
    VCOMPARE(list1[0].value(), list2[3].value());
    VCOMPARE(list1[3].value(), list2[0].value());
}

void TestDomItem::testMap()
{
    VMap<VString, int> map;
    map.insert(VString(u"a"), 1);
    map.insert(VString(u"b"), 2);
    VMap<VString, int> map2;
    map2.insert(VString(u"a"), 1);

    auto it = map.find(VString(u"a"));
    auto it2 = map.find(VString(u"a"));
    auto it3 = map2.find(VString(u"a"));
    auto it4 = map2.find(VString(u"a"));
    VVERIFY(it != map.end());
    VVERIFY(it2 != map.end());
    // Equal addresses show that repeated lookups reach one stored element and that a non-const
    // access between them does not move it.
    VCOMPARE(&(*it), &(*it2));
    // The key is present, so operator[] returns the stored element and inserts nothing.
    VCOMPARE(&(*it), &(map[VString(u"a")]));
    VCOMPARE(&(it.value()), &(it2.value()));
    VCOMPARE(&(*it3), &(*it4));

    const DomItem map1 =
        env.subMapItem(Map::fromMapRef<int>(Path::fromField(u"map"), map, wrapInt));
    VCOMPARE(map1.domKind(), DomKind::Map);
    VCOMPARE(map1[u"a"].value().toInteger(), 1);
    VCOMPARE(map1.key(VString(u"a")).value().toInteger(), 1);
    VCOMPARE(map1[u"b"].value().toInteger(), 2);
    // An unknown key gives an empty item; reading through the DOM does not add the key.
    VCOMPARE(map1[u"c"].internalKind(), DomType::Empty);
}

void TestDomItem::testMultiMap()
{
    VMultiMap<VString, int> mmap;
    mmap.insert(VString(u"a"), 1);
    mmap.insert(VString(u"b"), 2);
    mmap.insert(VString(u"a"), 3);
    VMultiMap<VString, int> mmap2;
    mmap2.insert(VString(u"a"), 1);

    auto it = mmap.find(VString(u"a"));
    auto it2 = mmap.find(VString(u"a"));
    auto it4 = mmap2.find(VString(u"a"));
    auto it5 = mmap2.find(VString(u"a"));
    VVERIFY(it != mmap.end());
    VVERIFY(it2 != mmap.end());
    VCOMPARE(&(it.value()), &(it2.value()));
    VCOMPARE(&(*it), &(it2.value()));
    VCOMPARE(&(*it4), &(*it5));

    const DomItem map1 = env.subMapItem(Map::fromMultiMapRef<int>(Path::fromField(u"mmap"), mmap));
    // Each key of a multimap leads to a list of its values, so one more index is needed than for a
    // map. "b" holds one value, which makes index 2 out of range and therefore empty.
    VCOMPARE(map1[u"b"].index(0).value().toInteger(), 2);
    VCOMPARE(map1[u"b"].index(2).internalKind(), DomType::Empty);
    VCOMPARE(map1[u"c"].internalKind(), DomType::Empty);
    // A key's values are indexed in the order of insertion: "a" received 1 and later 3, so index 0
    // is 1 and index 1 is 3.
    VCOMPARE(map1[u"a"][0].value().toInteger(), 1);
    VCOMPARE(map1.key(VString(u"a")).index(0).value().toInteger(), 1);
    VCOMPARE(map1.key(VString(u"a")).index(1).value().toInteger(), 3);

    // Copies of a multimap share their values until one side changes.
    VMultiMap<VString, DomTestClass> m1;
    m1.insert(VString(u"xx"), DomTestClass{std::make_shared<int>(4)});
    // The temporary that was inserted is gone by now, leaving the map's own copy as the one owner.
    VCOMPARE(m1.begin().value().i.use_count(), 1);
    VMultiMap<VString, DomTestClass> m2;
    for (auto i = m1.begin(); i != m1.end(); ++i) {
        VCOMPARE(i.value().i.use_count(), 1);
        // Inserting copies the value but not the integer, so m1 and m2 now hold one owner each and
        // the count goes from 1 to 2.
        m2.insert(i.key(), i.value());
        VCOMPARE(i.value().i.use_count(), 2);
    }
    m2.insert(VString(u"xy"), DomTestClass{std::make_shared<int>(8)});
    VMultiMap<VString, DomTestClass> m3 = m2;
    // The non-const begin() makes m3 unshare from m2, which copies both entries. Only then is m3's
    // first integer replaced, so m2 must still read 4.
    m3.begin().value().i = std::make_shared<int>(2);

    auto i2 = m2.begin();
    auto i3 = m3.begin();
    VCOMPARE(*i2.value().i, 4);
    VCOMPARE(*i3.value().i, 2);
    // The owners of the 4 are m1 and m2, since m3 gave up its copy when it was assigned the new
    // integer. That new integer, 2, belongs to m3 alone.
    VCOMPARE(i2.value().i.use_count(), 2);
    VCOMPARE(i3.value().i.use_count(), 1);

    // m3 is already separate from m2, so a third entry there must change neither m2's contents nor
    // the counts checked above.
    m3.insert(VString(u"xz"), DomTestClass{std::make_shared<int>(16)});
    i2 = m2.begin();
    i3 = m3.begin();
    VCOMPARE(*i2.value().i, 4);
    VCOMPARE(*i3.value().i, 2);
    VCOMPARE(i2.value().i.use_count(), 2);
    VCOMPARE(i3.value().i.use_count(), 1);

    ++i2;
    ++i3;
    VCOMPARE(*i2.value().i, 8);
    VCOMPARE(*i3.value().i, 8);
    // The 8 was never replaced: m2 holds one owner and the entry copied when m3 unshared holds the
    // other.
    VCOMPARE(i2.value().i.use_count(), 2);
    VCOMPARE(i3.value().i.use_count(), 2);

    ++i2;
    ++i3;
    // m2 ends after its two entries, while m3 goes on to "xz", whose integer no other map shares.
    VVERIFY(i2 == m2.end());
    VVERIFY(i3 != m3.end());
    VCOMPARE(*i3.value().i, 16);
    VCOMPARE(i3.value().i.use_count(), 1);
    ++i3;
    VVERIFY(i3 == m3.end());
}

void TestDomItem::testReference()
{
    const Path p = Path::fromRoot(u"env");
    const DomItem ref = env.subReferenceItem(PathEls::Field(u"ref"), p);
    VCOMPARE(ref.field(u"referredObjectPath").value().toString(), p.toString());
    VCOMPARE(ref.fields(), (VList<VString>{VString(u"referredObjectPath"), VString(u"get")}));
    // "get" follows the stored path "$env" and yields the environment itself, not another
    // reference item.
    VCOMPARE(ref.field(u"get").internalKind(), DomType::DomEnvironment);
    // Read again (a second resolution, through the reference cache).
    VCOMPARE(ref.field(u"get").internalKind(), DomType::DomEnvironment);
}

void TestDomItem::testRefCache()
{
    // Entries are written to the cache by hand under this path, so no reference is resolved here.
    // The steps build on each other: the first lookup must precede any add, KeepExisting is enough
    // while nothing is stored, and the later adds need Overwrite to replace the entry before them.
    const Path refPath = env.canonicalPath().withField(u"dummyRef");
    const RefCacheEntry e0 = RefCacheEntry::forPath(env, refPath);
    VCOMPARE(e0.cached, RefCacheEntry::Cached::None);

    // A first-only entry without paths counts as complete.
    const bool didAdd1 = RefCacheEntry::addForPath(
        env, refPath, RefCacheEntry{RefCacheEntry::Cached::First, {}}, AddOption::KeepExisting);
    VVERIFY(didAdd1);
    const RefCacheEntry e1 = RefCacheEntry::forPath(env, refPath);
    VCOMPARE(e1.cached, RefCacheEntry::Cached::All);
    VVERIFY(e1.canonicalPaths.isEmpty());

    const bool didAdd2 = RefCacheEntry::addForPath(
        env, refPath, RefCacheEntry{RefCacheEntry::Cached::First, {env.canonicalPath()}},
        AddOption::Overwrite);
    VVERIFY(didAdd2);
    const RefCacheEntry e2 = RefCacheEntry::forPath(env, refPath);
    // With a path present the entry stays first-only, unlike the one without paths above, which
    // was read back as complete.
    VCOMPARE(e2.cached, RefCacheEntry::Cached::First);
    VCOMPARE(e2.canonicalPaths.size(), 1);
    VCOMPARE(e2.canonicalPaths.first().toString(), env.canonicalPath().toString());

    const bool didAdd3 = RefCacheEntry::addForPath(
        env, refPath,
        RefCacheEntry{RefCacheEntry::Cached::All, {env.canonicalPath(), tOwner.canonicalPath()}},
        AddOption::Overwrite);
    VVERIFY(didAdd3);
    const RefCacheEntry e3 = RefCacheEntry::forPath(env, refPath);
    VCOMPARE(e3.cached, RefCacheEntry::Cached::All);
    VCOMPARE(e3.canonicalPaths.size(), 2);
    // The order of the paths is kept: the environment was given first and the mock owner second.
    VCOMPARE(e3.canonicalPaths.first().toString(), env.canonicalPath().toString());
    VCOMPARE(e3.canonicalPaths.last().toString(), tOwner.canonicalPath().toString());
}

void TestDomItem::testEnvUniverse()
{
    VCOMPARE(env.internalKind(), DomType::DomEnvironment);
    // The environment owns itself, so its path from the owner is empty, and nothing lies above it,
    // so both kinds of parent are empty items.
    VCOMPARE(env.pathFromOwner(), Path());
    VCOMPARE(env.containingObject().internalKind(), DomType::Empty);
    VCOMPARE(env.container().internalKind(), DomType::Empty);
    VCOMPARE(env.canonicalPath(), Path::fromRoot(u"env"));
    VCOMPARE(env.path(u"$env").internalKind(), DomType::DomEnvironment);
    VCOMPARE(env.top().internalKind(), DomType::DomEnvironment);
    VCOMPARE(env.environment().internalKind(), DomType::DomEnvironment);
    // Pointer comparison: the item has to refer to the fixture's environment itself, not to an
    // equal one.
    VVERIFY(env.owningItemPtr() == envPtr);
    VVERIFY(env.topPtr() == envPtr);

    const DomItem univ = env.universe();
    VCOMPARE(univ.internalKind(), DomType::DomUniverse);
    VVERIFY(univ.owningItemPtr() == universePtr);
    // The universe is reached by a path relative to the environment, and must be the same object
    // that universe() gave.
    const DomItem univ2 = env.path(u".universe");
    VCOMPARE(univ2.internalKind(), DomType::DomUniverse);
    VVERIFY(univ2.owningItemPtr() == universePtr);
    // The universe item is its own top.
    VVERIFY(univ2.topPtr() == universePtr);
    VCOMPARE(env.field(u"universe").internalKind(), DomType::DomUniverse);
}

void TestDomItem::testTOwner()
{
    VVERIFY(env.fields().contains(VString(u"testOwner")));
    VCOMPARE(tOwner.internalKind(), DomType::MockOwner);
    VCOMPARE(tOwner.pathFromOwner(), Path());

    const DomItem map = tOwner.field(u"map");
    VCOMPARE(map[u"b"].field(u"val1").value().toInteger(), 12);
    // container() goes up one step, to the map, while containingObject() skips maps and lists and
    // stops at the nearest object, here the owner.
    VCOMPARE(map[u"b"].container(), map);
    VCOMPARE(map[u"b"].container()[u"b"].field(u"val1").value().toInteger(), 12);
    VCOMPARE(map[u"b"].containingObject(), tOwner);

    const DomItem mmap = tOwner.field(u"mmap");
    VCOMPARE(mmap[u"a"].index(0).field(u"val1").value().toInteger(), 14);
    VCOMPARE(mmap[u"a"].container(), mmap);
    VCOMPARE(mmap[u"a"].container()[u"a"].index(0).field(u"val1").value().toInteger(), 14);
    VCOMPARE(mmap[u"a"].containingObject(), tOwner);
    // A multimap value lies two containers deep: its container is the list for key "a", whose own
    // container is the multimap. containingObject() skips both.
    VCOMPARE(mmap[u"a"].index(0).container(), mmap[u"a"]);
    VCOMPARE(mmap[u"a"].index(0).containingObject(), tOwner);

    const DomItem list = tOwner.field(u"list");
    VCOMPARE(list[0].field(u"val1").value().toInteger(), 18);
    // The list is a field of the owner, so its container is already an object.
    VCOMPARE(list.container(), tOwner);
    VCOMPARE(list[0].container(), list);
    VCOMPARE(list[0].containingObject(), tOwner);
    VCOMPARE(list[0].container()[0].field(u"val1").value().toInteger(), 18);

    // Going up from an owner leaves its own tree and arrives at the environment it is registered
    // in.
    VCOMPARE(tOwner.containingObject().internalKind(), DomType::DomEnvironment);
    VCOMPARE(tOwner.container().internalKind(), DomType::DomEnvironment);
    VCOMPARE(tOwner.fields(),
             (VList<VString>{VString(u"val1"), VString(u"obj1"), VString(u"obj2"), VString(u"map"),
                             VString(u"mmap"), VString(u"list")}));

    const DomItem tOwner2 = env.path(u"$env.testOwner", defaultErrorHandler);
    VCOMPARE(tOwner2.internalKind(), DomType::MockOwner);
    // A path starting with "$env" is resolved from the top, so starting at the owner gives the
    // same result as starting at the environment.
    const DomItem tOwner3 = tOwner.path(u"$env.testOwner", defaultErrorHandler);
    VCOMPARE(tOwner3.internalKind(), DomType::MockOwner);

    // Depth first, in field order: each object's own "val1" before those of
    // the objects nested in it.
    VList<vint64> values;
    VStringList unexpectedPaths;
    tOwner.visitTree(
        Path(),
        [&values, &unexpectedPaths](const Path &p, const DomItem &item, bool) {
            // The walk starts at the owner with an empty path, so the path handed to the visitor
            // must equal the item's path from its owner.
            if (item.pathFromOwner() != p) {
                const VString text = VString(u"unexpected path %1 %2")
                                         .arg(item.pathFromOwner().toString(), p.toString());
                // Collected and compared after the walk, so that one mismatch does not hide later
                // ones.
                unexpectedPaths.append(text);
                myErrors().error(text).handle(defaultErrorHandler);
            }
            const DomItem v = item.path(u".val1", defaultErrorHandler);
            // Items without a "val1" field, such as the map and the lists, give an empty item here
            // and add nothing.
            if (v)
                values.append(integerOf(v.value()));
            return true;
        },
        VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor, FieldFilter::noFilter());
    // Other checks fix some of the positions: 3 belongs to obj1.obj1_2, 12 to map["b"], 14 to the
    // first value of mmap["a"] and 18 to list[0]. A change to the mock tree's numbers or field
    // order has to be carried over here.
    VCOMPARE(values, (VList<vint64>{9, 1, 3, 7, 5, 10, 12, 14, 16, 18, 20}));
    // Every visited item is reported at its own path from the owner.
    VCOMPARE(unexpectedPaths, VStringList());
}

void TestDomItem::testSubObj()
{
    const DomItem obj1 = tOwner.field(u"obj1");
    VCOMPARE(obj1.internalKind(), DomType::MockObject);
    // One path from the environment crosses into the owner and two objects down, where the line
    // above goes by field.
    const DomItem obj1_1 = env.path(u".testOwner.obj1.obj1_2");
    VCOMPARE(obj1_1.internalKind(), DomType::MockObject);
    VCOMPARE(obj1_1.field(u"val1").value().toInteger(), 3);
}

void TestDomItem::testEquality()
{
    const DomItem obj1 = tOwner.field(u"obj1");
    const DomItem obj1_1 = env.path(u".testOwner.obj1.obj1_2");
    // Checked first, so that the comparisons below are made on an item that was really found.
    VVERIFY(obj1_1);
    // Items reached by different routes, by path here and by field above, must compare equal when
    // they denote the same element.
    VCOMPARE(obj1_1.container(), obj1);
    VCOMPARE(obj1_1.environment(), env);
    VCOMPARE(obj1_1.owner(), tOwner);
}

void TestDomItem::visitTreeFilter()
{
    const std::shared_ptr<DomEnvironment> envPtrLocal = DomEnvironment::create(
        importDirs, DomEnvironment::Option::Default, DomCreationOption::WithSemantics);
    DomItem root;
    envPtrLocal->loadFile(
        FileToLoad::fromFileSystem(envPtrLocal, baseDir + u"/visitTreeFilter.zel"),
        [&root](const Path &, const DomItem &, const DomItem &newIt) {
            root = newIt.rootZelObject(GoTo::MostLikely);
        });
    // root is filled in by the load callback, so it is read only after the pending work has been
    // done.
    envPtrLocal->loadPendingDependencies();

    // Leaves out the field propertyDefs. Both walks below use the same options, so the filter is
    // their one difference.
    FieldFilter filter({}, VMultiMap<VString, VString>{{VString(), VString(u"propertyDefs")}});
    const VisitOptions options = VisitOptions(5);

    bool success = false;
    // The unfiltered walk has to meet propertyDefs at least once. Without that, the filtered walk
    // could pass simply because the document has no such field.
    root.visitTree(
        Path(), emptyChildrenVisitor, options,
        [&success](const Path &p, const DomItem &, bool) {
            // The walk starts with an empty path, which has no head to compare, so emptiness is
            // tested first.
            if (p && p.checkHeadName(u"propertyDefs"))
                success = true;
            return true;
        },
        emptyChildrenVisitor, FieldFilter::noFilter());
    VVERIFY(success);

    // success is still true from the first walk and can only be cleared here, so a single
    // propertyDefs that gets past the filter fails the slot.
    root.visitTree(
        Path(), emptyChildrenVisitor, options,
        [&success](const Path &p, const DomItem &, bool) {
            if (p && p.checkHeadName(u"propertyDefs")) {
                vWarning() << "Filter did not filter propertyDefs at path" << p.toString();
                success = false;
            }
            return true;
        },
        emptyChildrenVisitor, filter);
    VVERIFY(success);
}

DomItem methodBodyStatements(const DomItem &zelObject, VStringView method)
{
    // Methods are stored by name with a list per name, hence index 0 after the key. The body's
    // statements sit below its scriptElement field.
    return zelObject.field(u"methods")
        .key(method)
        .index(0)
        .field(u"body")
        .field(u"scriptElement")
        .field(u"statements");
}

DomItem rootObjectOfFile(const DomItem &fileObject)
{
    // Follows a fixed path, with no search for the most likely object as in visitTreeFilter.
    return fileObject.field(u"components").key(VString()).index(0).field(u"objects").index(0);
}

DomItem statementsOfF(const DomItem &fileObject)
{
    // For a file this reads methods, "f", 0, body, scriptElement, statements, starting from the
    // first object of its main component.
    return methodBodyStatements(rootObjectOfFile(fileObject), u"f");
}

} // namespace Dom
} // namespace VZelJS
