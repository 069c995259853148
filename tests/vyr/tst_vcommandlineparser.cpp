// VCommandLineParser and VCommandLineOption: the parsing rules (a table of
// command lines), option definitions, the help text, and process(), which
// ends the program (checked through fx_child's "cmdline" mode).

#include "vyr/core/vcommandlineoption.h"
#include "vyr/core/vcommandlineparser.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vprocess.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <climits>
#include <string>
#include <unistd.h>

namespace {

// Lets the tables write string lists as braces of C strings. The items are decoded as UTF-8, which
// the non-ASCII pieces of the help text need.
VStringList list(std::initializer_list<const char *> items)
{
    VStringList result;
    for (const char *item : items)
        result.append(VString::fromUtf8(item));
    return result;
}

// Finds the helper program next to the running test, whatever the current directory is: "/a/b/tst"
// becomes "/a/b/fx_child". Returns a null string if the link cannot be read.
VString childProgram()
{
    char buffer[PATH_MAX];
    // readlink() does not add a terminating zero, so the path is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return VString();
    std::string path(buffer, size_t(n));
    // rfind() + 1 keeps the slash, so the name can be appended directly.
    return VString::fromUtf8((path.substr(0, path.rfind('/') + 1) + "fx_child").c_str());
}

// The options of a formatter-like tool.
void setUp(VCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addOption(VCommandLineOption(list({"V", "verbose"}), VString("Verbose mode.")));
    // The third argument names the value, which makes this an option that takes one; the help
    // shows it as <width>. The fourth is the default that value() returns when the option is
    // absent. parse_data() expects this 4 and the -1 below, so they change together.
    parser.addOption(VCommandLineOption(list({"w", "indent-width"}), VString("Indent."),
                                        VString("width"), VString("4")));
    parser.addOption(VCommandLineOption(list({"W", "column-width"}), VString("Columns."),
                                        VString("width"), VString("-1")));
    // Takes a value but has no default, so values() gives an empty list when it is absent.
    parser.addOption(
        VCommandLineOption(list({"b", "build-dir"}), VString("Build folder."), VString("dir")));
    // Without a value name an option is a flag, and giving it a value is an error.
    parser.addOption(VCommandLineOption(list({"f", "force"}), VString("Force.")));
    parser.addOption(VCommandLineOption(list({"t", "tabs"}), VString("Tabs.")));
    parser.addOption(VCommandLineOption(VString("dry-run"), VString("Dry run.")));
    parser.addPositionalArgument(VString("filenames"), VString("Files."));
}

} // namespace

// parse() compares every column for every row, so each row also states what its command line must
// leave alone: defaults, other flags and positional arguments. A new option in setUp() that
// changes one of these results has to be reflected in all rows.
class TestVCommandLineParser : public VObject
{
    V_OBJECT(TestVCommandLineParser, VObject)

public:
    void parse_data();
    void parse();
    void optionDefinitions();
    void helpText();
    void process_data();
    void process();

    V_META_BEGIN
    V_SLOT(parse_data)
    V_SLOT(parse)
    V_SLOT(optionDefinitions)
    V_SLOT(helpText)
    V_SLOT(process_data)
    V_SLOT(process)
    V_META_END
};

void TestVCommandLineParser::parse_data()
{
    VTest::addColumn<VStringList>("arguments"); // after the program name
    VTest::addColumn<VString>("error");         // empty: parsing succeeds
    VTest::addColumn<VString>("width");         // value("w")
    VTest::addColumn<VString>("column");        // value("column-width")
    VTest::addColumn<VStringList>("buildDirs"); // values("b")
    VTest::addColumn<VStringList>("flags");     // the flags set among V, f, t, dry-run
    VTest::addColumn<VStringList>("positional");

    // The results for an option that is not given; they repeat the defaults of setUp().
    const VString four("4"), minusOne("-1");
    VTest::newRow("defaults") << VStringList() << VString() << four << minusOne << VStringList()
                              << VStringList() << VStringList();
    VTest::newRow("value as next argument")
        << list({"-w", "2", "file.zel"}) << VString() << VString("2") << minusOne << VStringList()
        << VStringList() << list({"file.zel"});
    VTest::newRow("value joined with equals")
        << list({"-w=2"}) << VString() << VString("2") << minusOne << VStringList() << VStringList()
        << VStringList();
    VTest::newRow("long name with equals")
        << list({"--indent-width=8"}) << VString() << VString("8") << minusOne << VStringList()
        << VStringList() << VStringList();
    VTest::newRow("long name, value next")
        << list({"--indent-width", "8", "a", "b"}) << VString() << VString("8") << minusOne
        << VStringList() << VStringList() << list({"a", "b"});
    // An option that takes a value consumes the next argument even if that starts with a dash.
    // Otherwise -11111 would be read as a cluster of unknown letters.
    VTest::newRow("value starting with a dash")
        << list({"-W", "-11111", "x.zel"}) << VString() << four << VString("-11111")
        << VStringList() << VStringList() << list({"x.zel"});
    VTest::newRow("value with blanks")
        << list({"-W", "expect integer"}) << VString() << four << VString("expect integer")
        << VStringList() << VStringList() << VStringList();
    // Once a letter that takes a value is reached, the rest of the argument is its value: "4x" is
    // not split into further letters.
    VTest::newRow("value glued to the letter")
        << list({"-w4x"}) << VString() << VString("4x") << minusOne << VStringList()
        << VStringList() << VStringList();
    // Neither letter takes a value, so "a" stays positional.
    VTest::newRow("cluster of flags") << list({"-ft", "a"}) << VString() << four << minusOne
                                      << VStringList() << list({"f", "t"}) << list({"a"});
    // t is set as a flag, then w ends the cluster and takes its value from the next argument.
    VTest::newRow("cluster ending in a value")
        << list({"-tw", "3"}) << VString() << VString("3") << minusOne << VStringList()
        << list({"t"}) << VStringList();
    // Both names feed the same option, and the values keep the order of the command line.
    VTest::newRow("option twice keeps both values")
        << list({"--build-dir", "P1", "-b", "P2"}) << VString() << four << minusOne
        << list({"P1", "P2"}) << VStringList() << VStringList();
    VTest::newRow("last value wins for value()")
        << list({"-w", "1", "--indent-width", "9"}) << VString() << VString("9") << minusOne
        << VStringList() << VStringList() << VStringList();
    VTest::newRow("short name sets the long one")
        << list({"-V", "--dry-run"}) << VString() << four << minusOne << VStringList()
        << list({"V", "dry-run"}) << VStringList();
    // The whole name has to be tried before the argument is split into letters; split, it would
    // fail at the unknown 'd'.
    VTest::newRow("long name with one dash") << list({"-dry-run"}) << VString() << four << minusOne
                                             << VStringList() << list({"dry-run"}) << VStringList();
    // After the double dash, "-w" is an ordinary argument and asks for no value. The "--" itself
    // is dropped.
    VTest::newRow("double dash ends options")
        << list({"-f", "--", "-w", "--x"}) << VString() << four << minusOne << VStringList()
        << list({"f"}) << list({"-w", "--x"});
    VTest::newRow("lone dash is positional") << list({"-"}) << VString() << four << minusOne
                                             << VStringList() << VStringList() << list({"-"});
    VTest::newRow("unknown long option")
        << list({"--nope"}) << VString("Unknown option 'nope'.") << four << minusOne
        << VStringList() << VStringList() << VStringList();
    // Letters are handled from left to right, so f is already set when x fails, and the message
    // names only that letter.
    VTest::newRow("unknown letter in a cluster")
        << list({"-fx"}) << VString("Unknown option 'x'.") << four << minusOne << VStringList()
        << list({"f"}) << VStringList();
    // What came before the error is kept, here the positional "file", while value() still gives
    // the default 4.
    VTest::newRow("missing value")
        << list({"file", "-w"}) << VString("Missing value after '-w'.") << four << minusOne
        << VStringList() << VStringList() << list({"file"});
    // The flag counts as set even though its value is rejected.
    VTest::newRow("value for a flag")
        << list({"--force=yes"}) << VString("Unexpected value after '--force'.") << four << minusOne
        << VStringList() << list({"f"}) << VStringList();
}

void TestVCommandLineParser::parse()
{
    VFETCH(VStringList, arguments);
    VFETCH(VString, error);
    VFETCH(VString, width);
    VFETCH(VString, column);
    VFETCH(VStringList, buildDirs);
    VFETCH(VStringList, flags);
    VFETCH(VStringList, positional);

    VCommandLineParser parser;
    setUp(parser);
    // The first entry is taken as the program name, so "tool" must not turn up among the
    // positional arguments.
    VStringList all = list({"tool"});
    all.append(arguments);
    // parse() returns true exactly for the rows without an error text. The checks below run for
    // failed rows as well, because the state after an error is part of what the table fixes.
    VCOMPARE(parser.parse(all), error.isEmpty());
    VCOMPARE(parser.errorText(), error);
    VCOMPARE(parser.value(VString("w")), width);
    VCOMPARE(parser.value(VString("indent-width")), width);
    VCOMPARE(parser.value(VString("column-width")), column);
    VCOMPARE(parser.values(VString("b")), buildDirs);
    VCOMPARE(parser.values(VString("build-dir")), buildDirs);
    // Goes through all flags and not only the expected ones, so a flag that is set by mistake is
    // caught too. The flags column must use these four names.
    for (const char *flag : {"V", "f", "t", "dry-run"})
        VCOMPARE(parser.isSet(VString(flag)), flags.contains(VString(flag)));
    VCOMPARE(parser.isSet(VString("verbose")), parser.isSet(VString("V")));
    VCOMPARE(parser.isSet(VString("force")), parser.isSet(VString("f")));
    VCOMPARE(parser.positionalArguments(), positional);
}

void TestVCommandLineParser::optionDefinitions()
{
    // Announces the warnings before the code that causes them. The first three come from the
    // option built next, the one for "-" from the option that addOption() refuses further down.
    for (const char *bad : {"", "-bad", "a=b", "-"}) {
        const std::string warning =
            std::string("VCommandLineOption: invalid option name \"") + bad + "\"";
        VTest::ignoreMessage(VtWarningMsg, warning.c_str());
    }
    VCommandLineOption option(list({"x", "", "-bad", "a=b", "extra"}), VString("Desc."),
                              VString("value"), VString("d"));
    VCOMPARE(option.names(), list({"x", "extra"})); // invalid names are dropped
    VCOMPARE(option.defaultValues(), list({"d"}));
    // Replaces the defaults instead of adding to them: "d" is gone.
    option.setDefaultValues(list({"1", "2"}));
    VCOMPARE(option.defaultValues(), list({"1", "2"}));

    VCommandLineParser parser;
    VVERIFY(parser.addOption(option));
    // One name that is taken is enough to refuse the option, even though "y" is free.
    VVERIFY(!parser.addOption(VCommandLineOption(list({"y", "extra"})))); // "extra" is taken
    VVERIFY(!parser.addOption(VCommandLineOption(VString("-"))));         // no valid name
    VVERIFY(parser.parse(list({"tool"})));
    // Defaults do not make an option set, so isSet() tells a given value from a default one.
    VVERIFY(!parser.isSet(option));
    VCOMPARE(parser.values(option), list({"1", "2"})); // every default when absent
    // With several values, value() gives the last, for defaults as well as for given ones.
    VCOMPARE(parser.value(option), VString("2"));
    // A given value replaces all defaults: the list is just "v", not "1", "2", "v". The same
    // parser can parse again.
    VVERIFY(parser.parse(list({"tool", "--extra", "v"})));
    VVERIFY(parser.isSet(option));
    VCOMPARE(parser.values(VString("x")), list({"v"}));
    // Gives the name as it was typed, "extra", and not the first name "x".
    VCOMPARE(parser.optionNames(), list({"extra"}));

    // Asking for an option nobody defined warns and gives nothing.
    VTest::ignoreMessage(VtWarningMsg, "VCommandLineParser: option not defined: \"nope\"");
    VCOMPARE(parser.value(VString("nope")), VString());
}

void TestVCommandLineParser::helpText()
{
    VCommandLineParser parser;
    parser.setApplicationDescription(VString("First line.\nSecond line."));
    setUp(parser);
    parser.addOption(VCommandLineOption(
        list({"S", "sort"}), VString::fromUtf8("Sort.\n\xE2\x99\xA6\xE2\x99\xA6\nSection")));
    VVERIFY(parser.parse(list({"/some/path/tool"})));
    const VString help = parser.helpText();
    // The expected text begins at the blank before [options], so the check does not depend on how
    // the program name is shown. On failure the whole help text is printed.
    VVERIFY2(help.contains(VString(" [options] filenames\nFirst line.\nSecond line.\n")),
             help.toStdString().c_str());
    VVERIFY(help.contains(VString("  -h, --help ")));
    VVERIFY(help.contains(VString("  -w, --indent-width <width>  Indent. (default: 4)\n")));
    VVERIFY(help.contains(VString("\n  --dry-run ")));
    // Continuation lines of a description line up under its first line.
    const vsizetype sort = help.indexOf(VString("  -S, --sort"));
    VVERIFY(sort >= 0);
    // Column where the description starts, counted from zero: its position minus that of the line
    // feed before it, minus one. With the line feed at 100 and "Sort." at 131 it is 30. Measuring
    // it keeps the test free of a fixed layout width.
    const vsizetype column =
        help.indexOf(VString("Sort."), sort) - help.lastIndexOf(u'\n', sort) - 1;
    // The second line must consist of exactly that many blanks followed by the two symbols.
    const VString second = VString(column, u' ') + VString::fromUtf8("\xE2\x99\xA6\xE2\x99\xA6\n");
    VVERIFY2(help.contains(second), help.toStdString().c_str());
    VVERIFY(help.contains(VString("\nArguments:\n  filenames")));
}

// process() prints help or version and ends the program with 0, or prints
// the error and ends it with 1; with good arguments the program goes on.
void TestVCommandLineParser::process_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::addColumn<int>("exitCode");
    // Every piece must occur in the standard output; an empty list means that the output must be
    // empty.
    VTest::addColumn<VStringList>("outContains");
    // An empty text means that the error output is not checked at all.
    VTest::addColumn<VString>("errContains");
    // The child only reaches this output if process() returns. The value -3 also shows that a
    // leading dash survives the way through a real command line.
    VTest::newRow("runs on") << list({"-w", "-3", "a", "b"}) << 0 << list({"width=-3 files=a,b\n"})
                             << VString();
    // Help is printed and the program ends, although a valid option follows.
    VTest::newRow("help") << list({"--help", "-w", "2"}) << 0
                          << list({"Usage: fx_child [options] filenames\n",
                                   "Checks the command line.\nSecond line.\n",
                                   "-w, --indent-width <width>", "\xE2\x99\xA6\xE2\x99\xA6\n",
                                   "Arguments:\n  filenames"})
                          << VString();
    VTest::newRow("version") << list({"-v"}) << 0 << list({"fx_child 1.2.3\n"}) << VString();
    VTest::newRow("unknown option")
        << list({"--nope"}) << 1 << VStringList() << VString("Unknown option 'nope'.");
    VTest::newRow("missing value")
        << list({"-w"}) << 1 << VStringList() << VString("Missing value after '-w'.");
}

void TestVCommandLineParser::process()
{
    VFETCH(VStringList, arguments);
    VFETCH(int, exitCode);
    VFETCH(VStringList, outContains);
    VFETCH(VString, errContains);
    VProcess child;
    // The first argument selects the mode of the child; the arguments under test follow it.
    VStringList all = list({"cmdline"});
    all.append(arguments);
    child.start(childProgram(), all);
    // Waits at most 20 seconds. The exit code and the complete output are only available once the
    // child has ended.
    VVERIFY(child.waitForFinished(20000));
    // Checked before the exit code, which says nothing about process() if the child crashed.
    VCOMPARE(child.exitStatus(), VProcess::NormalExit);
    VCOMPARE(child.exitCode(), exitCode);
    const VString out = VString::fromUtf8(child.readAllStandardOutput());
    const VString err = VString::fromUtf8(child.readAllStandardError());
    for (const VString &part : outContains)
        VVERIFY2(out.contains(part), out.toStdString().c_str());
    // The rows with an error expect nothing here: the message belongs on the error output alone.
    if (outContains.isEmpty())
        VCOMPARE(out, VString());
    if (!errContains.isEmpty())
        VVERIFY2(err.contains(errContains), err.toStdString().c_str());
}

VTEST_MAIN(TestVCommandLineParser)
