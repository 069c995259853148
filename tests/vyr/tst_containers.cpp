// Containers: copy-on-write, stable element addresses, ordering rules and the
// list/map/set operations.

#include "vyr/core/vduplicatetracker.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using IntList = VList<int>;
using ListOp = std::function<void(IntList &)>;
using Entries = VList<std::pair<std::string, int>>;
using StringIntMap = VMap<std::string, int>;
using MapOp = std::function<void(StringIntMap &)>;
using StringMultiMap = VMultiMap<std::string, int>;
using IntSet = VSet<int>;

namespace {

// Reads through cbegin()/cend(), so collecting the entries of a shared map never asks it for a
// writable iterator. The pairs keep the iteration order, and repeated keys keep one pair each, so
// comparing the result checks order and multiplicity as well as content. It serves both the map
// and the multimap tests.
template<class Map> Entries entriesOf(const Map &map)
{
    Entries r;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        r.append({it.key(), it.value()});
    return r;
}

// Copies the values into a list and sorts them, because the hash-based containers promise no
// particular order that a test could spell out. Nothing is merged: a value stored twice by mistake
// would appear twice and fail the comparison.
template<class Container> IntList sortedValues(const Container &c)
{
    IntList r(c.cbegin(), c.cend());
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

// Tests for the container classes, most of them built on one pattern: copy a container, write to
// one of the two, then check that the written one changed and the other did not. A method ending
// in _data fills a table, and the method with the same name without that suffix fetches the
// columns of a row by name, so the column names and types in one must match the VFETCH lines in
// the other. The remaining tests are plain sequences in which later checks depend on the state
// left by earlier ones.
class TestContainers : public VObject
{
    V_OBJECT(TestContainers, VObject)

public:
    void listWrites_data();
    void listWrites();
    void listSearch_data();
    void listSearch();
    void listMid_data();
    void listMid();
    void listConstructionAndOrder();
    void listStableAddresses();
    void mapWrites_data();
    void mapWrites();
    void mapLookup_data();
    void mapLookup();
    void mapStableAddresses();
    void multiMapNewestFirst_data();
    void multiMapNewestFirst();
    void multiMapRemoveAndTake();
    void multiMapStableAddresses();
    void sharedEntriesUseCounts();
    void hashWritesAndOrder();
    void hashStringKeys();
    void setRelations_data();
    void setRelations();
    void duplicateTracker_data();
    void duplicateTracker();
    void hashFunctions();

    // Repeats the methods declared above in the same order, data methods included. Keep the two
    // lists in step when adding or renaming a test.
    V_META_BEGIN
    V_SLOT(listWrites_data)
    V_SLOT(listWrites)
    V_SLOT(listSearch_data)
    V_SLOT(listSearch)
    V_SLOT(listMid_data)
    V_SLOT(listMid)
    V_SLOT(listConstructionAndOrder)
    V_SLOT(listStableAddresses)
    V_SLOT(mapWrites_data)
    V_SLOT(mapWrites)
    V_SLOT(mapLookup_data)
    V_SLOT(mapLookup)
    V_SLOT(mapStableAddresses)
    V_SLOT(multiMapNewestFirst_data)
    V_SLOT(multiMapNewestFirst)
    V_SLOT(multiMapRemoveAndTake)
    V_SLOT(multiMapStableAddresses)
    V_SLOT(sharedEntriesUseCounts)
    V_SLOT(hashWritesAndOrder)
    V_SLOT(hashStringKeys)
    V_SLOT(setRelations_data)
    V_SLOT(setRelations)
    V_SLOT(duplicateTracker_data)
    V_SLOT(duplicateTracker)
    V_SLOT(hashFunctions)
    V_META_END
};

// Every write through the non-const API gives the expected list, while a
// snapshot taken before it keeps the old content.
void TestContainers::listWrites_data()
{
    // Each row holds an operation rather than a value. listWrites() applies it to {1, 2, 3} while
    // a snapshot still shares that buffer, so every expected list below starts from those three
    // elements.
    VTest::addColumn<ListOp>("write");
    VTest::addColumn<IntList>("expected");

    VTest::newRow("append") << ListOp([](IntList &l) { l.append(4); }) << IntList{1, 2, 3, 4};
    VTest::newRow("append list") << ListOp([](IntList &l) {
        l.append(IntList{7, 8});
    }) << IntList{1, 2, 3, 7, 8};
    // Source and target are the same object. The append has to settle on the original three
    // elements before the list grows, giving six elements in the end.
    VTest::newRow("append itself")
        << ListOp([](IntList &l) { l.append(l); }) << IntList{1, 2, 3, 1, 2, 3};
    // at() returns a reference, so the argument lives inside the buffer that the append may detach
    // from or reallocate. The value 1 must still arrive intact.
    VTest::newRow("append own element")
        << ListOp([](IntList &l) { l.append(l.at(0)); }) << IntList{1, 2, 3, 1};
    VTest::newRow("prepend") << ListOp([](IntList &l) { l.prepend(0); }) << IntList{0, 1, 2, 3};
    VTest::newRow("insert middle")
        << ListOp([](IntList &l) { l.insert(1, 9); }) << IntList{1, 9, 2, 3};
    VTest::newRow("insert at end")
        << ListOp([](IntList &l) { l.insert(3, 9); }) << IntList{1, 2, 3, 9};
    // The arguments are position, count and value: two copies of 5 go in front of index 0.
    VTest::newRow("insert copies")
        << ListOp([](IntList &l) { l.insert(0, 2, 5); }) << IntList{5, 5, 1, 2, 3};
    VTest::newRow("removeAt") << ListOp([](IntList &l) { l.removeAt(1); }) << IntList{1, 3};
    VTest::newRow("removeFirst") << ListOp([](IntList &l) { l.removeFirst(); }) << IntList{2, 3};
    VTest::newRow("removeLast") << ListOp([](IntList &l) { l.removeLast(); }) << IntList{1, 2};
    // The argument is evaluated before append() runs, so the list has already shrunk to {2, 3}
    // when 1 * 10 is added at its end. The takeLast and takeAt rows work the same way and check
    // both the returned value and what is left behind.
    VTest::newRow("takeFirst") << ListOp([](IntList &l) { l.append(int(l.takeFirst()) * 10); })
                               << IntList{2, 3, 10};
    VTest::newRow("takeLast") << ListOp([](IntList &l) { l.prepend(int(l.takeLast()) * 10); })
                              << IntList{30, 1, 2};
    VTest::newRow("takeAt") << ListOp([](IntList &l) { l.append(int(l.takeAt(1)) * 10); })
                            << IntList{1, 3, 20};
    VTest::newRow("write through []") << ListOp([](IntList &l) { l[2] = 7; }) << IntList{1, 2, 7};
    // first() and last() return references into the list. Both must refer to the detached buffer,
    // or one of the writes would land in the snapshot.
    VTest::newRow("write through first/last") << ListOp([](IntList &l) {
        l.first() = 5;
        l.last() = 6;
    }) << IntList{5, 2, 6};
    VTest::newRow("resize smaller keeps leading")
        << ListOp([](IntList &l) { l.resize(2); }) << IntList{1, 2};
    // The added elements must be value-initialised: for int that means 0, not whatever the memory
    // held before.
    VTest::newRow("resize larger default-constructs")
        << ListOp([](IntList &l) { l.resize(5); }) << IntList{1, 2, 3, 0, 0};
    VTest::newRow("resize with value")
        << ListOp([](IntList &l) { l.resize(4, 8); }) << IntList{1, 2, 3, 8};
    VTest::newRow("clear") << ListOp([](IntList &l) { l.clear(); }) << IntList{};
    // begin() and end() are separate calls on a shared list. Whichever runs first detaches, and
    // the other must then return an iterator into that same new buffer, or std::sort would get a
    // range that spans two buffers.
    VTest::newRow("sort through iterators")
        << ListOp([](IntList &l) { std::sort(l.begin(), l.end(), std::greater<int>()); })
        << IntList{3, 2, 1};
    VTest::newRow("replace") << ListOp([](IntList &l) { l.replace(0, 4); }) << IntList{4, 2, 3};
    // The second argument is the index the element has after the move, not a gap in the old list:
    // moving index 0 to 2 turns {1, 2, 3} into {2, 3, 1}.
    VTest::newRow("move forward") << ListOp([](IntList &l) { l.move(0, 2); }) << IntList{2, 3, 1};
    VTest::newRow("move backward") << ListOp([](IntList &l) { l.move(2, 0); }) << IntList{3, 1, 2};
    VTest::newRow("swapItemsAt") << ListOp([](IntList &l) { l.swapItemsAt(0, 2); })
                                 << IntList{3, 2, 1};
    VTest::newRow("fill") << ListOp([](IntList &l) { l.fill(7); }) << IntList{7, 7, 7};
    VTest::newRow("streaming") << ListOp([](IntList &l) { l << 4 << 5; }) << IntList{1, 2, 3, 4, 5};
    VTest::newRow("+= list") << ListOp([](IntList &l) { l += IntList{4}; }) << IntList{1, 2, 3, 4};
    // Both begin() calls finish before erase() starts, in an unspecified order. The first one
    // detaches from the snapshot, and the second must not detach again, or the two iterators would
    // not belong together.
    VTest::newRow("erase range") << ListOp([](IntList &l) { l.erase(l.begin(), l.begin() + 2); })
                                 << IntList{3};
}

void TestContainers::listWrites()
{
    VFETCH(ListOp, write);
    VFETCH(IntList, expected);

    IntList list{1, 2, 3};
    const IntList snapshot = list;
    // Makes sure the write starts from a shared buffer. If copying a list duplicated its elements
    // at once, the snapshot check below would pass without exercising detaching at all.
    VVERIFY(snapshot.isSharedWith(list));
    write(list);
    VCOMPARE(list, expected);
    VCOMPARE(snapshot, IntList({1, 2, 3}));
}

// removeAll/removeOne/indexOf/lastIndexOf/contains/count on {1, 2, 3, 2, 1}.
void TestContainers::listSearch_data()
{
    VTest::addColumn<int>("value");
    // One start index serves both searches. indexOf() looks from it towards the end and
    // lastIndexOf() from it towards the front, and both include the element at the index itself.
    VTest::addColumn<int>("from");
    VTest::addColumn<int>("indexOf");     // indexOf(value, from)
    VTest::addColumn<int>("lastIndexOf"); // lastIndexOf(value, from)
    VTest::addColumn<int>("count");
    VTest::addColumn<IntList>("afterRemoveOne");
    VTest::addColumn<IntList>("afterRemoveAll");

    // Searching backwards from index 0 examines just that one element, which is 1, so
    // lastIndexOf() gives -1 although the list holds 2 twice.
    VTest::newRow("twice, from start")
        << 2 << 0 << 1 << -1 << 2 << IntList{1, 3, 2, 1} << IntList{1, 3, 1};
    // Index 2 holds 3, so the two searches part ways there: forwards the next 2 is at index 3,
    // backwards it is at index 1.
    VTest::newRow("twice, from middle")
        << 2 << 2 << 3 << 1 << 2 << IntList{1, 3, 2, 1} << IntList{1, 3, 1};
    // With five elements, -1 means index 5 - 1 = 4. That element is the 1 being looked for, so
    // both directions stop there at once.
    VTest::newRow("negative from counts from the end")
        << 1 << -1 << 4 << 4 << 2 << IntList{2, 3, 2, 1} << IntList{2, 3, 2};
    // The two searches treat a start beyond the list differently. indexOf() has nothing left to
    // examine and returns -1, while lastIndexOf() begins at the last element and finds 3 at index
    // 2.
    VTest::newRow("from past the end")
        << 3 << 9 << -1 << 2 << 1 << IntList{1, 2, 2, 1} << IntList{1, 2, 2, 1};
    VTest::newRow("missing") << 7 << 0 << -1 << -1 << 0 << IntList{1, 2, 3, 2, 1}
                             << IntList{1, 2, 3, 2, 1};
}

void TestContainers::listSearch()
{
    VFETCH(int, value);
    VFETCH(int, from);
    VFETCH(int, indexOf);
    VFETCH(int, lastIndexOf);
    VFETCH(int, count);
    VFETCH(IntList, afterRemoveOne);
    VFETCH(IntList, afterRemoveAll);

    const IntList list{1, 2, 3, 2, 1};
    VCOMPARE(list.indexOf(value, from), indexOf);
    VCOMPARE(list.lastIndexOf(value, from), lastIndexOf);
    VCOMPARE(list.count(value), count);
    VCOMPARE(list.contains(value), count > 0);

    // Each removal works on its own copy of the const list, so the second does not see the effect
    // of the first. removeOne() drops the first match and reports whether there was one;
    // removeAll() returns how many elements it dropped.
    IntList one = list;
    VCOMPARE(one.removeOne(value), count > 0);
    VCOMPARE(one, afterRemoveOne);
    IntList all = list;
    VCOMPARE(all.removeAll(value), count);
    VCOMPARE(all, afterRemoveAll);
    VCOMPARE(list, IntList({1, 2, 3, 2, 1}));
}

// mid() clips its arguments to the list.
void TestContainers::listMid_data()
{
    VTest::addColumn<int>("pos");
    VTest::addColumn<int>("len");
    VTest::addColumn<IntList>("expected");

    // A length of -1 means everything from the position to the end.
    VTest::newRow("to the end") << 1 << -1 << IntList{2, 3, 4};
    VTest::newRow("inside") << 1 << 2 << IntList{2, 3};
    VTest::newRow("length past the end") << 2 << 10 << IntList{3, 4};
    // Clipping applies to the requested range, not to the position alone. Position -1 with length
    // 2 covers indexes -1 and 0, and of these just index 0 exists, so the result is {1} and not
    // {1, 2}.
    VTest::newRow("negative position") << -1 << 2 << IntList{1};
    VTest::newRow("negative position, all") << -3 << -1 << IntList{1, 2, 3, 4};
    // The range covers indexes -3 and -2, which lie wholly before the list, so nothing remains
    // after clipping.
    VTest::newRow("negative position, nothing") << -3 << 2 << IntList{};
    // A position equal to the size is valid and gives an empty list, as does one beyond it in the
    // next row.
    VTest::newRow("at the end") << 4 << 1 << IntList{};
    VTest::newRow("past the end") << 5 << -1 << IntList{};
    VTest::newRow("zero length") << 0 << 0 << IntList{};
}

void TestContainers::listMid()
{
    VFETCH(int, pos);
    VFETCH(int, len);
    VFETCH(IntList, expected);
    VCOMPARE(IntList({1, 2, 3, 4}).mid(pos, len), expected);
}

void TestContainers::listConstructionAndOrder()
{
    const std::string words[] = {"b", "a", "c"};
    VList<std::string> fromRange(std::begin(words), std::end(words));
    VCOMPARE(fromRange.size(), 3);
    VCOMPARE(fromRange.at(0), std::string("b"));
    // The parentheses matter: they select count and value, giving three sevens, where braces would
    // make the list {3, 7}. Two arguments of the same type must also not be mistaken for the
    // iterator pair used above.
    VCOMPARE(VList<int>(3, 7), IntList({7, 7, 7}));
    VCOMPARE(IntList({1}) + IntList({2, 3}), IntList({1, 2, 3}));

    // Element-wise equality and lexicographic order.
    VVERIFY(IntList({1, 2}) == IntList({1, 2}));
    VVERIFY(!(IntList({1, 2}) == IntList({1, 2, 3})));
    // A list that is a prefix of another sorts before it. In the next check the second elements, 3
    // and 2, decide the order before the lengths come into play.
    VVERIFY(IntList({1, 2}) < IntList({1, 2, 3}));
    VVERIFY(IntList({1, 3}) > IntList({1, 2, 3}));

    // Range-for over a const list yields the elements in order.
    IntList seen;
    const IntList source{4, 5, 6};
    for (int v : source)
        seen.append(v);
    VCOMPARE(seen, source);

    // A list of bool holds addressable bools.
    VList<bool> flags{true, false};
    const VList<bool> flagsCopy = flags;
    // Binding a bool & compiles because the list stores real bools; std::vector<bool> returns
    // proxy objects here. The same access also detaches flags from flagsCopy, so the write below
    // stays out of the copy.
    bool &second = flags[1];
    second = true;
    VCOMPARE(&flags[1], &second);
    VCOMPARE(flags, VList<bool>({true, true}));
    VCOMPARE(flagsCopy, VList<bool>({true, false}));
    VCOMPARE(flags.count(true), 2);

    // takeFirst on a shared list leaves the other copy whole.
    IntList a{1, 2};
    const IntList b = a;
    // takeFirst() modifies the list as well as returning a value, so it has to detach before it
    // removes anything.
    VCOMPARE(a.takeFirst(), 1);
    VCOMPARE(b, IntList({1, 2}));
}

// Two non-const accesses reach the same element; the first one detaches.
void TestContainers::listStableAddresses()
{
    IntList list{1, 2, 3};
    const IntList copy = list;
    // Remembers where the element lies in the buffer both lists share. The later checks compare
    // addresses, because equal values could not show whether a buffer was shared or copied.
    const int *sharedElement = &copy.at(1);
    VCOMPARE(&list.at(1), sharedElement); // const access shares

    // The non-const operator[] must detach here, since the caller could write through the result.
    // The second call finds the list unshared and has to leave the buffer alone, otherwise the
    // first pointer would go stale.
    int *first = &list[1];
    int *second = &list[1];
    VCOMPARE(first, second);
    VVERIFY(first != sharedElement);
    VCOMPARE(&copy.at(1), sharedElement);
    // A non-const begin() follows the same rule: with the list already detached, it gives access
    // to the existing buffer.
    VCOMPARE(&*(list.begin() + 1), first);

    // Without sharing, copies and writes keep the buffer of the detached list.
    list[0] = 10;
    VCOMPARE(&list[1], first);
    VCOMPARE(copy, IntList({1, 2, 3}));
}

void TestContainers::mapWrites_data()
{
    // mapWrites() applies each operation to {a: 1, b: 2} while a snapshot shares the content. The
    // expected entries are written in key order, since that is how entriesOf() reads them.
    VTest::addColumn<MapOp>("write");
    VTest::addColumn<Entries>("expected");

    VTest::newRow("insert new key") << MapOp([](StringIntMap &m) { m.insert("c", 3); })
                                    << Entries{{"a", 1}, {"b", 2}, {"c", 3}};
    VTest::newRow("insert replaces")
        << MapOp([](StringIntMap &m) { m.insert("a", 9); }) << Entries{{"a", 9}, {"b", 2}};
    // Merely naming the key creates an entry with the int default 0. It comes first because the
    // character '0' sorts before 'a'.
    VTest::newRow("[] inserts a default")
        << MapOp([](StringIntMap &m) { m["0"]; }) << Entries{{"0", 0}, {"a", 1}, {"b", 2}};
    VTest::newRow("[] writes") << MapOp([](StringIntMap &m) { m["b"] = 5; })
                               << Entries{{"a", 1}, {"b", 5}};
    // The non-const find() hands out a writable position, so it has to detach first. Otherwise the
    // 4 would show up in the snapshot too.
    VTest::newRow("write through find")
        << MapOp([](StringIntMap &m) { *m.find("a") = 4; }) << Entries{{"a", 4}, {"b", 2}};
    VTest::newRow("remove") << MapOp([](StringIntMap &m) { m.remove("a"); }) << Entries{{"b", 2}};
    VTest::newRow("remove missing")
        << MapOp([](StringIntMap &m) { m.remove("x"); }) << Entries{{"a", 1}, {"b", 2}};
    // take() runs while the argument is evaluated, so "b" is already gone when its value 2 is
    // stored under "t".
    VTest::newRow("take") << MapOp([](StringIntMap &m) { m.insert("t", m.take("b")); })
                          << Entries{{"a", 1}, {"t", 2}};
    // The position is obtained by a const lookup while the snapshot still shares the content.
    // erase() must remove the matching entry from the map's own copy and leave the snapshot's
    // entry in place.
    VTest::newRow("erase const iterator of a shared map")
        << MapOp([](StringIntMap &m) { m.erase(m.constFind("a")); }) << Entries{{"b", 2}};
    VTest::newRow("removeIf") << MapOp([](StringIntMap &m) {
        m.removeIf([](const std::pair<const std::string, int> &e) { return e.second > 1; });
    }) << Entries{{"a", 1}};
    // For a key present on both sides the inserted map wins, so "b" changes from 2 to 7.
    VTest::newRow("insert map") << MapOp([](StringIntMap &m) {
        m.insert(StringIntMap{{"b", 7}, {"c", 8}});
    }) << Entries{{"a", 1}, {"b", 7}, {"c", 8}};
    VTest::newRow("clear") << MapOp([](StringIntMap &m) { m.clear(); }) << Entries{};
}

void TestContainers::mapWrites()
{
    VFETCH(MapOp, write);
    VFETCH(Entries, expected);

    // The keys are given in descending order on purpose of the check: the snapshot comparison
    // below passes just when iteration sorts them.
    StringIntMap map{{"b", 2}, {"a", 1}};
    const StringIntMap snapshot = map;
    write(map);
    VCOMPARE(entriesOf(map), expected);
    VCOMPARE(entriesOf(snapshot), Entries({{"a", 1}, {"b", 2}}));
    VCOMPARE(map.size(), expected.size());
}

// Lookup in {1: 10, 3: 30, 5: 50}.
void TestContainers::mapLookup_data()
{
    // In the value and bound columns -1 stands for nothing found, which cannot be confused with a
    // hit because all keys and values in the map are positive.
    VTest::addColumn<int>("key");
    VTest::addColumn<bool>("contains");
    VTest::addColumn<int>("value"); // value(key, -1)
    VTest::addColumn<int>("lowerBound");
    VTest::addColumn<int>("upperBound"); // keys found, -1 for end()

    VTest::newRow("before all") << 0 << false << -1 << 1 << 1;
    // For a key that is present, the lower bound is the key itself and the upper bound is the next
    // one, 3. For an absent key such as 2 both bounds name the next larger key.
    VTest::newRow("first") << 1 << true << 10 << 1 << 3;
    VTest::newRow("between") << 2 << false << -1 << 3 << 3;
    VTest::newRow("last") << 5 << true << 50 << 5 << -1;
    VTest::newRow("after all") << 6 << false << -1 << -1 << -1;
}

void TestContainers::mapLookup()
{
    VFETCH(int, key);
    VFETCH(bool, contains);
    VFETCH(int, value);
    VFETCH(int, lowerBound);
    VFETCH(int, upperBound);

    const VMap<int, int> map{{5, 50}, {1, 10}, {3, 30}};
    VCOMPARE(map.contains(key), contains);
    VCOMPARE(map.value(key, -1), value);
    VCOMPARE(map.find(key) != map.end(), contains);
    const auto lb = map.lowerBound(key);
    // The end test comes first because an end iterator has no entry to read a key from.
    VCOMPARE(lb == map.cend() ? -1 : lb.key(), lowerBound);
    const auto ub = map.upperBound(key);
    VCOMPARE(ub == map.cend() ? -1 : ub.key(), upperBound);

    VCOMPARE(map.keys(), IntList({1, 3, 5}));
    VCOMPARE(map.values(), IntList({10, 30, 50}));
    VCOMPARE(map.firstKey(), 1);
    VCOMPARE(map.lastKey(), 5);
    VCOMPARE(map.first(), 10);
    VCOMPARE(map.last(), 50);
    // The reverse lookup, from a value to its key.
    VCOMPARE(map.key(30), 3);
}

void TestContainers::mapStableAddresses()
{
    StringIntMap map{{"a", 1}, {"b", 2}};
    const StringIntMap copy = map;
    const int *sharedA = &*copy.find("a");

    auto it = map.find("a"); // detaches
    VVERIFY(&(*it) != sharedA);
    // operator[] must reach the very entry the iterator refers to, which shows that the map does
    // not detach a second time once it is unshared.
    VCOMPARE(&(*it), &map["a"]);
    VCOMPARE(&map["a"], &map["a"]);
    VCOMPARE(&it.value(), &*map.begin());
    VCOMPARE(&*copy.find("a"), sharedA);

    // Inserting other keys does not move the entry.
    for (int i = 0; i < 100; ++i)
        map.insert("k" + std::to_string(i), i);
    // The iterator taken before the hundred inserts is still used here, so entries have to stay
    // where they are while the map grows.
    VCOMPARE(&map["a"], &(*it));
}

// Within one key the values come newest first, whatever the reading.
void TestContainers::multiMapNewestFirst_data()
{
    VTest::addColumn<Entries>("inserts");   // in insertion order
    VTest::addColumn<Entries>("iteration"); // expected iteration
    VTest::addColumn<IntList>("valuesOfA");
    VTest::addColumn<int>("findA"); // value found by find("a"), -1 for none

    VTest::newRow("one key") << Entries{{"a", 1}, {"a", 2}, {"a", 3}}
                             << Entries{{"a", 3}, {"a", 2}, {"a", 1}} << IntList{3, 2, 1} << 3;
    // Keys are sorted while the values of one key run backwards in time: "a" received 2 and then
    // 4, so 4 is read first although 2 was inserted earlier.
    VTest::newRow("keys ascend") << Entries{{"b", 1}, {"a", 2}, {"c", 3}, {"a", 4}}
                                 << Entries{{"a", 4}, {"a", 2}, {"b", 1}, {"c", 3}} << IntList{4, 2}
                                 << 4;
    // Equal pairs are neither merged nor replaced, so the value 1 is kept twice.
    VTest::newRow("equal values kept")
        << Entries{{"a", 1}, {"a", 3}, {"a", 1}} << Entries{{"a", 1}, {"a", 3}, {"a", 1}}
        << IntList{1, 3, 1} << 1;
    VTest::newRow("no a") << Entries{{"b", 1}} << Entries{{"b", 1}} << IntList{} << -1;
}

void TestContainers::multiMapNewestFirst()
{
    VFETCH(Entries, inserts);
    VFETCH(Entries, iteration);
    VFETCH(IntList, valuesOfA);
    VFETCH(int, findA);

    StringMultiMap map;
    for (const auto &[k, v] : inserts)
        map.insert(k, v);
    // The insertion order alone decides the order within a key, so the same entries must agree for
    // iteration, values(), find() and value(), each checked in turn below.
    VCOMPARE(entriesOf(map), iteration);
    VCOMPARE(map.values("a"), valuesOfA);
    VCOMPARE(map.count("a"), valuesOfA.size());
    const auto it = map.constFind("a");
    VCOMPARE(it == map.cend() ? -1 : it.value(), findA);
    VCOMPARE(map.value("a", -1), findA);
    // The non-const find reaches the same entry.
    const auto mit = map.find("a");
    VCOMPARE(mit == map.end() ? -1 : *mit, findA);

    IntList values;
    // Range-for over the multimap yields the values without their keys, which is why they are
    // compared with the second parts of the expected pairs.
    for (int v : map)
        values.append(v);
    IntList expectedValues;
    for (const auto &e : iteration)
        expectedValues.append(e.second);
    VCOMPARE(values, expectedValues);
}

void TestContainers::multiMapRemoveAndTake()
{
    StringMultiMap map;
    map.insert("a", 1);
    map.insert("b", 5);
    map.insert("a", 2);
    map.insert("a", 1);
    map.insert("c", 1);
    // Taken before any removal and compared again at the very end, so it covers all the writes in
    // between.
    const StringMultiMap snapshot = map;

    // uniqueKeys() names each key once, while keys() repeats a key for each of its values.
    VCOMPARE(map.uniqueKeys(), VList<std::string>({"a", "b", "c"}));
    VCOMPARE(map.keys(), VList<std::string>({"a", "a", "a", "b", "c"}));
    VCOMPARE(map.count(), 5);
    VCOMPARE(map.count("a", 1), 2);
    VVERIFY(map.contains("a", 2));
    // The value 1 does occur under "a" and "c", so this fails if the key is ignored.
    VVERIFY(!map.contains("b", 1));

    // remove(key, value) removes every equal pair of that key only.
    VCOMPARE(map.remove("a", 1), 2);
    // The pair {c, 1} stays although its value matches, because the key has to match as well.
    VCOMPARE(entriesOf(map), Entries({{"a", 2}, {"b", 5}, {"c", 1}}));
    VCOMPARE(map.remove("a", 7), 0);

    // take() removes the newest value of the key.
    map.insert("b", 6);
    VCOMPARE(map.take("b"), 6);
    VCOMPARE(map.values("b"), IntList({5}));
    // Without a value, remove() drops all entries of the key and returns their number; after the
    // take() one is left.
    VCOMPARE(map.remove("b"), 1);

    // replace() overwrites the newest value; unite() puts the other map's
    // values first, in their order.
    map.insert("a", 3);
    map.replace("a", 30);
    VCOMPARE(map.values("a"), IntList({30, 2}));
    StringMultiMap other;
    // Inserting 8 and then 9 makes the other map read {9, 8}. unite() must keep that order and put
    // it ahead of {30, 2}, giving {9, 8, 30, 2}.
    other.insert("a", 8);
    other.insert("a", 9);
    map.unite(other);
    VCOMPARE(map.values("a"), IntList({9, 8, 30, 2}));

    // find(key, value) and erase() of a const iterator.
    map.erase(map.constFind("a", 8));
    VCOMPARE(map.values("a"), IntList({9, 30, 2}));

    VCOMPARE(entriesOf(snapshot), Entries({{"a", 1}, {"a", 2}, {"a", 1}, {"b", 5}, {"c", 1}}));
}

void TestContainers::multiMapStableAddresses()
{
    StringMultiMap map;
    map.insert("a", 1);
    map.insert("a", 2);
    const StringMultiMap copy = map;
    const int *sharedNewest = &*copy.find("a");

    auto it = map.find("a");
    // A non-const find() on a shared multimap detaches, so the iterator no longer refers to the
    // entry the copy holds.
    VVERIFY(&*it != sharedNewest);
    VCOMPARE(&*it, &*map.find("a"));
    VCOMPARE(&*it, &*map.begin());
    // The new keys sort on either side of "a", so the entry gets new neighbours both before and
    // after it. Its address must not change and the iterator must still read 2.
    map.insert("b", 3);
    map.insert("0", 4);
    VCOMPARE(&*it, &*map.find("a"));
    VCOMPARE(*it, 2);
}

// Copies of containers share their entries' own shared state: copying a
// container costs no element copy; detaching copies each element once.
void TestContainers::sharedEntriesUseCounts()
{
    const auto p = std::make_shared<int>(7);
    // The use count acts as a counter of element copies: each stored shared_ptr adds one, and
    // sharing a whole container adds none. The numbers below are running totals, so a change to
    // one step shifts all that follow.
    VCOMPARE(p.use_count(), 1);
    {
        VMultiMap<int, std::shared_ptr<int>> multi;
        multi.insert(1, p);
        VCOMPARE(p.use_count(), 2);
        multi.insert(1, p);
        VCOMPARE(p.use_count(), 3);

        auto copy = multi; // shares the block
        VCOMPARE(p.use_count(), 3);
        copy.insert(2, nullptr); // detaches: both entries copied
        VCOMPARE(p.use_count(), 5);

        const VList<std::shared_ptr<int>> values = multi.values(1);
        // values() builds a list with its own copies of both pointers, 5 + 2 = 7. The null pointer
        // stored under key 2 does not add to the count.
        VCOMPARE(p.use_count(), 7);
        VList<std::shared_ptr<int>> listCopy = values;
        VCOMPARE(p.use_count(), 7);
        listCopy.removeFirst(); // detach copies two, removing drops one
        VCOMPARE(p.use_count(), 8);

        VMap<int, std::shared_ptr<int>> map;
        map.insert(0, values.first());
        VHash<int, std::shared_ptr<int>> hash;
        hash.insert(0, map.value(0));
        // One reference is held by the map and one by the hash, 8 + 2 = 10. The temporary returned
        // by value() is gone by the end of its statement.
        VCOMPARE(p.use_count(), 10);
        const auto hashCopy = hash;
        VCOMPARE(p.use_count(), 10);
    }
    // All containers of the inner block are destroyed by now, so a count above 1 would mean that
    // an element was never released.
    VCOMPARE(p.use_count(), 1);
}

void TestContainers::hashWritesAndOrder()
{
    VHash<int, int> hash;
    for (int i = 0; i < 200; ++i)
        hash.insert(i, i * i);
    const VHash<int, int> snapshot = hash;

    VCOMPARE(hash.size(), 200);
    hash.insert(3, -3); // replaces
    VCOMPARE(hash.size(), 200);
    VCOMPARE(hash.value(3), -3);
    VCOMPARE(snapshot.value(3), 9);
    // value() with a fallback must not insert the key, which the contains() check after it
    // confirms.
    VCOMPARE(hash.value(999, 42), 42);
    VVERIFY(!hash.contains(999));
    hash[999]; // inserts a default value
    VVERIFY(hash.contains(999));
    // The result is 0 and not the fallback 42, which proves that operator[] stored an entry.
    VCOMPARE(hash.value(999, 42), 0);
    VVERIFY(hash.remove(999));
    VVERIFY(!hash.remove(999));
    VCOMPARE(hash.take(4), 16);
    VCOMPARE(snapshot.size(), 200);
    // The hash now differs from the snapshot in two places: key 3 holds -3 and key 4 is gone.
    // Putting both back makes them equal again, so equality depends on content and not on the
    // history of writes.
    VVERIFY(!(hash == snapshot));
    hash.insert(4, 16);
    hash.insert(3, 9);
    VVERIFY(hash == snapshot);

    // The iteration order of an unchanged container is the same every time,
    // for its copies, and after a copy detaches.
    const IntList order = snapshot.keys();
    VCOMPARE(snapshot.keys(), order);
    VHash<int, int> copy = snapshot;
    // Forces the copy to get its own storage without changing the content, so that the following
    // comparison tests the order after a pure detach.
    copy.detach();
    VVERIFY(!copy.isSharedWith(snapshot));
    VCOMPARE(copy.keys(), order);
    IntList iterated;
    for (auto it = copy.begin(); it != copy.end(); ++it)
        iterated.append(it.key());
    VCOMPARE(iterated, order);
    // Parentheses create 200 elements to be filled by index; braces would create a single element
    // with the value 200.
    IntList all(200);
    for (int i = 0; i < 200; ++i)
        all[i] = i;
    VCOMPARE(sortedValues(order), all);

    // The same content built the same way iterates the same way.
    VHash<int, int> rebuilt;
    // Equal order in a separately built hash means that the order cannot depend on where the
    // object or its storage lies in memory.
    for (int i = 0; i < 200; ++i)
        rebuilt.insert(i, i * i);
    VCOMPARE(rebuilt.keys(), order);
}

// VString keys use the string's own vHash, found by argument-dependent lookup.
void TestContainers::hashStringKeys()
{
    VHash<VString, int> hash;
    hash.insert(VString("alpha"), 1);
    hash.insert(VString("beta"), 2);
    // Assembles "alpha" from two pieces, so the lookup has to succeed by content and not because
    // the key is the same string object that was inserted.
    VString key = VString("al");
    key.append(VString("pha"));
    VCOMPARE(hash.value(key, -1), 1);
    VVERIFY(!hash.contains(VString("Alpha")));

    VSet<VString> set{VString("x"), VString("y")};
    VVERIFY(set.contains(VString("x")));
    VCOMPARE(set.size(), 2);
}

void TestContainers::setRelations_data()
{
    VTest::addColumn<IntSet>("a");
    VTest::addColumn<IntSet>("b");
    VTest::addColumn<bool>("aContainsB");
    VTest::addColumn<bool>("equal");
    VTest::addColumn<bool>("intersects");
    // The three results are given as ascending lists because setRelations() passes the sets
    // through sortedValues() before comparing.
    VTest::addColumn<IntList>("united");
    VTest::addColumn<IntList>("intersected");
    VTest::addColumn<IntList>("subtracted"); // a - b

    VTest::newRow("subset") << IntSet{1, 2, 3} << IntSet{3, 1} << true << false << true
                            << IntList{1, 2, 3} << IntList{1, 3} << IntList{2};
    VTest::newRow("superset") << IntSet{1} << IntSet{1, 2} << false << false << true
                              << IntList{1, 2} << IntList{1} << IntList{};
    // The two sets are built in opposite order, which also makes this row test that vHash() of a
    // set ignores insertion order.
    VTest::newRow("equal, other order")
        << IntSet{3, 2, 1} << IntSet{1, 2, 3} << true << true << true << IntList{1, 2, 3}
        << IntList{1, 2, 3} << IntList{};
    VTest::newRow("disjoint") << IntSet{1, 2} << IntSet{3} << false << false << false
                              << IntList{1, 2, 3} << IntList{} << IntList{1, 2};
    // The empty set is contained in any set but has no element in common with one, so containment
    // is true while intersection is false.
    VTest::newRow("empty other") << IntSet{1} << IntSet{} << true << false << false << IntList{1}
                                 << IntList{} << IntList{1};
    VTest::newRow("both empty") << IntSet{} << IntSet{} << true << true << false << IntList{}
                                << IntList{} << IntList{};
}

void TestContainers::setRelations()
{
    VFETCH(IntSet, a);
    VFETCH(IntSet, b);
    VFETCH(bool, aContainsB);
    VFETCH(bool, equal);
    VFETCH(bool, intersects);
    VFETCH(IntList, united);
    VFETCH(IntList, intersected);
    VFETCH(IntList, subtracted);

    VCOMPARE(a.contains(b), aContainsB);
    VCOMPARE(a == b, equal);
    VCOMPARE(b == a, equal);
    VCOMPARE(a.intersects(b), intersects);
    VCOMPARE(sortedValues(a | b), united);
    VCOMPARE(sortedValues(a & b), intersected);
    VCOMPARE(sortedValues(a - b), subtracted);
    // The operators worked on copies.
    VCOMPARE(a.contains(b), aContainsB);

    // Equal sets hash equally, whatever their history.
    if (equal)
        VCOMPARE(vHash(a), vHash(b));
}

void TestContainers::duplicateTracker_data()
{
    VTest::addColumn<IntList>("values");
    // One flag for each value, in order: false when hasSeen() meets the value for the first time,
    // true for a repeat. The call also records the value.
    VTest::addColumn<VList<bool>>("seen");

    VTest::newRow("inside") << IntList{1, 2, 1} << VList<bool>{false, false, true};
    // The third distinct value exceeds the two inline places. The later 1 and 2 were recorded
    // before that point, so finding them shows that they were carried over to the larger storage.
    VTest::newRow("beyond N") << IntList{1, 2, 3, 4, 3, 1, 4, 2}
                              << VList<bool>{false, false, false, false, true, true, true, true};
    VTest::newRow("repeats only") << IntList{5, 5, 5} << VList<bool>{false, true, true};
    VTest::newRow("many") << IntList{9, 8, 7, 6, 5, 9, 5}
                          << VList<bool>{false, false, false, false, false, true, true};
}

void TestContainers::duplicateTracker()
{
    VFETCH(IntList, values);
    VFETCH(VList<bool>, seen);

    VDuplicateTracker<int, 2> tracker; // two values before it allocates
    VList<bool> results;
    for (int v : values)
        results.append(tracker.hasSeen(v));
    VCOMPARE(results, seen);

    // Works out the distinct values independently of the tracker. In the row with eight values,
    // for example, both sizes must be 4.
    VSet<int> distinct(values.cbegin(), values.cend());
    VCOMPARE(tracker.size(), distinct.size());
    IntList recorded;
    // appendTo() is checked for content alone: both sides are sorted, so the order in which it
    // delivers the values is left open.
    tracker.appendTo(recorded);
    VCOMPARE(sortedValues(recorded), sortedValues(distinct));

    // Values with a destructor survive the move to the hash set.
    VDuplicateTracker<std::string, 1> strings;
    VVERIFY(!strings.hasSeen("alpha"));
    // With room for one value, this second string triggers the move, and the first one has to be
    // found again afterwards.
    VVERIFY(!strings.hasSeen("beta"));
    VVERIFY(strings.hasSeen(std::string("alpha")));
    VVERIFY(strings.hasSeen("beta"));
}

void TestContainers::hashFunctions()
{
    // Equal bytes hash equally wherever they are; the seed matters.
    const char text[] = "the quick brown fox jumps over the lazy dog";
    std::string copy(text);
    // Leaves out the terminating zero, so len is 43 and the hashes cover the visible characters.
    const size_t len = std::strlen(text);
    VCOMPARE(vHashBits(text, len, 5), vHashBits(copy.data(), len, 5));
    VVERIFY(vHashBits(text, len, 0) != vHashBits(text, len, 1));
    VVERIFY(vHashBits(text, 0, 0) != vHashBits(text, 1, 0));

    // Every prefix length and every single changed bit gives another value.
    VSet<size_t> prefixHashes;
    // The upper bound is inclusive, so the empty prefix counts too and 44 hashes are expected. Two
    // equal ones would collapse in the set and make its size fall short.
    for (size_t n = 0; n <= len; ++n)
        prefixHashes.insert(vHashBits(text, n, 0));
    VCOMPARE(prefixHashes.size(), vsizetype(len + 1));
    const size_t original = vHashBits(copy.data(), len, 0);
    for (size_t bit = 0; bit < len * 8; ++bit) {
        std::string flipped = copy;
        // Bit 10, for instance, lies in byte 10 / 8 = 1 and has the mask 1 << 2 = 4, which turns
        // the 'h' of "the" into an 'l'. Each round starts from a fresh copy, so exactly one bit
        // differs from the original.
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        VVERIFY2(vHashBits(flipped.data(), len, 0) != original, std::to_string(bit).c_str());
    }

    // Integers hash by value whatever their width; -0.0 equals 0.0.
    VCOMPARE(vHash(int(-1), 3), vHash(vint64(-1), 3));
    VCOMPARE(vHash(short(12), 3), vHash(12ULL, 3));
    VVERIFY(vHash(1, 0) != vHash(2, 0));
    // The two zeros compare equal although their sign bits differ, so hashing the raw bytes would
    // break the rule that equal keys have equal hashes.
    VCOMPARE(vHash(-0.0, 1), vHash(0.0, 1));
    // The one-byte enum must hash like the int 4, so its value counts and not its type or size.
    enum class Small : vuint8 { A = 4 };
    VCOMPARE(vHash(Small::A, 2), vHash(4, 2));
    // Pairs depend on the order of their parts.
    VVERIFY(vHash(std::pair(1, 2)) != vHash(std::pair(2, 1)));
}

int main(int argc, char **argv)
{
    TestContainers test;
    // The runner's result becomes the exit code of the process.
    return VTest::vExec(&test, argc, argv);
}
