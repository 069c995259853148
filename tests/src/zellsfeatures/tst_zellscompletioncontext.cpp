// The cursor context of completion (the typed identifier, its dotted
// qualifier and the start of their line) over short texts, and the position
// tests against token locations, plain and read from a loaded document.

#include "zells/features/vzellscompletion.h"

#include "../zellsanalysis/zellsanalysisfixture.h"

#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using VZelJS::SourceLocation;
using VZelJS::Dom::DomItem;
using VZelJS::Dom::DomType;
using Position = VZelLSCompletion::VZelLSCompletionPosition;

namespace {

// The tests read the cursor offset only: a context over a text of that
// many spaces carries it.
Position at(vint64 offset)
{
    // The text is as long as the offset because the context clamps its cursor to the text's size;
    // over a shorter text, a cursor of 500 would come back smaller. The item stays empty, so a
    // test that needs one passes it separately.
    return Position{DomItem(), CompletionContextStrings(VString(vsizetype(offset), u' '), offset)};
}

// A document whose functions hold the statements the position tests read.
const VString switchDocument = u"import VyrBrisk\n"
                               u"\n"
                               u"Item {\n"
                               u"    width: 3\n"
                               u"    function f(x, y) {\n"
                               u"        switch (x) {\n"
                               u"        case 1: a(); break\n"
                               u"        case 2: b()\n"
                               u"        default: c()\n"
                               u"        case 3: d()\n"
                               u"        }\n"
                               u"        switch (y) {\n"
                               u"        default: e()\n"
                               u"        case 4: g()\n"
                               u"        }\n"
                               u"        return p.q\n"
                               u"    }\n"
                               u"}\n"_s;

// Turns a marker plus a count of code units into an absolute offset, so the tables needn't
// hard-code positions. In switchDocument "width: 3" begins at 28, so a count of 6 gives 34, just
// behind the colon.
vint64 offsetOf(const VString &code, const VString &marker, int at)
{
    // The first match wins, so a marker has to be long enough to be told from earlier text:
    // "default: e" picks the second switch, while plain "default" would land in the first.
    const vsizetype i = code.indexOf(marker);
    // A missing marker gives -1 whatever the count is; adding the count would turn the miss into a
    // plausible offset.
    return i < 0 ? -1 : i + at;
}

// The item under the marker, or its nearest ancestor of the given kind.
DomItem itemOfKind(const ZellsTest::Workspace &ws, const VString &marker, int at, DomType kind)
{
    // The marker's own item is tested before its parents, so an item already of the wanted kind is
    // returned unchanged.
    DomItem item = ws.itemAt(u"Main.zel"_s, marker, at);
    // The climb also ends when the parents run out. The result is then an empty item, which
    // callers check before using it.
    while (item && item.internalKind() != kind)
        item = item.directParent();
    return item;
}

// The source text an item covers, "" for the empty item.
VString textOf(const VString &code, const DomItem &item)
{
    // "" stands for "nothing found" in the expected columns, so an empty item has to map to it.
    if (!item)
        return VString();
    const auto tree = VZelJS::Dom::FileLocations::treeOf(item);
    // An item that exists but has no location must not read as "", or a comparison that expects no
    // item would pass.
    if (!tree)
        return u"<no location>"_s;
    // The region's offset and length index the text the document was loaded from, so the caller
    // has to pass that same text as code.
    const SourceLocation full = tree->info().fullRegion;
    return code.mid(full.offset, full.length);
}

} // namespace

// A method ending in _data fills the rows for the test of the same name without the suffix, and
// the column names there must match the names that test fetches. Tests that load a document build
// their own workspace, so no state passes from one test or row to another.
class TestZellsCompletionContext : public VObject
{
    V_OBJECT(TestZellsCompletionContext, VObject)

private:
    void contextStrings_data();
    void contextStrings();
    void locationTests_data();
    void locationTests();
    void itemTests_data();
    void itemTests();
    void previousCaseOfCaseBlock_data();
    void previousCaseOfCaseBlock();
    void ownerOfQualifiedExpression_data();
    void ownerOfQualifiedExpression();
    void longTypedName();
    void locationEndDoesNotWrap();

    // This list repeats the declarations above name for name, data methods included; keep both in
    // step when adding or renaming a test.
    V_META_BEGIN
    V_SLOT(contextStrings_data)
    V_SLOT(contextStrings)
    V_SLOT(locationTests_data)
    V_SLOT(locationTests)
    V_SLOT(itemTests_data)
    V_SLOT(itemTests)
    V_SLOT(previousCaseOfCaseBlock_data)
    V_SLOT(previousCaseOfCaseBlock)
    V_SLOT(ownerOfQualifiedExpression_data)
    V_SLOT(ownerOfQualifiedExpression)
    V_SLOT(longTypedName)
    V_SLOT(locationEndDoesNotWrap)
    V_META_END
};

// The base column is the qualifier with its trailing dot, typed is what follows it up to the
// cursor, and atLineStart tells whether only blanks stand in front of the two.
void TestZellsCompletionContext::contextStrings_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<vint64>("cursor");
    VTest::addColumn<VString>("base");
    VTest::addColumn<VString>("typed");
    VTest::addColumn<VString>("beforeCursorOnLine");
    VTest::addColumn<bool>("atLineStart");

    // The cursor at 9 gives typed "z" from 8 and base "x.y." from 4. The "a = " in front is not
    // blank, so this is no line start.
    VTest::newRow("assignment") << u"a = x.y.z"_s << vint64(9) << u"x.y."_s << u"z"_s
                                << u"a = x.y.z"_s << false;
    VTest::newRow("indented qualifier")
        << u"  x.y.z"_s << vint64(7) << u"x.y."_s << u"z"_s << u"  x.y.z"_s << true;
    VTest::newRow("tab before") << u"\tx.y"_s << vint64(4) << u"x."_s << u"y"_s << u"\tx.y"_s
                                << true;
    VTest::newRow("two levels") << u"foo.bar.ba"_s << vint64(10) << u"foo.bar."_s << u"ba"_s
                                << u"foo.bar.ba"_s << true;
    // Text behind the cursor doesn't count: "baz" is left out of the typed part.
    VTest::newRow("inside a name")
        << u"foo.barbaz"_s << vint64(7) << u"foo."_s << u"bar"_s << u"foo.bar"_s << true;
    VTest::newRow("dot ending the text")
        << u"foo."_s << vint64(4) << u"foo."_s << VString() << u"foo."_s << true;
    // A dot with no identifier directly before it forms no qualifier. It stays outside the base,
    // and as a non-blank character it also rules out a line start.
    VTest::newRow("space before the dot")
        << u"a .b"_s << vint64(4) << VString() << u"b"_s << u"a .b"_s << false;
    VTest::newRow("dot at the start")
        << u".b"_s << vint64(2) << VString() << u"b"_s << u".b"_s << false;
    VTest::newRow("dollar ends the name")
        << u"a$b"_s << vint64(3) << VString() << u"b"_s << u"a$b"_s << false;
    VTest::newRow("dollar before a dot")
        << u"$.b"_s << vint64(3) << VString() << u"b"_s << u"$.b"_s << false;
    VTest::newRow("call argument")
        << u"f(a.b"_s << vint64(5) << u"a."_s << u"b"_s << u"f(a.b"_s << false;
    // Offsets count code units: three letters, the dot and six letters make 10.
    VTest::newRow("non-ASCII letters")
        << u"\u00e9t\u00e9.pr\u00e9nom"_s << vint64(10) << u"\u00e9t\u00e9."_s << u"pr\u00e9nom"_s
        << u"\u00e9t\u00e9.pr\u00e9nom"_s << true;
    // Number literals get no special treatment, so "1." is taken as a qualifier like any other.
    VTest::newRow("digits are identifier characters")
        << u"1.5"_s << vint64(3) << u"1."_s << u"5"_s << u"1.5"_s << true;
    VTest::newRow("second line after LF")
        << u"x.\n  y.ab"_s << vint64(9) << u"y."_s << u"ab"_s << u"  y.ab"_s << true;
    // A lone CR ends a line too: the line starts at 4, behind it.
    VTest::newRow("second line after CR")
        << u"a.b\r  c.d"_s << vint64(9) << u"c."_s << u"d"_s << u"  c.d"_s << true;
    VTest::newRow("qualifier does not cross a line")
        << u"a.\nb"_s << vint64(4) << VString() << u"b"_s << u"b"_s << true;
    VTest::newRow("empty text") << VString() << vint64(0) << VString() << VString() << VString()
                                << true;
    VTest::newRow("cursor at offset 0")
        << u"abc"_s << vint64(0) << VString() << VString() << VString() << true;
    // A cursor outside the text is clamped, here from 99 to 2, and below from -3 to 0.
    VTest::newRow("cursor past the end")
        << u"ab"_s << vint64(99) << VString() << u"ab"_s << u"ab"_s << true;
    VTest::newRow("negative cursor")
        << u"ab"_s << vint64(-3) << VString() << VString() << VString() << true;
}

void TestZellsCompletionContext::contextStrings()
{
    VFETCH(VString, code);
    VFETCH(vint64, cursor);
    VFETCH(VString, base);
    VFETCH(VString, typed);
    VFETCH(VString, beforeCursorOnLine);
    VFETCH(bool, atLineStart);

    const CompletionContextStrings ctx(code, cursor);
    VCOMPARE(ctx.base().toString(), base);
    VCOMPARE(ctx.typedText().toString(), typed);
    VCOMPARE(ctx.textBeforeCursorOnLine().toString(), beforeCursorOnLine);
    VCOMPARE(ctx.isAtLineStart(), atLineStart);
    VVERIFY(0 <= ctx.lineStart());
    VVERIFY(ctx.lineStart() <= ctx.baseStart());
    VVERIFY(ctx.baseStart() <= ctx.filterStart());
    VVERIFY(ctx.filterStart() <= ctx.cursorOffset());
    VVERIFY(ctx.cursorOffset() <= code.size());
}

// In each row between equals after and before taken together. After needs a valid left token,
// while before also holds when the right token is invalid.
void TestZellsCompletionContext::locationTests_data()
{
    VTest::addColumn<SourceLocation>("left");
    VTest::addColumn<SourceLocation>("right");
    VTest::addColumn<vint64>("cursor");
    VTest::addColumn<bool>("between");
    VTest::addColumn<bool>("after");
    VTest::addColumn<bool>("before");

    // A default-constructed location is the invalid one. On the left it makes after false; on the
    // right it sets no limit.
    const SourceLocation none;
    const SourceLocation left(2, 3, 1, 3); // ends at 5
    const SourceLocation right(8, 2, 1, 9);
    VTest::newRow("invalid left") << none << none << vint64(5) << false << false << true;
    VTest::newRow("invalid left, valid right")
        << none << right << vint64(5) << false << false << true;
    VTest::newRow("inside left") << left << right << vint64(4) << false << false << true;
    // Touching counts on both sides: offset 5, where left ends, and offset 8, where right begins,
    // are both between the tokens.
    VTest::newRow("at the end of left") << left << right << vint64(5) << true << true << true;
    VTest::newRow("at the begin of right") << left << right << vint64(8) << true << true << true;
    VTest::newRow("inside right") << left << right << vint64(9) << false << true << false;
    VTest::newRow("open to the right") << left << none << vint64(500) << true << true << true;
    // Zero offset and length alone don't make a location invalid; the line number 1 sets this one
    // apart from the default one.
    VTest::newRow("empty location with a line is valid")
        << SourceLocation(0, 0, 1, 0) << none << vint64(0) << true << true << true;
}

void TestZellsCompletionContext::locationTests()
{
    VFETCH(SourceLocation, left);
    VFETCH(SourceLocation, right);
    VFETCH(vint64, cursor);
    VFETCH(bool, between);
    VFETCH(bool, after);
    VFETCH(bool, before);

    const VZelLSCompletion engine;
    const Position here = at(cursor);
    // Checks the helper first: had the offset been clamped, the answers below would belong to
    // another cursor.
    VCOMPARE(here.offset(), cursor);
    VCOMPARE(engine.betweenLocations(left, here, right), between);
    VCOMPARE(engine.afterLocation(left, here), after);
    VCOMPARE(engine.beforeLocation(here, right), before);
}

void TestZellsCompletionContext::locationEndDoesNotWrap()
{
    // Offset and length are 32-bit each; their sum must not wrap.
    const SourceLocation l(0xFFFFFFFFu, 2, 1, 1);
    // Added in 32 bits, the sum would come out as 1, and the token would seem to end before it
    // begins.
    VCOMPARE(VZelLSCompletion::locationEnd(l), vint64(0x100000001));
    VCOMPARE(VZelLSCompletion::locationBegin(l), vint64(0xFFFFFFFF));
}

void TestZellsCompletionContext::longTypedName()
{
    // A qualifier and a name of 100,000 characters each.
    const VString name(100000, u'n');
    // The base starts at 3, behind "x: ", and takes the name plus its dot, hence 100,001
    // characters. The "x:" keeps the context from being at a line start.
    const VString code = u"x: "_s + name + u'.' + name;
    const CompletionContextStrings ctx(code, code.size());
    VCOMPARE(ctx.typedText().size(), vsizetype(100000));
    VCOMPARE(ctx.base().size(), vsizetype(100001));
    VCOMPARE(ctx.lineStart(), vint64(0));
    VVERIFY(!ctx.isAtLineStart());
}

void TestZellsCompletionContext::itemTests_data()
{
    // Which test, the item (the marker under it and the kind to climb to),
    // the cursor (a marker and a count of code units into it), the answer.
    VTest::addColumn<VString>("test");
    VTest::addColumn<VString>("itemMarker");
    VTest::addColumn<int>("itemKind");
    VTest::addColumn<VString>("cursorMarker");
    VTest::addColumn<int>("cursorAt");
    VTest::addColumn<bool>("expected");

    // Kinds are stored as int in the table and turned back into DomType by the test.
    const int object = int(DomType::ZelObject);
    const int binding = int(DomType::Binding);
    const int ret = int(DomType::ScriptReturnStatement);
    // The object's first offset still counts as in front of it; one unit further, in the next row,
    // does not.
    VTest::newRow("in front of the object")
        << u"inFront"_s << u"Item {"_s << object << u"Item {"_s << 0 << true;
    VTest::newRow("inside the object name")
        << u"inFront"_s << u"Item {"_s << object << u"Item {"_s << 1 << false;
    // A count of 5 puts the cursor on the colon itself, which is not yet after it; 6 is the first
    // offset that is.
    VTest::newRow("before the colon")
        << u"afterColon"_s << u"width"_s << binding << u"width: 3"_s << 5 << false;
    VTest::newRow("right after the colon")
        << u"afterColon"_s << u"width"_s << binding << u"width: 3"_s << 6 << true;
    // The cursor does stand behind a colon in the text, but it belongs to the binding; the object
    // has none, so the answer is false.
    VTest::newRow("object has no colon")
        << u"afterColon"_s << u"Item {"_s << object << u"width: 3"_s << 7 << false;
    VTest::newRow("at the return keyword")
        << u"beforeReturn"_s << u"return"_s << ret << u"return"_s << 0 << true;
    VTest::newRow("inside the return keyword")
        << u"beforeReturn"_s << u"return"_s << ret << u"return"_s << 1 << false;
    // A return statement has no break keyword, and a missing region sets no limit: the answer is
    // true although the cursor is well past "return".
    VTest::newRow("region the item lacks")
        << u"beforeBreak"_s << u"return"_s << ret << u"return"_s << 8 << true;
}

void TestZellsCompletionContext::itemTests()
{
    VFETCH(VString, test);
    VFETCH(VString, itemMarker);
    VFETCH(int, itemKind);
    VFETCH(VString, cursorMarker);
    VFETCH(int, cursorAt);
    VFETCH(bool, expected);

    const ZellsTest::Workspace ws({{u"Main.zel"_s, switchDocument}});
    const DomItem item = itemOfKind(ws, itemMarker, 0, DomType(itemKind));
    VVERIFY2(item, "no item of that kind under the marker");
    const Position p = at(offsetOf(switchDocument, cursorMarker, cursorAt));
    const VZelLSCompletion engine;
    // Starts as the wrong answer, so a row whose test name matches no branch below fails instead
    // of passing by chance.
    bool actual = !expected;
    if (test == u"inFront")
        actual = VZelLSCompletion::cursorInFrontOfItem(item, p);
    else if (test == u"afterColon")
        actual = VZelLSCompletion::cursorAfterColon(item, p);
    else if (test == u"beforeReturn")
        actual = engine.ctxBeforeStatement(p, item, VZelJS::Dom::ReturnKeywordRegion);
    else if (test == u"beforeBreak")
        actual = engine.ctxBeforeStatement(p, item, VZelJS::Dom::BreakKeywordRegion);
    VCOMPARE(actual, expected);
}

void TestZellsCompletionContext::previousCaseOfCaseBlock_data()
{
    // The switch (its marker), the cursor, the start of the clause found.
    VTest::addColumn<VString>("switchMarker");
    VTest::addColumn<VString>("cursorMarker");
    VTest::addColumn<int>("cursorAt");
    // Holds only the beginning of the clause's text; empty means that no clause may be found.
    VTest::addColumn<VString>("clause");

    VTest::newRow("before the first keyword") << u"switch (x)"_s << u"case 1"_s << 0 << VString();
    VTest::newRow("inside the first keyword") << u"switch (x)"_s << u"case 1"_s << 3 << VString();
    // A clause counts once the cursor has reached the end of its keyword: 4 units into "case 1" is
    // enough, 3 are not.
    VTest::newRow("right after the first keyword")
        << u"switch (x)"_s << u"case 1"_s << 4 << u"case 1"_s;
    // The first clause in source order, not the nearest one.
    VTest::newRow("in the second clause") << u"switch (x)"_s << u"b()"_s << 0 << u"case 1"_s;
    VTest::newRow("after the default clause") << u"switch (x)"_s << u"d()"_s << 0 << u"case 1"_s;
    VTest::newRow("before a leading default")
        << u"switch (y)"_s << u"default: e"_s << 0 << VString();
    VTest::newRow("after a leading default") << u"switch (y)"_s << u"e()"_s << 0 << u"default"_s;
    // The default clause comes first in this switch, so it is found even from within case 4:
    // position in the source decides, not the kind of clause.
    VTest::newRow("after a clause behind the default")
        << u"switch (y)"_s << u"g()"_s << 0 << u"default"_s;
}

void TestZellsCompletionContext::previousCaseOfCaseBlock()
{
    VFETCH(VString, switchMarker);
    VFETCH(VString, cursorMarker);
    VFETCH(int, cursorAt);
    VFETCH(VString, clause);

    const ZellsTest::Workspace ws({{u"Main.zel"_s, switchDocument}});
    const DomItem block =
        itemOfKind(ws, switchMarker, 0, DomType::ScriptSwitchStatement).field(u"caseBlock");
    VVERIFY2(block, "no case block");
    const VZelLSCompletion engine;
    const DomItem found =
        engine.previousCaseOfCaseBlock(block, at(offsetOf(switchDocument, cursorMarker, cursorAt)));
    // Only the prefix is compared. With an empty clause that is "" against "" for any item, so the
    // next check is what proves that nothing was found.
    VCOMPARE(textOf(switchDocument, found).left(clause.size()), clause);
    VCOMPARE(bool(found), !clause.isEmpty());
}

void TestZellsCompletionContext::ownerOfQualifiedExpression_data()
{
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<VString>("owner");

    VTest::newRow("plain identifier") << u"switch (x)"_s << 8 << VString();
    VTest::newRow("member name") << u"p.q"_s << 2 << u"p"_s;
    // The leftmost name of a qualified expression has nothing before it, so it has no owner even
    // though it is part of p.q.
    VTest::newRow("member base") << u"p.q"_s << 0 << VString();
}

void TestZellsCompletionContext::ownerOfQualifiedExpression()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(VString, owner);

    const ZellsTest::Workspace ws({{u"Main.zel"_s, switchDocument}});
    const DomItem expression = itemOfKind(ws, marker, at, DomType::ScriptIdentifierExpression);
    VVERIFY2(expression, "no identifier under the marker");
    const VZelLSCompletion engine;
    VCOMPARE(textOf(switchDocument, engine.ownerOfQualifiedExpression(expression)), owner);
    // The member access itself stands on the dot: its owner is its left side.
    if (!owner.isEmpty()) {
        // Climbs from q to the access p.q, which must give p as well. Rows without an owner are
        // left out: the parent of p is that same access, whose owner is p and not empty.
        VCOMPARE(
            textOf(switchDocument, engine.ownerOfQualifiedExpression(expression.directParent())),
            owner);
    }
}

VTEST_MAIN(TestZellsCompletionContext)
