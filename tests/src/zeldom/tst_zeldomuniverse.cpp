// The universe: names of new and copied universes, its item view, the
// records of a file's current and valid version, forgetting files under a
// folder, global scopes, and the loading pipeline (reuse by modification
// time and by text, reading from disk and memory, bad input).

#include "zeldomfilefixture.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>
#include <thread>
#include <unistd.h>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Zero time shared by the tests. It is the expected exposure and update time of a new global
// scope, and the record's own times in recordTimes.
const VDateTime epoch = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC);

// Builds a file item straight from text, without going through loadFile. atMs becomes the item's
// lastDataUpdateAt, so small numbers such as 10, 20 and 30 are enough to order versions of one
// path.
std::shared_ptr<ZelFile> document(const VString &path, const VString &code, vint64 atMs)
{
    return std::make_shared<ZelFile>(path, code, VDateTime::fromMSecsSinceEpoch(atMs, Vyr::UTC));
}

// Collects the names of an item's direct fields in iteration order, which itemViewOfNewUniverse
// compares as a list.
VStringList fieldNames(const DomItem &item)
{
    VStringList res;
    // Returning true keeps the iteration going; the maker argument stays unnamed because the names
    // are enough and no field item has to be built.
    item.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        res.append(c.name());
        return true;
    });
    return res;
}

// Takes the current item out of a record of whatever file kind, through the common pair base. An
// item that is not a pair record gives null, so a failed load shows up as a failed check in the
// caller.
std::shared_ptr<ExternalOwningItem> currentOf(const DomItem &record)
{
    const ExternalItemPairBase *pair = record.as<ExternalItemPairBase>();
    return pair ? pair->currentItem() : nullptr;
}

// Same as currentOf, but for the last version that parsed; it is also null for a record that never
// held a valid version.
std::shared_ptr<ExternalOwningItem> validOf(const DomItem &record)
{
    const ExternalItemPairBase *pair = record.as<ExternalItemPairBase>();
    return pair ? pair->validItem() : nullptr;
}

// Makes a load request that carries its own text and date, so the disk is not needed. The
// environment pointer is empty, which loadFile has to cope with.
FileToLoad inMemory(const VString &path, const VString &code, vint64 atMs)
{
    return FileToLoad(
        std::weak_ptr<DomEnvironment>(), path, path,
        FileToLoad::InMemoryContents{code, VDateTime::fromMSecsSinceEpoch(atMs, Vyr::UTC)});
}

} // namespace

// The class has no data members: the tests build their own universes and can run in any order. A
// method ending in _data supplies the rows for the test of the same name, and its column names
// must match the names given to VFETCH there.
class TestZelDomUniverse : public VObject
{
    V_OBJECT(TestZelDomUniverse, VObject)

private:
    void guaranteedNamesCount();
    void copyNames_data();
    void copyNames();
    void itemViewOfNewUniverse();
    void recordsOfCurrentAndValid();
    void recordCopySharesItems();
    void recordTimes();
    void removePath_data();
    void removePath();
    void globalScopes();
    void unsupportedKind();
    void reuseFromDiskByModificationTime();
    void touchedButUnchangedFileIsNotReparsed();
    void inMemoryVersions_data();
    void inMemoryVersions();
    void readErrors_data();
    void readErrors();
    void unreadableFile();
    void directoryListing();
    void deletedFileKeepsRecord();
    void requestWithoutEnvironmentStillLoads();
    void recordResolvesFromUniverse();
    void otherKindsLoad();

    // The methods declared above are listed here a second time, data functions included, so a test
    // that is added or renamed has to be changed in both places.
    V_META_BEGIN
    V_SLOT(guaranteedNamesCount)
    V_SLOT(copyNames_data)
    V_SLOT(copyNames)
    V_SLOT(itemViewOfNewUniverse)
    V_SLOT(recordsOfCurrentAndValid)
    V_SLOT(recordCopySharesItems)
    V_SLOT(recordTimes)
    V_SLOT(removePath_data)
    V_SLOT(removePath)
    V_SLOT(globalScopes)
    V_SLOT(unsupportedKind)
    V_SLOT(reuseFromDiskByModificationTime)
    V_SLOT(touchedButUnchangedFileIsNotReparsed)
    V_SLOT(inMemoryVersions_data)
    V_SLOT(inMemoryVersions)
    V_SLOT(readErrors_data)
    V_SLOT(readErrors)
    V_SLOT(unreadableFile)
    V_SLOT(directoryListing)
    V_SLOT(deletedFileKeepsRecord)
    V_SLOT(requestWithoutEnvironmentStillLoads)
    V_SLOT(recordResolvesFromUniverse)
    V_SLOT(otherKindsLoad)
    V_META_END
};

void TestZelDomUniverse::guaranteedNamesCount()
{
    // The counter behind the names outlives a single call, so the test compares the two numbers
    // with each other and does not expect a fixed start value.
    const auto a = DomUniverse::guaranteeUniverse(nullptr);
    const auto b = DomUniverse::guaranteeUniverse(nullptr);
    VVERIFY(a->name().startsWith(u"universe"_s));
    bool okA = false;
    bool okB = false;
    // The prefix "universe" has 8 characters, so mid(8) leaves the number: "universe3" gives 3.
    // The ok flags catch a name with no number or with trailing text, which would otherwise read
    // as 0.
    const int na = a->name().mid(8).toInt(&okA);
    const int nb = b->name().mid(8).toInt(&okB);
    VVERIFY(okA && okB);
    VCOMPARE(nb, na + 1);
    // A universe that is passed in comes back as the same object; a new one is made for null.
    VCOMPARE(DomUniverse::guaranteeUniverse(a), a);
}

// The rule behind the rows: a name that does not end in "Copy" plus optional digits gets "Copy"
// appended. One that does gets "Copy" and its number plus one, with missing digits counting as 0,
// so "uCopy" becomes "uCopyCopy1".
void TestZelDomUniverse::copyNames_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("copyName");
    VTest::newRow("plain") << u"u"_s << u"uCopy"_s;
    VTest::newRow("copy without digits") << u"uCopy"_s << u"uCopyCopy1"_s;
    VTest::newRow("copy with digits") << u"uCopyCopy1"_s << u"uCopyCopy1Copy2"_s;
    // The old suffix is kept and not replaced: 7 is read, 8 is appended, and the result is
    // "aCopy7Copy8".
    VTest::newRow("counter kept in front") << u"aCopy7"_s << u"aCopy7Copy8"_s;
    // 99999999999 does not fit a 32-bit int, so the number counts as 0 and the new suffix is
    // "Copy1".
    VTest::newRow("digits past 32 bits") << u"aCopy99999999999"_s << u"aCopy99999999999Copy1"_s;
    // "Copy" at the start followed by "x" is no suffix, so the name is treated like a plain one.
    VTest::newRow("Copy inside") << u"Copyx"_s << u"CopyxCopy"_s;
}

void TestZelDomUniverse::copyNames()
{
    VFETCH(VString, name);
    VFETCH(VString, copyName);
    auto u = std::make_shared<DomUniverse>(name);
    // The source needs a file in it, or the check that the copy is empty would prove nothing.
    u->insertOrUpdateEntry(document(u"/a.zel"_s, u"Item {}"_s, 5));
    const auto copy = std::static_pointer_cast<DomUniverse>(u->doCopy(DomItem(u)));
    VCOMPARE(copy->name(), copyName);
    // Nothing of the files is copied.
    VVERIFY(!DomItem(copy).field(u"zelFileWithPath").key(u"/a.zel"_s));
    // Copying leaves the source as it was; its file can still be found.
    VVERIFY(DomItem(u).field(u"zelFileWithPath").key(u"/a.zel"_s));
}

void TestZelDomUniverse::itemViewOfNewUniverse()
{
    const DomItem u = DomUniverse::create(u"u"_s);
    // Both the names and their order are compared, so adding or moving a field in the universe's
    // iteration breaks this check.
    VCOMPARE(fieldNames(u),
             VStringList({u"name"_s, u"globalScopeWithName"_s, u"zelDirectoryWithPath"_s,
                          u"zeldirFileWithPath"_s, u"zelFileWithPath"_s, u"jsFileWithPath"_s,
                          u"zeltypesFileWithPath"_s}));
    VCOMPARE(u.field(u"name").value().toString(), u"u"_s);
    // mid(1) skips "name", the one field that is not a map. In the maps that remain, looking up an
    // unknown key must give an empty item.
    for (const VString &map : fieldNames(u).mid(1)) {
        VVERIFY(u.field(map).keys().isEmpty());
        VVERIFY(!u.field(map).key(u"/x.zel"_s));
    }
    // The universe is the root of its own paths, hence a path of one step and no containing
    // object.
    VCOMPARE(u.canonicalPath().toString(), u"$universe"_s);
    VVERIFY(!u.containingObject());
}

// Follows one record through versions of a file dated 10, 20, 30, 25 and 40. The record object
// stays the same throughout; what changes is which items it holds as current and valid.
void TestZelDomUniverse::recordsOfCurrentAndValid()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const DomItem univ(u);
    // A file that never parsed: a current item, no valid one.
    const auto broken = document(u"/b.zel"_s, u"Item {"_s, 10);
    VVERIFY(!broken->isValid());
    // The result is a pair: the record found before the insert, null for a path seen for the first
    // time, and the record that now holds the item.
    auto [before, record] = u->insertOrUpdateEntry(broken);
    VVERIFY(!before);
    VVERIFY(!record->validItem());
    VVERIFY(!record->currentIsValid());
    // Wraps the live record as an item of this universe. It is used again at the end of the test,
    // after the record has changed several times.
    const DomItem recordItem = univ.copy(record);
    VCOMPARE(recordItem.field(u"currentIsValid").value().toBool(), false);
    VVERIFY(!recordItem.field(u"validItem"));
    VCOMPARE(recordItem.field(u"currentItem").owningItemPtr(),
             std::static_pointer_cast<OwningItem>(broken));

    // A clean newer version: current and valid are the same item.
    const auto clean = document(u"/b.zel"_s, u"Item {}"_s, 20);
    auto [before2, record2] = u->insertOrUpdateEntry(clean);
    // The existing record is updated in place, so both halves of the pair are the same object and
    // pointers taken earlier see the new version.
    VCOMPARE(before2, record);
    VCOMPARE(record2, record);
    VVERIFY(record->currentIsValid());
    VCOMPARE(record->validItem(), std::static_pointer_cast<ExternalOwningItem>(clean));

    // A broken newer version keeps the clean one as valid.
    const auto broken2 = document(u"/b.zel"_s, u"Item { x: }"_s, 30);
    u->insertOrUpdateEntry(broken2);
    VVERIFY(!record->currentIsValid());
    VCOMPARE(record->currentItem(), std::static_pointer_cast<ExternalOwningItem>(broken2));
    VCOMPARE(record->validItem(), std::static_pointer_cast<ExternalOwningItem>(clean));

    // An older different version is dropped; an equal text only moves the
    // stored item's time forward.
    u->insertOrUpdateEntry(document(u"/b.zel"_s, u"Item { y: 1 }"_s, 25));
    // The dropped version parses but is dated 25, before the current item's 30: being valid does
    // not let an older text win.
    VCOMPARE(record->currentItem(), std::static_pointer_cast<ExternalOwningItem>(broken2));
    u->insertOrUpdateEntry(document(u"/b.zel"_s, u"Item { x: }"_s, 40));
    VCOMPARE(record->currentItem(), std::static_pointer_cast<ExternalOwningItem>(broken2));
    // The text dated 40 equals that of broken2, so the stored item is kept and its time goes from
    // 30 to 40.
    VCOMPARE(broken2->lastDataUpdateAt().toMSecsSinceEpoch(), 40);

    VVERIFY(!recordItem.field(u"errors"));
    // A record's canonical path starts at $top and names the map and the key, while the universe's
    // own path starts at $universe.
    VCOMPARE(recordItem.canonicalPath().toString(), u"$top.zelFileWithPath[\"/b.zel\"]"_s);
    VCOMPARE(recordItem.canonicalFilePath(), u"/b.zel"_s);
}

// A copied record is a new object pointing at the same file items, so copying it does not parse or
// duplicate a file.
void TestZelDomUniverse::recordCopySharesItems()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto file = document(u"/c.zel"_s, u"Item {}"_s, 10);
    const auto record = u->insertOrUpdateEntry(file).second;
    const auto copy =
        std::static_pointer_cast<ExternalItemPairBase>(record->doCopy(DomItem(u).copy(record)));
    VVERIFY(copy != record);
    VCOMPARE(copy->currentItem(), record->currentItem());
    VCOMPARE(copy->validItem(), record->validItem());
    VCOMPARE(copy->currentExposedAt(), record->currentExposedAt());
    VCOMPARE(copy->validExposedAt(), record->validExposedAt());
    // The copy remembers the revision of the record it came from.
    VCOMPARE(copy->derivedFrom(), record->revision());
}

void TestZelDomUniverse::recordTimes()
{
    const auto file = document(u"/t.zel"_s, u"Item {}"_s, 100);
    // The same file serves as current and valid item, and both exposure times are the epoch, so a
    // time of 100 can only come from the file.
    ExternalItemPair<ZelFile> record(file, file, epoch, epoch);
    // The record follows its current item's time.
    VCOMPARE(record.lastDataUpdateAt().toMSecsSinceEpoch(), 100);
    // A refresh is passed on to the current item but never moves it back: 50 is before 100 and
    // changes nothing, while 150 below is taken over.
    record.refreshedDataAt(VDateTime::fromMSecsSinceEpoch(50, Vyr::UTC));
    VCOMPARE(file->lastDataUpdateAt().toMSecsSinceEpoch(), 100);
    record.refreshedDataAt(VDateTime::fromMSecsSinceEpoch(150, Vyr::UTC));
    VCOMPARE(file->lastDataUpdateAt().toMSecsSinceEpoch(), 150);
    // Without a current item, the record's own time (the epoch) counts.
    ExternalItemPair<ZelFile> empty(nullptr, nullptr, epoch, epoch);
    VCOMPARE(empty.lastDataUpdateAt(), epoch);
    // With neither a current nor a valid item the two are equal, and the record counts as valid.
    // Code that needs an item must therefore still test the pointer.
    VVERIFY(empty.currentIsValid());
}

// An entry goes when its path equals the given one or continues it after a "/". The kept lists are
// in sorted order, capitals first, because the test compares them with sortedKeys.
void TestZelDomUniverse::removePath_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VStringList>("kept");
    const VStringList all{u"/A/b/c.zel"_s, u"/a/b"_s, u"/a/b/c.zel"_s, u"/a/b/d/e.zel"_s,
                          u"/a/bc.zel"_s};
    // "/a/b" takes itself, "/a/b/c.zel" and "/a/b/d/e.zel". "/a/bc.zel" stays because no separator
    // follows the prefix, and "/A/b/c.zel" because case matters.
    VTest::newRow("folder") << u"/a/b"_s << VStringList({u"/A/b/c.zel"_s, u"/a/bc.zel"_s});
    VTest::newRow("file") << u"/a/b/c.zel"_s
                          << VStringList(
                                 {u"/A/b/c.zel"_s, u"/a/b"_s, u"/a/b/d/e.zel"_s, u"/a/bc.zel"_s});
    // "/a/b/d/e.zel" begins with this path, but the next character is "." and not "/", so nothing
    // goes.
    VTest::newRow("prefix without separator") << u"/a/b/d/e"_s << all;
    // A trailing separator is not stripped, so no stored path equals "/a/b/" or continues it with
    // a further "/".
    VTest::newRow("trailing separator") << u"/a/b/"_s << all;
    // Without special treatment an empty path would match all five entries, since they begin with
    // "/".
    VTest::newRow("empty path removes nothing") << VString() << all;
}

void TestZelDomUniverse::removePath()
{
    VFETCH(VString, path);
    VFETCH(VStringList, kept);
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    for (const VString &p :
         {u"/a/b"_s, u"/a/b/c.zel"_s, u"/a/b/d/e.zel"_s, u"/a/bc.zel"_s, u"/A/b/c.zel"_s})
        u->insertOrUpdateEntry(document(p, u"Item {}"_s, 1));
    // This scope has the same name as the removed folder. Scopes are keyed by name and not by file
    // path, so it must survive in each row.
    u->ensureGlobalScopeWithName(u"/a/b"_s);
    u->removePath(path);
    VCOMPARE(DomItem(u).field(u"zelFileWithPath").sortedKeys(), kept);
    VCOMPARE(DomItem(u).field(u"globalScopeWithName").sortedKeys(), VStringList({u"/a/b"_s}));
}

void TestZelDomUniverse::globalScopes()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    // The threads write to different slots and the slots are read after both joins, so the test
    // itself needs no lock. Whichever thread comes first, both must get the one scope.
    std::shared_ptr<ExternalItemPair<GlobalScope>> fromThreads[2];
    std::thread t1([&]() { fromThreads[0] = u->ensureGlobalScopeWithName(u"g"_s); });
    std::thread t2([&]() { fromThreads[1] = u->ensureGlobalScopeWithName(u"g"_s); });
    t1.join();
    t2.join();
    VVERIFY(fromThreads[0]);
    VCOMPARE(fromThreads[0], fromThreads[1]);
    VCOMPARE(u->ensureGlobalScopeWithName(u"g"_s), fromThreads[0]);
    VVERIFY(fromThreads[0]->currentIsValid());
    VCOMPARE(fromThreads[0]->currentExposedAt(), epoch);
    VCOMPARE(fromThreads[0]->lastDataUpdateAt(), epoch);
    // Global scopes are not served by kind.
    std::lock_guard<std::mutex> lock(u->mutex());
    // The test holds the universe's mutex during both lookups. A std::mutex must not be locked
    // twice by one thread, so getPathValueOrNull relies on its caller's lock and must not take it
    // itself.
    VVERIFY(!u->getPathValueOrNull(DomType::GlobalScope, u"g"_s));
    VVERIFY(!u->getPathValueOrNull(DomType::ZelComponent, u"g"_s));
}

void TestZelDomUniverse::unsupportedKind()
{
    ZelDomTest::DefaultHandlerCapture capture;
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    // The capture above has to exist before this call in order to see the message. The request is
    // refused because of its kind, before anything is stored, and both halves of the outcome stay
    // empty.
    const DomUniverse::LoadOutcome out =
        u->loadFile(inMemory(u"/g"_s, u"x"_s, 1), DomType::GlobalScope, DomCreationOption::Plain);
    VVERIFY(!out.previousItem);
    VVERIFY(!out.loadedItem);
    VCOMPARE(capture.summary(),
             VStringList({u"Error: Ignoring request to load file /g of unexpected type "
                          u"GlobalScope, calling callback immediately"_s}));
    // The error is reported to the handler and also kept with the universe.
    VCOMPARE(u->localErrors().size(), 1);
}

void TestZelDomUniverse::reuseFromDiskByModificationTime()
{
    ZelDomTest::FileFixture dir;
    VVERIFY(dir.isValid());
    const VString path = dir.write(u"A.zel"_s, "Item {}\n");
    // Older than any read: the stored item is newer than the file.
    VVERIFY(dir.setModified(path, VDateTime::currentDateTimeUtc().addSecs(-60)));
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    // Without in-memory contents the request means the file on disk. The same request is used for
    // all three loads, so just the file's text and date differ.
    const FileToLoad request(std::weak_ptr<DomEnvironment>(), path, path, std::nullopt);
    const auto first = u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain);
    VVERIFY(!first.previousItem);
    // What a load returns is the record, not the file, which is why the tests go through
    // currentOf.
    VCOMPARE(first.loadedItem.internalKind(), DomType::ExternalItemPair);
    const auto item = currentOf(first.loadedItem);
    VVERIFY(item && item->isValid());
    // Held as a separate value, so the check after the second load can tell whether the item's
    // time moved.
    const VDateTime stored = item->lastDataUpdateAt();

    // Changed on disk but still dated before the stored item: not read.
    dir.write(u"A.zel"_s, "Item { changed: 1 }\n");
    // The date must be set after writing, because writing stamps the file with the present time.
    // 60 seconds back puts it well before the stored item.
    VVERIFY(dir.setModified(path, VDateTime::currentDateTimeUtc().addSecs(-60)));
    const auto second = u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain);
    // When an item is reused, the outcome names the same record as previous and as loaded.
    VCOMPARE(second.previousItem.owningItemPtr(), first.loadedItem.owningItemPtr());
    VCOMPARE(second.loadedItem.owningItemPtr(), first.loadedItem.owningItemPtr());
    VCOMPARE(currentOf(second.loadedItem), item);
    VCOMPARE(item->lastDataUpdateAt(), stored);

    // Dated after the stored item: read, and the changed text replaces it.
    VVERIFY(dir.setModified(path, stored.addSecs(1)));
    // One second past the stored time makes the file newer than the item, so this load reads the
    // text written before the second one.
    const auto third = u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain);
    VVERIFY(currentOf(third.loadedItem) != item);
    VCOMPARE(currentOf(third.loadedItem)->code(), u"Item { changed: 1 }\n"_s);
}

// Covers the step after the date check: the file is read again, but its text equals the stored
// one, so the item is kept and just its time advances.
void TestZelDomUniverse::touchedButUnchangedFileIsNotReparsed()
{
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"A.zel"_s, "Item {}\n");
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const FileToLoad request(std::weak_ptr<DomEnvironment>(), path, path, std::nullopt);
    const auto item =
        currentOf(u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain).loadedItem);
    const VDateTime stored = item->lastDataUpdateAt();
    // A file date equal to the stored time does not count as older, so the file is read.
    VVERIFY(dir.setModified(path, stored));
    // Taken before the load to give a lower bound for the item's new time; the comparison allows
    // equality because the clock may not have advanced.
    const VDateTime beforeRead = VDateTime::currentDateTimeUtc();
    const auto again = u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain);
    VCOMPARE(currentOf(again.loadedItem), item);
    VVERIFY(item->lastDataUpdateAt() >= beforeRead);
}

void TestZelDomUniverse::inMemoryVersions_data()
{
    // Two texts loaded one after the other: the second text and its date
    // (ms), whether the stored current item is replaced, and whether the
    // record then holds a valid current item.
    VTest::addColumn<VString>("second");
    VTest::addColumn<int>("secondAt");
    VTest::addColumn<bool>("replaced");
    VTest::addColumn<bool>("currentIsValid");
    VTest::newRow("same text later") << u"Item {}"_s << 2000 << false << true;
    // The time never goes back: the item stays at max(1000, 500) = 1000.
    VTest::newRow("same text earlier") << u"Item {}"_s << 500 << false << true;
    VTest::newRow("changed later") << u"Item { a: 1 }"_s << 2000 << true << true;
    // At equal dates a different text replaces the stored one; just a strictly older one is
    // dropped.
    VTest::newRow("changed at the same time") << u"Item { a: 1 }"_s << 1000 << true << true;
    VTest::newRow("broken later") << u"Item {"_s << 2000 << true << false;
    // 500 is before the 1000 of the first load, so the changed text is dropped and the record
    // stays valid with the first item.
    VTest::newRow("changed earlier") << u"Item { a: 1 }"_s << 500 << false << true;
}

void TestZelDomUniverse::inMemoryVersions()
{
    VFETCH(VString, second);
    VFETCH(int, secondAt);
    VFETCH(bool, replaced);
    VFETCH(bool, currentIsValid);
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto first = u->loadFile(inMemory(u"/m.zel"_s, u"Item {}"_s, 1000), DomType::ZelFile,
                                   DomCreationOption::Plain);
    const auto firstItem = currentOf(first.loadedItem);
    const auto out = u->loadFile(inMemory(u"/m.zel"_s, second, secondAt), DomType::ZelFile,
                                 DomCreationOption::Plain);
    // The record is the same object in all rows, whether or not its current item was replaced.
    VCOMPARE(out.loadedItem.owningItemPtr(), first.loadedItem.owningItemPtr());
    VCOMPARE(currentOf(out.loadedItem) != firstItem, replaced);
    VCOMPARE(out.loadedItem.field(u"currentIsValid").value().toBool(), currentIsValid);
    // The last clean version stays valid.
    VVERIFY(validOf(out.loadedItem));
    // In the broken row the current item has moved on, so the valid one must still be the first.
    if (!currentIsValid)
        VCOMPARE(validOf(out.loadedItem), firstItem);
    // With equal text the later of the two dates wins: 2000 for the later row, 1000 for the
    // earlier one.
    if (second == u"Item {}"_s)
        VCOMPARE(firstItem->lastDataUpdateAt().toMSecsSinceEpoch(), std::max(1000, secondAt));
}

void TestZelDomUniverse::readErrors_data()
{
    VTest::addColumn<VString>("relative");
    VTest::addColumn<std::string>("bytes");
    VTest::addColumn<VString>("expected");
    // Empty bytes tell the test not to create the file. The expected text is compared as a prefix,
    // so what follows the number is left open.
    VTest::newRow("missing file") << u"missing.zel"_s << std::string()
                                  << u"Error opening path %1: 5 "_s;
    // Files that are not valid UTF-8 load (tst_zeldomhostilefiles).
}

void TestZelDomUniverse::readErrors()
{
    VFETCH(VString, relative);
    VFETCH(std::string, bytes);
    VFETCH(VString, expected);
    ZelDomTest::FileFixture dir;
    const VString path = bytes.empty() ? dir.path(relative) : dir.write(relative, bytes);
    const auto read = DomUniverse::readFileContent(path);
    // readFileContent returns either content with its date or an error; get_if gives null for the
    // first, which the next check turns into a failure.
    const ErrorMessage *err = std::get_if<ErrorMessage>(&read);
    VVERIFY(err);
    VCOMPARE(err->level, ErrorLevel::Error);
    VVERIFY(err->message.startsWith(expected.arg(path)));

    // Loading reports it and stores nothing.
    ZelDomTest::DefaultHandlerCapture capture;
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto out =
        u->loadFile(FileToLoad(std::weak_ptr<DomEnvironment>(), path, path, std::nullopt),
                    DomType::ZelFile, DomCreationOption::Plain);
    VVERIFY(!out.loadedItem);
    VVERIFY(!out.previousItem);
    // The capture starts after the direct read above, so the single message belongs to the load.
    VCOMPARE(capture.messages().size(), 1);
    VVERIFY(DomItem(u).field(u"zelFileWithPath").keys().isEmpty());
}

void TestZelDomUniverse::unreadableFile()
{
    // Root is not held back by permission bits, so the read would succeed and the test would fail
    // for the wrong reason.
    if (::geteuid() == 0)
        VSKIP("runs as root, who may read any file");
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"secret.zel"_s, "Item {}");
    ::chmod(path.toStdString().c_str(), 0);
    const auto read = DomUniverse::readFileContent(path);
    ::chmod(path.toStdString().c_str(), 0644);
    // The permissions have been restored by now, so the file is back to normal whatever the checks
    // below find.
    const ErrorMessage *err = std::get_if<ErrorMessage>(&read);
    VVERIFY(err);
    VVERIFY(err->message.startsWith(u"Error opening path "_s + path + u": "_s));
}

void TestZelDomUniverse::directoryListing()
{
    ZelDomTest::FileFixture dir;
    // Written in reverse order, to show that the listing is sorted and does not follow creation
    // order.
    dir.write(u"d/b.zel"_s, "Item {}");
    dir.write(u"d/a.zel"_s, "Item {}");
    dir.write(u"d/sub/c.zel"_s, "Item {}");
    const auto listed = DomUniverse::readFileContent(dir.path(u"d"_s));
    VVERIFY(std::holds_alternative<DomUniverse::ContentWithDate>(listed));
    // The content of a folder is its file names joined by newlines, with none at the end. The
    // subfolder and the file in it are left out.
    VCOMPARE(std::get<DomUniverse::ContentWithDate>(listed).content, u"a.zel\nb.zel"_s);
    const auto empty = DomUniverse::readFileContent(dir.mkdir(u"empty"_s));
    // std::get throws if the variant holds an error, so this also checks that an empty folder is
    // readable.
    VCOMPARE(std::get<DomUniverse::ContentWithDate>(empty).content, VString(u""_s));

    // A null path is an error and not an empty listing.
    const auto noPath = DomUniverse::readFileContent(VString());
    VCOMPARE(std::get<ErrorMessage>(noPath).message, u"Non existing path "_s);
}

void TestZelDomUniverse::deletedFileKeepsRecord()
{
    ZelDomTest::FileFixture dir;
    const VString path = dir.write(u"gone.zel"_s, "Item {}");
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const FileToLoad request(std::weak_ptr<DomEnvironment>(), path, path, std::nullopt);
    const auto item =
        currentOf(u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain).loadedItem);
    ::unlink(path.toStdString().c_str());
    ZelDomTest::DefaultHandlerCapture capture;
    const auto again = u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain);
    // A missing file with no record is an error, as in readErrors. Here a record exists, so the
    // load falls back on it and returns the item read before the deletion, without a message.
    VCOMPARE(currentOf(again.loadedItem), item);
    VVERIFY(capture.messages().isEmpty());
}

void TestZelDomUniverse::requestWithoutEnvironmentStillLoads()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    std::weak_ptr<DomEnvironment> gone;
    {
        // This is the sole owner of the environment, so leaving the block destroys it and the weak
        // pointer expires. The universe lives on because the test holds its own pointer.
        auto env = std::make_shared<DomEnvironment>(
            VList<VString>(), DomEnvironment::Option::SingleThreaded, DomCreationOption::Plain, u);
        gone = env;
    }
    VVERIFY(gone.expired());
    // The request carries an environment that once existed, unlike the never-set pointer used by
    // inMemory.
    const FileToLoad request(gone, u"/w.zel"_s, u"/w.zel"_s,
                             FileToLoad::InMemoryContents{u"Item {}"_s, epoch.addSecs(5)});
    const auto out = u->loadFile(request, DomType::ZelFile, DomCreationOption::Plain);
    VVERIFY(currentOf(out.loadedItem));
    VVERIFY(currentOf(out.loadedItem)->isValid());
}

void TestZelDomUniverse::recordResolvesFromUniverse()
{
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto out = u->loadFile(inMemory(u"/r.zel"_s, u"Item {}"_s, 5), DomType::ZelFile,
                                 DomCreationOption::Plain);
    const DomItem univ(u);
    // The path is taken from the loaded record and resolved from a separate universe item, so it
    // must lead back to the same record.
    const DomItem resolved = univ.path(out.loadedItem.canonicalPath());
    VCOMPARE(resolved.owningItemPtr(), out.loadedItem.owningItemPtr());
    // The same route written out by hand, one step further: the key stands quoted in brackets, and
    // currentItem leads from the record to the file.
    VCOMPARE(univ.path(u"$universe.zelFileWithPath[\"/r.zel\"].currentItem"_s).owningItemPtr(),
             std::static_pointer_cast<OwningItem>(currentOf(out.loadedItem)));
}

void TestZelDomUniverse::otherKindsLoad()
{
    ZelDomTest::FileFixture dir;
    dir.write(u"d/b.zel"_s, "Item {}");
    dir.write(u"d/a.zel"_s, "Item {}");
    const VString folder = dir.path(u"d"_s);
    auto u = std::make_shared<DomUniverse>(u"u"_s);
    const auto listed =
        u->loadFile(FileToLoad(std::weak_ptr<DomEnvironment>(), folder, folder, std::nullopt),
                    DomType::ZelDirectory, DomCreationOption::Plain);
    // For a folder the item's code is the listing that directoryListing checks, so a folder passes
    // through the same loading steps as a file.
    VCOMPARE(currentOf(listed.loadedItem)->code(), u"a.zel\nb.zel"_s);
    const auto script = u->loadFile(inMemory(u"/s.js"_s, u"var a = 1;"_s, 5), DomType::JsFile,
                                    DomCreationOption::Plain);
    VVERIFY(currentOf(script.loadedItem)->isValid());
    const auto types = u->loadFile(inMemory(u"/t.zeltypes"_s, u"Module {}"_s, 5),
                                   DomType::ZeltypesFile, DomCreationOption::Plain);
    VCOMPARE(currentOf(types.loadedItem)->kind(), DomType::ZeltypesFile);
    const DomItem univ(u);
    // Each kind lands in its own map, keyed by path; a wrong choice of map would show as an extra
    // or missing key in these three checks.
    VCOMPARE(univ.field(u"zelDirectoryWithPath").sortedKeys(), VStringList({folder}));
    VCOMPARE(univ.field(u"jsFileWithPath").sortedKeys(), VStringList({u"/s.js"_s}));
    VCOMPARE(univ.field(u"zeltypesFileWithPath").sortedKeys(), VStringList({u"/t.zeltypes"_s}));
    // Path resolution must work for the other maps too, not just for the one
    // recordResolvesFromUniverse uses.
    VCOMPARE(univ.path(types.loadedItem.canonicalPath()).owningItemPtr(),
             types.loadedItem.owningItemPtr());
}

VTEST_MAIN(TestZelDomUniverse)
