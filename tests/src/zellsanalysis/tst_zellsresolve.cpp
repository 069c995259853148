// What the item under a position means: one table of (position, option) to
// (name, scope, identifier kind) over two small documents, one row per kind
// of item and per rule of the resolution; then the scope queries on their
// own, and documents that give nothing.

#include "zellsanalysisfixture.h"

#include "../zeldom/zeldomtrailwalk.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomscriptelements.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <optional>
#include <vector>

using namespace VZelLSUtils;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

const ZellsTest::Workspace &boxAndMain()
{
    static const ZellsTest::Workspace ws(ZellsTest::boxAndMain());
    return ws;
}

// A document of many objects, each with names of its own and names it
// shares with the others: one walk over it keeps some thousand searches.
const ZellsTest::Workspace &manyNames()
{
    static const ZellsTest::Workspace ws([] {
        VString code = u"import VyrBrisk\nItem {\n    id: root\n    property int shared: 1\n"_s;
        for (int i = 0; i < 150; ++i) {
            const VString n = VString::number(i);
            code += u"    Item {\n        id: item"_s + n + u"\n        property int own"_s + n +
                    u": shared + "_s + n + u"\n        width: own"_s + n +
                    u" + parent.width + root.shared + missing"_s + n + u"\n        function f"_s +
                    n + u"(a) { let b = a + own"_s + n + u"; return b + item"_s + n +
                    u".height }\n    }\n"_s;
        }
        code += u"}\n"_s;
        return VList<ZellsTest::FileText>{{u"Many.zel"_s, code}};
    }());
    return ws;
}

// A resolve answer as one text ("-" for none).
VString answerText(const std::optional<ExpressionType> &r)
{
    if (!r)
        return u"-"_s;
    return r->name.value_or(u"<none>"_s) + u' ' + VString::number(int(r->type)) + u' ' +
           VString::number(vuint64(r->semanticScope.get()), 16);
}

// What both resolve options give for an item, as one text.
VString bothAnswers(const DomItem &item)
{
    return answerText(resolveExpressionType(item, ResolveOwnerType)) + u" | "_s +
           answerText(resolveExpressionType(item, ResolveActualType));
}

// The items from `item` up to the top, told to the memo as the line a
// walk's trail gives while it visits `item` (noteWalkLine), until the line
// is let go.
class WalkLine
{
public:
    explicit WalkLine(const DomItem &item)
    {
        item.visitUp([this](const DomItem &i) {
            up.append(i);
            return true;
        });
        for (const DomItem &i : up)
            m_line.push_back(&i);
        VZelLSUtils::noteWalkLine(m_line);
    }
    ~WalkLine()
    {
        m_line.clear();
        VZelLSUtils::noteWalkLine(m_line);
    }
    WalkLine(const WalkLine &) = delete;
    WalkLine &operator=(const WalkLine &) = delete;

    VList<DomItem> up;

private:
    std::vector<const DomItem *> m_line;
};

// Walks the document with a memo active and an ancestor trail kept, as the
// highlighter does.
void visitOnATrail(const DomItem &doc,
                   const std::function<bool(const Path &, const DomItem &, bool)> &visitor)
{
    const ResolveMemo memo;
    AncestorTrail trail(doc);
    ZelDomTest::visitOnTrail(trail, doc, visitor);
}

} // namespace

class TestZellsResolve : public VObject
{
    V_OBJECT(TestZellsResolve, VObject)

private:
    void resolveExpressionType_data();
    void resolveExpressionType();
    void callResult();
    void namesInAScope();
    void definingScopes();
    void nothingWithoutScopesOrParse();
    void cyclicBasesEnd();
    void longMemberChain();
    void sameAnswersWithAMemo();
    void bothOptionsInOneMemo_data();
    void bothOptionsInOneMemo();
    void sameAnswersOnAWalksTrail();
    void sameAnswersFromAWalksLine();
    void objectsAndParentsFromAWalksLine();
    void objectsOfOneTypeInAWalk_data();
    void objectsOfOneTypeInAWalk();
    void namesSeenFromTheWholeDocument_data();
    void namesSeenFromTheWholeDocument();
    void componentTypedParameterReleased();

    V_META_BEGIN
    V_SLOT(resolveExpressionType_data)
    V_SLOT(resolveExpressionType)
    V_SLOT(callResult)
    V_SLOT(namesInAScope)
    V_SLOT(definingScopes)
    V_SLOT(nothingWithoutScopesOrParse)
    V_SLOT(cyclicBasesEnd)
    V_SLOT(longMemberChain)
    V_SLOT(sameAnswersWithAMemo)
    V_SLOT(bothOptionsInOneMemo_data)
    V_SLOT(bothOptionsInOneMemo)
    V_SLOT(sameAnswersOnAWalksTrail)
    V_SLOT(sameAnswersFromAWalksLine)
    V_SLOT(objectsAndParentsFromAWalksLine)
    V_SLOT(objectsOfOneTypeInAWalk_data)
    V_SLOT(objectsOfOneTypeInAWalk)
    V_SLOT(namesSeenFromTheWholeDocument_data)
    V_SLOT(namesSeenFromTheWholeDocument)
    V_SLOT(componentTypedParameterReleased)
    V_META_END
};

void TestZellsResolve::resolveExpressionType_data()
{
    // The item at `at` code units into the `occurrence`-th `marker` of
    // Main.zel; the expected scope is a document's scope as "file:line" or a
    // described type by its internal name; "-" is no result, "<none>" no name.
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<int>("option");
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("scope");
    VTest::addColumn<int>("kind");
    const int own = ResolveOwnerType;
    const int actual = ResolveActualType;
    const auto row = [](const char *what, const char16_t *marker, int at, int option,
                        const char16_t *name, const char16_t *scope, int kind) {
        VTest::newRow(what) << VString(marker) << at << option << VString(name) << VString(scope)
                            << kind;
    };
    // Ids, properties, JavaScript names.
    row("object id", u"id: root", 4, own, u"root", u"Main.zel:4", ObjectIdIdentifier);
    row("binding name", u"width: count", 0, own, u"width", u"VBriskItem", PropertyIdentifier);
    row("property read", u"width: count", 7, own, u"count", u"Main.zel:4", PropertyIdentifier);
    row("property read, actual type", u"width: count", 7, actual, u"count", u"int",
        PropertyIdentifier);
    row("property definition", u"property int count", 13, own, u"count", u"Main.zel:4",
        PropertyIdentifier);
    row("let in the function", u"return a + b", 11, own, u"b", u"Main.zel:8", JavaScriptIdentifier);
    row("let of an enclosing block", u"let c = b", 8, own, u"b", u"Main.zel:8",
        JavaScriptIdentifier);
    row("method parameter", u"return a + b", 7, own, u"a", u"Main.zel:8", JavaScriptIdentifier);
    row("property from a function", u"+ count }", 2, own, u"count", u"Main.zel:4",
        PropertyIdentifier);
    row("JavaScript global", u"console.log", 0, own, u"console", u"GlobalObject",
        JavaScriptIdentifier);
    // Signals, handlers and their parameters.
    // A handler name written as a binding's name is an identifier: its
    // changed signal, a method of the scope, is found first.
    row("changed handler name", u"onCountChanged", 0, own, u"onCountChanged", u"Main.zel:4",
        SignalHandlerIdentifier);
    row("changed handler binding", u"onCountChanged:", 15, own, u"onCountChanged", u"Main.zel:4",
        PropertyChangedHandlerIdentifier);
    row("changed handler name of a described type", u"onWidthChanged", 0, own, u"onWidthChanged",
        u"VBriskItem", SignalHandlerIdentifier);
    row("changed handler binding of a described type", u"onWidthChanged:", 15, own,
        u"onWidthChanged", u"VBriskItem", PropertyChangedHandlerIdentifier);
    row("changed handler without a changed signal", u"onOpacityChanged", 0, own,
        u"onOpacityChanged", u"VBriskItem", PropertyChangedHandlerIdentifier);
    row("changed handler binding of the base document", u"onSizeChanged:", 14, own,
        u"onSizeChanged", u"Box.zel:3", PropertyChangedHandlerIdentifier);
    row("signal handler", u"onMoved", 0, own, u"onMoved", u"Main.zel:4", SignalHandlerIdentifier);
    row("handler parameter", u"return dx", 7, own, u"dx", u"Main.zel:4", JavaScriptIdentifier);
    row("handler parameter, actual type", u"return dx", 7, actual, u"dx", u"int",
        JavaScriptIdentifier);
    row("changed-handler parameter", u"return w", 7, own, u"<none>", u"null", UnknownIdentifier);
    // A name of a pattern in the list is no parameter entry: an ordinary name.
    row("name in a changed-handler parameter pattern", u"+ h }", 2, own, u"h", u"Main.zel:12",
        JavaScriptIdentifier);
    row("handler of the base's signal", u"onHit: grow", 0, own, u"onHit", u"Box.zel:3",
        SignalHandlerIdentifier);
    row("method of the base document", u"grow(1)", 0, own, u"grow", u"Box.zel:3", MethodIdentifier);
    row("method", u"childAt(", 0, own, u"childAt", u"VBriskItem", MethodIdentifier);
    row("function expression", u"function(dx", 0, own, u"<none>", u"Main.zel:11",
        FunctionExpressionIdentifier);
    // Member accesses.
    row("id as a base", u"root.width }", 0, own, u"root", u"Main.zel:4", ObjectIdIdentifier);
    row("member of an id", u"root.width }", 5, own, u"width", u"VBriskItem", PropertyIdentifier);
    row("member of another document's type", u"box.size", 4, own, u"size", u"Box.zel:3",
        PropertyIdentifier);
    row("unknown member gives the base", u"root.nothing", 5, own, u"root", u"Main.zel:4",
        ObjectIdIdentifier);
    // Types.
    row("import qualifier", u"VB.Rectangle +", 0, own, u"VB", u"null", ModuleQualifierIdentifier);
    row("type after a qualifier", u"VB.Rectangle +", 3, own, u"Rectangle", u"VBriskRectangle",
        ComponentIdentifier);
    row("inline component", u"Box.Inner", 4, own, u"Inner", u"Box.zel:8", ComponentIdentifier);
    row("singleton", u"SystemInformation", 0, own, u"SystemInformation", u"VBriskSystemInformation",
        SingletonIdentifier);
    row("enumeration value", u"Box.Small", 4, own, u"Small", u"Box.zel:3",
        EnumerationValueIdentifier);
    row("enumeration", u"Box.Mode", 4, own, u"Mode", u"Box.zel:3", EnumerationIdentifier);
    row("type name of an object", u"Box {", 0, own, u"Box", u"Box.zel:3", ComponentIdentifier);
    row("object", u"Box {", 4, own, u"Box", u"Box.zel:3", ComponentIdentifier);
    row("component", u"VB\n\n", 3, own, u"Main", u"Main.zel:4", ComponentIdentifier);
    row("import with a qualifier", u"as VB", 3, own, u"VB", u"null", ModuleQualifierIdentifier);
    row("import without one", u"import VyrBrisk\n", 2, own, u"-", u"", 0);
    // Grouped and attached properties.
    row("grouped property", u"font.pixelSize", 0, own, u"font", u"VBriskText",
        GroupedPropertyIdentifier);
    row("member of a group", u"font.pixelSize", 5, own, u"pixelSize", u"VFont", PropertyIdentifier);
    // The attached type a binding names is the scope of its attached block.
    row("attached type", u"Keys.onPressed", 0, own, u"Keys", u"Main.zel:22",
        AttachedTypeIdentifier);
    row("attached type, actual type", u"Keys.onPressed", 0, actual, u"Keys", u"Main.zel:22",
        AttachedTypeIdentifier);
    // Elements that act on another object.
    row("handler in a connections element", u"function onHit", 9, own, u"onHit", u"Box.zel:3",
        SignalHandlerIdentifier);
    row("string naming the target's property", u"\"size\"", 1, own, u"size", u"Box.zel:3",
        PropertyIdentifier);
    // Kinds without a rule.
    row("array", u"[1, 2]", 0, own, u"-", u"", 0);
}

void TestZellsResolve::resolveExpressionType()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(int, option);
    VFETCH(VString, name);
    VFETCH(VString, scope);
    VFETCH(int, kind);

    const ZellsTest::Workspace &ws = boxAndMain();
    const DomItem item = ws.itemAt(u"Main.zel"_s, marker, at);
    VVERIFY2(item, "no item at the position");
    const std::optional<ExpressionType> type =
        VZelLSUtils::resolveExpressionType(item, VZelLSUtils::ResolveOptions(option));
    if (name == u"-"_s) {
        VVERIFY(!type);
        return;
    }
    VVERIFY2(type, domTypeToString(item.internalKind()).toUtf8().constData());
    VCOMPARE(type->name.value_or(u"<none>"_s), name);
    VCOMPARE(ws.describe(type->semanticScope), scope);
    VCOMPARE(int(type->type), kind);
}

void TestZellsResolve::callResult()
{
    // A call of a method with a declared result type: no name, the result's
    // type. The call is the parent of its callee.
    const ZellsTest::Workspace &ws = boxAndMain();
    const DomItem call = ws.itemAt(u"Main.zel"_s, u"callIt( )"_s).directParent();
    VCOMPARE(call.internalKind(), DomType::ScriptCallExpression);
    const std::optional<ExpressionType> type =
        VZelLSUtils::resolveExpressionType(call, ResolveOwnerType);
    VVERIFY(type);
    VVERIFY(!type->name);
    VCOMPARE(ws.describe(type->semanticScope), u"VBriskItem"_s);
    VCOMPARE(int(type->type), int(UnknownIdentifier));
}

void TestZellsResolve::namesInAScope()
{
    // What a name is in the scope of Main.zel's root object and of the Box
    // object (whose type is Box.zel).
    const ZellsTest::Workspace &ws = boxAndMain();
    const ScopePtr root = ws.itemAt(u"Main.zel"_s, u"Item {"_s, 5).semanticScope().toStrongRef();
    const ScopePtr box = ws.itemAt(u"Main.zel"_s, u"Box {"_s, 4).semanticScope().toStrongRef();
    VVERIFY(root && box);
    struct Row
    {
        const char *what;
        ScopePtr scope;
        VString asked;
        VString name; // empty: nothing
        IdentifierType kind;
    };
    const Row rows[] = {
        {"property", root, u"count"_s, u"count"_s, PropertyIdentifier},
        {"changed signal", root, u"countChanged"_s, u"count"_s, PropertyChangedSignalIdentifier},
        {"changed handler", root, u"onCountChanged"_s, u"count"_s,
         PropertyChangedHandlerIdentifier},
        // A changed signal with a parameter makes its handler a plain one.
        {"changed signal with a parameter", root, u"onObjectNameChanged"_s, u"objectNameChanged"_s,
         SignalHandlerIdentifier},
        {"signal", root, u"moved"_s, u"moved"_s, SignalIdentifier},
        {"handler", root, u"onMoved"_s, u"moved"_s, SignalHandlerIdentifier},
        {"method", root, u"total"_s, u"total"_s, MethodIdentifier},
        // A handler name whose signal is a method is no handler.
        {"handler of a method", root, u"onTotal"_s, u""_s, UnknownIdentifier},
        {"inherited signal", box, u"hit"_s, u"hit"_s, SignalIdentifier},
        {"inherited handler", box, u"onHit"_s, u"hit"_s, SignalHandlerIdentifier},
        {"unknown", box, u"nothing"_s, u""_s, UnknownIdentifier},
    };
    for (const Row &row : rows) {
        const std::optional<SignalOrProperty> r = resolveNameInZelScope(row.asked, row.scope);
        VVERIFY2(bool(r) == !row.name.isEmpty(), row.what);
        if (r) {
            VVERIFY2(r->name == row.name, row.what);
            VVERIFY2(r->type == row.kind, row.what);
        }
    }
    VVERIFY(!resolveNameInZelScope(u"count"_s, nullptr));
    VCOMPARE(hasMethodOrSignal(box, u"grow"_s), std::optional<IdentifierType>(MethodIdentifier));
    VCOMPARE(hasMethodOrSignal(box, u"hit"_s), std::optional<IdentifierType>(SignalIdentifier));
    VVERIFY(!hasMethodOrSignal(box, u"size"_s));
    // Signals of enclosing objects are found from a nested one.
    const ScopePtr text = ws.itemAt(u"Main.zel"_s, u"Text {"_s, 5).semanticScope().toStrongRef();
    const auto moved = methodFromReferrerScope(text, u"onMoved"_s, ResolveOwnerType);
    VVERIFY(moved);
    VCOMPARE(ws.describe(moved->semanticScope), u"Main.zel:4"_s);
    VCOMPARE(int(moved->type), int(SignalHandlerIdentifier));
}

void TestZellsResolve::definingScopes()
{
    const ZellsTest::Workspace &ws = boxAndMain();
    const ScopePtr box = ws.itemAt(u"Main.zel"_s, u"Box {"_s, 4).semanticScope().toStrongRef();
    VVERIFY(box);
    struct Row
    {
        const char *what;
        ScopePtr found;
        VString expected;
    };
    const Row rows[] = {
        {"own binding is no declaration", findDefiningScopeForProperty(box, u"size"_s),
         u"Box.zel:3"_s},
        {"property of a described base", findDefiningScopeForProperty(box, u"width"_s),
         u"VBriskItem"_s},
        {"binding: a method", findDefiningScopeForBinding(box, u"grow"_s), u"Box.zel:3"_s},
        {"binding: a base's property", findDefiningScopeForBinding(box, u"objectName"_s),
         u"VObject"_s},
        {"method", findDefiningScopeForMethod(box, u"hit"_s), u"Box.zel:3"_s},
        {"enumeration", findDefiningScopeForEnumeration(box, u"Mode"_s), u"Box.zel:3"_s},
        {"enumeration key", findDefiningScopeForEnumerationKey(box, u"Large"_s), u"Box.zel:3"_s},
        {"nothing", findDefiningScopeForProperty(box, u"nothing"_s), u"null"_s},
        {"owner along bases", propertyOwnerFrom(box, u"height"_s), u"VBriskItem"_s},
        {"method owner", methodOwnerFrom(box, u"grow"_s), u"Box.zel:3"_s},
        {"no owner", methodOwnerFrom(box, u"nothing"_s), u"null"_s},
        {"null scope", findDefiningScopeForMethod(nullptr, u"hit"_s), u"null"_s},
    };
    for (const Row &row : rows)
        VVERIFY2(ws.describe(row.found) == row.expected, row.what);
}

void TestZellsResolve::nothingWithoutScopesOrParse()
{
    // A document with a syntax error: no items, nothing resolves, no crash.
    const ZellsTest::Workspace broken({{u"Broken.zel"_s, u"Item {\n    width: (\n}\n"_s}});
    const DomItem doc = broken.document(u"Broken.zel"_s);
    int resolved = 0;
    for (int line = 0; line < 3; ++line) {
        for (const ItemLocation &l : itemsFromTextLocation(doc, line, 4)) {
            resolved += VZelLSUtils::resolveExpressionType(l.domItem, ResolveOwnerType) ? 1 : 0;
            resolved += findDefinitionOf(l.domItem) ? 1 : 0;
        }
    }
    VCOMPARE(resolved, 0);
    // Built without type analysis: items are found, but nothing has a scope.
    const DomItem plain = DomItem::fromCode(u"Item { width: 3; height: width }"_s);
    const VList<ItemLocation> items = itemsFromTextLocation(plain, 0, 29);
    VVERIFY(!items.isEmpty());
    VVERIFY(!VZelLSUtils::resolveExpressionType(items.first().domItem, ResolveOwnerType));
    VVERIFY(!findDefinitionOf(items.first().domItem));
    VVERIFY(findUsagesOf(items.first().domItem).isEmpty());
    // The empty item.
    VVERIFY(!VZelLSUtils::resolveExpressionType(DomItem(), ResolveOwnerType));
    VVERIFY(itemsFromTextLocation(DomItem(), 0, 0).isEmpty());
}

void TestZellsResolve::cyclicBasesEnd()
{
    // A.zel is a B, B.zel an A; C.zel is a C. Every walk along the bases
    // stops at a type met before.
    const ZellsTest::Workspace ws({{u"A.zel"_s, u"B {\n    property int a: 1\n}\n"_s},
                                   {u"B.zel"_s, u"A {\n    signal b()\n}\n"_s},
                                   {u"C.zel"_s, u"C {\n    width: nothing\n}\n"_s}});
    const DomItem a = ws.itemAt(u"A.zel"_s, u"B {"_s, 2);
    const ScopePtr scope = a.semanticScope().toStrongRef();
    VVERIFY(scope);
    VVERIFY(!propertyOwnerFrom(scope, u"missing"_s));
    VVERIFY(!methodOwnerFrom(scope, u"missing"_s));
    VVERIFY(!findDefiningScopeForProperty(scope, u"missing"_s));
    VVERIFY(!resolveNameInZelScope(u"onMissing"_s, scope));
    const DomItem nothing = ws.itemAt(u"C.zel"_s, u"nothing"_s);
    VVERIFY(nothing);
    VVERIFY(!VZelLSUtils::resolveExpressionType(nothing, ResolveOwnerType));
    VCOMPARE(findUsagesOf(ws.itemAt(u"A.zel"_s, u"int a"_s, 4)).usagesInFile().size(),
             vsizetype(1));
}

void TestZellsResolve::longMemberChain()
{
    // A chain of many members resolves member by member in a loop: the
    // first part is the id, every unknown member gives the base back.
    const int parts = 2000;
    VString chain = u"root"_s;
    for (int i = 1; i < parts; ++i)
        chain += u".m"_s;
    const ZellsTest::Workspace ws(
        {{u"Chain.zel"_s,
          u"import VyrBrisk\nItem {\n    id: root\n    x: "_s + chain + u"\n}\n"_s}});
    const DomItem last = ws.itemAt(u"Chain.zel"_s, chain, int(chain.size()) - 1);
    if (last.internalKind() != DomType::ScriptIdentifierExpression)
        VSKIP("the document builder refuses a chain this long");
    const std::optional<ExpressionType> type =
        VZelLSUtils::resolveExpressionType(last, ResolveOwnerType);
    VVERIFY(type);
    VCOMPARE(type->name.value_or(VString()), u"root"_s);
    VCOMPARE(int(type->type), int(ObjectIdIdentifier));
    VCOMPARE(fieldMemberExpressionBits(last, last).size(), vsizetype(parts - 1));
}

void TestZellsResolve::sameAnswersWithAMemo()
{
    // Every name of Main.zel (bindings, handlers with parameters, methods
    // with nested blocks, members) resolves the same while a memo keeps what
    // the names before it found about their owners, on a first and a second
    // pass through the memo.
    const ZellsTest::Workspace &ws = boxAndMain();
    VList<DomItem> names;
    ws.document(u"Main.zel"_s).visitTree(Path(), [&names](const Path &, const DomItem &item, bool) {
        if (item.internalKind() == DomType::ScriptIdentifierExpression)
            names.append(item);
        return true;
    });
    VVERIFY(names.size() > 20);
    for (const VZelLSUtils::ResolveOptions option : {ResolveOwnerType, ResolveActualType}) {
        VList<std::optional<ExpressionType>> plain;
        for (const DomItem &name : names)
            plain.append(VZelLSUtils::resolveExpressionType(name, option));
        const ResolveMemo memo;
        for (int pass = 0; pass < 2; ++pass) {
            for (vsizetype i = 0; i < names.size(); ++i) {
                const std::optional<ExpressionType> kept =
                    VZelLSUtils::resolveExpressionType(names.at(i), option);
                VCOMPARE(bool(kept), bool(plain.at(i)));
                if (!kept)
                    continue;
                VCOMPARE(kept->name.value_or(u"<none>"_s), plain.at(i)->name.value_or(u"<none>"_s));
                VVERIFY(kept->semanticScope == plain.at(i)->semanticScope);
                VCOMPARE(int(kept->type), int(plain.at(i)->type));
            }
        }
    }
}

void TestZellsResolve::bothOptionsInOneMemo_data()
{
    // Which option each name of Main.zel is resolved with first while one
    // memo holds the answers of both.
    VTest::addColumn<int>("first");
    VTest::addColumn<VString>("document");
    VTest::newRow("owner type first") << int(ResolveOwnerType) << u"Main.zel"_s;
    VTest::newRow("actual type first") << int(ResolveActualType) << u"Main.zel"_s;
    // Enough searches that the memo's tables grow several times.
    VTest::newRow("many names, owner type first") << int(ResolveOwnerType) << u"Many.zel"_s;
    VTest::newRow("many names, actual type first") << int(ResolveActualType) << u"Many.zel"_s;
}

void TestZellsResolve::bothOptionsInOneMemo()
{
    // A search that found nothing one way finds nothing the other way, but
    // a name that is found answers with its owner one way and its own type
    // the other: with both kept in one memo, each answer is still the one
    // the name gets on its own.
    VFETCH(int, first);
    VFETCH(VString, document);
    const VZelLSUtils::ResolveOptions options[2] = {VZelLSUtils::ResolveOptions(first),
                                                    VZelLSUtils::ResolveOptions(1 - first)};
    const ZellsTest::Workspace &ws = document == u"Main.zel"_s ? boxAndMain() : manyNames();
    VList<DomItem> names;
    ws.document(document).visitTree(Path(), [&names](const Path &, const DomItem &item, bool) {
        if (item.internalKind() == DomType::ScriptIdentifierExpression)
            names.append(item);
        return true;
    });
    VVERIFY(names.size() > 20);
    VList<VString> plain[2];
    bool optionsDiffer = false;
    for (const DomItem &name : names) {
        for (int o = 0; o < 2; ++o)
            plain[o].append(answerText(VZelLSUtils::resolveExpressionType(name, options[o])));
        optionsDiffer = optionsDiffer || plain[0].last() != plain[1].last();
    }
    // Names whose two answers differ, or the rows could not tell an answer
    // given for the wrong option.
    VVERIFY(optionsDiffer);
    const ResolveMemo memo;
    for (vsizetype i = 0; i < names.size(); ++i) {
        for (int o = 0; o < 2; ++o)
            VCOMPARE(answerText(VZelLSUtils::resolveExpressionType(names.at(i), options[o])),
                     plain[o].at(i));
    }
}

// Every item of Main.zel resolves the same, in both options, when the
// walk that reaches it lends its trail (and a memo is active, as in the
// highlighter) as when each is resolved on its own afterwards.
void TestZellsResolve::sameAnswersOnAWalksTrail()
{
    const ZellsTest::Workspace &ws = boxAndMain();
    const DomItem doc = ws.document(u"Main.zel"_s);
    VVERIFY(bool(doc));
    VList<DomItem> items;
    VStringList onTrail;
    visitOnATrail(doc, [&](const Path &, const DomItem &item, bool) {
        items.append(item);
        onTrail.append(bothAnswers(item));
        return true;
    });
    VVERIFY(items.size() > 200);
    int resolved = 0;
    for (vsizetype i = 0; i < items.size(); ++i) {
        const VString alone = bothAnswers(items.at(i));
        VCOMPARE(onTrail.at(i), alone);
        resolved += alone.startsWith(u'-') ? 0 : 1;
    }
    VVERIFY(resolved > 30);
}

// Every name of Main.zel resolves the same, and every script item has the
// same parent, when the walk that reaches it tells the memo the items above
// it (its trail's line, as the highlighter's walk does) as when each is
// resolved on its own afterwards.
void TestZellsResolve::sameAnswersFromAWalksLine()
{
    const ZellsTest::Workspace &ws = boxAndMain();
    const DomItem doc = ws.document(u"Main.zel"_s);
    VVERIFY(bool(doc));
    VList<DomItem> names;
    VStringList fromLine;
    int parents = 0;
    int wrongParents = 0;
    visitOnATrail(doc, [&](const Path &, const DomItem &item, bool) {
        if (std::get_if<ScriptElementDomWrapper>(&item.itemElement())) {
            wrongParents += VZelLSUtils::parentItem(item) == item.directParent() ? 0 : 1;
            ++parents;
        }
        if (item.internalKind() != DomType::ScriptIdentifierExpression)
            return true;
        const WalkLine line(item);
        names.append(item);
        fromLine.append(bothAnswers(item));
        wrongParents += VZelLSUtils::parentItem(item) == item.directParent() ? 0 : 1;
        return true;
    });
    VVERIFY(names.size() > 20);
    VVERIFY(parents > 100);
    VCOMPARE(wrongParents, 0);
    int resolved = 0;
    for (vsizetype i = 0; i < names.size(); ++i) {
        const VString alone = bothAnswers(names.at(i));
        VCOMPARE(fromLine.at(i), alone);
        resolved += alone.startsWith(u'-') ? 0 : 1;
    }
    VVERIFY(resolved > 20);
}

// The object around a name, the outermost one and the parent of each script
// item above the name are the same read from the line a walk gives as found
// from the name: in Main.zel, names of the root object and of objects inside
// it, in expressions of a few levels.
void TestZellsResolve::objectsAndParentsFromAWalksLine()
{
    const ZellsTest::Workspace &ws = boxAndMain();
    const DomItem doc = ws.document(u"Main.zel"_s);
    VVERIFY(bool(doc));
    int names = 0;
    int parents = 0;
    int wrongParents = 0;
    int inObjects = 0;
    int inner = 0;
    int wrong = 0;
    visitOnATrail(doc, [&](const Path &, const DomItem &item, bool) {
        if (item.internalKind() != DomType::ScriptIdentifierExpression)
            return true;
        DomItem object;
        DomItem root;
        {
            const WalkLine line(item);
            object = VZelLSUtils::zelObjectOf(item);
            root = VZelLSUtils::rootZelObjectOf(item);
            for (vsizetype i = 1; i + 1 < line.up.size(); ++i) {
                const DomItem above = line.up.at(i);
                if (!std::get_if<ScriptElementDomWrapper>(&above.itemElement()))
                    continue;
                wrongParents += VZelLSUtils::parentItem(above) == above.directParent() ? 0 : 1;
                ++parents;
            }
        }
        ++names;
        wrong += object == item.zelObject() ? 0 : 1;
        wrong += root == item.rootZelObject(GoTo::MostLikely) ? 0 : 1;
        inObjects += object ? 1 : 0;
        inner += object && object != root ? 1 : 0;
        return true;
    });
    VVERIFY(names > 20);
    VVERIFY(inObjects > 20);
    VVERIFY(inner > 3);
    VCOMPARE(wrong, 0);
    VVERIFY(parents > 20);
    VCOMPARE(wrongParents, 0);
}

void TestZellsResolve::objectsOfOneTypeInAWalk_data()
{
    // Rows.zel: objects of one type (Box) and of types that the walk's memo
    // searches once for all of them, beside objects whose own members or
    // parents make the same name mean something else. Each row is a name and
    // what it means by the rules: its own object's member first, then the
    // type's, then the parents'. "-" is no result.
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<VString>("scope");
    VTest::addColumn<int>("kind");
    const auto row = [](const char *what, const char16_t *marker, int at, const char16_t *scope,
                        int kind) {
        VTest::newRow(what) << VString(marker) << at << VString(scope) << kind;
    };
    row("the type's property", u"size + grow(1)", 0, u"Box.zel:3", PropertyIdentifier);
    row("the type's method", u"grow(1)", 0, u"Box.zel:3", MethodIdentifier);
    row("an own property over the type's", u"size + grow(2)", 0, u"Rows.zel:9", PropertyIdentifier);
    row("an own method over the type's", u"grow(2)", 0, u"Rows.zel:9", MethodIdentifier);
    row("the type's property after an own one", u"size + grow(3)", 0, u"Box.zel:3",
        PropertyIdentifier);
    row("the type's method after an own one", u"grow(3)", 0, u"Box.zel:3", MethodIdentifier);
    row("the handler of an own property's change", u"onOtherChanged; }", 0, u"Rows.zel:9",
        SignalHandlerIdentifier);
    row("no such handler in the type", u"onOtherChanged }", 0, u"-", 0);
    row("the nearest parent's property", u"total }", 0, u"Rows.zel:20", PropertyIdentifier);
    row("another parent's property", u"total } // root's", 0, u"Rows.zel:3", PropertyIdentifier);
    // Of the bindings of a name, an interceptor comes after the others.
    row("a grouped binding after an interceptor", u"font\n", 0, u"VBriskText",
        GroupedPropertyIdentifier);
}

void TestZellsResolve::objectsOfOneTypeInAWalk()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(VString, scope);
    VFETCH(int, kind);

    static const ZellsTest::Workspace ws(
        ZellsTest::boxAndMainWith({{u"Rows.zel"_s, u"import VyrBrisk\n"
                                                   u"\n"
                                                   u"Item {\n"
                                                   u"    property int total: 1\n"
                                                   u"    Box {\n"
                                                   u"        width: size + grow(1)\n"
                                                   u"        height: { onOtherChanged }\n"
                                                   u"    }\n"
                                                   u"    Box {\n"
                                                   u"        property int size: 5\n"
                                                   u"        property int other: 2\n"
                                                   u"        function grow(by) { return by }\n"
                                                   u"        width: size + grow(2)\n"
                                                   u"        height: { onOtherChanged; }\n"
                                                   u"    }\n"
                                                   u"    Box {\n"
                                                   u"        width: size + grow(3)\n"
                                                   u"        height: { onOtherChanged }\n"
                                                   u"    }\n"
                                                   u"    Item {\n"
                                                   u"        property int total: 2\n"
                                                   u"        Item { x: total }\n"
                                                   u"    }\n"
                                                   u"    Item { x: total } // root's\n"
                                                   u"    Text {\n"
                                                   u"        Behavior on font { }\n"
                                                   u"        font.bold: true\n"
                                                   u"        x: font\n"
                                                   u"    }\n"
                                                   u"}\n"_s}}));
    const DomItem target = ws.itemAt(u"Rows.zel"_s, marker, at);
    const auto *id = target.as<ScriptElements::IdentifierExpression>();
    VVERIFY2(id, "no name at the position");
    const auto describe = [](const std::optional<ExpressionType> &r,
                             const ZellsTest::Workspace &w) {
        return r ? w.describe(r->semanticScope) + u' ' + VString::number(int(r->type)) : u"- 0"_s;
    };
    const VString expected = scope == u"-"_s ? u"- 0"_s : scope + u' ' + VString::number(kind);
    // Alone, without a memo.
    VCOMPARE(describe(VZelLSUtils::resolveExpressionType(target, ResolveOwnerType), ws), expected);

    // In a walk that resolves every name of the document in turn, both
    // ways, with a memo: the names before the row's have filled it.
    std::optional<VString> inWalk;
    int names = 0;
    visitOnATrail(ws.document(u"Rows.zel"_s), [&](const Path &, const DomItem &item, bool) {
        const auto *name = item.as<ScriptElements::IdentifierExpression>();
        if (!name)
            return true;
        ++names;
        const VString owner =
            describe(VZelLSUtils::resolveExpressionType(item, ResolveOwnerType), ws);
        VZelLSUtils::resolveExpressionType(item, ResolveActualType);
        if (name->mainRegion().offset == id->mainRegion().offset)
            inWalk = owner;
        return true;
    });
    VVERIFY(names > 15);
    VVERIFY2(inWalk, "the walk did not reach the name");
    VCOMPARE(*inWalk, expected);
}

void TestZellsResolve::namesSeenFromTheWholeDocument_data()
{
    // Doc.zel, a text, with inline components declared after the property
    // that names one, an inline component's enumeration in Holder.zel and a
    // state that changes a property of another object.
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("scope");
    VTest::addColumn<int>("kind");
    const auto row = [](const char *what, const char16_t *marker, int at, const char16_t *name,
                        const char16_t *scope, int kind) {
        VTest::newRow(what) << VString(marker) << at << VString(name) << VString(scope) << kind;
    };
    // The text has a property "font": the type of the same spelling is meant.
    row("type of a property", u"font copy", 0, u"font", u"VFont", ComponentIdentifier);
    row("property of the same spelling", u"top.font", 4, u"font", u"VBriskText",
        PropertyIdentifier);
    row("member of a type declared further down", u"next.depth", 5, u"depth", u"Doc.zel:9",
        PropertyIdentifier);
    row("enumeration value of another document's inline component", u"Inner.Large", 6, u"Large",
        u"Holder.zel:4", EnumerationValueIdentifier);
    row("enumeration of another document's inline component", u"Inner.Mode", 6, u"Mode",
        u"Holder.zel:4", EnumerationIdentifier);
    // The name of a binding of a state change is the target's property.
    row("binding of a state change", u"flag: true", 0, u"flag", u"Doc.zel:13", PropertyIdentifier);
}

void TestZellsResolve::namesSeenFromTheWholeDocument()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(VString, name);
    VFETCH(VString, scope);
    VFETCH(int, kind);

    static const ZellsTest::Workspace ws(
        {{u"Holder.zel"_s, u"import VyrBrisk\n"
                           u"\n"
                           u"Item {\n"
                           u"    component Inner: Item {\n"
                           u"        enum Mode { Small, Large }\n"
                           u"    }\n"
                           u"}\n"_s},
         {u"Doc.zel"_s, u"import VyrBrisk\n"
                        u"\n"
                        u"Text {\n"
                        u"    id: top\n"
                        u"    property font copy: top.font\n"
                        u"    property First first\n"
                        u"    property int deep: first.next.depth\n"
                        u"    component First: Item { property Second next }\n"
                        u"    component Second: Item { property int depth }\n"
                        u"    property int mode: Holder.Inner.Large\n"
                        u"    property int modes: Holder.Inner.Mode.Small\n"
                        u"    states: State { PropertyChanges { target: other; flag: true } }\n"
                        u"    Item { id: other; property bool flag }\n"
                        u"}\n"_s}});
    const DomItem item = ws.itemAt(u"Doc.zel"_s, marker, at);
    VVERIFY2(item, "no item at the position");
    const std::optional<ExpressionType> type =
        VZelLSUtils::resolveExpressionType(item, ResolveOwnerType);
    VVERIFY2(type, domTypeToString(item.internalKind()).toUtf8().constData());
    VCOMPARE(type->name.value_or(u"<none>"_s), name);
    VCOMPARE(ws.describe(type->semanticScope), scope);
    VCOMPARE(int(type->type), kind);
}

void TestZellsResolve::componentTypedParameterReleased()
{
    // A function of an inline component whose parameter has that component
    // as its type: the document's scopes go with the document.
    std::weak_ptr<const VZelJSScope> component;
    {
        const ZellsTest::Workspace ws(
            {{u"Own.zel"_s, u"import VyrBrisk\n"
                            u"Item {\n"
                            u"    component Node: Item {\n"
                            u"        function same(other: Node) { return other === this }\n"
                            u"    }\n"
                            u"}\n"_s}});
        const std::optional<ExpressionType> type = VZelLSUtils::resolveExpressionType(
            ws.itemAt(u"Own.zel"_s, u"other: Node"_s, 7), ResolveOwnerType);
        VVERIFY(type);
        VCOMPARE(ws.describe(type->semanticScope), u"Own.zel:3"_s);
        component = type->semanticScope;
    }
    VVERIFY(component.expired());
}

VTEST_MAIN(TestZellsResolve)
