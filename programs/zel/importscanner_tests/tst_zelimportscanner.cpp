/*
 * Starts the zelimportscanner executable as a child process and judges it by its exit, its error
 * output and the JSON it prints. initTestCase must run first, because it stores the executable
 * path that the other tests start. The tests that compare a whole import list go through
 * runZelimportscanner, while zeldirPreference, resolveDirectoryImportPath and importVersions start
 * the process themselves and look at single details of its output. A failed check leaves only the
 * function it stands in, so after runAndWait the callers ask whether the test has already failed
 * before they read any output.
 */
#include "tst_zelimportscanner.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporaryfile.h"
#include "vyr/test/vtest.h"

using namespace Vyr::StringLiterals;

namespace {

// Run and wait: the scanner ends within 30000 ms, normally, with exit code 0.
// A failed check ends this helper; callers ask currentTestFailed().
void runAndWait(VProcess &process, const VString &program, const VStringList &arguments)
{
    process.start(program, arguments, VIODevice::ReadWrite);
    // The wait comes first because exit status and exit code mean something only once the process
    // has ended.
    VVERIFY(process.waitForFinished(30000));
    VCOMPARE(process.exitStatus(), VProcess::NormalExit);
    VCOMPARE(process.exitCode(), 0);
}

} // namespace

void TestZelimportscanner::initTestCase()
{
    VZelDataTest::initTestCase();
    m_zelimportscannerPath =
        VLibraryInfo::path(VLibraryInfo::LibraryExecutablesPath) + u"/zelimportscanner"_s;
    // Checking here gives one clear message with the path that was tried, instead of a failed
    // process start in each test.
    if (!VFileInfo(m_zelimportscannerPath).exists()) {
        const VString message =
            u"zelimportscanner executable not found (looked for %0)"_s.arg(m_zelimportscannerPath);
        VFAIL(message.toLocal8Bit().constData());
    }
}

void TestZelimportscanner::cleanZelCode_data()
{
    VTest::addColumn<VString>("filename");

    VTest::newRow("Simple_ZEL") << u"Simple.zel"_s;
    VTest::newRow("ZEL_importing_JS") << u"importing_js.zel"_s;
    VTest::newRow("JS_with_pragma_and_import") << u"VYRBUG-45916.js"_s;
    VTest::newRow("vyrZelOnly") << u"vyrZelOnly.zel"_s;
    VTest::newRow("directoryImportWithPrefix") << u"ImportWithPrefix.zel"_s;
    VTest::newRow("localImport") << u"localImport.zel"_s;
    VTest::newRow("methodsInJavascript") << u"javascriptMethods.zel"_s;
    VTest::newRow("moduleImportWithPrefix") << u"Drawer.zel"_s;
    VTest::newRow("localAndModuleImport") << u"ListProperty.zel"_s;
    VTest::newRow("versionLessLocalImport") << u"zeldirImportAndDepend.zel"_s;
    VTest::newRow("versionLessModuleImport") << u"parentEnum.zel"_s;
    VTest::newRow("cdUpImport") << u"cdUpImport.zel"_s;
}

// The expected result lies beside the input with .json added to the full name, so Simple.zel is
// compared with Simple.zel.json. A new row needs both files in the data folder.
void TestZelimportscanner::cleanZelCode()
{
    VFETCH(VString, filename);
    runZelimportscanner(u"-zelFiles"_s, testFile(filename), testFile(filename + u".json"_s));
}

void TestZelimportscanner::rootPath()
{
    // The data folder serves twice here: as the root to scan and, inside runZelimportscanner, as
    // an import path.
    runZelimportscanner(u"-rootPath"_s, dataDirectory(), testFile(u"rootPath.json"_s));
}

void TestZelimportscanner::modules_data()
{
    VTest::addColumn<VString>("name");

    for (const char *name : {"CompositeSingleton", "CompositeWithEnum", "CompositeWithinSingleton",
                             "Imports", "Singleton", "Things"})
        VTest::newRow(name) << VString::fromLatin1(name);
}

// Writes a minimal document for each module name, so the row Things scans "import Things" followed
// by an empty VyrObject. The expected file is picked by module name, here Things.json, since the
// temporary file's name differs from run to run.
void TestZelimportscanner::modules()
{
    VFETCH(VString, name);

    VTemporaryFile file(VDir::tempPath() + u"/importscanner_tests_XXXXXX.zel"_s);
    VVERIFY(file.open(VIODevice::ReadWrite));
    file.write("import ");
    file.write(name.toUtf8());
    file.write("\nVyrObject {}");
    // Closing flushes the text to disk before the scanner opens the file by name. The object
    // itself must stay in scope until the scan is over, because its destructor removes the file.
    file.close();
    runZelimportscanner(u"-zelFiles"_s, file.fileName(), testFile(name + u".json"_s));
}

void TestZelimportscanner::zeldirPreference()
{
    const VStringList with{u"-importPath"_s, testFile(u"With"_s)};
    const VStringList withOut{u"-importPath"_s, testFile(u"WithOut"_s)};
    const VStringList generic{u"-zelFiles"_s, testFile(u"zeldirpref.zel"_s), u"-importPath"_s,
                              VLibraryInfo::path(VLibraryInfo::ZelImportsPath)};
    // Both orders of the two import paths are tried, and each must give the module under With. A
    // scanner that simply took the first or the last path would fail in one of the two rounds.
    for (const VStringList &arguments : {generic + with + withOut, generic + withOut + with}) {
        VProcess process;
        runAndWait(process, m_zelimportscannerPath, arguments);
        if (VTest::currentTestFailed())
            return;
        const VByteArray errors = process.readAllStandardError();
        VVERIFY2(errors.isEmpty(), errors.constData());
        const VByteArray output = process.readAllStandardOutput();
        VVERIFY(output.contains("With/Module"));
        // The slash keeps the two searches apart: "WithOut/Module" does not contain "With/Module",
        // so neither check can be met by the other's text.
        VVERIFY(!output.contains("WithOut/Module"));
    }
}

void TestZelimportscanner::resolveDirectoryImportPath()
{
    VProcess process;
    runAndWait(process, m_zelimportscannerPath, {u"-zelFiles"_s, testFile(u"cdUpImport.zel"_s)});
    if (VTest::currentTestFailed())
        return;
    const VByteArray errors = process.readAllStandardError();
    VVERIFY2(errors.isEmpty(), errors.constData());

    VJsonParseError error;
    const VJsonDocument document = VJsonDocument::fromJson(process.readAllStandardOutput(), &error);
    VCOMPARE(error.error, VJsonParseError::NoError);
    VVERIFY(document.isArray());
    const VJsonArray array = document.array();
    VCOMPARE(array.size(), 1);
    VVERIFY(array.at(0).isObject());
    // The expected value is absolute and cleaned of ".." segments, so an entry that names the
    // right folder by an unresolved path still fails.
    VCOMPARE(array.at(0).toObject().value(u"path"_s).toString(),
             VDir::cleanPath(VFileInfo(dataDirectory()).absolutePath() + u"/Fake"_s));
}

void TestZelimportscanner::importVersions()
{
    VProcess process;
    runAndWait(process, m_zelimportscannerPath,
               {u"-add-version"_s, u"-zelFiles"_s, testFile(u"listVersions.zel"_s)});
    if (VTest::currentTestFailed())
        return;
    const VByteArray output = process.readAllStandardOutput();
    // These are plain text searches, so they depend on the exact output format, including the
    // single space after the colon.
    VVERIFY(output.contains("\"version\": \"2.5\""));
    VVERIFY(output.contains("\"version\": \"2.1\""));
    VVERIFY(output.contains("\"version\": \"1.2\""));
}

// Scans one file or folder, as mode says, and compares the printed imports with the JSON array in
// resultFileName. Order does not matter, but the number of equal entries does. Anything on the
// error output fails the test, even when the exit code is 0.
void TestZelimportscanner::runZelimportscanner(const VString &mode, const VString &fileToScan,
                                               const VString &resultFileName)
{
    const VStringList arguments{mode, fileToScan, u"-importPath"_s,
                                VLibraryInfo::path(VLibraryInfo::ZelImportsPath), dataDirectory()};
    VProcess process;
    runAndWait(process, m_zelimportscannerPath, arguments);
    if (VTest::currentTestFailed())
        return;
    const VByteArray errors = process.readAllStandardError();
    VVERIFY2(errors.isEmpty(), errors.constData());

    VJsonParseError error;
    const VJsonDocument generatedDocument =
        VJsonDocument::fromJson(process.readAllStandardOutput(), &error);
    VCOMPARE(error.error, VJsonParseError::NoError);
    VVERIFY(generatedDocument.isArray());
    const VJsonArray generated = generatedDocument.array();

    VFile expectedFile(resultFileName);
    VVERIFY(expectedFile.open(VIODevice::ReadOnly));
    const VJsonDocument expectedDocument = VJsonDocument::fromJson(expectedFile.readAll(), &error);
    VCOMPARE(error.error, VJsonParseError::NoError);
    VVERIFY(expectedDocument.isArray());
    VJsonArray expected = expectedDocument.array();

    for (const VJsonValue &value : generated) {
        VVERIFY(value.isObject());
        VJsonObject object = value.toObject();
        // Paths depend on where the data folder and the library are installed, so they cannot be
        // stored in the expected files. Components and scripts are left out of the comparison as
        // well. The expected entries are not stripped, so they must not carry these keys
        // themselves.
        object.insert(u"path"_s, VJsonValue(VJsonValue::Undefined));
        object.remove(u"components"_s);
        object.remove(u"scripts"_s);
        bool found = false;
        for (vsizetype i = 0; i < expected.size(); ++i) {
            if (expected.at(i).isObject() && expected.at(i).toObject() == object) {
                // Each match uses up one expected entry, so two equal generated imports need two
                // equal expected ones. The loop has to end after the removal, as the later entries
                // have moved down by one.
                expected.removeAt(i);
                found = true;
                break;
            }
        }
        VVERIFY2(found, VDebug::toString(object).toLocal8Bit().constData());
    }
    // What is left over was expected but not reported by the scanner. Two empty arrays pass.
    VVERIFY2(expected.isEmpty(), VDebug::toString(expected).toLocal8Bit().constData());
}
