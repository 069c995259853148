#pragma once

// VZelDataTest: base of the data-driven test classes. It finds the test's
// data folder, makes the folder that holds it the working directory in
// initTestCase, optionally fails every test function on warnings, and gives
// the paths and URLs of data files. While it lives, ZEL_DISK_CACHE_PATH points
// at a private temporary folder (unless it was set already).

#include "vyr/core/vobject.h"
#include "vyr/core/vurl.h"

#include <memory>

class VTemporaryDir;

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

    // Empty when the data folder was not found; ':'-paths are resources.
    VString dataDirectory() const { return m_dataDirectory; }
    // The data folder's URL with a trailing '/'.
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
