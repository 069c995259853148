// The trail of a tree walk lent to upward navigation: at every item of a
// walk over a parsed document, and at its first sub-item, the items going
// up finds (parents at several
// heights, the nearest and the outermost item of a kind, the whole line up
// to the top, the enclosing object, component and file) are the ones found
// without a trail, for documents of objects, scripts, components and lists.

#include "zeldomtrailwalk.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

struct Loaded
{
    std::shared_ptr<DomEnvironment> env;
    DomItem file;
};

Loaded load(const VString &code, DomCreationOption option)
{
    Loaded l;
    l.env = DomEnvironment::create(VStringList(),
                                   DomEnvironment::Options(DomEnvironment::Option::SingleThreaded) |
                                       DomEnvironment::Option::NoDependencies,
                                   option);
    l.env->loadFile(FileToLoad::fromMemory(l.env, u"/nonexistent-trail-test/Main.zel"_s, code),
                    [&l](const Path &, const DomItem &, const DomItem &loaded) {
                        l.file = loaded.fileObject(GoTo::Strict);
                    });
    l.env->loadPendingDependencies();
    return l;
}

// One answer as text: the item's kind and canonical path ("-" for none).
VString described(const DomItem &item)
{
    if (!item)
        return u"-"_s;
    return domTypeToString(item.internalKind()) + u' ' + item.canonicalPath().toString();
}

// Everything going up from `item` finds, one line per question; with
// `belowToo`, also from the item's first sub-item, which a walk has not
// entered yet.
VStringList climb(const DomItem &item, bool belowToo = true)
{
    VStringList out;
    if (belowToo) {
        DomItem first;
        item.iterateDirectSubpaths([&first](const PathEls::PathComponent &, auto make) {
            first = make();
            return false;
        });
        for (const VString &line : climb(first, false))
            out.append(u"below, "_s + line);
    }
    for (int n = 1; n <= 3; ++n)
        out.append(u"up "_s + VString::number(n) + u": "_s + described(item.goUp(n)));
    const auto isObject = [](DomType k, const DomItem &) { return k == DomType::ZelObject; };
    const auto isScript = [](DomType k, const DomItem &) {
        return k == DomType::ScriptExpression || k == DomType::ScriptFunctionExpression;
    };
    for (const FilterUpOptions o :
         {FilterUpOptions::ReturnOuter, FilterUpOptions::ReturnOuterNoSelf,
          FilterUpOptions::ReturnInner}) {
        out.append(u"object "_s + VString::number(int(o)) + u": "_s +
                   described(item.filterUp(isObject, o)));
    }
    out.append(u"script: "_s + described(item.filterUp(isScript, FilterUpOptions::ReturnOuter)));
    VStringList line;
    item.visitUp([&line](const DomItem &up) {
        line.append(described(up));
        return true;
    });
    out.append(u"line: "_s + line.join(u" < "_s));
    out.append(u"zelObject: "_s + described(item.zelObject(GoTo::MostLikely)));
    out.append(u"root: "_s + described(item.rootZelObject(GoTo::MostLikely)));
    out.append(u"component: "_s + described(item.component(GoTo::Strict)));
    out.append(u"file: "_s + described(item.containingFile()));
    out.append(u"script expression: "_s + described(item.containingScriptExpression()));
    return out;
}

// What the trail's parents answer from `item`: the parents at three
// heights, the nearest object and the whole line up to the top.
VStringList parents(const DomItem &item)
{
    VStringList out;
    for (int n = 1; n <= 3; ++n)
        out.append(u"up "_s + VString::number(n) + u": "_s + described(item.goUp(n)));
    out.append(
        u"object: "_s +
        described(item.filterUp([](DomType k, const DomItem &) { return k == DomType::ZelObject; },
                                FilterUpOptions::ReturnOuter)));
    VStringList line;
    item.visitUp([&line](const DomItem &up) {
        line.append(described(up));
        return true;
    });
    out.append(u"line: "_s + line.join(u" < "_s));
    return out;
}

} // namespace

class TestZelDomAncestorTrail : public VObject
{
    V_OBJECT(TestZelDomAncestorTrail, VObject)

private:
    void sameAnswersOnTheTrail_data();
    void sameAnswersOnTheTrail();
    void trailEndsWithItsScope();
    void sameAnswersOnATrailOfSteps_data();
    void sameAnswersOnATrailOfSteps();
    void earlierItemsOnAMovedTrail_data();
    void earlierItemsOnAMovedTrail();

    V_META_BEGIN
    V_SLOT(sameAnswersOnTheTrail_data)
    V_SLOT(sameAnswersOnTheTrail)
    V_SLOT(trailEndsWithItsScope)
    V_SLOT(sameAnswersOnATrailOfSteps_data)
    V_SLOT(sameAnswersOnATrailOfSteps)
    V_SLOT(earlierItemsOnAMovedTrail_data)
    V_SLOT(earlierItemsOnAMovedTrail)
    V_META_END
};

void TestZelDomAncestorTrail::sameAnswersOnTheTrail_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("option");
    const int plain = int(DomCreationOption::Plain);
    const int semantics = int(DomCreationOption::WithSemantics);
    const VString objects = u"import VyrBrisk\n"
                            u"// The root.\n"
                            u"Item {\n"
                            u"    id: root\n"
                            u"    property int count: 2 * 3\n"
                            u"    Rectangle { width: root.width; Text { text: \"a\" } }\n"
                            u"    states: [ State { name: \"a\" }, State { name: \"b\" } ]\n"
                            u"    anchors.left: parent.left\n"
                            u"}\n"_s;
    const VString scripts = u"Item {\n"
                            u"    signal moved(x: int)\n"
                            u"    function step(a, b) {\n"
                            u"        let k = a + b\n"
                            u"        for (let i = 0; i < k; ++i) { k = (function (z) {\n"
                            u"            return z * `t${k}`.length })(i) }\n"
                            u"        return k ? [k, { q: k }] : -k\n"
                            u"    }\n"
                            u"    onMoved: (x) => { console.log(x) }\n"
                            u"}\n"_s;
    const VString components = u"pragma ComponentBehavior: Bound\n"
                               u"Item {\n"
                               u"    enum Mode { Off, On = 2 }\n"
                               u"    component Inner: Item { property real r: 1.5\n"
                               u"        Item { id: deep; objectName: \"d\" } }\n"
                               u"    Inner { r: 2 }\n"
                               u"}\n"_s;
    VTest::newRow("objects") << objects << plain;
    VTest::newRow("scripts with semantics") << scripts << semantics;
    VTest::newRow("components with semantics") << components << semantics;
}

// The same walk twice, without and with a trail: the answers at each item,
// in walk order, are the same.
void TestZelDomAncestorTrail::sameAnswersOnTheTrail()
{
    VFETCH(VString, code);
    VFETCH(int, option);
    const Loaded l = load(code, DomCreationOption(option));
    VVERIFY(bool(l.file));
    VStringList plain;
    l.file.visitTree(l.file.canonicalPath(), [&plain](const Path &, const DomItem &item, bool) {
        plain.append(climb(item));
        return true;
    });
    VVERIFY(plain.size() > 400);

    VStringList onTrail;
    {
        AncestorTrail trail(l.file);
        VVERIFY(AncestorTrail::active() == &trail);
        ZelDomTest::visitOnTrail(trail, l.file,
                                 [&onTrail](const Path &, const DomItem &item, bool) {
                                     onTrail.append(climb(item));
                                     return true;
                                 });
    }
    VCOMPARE(onTrail.size(), plain.size());
    for (vsizetype i = 0; i < plain.size(); ++i)
        VCOMPARE(onTrail.at(i), plain.at(i));
}

void TestZelDomAncestorTrail::sameAnswersOnATrailOfSteps_data()
{
    sameAnswersOnTheTrail_data();
}

// Entered by their last steps, the items below the owners give the same
// answers as without a trail, and the trail holds the parents of as many
// items as one entered with whole paths does.
void TestZelDomAncestorTrail::sameAnswersOnATrailOfSteps()
{
    VFETCH(VString, code);
    VFETCH(int, option);
    const Loaded l = load(code, DomCreationOption(option));
    VVERIFY(bool(l.file));
    VStringList plain;
    int items = 0;
    l.file.visitTree(l.file.canonicalPath(), [&](const Path &, const DomItem &item, bool) {
        plain.append(climb(item));
        ++items;
        return true;
    });
    VVERIFY(plain.size() > 400);

    // Items whose parent the trail holds when the walk reaches them.
    const auto countHeld = [](const AncestorTrail &trail, const DomItem &item, int &held) {
        Path lastStep;
        held += trail.parentDepth(item, &lastStep) >= 0 ? 1 : 0;
    };
    VStringList onTrail;
    int held = 0;
    {
        AncestorTrail trail(l.file);
        ZelDomTest::visitOnTrailBySteps(trail, l.file,
                                        [&](const Path &, const DomItem &item, bool) {
                                            onTrail.append(climb(item));
                                            countHeld(trail, item, held);
                                            return true;
                                        });
    }
    VCOMPARE(onTrail.size(), plain.size());
    for (vsizetype i = 0; i < plain.size(); ++i)
        VCOMPARE(onTrail.at(i), plain.at(i));
    int heldWithPaths = 0;
    {
        AncestorTrail trail(l.file);
        ZelDomTest::visitOnTrail(trail, l.file, [&](const Path &, const DomItem &item, bool) {
            countHeld(trail, item, heldWithPaths);
            return true;
        });
    }
    VCOMPARE(held, heldWithPaths);
    VVERIFY(held > items / 2);
}

void TestZelDomAncestorTrail::earlierItemsOnAMovedTrail_data()
{
    sameAnswersOnTheTrail_data();
}

// The trail remembers the parents it found for the items asked last; once
// the walk has left them and gone on to other items at the same depths,
// the items met before (the one just before, or one from half the walk
// back) are still answered as without a trail.
void TestZelDomAncestorTrail::earlierItemsOnAMovedTrail()
{
    VFETCH(VString, code);
    VFETCH(int, option);
    const Loaded l = load(code, DomCreationOption(option));
    VVERIFY(bool(l.file));
    std::vector<DomItem> items;
    VList<VStringList> plain;
    l.file.visitTree(l.file.canonicalPath(),
                     [&items, &plain](const Path &, const DomItem &item, bool) {
                         items.push_back(item);
                         plain.append(parents(item));
                         return true;
                     });
    VVERIFY(items.size() > 100);

    AncestorTrail trail(l.file);
    std::size_t i = 0;
    int compared = 0;
    std::pair<VString, VString> firstDifference; // on the trail, without one
    ZelDomTest::visitOnTrail(trail, l.file, [&](const Path &, const DomItem &, bool) {
        // The item just before, and every other time one from half the
        // walk back.
        const std::size_t earlier = i % 2 ? i - 1 : i / 2;
        const VStringList here = parents(items.at(earlier));
        const VStringList &expected = plain.at(vsizetype(earlier));
        if (here != expected && firstDifference.first.isEmpty())
            firstDifference = {here.join(u'\n'), expected.join(u'\n')};
        ++compared;
        ++i;
        return true;
    });
    VCOMPARE(std::size_t(compared), items.size());
    VCOMPARE(firstDifference.first, firstDifference.second);
}

// A trail is active while it lives and hands back the one it hid; one
// started at an item below the file holds the file and the items above it.
void TestZelDomAncestorTrail::trailEndsWithItsScope()
{
    const Loaded l = load(u"Item { Item { width: 3 } }\n"_s, DomCreationOption::Plain);
    VVERIFY(bool(l.file));
    VVERIFY(AncestorTrail::active() == nullptr);
    const DomItem inner = l.file.field(u"components")
                              .key(VString())
                              .index(0)
                              .field(u"objects")
                              .index(0)
                              .field(u"children")
                              .index(0);
    VCOMPARE(domTypeToString(inner.internalKind()), u"ZelObject"_s);
    const DomItem parent = inner.goUp(1);
    VVERIFY(bool(parent));
    {
        const AncestorTrail outer(l.file);
        {
            const AncestorTrail trail(inner);
            VVERIFY(AncestorTrail::active() == &trail);
            const Path p = inner.canonicalPath();
            VCOMPARE(trail.matching(inner.top(), p, p.length()), p.length() - 1);
            VVERIFY(trail.itemAt(p.length() - 2) == parent);
            // Another top shares nothing.
            const Loaded other = load(u"Item {}\n"_s, DomCreationOption::Plain);
            VCOMPARE(trail.matching(other.file.top(), p, p.length()), 0);
        }
        VVERIFY(AncestorTrail::active() == &outer);
    }
    VVERIFY(AncestorTrail::active() == nullptr);
}

VTEST_MAIN(TestZelDomAncestorTrail)
