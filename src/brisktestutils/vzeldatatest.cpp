#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"

#include <cstdlib>

namespace {

VZelDataTest *currentTest = nullptr;

VUrl urlOf(const VString &path)
{
    if (path.startsWith(u':'))
        return VUrl(VString("vrc") + path);
    return VUrl::fromLocalFile(path);
}

} // namespace

VZelDataTest::VZelDataTest(const char *dataLocation, FailOnWarningsPolicy policy,
                           const char *dataSubfolder)
    : m_dataLocation(VString(dataLocation)), m_dataSubfolder(VString(dataSubfolder)),
      m_policy(policy)
{
    m_dataDirectory = VTest::vFindTestData(m_dataLocation);
    if (!m_dataDirectory.isEmpty()) {
        VString withSlash = m_dataDirectory;
        if (!withSlash.endsWith(u'/'))
            withSlash.append(u'/');
        m_dataDirectoryUrl = urlOf(withSlash);
    }
    currentTest = this;
    m_cacheDir = std::make_unique<VTemporaryDir>();
    if (m_cacheDir->isValid() && !vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH")) {
        vSetEnv("ZEL_DISK_CACHE_PATH", m_cacheDir->path());
        m_setCachePath = true;
    }
}

VZelDataTest::~VZelDataTest()
{
    if (currentTest == this)
        currentTest = nullptr;
    if (m_setCachePath)
        vUnsetEnv("ZEL_DISK_CACHE_PATH");
}

VZelDataTest *VZelDataTest::instance()
{
    return currentTest;
}

void VZelDataTest::initTestCase()
{
    VVERIFY2(!m_dataDirectory.isEmpty(), VString("'%1' directory not found in %2")
                                             .arg(m_dataSubfolder, m_dataLocation)
                                             .toStdString()
                                             .c_str());
    m_workingDirectory = VFileInfo(m_dataDirectory).absolutePath();
    if (m_dataDirectoryUrl.scheme() != u"vrc") {
        VVERIFY2(VDir::setCurrent(m_workingDirectory),
                 (VString("Could not chdir to ") + m_workingDirectory).toStdString().c_str());
    }
}

void VZelDataTest::init()
{
    if (m_policy == FailOnWarnings)
        VTest::failOnWarning();
}

VString VZelDataTest::testFile(const VString &name) const
{
    if (m_workingDirectory.isEmpty()) {
        vFatal("%s", "VZelDataTest::initTestCase() not called.");
        std::abort();
    }
    return m_dataDirectory + u'/' + name;
}

VUrl VZelDataTest::testFileUrl(const VString &name) const
{
    return urlOf(testFile(name));
}
