// Navigation of the item handle over a small mock owner tree registered in an
// environment as "$env.testOwner": sub-item access, tree visits with options
// and field filters, canonical paths and containment, and upward navigation.

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldommocktree.h"
#include "zeldomtesthelpers.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Returns -1 when the item has no val1 field, which lets the tables expect -1 for containers,
// plain values and empty items. The val1 values of the mock tree compared in these tests are
// positive, so -1 cannot be mistaken for one of them.
vint64 val1Of(const DomItem &item)
{
    const DomItem v = item.field(u"val1");
    return v ? v.value().toInteger() : -1;
}

// A map without owner whose keys lead to items of another owner.
DomItem foreignMap(const VList<VString> &keys, const DomItem &foreign)
{
    // Collecting the keys in a set drops duplicates, so a key passed twice is still offered once.
    VSet<VString> keySet;
    for (const VString &k : keys)
        keySet.insert(k);
    // The lambdas capture copies because the returned item outlives this call. The lookup ignores
    // the requested key and hands out the same foreign item for whatever key is asked; the key set
    // is reported separately by the second function.
    return DomItem(ItemTop(), ItemOwner(), Path(),
                   Map(
                       Path(), [foreign](const DomItem &, const VString &) { return foreign; },
                       [keySet](const DomItem &) { return keySet; }, u"DomItem"_s));
}

// The options decide how the entries of a map are reached. With the default MapAsKeys the value
// {"k": 1} answers to key("k"), while names() passes TopMapAsFields so that the entry "name" is
// found as a field.
DomItem constant(const VCborValue &v, ConstantData::Options o = ConstantData::Options::MapAsKeys)
{
    // Top, owner and path stay empty, so the item is its own starting point and its sub-items have
    // paths without an anchor such as "$env".
    return DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(Path(), v, o));
}

// Records tree-visit calls as "v path", "o path", "c path" (with " adopted"
// for an item that is not a canonical child).
class VisitTrace
{
public:
    // One line per call in call order, for instance "v .obj1_2" or "v [\"x\"] adopted". The start
    // has an empty path and is recorded as "v " with the trailing space.
    VStringList calls;
    // The visitor returns false, the opening visitor rejects, at the item
    // reached at this path ("(start)" for the empty path); none when empty.
    VString stopAt;
    // The two refusals have different effects. A false from the visitor ends the whole visit and
    // makes run() return false; a false from the opening visitor merely skips the sub-items and
    // the closing call of that item, and run() can still return true.
    VString rejectOpenAt;

    // An empty position matches nothing, so a trace with default members lets the visit run
    // through. Since the start's path also has an empty text, it needs the stand-alone name
    // "(start)" to be selectable.
    static bool at(const Path &p, const VString &where)
    {
        return !where.isEmpty() && (p ? p.toString() : u"(start)"_s) == where;
    }
    bool visit(const Path &p, const DomItem &, bool canonical)
    {
        // The call is recorded before the decision, so an item at which the visit stops still
        // appears as the last "v" line.
        add(u"v"_s, p, canonical);
        return !at(p, stopAt);
    }
    bool open(const Path &p, const DomItem &, bool canonical)
    {
        add(u"o"_s, p, canonical);
        // The refused item keeps its "o" line for the same reason; what a refusal removes is the
        // matching "c" line and the lines of the sub-items.
        return !at(p, rejectOpenAt);
    }
    bool close(const Path &p, const DomItem &, bool canonical)
    {
        add(u"c"_s, p, canonical);
        // Closing does not influence the visit, so a false result of run() comes from the
        // visitor's refusal.
        return true;
    }
    // Starts with an empty path, so recorded paths are relative to the start item and not to its
    // owner: visiting obj1 reports ".val1", not ".obj1.val1".
    bool run(const DomItem &start, VisitOptions options, const FieldFilter &filter)
    {
        return start.visitTree(
            Path(), [this](const Path &p, const DomItem &i, bool c) { return visit(p, i, c); },
            options, [this](const Path &p, const DomItem &i, bool c) { return open(p, i, c); },
            [this](const Path &p, const DomItem &i, bool c) { return close(p, i, c); }, filter);
    }

private:
    void add(const VString &what, const Path &p, bool canonical)
    {
        // With an empty path the line is the letter and one space. Visits with NoPath therefore
        // produce the same text as the first two characters of a full line, which the "no paths"
        // row relies on.
        VString line = what + u" "_s + p.toString();
        if (!canonical)
            line += u" adopted"_s;
        calls.append(line);
    }
};

// Gives the path from the top as text, so a failed comparison shows readable paths where comparing
// two items could not tell where they differ.
VString canonicalText(const DomItem &item)
{
    return item.canonicalPath().toString();
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name without that ending, and
// that slot fetches the columns by name and type. The tests read one shared mock tree built in
// initTestCase(); those that create a global scope or add a document do so in an environment of
// their own.
class TestZelDomNavigation : public VObject
{
    V_OBJECT(TestZelDomNavigation, VObject)

private:
    void initTestCase();
    void emptyItem();
    void ownerlessConstant();
    void access_data();
    void access();
    void subscripts();
    void sizesAndKeys();
    void visitIndexesAndKeys();
    void names_data();
    void names();
    void canonicalPaths_data();
    void canonicalPaths();
    void unanchoredCanonicalPath();
    void containment_data();
    void containment();
    void canonicalChild_data();
    void canonicalChild();
    void visitTreeOrder();
    void visitTreeOptions_data();
    void visitTreeOptions();
    void visitTreeAdopted();
    void visitTreeFilter();
    void goUp_data();
    void goUp();
    void filterUp_data();
    void filterUp();
    void visitUp();
    void namedSearchesWithoutFiles();
    void globalScopeItem();
    void filesThroughRecords();

    // Holds the same slots as the declarations above, with a _data slot directly before the test
    // it feeds. A new test needs an entry in both places.
    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(emptyItem)
    V_SLOT(ownerlessConstant)
    V_SLOT(access_data)
    V_SLOT(access)
    V_SLOT(subscripts)
    V_SLOT(sizesAndKeys)
    V_SLOT(visitIndexesAndKeys)
    V_SLOT(names_data)
    V_SLOT(names)
    V_SLOT(canonicalPaths_data)
    V_SLOT(canonicalPaths)
    V_SLOT(unanchoredCanonicalPath)
    V_SLOT(containment_data)
    V_SLOT(containment)
    V_SLOT(canonicalChild_data)
    V_SLOT(canonicalChild)
    V_SLOT(visitTreeOrder)
    V_SLOT(visitTreeOptions_data)
    V_SLOT(visitTreeOptions)
    V_SLOT(visitTreeAdopted)
    V_SLOT(visitTreeFilter)
    V_SLOT(goUp_data)
    V_SLOT(goUp)
    V_SLOT(filterUp_data)
    V_SLOT(filterUp)
    V_SLOT(visitUp)
    V_SLOT(namedSearchesWithoutFiles)
    V_SLOT(globalScopeItem)
    V_SLOT(filesThroughRecords)
    V_META_END

    std::shared_ptr<DomUniverse> universePtr;
    // These members are filled once from the mock tree and then just read, so the tests do not
    // depend on each other's order.
    std::shared_ptr<DomEnvironment> envPtr;
    // Expected paths in the tables begin with "$env" and are resolved from this item.
    DomItem env;
    std::shared_ptr<MockOwner> mockOwnerPtr;
    // The item at "$env.testOwner". Relative paths in the tables, such as ".obj1.obj1_2", start
    // here.
    DomItem tOwner;
};

void TestZelDomNavigation::initTestCase()
{
    ZelDomTest::MockTree tree = ZelDomTest::makeMockTree();
    universePtr = tree.universePtr;
    envPtr = tree.envPtr;
    env = tree.env;
    mockOwnerPtr = tree.mockOwnerPtr;
    tOwner = tree.tOwner;
    // Checks the one assumption shared by the relative paths below: they start at an item of the
    // mock owner's kind.
    VCOMPARE(tOwner.internalKind(), DomType::MockOwner);
}

void TestZelDomNavigation::emptyItem()
{
    const DomItem e;
    // Shared by the callbacks below. They return false, so an unexpected call would show twice: in
    // the counter and as a false result of the visit.
    int calls = 0;
    // A visit returns true when no callback stopped it, which is also the answer when there is
    // nothing to visit.
    VVERIFY(e.iterateDirectSubpaths([&calls](const PathEls::PathComponent &, DomItemMaker) {
        ++calls;
        return false;
    }));
    VVERIFY(e.fields().isEmpty());
    VVERIFY(e.keys().isEmpty());
    VVERIFY(e.sortedKeys().isEmpty());
    VVERIFY(e.values().isEmpty());
    VVERIFY(!e.field(u"x"));
    VVERIFY(!e.index(0));
    VVERIFY(!e.key(u"k"_s));
    // Counts of an empty item are 0 and its value is undefined, so callers can loop over it or
    // read it without testing the item first.
    VCOMPARE(e.indexes(), vint64(0));
    VCOMPARE(e.size(), vint64(0));
    VVERIFY(e.value().isUndefined());
    VCOMPARE(e.name(), VString());
    VVERIFY(!e.hasAnnotations());
    VVERIFY(e.visitKeys([&calls](const VString &, const DomItem &) {
        ++calls;
        return false;
    }));
    VVERIFY(e.visitIndexes([&calls](const DomItem &) {
        ++calls;
        return false;
    }));
    VisitTrace trace;
    // Default includes visiting the start itself, yet an empty start is not reported at all.
    VVERIFY(trace.run(e, VisitOption::Default, FieldFilter::noFilter()));
    VVERIFY(e.visitUp([&calls](const DomItem &) {
        ++calls;
        return false;
    }));
    VCOMPARE(calls, 0);
    VVERIFY(trace.calls.isEmpty());
    VCOMPARE(e.canonicalPath(), Path());
    VCOMPARE(e.canonicalFilePath(), VString());
    VVERIFY(!e.container());
    // Zero steps up normally yields the item itself, so from an empty item the result is empty
    // again.
    VVERIFY(!e.goUp(0));
    // The predicate accepts whatever it is given, so an empty result shows that an empty item is
    // not offered as a match.
    VVERIFY(
        !e.filterUp([](DomType, const DomItem &) { return true; }, FilterUpOptions::ReturnOuter));
    VVERIFY(!e.fileObject(GoTo::MostLikely));
    VVERIFY(!e.component(GoTo::MostLikely));
    VVERIFY(!e.globalScope());
}

// A constant with neither owner nor path is its own containing object; asking
// it for its file (directly or through an error it reports) must end.
void TestZelDomNavigation::ownerlessConstant()
{
    // Copying from an empty item gives the constant no top and no owner, which is the situation
    // the searches below have to cope with.
    const DomItem c = DomItem().copy(ConstantData(Path(), VCborValue(3)));
    VCOMPARE(c.internalKind(), DomType::ConstantData);
    VCOMPARE(c.canonicalFilePath(), VString());
    VVERIFY(!c.fileObject(GoTo::MostLikely));
    // There is no result to compare here; returning from the call is what is being tested.
    c.addError(ErrorMessage(u"lost"_s, ErrorGroups({ErrorGroup("Test")})));
}

void TestZelDomNavigation::access_data()
{
    // The path is resolved from the mock owner unless it begins with "$env" or another top. A step
    // that leads nowhere is expected as kind Empty with val1 -1.
    VTest::addColumn<VString>("path");
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<vint64>("val1");
    // What the resolution reports (to the default handler: a path given as
    // text resolves with it); a missing step is no error.
    VTest::addColumn<VStringList>("messages");

    const VStringList none;
    // The item is the value 9 itself, which has no val1 field of its own, hence -1.
    VTest::newRow("owner value") << u".val1"_s << DomType::ConstantData << vint64(-1) << none;
    VTest::newRow("object") << u".obj1"_s << DomType::MockObject << vint64(1) << none;
    VTest::newRow("nested object") << u".obj2.obj2_2"_s << DomType::MockObject << vint64(5) << none;
    VTest::newRow("map entry") << u".map[\"b\"]"_s << DomType::MockObject << vint64(12) << none;
    // A key of the multimap leads to the list of its entries and not to an entry. For "a" that
    // list holds the objects with val1 14 and 16, so a further index is needed and [1] gives 16.
    VTest::newRow("multimap key") << u".mmap[\"a\"]"_s << DomType::ListP << vint64(-1) << none;
    VTest::newRow("multimap entry")
        << u".mmap[\"a\"][1]"_s << DomType::MockObject << vint64(16) << none;
    VTest::newRow("list entry") << u".list[0]"_s << DomType::MockObject << vint64(18) << none;
    // The anchor makes the path independent of the item it is resolved from, so it finds the same
    // object as ".obj1.obj1_2" does.
    VTest::newRow("from the top") << u"$env.testOwner.obj1.obj1_2"_s << DomType::MockObject
                                  << vint64(3) << none;
    VTest::newRow("missing field") << u".nothing"_s << DomType::Empty << vint64(-1) << none;
    VTest::newRow("missing key") << u".map[\"c\"]"_s << DomType::Empty << vint64(-1) << none;
    VTest::newRow("index past the end") << u".list[2]"_s << DomType::Empty << vint64(-1) << none;
    // Differs from "obj1" by the capital letter alone, which shows that field names are matched
    // with their case.
    VTest::newRow("field name case") << u".Obj1"_s << DomType::Empty << vint64(-1) << none;
    // The first two steps succeed and end at a plain value, which has no fields to continue with.
    VTest::newRow("past a value") << u".obj1.val1.x"_s << DomType::Empty << vint64(-1) << none;
    // The path parses, but it stops after the type, so resolving it has no name to look for. This
    // is the one row with a message, and that message comes from resolution and not from parsing.
    VTest::newRow("lookup without a name")
        << u"@lookup.type"_s << DomType::Empty << vint64(-1)
        << VStringList{u"Error: Premature end of path, expected a field specifying the type, and "
                       u"a key specifying the name to search after a lookup directive in "
                       u"@lookup.type"_s};
}

void TestZelDomNavigation::access()
{
    VFETCH(VString, path);
    VFETCH(DomType, kind);
    VFETCH(vint64, val1);
    VFETCH(VStringList, messages);
    // Parsing and resolving report through different handlers. This collector gets the parse
    // messages, which are expected to be absent in all rows, while the default handler gets those
    // of the resolution.
    ZelDomTest::MessageCollector parseMessages;
    DomItem item;
    {
        // The capture lives in its own block so that it has ended before the second one is set up
        // further down. Its messages must be read inside the block.
        ZelDomTest::DefaultHandlerCapture capture;
        item = tOwner.path(path, parseMessages.handler());
        VCOMPARE(capture.summary(), messages);
        // Compares the groups separately from the message text. Rows without messages skip the
        // loop.
        for (const ErrorMessage &m : capture.messages())
            VCOMPARE(m.errorGroups, DomItem::myResolveErrors());
    }
    VCOMPARE(parseMessages.summary(), VStringList());
    VCOMPARE(item.internalKind(), kind);
    VCOMPARE(val1Of(item), val1);
    // The text form and the subscript with a path reach the same item.
    ZelDomTest::DefaultHandlerCapture quiet;
    // In rows with a missing step both sides are empty items, so this also relies on two empty
    // items comparing equal. The capture above takes whatever the second resolution reports, since
    // messages were checked before.
    VVERIFY(tOwner[Path::fromString(path)] == item);
}

void TestZelDomNavigation::subscripts()
{
    // On the owner a text subscript asks for a field, in contrast to the Map item obtained here.
    const DomItem map = tOwner[u"map"];
    VCOMPARE(map.internalKind(), DomType::Map);
    // On a Map item the subscript is the key lookup.
    VVERIFY(map[u"b"] == map.key(u"b"_s));
    // This line and the next repeat the key lookup with other text types than the literal above,
    // so that the overloads agree: "b" leads to 12 and "a" to 10.
    VCOMPARE(val1Of(map[u"b"_s]), vint64(12));
    VCOMPARE(val1Of(map[VStringView(u"a")]), vint64(10));
    // A number as subscript is an index, starting at 0, so [1] is the second entry with val1 20.
    VCOMPARE(val1Of(tOwner[u"list"][1]), vint64(20));
    // A null text pointer names no field and gives the empty item.
    VVERIFY(!tOwner[static_cast<const char16_t *>(nullptr)]);
    // A constant map is not of kind Map: the subscript asks for a field.
    const DomItem c = constant(VCborMap{{VCborValue(u"k"_s), VCborValue(1)}});
    // domKind() describes the shape of the data and says Map, but internalKind() is ConstantData,
    // and it is the latter that decides what a text subscript means.
    VCOMPARE(c.domKind(), DomKind::Map);
    VVERIFY(!c[u"k"]);
    VCOMPARE(c.key(u"k"_s).value(), VCborValue(1));
}

void TestZelDomNavigation::sizesAndKeys()
{
    // size() counts indexes or keys and not fields: the owner has six fields and still size 0.
    VCOMPARE(tOwner.size(), vint64(0));
    VCOMPARE(tOwner[u"list"].size(), vint64(2));
    VCOMPARE(tOwner[u"map"].size(), vint64(2));
    // The multimap counts its keys and not its entries: two objects under the one key "a" give 1.
    VCOMPARE(tOwner[u"mmap"].size(), vint64(1));
    // The comparison includes the order, which is the order tree visits follow as well.
    VCOMPARE(tOwner.fields(),
             VList<VString>({u"val1"_s, u"obj1"_s, u"obj2"_s, u"map"_s, u"mmap"_s, u"list"_s}));
    const DomItem keys = constant(VCborMap{{VCborValue(u"b"_s), 1},
                                           {VCborValue(u"B"_s), 2},
                                           {VCborValue(u"a"_s), 3},
                                           {VCborValue(u"ab"_s), 4}});
    // The order goes by character code and ignores both insertion and language rules: "B" (0x42)
    // comes before "a" (0x61), and "a" comes before the longer "ab".
    VCOMPARE(keys.sortedKeys(), VList<VString>({u"B"_s, u"a"_s, u"ab"_s, u"b"_s}));
    VCOMPARE(keys.size(), vint64(4));
    // values() lists every direct sub-item in visit order.
    VList<vint64> val1s;
    for (const DomItem &i : tOwner[u"map"].values())
        val1s.append(val1Of(i));
    VCOMPARE(val1s, VList<vint64>({10, 12}));
    // Fields count as direct sub-items here, so the owner yields 6 values although its size() is
    // 0.
    VCOMPARE(tOwner.values().size(), vsizetype(6));
}

void TestZelDomNavigation::visitIndexesAndKeys()
{
    VList<vint64> seen;
    // A true from the callback asks for the next entry, and the visit returns true once the list
    // is exhausted.
    VVERIFY(tOwner[u"list"].visitIndexes([&seen](const DomItem &i) {
        seen.append(val1Of(i));
        return true;
    }));
    VCOMPARE(seen, VList<vint64>({18, 20}));
    seen.clear();
    // A false stops at once and becomes the result, so just the first entry, 18, is seen.
    VVERIFY(!tOwner[u"list"].visitIndexes([&seen](const DomItem &i) {
        seen.append(val1Of(i));
        return false;
    }));
    VCOMPARE(seen, VList<vint64>({18}));

    VStringList keys;
    // Joining key and val1 in one text, as in "a=10", checks that a key is passed along with its
    // own item.
    VVERIFY(tOwner[u"map"].visitKeys([&](const VString &k, const DomItem &i) {
        keys.append(k + u"="_s + VString::number(val1Of(i)));
        return true;
    }));
    VCOMPARE(keys, VStringList({u"a=10"_s, u"b=12"_s}));
    keys.clear();
    VVERIFY(!tOwner[u"map"].visitKeys([&](const VString &k, const DomItem &) {
        keys.append(k);
        return false;
    }));
    VCOMPARE(keys, VStringList({u"a"_s}));
}

void TestZelDomNavigation::names_data()
{
    VTest::addColumn<VCborValue>("value");
    VTest::addColumn<VString>("name");

    // The name is taken from text alone. A number such as 3 or a list is not converted and gives
    // the same empty string as a missing name.
    VTest::newRow("text") << VCborValue(VCborMap{{VCborValue(u"name"_s), VCborValue(u"Item"_s)}})
                          << u"Item"_s;
    VTest::newRow("number") << VCborValue(VCborMap{{VCborValue(u"name"_s), VCborValue(3)}})
                            << VString();
    VTest::newRow("list") << VCborValue(VCborMap{{VCborValue(u"name"_s), VCborArray{1}}})
                          << VString();
    VTest::newRow("no name") << VCborValue(VCborMap{{VCborValue(u"other"_s), VCborValue(u"x"_s)}})
                             << VString();
}

void TestZelDomNavigation::names()
{
    VFETCH(VCborValue, value);
    VFETCH(VString, name);
    // The map's entries must be fields for this; with the default option of constant() they would
    // be keys.
    VCOMPARE(constant(value, ConstantData::Options::TopMapAsFields).name(), name);
}

void TestZelDomNavigation::canonicalPaths_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("canonical");
    // The path from the owner is empty for items that are owners themselves. The environment and
    // the mock owner both are, so their rows expect an empty string.
    VTest::addColumn<VString>("fromOwner");

    VTest::newRow("environment") << u"$env"_s << u"$env"_s << VString();
    // An empty path resolves to the item it is applied to, here the mock owner.
    VTest::newRow("owner") << VString() << u"$env.testOwner"_s << VString();
    VTest::newRow("owner value") << u".val1"_s << u"$env.testOwner.val1"_s << u".val1"_s;
    VTest::newRow("nested object")
        << u".obj1.obj1_2"_s << u"$env.testOwner.obj1.obj1_2"_s << u".obj1.obj1_2"_s;
    VTest::newRow("multimap entry")
        << u".mmap[\"a\"][1]"_s << u"$env.testOwner.mmap[\"a\"][1]"_s << u".mmap[\"a\"][1]"_s;
    VTest::newRow("value of a list entry")
        << u".list[1].val2"_s << u"$env.testOwner.list[1].val2"_s << u".list[1].val2"_s;
}

void TestZelDomNavigation::canonicalPaths()
{
    VFETCH(VString, path);
    VFETCH(VString, canonical);
    VFETCH(VString, fromOwner);
    const DomItem item = tOwner.path(path);
    VVERIFY(item);
    VCOMPARE(canonicalText(item), canonical);
    VCOMPARE(item.pathFromOwner().toString(), fromOwner);
    // The canonical path leads back to the item from anywhere in the tree.
    VVERIFY(tOwner[u"list"][0].path(canonical) == item);
    // Nothing in the mock tree lies in a file, so the file path is empty even for deeply nested
    // items.
    VCOMPARE(item.canonicalFilePath(), VString());
}

void TestZelDomNavigation::unanchoredCanonicalPath()
{
    // Sub-items of an item without owner have paths that start with a field.
    const DomItem c = constant(VCborMap{{VCborValue(u"k"_s), VCborArray{1}}});
    const DomItem sub = c.key(u"k"_s).index(0);
    // The expected warning has to be announced before the call that emits it. The pattern fixes
    // the beginning of the text and leaves the path that follows open.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"^non anchored canonical path: "_s));
    VCOMPARE(sub.canonicalPath().toString(), u"[\"k\"][0]"_s);
}

void TestZelDomNavigation::containment_data()
{
    VTest::addColumn<VString>("path");
    // The container is one path step up, whereas the containing object passes over lists and maps.
    // For .mmap["a"][0] the container is .mmap["a"], but the containing object is the owner, past
    // both the key's list and the multimap.
    VTest::addColumn<VString>("container");
    VTest::addColumn<VString>("containingObject");

    // An owner has no path of its own to shorten, so going up crosses into the environment that
    // holds it.
    VTest::newRow("owner") << VString() << u"$env"_s << u"$env"_s;
    VTest::newRow("list") << u".list"_s << u"$env.testOwner"_s << u"$env.testOwner"_s;
    VTest::newRow("list entry") << u".list[0]"_s << u"$env.testOwner.list"_s << u"$env.testOwner"_s;
    VTest::newRow("map entry") << u".map[\"b\"]"_s << u"$env.testOwner.map"_s
                               << u"$env.testOwner"_s;
    VTest::newRow("multimap key") << u".mmap[\"a\"]"_s << u"$env.testOwner.mmap"_s
                                  << u"$env.testOwner"_s;
    VTest::newRow("multimap entry")
        << u".mmap[\"a\"][0]"_s << u"$env.testOwner.mmap[\"a\"]"_s << u"$env.testOwner"_s;
    // When the enclosing item is an object, container and containing object are the same.
    VTest::newRow("nested object")
        << u".obj1.obj1_2"_s << u"$env.testOwner.obj1"_s << u"$env.testOwner.obj1"_s;
    VTest::newRow("value of nested object")
        << u".obj1.obj1_2.val1"_s << u"$env.testOwner.obj1.obj1_2"_s
        << u"$env.testOwner.obj1.obj1_2"_s;
}

void TestZelDomNavigation::containment()
{
    VFETCH(VString, path);
    VFETCH(VString, container);
    VFETCH(VString, containingObject);
    const DomItem item = tOwner.path(path);
    VVERIFY(item);
    const DomItem expectedContainer = env.path(container);
    const DomItem expectedObject = env.path(containingObject);
    // Checked first, so that a mistyped path in the table cannot make two empty items compare
    // equal below.
    VVERIFY(expectedContainer);
    VVERIFY(item.container() == expectedContainer);
    VCOMPARE(canonicalText(item.container()), container);
    VVERIFY(item.containingObject() == expectedObject);
    // The container holds the item under the last component of its path.
    VVERIFY(item.container().isCanonicalChild(item));
}

void TestZelDomNavigation::canonicalChild_data()
{
    VTest::addColumn<VString>("parent");
    VTest::addColumn<VString>("child");
    // True requires the child to sit exactly one step below the parent. The owner of obj1 is thus
    // not the canonical parent of obj1.obj1_2, and the relation does not hold in reverse.
    VTest::addColumn<bool>("canonical");

    VTest::newRow("owner, object") << u"$env.testOwner"_s << u"$env.testOwner.obj1"_s << true;
    VTest::newRow("owner, nested object")
        << u"$env.testOwner"_s << u"$env.testOwner.obj1.obj1_2"_s << false;
    VTest::newRow("object, nested object")
        << u"$env.testOwner.obj1"_s << u"$env.testOwner.obj1.obj1_2"_s << true;
    VTest::newRow("nested object, object")
        << u"$env.testOwner.obj1.obj1_2"_s << u"$env.testOwner.obj1"_s << false;
    VTest::newRow("sibling objects")
        << u"$env.testOwner.obj1"_s << u"$env.testOwner.obj2"_s << false;
    VTest::newRow("environment, owner") << u"$env"_s << u"$env.testOwner"_s << true;
    VTest::newRow("object, owner") << u"$env.testOwner.obj1"_s << u"$env.testOwner"_s << false;
    VTest::newRow("multimap key, entry")
        << u"$env.testOwner.mmap[\"a\"]"_s << u"$env.testOwner.mmap[\"a\"][1]"_s << true;
    // The universe is reachable in one step from the environment but does not belong to it, so
    // being reachable is not enough.
    VTest::newRow("environment, universe") << u"$env"_s << u"$env.universe"_s << false;
}

void TestZelDomNavigation::canonicalChild()
{
    VFETCH(VString, parent);
    VFETCH(VString, child);
    VFETCH(bool, canonical);
    const DomItem p = env.path(parent);
    const DomItem c = env.path(child);
    // Both items must exist, since an empty child also yields false and would let a row expecting
    // false pass for the wrong reason.
    VVERIFY(p);
    VVERIFY(c);
    VCOMPARE(p.isCanonicalChild(c), canonical);
}

void TestZelDomNavigation::visitTreeOrder()
{
    // Depth first in field order: an object's own values before those of its
    // nested objects; every item is reached at its path from the owner.
    VList<vint64> values;
    // Differing paths are gathered during the visit and compared afterwards, so a failure lists
    // all of them.
    VStringList mismatches;
    VVERIFY(tOwner.visitTree(
        Path(),
        [&](const Path &p, const DomItem &item, bool) {
            // The visit starts at the owner with an empty path, so the path handed over and the
            // path from the owner have to agree.
            if (item.pathFromOwner() != p)
                mismatches.append(p.toString());
            // Items without val1 add nothing, so plain values, lists and maps leave no trace in
            // the sequence.
            const DomItem v = item.path(u".val1"_s);
            if (v)
                values.append(v.value().toInteger());
            return true;
        },
        VisitOption::Default, emptyChildrenVisitor, emptyChildrenVisitor, FieldFilter::noFilter()));
    // In order: the owner 9, obj1 1, obj1_2 3, obj2 7, obj2_2 5, the map entries 10 and 12, the
    // multimap entries 14 and 16, and the list entries 18 and 20. An object comes before the
    // objects nested in it.
    VCOMPARE(values, VList<vint64>({9, 1, 3, 7, 5, 10, 12, 14, 16, 18, 20}));
    VCOMPARE(mismatches, VStringList());
}

void TestZelDomNavigation::visitTreeOptions_data()
{
    // Held as a plain number so that a row can combine flags; the test turns it back with
    // VisitOptions::fromInt().
    VTest::addColumn<int>("options");
    VTest::addColumn<VString>("stopAt");
    VTest::addColumn<VString>("rejectOpenAt");
    // False is expected when the visitor stops the visit. Refusing to open an item leaves the
    // result true.
    VTest::addColumn<bool>("result");
    VTest::addColumn<VStringList>("calls");

    // The complete trace of obj1. An item is visited, then opened, then its sub-items follow, and
    // it is closed last. Plain values without sub-items are opened and closed too.
    const VStringList full = {u"v "_s,
                              u"o "_s,
                              u"v .comments"_s,
                              u"o .comments"_s,
                              u"c .comments"_s,
                              u"v .val1"_s,
                              u"o .val1"_s,
                              u"c .val1"_s,
                              u"v .val2"_s,
                              u"o .val2"_s,
                              u"c .val2"_s,
                              u"v .obj1_2"_s,
                              u"o .obj1_2"_s,
                              u"v .obj1_2.comments"_s,
                              u"o .obj1_2.comments"_s,
                              u"c .obj1_2.comments"_s,
                              u"v .obj1_2.val1"_s,
                              u"o .obj1_2.val1"_s,
                              u"c .obj1_2.val1"_s,
                              u"v .obj1_2.val2"_s,
                              u"o .obj1_2.val2"_s,
                              u"c .obj1_2.val2"_s,
                              u"c .obj1_2"_s,
                              u"c "_s};
    VTest::newRow("default") << int(VisitOption::Default) << VString() << VString() << true << full;
    // Cuts the start's own lines from the full trace: "v " and "o " at the front and "c " at the
    // end. Of the 24 lines, 21 remain from index 2 on.
    VTest::newRow("without self") << int(VisitOption::Recurse) << VString() << VString() << true
                                  << VStringList(full.mid(2, full.size() - 3));
    // Without Recurse the direct sub-items are still visited, opened and closed, but obj1_2 is not
    // entered, so nothing below it appears.
    VTest::newRow("without recursion")
        << int(VisitOption::VisitSelf) << VString() << VString() << true
        << VStringList({u"v "_s, u"o "_s, u"v .comments"_s, u"o .comments"_s, u"c .comments"_s,
                        u"v .val1"_s, u"o .val1"_s, u"c .val1"_s, u"v .val2"_s, u"o .val2"_s,
                        u"c .val2"_s, u"v .obj1_2"_s, u"o .obj1_2"_s, u"c .obj1_2"_s, u"c "_s});
    VStringList noPaths;
    // Keeps the letter and the space, turning "v .val1" into "v ". The number and order of calls
    // must stay the same when paths are not built.
    for (const VString &call : full)
        noPaths.append(call.left(2));
    VTest::newRow("no paths") << int(VisitOption::Default | VisitOption::NoPath) << VString()
                              << VString() << true << noPaths;
    // An item refused by the visitor is neither opened nor closed.
    VTest::newRow("start rejected by the visitor") << int(VisitOption::Default) << u"(start)"_s
                                                   << VString() << false << VStringList({u"v "_s});
    // An item that was not opened gets no closing call either, so the trace ends after "o ".
    VTest::newRow("start not opened") << int(VisitOption::Default) << VString() << u"(start)"_s
                                      << true << VStringList({u"v "_s, u"o "_s});
    // Just the contents and the closing of obj1_2 are missing; the visit goes on and closes the
    // start.
    VTest::newRow("nested object not opened")
        << int(VisitOption::Default) << VString() << u".obj1_2"_s << true
        << VStringList({u"v "_s, u"o "_s, u"v .comments"_s, u"o .comments"_s, u"c .comments"_s,
                        u"v .val1"_s, u"o .val1"_s, u"c .val1"_s, u"v .val2"_s, u"o .val2"_s,
                        u"c .val2"_s, u"v .obj1_2"_s, u"o .obj1_2"_s, u"c "_s});
    // A stop two levels down: the enclosing items are still closed, inner
    // first, and nothing after the stop is reported.
    VTest::newRow("stop below")
        << int(VisitOption::Default) << u".obj1_2.val1"_s << VString() << false
        << VStringList({u"v "_s, u"o "_s, u"v .comments"_s, u"o .comments"_s, u"c .comments"_s,
                        u"v .val1"_s, u"o .val1"_s, u"c .val1"_s, u"v .val2"_s, u"o .val2"_s,
                        u"c .val2"_s, u"v .obj1_2"_s, u"o .obj1_2"_s, u"v .obj1_2.comments"_s,
                        u"o .obj1_2.comments"_s, u"c .obj1_2.comments"_s, u"v .obj1_2.val1"_s,
                        u"c .obj1_2"_s, u"c "_s});
}

void TestZelDomNavigation::visitTreeOptions()
{
    VFETCH(int, options);
    VFETCH(VString, stopAt);
    VFETCH(VString, rejectOpenAt);
    VFETCH(bool, result);
    VFETCH(VStringList, calls);
    VisitTrace trace;
    trace.stopAt = stopAt;
    trace.rejectOpenAt = rejectOpenAt;
    const DomItem obj1 = tOwner[u"obj1"];
    // The options and refusals act on a visit of obj1, which is small enough to write out in full.
    VCOMPARE(trace.run(obj1, VisitOptions::fromInt(options), FieldFilter::noFilter()), result);
    VCOMPARE(trace.calls, calls);
}

void TestZelDomNavigation::visitTreeAdopted()
{
    // Sub-items owned elsewhere are reported only with VisitAdopted, as not
    // canonical, and are never entered.
    const DomItem foreign = foreignMap({u"x"_s}, tOwner[u"obj1"]);
    // Default includes VisitAdopted. The foreign item gets its three calls, but none of the fields
    // of obj1 follow, although the visit recurses elsewhere.
    VisitTrace withAdopted;
    VVERIFY(withAdopted.run(foreign, VisitOption::Default, FieldFilter::noFilter()));
    VCOMPARE(withAdopted.calls,
             VStringList({u"v "_s, u"o "_s, u"v [\"x\"] adopted"_s, u"o [\"x\"] adopted"_s,
                          u"c [\"x\"] adopted"_s, u"c "_s}));
    VisitTrace withoutAdopted;
    // The same flags as Default has here, less VisitAdopted. The start is still opened and closed,
    // with nothing in between.
    VVERIFY(withoutAdopted.run(foreign, VisitOption::VisitSelf | VisitOption::Recurse,
                               FieldFilter::noFilter()));
    VCOMPARE(withoutAdopted.calls, VStringList({u"v "_s, u"o "_s, u"c "_s}));
    // An empty sub-item below an item with an owner is not a canonical child.
    const DomItem owned = tOwner[u"obj1"];
    VVERIFY(!owned.isCanonicalChild(DomItem()));
}

void TestZelDomNavigation::visitTreeFilter()
{
    // The filter is asked before a sub-item is built; removed fields and
    // everything below them are neither built nor reported.
    FieldFilter filter;
    // The mock objects' (empty) comments are left out as well.
    VVERIFY(filter.addFilter(u"-obj1_2,-list,-MockObject:val2,-MockObject:comments"));
    // Follows the rules and precedes the visit; keep this order when adding rules.
    filter.setFiltred();
    VisitTrace trace;
    VVERIFY(trace.run(tOwner, VisitOption::Default, filter));
    VStringList visited;
    for (const VString &c : trace.calls) {
        // Opening and closing lines repeat the same items, so the visiting lines suffice. Removing
        // the two leading characters leaves the path, which is empty for the start.
        if (c.startsWith(u"v "_s))
            visited.append(c.mid(2));
    }
    // A rule without a type, such as -obj1_2 or -list, acts on mock objects and on the owner
    // alike, while MockObject:val2 removes that field from mock objects. The field valX has no
    // rule and stays.
    VCOMPARE(visited, VStringList({u""_s,
                                   u".val1"_s,
                                   u".obj1"_s,
                                   u".obj1.val1"_s,
                                   u".obj2"_s,
                                   u".obj2.val1"_s,
                                   u".obj2.obj2_2"_s,
                                   u".obj2.obj2_2.val1"_s,
                                   u".obj2.obj2_2.valX"_s,
                                   u".map"_s,
                                   u".map[\"a\"]"_s,
                                   u".map[\"a\"].val1"_s,
                                   u".map[\"b\"]"_s,
                                   u".map[\"b\"].val1"_s,
                                   u".mmap"_s,
                                   u".mmap[\"a\"]"_s,
                                   u".mmap[\"a\"][0]"_s,
                                   u".mmap[\"a\"][0].val1"_s,
                                   u".mmap[\"a\"][1]"_s,
                                   u".mmap[\"a\"][1].val1"_s}));
}

void TestZelDomNavigation::goUp_data()
{
    VTest::addColumn<int>("n");
    // A null string stands for the empty item, and goUp() tests for it with isNull().
    VTest::addColumn<VString>("expected");

    VTest::newRow("0: the item again") << 0 << u"$env.testOwner.obj1.obj1_2"_s;
    VTest::newRow("1: the object") << 1 << u"$env.testOwner.obj1"_s;
    VTest::newRow("2: the owner") << 2 << u"$env.testOwner"_s;
    // The step from the owner to the environment counts like a step inside the owner, and the
    // environment is the last item on the way up.
    VTest::newRow("3: the environment") << 3 << u"$env"_s;
    VTest::newRow("4: past the top") << 4 << VString();
    // A negative count is answered with the empty item and not treated as 0.
    VTest::newRow("negative") << -1 << VString();
}

void TestZelDomNavigation::goUp()
{
    VFETCH(int, n);
    VFETCH(VString, expected);
    const DomItem item = tOwner.path(u".obj1.obj1_2"_s);
    const DomItem up = item.goUp(n);
    // Must return here, because a null path text cannot be resolved to an item to compare with.
    if (expected.isNull()) {
        VVERIFY(!up);
        return;
    }
    VVERIFY(up == env.path(expected));
    VCOMPARE(canonicalText(up), expected);
    // One step up and the direct parent are two ways to the same item.
    if (n == 1)
        VVERIFY(item.directParent() == up);
}

void TestZelDomNavigation::filterUp_data()
{
    VTest::addColumn<VString>("start");
    VTest::addColumn<DomType>("accepted");
    VTest::addColumn<FilterUpOptions>("options");
    VTest::addColumn<VString>("expected");

    const VString nested = u".obj1.obj1_2"_s;
    // ReturnOuter searches upwards from the start, which itself counts, so the nearest match wins.
    VTest::newRow("outer: the item itself")
        << nested << DomType::MockObject << FilterUpOptions::ReturnOuter
        << u"$env.testOwner.obj1.obj1_2"_s;
    VTest::newRow("outer without self: the enclosing object")
        << nested << DomType::MockObject << FilterUpOptions::ReturnOuterNoSelf
        << u"$env.testOwner.obj1"_s;
    // ReturnInner picks the match nearest the top. Of obj1 and obj1.obj1_2, both mock objects, it
    // gives obj1.
    VTest::newRow("inner: the outermost object")
        << nested << DomType::MockObject << FilterUpOptions::ReturnInner
        << u"$env.testOwner.obj1"_s;
    // The start is a plain value and is not accepted, so the result is the object one step above
    // it.
    VTest::newRow("outer from a value")
        << nested + u".val1"_s << DomType::MockObject << FilterUpOptions::ReturnOuter
        << u"$env.testOwner.obj1.obj1_2"_s;
    VTest::newRow("outer: the owner")
        << nested << DomType::MockOwner << FilterUpOptions::ReturnOuter << u"$env.testOwner"_s;
    VTest::newRow("inner: the environment")
        << nested << DomType::DomEnvironment << FilterUpOptions::ReturnInner << u"$env"_s;
    VTest::newRow("outer: nothing")
        << nested << DomType::ZelObject << FilterUpOptions::ReturnOuter << VString();
    VTest::newRow("inner: nothing")
        << nested << DomType::ZelObject << FilterUpOptions::ReturnInner << VString();
    // The start is itself a List, but it is left out of the search, and neither the owner nor the
    // environment above it is one.
    VTest::newRow("outer without self: nothing above")
        << u".list"_s << DomType::List << FilterUpOptions::ReturnOuterNoSelf << VString();
}

void TestZelDomNavigation::filterUp()
{
    VFETCH(VString, start);
    VFETCH(DomType, accepted);
    VFETCH(FilterUpOptions, options);
    VFETCH(VString, expected);
    const DomItem item = tOwner.path(start);
    VVERIFY(item);
    // Deviations are noted here and checked after the search, which leaves the predicate free to
    // return just the match.
    VStringList seen;
    const DomItem res = item.filterUp(
        [&](DomType k, const DomItem &i) {
            // The kind handed over is always the item's.
            if (k != i.internalKind())
                seen.append(u"wrong kind"_s);
            return k == accepted;
        },
        options);
    VVERIFY(!seen.contains(u"wrong kind"_s));
    if (expected.isNull()) {
        VVERIFY(!res);
        return;
    }
    // The text gives a readable failure, and the comparison after it checks that it is the same
    // item and not merely the same path.
    VCOMPARE(canonicalText(res), expected);
    VVERIFY(res == env.path(expected));
}

void TestZelDomNavigation::visitUp()
{
    VStringList seen;
    const DomItem item = tOwner.path(u".obj1.obj1_2"_s);
    // The walk begins with the item itself and ends at the environment; the universe is not part
    // of it.
    VVERIFY(item.visitUp([&seen](const DomItem &i) {
        seen.append(canonicalText(i));
        return true;
    }));
    VCOMPARE(seen, VStringList({u"$env.testOwner.obj1.obj1_2"_s, u"$env.testOwner.obj1"_s,
                                u"$env.testOwner"_s, u"$env"_s}));
    seen.clear();
    // Stopping at the first call shows the item itself and makes the result false.
    VVERIFY(!item.visitUp([&seen](const DomItem &i) {
        seen.append(canonicalText(i));
        return false;
    }));
    VCOMPARE(seen, VStringList({u"$env.testOwner.obj1.obj1_2"_s}));
}

void TestZelDomNavigation::namedSearchesWithoutFiles()
{
    // The mock tree holds no document, component, object or script
    // expression: every search ends with the empty item (and ends).
    const DomItem item = tOwner.path(u".obj2.obj2_2.valX"_s);
    // Needed because the searches below give the empty item for an empty start as well, so a wrong
    // path would go unnoticed.
    VVERIFY(item);
    VVERIFY(!item.containingFile());
    VVERIFY(!item.containingScriptExpression());
    VVERIFY(!item.component(GoTo::Strict));
    VVERIFY(!item.component(GoTo::MostLikely));
    VVERIFY(!item.zelObject(GoTo::MostLikely));
    VVERIFY(!item.rootZelObject(GoTo::MostLikely));
    VVERIFY(!item.fileObject(GoTo::Strict));
    VVERIFY(!item.fileObject(GoTo::MostLikely));
    VVERIFY(!item.scope());
    // Repeats the search from a container, where it begins at a different kind of item than a
    // value.
    VVERIFY(!tOwner[u"map"].fileObject(GoTo::MostLikely));
    VVERIFY(!env.goToFile(u"/no/such/file.zel"_s));
}

void TestZelDomNavigation::globalScopeItem()
{
    auto scope = std::make_shared<GlobalScope>(u"scope"_s);
    const DomItem scopeItem = env.copy(scope);
    VCOMPARE(scopeItem.internalKind(), DomType::GlobalScope);
    // An item that is a global scope answers with itself and does not ask its environment.
    VVERIFY(scopeItem.globalScope() == scopeItem);
    // Under a universe there is no environment, hence no global scope.
    const DomItem universe(universePtr);
    VVERIFY(!universe.globalScope());

    // An environment without a global scope gets one on first use; later
    // uses find the same scope.
    auto envPtr2 =
        std::make_shared<DomEnvironment>(VList<VString>(), DomEnvironment::Option::SingleThreaded,
                                         DomCreationOption::Plain, universePtr);
    const DomItem env2(envPtr2);
    // Has to come before the first globalScope() call, which creates the scope; it shows that the
    // name is still unregistered.
    VVERIFY(!envPtr2->globalScopeWithName(envPtr2->globalScopeName()));
    const DomItem g = env2.globalScope();
    VCOMPARE(g.internalKind(), DomType::GlobalScope);
    // The created scope belongs to the environment that was asked, and since it is an owner
    // itself, its path from the owner is empty.
    VVERIFY(g.topPtr() == envPtr2);
    VCOMPARE(g.pathFromOwner(), Path());
    const auto record = envPtr2->globalScopeWithName(envPtr2->globalScopeName());
    VVERIFY(record);
    // Comparing the addresses shows that the item refers to the registered scope and not to a
    // separate object of the same name.
    VVERIFY(g.as<GlobalScope>() == record->current().get());
    VVERIFY(env2.globalScope() == g);
}

void TestZelDomNavigation::filesThroughRecords()
{
    auto envPtr2 =
        std::make_shared<DomEnvironment>(VList<VString>(), DomEnvironment::Option::SingleThreaded,
                                         DomCreationOption::Plain, universePtr);
    const DomItem env2(envPtr2);
    auto file = std::make_shared<ZelFile>();
    // Goes to an environment made for this test over the shared universe, so the environment of
    // the mock tree stays without documents, as namedSearchesWithoutFiles() expects.
    envPtr2->addZelFile(file, AddOption::Overwrite);
    // Read from the document so that the lookups below use the very key it is registered under.
    const VString filePath = file->canonicalFilePath();

    const DomItem fileItem = env2.goToFile(filePath);
    VCOMPARE(fileItem.internalKind(), DomType::ZelFile);
    // The same address means that the lookup leads to the added document and not to a copy.
    VVERIFY(fileItem.as<ZelFile>() == file.get());
    // A document is its own file object and containing file.
    VVERIFY(fileItem.fileObject(GoTo::Strict) == fileItem);
    VVERIFY(fileItem.containingFile() == fileItem);
    // A strict search for a component looks at the item and what encloses it, and a document is
    // not inside one.
    VVERIFY(!fileItem.component(GoTo::Strict));
    // The record of a document leads to its current item.
    const DomItem record = env2.field(u"zelFileWithPath").key(filePath);
    // Taking the way through the field and the key stops at the record, whereas goToFile() goes on
    // to the document itself.
    VCOMPARE(record.internalKind(), DomType::ExternalItemInfo);
    // Even the strict search steps from the record to its document, so both modes agree here.
    VVERIFY(record.fileObject(GoTo::Strict) == fileItem);
    VVERIFY(record.fileObject(GoTo::MostLikely) == fileItem);
    // The main component of a document without components is absent.
    VVERIFY(!record.component(GoTo::MostLikely));
    VVERIFY(!fileItem.zelObject(GoTo::MostLikely));
    // One extra character is enough to miss: paths are compared whole, and an unknown one gives
    // the empty item.
    VVERIFY(!env2.goToFile(filePath + u"x"_s));
}

VTEST_MAIN(TestZelDomNavigation)
