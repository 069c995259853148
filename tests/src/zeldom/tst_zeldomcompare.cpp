// Item identity (operator==) and the structural comparison of item trees:
// the difference lines, their order, stopping, filters and entries that
// belong to another owner.

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldommocktree.h"

#include <initializer_list>
#include <memory>
#include <utility>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Turns name and value pairs into one CBOR map value. The result is itself a VCborValue, so calls
// can nest: cmap({{u"m", cmap({{u"k", 1}})}}) holds a map inside a map.
VCborValue cmap(std::initializer_list<std::pair<const char16_t *, VCborValue>> entries)
{
    VCborMap m;
    for (const auto &e : entries)
        m.insert(VCborValue(VString(e.first)), e.second);
    return VCborValue(m);
}

// Appends in the order written, so the position in the braces is the index that later shows in a
// path: in carray({1, 5}) the 5 is found at [1].
VCborValue carray(std::initializer_list<VCborValue> entries)
{
    VCborArray a;
    for (const VCborValue &e : entries)
        a.append(e);
    return VCborValue(a);
}

// A constant without owner at `p`; a map shows as an object with fields.
DomItem object(const VCborValue &v, const Path &p = Path())
{
    // The same path goes to the item and to its data, so the two agree on where the constant
    // stands. Only the outermost map becomes an object; a map nested in it keeps keys, which is
    // why the tests expect .m["k"] and not .m.k.
    return DomItem(ItemTop(), ItemOwner(), p,
                   ConstantData(p, v, ConstantData::Options::TopMapAsFields));
}

DomItem mapItem(const VCborValue &v)
{
    // Here the outermost map stays a map as well, so its entries are reached by key and appear as
    // ["k"] in the difference lines.
    return DomItem(ItemTop(), ItemOwner(), Path(),
                   ConstantData(Path(), v, ConstantData::Options::MapAsKeys));
}

// A map element whose keys lead to items of another owner.
DomItem foreignMap(const VList<VString> &keys, const DomItem &foreign)
{
    // The lookup ignores the key and returns the same captured item every time, so the key
    // function alone decides which entries the map seems to have. Both lambdas capture by value
    // because the map may call them after this function has returned.
    Map m(
        Path(), [foreign](const DomItem &, const VString &) { return foreign; },
        [keys](const DomItem &) {
            VSet<VString> res;
            for (const VString &k : keys)
                res.insert(k);
            return res;
        },
        u"ConstantData"_s);
    // The map item gets no owner. A foreign item that has one therefore stands under a parent with
    // a different owner, which is the situation foreignEntriesSkipped() needs.
    return DomItem(ItemTop(), ItemOwner(), Path(), m);
}

// One call of the callback, kept for later checks. For an entry that exists on one side only, the
// item of the other side is empty.
struct Change
{
    Path path;
    DomItem first;
    DomItem second;
};

// The callback: records every change, asks to stop after `stopAfter` changes.
struct Recorder
{
    VList<Change> changes;
    // A negative value means that the recorder does not ask to stop.
    int stopAfter = -1;
    // The return value steers the comparison: true lets it go on, false ends it.
    bool operator()(Path p, const DomItem &a, const DomItem &b)
    {
        changes.append(Change{p, a, b});
        // The change has already been appended, so the size counts it. With stopAfter 1 the first
        // call tests 1 < 1 and stops; with 2 it tests 1 < 2 and goes on.
        return stopAfter < 0 || changes.size() < stopAfter;
    }
    // Keeps the order of the calls, so a test can check the order of the walk and not just the set
    // of differing paths.
    VStringList paths() const
    {
        VStringList res;
        for (const Change &c : changes)
            res.append(c.path.toString());
        return res;
    }
};

// The static local makes each call return the same object. The identity rows depend on that:
// copying ownerA() into two separate items has to give equal items.
std::shared_ptr<MockOwner> ownerA()
{
    static std::shared_ptr<MockOwner> o = std::make_shared<MockOwner>();
    return o;
}

std::shared_ptr<MockOwner> ownerB()
{
    static std::shared_ptr<MockOwner> o = std::make_shared<MockOwner>();
    return o;
}

// Items are made from the address of this object, so it has to outlive the rows that refer to it;
// static storage ensures that. objectY() is built with the same path, which leaves the address as
// the difference between the two.
const MockObject &objectX()
{
    static const MockObject o(Path::fromField(u"objs").withIndex(0));
    return o;
}

const MockObject &objectY()
{
    static const MockObject o(Path::fromField(u"objs").withIndex(0));
    return o;
}

} // namespace

// Each _data method fills the table for the test with the same name less the suffix; that test
// fetches the columns by the names given there.
class TestZelDomCompare : public VObject
{
    V_OBJECT(TestZelDomCompare, VObject)

private:
    void identity_data();
    void identity();
    void equalTrees();
    void lines_data();
    void lines();
    void reportOrder();
    void stopping();
    void basePath();
    void filters_data();
    void filters();
    void fieldFilterAsFilter();
    void foreignEntriesSkipped();
    void mockTrees();

    // Repeats the test methods declared above, in the same order. Keep both lists in step when
    // adding or renaming a test.
    V_META_BEGIN
    V_SLOT(identity_data)
    V_SLOT(identity)
    V_SLOT(equalTrees)
    V_SLOT(lines_data)
    V_SLOT(lines)
    V_SLOT(reportOrder)
    V_SLOT(stopping)
    V_SLOT(basePath)
    V_SLOT(filters_data)
    V_SLOT(filters)
    V_SLOT(fieldFilterAsFilter)
    V_SLOT(foreignEntriesSkipped)
    V_SLOT(mockTrees)
    V_META_END
};

// The rows show what identity means for an item: constants and maps are equal when owner, path and
// kind agree, whatever they contain, while elements are equal when they are the same stored
// object.
void TestZelDomCompare::identity_data()
{
    VTest::addColumn<DomItem>("a");
    VTest::addColumn<DomItem>("b");
    VTest::addColumn<bool>("equal");

    const DomItem onA = DomItem().copy(ownerA());
    const DomItem onB = DomItem().copy(ownerB());
    const PathEls::PathComponent x = PathEls::Field(u"x");
    const PathEls::PathComponent y = PathEls::Field(u"y");
    // Reference item for the rows about constants: value 1 at .x in owner A. Each row changes one
    // aspect of it, so a failure points at that aspect.
    const DomItem constX1 = onA.subDataItem(x, VCborValue(1));

    VTest::newRow("two empty items") << DomItem() << DomItem() << true;
    VTest::newRow("empty and constant") << DomItem() << constX1 << false;
    VTest::newRow("copy of an item") << constX1 << DomItem(constX1) << true;
    // The values 1 and 2 play no part in identity. Code that needs to know whether the contents
    // match has to use domCompare() instead.
    VTest::newRow("constants at one place, values differ")
        << constX1 << onA.subDataItem(x, VCborValue(2)) << true;
    VTest::newRow("equal constants at two places")
        << constX1 << onA.subDataItem(y, VCborValue(1)) << false;
    VTest::newRow("equal constants in two owners")
        << constX1 << onB.subDataItem(x, VCborValue(1)) << false;
    // Path and value match the reference; the absent owner alone makes the items unequal.
    VTest::newRow("constant with and without owner")
        << constX1
        << DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(Path::fromField(u"x"), 1)) << false;
    // Owner and path agree here, but one item is a constant and the other a map, so the kind has
    // to be part of the comparison.
    VTest::newRow("constant and map at one place")
        << onA.subDataItem(x, carray({})) << onA.subMapItem(Map(Path::fromField(u"x"), {}, {}, {}))
        << false;
    // The maps differ only in their last constructor argument, "a" against "b", and that does not
    // count.
    VTest::newRow("two maps at one place")
        << onA.subMapItem(Map(Path::fromField(u"x"), {}, {}, u"a"_s))
        << onA.subMapItem(Map(Path::fromField(u"x"), {}, {}, u"b"_s)) << true;
    VTest::newRow("one owner item twice") << onA << DomItem().copy(ownerA()) << true;
    VTest::newRow("two owner items") << onA << onB << false;
    // The handles are copied from different items, one at the owner itself and one at .x, yet both
    // point to objectX(). The object decides, not the item it was reached from.
    VTest::newRow("one element through two handles")
        << onA.copy(&objectX()) << constX1.copy(&objectX()) << true;
    // Path, contents and owner are alike, so only the addresses of the two objects can make this
    // row false.
    VTest::newRow("two elements with equal contents")
        << onA.copy(&objectX()) << onA.copy(&objectY()) << false;
}

// Testing both operand orders and the negated operator catches an equality that is not symmetric
// and an operator!= that disagrees with operator==.
void TestZelDomCompare::identity()
{
    VFETCH(DomItem, a);
    VFETCH(DomItem, b);
    VFETCH(bool, equal);
    VCOMPARE(a == b, equal);
    VCOMPARE(b == a, equal);
    VCOMPARE(a != b, !equal);
}

void TestZelDomCompare::equalTrees()
{
    // An object holds a list that holds a map, so equality has to be found through all three kinds
    // of container.
    const VCborValue v = cmap({{u"a", 1}, {u"b", carray({1, cmap({{u"k", u"t"_s}})})}});
    Recorder rec;
    VVERIFY(domCompare(object(v), object(v), rec, noFilter));
    // The true returned above only says that nobody stopped the walk. That no difference was found
    // follows from the empty list of changes.
    VCOMPARE(rec.changes.size(), 0);
    VCOMPARE(domCompareStrList(object(v), object(v), noFilter, DomCompareStrList::ReportAll),
             VStringList());
    // Equal data at different places and owners is still equal data.
    const DomItem elsewhere = DomItem().copy(ownerB()).subDataItem(
        PathEls::Field(u"z"), v, ConstantData::Options::TopMapAsFields);
    VCOMPARE(domCompareStrList(object(v), elsewhere, noFilter, DomCompareStrList::ReportAll),
             VStringList());
}

// Expected lines: a difference present on both sides gives a "-" line for the first item and a "+"
// line for the second. An entry on one side only gives a single line, whose sign names the side
// that lacks it.
void TestZelDomCompare::lines_data()
{
    VTest::addColumn<DomItem>("first");
    VTest::addColumn<DomItem>("second");
    VTest::addColumn<int>("mode");
    VTest::addColumn<VStringList>("lines");

    // The column holds plain ints, so the modes are converted here and cast back in lines().
    const int all = int(DomCompareStrList::ReportAll);
    const int first = int(DomCompareStrList::StopAtFirst);

    VTest::newRow("values differ") << object(cmap({{u"a", 1}})) << object(cmap({{u"a", 2}})) << all
                                   << VStringList{u"- .a value(1)\n"_s, u"+ .a value(2)\n"_s};
    VTest::newRow("texts differ") << object(cmap({{u"a", u"x"_s}}))
                                  << object(cmap({{u"a", u"y"_s}})) << all
                                  << VStringList{u"- .a value(\"x\")\n"_s,
                                                 u"+ .a value(\"y\")\n"_s};
    // Two values of different type are reported by type number instead of by value: the integer 1
    // prints as 0 and the text "1" as 96.
    VTest::newRow("value types differ")
        << object(cmap({{u"a", 1}})) << object(cmap({{u"a", u"1"_s}})) << all
        << VStringList{u"- .a type(0)\n"_s, u"+ .a type(96)\n"_s};
    // The first object has no b, hence "- .b"; the second has no c, hence "+ .c". The sign marks
    // the side without the entry, which is easy to read the wrong way round.
    VTest::newRow("fields on one side")
        << object(cmap({{u"a", 1}, {u"c", 3}})) << object(cmap({{u"a", 1}, {u"b", 2}})) << all
        << VStringList{u"- .b\n"_s, u"+ .c\n"_s};
    // Lists of unequal length give their lengths and nothing else. The entries at [1], 2 against
    // 9, differ too but get no line.
    VTest::newRow("list lengths") << object(cmap({{u"l", carray({1, 2})}}))
                                  << object(cmap({{u"l", carray({1, 9, 3})}})) << all
                                  << VStringList{u"- .l #2\n"_s, u"+ .l #3\n"_s};
    VTest::newRow("list entries") << object(cmap({{u"l", carray({1, 2})}}))
                                  << object(cmap({{u"l", carray({1, 5})}})) << all
                                  << VStringList{u"- .l[1] value(2)\n"_s, u"+ .l[1] value(5)\n"_s};
    // Keys come in sorted order, not in the order of insertion: j is reported before k although k
    // was inserted first.
    VTest::newRow("map keys") << object(cmap({{u"m", cmap({{u"k", 1}})}}))
                              << object(cmap({{u"m", cmap({{u"k", 2}, {u"j", 0}})}})) << all
                              << VStringList{u"- .m[\"j\"]\n"_s, u"- .m[\"k\"] value(1)\n"_s,
                                             u"+ .m[\"k\"] value(2)\n"_s};
    // When the kinds differ, the kinds are reported and the contents are left alone, so neither x
    // nor the list entry appears.
    VTest::newRow("map and list shapes")
        << object(cmap({{u"a", cmap({{u"x", 1}})}})) << object(cmap({{u"a", carray({1})}})) << all
        << VStringList{u"- .a Map\n"_s, u"+ .a List\n"_s};
    // The path of a top difference is empty, which leaves two spaces between the sign and the
    // text.
    VTest::newRow("map and object at the top")
        << mapItem(cmap({{u"a", 1}})) << object(cmap({{u"a", 1}})) << all
        << VStringList{u"-  Map\n"_s, u"+  Object\n"_s};
    VTest::newRow("values at the top") << object(VCborValue(1)) << object(VCborValue(2)) << all
                                       << VStringList{u"-  value(1)\n"_s, u"+  value(2)\n"_s};
    VTest::newRow("all differences")
        << object(cmap({{u"a", 1}, {u"b", 1}})) << object(cmap({{u"a", 2}, {u"b", 2}})) << all
        << VStringList{u"- .a value(1)\n"_s, u"+ .a value(2)\n"_s, u"- .b value(1)\n"_s,
                       u"+ .b value(2)\n"_s};
    // Same data as the row before. Stopping at the first difference still yields both lines of
    // that difference; what is dropped is everything about b.
    VTest::newRow("first difference only")
        << object(cmap({{u"a", 1}, {u"b", 1}})) << object(cmap({{u"a", 2}, {u"b", 2}})) << first
        << VStringList{u"- .a value(1)\n"_s, u"+ .a value(2)\n"_s};
    // The field a is missing in the second item, so the first difference is one "+" line, and the
    // differing b after it is not reported.
    VTest::newRow("first difference is a missing field")
        << object(cmap({{u"a", 1}, {u"b", 1}})) << object(cmap({{u"b", 2}})) << first
        << VStringList{u"+ .a\n"_s};
}

void TestZelDomCompare::lines()
{
    VFETCH(DomItem, first);
    VFETCH(DomItem, second);
    VFETCH(int, mode);
    VFETCH(VStringList, lines);
    VCOMPARE(domCompareStrList(first, second, noFilter, DomCompareStrList(mode)), lines);
}

void TestZelDomCompare::reportOrder()
{
    // Depth first, in name order; an entry found on one side only comes with
    // the empty item on the other side.
    const DomItem i1 = object(
        cmap({{u"d", carray({1})}, {u"c", cmap({{u"x", 1}})}, {u"a", 1}, {u"e", u"only"_s}}));
    // The fields are listed in another order than in the first item, and neither list is sorted,
    // so the expected order can only come from the names. At .d a list meets a number.
    const DomItem i2 = object(cmap({{u"b", 1}, {u"c", cmap({{u"x", 2}})}, {u"a", 2}, {u"d", 1}}));
    Recorder rec;
    VVERIFY(domCompare(i1, i2, rec, noFilter));
    VCOMPARE(rec.paths(), VStringList({u".a"_s, u".b"_s, u".c[\"x\"]"_s, u".d"_s, u".e"_s}));
    // Position 1 is .b, which only the second item has, so the first item of the change is empty.
    VVERIFY(!rec.changes.at(1).first);
    VCOMPARE(rec.changes.at(1).second.value(), VCborValue(1));
    VCOMPARE(rec.changes.at(4).first.value(), VCborValue(u"only"_s));
    VVERIFY(!rec.changes.at(4).second);
    // The items at a difference are the sub-items themselves.
    VCOMPARE(rec.changes.at(2).first.value(), VCborValue(1));
    VCOMPARE(rec.changes.at(2).second.value(), VCborValue(2));
    // Where the kinds differ, the callback gets the whole list and the whole value; the walk does
    // not go down to .d[0].
    VCOMPARE(rec.changes.at(3).first.domKind(), DomKind::List);
    VCOMPARE(rec.changes.at(3).second.domKind(), DomKind::Value);
}

// The three differences lie at .a, .b["k"] and .c. The middle one is a level deeper, so a stop
// after two changes has to travel up out of the nested map.
void TestZelDomCompare::stopping()
{
    const DomItem i1 = object(cmap({{u"a", 1}, {u"b", cmap({{u"k", 1}})}, {u"c", 1}}));
    const DomItem i2 = object(cmap({{u"a", 2}, {u"b", cmap({{u"k", 2}})}, {u"c", 2}}));
    for (int stopAfter = 1; stopAfter <= 3; ++stopAfter) {
        Recorder rec;
        rec.stopAfter = stopAfter;
        // Stopping is passed up from any depth and ends the whole comparison.
        VVERIFY(!domCompare(i1, i2, rec, noFilter));
        // An exact count proves that the callback is not called again once it has returned false.
        // This includes stopAfter 3, where the stop falls on the last difference and the result is
        // still false.
        VCOMPARE(rec.changes.size(), stopAfter);
    }
    Recorder rec;
    VVERIFY(domCompare(i1, i2, rec, noFilter));
    VCOMPARE(rec.changes.size(), 3);
}

void TestZelDomCompare::basePath()
{
    // Neither item contains this path. It is only put in front of the reported paths, so .l[0]
    // becomes $env.doc.l[0].
    const Path base = Path::fromRoot(PathRoot::Env).withField(u"doc");
    Recorder rec;
    VVERIFY(domCompare(object(cmap({{u"l", carray({1})}})), object(cmap({{u"l", carray({2})}})),
                       rec, noFilter, base));
    VCOMPARE(rec.paths(), VStringList({u"$env.doc.l[0]"_s}));
    Recorder top;
    // A number against an object differs at the very top, so the reported path is the base with
    // nothing added.
    VVERIFY(domCompare(object(VCborValue(1)), object(cmap({})), top, noFilter, base));
    VCOMPARE(top.paths(), VStringList({u"$env.doc"_s}));
}

// Each row hides one name on one side or both. The column hiddenOn is a set of two bits, decoded
// by the filter in filters().
void TestZelDomCompare::filters_data()
{
    VTest::addColumn<DomItem>("first");
    VTest::addColumn<DomItem>("second");
    VTest::addColumn<VString>("hiddenName");
    VTest::addColumn<int>("hiddenOn");
    VTest::addColumn<VStringList>("lines");

    // The second item stands at .right, so a filter can tell the sides apart.
    const Path right = Path::fromField(u"right");
    const VCborValue ab = cmap({{u"a", 1}, {u"b", 1}});
    const VCborValue ab2 = cmap({{u"a", 1}, {u"b", 2}});
    const VCborValue list12 = cmap({{u"l", carray({1, 2})}});
    const VCborValue list13 = cmap({{u"l", carray({1, 3})}});

    // Both objects are equal, yet hiding b on the second side makes it count as missing there,
    // which gives the "+" line.
    VTest::newRow("field hidden on the second side")
        << object(ab) << object(ab, right) << u"b"_s << 2 << VStringList{u"+ .b\n"_s};
    VTest::newRow("field hidden on the first side")
        << object(ab) << object(ab, right) << u"b"_s << 1 << VStringList{u"- .b\n"_s};
    // The values of b are 1 and 2, but a field hidden on both sides is neither compared nor
    // reported as missing.
    VTest::newRow("field hidden on both sides")
        << object(ab) << object(ab2, right) << u"b"_s << 3 << VStringList();
    VTest::newRow("differing field visible")
        << object(ab) << object(ab2, right) << u"a"_s << 3
        << VStringList{u"- .b value(1)\n"_s, u"+ .b value(2)\n"_s};
    // List entries behave unlike fields: hiding index 1 on a single side skips the pair
    // altogether, so 2 against 3 gives no line and no entry is reported as missing.
    VTest::newRow("list entry hidden on the first side")
        << object(list12) << object(list13, right) << u"1"_s << 1 << VStringList();
    VTest::newRow("list entry hidden on the second side")
        << object(list12) << object(list13, right) << u"1"_s << 2 << VStringList();
    // Hiding index 0 does not shift the rest; the remaining difference is still reported at [1].
    VTest::newRow("other list entry hidden")
        << object(list12) << object(list13, right) << u"0"_s << 3
        << VStringList{u"- .l[1] value(2)\n"_s, u"+ .l[1] value(3)\n"_s};
}

void TestZelDomCompare::filters()
{
    VFETCH(DomItem, first);
    VFETCH(DomItem, second);
    VFETCH(VString, hiddenName);
    VFETCH(int, hiddenOn); // 1: first side, 2: second side, 3: both
    VFETCH(VStringList, lines);
    const Path right = Path::fromField(u"right");
    // Returning true keeps an entry. The name of an index component is compared as text, so the
    // hidden name "1" matches the list entry [1] just as "b" matches a field.
    auto filter = [&](const DomItem &parent, const PathEls::PathComponent &c, const DomItem &) {
        if (c.name() != hiddenName)
            return true;
        // Items of the second side lie below .right.
        const bool onSecond = parent.pathFromOwner().mid(0, 1) == right;
        // With hiddenOn 2, a parent below .right gives 2 & 2 and the entry is hidden, while a
        // parent on the first side gives 2 & 1, which is 0, and it stays visible. The value 3
        // matches both sides.
        return !(hiddenOn & (onSecond ? 2 : 1));
    };
    VCOMPARE(domCompareStrList(first, second, filter, DomCompareStrList::ReportAll), lines);
}

void TestZelDomCompare::fieldFilterAsFilter()
{
    const DomItem i1 = object(cmap({{u"code", 1}, {u"name", 1}, {u"location", 1}}));
    const DomItem i2 = object(cmap({{u"code", 2}, {u"name", 1}}));
    // Without a filter the equal name gives no line, the differing code gives two, and location,
    // absent in the second item, gives one.
    VCOMPARE(domCompareStrList(i1, i2, FieldFilter::noFilter(), DomCompareStrList::ReportAll),
             VStringList({u"- .code value(1)\n"_s, u"+ .code value(2)\n"_s, u"+ .location\n"_s}));
    // The comparison preset without comments skips code and locations.
    VCOMPARE(domCompareStrList(i1, i2, FieldFilter::compareNoCommentsFilter(),
                               DomCompareStrList::ReportAll),
             VStringList());
}

void TestZelDomCompare::foreignEntriesSkipped()
{
    // Entries that belong to another owner are never descended into nor
    // reported, even when only one side has them.
    const DomItem onA = DomItem().copy(ownerA());
    // These two items hold 1 and 2, so a comparison that did follow the foreign entries would
    // report a difference at ["k"].
    const DomItem f1 = onA.subDataItem(PathEls::Field(u"v"), VCborValue(1));
    const DomItem f2 = onA.subDataItem(PathEls::Field(u"v"), VCborValue(2));
    // The extra key "only" would also show up as a missing entry if foreign entries were counted.
    const DomItem m1 = foreignMap({u"k"_s, u"only"_s}, f1);
    const DomItem m2 = foreignMap({u"k"_s}, f2);
    Recorder rec;
    VVERIFY(domCompare(m1, m2, rec, noFilter));
    VCOMPARE(rec.changes.size(), 0);
    // The same entries as canonical children are compared.
    const DomItem own1 = mapItem(cmap({{u"k", 1}, {u"only", 1}}));
    // Same keys and values as in the foreign maps, but the entries now come from the map's own
    // data. The three lines below show that ownership was what silenced the comparison above.
    const DomItem own2 = mapItem(cmap({{u"k", 2}}));
    VCOMPARE(
        domCompareStrList(own1, own2, noFilter, DomCompareStrList::ReportAll),
        VStringList({u"- [\"k\"] value(1)\n"_s, u"+ [\"k\"] value(2)\n"_s, u"+ [\"only\"]\n"_s}));
}

void TestZelDomCompare::mockTrees()
{
    // Each call builds a separate tree, so items of t1 and t2 can hold equal data without being
    // equal under operator==.
    const ZelDomTest::MockTree t1 = ZelDomTest::makeMockTree();
    const ZelDomTest::MockTree t2 = ZelDomTest::makeMockTree();
    VVERIFY(t1.tOwner);
    // Identity: the same stored object, never an equal one of another tree.
    VVERIFY(t1.tOwner.field(u"obj1") == t1.tOwner.field(u"obj1"));
    // Stepping through field() and key() and resolving the path in one go have to arrive at the
    // same stored object.
    VVERIFY(t1.tOwner.field(u"map").key(u"a"_s) == t1.tOwner.path(u".map[\"a\"]"_s));
    VVERIFY(t1.tOwner.field(u"obj1") != t2.tOwner.field(u"obj1"));
    VVERIFY(t1.tOwner.field(u"obj1") != t1.tOwner.field(u"obj2"));
    VVERIFY(t1.tOwner != t2.tOwner);

    // Two trees built alike hold the same data, through objects, maps,
    // multimaps and lists.
    Recorder rec;
    // Collects every path offered to the filter. Being a set, it keeps a path once even if both
    // trees offer it.
    VSet<VString> offered;
    // Hides nothing, since it returns true for each entry; the filter serves only to watch the
    // walk.
    auto recording = [&offered](const DomItem &parent, const PathEls::PathComponent &c,
                                const DomItem &) {
        offered.insert(parent.pathFromOwner().withComponent(c).toString());
        return true;
    };
    VVERIFY(domCompare(t1.tOwner, t2.tOwner, rec, recording));
    // No changes would also be the result of a walk that ended too early, which is why the leaves
    // are looked up below.
    VCOMPARE(rec.paths(), VStringList());
    // The walk reached the leaves of every kind of container.
    for (const VString &leaf : {u".obj2.obj2_2.valX"_s, u".map[\"b\"].val2"_s,
                                u".mmap[\"a\"][1].val1"_s, u".list[1].val2"_s})
        VVERIFY2(offered.contains(leaf), leaf.toUtf8().constData());

    // Paths start at the compared items and not at the roots of the trees, so the lines read .val1
    // and not .obj1.val1. Each object has one child the other lacks, which gives the single lines
    // for obj1_2 and obj2_2.
    VCOMPARE(
        domCompareStrList(t1.tOwner.field(u"obj1"), t2.tOwner.field(u"obj2"), noFilter,
                          DomCompareStrList::ReportAll),
        VStringList({u"+ .obj1_2\n"_s, u"- .obj2_2\n"_s, u"- .val1 value(1)\n"_s,
                     u"+ .val1 value(7)\n"_s, u"- .val2 value(2)\n"_s, u"+ .val2 value(8)\n"_s}));
    VCOMPARE(domCompareStrList(t1.tOwner.field(u"map"), t2.tOwner.field(u"list"), noFilter,
                               DomCompareStrList::ReportAll),
             VStringList({u"-  Map\n"_s, u"+  List\n"_s}));
    // A list entry and a map entry can be compared because both are objects; how they were reached
    // does not matter. Only val1, 18 against 12, is reported in this mode.
    VCOMPARE(domCompareStrList(t1.tOwner.field(u"list").index(0),
                               t2.tOwner.field(u"map").key(u"b"_s), noFilter,
                               DomCompareStrList::StopAtFirst),
             VStringList({u"- .val1 value(18)\n"_s, u"+ .val1 value(12)\n"_s}));
}

VTEST_MAIN(TestZelDomCompare)
