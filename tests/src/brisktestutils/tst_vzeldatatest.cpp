// The data-driven test base and the message capture of the test utilities.

#include "brisktestutils/vzeldatatest.h"
#include "brisktestutils/vzeltestmessagehandler.h"

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"

#include <thread>

namespace {

V_LOGGING_CATEGORY(captureTestLog, "capture.test")

// A data test that finds no data folder on purpose and warns in its one test
// function; run under both policies by main() below.
class WarningTest : public VZelDataTest
{
    V_OBJECT(WarningTest, VZelDataTest)

public:
    explicit WarningTest(FailOnWarningsPolicy policy) : VZelDataTest("data", policy, "data") {}

    void initTestCase() override {}

private:
    void warns() { vWarning("%s", "a warning"); }

    V_META_BEGIN
    V_SLOT(warns)
    V_META_END
};

int failOnWarningsResult = -1;
int doNotFailOnWarningsResult = -1;

// Restores the working directory and ZEL_DISK_CACHE_PATH when it goes.
struct ProcessStateGuard
{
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

    V_META_BEGIN
    V_SLOT(dataFolderOnDisk)
    V_SLOT(missingDataFolder)
    V_SLOT(cachePathWhenUnset)
    V_SLOT(cachePathAlreadySet)
    V_SLOT(warningPolicies)
    V_SLOT(captureWithAndWithoutCategories)
    V_SLOT(captureFromOtherThreads)
    V_SLOT(captureEndsWithItsObject)
    V_META_END
};

void tst_VZelDataTest::dataFolderOnDisk()
{
    ProcessStateGuard guard;
    VTemporaryDir root;
    VVERIFY(root.isValid());
    const VString base = VDir(root.path()).canonicalPath();
    VVERIFY(VDir(base).mkpath(VString("t/data")));
    // The location names a file in t/, as a program's main source would.
    const std::string locationText = (base + u"/t/main.cpp").toStdString();

    VZelDataTest test(locationText.c_str(), VZelDataTest::DoNotFailOnWarnings, "data");
    VCOMPARE(test.dataDirectory(), base + u"/t/data");
    VCOMPARE(test.dataDirectoryUrl(), VUrl::fromLocalFile(base + u"/t/data/"));
    VVERIFY(test.directory().isEmpty());

    test.initTestCase();
    VVERIFY(!VTest::currentTestFailed());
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
    VVERIFY(test.dataDirectory().isEmpty());
    VCOMPARE(test.dataDirectoryUrl(), VUrl::fromLocalFile(VString("/")));

    VEXPECT_FAIL("", "the data folder does not exist", Abort);
    test.initTestCase();
    VVERIFY(test.directory().isEmpty());
    VCOMPARE(VDir::currentPath(), guard.workingDirectory);
}

void tst_VZelDataTest::cachePathWhenUnset()
{
    ProcessStateGuard guard;
    vUnsetEnv("ZEL_DISK_CACHE_PATH");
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
    VCOMPARE(VZelDataTest::instance(), nullptr);
}

void tst_VZelDataTest::cachePathAlreadySet()
{
    struct Row
    {
        const char *value;
    };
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
        threads.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                vWarning("t%d", t);
        });
    }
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

int main(int argc, char **argv)
{
    VTest::setMainSourcePath(__FILE__, VYR_TEST_BUILD_DIR);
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
    return VTest::vExec(&testObject, argc, argv);
}
