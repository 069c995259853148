// Mock owners and mock objects over the shared mock owner tree: where the
// owner is reached, the order of its fields, every object by its path,
// copies, and the field names made from map keys.

#include "zeldommocktree.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Returns the names in the order the walk visits them. The callback keeps returning true so that
// the walk runs to its end, and repeated names would stay in the list, so comparing whole lists
// checks order and count at once.
VList<VString> fieldNames(const DomItem &item)
{
    VList<VString> res;
    item.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        res.append(c.name());
        return true;
    });
    return res;
}

} // namespace

// The declarations and the V_SLOT list name the same functions and have to be kept in step when a
// test is added. A function ending in _data supplies the rows for the test whose name it extends.
class TestZelDomMock : public VObject
{
    V_OBJECT(TestZelDomMock, VObject)

private:
    void initTestCase();
    void ownerReached_data();
    void ownerReached();
    void ownerFields();
    void objectsByPath_data();
    void objectsByPath();
    void objectFields();
    void walkStops();
    void objectCopy();
    void ownerCopy();
    void asStringPair_data();
    void asStringPair();
    void fieldNamesOutliveMaps();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(ownerReached_data)
    V_SLOT(ownerReached)
    V_SLOT(ownerFields)
    V_SLOT(objectsByPath_data)
    V_SLOT(objectsByPath)
    V_SLOT(objectFields)
    V_SLOT(walkStops)
    V_SLOT(objectCopy)
    V_SLOT(ownerCopy)
    V_SLOT(asStringPair_data)
    V_SLOT(asStringPair)
    V_SLOT(fieldNamesOutliveMaps)
    V_META_END

    ZelDomTest::MockTree tree;
};

// The tests that use the tree share this one, so a test that altered it would change what the
// others see.
void TestZelDomMock::initTestCase()
{
    tree = ZelDomTest::makeMockTree();
}

// Each number is an index into the items array of ownerReached(), so the rows and that array must
// keep the same order.
void TestZelDomMock::ownerReached_data()
{
    VTest::addColumn<int>("how");
    VTest::newRow("tOwner") << 0;
    VTest::newRow("field of env") << 1;
    VTest::newRow("path from env") << 2;
    VTest::newRow("path from tOwner") << 3;
}

void TestZelDomMock::ownerReached()
{
    VFETCH(int, how);
    // The path starts at $env, so it names the same place whether it is resolved from the
    // environment or from the owner itself.
    const Path p = Path::fromString(u"$env.testOwner"_s);
    // All four items are built for every row and only one is checked. For "path from env" how is
    // 2, which picks tree.env.path(p).
    const DomItem items[] = {tree.tOwner, tree.env.field(u"testOwner"), tree.env.path(p),
                             tree.tOwner.path(p)};
    const DomItem o = items[how];
    VCOMPARE(o.internalKind(), DomType::MockOwner);
    // Comparing addresses shows that the item refers to the tree's own owner and not to an equal
    // copy.
    VVERIFY(o.as<MockOwner>() == tree.mockOwnerPtr.get());
    VCOMPARE(o.owningItemPtr(), std::static_pointer_cast<OwningItem>(tree.mockOwnerPtr));
    // An owner is the starting point of its own inner paths, so its path from the owner is empty,
    // while the canonical path still names the environment field that holds it.
    VCOMPARE(o.pathFromOwner(), Path());
    VCOMPARE(o.canonicalPath().toString(), u"$env.testOwner"_s);
    VCOMPARE(o.topPtr(), std::static_pointer_cast<DomTop>(tree.envPtr));
    VCOMPARE(o.containingObject().internalKind(), DomType::DomEnvironment);
}

void TestZelDomMock::ownerFields()
{
    // Values, objects, maps, multimaps, lists; no "errors".
    VCOMPARE(fieldNames(tree.tOwner),
             VList<VString>({u"val1"_s, u"obj1"_s, u"obj2"_s, u"map"_s, u"mmap"_s, u"list"_s}));
    VCOMPARE(tree.tOwner.field(u"val1").value(), VCborValue(9));
    // A field that is not there gives an item that tests as false.
    VVERIFY(!tree.tOwner.field(u"errors"));
    VCOMPARE(tree.tOwner.field(u"map").internalKind(), DomType::Map);
    VCOMPARE(tree.tOwner.field(u"map").sortedKeys(), VList<VString>({u"a"_s, u"b"_s}));
    VCOMPARE(tree.tOwner.field(u"mmap").internalKind(), DomType::Map);
    // The two objects under key "a" are the ones objectsByPath() reaches as .mmap["a"][0] and
    // .mmap["a"][1].
    VCOMPARE(tree.tOwner.field(u"mmap").key(u"a"_s).indexes(), vint64(2));
    VCOMPARE(tree.tOwner.field(u"list").domKind(), DomKind::List);
    VCOMPARE(tree.tOwner.field(u"list").indexes(), vint64(2));
    // The environment lists its extra owning item before its own fields.
    const VList<VString> envFields = fieldNames(tree.env);
    // The size is checked first because at(1) needs two entries.
    VVERIFY(envFields.size() >= 2);
    VCOMPARE(envFields.at(0), u"testOwner"_s);
    VCOMPARE(envFields.at(1), u"universe"_s);
}

// Only val1 is listed, as objectsByPath() expects val2 to be one more. No two rows share a val1,
// and the owner's own val1 is 9, so a path that led to the wrong object would show up.
void TestZelDomMock::objectsByPath_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<int>("val1");

    VTest::newRow("obj1") << u".obj1"_s << 1;
    VTest::newRow("obj1_2") << u".obj1.obj1_2"_s << 3;
    VTest::newRow("obj2") << u".obj2"_s << 7;
    VTest::newRow("obj2_2") << u".obj2.obj2_2"_s << 5;
    VTest::newRow("map a") << u".map[\"a\"]"_s << 10;
    VTest::newRow("map b") << u".map[\"b\"]"_s << 12;
    VTest::newRow("mmap a 0") << u".mmap[\"a\"][0]"_s << 14;
    VTest::newRow("mmap a 1") << u".mmap[\"a\"][1]"_s << 16;
    VTest::newRow("list 0") << u".list[0]"_s << 18;
    VTest::newRow("list 1") << u".list[1]"_s << 20;
}

void TestZelDomMock::objectsByPath()
{
    VFETCH(VString, path);
    VFETCH(int, val1);
    const Path p = Path::fromString(path);
    const DomItem obj = tree.tOwner.path(p);
    VCOMPARE(obj.internalKind(), DomType::MockObject);
    VCOMPARE(obj.field(u"val1").value(), VCborValue(val1));
    VCOMPARE(obj.field(u"val2").value(), VCborValue(val1 + 1));
    // Each object sits where its own path from the owner says.
    VCOMPARE(obj.pathFromOwner().toString(), path);
    VCOMPARE(obj.owningItemPtr(), std::static_pointer_cast<OwningItem>(tree.mockOwnerPtr));
    VCOMPARE(obj.owner().internalKind(), DomType::MockOwner);
    // The canonical path is the owner's followed by the inner path, for example
    // $env.testOwner.list[1] for the last row.
    VCOMPARE(obj.canonicalPath().toString(), u"$env.testOwner"_s + path);
    // The same object from the top.
    VCOMPARE(tree.env.path(Path::fromString(u"$env.testOwner"_s + path)).id(), obj.id());
}

void TestZelDomMock::objectFields()
{
    const DomItem obj2 = tree.tOwner.field(u"obj2");
    // The region comments first, then the values and the objects.
    VCOMPARE(fieldNames(obj2), VList<VString>({u"comments"_s, u"val1"_s, u"val2"_s, u"obj2_2"_s}));
    VCOMPARE(obj2.field(u"comments").internalKind(), DomType::RegionComments);
    const DomItem obj2_2 = obj2.field(u"obj2_2");
    VCOMPARE(fieldNames(obj2_2), VList<VString>({u"comments"_s, u"val1"_s, u"val2"_s, u"valX"_s}));
    VCOMPARE(obj2_2.field(u"valX").value(), VCborValue(u"pippo"_s));
    // Plain values have a path from the owner too, not just objects.
    VCOMPARE(obj2_2.field(u"val1").pathFromOwner().toString(), u".obj2.obj2_2.val1"_s);
    // obj1_2 lies in obj1, so it must not turn up in an object of the other branch.
    VVERIFY(!obj2_2.field(u"obj1_2"));
}

// A callback that returns false ends the walk, and the walk then returns false itself.
void TestZelDomMock::walkStops()
{
    int seen = 0;
    // The counter goes 1, 2, 3 and the third call returns false because 3 < 3 does not hold. The
    // owner has six fields, so the walk was cut short and did not just run out.
    const bool res = tree.tOwner.iterateDirectSubpaths(
        [&seen](const PathEls::PathComponent &, DomItemMaker) { return ++seen < 3; });
    VVERIFY(!res);
    VCOMPARE(seen, 3);
    seen = 0;
    // Here the first call already returns false, which checks the stop at the very first sub item
    // of an object.
    VVERIFY(!tree.tOwner.field(u"obj1").iterateDirectSubpaths(
        [&seen](const PathEls::PathComponent &, DomItemMaker) { return ++seen < 1; }));
    VCOMPARE(seen, 1);
}

void TestZelDomMock::objectCopy()
{
    const MockObject &obj1 = tree.mockOwnerPtr->objects().value(u"obj1"_s);
    const MockObject c = obj1.copy();
    // A copied object keeps its path from the owner, and so does the object nested in it, so the
    // copy still describes the same place in the tree.
    VCOMPARE(c.pathFromOwner(), obj1.pathFromOwner());
    VCOMPARE(c.values(), obj1.values());
    VCOMPARE(c.objects().keys(), VList<VString>({u"obj1_2"_s}));
    VCOMPARE(c.objects().value(u"obj1_2"_s).values(), obj1.objects().value(u"obj1_2"_s).values());
    VCOMPARE(c.objects().value(u"obj1_2"_s).pathFromOwner().toString(), u".obj1.obj1_2"_s);
}

// A copied owner takes over values and objects but not maps, multimaps and lists, which is why its
// field walk gives three names where the original gives six.
void TestZelDomMock::ownerCopy()
{
    const std::shared_ptr<MockOwner> copy = tree.mockOwnerPtr->makeCopy(tree.tOwner);
    VVERIFY(copy != tree.mockOwnerPtr);
    // The copy remembers the revision it came from and gets a greater one itself, so the two can
    // be told apart and put in order.
    VCOMPARE(copy->derivedFrom(), tree.mockOwnerPtr->revision());
    VVERIFY(copy->revision() > tree.mockOwnerPtr->revision());
    VCOMPARE(copy->topPath(), tree.mockOwnerPtr->topPath());
    VVERIFY(copy->maps().isEmpty());
    VVERIFY(copy->multimaps().isEmpty());
    VVERIFY(copy->lists().isEmpty());

    // This makes an item around the given pointer without cloning the owner, as the
    // owningItemPtr() check below confirms.
    const DomItem copyItem = tree.env.copy(copy);
    VCOMPARE(fieldNames(copyItem), VList<VString>({u"val1"_s, u"obj1"_s, u"obj2"_s}));
    // Objects are new objects with the same content.
    const DomItem obj1_2 = copyItem.path(Path::fromString(u".obj1.obj1_2"_s));
    VCOMPARE(obj1_2.field(u"val1").value(), VCborValue(3));
    VVERIFY(obj1_2.id() != tree.tOwner.path(Path::fromString(u".obj1.obj1_2"_s)).id());
    VCOMPARE(obj1_2.owningItemPtr(), std::static_pointer_cast<OwningItem>(copy));

    // doCopy() returns the base pointer, so it is cast back to MockOwner before an item is made.
    // The item needs no environment to know its kind.
    const std::shared_ptr<OwningItem> viaDoCopy = tree.mockOwnerPtr->doCopy(tree.tOwner);
    VCOMPARE(DomItem().copy(std::static_pointer_cast<MockOwner>(viaDoCopy)).internalKind(),
             DomType::MockOwner);
}

// The name is the last component of the path: a field name, a map key, or an index as decimal
// text, so index 3 becomes "3".
void TestZelDomMock::asStringPair_data()
{
    VTest::addColumn<Path>("path");
    VTest::addColumn<VString>("name");
    VTest::newRow("field") << Path::fromField(u"a").withField(u"obj1") << u"obj1"_s;
    VTest::newRow("key") << Path::fromField(u"map").withKey(u"b") << u"b"_s;
    VTest::newRow("index") << Path::fromField(u"list").withIndex(3) << u"3"_s;
}

void TestZelDomMock::asStringPair()
{
    VFETCH(Path, path);
    VFETCH(VString, name);
    const MockObject o(path, {}, {{u"v"_s, VCborValue(1)}});
    const std::pair<VString, MockObject> p = o.asStringPair();
    VCOMPARE(p.first, name);
    // Taking the name off the path must not shorten the path kept in the object.
    VCOMPARE(p.second.pathFromOwner(), path);
    VCOMPARE(p.second.values(), o.values());
}

void TestZelDomMock::fieldNamesOutliveMaps()
{
    // Field components refer to interned names: they stay valid after the
    // maps whose keys they came from are gone, and equal texts give equal names.
    VList<PathEls::PathComponent> components;
    {
        // The key is put together at run time, so its text does not come from one literal that
        // would outlive the block anyway.
        VString key = u"tempKey"_s;
        key.append(VStringView(u"42"));
        auto owner = std::make_shared<MockOwner>(
            Path(), 0, VMap<VString, MockObject>(),
            VMap<VString, VCborValue>{{key, VCborValue(1)}, {u"other"_s, VCborValue(2)}});
        DomItem().copy(owner).iterateDirectSubpaths(
            [&components](const PathEls::PathComponent &c, DomItemMaker) {
                components.append(c);
                return true;
            });
        // The object is not in the owner's maps. It is a local whose address is handed to copy(),
        // so it has to live until the walk is over.
        const MockObject obj(Path(), {}, {{key, VCborValue(3)}});
        DomItem().copy(owner).copy(&obj).iterateDirectSubpaths(
            [&components](const PathEls::PathComponent &c, DomItemMaker) {
                components.append(c);
                return true;
            });
    }
    // The object's walk starts with its "comments" field.
    VCOMPARE(components.size(), vsizetype(4));
    // The map is sorted by key, so "other" comes before "tempKey42" although it was listed second.
    VCOMPARE(components.at(0).name(), u"other"_s);
    VCOMPARE(components.at(1).name(), u"tempKey42"_s);
    VCOMPARE(components.at(2).name(), u"comments"_s);
    VCOMPARE(components.at(3).name(), u"tempKey42"_s);
    // The two components were made from maps of different owners of the key, yet compare equal
    // because the text is equal.
    VVERIFY(components.at(1) == components.at(3));
}

VTEST_MAIN(TestZelDomMock)
