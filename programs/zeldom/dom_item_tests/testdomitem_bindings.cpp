// The script elements of binding values, binding names and object type
// names, ids, grouped property blocks and enumerations.

#include "testdomitem.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomscriptelements.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vset.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsscope.h"

namespace VZelJS {
namespace Dom {

namespace {

// The name sits one level down, in the identifier field. The type name checks in objectBindings
// read value() from the operand itself instead, so the two forms test different ways into the same
// kind of element.
VString identifierOf(const DomItem &item)
{
    return item.field(u"identifier").value().toString();
}

// The fallback of -1 is the answer for a value that holds no integer, so a missing operation does
// not read as 0, which could pass for an operator.
vint64 operationOf(const DomItem &item)
{
    return item.field(u"operation").value().toInteger(-1);
}

} // namespace

// Reads one document along three routes: script elements for the values, the location tree for the
// position, and the id both as a plain string on the object and as a script element in its
// component.
void TestDomItem::propertyBindings()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/propertyBindings.zel", importDirs);
    // A binding name leads to a list, so the path needs [0] after the key before it can go on to
    // the value.
    const DomItem a =
        rootZelObject.path(u".bindings[\"a\"][0].value.scriptElement.value", defaultErrorHandler);
    VCOMPARE(a.value().toDouble(), 42.0);

    // The tree is taken for the binding, not for its value or script element, so the region
    // checked below is that of the binding.
    const FileLocations::Tree aLoc =
        FileLocations::treeOf(rootZelObject.path(u".bindings[\"a\"][0]", defaultErrorHandler));
    VVERIFY(aLoc);
    // Line and column come from the text of propertyBindings.zel. Adding a line above the binding
    // of a, or indenting it differently, means changing these numbers too.
    VCOMPARE(aLoc->info().fullRegion.startLine, 7u);
    VCOMPARE(aLoc->info().fullRegion.startColumn, 19u);

    const DomItem b = rootZelObject.path(u".bindings[\"b\"][0].value.scriptElement.identifier",
                                         defaultErrorHandler);
    // The binding of b yields the name a and not 42: the DOM holds the expression as written and
    // does not evaluate it.
    VCOMPARE(b.value().toString(), VString(u"a"));

    const DomItem root = rootZelObject.path(u".idStr", defaultErrorHandler);
    VCOMPARE(root.value().toString(), VString(u"root"));

    // Ids are collected per component, so the test first goes from the object up to the component
    // that holds it.
    const DomItem componentIds =
        rootZelObject.component(GoTo::Strict).path(u".ids", defaultErrorHandler);
    // Comparing the whole key set also fails on an additional id, which a lookup of root alone
    // would miss.
    VCOMPARE(componentIds.keys(), VSet<VString>{VString(u"root")});
    const DomItem idScriptExpression =
        componentIds.key(u"root").index(0).field(u"value").field(u"scriptElement");
    VCOMPARE(idScriptExpression.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(idScriptExpression), VString(u"root"));
}

// Covers type names with two dots, none and one. Each dot adds a binary expression whose left
// operand is the part before it, so the number of left steps follows the number of dots.
void TestDomItem::objectBindings()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/objectBindings.zel", importDirs);
    constexpr vint64 fieldAccess = ScriptElements::BinaryExpression::FieldAccess;

    // root.VB.Drag: ((root . VB) . Drag)
    const DomItem xBinding = rootZelObject.path(u".bindings[\"x\"][0].value", defaultErrorHandler);
    // The name field keeps the dotted text in one string, while nameIdentifiers holds the same
    // name as a tree of script elements.
    VCOMPARE(xBinding.field(u"name").value().toString(), VString(u"root.VB.Drag"));
    const DomItem nameIdentifiers = xBinding.field(u"nameIdentifiers");
    VCOMPARE(nameIdentifiers.internalKind(), DomType::ScriptType);
    const DomItem xType = nameIdentifiers.field(u"typeName");
    VCOMPARE(xType.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(operationOf(xType), fieldAccess);
    // The outer access splits off Drag, which leaves root.VB on the left. That inner access has VB
    // on its right and root on its left.
    VCOMPARE(xType.field(u"left").internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(xType.field(u"left").field(u"right").value().toString(), VString(u"VB"));
    VCOMPARE(xType.field(u"left").field(u"left").value().toString(), VString(u"root"));

    const DomItem item = rootZelObject.path(u".children[0]", defaultErrorHandler);
    // Without a dot there is no binary expression, and the typeName item gives the name directly.
    VCOMPARE(item.field(u"nameIdentifiers").field(u"typeName").value().toString(),
             VString(u"Item"));

    const DomItem vbItem = rootZelObject.path(u".children[1]", defaultErrorHandler);
    // VB.Item has one dot, so a single access holds both parts and its left operand is already the
    // plain name.
    const DomItem vbType = vbItem.field(u"nameIdentifiers").field(u"typeName");
    VCOMPARE(operationOf(vbType), fieldAccess);
    VCOMPARE(vbType.field(u"right").value().toString(), VString(u"Item"));
    VCOMPARE(vbType.field(u"left").value().toString(), VString(u"VB"));
}

// Compares dotted names with nested blocks. A dotted name stays one binding with a tree of
// identifiers, while each block becomes a child object with a scope of its own.
void TestDomItem::bindingAttachedOrGroupedProperties()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/attachedOrGroupedProperties.zel", importDirs);
    VVERIFY(rootZelObject);

    // grouped.font.family: ((grouped . font) . family), without a scope.
    const DomItem dotNotation =
        rootZelObject.path(u".children[0].bindings[\"grouped.font.family\"][0].bindingIdentifiers",
                           defaultErrorHandler);
    VVERIFY(dotNotation);
    VCOMPARE(dotNotation.internalKind(), DomType::ScriptBinaryExpression);
    const DomItem left = dotNotation.field(u"left");
    VCOMPARE(left.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(identifierOf(dotNotation.field(u"right")), VString(u"family"));
    VCOMPARE(dotNotation.field(u"right").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(left.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(left.field(u"left")), VString(u"grouped"));
    VCOMPARE(left.field(u"right").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(left.field(u"right")), VString(u"font"));
    const VDeferredSharedPointer<const VZelJSScope> dotNotationScope = dotNotation.semanticScope();
    VVERIFY(!dotNotationScope);

    // myText { font { pixelSize: ... } }
    const DomItem groupNotationChild1 =
        rootZelObject.path(u".children[1].children[0]", defaultErrorHandler);
    VVERIFY(groupNotationChild1);
    VCOMPARE(groupNotationChild1.internalKind(), DomType::ZelObject);
    VCOMPARE(groupNotationChild1.field(u"name").value().toString(), VString(u"myText"));
    const VDeferredSharedPointer<const VZelJSScope> myTextScope =
        groupNotationChild1.semanticScope();
    VVERIFY(myTextScope);
    VCOMPARE(myTextScope->scopeType(), VZelJSScope::GroupedPropertyScope);
    // The scope must know the property that the nested block names, which shows that it describes
    // the type of the group and is not just an empty placeholder.
    VVERIFY(myTextScope->hasProperty(VString(u"font")));

    const DomItem groupNotationChild2 =
        groupNotationChild1.path(u".children[0]", defaultErrorHandler);
    VCOMPARE(groupNotationChild2.internalKind(), DomType::ZelObject);
    VCOMPARE(groupNotationChild2.field(u"name").value().toString(), VString(u"font"));
    const VDeferredSharedPointer<const VZelJSScope> fontScope = groupNotationChild2.semanticScope();
    VVERIFY(fontScope);
    VCOMPARE(fontScope->scopeType(), VZelJSScope::GroupedPropertyScope);
    VVERIFY(fontScope->hasProperty(VString(u"pixelSize")));

    // Inside the block the binding is keyed by its short name. The prefix myText.font lives in the
    // enclosing objects, so bindingIdentifiers is one identifier and not a chain of accesses.
    const DomItem pixelSize = groupNotationChild2.path(
        u".bindings[\"pixelSize\"][0].bindingIdentifiers", defaultErrorHandler);
    VCOMPARE(pixelSize.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(pixelSize), VString(u"pixelSize"));

    // An attached property is keyed by its full dotted name and has the same tree shape as a
    // grouped one: Keys on the left, onPressed on the right.
    const DomItem attached = rootZelObject.path(
        u".bindings[\"Keys.onPressed\"][0].bindingIdentifiers", defaultErrorHandler);
    VVERIFY(attached);
    VCOMPARE(attached.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(identifierOf(attached.field(u"left")), VString(u"Keys"));
    VCOMPARE(identifierOf(attached.field(u"right")), VString(u"onPressed"));
}

// Enumerations belong to the component and not to its root object, so the lookup starts again from
// the file.
void TestDomItem::enumDeclarations()
{
    const DomItem fileObject = rootZelObjectFromFile(baseDir + u"/enumDeclarations.zel", importDirs)
                                   .fileObject(GoTo::Strict);
    VVERIFY(fileObject);
    const DomItem enums =
        fileObject.path(u".components[\"\"][0].enumerations", defaultErrorHandler);
    VVERIFY(enums);
    const DomItem catsEnum = enums.key(u"Cats").index(0);
    VVERIFY(catsEnum);
    VCOMPARE(catsEnum.internalKind(), DomType::EnumDecl);
    VCOMPARE(catsEnum.name(), VString(u"Cats"));
    const DomItem values = catsEnum.field(u"values");
    // The size is checked before the loop, which relies on three entries. A further value in the
    // document needs a new row in the table and a change to both counts.
    VCOMPARE(values.size(), 3);

    struct Expected
    {
        const char16_t *name;
        vint64 value;
    };
    // A value may be negative.
    const Expected expected[] = {{u"Patron", 0}, {u"Mafya", 1}, {u"Kivrik", -1}};
    // Entry i is compared with row i, so the table has to follow the order of declaration.
    for (int i = 0; i < 3; ++i) {
        const DomItem value = values.index(i);
        VCOMPARE(value.internalKind(), DomType::EnumItem);
        VCOMPARE(value.name(), VString(expected[i].name));
        VCOMPARE(value.field(u"value").value().toInteger(), expected[i].value);
    }
}

// The name column is the key used to look up the method. The row label can differ from it, as in
// functionWithComments, which looks up comments.
void TestDomItem::methodSignature_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("expectedSignature");

    VTest::newRow("function") << VString(u"f") << VString(u"(a: int, b: string): bool");
    // Each parameter keeps the form it was declared in.
    VTest::newRow("signal") << VString(u"f2") << VString(u"(int a, b: string)");
    // A signal without parameters writes no parentheses.
    VTest::newRow("noArgs") << VString(u"noArgs") << VString();
    // With a return type the empty parentheses are written, unlike in the noArgs row.
    VTest::newRow("returnVoid") << VString(u"returnVoid") << VString(u"(): void");
    // Default values in the writer's own spacing, not the document's.
    VTest::newRow("defaultArgs") << VString(u"defaultArgs")
                                 << VString(u"(x = 12345, y = { x: 44, y: \"hello\", z: x => x }): "
                                            u"void");
    VTest::newRow("deconstruction") << VString(u"deconstruction") << VString(u"({ x = 4 }): void");
    // A rest parameter after its dots, the document's spacing not kept.
    VTest::newRow("rest") << VString(u"rest") << VString(u"(a, ...others): int");
    VTest::newRow("typedRest") << VString(u"typedRest") << VString(u"(...others: list): void");
    VTest::newRow("emptyParentheses") << VString(u"emptyParentheses") << VString();
    // The expected text consists of the parameters and the return type alone; comments do not show
    // up in a signature.
    VTest::newRow("functionWithComments") << VString(u"comments") << VString(u"(a: int, b): int");
}

// Runs once for each row of methodSignature_data, and loads the document anew each time.
void TestDomItem::methodSignature()
{
    VFETCH(VString, name);
    VFETCH(VString, expectedSignature);
    const DomItem rootZelObject = rootZelObjectFromFile(baseDir + u"/methods.zel", importDirs);
    const DomItem method = rootZelObject.field(u"methods").key(name).index(0);
    const MethodInfo *methodInfo = method.as<MethodInfo>();
    // The cast gives a null pointer when the item is not a method, for instance after a misspelt
    // key, so it is checked before the call.
    VVERIFY(methodInfo);
    VCOMPARE(methodInfo->signature(method), expectedSignature);
}

} // namespace Dom
} // namespace VZelJS
