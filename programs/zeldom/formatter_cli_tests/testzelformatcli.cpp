/*
 * Runs the zelformat executable on documents in temporary folders and compares the files it
 * leaves, its exit code and its standard error with exact expectations; a few slots call the
 * option classes directly instead. initTestCase must find the executable before the other slots
 * can start it. Data-driven slots fetch by name the columns that their _data partner declares.
 * Most slots write a fixture, pass through runChecks, return if that recorded a failure, and then
 * read the files back.
 */
#include "testzelformatcli.h"

#include "zells/settings/vzelformatoptions.h"
#include "zells/settings/vzelformatsettings.h"
#include "zells/settings/vzeltoolingsettings.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"

#include <cstring>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <unistd.h>
#include <utility>
#include <vector>

using namespace Vyr::Literals;

namespace {

const VString zelExtension = u".zel"_s;
const VString jsExtension = u".js"_s;
const VString mjsExtension = u".mjs"_s;

// Thirty seconds, used both for waiting until the formatter ends and for waiting until it has read
// a document.
constexpr int processTimeoutMs = 30000;

// A file that cannot be opened gives the same result as an empty one. Callers that must tell the
// two apart check that the file exists, or list the folder.
VString readText(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(file.readAll());
}

// The whole file as bytes, or empty (with a warning) when it cannot be read.
VByteArray readBytes(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly)) {
        vWarning().noquote() << "Error on opening the file " + path;
        return VByteArray();
    }
    return file.readAll();
}

bool writeBytes(const VString &path, const VByteArray &bytes)
{
    VFile file(path);
    if (!file.open(VIODevice::WriteOnly | VIODevice::Truncate))
        return false;
    // A short write gives a count other than the size, so it is reported as a failure just like a
    // file that cannot be opened.
    return file.write(bytes) == bytes.size();
}

bool writeText(const VString &path, const VString &text)
{
    return writeBytes(path, text.toUtf8());
}

// A script beside a settings file that indents by 8, and another settings
// file that indents by 2.
bool writeSettingsFixture(const VString &folder, const VString &document,
                          const VString &settingsFile)
{
    // The function body is the part that shows which width was applied: two spaces from
    // settingsFile or eight from the file beside the document. The chain stops at the first write
    // that fails.
    return writeText(document, u"function f(){return 1}\n"_s) &&
           writeText(folder + u"/.zelformat.ini"_s, u"IndentWidth=8\n"_s) &&
           writeText(settingsFile, u"IndentWidth=2\n"_s);
}

// The dot is part of each extension, so "a.mjs" does not match ".js" and the order of the two
// script checks does not matter. Any other name is treated as a module.
VString extensionFor(const VString &file)
{
    if (file.endsWith(zelExtension))
        return zelExtension;
    if (file.endsWith(jsExtension))
        return jsExtension;
    return mjsExtension;
}

// The text of the formatter's standard error, line ends read as "\n".
VString standardErrorText(VProcess &process)
{
    VString text = VString::fromUtf8(process.readAllStandardError());
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

// The arguments that format `document` without settings files, in place or
// to standard output.
VStringList formatArguments(const VString &document, bool inPlace)
{
    // The document comes last in both forms and "-i" is the only difference, so callers know
    // whether to look for the result in the document or in standard output.
    return inPlace ? VStringList{u"--ignore-settings"_s, u"-i"_s, document}
                   : VStringList{u"--ignore-settings"_s, document};
}

} // namespace

TestZelformatBase::TestZelformatBase(const char *dataDirectory, FailOnWarningsPolicy policy)
    : VZelDataTest(dataDirectory, policy, "data")
{
    m_excludedDirs = {
        u"doc/src/snippets/zel/visualdatamodel_rootindex"_s,
        u"doc/src/snippets/zel/vyrbinding"_s,
        u"doc/src/snippets/zel/imports"_s,
        u"doc/src/snippets/vyrbrisk1/visualdatamodel_rootindex"_s,
        u"doc/src/snippets/vyrbrisk1/vyrbinding"_s,
        u"doc/src/snippets/vyrbrisk1/imports"_s,
        u"tests/manual/kiln"_s,
        u"tests/manual/zellsformatter"_s,
        u"tests/auto/zel/ecmascripttests"_s,
        u"tests/auto/zel/zellint"_s,
    };
    // These prefixes only shorten the entries below. Entries are relative paths with forward
    // slashes, and the folder entries above have no slash at the end.
    const VString language = u"tests/auto/zel/vzellanguage/data/"_s;
    const VString script = u"tests/auto/zel/vzelecmascript/data/"_s;
    const VString completions = u"tests/auto/zells/utils/data/completions/"_s;
    m_invalidFiles = {
        u"tests/auto/brisk/vbriskloader/data/InvalidSourceComponent.zel"_s,
        language + u"signal.2.zel"_s,
        language + u"signal.3.zel"_s,
        language + u"signal.5.zel"_s,
        language + u"property.4.zel"_s,
        language + u"empty.zel"_s,
        language + u"missingObject.zel"_s,
        language + u"insertedSemicolon.1.zel"_s,
        language + u"nonexistantProperty.5.zel"_s,
        language + u"invalidRoot.1.zel"_s,
        language + u"invalidZelEnumValue.1.zel"_s,
        language + u"invalidZelEnumValue.2.zel"_s,
        language + u"invalidZelEnumValue.3.zel"_s,
        language + u"invalidID.4.zel"_s,
        language + u"questionDotEOF.zel"_s,
        u"tests/auto/zel/vbriskfolderlistmodel/data/dummy.zel"_s,
        script + u"stringParsing_error.1.zel"_s,
        script + u"stringParsing_error.2.zel"_s,
        script + u"stringParsing_error.3.zel"_s,
        script + u"stringParsing_error.4.zel"_s,
        script + u"stringParsing_error.5.zel"_s,
        script + u"stringParsing_error.6.zel"_s,
        script + u"numberParsing_error.1.zel"_s,
        script + u"numberParsing_error.2.zel"_s,
        script + u"incrDecrSemicolon_error1.zel"_s,
        u"tests/auto/zel/debugger/vzelpreview/data/broken.zel"_s,
        language + u"fuzzed.2.zel"_s,
        language + u"fuzzed.3.zel"_s,
        language + u"requiredProperties.2.zel"_s,
        language + u"nullishCoalescing_LHS_And.zel"_s,
        language + u"nullishCoalescing_LHS_Or.zel"_s,
        language + u"nullishCoalescing_RHS_And.zel"_s,
        language + u"nullishCoalescing_RHS_Or.zel"_s,
        language + u"typeAnnotations.2.zel"_s,
        u"tests/auto/zel/vzelparser/data/disallowedtypeannotations/zelnestedfunction.zel"_s,
        u"tests/auto/zells/utils/data/emptyFile.zel"_s,
        completions + u"missingRHS.zel"_s,
        completions + u"missingRHS.parserfail.zel"_s,
        completions + u"attachedPropertyMissingRHS.zel"_s,
        completions + u"groupedPropertyMissingRHS.zel"_s,
        completions + u"afterDots.zel"_s,
        u"tests/auto/zells/modules/data/completions/bindingAfterDot.zel"_s,
        u"tests/auto/zells/modules/data/completions/defaultBindingAfterDot.zel"_s,
        u"tests/auto/zells/utils/data/qualifiedModule.zel"_s,
        u"tests/auto/zel/vzelcomponent/data/componentUrlCanonicalization.4.zel"_s,
        u"tests/auto/zel/vzelpromise/data/promise-executor-throw-exception.zel"_s,
        language + u"hangOnWarning.zel"_s,
        language + u"component.3.zel"_s,
        language + u"optionalChaining.LHS.zel"_s,
        u"tests/auto/briskcontrols/controls/data/tst_scrollbar.zel"_s,
        script + u"incrDecrSemicolon1.zel"_s,
        script + u"incrDecrSemicolon2.zel"_s,
    };
    m_largeFiles = {
        u"tests/benchmarks/zel/zeldom/data/longZelFile.zel"_s,
        u"tests/benchmarks/zel/zeldom/data/deeplyNested.zel"_s,
    };
}

// Under this policy a warning, such as the one readBytes logs for a file it cannot open, does not
// fail a slot by itself; the comparison that follows has to.
TestZelformatCli::TestZelformatCli() : TestZelformatBase("data", DoNotFailOnWarnings) {}

void TestZelformatCli::initTestCase()
{
    VZelDataTest::initTestCase();
    // A failed check in the base function returns from that function only. Without this test the
    // slot would go on with a setup that is not complete.
    if (VTest::currentTestFailed())
        return;
    // The executable is taken from the binaries folder that the library reports, not from the
    // search path, so another zelformat installed on the machine is not picked up.
    m_formatterPath = VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zelformat"_s;
    if (!VFileInfo::exists(m_formatterPath))
        VFAIL(VString(u"zelformat executable not found (looked for %0)"_s)
                  .replace(u"%0"_s, m_formatterPath)
                  .toStdString()
                  .c_str());
}

// Starts the formatter and waits for its end, so that callers can read the exit code and standard
// error afterwards. The working directory and the output file must be set on the process before
// this call. A failing check returns from here only, which is why callers ask
// VTest::currentTestFailed() before going on.
void TestZelformatCli::runChecks(VProcess &process, const VStringList &arguments,
                                 bool requireSuccess)
{
    process.start(m_formatterPath, arguments, VIODevice::ReadWrite);
    // This fails both when the program does not start and when it runs past the limit.
    VVERIFY(process.waitForFinished(processTimeoutMs));
    // An exit code means something only after a normal exit, so a crash is ruled out before any
    // code is looked at.
    VCOMPARE(process.exitStatus(), VProcess::NormalExit);
    if (requireSuccess)
        VCOMPARE(process.exitCode(), 0);
}

// Formats one document and returns the resulting text. In place it works on a copy, so the data
// folder stays as it is; otherwise it formats the original and collects standard output in the
// target. The text is returned, and not a path, because the temporary folder goes away with this
// call. The arguments are taken by value, as the file names are appended to them.
VString TestZelformatCli::runZelformat(const VString &documentPath, VStringList arguments,
                                       bool requireSuccess, RunOption runOption,
                                       std::string_view extension)
{
    VTemporaryDir folder;
    // The target keeps the extension of the document, since an in-place run sees only this name.
    // The view's length is passed along, so the bytes need no terminator.
    const VString target = folder.path() + u"/to_format"_s +
                           VString::fromUtf8(extension.data(), vsizetype(extension.size()));
    VProcess process;
    if (runOption == InPlaceOnCopy) {
        VFile::copy(documentPath, target);
        // The copy stands in an empty folder, so the settings file of the data folder is brought
        // along to apply to it.
        VFile::copy(testFile(".zelformat.ini"), folder.path() + u"/.zelformat.ini"_s);
        arguments << u"-i"_s << target;
    } else {
        arguments << documentPath;
        // The document stays where it is, so a settings file beside it applies. The redirection
        // has to be set before runChecks starts the process.
        process.setStandardOutputFile(target);
    }
    // If a check fails in there, the target is still read and returned; the recorded failure is
    // what fails the slot.
    runChecks(process, arguments, requireSuccess);

    VFile result(target);
    if (!result.open(VIODevice::ReadOnly)) {
        // The failure is recorded by hand because this function has to return a string, while the
        // failing macros return without a value.
        VTest::vFail(("Could not open " + target.toStdString()).c_str(), __FILE__, __LINE__);
        return VString();
    }
    return VString::fromUtf8(result.readAll());
}

// Both testFormat and formatTwice use these rows. A new row therefore needs a reference that is
// the result for its input and that also stays unchanged when it is formatted again with the same
// arguments.
void TestZelformatCli::addFormatRows()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("fileFormatted");
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<RunOption>("runOption");

    VTest::newRow("example1 (tabs)") << u"Example1.zel"_s << u"Example1.formatted.tabs.zel"_s
                                     << VStringList{u"-t"_s} << InPlaceOnCopy;
    VTest::newRow("example1 (two spaces)")
        << u"Example1.zel"_s << u"Example1.formatted.2spaces.zel"_s << VStringList{u"-w"_s, u"2"_s}
        << InPlaceOnCopy;
    // This row gives no options and runs on the original, so the settings come from the document's
    // own folder. An in-place run would put the data folder's settings beside the copy instead.
    VTest::newRow("settings") << u"settings/Example1.zel"_s
                              << u"settings/Example1.formatted_mac_cr.zel"_s << VStringList()
                              << StandardOutputToTarget;
    VTest::newRow("objects spacing (no changes)")
        << u"objectsSpacing.zel"_s << u"objectsSpacing.formatted.zel"_s
        << VStringList{u"--objects-spacing"_s} << InPlaceOnCopy;
    VTest::newRow("normalize + objects spacing")
        << u"normalizedObjectsSpacing.zel"_s << u"normalizedObjectsSpacing.formatted.zel"_s
        << VStringList{u"-n"_s, u"--objects-spacing"_s} << InPlaceOnCopy;
    VTest::newRow("sorting imports") << u"sortingImports.zel"_s << u"sortingImports.formatted.zel"_s
                                     << VStringList{u"-S"_s} << InPlaceOnCopy;
    VTest::newRow("ids new lines") << u"checkIdsNewline.zel"_s << u"checkIdsNewline.formatted.zel"_s
                                   << VStringList{u"-n"_s} << InPlaceOnCopy;
    VTest::newRow("functions spacing (no changes)")
        << u"functionsSpacing.zel"_s << u"functionsSpacing.formatted.zel"_s
        << VStringList{u"--functions-spacing"_s} << InPlaceOnCopy;
    VTest::newRow("normalize + functions spacing")
        << u"normalizedFunctionsSpacing.zel"_s << u"normalizedFunctionsSpacing.formatted.zel"_s
        << VStringList{u"-n"_s, u"--functions-spacing"_s} << InPlaceOnCopy;
    // Here the width is joined to the option with an equals sign, while the two-spaces row above
    // passes it as a separate argument.
    VTest::newRow("indentEquals2")
        << u"threeFunctionsOneLine.js"_s << u"threeFunctions.formattedW2.js"_s
        << VStringList{u"-w=2"_s} << InPlaceOnCopy;
    VTest::newRow("tabIndents") << u"threeFunctionsOneLine.js"_s
                                << u"threeFunctions.formattedTabs.js"_s << VStringList{u"-t"_s}
                                << InPlaceOnCopy;
    // testFormat names this row in its expected failure, so the two strings must be changed
    // together.
    VTest::newRow("normalizedFunctionSpacing")
        << u"threeFunctionsOneLine.js"_s << u"threeFunctions.formattedFuncSpacing.js"_s
        << VStringList{u"-n"_s, u"--functions-spacing"_s} << InPlaceOnCopy;
    VTest::newRow("esm_tabIndents") << u"mini_esm.mjs"_s << u"mini_esm.formattedTabs.mjs"_s
                                    << VStringList{u"-t"_s} << InPlaceOnCopy;
}

void TestZelformatCli::testFormat_data()
{
    addFormatRows();
}

void TestZelformatCli::testFormat()
{
    VFETCH(VString, file);
    VFETCH(VString, fileFormatted);
    VFETCH(VStringList, args);
    VFETCH(RunOption, runOption);

    const VString extension = extensionFor(file);
    // A missing reference would compare as an empty text.
    VVERIFY2(VFileInfo(testFile(fileFormatted)).isFile(),
             ("missing reference " + fileFormatted.toStdString()).c_str());
    // The view passed below points into this string, so it needs a name and must live until the
    // call has returned. A temporary would be gone too early for a stored view.
    const std::string extensionBytes = extension.toStdString();
    const VString output =
        runZelformat(testFile(file), args, true, runOption, std::string_view(extensionBytes));
    // This concerns the one row of that name. Its next comparison is expected to fail and then
    // ends the slot; should the comparison succeed, that is reported as an unexpected pass.
    VEXPECT_FAIL("normalizedFunctionSpacing",
                 "Normalize && function spacing are not yet supported for JS", Abort);
    VCOMPARE(output, readText(testFile(fileFormatted)));
}

void TestZelformatCli::testLineEndings()
{
    const VString document = testFile("Example1.formatted.zel");
    // Each run formats a fresh copy of the same document, so no run sees the line ends of the one
    // before. For macos a single remaining line feed is a failure.
    VString output = runZelformat(document, {u"-l"_s, u"macos"_s}, true, InPlaceOnCopy, ".zel");
    VVERIFY(!output.contains(u'\n'));
    VVERIFY(output.contains(u'\r'));
    output = runZelformat(document, {u"-l"_s, u"windows"_s}, true, InPlaceOnCopy, ".zel");
    VVERIFY(output.contains(u"\r\n"_s));
    output = runZelformat(document, {u"-l"_s, u"unix"_s}, true, InPlaceOnCopy, ".zel");
    VVERIFY(output.contains(u'\n'));
    VVERIFY(!output.contains(u'\r'));
}

void TestZelformatCli::testBackupFileLimit()
{
    VTemporaryDir folder;
    const VString file = folder.path() + u"/test_0.zel"_s;
    const VString backup = file + u"~"_s;
    // No settings file is copied here, so the folder holds just this document and the final
    // listing can demand exactly one name.
    VFile::copy(testFile("Annotations.zel"), file);
    VProcess process;
    runChecks(process, {u"--verbose"_s, u"--inplace"_s, file}, true);
    if (VTest::currentTestFailed())
        return;
    VVERIFY(VFileInfo::exists(file));
    // The backup name would be the document's name with "~" added, here test_0.zel~.
    VVERIFY(!VFileInfo::exists(backup));
    // Nothing else is left beside the document either.
    VCOMPARE(VDir(folder.path()).entryList(VDir::Files | VDir::Hidden),
             VStringList{u"test_0.zel"_s});
}

void TestZelformatCli::testFilesOption_data()
{
    VTest::addColumn<VString>("containerFile");
    VTest::addColumn<VStringList>("individualFiles");
    VTest::newRow("initial") << u"fileListToFormat"_s
                             << VStringList{u"valid1.zel"_s, u"valid2.zel"_s};
}

void TestZelformatCli::testFilesOption()
{
    // The listed documents are copied into a temporary folder first, because the formatter
    // rewrites them where they stand.
    VFETCH(VString, containerFile);
    VFETCH(VStringList, individualFiles);

    VTemporaryDir folder;
    const VString documents = dataDirectory() + u"/filesOption"_s;
    const VString container = folder.path() + u"/"_s + containerFile;
    VFile list(container);
    if (!list.open(VIODevice::WriteOnly | VIODevice::Text))
        VFAIL("Cannot create temp test file");
    VFile::copy(testFile(".zelformat.ini"), folder.path() + u"/.zelformat.ini"_s);
    VStringList copies;
    for (const VString &name : individualFiles) {
        const VString copy = folder.path() + u"/"_s + name;
        // A name whose copy failed is still written to the list. The formatter then meets an entry
        // that does not exist and fails, so the loss does not go unnoticed.
        if (VFile::copy(documents + u"/"_s + name, copy))
            copies << copy;
        list.write((copy + u"\n"_s).toUtf8());
    }
    // The list must be closed before the formatter starts, otherwise lines still in the buffer
    // might not be in the file it reads.
    list.close();

    {
        VProcess process;
        // No "-i" is given: "-F" alone makes the formatter rewrite the listed files, which
        // settingsFromFileOrCommandLine confirms through isInplace().
        runChecks(process, {u"-F"_s, container}, true);
        if (VTest::currentTestFailed())
            return;
    }
    // With no copies the loop below would compare nothing and the slot would pass.
    VVERIFY(!copies.isEmpty());
    for (const VString &copy : copies) {
        VString referenceName = VFileInfo(copy).fileName();
        // valid1.zel is compared with valid1.formatted.zel from the data folder. The comparison is
        // on bytes, so line ends count as well.
        referenceName.replace(u".zel"_s, u".formatted.zel"_s);
        VCOMPARE(readBytes(copy), readBytes(documents + u"/"_s + referenceName));
    }
}

// An empty expected message marks a run that must succeed; any other text marks one that must fail
// with exactly that message.
void TestZelformatCli::commandLineOptions_data()
{
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("expectedErrorMessage");
    const VString dummy = testFile("dummy.zel");
    const VString empty = testFile("empty");
    const VString listWithNope = testFile("filesToFormatNope");

    // The accepted range starts at -1, the default that writeDefaults finds for MaxColumnWidth, so
    // -11111 is out of range.
    VTest::newRow("columnWidthError")
        << VStringList{dummy, u"-W"_s, u"-11111"_s}
        << u"Error: Invalid value passed to -W. Must be an integer >= -1\n"_s;
    VTest::newRow("columnWidthNoError") << VStringList{dummy, u"-W"_s, u"80"_s} << VString();
    VTest::newRow("indentWidthError")
        << VStringList{dummy, u"--indent-width"_s, u"expect integer"_s}
        << u"Error: Invalid value passed to -w\n"_s;
    VTest::newRow("indentWidthNoError")
        << VStringList{dummy, u"--indent-width"_s, u"4"_s} << VString();
    VTest::newRow("noInputFiles.zel")
        << VStringList() << u"Error: Expected at least one input file.\n"_s;
    // The name is relative and looked up from the working directory, so no file called "nope" may
    // exist there. The positional row at the end relies on the same.
    VTest::newRow("fOptionFileDoesNotExist")
        << VStringList{u"-F"_s, u"nope"_s}
        << u"Error: Could not open file \"nope\" for option -F.\n"_s;
    VTest::newRow("fOptionFileIsEmpty")
        << VStringList{u"-F"_s, empty}
        << u"Error: File \""_s + empty + u"\" for option -F is empty.\n"_s;
    VTest::newRow("fOptionFileContainsNope")
        << VStringList{u"-F"_s, listWithNope}
        << u"Error: Entry \"nope\" of file \""_s + listWithNope +
               u"\" passed to option -F could not be found.\n"_s;
    VTest::newRow("positionalArgumentDoesNotExist")
        << VStringList{u"nope"_s} << u"Error: Could not find file \"nope\".\n"_s;
}

void TestZelformatCli::commandLineOptions()
{
    VFETCH(VStringList, args);
    VFETCH(VString, expectedErrorMessage);

    VTemporaryDir folder;
    VProcess process;
    // The rows that succeed write formatted text to standard output. Sending it to a file keeps it
    // apart from the messages being compared.
    process.setStandardOutputFile(folder.path() + u"/test_0.zel"_s);
    runChecks(process, args, false);
    if (VTest::currentTestFailed())
        return;
    // The whole of standard error is compared, so an extra warning fails the row even when the
    // expected message is there.
    VCOMPARE(standardErrorText(process), expectedErrorMessage);
    if (expectedErrorMessage.isEmpty())
        VCOMPARE(process.exitCode(), 0);
    else
        VVERIFY(process.exitCode() != 0);
}

void TestZelformatCli::writeDefaults()
{
    VTemporaryDir folder;
    const VString settingsPath = folder.path() + u"/.zelformat.ini"_s;
    VProcess process;
    // The defaults are written to the working directory, so this must point to the temporary
    // folder before the process starts; otherwise the file would land wherever the test was
    // launched.
    process.setWorkingDirectory(folder.path());
    runChecks(process, {u"--write-defaults"_s}, false);
    if (VTest::currentTestFailed())
        return;

    VZelToolingSettings settings(u"zelformat"_s);
    // The file is read back through the settings class, so the checks cover both that the file was
    // written and that its keys can be read again.
    VVERIFY(settings.search(settingsPath));
    VCOMPARE(settings.value(u"UseTabs"_s).toBool(), false);
    VCOMPARE(settings.value(u"IndentWidth"_s).toInt(), 4);
    VCOMPARE(settings.value(u"MaxColumnWidth"_s).toInt(), -1);
    VCOMPARE(settings.value(u"NormalizeOrder"_s).toBool(), false);
    VCOMPARE(settings.value(u"NewlineType"_s).toString(), u"native"_s);
    VCOMPARE(settings.value(u"ObjectsSpacing"_s).toBool(), false);
    VCOMPARE(settings.value(u"FunctionsSpacing"_s).toBool(), false);
    VCOMPARE(settings.value(u"SortImports"_s).toBool(), false);
}

void TestZelformatCli::settingsFromFileOrCommandLine_data()
{
    VTest::addColumn<VString>("zelformatIniPath");
    VTest::addColumn<VStringList>("zelformatInitOptions");
    VTest::addColumn<VZelFormatOptions>("expectedOptions");
    using SemicolonRule = VZelFormatOptions::LineWriterOptions::SemicolonRule;

    const VString dummySettings = testFile("iniFiles/dummySettingsFile.ini");
    const VString toggledBools = testFile("iniFiles/toggledBools.ini");
    // Starts from default options and applies one change, so each row states only what differs
    // from the defaults and the comparison still covers the other options.
    const auto expected = [](auto change) {
        VZelFormatOptions options;
        change(options);
        return options;
    };
    // Sets what toggledBools.ini is expected to give. Two rows use it, and the second then changes
    // the tabs on top.
    const auto bools = [](VZelFormatOptions &o) {
        o.setTabsEnabled(false);
        o.setNormalizeEnabled(true);
        o.setObjectsSpacing(true);
        o.setFunctionsSpacing(true);
    };

    VTest::newRow("clOverridesIndentWidth")
        << dummySettings << VStringList{m_formatterPath, u"--indent-width"_s, u"20"_s}
        << expected([](VZelFormatOptions &o) { o.setIndentWidth(20); });
    // A width of 4000 is kept while options are only being read. The limit of 1000 that
    // oversizedIndentWidth checks applies when a document is formatted.
    VTest::newRow("iniFileIndentWidth")
        << dummySettings << VStringList{m_formatterPath}
        << expected([](VZelFormatOptions &o) { o.setIndentWidth(4000); });
    // The command line overrides just what it names: the column width becomes 100, while the
    // indent width of 4000 still comes from the file.
    VTest::newRow("clOverridesColumnWidth")
        << dummySettings << VStringList{m_formatterPath, u"-W"_s, u"100"_s}
        << expected([](VZelFormatOptions &o) {
               o.setIndentWidth(4000);
               o.setMaxColumnWidth(100);
           });
    VTest::newRow("iniFileSetsBools")
        << toggledBools << VStringList{m_formatterPath} << expected(bools);
    // Tabs are switched on by the command line, and the other three values must still be those of
    // the file.
    VTest::newRow("cliOverridesTabs") << toggledBools << VStringList{m_formatterPath, u"--tabs"_s}
                                      << expected([&bools](VZelFormatOptions &o) {
                                             bools(o);
                                             o.setTabsEnabled(true);
                                         });
    // "-F" is given twice in this row (see settingsFromFileOrCommandLine):
    // every list is read, in the order given.
    VTest::newRow("settingOnFilesOption")
        << dummySettings << VStringList{m_formatterPath, u"-F"_s, u"dummyFilesPath"_s}
        << expected([](VZelFormatOptions &o) { o.setIndentWidth(4000); });
    VTest::newRow("semiColonRuleFromIniFile")
        << testFile("iniFiles/semicolonRule.ini") << VStringList{m_formatterPath}
        << expected([](VZelFormatOptions &o) { o.setSemicolonRule(SemicolonRule::Essential); });
}

void TestZelformatCli::settingsFromFileOrCommandLine()
{
    VFETCH(VString, zelformatIniPath);
    VFETCH(VStringList, zelformatInitOptions);
    VFETCH(VZelFormatOptions, expectedOptions);

    VTemporaryDir folder;
    const VString settingsCopy = folder.path() + u"/.zelformat.ini"_s;
    const VString document = folder.path() + u"/test.zel"_s;
    // The copy gets the name .zelformat.ini and stands beside the document, which is where the
    // lookup for that document finds it.
    VVERIFY(VFile::copy(zelformatIniPath, settingsCopy));
    VZelFormatSettings settings(u"zelformat"_s);

    // The document must exist for the command line to parse.
    VStringList arguments;
    const bool filesRow = VString(VTest::currentDataTag()) == u"settingOnFilesOption"_s;
    if (filesRow) {
        // The row's list "dummyFilesPath" (beside the data folder, in the
        // working folder) names "data/dummy.zel"; the second -F names the
        // document, which here lists itself. Both lists are read, in order.
        VVERIFY(writeText(document, document + u"\n"_s));
        arguments = zelformatInitOptions + VStringList{u"-F"_s, document};
    } else {
        VVERIFY(writeText(document, u"Item {}\n"_s));
        arguments = VStringList{document} + zelformatInitOptions;
    }
    // Options are made in two steps: first the command line alone, then optionsForFile adds the
    // settings that apply to this document. Errors are checked in between, so a parsing problem is
    // not mistaken for a wrong setting.
    const VZelFormatOptions parsed = VZelFormatOptions::buildCommandLineOptions(arguments);
    VCOMPARE(parsed.errors(), VStringList());
    if (filesRow)
        VCOMPARE(parsed.files(), VStringList({u"data/dummy.zel"_s, document}));
    const VZelFormatOptions overridden = parsed.optionsForFile(document, &settings);
    // No row passes "-i", so in-place formatting can only come from the "-F" in the list row.
    VCOMPARE(overridden.isInplace(), filesRow);

    // Compared here because the shared helper leaves this one option out.
    VCOMPARE(overridden.indentWidth(), expectedOptions.indentWidth());
    compareOptionsBesidesIndentWidth(overridden, expectedOptions);
}

void TestZelformatCli::multipleSettingsFiles()
{
    VTemporaryDir root;
    VTemporaryDir first(root.path() + u"/dir1"_s);
    VTemporaryDir second(root.path() + u"/dir2"_s);
    VVERIFY(first.isValid() && second.isValid());
    // The folder names come from path(), as the strings given above are only templates for them.
    // Only the first folder receives a settings file.
    const VString settingsPath = first.path() + u"/.zelformat.ini"_s;
    const VString firstDocument = first.path() + u"/test.zel"_s;
    const VString secondDocument = second.path() + u"/test.zel"_s;
    VVERIFY(VFile::copy(testFile("iniFiles/dummySettingsFile.ini"), settingsPath));

    // One settings object serves both lookups, so what it found for the first folder must not
    // carry over to the second. The documents are not created; their paths are enough for the
    // lookup.
    VZelFormatSettings settings(u"zelformat"_s);
    const VZelFormatOptions parsed =
        VZelFormatOptions::buildCommandLineOptions(VStringList{m_formatterPath});
    const VZelFormatOptions forFirst = parsed.optionsForFile(firstDocument, &settings);
    const VZelFormatOptions forSecond = parsed.optionsForFile(secondDocument, &settings);

    // The settings file applies to the first document only.
    VVERIFY(forFirst.indentWidth() != forSecond.indentWidth());
    compareOptionsBesidesIndentWidth(forFirst, forSecond);
}

// The indent width is left out because multipleSettingsFiles needs it to differ. A failing check
// returns from this helper only, which does no harm as both callers make this their last step.
void TestZelformatCli::compareOptionsBesidesIndentWidth(const VZelFormatOptions &actual,
                                                        const VZelFormatOptions &expected)
{
    VCOMPARE(actual.tabsEnabled(), expected.tabsEnabled());
    VCOMPARE(actual.maxColumnWidth(), expected.maxColumnWidth());
    VCOMPARE(actual.normalizeEnabled(), expected.normalizeEnabled());
    VCOMPARE(actual.newline(), expected.newline());
    VCOMPARE(actual.objectsSpacing(), expected.objectsSpacing());
    VCOMPARE(actual.functionsSpacing(), expected.functionsSpacing());
    VCOMPARE(actual.sortImports(), expected.sortImports());
    VCOMPARE(actual.semicolonRule(), expected.semicolonRule());
}

// Every reference is formatted already: formatting it again with the options
// that produced it gives it back unchanged.
void TestZelformatCli::formatTwice_data()
{
    addFormatRows();
}

void TestZelformatCli::formatTwice()
{
    VFETCH(VString, file);
    VFETCH(VString, fileFormatted);
    VFETCH(VStringList, args);
    VFETCH(RunOption, runOption);

    const VString extension = extensionFor(file);
    // The reference is both the input and the expected result.
    const VString reference = testFile(fileFormatted);
    VVERIFY2(VFileInfo(reference).isFile(),
             ("missing reference " + reference.toStdString()).c_str());
    const std::string extensionBytes = extension.toStdString();
    const VString output =
        runZelformat(reference, args, true, runOption, std::string_view(extensionBytes));
    // No row is expected to fail here: even normalizedFunctionSpacing, which testFormat expects to
    // fail, must give its reference back unchanged.
    VCOMPARE(output, readText(reference));
}

void TestZelformatCli::brokenDocumentsStayUnchanged_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("inPlace");
    VTest::newRow("script, in place") << u"broken.js"_s << u"function f( {\n  return 1\n"_s << true;
    VTest::newRow("script, to standard output") << u"broken.js"_s << u"let x = ;\n"_s << false;
    VTest::newRow("module, in place") << u"broken.mjs"_s << u"import { from \"a\"\n"_s << true;
    VTest::newRow("Zel document, in place") << u"broken.zel"_s << u"Item {\n  width: 1\n"_s << true;
    VTest::newRow("Zel document, to standard output")
        << u"broken.zel"_s << u"Item { width: }\n"_s << false;
    // An empty Zel document counts as one that does not parse, so it must be refused like the
    // others.
    VTest::newRow("empty Zel document") << u"broken.zel"_s << VString() << true;
}

// A document that does not parse is reported and never written: in place it
// keeps its text (and nothing is left beside it), to standard output nothing
// of it is written.
void TestZelformatCli::brokenDocumentsStayUnchanged()
{
    VFETCH(VString, name);
    VFETCH(VString, text);
    VFETCH(bool, inPlace);

    VTemporaryDir folder;
    const VString document = folder.path() + u"/"_s + name;
    const VString output = folder.path() + u"/output"_s;
    VVERIFY(writeText(document, text));
    VProcess process;
    // Standard output is captured for in-place rows too, so that both modes can be checked for
    // having written nothing to it.
    process.setStandardOutputFile(output);
    runChecks(process, inPlace ? VStringList{u"-i"_s, document} : VStringList{document}, false);
    if (VTest::currentTestFailed())
        return;
    VVERIFY(process.exitCode() != 0);
    // A line feed is put before the text so that the message is matched at the start of a line,
    // even when that is the first line. Warnings may come before it.
    const VString error = standardErrorText(process);
    // (An empty document also has no line end to keep: that is warned about.)
    VVERIFY2((u"\n"_s + error).contains(u"\nError: Syntax error in \""_s + document + u"\""_s),
             error.toStdString().c_str());
    VCOMPARE(readText(document), text);
    // A missing file would read as empty as well; the folder listing below shows that the output
    // file exists.
    VCOMPARE(readText(output), VString());
    VCOMPARE(VDir(folder.path()).entryList(VDir::Files | VDir::Hidden),
             VStringList({name, u"output"_s}));
}

// Without --force the run stops at the first document that fails; with it
// the other documents are still formatted. The exit code tells of the
// failure either way.
void TestZelformatCli::forceGoesOnAfterAFailure()
{
    const VString broken = u"function f( {\n"_s;
    const VString unformatted = u"var x=1\n"_s;
    const VString formatted = u"var x = 1;\n"_s;
    for (const bool force : {false, true}) {
        VTemporaryDir folder;
        const VString first = folder.path() + u"/first.js"_s;
        const VString second = folder.path() + u"/second.js"_s;
        const VString list = folder.path() + u"/list"_s;
        VVERIFY(writeText(first, broken));
        VVERIFY(writeText(second, unformatted));
        // The broken document is listed first. In the other order the second would be formatted
        // before the failure, and both runs would look alike.
        VVERIFY(writeText(list, first + u"\n"_s + second + u"\n"_s));
        VStringList arguments{u"-F"_s, list};
        if (force)
            arguments << u"--force"_s;
        VProcess process;
        runChecks(process, arguments, false);
        if (VTest::currentTestFailed())
            return;
        VVERIFY(process.exitCode() != 0);
        VCOMPARE(readText(first), broken);
        // Without --force the second script keeps "var x=1"; with it the text becomes "var x =
        // 1;".
        VCOMPARE(readText(second), force ? formatted : unformatted);
    }
}

// "-s FILE" makes FILE the only settings file: the settings beside the
// document do not count. A missing FILE is a command-line error.
void TestZelformatCli::settingsFileOption()
{
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    const VString settingsFile = folder.path() + u"/two.ini"_s;
    VVERIFY(writeSettingsFixture(folder.path(), document, settingsFile));

    const VString output = folder.path() + u"/output"_s;
    VProcess process;
    process.setStandardOutputFile(output);
    runChecks(process, {u"-s"_s, settingsFile, document}, true);
    if (VTest::currentTestFailed())
        return;
    // Two spaces show that two.ini was used; the file beside the document would have given eight.
    VCOMPARE(readText(output), u"function f() {\n  return 1;\n}\n"_s);

    // A new process is used, so the output redirection of the first run does not carry over. This
    // run also covers the long form of the option.
    VProcess withoutFile;
    const VString missing = folder.path() + u"/missing.ini"_s;
    runChecks(withoutFile, {u"--settings"_s, missing, document}, false);
    if (VTest::currentTestFailed())
        return;
    VVERIFY(withoutFile.exitCode() != 0);
    VCOMPARE(standardErrorText(withoutFile),
             u"Error: Could not find settings file \""_s + missing + u"\".\n"_s);
}

void TestZelformatCli::oversizedIndentWidth_data()
{
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("settings");
    VTest::addColumn<int>("width");
    // This is the largest 32-bit signed integer: it can still be read as a number, so it must be
    // refused for its size and not as an invalid value.
    VTest::newRow("command line") << VStringList{u"-w"_s, u"2147483647"_s} << VString()
                                  << 2147483647;
    // This width arrives through the settings file, so the limit has to hold for both sources.
    VTest::newRow("settings file") << VStringList() << u"IndentWidth=5000\n"_s << 5000;
    // The limit itself is still accepted, which pins the boundary between 1000 and larger widths.
    VTest::newRow("largest accepted") << VStringList{u"-w"_s, u"1000"_s} << VString() << 1000;
}

// Indent widths too large to count columns with are refused, not formatted.
void TestZelformatCli::oversizedIndentWidth()
{
    VFETCH(VStringList, args);
    VFETCH(VString, settings);
    VFETCH(int, width);

    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    const VString text = u"function f(){return 1}\n"_s;
    VVERIFY(writeText(document, text));
    // Rows without settings create no file, because an empty one would not be the same situation.
    if (!settings.isEmpty())
        VVERIFY(writeText(folder.path() + u"/.zelformat.ini"_s, settings));
    VProcess process;
    runChecks(process, args + VStringList{u"-i"_s, document}, false);
    if (VTest::currentTestFailed())
        return;
    // For 1000 the body is one level deep, so its line is a thousand spaces followed by "return
    // 1;".
    if (width <= 1000) {
        VCOMPARE(process.exitCode(), 0);
        VCOMPARE(readText(document),
                 u"function f() {\n"_s + VString(width, u' ') + u"return 1;\n}\n"_s);
        return;
    }
    VVERIFY(process.exitCode() != 0);
    VCOMPARE(standardErrorText(process), u"Error: Indent width "_s + VString::number(width) +
                                             u" for \""_s + document +
                                             u"\" is larger than 1000.\n"_s);
    // The refusal must come before anything is written, so the document still has its one-line
    // text.
    VCOMPARE(readText(document), text);
}

// A damaged settings file in the way does not make a successful write of the
// defaults fail.
void TestZelformatCli::writeDefaultsOverBrokenFile()
{
    VTemporaryDir folder;
    const VString settingsPath = folder.path() + u"/.zelformat.ini"_s;
    // The section header is not closed and the key and its value are on separate lines, so the
    // text cannot be read as settings.
    VVERIFY(writeText(settingsPath, u"[General\nIndentWidth\n=3\n"_s));
    VProcess process;
    process.setWorkingDirectory(folder.path());
    runChecks(process, {u"--write-defaults"_s}, true);
    if (VTest::currentTestFailed())
        return;
    VZelToolingSettings settings(u"zelformat"_s);
    // This reads the very file that was written, without a search. The width must be 4, the
    // default, and not the 3 from the damaged text.
    VVERIFY(settings.read(settingsPath));
    VCOMPARE(settings.value(u"IndentWidth"_s).toInt(), 4);
    VCOMPARE(settings.value(u"SemicolonRule"_s).toString(), u"always"_s);
}

void TestZelformatCli::scriptLineEndings_data()
{
    VTest::addColumn<VString>("input");
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("eol");
    const VString windows = u"var a=1\r\nvar b=2\r\n"_s;
    const VString unix = u"var a=1\nvar b=2\n"_s;
    VTest::newRow("native keeps CR LF") << windows << VStringList() << u"\r\n"_s;
    VTest::newRow("native keeps LF") << unix << VStringList() << u"\n"_s;
    // Here a bare carriage return is the only line end, so it must be recognised as one and
    // written back as one.
    VTest::newRow("native keeps CR") << u"var a=1\rvar b=2\r"_s << VStringList() << u"\r"_s;
    VTest::newRow("windows") << unix << VStringList{u"-l"_s, u"windows"_s} << u"\r\n"_s;
    VTest::newRow("unix") << windows << VStringList{u"--newline"_s, u"unix"_s} << u"\n"_s;
    VTest::newRow("macos") << windows << VStringList{u"-l"_s, u"macos"_s} << u"\r"_s;
}

// The newline type applies to every line end written; "native" keeps the
// line ends the document has.
void TestZelformatCli::scriptLineEndings()
{
    VFETCH(VString, input);
    VFETCH(VStringList, args);
    VFETCH(VString, eol);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    VVERIFY(writeText(document, input));
    VProcess process;
    runChecks(process, args + VStringList{u"--ignore-settings"_s, u"-i"_s, document}, true);
    if (VTest::currentTestFailed())
        return;
    // The same two statements are expected in every row, and the chosen line end follows both of
    // them, including the last.
    VCOMPARE(readText(document), u"var a = 1;"_s + eol + u"var b = 2;"_s + eol);
}

void TestZelformatCli::settingsFileEqualsForms_data()
{
    VTest::addColumn<VString>("option");
    VTest::newRow("short") << u"-s="_s;
    VTest::newRow("long") << u"--settings="_s;
}

// "-s=FILE" and "--settings=FILE" name the only settings file as "-s FILE"
// does.
void TestZelformatCli::settingsFileEqualsForms()
{
    VFETCH(VString, option);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    const VString settingsFile = folder.path() + u"/two.ini"_s;
    VVERIFY(writeSettingsFixture(folder.path(), document, settingsFile));
    const VString output = folder.path() + u"/output"_s;
    VProcess process;
    process.setStandardOutputFile(output);
    // The option and the path form a single argument, such as "-s=" directly followed by the path
    // of two.ini.
    runChecks(process, {option + settingsFile, document}, true);
    if (VTest::currentTestFailed())
        return;
    // The equals form must be accepted silently, so even a warning beside the right result fails
    // the row.
    VCOMPARE(standardErrorText(process), VString());
    VCOMPARE(readText(output), u"function f() {\n  return 1;\n}\n"_s);
}

void TestZelformatCli::inPlaceKeepsTheFile_data()
{
    VTest::addColumn<VString>("kind");
    VTest::newRow("private document keeps its mode") << u"private"_s;
    VTest::newRow("read-only document is refused") << u"read-only"_s;
    VTest::newRow("link stays, its file is formatted") << u"link"_s;
}

// Formatting in place replaces the text and nothing else: the mode stays, a
// read-only document is refused (and stays as it was), a symbolic link stays
// a link to its file, which gets the formatted text.
void TestZelformatCli::inPlaceKeepsTheFile()
{
    VFETCH(VString, kind);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    const VString link = folder.path() + u"/link.js"_s;
    const VString text = u"var x=1\n"_s;
    const VString formatted = u"var x = 1;\n"_s;
    VVERIFY(writeText(document, text));
    const VByteArray documentName = document.toUtf8();
    // The formatter gets this path. Only the link row changes it, so the later checks on the
    // document always look at the real file.
    VString argument = document;
    if (kind == u"private"_s) {
        // Access for the owner alone. A replacement file made with the usual default mode would
        // open the document to others.
        VVERIFY(::chmod(documentName.constData(), 0600) == 0);
    } else if (kind == u"read-only"_s) {
        VVERIFY(::chmod(documentName.constData(), 0444) == 0);
    } else {
        // The target is relative and is resolved from the folder of the link, so it points to the
        // document beside it whatever the working directory is.
        VVERIFY(::symlink("f.js", link.toUtf8().constData()) == 0);
        argument = link;
    }
    VProcess process;
    runChecks(process, {u"--ignore-settings"_s, u"-i"_s, argument}, false);
    if (VTest::currentTestFailed())
        return;
    struct stat st;
    // stat follows links, so this describes the document itself; the link is examined with lstat
    // further down.
    VVERIFY(::stat(documentName.constData(), &st) == 0);
    if (kind == u"read-only"_s) {
        VVERIFY(process.exitCode() != 0);
        VCOMPARE(standardErrorText(process),
                 u"Error: Could not write \""_s + document + u"\": the document is read-only.\n"_s);
        VCOMPARE(readText(document), text);
        // The mask drops the file type and keeps the permission bits along with the set-id and
        // sticky bits, so a change in any of them shows.
        VCOMPARE(int(st.st_mode & 07777), 0444);
        return;
    }
    VCOMPARE(process.exitCode(), 0);
    VCOMPARE(standardErrorText(process), VString());
    VCOMPARE(readText(document), formatted);
    if (kind == u"private"_s) {
        VCOMPARE(int(st.st_mode & 07777), 0600);
    } else {
        struct stat linkStat;
        // lstat does not follow the link. Had the formatter replaced the link by a regular file,
        // this check would find it.
        VVERIFY(::lstat(link.toUtf8().constData(), &linkStat) == 0);
        VVERIFY(S_ISLNK(linkStat.st_mode));
        VVERIFY(S_ISREG(st.st_mode));
    }
    // Nothing else is left beside the document.
    VStringList expected{u"f.js"_s};
    if (kind == u"link"_s)
        expected << u"link.js"_s;
    VCOMPARE(VDir(folder.path()).entryList(VDir::Files | VDir::Hidden | VDir::System), expected);
}

void TestZelformatCli::invalidUtf8Refused_data()
{
    VTest::addColumn<VByteArray>("bytes");
    VTest::addColumn<int>("offset");
    VTest::addColumn<bool>("inPlace");
    // Offsets count bytes from 0. The first line with its line feed takes 11 bytes, so the first
    // bad byte is at 11.
    VTest::newRow("bytes that are never UTF-8, in place")
        << VByteArray("var a = 1;\n\xFF\xFE\n") << 11 << true;
    // C0 AF would encode "/" in two bytes, which UTF-8 forbids because one byte is enough. The
    // text up to the quote takes nine bytes, so the offset is 9.
    VTest::newRow("overlong form, to standard output")
        << VByteArray("var a = '\xC0\xAF';\n") << 9 << false;
    // ED A0 80 would encode U+D800, a surrogate, which is not a character that UTF-8 may carry.
    VTest::newRow("surrogate, in place") << VByteArray("var a = '\xED\xA0\x80';\n") << 9 << true;
    // The last two bytes begin a sequence of three. The offset names its start at 14 and not the
    // end of the file, where the third byte is missing.
    VTest::newRow("cut short at the end, in place")
        << VByteArray("var a = 1; // \xE2\x82") << 14 << true;
    // Documents past a megabyte, which are read in quarters beside each
    // other: the first bad byte counts wherever it lies.
    const auto large = [](const std::vector<std::pair<int, const char *>> &bad) {
        std::string text;
        for (int i = 0; i < 120000; ++i)
            text += "var a = 1;\n"; // 1,320,000 bytes, a quarter 330,000
        // The bytes replace as many as they bring, so the length and the quarter points stay where
        // they are.
        for (const auto &[at, bytes] : bad)
            text.replace(size_t(at), std::strlen(bytes), bytes);
        return VByteArray(text.data(), vsizetype(text.size()));
    };
    VTest::newRow("large, bad byte in the last quarter")
        << large({{1319000, "\xFF"}}) << 1319000 << false;
    // 700000 lies in the third quarter and 1200000 in the fourth. The smaller offset must be
    // reported even if the later quarter is finished first.
    VTest::newRow("large, two bad bytes, the first counts")
        << large({{700000, "\xFE"}, {1200000, "\xFF"}}) << 700000 << true;
    // 329999 is the last byte of the first quarter. E2 needs two more bytes, but the next quarter
    // starts with "v", so the sequence is bad from its first byte.
    VTest::newRow("large, a sequence cut short at a quarter")
        << large({{329999, "\xE2"}}) << 329999 << false;
    // The four bytes cover 329998 to 330001, two on each side of the quarter point at 330000. The
    // report must name the first, although the second quarter also begins with bad bytes.
    VTest::newRow("large, continuation bytes across a quarter")
        << large({{329998, "\x80\x80\x80\x80"}}) << 329998 << false;
    // The second quarter begins at this byte. Continuation bytes at its start might belong to a
    // character from the quarter before; here that ends with a line feed, so the first of them is
    // the bad one.
    VTest::newRow("large, a long run of continuation bytes at a quarter")
        << large({{330000, "\x80\x80\x80\x80\x80\x80"}}) << 330000 << false;
}

void TestZelformatCli::largeScriptsRead_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VByteArray>("expected");
    const auto bytes = [](const std::string &text) {
        return VByteArray(text.data(), vsizetype(text.size()));
    };
    // Formatted already: the text comes back byte for byte. The prefix's
    // lengths put quarter points of the text inside characters of two,
    // three and four bytes.
    for (const int prefix : {4, 6, 9, 13, 22}) {
        std::string text = "p = \"" + std::string(size_t(prefix), 'x') + "\";\n";
        // Each line takes 21 bytes, so 52001 of them come to 1,092,021 and the text passes a
        // megabyte.
        for (int i = 0; i < 52001; ++i)
            text += "xyz_a = \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\";\n";
        VTest::newRow(("characters of several bytes, prefix " + std::to_string(prefix)).c_str())
            << bytes(text) << bytes(text);
    }
    // Line ends: the document's own (CR LF throughout), or line feeds when
    // it mixes them (a carriage return only near its end, read as a line
    // feed also inside a template string).
    std::string windows, mixed, unix;
    // These lines make 1,200,000 and 1,050,000 bytes, so both texts pass a megabyte.
    for (int i = 0; i < 150000; ++i) {
        windows += "a = 1;\r\n";
        mixed += "a = 1;\n";
    }
    // The expected text is taken from the lines before the mixed ending is added to them, so the
    // order of these two statements matters.
    unix = mixed + "b = `x\ny`;\n";
    mixed += "b = `x\r\ny`;\n";
    VTest::newRow("CR LF throughout") << bytes(windows) << bytes(windows);
    VTest::newRow("a carriage return only near the end") << bytes(mixed) << bytes(unix);
}

// Large scripts are read as a whole: what their bytes say, written in the
// line ends they call for.
void TestZelformatCli::largeScriptsRead()
{
    VFETCH(VByteArray, input);
    VFETCH(VByteArray, expected);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    const VString output = folder.path() + u"/output"_s;
    VVERIFY(writeBytes(document, input));
    VProcess process;
    process.setStandardOutputFile(output);
    runChecks(process, {u"--ignore-settings"_s, document}, true);
    if (VTest::currentTestFailed())
        return;
    const VByteArray written = readBytes(output);
    // The sizes are compared first because the next check says only that the bytes differ, and a
    // different length tells more.
    VCOMPARE(written.size(), expected.size());
    VVERIFY(written == expected);
}

void TestZelformatCli::largeDocumentsWritten_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VByteArray>("expected");
    VTest::addColumn<bool>("inPlace");
    const auto bytes = [](const std::string &text) {
        return VByteArray(text.data(), vsizetype(text.size()));
    };
    // Each object's members go on lines of their own, indented by four
    // spaces a level. The strings hold characters of two, three and four
    // bytes (the last two units in UTF-16), and the names' lengths move
    // them against the edges of the pieces the text is written in.
    for (const int pad : {0, 1, 2, 3}) {
        // A padding of 2 names the objects rxx0, rxx1 and so on, which shifts the text after each
        // name by two bytes compared with no padding.
        const std::string name = "r" + std::string(size_t(pad), 'x');
        std::string input = "Item {\n", expected = "Item {\n";
        for (int i = 0; i < 3000; ++i) {
            const std::string n = std::to_string(i);
            const std::string value = "\"\xC3\xA9" + n + "\xE2\x82\xAC\xF0\x9F\x98\x80\"";
            input += "Rectangle { id: " + name + n + "; objectName: " + value + " }\n";
            // One input line becomes four: the object at one level, its two members at two levels,
            // and the closing brace. The semicolon between the members goes away.
            expected += "    Rectangle {\n        id: " + name + n +
                        "\n        objectName: " + value + "\n    }\n";
        }
        input += "}\n";
        expected += "}\n";
        // Both modes run for each of the four paddings, which makes eight rows.
        for (const bool inPlace : {false, true}) {
            const std::string row = "names padded by " + std::to_string(pad) +
                                    (inPlace ? ", in place" : ", to standard output");
            VTest::newRow(row.c_str()) << bytes(input) << bytes(expected) << inPlace;
        }
    }
}

// A large document's formatted text is written whole, in place or to
// standard output, in UTF-8 exactly as its characters say.
void TestZelformatCli::largeDocumentsWritten()
{
    VFETCH(VByteArray, input);
    VFETCH(VByteArray, expected);
    VFETCH(bool, inPlace);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.zel"_s;
    const VString output = folder.path() + u"/output"_s;
    VVERIFY(writeBytes(document, input));
    VProcess process;
    process.setStandardOutputFile(output);
    runChecks(process, formatArguments(document, inPlace), true);
    if (VTest::currentTestFailed())
        return;
    VCOMPARE(standardErrorText(process), VString());
    // The result is in the document after an in-place run and in the captured output otherwise.
    // For in-place runs the output must then be empty, as the last check demands.
    const VByteArray written = readBytes(inPlace ? document : output);
    VCOMPARE(written.size(), expected.size());
    VVERIFY(written == expected);
    if (inPlace)
        VCOMPARE(readBytes(output), VByteArray());
}

void TestZelformatCli::largeRefusedDocumentsStayUnchanged_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<bool>("inPlace");
    // An object with two ids keeps the last: the text written is not the
    // same document, which the checks find on a document this large only
    // by reading it again.
    for (const char *lineEnd : {"\n", "\r\n"}) {
        std::string text = std::string("Item {") + lineEnd;
        for (int i = 0; i < 3000; ++i) {
            text += "Rectangle { id: r" + std::to_string(i) +
                    "; objectName: \"\xC3\xA9\xF0\x9F\x98\x80\" }" + lineEnd;
        }
        // The offending object comes last, after 3000 good ones, so the refusal has to hold back
        // the whole document and not just the part after the problem.
        text += std::string("Item { id: a; id: b }") + lineEnd + "}" + lineEnd;
        const VByteArray input(text.data(), vsizetype(text.size()));
        // The first character is enough to tell the two line ends apart, since only CR LF starts
        // with a carriage return.
        const std::string ends = *lineEnd == '\r' ? "CR LF" : "LF";
        VTest::newRow((ends + ", in place").c_str()) << input << true;
        VTest::newRow((ends + ", to standard output").c_str()) << input << false;
    }
}

// A large document the checks refuse is reported as such and left byte for
// byte as it was; nothing is written.
void TestZelformatCli::largeRefusedDocumentsStayUnchanged()
{
    VFETCH(VByteArray, input);
    VFETCH(bool, inPlace);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.zel"_s;
    const VString output = folder.path() + u"/output"_s;
    VVERIFY(writeBytes(document, input));
    VProcess process;
    process.setStandardOutputFile(output);
    runChecks(process, formatArguments(document, inPlace), false);
    if (VTest::currentTestFailed())
        return;
    VVERIFY(process.exitCode() != 0);
    // The checks on the document read again say what failed, then the
    // refusal.
    VCOMPARE(standardErrorText(process),
             u"reparsed writeOut of  has other ids\nError: Formatting \""_s + document +
                 u"\" did not give a stable document of the same content; the document is "
                 u"left as it is.\n"_s);
    VVERIFY(readBytes(document) == input);
    // Nothing may have gone to standard output before the refusal, not even the good part at the
    // beginning.
    VCOMPARE(readBytes(output), VByteArray());
    VCOMPARE(VDir(folder.path()).entryList(VDir::Files | VDir::Hidden),
             VStringList({u"f.zel"_s, u"output"_s}));
}

// A document that is not valid UTF-8 is refused with the offset of its first
// bad byte; it stays byte for byte as it was and nothing is written.
void TestZelformatCli::invalidUtf8Refused()
{
    VFETCH(VByteArray, bytes);
    VFETCH(int, offset);
    VFETCH(bool, inPlace);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.js"_s;
    const VString output = folder.path() + u"/output"_s;
    VVERIFY(writeBytes(document, bytes));
    VProcess process;
    process.setStandardOutputFile(output);
    runChecks(process, formatArguments(document, inPlace), false);
    if (VTest::currentTestFailed())
        return;
    VVERIFY(process.exitCode() != 0);
    // The message is the same in both modes, and it gives the offset of the first bad byte as a
    // decimal number.
    VCOMPARE(standardErrorText(process),
             u"Error: \""_s + document + u"\" is not valid UTF-8 (byte offset "_s +
                 VString::number(offset) + u"); the document is left as it is.\n"_s);
    // Bytes are compared here because decoding could turn different invalid bytes into the same
    // text.
    VCOMPARE(readBytes(document), bytes);
    VCOMPARE(readText(output), VString());
}

// A run that splits long lines checks its own result against a second pass
// with the same width, succeeds and says nothing.
void TestZelformatCli::columnWidthRunIsQuiet()
{
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.zel"_s;
    // The property line is 55 characters long with its indent, so a width of 30 forces it to be
    // split.
    VVERIFY(writeText(document,
                      u"Item {\n    property int total: first + second + third + fourth\n}\n"_s));
    VProcess process;
    runChecks(process, {u"--ignore-settings"_s, u"-W"_s, u"30"_s, u"-i"_s, document}, true);
    if (VTest::currentTestFailed())
        return;
    VCOMPARE(standardErrorText(process), VString());
    const VString once = readText(document);
    // The long line was split.
    VVERIFY2(once.count(u"\n") > 3, once.toUtf8().constData());
    // The second run takes the result of the first as its input. Text that was split once must
    // neither be split again nor joined.
    VProcess again;
    runChecks(again, {u"--ignore-settings"_s, u"-W"_s, u"30"_s, u"-i"_s, document}, true);
    if (VTest::currentTestFailed())
        return;
    VCOMPARE(standardErrorText(again), VString());
    VCOMPARE(readText(document), once);
}

void TestZelformatCli::documentsThatAreNoRegularFiles_data()
{
    // What stands at the document's name: a named pipe (no writer ever
    // comes), a link to an endless device, or a file past the size read.
    VTest::addColumn<VString>("kind");
    VTest::newRow("named pipe") << u"pipe"_s;
    VTest::newRow("link to a device") << u"device"_s;
    VTest::newRow("2 GB file") << u"large"_s;
}

// Such a document is refused at once, as a file that cannot be read.
void TestZelformatCli::documentsThatAreNoRegularFiles()
{
    VFETCH(VString, kind);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.zel"_s;
    const std::string path = document.toStdString();
    if (kind == u"pipe"_s) {
        // Opening a pipe for reading normally waits for a writer, so a formatter that simply
        // opened it would hang until the limit in runChecks.
        VVERIFY(::mkfifo(path.c_str(), 0644) == 0);
    } else if (kind == u"device"_s) {
        // The device delivers zero bytes without end, so reading until the end of the file would
        // not finish.
        VVERIFY(::symlink("/dev/zero", path.c_str()) == 0);
    } else {
        VVERIFY(writeText(document, u"Item {}\n"_s));
        // The cast comes before the shift, so the result, 2147483648, does not overflow an int.
        // Extending the file this way fills the rest with zeros without writing them out.
        VVERIFY(::truncate(path.c_str(), off_t(2) << 30) == 0);
    }
    VProcess process;
    runChecks(process, {u"--ignore-settings"_s, document}, false);
    if (VTest::currentTestFailed())
        return;
    VVERIFY(process.exitCode() != 0);
    VCOMPARE(standardErrorText(process),
             u"Error: Could not read file \""_s + document + u"\".\n"_s);
}

void TestZelformatCli::documentChangedWhileFormatted_data()
{
    VTest::addColumn<bool>("byRename");
    VTest::newRow("edit saved in place") << false;
    VTest::newRow("edit saved by a rename") << true;
}

// An edit saved after the formatter read the document, while it formats it
// (a large document takes a while), is kept: the document is refused, with
// its name, and holds the newer text.
void TestZelformatCli::documentChangedWhileFormatted()
{
    VFETCH(bool, byRename);
    VTemporaryDir folder;
    const VString document = folder.path() + u"/f.zel"_s;
    std::string text = "Item {\n";
    // The size gives the test time: the formatter must still be at work after its read when the
    // edit is saved.
    for (int i = 0; i < 3000; ++i)
        text += "Rectangle { id: r" + std::to_string(i) + "; objectName: \"o\" }\n";
    text += "}\n";
    VVERIFY(writeBytes(document, VByteArray(text.data(), vsizetype(text.size()))));
    // The formatter's read of the document ends with its closing.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    VVERIFY(watch >= 0);
    // The watch has to be in place before the process starts, or the closing could be missed. The
    // event is for files opened without write access, so the end of the read triggers it and a
    // write would not.
    VVERIFY(::inotify_add_watch(watch, document.toUtf8().constData(), IN_CLOSE_NOWRITE) >= 0);
    VProcess process;
    // The process is started directly because runChecks would wait for its end, and the edit has
    // to happen while it runs.
    process.start(m_formatterPath, formatArguments(document, true), VIODevice::ReadWrite);
    pollfd ready{watch, POLLIN, 0};
    // One means that the event arrived; a timeout gives 0 and an error -1. The result is kept so
    // that the watch is closed before the check can leave the slot.
    const bool read = ::poll(&ready, 1, processTimeoutMs) == 1;
    ::close(watch);
    VVERIFY(read);
    const VByteArray edit("Item {\n    objectName: \"saved meanwhile\"\n}\n");
    if (byRename) {
        // The newer text arrives as another file that takes over the name. The formatter must
        // notice this as well as a change inside the same file.
        VVERIFY(writeBytes(document + u".saved"_s, edit));
        VVERIFY(::rename((document + u".saved"_s).toUtf8().constData(),
                         document.toUtf8().constData()) == 0);
    } else {
        VVERIFY(writeBytes(document, edit));
    }
    VVERIFY(process.waitForFinished(processTimeoutMs));
    VCOMPARE(process.exitStatus(), VProcess::NormalExit);
    // The code is checked exactly here, unlike in most other slots, where any code other than 0
    // will do.
    VCOMPARE(process.exitCode(), 2);
    VCOMPARE(standardErrorText(process),
             u"Error: \""_s + document +
                 u"\" changed while it was formatted; its newer text is left as it is.\n"_s);
    VVERIFY(readBytes(document) == edit);
    // The listing shows that neither the renamed file nor anything made by the formatter is left
    // beside the document.
    VCOMPARE(VDir(folder.path()).entryList(VDir::Files | VDir::Hidden), VStringList{u"f.zel"_s});
}

// A width in a settings file that is no number is reported once for the
// run, naming the key and the file, and the default width applies to every
// document the file serves.
void TestZelformatCli::widthThatIsNoNumber()
{
    VTemporaryDir folder;
    const VString settings = folder.path() + u"/.zelformat.ini"_s;
    const VString first = folder.path() + u"/a.zel"_s;
    const VString second = folder.path() + u"/b.zel"_s;
    VVERIFY(writeText(settings, u"IndentWidth=two\n"_s));
    VVERIFY(writeText(first, u"Item { x: 1 }\n"_s));
    VVERIFY(writeText(second, u"Item { y: 2 }\n"_s));
    VProcess process;
    // The run must succeed: a bad width in the settings is reported but is not an error.
    runChecks(process, {u"-i"_s, first, second}, true);
    if (VTest::currentTestFailed())
        return;
    // Both documents use the same settings file. Since the whole of standard error is compared, a
    // second report for b.zel would fail this check.
    VCOMPARE(standardErrorText(process),
             u"Invalid value \"two\" of IndentWidth in settings file "_s + settings +
                 u", using 4\n"_s);
    // Four spaces in both documents show that the default of 4 was applied to each, and not just
    // to the one for which the report was made.
    VCOMPARE(readText(first), u"Item {\n    x: 1\n}\n"_s);
    VCOMPARE(readText(second), u"Item {\n    y: 2\n}\n"_s);
}
