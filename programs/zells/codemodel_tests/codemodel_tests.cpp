/*
 * Feeds a code model build paths, settings files, root folders or document text and compares what
 * it reports with known paths and DOM items. Functions ending in _data supply the rows that the
 * function of the same name fetches. Opened documents reach the valid environment with a delay, so
 * tests that open one poll for its file item before they look inside. The helpers at the top walk
 * from the environment to a file and on to its components. Tests that write files do so in
 * temporary folders.
 */
#include "codemodel_tests.h"

#include "zells/codemodel/vzelcodemodel.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vthread.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"

#include <algorithm>

using namespace Vyr::Literals;
using namespace VZelJS::Dom;
using ZelLsp::VZelCodeModel;

namespace {

// Items count their list elements and their map keys.
vsizetype itemSize(const DomItem &item)
{
    return item.indexes() + item.keys().size();
}

// The key is a local path, not the URL the document was opened with. The item converts to false
// until the file has reached the valid environment, which is what the polling callers wait for.
DomItem fileItem(const VZelCodeModel &model, const VString &path)
{
    return model.validEnv().field(u"zelFileWithPath").key(path);
}

DomItem componentsOf(const DomItem &file)
{
    return file.field(u"currentItem").field(u"components");
}

VByteArray encodedUrl(const VUrl &url)
{
    return url.toEncoded();
}

VByteArray localFileUrl(const VString &path)
{
    return VUrl::fromLocalFile(path).toEncoded();
}

// A short write counts as a failure too. The mode decides whether existing content is replaced
// (WriteOnly) or extended (with Append).
bool writeBytes(const VString &path, const VByteArray &bytes, VIODevice::OpenMode mode)
{
    VFile file(path);
    if (!file.open(mode))
        return false;
    return file.write(bytes) == bytes.size();
}

// Runs as the body of the thread that reloadLotsOfFiles starts, so the model is created, used and
// destroyed within that thread.
void reloadLotsOfFileMethod()
{
    VZelCodeModel model;
    VTemporaryDir folder;
    VVERIFY(folder.isValid());
    const VByteArray content = "import VyrBrisk\n\nItem {}";
    VStringList fileNames;
    for (int i = 0; i < 5; ++i) {
        const VString name = folder.path() + u'/' + VString::number(i) + u".zel"_s;
        fileNames.append(name);
        VVERIFY(writeBytes(name, content, VIODevice::WriteOnly));
    }
    for (const VString &name : fileNames)
        model.newOpenFile(localFileUrl(name), 0, VString::fromUtf8(content));

    // Waits up to three seconds until all five files are in the map; the components below can only
    // be counted once the items exist.
    VTRY_COMPARE_WITH_TIMEOUT(itemSize(model.validEnv().field(u"zelFileWithPath")),
                              vsizetype(fileNames.size()), 3000);
    const DomItem files = model.validEnv().field(u"zelFileWithPath");
    for (const VString &key : files.keys())
        VCOMPARE(itemSize(componentsOf(files.key(key))), vsizetype(1));

    // All five files grow on disk, but only the first is announced to the model, as version 1 with
    // the text the disk now holds. Nothing is compared afterwards, so the model is destroyed right
    // after it took the update.
    for (const VString &name : fileNames)
        VVERIFY(writeBytes(name, "\n\n", VIODevice::WriteOnly | VIODevice::Append));
    model.newDocForOpenFile(localFileUrl(fileNames.first()), 1,
                            VString::fromUtf8(content + "\n\n"));
}

} // namespace

codemodel_tests::codemodel_tests() : VZelDataTest("data", DoNotFailOnWarnings, "data") {}

VString codemodel_tests::readFile(const VString &name) const
{
    VFile file(testFile(name));
    if (!file.open(VIODevice::ReadOnly)) {
        // vFail records the failure without leaving the function, so the caller goes on with an
        // empty text.
        VTest::vFail("Can't read test file", __FILE__, __LINE__);
        return VString();
    }
    return VString::fromUtf8(file.readAll());
}

void codemodel_tests::buildPathsForFileUrl_data()
{
    VTest::addColumn<VString>("pathFromIniFile");
    VTest::addColumn<VString>("pathFromEnvironmentVariable");
    VTest::addColumn<VString>("pathFromCommandLine");
    VTest::addColumn<VString>("expectedPath");

    const VString a = u"/Users/helloWorld/build-myProject"_s;
    const VString b = u"/Users/helloWorld/build-custom"_s;
    const VString c = u"/Users/helloWorld/build-12345678"_s;
    const VString d = testFile("buildfolderwithdeps");
    const VString none;

    // The last column follows a fixed precedence: command line before environment variable before
    // ini file. Row "all3" sets a, b and c and expects c; without the command line, a and b give
    // b.
    VTest::newRow("justCommandLine") << none << none << a << a;
    VTest::newRow("all3") << a << b << c << c;
    VTest::newRow("commandLineOverridesEnvironmentVariable") << none << b << c << c;
    VTest::newRow("commandLineOverridesIniFile") << b << none << c << c;
    VTest::newRow("EnvironmentVariableOverridesIniFile") << a << b << none << b;
    VTest::newRow("iniFile") << a << none << none << a;
    VTest::newRow("environmentVariable") << none << c << none << c;
    // Here the build folder is one from the test data, and the check for exactly one result means
    // that nothing found through it may be added to the list.
    VTest::newRow("endlessLoop") << none << none << d << d;
}

void codemodel_tests::buildPathsForFileUrl()
{
    VFETCH(VString, pathFromIniFile);
    VFETCH(VString, pathFromEnvironmentVariable);
    VFETCH(VString, pathFromCommandLine);
    VFETCH(VString, expectedPath);

    VZelToolingSettings settings(u"zells"_s);
    if (!pathFromIniFile.isEmpty())
        settings.addOption(u"buildDir"_s, pathFromIniFile);

    // The environment belongs to the process and outlives a row, so it is cleared first. Otherwise
    // the b set by "EnvironmentVariableOverridesIniFile" would still be there in "iniFile", which
    // expects a.
    vUnsetEnv("ZELLS_BUILD_DIRS");
    if (!pathFromEnvironmentVariable.isEmpty())
        vSetEnv("ZELLS_BUILD_DIRS", pathFromEnvironmentVariable);

    VZelCodeModel model(nullptr, &settings);
    // The paths are registered under an empty root URL and still have to apply to the file queried
    // below, which belongs to no registered workspace.
    if (!pathFromCommandLine.isEmpty())
        model.setBuildPathsForRootUrl(VByteArray(), {pathFromCommandLine});

    const VStringList result = model.buildPathsForFileUrl(
        localFileUrl(u"./___thispathdoesnotexist123___/abcdefghijklmnop"_s));
    VCOMPARE(result.size(), vsizetype(1));
    VCOMPARE(result.first(), expectedPath);
}

void codemodel_tests::fileNamesToWatch()
{
    const std::shared_ptr<DomEnvironment> env = DomEnvironment::create(
        {}, DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies,
        DomCreationOption::WithSemantics);
    DomItem file;
    // The callback only stores the file object in the local variable, so `file` must outlive the
    // loading and may be used only after loadPendingDependencies() has returned.
    env->loadFile(FileToLoad::fromFileSystem(env, testFile("MyCppModule/Main.zel")),
                  [&file](const Path &, const DomItem &, const DomItem &newItem) {
                      file = newItem.fileObject();
                  });
    env->loadPendingDependencies();

    const VStringList fileNames = VZelCodeModel::fileNamesToWatch(file);
    VVERIFY(fileNames.contains(u"helloworld.h"_s));
    // The order is checked first because adjacent_find compares neighbours only: in a sorted list
    // equal names stand side by side, so finding no equal pair proves there are no duplicates at
    // all.
    VVERIFY(std::is_sorted(fileNames.begin(), fileNames.end()));
    VVERIFY(std::adjacent_find(fileNames.begin(), fileNames.end()) == fileNames.end());
    VVERIFY(!fileNames.contains(VString()));
}

void codemodel_tests::findFilePathsFromFileNames_data()
{
    VTest::addColumn<VStringList>("fileNames");
    VTest::addColumn<VStringList>("expectedPaths");
    VTest::addColumn<VSet<VString>>("missingFiles");

    const VString s = testFile("sourceFolder");
    const VString t = testFile("sourceFolder/subSourceFolder/subsubSourceFolder");

    VTest::newRow("notExistingFile") << VStringList{u"notExistingFile.h"_s} << VStringList()
                                     << VSet<VString>{u"notExistingFile.h"_s};
    // The same header name exists in two folders of the tree, and both paths are expected: the
    // search does not stop at the first match.
    VTest::newRow("myzelelement") << VStringList{u"myzelelement.h"_s}
                                  << VStringList{s + u"/myzelelement.h"_s, t + u"/myzelelement.h"_s}
                                  << VSet<VString>();
    VTest::newRow("myzelelement2") << VStringList{u"myzelelement2.hpp"_s}
                                   << VStringList{s + u"/myzelelement2.hpp"_s} << VSet<VString>();
    VTest::newRow("anotherzelelement")
        << VStringList{u"anotherzelelement.cpp"_s} << VStringList{t + u"/anotherzelelement.cpp"_s}
        << VSet<VString>();
}

void codemodel_tests::findFilePathsFromFileNames()
{
    VFETCH(VStringList, fileNames);
    VFETCH(VStringList, expectedPaths);
    VFETCH(VSet<VString>, missingFiles);

    VZelCodeModel model;
    model.setRootUrls({encodedUrl(testFileUrl("sourceFolder"))});
    VStringList result = model.findFilePathsFromFileNames(fileNames);
    // Both lists are sorted, so the order in which the search meets the folders does not matter.
    std::sort(result.begin(), result.end());
    std::sort(expectedPaths.begin(), expectedPaths.end());
    VCOMPARE(result, expectedPaths);
    // A name without a match has to end up in the ignore set; when every name was found, the set
    // stays empty.
    VCOMPARE(model.ignoreForWatching(), missingFiles);
}

void codemodel_tests::openFiles()
{
    VZelCodeModel model;
    const VByteArray url = encodedUrl(testFileUrl("FileA.zel"));
    const VString fileAPath = testFile("FileA.zel");

    model.newOpenFile(url, 0, readFile(u"FileA.zel"_s));
    VTRY_VERIFY_WITH_TIMEOUT(bool(fileItem(model, fileAPath)), 3000);
    VCOMPARE(itemSize(componentsOf(fileItem(model, fileAPath))), vsizetype(1));

    // The second text goes out under the same URL with a higher version, so it replaces the
    // content of FileA.zel in the model while the file on disk stays as it is.
    model.newDocForOpenFile(url, 1, readFile(u"FileA2.zel"_s));
    const DomItem components = componentsOf(fileItem(model, fileAPath));
    VCOMPARE(itemSize(components), vsizetype(1));
    // Components are keyed by name, and each key holds a list. The path takes the first component
    // under the empty name, then its first object, then that object's property definitions.
    const DomItem properties =
        components.key(VString()).index(0).field(u"objects").index(0).field(u"propertyDefs");
    VVERIFY(bool(properties));
    VVERIFY(bool(properties.key(u"helloProperty"_s)));
}

void codemodel_tests::importPathViaSettings()
{
    VFile settingsTemplate(testFile("importPathFromSettings/.zells.ini.template"));
    VVERIFY(settingsTemplate.open(VIODevice::ReadOnly | VIODevice::Text));
    // The three arguments fill the template's placeholders in order: the cleaned data folder, the
    // ":" and the path of SomeFolder.
    const VString text = VString::fromUtf8(settingsTemplate.readAll())
                             .arg(VDir::cleanPath(testFile(".")), u":"_s, testFile("SomeFolder"));

    // The settings file stands beside the document in a folder of the test's
    // own, not in the shared data folder: runs side by side, or one that ends
    // early, leave the data as it is. The document is the data folder's.
    VTemporaryDir own;
    VVERIFY2(own.isValid(), own.errorString().toUtf8().constData());
    VFile settingsFile(own.filePath(u".zells.ini"_s));
    VVERIFY(settingsFile.open(VIODevice::WriteOnly | VIODevice::Truncate | VIODevice::Text));
    settingsFile.write(text.toUtf8());
    // The file object stays open until the test ends, so without the flush the text could still
    // sit in its buffer when the model reads the settings.
    settingsFile.flush();
    const VString filePath = own.filePath(u"SomeFile.zel"_s);
    VVERIFY(VFile::copy(testFile("importPathFromSettings/SomeFile.zel"), filePath));

    VZelToolingSettings settings(u"zells"_s);
    // Added with an empty value, the option brings no import path of its own.
    settings.addOption(u"importPaths"_s, VVariant());
    VZelCodeModel model(nullptr, &settings);

    // The URL names the copy, whose folder holds the settings file; the text is read from the data
    // folder and equals the copy's.
    model.newOpenFile(encodedUrl(VUrl::fromLocalFile(filePath)), 0,
                      readFile(u"importPathFromSettings/SomeFile.zel"_s));
    VTRY_VERIFY_WITH_TIMEOUT(bool(fileItem(model, filePath)), 3000);
    VCOMPARE(itemSize(componentsOf(fileItem(model, filePath))), vsizetype(1));
}

void codemodel_tests::reloadLotsOfFiles()
{
    VThread *thread = VThread::create(reloadLotsOfFileMethod);
    // The stack size, 1 MiB here, takes effect only if set before start(). The wait() is needed
    // before the delete, as a running thread must not be destroyed.
    thread->setStackSize(1024 * 1024);
    thread->start(VThread::InheritPriority);
    thread->wait();
    delete thread;
}

void codemodel_tests::withZellsBuildIniRelativeImportPath()
{
    VTemporaryDir buildPathA;
    VVERIFY(buildPathA.isValid());
    VVERIFY(VDir(buildPathA.path()).mkdir(u".vyr"_s));
    VFile zellsBuildIniFile(buildPathA.path() + u"/.vyr/.zells.build.ini"_s);
    VVERIFY(zellsBuildIniFile.open(VIODevice::WriteOnly | VIODevice::Text));
    // A slash separates groups in an ini key, so the source folder is written with <SLASH> in its
    // place: "/x/WorkSpaceA/" becomes "<SLASH>x<SLASH>WorkSpaceA<SLASH>".
    const VString key = testFile("twoWorkspaces/WorkSpaceA/").replace(u"/"_s, u"<SLASH>"_s);
    zellsBuildIniFile.write(
        VString(u"[General]\n[%1]\nimportPaths=\"%2\"\n"_s).arg(key, u"../ImportPathA"_s).toUtf8());
    // Closing writes out the buffered text before the model looks for the file.
    zellsBuildIniFile.close();

    VZelCodeModel model;
    model.setBuildPathsForRootUrl(VByteArray(), {buildPathA.path()});
    // "../ImportPathA" is resolved against the source folder that names the group, not the build
    // folder: from twoWorkspaces/WorkSpaceA it leads to twoWorkspaces/ImportPathA. The library's
    // own import path comes first.
    const VStringList expectedImportPathA{VLibraryInfo::path(VLibraryInfo::ZelImportsPath),
                                          testFile("twoWorkspaces/ImportPathA")};
    VCOMPARE(model.importPathsForFile(testFile("twoWorkspaces/WorkSpaceA/file.zel")),
             expectedImportPathA);
}

void codemodel_tests::withZellsIniRelativeImportPath()
{
    VZelToolingSettings settings(u"zells"_s);
    VZelCodeModel model(nullptr, &settings);
    // The model's general import paths serve as the baseline, so the check holds on any
    // installation; the folder's settings must add one path behind them.
    VStringList expectedImportPathA = model.importPaths();
    expectedImportPathA.append(testFile("twoWorkspaces"));
    VCOMPARE(model.importPathsForFile(testFile("FolderWithZellsIni/SomeType.zel")),
             expectedImportPathA);
}
