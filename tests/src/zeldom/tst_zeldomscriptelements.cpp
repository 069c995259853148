// Script elements on their own: the sub-items each class offers and their
// order, the paths handed down to children, the regions recorded in a
// file-location tree, lists and generic elements.

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <functional>
#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace VZelJS::Dom::ScriptElements;
using namespace Vyr::Literals;

namespace {

using Maker = std::function<ScriptElementVariant()>;

SourceLocation loc(vuint32 offset, vuint32 length)
{
    return SourceLocation(offset, length, 1, offset + 1);
}

// Passes one range as both the first and the last location. Its length is fixed at 1 whatever the
// name, so ident(u"abc", 0) still covers one unit; a test that needs the real extent has to build
// the element itself.
std::shared_ptr<IdentifierExpression> ident(const char16_t *name, vuint32 offset)
{
    auto id = std::make_shared<IdentifierExpression>(loc(offset, 1), loc(offset, 1));
    id->setName(VStringView(name));
    return id;
}

// The defaults serve tests that look only at kinds, names or paths. Where regions are compared,
// the offset and length are given, and the element covers just that range, since the first and
// last location are the same.
std::shared_ptr<GenericScriptElement> generic(DomType kind, vuint32 offset = 0, vuint32 length = 1)
{
    auto g = std::make_shared<GenericScriptElement>(loc(offset, length), loc(offset, length));
    g->setKind(kind);
    return g;
}

// An item over the element, owned by a script expression.
struct Owner
{
    // Must stay declared before item: members are initialized in declaration order, and the
    // initializer of item reads expr.
    std::shared_ptr<ScriptExpression> expr = std::make_shared<ScriptExpression>();
    DomItem item = DomItem().copy(expr);

    DomItem wrap(const ScriptElementVariant &v) const
    {
        return item.subScriptElementWrapperItem(v);
    }
};

// The names (or indexes) of the direct sub-items in the order offered.
VStringList subItemNames(const DomItem &item)
{
    // The visitor leaves the maker it is given unused, so names are gathered without asking for
    // the child items. Entries of a list come out as "0", "1" and so on. Returning true keeps the
    // walk going to the last sub-item.
    VStringList res;
    item.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        res.append(c.kind() == PathEls::Kind::Index ? VString::number(c.index()) : c.name());
        return true;
    });
    return res;
}

// Every node of the tree below root: its path and its regions.
VStringList locationDump(const FileLocations::Tree &root)
{
    // Gives one line per node, so two trees can be compared as plain string lists. A region at
    // offset 0 with length 20 adds its name followed by "=0+20". A node without regions still
    // gives its path and a colon and so counts in the size. Start line and column are left out:
    // trees that differ only there give equal dumps.
    VStringList res;
    FileLocations::visitTree(root, [&res](const Path &p, const FileLocations::Tree &node) {
        VString line = p.toString() + u':';
        const FileLocations::RegionMap &regions = node->info().regions;
        for (auto it = regions.begin(); it != regions.end(); ++it) {
            line += u' ' + VString(fileLocationRegionName(it.key())) + u'=' +
                    VString::number(it.value().offset) + u'+' + VString::number(it.value().length);
        }
        res.append(line);
        return true;
    });
    return res;
}

// The paths the elements of a tree store, parents before their children.
bool isScriptElement(const DomItem &item)
{
    // Tells an element from other items by the class behind it. A list held in a field of a class
    // gives false here, while a ScriptList wrapped as an element gives true. A null base also
    // gives false.
    return dynamic_cast<const ScriptElement *>(item.base()) != nullptr;
}

// Walks depth first and adds an element's path before it descends, so the order of the result
// depends on the order in which sub-items are offered.
void collectElementPaths(const DomItem &item, VStringList &out)
{
    if (isScriptElement(item))
        out.append(item.pathFromOwner().toString());
    item.iterateDirectSubpaths([&out](const PathEls::PathComponent &, DomItemMaker make) {
        // The child has to be made here, unlike in subItemNames, because its class and kind decide
        // whether to go on.
        const DomItem child = make();
        // A list in a field adds no path of its own but is still entered, since its entries are
        // elements. Plain values such as an identifier's name or an operation are passed over.
        if (isScriptElement(child) || child.internalKind() == DomType::List)
            collectElementPaths(child, out);
        return true;
    });
}

} // namespace

// Each method ending in _data declares columns and fills rows; its namesake reads them back with
// VFETCH by the same names and types. Rows carry a Maker instead of a finished element, so a test
// gets a fresh element whenever it calls the maker, and paths stored by one run can't reach
// another.
class TestZelDomScriptElements : public VObject
{
    V_OBJECT(TestZelDomScriptElements, VObject)

private:
    void subItems_data();
    void subItems();
    void values_data();
    void values();
    void refusingVisitor();
    void genericInsertKeepsFirst();
    void listItems();
    void replaceKind();
    void paths();
    void childPathsOutliveNames();
    void fileLocations();
    void placeAtMatchesSeparateWalks_data();
    void placeAtMatchesSeparateWalks();
    void variantHandle();
    void scopeKeptAside();

    // Repeats the fifteen methods declared above, data methods included. A method added or renamed
    // there has to be changed here too.
    V_META_BEGIN
    V_SLOT(subItems_data)
    V_SLOT(subItems)
    V_SLOT(values_data)
    V_SLOT(values)
    V_SLOT(refusingVisitor)
    V_SLOT(genericInsertKeepsFirst)
    V_SLOT(listItems)
    V_SLOT(replaceKind)
    V_SLOT(paths)
    V_SLOT(childPathsOutliveNames)
    V_SLOT(fileLocations)
    V_SLOT(placeAtMatchesSeparateWalks_data)
    V_SLOT(placeAtMatchesSeparateWalks)
    V_SLOT(variantHandle)
    V_SLOT(scopeKeptAside)
    V_META_END
};

// The values streamed into a row must follow the order of the columns: maker, kind, names. Rows
// with parts left unset show which sub-items depend on being set and which are there regardless.
void TestZelDomScriptElements::subItems_data()
{
    VTest::addColumn<Maker>("make");
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<VStringList>("names");

    // The alternative is unset and so is missing from the names, rather than offered as an empty
    // item.
    VTest::newRow("if without else") << Maker([] {
        auto e = std::make_shared<IfStatement>();
        e->condition = ident(u"a", 4);
        e->consequence = ident(u"b", 7);
        return ScriptElementVariant(e);
    }) << DomType::ScriptIfStatement << VStringList{u"condition"_s, u"consequence"_s};
    VTest::newRow("if with else") << Maker([] {
        auto e = std::make_shared<IfStatement>();
        e->condition = ident(u"a", 4);
        e->consequence = ident(u"b", 7);
        e->alternative = ident(u"c", 14);
        return ScriptElementVariant(e);
    }) << DomType::ScriptIfStatement
                                  << VStringList{u"condition"_s, u"consequence"_s,
                                                 u"alternative"_s};
    // Four of the five parts are unset, and just the body is left.
    VTest::newRow("for with body only") << Maker([] {
        auto e = std::make_shared<ForStatement>();
        e->body = ident(u"b", 9);
        return ScriptElementVariant(e);
    }) << DomType::ScriptForStatement << VStringList{u"body"_s};
    // The parts are assigned from last to first and their offsets fall as well, from 5 for the
    // initializer to 1 for the body. The expected order can thus come neither from the order of
    // assignment nor from the positions in the source; it belongs to the class.
    VTest::newRow("for with all parts") << Maker([] {
        auto e = std::make_shared<ForStatement>();
        e->body = ident(u"e", 1);
        e->expression = ident(u"d", 2);
        e->condition = ident(u"c", 3);
        e->declarations = ident(u"b", 4);
        e->initializer = ident(u"a", 5);
        return ScriptElementVariant(e);
    }) << DomType::ScriptForStatement
                                        << VStringList{u"initializer"_s, u"declarations"_s,
                                                       u"condition"_s, u"expression"_s, u"body"_s};
    // A list field is offered even when it has no entries, unlike an unset element field.
    VTest::newRow("empty block") << Maker([] {
        return ScriptElementVariant(std::make_shared<BlockStatement>());
    }) << DomType::ScriptBlockStatement
                                 << VStringList{u"statements"_s};
    // The right side is set before the left to show that this has no effect on the order. The
    // operation stands between them although no operator was set.
    VTest::newRow("member access") << Maker([] {
        auto e = std::make_shared<BinaryExpression>();
        e->right = ident(u"b", 2);
        e->left = ident(u"a", 0);
        return ScriptElementVariant(e);
    }) << DomType::ScriptBinaryExpression
                                   << VStringList{u"left"_s, u"operation"_s, u"right"_s};
    VTest::newRow("return without value")
        << Maker([] { return ScriptElementVariant(std::make_shared<ReturnStatement>()); })
        << DomType::ScriptReturnStatement << VStringList{};
    VTest::newRow("variable declaration")
        << Maker([] { return ScriptElementVariant(std::make_shared<VariableDeclaration>()); })
        << DomType::ScriptVariableDeclaration << VStringList{u"declarations"_s};
    // The scope type is offered without having been set, while the identifier, an unset element,
    // is left out.
    VTest::newRow("variable declaration entry") << Maker([] {
        auto e = std::make_shared<VariableDeclarationEntry>();
        e->initializer = ident(u"v", 4);
        return ScriptElementVariant(e);
    }) << DomType::ScriptVariableDeclarationEntry
                                                << VStringList{u"scopeType"_s, u"initializer"_s};
    VTest::newRow("identifier") << Maker([] { return ScriptElementVariant(ident(u"x", 0)); })
                                << DomType::ScriptIdentifierExpression
                                << VStringList{u"identifier"_s};
    // Children (elements and lists) in code-unit order of their names, an
    // upper-case initial first, then the values in the same order.
    VTest::newRow("generic") << Maker([] {
        // Children and values are inserted mixed and out of order. "Zeta" comes before
        // "expression" because 'Z' (0x5A) is below 'e' (0x65). "Avalue" still follows all three
        // children although 'A' is lower than 'Z': the two groups are sorted apart and not merged.
        auto g = generic(DomType::ScriptCaseClause);
        g->insertValue(u"zValue", VCborValue(1));
        g->insertChild(u"statements", ScriptList());
        g->insertValue(u"Avalue", VCborValue(2));
        g->insertChild(u"expression", ident(u"e", 5));
        g->insertChild(u"Zeta", ident(u"z", 6));
        return ScriptElementVariant(g);
    }) << DomType::ScriptCaseClause
                             << VStringList{u"Zeta"_s, u"expression"_s, u"statements"_s,
                                            u"Avalue"_s, u"zValue"_s};
    VTest::newRow("generic without children")
        << Maker([] { return ScriptElementVariant(generic(DomType::ScriptEmptyStatement)); })
        << DomType::ScriptEmptyStatement << VStringList{};
}

// Checks kind and names, then that a visitor accepting everything makes the walk return true. That
// also holds for the rows with no sub-items, where the visitor isn't called at all.
void TestZelDomScriptElements::subItems()
{
    VFETCH(Maker, make);
    VFETCH(DomType, kind);
    VFETCH(VStringList, names);
    const Owner o;
    const DomItem item = o.wrap(make());
    VCOMPARE(item.internalKind(), kind);
    VCOMPARE(subItemNames(item), names);
    VVERIFY(item.iterateDirectSubpaths(
        [](const PathEls::PathComponent &, DomItemMaker) { return true; }));
}

// The expected value serves twice: for the named sub-item and, with literals and identifiers, for
// the element's own value.
void TestZelDomScriptElements::values_data()
{
    VTest::addColumn<Maker>("make");
    VTest::addColumn<VString>("field"); // the value sub-item
    VTest::addColumn<VCborValue>("expected");

    auto literal = [](const Literal::VariantT &v) {
        // Takes v by copy because the maker runs after this function has returned; a reference to
        // the argument would dangle by then.
        return Maker([v] {
            auto l = std::make_shared<Literal>();
            l->setLiteralValue(v);
            return ScriptElementVariant(l);
        });
    };
    VTest::newRow("string literal") << literal(u"s"_s) << u"value"_s << VCborValue(u"s"_s);
    VTest::newRow("empty string literal")
        << literal(VString()) << u"value"_s << VCborValue(VString());
    VTest::newRow("number literal") << literal(3.0) << u"value"_s << VCborValue(3.0);
    // False, null and the empty string are values like any other. A check that took them for
    // "nothing set" would lose the sub-item, and these rows would fail.
    VTest::newRow("false literal") << literal(false) << u"value"_s << VCborValue(false);
    VTest::newRow("null literal") << literal(nullptr) << u"value"_s << VCborValue(nullptr);
    VTest::newRow("identifier") << Maker([] { return ScriptElementVariant(ident(u"abc", 0)); })
                                << u"identifier"_s << VCborValue(u"abc"_s);
    // The operation is shown as a number, and FieldAccess is 0. The row after this one shows 255
    // for an operator that isn't set, which keeps the two states apart.
    VTest::newRow("member access operation") << Maker([] {
        auto e = std::make_shared<BinaryExpression>();
        e->op = BinaryExpression::FieldAccess;
        return ScriptElementVariant(e);
    }) << u"operation"_s << VCborValue(0);
    VTest::newRow("operator not set")
        << Maker([] { return ScriptElementVariant(std::make_shared<BinaryExpression>()); })
        << u"operation"_s << VCborValue(255);
    // A generic value is read back under the name it was inserted with.
    VTest::newRow("generic value") << Maker([] {
        auto g = generic(DomType::ScriptRegExpLiteral);
        g->insertValue(u"regExpPattern", VCborValue(u"a+"_s));
        return ScriptElementVariant(g);
    }) << u"regExpPattern"_s << VCborValue(u"a+"_s);
}

void TestZelDomScriptElements::values()
{
    VFETCH(Maker, make);
    VFETCH(VString, field);
    VFETCH(VCborValue, expected);
    const Owner o;
    // The variant is kept beside the item so that the DOM view and the element's own value() are
    // checked on the same element.
    const ScriptElementVariant v = make();
    const DomItem item = o.wrap(v);
    VCOMPARE(item.field(field).value(), expected);
    // The element's own value: the literal's value, the identifier's name,
    // undefined for the others.
    const bool ownValue = v.as<Literal>() || v.as<IdentifierExpression>();
    // The generic row holds a value, yet its own value() is expected to be undefined: its value is
    // named "regExpPattern", and a generic element's value() answers for the one named "value", as
    // genericInsertKeepsFirst shows.
    VCOMPARE(v.base()->value(), ownValue ? expected : VCborValue());
}

// A visitor that returns false makes the whole walk return false. Whether the remaining sub-items
// are still offered depends on the class: elements go on, lists stop. A visitor that has to end
// early therefore can't rely on its return value alone.
void TestZelDomScriptElements::refusingVisitor()
{
    const Owner o;
    // A generic element offers every child and value, also after a refusal.
    auto g = generic(DomType::ScriptCaseClause);
    g->insertChild(u"a", ident(u"a", 0));
    g->insertChild(u"b", ScriptList());
    g->insertValue(u"c", VCborValue(1));
    VStringList offered;
    bool res =
        o.wrap(g).iterateDirectSubpaths([&offered](const PathEls::PathComponent &c, DomItemMaker) {
            offered.append(c.name());
            return false;
        });
    VVERIFY(!res);
    // All three names are there although the visitor refused each one, the list child and the
    // value included.
    VCOMPARE(offered, (VStringList{u"a"_s, u"b"_s, u"c"_s}));

    // So does a binary expression refusing "left".
    auto b = std::make_shared<BinaryExpression>();
    b->left = ident(u"a", 0);
    b->right = ident(u"b", 2);
    offered.clear();
    res =
        o.wrap(b).iterateDirectSubpaths([&offered](const PathEls::PathComponent &c, DomItemMaker) {
            offered.append(c.name());
            return c.name() != u"left"_s;
        });
    // The two later sub-items were accepted, but that doesn't turn the result back to true: one
    // refusal is enough.
    VVERIFY(!res);
    VCOMPARE(offered, (VStringList{u"left"_s, u"operation"_s, u"right"_s}));

    // A list stops at the first refused entry.
    ScriptList list;
    list.append(ident(u"a", 0));
    list.append(ident(u"b", 2));
    list.append(ident(u"c", 4));
    auto block = std::make_shared<BlockStatement>();
    block->setStatements(list);
    const DomItem statements = o.wrap(block).field(u"statements");
    VCOMPARE(statements.internalKind(), DomType::List);
    vint64 seen = 0;
    // The first entry makes seen 1, and 1 < 2 accepts it. The second makes it 2, which refuses, so
    // the third entry isn't offered and seen stays at 2.
    res = statements.iterateDirectSubpaths(
        [&seen](const PathEls::PathComponent &, DomItemMaker) { return ++seen < 2; });
    VVERIFY(!res);
    VCOMPARE(seen, vint64(2));
}

// A second insert under a name already taken is dropped without replacing anything, for children
// and for values alike. Code that needs to change a child can't do it by inserting again.
void TestZelDomScriptElements::genericInsertKeepsFirst()
{
    auto g = generic(DomType::ScriptLabelledStatement);
    g->insertChild(u"label", ident(u"first", 0));
    g->insertChild(u"label", ident(u"second", 9));
    g->insertValue(u"value", VCborValue(1));
    g->insertValue(u"value", VCborValue(2));
    // A child is held as either an element or a list. std::get names the alternative expected and
    // throws if "label" held a list.
    const auto &label = std::get<ScriptElementVariant>(g->children().at(u"label"_s));
    VCOMPARE(label.as<IdentifierExpression>()->name(), u"first"_s);
    VCOMPARE(g->value(), VCborValue(1));
    // With no value named "value" the result is undefined.
    VCOMPARE(generic(DomType::ScriptLabelledStatement)->value(), VCborValue());
}

void TestZelDomScriptElements::listItems()
{
    const Owner o;
    // An empty child list is still offered: a list item of length 0.
    auto g = generic(DomType::ScriptCaseClause);
    g->insertChild(u"statements", ScriptList());
    // The path is handed down once the list is in place, so that the list gets ".scriptElement"
    // followed by its own name. The check on pathFromOwner below depends on this call.
    g->updatePathFromOwner(Path::fromField(u"scriptElement"));
    const DomItem empty = o.wrap(g).field(u"statements");
    VCOMPARE(empty.internalKind(), DomType::List);
    VCOMPARE(empty.indexes(), vint64(0));
    VCOMPARE(empty.pathFromOwner(), Path::fromString(u".scriptElement.statements"_s));

    // Entries in order, each the wrapped element.
    ScriptList list;
    list.append(ident(u"a", 0));
    list.append(ident(u"b", 2));
    // Here the list stands by itself, not inside an element, so the path for its item is given
    // directly to asList.
    const DomItem item = o.item.subListItem(list.asList(Path::fromField(u"l")));
    VCOMPARE(item.indexes(), vint64(2));
    VCOMPARE(item.index(1).internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(item.index(1).field(u"identifier").value(), VCborValue(u"b"_s));
    VCOMPARE(subItemNames(item), (VStringList{u"0"_s, u"1"_s}));

    // Reversal; an empty list or one of one entry stays as it is.
    list.reverse();
    // The entries were a, b, so after the reversal b is the first.
    VCOMPARE(list.entries().first().as<IdentifierExpression>()->name(), u"b"_s);
    ScriptList one;
    one.append(ident(u"x", 0));
    one.reverse();
    VCOMPARE(one.entries().size(), vsizetype(1));
    ScriptList none;
    none.reverse();
    VVERIFY(none.entries().isEmpty());
}

// The change reaches the direct entries of the list that are generic and have the old kind. The
// list holds one such entry, one generic of another kind, one generic with a matching child, and
// an identifier, which has to be passed over.
void TestZelDomScriptElements::replaceKind()
{
    ScriptList list;
    auto direct = generic(DomType::ScriptPattern);
    auto other = generic(DomType::ScriptElision);
    auto outer = generic(DomType::ScriptArrayEntry);
    auto nested = generic(DomType::ScriptPattern);
    outer->insertChild(u"inner", nested);
    list.append(direct);
    list.append(other);
    list.append(outer);
    list.append(ident(u"x", 0));
    list.replaceKindForGenericChildren(DomType::ScriptPattern,
                                       DomType::ScriptVariableDeclarationEntry);
    // The change is made through the list but seen through the pointer kept here, since the list
    // shares its entries.
    VCOMPARE(direct->kind(), DomType::ScriptVariableDeclarationEntry);
    VCOMPARE(other->kind(), DomType::ScriptElision);
    VCOMPARE(outer->kind(), DomType::ScriptArrayEntry);
    // It has the old kind but is a child of an entry, not an entry, and so keeps it.
    VCOMPARE(nested->kind(), DomType::ScriptPattern);
}

void TestZelDomScriptElements::paths()
{
    // A generic element with a child list n: the second entry is at p.n[1].
    auto g = generic(DomType::ScriptSwitchStatement);
    // The entries are kept as pointers as well, so the paths handed down through the parent and
    // the list can be read on the elements themselves.
    ScriptList list;
    auto first = ident(u"a", 0);
    auto second = ident(u"b", 2);
    list.append(first);
    list.append(second);
    g->insertChild(u"n", list);
    auto cond = ident(u"c", 4);
    g->insertChild(u"expression", cond);
    const Path p = Path::fromString(u".x.scriptElement"_s);
    // One call on the parent, made after its children are in place, sets the path of everything
    // below. An entry's path is the parent's path, the child's name and its index:
    // ".x.scriptElement", "n" and 1 give ".x.scriptElement.n[1]".
    g->updatePathFromOwner(p);
    VCOMPARE(g->pathFromOwner(), p);
    VCOMPARE(second->pathFromOwner(), Path::fromString(u".x.scriptElement.n[1]"_s));
    VCOMPARE(first->pathFromOwner(), Path::fromString(u".x.scriptElement.n[0]"_s));
    VCOMPARE(cond->pathFromOwner(), Path::fromString(u".x.scriptElement.expression"_s));

    // Named classes pass their paths to the fields they have, and to their
    // lists' entries.
    auto ifs = std::make_shared<IfStatement>();
    auto body = std::make_shared<BlockStatement>();
    ScriptList statements;
    auto inner = ident(u"s", 9);
    statements.append(inner);
    body->setStatements(statements);
    ifs->condition = ident(u"a", 4);
    ifs->consequence = body;
    ifs->updatePathFromOwner(Path::fromField(u"e"));
    VCOMPARE(ifs->consequence.base()->pathFromOwner(), Path::fromString(u".e.consequence"_s));
    // The path has passed through three levels: the if statement, its block, and the block's list.
    VCOMPARE(inner->pathFromOwner(), Path::fromString(u".e.consequence.statements[0]"_s));
    // Handing down paths leaves an unset field unset.
    VVERIFY(!ifs->alternative);
}

void TestZelDomScriptElements::childPathsOutliveNames()
{
    // Children of a generic element named by texts that go away, one name
    // the builder uses and one it does not: their paths stay whole after the
    // names and the parent are gone, from either walk.
    for (const bool placeAt : {false, true}) {
        // New elements for each round: otherwise the second walk could pass on the paths stored by
        // the first.
        auto id = ident(u"a", 0);
        auto entry = ident(u"b", 2);
        auto value = ident(u"c", 4);
        {
            auto g = generic(DomType::ScriptCallExpression, 0, 6);
            VString idName = u"custom"_s;
            VString listName = u"otherList"_s;
            VString valueName = u"expression"_s;
            ScriptList list(loc(2, 1), loc(2, 1));
            list.append(entry);
            g->insertChild(idName, id);
            g->insertChild(listName, list);
            g->insertChild(valueName, value);
            // Overwriting the names shows a path that still reads these strings: it would contain
            // '#' in place of the name.
            idName.fill(VChar(u'#'));
            listName.fill(VChar(u'#'));
            valueName.fill(VChar(u'#'));
            const Path p = Path::fromString(u".x.scriptElement"_s);
            if (placeAt) {
                const FileLocations::Tree root = FileLocations::createTree(Path());
                // placeAt works from the node that belongs to the element, so that node is made
                // first. The tree goes away with this scope, and the paths checked below must not
                // depend on it either.
                g->placeAt(p, FileLocations::ensure(root, p));
            } else {
                g->updatePathFromOwner(p);
            }
        }
        // The parent, the list and the names are gone here, while the three elements live on
        // through the pointers declared outside the inner scope.
        VCOMPARE(id->pathFromOwner().toString(), u".x.scriptElement.custom"_s);
        VCOMPARE(entry->pathFromOwner().toString(), u".x.scriptElement.otherList[0]"_s);
        VCOMPARE(value->pathFromOwner().toString(), u".x.scriptElement.expression"_s);
    }
}

void TestZelDomScriptElements::fileLocations()
{
    // Regions go to the node at the element's path below the given root, in
    // the order added; a later pair of a region replaces the earlier one.
    auto ifs =
        std::make_shared<IfStatement>(SourceLocation(10, 2, 2, 3), SourceLocation(20, 1, 2, 13));
    ifs->addLocation(IfKeywordRegion, SourceLocation(10, 2, 2, 3));
    // An empty location is recorded too: the node later has an entry for this region, which is
    // checked by key.
    ifs->addLocation(ElseKeywordRegion, SourceLocation());
    ifs->addLocation(LeftParenthesisRegion, SourceLocation(12, 1, 2, 5));
    ifs->addLocation(LeftParenthesisRegion, SourceLocation(13, 1, 2, 6));
    auto cond = std::make_shared<IdentifierExpression>(SourceLocation(14, 1, 2, 7),
                                                       SourceLocation(14, 1, 2, 7));
    ifs->condition = cond;
    // Five are the main region and the four added ones. Both pairs for the left parenthesis are
    // still in the element's own list; they become one entry when the tree is written.
    VCOMPARE(ifs->locations().size(), vsizetype(5));
    VCOMPARE(ifs->locations().at(1).first, IfKeywordRegion);
    // The main region runs from the start of the first location to the end of the last: 20 + 1 -
    // 10 = 11 units, with the line and column of the first.
    VCOMPARE(ifs->mainRegion(), SourceLocation(10, 11, 2, 3));

    const FileLocations::Tree root = FileLocations::createTree(Path());
    // Must come before createFileLocations, which is given only the root and finds each element's
    // node from the path stored in it.
    ifs->updatePathFromOwner(Path::fromField(u"scriptElement"));
    ifs->createFileLocations(root);
    const FileLocations::Tree node = FileLocations::find(root, Path::fromField(u"scriptElement"));
    VVERIFY(node);
    VCOMPARE(FileLocations::region(node, MainRegion), SourceLocation(10, 11, 2, 3));
    VCOMPARE(FileLocations::region(node, IfKeywordRegion), SourceLocation(10, 2, 2, 3));
    VCOMPARE(FileLocations::region(node, LeftParenthesisRegion), SourceLocation(13, 1, 2, 6));
    VVERIFY(node->info().regions.contains(ElseKeywordRegion));
    const FileLocations::Tree condNode =
        FileLocations::find(root, Path::fromString(u".scriptElement.condition"_s));
    VVERIFY(condNode);
    VCOMPARE(FileLocations::region(condNode, MainRegion), SourceLocation(14, 1, 2, 7));
    // An unset part leaves no node behind, so finding a node means that the part was there.
    VVERIFY(!FileLocations::find(root, Path::fromString(u".scriptElement.consequence"_s)));

    // An empty list makes only its own node with its main region.
    ScriptList empty(SourceLocation(30, 4, 3, 1), SourceLocation(30, 4, 3, 1));
    empty.updatePathFromOwner(Path::fromField(u"l"));
    empty.createFileLocations(root);
    const FileLocations::Tree listNode = FileLocations::find(root, Path::fromField(u"l"));
    VVERIFY(listNode);
    VVERIFY(listNode->subItems().isEmpty());
    VCOMPARE(FileLocations::region(listNode, MainRegion), SourceLocation(30, 4, 3, 1));
}

// The two counts let the test work out how many nodes the tree must have, so that two equally
// incomplete walks can't pass by agreeing with each other.
void TestZelDomScriptElements::placeAtMatchesSeparateWalks_data()
{
    VTest::addColumn<Maker>("make");
    // The elements of the tree, and the lists held in fields of classes (a
    // list that is an element is counted as one).
    VTest::addColumn<int>("elements");
    VTest::addColumn<int>("lists");

    VTest::newRow("identifier") << Maker([] { return ScriptElementVariant(ident(u"x", 0)); }) << 1
                                << 0;
    // Six elements: the if, the block, s, t, a and c. The one list is the block's statements.
    VTest::newRow("if with block and else") << Maker([] {
        auto e = std::make_shared<IfStatement>(loc(0, 20), loc(0, 20));
        e->addLocation(IfKeywordRegion, loc(0, 2));
        auto block = std::make_shared<BlockStatement>(loc(6, 8), loc(6, 8));
        ScriptList statements(loc(7, 6), loc(7, 6));
        statements.append(ident(u"s", 8));
        statements.append(ident(u"t", 11));
        block->setStatements(statements);
        e->condition = ident(u"a", 3);
        e->consequence = block;
        e->alternative = ident(u"c", 19);
        return ScriptElementVariant(e);
    }) << 6 << 1;
    VTest::newRow("for with all parts") << Maker([] {
        auto e = std::make_shared<ForStatement>(loc(0, 12), loc(0, 12));
        e->initializer = ident(u"a", 5);
        e->declarations = ident(u"b", 4);
        e->condition = ident(u"c", 3);
        e->expression = ident(u"d", 2);
        e->body = ident(u"e", 1);
        return ScriptElementVariant(e);
    }) << 6 << 0;
    // The left side is itself a binary expression, so paths go two levels down. Five elements:
    // both expressions and a, b, c.
    VTest::newRow("nested member access") << Maker([] {
        auto inner = std::make_shared<BinaryExpression>(loc(0, 1), loc(2, 1));
        inner->left = ident(u"a", 0);
        inner->right = ident(u"b", 2);
        auto outer = std::make_shared<BinaryExpression>(loc(0, 3), loc(4, 1));
        outer->addLocation(OperatorTokenRegion, loc(3, 1));
        outer->left = inner;
        outer->right = ident(u"c", 4);
        return ScriptElementVariant(outer);
    }) << 5 << 0;
    // Six elements: the declaration, its two entries and x, y, z. The second entry has no
    // initializer, which gives neither a path nor a node.
    VTest::newRow("variable declaration") << Maker([] {
        auto first = std::make_shared<VariableDeclarationEntry>(loc(4, 5), loc(4, 5));
        first->identifier = ident(u"x", 4);
        first->initializer = ident(u"y", 8);
        auto second = std::make_shared<VariableDeclarationEntry>(loc(11, 1), loc(11, 1));
        second->identifier = ident(u"z", 11);
        auto e = std::make_shared<VariableDeclaration>(loc(0, 12), loc(0, 12));
        e->declarations = ScriptList(loc(4, 8), loc(4, 8));
        e->declarations.append(first);
        e->declarations.append(second);
        return ScriptElementVariant(e);
    }) << 6 << 1;
    VTest::newRow("return with value") << Maker([] {
        auto e = std::make_shared<ReturnStatement>(loc(0, 8), loc(0, 8));
        e->expression = ident(u"v", 7);
        return ScriptElementVariant(e);
    }) << 2 << 0;
    // The list is the root element here, which makes four elements with its entries and no list in
    // a field.
    VTest::newRow("list") << Maker([] {
        auto l = std::make_shared<ScriptList>(loc(0, 5), loc(0, 5));
        l->append(ident(u"p", 0));
        l->append(ident(u"q", 2));
        l->append(ident(u"r", 4));
        return ScriptElementVariant(l);
    }) << 4 << 0;
    // Five elements: the call, the callee, f, a and b, with the arguments as the list. The value
    // "optional" adds to neither count, since values have no node in the tree.
    VTest::newRow("generic with element and list children") << Maker([] {
        auto g = generic(DomType::ScriptCallExpression, 0, 9);
        g->addLocation(LeftParenthesisRegion, loc(1, 1));
        auto callee = generic(DomType::ScriptParenthesizedExpression, 0, 1);
        callee->insertChild(u"expression", ident(u"f", 0));
        g->insertChild(u"callee", callee);
        ScriptList arguments(loc(2, 5), loc(2, 5));
        arguments.append(ident(u"a", 2));
        arguments.append(ident(u"b", 5));
        g->insertChild(u"arguments", arguments);
        g->insertValue(u"optional", VCborValue(false));
        return ScriptElementVariant(g);
    }) << 5 << 1;
}

void TestZelDomScriptElements::placeAtMatchesSeparateWalks()
{
    // One walk that sets paths and records regions from each parent's node
    // gives the paths and the tree of the two separate walks from the root.
    VFETCH(Maker, make);
    VFETCH(int, elements);
    VFETCH(int, lists);
    const Path p = Path::fromString(u".value.scriptElement"_s);

    // The maker is called once for each way of walking, so the two trees share no element and
    // neither can see paths stored by the other.
    const ScriptElementVariant separate = make();
    const FileLocations::Tree separateRoot = FileLocations::createTree(Path());
    separate.base()->updatePathFromOwner(p);
    separate.base()->createFileLocations(separateRoot);

    const ScriptElementVariant placed = make();
    const FileLocations::Tree placedRoot = FileLocations::createTree(Path());
    // ensure makes the nodes down to p, "value" included, and returns the last one. placeAt then
    // sets paths and records regions in one pass, needing neither the root nor an earlier
    // updatePathFromOwner.
    placed.base()->placeAt(p, FileLocations::ensure(placedRoot, p));

    VCOMPARE(placed.base()->pathFromOwner(), p);
    // For "if with block and else" this has 2 + 6 + 1 = 9 lines.
    const VStringList expected = locationDump(separateRoot);
    // The root, "value", and one node per element and list.
    VCOMPARE(expected.size(), vsizetype(2 + elements + lists));
    VCOMPARE(locationDump(placedRoot), expected);
    // The elements store the same paths, one per element.
    const Owner owner;
    VStringList separatePaths;
    collectElementPaths(owner.wrap(separate), separatePaths);
    VStringList placedPaths;
    collectElementPaths(owner.wrap(placed), placedPaths);
    // Lists in fields are not counted here, though they have nodes in the tree: the same row gives
    // 6 paths for its 9 nodes.
    VCOMPARE(separatePaths.size(), vsizetype(elements));
    VCOMPARE(placedPaths, separatePaths);
}

// A variant is a shared handle to an element. An empty one tests false and has a null base, so
// callers have to check before they use base().
void TestZelDomScriptElements::variantHandle()
{
    const ScriptElementVariant empty;
    VVERIFY(!empty);
    VVERIFY(!empty.base());
    auto id = ident(u"a", 0);
    const ScriptElementVariant v(id);
    VVERIFY(bool(v));
    VVERIFY(v.base().get() == id.get());
    VVERIFY(v.as<IdentifierExpression>() == id);
    // Asking for another class than the one held gives null, which is how values() tells the kinds
    // of element apart.
    VVERIFY(!v.as<Literal>());
    // Copies share the element.
    const ScriptElementVariant copy = v;
    // The name is changed after the copy was made, so the copy shows it only if both point to the
    // same element.
    id->setName(u"b");
    VCOMPARE(copy.as<IdentifierExpression>()->name(), u"b"_s);
    const ScriptElementDomWrapper wrapper(v);
    VCOMPARE(wrapper.kind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(id->domKind(), DomKind::ScriptElement);
}

void TestZelDomScriptElements::scopeKeptAside()
{
    // An element without a scope carries only a pointer for it, and an
    // identifier its one region in place: 72 bytes with its name.
    VVERIFY(sizeof(ScriptElement) <= 32);
    // Identifiers are the smallest and commonest leaves in these trees, so a new member that takes
    // them past this size should be a deliberate choice.
    VVERIFY(sizeof(IdentifierExpression) <= 72);

    // Reading the scope of an element that has none is allowed and gives an empty handle, with
    // neither data nor factory.
    IdentifierExpression none;
    VVERIFY(!none.semanticScope().data());
    VVERIFY(!none.semanticScope().factory());

    const std::shared_ptr<const VZelJSScope> scope = VZelJSScope::create();
    IdentifierExpression withScope;
    withScope.setName(u"x"_s);
    withScope.setSemanticScope(SemanticScope(scope));
    VCOMPARE(withScope.semanticScope().data(), scope);

    // Copies carry the same handle, on their own: a later change to one
    // leaves the other as it was.
    IdentifierExpression copy(withScope);
    VCOMPARE(copy.semanticScope().data(), scope);
    VCOMPARE(copy.name(), u"x"_s);
    IdentifierExpression assigned;
    assigned = withScope;
    VCOMPARE(assigned.semanticScope().data(), scope);
    // Clears the scope on the source after both copies were made; the check on copy below shows
    // that its handle is separate.
    withScope.setSemanticScope(SemanticScope(nullptr));
    VVERIFY(!withScope.semanticScope().data());
    VCOMPARE(copy.semanticScope().data(), scope);
    // Assigning from an element without a scope has to clear the scope the target held. Copying
    // only when the source has one would leave the old scope in place.
    assigned = none;
    VVERIFY(!assigned.semanticScope().data());
    IdentifierExpression moved(std::move(copy));
    // The moved-to element has the scope; the moved-from one isn't read again.
    VCOMPARE(moved.semanticScope().data(), scope);
}

VTEST_MAIN(TestZelDomScriptElements)
