#pragma once

// The mock owner tree shared by the DOM's unit tests: a universe named
// "dummyUniverse", a single-threaded environment over it, and a fixed tree of
// mock objects registered in the environment as "testOwner" ("$env.testOwner").
//
// Every object holds "val1" (unique in the tree, so it names the object) and
// "val2" = val1 + 1:
//
//   values   val1 = 9
//   objects  obj1 (1)  { obj1_2 (3) }
//            obj2 (7)  { obj2_2 (5, valX "pippo") }
//   maps     map  { a: (10), b: (12) }
//   multimaps mmap { a: [(14), (16)] }       (given in this order)
//   lists    list [ (18), (20) ]

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vstring.h"

#include <initializer_list>
#include <memory>

namespace ZelDomTest {

struct MockTree
{
    std::shared_ptr<VZelJS::Dom::DomUniverse> universePtr;
    std::shared_ptr<VZelJS::Dom::DomEnvironment> envPtr;
    VZelJS::Dom::DomItem env;
    std::shared_ptr<VZelJS::Dom::MockOwner> mockOwnerPtr;
    VZelJS::Dom::DomItem tOwner;
};

// A mock object at `path` with "val1" = val1, "val2" = val1 + 1, and the
// given nested objects (stored under their own names).
inline VZelJS::Dom::MockObject
mockTreeObject(const VZelJS::Dom::Path &path, int val1,
               std::initializer_list<VZelJS::Dom::MockObject> objects = {},
               const VMap<VString, VCborValue> &extraValues = VMap<VString, VCborValue>())
{
    VMap<VString, VZelJS::Dom::MockObject> objs;
    for (const VZelJS::Dom::MockObject &o : objects)
        objs.insert(o.asStringPair().first, o);
    VMap<VString, VCborValue> values = extraValues;
    values.insert(VString(u"val1"), VCborValue(val1));
    values.insert(VString(u"val2"), VCborValue(val1 + 1));
    return VZelJS::Dom::MockObject(path, objs, values);
}

inline MockTree makeMockTree()
{
    using namespace VZelJS::Dom;
    MockTree t;
    t.universePtr = std::make_shared<DomUniverse>(VString(u"dummyUniverse"));
    t.envPtr =
        std::make_shared<DomEnvironment>(VList<VString>(), DomEnvironment::Option::SingleThreaded,
                                         DomCreationOption::Plain, t.universePtr);
    t.env = DomItem(t.envPtr);

    const Path obj1 = Path::fromField(u"obj1");
    const Path obj2 = Path::fromField(u"obj2");
    const Path map = Path::fromField(u"map");
    const Path mmapA = Path::fromField(u"mmap").withKey(u"a");
    const Path list = Path::fromField(u"list");

    VMap<VString, MockObject> objects;
    for (const MockObject &o :
         {mockTreeObject(obj1, 1, {mockTreeObject(obj1.withField(u"obj1_2"), 3)}),
          mockTreeObject(obj2, 7,
                         {mockTreeObject(obj2.withField(u"obj2_2"), 5, {},
                                         {{VString(u"valX"), VCborValue(VString(u"pippo"))}})})})
        objects.insert(o.asStringPair().first, o);

    VMap<VString, MockObject> mapAB;
    mapAB.insert(VString(u"a"), mockTreeObject(map.withKey(u"a"), 10));
    mapAB.insert(VString(u"b"), mockTreeObject(map.withKey(u"b"), 12));
    VMultiMap<VString, MockObject> mmap;
    mmap.insert(VString(u"a"), mockTreeObject(mmapA.withIndex(0), 14));
    mmap.insert(VString(u"a"), mockTreeObject(mmapA.withIndex(1), 16));
    const VList<MockObject> listObjects{mockTreeObject(list.withIndex(0), 18),
                                        mockTreeObject(list.withIndex(1), 20)};

    t.mockOwnerPtr = std::make_shared<MockOwner>(
        Path::fromRoot(PathRoot::Env).withField(u"testOwner"), 0, objects,
        VMap<VString, VCborValue>{{VString(u"val1"), VCborValue(9)}},
        VMap<VString, VMap<VString, MockObject>>{{VString(u"map"), mapAB}},
        VMap<VString, VMultiMap<VString, MockObject>>{{VString(u"mmap"), mmap}},
        VMap<VString, VList<MockObject>>{{VString(u"list"), listObjects}});
    t.envPtr->setExtraOwningItem(VString(u"testOwner"), t.mockOwnerPtr);
    t.tOwner = t.env.field(u"testOwner");
    return t;
}

} // namespace ZelDomTest
