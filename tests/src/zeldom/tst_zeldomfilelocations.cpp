// File-location trees: making and finding nodes, storing regions with the
// widening of full regions, visiting, the canonical path text, combining
// locations and their CBOR form; nodes as owning items (their sub-items,
// copies) and the node of an item.

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcbormap.h"
#include "vyr/core/vdatetime.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include "zeldomlocatedfile.h"
#include "zeldommocktree.h"

#include <atomic>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

using namespace VZelJS::Dom;
using namespace VZelJS::Dom::FileLocations;
using VZelJS::SourceLocation;
using namespace Vyr::Literals;

namespace {

SourceLocation fullRegionOf(const Tree &t)
{
    return t->info().fullRegion;
}

// The canonical path at which the test trees hang.
Path treePath()
{
    return Path::fromRoot(PathRoot::Env).withField(u"file").withField(u"fileLocationsTree");
}

DomItem itemOnNode(const Tree &t, const Path &p = treePath())
{
    return DomItem(ItemTop(), t, p, t.get());
}

VStringList fieldsOf(const DomItem &item)
{
    VStringList res;
    for (const VString &f : item.fields())
        res.append(f);
    return res;
}

VString nodeText(const Tree &t)
{
    return t ? canonicalPathForTesting(t) : u"<none>"_s;
}

} // namespace

class TestZelDomFileLocations : public VObject
{
    V_OBJECT(TestZelDomFileLocations, VObject)

private:
    void ensureAndFind();
    void childOrder_data();
    void childOrder();
    void indexLookup_data();
    void lookupWithExpectedChild_data();
    void lookupWithExpectedChild();
    void indexLookup();
    void indexChildPaths_data();
    void indexChildPaths();
    void regionOrder_data();
    void regionOrder();
    void regionLookup();
    void mainRegionShown_data();
    void mainRegionShown();
    void widening();
    void firstLocationOfFreshNode();
    void widenStopsAtDeadParent();
    void nodesOutliveTheirRoot();
    void nodeTimes();
    void nodeFootprint();
    void nodeHandles_data();
    void nodeHandles();
    void handOutsOutliveTheirTree_data();
    void handOutsOutliveTheirTree();
    void parentRevivedWhileDropped();
    void copySharesChildren();
    void keyPathsShared_data();
    void keyPathsShared();
    void alternatingKeysKeepSharing();
    void manyKeysKeepTheirPaths();
    void childrenGrowAfterCopy_data();
    void childrenGrowAfterCopy();
    void visit();
    void canonicalPath();
    void combine_data();
    void combine();
    void combineSyntaxNode();
    void cborForm();
    void nodeItem();
    void nodeInfo();
    void nodeCopy();
    void childMapCopiesAndMoves_data();
    void childMapCopiesAndMoves();
    void treeOfItem_data();
    void treeOfItem();

    V_META_BEGIN
    V_SLOT(ensureAndFind)
    V_SLOT(childOrder_data)
    V_SLOT(childOrder)
    V_SLOT(indexLookup_data)
    V_SLOT(indexLookup)
    V_SLOT(indexChildPaths_data)
    V_SLOT(indexChildPaths)
    V_SLOT(lookupWithExpectedChild_data)
    V_SLOT(lookupWithExpectedChild)
    V_SLOT(regionOrder_data)
    V_SLOT(regionOrder)
    V_SLOT(regionLookup)
    V_SLOT(mainRegionShown_data)
    V_SLOT(mainRegionShown)
    V_SLOT(widening)
    V_SLOT(firstLocationOfFreshNode)
    V_SLOT(widenStopsAtDeadParent)
    V_SLOT(nodesOutliveTheirRoot)
    V_SLOT(nodeTimes)
    V_SLOT(nodeFootprint)
    V_SLOT(nodeHandles_data)
    V_SLOT(nodeHandles)
    V_SLOT(handOutsOutliveTheirTree_data)
    V_SLOT(handOutsOutliveTheirTree)
    V_SLOT(parentRevivedWhileDropped)
    V_SLOT(copySharesChildren)
    V_SLOT(keyPathsShared_data)
    V_SLOT(keyPathsShared)
    V_SLOT(alternatingKeysKeepSharing)
    V_SLOT(manyKeysKeepTheirPaths)
    V_SLOT(childrenGrowAfterCopy_data)
    V_SLOT(childrenGrowAfterCopy)
    V_SLOT(visit)
    V_SLOT(canonicalPath)
    V_SLOT(combine_data)
    V_SLOT(combine)
    V_SLOT(combineSyntaxNode)
    V_SLOT(cborForm)
    V_SLOT(nodeItem)
    V_SLOT(nodeInfo)
    V_SLOT(nodeCopy)
    V_SLOT(childMapCopiesAndMoves_data)
    V_SLOT(childMapCopiesAndMoves)
    V_SLOT(treeOfItem_data)
    V_SLOT(treeOfItem)
    V_META_END
};

void TestZelDomFileLocations::ensureAndFind()
{
    const Tree root = createTree(Path());
    VVERIFY(!root->parent());
    const Tree b = ensure(root, Path::fromString(u".a.b"_s));
    VVERIFY(b);
    VCOMPARE(b->path(), Path::fromField(u"b"));
    VCOMPARE(root->subItems().size(), 1);
    const Tree a = root->subItems().value(Path::fromField(u"a"));
    VVERIFY(a);
    VCOMPARE(a->subItems().size(), 1);
    VCOMPARE(b->parent(), a);
    // Again: the same node, nothing new.
    VCOMPARE(ensure(root, Path::fromString(u".a.b"_s)), b);
    VCOMPARE(root->subItems().size(), 1);
    VCOMPARE(a->subItems().size(), 1);
    VCOMPARE(ensure(root, Path()), root);
    VCOMPARE(root->insertOrReturnChildAt(Path::fromField(u"a")), a);

    VCOMPARE(find(root, Path::fromString(u".a.b"_s)), b);
    VCOMPARE(find(root, Path()), root);
    VVERIFY(!find(root, Path::fromString(u".a.c"_s)));
    VVERIFY(!find(root, Path::fromString(u".a.b.c"_s)));
    VVERIFY(!find(Tree(), Path::fromField(u"a")));
    // Index and key steps are levels of their own.
    const Tree k = ensure(root, Path::fromString(u".a[2][\"k\"]"_s));
    VCOMPARE(find(root, Path::fromField(u"a").withIndex(2).withKey(u"k"_s)), k);
    VCOMPARE(a->subItems().size(), 2);
}

void TestZelDomFileLocations::childOrder_data()
{
    // Paths in text form, stored with insertOrReturnChildAt in this order;
    // the keys as the children map lists them (path order: component by
    // component, fields before indexes before keys, indexes by value, a path
    // after the paths it starts with).
    VTest::addColumn<VStringList>("inserted");
    VTest::addColumn<VStringList>("expected");

    // One child sits in the map itself; a second one (before or after it)
    // moves both into a block.
    VTest::newRow("one") << VStringList({u".a"_s}) << VStringList({u".a"_s});
    VTest::newRow("two, second first")
        << VStringList({u".b"_s, u".a"_s}) << VStringList({u".a"_s, u".b"_s});
    VTest::newRow("two, in order")
        << VStringList({u".a"_s, u".b"_s}) << VStringList({u".a"_s, u".b"_s});
    VTest::newRow("three, last in the middle")
        << VStringList({u".a"_s, u".c"_s, u".b"_s}) << VStringList({u".a"_s, u".b"_s, u".c"_s});
    VTest::newRow("fields, indexes and keys")
        << VStringList(
               {u".b"_s, u"[10]"_s, u"[\"k\"]"_s, u".a"_s, u"[2]"_s, u"[\"a\"]"_s, u"[0]"_s})
        << VStringList(
               {u".a"_s, u".b"_s, u"[0]"_s, u"[2]"_s, u"[10]"_s, u"[\"a\"]"_s, u"[\"k\"]"_s});
    // Fields and keys order by their text, case-sensitively (code units:
    // "B" before "a"), a text before the longer ones it starts.
    VTest::newRow("fields and keys by text")
        << VStringList(
               {u"[\"ab\"]"_s, u".ab"_s, u"[\"B\"]"_s, u".a"_s, u"[\"a\"]"_s, u".B"_s, u"[\"\"]"_s})
        << VStringList({u".B"_s, u".a"_s, u".ab"_s, u"[\"\"]"_s, u"[\"B\"]"_s, u"[\"a\"]"_s,
                        u"[\"ab\"]"_s});
    VStringList descending;
    VStringList ascending;
    for (int i = 0; i < 12; ++i) {
        descending.prepend(u"[%1]"_s.arg(i));
        ascending.append(u"[%1]"_s.arg(i));
    }
    VTest::newRow("many, last first") << descending << ascending;
    VTest::newRow("many, in order") << ascending << ascending;
    // Past a few dozen children the map keeps them in chunks: insertions
    // land anywhere among a thousand, the order stays the rule's.
    VStringList thousand;
    VStringList thousandLastFirst;
    VStringList thousandShuffled;
    for (int i = 0; i < 1000; ++i) {
        thousand.append(u"[%1]"_s.arg(i));
        thousandLastFirst.prepend(u"[%1]"_s.arg(i));
        // 7919 is prime to 1000: every index once, in a scattered order.
        thousandShuffled.append(u"[%1]"_s.arg(i * 7919 % 1000));
    }
    VTest::newRow("a thousand, last first") << thousandLastFirst << thousand;
    VTest::newRow("a thousand, scattered") << thousandShuffled << thousand;
    VStringList withLonger;
    VStringList withLongerSorted;
    for (int i = 0; i < 600; ++i) {
        withLongerSorted.append(u"[%1]"_s.arg(i));
        if (i % 3 == 0)
            withLongerSorted.append(u"[%1].x"_s.arg(i));
    }
    for (int i = 0; i < 600; ++i) {
        const int j = i * 7 % 600;
        withLonger.append(u"[%1]"_s.arg(j));
        if (j % 3 == 0)
            withLonger.prepend(u"[%1].x"_s.arg(j));
    }
    VTest::newRow("hundreds, with longer paths among them") << withLonger << withLongerSorted;
    VTest::newRow("longer paths after their head")
        << VStringList({u"[1]"_s, u".a.x"_s, u".b"_s, u".a"_s, u".a[0]"_s})
        << VStringList({u".a"_s, u".a.x"_s, u".a[0]"_s, u".b"_s, u"[1]"_s});
    VTest::newRow("repeated paths") << VStringList({u".a"_s, u"[1]"_s, u".a"_s, u"[1]"_s, u".a"_s})
                                    << VStringList({u".a"_s, u"[1]"_s});
}

void TestZelDomFileLocations::childOrder()
{
    VFETCH(VStringList, inserted);
    VFETCH(VStringList, expected);
    const Tree root = createTree(Path::fromField(u"r"));
    std::map<VString, Tree> made;
    for (const VString &text : inserted) {
        const Tree child = root->insertOrReturnChildAt(Path::fromString(text));
        VVERIFY(child);
        const auto it = made.find(text);
        if (it != made.end())
            VCOMPARE(child, it->second);
        made[text] = child;
    }

    VStringList keys;
    for (auto it = root->subItems().cbegin(); it != root->subItems().cend(); ++it) {
        keys.append(it.key().toString());
        VCOMPARE(it.value()->path(), it.key());
        VCOMPARE(it.value()->parent(), root);
    }
    VCOMPARE(keys, expected);
    VCOMPARE(root->subItems().size(), expected.size());
    // Backwards from the end, the same keys in reverse.
    VStringList backwards;
    for (auto it = root->subItems().cend(); it != root->subItems().cbegin();) {
        --it;
        backwards.prepend(it.key().toString());
    }
    VCOMPARE(backwards, expected);

    for (const auto &[text, child] : made) {
        const Path key = Path::fromString(text);
        VCOMPARE(root->subItems().value(key), child);
        VVERIFY(root->subItems().contains(key));
        // ensure and find step by single components: they reach the child
        // of a one-component path and make nothing new.
        if (key.length() == 1) {
            VCOMPARE(ensure(root, key), child);
            VCOMPARE(find(root, key), child);
        }
    }
    VCOMPARE(root->subItems().size(), expected.size());
    VVERIFY(!root->subItems().value(Path::fromString(u".zz"_s)));
    VVERIFY(!root->subItems().contains(Path::fromString(u"[99999]"_s)));
    // A child stored under a longer path is not a step of find.
    if (made.count(u".a.x"_s))
        VVERIFY(!find(root, Path::fromString(u".a.x"_s)));
}

void TestZelDomFileLocations::indexLookup_data()
{
    // Children stored under these paths (text form), then index steps looked
    // up with find: those in `present` reach the child stored under them,
    // the others reach nothing, not a neighbour. Lists of elements take
    // indexes 0, 1, 2, ...; the rows also hold gaps, fields before the
    // indexes, a longer path under an index and indexes far apart.
    VTest::addColumn<VStringList>("stored");
    VTest::addColumn<VStringList>("lookedUp");
    VTest::addColumn<VStringList>("present");

    VStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(u"[%1]"_s.arg(i));
    VTest::newRow("consecutive") << ten << VStringList({u"[0]"_s, u"[5]"_s, u"[9]"_s, u"[10]"_s})
                                 << VStringList({u"[0]"_s, u"[5]"_s, u"[9]"_s});
    VTest::newRow("a gap") << VStringList({u"[0]"_s, u"[1]"_s, u"[3]"_s, u"[4]"_s})
                           << VStringList(
                                  {u"[0]"_s, u"[1]"_s, u"[2]"_s, u"[3]"_s, u"[4]"_s, u"[5]"_s})
                           << VStringList({u"[0]"_s, u"[1]"_s, u"[3]"_s, u"[4]"_s});
    VTest::newRow("fields before the indexes")
        << VStringList({u".a"_s, u".b"_s, u"[0]"_s, u"[1]"_s, u"[2]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s, u"[2]"_s, u"[3]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s, u"[2]"_s});
    VTest::newRow("a longer path under an index")
        << VStringList({u"[0]"_s, u"[1]"_s, u"[1].x"_s, u"[2]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s, u"[2]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s, u"[2]"_s});
    VTest::newRow("only a longer path under an index")
        << VStringList({u"[0]"_s, u"[1].x"_s, u"[2]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s, u"[2]"_s}) << VStringList({u"[0]"_s, u"[2]"_s});
    VTest::newRow("keys after the indexes")
        << VStringList({u"[0]"_s, u"[1]"_s, u"[\"k\"]"_s}) << VStringList({u"[0]"_s, u"[1]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s});
    VTest::newRow("indexes far apart")
        << VStringList({u"[0]"_s, u"[9223372036854775807]"_s})
        << VStringList({u"[0]"_s, u"[1]"_s, u"[-9223372036854775807]"_s, u"[9223372036854775806]"_s,
                        u"[9223372036854775807]"_s})
        << VStringList({u"[0]"_s, u"[9223372036854775807]"_s});
    // Past a few dozen children the map keeps them in chunks.
    VStringList withHole;
    VStringList lookedUp;
    VStringList present;
    for (int i = 0; i < 600; ++i) {
        if (i != 300)
            withHole.append(u"[%1]"_s.arg(i));
    }
    for (int i : {0, 1, 127, 128, 255, 256, 299, 300, 301, 302, 598, 599, 600}) {
        lookedUp.append(u"[%1]"_s.arg(i));
        if (i != 300 && i != 600)
            present.append(u"[%1]"_s.arg(i));
    }
    VTest::newRow("hundreds, one missing") << withHole << lookedUp << present;
}

void TestZelDomFileLocations::indexLookup()
{
    VFETCH(VStringList, stored);
    VFETCH(VStringList, lookedUp);
    VFETCH(VStringList, present);
    const Tree root = createTree(Path::fromField(u"r"));
    std::map<VString, Tree> made;
    for (const VString &text : stored)
        made[text] = root->insertOrReturnChildAt(Path::fromString(text));
    for (const VString &text : lookedUp) {
        // The path syntax has no negative indexes: those steps are made
        // from their value.
        const Path key = text.startsWith(u"[-"_s)
                             ? Path::fromIndex(text.mid(1, text.size() - 2).toLongLong())
                             : Path::fromString(text);
        VCOMPARE(key.length(), 1);
        const Tree expected = present.contains(text) ? made.at(text) : Tree();
        VCOMPARE(nodeText(find(root, key)), nodeText(expected));
        VCOMPARE(root->subItems().value(key), expected);
    }
    VCOMPARE(root->subItems().size(), stored.size());
}

void TestZelDomFileLocations::indexChildPaths_data()
{
    // Index children made by ensure below 64 share one path per index across
    // trees (the path the caller gave is not kept); from 64 on each keeps
    // the component of the path it was made from.
    VTest::addColumn<vint64>("index");
    VTest::addColumn<bool>("shared");
    VTest::newRow("0") << vint64(0) << true;
    VTest::newRow("1") << vint64(1) << true;
    VTest::newRow("63, the last shared") << vint64(63) << true;
    VTest::newRow("64, the first not shared") << vint64(64) << false;
    VTest::newRow("1000") << vint64(1000) << false;
    VTest::newRow("negative") << vint64(-1) << false;
}

void TestZelDomFileLocations::indexChildPaths()
{
    VFETCH(vint64, index);
    VFETCH(bool, shared);
    const Tree roots[2] = {createTree(Path::fromField(u"r")), createTree(Path::fromField(u"s"))};
    Tree children[2];
    for (int t = 0; t < 2; ++t) {
        // The path that makes the child is gone before the child is read.
        const Path made = Path::fromField(u"list").withKey(u"k"_s).withIndex(index);
        children[t] = ensure(roots[t], made);
    }
    for (int t = 0; t < 2; ++t) {
        VCOMPARE(children[t]->path(), Path::fromIndex(index));
        VCOMPARE(children[t]->path().length(), 1);
        VCOMPARE(children[t]->path().headIndex(), index);
        VCOMPARE(find(roots[t], Path::fromField(u"list").withKey(u"k"_s).withIndex(index)),
                 children[t]);
        VCOMPARE(find(roots[t], Path::fromField(u"list").withKey(u"k"_s))
                     ->subItems()
                     .value(Path::fromIndex(index)),
                 children[t]);
    }
    const bool sameComponent =
        &children[0]->path().component(0) == &children[1]->path().component(0);
    VCOMPARE(sameComponent, shared);
}

void TestZelDomFileLocations::lookupWithExpectedChild_data()
{
    // Children stored under these paths (text form), then one-component
    // steps looked up with the child where the look-up expects them: the
    // one stored under `expected` (text form), the map's end ("end") or none
    // (""). The step reaches the child stored under it whatever child was
    // expected, and nothing when none is stored under it.
    VTest::addColumn<VStringList>("stored");
    VTest::addColumn<VStringList>("lookedUp");
    VTest::addColumn<VStringList>("expected");
    VTest::addColumn<VStringList>("present");

    const VStringList fields({u".a"_s, u".b"_s, u".c"_s, u"[\"k\"]"_s, u"[0]"_s});
    VTest::newRow("the expected child") << fields << VStringList({u".b"_s, u"[\"k\"]"_s, u"[0]"_s})
                                        << VStringList({u".b"_s, u"[\"k\"]"_s, u"[0]"_s})
                                        << VStringList({u".b"_s, u"[\"k\"]"_s, u"[0]"_s});
    VTest::newRow("another child expected")
        << fields << VStringList({u".c"_s, u".a"_s, u"[0]"_s, u"[\"k\"]"_s})
        << VStringList({u".a"_s, u".c"_s, u".b"_s, u"[0]"_s})
        << VStringList({u".c"_s, u".a"_s, u"[0]"_s, u"[\"k\"]"_s});
    VTest::newRow("the end or none expected")
        << fields << VStringList({u".a"_s, u"[0]"_s, u".b"_s, u".c"_s})
        << VStringList({u"end"_s, u"end"_s, VString(), VString()})
        << VStringList({u".a"_s, u"[0]"_s, u".b"_s, u".c"_s});
    VTest::newRow("missing steps")
        << fields << VStringList({u".d"_s, u"[1]"_s, u"[\"j\"]"_s, u".ab"_s})
        << VStringList({u".a"_s, u"[0]"_s, u"[\"k\"]"_s, u".a"_s}) << VStringList();
    VTest::newRow("the same text, another kind")
        << VStringList({u".k"_s, u"[\"k\"]"_s}) << VStringList({u"[\"k\"]"_s, u".k"_s})
        << VStringList({u".k"_s, u"[\"k\"]"_s}) << VStringList({u"[\"k\"]"_s, u".k"_s});
    // Past a few dozen children the map keeps them in chunks: expected
    // children across the chunks' ends.
    VStringList many;
    for (int i = 0; i < 600; ++i) {
        if (i != 300)
            many.append(u"[%1]"_s.arg(i));
    }
    VStringList lookedUp;
    VStringList expected;
    VStringList present;
    for (const auto &[step, hint] : std::initializer_list<std::pair<int, int>>{{0, 0},
                                                                               {1, 0},
                                                                               {128, 128},
                                                                               {255, 254},
                                                                               {256, 255},
                                                                               {257, 256},
                                                                               {299, 299},
                                                                               {300, 299},
                                                                               {301, 301},
                                                                               {598, 597},
                                                                               {599, 599},
                                                                               {600, 599},
                                                                               {10, 590}}) {
        lookedUp.append(u"[%1]"_s.arg(step));
        expected.append(u"[%1]"_s.arg(hint));
        if (step != 300 && step != 600)
            present.append(u"[%1]"_s.arg(step));
    }
    VTest::newRow("hundreds in chunks") << many << lookedUp << expected << present;
}

void TestZelDomFileLocations::lookupWithExpectedChild()
{
    VFETCH(VStringList, stored);
    VFETCH(VStringList, lookedUp);
    VFETCH(VStringList, expected);
    VFETCH(VStringList, present);
    VCOMPARE(expected.size(), lookedUp.size());
    const Tree root = createTree(Path::fromField(u"r"));
    std::map<VString, Tree> made;
    for (const VString &text : stored)
        made[text] = root->insertOrReturnChildAt(Path::fromString(text));
    const ChildMap &children = root->subItems();
    // The iterator of the child stored under a path, found by walking the map.
    const auto iteratorOf = [&children](const VString &text) {
        const Path key = Path::fromString(text);
        for (auto it = children.begin(); it != children.end(); ++it) {
            if (it.key() == key)
                return it;
        }
        return children.end();
    };
    for (vsizetype i = 0; i < lookedUp.size(); ++i) {
        const VString &text = lookedUp.at(i);
        const Path key = Path::fromString(text);
        VCOMPARE(key.length(), 1);
        const ChildMap::const_iterator hint = expected.at(i) == u"end"_s ? children.end()
                                              : expected.at(i).isEmpty()
                                                  ? ChildMap::const_iterator()
                                                  : iteratorOf(expected.at(i));
        if (!expected.at(i).isEmpty() && expected.at(i) != u"end"_s)
            VVERIFY(hint != children.end());
        const ChildMap::const_iterator found = children.find(key.component(0), hint);
        const ChildMap::const_iterator plain = children.find(key.component(0));
        if (present.contains(text)) {
            VVERIFY(found != children.end());
            VCOMPARE(*found, made.at(text));
            VVERIFY(plain != children.end());
            VCOMPARE(*plain, made.at(text));
            // Stepping on from the child found walks the map's order.
            VVERIFY(std::next(found) == std::next(iteratorOf(text)));
        } else {
            VVERIFY(found == children.end());
            VVERIFY(plain == children.end());
        }
    }
}

void TestZelDomFileLocations::regionOrder_data()
{
    // Regions stored in this order (with locations at offsets 1, 2, ...);
    // the regions as the map lists them, by region value, with the offset of
    // the location last stored under each.
    VTest::addColumn<VList<int>>("stored");
    VTest::addColumn<VList<int>>("expectedRegions");
    VTest::addColumn<VList<int>>("expectedOffsets");

    VTest::newRow("one") << VList<int>({int(MainRegion)}) << VList<int>({int(MainRegion)})
                         << VList<int>({1});
    VTest::newRow("two, both in the map itself")
        << VList<int>({int(MainRegion), int(ColonTokenRegion)})
        << VList<int>({int(ColonTokenRegion), int(MainRegion)}) << VList<int>({2, 1});
    VTest::newRow("out of order")
        << VList<int>({int(RightBraceRegion), int(AsTokenRegion), int(IdentifierRegion)})
        << VList<int>({int(AsTokenRegion), int(IdentifierRegion), int(RightBraceRegion)})
        << VList<int>({2, 3, 1});
    VTest::newRow("more than a handful")
        << VList<int>({int(YieldKeywordRegion), int(ColonTokenRegion), int(MainRegion),
                       int(AsTokenRegion), int(LeftBraceRegion), int(EqualTokenRegion),
                       int(CommaTokenRegion)})
        << VList<int>({int(AsTokenRegion), int(ColonTokenRegion), int(CommaTokenRegion),
                       int(EqualTokenRegion), int(LeftBraceRegion), int(MainRegion),
                       int(YieldKeywordRegion)})
        << VList<int>({4, 2, 7, 6, 5, 3, 1});
    {
        // Every region but the one the test adds later, stored from the last
        // one down: more entries than a few bits could count, listed by
        // region value (the i-th stored has offset i + 1).
        VList<int> stored;
        VList<int> regions;
        VList<int> offsets;
        const int last = int(YieldKeywordRegion);
        for (int r = last; r >= 0; --r) {
            if (r != int(PragmaKeywordRegion))
                stored.append(r);
        }
        for (int r = 0; r <= last; ++r) {
            if (r == int(PragmaKeywordRegion))
                continue;
            regions.append(r);
            offsets.append(int(stored.indexOf(r)) + 1);
        }
        VTest::newRow("every region") << stored << regions << offsets;
    }
    VTest::newRow("replaced") << VList<int>({int(IdentifierRegion), int(ColonTokenRegion),
                                             int(IdentifierRegion)})
                              << VList<int>({int(ColonTokenRegion), int(IdentifierRegion)})
                              << VList<int>({2, 3});
}

void TestZelDomFileLocations::regionOrder()
{
    VFETCH(VList<int>, stored);
    VFETCH(VList<int>, expectedRegions);
    VFETCH(VList<int>, expectedOffsets);
    Info info;
    for (int i = 0; i < stored.size(); ++i)
        info.regions.insert(FileLocationRegion(stored.at(i)), SourceLocation(i + 1, 1, 1, 1));

    const auto check = [&](const RegionMap &regions) {
        VList<int> order;
        VList<int> offsets;
        for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
            order.append(int(it.key()));
            offsets.append(int(it.value().offset));
            VCOMPARE(regions.value(it.key()), *it);
            VVERIFY(regions.constFind(it.key()) == it);
        }
        VCOMPARE(order, expectedRegions);
        VCOMPARE(offsets, expectedOffsets);
        VCOMPARE(regions.size(), expectedRegions.size());
    };
    check(info.regions);
    // Copies (and moves) keep every entry, whether the entries sat in the
    // map itself or outgrew it.
    const Info copy = info;
    check(copy.regions);
    VCOMPARE(copy.regions, info.regions);
    Info moved = std::move(Info(info));
    check(moved.regions);

    VVERIFY(!info.regions.contains(PragmaKeywordRegion));
    VCOMPARE(info.regions.value(PragmaKeywordRegion, SourceLocation(9, 9, 9, 9)),
             SourceLocation(9, 9, 9, 9));
    const RegionMap &constRegions = info.regions;
    VCOMPARE(constRegions[PragmaKeywordRegion], SourceLocation());
    VVERIFY(!info.regions.contains(PragmaKeywordRegion));
    // Writing through operator[] stores the region at its place.
    info.regions[PragmaKeywordRegion] = SourceLocation(50, 1, 1, 1);
    VVERIFY(info.regions.contains(PragmaKeywordRegion));
    VCOMPARE(info.regions.size(), expectedRegions.size() + 1);
    VVERIFY(!(info.regions == copy.regions));
}

void TestZelDomFileLocations::regionLookup()
{
    const Tree root = createTree(Path());
    VCOMPARE(region(root, IdentifierRegion), SourceLocation());
    VCOMPARE(region(root, MainRegion), SourceLocation());
    addRegion(root, IdentifierRegion, SourceLocation(4, 3, 1, 5));
    VCOMPARE(region(root, IdentifierRegion), SourceLocation(4, 3, 1, 5));
    // The main region falls back to the full region.
    VCOMPARE(region(root, MainRegion), SourceLocation(4, 3, 1, 5));
    // A stored all-zero location counts as absent; it widens nothing.
    addRegion(root, ColonTokenRegion, SourceLocation());
    VVERIFY(root->info().regions.contains(ColonTokenRegion));
    VCOMPARE(region(root, ColonTokenRegion), SourceLocation());
    VCOMPARE(fullRegionOf(root), SourceLocation(4, 3, 1, 5));
    // A later location replaces the stored one.
    addRegion(root, IdentifierRegion, SourceLocation(5, 1, 1, 6));
    VCOMPARE(region(root, IdentifierRegion), SourceLocation(5, 1, 1, 6));
    // No tree (an item without one): no location, and nothing to store into.
    VCOMPARE(region(Tree(), MainRegion), SourceLocation());
    addRegion(Tree(), MainRegion, SourceLocation(1, 1, 1, 1));
}

namespace {
// A region and a location given by offset and length (line and column 1;
// offset and length 0 stand for the all-zero location, which is invalid).
struct RegionAt
{
    FileLocationRegion region;
    int offset;
    int length;

    SourceLocation location() const
    {
        return offset == 0 && length == 0 ? SourceLocation() : SourceLocation(offset, length, 1, 1);
    }
};
using RegionList = VList<RegionAt>;

VString regionListText(const RegionMap &map)
{
    VStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts.append(u"%1@%2+%3"_s.arg(VString(fileLocationRegionName(it.key())))
                         .arg(it.value().offset)
                         .arg(it.value().length));
    return parts.join(u" "_s);
}
} // namespace

void TestZelDomFileLocations::mainRegionShown_data()
{
    // Regions added to a fresh node (addRegion, so that full regions widen),
    // then the node's regions as its map lists them (region@offset+length,
    // by region value) and its full region. `inserted`: entries written with
    // insert after those, which widen nothing. ColonTokenRegion orders before
    // MainRegion, YieldKeywordRegion after it.
    VTest::addColumn<RegionList>("added");
    VTest::addColumn<RegionList>("inserted");
    VTest::addColumn<VString>("listed");
    VTest::addColumn<SourceLocation>("full");

    VTest::newRow("a main region") << RegionList{{MainRegion, 10, 5}} << RegionList{}
                                   << u"MainRegion@10+5"_s << SourceLocation(10, 5, 1, 1);
    VTest::newRow("a token region widens: main follows")
        << RegionList{{ColonTokenRegion, 10, 1}} << RegionList{}
        << u"ColonTokenRegion@10+1 MainRegion@10+1"_s << SourceLocation(10, 1, 1, 1);
    VTest::newRow("regions on both sides of main")
        << RegionList{{YieldKeywordRegion, 20, 5}, {MainRegion, 10, 5}, {ColonTokenRegion, 12, 1}}
        << RegionList{} << u"ColonTokenRegion@12+1 MainRegion@10+15 YieldKeywordRegion@20+5"_s
        << SourceLocation(10, 15, 1, 1);
    VTest::newRow("a main region inside the full region is kept")
        << RegionList{{MainRegion, 10, 20}, {MainRegion, 12, 3}} << RegionList{}
        << u"MainRegion@12+3"_s << SourceLocation(10, 20, 1, 1);
    VTest::newRow("a kept main region gives way to a widening")
        << RegionList{{MainRegion, 10, 20}, {MainRegion, 12, 3}, {YieldKeywordRegion, 40, 2}}
        << RegionList{} << u"MainRegion@10+32 YieldKeywordRegion@40+2"_s
        << SourceLocation(10, 32, 1, 1);
    VTest::newRow("an invalid main region is kept")
        << RegionList{{MainRegion, 10, 5}, {MainRegion, 0, 0}} << RegionList{}
        << u"MainRegion@0+0"_s << SourceLocation(10, 5, 1, 1);
    VTest::newRow("main inserted over the full region")
        << RegionList{{ColonTokenRegion, 10, 4}} << RegionList{{MainRegion, 11, 2}}
        << u"ColonTokenRegion@10+4 MainRegion@11+2"_s << SourceLocation(10, 4, 1, 1);
    VTest::newRow("a token region inserted after main")
        << RegionList{{MainRegion, 10, 5}} << RegionList{{YieldKeywordRegion, 1, 1}}
        << u"MainRegion@10+5 YieldKeywordRegion@1+1"_s << SourceLocation(10, 5, 1, 1);
}

// Most nodes store no main region of their own: their map shows their full
// region under MainRegion. Every reading of the map (value, find, contains,
// iteration, size, comparison, copies) gives the entries an element had
// when each main region was stored as it was set.
void TestZelDomFileLocations::mainRegionShown()
{
    VFETCH(RegionList, added);
    VFETCH(RegionList, inserted);
    VFETCH(VString, listed);
    VFETCH(SourceLocation, full);
    const Tree root = createTree(Path());
    const Tree node = ensure(root, Path::fromField(u"a"));
    for (const RegionAt &r : added)
        addRegion(node, r.region, r.location());
    for (const RegionAt &r : inserted)
        node->info().regions.insert(r.region, r.location());
    const Info &info = node->info();
    VCOMPARE(regionListText(info.regions), listed);
    VCOMPARE(info.fullRegion, full);
    VCOMPARE(info.regions.size(), vsizetype(listed.split(u' ').size()));
    VVERIFY(info.regions.contains(MainRegion));
    for (auto it = info.regions.begin(); it != info.regions.end(); ++it) {
        VCOMPARE(info.regions.value(it.key()), *it);
        VVERIFY(info.regions.find(it.key()) == it);
        VCOMPARE(info.regions.find(it.key()).key(), it.key());
    }
    // Backwards from the end: the same entries in reverse.
    VStringList backwards;
    for (auto it = info.regions.end(); it != info.regions.begin();) {
        --it;
        backwards.prepend(VString(fileLocationRegionName(it.key())));
    }
    VCOMPARE(backwards.size(), info.regions.size());
    VVERIFY(!info.regions.contains(PragmaKeywordRegion));
    VCOMPARE(region(node, MainRegion), info.regions.value(MainRegion).isValid()
                                           ? info.regions.value(MainRegion)
                                           : info.fullRegion);

    // Copies: of the Info (with its own full region), of the map alone and
    // of a node; and moves of each.
    Info infoCopy = info;
    RegionMap mapCopy = info.regions;
    RegionMap mapMoved = RegionMap(info.regions);
    Info infoMoved = Info(info);
    const Tree nodeCopy = std::static_pointer_cast<Node>(node->doCopy(DomItem()));
    for (const RegionMap *m :
         {&infoCopy.regions, &mapCopy, &mapMoved, &infoMoved.regions, &nodeCopy->info().regions}) {
        VCOMPARE(regionListText(*m), listed);
        VVERIFY(*m == info.regions);
    }
    VCOMPARE(infoCopy.fullRegion, full);
    VCOMPARE(infoMoved.fullRegion, full);

    // Widening the node changes its main region, not the copies'.
    addRegion(node, YieldKeywordRegion, SourceLocation(100, 10, 9, 9));
    VCOMPARE(info.regions.value(MainRegion), combineLocations(full, SourceLocation(100, 10, 9, 9)));
    const VString widenedMain = u"MainRegion@%1+%2"_s.arg(full.offset).arg(110 - full.offset);
    VVERIFY(regionListText(info.regions).contains(widenedMain));
    for (const RegionMap *m :
         {&infoCopy.regions, &mapCopy, &mapMoved, &infoMoved.regions, &nodeCopy->info().regions}) {
        VCOMPARE(regionListText(*m), listed);
        VVERIFY(!(*m == info.regions));
    }
    // Assigned copies and moves, into maps that held entries before.
    RegionMap assigned = nodeCopy->info().regions;
    assigned = mapCopy;
    VCOMPARE(regionListText(assigned), listed);
    assigned = std::move(mapMoved);
    VCOMPARE(regionListText(assigned), listed);
    VVERIFY(mapMoved.isEmpty());
    Info infoAssigned;
    infoAssigned.regions.insert(AsTokenRegion, SourceLocation(1, 1, 1, 1));
    infoAssigned = infoCopy;
    VCOMPARE(regionListText(infoAssigned.regions), listed);
    infoAssigned = Info();
    VVERIFY(infoAssigned.regions.isEmpty());
    infoAssigned = std::move(infoCopy);
    VCOMPARE(regionListText(infoAssigned.regions), listed);
    VCOMPARE(infoAssigned.fullRegion, full);
}

void TestZelDomFileLocations::widening()
{
    const Tree root = createTree(Path());
    const Tree mid = ensure(root, Path::fromField(u"a"));
    const Tree node = ensure(root, Path::fromString(u".a.b"_s));
    const Tree sibling = ensure(root, Path::fromString(u".a.c"_s));

    addRegion(node, IdentifierRegion, SourceLocation(10, 5, 2, 3));
    for (const Tree &t : {node, mid, root}) {
        VCOMPARE(fullRegionOf(t), SourceLocation(10, 5, 2, 3));
        VCOMPARE(t->info().regions.value(MainRegion), SourceLocation(10, 5, 2, 3));
    }
    VCOMPARE(fullRegionOf(sibling), SourceLocation());

    // Inside the full region: nothing changes.
    addRegion(node, ColonTokenRegion, SourceLocation(12, 1, 2, 5));
    VCOMPARE(fullRegionOf(node), SourceLocation(10, 5, 2, 3));
    VCOMPARE(fullRegionOf(root), SourceLocation(10, 5, 2, 3));

    // Wider: the node and its ancestors grow.
    addRegion(node, LeftBraceRegion, SourceLocation(8, 10, 2, 1));
    for (const Tree &t : {node, mid, root}) {
        VCOMPARE(fullRegionOf(t), SourceLocation(8, 10, 2, 1));
        VCOMPARE(region(t, MainRegion), SourceLocation(8, 10, 2, 1));
    }

    // The climb stops at the first ancestor that already covers the location.
    addRegion(root, MainRegion, SourceLocation(0, 100, 1, 1));
    addRegion(sibling, IdentifierRegion, SourceLocation(30, 4, 3, 1));
    VCOMPARE(fullRegionOf(sibling), SourceLocation(30, 4, 3, 1));
    VCOMPARE(fullRegionOf(mid), SourceLocation(8, 26, 2, 1));
    VCOMPARE(fullRegionOf(root), SourceLocation(0, 100, 1, 1));
    VCOMPARE(region(root, MainRegion), SourceLocation(0, 100, 1, 1));
}

void TestZelDomFileLocations::firstLocationOfFreshNode()
{
    const Tree root = createTree(Path());
    // Offset 0, length 0 ends at 0: nothing to widen.
    addRegion(root, IdentifierRegion, SourceLocation(0, 0, 1, 1));
    VCOMPARE(fullRegionOf(root), SourceLocation());
    addRegion(root, IdentifierRegion, SourceLocation(0, 2, 1, 1));
    VCOMPARE(fullRegionOf(root), SourceLocation(0, 2, 1, 1));

    const Tree other = createTree(Path());
    addRegion(other, IdentifierRegion, SourceLocation(7, 3, 4, 9));
    VCOMPARE(fullRegionOf(other), SourceLocation(7, 3, 4, 9));
}

void TestZelDomFileLocations::widenStopsAtDeadParent()
{
    Tree child;
    {
        const Tree root = createTree(Path::fromField(u"r"));
        child = ensure(root, Path::fromField(u"c"));
    }
    // The parent is held weakly: it is gone, and the child lives on alone.
    VVERIFY(!child->parent());
    addRegion(child, IdentifierRegion, SourceLocation(1, 2, 1, 2));
    VCOMPARE(fullRegionOf(child), SourceLocation(1, 2, 1, 2));
    VCOMPARE(canonicalPathForTesting(child), u".c"_s);
}

void TestZelDomFileLocations::nodesOutliveTheirRoot()
{
    // Nodes handed out keep working, and keep growing, after the root and
    // all other nodes of their tree are gone; a copy outlives its original.
    Tree deep;
    std::shared_ptr<OwningItem> copied;
    {
        const Tree root = createTree(Path::fromField(u"r"));
        // Enough nodes that the tree's memory spans many blocks, past the
        // size from which a tree takes large mapped ones.
        for (int i = 0; i < 6000; ++i) {
            const Tree n = ensure(root, Path::fromField(u"list").withIndex(i).withField(u"v"));
            addRegion(n, IdentifierRegion, SourceLocation(vuint32(i), 1, 1, vuint32(i + 1)));
        }
        deep = ensure(root, Path::fromField(u"list").withIndex(250).withField(u"v"));
        const Tree other = find(root, Path::fromField(u"list").withIndex(499));
        copied = other->doCopy(itemOnNode(other));
    }
    VVERIFY(!deep->parent());
    VCOMPARE(region(deep, IdentifierRegion), SourceLocation(250, 1, 1, 251));
    VCOMPARE(fullRegionOf(deep), SourceLocation(250, 1, 1, 251));
    VCOMPARE(canonicalPathForTesting(deep), u".v"_s);
    for (int i = 0; i < 300; ++i)
        addRegion(ensure(deep, Path::fromField(u"w").withIndex(i)), MainRegion,
                  SourceLocation(vuint32(1000 + i), 2, 3, 1));
    VCOMPARE(deep->subItems().value(Path::fromField(u"w"))->subItems().size(), 300);
    VCOMPARE(fullRegionOf(deep), SourceLocation(250, 1051, 1, 251));
    deep.reset();

    const Tree copy = std::dynamic_pointer_cast<Node>(copied);
    VVERIFY(copy);
    VVERIFY(!copy->parent());
    const Tree v = copy->subItems().value(Path::fromField(u"v"));
    VVERIFY(v);
    VCOMPARE(region(v, IdentifierRegion), SourceLocation(499, 1, 1, 500));
    const Tree added = ensure(copy, Path::fromField(u"x"));
    addRegion(added, IdentifierRegion, SourceLocation(600, 4, 2, 2));
    VCOMPARE(fullRegionOf(copy), SourceLocation(499, 105, 1, 500));
}

void TestZelDomFileLocations::nodeTimes()
{
    // A node is created, and holds data, as of the current time; the clock
    // it reads may lag the precise one by a clock tick, never by a second.
    const VDateTime before = VDateTime::currentDateTimeUtc();
    const Tree root = createTree(Path());
    const Tree leaf = ensure(root, Path::fromString(u".a.b"_s));
    const VDateTime after = VDateTime::currentDateTimeUtc();
    for (const Tree &t : {root, leaf}) {
        VVERIFY(t->createdAt().isValid());
        VVERIFY(t->createdAt() >= before.addMSecs(-1000));
        VVERIFY(t->createdAt() <= after);
        VCOMPARE(t->lastDataUpdateAt(), t->createdAt());
        VVERIFY(!t->frozen());
    }
    VVERIFY(leaf->createdAt() >= root->createdAt());
    VVERIFY(leaf->revision() > root->revision());
    VVERIFY(leaf->freeze());
    VVERIFY(leaf->frozen());
    VVERIFY(!root->frozen());
}

// A document of 100,000 lines has more than 200,000 nodes: a node stays
// within 120 bytes (its owning-item part within 40, its regions within one
// pointer), which a node that carried its own lock, time records and error
// tables did not (384), nor one that kept two children and two regions in
// place (232), nor one that held a weak pointer on itself and its pool's
// address (168), nor one that kept its main region in place (136), nor one
// whose regions kept their count and flag beside their block's address
// (128), nor one held by shared pointers whose count block (without an
// allocator) made it 136 bytes of its pool.
void TestZelDomFileLocations::nodeFootprint()
{
    VVERIFY(sizeof(OwningItem) <= 40);
    VVERIFY(sizeof(RegionMap) <= sizeof(void *));
    VVERIFY(sizeof(Node) <= 120);
    // A node counts its own references in the bytes its owning-item part
    // leaves free, and holds each child (and its parent) by address: no
    // shared pointer's count block, 96 bytes, a child one pointer in its
    // parent's map.
    static_assert(sizeof(Node) <= 96);
    static_assert(sizeof(ChildMap) <= 2 * sizeof(void *));
    static_assert(sizeof(std::iterator_traits<ChildMap::NodeRange::iterator>::value_type) ==
                  sizeof(void *));
    VVERIFY(sizeof(BlockPoolAllocator<Node>) == 1);
    VVERIFY(std::is_empty_v<BlockPoolAllocator<Node>>);
    // Errors can still be recorded on a node, and a node locks.
    const Tree root = createTree(Path());
    VVERIFY(root->localErrors().isEmpty());
    VVERIFY(root->addErrorLocal(
        ErrorMessage(u"on a node"_s, ErrorGroups{ErrorGroup("G")}, ErrorLevel::Warning, Path())));
    VCOMPARE(root->localErrors().size(), vsizetype(1));
    std::lock_guard<std::mutex> lock(root->mutex());
}

void TestZelDomFileLocations::nodeHandles_data()
{
    VTest::addColumn<VString>("node");
    VTest::addColumn<bool>("held");
    VTest::newRow("a root") << u"root"_s << true;
    VTest::newRow("a child") << u"child"_s << true;
    VTest::newRow("a node three levels down") << u"deep"_s << true;
    VTest::newRow("one of many siblings") << u"sibling"_s << true;
    VTest::newRow("a child made by insertOrReturnChildAt") << u"inserted"_s << true;
    VTest::newRow("a copy of a child") << u"copy"_s << true;
    VTest::newRow("a child whose parent is gone") << u"orphan"_s << false;
}

// A node hands out a Tree that holds it, on the same node as the pointer its
// tree (or its maker) keeps, so that a child made through it has it as its
// parent.
void TestZelDomFileLocations::nodeHandles()
{
    VFETCH(VString, node);
    VFETCH(bool, held);
    Tree root = createTree(Path::fromField(u"r"));
    const Path deepPath = Path::fromString(u".a[2].b"_s);
    for (int i = 0; i < 100; ++i)
        ensure(root, Path::fromField(u"list").withIndex(i));
    Tree expected;
    if (node == u"root")
        expected = root;
    else if (node == u"child")
        expected = ensure(root, Path::fromField(u"a"));
    else if (node == u"deep")
        expected = ensure(root, deepPath);
    else if (node == u"sibling")
        expected = find(root, Path::fromField(u"list").withIndex(57));
    else if (node == u"inserted")
        expected = ensure(root, Path::fromField(u"a"))->insertOrReturnChildAt(Path::fromKey(u"k"));
    else if (node == u"copy")
        expected = std::dynamic_pointer_cast<Node>(
            ensure(root, Path::fromField(u"a"))->doCopy(itemOnNode(root)));
    else if (node == u"orphan")
        expected = ensure(root, Path::fromField(u"a"));
    VVERIFY(expected);
    if (node == u"orphan")
        root.reset();

    const vuint32 countBefore = expected->referenceCountForTesting();
    Tree got = expected->handle();
    if (!held) {
        VVERIFY(!got);
        VCOMPARE(expected->referenceCountForTesting(), countBefore);
        return;
    }
    VCOMPARE(got.get(), expected.get());
    // The handle holds the node: one reference more, given back with it.
    VCOMPARE(expected->referenceCountForTesting(), countBefore + 1);
    got.reset();
    VCOMPARE(expected->referenceCountForTesting(), countBefore);
    got = expected->handle();
    const Tree grandchild = expected->insertOrReturnChildAt(Path::fromField(u"z"));
    VCOMPARE(grandchild->parent(), expected);
    VCOMPARE(grandchild->handle(), grandchild);
    VCOMPARE(expected->insertOrReturnChildAt(Path::fromField(u"z")), grandchild);
}

void TestZelDomFileLocations::handOutsOutliveTheirTree_data()
{
    VTest::addColumn<VString>("how");
    VTest::newRow("ensure, a child of the root") << u"ensure .a"_s;
    VTest::newRow("ensure, two levels down") << u"ensure .a.b"_s;
    VTest::newRow("find, an index") << u"find"_s;
    VTest::newRow("the child map's value") << u"value"_s;
    VTest::newRow("an iterator over the children") << u"iterator"_s;
    VTest::newRow("a handle") << u"handle"_s;
}

// A Tree handed out holds its node alone once the tree is gone: the node
// keeps its path and regions, counts the one reference, and has no parent.
void TestZelDomFileLocations::handOutsOutliveTheirTree()
{
    VFETCH(VString, how);
    Tree root = createTree(Path::fromField(u"r"));
    addRegion(ensure(root, Path::fromString(u".a.b"_s)), IdentifierRegion,
              SourceLocation(7, 2, 1, 8));
    for (int i = 0; i < 5; ++i)
        addRegion(ensure(root, Path::fromField(u"list").withIndex(i)), IdentifierRegion,
                  SourceLocation(vuint32(20 + i), 1, 2, 1));
    Tree kept;
    Path expectedPath;
    SourceLocation expectedRegion;
    if (how == u"ensure .a") {
        kept = ensure(root, Path::fromField(u"a"));
        expectedPath = Path::fromField(u"a");
        expectedRegion = SourceLocation(7, 2, 1, 8);
    } else if (how == u"ensure .a.b") {
        kept = ensure(root, Path::fromString(u".a.b"_s));
        expectedPath = Path::fromField(u"b");
        expectedRegion = SourceLocation(7, 2, 1, 8);
    } else if (how == u"find") {
        kept = find(root, Path::fromField(u"list").withIndex(3));
        expectedPath = Path::fromIndex(3);
        expectedRegion = SourceLocation(23, 1, 2, 1);
    } else if (how == u"value") {
        kept = root->subItems().value(Path::fromField(u"a"));
        expectedPath = Path::fromField(u"a");
        expectedRegion = SourceLocation(7, 2, 1, 8);
    } else if (how == u"iterator") {
        const Tree list = find(root, Path::fromField(u"list"));
        kept = *std::next(list->subItems().begin(), 4);
        expectedPath = Path::fromIndex(4);
        expectedRegion = SourceLocation(24, 1, 2, 1);
    } else if (how == u"handle") {
        kept = find(root, Path::fromField(u"list").withIndex(1))->handle();
        expectedPath = Path::fromIndex(1);
        expectedRegion = SourceLocation(21, 1, 2, 1);
    }
    VVERIFY(kept);
    // Held by its parent's map and by `kept`.
    VCOMPARE(kept->referenceCountForTesting(), vuint32(2));
    VVERIFY(kept->parent());

    root.reset();
    VCOMPARE(kept->referenceCountForTesting(), vuint32(1));
    VVERIFY(!kept->parent());
    VVERIFY(!kept->handle());
    VCOMPARE(kept->path(), expectedPath);
    VCOMPARE(fullRegionOf(kept), expectedRegion);
    VCOMPARE(canonicalPathForTesting(kept), expectedPath.toString());
    // It still grows.
    const Tree below = ensure(kept, Path::fromField(u"z"));
    addRegion(below, IdentifierRegion, SourceLocation(100, 1, 9, 1));
    VCOMPARE(below->parent(), kept);
    VCOMPARE(fullRegionOf(kept), combineLocations(expectedRegion, SourceLocation(100, 1, 9, 1)));
}

// parent() revives a parent only while it lives: threads asking a child for
// its parent, while another thread drops the last Tree on that parent, get
// either the living parent (whole, with the child among its children) or
// null, and once everything is dropped the parent stays dead.
void TestZelDomFileLocations::parentRevivedWhileDropped()
{
    constexpr int rounds = 200;
    constexpr int askers = 3;
    for (int round = 0; round < rounds; ++round) {
        Tree root = createTree(Path::fromField(u"r"));
        Tree parent = ensure(root, Path::fromField(u"p"));
        const Tree child = ensure(parent, Path::fromField(u"c"));
        addRegion(child, IdentifierRegion, SourceLocation(5, 1, 1, 6));
        root.reset(); // `parent` is now the parent's only holder
        std::atomic<int> started{0};
        std::atomic<int> wrong{0};
        std::atomic<int> alive{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < askers; ++t) {
            threads.emplace_back([&] {
                ++started;
                while (started.load() < askers + 1) {
                }
                for (int i = 0; i < 50; ++i) {
                    const Tree up = child->parent();
                    if (!up)
                        continue;
                    ++alive;
                    if (up->path() != Path::fromField(u"p") ||
                        up->subItems().value(Path::fromField(u"c")) != child ||
                        fullRegionOf(up) != SourceLocation(5, 1, 1, 6))
                        ++wrong;
                }
            });
        }
        threads.emplace_back([&] {
            ++started;
            while (started.load() < askers + 1) {
            }
            parent.reset();
        });
        for (std::thread &t : threads)
            t.join();
        VCOMPARE(wrong.load(), 0);
        VVERIFY(alive.load() <= askers * 50);
        VVERIFY(!child->parent());
        VCOMPARE(child->referenceCountForTesting(), vuint32(1));
        VCOMPARE(fullRegionOf(child), SourceLocation(5, 1, 1, 6));
    }
}

// A copy holds the children of its original: each child counts one
// reference more, and they live on with the copy after the original and its
// tree are gone (their parent, the original, is then gone too).
void TestZelDomFileLocations::copySharesChildren()
{
    Tree root = createTree(Path::fromField(u"r"));
    Tree original = ensure(root, Path::fromField(u"o"));
    std::vector<Tree> children;
    for (int i = 0; i < 70; ++i) {
        children.push_back(ensure(original, Path::fromIndex(i)));
        addRegion(children.back(), IdentifierRegion, SourceLocation(vuint32(10 * i), 3, 1, 1));
    }
    for (const Tree &c : children)
        VCOMPARE(c->referenceCountForTesting(), vuint32(2));
    Tree copy = std::dynamic_pointer_cast<Node>(original->doCopy(itemOnNode(original)));
    VVERIFY(copy);
    VVERIFY(copy.get() != original.get());
    VCOMPARE(copy->parent(), root);
    VCOMPARE(copy->handle(), copy);
    VCOMPARE(copy->subItems().size(), vsizetype(70));
    for (const Tree &c : children)
        VCOMPARE(c->referenceCountForTesting(), vuint32(3));
    auto it = copy->subItems().begin();
    for (const Tree &c : children) {
        VCOMPARE(it.node(), c.get());
        VCOMPARE(c->parent(), original);
        ++it;
    }

    root.reset();
    original.reset();
    VVERIFY(!copy->parent());
    for (const Tree &c : children) {
        VCOMPARE(c->referenceCountForTesting(), vuint32(2));
        VVERIFY(!c->parent());
    }
    children.clear();
    int i = 0;
    for (const Node *c : copy->subItems().nodes()) {
        VCOMPARE(c->referenceCountForTesting(), vuint32(1));
        VCOMPARE(c->path(), Path::fromIndex(i));
        VCOMPARE(c->info().fullRegion, SourceLocation(vuint32(10 * i), 3, 1, 1));
        ++i;
    }
    VCOMPARE(i, 70);
    VCOMPARE(fullRegionOf(copy), SourceLocation(0, 693, 1, 1));
    // The copy grows on its own.
    addRegion(ensure(copy, Path::fromIndex(70)), IdentifierRegion, SourceLocation(800, 1, 2, 2));
    VCOMPARE(copy->subItems().size(), vsizetype(71));
    VCOMPARE(fullRegionOf(copy), SourceLocation(0, 801, 1, 1));
}

void TestZelDomFileLocations::keyPathsShared_data()
{
    VTest::addColumn<VString>("firstKey");
    VTest::addColumn<VString>("secondKey");
    VTest::addColumn<bool>("secondIsField");
    VTest::addColumn<bool>("shared");
    VTest::newRow("one name under two objects") << u"width"_s << u"width"_s << false << true;
    VTest::newRow("two names") << u"width"_s << u"height"_s << false << false;
    VTest::newRow("a key and a field of that name") << u"width"_s << u"width"_s << true << false;
    VTest::newRow("the empty name") << VString() << VString() << false << true;
    VTest::newRow("names that differ in case") << u"x"_s << u"X"_s << false << false;
}

// The nodes of a tree that are reached by keys of the same text share their
// path; each node's path is its own key, whatever it shares.
void TestZelDomFileLocations::keyPathsShared()
{
    VFETCH(VString, firstKey);
    VFETCH(VString, secondKey);
    VFETCH(bool, secondIsField);
    VFETCH(bool, shared);
    Tree root = createTree(Path());
    const Path firstStep = Path::fromKey(firstKey);
    const Path secondStep = secondIsField ? Path::fromField(secondKey) : Path::fromKey(secondKey);
    const Path firstBase = Path::fromField(u"o1").withField(u"bindings");
    const Path secondBase = Path::fromField(u"o2").withField(u"bindings");
    const Tree firstLeaf = ensure(root, firstBase.withPath(firstStep).withIndex(0));
    const Tree secondLeaf = ensure(root, secondBase.withPath(secondStep).withIndex(0));
    Tree first = find(root, firstBase.withPath(firstStep));
    const Tree second = find(root, secondBase.withPath(secondStep));
    VVERIFY(first && second);
    VCOMPARE(first->path(), firstStep);
    VCOMPARE(second->path(), secondStep);
    VCOMPARE(firstLeaf->parent(), first);
    VCOMPARE(secondLeaf->parent(), second);
    VCOMPARE(&first->path().component(0) == &second->path().component(0), shared);
    // A shared path outlives the node that was made with it first.
    const Tree kept = second;
    first.reset();
    root.reset();
    VCOMPARE(kept->path(), secondStep);
    VCOMPARE(canonicalPathForTesting(kept), secondStep.toString());
}

// Names that differ in one unit's high bits, or only in their last unit,
// keep sharing their paths when they alternate.
void TestZelDomFileLocations::alternatingKeysKeepSharing()
{
    const Tree root = createTree(Path());
    const VString pairs[][2] = {
        {u"x1"_s, u"xq"_s}, {u"width"_s, u"widtH"_s}, {u"color"_s, u"colOr"_s}, {u"a"_s, u"A"_s}};
    int object = 0;
    for (const auto &pair : pairs) {
        const auto keyNode = [&root, &object](const VString &name) {
            return ensure(root, Path::fromIndex(object++).withKey(name));
        };
        const Tree first = keyNode(pair[0]);
        const Tree other = keyNode(pair[1]);
        const Tree again = keyNode(pair[0]);
        VCOMPARE(again->path(), Path::fromKey(pair[0]));
        VCOMPARE(other->path(), Path::fromKey(pair[1]));
        VVERIFY(&again->path().component(0) == &first->path().component(0));
        VVERIFY(&other->path().component(0) != &first->path().component(0));
    }
}

// Past the names a tree keeps one path for, every node still has its own
// key as its path and is found by it, in the tree and in a copy that grows.
void TestZelDomFileLocations::manyKeysKeepTheirPaths()
{
    Tree root = createTree(Path());
    constexpr int names = 300;
    const auto nameOf = [](int i) { return u"k"_s + VString::number(i); };
    for (int parent = 0; parent < 3; ++parent)
        for (int i = 0; i < names; ++i)
            addRegion(ensure(root, Path::fromIndex(parent).withKey(nameOf(i))), IdentifierRegion,
                      SourceLocation(vuint32(1000 * parent + i), 1, 1, 1));
    for (int parent = 0; parent < 3; ++parent) {
        const Tree p = find(root, Path::fromIndex(parent));
        VCOMPARE(p->subItems().size(), vsizetype(names));
        for (int i = 0; i < names; ++i) {
            const Tree n = find(p, Path::fromKey(nameOf(i)));
            VVERIFY(n);
            VCOMPARE(n->path(), Path::fromKey(nameOf(i)));
            VCOMPARE(region(n, IdentifierRegion),
                     SourceLocation(vuint32(1000 * parent + i), 1, 1, 1));
        }
    }
    const Tree original = find(root, Path::fromIndex(1));
    const Tree copy = std::dynamic_pointer_cast<Node>(original->doCopy(itemOnNode(original)));
    root.reset();
    const Tree added = ensure(copy, Path::fromKey(nameOf(names)));
    VCOMPARE(added->path(), Path::fromKey(nameOf(names)));
    VCOMPARE(ensure(copy, Path::fromKey(nameOf(7))), find(copy, Path::fromKey(nameOf(7))));
    VCOMPARE(copy->subItems().size(), vsizetype(names + 1));
    VCOMPARE(find(copy, Path::fromKey(nameOf(42)))->path(), Path::fromKey(nameOf(42)));
}

void TestZelDomFileLocations::childrenGrowAfterCopy_data()
{
    VTest::addColumn<int>("count");
    // Around the sizes at which the children's room grows, and at which they
    // become chunks.
    for (int n : {1, 2, 3, 4, 5, 8, 9, 63, 64, 65})
        VTest::newRow(VString::number(n).toUtf8().constData()) << n;
}

// A node and its copy go on taking children each on its own, whatever room
// the children had when the copy was made; the children they share stay
// shared, and everything goes when both are gone.
void TestZelDomFileLocations::childrenGrowAfterCopy()
{
    VFETCH(int, count);
    Tree root = createTree(Path());
    Tree original = ensure(root, Path::fromField(u"o"));
    for (int i = 0; i < count; ++i)
        ensure(original, Path::fromIndex(2 * i));
    Tree copy = std::dynamic_pointer_cast<Node>(original->doCopy(itemOnNode(original)));
    // Odd indexes go between the shared ones, in both.
    for (int i = 0; i < count; ++i) {
        ensure(original, Path::fromIndex(2 * i + 1));
        ensure(copy, Path::fromIndex(2 * i + 1));
    }
    const auto check = [count](const Tree &n) {
        if (n->subItems().size() != vsizetype(2 * count))
            return false;
        int i = 0;
        for (const Node *child : n->subItems().nodes()) {
            if (child->path() != Path::fromIndex(i))
                return false;
            // Shared children are held by both maps, the others by one.
            if (child->referenceCountForTesting() != (i % 2 == 0 ? 2u : 1u))
                return false;
            ++i;
        }
        return i == 2 * count;
    };
    VVERIFY(check(original));
    VVERIFY(check(copy));
    VVERIFY(find(original, Path::fromIndex(1)) != find(copy, Path::fromIndex(1)));
    VCOMPARE(find(original, Path::fromIndex(0)), find(copy, Path::fromIndex(0)));
    root.reset();
    original.reset();
    const Tree shared = find(copy, Path::fromIndex(2 * (count - 1)));
    VCOMPARE(shared->referenceCountForTesting(), vuint32(2));
    VVERIFY(!shared->parent());
    copy.reset();
    VCOMPARE(shared->referenceCountForTesting(), vuint32(1));
}

void TestZelDomFileLocations::visit()
{
    const Tree root = createTree(Path::fromField(u"base"));
    ensure(root, Path::fromString(u".b.y"_s));
    ensure(root, Path::fromString(u".a.x"_s));
    ensure(root, Path::fromString(u".a[0]"_s));
    VStringList seen;
    const bool all = visitTree(root, [&seen](const Path &p, const Tree &) {
        seen.append(p.toString());
        return true;
    });
    VVERIFY(all);
    VCOMPARE(seen, VStringList({u".base"_s, u".base.a"_s, u".base.a.x"_s, u".base.a[0]"_s,
                                u".base.b"_s, u".base.b.y"_s}));

    seen.clear();
    VVERIFY(!visitTree(root, [&seen](const Path &p, const Tree &) {
        seen.append(p.toString());
        return false;
    }));
    VCOMPARE(seen, VStringList({u".base"_s}));

    seen.clear();
    VVERIFY(!visitTree(
        root,
        [&seen](const Path &p, const Tree &) {
            seen.append(p.toString());
            return p.toString() != u"$env.base.a.x"_s;
        },
        Path::fromRoot(PathRoot::Env)));
    VCOMPARE(seen, VStringList({u"$env.base"_s, u"$env.base.a"_s, u"$env.base.a.x"_s}));
    VVERIFY(visitTree(Tree(), [](const Path &, const Tree &) { return false; }));
}

void TestZelDomFileLocations::canonicalPath()
{
    VCOMPARE(canonicalPathForTesting(createTree(Path())), u""_s);
    const Tree root = createTree(Path::fromRoot(PathRoot::Env).withField(u"f"));
    const Tree node = ensure(root, Path::fromString(u".a[1][\"k\"]"_s));
    VCOMPARE(canonicalPathForTesting(node), u"$env.f.a[1][\"k\"]"_s);
}

void TestZelDomFileLocations::combine_data()
{
    VTest::addColumn<SourceLocation>("a");
    VTest::addColumn<SourceLocation>("b");
    VTest::addColumn<SourceLocation>("expected");

    const SourceLocation none;
    VTest::newRow("invalid+valid")
        << none << SourceLocation(5, 2, 1, 6) << SourceLocation(5, 2, 1, 6);
    VTest::newRow("valid+invalid")
        << SourceLocation(5, 2, 1, 6) << none << SourceLocation(5, 2, 1, 6);
    VTest::newRow("later+earlier")
        << SourceLocation(5, 2, 1, 6) << SourceLocation(1, 1, 1, 2) << SourceLocation(1, 6, 1, 2);
    VTest::newRow("nested") << SourceLocation(1, 20, 1, 2) << SourceLocation(5, 2, 3, 4)
                            << SourceLocation(1, 20, 1, 2);
    VTest::newRow("equal offsets: first")
        << SourceLocation(3, 1, 7, 7) << SourceLocation(3, 4, 8, 8) << SourceLocation(3, 4, 7, 7);
    VTest::newRow("both invalid") << none << none << none;
}

void TestZelDomFileLocations::combine()
{
    VFETCH(SourceLocation, a);
    VFETCH(SourceLocation, b);
    VFETCH(SourceLocation, expected);
    VCOMPARE(combineLocations(a, b), expected);
}

void TestZelDomFileLocations::combineSyntaxNode()
{
    // "a + bc": the expression runs from the first to the last token.
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    const VString code = u"a + bc"_s;
    lexer.setCode(code, 1, false);
    VZelJS::Parser parser(&engine);
    VVERIFY(parser.parseExpression());
    const VZelJS::AST::Node *expression = parser.rootNode();
    VVERIFY(expression);
    const SourceLocation combined = combineLocations(expression);
    VCOMPARE(combined.offset, 0u);
    VCOMPARE(combined.length, 6u);
    VCOMPARE(combined.startLine, 1u);
    VCOMPARE(combined.startColumn, 1u);
    VCOMPARE(combineLocations(static_cast<const VZelJS::AST::Node *>(nullptr)), SourceLocation());
}

void TestZelDomFileLocations::cborForm()
{
    const VCborValue v = sourceLocationToVCborValue(SourceLocation(3, 4, 1, 4));
    VVERIFY(v.isMap());
    const VCborMap m = v.toMap();
    VList<VString> keys;
    for (const VCborValue &k : m.keys())
        keys.append(k.toString());
    VCOMPARE(keys, VList<VString>({u"offset"_s, u"length"_s, u"startLine"_s, u"startColumn"_s}));
    VCOMPARE(m.value(u"offset"_s).toInteger(), 3);
    VCOMPARE(m.value(u"length"_s).toInteger(), 4);
    VCOMPARE(m.value(u"startLine"_s).toInteger(), 1);
    VCOMPARE(m.value(u"startColumn"_s).toInteger(), 4);
    VCOMPARE(m.value(u"offset"_s).type(), VCborValue::Integer);
}

void TestZelDomFileLocations::nodeItem()
{
    const Tree root = createTree(Path());
    const Tree b = ensure(root, Path::fromString(u".a.b"_s));
    const Tree a = b->parent();
    const DomItem rootItem = itemOnNode(root);
    VCOMPARE(rootItem.internalKind(), DomType::FileLocationsNode);
    VVERIFY(rootItem.as<Node>() == root.get());
    VCOMPARE(rootItem.owningItemPtr(), std::static_pointer_cast<OwningItem>(root));
    VCOMPARE(rootItem.canonicalPath(), treePath());
    VCOMPARE(rootItem.pathFromOwner(), Path());
    VCOMPARE(rootItem.revision(), root->revision());
    // A root has no "parent".
    VCOMPARE(fieldsOf(rootItem), VStringList({u"path"_s, u"subItems"_s, u"infoItem"_s}));
    VCOMPARE(rootItem.field(u"path").value(), VCborValue(u""_s));

    const DomItem subItems = rootItem.field(u"subItems");
    VCOMPARE(subItems.internalKind(), DomType::Map);
    VCOMPARE(subItems.pathFromOwner(), Path::fromField(u"subItems"));
    VCOMPARE(subItems.sortedKeys(), VList<VString>({u".a"_s}));
    VVERIFY(!subItems.key(u".zz"_s));
    const DomItem aItem = subItems.key(u".a"_s);
    VCOMPARE(aItem.internalKind(), DomType::FileLocationsNode);
    VVERIFY(aItem.as<Node>() == a.get());
    const Path aPath = treePath().withField(u"subItems").withKey(u".a"_s);
    VCOMPARE(aItem.canonicalPath(), aPath);
    VVERIFY(rootItem.isCanonicalChild(subItems));
    VVERIFY(subItems.isCanonicalChild(aItem));
    VCOMPARE(aItem.field(u"path").value(), VCborValue(u".a"_s));

    // A child shows its parent first, at the path without "subItems" and key.
    VCOMPARE(fieldsOf(aItem), VStringList({u"parent"_s, u"path"_s, u"subItems"_s, u"infoItem"_s}));
    const DomItem parentItem = aItem.field(u"parent");
    VVERIFY(parentItem == rootItem);
    VCOMPARE(parentItem.canonicalPath(), treePath());
    VVERIFY(!aItem.isCanonicalChild(parentItem));
    const DomItem bItem = aItem.field(u"subItems").key(u".b"_s);
    VCOMPARE(bItem.canonicalPath(), aPath.withField(u"subItems").withKey(u".b"_s));
    VVERIFY(bItem.field(u"parent") == aItem);

    // A parent that no longer lives is not shown.
    const Tree orphan = ensure(createTree(Path()), Path::fromField(u"o"));
    VVERIFY(!orphan->parent());
    VCOMPARE(fieldsOf(itemOnNode(orphan)), VStringList({u"path"_s, u"subItems"_s, u"infoItem"_s}));

    // Stopping the walk at any step gives false.
    for (int stopAt = 0; stopAt < 4; ++stopAt) {
        int seen = 0;
        const bool res =
            aItem.iterateDirectSubpaths([&seen, stopAt](const PathEls::PathComponent &,
                                                        DomItemMaker) { return seen++ < stopAt; });
        VVERIFY(!res);
        VCOMPARE(seen, stopAt + 1);
    }
}

void TestZelDomFileLocations::nodeInfo()
{
    const Tree root = createTree(Path());
    addRegion(root, IdentifierRegion, SourceLocation(3, 4, 1, 4));
    addRegion(root, LeftBraceRegion, SourceLocation(8, 1, 1, 9));
    const DomItem rootItem = itemOnNode(root);
    // The record's own walk, shown below the node's item.
    VList<VString> names;
    DomItem fullRegion;
    DomItem regions;
    VVERIFY(root->info().iterateDirectSubpaths(
        rootItem, [&](const PathEls::PathComponent &c, DomItemMaker item) {
            names.append(c.name());
            (c.name() == u"fullRegion"_s ? fullRegion : regions) = item();
            return true;
        }));
    VCOMPARE(names, VList<VString>({u"fullRegion"_s, u"regions"_s}));
    VCOMPARE(fullRegion.value(), sourceLocationToVCborValue(SourceLocation(3, 6, 1, 4)));
    VCOMPARE(fullRegion.pathFromOwner(), Path::fromField(u"fullRegion"));
    VCOMPARE(regions.internalKind(), DomType::Map);
    VCOMPARE(regions.pathFromOwner(), Path::fromField(u"regions"));
    VCOMPARE(regions.sortedKeys(),
             VList<VString>({u"IdentifierRegion"_s, u"LeftBraceRegion"_s, u"MainRegion"_s}));
    const DomItem brace = regions.key(u"LeftBraceRegion"_s);
    VCOMPARE(brace.value(), sourceLocationToVCborValue(SourceLocation(8, 1, 1, 9)));
    VCOMPARE(brace.pathFromOwner(), Path::fromField(u"regions").withKey(u"LeftBraceRegion"_s));
    VVERIFY(!regions.key(u"RightBraceRegion"_s));
    VVERIFY(!regions.key(u"NoSuchRegion"_s));

    const DomItem info = rootItem.field(u"infoItem");
    VVERIFY(info);
    VCOMPARE(info.internalKind(), DomType::FileLocationsInfo);
    VCOMPARE(info.field(u"fullRegion").value(), fullRegion.value());
    VCOMPARE(info.field(u"regions").key(u"MainRegion"_s).value(),
             sourceLocationToVCborValue(SourceLocation(3, 6, 1, 4)));
}

void TestZelDomFileLocations::childMapCopiesAndMoves_data()
{
    // How many children the node gets: none, the one kept in the map, a
    // block of children, and chunks past ChildMap::chunkedFrom.
    VTest::addColumn<int>("count");
    for (const int count :
         {0, 1, 2, 3, 5, int(ChildMap::chunkedFrom), int(ChildMap::chunkedFrom) + 1, 600})
        VTest::newRow(VString::number(count).toUtf8().constData()) << count;
}

void TestZelDomFileLocations::childMapCopiesAndMoves()
{
    VFETCH(int, count);
    const Tree root = createTree(Path());
    std::vector<Tree> expected;
    for (int i = 0; i < count; ++i) {
        // Scattered order: 7 is prime to every count of the table past 1.
        root->insertOrReturnChildAt(Path::fromIndex(vint64(i) * 7 % count));
    }
    for (int i = 0; i < count; ++i)
        expected.push_back(find(root, Path::fromIndex(i)));
    const auto sameChildren = [&expected](const ChildMap &m) {
        if (m.size() != vsizetype(expected.size()))
            return false;
        size_t i = 0;
        for (auto it = m.begin(); it != m.end(); ++it, ++i) {
            if (*it != expected[i] || it.key() != Path::fromIndex(vint64(i)))
                return false;
        }
        return i == expected.size();
    };
    VVERIFY(sameChildren(root->subItems()));
    for (const Tree &child : expected)
        VVERIFY(child);

    ChildMap copy = root->subItems();
    VVERIFY(sameChildren(copy));
    ChildMap moved = std::move(copy);
    VVERIFY(sameChildren(moved));
    VCOMPARE(copy.size(), vsizetype(0));
    VVERIFY(copy.begin() == copy.end());
    // A moved-from map takes children again, and assignment replaces them.
    copy = moved;
    VVERIFY(sameChildren(copy));
    ChildMap other = createTree(Path())->subItems();
    other = std::move(moved);
    VVERIFY(sameChildren(other));
    other = ChildMap();
    VCOMPARE(other.size(), vsizetype(0));
    // The maps share the children: each is held by the root's map, the copy
    // and `expected`, and by nothing the other maps left behind.
    for (const Tree &child : expected)
        VCOMPARE(child->referenceCountForTesting(), vuint32(3));
}

void TestZelDomFileLocations::nodeCopy()
{
    const Tree root = createTree(Path());
    const Tree node = ensure(root, Path::fromString(u".a"_s));
    const Tree leaf = ensure(node, Path::fromString(u".b"_s));
    addRegion(node, IdentifierRegion, SourceLocation(3, 4, 1, 4));
    const std::shared_ptr<OwningItem> copied = node->doCopy(itemOnNode(node));
    const Tree copy = std::dynamic_pointer_cast<Node>(copied);
    VVERIFY(copy);
    VVERIFY(copy != node);
    VCOMPARE(copy->kind(), DomType::FileLocationsNode);
    VCOMPARE(copy->path(), node->path());
    VCOMPARE(copy->parent(), root);
    VCOMPARE(copy->info().fullRegion, SourceLocation(3, 4, 1, 4));
    VCOMPARE(copy->info().regions, node->info().regions);
    // The children are shared, not copied.
    VCOMPARE(copy->subItems().value(Path::fromField(u"b")), leaf);
    VCOMPARE(copy->derivedFrom(), node->revision());
    VVERIFY(copy->revision() > node->revision());
    // The copy can hand out shared pointers to itself and grow on its own.
    const Tree fresh = copy->insertOrReturnChildAt(Path::fromField(u"c"));
    VCOMPARE(fresh->parent(), copy);
    VCOMPARE(node->subItems().size(), 1);
}

void TestZelDomFileLocations::treeOfItem_data()
{
    VTest::addColumn<DomItem>("item");
    VTest::addColumn<VString>("node");

    auto file = std::make_shared<ZelDomTest::LocatedFile>(
        Path::fromRoot(PathRoot::Env).withField(u"f"), u"/f.js"_s);
    ensure(file->tree, Path::fromString(u".x.y"_s));
    const DomItem fileItem = ZelDomTest::LocatedFile::itemOf(file);
    const DomItem x = fileItem.field(u"x");

    VTest::newRow("the file") << fileItem << u""_s;
    VTest::newRow("an element") << x << u".x"_s;
    VTest::newRow("a nested element") << x.field(u"y") << u".x.y"_s;
    VTest::newRow("an element without node")
        << fileItem.subDataItem(PathEls::Field(u"z"), VCborValue(1)) << u"<none>"_s;
    VTest::newRow("a constant without owner")
        << DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(Path::fromField(u"x"), 1))
        << u"<none>"_s;
    VTest::newRow("the empty item") << DomItem() << u"<none>"_s;

    // An owner inside the file, reached from an environment: the climb goes
    // through the file to its tree.
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    auto outer = std::make_shared<ZelDomTest::LocatedFile>(
        Path::fromRoot(PathRoot::Env).withField(u"f"), u"/f.js"_s);
    outer->inner = std::make_shared<MockOwner>(
        Path::fromRoot(PathRoot::Env).withField(u"f").withField(u"inner"));
    ensure(outer->tree, Path::fromString(u".inner.v"_s));
    t.envPtr->setExtraOwningItem(u"f"_s, std::shared_ptr<JsFile>(outer));
    const DomItem inner = t.env.field(u"f").field(u"inner");
    VTest::newRow("an element of an owner inside the file")
        << inner.subDataItem(PathEls::Field(u"v"), VCborValue(1)) << u".inner.v"_s;
    VTest::newRow("an owner inside the file") << inner << u".inner"_s;
}

void TestZelDomFileLocations::treeOfItem()
{
    VFETCH(DomItem, item);
    VFETCH(VString, node);
    VCOMPARE(nodeText(treeOf(item)), node);
}

VTEST_MAIN(TestZelDomFileLocations)
