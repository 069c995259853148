// Path resolution, scope and prototype walks, references with the
// environment's reference cache, name lookup and property information, over
// documents built by hand with the element API and held by an environment.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomchains.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomitemlabels.h"
#include "zeldomtesthelpers.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using ZelDomTest::itemLabel;
using ZelDomTest::itemLabels;

namespace {

// Builds $top.zelFileWithPath["file"].currentItem, the beginning of the canonical path of anything
// inside that document. Tests compare such paths with canonicalPath(), so the shape has to match
// what the items report.
Path fileRoot(const VString &file)
{
    return Path::fromRoot(PathRoot::Top)
        .withField(u"zelFileWithPath")
        .withKey(file)
        .withField(u"currentItem");
}

// The root object of the main component (or of the component under key).
Path rootOf(const VString &file, const VString &key = VString())
{
    // The key is the part of the component's name after the dot: "B.Target" is found under
    // "Target", and the main component "B" under the empty key. Index 0 picks the first component
    // of that key, then its first object.
    return fileRoot(file)
        .withField(u"components")
        .withKey(key)
        .withIndex(0)
        .withField(u"objects")
        .withIndex(0);
}

// Gives @lookup.type["name"], a path that starts at the current item and has to search, unlike the
// fixed paths above.
Path lookupType(const VString &name)
{
    return Path::fromCurrent(PathCurrent::Lookup).withField(u"type").withKey(name);
}

// Prototype paths are added in list order, so the position in the list is the index below the
// "prototypes" field. They are not resolved here and may lead to documents that are added later.
ZelObject object(const VString &name, const VList<Path> &prototypes = {})
{
    ZelObject o;
    o.setName(name);
    for (const Path &p : prototypes)
        o.addPrototypePath(p);
    return o;
}

PropertyDefinition propertyDef(const VString &name)
{
    PropertyDefinition p;
    p.name = name;
    p.typeName = u"int"_s;
    return p;
}

// The object is the first one added, which is what makes objects[0] in rootOf lead to it.
ZelComponent component(const VString &name, const ZelObject &root)
{
    ZelComponent c(name);
    c.addObject(root);
    return c;
}

// Tests that need documents of their own take a fresh environment from here and leave the
// fixture's alone. DomItem is constructed from the shared pointer.
std::shared_ptr<DomEnvironment>
newEnvironment(DomEnvironment::Options options = DomEnvironment::Option::SingleThreaded)
{
    return std::make_shared<DomEnvironment>(VList<VString>(), options, DomCreationOption::Plain);
}

// The file is returned so that a test can go on changing it after the environment holds it, as
// referenceCacheOfNothing does.
std::shared_ptr<ZelFile> addDoc(const std::shared_ptr<DomEnvironment> &env, const VString &path,
                                const VList<ZelComponent> &components)
{
    auto file = std::make_shared<ZelFile>(path);
    for (const ZelComponent &c : components)
        file->addComponent(c, AddOption::KeepExisting);
    env->addZelFile(file, AddOption::Overwrite);
    return file;
}

// The names of the item's visited sub-items.
VStringList fieldNames(const DomItem &item)
{
    VStringList res;
    // The second argument would make the sub-item; it is left unused because the path component
    // already carries the name. Returning true keeps the iteration going.
    item.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        res.append(c.name());
        return true;
    });
    return res;
}

// An object B with a child C1 that has a child C2.
ZelObject nestedObjects()
{
    // Built from the inside out, so that B receives C1 with C2 already in it.
    ZelObject c1 = object(u"C1"_s);
    c1.addChild(object(u"C2"_s));
    ZelObject b = object(u"B"_s);
    b.addChild(c1);
    return b;
}

// These names need no files on disk, as the documents are put together in memory. The constants of
// this file are initialised from top to bottom and the paths below are built from docB, so it must
// stay above them.
const VString docA = u"/doc/A.zel"_s;
const VString docB = u"/doc/B.zel"_s;

// Every object below the children of the root of B: C2 comes first, the
// branch pushed last.
const Path firstChildren =
    rootOf(docB)
        .withField(u"children")
        .withAny()
        .withFilter([](const DomItem &i) { return i.internalKind() == DomType::ZelObject; },
                    u"objects");
// Expected targets for the search above: C1 is the direct child and C2 the child of C1. The search
// reports C2 first.
const Path c1Path = rootOf(docB).withField(u"children").withIndex(0);
const Path c2Path = c1Path.withField(u"children").withIndex(0);

} // namespace

// Tests of resolution and walks over two linked documents. initTestCase must run first: it fills
// envPtr and env, and start() then hands out items of that environment by short names. The tests
// leave this environment's documents alone; those that need other documents build an environment
// of their own. Results are mostly compared as labels, a kind and a name such as
// "ZelObject:Inner", in the order of the visits, since that order is part of what is tested.
class TestZelDomResolve : public VObject
{
    V_OBJECT(TestZelDomResolve, VObject)

private:
    void initTestCase();
    void resolvePaths_data();
    void resolvePaths();
    void pathOfText();
    void traceVisit();
    void anyAndDescent();
    void circularReference();
    void referenceOnTwoBranches();
    void scopeChainOrder();
    void scopeChainSkipFirstAndOutside();
    void nextComponentAndGlobalRoot_data();
    void nextComponentAndGlobalRoot();
    void prototypeChain_data();
    void prototypeChain();
    void prototypeCycleAndDeepChain();
    void referenceFields();
    void referenceCache();
    void referenceCacheOfNothing();
    void referenceCacheEmptyEnds();
    void lookup_data();
    void lookup();
    void lookupFirstPrefersOwnDeclaration();
    void propertyInfo();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(resolvePaths_data)
    V_SLOT(resolvePaths)
    V_SLOT(pathOfText)
    V_SLOT(traceVisit)
    V_SLOT(anyAndDescent)
    V_SLOT(circularReference)
    V_SLOT(referenceOnTwoBranches)
    V_SLOT(scopeChainOrder)
    V_SLOT(scopeChainSkipFirstAndOutside)
    V_SLOT(nextComponentAndGlobalRoot_data)
    V_SLOT(nextComponentAndGlobalRoot)
    V_SLOT(prototypeChain_data)
    V_SLOT(prototypeChain)
    V_SLOT(prototypeCycleAndDeepChain)
    V_SLOT(referenceFields)
    V_SLOT(referenceCache)
    V_SLOT(referenceCacheOfNothing)
    V_SLOT(referenceCacheEmptyEnds)
    V_SLOT(lookup_data)
    V_SLOT(lookup)
    V_SLOT(lookupFirstPrefersOwnDeclaration)
    V_SLOT(propertyInfo)
    V_META_END

    V_TEST_HELPER DomItem start(const VString &which) const;

    // Document A: main component "A" with root object Rect (property p,
    // binding a, method m(arg), child Inner with binding x, prototype: the
    // root of B) and the id "root"; component "A.Helper" (root Item, enum
    // Colors). Document B: root Base with binding p and property c.
    std::shared_ptr<DomEnvironment> envPtr;
    // The item for the environment in envPtr, set once both documents are in; start() walks down
    // from it.
    DomItem env;
};

// Builds both documents and gives each name a purpose: p is declared in Rect but bound in Base, c
// is declared in Base alone, and x belongs to Inner. Changing a name or a place here changes the
// expected lists of many tests.
void TestZelDomResolve::initTestCase()
{
    envPtr = newEnvironment();
    // The root of B does not exist yet. That is fine, because the prototype is a path that gets
    // resolved when a test follows it.
    ZelObject rect = object(u"Rect"_s, {rootOf(docB)});
    rect.addPropertyDef(propertyDef(u"p"_s), AddOption::KeepExisting);
    rect.addBinding(Binding(u"a"_s, u"1"_s), AddOption::KeepExisting);
    // A method with a parameter, so that the lookup of "m.arg" has something to end at.
    MethodInfo m;
    m.name = u"m"_s;
    MethodParameter arg;
    arg.name = u"arg"_s;
    m.parameters.append(arg);
    rect.addMethod(m, AddOption::KeepExisting);
    ZelObject inner = object(u"Inner"_s);
    inner.addBinding(Binding(u"x"_s, u"2"_s), AddOption::KeepExisting);
    rect.addChild(inner);
    ZelComponent main = component(u"A"_s, rect);
    // The id leads back to the root object of this document, which lets names such as "root.m"
    // start from Inner.
    main.addId(Id(u"root"_s, rootOf(docA)));
    // The part after the dot is the key, so this component is found as "Helper".
    ZelComponent helper = component(u"A.Helper"_s, object(u"Item"_s));
    EnumDecl colors(u"Colors"_s);
    helper.addEnumeration(colors);
    addDoc(envPtr, docA, {main, helper});

    ZelObject base = object(u"Base"_s);
    // Base binds p without declaring it. A search for p along the prototype chain therefore meets
    // a definition in Rect and a binding here.
    base.addBinding(Binding(u"p"_s, u"3"_s), AddOption::KeepExisting);
    base.addPropertyDef(propertyDef(u"c"_s), AddOption::KeepExisting);
    addDoc(envPtr, docB, {component(u"B"_s, base)});
    env = DomItem(envPtr);
    // Checks the fixture once, so a broken path to Inner shows up here and not as many failing
    // rows later.
    VCOMPARE(itemLabel(start(u"inner"_s)), u"ZelObject:Inner"_s);
}

// Turns the short names used in the test tables into items of document A. Text that matches none
// of them, such as "env", gives the environment item.
DomItem TestZelDomResolve::start(const VString &which) const
{
    const DomItem root = env.path(rootOf(docA));
    if (which == u"file"_s)
        return env.path(fileRoot(docA));
    if (which == u"root"_s)
        return root;
    if (which == u"inner"_s)
        return root.field(u"children").index(0);
    // The key gives the list of bindings with that name; index 0 takes the binding itself.
    if (which == u"x"_s)
        return root.field(u"children").index(0).field(u"bindings").key(u"x"_s).index(0);
    return env;
}

// An empty list of visits and a list holding "Empty" are different outcomes: the first means that
// no branch reached the end of the path, the second that the visitor got an empty item. The result
// is false where the path itself cannot be used, not where nothing was found.
void TestZelDomResolve::resolvePaths_data()
{
    VTest::addColumn<VString>("from");
    VTest::addColumn<VString>("path");
    VTest::addColumn<VStringList>("visits");
    VTest::addColumn<bool>("result");
    VTest::addColumn<VStringList>("messages");

    const VStringList none;
    // The outer quotes are left out because the expected message adds them around the whole list.
    const VString typeNames =
        u"PropertyDef', 'Binding', 'Property', 'Method', 'Type', 'CppType', 'Symbol"_s;
    VTest::newRow("env root") << u"x"_s << u"$env"_s << VStringList{u"DomEnvironment"_s} << true
                              << none;
    // Within an environment $top leads to the same item as $env; the next row needs $universe to
    // go above it.
    VTest::newRow("top root") << u"root"_s << u"$top"_s << VStringList{u"DomEnvironment"_s} << true
                              << none;
    VTest::newRow("universe root")
        << u"root"_s << u"$universe"_s << VStringList{u"DomUniverse"_s} << true << none;
    // The text parses, as the test insists for every row; the root is refused only during
    // resolution.
    VTest::newRow("unknown root") << u"root"_s << u"$nowhere.x"_s << none << false
                                  << VStringList{u"Error: Root context $nowhere is not known"_s};
    // The position in this message counts from zero: "children" is 0 and "$env" is 1. The
    // positions in the lookup messages below count from one.
    VTest::newRow("root later")
        << u"root"_s << u".children.$env"_s << none << false
        << VStringList{u"Error: Root path is supported only at the beginning, and only once, "
                       u"found $env at 1 in .children.$env"_s};
    VTest::newRow("fields and indexes")
        << u"file"_s << u".components[\"\"][0].objects[0].children[0]"_s
        << VStringList{u"ZelObject:Inner"_s} << true << none;
    // The branch ends at the missing step with components still to go, so there is no visit, and
    // this is no error.
    VTest::newRow("missing middle field")
        << u"file"_s << u".nothing.objects"_s << none << true << none;
    // Missing at the last step instead, so the visitor is called with an empty item.
    VTest::newRow("missing last field")
        << u"root"_s << u".children.nothing"_s << VStringList{u"Empty"_s} << true << none;
    VTest::newRow("object context from a map")
        << u"inner"_s << u".bindings.@obj"_s << VStringList{u"ZelObject:Inner"_s} << true << none;
    VTest::newRow("object context from a value")
        << u"root"_s << u".name.@obj"_s << VStringList{u"ZelObject:Rect"_s} << true << none;
    // A binding counts as an object for this directive, so the walk stays at x and does not go up
    // to Inner.
    VTest::newRow("object context keeps a binding")
        << u"x"_s << u"@obj"_s << VStringList{u"Binding:x"_s} << true << none;
    VTest::newRow("object context keeps an object")
        << u"inner"_s << u"@obj"_s << VStringList{u"ZelObject:Inner"_s} << true << none;
    VTest::newRow("component context")
        << u"x"_s << u"@component"_s << VStringList{u"ZelComponent:A"_s} << true << none;
    // Goes from the ids of the component to the entry "root", and then through its reference to
    // Rect.
    VTest::newRow("ids and get") << u"inner"_s << u"@ids[\"root\"][0].referredObject.get"_s
                                 << VStringList{u"ZelObject:Rect"_s} << true << none;
    VTest::newRow("module context is ids") << u"inner"_s << u"@module[\"root\"][0].name"_s
                                           << VStringList{u"ConstantData"_s} << true << none;
    // The item a resolution starts from is never entered again: the chain
    // of the start item leaves it out.
    VTest::newRow("object chain") << u"inner"_s << u"@objChain"_s << none << true << none;
    VTest::newRow("object chain with prototype")
        << u"root"_s << u"@objChain"_s << VStringList{u"ZelObject:Base"_s} << true << none;
    // The start item is Rect here, so Inner is not left out of its own chain as in the first of
    // these rows.
    VTest::newRow("object chain of a child") << u"root"_s << u".children[0].@objChain"_s
                                             << VStringList{u"ZelObject:Inner"_s} << true << none;
    VTest::newRow("lookup") << u"inner"_s << u"@lookup.type[\"Helper\"]"_s
                            << VStringList{u"ZelComponent:A.Helper"_s} << true << none;
    // Besides the case of the field, this shows that a single name is not restricted by the type
    // asked for: a binding answers a search for a type.
    VTest::newRow("lookup type ignores case") << u"inner"_s << u"@lookupStrict.TYPE[\"x\"]"_s
                                              << VStringList{u"Binding:x"_s} << true << none;
    // The walk swept the component in as a scope, at the position after
    // the lookup: the branch ends there.
    VTest::newRow("lookup then field")
        << u"inner"_s << u"@lookup.symbol[\"Helper\"].objects[0]"_s << none << true << none;
    VTest::newRow("lookup alone")
        << u"inner"_s << u"@lookup"_s << none << false
        << VStringList{u"Error: Premature end of path, expected a field specifying the type, and "
                       u"a key specifying the name to search after a lookup directive in "
                       u"@lookup"_s};
    // The type has to be a field; the same word given as a key is refused. Counting from one, it
    // is component 2.
    VTest::newRow("lookup type not a field")
        << u"inner"_s << u"@lookup[\"type\"][\"x\"]"_s << none << false
        << VStringList{u"Error: Expected a key path specifying the type to search after a lookup "
                       u"directive, not [\"type\"] at component 2 of @lookup[\"type\"][\"x\"]"_s};
    VTest::newRow("lookup unknown type")
        << u"inner"_s << u"@lookup.tipe[\"x\"]"_s << none << false
        << VStringList{u"Error: Type for lookup was expected to be one of '"_s + typeNames +
                       u"', not tipe"_s};
    // Here the type is accepted and the name is the problem: counted from one, children, @lookup,
    // type and x make x component 4.
    VTest::newRow("lookup name not a key")
        << u"root"_s << u".children.@lookup.type.x"_s << none << false
        << VStringList{u"Error: Expected a key specifying the path to search after the @lookup "
                       u"directive and type, not x at component 4 of .children.@lookup.type.x"_s};
    // An empty name is worth a warning, not an error, so the result stays true. The message names
    // the item the lookup started from, here Inner.
    VTest::newRow("lookup of nothing")
        << u"inner"_s << u"@lookup.type[\"\"]"_s << none << true
        << VStringList{u"Warning: Path with empty lookup at component 3 of @lookup.type[\"\"] will "
                       u"match nothing in "_s +
                       rootOf(docA).withField(u"children").withIndex(0).toString() + u"."_s};
    // Two messages in this order: the warning about the empty end, then the error for what follows
    // the first empty component, written as ".".
    VTest::newRow("descent ending empty")
        << u"root"_s << u".children.."_s << none << false
        << VStringList{u"Warning: Resolve with path ending with empty path, matches nothing."_s,
                       u"Error: After an empty path only key, field or indexes are supported, "
                       u"not ."_s};
    VTest::newRow("descent before a context")
        << u"root"_s << u"..@obj"_s << none << false
        << VStringList{u"Error: After an empty path only key, field or indexes are supported, "
                       u"not @obj."_s};
}

void TestZelDomResolve::resolvePaths()
{
    VFETCH(VString, from);
    VFETCH(VString, path);
    VFETCH(VStringList, visits);
    VFETCH(bool, result);
    VFETCH(VStringList, messages);
    ZelDomTest::MessageCollector parse;
    const Path p = Path::fromString(path, parse.handler());
    // The text must parse without messages and be written back unchanged, so whatever the
    // collector gets below comes from resolution.
    VCOMPARE(parse.summary(), VStringList());
    VCOMPARE(p.toString(), path);
    ZelDomTest::MessageCollector collector;
    VStringList seen;
    const bool res = start(from).resolve(
        p,
        [&seen, &p](const Path &full, const DomItem &item) {
            // Final visits receive the whole path.
            if (full != p)
                seen.append(u"wrong path "_s + full.toString());
            seen.append(itemLabel(item));
            return true;
        },
        collector.handler());
    VCOMPARE(seen, visits);
    VCOMPARE(res, result);
    VCOMPARE(collector.summary(), messages);
    // Messages of resolution carry their own error groups, which differ in use from those of the
    // walks checked in prototypeChain.
    for (const ErrorMessage &m : collector.messages())
        VCOMPARE(m.errorGroups, DomItem::myResolveErrors());
}

void TestZelDomResolve::pathOfText()
{
    const DomItem root = start(u"root"_s);
    // The empty path is the item itself; the first visit alone counts.
    VVERIFY(root.path(Path()) == root);
    // Rect is the start and is left out of the chain, so its prototype is the first visit and
    // becomes the result.
    VCOMPARE(itemLabel(root.path(u"@objChain"_s)), u"ZelObject:Base"_s);
    // Parse problems go to the given handler, resolution messages to the
    // default one.
    ZelDomTest::MessageCollector given;
    ZelDomTest::DefaultHandlerCapture capture;
    // "$nowhere" parses and fails in resolution, so the given handler must stay empty and the
    // default one gets the error.
    VVERIFY(!root.path(u"$nowhere"_s, given.handler()));
    VCOMPARE(given.summary(), VStringList());
    VCOMPARE(capture.summary(), VStringList{u"Error: Root context $nowhere is not known"_s});
    // The quote is never closed, which is a parse problem, so this time the given handler receives
    // it.
    root.path(u".a[\"b"_s, given.handler());
    VCOMPARE(given.summary(), VStringList{u"Error: Unclosed quoted string at char 4."_s});
}

void TestZelDomResolve::traceVisit()
{
    // n plain components: one call per prefix and one for the whole path.
    const Path p = Path::fromString(u".children[0].bindings"_s);
    VStringList calls;
    // Joins path and label with a blank. The empty prefix at the start therefore gives an entry
    // that begins with the blank.
    auto record = [&calls](const Path &at, const DomItem &item) {
        calls.append(at.toString() + u" "_s + itemLabel(item));
        return true;
    };
    VVERIFY(start(u"root"_s).resolve(p, record, nullptr, ResolveOption::TraceVisit));
    VCOMPARE(calls,
             (VStringList{u" ZelObject:Rect"_s, u".children List"_s,
                          u".children[0] ZelObject:Inner"_s, u".children[0].bindings Map"_s}));
    // A lookup directive adds the prefix that ends at it.
    calls.clear();
    VVERIFY(
        start(u"inner"_s).resolve(lookupType(u"x"_s), record, nullptr, ResolveOption::TraceVisit));
    // Type and name are taken in one step with the directive: there is no call for "@lookup.type",
    // and the item is still Inner when "@lookup" is reported.
    VCOMPARE(calls, (VStringList{u" ZelObject:Inner"_s, u"@lookup ZelObject:Inner"_s,
                                 u"@lookup.type[\"x\"] Binding:x"_s}));
    // A visitor that says stop ends the resolution with false.
    int n = 0;
    VVERIFY(!start(u"root"_s).resolve(
        p,
        [&n](const Path &, const DomItem &) {
            ++n;
            return false;
        },
        nullptr, ResolveOption::TraceVisit));
    // The first call is the one for the empty prefix, so the visitor stops the walk before any
    // component is followed.
    VCOMPARE(n, 1);
}

void TestZelDomResolve::anyAndDescent()
{
    const DomItem inner = start(u"inner"_s);
    // Keeps the items themselves and not labels, because the checks below compare items and look
    // inside them. The result of resolve is ignored.
    auto collect = [](const DomItem &from, const Path &p) {
        VList<DomItem> res;
        from.resolve(
            p,
            [&res](const Path &, const DomItem &item) {
                res.append(item);
                return true;
            },
            nullptr);
        return res;
    };
    // "[*]" alone drops the start item; after a field it keeps the field's item.
    VList<DomItem> subtree;
    // Lists the whole tree below Inner, with Inner itself in it, as the measure for what "[*]" has
    // to reach.
    inner.visitTree(Path(), [&subtree](const Path &, const DomItem &item, bool) {
        subtree.append(item);
        return true;
    });
    const VList<DomItem> any = collect(inner, Path().withAny());
    // One fewer than the tree, and the loop below makes sure that the one left out is Inner.
    VCOMPARE(any.size(), subtree.size() - 1);
    for (const DomItem &i : any)
        VVERIFY(i != inner);
    const VList<DomItem> bindingsAny = collect(inner, Path::fromField(u"bindings").withAny());
    VVERIFY(bindingsAny.contains(inner.field(u"bindings")));
    VVERIFY(itemLabels(bindingsAny).contains(u"Binding:x"_s));
    // Recursive descent from the file: every item with bindings, then "a".
    const VList<DomItem> found =
        collect(start(u"file"_s), Path().withEmpty().withField(u"bindings").withKey(u"x"_s));
    // Items that have bindings but no "x" end with the empty item.
    VList<DomItem> nonEmpty;
    for (const DomItem &f : found) {
        if (f)
            nonEmpty.append(f);
    }
    // Rect, for example, has the binding a but no x, so its branch ends with an empty item.
    VVERIFY(found.size() > nonEmpty.size());
    // The path stops at the key, so what is found is the list of bindings named x; the binding is
    // the value inside it.
    VCOMPARE(itemLabels(nonEmpty), VStringList{u"ListP"_s});
    VCOMPARE(itemLabels(nonEmpty.first().values()), VStringList{u"Binding:x"_s});
}

// Resolving the first reference needs the target of the second, whose path in turn goes through
// the "get" of the first.
void TestZelDomResolve::circularReference()
{
    // Two prototype references whose paths lead through each other's "get".
    auto cycleEnv = newEnvironment();
    // The paths of the two references themselves, one in each document. Adding "get" to one gives
    // a path that follows it.
    const Path firstRef = rootOf(docA).withField(u"prototypes").withIndex(0);
    const Path secondRef = rootOf(docB).withField(u"prototypes").withIndex(0);
    addDoc(cycleEnv, docA, {component(u"A"_s, object(u"A"_s, {secondRef.withField(u"get")}))});
    addDoc(cycleEnv, docB, {component(u"B"_s, object(u"B"_s, {firstRef.withField(u"get")}))});
    const DomItem e(cycleEnv);
    ZelDomTest::MessageCollector collector;
    VStringList seen;
    VVERIFY(e.resolve(
        firstRef.withField(u"get"),
        [&seen](const Path &, const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        collector.handler()));
    // The cycle ends in a single visit with an empty item, and resolve still returns true.
    VCOMPARE(seen, VStringList{u"Empty"_s});
    // The message lists the references in the order they were followed and closes with the first
    // one again: first, second, first. That last line has no indent.
    const VString chain = u"Error: Circular reference:\n  "_s + firstRef.toString() + u" >\n  "_s +
                          secondRef.toString() + u" >\n"_s + firstRef.toString();
    VCOMPARE(collector.summary(), VStringList{chain});
    // Following it through the item gives nothing, and ends.
    ZelDomTest::MessageCollector again;
    // The same cycle entered through the item rather than a path: an empty result and again one
    // message.
    VVERIFY(!e.path(firstRef).get(again.handler()));
    VCOMPARE(again.summary().size(), 1);
}

void TestZelDomResolve::referenceOnTwoBranches()
{
    // Two objects whose prototypes go through the same reference of a third:
    // each branch follows it once, which is no cycle.
    auto refEnv = newEnvironment();
    // The one reference both branches go through. It leads to the root of the component stored
    // under "Target".
    const Path shared = rootOf(docB).withField(u"prototypes").withIndex(0);
    ZelObject holder = object(u"Holder"_s);
    holder.addChild(object(u"One"_s, {shared.withField(u"get")}));
    holder.addChild(object(u"Two"_s, {shared.withField(u"get")}));
    addDoc(refEnv, docA, {component(u"A"_s, holder)});
    addDoc(refEnv, docB,
           {component(u"B"_s, object(u"B"_s, {rootOf(docB, u"Target"_s)})),
            component(u"B.Target"_s, object(u"Target"_s))});
    const DomItem from = DomItem(refEnv).path(rootOf(docA).withField(u"children"));
    ZelDomTest::MessageCollector collector;
    VStringList seen;
    // "[*]" branches to the items below the list of children; One and Two are those with a
    // prototype to follow.
    VVERIFY(from.resolve(
        Path().withAny().withField(u"prototypes").withIndex(0).withField(u"get"),
        [&seen](const Path &, const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        collector.handler()));
    VCOMPARE(collector.summary(), VStringList());
    // Counts the target instead of comparing the whole list, so ends of other branches do not
    // matter. If the references already followed were shared between branches, the second branch
    // would look like a cycle.
    VCOMPARE(seen.count(u"ZelObject:Target"_s), 2);
}

// Starts at a binding, which is no scope of its own, so the first visit is the object around it.
// From there the walk goes outwards, and the prototype of an object comes before the component
// that holds it.
void TestZelDomResolve::scopeChainOrder()
{
    VStringList seen;
    ZelDomTest::MessageCollector collector;
    VVERIFY(start(u"x"_s).visitScopeChain(
        [&seen](const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        LookupOption::Normal, collector.handler()));
    VCOMPARE(collector.summary(), VStringList());
    // The import scope leads to the global scope's root component, which
    // has no object in a new environment.
    VCOMPARE(seen, (VStringList{u"ZelObject:Inner"_s, u"ZelObject:Rect"_s, u"ZelObject:Base"_s,
                                u"ZelComponent:A"_s, u"ZelComponent:A.Helper"_s, u"ZelFile"_s,
                                u"ImportScope"_s, u"GlobalComponent"_s}));

    // The other components of a file come in the order of their keys,
    // the last one first.
    auto sweepEnv = newEnvironment();
    // Added in an order that is neither the expected one nor its reverse, so the expected list can
    // only come from sorting the keys: Zed, Mid, Alpha. The main component leads because the walk
    // starts inside it.
    addDoc(sweepEnv, docA,
           {component(u"A.Zed"_s, object(u"Z"_s)), component(u"A"_s, object(u"Main"_s)),
            component(u"A.Alpha"_s, object(u"Al"_s)), component(u"A.Mid"_s, object(u"M"_s))});
    seen.clear();
    DomItem(sweepEnv).path(rootOf(docA)).visitScopeChain([&seen](const DomItem &item) {
        // Objects, the file and the later scopes are left out of the list, as their order was
        // checked above.
        if (item.internalKind() == DomType::ZelComponent)
            seen.append(itemLabel(item));
        return true;
    });
    VCOMPARE(seen, (VStringList{u"ZelComponent:A"_s, u"ZelComponent:A.Zed"_s,
                                u"ZelComponent:A.Mid"_s, u"ZelComponent:A.Alpha"_s}));
}

void TestZelDomResolve::scopeChainSkipFirstAndOutside()
{
    VStringList seen;
    auto record = [&seen](const DomItem &item) {
        seen.append(itemLabel(item));
        return true;
    };
    VVERIFY(start(u"root"_s).visitScopeChain(record, LookupOption::SkipFirstScope));
    // Skipping the first scope drops Rect alone; its prototype is still visited, ahead of the
    // component.
    VCOMPARE(seen.mid(0, 2), (VStringList{u"ZelObject:Base"_s, u"ZelComponent:A"_s}));
    VVERIFY(!seen.contains(u"ZelObject:Rect"_s));
    // Stopping at the first scope stops the walk.
    int calls = 0;
    VVERIFY(!start(u"root"_s).visitScopeChain([&calls](const DomItem &) {
        ++calls;
        return false;
    }));
    VCOMPARE(calls, 1);
    // Outside every scope: a warning and no visit.
    seen.clear();
    ZelDomTest::MessageCollector collector;
    // True although nothing was visited: here false is kept for a visitor that asks to stop.
    VVERIFY(env.visitScopeChain(record, LookupOption::Normal, collector.handler()));
    VCOMPARE(seen, VStringList());
    VCOMPARE(collector.summary(), VStringList{u"Warning: Called visitScopeChain outside scopes"_s});
}

void TestZelDomResolve::nextComponentAndGlobalRoot_data()
{
    // Document A's component names document B's component as its next
    // one; the global scope's root component has an object G binding gx.
    VTest::addColumn<int>("options");
    VTest::addColumn<VStringList>("chain");
    VTest::addColumn<VStringList>("colors");

    // After the global scope the walk goes on to the next component, then its file and import
    // scope. The root object N of B is not visited, and the global component does not come a
    // second time.
    VTest::newRow("normal") << int(LookupOption::Normal)
                            << VStringList{u"ZelObject:R"_s,     u"ZelComponent:A"_s,
                                           u"ZelFile"_s,         u"ImportScope"_s,
                                           u"GlobalComponent"_s, u"ZelObject:G"_s,
                                           u"ZelComponent:B"_s,  u"ZelFile"_s,
                                           u"ImportScope"_s}
                            << VStringList{u"EnumDecl:Colors"_s};
    // Strict ends before the next component, so the enumeration declared there is not found.
    VTest::newRow("strict") << int(LookupOption::Strict)
                            << VStringList{u"ZelObject:R"_s, u"ZelComponent:A"_s,  u"ZelFile"_s,
                                           u"ImportScope"_s, u"GlobalComponent"_s, u"ZelObject:G"_s}
                            << VStringList();
}

void TestZelDomResolve::nextComponentAndGlobalRoot()
{
    VFETCH(int, options);
    VFETCH(VStringList, chain);
    VFETCH(VStringList, colors);
    auto envB = newEnvironment();
    // Takes the name the environment uses for its global scope, so that adding it with Overwrite
    // replaces that scope and the walk arrives here.
    auto scope = std::make_shared<GlobalScope>(envB->globalScopeName());
    ZelObject g = object(u"G"_s);
    g.addBinding(Binding(u"gx"_s, u"1"_s), AddOption::KeepExisting);
    // The root component gets its object before the scope is added to the environment.
    scope->globalComponent().addObject(g);
    envB->addGlobalScope(scope, AddOption::Overwrite);
    // Leads to the component and not to an object in it, since the next component is itself a
    // scope.
    const Path nextPath = fileRoot(docB).withField(u"components").withKey(VString()).withIndex(0);
    ZelComponent a = component(u"A"_s, object(u"R"_s));
    // Stores a path only; document B is added further down and has to be there when the field is
    // followed.
    a.setNextComponentPath(nextPath);
    addDoc(envB, docA, {a});
    ZelComponent b = component(u"B"_s, object(u"N"_s));
    b.addEnumeration(EnumDecl(u"Colors"_s));
    addDoc(envB, docB, {b});
    const DomItem envItem(envB);
    const DomItem root = envItem.path(rootOf(docA));
    const DomItem compA = root.containingObject();
    VCOMPARE(itemLabel(compA), u"ZelComponent:A"_s);
    VCOMPARE(itemLabel(compA.field(u"nextComponent")), u"ZelComponent:B"_s);
    VVERIFY(compA.field(u"nextComponent") == envItem.path(nextPath));
    // Unset, the field is empty; it is never among the visited sub-items.
    VVERIFY(!envItem.path(nextPath).field(u"nextComponent"));
    VVERIFY(!fieldNames(compA).contains(u"nextComponent"_s));
    const DomItem globalRoot = envItem.globalScope().field(u"rootComponent");
    VCOMPARE(itemLabel(globalRoot), u"GlobalComponent"_s);
    VCOMPARE(itemLabel(globalRoot.field(u"objects").index(0)), u"ZelObject:G"_s);
    // Like nextComponent, this field can be asked for by name but does not turn up when sub-items
    // are iterated.
    VVERIFY(!fieldNames(envItem.globalScope()).contains(u"rootComponent"_s));

    // The table holds a plain int, which is turned back into the enumeration and then into the
    // flag set.
    const LookupOptions opts = LookupOptions(LookupOption(options));
    ZelDomTest::MessageCollector collector;
    VStringList seen;
    VVERIFY(root.visitScopeChain(
        [&seen](const DomItem &item) {
            seen.append(itemLabel(item));
            return true;
        },
        opts, collector.handler()));
    VCOMPARE(seen, chain);
    // Names of the global object and of the next component are found
    // through those scopes.
    VCOMPARE(itemLabels(root.lookup(u"gx"_s, LookupType::Property, opts, collector.handler())),
             VStringList{u"Binding:gx"_s});
    VCOMPARE(itemLabels(root.lookup(u"Colors"_s, LookupType::Symbol, opts, collector.handler())),
             colors);
    VCOMPARE(collector.summary(), VStringList());
}

// The first column picks the prototype path and the environment's options, and the test matches it
// by parts of the text. Renaming an entry there changes what the row sets up. Each message names
// the object whose prototypes are visited, followed by the prototype path in brackets.
void TestZelDomResolve::prototypeChain_data()
{
    VTest::addColumn<VString>("which");
    VTest::addColumn<int>("options");
    VTest::addColumn<VStringList>("visits");
    VTest::addColumn<VStringList>("messages");

    const VString rootA = rootOf(docA).toString();
    VTest::newRow("plain") << u"plain"_s << int(VisitPrototypesOption::Normal)
                           << VStringList{u"ZelObject:A"_s, u"ZelObject:B"_s} << VStringList();
    VTest::newRow("skip first") << u"plain"_s << int(VisitPrototypesOption::SkipFirst)
                                << VStringList{u"ZelObject:B"_s} << VStringList();
    VTest::newRow("unresolved") << u"unresolved"_s << int(VisitPrototypesOption::Normal)
                                << VStringList{u"ZelObject:A"_s}
                                << VStringList{u"Warning: could not resolve prototype "_s + rootA +
                                               u" (@lookup.type[\"Missing\"])"_s};
    // The text begins with "unresolved" and contains "no dependencies", so it selects both the
    // lookup that finds nothing and the option. With that option the missing prototype is not
    // reported.
    VTest::newRow("unresolved without dependencies")
        << u"unresolved, no dependencies"_s << int(VisitPrototypesOption::Normal)
        << VStringList{u"ZelObject:A"_s} << VStringList();
    // The path resolves, but to a binding. It is reported and not visited.
    VTest::newRow("not an object")
        << u"binding"_s << int(VisitPrototypesOption::Normal) << VStringList{u"ZelObject:A"_s}
        << VStringList{u"Warning: Unexpected prototype type "_s + rootA + u" ("_s +
                       rootOf(docB).withField(u"bindings").withKey(u"p"_s).withIndex(0).toString() +
                       u")"_s};
    // The search finds C2 before C1. Only C2 is visited, and the message lists both in the order
    // they were found.
    VTest::newRow("several targets")
        << u"several"_s << int(VisitPrototypesOption::Normal)
        << VStringList{u"ZelObject:A"_s, u"ZelObject:C2"_s}
        << VStringList{u"Warning: Multiple definitions found, using first only, resolving "
                       u"prototype "_s +
                       rootA + u" ("_s + firstChildren.toString() + u"): "_s + c2Path.toString() +
                       u", "_s + c1Path.toString()};
    // B leads back to A, which is not visited again. Without RevisitWarn that passes silently.
    VTest::newRow("cycle") << u"cycle"_s << int(VisitPrototypesOption::Normal)
                           << VStringList{u"ZelObject:A"_s, u"ZelObject:B"_s} << VStringList();
    // The same path appears twice in the message because the object met again is also the one the
    // walk started from.
    VTest::newRow("cycle, warned") << u"cycle"_s << int(VisitPrototypesOption::RevisitWarn)
                                   << VStringList{u"ZelObject:A"_s, u"ZelObject:B"_s}
                                   << VStringList{u"Warning: Detected multiple visit of "_s +
                                                  rootA + u" visiting prototypes of "_s + rootA};
}

void TestZelDomResolve::prototypeChain()
{
    VFETCH(VString, which);
    VFETCH(int, options);
    VFETCH(VStringList, visits);
    VFETCH(VStringList, messages);
    auto e = newEnvironment(which.contains(u"no dependencies"_s)
                                ? DomEnvironment::Option::SingleThreaded |
                                      DomEnvironment::Option::NoDependencies
                                : DomEnvironment::Options(DomEnvironment::Option::SingleThreaded));
    Path proto = rootOf(docB);
    if (which.startsWith(u"unresolved"_s))
        proto = lookupType(u"Missing"_s);
    else if (which == u"binding"_s)
        proto = rootOf(docB).withField(u"bindings").withKey(u"p"_s).withIndex(0);
    else if (which == u"several"_s)
        proto = firstChildren;
    addDoc(e, docA, {component(u"A"_s, object(u"A"_s, {proto}))});
    // The children C1 and C2 serve the row with several targets; a walk that only follows
    // prototypes does not visit them.
    ZelObject b = nestedObjects();
    if (which == u"cycle"_s)
        b.addPrototypePath(rootOf(docA));
    // The target of the row whose prototype is not an object. It must be added before the document
    // is built from b.
    b.addBinding(Binding(u"p"_s, u"1"_s), AddOption::KeepExisting);
    // A sibling component whose object is in none of the expected lists, as the walk follows
    // prototypes and not the other components of a file.
    ZelComponent other = component(u"B.Other"_s, object(u"O"_s));
    addDoc(e, docB, {component(u"B"_s, b), other});
    VStringList seen;
    ZelDomTest::MessageCollector collector;
    // The walk returns true in all rows, including those with warnings: an unusable prototype does
    // not count as being stopped.
    VVERIFY(DomItem(e)
                .path(rootOf(docA))
                .visitPrototypeChain(
                    [&seen](const DomItem &item) {
                        seen.append(itemLabel(item));
                        return true;
                    },
                    VisitPrototypesOptions(VisitPrototypesOption(options)), collector.handler()));
    VCOMPARE(seen, visits);
    VCOMPARE(collector.summary(), messages);
    for (const ErrorMessage &m : collector.messages())
        VCOMPARE(m.errorGroups, DomItem::myErrors());
}

void TestZelDomResolve::prototypeCycleAndDeepChain()
{
    // A chain of many documents, each deriving from the next one by a
    // lookup through a plain path, ends with the last one; the walk does not
    // recurse with the chain's length.
    const int depth = 3000;
    auto e = newEnvironment();
    // Gives one path per number, such as /deep/D7.zel, so that each object lives in a document of
    // its own.
    auto docName = [](int i) { return u"/deep/D"_s + VString::number(i) + u".zel"_s; };
    for (int i = 0; i < depth; ++i) {
        VList<Path> protos;
        // D0 derives from D1 and so on up to D2999, which points back at D0. The prototype path of
        // most documents is therefore added before its target exists.
        if (i + 1 < depth)
            protos.append(rootOf(docName(i + 1)));
        else
            protos.append(rootOf(docName(0))); // and back to the start: a cycle
        ZelObject o = object(u"D"_s + VString::number(i), protos);
        // Bound in D2999 alone, so finding it takes a walk over the full chain.
        if (i + 1 == depth)
            o.addBinding(Binding(u"deep"_s, u"1"_s), AddOption::KeepExisting);
        addDoc(e, docName(i), {component(u"D"_s, o)});
    }
    int visits = 0;
    ZelDomTest::MessageCollector collector;
    const DomItem first = DomItem(e).path(rootOf(docName(0)));
    VVERIFY(first.visitPrototypeChain(
        [&visits](const DomItem &) {
            ++visits;
            return true;
        },
        VisitPrototypesOption::RevisitWarn, collector.handler()));
    // Each of the 3000 objects is visited once, and the single warning is for the step from D2999
    // back to D0.
    VCOMPARE(visits, depth);
    VCOMPARE(collector.summary().size(), 1);
    VVERIFY(collector.summary().first().startsWith(u"Warning: Detected multiple visit of "_s));
    // Lookups along it end too: a name declared nowhere, and one bound only
    // at the end of the chain.
    VVERIFY(first.lookup(u"nowhere"_s).isEmpty());
    VCOMPARE(itemLabels(first.lookup(u"deep"_s)), VStringList{u"Binding:deep"_s});
    VVERIFY(first.propertyInfoNames().contains(u"deep"_s));
}

// Shows a reference as an item with two fields, one giving the stored path as text and one
// following it, and then which paths make a reference use the cache.
void TestZelDomResolve::referenceFields()
{
    const DomItem ref = start(u"root"_s).field(u"prototypes").index(0);
    VCOMPARE(ref.internalKind(), DomType::Reference);
    VCOMPARE(ref.fields(), (VList<VString>{u"referredObjectPath"_s, u"get"_s}));
    // A reference has fields but is neither a list nor a map, so there are no indexes and no keys.
    VCOMPARE(ref.indexes(), vint64(0));
    VVERIFY(ref.keys().isEmpty());
    VCOMPARE(ref.field(u"referredObjectPath").value().toString(), rootOf(docB).toString());
    VCOMPARE(itemLabel(ref.field(u"get")), u"ZelObject:Base"_s);
    VCOMPARE(itemLabel(ref.get()), u"ZelObject:Base"_s);
    VVERIFY(!ref.field(u"other"));
    // Not a reference: nothing to follow.
    VVERIFY(!start(u"root"_s).get());
    // Where get gives an empty item for something that is no reference, getAll gives an empty
    // list.
    VVERIFY(start(u"root"_s).getAll().isEmpty());
    // The text form of a lookup prototype.
    Reference lookupRef(lookupType(u"Item"_s));
    VCOMPARE(lookupRef.referredObjectPath.toString(), u"@lookup.type[\"Item\"]"_s);

    // Which paths are cached.
    struct Row
    {
        Path path;
        bool cached;
    };
    // The rule behind the table: paths that go step by step, from a root or from the ids, are not
    // cached. Paths that have to search are: lookups, chains, "[*]", descent and filters.
    const VList<Row> rows{
        {Path::fromRoot(PathRoot::Env), false},
        {rootOf(docA), false},
        {Path::fromCurrent(PathCurrent::Ids).withKey(u"a"_s), false},
        {lookupType(u"Item"_s), true},
        {Path::fromField(u"a").withAny(), true},
        {Path::fromField(u"a").withEmpty().withField(u"b"), true},
        {Path::fromCurrent(PathCurrent::ObjChain), true},
        {Path::fromCurrent(PathCurrent::ScopeChain), true},
        {Path::fromCurrent(PathCurrent::LookupDynamic).withField(u"type").withKey(u"a"_s), true},
        {Path::fromField(u"a").withFilter([](const DomItem &) { return true; }, u"all"), true},
    };
    for (const Row &r : rows) {
        VCOMPARE(Reference(r.path).shouldCache(), r.cached);
    }
}

// One sequence on one reference, in which each step relies on the cache entry left by the step
// before, so the steps cannot be reordered.
void TestZelDomResolve::referenceCache()
{
    // A searching reference with two targets.
    auto e = newEnvironment();
    // The prototype at index 0 searches and is cached; the one at index 1 is a plain path and
    // serves as the contrast near the end.
    addDoc(e, docA, {component(u"A"_s, object(u"A"_s, {firstChildren, rootOf(docB)}))});
    addDoc(e, docB, {component(u"B"_s, nestedObjects())});
    const DomItem envItem(e);
    const DomItem ref = envItem.path(rootOf(docA).withField(u"prototypes").withIndex(0));
    // Entries are filed under the canonical path of the reference itself, not under the path it
    // refers to.
    const Path refPath = ref.canonicalPath();
    // The names follow the nesting, not the search: firstTarget is C1, but the search finds C2,
    // the secondTarget, first.
    const Path firstTarget = c1Path;
    const Path secondTarget = c2Path;

    // get stores First.
    VCOMPARE(itemLabel(ref.get()), u"ZelObject:C2"_s);
    RefCacheEntry entry = RefCacheEntry::forPath(ref, refPath);
    VCOMPARE(int(entry.cached), int(RefCacheEntry::Cached::First));
    // A First entry holds a single path even though the search has a second target.
    VCOMPARE(entry.canonicalPaths, VList<Path>{secondTarget});
    // getAll does not use First: it resolves and stores All.
    VCOMPARE(itemLabels(ref.getAll()), (VStringList{u"ZelObject:C2"_s, u"ZelObject:C1"_s}));
    entry = RefCacheEntry::forPath(ref, refPath);
    VCOMPARE(int(entry.cached), int(RefCacheEntry::Cached::All));
    VCOMPARE(entry.canonicalPaths, (VList<Path>{secondTarget, firstTarget}));
    // From now on both read the cache: a stored entry that names another
    // target shows it.
    RefCacheEntry planted;
    // Names C1 alone, which the search would not give as its first or only result. An answer of C1
    // can therefore only come from the cache.
    planted.cached = RefCacheEntry::Cached::All;
    planted.canonicalPaths = {firstTarget};
    // Accepted without an explicit option although an All entry is already stored; the First entry
    // further down is refused under the same call.
    VVERIFY(RefCacheEntry::addForPath(ref, refPath, planted));
    VCOMPARE(itemLabel(ref.get()), u"ZelObject:C1"_s);
    VCOMPARE(itemLabels(ref.getAll()), VStringList{u"ZelObject:C1"_s});
    // A First entry never replaces a stored one (KeepExisting).
    RefCacheEntry first;
    first.cached = RefCacheEntry::Cached::First;
    first.canonicalPaths = {secondTarget};
    VVERIFY(!RefCacheEntry::addForPath(ref, refPath, first));
    // Overwrite puts it in all the same, and get then reads C2 from it.
    VVERIFY(RefCacheEntry::addForPath(ref, refPath, first, AddOption::Overwrite));
    VCOMPARE(itemLabel(ref.get()), u"ZelObject:C2"_s);
    // A stale entry is noticed: warning, new resolution.
    RefCacheEntry stale;
    stale.cached = RefCacheEntry::Cached::All;
    // Leads into a document that the environment does not hold, so the cached path cannot be
    // resolved.
    stale.canonicalPaths = {rootOf(u"/gone.zel"_s)};
    RefCacheEntry::addForPath(ref, refPath, stale, AddOption::Overwrite);
    // The expected warning has to be announced before the call that prints it.
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"^referenceCache outdated, reference at"_s));
    VCOMPARE(itemLabel(ref.get()), u"ZelObject:C2"_s);
    // The warning is expected again, because get resolves only the first target and such an entry
    // does not replace the stored All entry. getAll thus meets the outdated one once more.
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"^referenceCache outdated, reference at"_s));
    VCOMPARE(ref.getAll().size(), 2);
    // Plain paths are never cached.
    const DomItem plain = envItem.path(rootOf(docA).withField(u"prototypes").withIndex(1));
    VCOMPARE(itemLabel(plain.get()), u"ZelObject:B"_s);
    // Asking for an entry that was not stored gives the state None, which is compared as a number
    // here.
    VCOMPARE(int(RefCacheEntry::forPath(plain, plain.canonicalPath()).cached),
             int(RefCacheEntry::Cached::None));
    e->clearReferenceCache();
    VCOMPARE(int(RefCacheEntry::forPath(ref, refPath).cached), int(RefCacheEntry::Cached::None));
}

void TestZelDomResolve::referenceCacheOfNothing()
{
    // A searching reference that finds nothing caches that, until cleared.
    auto e = newEnvironment();
    auto fileA = addDoc(e, docA, {component(u"A"_s, object(u"A"_s, {lookupType(u"Later"_s)}))});
    // Keeps messages about the failed lookups away from the test output while it is in scope.
    ZelDomTest::DefaultHandlerCapture quiet;
    const DomItem ref = DomItem(e).path(rootOf(docA).withField(u"prototypes").withIndex(0));
    VCOMPARE(itemLabels(ref.getAll()), VStringList());
    const RefCacheEntry entry = RefCacheEntry::forPath(ref, ref.canonicalPath());
    // All with an empty list means "searched, nothing there", which differs from None, "not
    // searched yet".
    VCOMPARE(int(entry.cached), int(RefCacheEntry::Cached::All));
    VVERIFY(entry.canonicalPaths.isEmpty());
    // The environment shares this file object, so the new component is there at once; only the
    // cached answer hides it.
    fileA->addComponent(component(u"A.Later"_s, object(u"L"_s)), AddOption::KeepExisting);
    VVERIFY(!ref.get());
    VVERIFY(ref.getAll().isEmpty());
    e->clearReferenceCache();
    // After clearing, the search runs again and finds the component under its key "Later".
    VCOMPARE(itemLabel(ref.get()), u"ZelComponent:A.Later"_s);
}

void TestZelDomResolve::referenceCacheEmptyEnds()
{
    // A descent whose last step is missing on an item reports one empty
    // item per such end; they stay in the list but not in the cache.
    auto e = newEnvironment();
    addDoc(e, docA,
           {component(u"A"_s, object(u"A"_s, {rootOf(docB)
                                                  .withEmpty()
                                                  .withField(u"children")
                                                  .withIndex(0)
                                                  .withField(u"nothing")}))});
    addDoc(e, docB, {component(u"B"_s, nestedObjects())});
    const DomItem ref = DomItem(e).path(rootOf(docA).withField(u"prototypes").withIndex(0));
    // Announced twice, as the warning comes once for each of the two empty items.
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"^getAll of reference at .* visits empty items.$"_s));
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"^getAll of reference at .* visits empty items.$"_s));
    VCOMPARE(itemLabels(ref.getAll()), (VStringList{u"Empty"_s, u"Empty"_s}));
    const RefCacheEntry entry = RefCacheEntry::forPath(ref, ref.canonicalPath());
    VCOMPARE(int(entry.cached), int(RefCacheEntry::Cached::All));
    // The entry says All with no paths: an empty item has no target worth storing.
    VVERIFY(entry.canonicalPaths.isEmpty());
}

// A name without dots is searched through the scopes whatever type is asked for. With dots, the
// first part is found that way, the later parts inside what was found, and the type applies to the
// last part.
void TestZelDomResolve::lookup_data()
{
    VTest::addColumn<VString>("from");
    VTest::addColumn<VString>("target");
    VTest::addColumn<LookupType>("type");
    VTest::addColumn<VStringList>("found");

    VTest::newRow("binding of the object")
        << u"x"_s << u"x"_s << LookupType::Symbol << VStringList{u"Binding:x"_s};
    // Inner knows no p, so the search moves out to Rect with its definition and then to the
    // prototype Base with its binding. Both are results.
    VTest::newRow("outer object, then prototype")
        << u"inner"_s << u"p"_s << LookupType::Property
        << VStringList{u"PropertyDefinition:p"_s, u"Binding:p"_s};
    VTest::newRow("one part ignores the type") << u"inner"_s << u"Helper"_s << LookupType::Method
                                               << VStringList{u"ZelComponent:A.Helper"_s};
    VTest::newRow("id") << u"inner"_s << u"root"_s << LookupType::Binding
                        << VStringList{u"Id:root"_s};
    // Colors is declared in the component A.Helper; it is found from Inner because the walk also
    // visits the other components of the file.
    VTest::newRow("enumeration of another component")
        << u"inner"_s << u"Colors"_s << LookupType::Symbol << VStringList{u"EnumDecl:Colors"_s};
    // The method m of Rect is found first, then the parameter inside it.
    VTest::newRow("method parameter")
        << u"root"_s << u"m.arg"_s << LookupType::Symbol << VStringList{u"MethodParameter:arg"_s};
    VTest::newRow("dotted method")
        << u"inner"_s << u"root.m"_s << LookupType::Method << VStringList{u"MethodInfo:m"_s};
    // The id leads to Rect, which has a p, but as a property. Asked for a method, the last part
    // finds nothing.
    VTest::newRow("dotted, other kind")
        << u"inner"_s << u"root.p"_s << LookupType::Method << VStringList();
    VTest::newRow("dotted property, through the prototype")
        << u"inner"_s << u"root.p"_s << LookupType::Property
        << VStringList{u"PropertyDefinition:p"_s, u"Binding:p"_s};
    // c is declared in Base alone, so the part after the dot is searched along the prototype chain
    // of Rect too.
    VTest::newRow("dotted binding") << u"inner"_s << u"root.c"_s << LookupType::PropertyDef
                                    << VStringList{u"PropertyDefinition:c"_s};
    // Colors is found, but as an enumeration it cannot be searched further. The result is empty
    // and nothing is reported.
    VTest::newRow("middle part not an object")
        << u"inner"_s << u"Colors.Red.x"_s << LookupType::Symbol << VStringList();
    VTest::newRow("two dots") << u"inner"_s << u"root..p"_s << LookupType::Symbol << VStringList();
    // No message here, unlike a path with an empty lookup name, which gives a warning when
    // resolved.
    VTest::newRow("empty") << u"inner"_s << VString() << LookupType::Symbol << VStringList();
    VTest::newRow("unknown") << u"inner"_s << u"nothing"_s << LookupType::Symbol << VStringList();
    VTest::newRow("native type, none loaded")
        << u"inner"_s << u"VList<Item*>"_s << LookupType::CppType << VStringList();
}

void TestZelDomResolve::lookup()
{
    VFETCH(VString, from);
    VFETCH(VString, target);
    VFETCH(LookupType, type);
    VFETCH(VStringList, found);
    ZelDomTest::MessageCollector collector;
    VCOMPARE(
        itemLabels(start(from).lookup(target, type, LookupOption::Normal, collector.handler())),
        found);
    // Names that are not found stay silent in every row.
    VCOMPARE(collector.summary(), VStringList());
}

void TestZelDomResolve::lookupFirstPrefersOwnDeclaration()
{
    const DomItem root = start(u"root"_s);
    // Both the definition in Rect and the binding in Base match p; the object's own scope comes
    // before its prototype, so the definition wins.
    const DomItem own = root.lookupFirst(u"p"_s);
    VCOMPARE(itemLabel(own), u"PropertyDefinition:p"_s);
    VVERIFY(own.canonicalPath() ==
            rootOf(docA).withField(u"propertyDefs").withKey(u"p"_s).withIndex(0));
    // A visitor that stops at once stops every nested walk.
    int calls = 0;
    // The stop has to pass from the prototype and scope walks up to the caller. Otherwise the
    // binding in Base would raise the count to 2.
    VVERIFY(!root.visitLookup(u"p"_s, [&calls](const DomItem &) {
        ++calls;
        return false;
    }));
    VCOMPARE(calls, 1);
    VVERIFY(!root.lookupFirst(u"nothing"_s));
}

void TestZelDomResolve::propertyInfo()
{
    const DomItem root = start(u"root"_s);
    const PropertyInfo p = root.propertyInfoWithName(u"p"_s);
    // Definitions and bindings are collected in separate lists along the prototype chain: here one
    // from Rect and one from Base.
    VCOMPARE(itemLabels(p.propertyDefs), VStringList{u"PropertyDefinition:p"_s});
    VCOMPARE(itemLabels(p.bindings), VStringList{u"Binding:p"_s});
    // Confirms that the binding is the one in document B, since Rect itself only declares p.
    VVERIFY(p.bindings.first().canonicalPath().toString().startsWith(fileRoot(docB).toString()));
    const PropertyInfo nothing = root.propertyInfoWithName(u"zz"_s);
    VVERIFY(nothing.propertyDefs.isEmpty() && nothing.bindings.isEmpty());
    // p is listed once although both objects have it, and c comes from Base. The binding x belongs
    // to the child Inner and is not part of this object.
    VCOMPARE(root.propertyInfoNames(), (VSet<VString>{u"p"_s, u"a"_s, u"c"_s}));
    // The object's field shows the same.
    VCOMPARE(root.field(u"propertyInfos").keys(), (VSet<VString>{u"p"_s, u"a"_s, u"c"_s}));
    // Outside every object: nothing, and the walk's warning at the default
    // handler.
    ZelDomTest::DefaultHandlerCapture capture;
    VVERIFY(env.propertyInfoNames().isEmpty());
    const PropertyInfo outside = start(u"file"_s).propertyInfoWithName(u"p"_s);
    VVERIFY(outside.propertyDefs.isEmpty() && outside.bindings.isEmpty());
    // One warning for each of the two calls: the environment item and the file item both lie
    // outside any object.
    VCOMPARE(capture.summary(), (VStringList{u"Warning: Prototype chain called outside object"_s,
                                             u"Warning: Prototype chain called outside object"_s}));
}

VTEST_MAIN(TestZelDomResolve)
