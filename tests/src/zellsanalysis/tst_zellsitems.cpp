// Member accesses taken apart, and the DOM items under a position: both
// containment rules, the colon shared by a property definition and its
// binding, the neighbours of the chosen item, positions at and past the end
// of a document, and the one item that starts at a source location.

#include "zellsanalysisfixture.h"

#include "zeldom/vzeldomconstants.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <climits>

using namespace VZelLSUtils;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Every test reads this one workspace. It is built on the first call and then handed out by
// reference until the program ends, so the tests must only read it. Access.zel is added to the
// Box.zel and Main.zel that other rows look into, and each of its lines holds one shape of
// expression.
const ZellsTest::Workspace &documents()
{
    static const ZellsTest::Workspace ws(
        ZellsTest::boxAndMainWith({{u"Access.zel"_s, u"import VyrBrisk\n"
                                                     u"Item {\n"
                                                     u"    x: a.b\n"
                                                     u"    y: a[b]\n"
                                                     u"    z: a.b.c\n"
                                                     u"    w: k+1\n"
                                                     u"    v: f()\n"
                                                     u"    u: lone\n"
                                                     u"}\n"_s}}));
    return ws;
}

// The item at a marker, or its parent (up = 1), of Access.zel.
DomItem accessItem(const VString &marker, int at, int up = 0)
{
    // The offset `at` counts from the start of the marker, so in "a.b" 0 is a and 2 is b. The
    // marker "a.b\n" needs its line break: without it the text would also match the start of
    // a.b.c.
    DomItem item = documents().itemAt(u"Access.zel"_s, marker, at);
    for (int i = 0; i < up; ++i)
        item = item.directParent();
    return item;
}

// Joins the kinds in the order of the list, so a comparison checks the order of the items as well
// as their kinds. An empty list gives an empty string.
VString kindsOf(const VList<ItemLocation> &items)
{
    VStringList kinds;
    for (const ItemLocation &l : items)
        kinds.append(domTypeToString(l.domItem.internalKind()));
    return kinds.join(u',');
}

// Not every item has a name field: where it is missing or empty, the identifier field is read
// instead. An item with neither gives an empty string.
VString nameOf(const DomItem &item)
{
    const VString name = item.field(u"name").value().toString();
    return name.isEmpty() ? item.field(u"identifier").value().toString() : name;
}

} // namespace

// Three of the tests run over rows from the matching _data function, and the other two walk a
// small table or list of checks of their own. They look up items in the shared workspace and
// compare kinds, names or joined text, never the items themselves.
class TestZellsItems : public VObject
{
    V_OBJECT(TestZellsItems, VObject)

private:
    void memberAccessTests_data();
    void memberAccessTests();
    void memberExpressionBits_data();
    void memberExpressionBits();
    void itemsAtPosition_data();
    void itemsAtPosition();
    void documentEnds();
    void sourceLocationToItem();

    // The list repeats every slot declared above, the _data functions included, so the two have to
    // be kept in step.
    V_META_BEGIN
    V_SLOT(memberAccessTests_data)
    V_SLOT(memberAccessTests)
    V_SLOT(memberExpressionBits_data)
    V_SLOT(memberExpressionBits)
    V_SLOT(itemsAtPosition_data)
    V_SLOT(itemsAtPosition)
    V_SLOT(documentEnds)
    V_SLOT(sourceLocationToItem)
    V_META_END
};

// The column names and types are the ones memberAccessTests fetches, and each row gives its values
// in the order in which the columns are added.
void TestZellsItems::memberAccessTests_data()
{
    // The item at `at` of the marker (or its parent, up = 1) and what the
    // three tests say of it.
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<int>("up");
    VTest::addColumn<bool>("expression");
    VTest::addColumn<bool>("access");
    VTest::addColumn<bool>("base");
    VTest::newRow("a in a.b") << u"a.b\n"_s << 0 << 0 << false << false << true;
    VTest::newRow("b in a.b") << u"a.b\n"_s << 2 << 0 << false << true << false;
    VTest::newRow("a.b") << u"a.b\n"_s << 0 << 1 << true << false << false;
    // Brackets do not count as a field member: neither the parts of a[b] nor the whole pass any of
    // the three tests.
    VTest::newRow("a in a[b]") << u"a[b]"_s << 0 << 0 << false << false << false;
    VTest::newRow("b in a[b]") << u"a[b]"_s << 2 << 0 << false << false << false;
    VTest::newRow("a[b]") << u"a[b]"_s << 0 << 1 << false << false << false;
    VTest::newRow("a in a.b.c") << u"a.b.c"_s << 0 << 0 << false << false << true;
    // A chain nests to the left, as (a.b).c. So b is the accessed member of the inner a.b and at
    // the same time the base for c, the one row where two of the tests hold.
    VTest::newRow("b in a.b.c") << u"a.b.c"_s << 2 << 0 << false << true << true;
    VTest::newRow("c in a.b.c") << u"a.b.c"_s << 4 << 0 << false << true << false;
    // Both k+1 and a.b are of the kind ScriptBinaryExpression, as the rows of itemsAtPosition
    // show, so the kind alone cannot tell a member expression. This row fails if the operator is
    // ignored.
    VTest::newRow("a + operand") << u"k+1"_s << 0 << 1 << false << false << false;
    VTest::newRow("lone identifier") << u"lone"_s << 0 << 0 << false << false << false;
}

void TestZellsItems::memberAccessTests()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(int, up);
    VFETCH(bool, expression);
    VFETCH(bool, access);
    VFETCH(bool, base);
    const DomItem item = accessItem(marker, at, up);
    // Some rows expect false from all three tests, which an item that was not found might give as
    // well. This check keeps such a row from passing for the wrong reason.
    VVERIFY(item);
    VCOMPARE(isFieldMemberExpression(item), expression);
    VCOMPARE(isFieldMemberAccess(item), access);
    VCOMPARE(isFieldMemberBase(item), base);
}

void TestZellsItems::memberExpressionBits_data()
{
    // The item and the stop: "self", its parent "parent" or none "empty";
    // the parts joined by "|", then the qualifiers of the item.
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<int>("up");
    VTest::addColumn<VString>("stop");
    VTest::addColumn<VString>("bits");
    VTest::addColumn<VString>("qualifiers");
    VTest::newRow("b stopped at b") << u"a.b\n"_s << 2 << 0 << u"self"_s << u"a"_s << u"a."_s;
    VTest::newRow("a.b stopped at itself")
        << u"a.b\n"_s << 0 << 1 << u"self"_s << u"a"_s << u"a."_s;
    // The same item as in the row before, but with no stop, so the right side b joins the parts.
    // The qualifiers stay "a." because they do not depend on the stop.
    VTest::newRow("a.b to its end") << u"a.b\n"_s << 0 << 1 << u"empty"_s << u"a|b"_s << u"a."_s;
    // Nothing stands before a, so it has no qualifiers, yet it is still given as a part although
    // it is the stop itself. The stopped lone identifier below behaves the same way.
    VTest::newRow("a of a.b") << u"a.b\n"_s << 0 << 0 << u"self"_s << u"a"_s << u""_s;
    VTest::newRow("lone identifier") << u"lone"_s << 0 << 0 << u"empty"_s << u"lone"_s << u""_s;
    VTest::newRow("lone identifier, stopped")
        << u"lone"_s << 0 << 0 << u"self"_s << u"lone"_s << u""_s;
    // One step up from f is the call, which is no member expression: it gives no parts and no
    // qualifiers.
    VTest::newRow("call") << u"f()"_s << 0 << 1 << u"empty"_s << u""_s << u""_s;
    // Chains give every part in order.
    VTest::newRow("c stopped at c") << u"a.b.c"_s << 4 << 0 << u"self"_s << u"a|b"_s << u"a.b."_s;
    VTest::newRow("b of a chain stopped at b")
        << u"a.b.c"_s << 2 << 0 << u"self"_s << u"a"_s << u"a."_s;
    VTest::newRow("a.b.c to its end")
        << u"a.b.c"_s << 4 << 1 << u"empty"_s << u"a|b|c"_s << u"a.b."_s;
    // The stop is the direct parent of c, the item that the row above starts from. The parts are
    // the same as when stopping at c itself: a and b, without c.
    VTest::newRow("c stopped at the inner access")
        << u"a.b.c"_s << 4 << 0 << u"parent"_s << u"a|b"_s << u"a.b."_s;
}

void TestZellsItems::memberExpressionBits()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(int, up);
    VFETCH(VString, stop);
    VFETCH(VString, bits);
    VFETCH(VString, qualifiers);
    const DomItem item = accessItem(marker, at, up);
    VVERIFY(item);
    // An empty DomItem means no stop, so the parts run to the end of the expression.
    const DomItem stopAt = stop == u"self"_s     ? item
                           : stop == u"parent"_s ? item.directParent()
                                                 : DomItem();
    VCOMPARE(VStringList(fieldMemberExpressionBits(item, stopAt)).join(u'|'), bits);
    VCOMPARE(qualifiersFrom(item), qualifiers);
}

void TestZellsItems::itemsAtPosition_data()
{
    // The kinds of the items found: the chosen one first, then its
    // neighbours.
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<VString>("kinds");
    VTest::newRow("inside an identifier")
        << u"Main.zel"_s << u"width: count"_s << 8 << u"ScriptIdentifierExpression"_s;
    // Offset 12 is the end of the line, just behind count. The end of an identifier still belongs
    // to it here, while in the next two rows the same place behind an operand belongs to the whole
    // binary expression.
    VTest::newRow("right after an identifier")
        << u"Main.zel"_s << u"width: count\n"_s << 12 << u"ScriptIdentifierExpression"_s;
    VTest::newRow("after a binary expression's left operand")
        << u"Access.zel"_s << u"k+1"_s << 1 << u"ScriptBinaryExpression"_s;
    VTest::newRow("after a member base")
        << u"Access.zel"_s << u"a.b\n"_s << 1 << u"ScriptBinaryExpression"_s;
    VTest::newRow("before a shared colon")
        << u"Main.zel"_s << u"property int count: 1"_s << 13 << u"PropertyDefinition"_s;
    // Offset 18 is the colon itself, right behind count, which starts at 13. Definition and
    // binding share this colon, and the binding wins.
    VTest::newRow("at a shared colon")
        << u"Main.zel"_s << u"property int count: 1"_s << 18 << u"Binding"_s;
    VTest::newRow("the value after the colon")
        << u"Main.zel"_s << u"property int count: 1"_s << 20 << u"ScriptLiteral"_s;
    VTest::newRow("a binding's own colon")
        << u"Main.zel"_s << u"width: count"_s << 6 << u"Binding"_s;
    // Offset 6 lies between callIt and the bracket. The List that starts there is chosen and comes
    // first, and the identifier that ends there follows as its neighbour.
    VTest::newRow("neighbour ending where the chosen starts")
        << u"Main.zel"_s << u"callIt( )"_s << 6 << u"List,ScriptIdentifierExpression"_s;
    VTest::newRow("neighbour starting where the chosen ends")
        << u"Box.zel"_s << u"Small, Large"_s << 5 << u"EnumItem,EnumItem"_s;
}

void TestZellsItems::itemsAtPosition()
{
    VFETCH(VString, file);
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(VString, kinds);
    // The position is worked out from the marker, so a row keeps its meaning when lines are added
    // to the document above it.
    const auto [line, character] = documents().position(file, marker, at);
    VCOMPARE(kindsOf(itemsFromTextLocation(documents().document(file), line, character)), kinds);
}

void TestZellsItems::documentEnds()
{
    // Main.zel ends with a line break after its last line (30 lines): the
    // empty line after it is the end of the document, any line after that
    // is past it.
    const DomItem doc = documents().document(u"Main.zel"_s);
    VCOMPARE(kindsOf(itemsFromTextLocation(doc, 30, 0)), u"ZelObject"_s);
    VCOMPARE(kindsOf(itemsFromTextLocation(doc, 29, 1)), u"ZelObject"_s);
    struct Row
    {
        const char *what;
        int line;
        int character;
    };
    // A negative character gives nothing and is not moved to the start of its line, unlike one
    // that is too large, which is checked below. The INT_MAX and INT_MIN rows also cover values
    // where adding or subtracting one would overflow an int.
    const Row outside[] = {
        {"line past the end", 31, 0},
        {"largest line", INT_MAX, 0},
        {"largest line and character", INT_MAX, INT_MAX},
        {"negative line", -1, 0},
        {"negative character", 3, -1},
        {"smallest values", INT_MIN, INT_MIN},
    };
    for (const Row &row : outside)
        VVERIFY2(itemsFromTextLocation(doc, row.line, row.character).isEmpty(), row.what);
    // A character past the end of its line is the line's end.
    VCOMPARE(kindsOf(itemsFromTextLocation(doc, 8, INT_MAX)), u"ScriptIdentifierExpression"_s);
    // Only parsed documents have items.
    VVERIFY(itemsFromTextLocation(DomItem(documents().environment()), 0, 0).isEmpty());
}

void TestZellsItems::sourceLocationToItem()
{
    struct Row
    {
        const char *what;
        VString file;
        VZelJS::SourceLocation location; // 1-based line and column
        VString name;                    // empty: no item
    };
    const Row rows[] = {
        {"one candidate", u"Main.zel"_s, VZelJS::SourceLocation(0, 0, 9, 12), u"count"_s},
        // Two: the one that starts further right.
        {"two candidates", u"Box.zel"_s, VZelJS::SourceLocation(0, 0, 7, 22), u"Large"_s},
        {"none", u"Main.zel"_s, VZelJS::SourceLocation(0, 0, 99, 1), VString()},
        {"no line", u"Main.zel"_s, VZelJS::SourceLocation(), VString()},
    };
    for (const Row &row : rows) {
        const DomItem item = sourceLocationToDomItem(documents().document(row.file), row.location);
        // Found or not must match the row before any name is compared. Without this check, an item
        // that was wrongly not found would skip the comparison below and the row would pass.
        VVERIFY2(bool(item) == !row.name.isEmpty(), row.what);
        if (item)
            VVERIFY2(nameOf(item) == row.name, row.what);
    }
}

VTEST_MAIN(TestZellsItems)
