// Owning items seen through item handles: revisions and times, errors added
// on items and stored in their owner, error walks over sub-owners, the
// environment's records, and copies of owners (detached and bound to a new
// environment), over the shared mock owner tree.

#include "zeldommocktree.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// An empty path, the default, makes `addError` store the message under the path of the item it is
// added to; a path given here is kept as it stands. The level is fixed at Warning, which is why
// the summaries of captured messages expected below start with "Warning: ".
ErrorMessage message(const char *text, const char *group, const Path &p = Path())
{
    return ErrorMessage(VString::fromUtf8(text), ErrorGroups{ErrorGroup(group)},
                        ErrorLevel::Warning, p);
}

// A path starting with a dot is followed from `item`, as in `.obj1.obj1_2`; one starting with
// `$env` goes through the environment `item` belongs to, so it gives the same element from
// anywhere in that tree.
DomItem at(const DomItem &item, const char16_t *path)
{
    return item.path(Path::fromString(VString(path)));
}

// "<source kind>:<path>:<text>" per visited message.
VStringList visitedErrors(const DomItem &item, bool iterate, const Path &under = Path(),
                          int stopAfter = -1)
{
    VStringList res;
    item.iterateErrors(
        [&](const DomItem &source, const ErrorMessage &m) {
            // The source is the owner that holds the message, not the item the message was added
            // on: one added on `.obj1` of the mock owner is listed as `MockOwner:...`.
            res.append(domTypeToString(source.internalKind()) + u":"_s + m.path.toString() +
                       u":"_s + m.message);
            // Counted after the append, so the message that reaches the limit is still in the
            // list: with `stopAfter` 1 the walk ends with one line. A negative value means no
            // limit.
            return stopAfter < 0 || res.size() < stopAfter;
        },
        iterate, under);
    return res;
}

// A global scope named "g" recorded in the tree's environment, and the
// item of that scope reached through the environment.
DomItem scopeInEnvironment(const ZelDomTest::MockTree &t, std::shared_ptr<GlobalScope> *scopeOut)
{
    // The record is keyed by the scope's name. The path returned below goes through the record
    // stored under "g" and then through its `currentItem` to the scope itself, so stopping one
    // step earlier gives the record instead.
    auto scope = std::make_shared<GlobalScope>(u"g"_s);
    t.envPtr->addGlobalScope(scope, AddOption::Overwrite);
    if (scopeOut)
        *scopeOut = scope;
    // Looked up from the environment rather than built from `scope`, so the item has the
    // environment as its top and the record as its container. Tests that check canonical paths or
    // bind copies rely on both.
    return at(t.env, u"$env.globalScopeWithName[\"g\"].currentItem");
}

// An owner made with the times and source revision given, as the owners
// that read the clock themselves are.
class TimedOwner final : public OwningItem
{
public:
    // Takes all three values from the caller, so a test can pick a creation time in the past or
    // the future, an invalid last update, or a source revision that belongs to no living owner.
    TimedOwner(int derivedFrom, const VDateTime &createdAt, const VDateTime &lastDataUpdateAt)
        : OwningItem(derivedFrom, createdAt, lastDataUpdateAt)
    {}
    // `doCopy` builds on this constructor. It is not a plain member by member copy: the copy
    // constructor of `OwningItem` gives the copy a revision and creation time of its own and
    // leaves it unfrozen, as `constructedOwners` checks.
    TimedOwner(const TimedOwner &o) = default;

    // The kind is borrowed from the mock owner. The tests use a `TimedOwner` only through its
    // pointer and never place it in a tree, so neither the kind nor the empty canonical path is
    // looked at.
    DomType kind() const override { return DomType::MockOwner; }
    Path canonicalPath(const DomItem &) const override { return Path(); }
    std::shared_ptr<OwningItem> doCopy(const DomItem &) const override
    {
        return std::make_shared<TimedOwner>(*this);
    }
};

// Owners are made by the hundred thousand: the part every one of them
// carries stays at a vtable pointer, the pointer on the block of rare data,
// the creation time and the revision.
static_assert(sizeof(OwningItem) <= 32);

VDateTime utcMs(vint64 ms)
{
    // Negative values are times before the epoch: -5 lies five milliseconds before it.
    return VDateTime::fromMSecsSinceEpoch(ms, Vyr::UTC);
}

} // namespace

// The class has no fields. Each test builds its own tree, owners and message capture, so none
// depends on another having run first. A function whose name ends in `_data` fills the table from
// which the function of the same name without the ending fetches its columns, by column name;
// names and types must agree on both sides. What the tests do share is the revision counter, so
// revisions are compared with a number read at the start of the test, not with fixed values.
class TestZelDomOwners : public VObject
{
    V_OBJECT(TestZelDomOwners, VObject)

private:
    void revisions();
    void times_data();
    void times();
    void recordTimesFollowTheirFile();
    void timesKeptToTheMillisecond_data();
    void timesKeptToTheMillisecond();
    void constructedOwners_data();
    void constructedOwners();
    void concurrentRefreshKeepsTheLatest();
    void lockMadeOnce();
    void addErrorStoresUnderPath_data();
    void addErrorStoresUnderPath();
    void repeatedMessagesDropped();
    void clearAndReAdd();
    void errorsOfFreshItems();
    void noOwnerGoesToDefaultHandler();
    void errorHandlerKeepsItem();
    void redirectingOwners();
    void loadRecordReachingItself();
    void subOwners();
    void errorWalks_data();
    void errorWalks();
    void clearErrorsRecursion_data();
    void clearErrorsRecursion();
    void groupLists();
    void environmentRecords();
    void globalScopeItem();
    void universeCopyNames_data();
    void universeCopyNames();
    void copyEmpty();
    void copyDetached();
    void copyBoundFile();
    void copyBoundEnvironment();
    void copyBoundUnderUniverse();
    void copyBoundWithoutTop();
    void copyBoundRefused_data();
    void copyBoundRefused();

    // Repeats the declarations above in the same order; a new test needs a line in both places.
    V_META_BEGIN
    V_SLOT(revisions)
    V_SLOT(times_data)
    V_SLOT(times)
    V_SLOT(recordTimesFollowTheirFile)
    V_SLOT(timesKeptToTheMillisecond_data)
    V_SLOT(timesKeptToTheMillisecond)
    V_SLOT(constructedOwners_data)
    V_SLOT(constructedOwners)
    V_SLOT(concurrentRefreshKeepsTheLatest)
    V_SLOT(lockMadeOnce)
    V_SLOT(addErrorStoresUnderPath_data)
    V_SLOT(addErrorStoresUnderPath)
    V_SLOT(repeatedMessagesDropped)
    V_SLOT(clearAndReAdd)
    V_SLOT(errorsOfFreshItems)
    V_SLOT(noOwnerGoesToDefaultHandler)
    V_SLOT(errorHandlerKeepsItem)
    V_SLOT(redirectingOwners)
    V_SLOT(loadRecordReachingItself)
    V_SLOT(subOwners)
    V_SLOT(errorWalks_data)
    V_SLOT(errorWalks)
    V_SLOT(clearErrorsRecursion_data)
    V_SLOT(clearErrorsRecursion)
    V_SLOT(groupLists)
    V_SLOT(environmentRecords)
    V_SLOT(globalScopeItem)
    V_SLOT(universeCopyNames_data)
    V_SLOT(universeCopyNames)
    V_SLOT(copyEmpty)
    V_SLOT(copyDetached)
    V_SLOT(copyBoundFile)
    V_SLOT(copyBoundEnvironment)
    V_SLOT(copyBoundUnderUniverse)
    V_SLOT(copyBoundWithoutTop)
    V_SLOT(copyBoundRefused_data)
    V_SLOT(copyBoundRefused)
    V_META_END
};

void TestZelDomOwners::revisions()
{
    // Asking for the next revision uses it up. If it answers 41, the universe gets 42, the
    // environment 43 and the mock owner 44. An extra owner created inside `makeMockTree` would
    // shift these numbers and fail the test.
    const int before = OwningItem::nextRevision();
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // Universe, environment and mock owner were made in this order.
    VCOMPARE(t.universePtr->revision(), before + 1);
    VCOMPARE(t.envPtr->revision(), before + 2);
    VCOMPARE(t.mockOwnerPtr->revision(), before + 3);
    // Every item of an owner reports the owner's revision.
    VCOMPARE(t.tOwner.revision(), before + 3);
    VCOMPARE(at(t.tOwner, u".obj1.obj1_2").revision(), before + 3);
    // 0 is the source revision of an owner that was made fresh rather than copied from another.
    VCOMPARE(at(t.tOwner, u".list[1]").derivedFrom(), 0);
    // Following a field into another owner changes the revision reported: this item belongs to the
    // universe, though it was reached from the environment.
    VCOMPARE(t.env.field(u"universe").revision(), before + 1);
}

void TestZelDomOwners::times_data()
{
    // Seconds added to the owner's present last update. Zero is the boundary case: a time equal to
    // the stored one does not count as newer.
    VTest::addColumn<int>("offsetSecs");
    VTest::addColumn<bool>("moves");
    VTest::newRow("earlier") << -5 << false;
    VTest::newRow("same") << 0 << false;
    VTest::newRow("later") << 5 << true;
}

void TestZelDomOwners::times()
{
    VFETCH(int, offsetSecs);
    VFETCH(bool, moves);
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // A map entry deep inside the owner, to show that times, like revisions, are answered by the
    // owner for its inner items.
    const DomItem obj = at(t.tOwner, u".map[\"b\"]");
    const VDateTime epoch = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC);
    VCOMPARE(obj.createdAt(), t.mockOwnerPtr->createdAt());
    VCOMPARE(obj.lastDataUpdateAt(), obj.createdAt());
    // The epoch is what `frozenAt` answers as long as the owner is not frozen.
    VCOMPARE(obj.frozenAt(), epoch);

    const VDateTime old = t.mockOwnerPtr->lastDataUpdateAt();
    const VDateTime when = old.addSecs(offsetSecs);
    t.mockOwnerPtr->refreshedDataAt(when);
    VCOMPARE(obj.lastDataUpdateAt(), moves ? when : old);

    VVERIFY(t.mockOwnerPtr->freeze());
    // Strictly later, although creation and freezing may fall into the same millisecond here. This
    // holds because freezing moves its time past the creation time when the clock has not yet done
    // so.
    VVERIFY(obj.frozenAt() > obj.createdAt());
    VCOMPARE(obj.frozenAt(), t.tOwner.frozenAt());
    // Only the first call freezes and returns true; a second one reports that there was nothing
    // left to do.
    VVERIFY(!t.mockOwnerPtr->freeze());
}

void TestZelDomOwners::recordTimesFollowTheirFile()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    std::shared_ptr<GlobalScope> scope;
    scopeInEnvironment(t, &scope);
    const DomItem record = at(t.env, u"$env.globalScopeWithName[\"g\"]");
    // The path stops before `currentItem`, so this is the record around the scope and not the
    // scope itself.
    VCOMPARE(record.internalKind(), DomType::ExternalItemInfo);
    // A global scope's data dates from the epoch; the record reports its file's time.
    VCOMPARE(record.lastDataUpdateAt(), scope->lastDataUpdateAt());
    const VDateTime later = VDateTime::currentDateTimeUtc().addSecs(60);
    // The refresh is given to the record's owner but lands in the scope: both the scope and the
    // record report the new time afterwards. A time kept in the record alone would fail the next
    // check.
    record.owningItemPtr()->refreshedDataAt(later);
    VCOMPARE(scope->lastDataUpdateAt(), later);
    VCOMPARE(record.lastDataUpdateAt(), later);
    // The record reports the revision of the scope it holds, not one of its own.
    VCOMPARE(record.field(u"currentRevision").value(), VCborValue(scope->revision()));
    VCOMPARE(record.field(u"lastRevision").value(), VCborValue(0));
}

void TestZelDomOwners::timesKeptToTheMillisecond_data()
{
    // A time offered as the owner's last data update, in milliseconds since
    // the epoch (an invalid time when not `valid`), and whether it replaces
    // the owner's creation time: only a later valid time does.
    VTest::addColumn<bool>("valid");
    VTest::addColumn<vint64>("msecs");
    VTest::addColumn<bool>("moves");
    // Read when the table is filled, before the test makes its owner. The first row adds a whole
    // hour so that it is still later than the owner's creation, and one millisecond more so that a
    // time rounded to seconds would not compare equal.
    const vint64 now = VDateTime::currentMSecsSinceEpoch();
    VTest::newRow("one millisecond later") << true << now + 1000 * 3600 + 1 << true;
    VTest::newRow("an odd millisecond far ahead") << true << vint64(253402300799999) << true;
    VTest::newRow("before the epoch") << true << vint64(-86400001) << false;
    VTest::newRow("the epoch") << true << vint64(0) << false;
    VTest::newRow("invalid") << false << vint64(0) << false;
}

// An owner gives back its times exactly as they were set, to the
// millisecond, and orders them as times do (an invalid time before all).
void TestZelDomOwners::timesKeptToTheMillisecond()
{
    VFETCH(bool, valid);
    VFETCH(vint64, msecs);
    VFETCH(bool, moves);
    const auto owner = std::make_shared<MockOwner>();
    const VDateTime created = owner->createdAt();
    VVERIFY(created.isValid());
    // An owner that reads the clock itself starts with its last update equal to its creation time,
    // so a row that does not move the time expects the creation time back.
    VCOMPARE(owner->lastDataUpdateAt(), created);
    const VDateTime when = valid ? VDateTime::fromMSecsSinceEpoch(msecs, Vyr::UTC) : VDateTime();
    // An invalid time passed here must be ignored rather than stored, since it orders before every
    // valid one.
    owner->refreshedDataAt(when);
    VCOMPARE(owner->lastDataUpdateAt(), moves ? when : created);
    // Compared once more as a plain number, so that equality rests on the millisecond count and
    // not only on how two time objects compare.
    VCOMPARE(owner->lastDataUpdateAt().toMSecsSinceEpoch(),
             moves ? msecs : created.toMSecsSinceEpoch());
    VCOMPARE(owner->createdAt(), created);
    // A copy starts from its source's last update.
    const auto copy = std::static_pointer_cast<MockOwner>(owner->doCopy(DomItem()));
    // The last update is taken over as it is, even where it lies far in the future; the copy does
    // not start from the time of copying.
    VCOMPARE(copy->lastDataUpdateAt(), owner->lastDataUpdateAt());
    VCOMPARE(copy->frozenAt(), VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
}

void TestZelDomOwners::constructedOwners_data()
{
    // An owner made with a source revision, a creation time and a last data
    // update (milliseconds since the epoch; an invalid time when not
    // `lastValid`). It answers them as given; a refresh keeps only a later
    // time; a copy has a new revision, the source's revision as its source,
    // the copying time as creation and the source's last update; freezing
    // happens after the creation, at least a second after it when the clock
    // is not past it.
    VTest::addColumn<int>("derivedFrom");
    VTest::addColumn<vint64>("createdMs");
    VTest::addColumn<bool>("lastValid");
    VTest::addColumn<vint64>("lastMs");
    const vint64 t = 1700000000123;
    // An hour ahead, so that the clock is still behind the creation time when the owner is frozen.
    // These rows take the branch of `constructedOwners` that expects the creation time plus one
    // second.
    const vint64 future = VDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    VTest::newRow("updated when made") << 0 << t << true << t;
    VTest::newRow("updated later") << 0 << t << true << t + 1;
    // An update exactly at the epoch is a real time and must be told apart from an owner that was
    // never updated, whose last update is invalid. The next row does the same for a time before
    // the epoch.
    VTest::newRow("updated at the epoch") << 0 << t << true << vint64(0);
    VTest::newRow("updated before the epoch") << 0 << t << true << vint64(-5);
    VTest::newRow("never updated") << 0 << t << false << vint64(0);
    // The source revision 7 need not belong to an existing owner; the constructor stores the
    // number it is given and does not look it up.
    VTest::newRow("a copy, updated when made") << 7 << t << true << t;
    VTest::newRow("a copy, updated later") << 7 << t << true << t + 86400000;
    VTest::newRow("made in the future") << 0 << future << true << future;
    VTest::newRow("a copy made in the future") << 3 << future << true << future + 2;
}

void TestZelDomOwners::constructedOwners()
{
    VFETCH(int, derivedFrom);
    VFETCH(vint64, createdMs);
    VFETCH(bool, lastValid);
    VFETCH(vint64, lastMs);
    const VDateTime created = utcMs(createdMs);
    const VDateTime last = lastValid ? utcMs(lastMs) : VDateTime();
    const VDateTime epoch = utcMs(0);
    // Uses up one revision, so the owner made next gets `before + 1` and its copy `before + 2`. No
    // other owner may be created between these steps.
    const int before = OwningItem::nextRevision();
    auto owner = std::make_shared<TimedOwner>(derivedFrom, created, last);
    VCOMPARE(owner->revision(), before + 1);
    VCOMPARE(owner->derivedFrom(), derivedFrom);
    VCOMPARE(owner->createdAt(), created);
    VCOMPARE(owner->lastDataUpdateAt(), last);
    VCOMPARE(owner->frozenAt(), epoch);
    VVERIFY(!owner->frozen());

    // An earlier time and the same time change nothing, a later one is kept.
    // (Nothing is earlier than an invalid time.)
    owner->refreshedDataAt(lastValid ? utcMs(lastMs - 1) : VDateTime());
    // Holds for the invalid case too: where `last` is invalid, an invalid time was offered and the
    // answer is still invalid.
    VCOMPARE(owner->lastDataUpdateAt(), last);
    owner->refreshedDataAt(VDateTime());
    VCOMPARE(owner->lastDataUpdateAt(), last);
    owner->refreshedDataAt(last);
    VCOMPARE(owner->lastDataUpdateAt(), last);
    // Later than both the creation and the last update. For "updated later", created at t and
    // updated at t + 1, this is t + 2; for "never updated" `lastMs` is 0, so the creation time
    // decides and the result is t + 1.
    const VDateTime later = utcMs(std::max(createdMs, lastMs) + 1);
    owner->refreshedDataAt(later);
    VCOMPARE(owner->lastDataUpdateAt(), later);
    VCOMPARE(owner->createdAt(), created);
    VCOMPARE(owner->derivedFrom(), derivedFrom);

    // A copy.
    const vint64 copyingFrom = VDateTime::currentMSecsSinceEpoch();
    const auto copy = std::static_pointer_cast<TimedOwner>(owner->doCopy(DomItem()));
    const vint64 copyingTo = VDateTime::currentMSecsSinceEpoch();
    VCOMPARE(copy->revision(), before + 2);
    VCOMPARE(copy->derivedFrom(), owner->revision());
    // The copy reads the clock between the two readings taken around `doCopy`, and the times are
    // whole milliseconds, so both bounds are inclusive.
    VVERIFY(copy->createdAt().toMSecsSinceEpoch() >= copyingFrom);
    VVERIFY(copy->createdAt().toMSecsSinceEpoch() <= copyingTo);
    VCOMPARE(copy->lastDataUpdateAt(), later);
    VCOMPARE(copy->frozenAt(), epoch);
    VVERIFY(!copy->frozen());
    // The copy's refresh is its own.
    copy->refreshedDataAt(later.addSecs(10));
    VCOMPARE(copy->lastDataUpdateAt(), later.addSecs(10));
    // Source and copy must not share the place where the last update is stored: the ten seconds
    // added to the copy leave the source alone.
    VCOMPARE(owner->lastDataUpdateAt(), later);

    // Freezing keeps every other answer.
    const vint64 freezingFrom = VDateTime::currentMSecsSinceEpoch();
    VVERIFY(owner->freeze());
    const vint64 freezingTo = VDateTime::currentMSecsSinceEpoch();
    VVERIFY(owner->frozen());
    // Rows created in the past have a clock already beyond the creation time, so the freezing time
    // is the clock's and lies between the two readings. For the rows made in the future the clock
    // is behind, and the answer is exactly one second after the creation.
    if (createdMs >= freezingFrom) {
        VCOMPARE(owner->frozenAt(), created.addSecs(1));
    } else {
        VVERIFY(owner->frozenAt().toMSecsSinceEpoch() >= freezingFrom);
        VVERIFY(owner->frozenAt().toMSecsSinceEpoch() <= freezingTo);
    }
    VVERIFY(!owner->freeze());
    VCOMPARE(owner->createdAt(), created);
    VCOMPARE(owner->lastDataUpdateAt(), later);
    VCOMPARE(owner->derivedFrom(), derivedFrom);
    // Freezing is not a new revision. The owner keeps the number it was made with, though the copy
    // has taken the next one in the meantime.
    VCOMPARE(owner->revision(), before + 1);
    VVERIFY(!copy->frozen());
    // A frozen owner's copy is not frozen and takes its last update.
    const auto copyOfFrozen = std::static_pointer_cast<TimedOwner>(owner->doCopy(DomItem()));
    VVERIFY(!copyOfFrozen->frozen());
    VCOMPARE(copyOfFrozen->lastDataUpdateAt(), later);
    VCOMPARE(copyOfFrozen->derivedFrom(), owner->revision());

    // Freezing or locking an owner that has stored nothing else changes
    // none of its other answers.
    const auto frozenFirst = std::make_shared<TimedOwner>(derivedFrom, created, last);
    // Frozen as its very first change, before any refresh. The loop below then checks that storing
    // the freezing time did not disturb the times and source revision given to the constructor.
    VVERIFY(frozenFirst->freeze());
    const auto lockedFirst = std::make_shared<TimedOwner>(derivedFrom, created, last);
    {
        // Asking for the mutex is enough to make the owner store something. It is released at the
        // end of the block, before the answers are read.
        std::lock_guard<std::mutex> lock(lockedFirst->mutex());
    }
    for (const auto &o : {frozenFirst, lockedFirst}) {
        VCOMPARE(o->createdAt(), created);
        VCOMPARE(o->lastDataUpdateAt(), last);
        VCOMPARE(o->derivedFrom(), derivedFrom);
    }
    // Having a lock does not make an owner look frozen.
    VCOMPARE(lockedFirst->frozenAt(), epoch);
}

// Refreshes from several threads at once, on an owner that has stored
// nothing yet, while others read and lock it: every reader sees the last
// update only rise, and the latest time offered wins.
void TestZelDomOwners::concurrentRefreshKeepsTheLatest()
{
    constexpr vint64 base = 1700000000000;
    // Creation and last update are the same time, so the first refreshes meet an owner without
    // anything stored beyond its constructor values, which is when several threads may try to set
    // up that storage together.
    const auto owner = std::make_shared<TimedOwner>(0, utcMs(base), utcMs(base));
    constexpr int writers = 4;
    constexpr int readers = 3;
    constexpr int steps = 2000;
    // Start gate: each thread counts itself in and spins until all seven are running, so the
    // refreshes, reads and locks really overlap instead of following one another.
    std::atomic<int> ready{0};
    std::atomic<bool> fell{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // `w` is captured by value because the loop variable changes, and goes away, while the
        // threads run; the rest outlives them, as they are joined before the function ends.
        threads.emplace_back([&, w]() {
            ready.fetch_add(1);
            while (ready.load() < writers + readers) {
            }
            // Writer w offers base + w + 1, base + w + 1 + writers, ...
            for (int i = 0; i < steps; ++i)
                owner->refreshedDataAt(utcMs(base + 1 + w + vint64(i) * writers));
        });
    }
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r]() {
            ready.fetch_add(1);
            while (ready.load() < writers + readers) {
            }
            // Starts at the last update given to the constructor, so even a first reading below it
            // counts as a fall.
            vint64 seen = base;
            for (int i = 0; i < steps; ++i) {
                // One reader takes and drops the lock every hundredth step, twenty times in all,
                // so the lock is created while refreshes are under way. The guard is the whole
                // body of the `if`, so the lock is not held during the readings that follow.
                if (r == 0 && i % 100 == 0)
                    std::lock_guard<std::mutex> lock(owner->mutex());
                const vint64 now = owner->lastDataUpdateAt().toMSecsSinceEpoch();
                // Readers only raise this atomic flag; the result is checked on the main thread
                // once the threads have ended.
                if (now < seen)
                    fell.store(true);
                seen = now;
                // The source revision and creation time must stay readable and unchanged while the
                // owner's storage is being set up by another thread.
                if (owner->derivedFrom() != 0 || owner->createdAt() != utcMs(base))
                    fell.store(true);
            }
        });
    }
    // Joined before the first check: a `std::thread` that is destroyed while still joinable ends
    // the whole program.
    for (std::thread &t : threads)
        t.join();
    VVERIFY(!fell.load());
    // The greatest time offered comes from the last writer's last step: base + 1 + 3 + 1999 * 4 =
    // base + 8000, which is `steps * writers`. It has to win no matter in which order the threads
    // finish.
    VCOMPARE(owner->lastDataUpdateAt(), utcMs(base + vint64(steps) * writers));
    VCOMPARE(owner->createdAt(), utcMs(base));
    VCOMPARE(owner->derivedFrom(), 0);
}

// The lock of an owner nobody locked yet, asked for by several threads at
// once, is one lock: each thread gets the same one, and it excludes.
void TestZelDomOwners::lockMadeOnce()
{
    const auto owner = std::make_shared<MockOwner>();
    constexpr int threads = 8;
    // One slot per thread, sized beforehand. Each thread writes only its own element, so the
    // vector needs no lock.
    std::vector<std::mutex *> seen(threads, nullptr);
    std::atomic<int> ready{0};
    // Plain integers on purpose: the mutex under test is their only protection. If two threads
    // were given different mutexes, both could be inside together and `mostInside` could rise
    // above 1.
    int inside = 0;
    int mostInside = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t]() {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            // The first call on this owner, made by all the threads at nearly the same time.
            // Whichever creates the mutex, the others must receive that one and not replace it.
            std::mutex &m = owner->mutex();
            seen[size_t(t)] = &m;
            for (int i = 0; i < 200; ++i) {
                std::lock_guard<std::mutex> lock(m);
                mostInside = std::max(mostInside, ++inside);
                --inside;
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    // The main thread's later call must give the same mutex as well, so the address is stable
    // after the threads have ended.
    for (std::mutex *m : seen)
        VCOMPARE(m, &owner->mutex());
    VCOMPARE(mostInside, 1);
}

void TestZelDomOwners::addErrorStoresUnderPath_data()
{
    VTest::addColumn<VString>("item");
    VTest::addColumn<Path>("messagePath");
    VTest::addColumn<VString>("storedPath");

    // The empty string leads to the owner itself, whose own canonical path then becomes the
    // message's path.
    VTest::newRow("owner") << u""_s << Path() << u"$env.testOwner"_s;
    VTest::newRow("object") << u".obj1.obj1_2"_s << Path() << u"$env.testOwner.obj1.obj1_2"_s;
    VTest::newRow("map entry") << u".map[\"a\"]"_s << Path() << u"$env.testOwner.map[\"a\"]"_s;
    VTest::newRow("value") << u".obj2.val1"_s << Path() << u"$env.testOwner.obj2.val1"_s;
    VTest::newRow("own path kept")
        << u".list[0]"_s << Path::fromField(u"elsewhere") << u".elsewhere"_s;
}

void TestZelDomOwners::addErrorStoresUnderPath()
{
    VFETCH(VString, item);
    VFETCH(Path, messagePath);
    VFETCH(VString, storedPath);
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // Catches what reaches the default error handler. It must stay empty here: a message that an
    // owner has stored is not reported a second time through the handler.
    ZelDomTest::DefaultHandlerCapture capture;
    const DomItem target = t.tOwner.path(Path::fromString(item));
    VVERIFY(target);
    // For the rows without a path the message leaves here with an empty one and is stored under
    // the target's canonical path; in the last row `.elsewhere` replaces nothing and is kept.
    target.addError(message("bad", "G1", messagePath));
    VCOMPARE(capture.messages().size(), vsizetype(0));
    // Any item of the owner sees it, with the owner as source.
    VCOMPARE(visitedErrors(at(t.tOwner, u".obj2"), false),
             VStringList({u"MockOwner:"_s + storedPath + u":bad"_s}));
    // Stored in the owner, nowhere else.
    VCOMPARE(t.mockOwnerPtr->localErrors().size(), vsizetype(1));
    // The environment is the top of the target's tree, yet it gets no copy of the message.
    VVERIFY(t.envPtr->localErrors().isEmpty());
}

void TestZelDomOwners::repeatedMessagesDropped()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    const Path p = Path::fromField(u"shared");
    at(t.tOwner, u".obj1").addError(message("same", "G1", p));
    // Added through another item, but with the same path, text and group. Repeats are recognised
    // per owner, by the message and not by the item that reports it, so this one is dropped.
    at(t.tOwner, u".obj2").addError(message("same", "G1", p));
    // The handler taken from an item stores through that item's owner just as `addError` does, and
    // so drops the repeat too.
    at(t.tOwner, u".obj2").errorHandler()(message("same", "G1", p));
    // Same path, other text: stored, and visited first (newest first).
    at(t.tOwner, u".list[0]").addError(message("newer", "G1", p));
    VCOMPARE(visitedErrors(t.tOwner, false),
             VStringList({u"MockOwner:.shared:newer"_s, u"MockOwner:.shared:same"_s}));
}

void TestZelDomOwners::clearAndReAdd()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    const DomItem obj = at(t.tOwner, u".obj1");
    obj.addError(message("first", "G1"));
    obj.addError(message("kept", "G2"));
    // Both messages lie under the same path, so only the group decides which is removed. The
    // `false` limits the clearing to this owner.
    obj.clearErrors(ErrorGroups{ErrorGroup("G1")}, false);
    VCOMPARE(visitedErrors(obj, false), VStringList({u"MockOwner:$env.testOwner.obj1:kept"_s}));
    // A message cleared away and reported again is stored again.
    obj.addError(message("first", "G1"));
    // Clearing has to forget that the message was seen as well as remove it from the list.
    // Otherwise "first" would now count as a repeat and be dropped, leaving one message.
    VCOMPARE(visitedErrors(obj, false).size(), vsizetype(2));
    // ... and only once.
    obj.addError(message("first", "G1"));
    VCOMPARE(visitedErrors(obj, false).size(), vsizetype(2));
}

// An item that never had an error clears, copies and lists nothing; a copy
// takes the errors of its source and then goes its own way; the first errors
// of an item, reported by several threads at once, are all kept.
void TestZelDomOwners::errorsOfFreshItems()
{
    const auto fresh = std::make_shared<MockOwner>();
    fresh->clearErrors();
    VVERIFY(fresh->localErrors().isEmpty());
    const auto freshCopy = std::static_pointer_cast<MockOwner>(fresh->doCopy(DomItem()));
    VVERIFY(freshCopy->localErrors().isEmpty());

    const auto source = std::make_shared<MockOwner>();
    // Returns true when the message was stored. The same message offered again at the end of this
    // part returns false.
    VVERIFY(source->addErrorLocal(message("kept", "G1", Path::fromField(u"a"))));
    const auto copy = std::static_pointer_cast<MockOwner>(source->doCopy(DomItem()));
    const VList<ErrorMessage> taken = copy->localErrors().values();
    VCOMPARE(taken.size(), vsizetype(1));
    VCOMPARE(taken.first().message, u"kept"_s);
    VCOMPARE(taken.first().path, Path::fromField(u"a"));
    VVERIFY(copy->addErrorLocal(message("own", "G2")));
    VCOMPARE(copy->localErrors().size(), vsizetype(2));
    VCOMPARE(source->localErrors().size(), vsizetype(1));
    // Removes "own" from the copy and leaves "kept", which belongs to the other group.
    copy->clearErrors(ErrorGroups{ErrorGroup("G2")});
    VCOMPARE(copy->localErrors().size(), vsizetype(1));
    // The source still knows its message after the copy was added to and cleared, so the repeat is
    // refused.
    VVERIFY(!source->addErrorLocal(message("kept", "G1", Path::fromField(u"a"))));

    const auto shared = std::make_shared<MockOwner>();
    constexpr int threads = 8;
    constexpr int perThread = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&shared, t]() {
            for (int i = 0; i < perThread; ++i) {
                // Texts run from "0/0" to "7/49" and are all different. This matters for the total
                // of 8 * 50 = 400: two equal texts would be taken as a repeat and counted once.
                const std::string text = std::to_string(t) + "/" + std::to_string(i);
                shared->addErrorLocal(message(text.c_str(), "G1"));
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    VCOMPARE(shared->localErrors().size(), vsizetype(threads * perThread));
}

void TestZelDomOwners::noOwnerGoesToDefaultHandler()
{
    ZelDomTest::DefaultHandlerCapture capture;
    // The empty item has no owner to store the message in, so it goes to the default handler, with
    // its own path unchanged.
    DomItem().addError(message("lost?", "G1", Path::fromField(u"p")));
    VCOMPARE(capture.summary(), VStringList({u"Warning: lost?"_s}));
    VCOMPARE(capture.messages().at(0).path.toString(), u".p"_s);
    VVERIFY(visitedErrors(DomItem(), true).isEmpty());
}

void TestZelDomOwners::errorHandlerKeepsItem()
{
    ErrorHandler h;
    // Weak, so that the test does not itself keep the owner alive and only the handler can.
    std::weak_ptr<MockOwner> weakOwner;
    {
        const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
        weakOwner = t.mockOwnerPtr;
        h = at(t.tOwner, u".list[1]").errorHandler();
    }
    // The tree and its pointers went away at the end of the block above. That the owner can still
    // be locked shows that the handler `h` holds on to it.
    const std::shared_ptr<MockOwner> owner = weakOwner.lock();
    VVERIFY(owner);
    h(message("late", "G1"));
    const VMultiMap<Path, ErrorMessage> errors = owner->localErrors();
    VCOMPARE(errors.size(), vsizetype(1));
    // The path is that of the item the handler was taken from, still complete although the tree
    // variable is gone.
    VCOMPARE(errors.keys().at(0).toString(), u"$env.testOwner.list[1]"_s);
}

void TestZelDomOwners::redirectingOwners()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // A load record keeps nothing: the message goes to the element it loads.
    auto load = std::make_shared<LoadInfo>(Path::fromString(u"$env.testOwner.obj2"_s));
    // `copy` here wraps `load` in an item placed under the environment; it does not duplicate the
    // owner, so `load` can be inspected afterwards. The place matters: the `$env` path of the
    // element is resolved from it.
    t.env.copy(load).addError(message("while loading", "G1"));
    VVERIFY(load->localErrors().isEmpty());
    VCOMPARE(visitedErrors(t.tOwner, false),
             VStringList({u"MockOwner:$env.testOwner.obj2:while loading"_s}));
    // A document hands messages to its containing object; without one it
    // keeps them itself rather than lose them.
    ZelDomTest::DefaultHandlerCapture capture;
    auto file = std::make_shared<ZelFile>();
    t.env.copy(file).addError(message("in a document", "G1"));
    int kept = 0;
    // Counts this one text instead of the size of the list, so other messages the document may
    // hold do not affect the result.
    for (const ErrorMessage &m : file->localErrors().values())
        kept += m.message == VStringView(u"in a document");
    VCOMPARE(kept, 1);
    // The document kept the message itself, so nothing was passed on to the default handler.
    VVERIFY(capture.messages().isEmpty());
}

void TestZelDomOwners::loadRecordReachingItself()
{
    // A load record whose element path leads back to the record (the empty
    // path does) must not hand the message to itself again and again.
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    ZelDomTest::DefaultHandlerCapture capture;
    auto load = std::make_shared<LoadInfo>();
    t.env.copy(load).addError(message("nowhere to go", "G1"));
    VVERIFY(load->localErrors().isEmpty());
    // Exactly one entry: the message was neither lost nor reported again for each attempt to pass
    // it on.
    VCOMPARE(capture.summary(), VStringList({u"Warning: nowhere to go"_s}));
}

void TestZelDomOwners::subOwners()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    VList<DomItem> seen;
    VVERIFY(t.env.iterateSubOwners([&seen](const DomItem &o) {
        seen.append(o);
        return true;
    }));
    // The registered mock owner is the environment's one sub-owner.
    VCOMPARE(seen.size(), vsizetype(1));
    VCOMPARE(seen.at(0).internalKind(), DomType::MockOwner);
    // The walk hands out the same item as the tree's own handle, not one that merely has the same
    // kind.
    VCOMPARE(seen.at(0).id(), t.tOwner.id());
    // A visitor's false is passed back.
    VVERIFY(!t.env.iterateSubOwners([](const DomItem &) { return false; }));
    // Mock objects are no owners; the empty item has none.
    int n = 0;
    // The visitor counts its calls and answers true each time. With nothing to visit it is not
    // called, `n` stays 0, and the walk still returns true because no visitor stopped it.
    VVERIFY(t.tOwner.iterateSubOwners([&n](const DomItem &) { return ++n > 0; }));
    VVERIFY(DomItem().iterateSubOwners([&n](const DomItem &) { return ++n > 0; }));
    VCOMPARE(n, 0);
}

void TestZelDomOwners::errorWalks_data()
{
    VTest::addColumn<bool>("iterate");
    VTest::addColumn<Path>("under");
    VTest::addColumn<int>("stopAfter");
    VTest::addColumn<VStringList>("expected");

    // Written in the form "kind:path:text". Within one owner the messages come in path order, so
    // "env a" is expected first although the test adds "env b" before it.
    const VString envA = u"DomEnvironment:.a:env a"_s;
    const VString envB = u"DomEnvironment:.b:env b"_s;
    const VString ownerA = u"MockOwner:.a:owner a"_s;
    const VString ownerAx = u"MockOwner:.a.x:owner a.x"_s;
    VTest::newRow("own list") << false << Path() << -1 << VStringList({envA, envB});
    VTest::newRow("with sub-owners")
        << true << Path() << -1 << VStringList({envA, envB, ownerA, ownerAx});
    // Selects by leading path: `.a` and `.a.x` are both under `.a`, while `.b` is left out. The
    // filter applies to the sub-owner's messages as well.
    VTest::newRow("under .a") << true << Path::fromField(u"a") << -1
                              << VStringList({envA, ownerA, ownerAx});
    VTest::newRow("under .a.x") << true << Path::fromField(u"a").withField(u"x") << -1
                                << VStringList({ownerAx});
    VTest::newRow("stop at first") << true << Path() << 1 << VStringList({envA});
    // The third message is the sub-owner's first, so the visitor's false has to end the walk from
    // inside the sub-owner; otherwise "owner a.x" would follow.
    VTest::newRow("stop in sub-owner") << true << Path() << 3 << VStringList({envA, envB, ownerA});
}

void TestZelDomOwners::errorWalks()
{
    VFETCH(bool, iterate);
    VFETCH(Path, under);
    VFETCH(int, stopAfter);
    VFETCH(VStringList, expected);
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    t.env.addError(message("env b", "G1", Path::fromField(u"b")));
    t.env.addError(message("env a", "G1", Path::fromField(u"a")));
    // Added on an inner object, but with a path of its own, so it is stored in the mock owner
    // under `.a.x` and not under the path of `.obj1`.
    at(t.tOwner, u".obj1").addError(message("owner a.x", "G1", Path::fromString(u".a.x"_s)));
    t.tOwner.addError(message("owner a", "G1", Path::fromField(u"a")));
    VStringList seen;
    const bool res = t.env.iterateErrors(
        [&](const DomItem &source, const ErrorMessage &m) {
            seen.append(domTypeToString(source.internalKind()) + u":"_s + m.path.toString() +
                        u":"_s + m.message);
            return stopAfter < 0 || seen.size() < stopAfter;
        },
        iterate, under);
    VCOMPARE(seen, expected);
    // A walk that ran to its end returns true and a stopped one false. The rows with a limit all
    // stop before the last message, so the sign of `stopAfter` tells which is expected.
    VCOMPARE(res, stopAfter < 0);
}

void TestZelDomOwners::clearErrorsRecursion_data()
{
    VTest::addColumn<bool>("iterate");
    VTest::addColumn<VStringList>("left");
    // Only the environment loses its G1 message; the mock owner below it keeps both of its own.
    VTest::newRow("owner only") << false
                                << VStringList({u"DomEnvironment:.b:env G2"_s,
                                                u"MockOwner:.a:owner G1"_s,
                                                u"MockOwner:.b:owner G2"_s});
    VTest::newRow("recursive") << true
                               << VStringList(
                                      {u"DomEnvironment:.b:env G2"_s, u"MockOwner:.b:owner G2"_s});
}

void TestZelDomOwners::clearErrorsRecursion()
{
    VFETCH(bool, iterate);
    VFETCH(VStringList, left);
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    t.env.addError(message("env G1", "G1", Path::fromField(u"a")));
    t.env.addError(message("env G2", "G2", Path::fromField(u"b")));
    t.tOwner.addError(message("owner G1", "G1", Path::fromField(u"a")));
    t.tOwner.addError(message("owner G2", "G2", Path::fromField(u"b")));
    t.env.clearErrors(ErrorGroups{ErrorGroup("G1")}, iterate);
    // Walks the sub-owners in both rows, whatever `iterate` was for the clearing, so that messages
    // left behind in the mock owner show up.
    VCOMPARE(visitedErrors(t.env, true), left);
}

void TestZelDomOwners::groupLists()
{
    const auto ids = [](const ErrorGroups &g) {
        VStringList res;
        for (const ErrorGroup &e : g.groups)
            res.append(e.groupId().toString());
        return res;
    };
    VCOMPARE(ids(DomItem::myErrors()), VStringList({u"Dom"_s}));
    // The order counts: the general group comes first and the narrower one after it.
    VCOMPARE(ids(DomItem::myResolveErrors()), VStringList({u"Dom"_s, u"Resolve"_s}));
    VVERIFY(DomItem::myResolveErrors() == DomItem::myResolveErrors());
}

void TestZelDomOwners::environmentRecords()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    auto first = std::make_shared<GlobalScope>(u"g"_s);
    auto second = std::make_shared<GlobalScope>(u"g"_s);
    t.envPtr->addGlobalScope(first, AddOption::Overwrite);
    t.envPtr->addGlobalScope(second, AddOption::KeepExisting);
    t.envPtr->addGlobalScope(nullptr, AddOption::Overwrite);
    // `first` survives both later calls: `KeepExisting` does not displace a record already there,
    // and a null scope is ignored even with `Overwrite`.
    VVERIFY(t.envPtr->globalScopeWithName(u"g"_s)->current() == first);

    // A child sees its base's records; its own come first and stay its own.
    auto child = std::make_shared<DomEnvironment>(
        t.envPtr, VList<VString>(), DomEnvironment::Option::Default, DomCreationOption::Plain);
    // The child was given no universe; it answers with its base's.
    VCOMPARE(child->universe(), t.universePtr);
    VVERIFY(child->globalScopeWithName(u"g"_s)->current() == first);
    // A lookup limited to the child finds nothing yet. The record seen in the line above came from
    // the base and was not copied into the child.
    VVERIFY(!child->globalScopeWithName(u"g"_s, EnvLookup::ThisOnly));
    child->addGlobalScope(second, AddOption::Overwrite);
    child->addGlobalScope(std::make_shared<GlobalScope>(u"h"_s), AddOption::Overwrite);
    VVERIFY(child->globalScopeWithName(u"g"_s)->current() == second);
    // Skips the child's own record, so the base's scope can still be reached although the child
    // now has another one under that name.
    VVERIFY(child->globalScopeWithName(u"g"_s, EnvLookup::BasesOnly)->current() == first);
    const DomItem childItem(child);
    // "g" is present in both the child and the base but listed once; "h" is the child's alone.
    VCOMPARE(childItem.field(u"globalScopeWithName").sortedKeys(),
             VList<VString>({u"g"_s, u"h"_s}));
    VCOMPARE(childItem.field(u"base").id(), t.env.id());
    VCOMPARE(t.env.field(u"base").internalKind(), DomType::Empty);
    VCOMPARE(childItem.universe().id(), DomItem(t.universePtr).id());

    // Committing hands the child's records to its base.
    VVERIFY(childItem.commitToBase(nullptr));
    // The child's "g" replaces the one the base had, so committing overwrites where `KeepExisting`
    // above did not.
    VVERIFY(t.envPtr->globalScopeWithName(u"g"_s)->current() == second);
    VVERIFY(t.envPtr->globalScopeWithName(u"h"_s, EnvLookup::ThisOnly));
    // An environment without a base has nowhere to commit to and answers false.
    VVERIFY(!t.env.commitToBase(nullptr));
}

void TestZelDomOwners::globalScopeItem()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    std::shared_ptr<GlobalScope> scope;
    const DomItem item = scopeInEnvironment(t, &scope);
    // The canonical path starts at `$top`, although the item was reached by a path starting with
    // `$env`.
    VCOMPARE(item.canonicalPath().toString(), u"$top.globalScopeWithName[\"g\"].currentItem"_s);
    VCOMPARE(item.canonicalFilePath(), u"g"_s);
    VCOMPARE(item.fields(), VList<VString>({u"errors"_s, u"canonicalFilePath"_s, u"isValid"_s}));
    VCOMPARE(item.field(u"isValid").value(), VCborValue(true));
    VCOMPARE(item.field(u"canonicalFilePath").value(), VCborValue(u"g"_s));
    // Nothing has refreshed the scope yet, so it still reports the epoch.
    VCOMPARE(item.lastDataUpdateAt(), VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
    // The record lies one step above its file.
    const DomItem record = item.container();
    VCOMPARE(record.internalKind(), DomType::ExternalItemInfo);
    VCOMPARE(record.canonicalPath().toString(), u"$top.globalScopeWithName[\"g\"]"_s);
    VCOMPARE(record.field(u"currentItem").id(), item.id());

    // A copy is a new scope of the same name and time, derived from this one.
    scope->refreshedDataAt(VDateTime::fromMSecsSinceEpoch(5000, Vyr::UTC));
    // The source was moved to five seconds after the epoch just before, so a copy that merely
    // started with a new scope's default time would be noticed.
    const auto copy = std::static_pointer_cast<GlobalScope>(scope->doCopy(item));
    VCOMPARE(copy->canonicalFilePath(), u"g"_s);
    VCOMPARE(copy->lastDataUpdateAt(), VDateTime::fromMSecsSinceEpoch(5000, Vyr::UTC));
    VCOMPARE(copy->derivedFrom(), scope->revision());
    VVERIFY(copy->isValid());
}

void TestZelDomOwners::universeCopyNames_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("copyName");
    // The ending is added to the whole name and nothing is replaced. A name without "Copy" gets
    // plain "Copy"; one ending in "Copy" gets "Copy1"; one ending in "Copy" and a number gets
    // "Copy" and the next number, so "aCopy7" becomes "aCopy7Copy8".
    VTest::newRow("plain") << u"u"_s << u"uCopy"_s;
    VTest::newRow("copy") << u"uCopy"_s << u"uCopyCopy1"_s;
    VTest::newRow("numbered copy") << u"uCopyCopy1"_s << u"uCopyCopy1Copy2"_s;
    VTest::newRow("seven") << u"aCopy7"_s << u"aCopy7Copy8"_s;
    // 99999999999 does not fit into a 32-bit integer. The number is then not counted on, and the
    // new ending starts at 1.
    VTest::newRow("too large") << u"aCopy99999999999"_s << u"aCopy99999999999Copy1"_s;
}

void TestZelDomOwners::universeCopyNames()
{
    VFETCH(VString, name);
    VFETCH(VString, copyName);
    auto u = std::make_shared<DomUniverse>(name);
    const DomItem item(u);
    const auto copy = std::static_pointer_cast<DomUniverse>(u->doCopy(item));
    VCOMPARE(copy->name(), copyName);
    // Unlike the copies of other owners tested here, a universe's copy does not name its source's
    // revision.
    VCOMPARE(copy->derivedFrom(), 0);
}

void TestZelDomOwners::copyEmpty()
{
    // With nothing to copy both options behave alike and give an empty result, not an error.
    for (DomItem::CopyOption o :
         {DomItem::CopyOption::BindToEnvironment, DomItem::CopyOption::Detached}) {
        const MutableDomItem m = DomItem().makeCopy(o);
        VVERIFY(!m.owner());
        VCOMPARE(m.pathFromOwner(), Path());
    }
}

void TestZelDomOwners::copyDetached()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // Stored before the copy is made, so that there is a message for the copy to take along.
    t.tOwner.addError(message("carried", "G1", Path::fromField(u"x")));
    const DomItem original = at(t.tOwner, u".obj1.obj1_2");
    // Copying an inner item copies the whole owner. The result is the item at the same path from
    // the new owner, here `.obj1.obj1_2`.
    const MutableDomItem m = original.makeCopy(DomItem::CopyOption::Detached);
    const DomItem copied = m.item();
    VCOMPARE(copied.internalKind(), DomType::MockObject);
    VCOMPARE(copied.field(u"val1").value(), VCborValue(3));
    VCOMPARE(copied.pathFromOwner(), original.pathFromOwner());
    VVERIFY(copied.id() != original.id());
    // A new revision of the owner, under the same top.
    VVERIFY(copied.owningItemPtr() != original.owningItemPtr());
    VCOMPARE(copied.derivedFrom(), original.revision());
    VVERIFY(copied.revision() > original.revision());
    VCOMPARE(copied.topPtr(), std::static_pointer_cast<DomTop>(t.envPtr));
    // The copy has the environment as its top but is not registered there: the environment's path
    // still leads to the original owner.
    VVERIFY(at(t.env, u"$env.testOwner").as<MockOwner>() == t.mockOwnerPtr.get());
    // The error list travels with the copy; the repeat counts do not.
    VCOMPARE(visitedErrors(copied, false), VStringList({u"MockOwner:.x:carried"_s}));
    copied.addError(message("carried", "G1", Path::fromField(u"x")));
    // The copy has the message in its list but does not remember having seen it, so the same
    // message is stored a second time.
    VCOMPARE(visitedErrors(copied, false).size(), vsizetype(2));
}

void TestZelDomOwners::copyBoundFile()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    std::shared_ptr<GlobalScope> scope;
    const DomItem original = scopeInEnvironment(t, &scope);
    VCOMPARE(original.internalKind(), DomType::GlobalScope);

    const DomItem copied = original.makeCopy(DomItem::CopyOption::BindToEnvironment).item();
    VCOMPARE(copied.internalKind(), DomType::GlobalScope);
    VCOMPARE(copied.derivedFrom(), scope->revision());
    VVERIFY(copied.revision() > scope->revision());
    // A new environment over the old one holds the copy; the old one keeps the original.
    const std::shared_ptr<DomEnvironment> newEnv = copied.environment().ownerAs<DomEnvironment>();
    VVERIFY(newEnv);
    VVERIFY(newEnv != t.envPtr);
    VCOMPARE(newEnv->base(), t.envPtr);
    // Limited to the new environment itself. A wider lookup could be answered by the old
    // environment, its base, and would not show that the copy was recorded here.
    const auto newRecord = newEnv->globalScopeWithName(u"g"_s, EnvLookup::ThisOnly);
    VVERIFY(newRecord);
    // Cast to the common base class because the record gives a `GlobalScope` pointer and the item
    // an `OwningItem` one.
    VCOMPARE(std::static_pointer_cast<OwningItem>(newRecord->current()), copied.owningItemPtr());
    VVERIFY(t.envPtr->globalScopeWithName(u"g"_s)->current() == scope);
    // From the copy's own environment the name leads to the copy, which covers the scope of the
    // same name in the base.
    VCOMPARE(at(copied.environment(), u"$env.globalScopeWithName[\"g\"].currentItem").id(),
             copied.id());

    // Detached: the copy stays out of every environment.
    const DomItem detached = original.makeCopy(DomItem::CopyOption::Detached).item();
    // Having the old environment as top does not mean being recorded in it; the check after the
    // next one shows that its record still holds the original.
    VCOMPARE(detached.topPtr(), std::static_pointer_cast<DomTop>(t.envPtr));
    VVERIFY(detached.owningItemPtr() != original.owningItemPtr());
    VVERIFY(t.envPtr->globalScopeWithName(u"g"_s)->current() == scope);
}

void TestZelDomOwners::copyBoundEnvironment()
{
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // Gives the old environment a record, so that the empty list of names expected from the new
    // one means something.
    scopeInEnvironment(t, nullptr);
    const DomItem copied = t.env.makeCopy(DomItem::CopyOption::BindToEnvironment).item();
    VCOMPARE(copied.internalKind(), DomType::DomEnvironment);
    const std::shared_ptr<DomEnvironment> newEnv = copied.ownerAs<DomEnvironment>();
    VVERIFY(newEnv != t.envPtr);
    VCOMPARE(newEnv->base(), t.envPtr);
    VCOMPARE(newEnv->options(), t.envPtr->options());
    // Copying an environment makes a child over it: same options, but no records of its own. The
    // scope "g" is held by the base.
    VVERIFY(newEnv->globalScopeNames(EnvLookup::ThisOnly).isEmpty());
    VVERIFY(newEnv->extraOwningItems().isEmpty());
}

void TestZelDomOwners::copyBoundUnderUniverse()
{
    auto universe = std::make_shared<DomUniverse>(u"u"_s);
    auto scope = std::make_shared<GlobalScope>(u"s"_s);
    // The item's top is the universe and there is no environment above it, so binding has to
    // create one directly over that universe.
    const DomItem item = DomItem(universe).copy(scope);
    const DomItem copied = item.makeCopy(DomItem::CopyOption::BindToEnvironment).item();
    VCOMPARE(copied.internalKind(), DomType::GlobalScope);
    const std::shared_ptr<DomEnvironment> env = copied.environment().ownerAs<DomEnvironment>();
    VVERIFY(env);
    VCOMPARE(env->universe(), universe);
    // No environment existed before, so the new one has none to build on, in contrast to
    // `copyBoundFile`, where the old environment becomes the base.
    VVERIFY(!env->base());
    VVERIFY(env->loadPaths().isEmpty());
    VCOMPARE(int(env->options().toInt()), 48);
    VCOMPARE(env->domCreationOption(), DomCreationOption::Plain);
    VVERIFY(env->globalScopeWithName(u"s"_s, EnvLookup::ThisOnly));
}

void TestZelDomOwners::copyBoundWithoutTop()
{
    // Binding without a top gives an empty result silently. Any warning fails the test here, while
    // the kinds in `copyBoundRefused` are refused with one.
    VTest::failOnWarning();
    auto scope = std::make_shared<GlobalScope>(u"s"_s);
    // An item made from the empty item has neither environment nor universe, so there is nothing a
    // new environment could be built on.
    const MutableDomItem m = DomItem().copy(scope).makeCopy(DomItem::CopyOption::BindToEnvironment);
    VVERIFY(!m.owner());
    // Detached needs no top.
    const DomItem detached = DomItem().copy(scope).makeCopy(DomItem::CopyOption::Detached).item();
    VCOMPARE(detached.internalKind(), DomType::GlobalScope);
    VVERIFY(detached.owningItemPtr() != std::static_pointer_cast<OwningItem>(scope));
}

void TestZelDomOwners::copyBoundRefused_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("warning");
    // The doubled spaces and the quotes are part of the expected text. The kind named is that of
    // the item asked to be copied, so an object inside the mock owner is reported as "MockObject"
    // and not as its owner.
    VTest::newRow("mock object")
        << u"$env.testOwner.obj1"_s
        << u"DomItem::makeCopy  \"MockObject\"  does not support binding to environment"_s;
    VTest::newRow("mock owner")
        << u"$env.testOwner"_s
        << u"DomItem::makeCopy  \"MockOwner\"  does not support binding to environment"_s;
    VTest::newRow("file record")
        << u"$env.globalScopeWithName[\"g\"]"_s
        << u"DomItem::makeCopy( \"ExternalItemInfo\" ) is not an known OwningItem"_s;
}

void TestZelDomOwners::copyBoundRefused()
{
    VFETCH(VString, path);
    VFETCH(VString, warning);
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    // Needed for the "file record" row, whose path would otherwise lead nowhere.
    scopeInEnvironment(t, nullptr);
    const DomItem item = t.env.path(Path::fromString(path));
    VVERIFY(item);
    // Has to come before `makeCopy`, as it announces a message that is still to be written.
    VTest::ignoreMessage(VtWarningMsg, warning.toUtf8().constData());
    const MutableDomItem m = item.makeCopy(DomItem::CopyOption::BindToEnvironment);
    VVERIFY(!m.owner());
}

VTEST_MAIN(TestZelDomOwners)
