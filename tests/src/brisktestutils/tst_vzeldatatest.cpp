// The data-driven test base and the message capture of the test utilities.

#include "brisktestutils/vzeldatatest.h"
#include "brisktestutils/vzeltestmessagehandler.h"

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/zelengine/vzelengine.h"

#include <thread>

namespace {

// Checks the data-test base class and the message capture by building them as ordinary local
// objects inside the slots of an outer test class. main() first runs a small warning test under
// both policies and leaves the two results in globals, which warningPolicies() reads, so those
// runs must come before the outer one. The cases touch state of the whole process: the working
// directory, the ZEL_DISK_CACHE_PATH variable and the main source path. Cases that change it
// restore it with a guard object, which also works when a failed check leaves the slot early.
V_LOGGING_CATEGORY(captureTestLog, "capture.test")

// A data test that finds no data folder on purpose and warns in its one test
// function; run under both policies by main() below.
class WarningTest : public VZelDataTest
{
    V_OBJECT(WarningTest, VZelDataTest)

public:
    explicit WarningTest(FailOnWarningsPolicy policy) : VZelDataTest("data", policy, "data") {}

    // The base version looks for the data folder and fails when there is none, as
    // missingDataFolder() shows. Left in place it would fail both runs, and the result would no
    // longer depend on the warning alone.
    void initTestCase() override {}

private:
    void warns() { vWarning("%s", "a warning"); }

    V_META_BEGIN
    V_SLOT(warns)
    V_META_END
};

// Sets the flag when it is deleted.
class MarksItsEnd : public VObject
{
public:
    // The flag must outlive the object, since the destructor writes through the pointer.
    explicit MarksItsEnd(bool *gone) : m_gone(gone) {}
    ~MarksItsEnd() override { *m_gone = true; }

private:
    bool *m_gone;
};

// Until main() stores a result, -1 fails both checks in warningPolicies(), which want a value
// above 0 here and exactly 0 below. A run left out therefore cannot pass for a good one.
int failOnWarningsResult = -1;
int doNotFailOnWarningsResult = -1;

// Restores the working directory and ZEL_DISK_CACHE_PATH when it goes.
struct ProcessStateGuard
{
    // Whether the variable was set is kept apart from its value, because a variable set to an
    // empty text and an unset one compare equal as strings but must be restored differently.
    ProcessStateGuard()
        : workingDirectory(VDir::currentPath()),
          cachePathWasSet(vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH")),
          cachePath(vEnvironmentVariable("ZEL_DISK_CACHE_PATH"))
    {}
    ~ProcessStateGuard()
    {
        VDir::setCurrent(workingDirectory);
        if (cachePathWasSet)
            vSetEnv("ZEL_DISK_CACHE_PATH", cachePath);
        else
            vUnsetEnv("ZEL_DISK_CACHE_PATH");
    }
    VString workingDirectory;
    bool cachePathWasSet;
    VString cachePath;
};

} // namespace

class tst_VZelDataTest : public VObject
{
    V_OBJECT(tst_VZelDataTest, VObject)

private:
    void dataFolderOnDisk();
    void missingDataFolder();
    void cachePathWhenUnset();
    void cachePathAlreadySet();
    void warningPolicies();
    void captureWithAndWithoutCategories();
    void captureFromOtherThreads();
    void captureEndsWithItsObject();
    void canImportModule_data();
    void canImportModule();
    void collection();

    V_META_BEGIN
    V_SLOT(dataFolderOnDisk)
    V_SLOT(missingDataFolder)
    V_SLOT(cachePathWhenUnset)
    V_SLOT(cachePathAlreadySet)
    V_SLOT(warningPolicies)
    V_SLOT(captureWithAndWithoutCategories)
    V_SLOT(captureFromOtherThreads)
    V_SLOT(captureEndsWithItsObject)
    V_SLOT(canImportModule_data)
    V_SLOT(canImportModule)
    V_SLOT(collection)
    V_META_END
};

void tst_VZelDataTest::dataFolderOnDisk()
{
    // Declared first, so it is destroyed last, after the data test has undone its own change of
    // the cache path.
    ProcessStateGuard guard;
    VTemporaryDir root;
    VVERIFY(root.isValid());
    // The temporary folder may be reached through a symbolic link, while the current path is
    // reported with links resolved. Without the canonical form the comparisons below could differ
    // for the same folder.
    const VString base = VDir(root.path()).canonicalPath();
    VVERIFY(VDir(base).mkpath(VString("t/data")));
    // Started from a folder without the data folder, as a program run by
    // hand from anywhere.
    VVERIFY(VDir::setCurrent(base));

    // The entry points make the test object first and register the main
    // source path after it: the lookup waits for initTestCase.
    VZelDataTest test("data", VZelDataTest::DoNotFailOnWarnings, "data");
    // No main.cpp is created, just t/data: the lookup has to work from the folder part of this
    // path.
    const std::string mainSource = (base + u"/t/main.cpp").toStdString();
    VTest::setMainSourcePath(mainSource.c_str());
    const auto restoreMainSource =
        vScopeGuard([] { VTest::setMainSourcePath(__FILE__, VYR_TEST_BUILD_DIR); });
    VVERIFY(test.dataDirectory().isEmpty());
    VVERIFY(test.directory().isEmpty());

    test.initTestCase();
    // A failed check inside initTestCase() returns from that method alone, so the failure has to
    // be asked for here before its results are compared.
    VVERIFY(!VTest::currentTestFailed());
    VCOMPARE(test.dataDirectory(), base + u"/t/data");
    // The closing slash matters for relative names: a.zel resolved against t/data/ stays in the
    // folder, against t/data it would become t/a.zel.
    VCOMPARE(test.dataDirectoryUrl(), VUrl::fromLocalFile(base + u"/t/data/"));
    VCOMPARE(test.directory(), base + u"/t");
    VCOMPARE(VDir::currentPath(), base + u"/t");
    VCOMPARE(test.testFile("a.zel"), base + u"/t/data/a.zel");
    VCOMPARE(test.testFile(VString("sub/b.zel")), base + u"/t/data/sub/b.zel");
    VCOMPARE(test.testFileUrl("a.zel"), VUrl::fromLocalFile(base + u"/t/data/a.zel"));
}

void tst_VZelDataTest::missingDataFolder()
{
    ProcessStateGuard guard;
    VZelDataTest test("/nonexistent-folder/of/a/test.cpp", VZelDataTest::DoNotFailOnWarnings,
                      "no-such-data-folder");

    // The check that fails lies inside initTestCase(). Abort makes it return from there at once
    // while this slot goes on, so the lines below see both paths still empty and the working
    // directory unchanged.
    VEXPECT_FAIL("", "the data folder does not exist", Abort);
    test.initTestCase();
    VVERIFY(test.dataDirectory().isEmpty());
    // With an empty data directory, the appended slash is what remains of the URL.
    VCOMPARE(test.dataDirectoryUrl(), VUrl::fromLocalFile(VString("/")));
    VVERIFY(test.directory().isEmpty());
    VCOMPARE(VDir::currentPath(), guard.workingDirectory);
}

void tst_VZelDataTest::cachePathWhenUnset()
{
    ProcessStateGuard guard;
    vUnsetEnv("ZEL_DISK_CACHE_PATH");
    // Lives outside the block so that the folder can be looked for again after the data test has
    // removed it.
    VString during;
    {
        VZelDataTest test("data", VZelDataTest::DoNotFailOnWarnings, "data");
        VVERIFY(vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH"));
        during = vEnvironmentVariable("ZEL_DISK_CACHE_PATH");
        VVERIFY(!during.isEmpty());
        VVERIFY(VDir(during).exists());
        VCOMPARE(VZelDataTest::instance(), &test);
    }
    VVERIFY(!vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH"));
    VVERIFY(!VDir(during).exists());
    // main() has destroyed both of its WarningTest objects by now, so neither can still be the
    // instance.
    VCOMPARE(VZelDataTest::instance(), nullptr);
}

void tst_VZelDataTest::cachePathAlreadySet()
{
    struct Row
    {
        const char *value;
    };
    // The empty value is the edge case: it counts as set and must be kept, not replaced by a
    // temporary folder.
    for (const Row row : {Row{"/somewhere/else"}, Row{""}}) {
        ProcessStateGuard guard;
        vSetEnv("ZEL_DISK_CACHE_PATH", VString(row.value));
        {
            VZelDataTest test("data", VZelDataTest::DoNotFailOnWarnings, "data");
            VVERIFY(vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH"));
            VCOMPARE(vEnvironmentVariable("ZEL_DISK_CACHE_PATH"), VString(row.value));
        }
        VVERIFY(vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH"));
        VCOMPARE(vEnvironmentVariable("ZEL_DISK_CACHE_PATH"), VString(row.value));
    }
}

void tst_VZelDataTest::warningPolicies()
{
    // main() ran the warning test under both policies before this class.
    VVERIFY(failOnWarningsResult > 0);
    VCOMPARE(doNotFailOnWarningsResult, 0);
}

void tst_VZelDataTest::captureWithAndWithoutCategories()
{
    VZelTestMessageHandler capture;
    vCWarning(captureTestLog, "%s", "x");
    // The switch affects messages captured from here on: the first stays "x", the second becomes
    // "capture.test: x". Plain warnings belong to the category "default".
    capture.setIncludeCategories(true);
    vCWarning(captureTestLog, "%s", "x");
    vWarning("%s", "y");
    vCritical("%s", "z");
    VCOMPARE(capture.messages(), VStringList({VString("x"), VString("capture.test: x"),
                                              VString("default: y"), VString("default: z")}));
}

void tst_VZelDataTest::captureFromOtherThreads()
{
    VZelTestMessageHandler capture;
    constexpr int threadCount = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The thread number is captured by value because the loop variable changes and ends while
        // the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                vWarning("t%d", t);
        });
    }
    // Joining comes before reading and before any check that could return: 4 times 200 messages
    // must be in, and destroying an unjoined std::thread ends the program.
    for (std::thread &thread : threads)
        thread.join();
    const VStringList messages = capture.messages();
    VCOMPARE(messages.size(), vsizetype(threadCount * perThread));
    for (int t = 0; t < threadCount; ++t)
        VCOMPARE(messages.count(VString("t%1").arg(t)), vsizetype(perThread));
}

void tst_VZelDataTest::captureEndsWithItsObject()
{
    VZelTestMessageHandler outer;
    {
        VZelTestMessageHandler inner;
        vWarning("%s", "inner");
        VCOMPARE(inner.messages(), VStringList({VString("inner")}));
    }
    // The inner capture put the handler back but made no capture current:
    // the outer one records nothing more.
    vWarning("%s", "after");
    VVERIFY(outer.messages().isEmpty());
}

void tst_VZelDataTest::canImportModule_data()
{
    VTest::addColumn<VString>("source");
    VTest::addColumn<bool>("compiles");
    VTest::newRow("installed module") << VString("import VyrZel\nVyrObject {}\n") << true;
    VTest::newRow("module that is none") << VString("import NoSuchModule\nVyrObject {}\n") << false;
    VTest::newRow("syntax error") << VString("import VyrZel\nVyrObject {\n") << false;
    VTest::newRow("unknown type") << VString("import VyrZel\nNoSuchType {}\n") << false;
}

void tst_VZelDataTest::canImportModule()
{
    VFETCH(VString, source);
    VFETCH(bool, compiles);
    VZelDataTest test("data", VZelDataTest::DoNotFailOnWarnings, "data");
    VZelTestMessageHandler capture;
    VCOMPARE(test.canImportModule(source), compiles);
    // The three failing rows must report through the return value alone, with no message printed.
    VCOMPARE(capture.messages(), VStringList());
}

// With no collector to run, a collection delivers the deferred deletes
// (unless told not to process events) and the collector is at rest after it.
void tst_VZelDataTest::collection()
{
    VZelEngine engine;
    bool gone = false;
    (new MarksItsEnd(&gone))->deleteLater();
    // The deferred delete is still waiting in the event queue here, so the flag stays false until
    // the second call delivers it.
    gc(engine, GCFlags::NoEventProcessing);
    VVERIFY(!gone);
    VVERIFY(gcDone(&engine));
    gc(engine);
    VVERIFY(gone);
    VVERIFY(gcDone(&engine));
    VVERIFY(!gcDone(nullptr));
}

int main(int argc, char **argv)
{
    VTest::setMainSourcePath(__FILE__, VYR_TEST_BUILD_DIR);
    // The inner runs get the program name alone. Arguments such as the name of one slot are meant
    // for the outer class.
    char *innerArgv[] = {argv[0], nullptr};
    {
        WarningTest test(VZelDataTest::FailOnWarnings);
        failOnWarningsResult = VTest::vExec(&test, 1, innerArgv);
    }
    {
        WarningTest test(VZelDataTest::DoNotFailOnWarnings);
        doNotFailOnWarningsResult = VTest::vExec(&test, 1, innerArgv);
    }
    tst_VZelDataTest testObject;
    // The exit code comes from the outer run, so the wanted failure of the first warning test does
    // not count.
    return VTest::vExec(&testObject, argc, argv);
}
