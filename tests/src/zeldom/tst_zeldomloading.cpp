// Load records and the dependency queue of an environment, the module
// indexes it finds through its base chain, the module folder search of the
// latest version, the built-ins, and the reference cache.

#include "zeldomfilefixture.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomrefcacheentry.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using Options = DomEnvironment::Options;
using Option = DomEnvironment::Option;

// By default an environment without search paths that does its work on the calling thread, so a
// test decides with loadPendingDependencies() or advanceLoad() when a load moves on.
std::shared_ptr<DomEnvironment> newEnv(Options options = Options(Option::SingleThreaded),
                                       const VList<VString> &paths = VList<VString>())
{
    return std::make_shared<DomEnvironment>(paths, options, DomCreationOption::Plain);
}

// Counts the calls of a callback and keeps the last path.
struct Counter
{
    // The count and the path are shared with the callbacks handed out, so the test sees calls made
    // through any copy of them, and a callback kept by an environment stays valid after the
    // Counter is gone.
    std::shared_ptr<int> n = std::make_shared<int>(0);
    std::shared_ptr<Path> last = std::make_shared<Path>();
    Callback callback() const
    {
        // Local copies let the lambda hold the shared pointers themselves; capturing this instead
        // would tie the callback to the lifetime of the Counter.
        auto count = n;
        auto lastPath = last;
        return [count, lastPath](const Path &p, const DomItem &, const DomItem &) {
            ++*count;
            *lastPath = p;
        };
    }
};

// A set has no dependable order, so it is sorted before being compared with a list.
VStringList sorted(const VSet<VString> &set)
{
    VStringList res(set.begin(), set.end());
    res.sort();
    return res;
}

// Paths are given as text and parsed here; without paths the entry is only a state, which several
// rows of referenceCache_data() need.
RefCacheEntry entry(RefCacheEntry::Cached cached, const VList<VString> &paths = {})
{
    RefCacheEntry e;
    e.cached = cached;
    for (const VString &p : paths)
        e.canonicalPaths.append(Path::fromString(p));
    return e;
}

VString describe(const RefCacheEntry &e)
{
    VString res = VString::number(int(e.cached));
    for (const Path &p : e.canonicalPaths)
        res += u' ' + p.toString();
    return res;
}

} // namespace

// Tests build their own environment and drive it step by step. Where a step is expected to report
// errors, a capture stands in for the default handler so that the messages can be compared or kept
// out of the way.
class TestZelDomLoading : public VObject
{
    V_OBJECT(TestZelDomLoading, VObject)

private:
    void recordWithoutDependencies();
    void endCallbacksRunOnce();
    void dependencyEquality();
    void finishedDependencyNotInProgress();
    void copiesOfRecords();
    void recordItemView();
    void uninitializedRecord();
    void dependencyWithoutTarget();
    void emptyQueue();
    void queueTakenInOrder();
    void allLoadedAtOnce();
    void replacedUnfinishedRecord();
    void queuedPathWithoutRecord();
    void finishLoading_data();
    void finishLoading();
    void moduleIndexLookups();
    void moduleIndexItemView();
    void latestVersionSearch_data();
    void latestVersionSearch();
    void absentModule();
    void builtinsMissing();
    void referenceCache_data();
    void referenceCache();
    void referenceCacheWithoutEnvironment();
    void importSourcesCached();

    // Repeats the slots declared above, including the three _data functions; a new test is entered
    // in both places.
    V_META_BEGIN
    V_SLOT(recordWithoutDependencies)
    V_SLOT(endCallbacksRunOnce)
    V_SLOT(dependencyEquality)
    V_SLOT(finishedDependencyNotInProgress)
    V_SLOT(copiesOfRecords)
    V_SLOT(recordItemView)
    V_SLOT(uninitializedRecord)
    V_SLOT(dependencyWithoutTarget)
    V_SLOT(emptyQueue)
    V_SLOT(queueTakenInOrder)
    V_SLOT(allLoadedAtOnce)
    V_SLOT(replacedUnfinishedRecord)
    V_SLOT(queuedPathWithoutRecord)
    V_SLOT(finishLoading_data)
    V_SLOT(finishLoading)
    V_SLOT(moduleIndexLookups)
    V_SLOT(moduleIndexItemView)
    V_SLOT(latestVersionSearch_data)
    V_SLOT(latestVersionSearch)
    V_SLOT(absentModule)
    V_SLOT(builtinsMissing)
    V_SLOT(referenceCache_data)
    V_SLOT(referenceCache)
    V_SLOT(referenceCacheWithoutEnvironment)
    V_SLOT(importSourcesCached)
    V_META_END
};

void TestZelDomLoading::recordWithoutDependencies()
{
    // A document's record needs nothing: its load record ends within the
    // first step and runs its end callbacks then.
    const auto env = newEnv();
    auto doc = std::make_shared<ZelFile>(u"/a.zel"_s, u"Item {}"_s);
    env->addZelFile(doc, AddOption::Overwrite);
    // The path of the file just added. The record only names its element by this path, so it must
    // resolve in the environment by the time the load advances.
    const Path element = Path::fromString(u"$env.zelFileWithPath[\"/a.zel\"]"_s);
    auto record = std::make_shared<LoadInfo>(element);
    env->addLoadInfo(DomItem(env), record);
    // The record does not know its environment: calls on it take an item that joins the two, and
    // paths such as $env are resolved through that item.
    const DomItem recordItem = DomItem(env).copy(record);
    Counter ended;
    DomItem endItem;
    record->addEndCallback(recordItem, ended.callback());
    // The third argument is the element as it is now; it is kept to compare its owner below.
    record->addEndCallback(
        recordItem, [&endItem](const Path &, const DomItem &, const DomItem &n) { endItem = n; });
    VCOMPARE(record->status(), LoadInfo::Status::NotStarted);
    record->advanceLoad(recordItem);
    VCOMPARE(record->status(), LoadInfo::Status::Done);
    VCOMPARE(*ended.n, 1);
    VCOMPARE(*ended.last, element);
    // Compares owners rather than items: the callback must receive the very object the environment
    // holds for the file.
    VCOMPARE(endItem.owningItemPtr(),
             std::static_pointer_cast<OwningItem>(env->zelFileWithPath(u"/a.zel"_s)));
    // A record is found under its element's path used as a key, so the quotes of that inner path
    // appear escaped.
    VCOMPARE(recordItem.canonicalPath().toString(),
             u"$env.loadInfo[\"$env.zelFileWithPath[\\\"/a.zel\\\"]\"]"_s);
    // A step on a finished record is reported on the record itself.
    record->advanceLoad(recordItem);
    // The extra step changes no state and throws nothing; it leaves a message among the record's
    // own errors.
    VCOMPARE(record->localErrors().values().first().message,
             u"advanceLoad called after work should have been done, which should never happen"_s);
}

void TestZelDomLoading::endCallbacksRunOnce()
{
    const auto env = newEnv();
    auto record = std::make_shared<LoadInfo>(Path::fromString(u"$env.testOwner"_s));
    // A plain owning item instead of a file, so the record has an element that resolves but brings
    // no dependencies with it. The line after next checks that the path really finds it.
    env->setExtraOwningItem(u"testOwner"_s, std::make_shared<MockOwner>());
    const DomItem recordItem = DomItem(env).copy(record);
    VCOMPARE(recordItem.path(u"$env.testOwner"_s).internalKind(), DomType::MockOwner);
    Counter early;
    Counter late;
    Counter afterDone;
    record->addEndCallback(recordItem, early.callback());
    // A callback added while the first batch runs is called in the second.
    record->addEndCallback(recordItem, [&](const Path &, const DomItem &, const DomItem &) {
        record->addEndCallback(recordItem, late.callback());
    });
    // An empty callback must be accepted and skipped, not called.
    record->addEndCallback(recordItem, nullptr);
    ZelDomTest::DefaultHandlerCapture capture;
    record->advanceLoad(recordItem);
    // Both counts are reached in one call of advanceLoad(): it goes on taking batches until no
    // callback is left, so one added on the way is not lost.
    VCOMPARE(*early.n, 1);
    VCOMPARE(*late.n, 1);
    // On a finished record there is nothing to wait for, so the callback is called during the
    // registration itself.
    record->addEndCallback(recordItem, afterDone.callback());
    VCOMPARE(*afterDone.n, 1);
    // The late registration must not run the earlier callbacks a second time.
    VCOMPARE(*early.n, 1);
}

void TestZelDomLoading::dependencyEquality()
{
    // a and b differ only in the file type, which equality leaves out: the same path is the same
    // dependency. c and d differ only in the minor version, and that does count.
    const Dependency a{VString(), Version(), u"/x.zel"_s, DomType::ZelFile};
    const Dependency b{VString(), Version(), u"/x.zel"_s, DomType::ZeltypesFile};
    const Dependency c{u"A.B"_s, Version(1, 0), VString(), DomType::Empty};
    const Dependency d{u"A.B"_s, Version(1, 1), VString(), DomType::Empty};
    VVERIFY(a == b);
    VVERIFY(!(a == c));
    VVERIFY(!(c == d));
}

void TestZelDomLoading::finishedDependencyNotInProgress()
{
    const auto env = newEnv();
    // The record has not been advanced and was given no dependency, so the one reported as
    // finished below is unknown to it.
    auto record = std::make_shared<LoadInfo>(Path::fromString(u"$env.x"_s));
    const DomItem recordItem = DomItem(env).copy(record);
    // Neither in progress nor expected now: both messages, in this order.
    record->finishedLoadingDep(recordItem,
                               Dependency{VString(), Version(), u"/x"_s, DomType::ZelFile});
    VStringList texts;
    for (const ErrorMessage &m : record->localErrors())
        texts.append(m.message.left(50));
    // Together with the two checks below this fixes the set of messages; only their first 50
    // characters are compared, because details of the state follow.
    VCOMPARE(texts.size(), 2);
    VVERIFY(texts.contains(u"LoadInfo::finishedLoadingDep did not find its depen"_s.left(50)));
    VVERIFY(texts.contains(u"LoadInfo::finishedLoadingDep found an unexpected state ("_s.left(50)));
}

void TestZelDomLoading::copiesOfRecords()
{
    const auto env = newEnv();
    ZelDomTest::DefaultHandlerCapture capture;
    auto unfinished = std::make_shared<LoadInfo>(Path::fromString(u"$env.x"_s));
    Counter ended;
    const DomItem unfinishedItem = DomItem(env).copy(unfinished);
    unfinished->addEndCallback(unfinishedItem, ended.callback());
    // The copy cannot take over work in progress. It starts out as Done and without callbacks, so
    // that waiting code is not called once for each record.
    const auto copy = std::static_pointer_cast<LoadInfo>(unfinished->doCopy(unfinishedItem));
    VCOMPARE(copy->status(), LoadInfo::Status::Done);
    VCOMPARE(DomItem(env).copy(copy).field(u"nCallbacks").value().toInteger(), 0);
    VCOMPARE(copy->localErrors().size(), 1);
    // The copy carries the notice in its own errors, so whoever looks at it later can tell that it
    // never completed a load itself.
    VVERIFY(copy->localErrors().values().first().message.startsWith(
        u"This is a copy of a LoadInfo still in progress"_s));
    VCOMPARE(capture.messages().size(), 1);
    // This second message goes to the default handler at the moment of copying, and is separate
    // from the one stored in the copy.
    VVERIFY(capture.messages().first().message.startsWith(
        u"Copying an in progress LoadInfo, which is most likely an error ("_s));
    // Copying leaves the source as it was: its callback is still pending and its load can still be
    // started.
    VCOMPARE(*ended.n, 0);
    VCOMPARE(unfinished->status(), LoadInfo::Status::NotStarted);

    // A finished record copies without warnings.
    auto done = std::make_shared<LoadInfo>(Path::fromString(u"$env"_s));
    const DomItem doneItem = DomItem(env).copy(done);
    done->advanceLoad(doneItem);
    const auto doneCopy = std::static_pointer_cast<LoadInfo>(done->doCopy(doneItem));
    VCOMPARE(doneCopy->status(), LoadInfo::Status::Done);
    VVERIFY(doneCopy->localErrors().isEmpty());
}

void TestZelDomLoading::recordItemView()
{
    const auto env = newEnv();
    auto record = std::make_shared<LoadInfo>(Path::fromString(u"$env.x"_s));
    const DomItem item = DomItem(env).copy(record);
    record->addEndCallback(item, [](const Path &, const DomItem &, const DomItem &) {});
    VStringList names;
    // Only the field names are collected, so the maker of each value is not called; returning true
    // asks for the next field.
    item.iterateDirectSubpaths([&names](const PathEls::PathComponent &c, DomItemMaker) {
        names.append(c.name());
        return true;
    });
    // The comparison includes the order, so adding or moving a field in the record's item view has
    // to be followed here.
    VCOMPARE(names, VStringList({u"errors"_s, u"status"_s, u"nLoaded"_s, u"elementCanonicalPath"_s,
                                 u"nNotdone"_s, u"nCallbacks"_s}));
    VCOMPARE(item.field(u"elementCanonicalPath").value().toString(), u"$env.x"_s);
    VCOMPARE(item.field(u"nCallbacks").value().toInteger(), 1);
    // 0 is NotStarted: registering a callback does not start the load.
    VCOMPARE(item.field(u"status").value().toInteger(), 0);
}

void TestZelDomLoading::uninitializedRecord()
{
    const auto env = newEnv();
    // Without an element the path is empty, which is why the message below shows an empty key.
    auto record = std::make_shared<LoadInfo>();
    ZelDomTest::DefaultHandlerCapture capture;
    record->advanceLoad(DomItem(env).copy(record));
    VCOMPARE(capture.summary(),
             VStringList({u"Error: Uninitialized LoadInfo $env.loadInfo[\"\"]"_s}));
    // The record is finished in spite of the error; one left unfinished would keep whoever waits
    // for it waiting.
    VCOMPARE(record->status(), LoadInfo::Status::Done);
}

void TestZelDomLoading::dependencyWithoutTarget()
{
    // A dependency naming neither module nor file ends at once, so the
    // record still ends and the all-loaded callbacks run.
    const auto env = newEnv();
    const Path element = Path::fromString(u"$env.x"_s);
    auto record = std::make_shared<LoadInfo>(element);
    env->addLoadInfo(DomItem(env), record);
    const DomItem recordItem = DomItem(env).copy(record);
    Counter ended;
    Counter allLoaded;
    record->addEndCallback(recordItem, ended.callback());
    // Registered while the record is still queued, so it has to wait: the count stays 0 and the
    // item view shows one pending callback.
    env->addAllLoadedCallback(DomItem(env), allLoaded.callback());
    VCOMPARE(*allLoaded.n, 0);
    VCOMPARE(DomItem(env).field(u"nAllLoadedCallbacks").value().toInteger(), 1);
    // The element resolves to nothing; the record adds its dependency by hand.
    record->addDependency(recordItem, Dependency());
    ZelDomTest::DefaultHandlerCapture capture;
    env->loadPendingDependencies();
    VCOMPARE(record->status(), LoadInfo::Status::Done);
    VCOMPARE(*ended.n, 1);
    VCOMPARE(*allLoaded.n, 1);
    // A callback that had to wait receives the environment's path. Compare allLoadedAtOnce(),
    // where it runs during registration with an empty path.
    VCOMPARE(allLoaded.last->toString(), u"$env"_s);
    VVERIFY(capture.summary().contains(
        u"Error: Ignoring dependencies for empty (invalid) type Empty"_s));
}

void TestZelDomLoading::emptyQueue()
{
    const auto env = newEnv();
    Counter waiting;
    // Work of a record that is never advanced keeps the callback waiting.
    env->addWorkForLoadInfo(Path::fromString(u"$env.x"_s));
    env->addAllLoadedCallback(DomItem(env), waiting.callback());
    {
        // Taking the entry off a queue without record runs the waiting
        // callbacks once nothing is left.
        ZelDomTest::DefaultHandlerCapture capture;
        env->loadPendingDependencies();
    }
    VCOMPARE(*waiting.n, 1);
    // A second pass over an empty queue must not call it again: waiting callbacks are dropped once
    // they have run.
    env->loadPendingDependencies();
    VCOMPARE(*waiting.n, 1);
}

void TestZelDomLoading::queueTakenInOrder()
{
    // Three documents' records queued one after the other are advanced in
    // that order, each while the ones after it still wait in the queue.
    const auto env = newEnv();
    // Not in alphabetical order, so a queue sorted by path would give a different result from one
    // that keeps the order of arrival.
    const VStringList names{u"/c.zel"_s, u"/a.zel"_s, u"/b.zel"_s};
    VStringList advanced;
    VList<vint64> waiting;
    for (const VString &name : names) {
        env->addZelFile(std::make_shared<ZelFile>(name, u"Item {}"_s), AddOption::Overwrite);
        auto record = std::make_shared<LoadInfo>(
            Path::fromString(u"$env.zelFileWithPath[\""_s + name + u"\"]"_s));
        env->addLoadInfo(DomItem(env), record);
        // The list, counts and environment are captured by reference, which works because the
        // loads run before this function returns; name is captured by value, since it belongs to
        // the loop.
        record->addEndCallback(
            DomItem(env).copy(record),
            [&advanced, &waiting, &env, name](const Path &, const DomItem &, const DomItem &) {
                advanced.append(name);
                waiting.append(DomItem(env).field(u"loadsWithWork").indexes());
            });
    }
    VCOMPARE(DomItem(env).field(u"loadsWithWork").indexes(), 3);
    env->loadPendingDependencies();
    VCOMPARE(advanced, names);
    // An entry leaves the queue before its record is advanced: during the first callback two of
    // the three are left, then one, then none.
    VCOMPARE(waiting, (VList<vint64>{2, 1, 0}));
}

void TestZelDomLoading::allLoadedAtOnce()
{
    const auto env = newEnv();
    Counter c;
    env->addAllLoadedCallback(DomItem(env), c.callback());
    VCOMPARE(*c.n, 1);
    // Nothing is loading, so the callback ran during its registration and was given an empty path.
    VVERIFY(!*c.last);
    // An empty callback is accepted here too, even though it would be due at once.
    env->addAllLoadedCallback(DomItem(env), nullptr);
    // A file added with NoDependencies makes no record.
    const auto noDeps = newEnv(Options(Option::NoDependencies));
    noDeps->addDependenciesToLoad(Path::fromString(u"$env.x"_s));
    VVERIFY(noDeps->loadInfoPaths().isEmpty());
    // A record added done is stored but not queued.
    auto done = std::make_shared<LoadInfo>(Path::fromString(u"$env"_s));
    // The record is brought to Done before it is added; added first, it would have been queued
    // like any other.
    done->advanceLoad(DomItem(env).copy(done));
    env->addLoadInfo(DomItem(env), done);
    // Storing and queueing are separate: the record can be looked up by its element's path and
    // appears in the item view while the queue stays empty.
    VCOMPARE(env->loadInfo(Path::fromString(u"$env"_s)), done);
    VCOMPARE(DomItem(env).field(u"loadsWithWork").indexes(), 0);
    VCOMPARE(DomItem(env).field(u"loadInfo").keys().size(), 1);
    VCOMPARE(DomItem(env).field(u"loadInfo").key(u"$env"_s).owningItemPtr(),
             std::static_pointer_cast<OwningItem>(done));
}

void TestZelDomLoading::replacedUnfinishedRecord()
{
    const auto env = newEnv();
    const Path p = Path::fromString(u"$env.x"_s);
    auto first = std::make_shared<LoadInfo>(p);
    auto second = std::make_shared<LoadInfo>(p);
    ZelDomTest::DefaultHandlerCapture capture;
    // Both records are for the same path. The second takes the place of the first in the map, but
    // the path is queued once for each of them.
    env->addLoadInfo(DomItem(env), first);
    env->addLoadInfo(DomItem(env), second);
    VCOMPARE(capture.summary(),
             VStringList({u"Error: addLoadinfo replaces unfinished load info for $env.x"_s}));
    // The replacement is reported twice, to the default handler and among the environment's own
    // errors.
    VCOMPARE(env->localErrors().size(), 1);
    VCOMPARE(env->loadInfo(p), second);
    // Both queued units go to the second record; the first never moves.
    VCOMPARE(DomItem(env).field(u"loadsWithWork").indexes(), 2);
    env->loadPendingDependencies();
    // Whoever still holds the first record sees it stay NotStarted for good, because the queue
    // finds records by path and reaches only the stored one.
    VCOMPARE(first->status(), LoadInfo::Status::NotStarted);
    VCOMPARE(second->status(), LoadInfo::Status::Done);
}

void TestZelDomLoading::queuedPathWithoutRecord()
{
    const auto env = newEnv();
    env->addWorkForLoadInfo(Path::fromString(u"$env.nothing"_s));
    ZelDomTest::DefaultHandlerCapture capture;
    env->loadPendingDependencies();
    // The entry is taken off the queue and reported on the environment, so one stray path does not
    // stop the others from loading.
    VCOMPARE(env->localErrors().values().first().message,
             u"DomEnvironment::loadPendingDependencies could not find loadInfo listed in "
             u"m_loadsWithWork"_s);
    // The path must also leave the list of loads in progress; left there, the environment would
    // never count as fully loaded.
    VCOMPARE(DomItem(env).field(u"inProgress").indexes(), 0);
}

void TestZelDomLoading::finishLoading_data()
{
    VTest::addColumn<int>("waitMSec");
    VTest::addColumn<bool>("withRecord");
    VTest::addColumn<bool>("expected");
    // With nothing queued the answer is true even with no time to wait.
    VTest::newRow("no records") << 0 << false << true;
    // The two values enclose the limit: with -19 one pass over the queue is still made, which is
    // enough for this record, while with -20 none is made and the record stays unfinished.
    VTest::newRow("one pass") << -19 << true << true;
    VTest::newRow("no pass") << -20 << true << false;
}

void TestZelDomLoading::finishLoading()
{
    VFETCH(int, waitMSec);
    VFETCH(bool, withRecord);
    VFETCH(bool, expected);
    const auto env = newEnv();
    // Created in every row but added only in some, so the last comparison can also check that a
    // record the environment does not know is left alone.
    auto record = std::make_shared<LoadInfo>(Path::fromString(u"$env"_s));
    if (withRecord)
        env->addLoadInfo(DomItem(env), record);
    VCOMPARE(env->finishLoadingDependencies(waitMSec), expected);
    // Done is expected only if the record was queued and a pass was made; in the first row the
    // call succeeds and the record has still not moved.
    VCOMPARE(record->status() == LoadInfo::Status::Done, withRecord && expected);
}

void TestZelDomLoading::moduleIndexLookups()
{
    const auto base = newEnv();
    const auto child = std::make_shared<DomEnvironment>(
        base, VList<VString>(), Options(Option::SingleThreaded), DomCreationOption::Plain);
    const DomItem childItem(child);
    ZelDomTest::DefaultHandlerCapture capture;
    // Changeable::Yes creates an index that does not exist yet, whereas a read-only request for an
    // unknown one, as for "C" below, returns null.
    const auto b1 = base->moduleIndexWithUri(DomItem(base), u"A.B"_s, 1, EnvLookup::ThisAndBases,
                                             Changeable::Yes);
    const auto b3 = base->moduleIndexWithUri(DomItem(base), u"A.B"_s, 3, EnvLookup::ThisAndBases,
                                             Changeable::Yes);
    VVERIFY(b1 && b3 && b1 != b3);
    // Read-only requests see the base's indexes themselves.
    VCOMPARE(child->moduleIndexWithUri(childItem, u"A.B"_s, 1), b1);
    // The latest version is the greatest major number found in the child and its base together,
    // here 3.
    VCOMPARE(child->moduleIndexWithUri(childItem, u"A.B"_s, Version::Latest), b3);
    // ThisOnly leaves out the base, and the read-only lookups before it did not put a copy into
    // the child.
    VVERIFY(!child->moduleIndexWithUri(childItem, u"A.B"_s, 1, EnvLookup::ThisOnly));
    VVERIFY(!child->moduleIndexWithUri(childItem, u"C"_s, 1));
    // A writable request copies the base's index into the child once.
    const auto c1 =
        child->moduleIndexWithUri(childItem, u"A.B"_s, 1, EnvLookup::ThisAndBases, Changeable::Yes);
    VVERIFY(c1 && c1 != b1);
    // The copy remembers the revision it was made from; the next request returns the same copy and
    // does not make another.
    VCOMPARE(c1->derivedFrom(), b1->revision());
    VCOMPARE(
        child->moduleIndexWithUri(childItem, u"A.B"_s, 1, EnvLookup::ThisAndBases, Changeable::Yes),
        c1);
    // The base still answers with its own index, so changes made through the child's copy do not
    // reach it.
    VCOMPARE(base->moduleIndexWithUri(DomItem(base), u"A.B"_s, 1), b1);
    // The latest version: the base's greater major wins over the child's.
    VCOMPARE(child->moduleIndexWithUri(childItem, u"A.B"_s, Version::Latest), b3);
    // Created in the child alone. Its 5 now exceeds the base's 3, so the latest version moves to
    // the child's index.
    const auto c5 =
        child->moduleIndexWithUri(childItem, u"A.B"_s, 5, EnvLookup::ThisOnly, Changeable::Yes);
    VCOMPARE(child->moduleIndexWithUri(childItem, u"A.B"_s, Version::Latest), c5);
    // A writable request for the latest version is stored under -2.
    const auto latest = child->moduleIndexWithUri(childItem, u"X"_s, Version::Latest,
                                                  EnvLookup::ThisAndBases, Changeable::Yes);
    VVERIFY(latest);
    VCOMPARE(child->moduleIndexMajorVersions(childItem, u"X"_s, EnvLookup::ThisOnly),
             VSet<int>({Version::Latest}));

    // Major 1 exists in both environments and is listed once; 3 comes from the base and 5 from the
    // child.
    VCOMPARE(child->moduleIndexMajorVersions(childItem, u"A.B"_s), VSet<int>({1, 3, 5}));
    VCOMPARE(child->moduleIndexMajorVersions(childItem, u"A.B"_s, EnvLookup::BasesOnly),
             VSet<int>({1, 3}));
    // 1 is here because of the writable copy made above; 3 was only read, so it never entered the
    // child.
    VCOMPARE(child->moduleIndexMajorVersions(childItem, u"A.B"_s, EnvLookup::ThisOnly),
             VSet<int>({1, 5}));
    VCOMPARE(sorted(child->moduleIndexUris(childItem)), VStringList({u"A.B"_s, u"X"_s}));
    VCOMPARE(sorted(child->moduleIndexUris(childItem, EnvLookup::BasesOnly)),
             VStringList({u"A.B"_s}));
    VVERIFY(child->moduleIndexMajorVersions(childItem, u"None"_s).isEmpty());

    // Asking for a writable index in an exported environment is reported.
    const auto exported = newEnv(Options(Option::Exported));
    ZelDomTest::MessageCollector errors;
    // The index is still returned: the request is reported, not refused.
    VVERIFY(exported->moduleIndexWithUri(DomItem(exported), u"E"_s, 1, EnvLookup::ThisAndBases,
                                         Changeable::Yes, errors.handler()));
    VVERIFY(errors.summary().contains(
        u"Error: A mutable module was requested in a multithreaded environment"_s));
}

void TestZelDomLoading::moduleIndexItemView()
{
    const auto env = newEnv();
    const DomItem envItem(env);
    ZelDomTest::DefaultHandlerCapture capture;
    const auto i1 =
        env->moduleIndexWithUri(envItem, u"M"_s, 1, EnvLookup::ThisAndBases, Changeable::Yes);
    const auto i2 =
        env->moduleIndexWithUri(envItem, u"M"_s, 2, EnvLookup::ThisAndBases, Changeable::Yes);
    const auto unversioned = env->moduleIndexWithUri(envItem, u"M"_s, Version::Undefined,
                                                     EnvLookup::ThisAndBases, Changeable::Yes);
    const DomItem modules = envItem.field(u"moduleIndexWithUri");
    VCOMPARE(modules.sortedKeys(), VStringList({u"M"_s}));
    const DomItem m = modules.key(u"M"_s);
    // An index without a version is listed under the empty key, and "Latest" is an additional key
    // that stands for no index of its own.
    VCOMPARE(m.sortedKeys(), VStringList({VString(u""_s), u"1"_s, u"2"_s, u"Latest"_s}));
    VCOMPARE(m.key(u"1"_s).owningItemPtr(), std::static_pointer_cast<OwningItem>(i1));
    // "Latest" resolves to the greatest major, 2, and not to the unversioned index that was
    // created last.
    VCOMPARE(m.key(u"Latest"_s).owningItemPtr(), std::static_pointer_cast<OwningItem>(i2));
    // The lower-case spelling is understood on lookup but not listed among the keys.
    VCOMPARE(m.key(u"latest"_s).owningItemPtr(), std::static_pointer_cast<OwningItem>(i2));
    VCOMPARE(m.key(VString(u""_s)).owningItemPtr(),
             std::static_pointer_cast<OwningItem>(unversioned));
    // A key that is no number gives an empty item, and an unknown module below gives one without
    // keys; neither creates an index.
    VVERIFY(!m.key(u"x"_s));
    VVERIFY(modules.key(u"Other"_s).keys().isEmpty());
}

void TestZelDomLoading::latestVersionSearch_data()
{
    // Module folders under the search paths (a trailing "*" marks a folder
    // without a zeldir file) and the major versions then indexed.
    VTest::addColumn<VString>("uri");
    VTest::addColumn<VStringList>("firstPath");
    VTest::addColumn<VStringList>("secondPath");
    VTest::addColumn<VSet<int>>("majors");
    // Of the numbered folders only the highest is indexed, so C.1 is left out; the folder without
    // a number is taken in addition to it.
    VTest::newRow("highest and unversioned")
        << u"A.B.C"_s << VStringList({u"A/B/C.1"_s, u"A/B/C.3"_s, u"A/B/C"_s}) << VStringList()
        << VSet<int>({3, Version::Undefined});
    // C.7 would win by number, but without a zeldir file it does not count, and the search settles
    // for C.2.
    VTest::newRow("folder without zeldir ignored")
        << u"A.B.C"_s << VStringList({u"A/B/C.2"_s, u"A/B/C.7*"_s}) << VStringList()
        << VSet<int>({2});
    VTest::newRow("dot without digits is 0")
        << u"A.B.C"_s << VStringList({u"A/B/C."_s}) << VStringList() << VSet<int>({0});
    // The highest version is sought over both paths together: the 2 found first is not indexed
    // once the second path offers 5.
    VTest::newRow("across search paths") << u"A.B.C"_s << VStringList({u"A/B/C.2"_s})
                                         << VStringList({u"A/B/C.5"_s}) << VSet<int>({5});
    // The folder name has to match in letter case as well, so c.2 does not beat C.1.
    VTest::newRow("letter case") << u"A.B.C"_s << VStringList({u"A/B/c.2"_s, u"A/B/C.1"_s})
                                 << VStringList() << VSet<int>({1});
    VTest::newRow("single part") << u"Foo"_s << VStringList({u"Foo.4"_s}) << VStringList()
                                 << VSet<int>({4});
    // 99999999999 is beyond the 32-bit limit of 2147483647; the number cannot be read, and the
    // major falls back to 0 like the dot without digits.
    VTest::newRow("digits past 32 bits")
        << u"Foo"_s << VStringList({u"Foo.99999999999"_s}) << VStringList() << VSet<int>({0});
}

void TestZelDomLoading::latestVersionSearch()
{
    VFETCH(VString, uri);
    VFETCH(VStringList, firstPath);
    VFETCH(VStringList, secondPath);
    VFETCH(VSet<int>, majors);
    ZelDomTest::FileFixture dir;
    // A folder marked "*" is only created, with the mark cut off; the others get a minimal zeldir
    // file, and their parent folders have to come into being with it.
    auto makeFolders = [&](const VString &root, const VStringList &folders) {
        for (VString f : folders) {
            if (f.endsWith(u'*'))
                dir.mkdir(root + u'/' + f.chopped(1));
            else
                dir.write(root + u'/' + f + u"/zeldir"_s, "module X\n");
        }
    };
    makeFolders(u"one"_s, firstPath);
    makeFolders(u"two"_s, secondPath);
    const auto env = newEnv(Options(Option::SingleThreaded),
                            VList<VString>{dir.path(u"one"_s), dir.path(u"two"_s)});
    Counter perModule;
    ZelDomTest::DefaultHandlerCapture capture;
    env->loadModuleDependency(DomItem(env), uri, Version(Version::Latest, Version::Latest),
                              perModule.callback(), nullptr);
    // Checked before anything is loaded: the search itself enters the indexes, and their contents
    // follow when the queue is worked off.
    VCOMPARE(env->moduleIndexMajorVersions(DomItem(env), uri), majors);
    // The per-module callback waits for the indexes' loads.
    VCOMPARE(*perModule.n, 0);
    env->loadPendingDependencies();
    VCOMPARE(*perModule.n, 1);
    // The callback is told the path that was asked for, with Latest in it, and not the path of the
    // version that was found.
    VCOMPARE(*perModule.last, Paths::moduleIndexPath(uri, Version::Latest));
}

void TestZelDomLoading::absentModule()
{
    const auto env =
        newEnv(Options(Option::SingleThreaded), VList<VString>{u"/no/a"_s, u"/no/b"_s});
    Counter perModule;
    Counter end;
    ZelDomTest::DefaultHandlerCapture capture;
    env->loadModuleDependency(DomItem(env), u"Gone.Module"_s,
                              Version(Version::Latest, Version::Latest), perModule.callback(),
                              end.callback());
    // The message lists the search paths in their order. The text is compared in full, so the two
    // spaces after the module name matter.
    VCOMPARE(capture.summary().value(0),
             u"Warning: Failed to find main zeldir file for Gone.Module  in /no/a, /no/b."_s);
    // The end callback resolves the module's path, which names no index: a
    // missing key is no error, so nothing more is reported.
    VCOMPARE(capture.summary().mid(1), VStringList());
    // A module that cannot be found still completes: both callbacks have run without any pass over
    // the queue, so nothing waits for it forever.
    VCOMPARE(*perModule.n, 1);
    VCOMPARE(*end.n, 1);
    VCOMPARE(env->localErrors().size(), 1);
    // The built-in module is not reported.
    const auto reported = capture.messages().size();
    env->loadModuleDependency(DomItem(env), u"ZEL"_s, Version(Version::Latest, Version::Latest),
                              perModule.callback(), nullptr);
    VCOMPARE(capture.messages().size(), reported);
    // Although nothing was reported, the callback for the built-in module ran as well; the same
    // counter was used before, hence 2.
    VCOMPARE(*perModule.n, 2);
}

void TestZelDomLoading::builtinsMissing()
{
    const auto env = newEnv(Options(Option::SingleThreaded), VList<VString>{u"/no/where"_s});
    ZelDomTest::MessageCollector errors;
    // The errors go to the handler passed in, not to the default one, so no capture is needed
    // here.
    Counter c;
    env->loadBuiltins(c.callback(), errors.handler());
    VCOMPARE(errors.summary(),
             VStringList({u"Error: Could not find the ZEL/plugins.zeltypes file"_s}));
    // Whoever waits for the built-ins is told they are done.
    VCOMPARE(*c.n, 1);
}

void TestZelDomLoading::referenceCache_data()
{
    // An entry stored first, a second one merged with an option: the
    // result of the merge and the stored entry afterwards
    // ("<cached> <paths...>").
    using C = RefCacheEntry::Cached;
    VTest::addColumn<RefCacheEntry>("first");
    VTest::addColumn<RefCacheEntry>("second");
    // Held as an int in the table and turned back into an AddOption in referenceCache().
    VTest::addColumn<int>("option");
    // What addForPath() returns for the second entry: true when that entry went into the cache,
    // false when the stored one was kept.
    VTest::addColumn<bool>("result");
    VTest::addColumn<VString>("stored");
    const RefCacheEntry first1 = entry(C::First, {u"$env.a"_s});
    const RefCacheEntry first2 = entry(C::First, {u"$env.b"_s});
    const RefCacheEntry all2 = entry(C::All, {u"$env.b"_s, u"$env.c"_s});
    const int keep = int(AddOption::KeepExisting);
    const int overwrite = int(AddOption::Overwrite);
    VTest::newRow("first kept") << first1 << first2 << keep << false << u"1 $env.a"_s;
    VTest::newRow("first overwritten") << first1 << first2 << overwrite << true << u"1 $env.b"_s;
    // A complete entry replaces a partial one even with KeepExisting, because it says more; in the
    // next row the partial one cannot push out the complete one.
    VTest::newRow("first then all") << first1 << all2 << keep << true << u"2 $env.b $env.c"_s;
    VTest::newRow("all kept") << all2 << first1 << keep << false << u"2 $env.b $env.c"_s;
    // Among complete entries the newer wins, even one without paths: the stored result is then "2"
    // with nothing after it.
    VTest::newRow("all then all") << all2 << entry(C::All) << keep << true << u"2"_s;
    VTest::newRow("all overwritten") << all2 << first1 << overwrite << true << u"1 $env.a"_s;
    // A First entry without paths is stored as All: if not even a first result exists, the empty
    // list is already the complete answer. It therefore resists the partial entry that follows.
    VTest::newRow("empty first is all") << entry(C::First) << first1 << keep << false << u"2"_s;
    // None holds no information, so any other entry may replace it without Overwrite.
    VTest::newRow("none then first") << entry(C::None) << first1 << keep << true << u"1 $env.a"_s;
}

void TestZelDomLoading::referenceCache()
{
    VFETCH(RefCacheEntry, first);
    VFETCH(RefCacheEntry, second);
    VFETCH(int, option);
    VFETCH(bool, result);
    VFETCH(VString, stored);
    const auto env = newEnv();
    const DomItem item(env);
    const Path key = Path::fromString(u"$env.ref"_s);
    // A path that was never entered reads as None without paths, which describe() shows as "0".
    VCOMPARE(describe(RefCacheEntry::forPath(item, key)), u"0"_s);
    VVERIFY(RefCacheEntry::addForPath(item, key, first));
    VCOMPARE(RefCacheEntry::addForPath(item, key, second, AddOption(option)), result);
    VCOMPARE(describe(RefCacheEntry::forPath(item, key)), stored);
    // Clearing brings the key back to the state before the first entry, so later lookups must
    // compute their answer again.
    env->clearReferenceCache();
    VCOMPARE(describe(RefCacheEntry::forPath(item, key)), u"0"_s);
    // Environments do not share their caches.
    VCOMPARE(describe(RefCacheEntry::forPath(DomItem(newEnv()), key)), u"0"_s);
}

void TestZelDomLoading::referenceCacheWithoutEnvironment()
{
    // A universe stands above environments and belongs to none, so there is no cache to look in.
    const DomItem univ = DomUniverse::create(u"u"_s);
    const Path key = Path::fromString(u"$env.ref"_s);
    // Has to be announced before the lookup that causes the warning.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"No Env for reference"_s));
    VCOMPARE(describe(RefCacheEntry::forPath(univ, key)), u"0"_s);
    // Adding reports failure by its return value, so a caller can go on without a cache.
    VVERIFY(!RefCacheEntry::addForPath(univ, key, entry(RefCacheEntry::Cached::All)));
}

void TestZelDomLoading::importSourcesCached()
{
    const auto env = newEnv();
    auto file = std::make_shared<ZelFile>(u"/doc/S.zel"_s, u"Item {}"_s);
    // The module is not present in the environment; the import alone determines the source path
    // expected below.
    file->addImport(Import::fromUriString(u"M 1.0"_s));
    env->addZelFile(file, AddOption::Overwrite);
    const DomItem scopeItem =
        DomItem(env).path(u"$env.zelFileWithPath[\"/doc/S.zel\"].currentItem.importScope"_s);
    const ImportScope *scope = scopeItem.as<ImportScope>();
    VVERIFY(scope);
    // The cache key is the scope's own path with the field's name appended. It has to match what
    // allSources() uses, or the entry would not be found here.
    const Path key = scopeItem.canonicalPath().withField(u"allSources"_s);
    const VList<Path> computed = scope->allSources(scopeItem);
    VCOMPARE(computed, VList<Path>({Paths::moduleScopePath(u"M"_s, Version(1, 0))}));
    const RefCacheEntry stored = RefCacheEntry::forPath(scopeItem, key);
    // The list is entered as All, meaning that it is the full answer and not just its first
    // element.
    VCOMPARE(stored.cached, RefCacheEntry::Cached::All);
    VCOMPARE(stored.canonicalPaths, computed);
    // A complete entry is answered without walking the sources again.
    const RefCacheEntry other = entry(RefCacheEntry::Cached::All, {u"$env.other"_s});
    VVERIFY(RefCacheEntry::addForPath(scopeItem, key, other, AddOption::Overwrite));
    VCOMPARE(scope->allSources(scopeItem), other.canonicalPaths);
    env->clearReferenceCache();
    // With the planted entry gone the sources are computed afresh and agree with the first result.
    VCOMPARE(scope->allSources(scopeItem), computed);
}

VTEST_MAIN(TestZelDomLoading)
