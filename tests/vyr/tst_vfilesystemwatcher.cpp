// VFileSystemWatcher: changes of watched files and folders arrive through
// the event loop, paths can be added from another thread, and refused or
// removed paths report nothing.

#include "vyr/core/vdir.h"
#include "vyr/core/vfilesystemwatcher.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vthread.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/test/vtestwait.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// The stream closes on return, so the bytes have been handed to the system before the calling test
// takes its next step. With append the old content stays; without it the file is emptied first,
// which is a change of its own to anyone watching.
void writeFile(const VString &path, const char *content, bool append = false)
{
    std::ofstream out(path.toStdString(), append ? std::ios::app : std::ios::trunc);
    out << content;
}

} // namespace

class TestVFileSystemWatcher : public VObject
{
    V_OBJECT(TestVFileSystemWatcher, VObject)

public:
    void init();
    void fileChange_data();
    void fileChange();
    void replacedFileStaysWatched();
    void directoryChange_data();
    void directoryChange();
    void refusedAndRemovedPaths();
    void addedFromAnotherThread();

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(fileChange_data)
    V_SLOT(fileChange)
    V_SLOT(replacedFileStaysWatched)
    V_SLOT(directoryChange_data)
    V_SLOT(directoryChange)
    V_SLOT(refusedAndRemovedPaths)
    V_SLOT(addedFromAnotherThread)
    V_META_END

private:
    // Filled by init(). The tests dereference it without a check, so init() has to have run before
    // any of them.
    std::unique_ptr<VTemporaryDir> m_dir;
};

// Each call puts a new VTemporaryDir in place of the last one, which is destroyed only after the
// new one exists. That lets the tests use fixed names such as watched.h without meeting files from
// an earlier test.
void TestVFileSystemWatcher::init()
{
    m_dir = std::make_unique<VTemporaryDir>();
    VVERIFY(m_dir->isValid());
}

// A change of content leaves the path watched, while a path that no longer names a file drops out
// of the list. The rows differ in stillWatched for that reason alone.
void TestVFileSystemWatcher::fileChange_data()
{
    VTest::addColumn<int>("change"); // 0 append, 1 truncate and write, 2 remove, 3 rename away
    VTest::addColumn<bool>("stillWatched");
    VTest::newRow("appended") << 0 << true;
    VTest::newRow("rewritten") << 1 << true;
    VTest::newRow("removed") << 2 << false;
    VTest::newRow("renamed away") << 3 << false;
}

void TestVFileSystemWatcher::fileChange()
{
    VFETCH(int, change);
    VFETCH(bool, stillWatched);
    const VString file = m_dir->filePath(VString("watched.h"));
    // The file has to exist before addPath(), because a missing path is refused.
    writeFile(file, "one\n");
    VFileSystemWatcher watcher;
    VVERIFY(watcher.addPath(file));
    VCOMPARE(watcher.files(), VStringList(file));
    VCOMPARE(watcher.directories(), VStringList());
    // The spies are declared after the watcher, so they are destroyed before the object they
    // listen to.
    VSignalSpy changed(&watcher, &VFileSystemWatcher::fileChanged);
    VSignalSpy dirChanged(&watcher, &VFileSystemWatcher::directoryChanged);

    switch (change) {
    case 0:
        writeFile(file, "two\n", true);
        break;
    case 1:
        writeFile(file, "three\n");
        break;
    case 2:
        // Checking the result separates a failed removal from a missing report, which would
        // otherwise look the same at the wait below.
        VVERIFY(std::remove(file.toStdString().c_str()) == 0);
        break;
    default:
        VVERIFY(std::rename(file.toStdString().c_str(),
                            m_dir->filePath(VString("moved.h")).toStdString().c_str()) == 0);
    }
    VVERIFY(changed.count() == 0); // nothing before the event loop runs
    // At least one, not exactly one: rewriting a file empties it and then fills it, and each step
    // may be reported.
    VTRY_VERIFY(changed.count() >= 1);
    VCOMPARE(changed.value<VString>(0, 0), file);
    // Read after the report has come, so the rows for a removed or renamed file see the list as it
    // stands once the loss was announced.
    VCOMPARE(watcher.files().contains(file), stillWatched);
    // Removing or renaming the file also changes the folder around it, but that folder was never
    // added, so it must stay silent.
    VCOMPARE(dirChanged.count(), 0);
}

// Saving through a temporary file renamed over the original keeps the
// path watched: a later change is reported too.
void TestVFileSystemWatcher::replacedFileStaysWatched()
{
    const VString file = m_dir->filePath(VString("doc.h"));
    // The temporary file lies in the same folder as the original because std::rename cannot move a
    // file to another file system.
    const VString temp = m_dir->filePath(VString("doc.h.tmp"));
    writeFile(file, "old\n");
    VFileSystemWatcher watcher;
    VVERIFY(watcher.addPath(file));
    VSignalSpy changed(&watcher, &VFileSystemWatcher::fileChanged);
    // This write touches an unwatched path; only the rename that follows affects the watched one.
    writeFile(temp, "new\n");
    VVERIFY(std::rename(temp.toStdString().c_str(), file.toStdString().c_str()) == 0);
    VTRY_VERIFY(changed.count() >= 1);
    VCOMPARE(watcher.files(), VStringList(file));
    // Gives late reports of the rename time to arrive before the spy is cleared. Without the pause
    // one of them could satisfy the second wait even if the append went unnoticed.
    VTest::vWait(50);
    changed.clear();
    // The path now names the file that was created as doc.h.tmp, so this report can come only if
    // the watcher took up the replacement.
    writeFile(file, "newer\n", true);
    VTRY_VERIFY(changed.count() >= 1);
    VCOMPARE(changed.value<VString>(0, 0), file);
}

void TestVFileSystemWatcher::directoryChange_data()
{
    VTest::addColumn<int>("change"); // 0 create, 1 remove an entry, 2 rename an entry, 3 remove it
    VTest::newRow("entry created") << 0;
    VTest::newRow("entry removed") << 1;
    VTest::newRow("entry renamed") << 2;
    VTest::newRow("folder removed") << 3;
}

void TestVFileSystemWatcher::directoryChange()
{
    VFETCH(int, change);
    const VString folder = m_dir->filePath(VString("sub"));
    VVERIFY(VDir().mkpath(folder));
    const VString entry = folder + VString("/entry.txt");
    // Only rows 1 and 2 need an entry to start with. Row 0 creates it itself, and row 3 needs an
    // empty folder, since std::remove fails on one with content. The entry is written before the
    // watcher exists, so its creation is not what gets reported.
    if (change != 0 && change != 3)
        writeFile(entry, "x");
    VFileSystemWatcher watcher;
    // addPaths() returns the paths it refused, so an empty list means that the folder was
    // accepted.
    VCOMPARE(watcher.addPaths(VStringList(folder)), VStringList());
    VCOMPARE(watcher.directories(), VStringList(folder));
    VSignalSpy changed(&watcher, &VFileSystemWatcher::directoryChanged);
    VSignalSpy fileChanged(&watcher, &VFileSystemWatcher::fileChanged);
    switch (change) {
    case 0:
        writeFile(entry, "x");
        break;
    case 1:
        VVERIFY(std::remove(entry.toStdString().c_str()) == 0);
        break;
    case 2:
        VVERIFY(std::rename(entry.toStdString().c_str(),
                            (folder + VString("/b.txt")).toStdString().c_str()) == 0);
        break;
    default:
        // On POSIX systems std::remove deletes an empty folder as well as a file.
        VVERIFY(std::remove(folder.toStdString().c_str()) == 0);
    }
    VTRY_VERIFY(changed.count() >= 1);
    VCOMPARE(changed.value<VString>(0, 0), folder);
    // Watching a folder does not watch its entries as files: the change is reported with the
    // folder's path and through directoryChanged alone.
    VCOMPARE(fileChanged.count(), 0);
    VCOMPARE(watcher.directories().contains(folder), change != 3);
}

void TestVFileSystemWatcher::refusedAndRemovedPaths()
{
    const VString a = m_dir->filePath(VString("a"));
    const VString b = m_dir->filePath(VString("b"));
    const VString missing = m_dir->filePath(VString("missing"));
    writeFile(a, "a");
    writeFile(b, "b");
    VFileSystemWatcher watcher;
    // Taken in order: a is accepted, missing does not exist, the second a is a duplicate, b is
    // accepted and the empty path is refused. The refused ones come back in the order they were
    // given.
    VCOMPARE(watcher.addPaths(VStringList{a, missing, a, b, VString()}),
             (VStringList{missing, a, VString()}));
    VCOMPARE(watcher.files(), (VStringList{a, b}));
    // removePaths() likewise returns what it could not remove: a was watched, missing never was.
    VCOMPARE(watcher.removePaths(VStringList{a, missing}), VStringList(missing));
    VVERIFY(!watcher.removePath(a));
    VCOMPARE(watcher.files(), VStringList(b));

    VSignalSpy changed(&watcher, &VFileSystemWatcher::fileChanged);
    // The removed path is written first and b second. The report for b proves that reports are
    // arriving, so silence about a means something.
    writeFile(a, "changed", true);
    writeFile(b, "changed", true);
    VTRY_VERIFY(changed.count() >= 1);
    // Leaves time for a stray report about a to turn up after the first one for b.
    VTest::vWait(100);
    for (int i = 0; i < changed.count(); ++i)
        VCOMPARE(changed.value<VString>(i, 0), b); // never the removed path

    // A slot that stops watching everything sees no later report.
    int reports = 0;
    // The slot removes paths while the watcher is still emitting, so removal has to work from
    // inside its own signal.
    VObject::connect(&watcher, &VFileSystemWatcher::fileChanged, this, [&] {
        ++reports;
        watcher.removePaths(watcher.files());
    });
    writeFile(b, "again", true);
    VTRY_VERIFY(reports >= 1);
    // Only after this pause does the count of 1 show that nothing followed the removal.
    VTest::vWait(100);
    VCOMPARE(reports, 1);
    VCOMPARE(watcher.files(), VStringList());
}

// Paths added on a worker thread; the signal still comes on the watcher's
// thread.
void TestVFileSystemWatcher::addedFromAnotherThread()
{
    const VString file = m_dir->filePath(VString("header.h"));
    writeFile(file, "x");
    VFileSystemWatcher watcher;
    // Starts with an entry so that the comparison with an empty list fails if the worker never ran
    // its function.
    VStringList refused = VStringList(VString("not run"));
    std::unique_ptr<VThread> worker(
        VThread::create([&] { refused = watcher.addPaths(VStringList(file)); }));
    worker->start();
    // The worker's function holds references to locals of this test and writes to refused. Waiting
    // for it to end keeps those references valid and lets refused be read here without a lock.
    VVERIFY(worker->wait(10000));
    VCOMPARE(refused, VStringList());
    // Null stands for "not delivered yet", which is what the wait below tests.
    VThread *deliveredOn = nullptr;
    VObject::connect(&watcher, &VFileSystemWatcher::fileChanged, this,
                     [&] { deliveredOn = VThread::currentThread(); });
    writeFile(file, "y", true);
    VTRY_VERIFY(deliveredOn != nullptr);
    // The watcher was created in this function, on the thread running the test, and the signal has
    // to arrive there although the path was added on the worker.
    VCOMPARE(deliveredOn, thread());
}

VTEST_MAIN(TestVFileSystemWatcher)
