/*
 * Builds small location trees in memory and checks their shape, their regions and how they appear
 * through items. Each slot makes its own tree and the class has no fields, so the slots depend on
 * no order among themselves. Some work on nodes directly, while others wrap a record or node in an
 * item, or start from a document object and look up its node. Offsets and lengths carry the region
 * arithmetic; the line and column are mostly left at 0.
 */
#include "testfilelocations.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using FileLocations::Tree;

SourceLocation loc(vuint32 offset, vuint32 length, vuint32 startLine, vuint32 startColumn)
{
    return SourceLocation(offset, length, startLine, startColumn);
}

// The path list is empty because the slots that use this environment build their data in memory
// and load no document.
std::shared_ptr<DomEnvironment> plainEnvironment()
{
    return DomEnvironment::create(VList<VString>(), DomEnvironment::Option::SingleThreaded,
                                  DomCreationOption::Plain);
}

} // namespace

void TestFileLocations::InfoDOMAPI()
{
    FileLocations::Info info;
    info.fullRegion = loc(1, 1, 1, 1);
    info.regions[AsTokenRegion] = loc(2, 2, 2, 2);
    // A bare record can be wrapped from an empty item, so this slot needs no environment.
    const DomItem infoItem = DomItem().wrap(PathEls::PathComponent(), info);
    VCOMPARE(infoItem.fields(), VList<VString>({u"fullRegion"_s, u"regions"_s}));
    VCOMPARE(infoItem.field(u"fullRegion").value(), sourceLocationToVCborValue(loc(1, 1, 1, 1)));
    // The map is keyed by the region enum in C++ but by the region's name through items, hence the
    // conversion before the lookup.
    VCOMPARE(infoItem.field(u"regions").key(VString(fileLocationRegionName(AsTokenRegion))).value(),
             sourceLocationToVCborValue(loc(2, 2, 2, 2)));
}

void TestFileLocations::NodeAPI()
{
    const Tree parent = FileLocations::Node::instantiate(nullptr, Path());
    VVERIFY(parent->subItems().isEmpty());
    const Tree child = parent->insertOrReturnChildAt(Path::fromKey(u"child"_s));
    VVERIFY(child);
    VCOMPARE(child->parent(), parent);
    VCOMPARE(parent->subItems().size(), vsizetype(1));
}

void TestFileLocations::NodeDOMAPI()
{
    const Tree root = FileLocations::Node::instantiate(nullptr, Path());
    const auto environment = plainEnvironment();
    const DomItem rootItem = DomItem(environment).wrap(PathEls::PathComponent(), root);
    // A root has no parent, so its field list lacks "parent"; the child's list further down starts
    // with it.
    VCOMPARE(rootItem.fields(), VList<VString>({u"path"_s, u"subItems"_s, u"infoItem"_s}));
    // Inserted after rootItem was made, so the lookup below finds the child only if the item reads
    // the live node and not an earlier copy of it.
    root->insertOrReturnChildAt(Path::fromKey(u"child"_s));
    const DomItem childItem = rootItem.field(u"subItems").key(Path::fromKey(u"child"_s).toString());
    VCOMPARE(childItem.fields(),
             VList<VString>({u"parent"_s, u"path"_s, u"subItems"_s, u"infoItem"_s}));
    VCOMPARE(childItem.field(u"parent").ownerAs<FileLocations::Node>(), root);
}

void TestFileLocations::createEnsureFind()
{
    const Path p = Path::fromString(u"$root.children[0]"_s);
    const Tree tree = FileLocations::createTree(p.head());
    // The tree is created at the head, "$root", and its nodes are addressed relative to that, so
    // the head is dropped: "$root.children[0]" becomes ".children[0]".
    const Path relative = p.dropFront(1);
    const Tree ensured = FileLocations::ensure(tree, relative);
    VVERIFY(ensured);
    const Tree found = FileLocations::find(tree, relative);
    VVERIFY(found);
    // ensure creates the missing nodes and find only looks, so both have to end at the same node.
    VCOMPARE(found, ensured);
}

void TestFileLocations::visitTree()
{
    const Path p1 = Path::fromString(u"$root.children[0]"_s);
    const Path p2 = Path::fromString(u"$root.children[1]"_s);
    const Path p3 = Path::fromString(u"$root.children[1].child[0]"_s);
    const Path p4 = Path::fromString(u"$root.children[1].child[1]"_s);
    const Tree tree = FileLocations::createTree(p1.head());
    FileLocations::ensure(tree, p1.dropFront(1));
    FileLocations::ensure(tree, p2.dropFront(1));
    FileLocations::ensure(tree, p3.dropFront(1));
    const Tree secondGrandchild = FileLocations::ensure(tree, p4.dropFront(1));
    // The node was made from a relative path; its canonical path must include the tree's own
    // "$root" again.
    VCOMPARE(FileLocations::canonicalPathForTesting(secondGrandchild), p4.toString());

    VStringList visited;
    FileLocations::visitTree(tree, [&visited](const Path &path, const Tree &) {
        visited.append(path.toString());
        return true;
    });
    // Four ensure calls give seven visits: the root, the four requested nodes, and the steps
    // "$root.children" and "$root.children[1].child" that ensure made on the way. A parent comes
    // before its children, and siblings follow in index order.
    VCOMPARE(visited,
             VStringList({u"$root"_s, u"$root.children"_s, u"$root.children[0]"_s,
                          u"$root.children[1]"_s, u"$root.children[1].child"_s,
                          u"$root.children[1].child[0]"_s, u"$root.children[1].child[1]"_s}));
}

void TestFileLocations::addRegion()
{
    using FileLocations::addRegion;
    const auto newTree = [] { return FileLocations::createTree(Path::fromRoot(VString())); };

    {
        // Empty root.
        const Tree root = newTree();
        VVERIFY(!root->info().fullRegion.isValid());
        VVERIFY(root->info().regions.isEmpty());
        addRegion(root, MainRegion, loc(0, 1, 0, 0));
        VCOMPARE(root->info().regions.value(MainRegion), loc(0, 1, 0, 0));
        VCOMPARE(root->info().fullRegion, loc(0, 1, 0, 0));
    }
    {
        // A region before the main region.
        const Tree root = newTree();
        addRegion(root, MainRegion, loc(2, 4, 0, 0));
        // Taken before addRegion, which changes the full region. The main region covers offsets 2
        // to 5 and the new one offset 0, so the union runs from 0 to 5 with length 6, including
        // the uncovered offset 1.
        const SourceLocation expected = combine(root->info().fullRegion, loc(0, 1, 0, 0));
        VCOMPARE(expected, loc(0, 6, 0, 0));
        addRegion(root, LeftBraceRegion, loc(0, 1, 0, 0));
        VCOMPARE(root->info().regions.value(LeftBraceRegion), loc(0, 1, 0, 0));
        VCOMPARE(root->info().fullRegion, expected);
    }
    {
        // A region after the main region.
        const Tree root = newTree();
        addRegion(root, MainRegion, loc(0, 4, 0, 0));
        // Offsets 0 to 3 joined with offset 4 give length 5: adjacent regions merge without a gap
        // or an overlap.
        const SourceLocation expected = combine(root->info().fullRegion, loc(4, 1, 0, 0));
        VCOMPARE(expected, loc(0, 5, 0, 0));
        addRegion(root, LeftBraceRegion, loc(4, 1, 0, 0));
        VCOMPARE(root->info().regions.value(LeftBraceRegion), loc(4, 1, 0, 0));
        VCOMPARE(root->info().fullRegion, expected);
    }
    {
        // A grandchild's region widens every ancestor.
        const Tree root = newTree();
        const Tree child = FileLocations::ensure(root, Path::fromString(u".child"_s));
        const Tree grandchild = FileLocations::ensure(root, Path::fromString(u".child.child"_s));
        const SourceLocation location = loc(0, 3, 0, 0);
        // The root and the child have no region yet, and combining an unset region with a location
        // must give that location unchanged. Both expectations are computed first, because adding
        // the region to the grandchild alters its ancestors.
        const SourceLocation expectedRoot = combine(root->info().fullRegion, location);
        const SourceLocation expectedChild = combine(child->info().fullRegion, location);
        VCOMPARE(expectedRoot, location);
        addRegion(grandchild, MainRegion, location);
        VCOMPARE(grandchild->info().fullRegion, location);
        VCOMPARE(child->info().fullRegion, expectedChild);
        VCOMPARE(root->info().fullRegion, expectedRoot);
    }
    {
        // Nested inside a region that already covers it.
        const Tree root = newTree();
        addRegion(root, MainRegion, loc(0, 4, 0, 0));
        const Tree child = FileLocations::ensure(root, Path::fromString(u".child"_s));
        const Tree grandchild = FileLocations::ensure(root, Path::fromString(u".child.child"_s));
        // The child has no region of its own, so it takes the grandchild's (0, 3). The root
        // already covers offsets 0 to 3 and has to stay at length 4.
        const SourceLocation expectedChild = combine(child->info().fullRegion, loc(0, 3, 0, 0));
        addRegion(grandchild, MainRegion, loc(0, 3, 0, 0));
        VCOMPARE(grandchild->info().fullRegion, loc(0, 3, 0, 0));
        VCOMPARE(child->info().fullRegion, expectedChild);
        VCOMPARE(child->info().fullRegion, loc(0, 3, 0, 0));
        VCOMPARE(root->info().fullRegion, loc(0, 4, 0, 0));
    }
    {
        // Storing a region again replaces it, but the full region never shrinks.
        const Tree root = newTree();
        addRegion(root, MainRegion, loc(0, 7, 0, 0));
        addRegion(root, MainRegion, loc(0, 3, 0, 0));
        VCOMPARE(root->info().regions.value(MainRegion), loc(0, 3, 0, 0));
        // The expected failure applies to the next comparison alone. Continue lets the slot go on
        // to the last check, which pins the present value: length 7, from the first call.
        VEXPECT_FAIL("", "shrinking of regions is currently not supported (VYRBUG-131288)",
                     Continue);
        VCOMPARE(root->info().fullRegion, loc(0, 3, 0, 0));
        VCOMPARE(root->info().fullRegion, loc(0, 7, 0, 0));
    }
}

void TestFileLocations::treeOf()
{
    const auto file = std::make_shared<ZelFile>();
    // The document's own tree: treeOf must find the node there, at the
    // object's path, and not in some tree of its own making.
    const Tree tree = file->fileLocationsTree();
    VVERIFY(tree);
    // The node is made before the object exists, so this path must match the place the object gets
    // below: the first object of the first component under that name. A different path would leave
    // treeOf with another node.
    const Tree objectNode =
        FileLocations::ensure(tree, Path::fromString(u".components[\"\"][0].objects[0]"_s));
    VVERIFY(objectNode);
    // A recognisable value, read back at the end through the node that treeOf returns.
    objectNode->info().fullRegion = loc(1, 1, 0, 0);

    ZelObject object{Path()};
    ZelComponent component{VString()};
    component.addObject(object);
    file->addComponent(component, AddOption::Overwrite);

    const auto environment = plainEnvironment();
    const DomItem environmentItem(environment);
    // Places the file under the environment by hand, with the file as both owner and element and
    // an empty path from the owner, so nothing has to be loaded.
    const DomItem fileItem(environmentItem.itemTop(), file, Path(), file.get());
    const DomItem objectItem = fileItem.zelObject(GoTo::MostLikely, FilterUpOptions::ReturnOuter);
    VVERIFY(objectItem);
    const Tree found = FileLocations::treeOf(objectItem);
    VCOMPARE(found, objectNode);
    VCOMPARE(found->info().fullRegion, loc(1, 1, 0, 0));
}
