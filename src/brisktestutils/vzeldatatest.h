#pragma once

// VZelDataTest: base of the data-driven test classes. Its initTestCase finds
// the test's data folder and makes the folder that holds it the working
// directory, optionally fails every test function on warnings, and gives
// the paths and URLs of data files. While it lives, ZEL_DISK_CACHE_PATH points
// at a private temporary folder (unless it was set already).

#include "vyr/core/vobject.h"
#include "vyr/core/vurl.h"

#include <memory>

class VTemporaryDir;
class VZelEngine;

class VZelDataTest : public VObject
{
    V_OBJECT(VZelDataTest, VObject)

public:
    enum FailOnWarningsPolicy { DoNotFailOnWarnings = 0, FailOnWarnings = 1 };

    // `testDataLocation` is where the lookup starts from (taken as a path,
    // relative ones against the working directory), `dataSubDirectory` the
    // name of the data folder looked for. Both texts must outlive the object.
    VZelDataTest(const char *testDataLocation = "data",
                 FailOnWarningsPolicy policy = DoNotFailOnWarnings,
                 const char *dataSubDirectory = "data");
    ~VZelDataTest() override;

    virtual void initTestCase();
    virtual void init();

    // The path and URL of a data file; only after initTestCase (before it the
    // process ends with a fatal message).
    VString testFile(const VString &fileName) const;
    VString testFile(const char *fileName) const { return testFile(VString::fromLatin1(fileName)); }
    VUrl testFileUrl(const VString &fileName) const;
    VUrl testFileUrl(const char *fileName) const
    {
        return testFileUrl(VString::fromLatin1(fileName));
    }

    // Whether a document of the source text compiles: a fresh engine loads
    // it (as Latin-1, with an empty URL: imports are found from the working
    // folder) and the component is not in the error state. Nothing is
    // logged; engine and component are gone when it returns.
    bool canImportModule(const VString &importTestZelSource) const;

    // Found by initTestCase: empty before it and when the data folder was
    // not found; ':'-paths are resources.
    VString dataDirectory() const { return m_dataDirectory; }
    // The data folder's URL with a trailing '/' (set by initTestCase).
    VUrl dataDirectoryUrl() const { return m_dataDirectoryUrl; }
    // The folder that holds the data folder; empty before initTestCase.
    VString directory() const { return m_directory; }

    // The live test object (one per process), null when there is none.
    static VZelDataTest *instance();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(init)
    V_META_END

protected:
    const char *m_testDataLocation;
    const char *m_dataSubDirectory;
    VString m_dataDirectory;
    VUrl m_dataDirectoryUrl;
    std::unique_ptr<VTemporaryDir> m_cacheDirectory;
    VString m_directory;
    bool m_usesOwnCacheDirectory = false;
    FailOnWarningsPolicy m_failOnWarningsPolicy;
};

// Driving the engine's garbage collector to its end, as far as this build
// has one. The engine here runs no JavaScript: it has no managed heap and no
// incremental collector (objects go when their owners delete them), so there
// is no execution engine to collect and the collector is always at rest.
// What is left of a collection is its last step: the objects whose deletion
// was deferred are deleted, unless NoEventProcessing is given.
enum class GCFlags { None = 0, NoEventProcessing = 1 };

// Delivers every posted deferred delete and then processes the pending
// events once (both left out with NoEventProcessing).
void gc(VZelEngine &engine, GCFlags flags = GCFlags::None);
// True: the collector (which this engine does not have) is at rest; false
// for no engine.
bool gcDone(const VZelEngine *engine);
