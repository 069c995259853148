// The type resolver: names and qualified names, the imported-types table and
// its deferred handles, import qualifiers, the id table with and without
// bound components, the JavaScript global object and scoped lookups.

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "zelcompilerdocument.h"
#include "zelcompilertestfiles.h"

using namespace Vyr::StringLiterals;

namespace {

// Builds small documents with buildDocument() and questions the resolver that comes out: by type
// name, by id, by qualifier, by scope. Tests that need files beside the document write them into a
// temporary directory first, then pass the document itself as text with a path in that directory.
// Functions ending in _data fill rows, and the test of the same name fetches them by column name.
// The id tests share one document and address its scopes by child indices through childAt().
// buildDocument() does not take ownership of the importer, so each test declares the importer
// before the document built on it.
VString importsDir()
{
    return VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR);
}

// The document of the id tests: ids in the root component, in an object
// wrapped in an implicit component (a delegate) and in an inline component.
const char *idDocument = "import VyrBrisk 2.15\n"
                         "Item {\n"
                         "    id: top\n"
                         "    Item { id: sibling }\n"
                         "    ListView {\n"
                         "        delegate: Item {\n"
                         "            id: cell\n"
                         "            Item { id: cellChild }\n"
                         "        }\n"
                         "    }\n"
                         "    component Inner: Item { id: innerRoot }\n"
                         "}\n";

// Goes down one child index per step and returns nullptr as soon as a step has no such child. An
// empty path returns the scope it was given. In the id document {1, 0, 0} leads from the root to
// the list view, to its delegate, to the delegate's child.
VZelJSScope::ConstPtr childAt(const VZelJSScope::ConstPtr &scope, std::initializer_list<int> path)
{
    VZelJSScope::ConstPtr result = scope;
    for (int index : path) {
        // The null test has to come first, because callers may pass a scope that an earlier lookup
        // failed to find.
        if (!result || index >= result->childScopes().size())
            return nullptr;
        result = result->childScopes().at(index);
    }
    return result;
}

} // namespace

// Holds no fields, so the tests share no state: each one makes its own importer and document and
// can run alone.
class TestVZelJSTypeResolver : public VObject
{
    V_OBJECT(TestVZelJSTypeResolver, VObject)

public:
    void typeForName_data();
    void typeForName();
    void importedTypesAreNotLoaded();
    void seenModuleQualifiers();
    void idVisibility_data();
    void idVisibility();
    void duplicatedIdStaysWithItsFirstObject();
    void globalObjectAndVar();
    void scopedTypeAndLogger();

    V_META_BEGIN
    V_SLOT(typeForName_data)
    V_SLOT(typeForName)
    V_SLOT(importedTypesAreNotLoaded)
    V_SLOT(seenModuleQualifiers)
    V_SLOT(idVisibility_data)
    V_SLOT(idVisibility)
    V_SLOT(duplicatedIdStaysWithItsFirstObject)
    V_SLOT(globalObjectAndVar)
    V_SLOT(scopedTypeAndLogger)
    V_META_END
};

void TestVZelJSTypeResolver::typeForName_data()
{
    VTest::addColumn<VString>("name");
    // The internal name of the type found, or its file's base name for a
    // document, "inline:<name>" for an inline component, empty for none.
    VTest::addColumn<VString>("expected");

    VTest::newRow("module type") << u"Rectangle"_s << u"VBriskRectangle"_s;
    // The test document imports the same module twice, once plain and once as VB, so that this row
    // and the one before it reach the same type by two names.
    VTest::newRow("qualified module type") << u"VB.Rectangle"_s << u"VBriskRectangle"_s;
    // Asks by the internal name VBriskText, where the exported name would be Text; the middle
    // segment sits between the qualifier and that name.
    VTest::newRow("internal name") << u"VB.$internal$.VBriskText"_s << u"VBriskText"_s;
    VTest::newRow("builtin") << u"string"_s << u"VString"_s;
    VTest::newRow("sibling document") << u"Sibling"_s << u"Sibling"_s;
    VTest::newRow("the document itself") << u"Main"_s << u"Main"_s;
    // Local is declared in the test document itself, so it is found both bare and behind the
    // document's own name, Main.
    VTest::newRow("own inline component") << u"Local"_s << u"inline:Local"_s;
    VTest::newRow("own inline component, qualified") << u"Main.Local"_s << u"inline:Local"_s;
    VTest::newRow("a sibling's inline component") << u"Sibling.Nested"_s << u"inline:Nested"_s;
    // The expected null string matches what the test leaves in its result when the resolver
    // returns no type.
    VTest::newRow("unknown") << u"Nothing"_s << VString();
    VTest::newRow("unknown qualified") << u"VB.Nothing"_s << VString();
    VTest::newRow("no inline component of that name") << u"Sibling.Other"_s << VString();
    // The first segment does resolve here, but color is a property, so the whole name must still
    // yield nothing.
    VTest::newRow("member of a native type is no type") << u"Rectangle.color"_s << VString();
}

void TestVZelJSTypeResolver::typeForName()
{
    VFETCH(VString, name);
    VFETCH(VString, expected);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    // Written before the build, which takes the types beside the document from its folder.
    // Main.zel is not written: its text goes to buildDocument() directly.
    write(dir.path() + u"/Sibling.zel"_s,
          "import VyrBrisk\nItem { component Nested: Rectangle {} }\n");
    VZelJSImporter importer({importsDir()}, nullptr);
    const auto built = buildDocument(
        &importer,
        u"import VyrBrisk 2.15\nimport VyrBrisk 2.15 as VB\nItem { component Local: Text {} }\n"_s,
        dir.path() + u"/Main.zel"_s);
    // A clean build is required first, so that a failed lookup below cannot be put down to a
    // broken import.
    VCOMPARE(built->messages(), VStringList());
    const VZelJSScope::ConstPtr type = built->resolver->typeForName(name);
    VString found;
    // Folds the three outcomes into one string: "Main.Local" gives an inline component and so
    // "inline:Local", "Rectangle" gives "VBriskRectangle", and no type leaves the string empty.
    // The prefix keeps an inline component from passing for a document of the same name.
    if (type)
        found = type->isInlineComponent() ? u"inline:"_s + type->inlineComponentName()
                                          : type->internalName();
    VCOMPARE(found, expected);
}

// Follows one handle through its life: pending in the imported-types table, still pending after
// being copied out, and loaded on first use through the arrow operator once everything that made
// it has been destroyed.
void TestVZelJSTypeResolver::importedTypesAreNotLoaded()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    write(dir.path() + u"/Derived.zel"_s, "import VyrBrisk\nRectangle { property int depth }\n");
    // Declared outside the inner block so that it outlives the importer and the document.
    VZelJSScopeHandle held;
    {
        auto importer = std::make_shared<VZelJSImporter>(VStringList{importsDir()}, nullptr);
        // The path takes a detour through "." and "sub/..", and sub is not created. It still names
        // the temporary directory, so Derived has to be found there.
        const auto built =
            buildDocument(importer.get(), u"import VyrBrisk 2.15\nItem { Derived {} }\n"_s,
                          dir.path() + u"/./sub/../propertyBindings.zel"_s);
        const auto &types = built->resolver->importedTypes();
        VVERIFY(types.contains(u"Derived"_s));
        VVERIFY(types.contains(u"Item"_s));
        // The object's base is linked, but naming it loaded nothing.
        const VZelJSScopeConstHandle handle = types.value(u"Derived"_s).scope;
        VVERIFY(handle.isPending());
        // data() reaches the scope without loading it, so the property from the file is not there
        // yet. Using the arrow operator here would load the file and spoil the checks that follow.
        VVERIFY(!handle.data()->hasOwnProperty(u"depth"_s));
        // Rebuilds a mutable handle from the pointer and the factory of the const one. The cast is
        // needed because the table's handle gives a pointer to a const scope; neither step loads
        // the type.
        held = VZelJSScopeHandle(std::const_pointer_cast<VZelJSScope>(handle.data()),
                                 handle.factory());
        VVERIFY(held.isPending());
    }
    // Importer, visitor, resolver and logger are gone: the handle still loads.
    VVERIFY(held->hasOwnProperty(u"depth"_s));
    // The loaded type carries the plain path, without the detour that was in the document's own
    // path.
    VCOMPARE(held->filePath(), dir.path() + u"/Derived.zel"_s);
    VVERIFY(held->baseType());
    VCOMPARE(held->baseType()->internalName(), u"VBriskRectangle"_s);
    VVERIFY(!held.isPending());
}

// Six imports give four qualifiers: VB is used twice and counts once, at its first place, and the
// import without a qualifier adds nothing.
void TestVZelJSTypeResolver::seenModuleQualifiers()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    write(dir.path() + u"/parts/Part.zel"_s, "import VyrBrisk\nItem {}\n");
    VZelJSImporter importer({importsDir()}, nullptr);
    const auto built = buildDocument(
        &importer,
        u"import VyrZel as ZEL\nimport VyrBrisk.Controls as CD\nimport VyrBrisk 2.15 as VB\n"
        u"import VyrBrisk 2.15\nimport \"parts\" as P\nimport VyrBrisk as VB\nVB.Item {}\n"_s,
        dir.path() + u"/modulePrefixes.zel"_s);
    VCOMPARE(built->messages(), VStringList());
    // In import order, each once.
    VCOMPARE(built->resolver->seenModuleQualifiers(),
             (VStringList{u"ZEL"_s, u"CD"_s, u"VB"_s, u"P"_s}));
    // The qualifiers also work as prefixes in lookups, for a module as well as for the imported
    // directory.
    VVERIFY(built->resolver->typeForName(u"ZEL.VyrObject"_s) != nullptr);
    VVERIFY(built->resolver->typeForName(u"P.Part"_s) != nullptr);
    // In the table itself a qualified type is stored under its full dotted name.
    VVERIFY(built->resolver->importedTypes().contains(u"CD.Button"_s));
}

// Makes seven cases for each of the two modes, fourteen rows in all. The mode is part of the row
// name, so a failure shows which one broke.
void TestVZelJSTypeResolver::idVisibility_data()
{
    // Scopes by path of child indices from the root: [0] sibling, [1] the
    // list view, [1,0] the delegate, [1,0,0] its child, [2] the inline root.
    VTest::addColumn<bool>("bound");
    VTest::addColumn<VList<int>>("object");
    VTest::addColumn<VList<int>>("referrer");
    VTest::addColumn<VString>("expectedId");

    // The empty path stands for the root itself.
    const VList<int> root;
    const VList<int> sibling{0};
    const VList<int> cell{1, 0};
    const VList<int> cellChild{1, 0, 0};
    const VList<int> inner{2};
    for (bool bound : {false, true}) {
        const char *mode = bound ? "bound" : "unbound";
        VTest::addRow("%s: own component", mode) << bound << sibling << root << u"sibling"_s;
        VTest::addRow("%s: self", mode) << bound << root << root << u"top"_s;
        // Object and referrer lie in the same delegate, so the mode makes no difference to this
        // row.
        VTest::addRow("%s: inside the delegate", mode)
            << bound << cellChild << cell << u"cellChild"_s;
        // Ids of enclosing components count only for bound components.
        VTest::addRow("%s: the root from the delegate", mode)
            << bound << root << cellChild << (bound ? u"top"_s : VString());
        // The object asked for is a child of the root, not the root: binding opens all ids of the
        // enclosing component, not just its topmost one.
        VTest::addRow("%s: the root from an inline component", mode)
            << bound << sibling << inner << (bound ? u"sibling"_s : VString());
        // Inner components' ids are never seen from outside.
        VTest::addRow("%s: the delegate from the root", mode)
            << bound << cell << sibling << VString();
        VTest::addRow("%s: an inline component from the root", mode)
            << bound << inner << root << VString();
    }
}

// Checks both directions for each row: from object to id, which depends on the mode, and from id
// back to object.
void TestVZelJSTypeResolver::idVisibility()
{
    VFETCH(bool, bound);
    VFETCH(VList<int>, object);
    VFETCH(VList<int>, referrer);
    VFETCH(VString, expectedId);
    VTemporaryDir dir;
    VZelJSImporter importer({importsDir()}, nullptr);
    const VString code = (bound ? u"pragma ComponentBehavior: Bound\n"_s : VString()) +
                         VString::fromUtf8(idDocument);
    const auto built = buildDocument(&importer, code, dir.path() + u"/Ids.zel"_s);
    VCOMPARE(built->messages(), VStringList());
    // A step that finds nothing gives null, and childAt() passes null on, so a wrong path ends in
    // the check below instead of a crash.
    const auto resolve = [&built](const VList<int> &path) {
        VZelJSScope::ConstPtr scope = built->root();
        for (int index : path)
            scope = childAt(scope, {index});
        return scope;
    };
    const VZelJSScope::ConstPtr objectScope = resolve(object);
    const VZelJSScope::ConstPtr referrerScope = resolve(referrer);
    VVERIFY(objectScope && referrerScope);
    VCOMPARE(built->resolver->idForScope(objectScope, referrerScope), expectedId);
    // Finding an object by its id works outward in every mode; a JavaScript
    // scope refers as its object does.
    if (!expectedId.isEmpty())
        VCOMPARE(built->resolver->scopeForId(expectedId, referrerScope), objectScope);
    // This is the pair for which idForScope() gives no id in the unbound mode, yet the lookup by
    // name succeeds in both.
    VCOMPARE(built->resolver->scopeForId(u"top"_s, resolve({1, 0, 0})), built->root());
    // The way inward stays closed: an id declared in the delegate is not found from the root.
    VCOMPARE(built->resolver->scopeForId(u"cell"_s, built->root()), nullptr);
    VCOMPARE(built->resolver->scopeForId(u"nothing"_s, built->root()), nullptr);
}

// The root and its first child both declare a, and the second child declares b. The build reports
// the clash and goes on, so the id table can still be examined.
void TestVZelJSTypeResolver::duplicatedIdStaysWithItsFirstObject()
{
    VTemporaryDir dir;
    VZelJSImporter importer({importsDir()}, nullptr);
    const auto built = buildDocument(
        &importer, u"import VyrBrisk 2.15\nItem {\n id: a\n Item { id: a }\n Item { id: b }\n}"_s,
        dir.path() + u"/Ids.zel"_s);
    VCOMPARE(built->messages(),
             VStringList{u"Found a duplicated id. id a was first declared elsewhere"_s});
    const VZelJSScope::ConstPtr second = childAt(built->root(), {0});
    const VZelJSScope::ConstPtr third = childAt(built->root(), {1});
    VVERIFY(second && third);
    // The later object does not take the id over, from wherever it is asked.
    VCOMPARE(built->resolver->scopeForId(u"a"_s, built->root()), built->root());
    // Even the object that repeated the id gets the root when it asks for a.
    VCOMPARE(built->resolver->scopeForId(u"a"_s, second), built->root());
    VCOMPARE(built->resolver->scopeForId(u"b"_s, second), third);
}

// Sets apart two origins of types: the global object and Math are marked as JavaScript builtins,
// while the var type and a type defined by a file are not.
void TestVZelJSTypeResolver::globalObjectAndVar()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    write(dir.path() + u"/ComponentType.zel"_s, "import VyrBrisk\nItem {}\n");
    VZelJSImporter importer({importsDir()}, nullptr);
    const auto built = buildDocument(&importer, u"import VyrBrisk 2.15\nComponentType {}\n"_s,
                                     dir.path() + u"/Main.zel"_s);
    const auto global = built->resolver->jsGlobalObject();
    VVERIFY(global != nullptr);
    VVERIFY(global->isJavaScriptBuiltin());
    // Math is reached as the type of a property of the global object, not through a lookup by type
    // name.
    const auto math = global->property(u"Math"_s).type();
    VVERIFY(math != nullptr);
    VVERIFY(math->isJavaScriptBuiltin());
    VVERIFY(math->hasMethod(u"abs"_s));
    VVERIFY(global->hasProperty(u"console"_s));
    VVERIFY(built->resolver->varType() != nullptr);
    VVERIFY(!built->resolver->varType()->isJavaScriptBuiltin());
    const auto document = built->resolver->typeForName(u"ComponentType"_s);
    VVERIFY(document != nullptr);
    VVERIFY(!document->isJavaScriptBuiltin());
    VVERIFY(document->isComposite());
}

void TestVZelJSTypeResolver::scopedTypeAndLogger()
{
    VTemporaryDir dir;
    VZelJSImporter importer({importsDir()}, nullptr);
    const VString path = dir.path() + u"/Ids.zel"_s;
    const auto built = buildDocument(&importer, VString::fromUtf8(idDocument), path);
    const auto cellChild = childAt(built->root(), {1, 0, 0});
    // The resolver belongs to the built document, so this reference is good only while that
    // document lives.
    const auto &resolver = *built->resolver;
    // An id first, then a type.
    VCOMPARE(resolver.scopedType(cellChild, u"cell"_s), childAt(built->root(), {1, 0}));
    VCOMPARE(resolver.scopedType(cellChild, u"top"_s), built->root());
    VCOMPARE(resolver.scopedType(cellChild, u"Rectangle"_s)->internalName(), u"VBriskRectangle"_s);
    // From the root, cell is neither a visible id nor the name of a type, so both steps come up
    // empty.
    VCOMPARE(resolver.scopedType(built->root(), u"cell"_s), nullptr);
    VCOMPARE(resolver.scopedType(built->root(), u"nothing"_s), nullptr);
    // The logger the document was built with, under its path.
    VVERIFY(resolver.logger() == &built->logger);
    VCOMPARE(resolver.logger()->filePath(), path);
    VCOMPARE(resolver.root(), built->root());

    // A resolver that was never given a visitor answers nothing.
    VZelJSTypeResolver empty(&importer);
    // With neither a visitor nor a program the lookups must return null, even for an id that the
    // scope passed in does have in its own document.
    empty.init(nullptr, nullptr);
    VCOMPARE(empty.typeForName(u"Item"_s), nullptr);
    VCOMPARE(empty.scopeForId(u"top"_s, built->root()), nullptr);
    VVERIFY(empty.logger() == nullptr);
}

VTEST_MAIN(TestVZelJSTypeResolver)
