// The small array behind the file-location tree's short sequences:
// insertion at any position within and beyond its inline room, copies and
// moves, and the lifetime of the elements it holds.

#include "zeldom/vzeldomsmallarray.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace VZelJS::Dom;

namespace {

// Two inline elements: the rows below outgrow them.
using Array = SmallArray<std::shared_ptr<int>, 2>;

VList<int> valuesOf(const Array &a)
{
    VList<int> res;
    for (const std::shared_ptr<int> &p : a)
        res.append(p ? *p : -1);
    return res;
}

} // namespace

class TestZelDomSmallArray : public VObject
{
    V_OBJECT(TestZelDomSmallArray, VObject)

private:
    void insertion_data();
    void insertion();
    void footprint();
    void reserve();

    V_META_BEGIN
    V_SLOT(insertion_data)
    V_SLOT(insertion)
    V_SLOT(footprint)
    V_SLOT(reserve)
    V_META_END
};

void TestZelDomSmallArray::insertion_data()
{
    // Pairs of (position, value), inserted in turn; the values in the order
    // the array then holds them.
    VTest::addColumn<VList<int>>("operations");
    VTest::addColumn<VList<int>>("expected");

    VTest::newRow("nothing") << VList<int>() << VList<int>();
    VTest::newRow("appends within the inline room")
        << VList<int>({0, 1, 1, 2}) << VList<int>({1, 2});
    VTest::newRow("appends past the inline room")
        << VList<int>({0, 1, 1, 2, 2, 3, 3, 4, 4, 5}) << VList<int>({1, 2, 3, 4, 5});
    VTest::newRow("front inserts past the inline room")
        << VList<int>({0, 1, 0, 2, 0, 3, 0, 4, 0, 5}) << VList<int>({5, 4, 3, 2, 1});
    VTest::newRow("inserts in the middle")
        << VList<int>({0, 10, 1, 30, 1, 20, 3, 40, 2, 25}) << VList<int>({10, 20, 25, 30, 40});
}

void TestZelDomSmallArray::insertion()
{
    VFETCH(VList<int>, operations);
    VFETCH(VList<int>, expected);
    std::vector<std::shared_ptr<int>> held;
    {
        Array a;
        for (int i = 0; i + 1 < operations.size(); i += 2) {
            held.push_back(std::make_shared<int>(operations.at(i + 1)));
            const std::shared_ptr<int> &stored = a.insert(size_t(operations.at(i)), held.back());
            VCOMPARE(stored, held.back());
        }
        VCOMPARE(valuesOf(a), expected);
        VCOMPARE(a.size(), size_t(expected.size()));
        VCOMPARE(a.empty(), expected.isEmpty());
        // Each element is held once by the array, once by `held`.
        for (const std::shared_ptr<int> &p : held)
            VCOMPARE(p.use_count(), 2L);

        const Array copy(a);
        VCOMPARE(valuesOf(copy), expected);
        VVERIFY(copy == a);
        for (const std::shared_ptr<int> &p : held)
            VCOMPARE(p.use_count(), 3L);

        Array moved(std::move(a));
        VCOMPARE(valuesOf(moved), expected);
        VVERIFY(a.empty());
        for (const std::shared_ptr<int> &p : held)
            VCOMPARE(p.use_count(), 3L);
        // The array moved from takes elements again, inline and past that.
        for (int v = 200; v < 205; ++v)
            a.insert(0, std::make_shared<int>(v));
        VCOMPARE(valuesOf(a), VList<int>({204, 203, 202, 201, 200}));
        a = Array();
        VVERIFY(a.empty());

        // Assignments replace what the target held, inline or not.
        Array target;
        for (int v = 100; v < 105; ++v)
            target.insert(target.size(), std::make_shared<int>(v));
        target = copy;
        VCOMPARE(valuesOf(target), expected);
        Array other;
        other.insert(0, std::make_shared<int>(7));
        other = std::move(target);
        VCOMPARE(valuesOf(other), expected);
        VVERIFY(target.empty());
        for (const std::shared_ptr<int> &p : held)
            VCOMPARE(p.use_count(), 4L);

        // Growing the copy leaves the original alone.
        Array grown = copy;
        grown.insert(0, std::make_shared<int>(-7));
        VCOMPARE(grown.size(), copy.size() + 1);
        VCOMPARE(valuesOf(copy), expected);
        VVERIFY(!(grown == copy));
    }
    // Every array let go of its elements.
    for (const std::shared_ptr<int> &p : held)
        VCOMPARE(p.use_count(), 1L);
}

// The inline elements share their room with the heap block's address: an
// array costs its inline room and eight bytes of counts, no more.
void TestZelDomSmallArray::footprint()
{
    VCOMPARE(sizeof(Array), 2 * sizeof(std::shared_ptr<int>) + 8);
    VCOMPARE(sizeof(SmallArray<char, 1>), sizeof(char *) + 8);
}

void TestZelDomSmallArray::reserve()
{
    // Room asked for within the inline room changes nothing.
    Array a;
    a.insert(0, std::make_shared<int>(1));
    const std::shared_ptr<int> *inlineData = a.data();
    a.reserve(2);
    VCOMPARE(a.data(), inlineData);

    // Past it the elements move to a block with room for exactly that many:
    // filling it moves nothing, one more moves again.
    a.reserve(3);
    const std::shared_ptr<int> *block = a.data();
    VVERIFY(block != inlineData);
    VCOMPARE(a.size(), size_t(1));
    VCOMPARE(*a[0], 1);
    a.insert(0, std::make_shared<int>(0));
    a.insert(2, std::make_shared<int>(2));
    VCOMPARE(a.data(), block);
    a.reserve(2);
    VCOMPARE(a.data(), block);
    a.insert(3, std::make_shared<int>(3));
    VVERIFY(a.data() != block);
    for (int i = 0; i < 4; ++i)
        VCOMPARE(*a[size_t(i)], i);

    // An array kept at its exact size grows one block at a time.
    SmallArray<int, 1> exact;
    for (int i = 0; i < 5; ++i) {
        exact.reserve(exact.size() + 1);
        const int *before = exact.data();
        exact.insert(exact.size(), i);
        VCOMPARE(exact.data(), before);
    }
    VVERIFY(std::equal(exact.begin(), exact.end(), std::vector<int>{0, 1, 2, 3, 4}.begin()));
}

VTEST_MAIN(TestZelDomSmallArray)
