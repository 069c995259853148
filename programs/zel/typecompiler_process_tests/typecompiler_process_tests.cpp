/*
 * Runs zeltc as a child process on test documents and checks its exit code, its stderr and, in
 * exports, the files it writes. initTestCase has to come first: it finds the executable, copies
 * the installed modules into a temporary folder and points the environment at the copy. Tests
 * start the compiler through runZeltc, whose bool overload passes the waiting and the exit checks
 * as a handler to the other overload, and then search the stderr text it returns. Output files are
 * named after the document, so two tests that use the same document write the same files.
 */
#include "typecompiler_process_tests.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestfolders.h"

using namespace Vyr::StringLiterals;

namespace {

// Returns an empty string when the file cannot be opened, so a header that was not written fails
// the texts that exports requires in it.
VString fileToString(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromLatin1(file.readAll());
}

// Checks that `text` holds each of `parts`, one after the other.
void containsInOrder(const VString &text, const VStringList &parts)
{
    // The search position moves past each match, so two equal parts need two separate occurrences,
    // while other text may stand between the parts.
    vsizetype from = 0;
    for (const VString &part : parts) {
        const vsizetype at = text.indexOf(part, from);
        // A failure returns from this helper only, not from the test. A caller with further checks
        // has to ask VTest::currentTestFailed() before it goes on.
        VVERIFY2(at >= 0, (u"Missing (in this order): "_s + part + u"\nstderr:\n"_s + text)
                              .toLocal8Bit()
                              .constData());
        from = at + part.size();
    }
}

// Copies the folder `from` with everything in it to `to`, which must not exist.
bool copyFolder(const VString &from, const VString &to)
{
    // An existing target is refused, so files left there cannot mix with the new copy.
    if (!VDir(from).exists() || VFileInfo(to).exists() || !VDir().mkpath(to))
        return false;
    // The trailing slash counts towards the length cut from each entry's path: for the source /a/b
    // the prefix is /a/b/, and /a/b/C/x leaves C/x, which is then put below the target.
    const VString prefix = VDir(from).absolutePath() + u'/';
    // Folders are listed as entries besides the files, so even an empty folder appears in the
    // copy.
    VDirIterator it(from, VDir::AllEntries | VDir::NoDotAndDotDot | VDir::Hidden,
                    VDirIterator::Subdirectories);
    while (it.hasNext()) {
        const VString path = it.next();
        const VString copy = to + u'/' + path.mid(prefix.size());
        const bool ok = VFileInfo(path).isDir() ? VDir().mkpath(copy) : VFile::copy(path, copy);
        // The first failure ends the copying and leaves what was copied so far; initTestCase makes
        // its copy inside m_ownFolder, so the remains lie there.
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Each failed check returns at once. m_tmpPath is therefore set only after the executable was
// found and the modules were copied, and cleanupTestCase relies on this.
void typecompiler_process_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    m_zeltcPath = VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zeltc"_s;
    if (!VFileInfo(m_zeltcPath).exists()) {
        const VString message = u"zeltc executable not found (looked for %0)"_s.arg(m_zeltcPath);
        VFAIL(message.toLocal8Bit().constData());
    }
    // noVyrZel moves a module of the installed ones aside: the program and
    // the compilers it starts use a copy of them in its own folder, so the
    // build's modules stay as they are however the program is run.
    VVERIFY2(m_ownFolder.isValid(), m_ownFolder.errorString().toLocal8Bit().constData());
    const VString imports = m_ownFolder.filePath(u"imports"_s);
    VVERIFY(copyFolder(VLibraryInfo::path(VLibraryInfo::ZelImportsPath), imports));
    // Child processes inherit this variable. The order matters: the copy above needs the path of
    // the installed modules, while noVyrZel later asks VLibraryInfo for the same path and relies
    // on getting the copy.
    vSetEnv("VYR_IMPORTS_DIR", imports);
    m_tmpPath = m_ownFolder.filePath(u"typecompiler_process_tests_artifacts"_s);
    VVERIFY(VTest::removeMadeFolder(m_ownFolder.path(), m_tmpPath));
    VVERIFY(VDir().mkpath(m_tmpPath));
    // The resource files arrive as one string joined by _::_, so a_::_b gives the two entries a
    // and b. runZeltc passes each entry with its own --resource.
    m_resourceFiles = VString::fromUtf8(TYPECOMPILER_RESOURCE_FILES).split(u"_::_"_s);
}

void typecompiler_process_tests::cleanupTestCase()
{
    // Unset when initTestCase ended early: nothing was made to remove.
    if (m_tmpPath.isEmpty())
        return;
    // Only the artefact folder is removed here; the module copy beside it belongs to m_ownFolder
    // and goes with that.
    VVERIFY(VTest::removeMadeFolder(m_ownFolder.path(), m_tmpPath));
}

// Starts the compiler, hands the process to the handler and returns what it wrote to stderr. The
// handler must wait for the process to end: stderr is read as soon as the handler returns, so
// without the wait the text could be incomplete.
VString typecompiler_process_tests::runZeltc(const VString &document,
                                             const std::function<void(VProcess &)> &handler,
                                             const VStringList &extraArguments)
{
    VStringList arguments;
    // A relative name is looked up in the test data through testFile; an absolute path is passed
    // on unchanged.
    arguments << (VFileInfo(document).isRelative() ? testFile(document) : document);
    for (const VString &resourceFile : m_resourceFiles)
        arguments << u"--resource"_s << resourceFile;
    // For dummy.zel the outputs are dummy.h and dummy.cpp in m_tmpPath, the names that exports
    // opens again.
    const VString baseName = VFileInfo(document).baseName();
    arguments << u"--header"_s << m_tmpPath + u'/' + baseName + u".h"_s;
    arguments << u"--impl"_s << m_tmpPath + u'/' + baseName + u".cpp"_s;
    arguments << u"--module"_s << u"ZeltcVProcessTestModule"_s;
    arguments << extraArguments;

    auto process = std::make_unique<VProcess>();
    process->start(m_zeltcPath, arguments, VIODevice::ReadWrite);
    handler(*process);
    const VString errors = VString::fromLocal8Bit(process->readAllStandardError());
    // A check that fails in the handler leaves only the handler, so control still arrives here and
    // the command and its output can be printed. A message mismatch that the caller finds later
    // comes too late for this output.
    if (VTest::currentTestFailed()) {
        vDebug() << "Command:" << (process->program() + u' ' + arguments.join(u' '));
        vDebug() << "Exit status:" << process->exitStatus();
        vDebug() << "Exit code:" << process->exitCode();
        vDebug() << "stderr:" << errors;
        vDebug() << "stdout:" << process->readAllStandardOutput();
    }
    return errors;
}

// Expects the process to end by itself within 30000 ms. A crash fails the test even when
// shouldSucceed is false, because a refusal has to be a normal exit with a non-zero code.
VString typecompiler_process_tests::runZeltc(const VString &document, bool shouldSucceed,
                                             const VStringList &extraArguments)
{
    return runZeltc(
        document,
        [shouldSucceed](VProcess &process) {
            VVERIFY(process.waitForFinished(30000));
            VCOMPARE(process.exitStatus(), VProcess::NormalExit);
            if (shouldSucceed)
                VCOMPARE(process.exitCode(), 0);
            else
                VVERIFY(process.exitCode() != 0);
        },
        extraArguments);
}

void typecompiler_process_tests::sanity()
{
    // Exit code 0 is not enough here: a warning on stderr also fails the test.
    const VString errors = runZeltc(u"dummy.zel"_s, true);
    VVERIFY2(errors.isEmpty(), errors.toLocal8Bit().constData());
}

void typecompiler_process_tests::noVyrZel()
{
    const VString module = VLibraryInfo::path(VLibraryInfo::ZelImportsPath) + u"/VyrZel"_s;
    const VString aside = module + u".orig"_s;
    // Created before the rename, so the module is put back on every return from the test, a failed
    // check included; later runs import from the same folder and need it. If nothing was moved,
    // the inner check fails and leaves the lambda before the rename back is tried.
    auto restore = vScopeGuard([&] {
        VVERIFY(VDir(aside).exists());
        VVERIFY(VDir().rename(aside, module));
    });
    VVERIFY(VDir(module).exists());
    VVERIFY(VDir().rename(module, aside));
    const VString errors = runZeltc(u"dummy.zel"_s, false);
    VVERIFY(errors.contains(u"Failed to import VyrZel. Are your import paths set up properly?"_s));
}

void typecompiler_process_tests::inlineComponent()
{
    const VString errors = runZeltc(u"inlineComponentInvalidAlias.zel"_s, false);
    VVERIFY(errors.contains(u"Cannot resolve alias \"myHello\" [unresolved-alias]"_s));
}

void typecompiler_process_tests::singleton()
{
    VString errors = runZeltc(u"singletonUncreatable.zel"_s, false);
    VVERIFY(errors.contains(
        u"singletonUncreatable.zel:4:1: Type UncreatableType is not creatable. [uncreatable-type]"_s));

    errors = runZeltc(u"uncreatable.zel"_s, false);
    // Line and column are part of each text, so moving a line in uncreatable.zel means changing
    // the numbers here. The parts follow the order of the document, as containsInOrder requires.
    containsInOrder(
        errors,
        {u"uncreatable.zel:6:5: Type UncreatableType is not creatable. [uncreatable-type]"_s,
         u"uncreatable.zel:7:5: Singleton Type SingletonThing is not creatable. [uncreatable-type]"_s,
         u"uncreatable.zel:8:5: Singleton Type SingletonType is not creatable. [uncreatable-type]"_s,
         u"uncreatable.zel:10:18: Singleton Type SingletonThing is not creatable. "
         "[uncreatable-type]"_s,
         u"uncreatable.zel:15:18: Singleton Type SingletonType is not creatable. "
         "[uncreatable-type]"_s});
    if (VTest::currentTestFailed())
        return;
    // NotSingletonType derives natively from SingletonType but carries no singleton mark of its
    // own, so no message may name it.
    VVERIFY(!errors.contains(u"NotSingletonType"_s));
}

void typecompiler_process_tests::warningsAsErrors()
{
    // No extra argument is given, so the refusal has to come about with the arguments that
    // runZeltc passes on each run.
    const VString errors = runZeltc(u"erroneousFile.zel"_s, false);
    VVERIFY2(errors.contains(u"Error:"_s), errors.toLocal8Bit().constData());
}

void typecompiler_process_tests::invalidAliasRevision()
{
    // The document must be refused, but not for this unresolved alias. The check is a negative
    // one, so stderr is printed on failure to show what was reported.
    const VString errors = runZeltc(u"invalidAliasRevision.zel"_s, false);
    VVERIFY2(!errors.contains(u"Cannot resolve alias \"unexistingProperty\" [unresolved-alias]"_s),
             errors.toLocal8Bit().constData());
}

void typecompiler_process_tests::topLevelComponent()
{
    const VString errors = runZeltc(u"ComponentType.zel"_s, false);
    VVERIFY(errors.contains(
        u"ComponentType.zel:2:1: Zel top level type cannot be 'Component'. [top-level-component]"_s));
}

void typecompiler_process_tests::dashesInFilename()
{
    // The dash is what breaks the rule quoted in the message; the other characters of
    // kebab-case.zel keep to it.
    const VString errors = runZeltc(u"kebab-case.zel"_s, false);
    VVERIFY(errors.contains(
        u"The given ZEL filename is unsuited for type compilation: the name must consist of "
        "letters, digits and underscores, starting with a letter or an underscore and ending in "
        "'.zel'!"_s));
}

void typecompiler_process_tests::invalidSignalHandlers()
{
    const VString errors = runZeltc(u"invalidSignalHandlers.zel"_s, false);
    VStringList expected;
    // Each row holds the document line, the parameter type as the message prints it and the
    // signal's name. The message leaves out the pointer and the const: a parameter const VFont *
    // appears as VFont. Rows stay in ascending line order for containsInOrder.
    const struct
    {
        int line;
        const char *type;
        const char *signal;
    } rows[] = {{5, "VFont", "signalWithConstPointerToGadget"},
                {6, "VFont", "signalWithConstPointerToGadgetConst"},
                {7, "VFont", "signalWithPointerToGadgetConst"},
                {8, "VFont", "signalWithPointerToGadget"},
                {9, "int", "signalWithPrimitivePointer"},
                {10, "int", "signalWithConstPrimitivePointer"}};
    for (const auto &row : rows) {
        const VString signal = VString::fromLatin1(row.signal);
        // The handler name is the signal's with its first letter raised and "on" in front:
        // signalWithPointerToGadget gives onSignalWithPointerToGadget.
        const VString handler = u"on"_s + signal.left(1).toUpper() + signal.mid(1);
        expected << u"invalidSignalHandlers.zel:"_s + VString::number(row.line) + u":5: Type "_s +
                        VString::fromLatin1(row.type) + u" of parameter in signal called "_s +
                        signal +
                        u" should be passed by value or const reference to be able to compile "_s +
                        handler + u".  [signal-handler-parameters]"_s;
    }
    containsInOrder(errors, expected);
}

void typecompiler_process_tests::exports()
{
    const VString errors = runZeltc(
        u"dummy.zel"_s, true,
        {u"--export"_s, u"MYLIB_EXPORT_MACRO"_s, u"--exportInclude"_s, u"exportheader.h"_s});
    // Read only after the run, since sanity compiles the same document to the same two file names
    // without the export options.
    const VString header = fileToString(m_tmpPath + u"/dummy.h"_s);
    const VString implementation = fileToString(m_tmpPath + u"/dummy.cpp"_s);
    VCOMPARE(errors.size(), 0);
    // The macro marks the class declaration, so the macro and its include are expected in the
    // header and must not appear in the implementation.
    VVERIFY(header.contains(u"class MYLIB_EXPORT_MACRO dummy : public VObject\n"_s));
    VVERIFY(!implementation.contains(u"MYLIB_EXPORT_MACRO"_s));
    VVERIFY(header.contains(u"#include \"exportheader.h\"\n"_s));
    VVERIFY(!implementation.contains(u"exportheader.h"_s));
}

void typecompiler_process_tests::zelBaseFromAnotherModule()
{
    const VString errors = runZeltc(u"ZelBaseFromAnotherModule.zel"_s, false);
    VStringList expected;
    // All three messages carry the position 6:1 and name ScrollBar; only the kind tells them
    // apart, and the kinds must come in this order.
    for (const char *kind : {"property type", "method return type", "parameter type"})
        expected << u"ZelBaseFromAnotherModule.zel:6:1: Can't compile the ZEL "_s +
                        VString::fromLatin1(kind) +
                        u" \"ScrollBar\" to C++ because it lives in \"VyrBrisk.Controls.Basic\" "
                        "instead of the current file's \"ZeltcVProcessTestModule\" ZEL module."_s;
    containsInOrder(errors, expected);
    if (VTest::currentTestFailed())
        return;
    // The messages put type names in quotes, so the search includes them and does not match the
    // word Item elsewhere in stderr.
    VVERIFY(!errors.contains(u"\"Item\""_s));
}

void typecompiler_process_tests::invalidTypeAnnotation()
{
    const VString errors = runZeltc(u"invalidTypeAnnotation.zel"_s, false);
    containsInOrder(
        errors,
        {u"invalidTypeAnnotation.zel:5:17: \"Vyr.point\" was not found for the return type of "
         "method \"f\"."_s,
         u"invalidTypeAnnotation.zel:19:21: \"Vyr.point\" was not found for the type of parameter "
         "\"a\" in method \"gamma\"."_s,
         u"invalidTypeAnnotation.zel:20:29: \"Nope\" was not found for the return type of method "
         "\"delta\"."_s});
    if (VTest::currentTestFailed())
        return;
    // Searched with their quotes, the way the messages above print a type that was not found;
    // neither name may be reported like that.
    VVERIFY(!errors.contains(u"\"var\""_s));
    VVERIFY(!errors.contains(u"\"void\""_s));
}

void typecompiler_process_tests::constructFromString()
{
    const VString errors = runZeltc(u"constructFromString.zel"_s, false);
    // The markers are filled from the lowest number up: arg(4), arg(23) and arg(VPointF) give
    // constructFromString.zel:4:23 and the type "VPointF". The text speaks of deprecation, yet the
    // run has to end with a non-zero code.
    const VString message = u"constructFromString.zel:%1:%2: Construction from string is "
                            "deprecated. Use structured value type construction instead for "
                            "type \"%3\""_s;
    containsInOrder(errors, {message.arg(4).arg(23).arg(u"VPointF"_s),
                             message.arg(5).arg(23).arg(u"VRectF"_s),
                             message.arg(6).arg(23).arg(u"VSizeF"_s)});
}

void typecompiler_process_tests::unboundRequiredPropertyInInlineComponent()
{
    const VString errors = runZeltc(u"unboundRequiredPropertyInInlineComponent.zel"_s, false);
    VVERIFY(errors.contains(
        u"unboundRequiredPropertyInInlineComponent.zel:9:5: Component is missing required "
        "property foo from InlineComponent [required]"_s));
}

void typecompiler_process_tests::componentDefinitionInnerRequiredProperty()
{
    // No compiler is run here. The VFAIL below is the very failure announced by this line, so the
    // case stays listed as an expected failure.
    VEXPECT_FAIL("", "VYRBUG-131777", Continue);
    VFAIL("VYRBUG-131777");
}

void typecompiler_process_tests::componentDefinitionInnerRequiredPropertyFromOutside()
{
    const VString errors =
        runZeltc(u"componentDefinitionInnerRequiredPropertyFromOutside.zel"_s, false);
    // The message names the native type that declares the property as its origin;
    // TypeWithRequiredProperty marks it REQUIRED in its V_PROPERTY.
    VVERIFY(errors.contains(
        u"componentDefinitionInnerRequiredPropertyFromOutside.zel:15:13: Component is missing "
        "required property requiredProperty from TypeWithRequiredProperty [required]"_s));
}

void typecompiler_process_tests::innerLevelRequiredProperty()
{
    const VString errors = runZeltc(u"innerLevelRequiredProperty.zel"_s, false);
    VVERIFY(errors.contains(u"innerLevelRequiredProperty.zel:7:5: Component is missing required "
                            "property foo from Item [required]"_s));
}

void typecompiler_process_tests::customParsed()
{
    const VString errors = runZeltc(u"customParsed.zel"_s, false);
    // The last message has no line and column, hence the two colons right after the file name, and
    // it must follow the two that have a position.
    containsInOrder(
        errors,
        {u"customParsed.zel:5:9: Cannot assign to non-existent default property "
         "[missing-property]"_s,
         u"customParsed.zel:5:23: Could not find property \"a\". [missing-property]"_s,
         u"customParsed.zel:: zeltc does not support custom parsers such as ListModel or old "
         "forms of Connections and PropertyChanges. [compiler]"_s});
}

void typecompiler_process_tests::typeWithUnknownPropertyType()
{
    const VString errors = runZeltc(u"typeWithUnknownPropertyType.zel"_s, false);
    // Property u has the type UnknownValueType, which carries reflection data but no ZEL.Element
    // entry.
    VVERIFY(errors.contains(
        u"typeWithUnknownPropertyType.zel:3:1: Type of property 'u' is unknown [compiler]"_s));
}
