// Environments: construction and copies, search paths, lookups through the
// base chain, the item view, adding and removing records, commits into the
// base and the valid environment, and loading files with the order of their
// callbacks.

#include "zeldomfilefixture.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using Options = DomEnvironment::Options;
using Option = DomEnvironment::Option;

// Under NoDependencies both callbacks of a load run before loadFile returns, so tests with these
// options can check results straight away. Tests about queued work pass
// Options(Option::SingleThreaded) instead. The two flags combine to 48, the number itemViewEntries
// expects.
const Options testOptions = Options(Option::SingleThreaded) | Option::NoDependencies;

// Pass a universe when two environments must share what they have loaded, as in keepValid and
// noReloadTakesBaseRecord. With the null default an environment is independent of the others in
// the test.
std::shared_ptr<DomEnvironment> newEnv(Options options = testOptions,
                                       const std::shared_ptr<DomUniverse> &u = nullptr)
{
    return std::make_shared<DomEnvironment>(VList<VString>(), options, DomCreationOption::Plain, u);
}

// There is no universe argument because a child uses the one of its base; construction checks this
// over two levels.
std::shared_ptr<DomEnvironment> childOf(const std::shared_ptr<DomEnvironment> &base,
                                        Options options = testOptions)
{
    return std::make_shared<DomEnvironment>(base, VList<VString>(), options,
                                            DomCreationOption::Plain);
}

// Builds the file object directly, so it goes into an environment through addZelFile without a
// load or a universe. Two calls with the same path and text still give two objects, which lets
// tests tell them apart by pointer. The timestamp is fixed at 1000 ms to keep runs repeatable.
std::shared_ptr<ZelFile> document(const VString &path, const VString &code = u"Item {}"_s)
{
    return std::make_shared<ZelFile>(path, code, VDateTime::fromMSecsSinceEpoch(1000, Vyr::UTC));
}

// A negative stopAfter collects all the names; a positive one makes the visitor decline further
// fields after that many, to test that the iteration obeys.
VStringList fieldNames(const DomItem &item, int stopAfter = -1)
{
    VStringList res;
    item.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker) {
        res.append(c.name());
        // Returning false ends the iteration. With stopAfter 2 the first name gives 1 < 2 and goes
        // on, the second gives 2 < 2 and stops, so two names come back.
        return stopAfter < 0 || res.size() < stopAfter;
    });
    return res;
}

// Sets have no fixed order, so the keys are sorted before they are compared with a written-out
// list.
VStringList sorted(const VSet<VString> &set)
{
    VStringList res(set.begin(), set.end());
    res.sort();
    return res;
}

// One call of a load callback: the path and the kinds and owners of the
// two items.
struct Call
{
    VString name;
    Path path;
    DomItem oldItem;
    DomItem newItem;
};

// Records the calls of several callbacks in one list, so the order between a file callback and an
// end callback can be checked, not just how often each one ran.
class CallLog
{
public:
    Callback callback(const VString &name)
    {
        // The lambda captures this shared pointer by value and not the log itself, so a callback
        // still held by an environment stays valid after the log is destroyed.
        auto calls = m_calls;
        return [calls, name](const Path &p, const DomItem &o, const DomItem &n) {
            calls->append(Call{name, p, o, n});
        };
    }
    const VList<Call> &calls() const { return *m_calls; }
    VStringList names() const
    {
        VStringList res;
        for (const Call &c : *m_calls)
            res.append(c.name);
        return res;
    }

private:
    std::shared_ptr<VList<Call>> m_calls = std::make_shared<VList<Call>>();
};

// Reaches the record through the item view of the universe. The result is null when the record
// found there is not an external item pair, so a caller that dereferences it relies on the path
// having been loaded.
std::shared_ptr<ExternalOwningItem> currentOfUniverse(const std::shared_ptr<DomUniverse> &u,
                                                      const VString &path)
{
    const DomItem record = DomItem(u).field(u"zelFileWithPath").key(path);
    const ExternalItemPairBase *pair = record.as<ExternalItemPairBase>();
    return pair ? pair->currentItem() : nullptr;
}

// Makes a request whose text comes from the argument, so the path need not exist on disk.
FileToLoad memoryFile(const std::shared_ptr<DomEnvironment> &env, const VString &path,
                      const VString &code = u"Item {}"_s)
{
    return FileToLoad::fromMemory(env, path, code);
}

} // namespace

// Tests are independent: each builds its own environments and, where needed, its own universe. A
// method ending in _data fills the table of rows that the method of the same name without the
// suffix reads with VFETCH.
class TestZelDomEnvironment : public VObject
{
    V_OBJECT(TestZelDomEnvironment, VObject)

private:
    void construction();
    void copyIsEmpty();
    void loadPathsAndExtraOwners();
    void lookups_data();
    void lookups();
    void keySets();
    void zelDirLookups();
    void globalScopeFromUniverse();
    void itemViewFields();
    void itemViewEntries();
    void itemViewStopsWhenDeclined();
    void addOptions();
    void removePath_data();
    void removePath();
    void commitWithoutBase();
    void commitIntoBaseAndValid();
    void fileTypeForPath_data();
    void fileTypeForPath();
    void unknownKindLoad();
    void callbackOrder_data();
    void callbackOrder();
    void missingFileLoad();
    void inMemoryWithoutFile();
    void keepValid_data();
    void keepValid();
    void noReloadTakesBaseRecord();
    void sameFileFromTwoThreads_data();
    void sameFileFromTwoThreads();
    void recordRevisions();

    // This list repeats the declarations above, the _data methods included. A new test has to be
    // entered in both places.
    V_META_BEGIN
    V_SLOT(construction)
    V_SLOT(copyIsEmpty)
    V_SLOT(loadPathsAndExtraOwners)
    V_SLOT(lookups_data)
    V_SLOT(lookups)
    V_SLOT(keySets)
    V_SLOT(zelDirLookups)
    V_SLOT(globalScopeFromUniverse)
    V_SLOT(itemViewFields)
    V_SLOT(itemViewEntries)
    V_SLOT(itemViewStopsWhenDeclined)
    V_SLOT(addOptions)
    V_SLOT(removePath_data)
    V_SLOT(removePath)
    V_SLOT(commitWithoutBase)
    V_SLOT(commitIntoBaseAndValid)
    V_SLOT(fileTypeForPath_data)
    V_SLOT(fileTypeForPath)
    V_SLOT(unknownKindLoad)
    V_SLOT(callbackOrder_data)
    V_SLOT(callbackOrder)
    V_SLOT(missingFileLoad)
    V_SLOT(inMemoryWithoutFile)
    V_SLOT(keepValid_data)
    V_SLOT(keepValid)
    V_SLOT(noReloadTakesBaseRecord)
    V_SLOT(sameFileFromTwoThreads_data)
    V_SLOT(sameFileFromTwoThreads)
    V_SLOT(recordRevisions)
    V_META_END
};

void TestZelDomEnvironment::construction()
{
    // The empty DomItem names no universe to share, so the environment has to make one; the checks
    // below rely on its default name.
    const auto root = DomEnvironment::create(VList<VString>{u"/p"_s}, testOptions,
                                             DomCreationOption::PlainNoComments, DomItem());
    VVERIFY(root->universe());
    VVERIFY(root->universe()->name().startsWith(u"universe"_s));
    const auto child = childOf(root);
    const auto grandChild = childOf(child);
    VCOMPARE(grandChild->universe(), root->universe());
    // The canonical path does not show the depth in the chain: an environment two levels above its
    // root is still plain $env.
    VCOMPARE(grandChild->canonicalPath().toString(), u"$env"_s);
    // Compared as a number on purpose, so that a shift in the numbering of the kinds fails here.
    VCOMPARE(int(grandChild->kind()), 47);
    VCOMPARE(grandChild->globalScopeName(), VString());
    // An environment item is no universe: a new universe is made.
    const auto other = DomEnvironment::create(VList<VString>(), testOptions,
                                              DomCreationOption::Plain, DomItem(root));
    VVERIFY(other->universe() != root->universe());
    const auto shared = DomEnvironment::create(VList<VString>(), testOptions,
                                               DomCreationOption::Plain, DomItem(root->universe()));
    VCOMPARE(shared->universe(), root->universe());

    // Both the order and the versions matter: ZEL 1.0 comes first, then VyrZel with major version
    // 6. The last check pins that the second import is not flagged implicit although it is in this
    // list.
    const VList<Import> imports = root->implicitImports();
    VCOMPARE(imports.size(), 2);
    VCOMPARE(imports.at(0).uri.toString(), u"ZEL"_s);
    VCOMPARE(imports.at(0).version.majorVersion, 1);
    VCOMPARE(imports.at(0).version.minorVersion, 0);
    VCOMPARE(imports.at(1).uri.toString(), u"VyrZel"_s);
    VCOMPARE(imports.at(1).version.majorVersion, 6);
    VVERIFY(!imports.at(1).implicit);
}

// A copy keeps the configuration (base, load paths, options, creation option) but starts without
// the records of its source.
void TestZelDomEnvironment::copyIsEmpty()
{
    const auto base = newEnv();
    const auto child =
        std::make_shared<DomEnvironment>(base, VList<VString>{u"/q"_s}, Options(Option::KeepValid),
                                         DomCreationOption::PlainNoComments);
    // The child is filled first, because the empty sets checked in the copy would otherwise prove
    // nothing.
    child->addZelFile(document(u"/a.zel"_s), AddOption::Overwrite);
    child->addGlobalScope(std::make_shared<GlobalScope>(u"g"_s), AddOption::Overwrite);
    child->addAllLoadedCallback(DomItem(child), nullptr);
    const auto copy = child->makeCopy(DomItem(child));
    VCOMPARE(copy->base(), base);
    VCOMPARE(copy->loadPaths(), VList<VString>{u"/q"_s});
    VCOMPARE(copy->options(), Options(Option::KeepValid));
    VCOMPARE(copy->domCreationOption(), DomCreationOption::PlainNoComments);
    // ThisOnly restricts the check to records held by the copy itself, leaving out what it could
    // find through its base.
    VVERIFY(copy->zelFilePaths(EnvLookup::ThisOnly).isEmpty());
    VVERIFY(copy->globalScopeNames(EnvLookup::ThisOnly).isEmpty());
    // An environment without a base has to hand on its universe directly, and its copy must not
    // gain a base.
    const auto rootCopy = base->makeCopy(DomItem(base));
    VCOMPARE(rootCopy->universe(), base->universe());
    VVERIFY(!rootCopy->base());
}

void TestZelDomEnvironment::loadPathsAndExtraOwners()
{
    const auto env = newEnv();
    env->setLoadPaths(VList<VString>{u"/a"_s, u"/b"_s});
    VCOMPARE(env->loadPaths(), (VList<VString>{u"/a"_s, u"/b"_s}));
    auto owner = std::make_shared<MockOwner>();
    env->setExtraOwningItem(u"testOwner"_s, owner);
    // A null owner is not stored under its name, so the count below stays at 1.
    env->setExtraOwningItem(u"other"_s, std::shared_ptr<MockOwner>());
    VCOMPARE(env->extraOwningItems().size(), 1);
    const DomItem envItem(env);
    VCOMPARE(envItem.path(u"$env.testOwner"_s).owningItemPtr(),
             std::static_pointer_cast<OwningItem>(owner));
    // Extra owners are listed ahead of the built-in fields. After clearExtraOwningItems the first
    // name is universe again, as checked at the end.
    VCOMPARE(fieldNames(envItem).first(), u"testOwner"_s);
    auto second = std::make_shared<MockOwner>();
    // Setting the same name again replaces the owner. The lookup goes through the existing
    // envItem, so the item view reads the current state and not a snapshot.
    env->setExtraOwningItem(u"testOwner"_s, second);
    VCOMPARE(envItem.path(u"$env.testOwner"_s).owningItemPtr(),
             std::static_pointer_cast<OwningItem>(second));
    env->clearExtraOwningItems();
    VCOMPARE(fieldNames(envItem).first(), u"universe"_s);
}

void TestZelDomEnvironment::lookups_data()
{
    // Where the document is recorded (in the root, the middle environment
    // and the leaf of a chain of three) and what each mode finds from the
    // leaf ("-" nothing).
    VTest::addColumn<VString>("recordedIn");
    VTest::addColumn<VString>("thisAndBases");
    VTest::addColumn<VString>("thisOnly");
    VTest::addColumn<VString>("basesOnly");
    VTest::newRow("root only") << u"root"_s << u"root"_s << u"-"_s << u"root"_s;
    VTest::newRow("leaf only") << u"leaf"_s << u"leaf"_s << u"leaf"_s << u"-"_s;
    VTest::newRow("leaf and root") << u"leaf root"_s << u"leaf"_s << u"leaf"_s << u"root"_s;
    // Bases are searched from the nearest outwards: from the leaf, both modes that look at bases
    // stop at the middle record and do not reach the one in the root.
    VTest::newRow("middle and root") << u"middle root"_s << u"middle"_s << u"-"_s << u"middle"_s;
    VTest::newRow("nowhere") << VString() << u"-"_s << u"-"_s << u"-"_s;
}

// Every recorded document has the same path and text, so the test tells the records apart by
// address. For "leaf root" the map holds two addresses, and the address returned for a mode shows
// which environment answered.
void TestZelDomEnvironment::lookups()
{
    VFETCH(VString, recordedIn);
    VFETCH(VString, thisAndBases);
    VFETCH(VString, thisOnly);
    VFETCH(VString, basesOnly);
    const auto root = newEnv();
    const auto middle = childOf(root);
    const auto leaf = childOf(middle);
    VMap<VString, std::shared_ptr<DomEnvironment>> envs{
        {u"root"_s, root}, {u"middle"_s, middle}, {u"leaf"_s, leaf}};
    VMap<const void *, VString> names;
    for (const VString &name : recordedIn.split(u' ', Vyr::SkipEmptyParts)) {
        envs.value(name)->addZelFile(document(u"/d.zel"_s), AddOption::Overwrite);
        // ThisOnly fetches the record just added here and not one further up the chain. The raw
        // pointer is safe as a key because the environment keeps the record alive for the whole
        // test.
        names.insert(envs.value(name)->zelFileWithPath(u"/d.zel"_s, EnvLookup::ThisOnly).get(),
                     name);
    }
    // Turns the outcome of a lookup into the notation of the table: the name of the environment
    // holding the record, or "-" when nothing was found.
    auto where = [&](EnvLookup mode) {
        const auto r = leaf->zelFileWithPath(u"/d.zel"_s, mode);
        return r ? names.value(r.get()) : u"-"_s;
    };
    VCOMPARE(where(EnvLookup::ThisAndBases), thisAndBases);
    VCOMPARE(where(EnvLookup::ThisOnly), thisOnly);
    VCOMPARE(where(EnvLookup::BasesOnly), basesOnly);
    // Keys differing in letter case are other files.
    VVERIFY(!leaf->zelFileWithPath(u"/D.zel"_s));
}

// The sets for the child and its base are merged, so /both.zel, recorded in both, is listed once.
// BasesOnly still lists it: a record in the child does not hide the key of the base there.
void TestZelDomEnvironment::keySets()
{
    const auto base = newEnv();
    const auto child = childOf(base);
    base->addZelFile(document(u"/base.zel"_s), AddOption::Overwrite);
    base->addZelFile(document(u"/both.zel"_s), AddOption::Overwrite);
    child->addZelFile(document(u"/both.zel"_s), AddOption::Overwrite);
    child->addZelFile(document(u"/child.zel"_s), AddOption::Overwrite);
    VCOMPARE(sorted(child->zelFilePaths(EnvLookup::ThisAndBases)),
             VStringList({u"/base.zel"_s, u"/both.zel"_s, u"/child.zel"_s}));
    VCOMPARE(sorted(child->zelFilePaths(EnvLookup::ThisOnly)),
             VStringList({u"/both.zel"_s, u"/child.zel"_s}));
    VCOMPARE(sorted(child->zelFilePaths(EnvLookup::BasesOnly)),
             VStringList({u"/base.zel"_s, u"/both.zel"_s}));
    VVERIFY(child->jsFilePaths().isEmpty());
}

void TestZelDomEnvironment::zelDirLookups()
{
    const auto env = newEnv();
    auto zeldir = std::make_shared<ZeldirFile>();
    VVERIFY(!env->zelDirWithPath(u"/m"_s));
    // The capture has to exist before the add and the listing below, or the warning would reach
    // the normal handler and the summary would be empty.
    ZelDomTest::DefaultHandlerCapture capture;
    // Records are keyed by the file's canonical path; one not ending in
    // /zeldir is left out of the folder list with a warning.
    env->addZeldirFile(zeldir, AddOption::Overwrite);
    VCOMPARE(sorted(env->zelDirPaths()), VStringList());
    VCOMPARE(capture.summary(), VStringList({u"Warning: Unexpected path not ending with zeldir in "
                                             u"zeldirFilePaths: "_s}));
}

void TestZelDomEnvironment::globalScopeFromUniverse()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto env = newEnv(testOptions, u);
    const auto child = childOf(env);
    // The first call makes the record and the second returns the same one, so repeated requests do
    // not replace a scope already in use.
    const auto record = env->ensureGlobalScopeWithName(VString());
    VVERIFY(record);
    VCOMPARE(env->ensureGlobalScopeWithName(VString()), record);
    const auto univRecord = u->ensureGlobalScopeWithName(VString());
    // The environment holds its own copy of the universe's scope.
    VVERIFY(record->currentItem() != univRecord->currentItem());
    // The copy remembers the revision it was made from, which is how it can be traced to the item
    // in the universe.
    VCOMPARE(record->currentItem()->derivedFrom(), univRecord->currentItem()->revision());
    // A child finds the base's record instead of making one.
    VCOMPARE(child->ensureGlobalScopeWithName(VString()), record);
    // Confirms that the lookup through the base left no record behind in the child itself.
    VVERIFY(child->globalScopeNames(EnvLookup::ThisOnly).isEmpty());
}

// Pins the full list of fields and their order. The name base appears although this environment
// has none; itemViewEntries shows that its value is then an empty item.
void TestZelDomEnvironment::itemViewFields()
{
    const auto env = newEnv();
    VCOMPARE(
        fieldNames(DomItem(env)),
        VStringList({u"universe"_s, u"options"_s, u"base"_s, u"loadPaths"_s, u"globalScopeName"_s,
                     u"globalScopeWithName"_s, u"zelDirectoryWithPath"_s, u"zeldirFileWithPath"_s,
                     u"zeldirWithPath"_s, u"zelFileWithPath"_s, u"jsFileWithPath"_s,
                     u"zeltypesFileWithPath"_s, u"moduleIndexWithUri"_s, u"loadsWithWork"_s,
                     u"inProgress"_s, u"loadInfo"_s, u"imports"_s, u"nAllLoadedCallbacks"_s}));
}

void TestZelDomEnvironment::itemViewEntries()
{
    const auto base = newEnv();
    const auto env = childOf(base);
    env->setLoadPaths(VList<VString>{u"/p"_s});
    const DomItem item(env);
    // 48 is the combined value of the two flags in testOptions, which childOf passes on by
    // default.
    VCOMPARE(item.field(u"options").value().toInteger(), 48);
    VVERIFY(!DomItem(base).field(u"base"));
    VCOMPARE(item.field(u"base").owningItemPtr(), std::static_pointer_cast<OwningItem>(base));
    VCOMPARE(item.field(u"universe").owningItemPtr(),
             std::static_pointer_cast<OwningItem>(base->universe()));
    VCOMPARE(item.field(u"loadPaths").indexes(), 1);
    VCOMPARE(item.field(u"loadPaths").index(0).value().toString(), u"/p"_s);
    VCOMPARE(item.field(u"imports").indexes(), 2);
    VCOMPARE(item.field(u"nAllLoadedCallbacks").value().toInteger(), 0);
    VCOMPARE(item.field(u"loadsWithWork").indexes(), 0);

    base->addZelFile(document(u"/both.zel"_s), AddOption::Overwrite);
    base->addZelFile(document(u"/base.zel"_s), AddOption::Overwrite);
    env->addZelFile(document(u"/both.zel"_s), AddOption::Overwrite);
    const DomItem files = item.field(u"zelFileWithPath");
    // The map covers the whole chain: /base.zel is held by the base alone, yet it is listed among
    // the keys of the child.
    VCOMPARE(files.sortedKeys(), VStringList({u"/base.zel"_s, u"/both.zel"_s}));
    // For a key present in both environments the view gives the record of the child, in line with
    // zelFileWithPath.
    VCOMPARE(files.key(u"/both.zel"_s).owningItemPtr(),
             std::static_pointer_cast<OwningItem>(env->zelFileWithPath(u"/both.zel"_s)));
    // A record's canonical path leads back to it.
    const DomItem record = files.key(u"/both.zel"_s);
    // The path starts at $top and not at $env, yet it resolves from the environment item, as the
    // next check shows.
    VCOMPARE(record.canonicalPath().toString(), u"$top.zelFileWithPath[\"/both.zel\"]"_s);
    VCOMPARE(item.path(record.canonicalPath()).owningItemPtr(), record.owningItemPtr());
    VCOMPARE(fieldNames(record),
             VStringList({u"currentRevision"_s, u"lastRevision"_s, u"lastValidRevision"_s,
                          u"currentItem"_s, u"currentExposedAt"_s}));
    // Stopping early must also work inside a record, not just at the level of the environment.
    VCOMPARE(fieldNames(record, 2), VStringList({u"currentRevision"_s, u"lastRevision"_s}));

    const DomItem loadInfos = item.field(u"loadInfo");
    // The first key is a broken path, without its closing quote and bracket; the second is well
    // formed but has no load behind it. Both must give an empty item.
    VVERIFY(!loadInfos.key(u"$env.zelFileWithPath[\"x"_s));
    VVERIFY(!loadInfos.key(u"$env.nothing"_s));
}

// The visitor declines after its second call, so the iteration has to stop before the base field.
void TestZelDomEnvironment::itemViewStopsWhenDeclined()
{
    const auto env = newEnv();
    VCOMPARE(fieldNames(DomItem(env), 2), VStringList({u"universe"_s, u"options"_s}));
}

// KeepExisting stores a file when the path is free and leaves an existing record alone; Overwrite
// puts the new file in its place. The checks compare pointers, so the record must hand back the
// very object that was added.
void TestZelDomEnvironment::addOptions()
{
    const auto env = newEnv();
    const auto first = document(u"/a.zel"_s);
    const auto second = document(u"/a.zel"_s, u"Item { x: 1 }"_s);
    env->addZelFile(first, AddOption::KeepExisting);
    env->addZelFile(second, AddOption::KeepExisting);
    VCOMPARE(env->zelFileWithPath(u"/a.zel"_s)->current(), first);
    env->addZelFile(second, AddOption::Overwrite);
    VCOMPARE(env->zelFileWithPath(u"/a.zel"_s)->current(), second);
    // Records of global scopes go under the scope's name.
    env->addGlobalScope(std::make_shared<GlobalScope>(u"g"_s), AddOption::KeepExisting);
    VVERIFY(env->globalScopeWithName(u"g"_s));
    // The point here is that the call returns when given a null scope.
    env->addGlobalScope(nullptr, AddOption::Overwrite);
}

void TestZelDomEnvironment::removePath_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VStringList>("kept");
    // /a/bc.zel begins with the same characters as /a/b but does not lie in that folder, so it
    // catches a plain prefix comparison.
    const VStringList all{u"/a/b"_s, u"/a/b/c.zel"_s, u"/a/bc.zel"_s};
    // Removing a folder takes its own record and those below it: /a/b and /a/b/c.zel go, /a/bc.zel
    // stays.
    VTest::newRow("folder") << u"/a/b"_s << VStringList({u"/a/bc.zel"_s});
    // Pins that a path with a trailing separator matches nothing, not even /a/b/c.zel.
    VTest::newRow("trailing separator") << u"/a/b/"_s << all;
    VTest::newRow("empty path removes nothing") << VString() << all;
}

void TestZelDomEnvironment::removePath()
{
    VFETCH(VString, path);
    VFETCH(VStringList, kept);
    const auto base = newEnv();
    const auto env = childOf(base);
    // The same three paths go into both environments, so the count of 3 in the base shows that a
    // removal in the child does not spread upwards.
    for (const VString &p : {u"/a/b"_s, u"/a/b/c.zel"_s, u"/a/bc.zel"_s}) {
        env->addZelFile(document(p), AddOption::Overwrite);
        base->addZelFile(document(p), AddOption::Overwrite);
    }
    // The scope is named like the folder. It survives because global scopes are keyed by name and
    // are not treated as paths.
    env->addGlobalScope(std::make_shared<GlobalScope>(u"/a/b"_s), AddOption::Overwrite);
    env->removePath(path);
    VCOMPARE(sorted(env->zelFilePaths(EnvLookup::ThisOnly)), kept);
    VCOMPARE(base->zelFilePaths().size(), 3);
    VVERIFY(env->globalScopeWithName(u"/a/b"_s, EnvLookup::ThisOnly));
}

// Without a base the commit reports false, and it stops before the valid environment is touched
// even though the file parses.
void TestZelDomEnvironment::commitWithoutBase()
{
    const auto env = newEnv();
    const auto valid = newEnv();
    env->addZelFile(document(u"/a.zel"_s), AddOption::Overwrite);
    VVERIFY(!env->commitToBase(DomItem(env), valid));
    VVERIFY(valid->zelFilePaths().isEmpty());
}

// Covers a commit with two targets: the base takes over what the child holds, while the valid
// environment takes files that parse and otherwise keeps its older version.
void TestZelDomEnvironment::commitIntoBaseAndValid()
{
    const auto base = newEnv();
    const auto valid = newEnv();
    const auto child = childOf(base);
    const auto good = document(u"/good.zel"_s);
    // The missing closing brace makes this text fail to parse. The older text for the same path
    // does parse, and it is what the valid environment must still hold after the commit.
    const auto broken = document(u"/broken.zel"_s, u"Item {"_s);
    const auto oldBroken = document(u"/broken.zel"_s, u"Item { old: 1 }"_s);
    valid->addZelFile(oldBroken, AddOption::Overwrite);
    // A different version of the file is already in the base, so the commit has to replace a
    // record and not merely add one.
    base->addZelFile(document(u"/good.zel"_s, u"Item { base: 1 }"_s), AddOption::Overwrite);
    child->addZelFile(good, AddOption::Overwrite);
    child->addZelFile(broken, AddOption::Overwrite);
    auto load =
        std::make_shared<LoadInfo>(Path::fromString(u"$env.zelFileWithPath[\"/good.zel\"]"_s));
    child->addLoadInfo(DomItem(child), load);

    VVERIFY(child->commitToBase(DomItem(child), valid));
    // The child's records win in the base and are shared, not copied.
    VCOMPARE(base->zelFileWithPath(u"/good.zel"_s), child->zelFileWithPath(u"/good.zel"_s));
    // The broken file does reach the base; the check for parse errors applies to the valid
    // environment alone.
    VCOMPARE(base->zelFileWithPath(u"/broken.zel"_s)->current(), broken);
    // Load records travel with the commit too, and they are found again under the path of the
    // element they describe.
    VCOMPARE(base->loadInfo(load->elementCanonicalPath()), load);
    // Only files that parsed reach the valid environment.
    VCOMPARE(valid->zelFileWithPath(u"/good.zel"_s)->current(), good);
    VCOMPARE(valid->zelFileWithPath(u"/broken.zel"_s)->current(), oldBroken);

    // A later commit without a valid environment still reaches the first one.
    const auto later = document(u"/later.zel"_s);
    child->addZelFile(later, AddOption::Overwrite);
    VVERIFY(child->commitToBase(DomItem(child), nullptr));
    VCOMPARE(valid->zelFileWithPath(u"/later.zel"_s)->current(), later);
    // The child keeps its own records.
    VCOMPARE(child->zelFilePaths(EnvLookup::ThisOnly).size(), 3);
}

void TestZelDomEnvironment::fileTypeForPath_data()
{
    VTest::addColumn<VString>("relative");
    VTest::addColumn<bool>("isFolder");
    VTest::addColumn<int>("kind");
    VTest::newRow("document") << u"a.zel"_s << false << int(DomType::ZelFile);
    VTest::newRow("document in capitals") << u"B.ZEL"_s << false << int(DomType::ZelFile);
    VTest::newRow("annotation") << u"a.ZelAnnotation"_s << false << int(DomType::ZelFile);
    VTest::newRow("types") << u"a.zeltypes"_s << false << int(DomType::ZeltypesFile);
    // The zeltypes suffix is matched with its letter case, unlike the document, module file and
    // script names in this table.
    VTest::newRow("types in capitals") << u"b.ZELTYPES"_s << false << int(DomType::Empty);
    VTest::newRow("module file") << u"m/zeldir"_s << false << int(DomType::ZeldirFile);
    VTest::newRow("module file in capitals") << u"m/ZELDIR"_s << false << int(DomType::ZeldirFile);
    // The whole file name has to be zeldir; a name that merely ends in it is not recognised.
    VTest::newRow("named like a module file") << u"m/xzeldir"_s << false << int(DomType::Empty);
    VTest::newRow("folder") << u"f"_s << true << int(DomType::ZelDirectory);
    VTest::newRow("folder named like a script") << u"f.js"_s << true << int(DomType::ZelDirectory);
    // Together with the row above this fixes the order of the tests: the document suffix is
    // decided before the check for a folder, and the script suffix after it. Hence f.zel gives a
    // document kind and f.js a directory.
    VTest::newRow("folder named like a document") << u"f.zel"_s << true << int(DomType::ZelFile);
    VTest::newRow("script") << u"s.JS"_s << false << int(DomType::JsFile);
    VTest::newRow("module script") << u"s.mjs"_s << false << int(DomType::JsFile);
    VTest::newRow("other") << u"readme.txt"_s << false << int(DomType::Empty);
}

void TestZelDomEnvironment::fileTypeForPath()
{
    VFETCH(VString, relative);
    VFETCH(bool, isFolder);
    VFETCH(int, kind);
    ZelDomTest::FileFixture dir;
    // All files hold the same "x", so the kind can come from the name and from being a folder, not
    // from the text.
    const VString path = isFolder ? dir.mkdir(relative) : dir.write(relative, "x");
    const auto env = newEnv();
    ZelDomTest::DefaultHandlerCapture capture;
    VCOMPARE(int(env->fileTypeForPath(DomItem(env), path)), kind);
    // An unrecognised name is reported twice: to the default message handler and in the local
    // errors of the environment.
    if (kind == int(DomType::Empty)) {
        VCOMPARE(capture.summary(),
                 VStringList({u"Error: Could not detect type of file "_s + path}));
        VCOMPARE(env->localErrors().size(), 1);
    } else {
        VVERIFY(capture.messages().isEmpty());
    }
}

void TestZelDomEnvironment::unknownKindLoad()
{
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"b.ZELTYPES"_s, "x");
    // Dependencies stay enabled here, so the end callback would wait for the queue if the load had
    // put work on it.
    const auto env = newEnv(Options(Option::SingleThreaded));
    ZelDomTest::DefaultHandlerCapture capture;
    ZelDomTest::MessageCollector errors;
    CallLog log;
    // The two errors go to different places: the failed detection reaches the default handler,
    // caught by capture, while the refused load reaches the handler passed in here.
    env->loadFile(FileToLoad::fromFileSystem(env, path), log.callback(u"file"_s),
                  log.callback(u"end"_s), std::nullopt, errors.handler());
    VCOMPARE(capture.summary(), VStringList({u"Error: Could not detect type of file "_s + path}));
    VCOMPARE(errors.summary(),
             VStringList({u"Error: Unexpected file to load: '"_s + path + u"'"_s}));
    // A refused load still makes both calls, so a caller waiting for either one is not left
    // hanging. The queue is not run by the test, so both come from loadFile itself.
    VCOMPARE(log.names(), VStringList({u"file"_s, u"end"_s}));
    for (const Call &c : log.calls()) {
        VCOMPARE(c.path.toString(), u"$env"_s);
        VVERIFY(!c.oldItem && !c.newItem);
    }
}

void TestZelDomEnvironment::callbackOrder_data()
{
    // Load one document twice with the five-argument form and run the queue:
    // the calls seen, in order, as "<callback>:<path>:<old owner>:<new owner>"
    // with "rec" for the environment's record, "-" for an empty item.
    VTest::addColumn<bool>("noDependencies");
    VTest::addColumn<VStringList>("expected");
    const VString rec = u"$top.zelFileWithPath[\"/mem/a.zel\"]"_s;
    // With dependencies the end callbacks wait for the queue, so both file calls come first. The
    // first file call has no old item; the second finds the record of the first load and passes it
    // as both old and new.
    VTest::newRow("with dependencies")
        << false
        << VStringList({u"file:"_s + rec + u":-:rec"_s, u"file:"_s + rec + u":rec:rec"_s,
                        u"end:"_s + rec + u":rec:rec"_s, u"end:"_s + rec + u":rec:rec"_s});
    // Without dependencies the end call follows its file call inside each loadFile. The second
    // load finds the record but no load info for it, so its file call carries $env and empty
    // items, while its end call still names the record.
    VTest::newRow("without dependencies")
        << true
        << VStringList({u"file:"_s + rec + u":-:rec"_s, u"end:"_s + rec + u":rec:rec"_s,
                        u"file:$env:-:-"_s, u"end:"_s + rec + u":rec:rec"_s});
}

void TestZelDomEnvironment::callbackOrder()
{
    VFETCH(bool, noDependencies);
    VFETCH(VStringList, expected);
    const auto env = newEnv(noDependencies ? testOptions : Options(Option::SingleThreaded));
    CallLog log;
    ZelDomTest::DefaultHandlerCapture capture;
    for (int i = 0; i < 2; ++i) {
        env->loadFile(memoryFile(env, u"/mem/a.zel"_s), log.callback(u"file"_s),
                      log.callback(u"end"_s));
    }
    // Runs the queued work. In the row with dependencies the two end calls would be absent from
    // the log without it.
    env->loadPendingDependencies();
    const auto record = env->zelFileWithPath(u"/mem/a.zel"_s);
    VVERIFY(record);
    // Reduces an item to the notation of the table by comparing its owner with the one record the
    // environment holds after both loads; "other" would mean that a second record was made on the
    // way.
    auto describe = [&](const DomItem &item) {
        if (!item)
            return u"-"_s;
        return item.owningItemPtr() == std::static_pointer_cast<OwningItem>(record) ? u"rec"_s
                                                                                    : u"other"_s;
    };
    VStringList seen;
    for (const Call &c : log.calls())
        seen.append(c.name + u":"_s + c.path.toString() + u":"_s + describe(c.oldItem) + u":"_s +
                    describe(c.newItem));
    VCOMPARE(seen, expected);
    // The repeated load without dependencies leaves this message in the local errors. With
    // dependencies the load info exists, and the list must stay empty.
    if (noDependencies)
        VCOMPARE(env->localErrors().values().first().message, u"missing load info in "_s);
    else
        VVERIFY(env->localErrors().isEmpty());
}

void TestZelDomEnvironment::missingFileLoad()
{
    const auto env = newEnv(Options(Option::SingleThreaded));
    ZelDomTest::MessageCollector errors;
    CallLog log;
    // The error goes to the handler given here, and the load still answers through both callbacks.
    env->loadFile(FileToLoad::fromFileSystem(env, u"no/such/file.zel"_s), log.callback(u"file"_s),
                  log.callback(u"end"_s), std::nullopt, errors.handler());
    VCOMPARE(errors.summary(),
             VStringList({u"Error: Non existing path to load: 'no/such/file.zel'"_s}));
    // Nothing is queued, so the end callback runs at once.
    VCOMPARE(log.names(), VStringList({u"file"_s, u"end"_s}));
    // A missing file gives an empty path, unlike a file of unknown kind, whose calls carry $env.
    for (const Call &c : log.calls())
        VVERIFY(!c.path && !c.oldItem && !c.newItem);

    // A single callback without dependencies: one call with the empty path.
    const auto noDeps = newEnv();
    CallLog single;
    noDeps->loadFile(FileToLoad::fromFileSystem(noDeps, u"missing.zel"_s), single.callback(u"cb"_s),
                     std::nullopt, errors.handler());
    VCOMPARE(single.names(), VStringList({u"cb"_s}));
}

void TestZelDomEnvironment::inMemoryWithoutFile()
{
    const auto env = newEnv();
    CallLog log;
    env->loadFile(memoryFile(env, u"rel/one.zel"_s), log.callback(u"a"_s));
    env->loadFile(memoryFile(env, u"rel/two.zel"_s), log.callback(u"b"_s));
    // The keys are the relative paths exactly as given: with no file on disk they are not made
    // absolute, and the two loads stay separate records.
    VCOMPARE(sorted(env->zelFilePaths()), VStringList({u"rel/one.zel"_s, u"rel/two.zel"_s}));
    VCOMPARE(log.names(), VStringList({u"a"_s, u"b"_s}));
    VVERIFY(log.calls().at(0).newItem);

    // A null text with no file behind it cannot be loaded.
    ZelDomTest::MessageCollector errors;
    // Without a text the load depends on the file, and as there is none it ends with the same
    // message as a missing file on disk.
    env->loadFile(FileToLoad::fromMemory(env, u"rel/three.zel"_s, VString()), log.callback(u"c"_s),
                  std::nullopt, errors.handler());
    VCOMPARE(errors.summary(),
             VStringList({u"Error: Non existing path to load: 'rel/three.zel'"_s}));
    // An empty text is a text.
    env->loadFile(FileToLoad::fromMemory(env, u"rel/four.zel"_s, u""_s), log.callback(u"d"_s));
    VVERIFY(env->zelFileWithPath(u"rel/four.zel"_s));
}

void TestZelDomEnvironment::keepValid_data()
{
    VTest::addColumn<bool>("keepValid");
    VTest::newRow("keep valid") << true;
    VTest::newRow("current") << false;
}

void TestZelDomEnvironment::keepValid()
{
    VFETCH(bool, keepValid);
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    // The universe holds a clean older version and a broken newer one.
    const auto older = newEnv(testOptions, u);
    // Contents and time are given explicitly because the test depends on the dates: 1000 ms here
    // and 2000 ms for the broken text below, which makes the broken version the newer one.
    older->loadFile(FileToLoad(older, u"/k.zel"_s, u"/k.zel"_s,
                               FileToLoad::InMemoryContents{
                                   u"Item {}"_s, VDateTime::fromMSecsSinceEpoch(1000, Vyr::UTC)}),
                    nullptr);
    const auto clean = older->zelFileWithPath(u"/k.zel"_s)->current();
    // KeepValid is the sole difference between the two rows; the universe and both loads are the
    // same.
    const Options options = keepValid ? testOptions | Option::KeepValid : testOptions;
    const auto env = newEnv(options, u);
    CallLog log;
    // This environment parses the broken text itself.
    env->loadFile(FileToLoad(env, u"/k.zel"_s, u"/k.zel"_s,
                             FileToLoad::InMemoryContents{
                                 u"Item {"_s, VDateTime::fromMSecsSinceEpoch(2000, Vyr::UTC)}),
                  log.callback(u"file"_s));
    const auto record = env->zelFileWithPath(u"/k.zel"_s);
    VVERIFY(record);
    // With KeepValid the new environment takes the very object that the older one loaded, reached
    // through the shared universe, although the text it was given is broken. Without the option it
    // gets the broken version, which is not valid.
    VCOMPARE(record->current() == clean, keepValid);
    VCOMPARE(record->current()->isValid(), keepValid);
    // The callback names the new record, with no previous one.
    VCOMPARE(log.calls().size(), 1);
    // The clean version lives in the universe and in the other environment. This environment had
    // no record for the path, so there is no old item to report.
    VVERIFY(!log.calls().at(0).oldItem);
    VCOMPARE(log.calls().at(0).newItem.owningItemPtr(),
             std::static_pointer_cast<OwningItem>(record));
}

void TestZelDomEnvironment::noReloadTakesBaseRecord()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto base = newEnv(testOptions, u);
    base->loadFile(memoryFile(base, u"/n.zel"_s), nullptr);
    const auto baseRecord = base->zelFileWithPath(u"/n.zel"_s);
    // NoReload is set on the child alone; the base has loaded the file in the usual way.
    const auto child = childOf(base, testOptions | Option::NoReload);
    CallLog log;
    // A changed text is not read: the base's record is taken over.
    child->loadFile(memoryFile(child, u"/n.zel"_s, u"Item { changed: 1 }"_s),
                    log.callback(u"file"_s));
    // ThisOnly shows that the child now has a record of its own. The next checks show that it is a
    // new record around the same document object, linked to the record of the base by derivedFrom.
    const auto record = child->zelFileWithPath(u"/n.zel"_s, EnvLookup::ThisOnly);
    VVERIFY(record);
    VVERIFY(record != baseRecord);
    VCOMPARE(record->current(), baseRecord->current());
    VCOMPARE(record->derivedFrom(), baseRecord->revision());
    VCOMPARE(record->currentRevision(DomItem(child)), baseRecord->currentRevision(DomItem(base)));
    // The universe still has the first text, so the changed one did not get that far either.
    VCOMPARE(currentOfUniverse(u, u"/n.zel"_s)->code(), u"Item {}"_s);
}

void TestZelDomEnvironment::sameFileFromTwoThreads_data()
{
    VTest::addColumn<int>("source");
    VTest::newRow("document on disk") << 0;
    VTest::newRow("document in memory") << 1;
    VTest::newRow("directory") << 2;
}

void TestZelDomEnvironment::sameFileFromTwoThreads()
{
    // Both threads must get the one record of the file, never the empty
    // items of a record met before its load record exists. The window is
    // short: many rounds, each thread released at the same moment.
    VFETCH(int, source);
    ZelDomTest::FileFixture dir;
    const VString folder = dir.mkdir(u"d"_s);
    const VString document = dir.write(u"d/T.zel"_s, "Item { a: 1 }\n");
    const VString path = source == 2 ? folder : document;
    for (int round = 0; round < 300; ++round) {
        // A new environment per round is essential: after one load the record exists, and the race
        // for creating it could not happen again.
        const auto env = newEnv(Options(Option::SingleThreaded));
        const FileToLoad request = source == 1
                                       ? FileToLoad::fromMemory(env, path, u"Item { a: 1 }\n"_s)
                                       : FileToLoad::fromFileSystem(env, path);
        // Each thread writes its own slot, so no lock is needed, and the slots are read after the
        // join. The file callback has to run before loadFile returns, since the queue is not run
        // here.
        DomItem seen[2];
        std::atomic<int> waiting{2};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread([&, i]() {
                // A simple starting gate: the counter begins at 2, each thread lowers it by one
                // and spins until it reaches 0. The first to arrive waits for the second, and both
                // enter loadFile almost together.
                --waiting;
                while (waiting.load() > 0) {
                }
                env->loadFile(
                    request,
                    [&seen, i](const Path &, const DomItem &, const DomItem &n) { seen[i] = n; },
                    nullptr);
            });
        }
        // Joining comes before the checks, because destroying a std::thread that has not been
        // joined ends the program and a failed check would then hide its own message.
        for (std::thread &t : threads)
            t.join();
        const std::string which = "round " + std::to_string(round);
        VVERIFY2(seen[0].owningItemPtr(), which.c_str());
        VCOMPARE(seen[0].owningItemPtr(), seen[1].owningItemPtr());
        // Resolving the reported path from the environment must lead to the same owner, which
        // shows that the threads got the stored record and not one that lost the race.
        const DomItem stored = DomItem(env).path(seen[0].canonicalPath());
        VCOMPARE(stored.owningItemPtr(), seen[0].owningItemPtr());
        VCOMPARE(env->localErrors().size(), 0);
        // For the directory source the request names a folder, so the count of documents is
        // checked for the other two sources.
        if (source != 2)
            VCOMPARE(env->zelFilePaths().size(), 1);
    }
}

void TestZelDomEnvironment::recordRevisions()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto env = newEnv(testOptions, u);
    env->loadFile(memoryFile(env, u"/r.zel"_s), nullptr);
    const auto record = env->zelFileWithPath(u"/r.zel"_s);
    // The record is wrapped as an item below the environment, which gives the revision queries a
    // way to the universe.
    const DomItem recordItem = DomItem(env).copy(record);
    VCOMPARE(record->lastRevision(recordItem), record->current()->revision());
    VCOMPARE(record->lastValidRevision(recordItem), record->current()->revision());
    // With the path gone from the universe the last revision turns to 0 although the record still
    // holds its document. The value is looked up at each call and not stored in the record.
    u->removePath(u"/r.zel"_s);
    VCOMPARE(record->lastRevision(recordItem), 0);
    // doCopy returns a base type, hence the cast. The copy is a separate record that shares the
    // same document object, so the document itself is not duplicated.
    const auto copy =
        std::static_pointer_cast<ExternalItemInfo<ZelFile>>(record->doCopy(recordItem));
    VVERIFY(copy != record);
    VCOMPARE(copy->current(), record->current());
}

VTEST_MAIN(TestZelDomEnvironment)
