// The usage search looks only where a searched name is written: the same
// usages as a visit of every item, shadowing JavaScript names respected,
// whole words only, and every item visited when escapes could spell a name.

#include "zellsanalysisfixture.h"

#include "zells/analysis/vzellsusageplaces_p.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace VZelLSUtils;
using ZellsTest::Workspace;

namespace {

const VString body = u"import VyrBrisk\n"
                     u"Item {\n"
                     u"    id: root\n"
                     u"    property int size: 3\n"
                     u"    property int sizes: 4\n"
                     u"    width: size + sizes\n"
                     u"    onSizeChanged: console.log(size)\n"
                     u"    function grow() { var size = 1; return size }\n"
                     u"    height: root.size\n"_s;

// "Main.zel:line:column:length" of the `occurrence`-th `word` on a 1-based
// line of the body.
VString at(int line, const VString &word, int occurrence = 0)
{
    const VString text = body.split(u'\n').at(line - 1);
    vsizetype column = -1;
    for (int i = 0; i <= occurrence; ++i)
        column = text.indexOf(word, column + 1);
    return u"Main.zel:"_s + VString::number(line) + u':' + VString::number(column + 1) + u':' +
           VString::number(word.size());
}

} // namespace

class TestZellsUsagePlaces : public VObject
{
    V_OBJECT(TestZellsUsagePlaces, VObject)
public:
    void sameUsages_data();
    void sameUsages();
    void places();

    V_META_BEGIN
    V_SLOT(sameUsages_data)
    V_SLOT(sameUsages)
    V_SLOT(places)
    V_META_END
};

void TestZellsUsagePlaces::sameUsages_data()
{
    VTest::addColumn<VString>("tail");
    VTest::newRow("names written plainly") << u"}\n"_s;
    // An escape anywhere in the text: every item is visited.
    VTest::newRow("escapes in the text") << u"    property string t: \"\\u0041\"\n}\n"_s;
}

// The usages of a property: its declaration, its uses, its changed handler;
// not the JavaScript variable of the same name, not "sizes".
void TestZellsUsagePlaces::sameUsages()
{
    VFETCH(VString, tail);
    const Workspace ws({{u"Main.zel"_s, body + tail}});
    const Usages usages = findUsagesOf(ws.itemAt(u"Main.zel"_s, u"width: size"_s, 7));
    VStringList got;
    for (const Location &l : usages.usagesInFile())
        got << ws.relative(l.filename()) + u':' + VString::number(l.sourceLocation().startLine) +
                   u':' + VString::number(l.sourceLocation().startColumn) + u':' +
                   VString::number(l.sourceLocation().length);
    VCOMPARE(got, (VStringList{at(4, u"size"_s), at(6, u"size"_s), at(7, u"onSizeChanged"_s),
                               at(7, u"size"_s), at(9, u"size"_s)}));
}

namespace {

// The items the descent visits for `names` in `document`, or nothing when it
// declines the document; `skip` names an item kind it is told not to enter.
std::optional<VList<VZelJS::Dom::DomItem>>
placesOf(const VZelJS::Dom::DomItem &document, const VStringList &names,
         std::optional<VZelJS::Dom::DomType> skip = std::nullopt)
{
    VList<VZelJS::Dom::DomItem> items;
    bool linesHold = true;
    const bool searched = visitItemsAtNamePlaces(
        document, names,
        [&](const VZelJS::Dom::DomItem &item) { return item.internalKind() != skip; },
        [&](const VZelJS::Dom::DomItem &item, const VZelJS::Dom::FileLocations::Tree &node,
            const std::vector<const VZelJS::Dom::DomItem *> &line) {
            // The node is the item's, and the line goes up from the item
            // as its parents do.
            linesHold = linesHold && node == VZelJS::Dom::FileLocations::treeOf(item) &&
                        !line.empty() && line.front()->id() == item.id() && line.size() > 1 &&
                        line[1]->id() == item.directParent().id();
            items.append(item);
        });
    if (!linesHold)
        return VList<VZelJS::Dom::DomItem>();
    return searched ? std::optional(items) : std::nullopt;
}

} // namespace

// The items at the places of a name, enclosing items first, each once; none
// below an item the walk may not enter; no answer for a text with escapes.
void TestZellsUsagePlaces::places()
{
    const Workspace plain({{u"Main.zel"_s, body + u"}\n"_s}});
    const auto items = placesOf(plain.document(u"Main.zel"_s), {u"sizes"_s});
    VVERIFY(items);
    // "sizes" is written on lines 5 and 6: the property, then the binding
    // of width with its expression, inside the component and its object.
    VStringList lines;
    for (const VZelJS::Dom::DomItem &item : *items) {
        const auto node = VZelJS::Dom::FileLocations::treeOf(item);
        VVERIFY(node);
        lines << VString::number(node->info().fullRegion.startLine);
        // Every item found holds the word in its text.
        const VZelJS::SourceLocation region = node->info().fullRegion;
        VVERIFY(plain.code(u"Main.zel"_s).mid(region.offset, region.length).contains(u"sizes"_s));
    }
    VVERIFY2(lines.size() >= 3, lines.join(u","_s).toUtf8().constData());
    VVERIFY(lines.contains(u"2"_s)); // the root object holds both places
    VVERIFY(lines.contains(u"5"_s));
    VVERIFY(lines.contains(u"6"_s));

    // Bindings left out: the property on line 5 stays; the binding of
    // width on line 6 and the items of its expression go.
    const auto kinds = [](const VList<VZelJS::Dom::DomItem> &found) {
        VStringList names;
        for (const VZelJS::Dom::DomItem &item : found)
            names << VZelJS::Dom::domTypeToString(item.internalKind());
        return names;
    };
    VVERIFY(kinds(*items).contains(u"Binding"_s));
    VVERIFY(kinds(*items).contains(u"ScriptIdentifierExpression"_s));
    const auto withoutBindings =
        placesOf(plain.document(u"Main.zel"_s), {u"sizes"_s}, VZelJS::Dom::DomType::Binding);
    VVERIFY(withoutBindings);
    const VStringList kept = kinds(*withoutBindings);
    VVERIFY(kept.contains(u"PropertyDefinition"_s));
    VVERIFY(!kept.contains(u"Binding"_s));
    VVERIFY(!kept.contains(u"ScriptExpression"_s));
    VVERIFY(!kept.contains(u"ScriptIdentifierExpression"_s));

    const Workspace escaped(
        {{u"Main.zel"_s, body + u"    property string t: \"s\\u0069ze\"\n}\n"_s}});
    VVERIFY(!placesOf(escaped.document(u"Main.zel"_s), {u"size"_s}));
    const Workspace plainEscapes(
        {{u"Main.zel"_s, body + u"    property string t: \"a\\nb\"\n}\n"_s}});
    VVERIFY(placesOf(plainEscapes.document(u"Main.zel"_s), {u"size"_s}));
}

VTEST_MAIN(TestZellsUsagePlaces)
