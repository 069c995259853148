// Name lookup, path resolution and property information over documents
// built from source text.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomitemlabels.h"
#include "zeldomtesthelpers.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using ZelDomTest::itemLabel;
using ZelDomTest::itemLabels;

namespace {

// Tests address this text by position, so its nesting matters: Rectangle is the root's children[0]
// and the Base instance is Rectangle's children[0], while the component declaration takes no place
// among the children. Adding an object before either one shifts the paths, and changing a name or
// id breaks the expected labels.
const char16_t *const document = u"Item {\n"
                                 u"    id: root\n"
                                 u"    property int count: 1\n"
                                 u"    width: 10\n"
                                 u"    enum Mode { Fast, Slow }\n"
                                 u"    function f(a, b) { return a }\n"
                                 u"    component Base: Rectangle {\n"
                                 u"        property string label\n"
                                 u"    }\n"
                                 u"    Rectangle {\n"
                                 u"        id: inner\n"
                                 u"        height: count\n"
                                 u"        Base { id: based; label: \"x\" }\n"
                                 u"    }\n"
                                 u"}\n";

} // namespace

// All tests share one environment and one file item, both set up in initTestCase. The lookups and
// paths tests each read one row at a time from the table that their _data slot fills, and the
// column names there must match the VFETCH names.
class TestZelDomLookupDocs : public VObject
{
    V_OBJECT(TestZelDomLookupDocs, VObject)

private:
    void initTestCase();
    void lookups_data();
    void lookups();
    void paths_data();
    void paths();
    void prototypeOfInlineComponentUse();
    void propertyInfos();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(lookups_data)
    V_SLOT(lookups)
    V_SLOT(paths_data)
    V_SLOT(paths)
    V_SLOT(prototypeOfInlineComponentUse)
    V_SLOT(propertyInfos)
    V_META_END

    // The item at a path given from the document's file item.
    V_TEST_HELPER DomItem at(const VString &path) const;

    std::shared_ptr<DomEnvironment> envPtr;
    DomItem fileItem;
};

void TestZelDomLookupDocs::initTestCase()
{
    // With NoDependencies, the types Item and Rectangle stay unloaded, so the expected results
    // contain only what the document itself declares.
    envPtr = std::make_shared<DomEnvironment>(VList<VString>(),
                                              DomEnvironment::Option::SingleThreaded |
                                                  DomEnvironment::Option::NoDependencies,
                                              DomCreationOption::PlainNoComments);
    auto file = std::make_shared<ZelFile>(u"/work/doc/Main.zel"_s, VString(document));
    envPtr->addZelFile(file, AddOption::Overwrite);
    // This first item wraps the file object directly and serves to populate the environment. It is
    // then replaced by the item the environment returns for the path, which must be spelled as in
    // the ZelFile constructor call.
    fileItem = DomItem(envPtr).copy(file);
    envPtr->populateFromZelFile(MutableDomItem(fileItem));
    fileItem = DomItem(envPtr).goToFile(u"/work/doc/Main.zel"_s);
    // Checks the root path once up front, since the other paths used by the tests extend it.
    VCOMPARE(itemLabel(at(u".components[\"\"][0].objects[0]"_s)), u"ZelObject:Item"_s);
}

// Resolves anew on each call, starting at fileItem, so initTestCase must have run. Keeping places
// as strings lets the data tables store them before any item is needed.
DomItem TestZelDomLookupDocs::at(const VString &path) const
{
    return fileItem.path(path);
}

// These three constants build on one another, so their order in the file matters: within one
// source file, globals are initialised from top to bottom. basedObj ends up as rootObj followed by
// .children[0].children[0].
const VString rootObj = u".components[\"\"][0].objects[0]"_s;
const VString innerObj = rootObj + u".children[0]"_s;
const VString basedObj = innerObj + u".children[0]"_s;

void TestZelDomLookupDocs::lookups_data()
{
    VTest::addColumn<VString>("from");
    VTest::addColumn<VString>("target");
    VTest::addColumn<LookupType>("type");
    VTest::addColumn<VStringList>("found");

    VTest::newRow("id") << innerObj << u"root"_s << LookupType::Symbol << VStringList{u"Id:root"_s};
    // The single line "property int count: 1" yields two results, the definition and the binding
    // for its initial value. The lists are compared in order, so the definition has to come first.
    VTest::newRow("property of an outer object")
        << innerObj << u"count"_s << LookupType::Property
        << VStringList{u"PropertyDefinition:count"_s, u"Binding:count"_s};
    // The search starts two levels below the root object, and width is bound only there, so the
    // result has to come through the id.
    VTest::newRow("binding through an id")
        << basedObj << u"root.width"_s << LookupType::Binding << VStringList{u"Binding:width"_s};
    VTest::newRow("method through an id")
        << basedObj << u"root.f"_s << LookupType::Method << VStringList{u"MethodInfo:f"_s};
    // The name root.width does exist, as the previous binding row shows, but only as a binding.
    // Asking for a method therefore gives an empty list.
    VTest::newRow("method, other kind")
        << basedObj << u"root.width"_s << LookupType::Method << VStringList();
    VTest::newRow("parameter of a method")
        << innerObj << u"f.a"_s << LookupType::Symbol << VStringList{u"MethodParameter:a"_s};
    VTest::newRow("enumeration of the component")
        << innerObj << u"Mode"_s << LookupType::Symbol << VStringList{u"EnumDecl:Mode"_s};
    VTest::newRow("past an enumeration")
        << innerObj << u"Mode.Fast"_s << LookupType::Symbol << VStringList();
    // The label carries the file's component name as a prefix: Base declared in Main.zel is
    // reported as Main.Base.
    VTest::newRow("inline component")
        << innerObj << u"Base"_s << LookupType::Type << VStringList{u"ZelComponent:Main.Base"_s};
    // Here the id leads downwards, from the outer object to its child. A Property lookup also
    // accepts a plain binding: height has no definition in the document.
    VTest::newRow("other id, its binding")
        << rootObj << u"inner.height"_s << LookupType::Property << VStringList{u"Binding:height"_s};
    VTest::newRow("unknown") << rootObj << u"nothing.at.all"_s << LookupType::Symbol
                             << VStringList();
}

void TestZelDomLookupDocs::lookups()
{
    VFETCH(VString, from);
    VFETCH(VString, target);
    VFETCH(LookupType, type);
    VFETCH(VStringList, found);
    ZelDomTest::MessageCollector collector;
    const DomItem start = at(from);
    // Without this check, a mistyped start path could pass unnoticed in the rows that expect an
    // empty list.
    VVERIFY(start);
    VCOMPARE(itemLabels(start.lookup(target, type, LookupOption::Normal, collector.handler())),
             found);
    // Holds for the failing lookups too: a name that is not found gives an empty result and no
    // message.
    VCOMPARE(collector.summary(), VStringList());
}

void TestZelDomLookupDocs::paths_data()
{
    VTest::addColumn<VString>("from");
    VTest::addColumn<VString>("path");
    VTest::addColumn<VStringList>("visits");
    VTest::addColumn<VStringList>("messages");

    VTest::newRow("prototype text") << rootObj << u".prototypes[0].referredObjectPath"_s
                                    << VStringList{u"ConstantData"_s} << VStringList();
    VTest::newRow("lookup from the inline component's use")
        << basedObj << u"@lookup.type[\"Base\"]"_s << VStringList{u"ZelComponent:Main.Base"_s}
        << VStringList();
    VTest::newRow("id through ids") << basedObj << u"@ids[\"inner\"][0].referredObject.get"_s
                                    << VStringList{u"ZelObject:Rectangle"_s} << VStringList();
    // The start is the value of the height binding, that is, the script expression "count". From
    // there the lookup visits nothing and reports one error, which this row pins down.
    VTest::newRow("javascript lookup")
        << innerObj + u".bindings[\"height\"][0].value"_s << u"@lookup.type[\"count\"]"_s
        << VStringList() << VStringList{u"Error: Javascript lookups not yet implemented"_s};
    // The path stops at the key without an index, so the visited items are lists, not the Binding
    // items inside them. Two visits are expected although the source binds width once.
    VTest::newRow("every width") << VString() << u"..bindings[\"width\"]"_s
                                 << VStringList{u"ListP"_s, u"ListP"_s} << VStringList();
}

void TestZelDomLookupDocs::paths()
{
    VFETCH(VString, from);
    VFETCH(VString, path);
    VFETCH(VStringList, visits);
    VFETCH(VStringList, messages);
    ZelDomTest::MessageCollector collector;
    VStringList seen;
    at(from).resolve(
        Path::fromString(path),
        [&seen](const Path &, const DomItem &item) {
            // Items without the last step end in the empty item.
            if (item)
                seen.append(itemLabel(item));
            // Returning true lets the walk go on, which the row with two visits depends on.
            return true;
        },
        collector.handler());
    VCOMPARE(seen, visits);
    VCOMPARE(collector.summary(), messages);
}

void TestZelDomLookupDocs::prototypeOfInlineComponentUse()
{
    const DomItem root = at(rootObj);
    VCOMPARE(root.field(u"prototypes").index(0).field(u"referredObjectPath").value().toString(),
             u"@lookup.type[\"Item\"]"_s);
    // Base { } derives from the inline component: the walk reports it after
    // the object; the component has no prototypes of its own.
    VStringList seen;
    // Both walks below report to this collector. Only seen is cleared between them, so the final
    // summary check covers the messages of both.
    ZelDomTest::MessageCollector collector;
    VVERIFY(at(basedObj).visitPrototypeChain(
        [&seen](const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        VisitPrototypesOption::Normal, collector.handler()));
    // The extra parentheses keep the macro from splitting the braced list at its comma; the
    // one-element list further down needs none.
    VCOMPARE(seen, (VStringList{u"ZelObject:Base"_s, u"ZelComponent:Main.Base"_s}));
    // Item is not loaded, and the environment loads no dependencies: no
    // warning for the root's prototype.
    seen.clear();
    VVERIFY(root.visitPrototypeChain(
        [&seen](const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        VisitPrototypesOption::Normal, collector.handler()));
    VCOMPARE(seen, VStringList{u"ZelObject:Item"_s});
    VCOMPARE(collector.summary(), VStringList());
}

void TestZelDomLookupDocs::propertyInfos()
{
    const DomItem root = at(rootObj);
    // A name counts whether it is defined or merely bound: width has only a binding here. The id,
    // the method and the enumeration do not appear.
    VCOMPARE(root.propertyInfoNames(), (VSet<VString>{u"count"_s, u"width"_s}));
    const PropertyInfo count = root.propertyInfoWithName(u"count"_s);
    VCOMPARE(itemLabels(count.propertyDefs), VStringList{u"PropertyDefinition:count"_s});
    VCOMPARE(itemLabels(count.bindings), VStringList{u"Binding:count"_s});
    // The instance of the inline component binds label; the component's own
    // definition is not an object on the walk.
    VCOMPARE(at(basedObj).propertyInfoNames(), VSet<VString>{u"label"_s});
}

VTEST_MAIN(TestZelDomLookupDocs)
