// Lookups that go through a document's module imports: a document loaded
// from disk imports a module whose "zeldir" file names a document type and
// a type description; the environment loads them as dependencies, and the
// names, prototypes, native types and properties are then found through
// the import scope and the loaded type descriptions.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomitemlabels.h"
#include "zeldommoduletree.h"
#include "zeldomtesthelpers.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using ZelDomTest::itemLabel;
using ZelDomTest::itemLabels;

namespace {

// Module "Mod" at major version 2: MType (exported as T, derived from
// MBase, exported as Base) and a document type Button.
const char16_t *const modZeldir = u"module Mod\n"
                                  u"typeinfo plugins.zeltypes\n"
                                  u"Button 2.0 Button.zel\n";
const char16_t *const modTypes =
    u"Module {\n"
    u" Component {\n"
    u"  name: \"MBase\"; exports: [\"Mod/Base 2.0\"]\n"
    u"  Property { name: \"size\"; type: \"int\" }\n"
    u" }\n"
    u" Component {\n"
    u"  name: \"MType\"; prototype: \"MBase\"; exports: [\"Mod/T 2.0\"]\n"
    u"  Property { name: \"p\"; type: \"int\" }\n"
    u"  Enum { name: \"E\"; keys: [\"A\", \"B\"] }\n"
    u" }\n"
    u"}\n";
const char16_t *const buttonDoc = u"Item { property int clicks }\n";
const char16_t *const mainDoc = u"import Mod 2.0\n"
                                u"import Mod 2.0 as M\n"
                                u"T {\n"
                                u"    id: root\n"
                                u"    p: 3\n"
                                u"    Button { }\n"
                                u"    M.Base { }\n"
                                u"}\n";

const VString rootPath = u".components[\"\"][0].objects[0]"_s;

// An export names no element: its label carries the exported type name.
VStringList labels(const VList<DomItem> &items)
{
    VStringList res;
    for (const DomItem &i : items) {
        res.append(i.internalKind() == DomType::Export
                       ? u"Export:"_s + i.field(u"typeName").value().toString()
                       : itemLabel(i));
    }
    return res;
}

} // namespace

class TestZelDomImportLookups : public VObject
{
    V_OBJECT(TestZelDomImportLookups, VObject)

private:
    void initTestCase();
    void importedNames_data();
    void importedNames();
    void prototypesThroughImports_data();
    void prototypesThroughImports();
    void nativeTypes_data();
    void nativeTypes();
    void propertiesAlongImportedPrototypes();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(importedNames_data)
    V_SLOT(importedNames)
    V_SLOT(prototypesThroughImports_data)
    V_SLOT(prototypesThroughImports)
    V_SLOT(nativeTypes_data)
    V_SLOT(nativeTypes)
    V_SLOT(propertiesAlongImportedPrototypes)
    V_META_END

    V_TEST_HELPER DomItem at(const VString &path) const { return fileItem.path(path); }

    std::unique_ptr<ZelDomTest::ModuleTree> tree;
    std::shared_ptr<DomEnvironment> envPtr;
    DomItem fileItem;
};

void TestZelDomImportLookups::initTestCase()
{
    tree = std::make_unique<ZelDomTest::ModuleTree>();
    VVERIFY(tree->isValid());
    VVERIFY(!tree->write(u"p/Mod.2/zeldir"_s, VString(modZeldir)).isEmpty());
    VVERIFY(!tree->write(u"p/Mod.2/plugins.zeltypes"_s, VString(modTypes)).isEmpty());
    VVERIFY(!tree->write(u"p/Mod.2/Button.zel"_s, VString(buttonDoc)).isEmpty());
    const VString mainPath = tree->write(u"doc/Main.zel"_s, VString(mainDoc));
    VVERIFY(!mainPath.isEmpty());

    envPtr = ZelDomTest::makeEnvironment({tree->path(u"p"_s)});
    int loaded = 0;
    // The implicit imports name modules this tree does not have: their
    // messages are not what this test looks at.
    ZelDomTest::DefaultHandlerCapture capture;
    envPtr->loadFile(FileToLoad::fromFileSystem(envPtr, mainPath),
                     [&loaded](const Path &, const DomItem &, const DomItem &) { ++loaded; });
    // A document's own load records no dependencies: whoever loads it loads
    // the modules it imports, as a code model does.
    envPtr->loadModuleDependency(DomItem(envPtr), u"Mod"_s, Version(2, Version::Latest), nullptr,
                                 nullptr);
    envPtr->loadPendingDependencies();
    VCOMPARE(loaded, 1);
    fileItem = DomItem(envPtr).goToFile(mainPath);
    VCOMPARE(itemLabel(at(rootPath)), u"ZelObject:T"_s);
    // The module's type description and document type were loaded.
    VCOMPARE(envPtr->zeltypesFilePaths().size(), 1);
    VVERIFY(envPtr->zelFileWithPath(tree->path(u"p/Mod.2/Button.zel"_s)));
}

void TestZelDomImportLookups::importedNames_data()
{
    VTest::addColumn<VString>("from");
    VTest::addColumn<VString>("target");
    VTest::addColumn<LookupType>("type");
    VTest::addColumn<VStringList>("found");

    VTest::newRow("type of the type description")
        << rootPath << u"T"_s << LookupType::Type << VStringList{u"Export:T"_s};
    VTest::newRow("its base type")
        << rootPath << u"Base"_s << LookupType::Type << VStringList{u"Export:Base"_s};
    VTest::newRow("document type of the module")
        << rootPath << u"Button"_s << LookupType::Type << VStringList{u"Export:Button"_s};
    VTest::newRow("qualified type") << rootPath + u".children[1]"_s << u"M.Base"_s
                                    << LookupType::Type << VStringList{u"Export:Base"_s};
    VTest::newRow("qualifier alone, not a type")
        << rootPath << u"M.Missing"_s << LookupType::Type << VStringList();
    VTest::newRow("name no module exports")
        << rootPath << u"Missing"_s << LookupType::Type << VStringList();
    VTest::newRow("native name is no exported name")
        << rootPath << u"MType"_s << LookupType::Type << VStringList();
}

void TestZelDomImportLookups::importedNames()
{
    VFETCH(VString, from);
    VFETCH(VString, target);
    VFETCH(LookupType, type);
    VFETCH(VStringList, found);
    ZelDomTest::MessageCollector collector;
    const DomItem start = at(from);
    VVERIFY(start);
    VCOMPARE(labels(start.lookup(target, type, LookupOption::Normal, collector.handler())), found);
    VCOMPARE(collector.summary(), VStringList());
}

void TestZelDomImportLookups::prototypesThroughImports_data()
{
    VTest::addColumn<VString>("from");
    VTest::addColumn<VStringList>("chain");

    // An object, then the object of each prototype. An exported type leads
    // to the object of its revision in the type description ("MType-512"),
    // whose prototype is the object of the lowest revision, named after the
    // base type; that one's prototype is the base type's own component.
    VTest::newRow("type description with a base")
        << rootPath
        << VStringList{u"ZelObject:T"_s, u"ZelObject:MType-512"_s, u"ZelObject:MBase"_s,
                       u"ZelObject:MBase-512"_s, u"ZelObject"_s};
    VTest::newRow("document type of the module")
        << rootPath + u".children[0]"_s << VStringList{u"ZelObject:Button"_s, u"ZelObject:Item"_s};
    VTest::newRow("qualified base")
        << rootPath + u".children[1]"_s
        << VStringList{u"ZelObject:M.Base"_s, u"ZelObject:MBase-512"_s, u"ZelObject"_s};
}

void TestZelDomImportLookups::prototypesThroughImports()
{
    VFETCH(VString, from);
    VFETCH(VStringList, chain);
    VStringList seen;
    ZelDomTest::MessageCollector collector;
    VVERIFY(at(from).visitPrototypeChain(
        [&seen](const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        VisitPrototypesOption::Normal, collector.handler()));
    VCOMPARE(seen, chain);
}

void TestZelDomImportLookups::nativeTypes_data()
{
    VTest::addColumn<VString>("target");
    VTest::addColumn<VStringList>("found");
    VTest::addColumn<VStringList>("messages");

    VTest::newRow("plain") << u"MType"_s << VStringList{u"ZelObject:MType-512"_s} << VStringList();
    VTest::newRow("pointer") << u"MBase *"_s << VStringList{u"ZelObject:MBase-512"_s}
                             << VStringList();
    VTest::newRow("list of pointers")
        << u"VList<MType*>"_s << VStringList{u"ZelObject:MType-512"_s} << VStringList();
    VTest::newRow("map to the type")
        << u"VMap<VString,MBase>"_s << VStringList{u"ZelObject:MBase-512"_s} << VStringList();
    VTest::newRow("exported name is no native name") << u"T"_s << VStringList() << VStringList();
    VTest::newRow("map with another key")
        << u"VMap<int,MBase>"_s << VStringList{u"ZelObject:MBase-512"_s}
        << VStringList{u"Error: Unexpected complex CppType VMap<int,MBase> (map with non VString "
                       u"key)"_s};
    VTest::newRow("not a type name")
        << u"VList<MType"_s << VStringList()
        << VStringList{u"Error: Unexpected complex CppType VList<MType"_s};
}

void TestZelDomImportLookups::nativeTypes()
{
    VFETCH(VString, target);
    VFETCH(VStringList, found);
    VFETCH(VStringList, messages);
    // From the document and from inside the type description alike.
    const DomItem types = DomItem(envPtr).path(ExternalOwningItem::canonicalPathFor(
        DomType::ZeltypesFile, envPtr->zeltypesFilePaths().values().value(0)));
    const DomItem insideTypes =
        types.field(u"components").key(u"MType"_s).index(0).field(u"objects").index(0);
    VCOMPARE(itemLabel(insideTypes), u"ZelObject:MType-512"_s);
    for (const DomItem &start : {at(rootPath), insideTypes}) {
        ZelDomTest::MessageCollector collector;
        VCOMPARE(itemLabels(start.lookup(target, LookupType::CppType, LookupOption::Normal,
                                         collector.handler())),
                 found);
        VCOMPARE(collector.summary(), messages);
    }
}

void TestZelDomImportLookups::propertiesAlongImportedPrototypes()
{
    const DomItem root = at(rootPath);
    // The document binds p; MType defines p; MBase defines size.
    VCOMPARE(root.propertyInfoNames(), (VSet<VString>{u"p"_s, u"size"_s}));
    const PropertyInfo p = root.propertyInfoWithName(u"p"_s);
    VCOMPARE(itemLabels(p.bindings), VStringList{u"Binding:p"_s});
    VCOMPARE(itemLabels(p.propertyDefs), VStringList{u"PropertyDefinition:p"_s});
    const PropertyInfo size = root.propertyInfoWithName(u"size"_s);
    VCOMPARE(itemLabels(size.propertyDefs), VStringList{u"PropertyDefinition:size"_s});
    VCOMPARE(itemLabels(size.bindings), VStringList());
    // The document type's property through the module's document.
    VCOMPARE(at(rootPath + u".children[0]"_s).propertyInfoNames(), VSet<VString>{u"clicks"_s});
}

VTEST_MAIN(TestZelDomImportLookups)
