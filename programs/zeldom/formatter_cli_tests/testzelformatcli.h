#pragma once

// Tests of the zelformat program, run from the outside on the documents of
// the data folder, and of the formatter's settings and options in-process.

#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vstringlist.h"

#include <string_view>

class VProcess;
class VZelFormatOptions;

// The data-driven base of the formatter tests. The lists name parts of the
// framework's own source tree that a formatter run over that tree leaves out
// (folders, documents that do not parse, very large documents); no test of
// this program reads them.
class TestZelformatBase : public VZelDataTest
{
    V_OBJECT(TestZelformatBase, VZelDataTest)

public:
    TestZelformatBase(const char *dataDirectory, FailOnWarningsPolicy policy);

protected:
    VStringList m_excludedDirs;
    VStringList m_invalidFiles;
    VStringList m_largeFiles;
};

class TestZelformatCli : public TestZelformatBase
{
    V_OBJECT(TestZelformatCli, TestZelformatBase)

public:
    enum RunOption { InPlaceOnCopy = 0, StandardOutputToTarget = 1 };

    TestZelformatCli();

    void initTestCase() override;

private:
    void testFormat();
    void testFormat_data();
    void testLineEndings();
    void testBackupFileLimit();
    void testFilesOption_data();
    void testFilesOption();
    void commandLineOptions_data();
    void commandLineOptions();
    void writeDefaults();
    void writeDefaultsOverBrokenFile();
    void scriptLineEndings_data();
    void scriptLineEndings();
    void settingsFileEqualsForms_data();
    void settingsFileEqualsForms();
    void inPlaceKeepsTheFile_data();
    void inPlaceKeepsTheFile();
    void invalidUtf8Refused_data();
    void invalidUtf8Refused();
    void largeScriptsRead_data();
    void largeScriptsRead();
    void largeDocumentsWritten_data();
    void largeDocumentsWritten();
    void largeRefusedDocumentsStayUnchanged_data();
    void largeRefusedDocumentsStayUnchanged();
    void columnWidthRunIsQuiet();
    void settingsFromFileOrCommandLine_data();
    void settingsFromFileOrCommandLine();
    void multipleSettingsFiles();
    void formatTwice_data();
    void formatTwice();
    void brokenDocumentsStayUnchanged_data();
    void brokenDocumentsStayUnchanged();
    void forceGoesOnAfterAFailure();
    void settingsFileOption();
    void oversizedIndentWidth_data();
    void oversizedIndentWidth();
    void documentsThatAreNoRegularFiles_data();
    void documentsThatAreNoRegularFiles();
    void documentChangedWhileFormatted_data();
    void documentChangedWhileFormatted();
    void widthThatIsNoNumber();

    // Formats the document in a fresh temporary folder and returns the text
    // of the target file "to_format<extension>" afterwards.
    VString runZelformat(const VString &documentPath, VStringList arguments, bool requireSuccess,
                         RunOption runOption, std::string_view extension);
    // Starts the formatter and checks that it ended normally (with exit code
    // 0 when `requireSuccess`); a failed check fails the running test.
    void runChecks(VProcess &process, const VStringList &arguments, bool requireSuccess);
    // The eight compared options other than the indent width.
    void compareOptionsBesidesIndentWidth(const VZelFormatOptions &actual,
                                          const VZelFormatOptions &expected);
    static void addFormatRows();

    VString m_formatterPath;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(testFormat)
    V_SLOT(testFormat_data)
    V_SLOT(testLineEndings)
    V_SLOT(testBackupFileLimit)
    V_SLOT(testFilesOption_data)
    V_SLOT(testFilesOption)
    V_SLOT(commandLineOptions_data)
    V_SLOT(commandLineOptions)
    V_SLOT(writeDefaults)
    V_SLOT(settingsFromFileOrCommandLine_data)
    V_SLOT(settingsFromFileOrCommandLine)
    V_SLOT(multipleSettingsFiles)
    V_SLOT(formatTwice_data)
    V_SLOT(formatTwice)
    V_SLOT(brokenDocumentsStayUnchanged_data)
    V_SLOT(brokenDocumentsStayUnchanged)
    V_SLOT(forceGoesOnAfterAFailure)
    V_SLOT(settingsFileOption)
    V_SLOT(oversizedIndentWidth_data)
    V_SLOT(oversizedIndentWidth)
    V_SLOT(documentsThatAreNoRegularFiles_data)
    V_SLOT(documentsThatAreNoRegularFiles)
    V_SLOT(writeDefaultsOverBrokenFile)
    V_SLOT(scriptLineEndings_data)
    V_SLOT(scriptLineEndings)
    V_SLOT(settingsFileEqualsForms_data)
    V_SLOT(settingsFileEqualsForms)
    V_SLOT(inPlaceKeepsTheFile_data)
    V_SLOT(inPlaceKeepsTheFile)
    V_SLOT(invalidUtf8Refused_data)
    V_SLOT(invalidUtf8Refused)
    V_SLOT(largeScriptsRead_data)
    V_SLOT(largeScriptsRead)
    V_SLOT(largeDocumentsWritten_data)
    V_SLOT(largeDocumentsWritten)
    V_SLOT(largeRefusedDocumentsStayUnchanged_data)
    V_SLOT(largeRefusedDocumentsStayUnchanged)
    V_SLOT(columnWidthRunIsQuiet)
    V_SLOT(documentChangedWhileFormatted_data)
    V_SLOT(documentChangedWhileFormatted)
    V_SLOT(widthThatIsNoNumber)
    V_META_END
};
