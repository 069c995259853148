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

    VZelDataTest(const char *dataLocation = "data",
                 FailOnWarningsPolicy policy = DoNotFailOnWarnings,
                 const char *dataSubfolder = "data");
    ~VZelDataTest() override;

    virtual void initTestCase();
    virtual void init();

    VString testFile(const VString &name) const;
    VString testFile(const char *name) const { return testFile(VString(name)); }
    VUrl testFileUrl(const VString &name) const;
    VUrl testFileUrl(const char *name) const { return testFileUrl(VString(name)); }
    VString dataDirectory() const { return m_dataDirectory; }
    VUrl dataDirectoryUrl() const { return m_dataDirectoryUrl; }

    // The test object constructed last and not yet destroyed.
    static VZelDataTest *instance();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(init)
    V_META_END

protected:
    VString m_dataDirectory;

private:
    VString m_dataLocation;
    VString m_dataSubfolder;
    VUrl m_dataDirectoryUrl;
    VString m_workingDirectory;
    FailOnWarningsPolicy m_policy;
    std::unique_ptr<VTemporaryDir> m_cacheDir;
    bool m_setCachePath = false;
};
