/*
 * Sets up the surroundings of a data-driven test and resolves its data files. The constructor
 * registers the live object and the disk cache folder, initTestCase then finds the data folder and
 * changes the working directory, and the path functions build on what it stored. A file-level
 * pointer and an environment variable are shared by the whole process, and the destructor takes
 * back what the object put there. Two free functions stand in for garbage collection.
 */
#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vcoreevent.h"
#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelengine.h"

#include <cstdlib>

#ifndef BRISKTESTUTILS_BUILD_DIR
// A build that defines no folder passes null to the data lookup.
#define BRISKTESTUTILS_BUILD_DIR nullptr
#endif

namespace {

// Not owning. The object constructed last is the one registered.
VZelDataTest *liveDataTest = nullptr;

// A path that starts with ':' names a folder of the compiled-in resources.
VUrl dataUrlOf(const VString &path)
{
    // ":/data/" becomes "vrc:/data/": the path's own colon ends the scheme, so none is added.
    if (path.startsWith(u':'))
        return VUrl(VString("vrc") + path);
    return VUrl::fromLocalFile(path);
}

} // namespace

VZelDataTest::VZelDataTest(const char *testDataLocation, FailOnWarningsPolicy policy,
                           const char *dataSubDirectory)
    : m_testDataLocation(testDataLocation), m_dataSubDirectory(dataSubDirectory),
      m_failOnWarningsPolicy(policy)
{
    m_cacheDirectory = std::make_unique<VTemporaryDir>();
    liveDataTest = this;
    // A value set from outside is respected. The flag records that this object set the variable,
    // so that the destructor does not remove someone else's setting.
    if (m_cacheDirectory->isValid() && !vEnvironmentVariableIsSet("ZEL_DISK_CACHE_PATH")) {
        m_usesOwnCacheDirectory = true;
        vSetEnv("ZEL_DISK_CACHE_PATH", m_cacheDirectory->path());
    }
}

VZelDataTest::~VZelDataTest()
{
    // A later object may have registered itself meanwhile; its entry must stay.
    if (liveDataTest == this)
        liveDataTest = nullptr;
    // Members are destroyed after this body, so the variable is gone before the temporary folder
    // it names.
    if (m_usesOwnCacheDirectory)
        vUnsetEnv("ZEL_DISK_CACHE_PATH");
}

VZelDataTest *VZelDataTest::instance()
{
    return liveDataTest;
}

void VZelDataTest::initTestCase()
{
    // Looked up here, not in the constructor: a program's entry point makes
    // the test object before it registers the main source path the lookup
    // starts from, and a program started from another folder finds its data
    // only through that path.
    m_dataDirectory = VTest::vFindTestData(VString::fromLatin1(m_dataSubDirectory),
                                           m_testDataLocation, 0, BRISKTESTUTILS_BUILD_DIR);
    // The trailing slash makes relative URLs resolve inside the folder; without it, the last path
    // segment would be replaced.
    m_dataDirectoryUrl = dataUrlOf(m_dataDirectory + u'/');
    const VString searchedFrom = VFileInfo(VString::fromLatin1(m_testDataLocation)).absolutePath();
    VVERIFY2(!m_dataDirectory.isEmpty(),
             VString("'%1' directory not found in %2")
                 .arg(VString::fromLatin1(m_dataSubDirectory), searchedFrom)
                 .toStdString()
                 .c_str());
    // The absolute path of the entry's parent: "/t/data" gives "/t". It is set only after the
    // check above, and testFile takes a non-empty value as the sign that the setup was done.
    m_directory = VFileInfo(m_dataDirectory).absolutePath();
    // Compiled-in resources are not a folder of the file system, so they cannot become the working
    // directory.
    if (m_dataDirectoryUrl.scheme() != u"vrc") {
        VVERIFY2(VDir::setCurrent(m_directory),
                 (VString("Could not chdir to ") + m_directory).toStdString().c_str());
    }
}

void VZelDataTest::init()
{
    // The pattern matches any text, even an empty one, so every warning counts.
    if (m_failOnWarningsPolicy == FailOnWarnings)
        VTest::failOnWarning(VRegularExpression(VString(".?")));
}

VString VZelDataTest::testFile(const VString &fileName) const
{
    if (m_directory.isEmpty()) {
        vFatal("%s", "VZelDataTest::initTestCase() not called.");
        // Makes sure that no path is built from an empty folder, even if vFatal should return.
        std::abort();
    }
    return m_dataDirectory + u'/' + fileName;
}

VUrl VZelDataTest::testFileUrl(const VString &fileName) const
{
    return dataUrlOf(testFile(fileName));
}

bool VZelDataTest::canImportModule(const VString &importTestZelSource) const
{
    VZelEngine engine;
    // Declared after the engine it uses, so it is destroyed first.
    VZelComponent component(&engine);
    component.setData(importTestZelSource.toLatin1(), VUrl());
    return !component.isError();
}

void gc(VZelEngine &engine, GCFlags flags)
{
    (void)engine; // no collector to run: only the deferred deletes are left
    if (flags == GCFlags::NoEventProcessing)
        return;
    // A null receiver addresses all objects. Deferred deletes are asked for by type, as ordinary
    // event processing may leave them queued; events posted by the destructors can then be handled
    // by the call below.
    VCoreApplication::sendPostedEvents(nullptr, VEvent::DeferredDelete);
    VCoreApplication::processEvents();
}

bool gcDone(const VZelEngine *engine)
{
    return engine != nullptr;
}
