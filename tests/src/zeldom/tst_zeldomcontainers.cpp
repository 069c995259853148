// The container elements of the item model: lists (by copy and by reference,
// in both orders), pointer lists, maps, multimaps (values of a key oldest
// first), region-keyed maps and object wrappers (by address and by value):
// entries, missing indexes and keys, lazy visits, copies, dumps and
// write-outs.

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomoutwriter.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>
#include <typeinfo>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A plain value shown through an object wrapper: two numbers as fields.
struct TestVersion
{
    // An item wrapping a TestVersion reports this kind: objectWrap and multiMapLiveAndOrdered
    // compare internalKind() with DomType::Version.
    static constexpr DomType kindValue = DomType::Version;
    int major = 0;
    int minor = 0;

    // Offers majorVersion, then minorVersion, each with a maker that builds the number's item when
    // called. A visitor returning false for the first field ends the visit through the &&, and
    // that false goes back to the caller. The makers refer to locals and to self, so they must be
    // used before this method returns.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
    {
        const PathEls::PathComponent ma = PathEls::Field(u"majorVersion");
        const PathEls::PathComponent mi = PathEls::Field(u"minorVersion");
        return visitor(ma, [&]() { return self.subDataItem(ma, VCborValue(major)); }) &&
               visitor(mi, [&]() { return self.subDataItem(mi, VCborValue(minor)); });
    }
    friend bool operator==(const TestVersion &a, const TestVersion &b)
    {
        return a.major == b.major && a.minor == b.minor;
    }
};

// A plain value with a source form: writes its word.
struct TestWord
{
    static constexpr DomType kindValue = DomType::Pragma;
    VString word;

    // There are no fields to offer, so the visit counts as completed and returns true without
    // calling the visitor.
    bool iterateDirectSubpaths(const DomItem &, DirectVisitor) const { return true; }
    // Having this method is what lets a wrapped word be written; TestVersion has none, and
    // objectWrapWriteOut relies on that difference.
    void writeOut(const DomItem &, OutWriter &ow) const { ow.lineWriter.write(word); }
    friend bool operator==(const TestWord &a, const TestWord &b) { return a.word == b.word; }
};

// An item on a mock owner at $env.owner, the parent of the containers.
struct Fixture
{
    // The order of these members matters: members are initialized as declared, ownerItem is made
    // from owner, and parent from ownerItem.
    std::shared_ptr<MockOwner> owner =
        std::make_shared<MockOwner>(Path::fromRoot(PathRoot::Env).withField(u"owner"));
    DomItem ownerItem = DomItem().copy(owner);
    // A constant that serves as the place to hang containers on. Its own path from the owner is
    // the field parent, which listOver puts in front of its list's path; the value 0 is not read
    // by the tests.
    DomItem parent = ownerItem.subDataItem(PathEls::Field(u"parent"), VCborValue(0));
};

// Constants holding the entries.
DomItem intEntry(const DomItem &list, const PathEls::PathComponent &c, const int &v)
{
    // The component comes from the container: an index for lists, a key for maps. The entry's path
    // is built from it and not from the value, so one function serves both kinds of container.
    return list.subDataItem(c, VCborValue(v));
}

// With byRef the list keeps reading values after this call, so the caller's container must outlive
// the returned item; passing a temporary would leave it dangling. Without byRef the list keeps its
// own entries.
DomItem listOver(const DomItem &parent, const VList<int> &values, bool byRef, bool reverse)
{
    // Container paths are given relative to the owner, so the parent's part has to be included:
    // the result is the field parent followed by the field values.
    const Path p = parent.pathFromOwner().withField(u"values");
    const ListOptions o = reverse ? ListOptions::Reverse : ListOptions::Normal;
    return parent.subListItem(byRef ? List::fromVListRef<int>(p, values, intEntry, o)
                                    : List::fromVList<int>(p, values, intEntry, o));
}

// Collects the entries in visiting order by calling each maker, so unlike visitedNames it does
// build the items. An entry that is not an integer would show up as -1 instead of being skipped.
VList<int> entryValues(const DomItem &list)
{
    VList<int> res;
    list.iterateDirectSubpaths([&res](const PathEls::PathComponent &, DomItemMaker m) {
        res.append(int(m().value().toInteger(-1)));
        return true;
    });
    return res;
}

// Uses the components alone and leaves the makers uncalled, which lets mapVisit check that a visit
// builds nothing. The names stay in visiting order; nothing is sorted here.
VList<VString> visitedNames(const DomItem &item)
{
    VList<VString> res;
    item.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        res.append(c.name());
        return true;
    });
    return res;
}

// Item goes through DomItem::writeOut; the other two call the list class directly, because the
// choice between one line and several is an argument of its writeOut.
enum class WriteMode { Item, Compact, Lines };

// The text written for item: by the item handle, or by the list's own
// write-out in its compact or multi-line form.
VString writtenOut(const DomItem &item, WriteMode mode)
{
    // The line writer's sink appends to this string by reference, so it is declared first and
    // outlives both writers.
    VString out;
    LineWriter lw([&out](VStringView s) { out += s; }, u"test.zel"_s, LineWriterOptions());
    {
        OutWriter ow(lw);
        ow.autoIndent = true; // new lines take the current indentation
        // Matters to the two list branches alone. In the Compact and Lines modes an item holding
        // neither List nor ListPBase matches no branch, and the result stays without any item
        // text.
        const bool compact = (mode == WriteMode::Compact);
        if (mode == WriteMode::Item)
            item.writeOut(ow);
        else if (const List *l = item.as<List>())
            l->writeOut(item, ow, compact);
        else if (const ListPBase *lp = item.as<ListPBase>())
            lp->writeOut(item, ow, compact);
        // Ends the writing while ow still exists and before out is returned. The texts the tests
        // expect have no line break at their end.
        lw.eof(false);
    }
    return out;
}

} // namespace

// A slot with the suffix _data declares columns and rows, and the slot of the same name without it
// fetches them by column name. Names and types must agree between addColumn and VFETCH, so a
// column has to be changed in both places. Slots without a _data partner set up their own input.
class TestZelDomContainers : public VObject
{
    V_OBJECT(TestZelDomContainers, VObject)

private:
    void listEntries_data();
    void listEntries();
    void listByRefFollowsSource();
    void listVisitStops_data();
    void listVisitStops();
    void listDump_data();
    void listDump();
    void listWriteOut_data();
    void listWriteOut();
    void pointerList_data();
    void pointerList();
    void pointerListCopies();
    void pointerListNullEntry();
    void mapEntries_data();
    void mapEntries();
    void mapVisit();
    void multiMapKeys_data();
    void multiMapKeys();
    void multiMapLiveAndOrdered();
    void multiMapOfElements();
    void regionMap_data();
    void regionMap();
    void objectWrap_data();
    void objectWrap();
    void objectWrapWriteOut();

    // Repeats the slots declared above by hand; a new test or data slot needs an entry in both
    // places.
    V_META_BEGIN
    V_SLOT(listEntries_data)
    V_SLOT(listEntries)
    V_SLOT(listByRefFollowsSource)
    V_SLOT(listVisitStops_data)
    V_SLOT(listVisitStops)
    V_SLOT(listDump_data)
    V_SLOT(listDump)
    V_SLOT(listWriteOut_data)
    V_SLOT(listWriteOut)
    V_SLOT(pointerList_data)
    V_SLOT(pointerList)
    V_SLOT(pointerListCopies)
    V_SLOT(pointerListNullEntry)
    V_SLOT(mapEntries_data)
    V_SLOT(mapEntries)
    V_SLOT(mapVisit)
    V_SLOT(multiMapKeys_data)
    V_SLOT(multiMapKeys)
    V_SLOT(multiMapLiveAndOrdered)
    V_SLOT(multiMapOfElements)
    V_SLOT(regionMap_data)
    V_SLOT(regionMap)
    V_SLOT(objectWrap_data)
    V_SLOT(objectWrap)
    V_SLOT(objectWrapWriteOut)
    V_META_END
};

void TestZelDomContainers::listEntries_data()
{
    VTest::addColumn<VList<int>>("source");
    VTest::addColumn<bool>("byRef");
    VTest::addColumn<bool>("reverse");
    VTest::addColumn<VList<int>>("entries");

    // Serves as the source and, for the unreversed rows, as the expected entries too.
    const VList<int> s{1, 2, 3, 4};
    VTest::newRow("copy") << s << false << false << s;
    VTest::newRow("copy reversed") << s << false << true << VList<int>{4, 3, 2, 1};
    VTest::newRow("reference") << s << true << false << s;
    VTest::newRow("reference reversed") << s << true << true << VList<int>{4, 3, 2, 1};
    VTest::newRow("empty copy") << VList<int>() << false << false << VList<int>();
    // Reversal on an empty source is an edge case of its own: counting from the end, index 0 would
    // map to 0 - 1 - 0 = -1, which must not be read.
    VTest::newRow("empty reference reversed") << VList<int>() << true << true << VList<int>();
}

void TestZelDomContainers::listEntries()
{
    VFETCH(VList<int>, source);
    VFETCH(bool, byRef);
    VFETCH(bool, reverse);
    VFETCH(VList<int>, entries);
    Fixture f;
    // The fetched source is a local that lives to the end of the test, as the by-reference rows
    // require.
    const DomItem list = listOver(f.parent, source, byRef, reverse);
    const Path listPath = Path::fromField(u"parent").withField(u"values");

    VCOMPARE(list.internalKind(), DomType::List);
    VCOMPARE(list.domKind(), DomKind::List);
    // A list reports 0 as its identity, in contrast to a wrapper by address, whose id is the
    // address of the wrapped value.
    VCOMPARE(list.id(), vuint64(0));
    VCOMPARE(list.pathFromOwner(), listPath);
    VCOMPARE(list.as<List>()->elementTypeName(), VString::fromUtf8(typeid(int).name()));
    VCOMPARE(list.indexes(), vint64(entries.size()));
    VCOMPARE(entryValues(list), entries);
    for (vsizetype i = 0; i < entries.size(); ++i) {
        // In the reversed rows the value comes from the other end while the index stays as asked:
        // for 1, 2, 3, 4, index 0 gives the value 4 at the path parent, values, index 0.
        const DomItem e = list.index(i);
        VCOMPARE(e.value(), VCborValue(entries.at(i)));
        // The entry lies at its requested index, whatever the order.
        VCOMPARE(e.pathFromOwner(), listPath.withIndex(i));
        VCOMPARE(e.owningItemPtr(), std::static_pointer_cast<OwningItem>(f.owner));
    }
    // One below the range, the first index past the end and one far beyond. With four entries
    // these are -1, 4 and 100; with an empty source the middle one is 0, so the first index is
    // checked as missing as well.
    for (vint64 missing : {vint64(-1), vint64(entries.size()), vint64(100)}) {
        const DomItem e = list.index(missing);
        VCOMPARE(e.internalKind(), DomType::Empty);
        // The empty item's value is no integer, so the default passed in comes back.
        VCOMPARE(e.value().toInteger(-1), vint64(-1));
    }
}

void TestZelDomContainers::listByRefFollowsSource()
{
    Fixture f;
    VList<int> source{1, 2, 3, 4};
    const DomItem byRef = listOver(f.parent, source, true, false);
    // Built before the source changes, like the two lists by reference, so all three start from
    // the same four entries and differ afterwards by how they hold them.
    const DomItem byCopy = listOver(f.parent, source, false, false);
    const DomItem reversedRef = listOver(f.parent, source, true, true);
    source.append(5);
    source[0] = 10;
    VCOMPARE(byRef.indexes(), vint64(5));
    VCOMPARE(entryValues(byRef), VList<int>({10, 2, 3, 4, 5}));
    // The reversed list works out its end from the present size: after the append the last value
    // is 5, so index 0 moves from 4 to 5.
    VCOMPARE(reversedRef.index(0).value(), VCborValue(5));
    // The copy keeps the count and the entries it was built with.
    VCOMPARE(byCopy.indexes(), vint64(4));
    VCOMPARE(entryValues(byCopy), VList<int>({1, 2, 3, 4}));
    // Index 4 exists in the grown source but is past the end of the copy, which still counts four
    // entries.
    VVERIFY(!byCopy.index(4));
}

void TestZelDomContainers::listVisitStops_data()
{
    VTest::addColumn<int>("stopAt");
    VTest::addColumn<bool>("byRef");
    VTest::addColumn<bool>("result");
    VTest::addColumn<int>("visited");

    VTest::newRow("first entry") << 0 << true << false << 1;
    // Stopping at index 2 means the visitor has seen 0, 1 and 2, hence three visits: the entry at
    // which the visitor returns false is counted.
    VTest::newRow("third entry") << 2 << false << false << 3;
    // No index equals -1, so the visitor keeps returning true, all four entries are seen and the
    // visit itself returns true.
    VTest::newRow("never") << -1 << true << true << 4;
}

void TestZelDomContainers::listVisitStops()
{
    VFETCH(int, stopAt);
    VFETCH(bool, byRef);
    VFETCH(bool, result);
    VFETCH(int, visited);
    Fixture f;
    const VList<int> source{1, 2, 3, 4};
    int made = 0;
    const Path p = Path::fromField(u"l");
    // Stands in for intEntry and counts how many entries are built. It holds made by reference, so
    // made is declared before the list that keeps this function.
    auto counting = [&made](const DomItem &l, const PathEls::PathComponent &c, const int &v) {
        ++made;
        return l.subDataItem(c, VCborValue(v));
    };
    const DomItem list = f.parent.subListItem(byRef ? List::fromVListRef<int>(p, source, counting)
                                                    : List::fromVList<int>(p, source, counting));
    VList<vint64> indexes;
    // The index is recorded before the stop is decided, so the entry that ends the visit is in the
    // list too. The maker parameter is left unnamed and uncalled on purpose: made must still be 0
    // afterwards.
    const bool res = list.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker) {
        indexes.append(c.index());
        return c.index() != stopAt;
    });
    VCOMPARE(res, result);
    VCOMPARE(indexes.size(), vsizetype(visited));
    for (vsizetype i = 0; i < indexes.size(); ++i)
        VCOMPARE(indexes.at(i), vint64(i));
    // Visiting without calling the makers builds no entry.
    VCOMPARE(made, 0);
}

void TestZelDomContainers::listDump_data()
{
    VTest::addColumn<VList<int>>("source");
    VTest::addColumn<int>("indent");
    // The index the filter leaves out; -1 matches no index and so keeps all entries.
    VTest::addColumn<int>("rejected");
    VTest::addColumn<VString>("dump");

    VTest::newRow("empty") << VList<int>() << 0 << -1 << u"[]"_s;
    VTest::newRow("two entries") << VList<int>{1, 2} << 0 << -1 << u"[\n  1,\n  2]"_s;
    // Entries are placed two columns deeper than the given indent, 4 + 2 = 6 spaces. The opening
    // bracket gets no indent, since the caller has already placed the start of the line, and the
    // closing one directly follows the last entry.
    VTest::newRow("indented") << VList<int>{1, 2} << 4 << -1 << u"[\n      1,\n      2]"_s;
    // The comma depends on an entry having been written before, not on the index: with entry 0
    // left out, entry 1 comes first and has no comma in front.
    VTest::newRow("first rejected") << VList<int>{1, 2} << 0 << 0 << u"[\n  2]"_s;
    // With nothing left to write there is no line break either, so the text equals that of an
    // empty list.
    VTest::newRow("all rejected") << VList<int>{7} << 0 << 0 << u"[]"_s;
}

void TestZelDomContainers::listDump()
{
    VFETCH(VList<int>, source);
    VFETCH(int, indent);
    VFETCH(int, rejected);
    VFETCH(VString, dump);
    Fixture f;
    const DomItem list = listOver(f.parent, source, true, false);
    VString out;
    list.dump([&out](VStringView s) { out += s; }, indent,
              [rejected](const DomItem &, const PathEls::PathComponent &c, const DomItem &) {
                  // True keeps the entry, false leaves it out.
                  return c.index() != rejected;
              });
    VCOMPARE(out, dump);
}

void TestZelDomContainers::listWriteOut_data()
{
    VTest::addColumn<VStringList>("words");
    VTest::addColumn<bool>("pointers");
    VTest::addColumn<bool>("compact");
    VTest::addColumn<VString>("text");

    const VStringList three{u"a"_s, u"b"_s, u"c"_s};
    // Both list classes get the same four cases and the same expected texts, so a difference
    // between their write-outs shows up as a failing row.
    for (bool pointers : {false, true}) {
        const char *kind = pointers ? "pointer list, " : "list, ";
        VTest::newRow((VString::fromUtf8(kind) + u"compact"_s).toUtf8().constData())
            << three << pointers << true << u"[a, b, c]"_s;
        // The entries stand four columns in and the closing bracket returns to column 0. This
        // depends on autoIndent being set in writtenOut.
        VTest::newRow((VString::fromUtf8(kind) + u"lines"_s).toUtf8().constData())
            << three << pointers << false << u"[\n    a,\n    b,\n    c\n]"_s;
        VTest::newRow((VString::fromUtf8(kind) + u"empty compact"_s).toUtf8().constData())
            << VStringList() << pointers << true << u"[]"_s;
        // An empty list stays on one line even in the multi-line form.
        VTest::newRow((VString::fromUtf8(kind) + u"empty lines"_s).toUtf8().constData())
            << VStringList() << pointers << false << u"[]"_s;
    }
}

void TestZelDomContainers::listWriteOut()
{
    VFETCH(VStringList, words);
    VFETCH(bool, pointers);
    VFETCH(bool, compact);
    VFETCH(VString, text);
    Fixture f;
    // Owns the words that both kinds of list refer to. It is filled completely before any address
    // is taken, because a later append could move the elements and leave the pointers dangling.
    VList<TestWord> values;
    for (const VString &w : words)
        values.append(TestWord{w});
    const Path p = Path::fromField(u"words");
    DomItem list;
    if (pointers) {
        // This container of pointers ends with the block while list is used after it, so the test
        // relies on the list keeping the pointers itself. The words they point to stay alive in
        // values.
        VList<const TestWord *> ptrs;
        for (const TestWord &w : values)
            ptrs.append(&w);
        list = f.parent.copy(ListP(p, ptrs));
    } else {
        list = f.parent.subListItem(List::fromVListRef<TestWord>(
            p, values, [](const DomItem &l, const PathEls::PathComponent &c, const TestWord &w) {
                // A TestWord is no constant, so the entry is a wrapper around it, and writing the
                // entry ends up in TestWord::writeOut.
                return l.wrap(c, w);
            }));
    }
    VCOMPARE(list.indexes(), vint64(words.size()));
    VCOMPARE(writtenOut(list, compact ? WriteMode::Compact : WriteMode::Lines), text);
    if (compact) // The item's own write-out is the compact one.
        VCOMPARE(writtenOut(list, WriteMode::Item), text);
}

void TestZelDomContainers::pointerList_data()
{
    VTest::addColumn<bool>("reverse");
    VTest::addColumn<VList<int>>("entries");

    VTest::newRow("normal") << false << VList<int>{10, 20, 30};
    VTest::newRow("reverse") << true << VList<int>{30, 20, 10};
}

void TestZelDomContainers::pointerList()
{
    VFETCH(bool, reverse);
    VFETCH(VList<int>, entries);
    Fixture f;
    // The pointer list refers to these numbers without owning them; the array has to live as long
    // as the list is read.
    const int values[] = {10, 20, 30};
    const VList<const int *> ptrs{&values[0], &values[1], &values[2]};
    const Path p = Path::fromField(u"ptrs");
    const DomItem list = f.parent.copy(ListP(p, ptrs, Internal::typeNameOf<int>(),
                                             reverse ? ListOptions::Reverse : ListOptions::Normal));
    VCOMPARE(list.internalKind(), DomType::ListP);
    VCOMPARE(list.domKind(), DomKind::List);
    VCOMPARE(list.id(), vuint64(0));
    // The literal i is how the Itanium C++ ABI, used by GCC and Clang, spells int in type names.
    // listEntries asks typeid for the name instead.
    VCOMPARE(list.as<ListPBase>()->elementTypeName(), u"i"_s);
    VCOMPARE(list.indexes(), vint64(3));
    VCOMPARE(entryValues(list), entries);
    for (vint64 i = 0; i < 3; ++i)
        VCOMPARE(list.index(i).pathFromOwner(), p.withIndex(i));
    VVERIFY(!list.index(-1));
    VVERIFY(!list.index(3));

    // Returning false at the first entry must end the visit after one call, and the visit must
    // report that by returning false itself.
    int visited = 0;
    VVERIFY(!list.iterateDirectSubpaths([&visited](const PathEls::PathComponent &, DomItemMaker) {
        ++visited;
        return false;
    }));
    VCOMPARE(visited, 1);
    // Pointer lists use the generic dump.
    VCOMPARE(
        list.toString(),
        u"[\n  %1,\n  %2,\n  %3\n]"_s.arg(entries.at(0)).arg(entries.at(1)).arg(entries.at(2)));
}

void TestZelDomContainers::pointerListCopies()
{
    Fixture f;
    const VList<int> values{1, 2};
    const VList<const int *> ptrs{&values[0], &values[1]};
    // Held by pointer so that the item can be destroyed at a chosen moment: after the reset below,
    // the other items must work without it.
    auto original = std::make_unique<DomItem>(f.parent.copy(ListP(Path::fromField(u"p"), ptrs)));
    DomItem copy = *original;
    DomItem assigned;
    assigned = *original;
    DomItem moved = DomItem(*original);
    original.reset();
    // Goes through addresses, so the three items themselves are examined and not further copies of
    // them.
    for (const DomItem *item : {&copy, &assigned, &moved}) {
        VCOMPARE(item->internalKind(), DomType::ListP);
        VCOMPARE(item->as<ListPBase>()->elementTypeName(), u"i"_s);
        VCOMPARE(entryValues(*item), values);
        VCOMPARE(item->index(1).pathFromOwner(), Path::fromField(u"p").withIndex(1));
    }
    // Assigning over a held list replaces it.
    const VList<const int *> one{&values[1]};
    assigned = f.parent.copy(ListP(Path::fromField(u"q"), one));
    VCOMPARE(entryValues(assigned), VList<int>{2});
    // Giving assigned a new list must not reach the other items made from the same original.
    VCOMPARE(entryValues(copy), values);
}

void TestZelDomContainers::pointerListNullEntry()
{
    // A null pointer among elements of the owner shows as the empty item.
    Fixture f;
    const MockObject obj(Path::fromField(u"obj"));
    const VList<const MockObject *> ptrs{nullptr, &obj};
    const DomItem list = f.parent.copy(ListP(Path::fromField(u"objs"), ptrs));
    // The null entry still counts and keeps its place, so obj stays at index 1. An empty item at
    // index 0 therefore does not mean that the index is out of range.
    VCOMPARE(list.indexes(), vint64(2));
    VVERIFY(!list.index(0));
    // Comparing addresses shows that the entry is obj itself and not a copy.
    VCOMPARE(list.index(1).as<MockObject>(), &obj);
}

void TestZelDomContainers::mapEntries_data()
{
    VTest::addColumn<VString>("key");
    // -1 marks a key that must not be found; the stored values are all positive, so it cannot be
    // mistaken for one of them.
    VTest::addColumn<int>("value");

    VTest::newRow("a") << u"a"_s << 1;
    VTest::newRow("upper B") << u"B"_s << 3;
    VTest::newRow("missing") << u"c"_s << -1;
    VTest::newRow("other case") << u"A"_s << -1;
    VTest::newRow("empty key") << VString() << -1;
}

void TestZelDomContainers::mapEntries()
{
    VFETCH(VString, key);
    VFETCH(int, value);
    Fixture f;
    // Given out of order, and with b and B together, to show that keys are sorted and that case
    // separates them.
    const VMap<VString, int> source{{u"b"_s, 2}, {u"a"_s, 1}, {u"B"_s, 3}};
    const Path p = Path::fromField(u"m");
    const DomItem map = f.parent.subMapItem(Map::fromMapRef<int>(p, source, intEntry));
    VCOMPARE(map.internalKind(), DomType::Map);
    VCOMPARE(map.domKind(), DomKind::Map);
    VCOMPARE(map.id(), vuint64(0));
    VCOMPARE(map.as<Map>()->elementTypeName(), u"i"_s);
    // Upper case letters come before lower case ones in code order, B being 66 and a being 97, so
    // B leads.
    VCOMPARE(map.sortedKeys(), VList<VString>({u"B"_s, u"a"_s, u"b"_s}));
    const DomItem e = map.key(key);
    if (value < 0) {
        VCOMPARE(e.internalKind(), DomType::Empty);
    } else {
        VCOMPARE(e.value(), VCborValue(value));
        VCOMPARE(e.pathFromOwner(), p.withKey(key));
    }
}

void TestZelDomContainers::mapVisit()
{
    Fixture f;
    VMap<VString, int> source{{u"b"_s, 2}, {u"a"_s, 1}, {u"B"_s, 3}, {u"ab"_s, 4}};
    int lookups = 0;
    const DomItem map = f.parent.subMapItem(Map::fromMapRef<int>(
        Path::fromField(u"m"), source,
        [&lookups](const DomItem &m, const PathEls::PathComponent &c, const int &v) {
            // Counts the entries built. Visits that do not call their makers, such as the one in
            // visitedNames, must leave it at 0.
            ++lookups;
            return m.subDataItem(c, VCborValue(v));
        }));
    VCOMPARE(visitedNames(map), VList<VString>({u"B"_s, u"a"_s, u"ab"_s, u"b"_s}));
    VCOMPARE(lookups, 0);
    int visited = 0;
    VVERIFY(!map.iterateDirectSubpaths([&visited](const PathEls::PathComponent &, DomItemMaker) {
        ++visited;
        return false;
    }));
    VCOMPARE(visited, 1);
    VCOMPARE(lookups, 0);
    // The map reads its container at each call.
    source.insert(u"c"_s, 5);
    // The key was inserted after the map item was made, and the same item finds it without being
    // built again.
    VCOMPARE(map.key(u"c"_s).value(), VCborValue(5));
    VCOMPARE(map.keys().size(), vsizetype(5));
    VCOMPARE(map.toString(), u"{\n  \"B\":3,\n  \"a\":1,\n  \"ab\":4,\n  \"b\":2,\n  \"c\":5\n}"_s);

    // A named container rather than a temporary, because the map refers to it for as long as it is
    // used.
    const VMap<VString, int> none;
    const DomItem empty =
        f.parent.subMapItem(Map::fromMapRef<int>(Path::fromField(u"e"), none, intEntry));
    VVERIFY(empty.keys().isEmpty());
    VVERIFY(!empty.key(u"a"_s));
    int calls = 0;
    // The visitor would stop at once, but without entries it is never called, so the visit still
    // counts as completed and returns true.
    VVERIFY(empty.iterateDirectSubpaths([&calls](const PathEls::PathComponent &, DomItemMaker) {
        ++calls;
        return false;
    }));
    VCOMPARE(calls, 0);
    // An empty map keeps a line break between its braces, unlike an empty list, which dumps as two
    // adjacent brackets.
    VCOMPARE(empty.toString(), u"{\n}"_s);
}

void TestZelDomContainers::multiMapKeys_data()
{
    VTest::addColumn<VString>("key");
    VTest::addColumn<VList<int>>("values");

    VTest::newRow("three values, oldest first") << u"x"_s << VList<int>{1, 2, 3};
    VTest::newRow("one value") << u"y"_s << VList<int>{7};
    // An empty list of values stands for a key that must not be found.
    VTest::newRow("other case") << u"X"_s << VList<int>();
    VTest::newRow("missing") << u"z"_s << VList<int>();
}

void TestZelDomContainers::multiMapKeys()
{
    VFETCH(VString, key);
    VFETCH(VList<int>, values);
    Fixture f;
    // The insertions for x are interrupted by y, so the order of the values of x is tested apart
    // from the order of insertion over the whole container.
    VMultiMap<VString, int> source;
    source.insert(u"x"_s, 1);
    source.insert(u"y"_s, 7);
    source.insert(u"x"_s, 2);
    source.insert(u"x"_s, 3);
    const Path p = Path::fromField(u"mm");
    const DomItem map = f.parent.subMapItem(Map::fromMultiMapRef<int>(p, source));
    VCOMPARE(map.internalKind(), DomType::Map);
    // A key with several values is listed once: x is stored three times here and appears a single
    // time.
    VCOMPARE(map.sortedKeys(), VList<VString>({u"x"_s, u"y"_s}));

    const DomItem list = map.key(key);
    if (values.isEmpty()) {
        // A missing key gives the empty item and not a list without entries, so callers can tell
        // it from a found key by its kind.
        VCOMPARE(list.internalKind(), DomType::Empty);
        return;
    }
    // Even one value comes as a list.
    VCOMPARE(list.internalKind(), DomType::ListP);
    VCOMPARE(list.pathFromOwner(), p.withKey(key));
    VCOMPARE(list.owningItemPtr(), std::static_pointer_cast<OwningItem>(f.owner));
    VCOMPARE(list.indexes(), vint64(values.size()));
    VCOMPARE(entryValues(list), values);
    // For x the last index is 3 - 1 = 2, and its path is mm, then the key x, then index 2: the
    // inner list adds its index to the path of the key.
    VCOMPARE(list.index(values.size() - 1).pathFromOwner(),
             p.withKey(key).withIndex(values.size() - 1));
    VVERIFY(!list.index(values.size()));
}

void TestZelDomContainers::multiMapLiveAndOrdered()
{
    Fixture f;
    VMultiMap<VString, TestVersion> source;
    source.insert(u"v"_s, TestVersion{1, 0});
    const DomItem map =
        f.parent.subMapItem(Map::fromMultiMapRef<TestVersion>(Path::fromField(u"mm"), source));
    VCOMPARE(map.as<Map>()->elementTypeName(), VString::fromUtf8(typeid(TestVersion).name()));
    // Asked before w is inserted; the same map item must find it afterwards, so a miss must not be
    // remembered.
    VVERIFY(!map.key(u"w"_s));
    source.insert(u"w"_s, TestVersion{2, 0});
    source.insert(u"v"_s, TestVersion{1, 1});
    VCOMPARE(map.sortedKeys(), VList<VString>({u"v"_s, u"w"_s}));
    const DomItem v = map.key(u"v"_s);
    VCOMPARE(v.indexes(), vint64(2));
    // Entries are object wrappers of the stored values, oldest first.
    const DomItem first = v.index(0);
    VCOMPARE(first.internalKind(), DomType::Version);
    VCOMPARE(first.field(u"minorVersion").value(), VCborValue(0));
    VCOMPARE(v.index(1).field(u"minorVersion").value(), VCborValue(1));
    // The wrappers refer to the values by address, so the identity equals the address that as()
    // returns.
    VCOMPARE(first.id(), vuint64(reinterpret_cast<std::uintptr_t>(first.as<TestVersion>())));
    VCOMPARE(map.key(u"w"_s).index(0).as<TestVersion>()->major, 2);
    // A TestVersion has no path of its own, so the entry gets one from the map: the key, then the
    // index within the key's values.
    VCOMPARE(first.pathFromOwner(), Path::fromField(u"mm").withKey(u"v").withIndex(0));
}

void TestZelDomContainers::multiMapOfElements()
{
    Fixture f;
    VMultiMap<VString, MockObject> source;
    source.insert(u"o"_s, MockObject(Path::fromField(u"first")));
    source.insert(u"o"_s, MockObject(Path::fromField(u"second")));
    const DomItem map =
        f.parent.subMapItem(Map::fromMultiMapRef<MockObject>(Path::fromField(u"objs"), source));
    const DomItem list = map.key(u"o"_s);
    VCOMPARE(list.indexes(), vint64(2));
    // Elements of the owner are shown themselves: their own paths, the
    // list's owner, their addresses as identity.
    const DomItem first = list.index(0);
    VCOMPARE(first.internalKind(), DomType::MockObject);
    // A MockObject carries its own path, and that one is reported, not objs with key and index as
    // the plain values of multiMapLiveAndOrdered would get.
    VCOMPARE(first.pathFromOwner(), Path::fromField(u"first"));
    VCOMPARE(list.index(1).pathFromOwner(), Path::fromField(u"second"));
    VCOMPARE(first.owningItemPtr(), std::static_pointer_cast<OwningItem>(f.owner));
    // The multimap keeps the newest first: the oldest is stored last.
    const VMultiMap<VString, MockObject> &stored = source;
    const MockObject *oldest = nullptr;
    // There is one key here, so the pointer left after the loop is the last stored value of that
    // key, which is the oldest and has to be index 0 of the list.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        oldest = &*it;
    VCOMPARE(first.as<MockObject>(), oldest);
    VCOMPARE(first.id(), vuint64(reinterpret_cast<std::uintptr_t>(oldest)));

    const VMultiMap<VString, MockObject> none;
    const DomItem empty =
        f.parent.subMapItem(Map::fromMultiMapRef<MockObject>(Path::fromField(u"e"), none));
    VVERIFY(empty.keys().isEmpty());
    VVERIFY(!empty.key(u"o"_s));
    VCOMPARE(empty.toString(), u"{\n}"_s);
}

void TestZelDomContainers::regionMap_data()
{
    VTest::addColumn<VString>("key");
    VTest::addColumn<bool>("found");

    VTest::newRow("MainRegion") << u"MainRegion"_s << true;
    VTest::newRow("ColonTokenRegion") << u"ColonTokenRegion"_s << true;
    VTest::newRow("other case") << u"mainregion"_s << false;
    // Keys are the names of regions; the number of a stored region written as text must not be
    // accepted in their place.
    VTest::newRow("number") << VString::number(int(MainRegion)) << false;
    // A name the lookup has to treat as missing because the map below has no entry for it, unlike
    // the row after it, which names no stored region at all.
    VTest::newRow("region not stored") << u"LeftBraceRegion"_s << false;
    VTest::newRow("no region") << u"Nothing"_s << false;
}

void TestZelDomContainers::regionMap()
{
    VFETCH(VString, key);
    VFETCH(bool, found);
    Fixture f;
    VMap<FileLocationRegion, SourceLocation> regions;
    regions.insert(MainRegion, SourceLocation(0, 10, 1, 1));
    regions.insert(IdentifierRegion, SourceLocation(2, 3, 1, 3));
    regions.insert(ColonTokenRegion, SourceLocation(5, 1, 1, 6));
    const Path p = Path::fromField(u"regions");
    const DomItem map = f.parent.subMapItem(Map::fromFileRegionMap(p, regions));
    // The names are visited in alphabetical order, although the regions were inserted with
    // MainRegion first.
    VCOMPARE(visitedNames(map),
             VList<VString>({u"ColonTokenRegion"_s, u"IdentifierRegion"_s, u"MainRegion"_s}));
    const DomItem e = map.key(key);
    if (!found) {
        VCOMPARE(e.internalKind(), DomType::Empty);
        return;
    }
    VCOMPARE(e.internalKind(), DomType::ConstantData);
    // The expected value is taken from the source map by turning the name back into its region, so
    // one check serves all the rows that are found.
    VCOMPARE(e.value(), sourceLocationToVCborValue(
                            regions.value(FileLocationRegion(fileLocationRegionValue(key)))));
    VCOMPARE(e.pathFromOwner(), p.withKey(key));
}

void TestZelDomContainers::objectWrap_data()
{
    VTest::addColumn<bool>("byValue");

    VTest::newRow("by address") << false;
    VTest::newRow("by value") << true;
}

void TestZelDomContainers::objectWrap()
{
    VFETCH(bool, byValue);
    Fixture f;
    TestVersion v{4, 2};
    const Path p = Path::fromField(u"version");
    auto original = std::make_unique<DomItem>(f.parent.subObjectWrapItem(
        byValue ? SimpleObjectWrap::fromDataObject(p, v) : SimpleObjectWrap::fromObjectRef(p, v)));
    const DomItem item = *original; // copies stay usable without the original
    original.reset();

    VCOMPARE(item.internalKind(), DomType::Version);
    VCOMPARE(item.domKind(), DomKind::Object);
    VCOMPARE(item.pathFromOwner(), p);
    // Reaches the wrapper held inside the item to check its own methods; get_if gives null if the
    // item holds another kind of element.
    const SimpleObjectWrap *w = std::get_if<SimpleObjectWrap>(&item.itemElement());
    VVERIFY(w);
    VCOMPARE(w->base()->domKind(), DomKind::Object);
    VCOMPARE(w->base()->options(), byValue ? SimpleWrapOption::ValueType : SimpleWrapOption::None);
    const TestVersion *held = item.as<TestVersion>();
    VVERIFY(held);
    VCOMPARE(w->as<TestVersion>(), held);
    // Asking for a type other than the wrapped one gives null, both on the wrapper and on the
    // item.
    VVERIFY(!w->as<TestWord>());
    VVERIFY(!item.as<TestWord>());
    // By value the wrapper holds its own copy at another address and has no identity to report,
    // hence 0. By address it hands out v itself and uses that address as its id.
    if (byValue) {
        VCOMPARE(item.id(), vuint64(0));
        VVERIFY(held != &v);
    } else {
        VCOMPARE(item.id(), vuint64(reinterpret_cast<std::uintptr_t>(&v)));
        VVERIFY(held == &v);
    }
    // The wrapped value's own fields, under the wrapper's path.
    VCOMPARE(item.fields(), VList<VString>({u"majorVersion"_s, u"minorVersion"_s}));
    VCOMPARE(item.field(u"minorVersion").pathFromOwner(), p.withField(u"minorVersion"));
    VCOMPARE(item.toString(),
             u"{ \"~type~\":\"Version\",\n  \"majorVersion\":4,\n  \"minorVersion\":2\n}"_s);
    // A change of the original shows only through a wrapper by address.
    v.minor = 9;
    // The fields are read again at each call: v started with minor 2, so the copy still gives 2
    // while the wrapper by address gives 9.
    VCOMPARE(item.field(u"minorVersion").value(), VCborValue(byValue ? 2 : 9));
}

void TestZelDomContainers::objectWrapWriteOut()
{
    Fixture f;
    const TestWord word{u"pragma"_s};
    const DomItem w =
        f.parent.subObjectWrapItem(SimpleObjectWrap::fromObjectRef(Path::fromField(u"w"), word));
    VCOMPARE(writtenOut(w, WriteMode::Item), u"pragma"_s);

    // TestVersion has no writeOut, so wrapping it is the case in which there is no source form to
    // write.
    const TestVersion v{1, 0};
    const DomItem noSource =
        f.parent.subObjectWrapItem(SimpleObjectWrap::fromObjectRef(Path::fromField(u"v"), v));
    // The type name differs between compilers, so the expected message is put together from typeid
    // instead of being spelled out.
    const std::string warning =
        std::string("Ignoring writeout to wrapped object not supporting it ( ") +
        typeid(TestVersion).name();
    // Has to come before the write-out that causes the warning, so that the message is already
    // expected when it arrives.
    VTest::ignoreMessage(VtWarningMsg, warning.c_str());
    VCOMPARE(writtenOut(noSource, WriteMode::Item), VString());
}

VTEST_MAIN(TestZelDomContainers)
