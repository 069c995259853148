// Formatter options: the defaults, the command-line parse with every option
// and every error text, the -F lists, the formatter settings applied over the
// command line per document, and line-ending detection and names.

#include "zells/settings/vzelformatoptions.h"
#include "zells/settings/vzelformatsettings.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "settingstestsupport.h"

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vyr::Literals;
using SettingsTest::writeFile;
using LineEndings = VZelJS::Dom::LineWriterOptions::LineEndings;
using SemicolonRule = VZelJS::Dom::LineWriterOptions::SemicolonRule;
using TrailingSpace = VZelJS::Dom::LineWriterOptions::TrailingSpace;

namespace {

// Checks how formatter options come about: a command line is parsed into an options object, and a
// settings file found for a document is then laid over it. Data functions pair arguments or file
// contents with an expected options object, and the test functions parse, apply and compare
// property by property. The tests share one sandbox, which initTestCase fills and makes the
// working folder, so the relative names in the rows resolve only after it has run. Expected
// objects start from the default ones, so the comparisons rest on the values that defaults() pins
// down.
const VString program = u"/usr/bin/zelformat"_s;
const VString placeholder = u"%doc"_s;

// Starts from a default object and lets the callback change it, so an expectation names only what
// differs. A row built this way also proves that an option leaves the other format properties
// alone. Without a callback the plain defaults come back.
VZelFormatOptions options(const std::function<void(VZelFormatOptions &)> &change = {})
{
    VZelFormatOptions result;
    if (change)
        change(result);
    return result;
}

// The nine format properties, compared in order; false after the first
// mismatch, which is recorded.
bool sameFormat(const VZelFormatOptions &actual, const VZelFormatOptions &expected,
                const char *file, int line)
{
    // The chain stops at the first false, so one mismatch is recorded and not a series of them.
    // The file and line are the caller's, which makes a failure point at the test and not at this
    // helper. A new format property has to be added here, or the comparisons will not notice it.
    return VTest::vCompare(actual.tabsEnabled(), expected.tabsEnabled(), "tabsEnabled", "expected",
                           file, line) &&
           VTest::vCompare(actual.indentWidth(), expected.indentWidth(), "indentWidth", "expected",
                           file, line) &&
           VTest::vCompare(actual.maxColumnWidth(), expected.maxColumnWidth(), "maxColumnWidth",
                           "expected", file, line) &&
           VTest::vCompare(actual.normalizeEnabled(), expected.normalizeEnabled(),
                           "normalizeEnabled", "expected", file, line) &&
           VTest::vCompare(actual.newline(), expected.newline(), "newline", "expected", file,
                           line) &&
           VTest::vCompare(actual.objectsSpacing(), expected.objectsSpacing(), "objectsSpacing",
                           "expected", file, line) &&
           VTest::vCompare(actual.functionsSpacing(), expected.functionsSpacing(),
                           "functionsSpacing", "expected", file, line) &&
           VTest::vCompare(actual.sortImports(), expected.sortImports(), "sortImports", "expected",
                           file, line) &&
           VTest::vCompare(actual.semicolonRule(), expected.semicolonRule(), "semicolonRule",
                           "expected", file, line);
}

// A macro and not a function, because the return has to leave the calling test and __LINE__ has to
// be the caller's. It fits only functions that return void. The do/while makes it a single
// statement that takes a semicolon.
#define COMPARE_FORMAT(actual, expected)                                                           \
    do {                                                                                           \
        if (!sameFormat((actual), (expected), __FILE__, __LINE__))                                 \
            return;                                                                                \
    } while (false)

// The flags of the command line that are set, by name.
VStringList flagsOf(const VZelFormatOptions &o)
{
    // The names are appended in this fixed order, whatever the order on the command line. Expected
    // lists have to follow it: "-Vif" with "--ignore-settings" gives verbose, inplace, force,
    // ignoreSettings.
    VStringList flags;
    if (o.isVerbose())
        flags.append(u"verbose"_s);
    if (o.isInplace())
        flags.append(u"inplace"_s);
    if (o.forceEnabled())
        flags.append(u"force"_s);
    if (o.ignoreSettingsEnabled())
        flags.append(u"ignoreSettings"_s);
    if (o.writeDefaultsEnabled())
        flags.append(u"writeDefaults"_s);
    return flags;
}

VZelFormatOptions parse(const VStringList &arguments)
{
    // The parser takes the whole command line, so the program name goes first. It does not count
    // as a document: with no further arguments the result is still the error about a missing input
    // file.
    return VZelFormatOptions::buildCommandLineOptions(VStringList{program} + arguments);
}

} // namespace

// Each function with the suffix _data declares the columns and rows that the function of the same
// name without it fetches by column name. Column names and types must therefore agree between the
// two.
class TestZelFormatOptions : public VObject
{
    V_OBJECT(TestZelFormatOptions, VObject)

public:
    void initTestCase();
    void cleanupTestCase();
    void defaults();
    void commandLineOptions_data();
    void commandLineOptions();
    void commandLineErrors_data();
    void commandLineErrors();
    void stateAtError();
    void writeDefaultsOnly();
    void filesOption_data();
    void filesOption();
    void unknownNewlineOnCommandLine();
    void settingsOverCommandLine_data();
    void settingsOverCommandLine();
    void applySettingsSkipsAndResets();
    void optionsForFile();
    void detectLineEndings_data();
    void detectLineEndings();
    void parseEndings_data();
    void parseEndings();

    // Repeats the declarations above, in the same order. Keep the two lists in step when a test is
    // added or removed.
    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(cleanupTestCase)
    V_SLOT(defaults)
    V_SLOT(commandLineOptions_data)
    V_SLOT(commandLineOptions)
    V_SLOT(commandLineErrors_data)
    V_SLOT(commandLineErrors)
    V_SLOT(stateAtError)
    V_SLOT(writeDefaultsOnly)
    V_SLOT(filesOption_data)
    V_SLOT(filesOption)
    V_SLOT(unknownNewlineOnCommandLine)
    V_SLOT(settingsOverCommandLine_data)
    V_SLOT(settingsOverCommandLine)
    V_SLOT(applySettingsSkipsAndResets)
    V_SLOT(optionsForFile)
    V_SLOT(detectLineEndings_data)
    V_SLOT(detectLineEndings)
    V_SLOT(parseEndings_data)
    V_SLOT(parseEndings)
    V_META_END

private:
    // Held by pointer so that it is created in initTestCase and destroyed at a chosen moment in
    // cleanupTestCase, after the process has left its folder.
    std::unique_ptr<SettingsTest::Sandbox> m_sandbox;
    // The folder that was current before the tests changed it, kept so that cleanupTestCase can go
    // back to it.
    VString m_workingFolder;
};

// The working folder is the sandbox, which holds:
//   dummy.zel, second.zel       documents
//   empty                       an empty file
//   blank                       only empty lines
//   listGood, listOther         lists of existing documents
//   listNope, listSpaced        lists with an entry that does not exist
//   folder/                     a folder
//   pipe, device                a named pipe, a link to a character device
void TestZelFormatOptions::initTestCase()
{
    // Turns an unannounced warning into a failure. Tests that expect a warning must therefore pass
    // its exact text to ignoreMessage before the call that prints it.
    VTest::failOnWarning();
    // Must be read before setCurrent below, or the sandbox itself would be remembered as the
    // folder to return to.
    m_workingFolder = VDir::currentPath();
    m_sandbox = std::make_unique<SettingsTest::Sandbox>();
    VVERIFY(m_sandbox->isValid());
    // From here on relative names resolve in the sandbox. The rows depend on it twice: for list
    // names such as "listGood" and for the entries inside those lists.
    VVERIFY(VDir::setCurrent(m_sandbox->path()));
    VVERIFY(writeFile(u"dummy.zel"_s, "Item {}\n"));
    VVERIFY(writeFile(u"second.zel"_s, "Item {}\n"));
    VVERIFY(writeFile(u"empty"_s, ""));
    // Four empty lines, one of them ended by carriage return and line feed. The file has bytes but
    // no entry, so it takes a different way to the "is empty" error than the file of no bytes.
    VVERIFY(writeFile(u"blank"_s, "\n\n\r\n\n"));
    // The empty line in the middle and the carriage return at the end are there on purpose: the
    // expected entries are just dummy.zel and second.zel, so both have to be dropped while
    // reading.
    VVERIFY(writeFile(u"listGood"_s, "dummy.zel\n\nsecond.zel\r\n"));
    // No line break at the end, so the last entry has to be taken without one.
    VVERIFY(writeFile(u"listOther"_s, "second.zel"));
    // Two missing entries after a good one. The expected error names "nope" only, which shows that
    // the check stops at the first.
    VVERIFY(writeFile(u"listNope"_s, "dummy.zel\nnope\nalsonope\n"));
    VVERIFY(writeFile(u"listSpaced"_s, " dummy.zel\n"));
    VVERIFY(VDir().mkpath(u"folder"_s));
    VVERIFY(::mkfifo("pipe", 0644) == 0);
    // Reading /dev/zero yields zero bytes without end, so a reader that looks for a line break or
    // the end of the file would not return.
    VVERIFY(::symlink("/dev/zero", "device") == 0);
}

void TestZelFormatOptions::cleanupTestCase()
{
    // Leaves the sandbox before it is destroyed, so that the process does not stand in a folder
    // that is being taken away.
    VDir::setCurrent(m_workingFolder);
    m_sandbox.reset();
}

void TestZelFormatOptions::defaults()
{
    const VZelFormatOptions o;
    // The values are set one by one, although they equal the defaults, so that a changed default
    // fails here. Object spacing, function spacing and import sorting are not set, so this
    // comparison holds them only against another default object; their literal values are checked
    // through the writer options below.
    COMPARE_FORMAT(o, options([](VZelFormatOptions &e) {
                       e.setTabsEnabled(false);
                       e.setIndentWidth(4);
                       e.setMaxColumnWidth(-1);
                       e.setNormalizeEnabled(false);
                       e.setNewline(VZelFormatOptionLineEndings::Native);
                       e.setSemicolonRule(SemicolonRule::Always);
                   }));
    const auto &w = o.lineWriterOptions();
    VCOMPARE(w.maxLineLength, -1);
    VCOMPARE(w.minContentLength, 10);
    // The option itself stays Native, as checked above, while the writer options hold a concrete
    // line ending.
    VCOMPARE(w.lineEndings, LineEndings::Unix);
    VCOMPARE(w.codeTrailingSpace, TrailingSpace::Remove);
    VCOMPARE(w.commentTrailingSpace, TrailingSpace::Remove);
    // Unlike code and comments, strings keep their trailing spaces, since spaces inside a string
    // that spans lines are part of its value.
    VCOMPARE(w.stringTrailingSpace, TrailingSpace::Preserve);
    VCOMPARE(w.formatOptions.tabSize, 4);
    VCOMPARE(w.formatOptions.indentSize, 4);
    VCOMPARE(w.formatOptions.useTabs, false);
    VCOMPARE(w.attributesSequence, VZelJS::Dom::LineWriterOptions::AttributesSequence::Preserve);
    VCOMPARE(w.objectsSpacing, false);
    VCOMPARE(w.functionsSpacing, false);
    VCOMPARE(w.sortImports, false);
    VCOMPARE(w.semicolonRule, SemicolonRule::Always);
    VCOMPARE(flagsOf(o), VStringList());
    VVERIFY(o.files().isEmpty());
    VVERIFY(o.arguments().isEmpty());
    VVERIFY(o.errors().isEmpty());
}

void TestZelFormatOptions::commandLineOptions_data()
{
    VTest::addColumn<VStringList>("args"); // the document comes last
    VTest::addColumn<VZelFormatOptions>("expected");
    VTest::addColumn<VStringList>("flags");
    const VStringList none;
    // The helpers from here on build the defaults with a single property changed, so that a short
    // and a long spelling of an option can share one expectation.
    const auto tabs = options([](VZelFormatOptions &o) { o.setTabsEnabled(true); });
    const auto indent = [](int width) {
        return options([width](VZelFormatOptions &o) { o.setIndentWidth(width); });
    };
    const auto column = [](int width) {
        return options([width](VZelFormatOptions &o) { o.setMaxColumnWidth(width); });
    };
    const auto newline = [](VZelFormatOptionLineEndings type) {
        return options([type](VZelFormatOptions &o) { o.setNewline(type); });
    };
    const auto normalize = options([](VZelFormatOptions &o) { o.setNormalizeEnabled(true); });
    const auto sorted = options([](VZelFormatOptions &o) { o.setSortImports(true); });

    VTest::newRow("defaults") << none << options() << none;
    VTest::newRow("-t") << VStringList{u"-t"_s} << tabs << none;
    VTest::newRow("--tabs") << VStringList{u"--tabs"_s} << tabs << none;
    VTest::newRow("-w 2") << VStringList{u"-w"_s, u"2"_s} << indent(2) << none;
    // A short option takes its value as the next argument, after an equals sign or attached
    // directly, as in "-w8" below. The three forms have to give the same result.
    VTest::newRow("-w=2") << VStringList{u"-w=2"_s} << indent(2) << none;
    VTest::newRow("-w8") << VStringList{u"-w8"_s} << indent(8) << none;
    VTest::newRow("--indent-width")
        << VStringList{u"--indent-width"_s, u"8"_s} << indent(8) << none;
    // Zero and, in the next row, -3 are accepted: the indent width only has to be an integer,
    // while the column width has a lower bound of -1.
    VTest::newRow("-w 0") << VStringList{u"-w"_s, u"0"_s} << indent(0) << none;
    VTest::newRow("-w -3") << VStringList{u"-w"_s, u"-3"_s} << indent(-3) << none;
    // The last value counts: 2 and then 6 gives 6, without an error.
    VTest::newRow("-w given twice")
        << VStringList{u"-w"_s, u"2"_s, u"-w"_s, u"6"_s} << indent(6) << none;
    VTest::newRow("-W 80") << VStringList{u"-W"_s, u"80"_s} << column(80) << none;
    // The smallest column width that is accepted. The row "column width -2" among the errors
    // covers the value just below it.
    VTest::newRow("-W -1") << VStringList{u"-W"_s, u"-1"_s} << column(-1) << none;
    VTest::newRow("--column-width=120")
        << VStringList{u"--column-width=120"_s} << column(120) << none;
    VTest::newRow("-n") << VStringList{u"-n"_s} << normalize << none;
    VTest::newRow("--normalize") << VStringList{u"--normalize"_s} << normalize << none;
    VTest::newRow("-l macos") << VStringList{u"-l"_s, u"macos"_s}
                              << newline(VZelFormatOptionLineEndings::OldMacOs) << none;
    VTest::newRow("-l windows") << VStringList{u"-l"_s, u"windows"_s}
                                << newline(VZelFormatOptionLineEndings::Windows) << none;
    VTest::newRow("-l unix") << VStringList{u"-l"_s, u"unix"_s}
                             << newline(VZelFormatOptionLineEndings::Unix) << none;
    VTest::newRow("--newline native") << VStringList{u"--newline"_s, u"native"_s}
                                      << newline(VZelFormatOptionLineEndings::Native) << none;
    VTest::newRow("--objects-spacing")
        << VStringList{u"--objects-spacing"_s}
        << options([](VZelFormatOptions &o) { o.setObjectsSpacing(true); }) << none;
    VTest::newRow("--functions-spacing")
        << VStringList{u"--functions-spacing"_s}
        << options([](VZelFormatOptions &o) { o.setFunctionsSpacing(true); }) << none;
    VTest::newRow("-S") << VStringList{u"-S"_s} << sorted << none;
    VTest::newRow("--sort-imports") << VStringList{u"--sort-imports"_s} << sorted << none;
    VTest::newRow("--semicolon-rule essential")
        << VStringList{u"--semicolon-rule"_s, u"essential"_s}
        << options([](VZelFormatOptions &o) { o.setSemicolonRule(SemicolonRule::Essential); })
        << none;
    // Naming the default rule leaves the format as it was. That it still counts as given shows
    // only against a settings file, in the row "command line wins everywhere".
    VTest::newRow("--semicolon-rule always")
        << VStringList{u"--semicolon-rule"_s, u"always"_s} << options() << none;
    // The rows from here to "--ignore-settings" change flags only, so the expected format stays at
    // the defaults and the last column carries the result.
    VTest::newRow("-V") << VStringList{u"-V"_s} << options() << VStringList{u"verbose"_s};
    VTest::newRow("--verbose") << VStringList{u"--verbose"_s} << options()
                               << VStringList{u"verbose"_s};
    VTest::newRow("-i") << VStringList{u"-i"_s} << options() << VStringList{u"inplace"_s};
    VTest::newRow("--inplace") << VStringList{u"--inplace"_s} << options()
                               << VStringList{u"inplace"_s};
    VTest::newRow("-f") << VStringList{u"-f"_s} << options() << VStringList{u"force"_s};
    VTest::newRow("--force") << VStringList{u"--force"_s} << options() << VStringList{u"force"_s};
    VTest::newRow("--ignore-settings")
        << VStringList{u"--ignore-settings"_s} << options() << VStringList{u"ignoreSettings"_s};
    VTest::newRow("--dry-run records nothing") << VStringList{u"--dry-run"_s} << options() << none;
    // "x.ini" has to be taken as the option's value. Were it read as a document, it would be
    // reported as missing, since no such file exists in the sandbox.
    VTest::newRow("-s records nothing") << VStringList{u"-s"_s, u"x.ini"_s} << options() << none;
    VTest::newRow("--settings records nothing")
        << VStringList{u"--settings"_s, u"x.ini"_s} << options() << none;
    // Covers grouped short options as well: "-tnS" stands for -t, -n and -S, and "-Vif" for -V, -i
    // and -f. With everything given at once, an option that overwrites another's property shows
    // up.
    VTest::newRow("everything") << VStringList{u"-tnS"_s,
                                               u"--objects-spacing"_s,
                                               u"--functions-spacing"_s,
                                               u"-w"_s,
                                               u"3"_s,
                                               u"-W"_s,
                                               u"100"_s,
                                               u"-l"_s,
                                               u"windows"_s,
                                               u"--semicolon-rule"_s,
                                               u"essential"_s,
                                               u"-Vif"_s,
                                               u"--ignore-settings"_s}
                                << options([](VZelFormatOptions &o) {
                                       o.setTabsEnabled(true);
                                       o.setNormalizeEnabled(true);
                                       o.setSortImports(true);
                                       o.setObjectsSpacing(true);
                                       o.setFunctionsSpacing(true);
                                       o.setIndentWidth(3);
                                       o.setMaxColumnWidth(100);
                                       o.setNewline(VZelFormatOptionLineEndings::Windows);
                                       o.setSemicolonRule(SemicolonRule::Essential);
                                   })
                                << VStringList{u"verbose"_s, u"inplace"_s, u"force"_s,
                                               u"ignoreSettings"_s};
}

void TestZelFormatOptions::commandLineOptions()
{
    VFETCH(VStringList, args);
    VFETCH(VZelFormatOptions, expected);
    VFETCH(VStringList, flags);
    // The document is appended here because a command line without one is an error. It exists in
    // the sandbox, so the check for missing files passes.
    const VZelFormatOptions o = parse(args + VStringList{u"dummy.zel"_s});
    // Compared first, because a parse that stopped at an error leaves later options unset and the
    // comparisons below would then fail for a misleading reason.
    VCOMPARE(o.errors(), VStringList());
    COMPARE_FORMAT(o, expected);
    VCOMPARE(flagsOf(o), flags);
    // Documents named directly land in arguments(), while files() holds only what came from -F
    // lists.
    VCOMPARE(o.arguments(), VStringList{u"dummy.zel"_s});
    VCOMPARE(o.files(), VStringList());
    // The indent width is not the tab size.
    VCOMPARE(o.lineWriterOptions().formatOptions.tabSize, 4);
}

void TestZelFormatOptions::commandLineErrors_data()
{
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("error");
    const VString indentError = u"Error: Invalid value passed to -w"_s;
    const VString columnError = u"Error: Invalid value passed to -W. Must be an integer >= -1"_s;
    const VString semicolonError =
        u"Error: Invalid value passed to --semicolon-rule. Must be 'always' or 'essential'."_s;
    // An absolute path, next to rows with relative ones: the message repeats the path as it was
    // given. The sandbox has to exist before these rows are built.
    const VString emptyPath = m_sandbox->path("empty");

    VTest::newRow("no input") << VStringList() << u"Error: Expected at least one input file."_s;
    VTest::newRow("only options") << VStringList{u"-t"_s, u"-w"_s, u"2"_s}
                                  << u"Error: Expected at least one input file."_s;
    VTest::newRow("indent width not a number")
        << VStringList{u"dummy.zel"_s, u"--indent-width"_s, u"expect integer"_s} << indentError;
    // 2147483648 is one more than 2147483647, the largest signed 32-bit integer, so it must be
    // refused and not wrap to a negative width.
    VTest::newRow("indent width past 32 bits")
        << VStringList{u"dummy.zel"_s, u"-w"_s, u"2147483648"_s} << indentError;
    // An empty width is an error on the command line. In a settings file an empty IndentWidth is
    // passed over instead, and an empty -F value names no list.
    VTest::newRow("indent width empty")
        << VStringList{u"dummy.zel"_s, u"-w"_s, VString()} << indentError;
    // Both the document and the width are bad, and the width is reported, so it is checked before
    // the documents are looked for. Moving that check would change which message the user sees.
    VTest::newRow("indent width before missing file")
        << VStringList{u"nope"_s, u"-w"_s, u"x"_s} << indentError;
    VTest::newRow("-F list missing") << VStringList{u"-F"_s, u"nope"_s}
                                     << u"Error: Could not open file \"nope\" for option -F."_s;
    VTest::newRow("-F list is a folder")
        << VStringList{u"-F"_s, u"folder"_s}
        << u"Error: Could not open file \"folder\" for option -F."_s;
    // Read as a list, either would never end.
    VTest::newRow("-F list is a named pipe")
        << VStringList{u"-F"_s, u"pipe"_s}
        << u"Error: Could not open file \"pipe\" for option -F."_s;
    VTest::newRow("-F list is a device")
        << VStringList{u"-F"_s, u"device"_s}
        << u"Error: Could not open file \"device\" for option -F."_s;
    VTest::newRow("-F list empty")
        << VStringList{u"-F"_s, emptyPath}
        << u"Error: File \""_s + emptyPath + u"\" for option -F is empty."_s;
    VTest::newRow("-F list of empty lines") << VStringList{u"--files"_s, u"blank"_s}
                                            << u"Error: File \"blank\" for option -F is empty."_s;
    VTest::newRow("-F entry missing")
        << VStringList{u"-F"_s, u"listNope"_s}
        << u"Error: Entry \"nope\" of file \"listNope\" passed to option -F could not be found."_s;
    VTest::newRow("-F entries are not trimmed")
        << VStringList{u"-F"_s, u"listSpaced"_s}
        << u"Error: Entry \" dummy.zel\" of file \"listSpaced\" passed to option -F could not be "
           "found."_s;
    // One good list does not make up for an empty one: each list has to hold at least one entry.
    VTest::newRow("-F second list empty")
        << VStringList{u"-F"_s, u"listGood"_s, u"-F"_s, u"empty"_s}
        << u"Error: File \"empty\" for option -F is empty."_s;
    VTest::newRow("-F first list missing")
        << VStringList{u"-F"_s, u"nope"_s, u"-F"_s, u"listGood"_s}
        << u"Error: Could not open file \"nope\" for option -F."_s;
    VTest::newRow("file missing") << VStringList{u"nope"_s}
                                  << u"Error: Could not find file \"nope\"."_s;
    // The first document exists and the other two do not. Only "nope2" is reported, as the search
    // ends at the first missing one.
    VTest::newRow("second file missing") << VStringList{u"dummy.zel"_s, u"nope2"_s, u"nope3"_s}
                                         << u"Error: Could not find file \"nope2\"."_s;
    VTest::newRow("semicolon rule unknown")
        << VStringList{u"dummy.zel"_s, u"--semicolon-rule"_s, u"sometimes"_s} << semicolonError;
    // The rule names are compared with their letter case, so "Always" is as unknown as
    // "sometimes".
    VTest::newRow("semicolon rule letter case")
        << VStringList{u"dummy.zel"_s, u"--semicolon-rule"_s, u"Always"_s} << semicolonError;
    VTest::newRow("column width -2")
        << VStringList{u"dummy.zel"_s, u"-W"_s, u"-2"_s} << columnError;
    VTest::newRow("column width -11111")
        << VStringList{u"dummy.zel"_s, u"-W"_s, u"-11111"_s} << columnError;
    VTest::newRow("column width not a number")
        << VStringList{u"dummy.zel"_s, u"--column-width"_s, u"wide"_s} << columnError;
    VTest::newRow("column width past 32 bits")
        << VStringList{u"dummy.zel"_s, u"-W"_s, u"99999999999"_s} << columnError;
    // Three things are wrong: the document, the semicolon rule and the column width. The document
    // is reported, and the other two are not reached.
    VTest::newRow("only the first error")
        << VStringList{u"nope"_s, u"--semicolon-rule"_s, u"x"_s, u"-W"_s, u"-5"_s}
        << u"Error: Could not find file \"nope\"."_s;
}

void TestZelFormatOptions::commandLineErrors()
{
    VFETCH(VStringList, args);
    VFETCH(VString, error);
    // The whole list is compared, so a second error fails the row just as a different text does.
    VCOMPARE(parse(args).errors(), VStringList{error});
}

// Parsing stops at the error: what comes after it is not recorded.
void TestZelFormatOptions::stateAtError()
{
    // The document x.zel does not exist, but beside a -F list it is not looked for, so the parse
    // gets as far as the bad semicolon rule.
    const VZelFormatOptions rule = parse({u"-F"_s, u"listGood"_s, u"x.zel"_s, u"-t"_s, u"-i"_s,
                                          u"-W"_s, u"80"_s, u"--semicolon-rule"_s, u"never"_s});
    VCOMPARE(rule.errors().size(), 1);
    VVERIFY(rule.tabsEnabled());
    VVERIFY(rule.isInplace());
    // The value 80 is valid and stands before the bad rule on the command line, yet it is not
    // recorded. The order of the parser's own steps decides, not the order of the arguments, and
    // the column width comes after the semicolon rule.
    VCOMPARE(rule.maxColumnWidth(), -1);
    VCOMPARE(rule.files(), VStringList());
    VCOMPARE(rule.arguments(), VStringList());

    // Here the rule is fine and the column width fails. Line ending, lists and documents are
    // already recorded at that point, and the width keeps its default of -1.
    const VZelFormatOptions column =
        parse({u"-F"_s, u"listGood"_s, u"x.zel"_s, u"-W"_s, u"-9"_s, u"-l"_s, u"unix"_s});
    VCOMPARE(column.errors().size(), 1);
    VCOMPARE(column.newline(), VZelFormatOptionLineEndings::Unix);
    VCOMPARE(column.files(), (VStringList{u"dummy.zel"_s, u"second.zel"_s}));
    VCOMPARE(column.arguments(), VStringList{u"x.zel"_s});
    VCOMPARE(column.maxColumnWidth(), -1);

    // A missing document stops the parse before the flags are recorded, so neither -t nor -V has
    // an effect although both come first.
    const VZelFormatOptions missing = parse({u"-t"_s, u"-V"_s, u"nope"_s});
    VVERIFY(!missing.tabsEnabled());
    VVERIFY(!missing.isVerbose());
}

void TestZelFormatOptions::writeDefaultsOnly()
{
    // Needs no document: the error about a missing input file must not appear.
    const VZelFormatOptions alone = parse({u"--write-defaults"_s});
    VCOMPARE(alone.errors(), VStringList());
    VCOMPARE(flagsOf(alone), VStringList{u"writeDefaults"_s});
    COMPARE_FORMAT(alone, VZelFormatOptions());

    // Nothing else is looked at, not even bad values.
    const VZelFormatOptions mixed = parse({u"nope"_s, u"-w"_s, u"bad"_s, u"-t"_s, u"-V"_s,
                                           u"--write-defaults"_s, u"-F"_s, u"nope"_s});
    VCOMPARE(mixed.errors(), VStringList());
    VCOMPARE(flagsOf(mixed), VStringList{u"writeDefaults"_s});
    COMPARE_FORMAT(mixed, VZelFormatOptions());
    VCOMPARE(mixed.arguments(), VStringList());
    VCOMPARE(mixed.files(), VStringList());
}

void TestZelFormatOptions::filesOption_data()
{
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VStringList>("files");
    VTest::addColumn<VStringList>("arguments");
    const VStringList good{u"dummy.zel"_s, u"second.zel"_s};
    VTest::newRow("one list") << VStringList{u"-F"_s, u"listGood"_s} << good << VStringList();
    VTest::newRow("--files=") << VStringList{u"--files=listGood"_s} << good << VStringList();
    // With a list present, a document that does not exist is kept in arguments() without an error.
    // Without a list the same name gives "Could not find file", as the error rows show.
    VTest::newRow("missing document beside a list")
        << VStringList{u"-F"_s, u"listGood"_s, u"nope"_s} << good << VStringList{u"nope"_s};
    // Lists are joined in the order given and duplicates stay: second.zel from listOther, then
    // dummy.zel and second.zel from listGood.
    VTest::newRow("every list, in order")
        << VStringList{u"-F"_s, u"listOther"_s, u"-F"_s, u"listGood"_s}
        << VStringList{u"second.zel"_s, u"dummy.zel"_s, u"second.zel"_s} << VStringList();
    // An empty value is not opened as a file, and although no document is left, no error is
    // expected either.
    VTest::newRow("empty value names no list")
        << VStringList{u"-F"_s, VString()} << VStringList() << VStringList();
    VTest::newRow("empty value beside a list")
        << VStringList{u"-F"_s, VString(), u"-F"_s, u"listOther"_s} << VStringList{u"second.zel"_s}
        << VStringList();
}

void TestZelFormatOptions::filesOption()
{
    VFETCH(VStringList, args);
    VFETCH(VStringList, files);
    VFETCH(VStringList, arguments);
    const VZelFormatOptions o = parse(args);
    VCOMPARE(o.errors(), VStringList());
    VCOMPARE(o.files(), files);
    VCOMPARE(o.arguments(), arguments);
    // The parse does not turn a list into the in-place flag. That happens per document, in the
    // optionsForFile call below.
    VVERIFY(!o.isInplace());
    // Every document of a list is formatted in place.
    VZelFormatSettings settings(u"zelformat"_s);
    // The rows with an empty -F value only are the counterpart: no list was read, so the flag has
    // to stay off.
    VCOMPARE(o.optionsForFile(u"dummy.zel"_s, &settings).isInplace(), !files.isEmpty());
}

void TestZelFormatOptions::unknownNewlineOnCommandLine()
{
    // Has to come before the parse, which prints the warning. The space before the comma belongs
    // to the message.
    VTest::ignoreMessage(VtWarningMsg, "Unknown line ending type Unix , using default");
    // The capital letter makes the name unknown. Unlike a bad semicolon rule this is no error: the
    // parse goes on with Unix line endings.
    VZelFormatOptions o = parse({u"-l"_s, u"Unix"_s, u"dummy.zel"_s});
    VCOMPARE(o.errors(), VStringList());
    VCOMPARE(o.newline(), VZelFormatOptionLineEndings::Unix);
    // Still given on the command line: a settings file does not change it.
    VVERIFY(writeFile(m_sandbox->path("newline/.zelformat.ini"), "NewlineType=windows\n"));
    VZelFormatSettings settings(u"zelformat"_s);
    VVERIFY(settings.search(m_sandbox->path("newline/doc.zel")));
    o.applySettings(settings);
    VCOMPARE(o.newline(), VZelFormatOptionLineEndings::Unix);
}

void TestZelFormatOptions::settingsOverCommandLine_data()
{
    VTest::addColumn<std::string>("ini");
    VTest::addColumn<VStringList>("args"); // "%doc" stands for the document's path
    VTest::addColumn<VZelFormatOptions>("expected");
    VTest::addColumn<VStringList>("warnings");
    // This text has a [General] header and the others have none. The expectations are the same in
    // kind, so keys before any header have to be read as if they stood under it.
    const std::string dummySettings = "[General]\nIndentWidth=4000\n";
    // UseTabs=false equals the default on purpose: only the row that also passes --tabs can tell
    // whether the file or the command line decided.
    const std::string toggledBools =
        "UseTabs=false\nNormalizeOrder=true\nObjectsSpacing=true\nFunctionsSpacing=true\n";
    const std::string everything = "UseTabs=true\nIndentWidth=3\nMaxColumnWidth=90\n"
                                   "NormalizeOrder=true\nNewlineType=windows\n"
                                   "ObjectsSpacing=true\nFunctionsSpacing=true\n"
                                   "SortImports=true\nSemicolonRule=essential\n";
    const VStringList none;
    // Most rows on this file expect a width of 4000 from it, and the optional callback adds what
    // the command line contributes on top.
    const auto width4000 = [](const std::function<void(VZelFormatOptions &)> &more = {}) {
        return options([more](VZelFormatOptions &o) {
            o.setIndentWidth(4000);
            if (more)
                more(o);
        });
    };
    const auto bools = [](bool tabs) {
        return options([tabs](VZelFormatOptions &o) {
            o.setTabsEnabled(tabs);
            o.setNormalizeEnabled(true);
            o.setObjectsSpacing(true);
            o.setFunctionsSpacing(true);
        });
    };

    VTest::newRow("command line wins (indent width)")
        << dummySettings << VStringList{placeholder, u"--indent-width"_s, u"20"_s}
        << options([](VZelFormatOptions &o) { o.setIndentWidth(20); }) << none;
    VTest::newRow("indent width from the file")
        << dummySettings << VStringList{placeholder} << width4000() << none;
    // Precedence is decided key by key: the file sets the width to 4000 and -W sets the column
    // width to 100, and both hold in the result.
    VTest::newRow("column width beside the file")
        << dummySettings << VStringList{placeholder, u"-W"_s, u"100"_s}
        << width4000([](VZelFormatOptions &o) { o.setMaxColumnWidth(100); }) << none;
    VTest::newRow("booleans from the file")
        << toggledBools << VStringList{placeholder} << bools(false) << none;
    VTest::newRow("command line wins (tabs)")
        << toggledBools << VStringList{placeholder, u"--tabs"_s} << bools(true) << none;
    // The document's path is not among the arguments here. Settings are still looked up for it,
    // because the test passes it to optionsForFile itself.
    VTest::newRow("with -F") << dummySettings << VStringList{u"-F"_s, u"listGood"_s} << width4000()
                             << none;
    VTest::newRow("semicolon rule from the file")
        << std::string("SemicolonRule=essential\n") << VStringList{placeholder}
        << options([](VZelFormatOptions &o) { o.setSemicolonRule(SemicolonRule::Essential); })
        << none;
    VTest::newRow("every key from the file")
        << everything << VStringList{placeholder} << options([](VZelFormatOptions &o) {
               o.setTabsEnabled(true);
               o.setIndentWidth(3);
               o.setMaxColumnWidth(90);
               o.setNormalizeEnabled(true);
               o.setNewline(VZelFormatOptionLineEndings::Windows);
               o.setObjectsSpacing(true);
               o.setFunctionsSpacing(true);
               o.setSortImports(true);
               o.setSemicolonRule(SemicolonRule::Essential);
           })
        << none;
    // The command line names a value for four keys, and the other five come from the file. The
    // rule "always" equals the default and still beats "essential" from the file, so the parser
    // has to remember that an option was given; comparing its value with the default would not do.
    VTest::newRow("command line wins everywhere")
        << everything << VStringList{placeholder, u"-w"_s, u"5"_s,    u"-W"_s,
                                     u"70"_s,     u"-l"_s, u"unix"_s, u"--semicolon-rule"_s,
                                     u"always"_s}
        << options([](VZelFormatOptions &o) {
               o.setTabsEnabled(true);
               o.setIndentWidth(5);
               o.setMaxColumnWidth(70);
               o.setNormalizeEnabled(true);
               o.setNewline(VZelFormatOptionLineEndings::Unix);
               o.setObjectsSpacing(true);
               o.setFunctionsSpacing(true);
               o.setSortImports(true);
           })
        << none;
    // The file sets all nine keys, and none of them may show. Only the width of 2 from the command
    // line remains.
    VTest::newRow("ignored settings")
        << everything << VStringList{placeholder, u"--ignore-settings"_s, u"-w"_s, u"2"_s}
        << options([](VZelFormatOptions &o) { o.setIndentWidth(2); }) << none;
    // Booleans are read from texts: TRUE and yes count as true, FALSE and 0 as false. The column
    // width of -7 is taken as it is, although the command line refuses values below -1. Only
    // "wide" cannot be used, which gives the warning and a width of 4.
    VTest::newRow("values as texts")
        << std::string("UseTabs=TRUE\nNormalizeOrder=FALSE\nObjectsSpacing=0\n"
                       "FunctionsSpacing=yes\nIndentWidth=wide\nMaxColumnWidth=-7\n"
                       "NewlineType=macos\n")
        << VStringList{placeholder} << options([](VZelFormatOptions &o) {
               o.setTabsEnabled(true);
               o.setFunctionsSpacing(true);
               o.setMaxColumnWidth(-7);
               o.setNewline(VZelFormatOptionLineEndings::OldMacOs);
           })
        << VStringList{u"Invalid value \"wide\" of IndentWidth in settings file %settings%, "
                       u"using 4"_s};
    // A width that is no number is reported with its key and file, and the
    // default applies.
    VTest::newRow("widths that are no numbers")
        << std::string("IndentWidth=two\nMaxColumnWidth=80px\n") << VStringList{placeholder}
        << options()
        << VStringList{
               u"Invalid value \"two\" of IndentWidth in settings file %settings%, using 4"_s,
               u"Invalid value \"80px\" of MaxColumnWidth in settings file %settings%, "
               u"using -1"_s};
    // An unknown line ending falls back to Unix and not to the default Native, so the expectation
    // has to set it. An unknown semicolon rule is a warning here, while on the command line it is
    // an error.
    VTest::newRow("bad names fall back")
        << std::string("NewlineType=dos\nSemicolonRule=never\n") << VStringList{placeholder}
        << options([](VZelFormatOptions &o) { o.setNewline(VZelFormatOptionLineEndings::Unix); })
        << VStringList{u"Unknown line ending type dos , using default"_s,
                       u"Invalid semicolon rule in settings file, using 'always'"_s};
    // Empty values are not treated as bad ones: no warning appears, and the line ending stays
    // Native.
    VTest::newRow("empty values keep the defaults")
        << std::string("IndentWidth=\nNewlineType=\n") << VStringList{placeholder} << options()
        << none;
}

void TestZelFormatOptions::settingsOverCommandLine()
{
    VFETCH(std::string, ini);
    VFETCH(VStringList, args);
    VFETCH(VZelFormatOptions, expected);
    VFETCH(VStringList, warnings);
    // The row's name becomes its folder, so that no row finds the settings file of another. Row
    // names therefore have to be unique and usable in a path.
    const VString folder = m_sandbox->path("rows/") + VString::fromUtf8(VTest::currentDataTag());
    const VString document = folder + u"/test.zel"_s;
    VVERIFY(writeFile(folder + u"/.zelformat.ini"_s, ini));
    VVERIFY(writeFile(document, "Item {}\n"));
    VStringList arguments;
    // The document's path depends on the row, so the data function cannot know it and puts the
    // placeholder in its place. Only an argument that equals it entirely is replaced.
    for (const VString &arg : args)
        arguments.append(arg == placeholder ? document : arg);
    const VZelFormatOptions parsed = parse(arguments);
    VCOMPARE(parsed.errors(), VStringList());
    // "%settings%" stands for the settings file's path.
    for (VString warning : warnings) {
        // Works on a copy of the text, as the path is known only now. The messages are announced
        // after the parse and before optionsForFile, so a warning printed by the parse itself
        // would still fail the test.
        warning.replace(u"%settings%"_s, folder + u"/.zelformat.ini"_s);
        VTest::ignoreMessage(VtWarningMsg, warning.toStdString().c_str());
    }
    VZelFormatSettings settings(u"zelformat"_s);
    // Looks for the settings file by the document's path and returns a new object with the command
    // line's choices kept on top.
    const VZelFormatOptions o = parsed.optionsForFile(document, &settings);
    COMPARE_FORMAT(o, expected);
}

void TestZelFormatOptions::applySettingsSkipsAndResets()
{
    VVERIFY(writeFile(m_sandbox->path("skip/.zelformat.ini"), "IndentWidth=\nUseTabs=true\n"));
    VZelFormatSettings settings(u"zelformat"_s);
    VVERIFY(settings.search(m_sandbox->path("skip/doc.zel")));

    // Changed through the setters and not by a parse, so none of these values counts as given on
    // the command line and settings are free to replace them.
    const auto changed = options([](VZelFormatOptions &o) {
        o.setIndentWidth(9);
        o.setMaxColumnWidth(50);
        o.setNewline(VZelFormatOptionLineEndings::Windows);
        o.setSortImports(true);
        o.setSemicolonRule(SemicolonRule::Essential);
    });
    // An empty value sets nothing; the declared defaults fill the other keys.
    VZelFormatOptions o = changed;
    // The width stays 9 because its value in the file is empty, and UseTabs=true is taken over.
    // Keys missing from the file go back to their defaults: the column width from 50 to -1, the
    // line ending from Windows to Native, sorting to off and the rule to Always.
    o.applySettings(settings);
    COMPARE_FORMAT(o, options([](VZelFormatOptions &e) {
                       e.setIndentWidth(9);
                       e.setTabsEnabled(true);
                   }));

    // Settings that read no file reset everything the command line did not
    // set.
    VZelFormatOptions reset = changed;
    // These settings were never searched, so no key has an empty value to protect it: even the
    // width goes from 9 back to 4.
    reset.applySettings(VZelFormatSettings(u"zelformat"_s));
    COMPARE_FORMAT(reset, VZelFormatOptions());

    // The counterpart of the case above: -S and -w 7 come from a parse, so the same reset must
    // leave them alone.
    VZelFormatOptions kept = parse({u"dummy.zel"_s, u"-S"_s, u"-w"_s, u"7"_s});
    kept.applySettings(VZelFormatSettings(u"zelformat"_s));
    COMPARE_FORMAT(kept, options([](VZelFormatOptions &e) {
                       e.setSortImports(true);
                       e.setIndentWidth(7);
                   }));
}

void TestZelFormatOptions::optionsForFile()
{
    // Two sibling folders, a settings file in the first only.
    VVERIFY(writeFile(m_sandbox->path("siblings/dir1/.zelformat.ini"), "IndentWidth=4000\n"));
    // The folder exists but holds no settings file, so a lookup for its document should end with
    // the defaults.
    VVERIFY(VDir().mkpath(m_sandbox->path("siblings/dir2")));
    const VString first = m_sandbox->path("siblings/dir1/test.zel");
    const VString second = m_sandbox->path("siblings/dir2/test.zel");

    const VZelFormatOptions parsed = parse({u"dummy.zel"_s, u"-t"_s});
    VZelFormatSettings settings(u"zelformat"_s);
    const VZelFormatOptions forFirst = parsed.optionsForFile(first, &settings);
    // The value is kept as the text of the file, "4000", and becomes a number only when it is
    // applied to the options.
    VCOMPARE(settings.value(u"IndentWidth"_s), VVariant(u"4000"_s));
    // The same settings object is used again, so what it read for the first folder must not carry
    // over: the expected width is 4, not 4000.
    const VZelFormatOptions forSecond = parsed.optionsForFile(second, &settings);
    const auto expected = [](int width) {
        return options([width](VZelFormatOptions &o) {
            o.setTabsEnabled(true);
            o.setIndentWidth(width);
        });
    };
    COMPARE_FORMAT(forFirst, expected(4000));
    COMPARE_FORMAT(forSecond, expected(4));
    // Neither -i nor a -F list was given, so the document is not to be changed in place.
    VVERIFY(!forFirst.isInplace());
    // The options themselves are not changed.
    COMPARE_FORMAT(parsed, expected(4));

    // --ignore-settings does not search at all.
    const VZelFormatOptions ignoring = parse({u"dummy.zel"_s, u"--ignore-settings"_s});
    // A fresh object, because the one above has already searched. If its current file is still
    // empty after the call, no search took place.
    VZelFormatSettings untouched(u"zelformat"_s);
    COMPARE_FORMAT(ignoring.optionsForFile(first, &untouched), VZelFormatOptions());
    VCOMPARE(untouched.currentSettingsFile(), VString());

    // Without a settings object the command line is all there is.
    COMPARE_FORMAT(parsed.optionsForFile(first, nullptr), expected(4));
}

void TestZelFormatOptions::detectLineEndings_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<LineEndings>("expected");
    VTest::addColumn<VString>("warning");
    const VString unknown = u"Unknown line ending in file, using default"_s;
    const VString invalid = u"Invalid line ending in file, using default"_s;
    // The rows follow the first carriage return and the first line feed of the text. Only a line
    // feed means Unix, only a carriage return OldMacOs, and a line feed directly after the
    // carriage return Windows. Where both occur in another arrangement, a warning is printed and
    // Unix is used.
    VTest::newRow("line feed") << u"a\nb"_s << LineEndings::Unix << VString();
    VTest::newRow("carriage return and line feed")
        << u"a\r\nb\n"_s << LineEndings::Windows << VString();
    VTest::newRow("carriage return") << u"a\rb\r"_s << LineEndings::OldMacOs << VString();
    // The first carriage return is at index 1 and the first line feed at index 2, so the text
    // counts as Windows. The lone line feed and the lone carriage return that follow change
    // nothing and give no warning.
    VTest::newRow("only the first breaks count")
        << u"a\r\nb\nc\r"_s << LineEndings::Windows << VString();
    VTest::newRow("line feed first") << u"a\nb\r\n"_s << LineEndings::Unix << invalid;
    // The carriage return is at index 1 and the line feed at index 3, so they do not form a pair,
    // and the text has neither a Windows nor an old Mac OS ending.
    VTest::newRow("lone carriage return, line feed later")
        << u"a\rb\nc"_s << LineEndings::Unix << invalid;
    // Without a line break nothing can be told, which has a warning of its own. The empty text in
    // the next row is treated in the same way.
    VTest::newRow("no line break") << u"abc"_s << LineEndings::Unix << unknown;
    VTest::newRow("empty") << VString() << LineEndings::Unix << unknown;
}

void TestZelFormatOptions::detectLineEndings()
{
    VFETCH(VString, text);
    VFETCH(LineEndings, expected);
    VFETCH(VString, warning);
    // An empty text in the column means that no warning is expected, and one that appears all the
    // same fails the test through failOnWarning.
    if (!warning.isEmpty())
        VTest::ignoreMessage(VtWarningMsg, warning.toStdString().c_str());
    VCOMPARE(VZelFormatOptions::detectLineEndings(text), expected);
}

void TestZelFormatOptions::parseEndings_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VZelFormatOptionLineEndings>("expected");
    VTest::addColumn<bool>("warns");
    VTest::newRow("unix") << u"unix"_s << VZelFormatOptionLineEndings::Unix << false;
    VTest::newRow("windows") << u"windows"_s << VZelFormatOptionLineEndings::Windows << false;
    VTest::newRow("macos") << u"macos"_s << VZelFormatOptionLineEndings::OldMacOs << false;
    VTest::newRow("native") << u"native"_s << VZelFormatOptionLineEndings::Native << false;
    VTest::newRow("capital letter") << u"Unix"_s << VZelFormatOptionLineEndings::Unix << true;
    // The fallback is Unix even for a misspelt "Native", so a wrong letter case does change the
    // result here, whereas for "Unix" only the warning gives it away.
    VTest::newRow("other") << u"Native"_s << VZelFormatOptionLineEndings::Unix << true;
    // An empty name warns when it is parsed directly. An empty NewlineType in a settings file
    // gives no warning, so the code that applies settings has to skip it before it gets here.
    VTest::newRow("empty") << u""_s << VZelFormatOptionLineEndings::Unix << true;
}

void TestZelFormatOptions::parseEndings()
{
    VFETCH(VString, text);
    VFETCH(VZelFormatOptionLineEndings, expected);
    VFETCH(bool, warns);
    // The name is put into the message unchanged, so for the empty name two spaces stand in a row
    // before the comma.
    if (warns)
        VTest::ignoreMessage(
            VtWarningMsg,
            ("Unknown line ending type " + text.toStdString() + " , using default").c_str());
    VCOMPARE(VZelFormatOptions::parseEndings(text), expected);
}

VTEST_MAIN(TestZelFormatOptions)
