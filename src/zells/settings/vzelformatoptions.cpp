/*
 * Turns a formatter's command line and a settings file into one set of formatting options.
 * buildCommandLineOptions parses the arguments, checks the input names and records in m_setOptions
 * which formatting options were given explicitly. optionsForFile then copies that result for one
 * input file and, when a settings file is found for it, lets applySettings fill in the options
 * whose bit is not set, so the command line wins over the settings. A bad command line ends in
 * m_errors, while a bad value in a settings file only logs a warning or falls back to a default.
 */
#include "zells/settings/vzelformatoptions.h"

#include "zells/settings/vzelformatsettings.h"

#include "zeldom/vzeldomfilereading.h"

#include "vyr/core/vcommandlineoption.h"
#include "vyr/core/vcommandlineparser.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

#include <optional>

using namespace Vyr::Literals;

namespace {

using SemicolonRule = VZelJS::Dom::LineWriterOptions::SemicolonRule;

// The match is exact and case-sensitive, so "Always" gives no rule. The empty result leaves the
// reaction to the caller: buildCommandLineOptions reports an error, applySettings warns and takes
// Always.
std::optional<SemicolonRule> parseSemicolonRule(const VString &text)
{
    if (text == u"always"_s)
        return SemicolonRule::Always;
    if (text == u"essential"_s)
        return SemicolonRule::Essential;
    return std::nullopt;
}

VString quoted(const VString &text)
{
    return u"\""_s + text + u"\""_s;
}

// The help's heading of the options that a settings file can set too.
VString formattingOptionsHeading()
{
    // A rule of 18 diamond characters (U+2666), printed above and below the heading text.
    const VString line(18, VChar(char16_t(0x2666)));
    return u"\n"_s + line + u"\nFormatting options\n"_s + line;
}

} // namespace

VZelFormatOptions::VZelFormatOptions()
{
    // With neither -n nor a NormalizeOrder key, setNormalizeEnabled is not called by the code
    // below, so this value stays in force.
    m_options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
}

// Fills the options in stages and returns at the first error, with the message in m_errors and
// whatever was set up to then. A caller has to look at m_errors before using the rest. The order
// of the stages decides which error is reported when several arguments are wrong.
VZelFormatOptions VZelFormatOptions::buildCommandLineOptions(const VStringList &arguments)
{
    VZelFormatOptions options;

    VCommandLineParser parser;
    parser.setApplicationDescription(
        u"Formats ZEL files according to the ZEL Coding Conventions.\n"
        "Options below the \"Formatting options\" section can also be set via .zelformat.ini "
        "unless --ignore-settings is used"_s);
    parser.addHelpOption();
    parser.addVersionOption();

    const VCommandLineOption verboseOption(VStringList{u"V"_s, u"verbose"_s},
                                           u"Verbose mode. Outputs more detailed information."_s);
    const VCommandLineOption writeDefaultsOption(
        u"write-defaults"_s,
        u"Writes defaults settings to .zelformat.ini and exits (Warning: This will overwrite "
        "any existing settings and comments!)"_s);
    const VCommandLineOption ignoreSettingsOption(
        u"ignore-settings"_s,
        u"Ignores all settings files and only takes command line options into consideration"_s);
    const VCommandLineOption filesOption(VStringList{u"F"_s, u"files"_s},
                                         u"Format all files listed in file, in-place"_s, u"file"_s);
    const VCommandLineOption dryRunOption(
        u"dry-run"_s,
        u"Prints the settings file that would be used for this instance.This is useful to see "
        "what settings would be used without actually performing anything."_s);
    const VCommandLineOption settingsOption(
        VStringList{u"s"_s, u"settings"_s},
        u"Use the specified .zelformat.ini file as the only configuration source.Overrides "
        "any per-directory configuration lookup."_s,
        u"file"_s);
    const VCommandLineOption inplaceOption(
        VStringList{u"i"_s, u"inplace"_s},
        u"Edit file in-place instead of outputting to stdout."_s);
    // The heading hangs on the end of the --force text, so --force has to stay directly before
    // --tabs in the addOptions list for the heading to stand above the formatting options.
    const VCommandLineOption forceOption(VStringList{u"f"_s, u"force"_s},
                                         u"Continue even if an error has occurred."_s +
                                             formattingOptionsHeading());
    const VCommandLineOption tabsOption(VStringList{u"t"_s, u"tabs"_s},
                                        u"Use tabs instead of spaces."_s);
    const VCommandLineOption indentWidthOption(VStringList{u"w"_s, u"indent-width"_s},
                                               u"How many spaces are used when indenting."_s,
                                               u"width"_s, u"4"_s);
    const VCommandLineOption columnWidthOption(
        VStringList{u"W"_s, u"column-width"_s},
        u"Breaks the line into multiple lines if exceedes the specified width. Use -1 to "
        "disable line wrapping. (default)"_s,
        u"width"_s, u"-1"_s);
    const VCommandLineOption normalizeOption(
        VStringList{u"n"_s, u"normalize"_s},
        u"Reorders the attributes of the objects according to the ZEL Coding Guidelines."_s);
    const VCommandLineOption newlineOption(
        VStringList{u"l"_s, u"newline"_s},
        u"Override the new line format to use (native macos unix windows)."_s, u"newline"_s,
        u"native"_s);
    const VCommandLineOption objectsSpacingOption(
        u"objects-spacing"_s,
        u"Ensure spaces between objects (only works with normalize option)."_s);
    const VCommandLineOption functionsSpacingOption(
        u"functions-spacing"_s,
        u"Ensure spaces between functions (only works with normalize option)."_s);
    const VCommandLineOption sortImportsOption(
        VStringList{u"S"_s, u"sort-imports"_s},
        u"Sort imports alphabetically (Warning: this might change semantics if a given name "
        "identifies types in multiple modules!)."_s);
    const VCommandLineOption semicolonRuleOption(
        u"semicolon-rule"_s,
        u"Specify the semicolon rule to use (always, essential).\n"
        "always: always adds semicolon [default].\n"
        "essential: adds only when ASI wouldn't be relied on."_s,
        u"rule"_s, u"always"_s);

    parser.addOptions({verboseOption, writeDefaultsOption, ignoreSettingsOption, filesOption,
                       dryRunOption, settingsOption, inplaceOption, forceOption, tabsOption,
                       indentWidthOption, columnWidthOption, normalizeOption, newlineOption,
                       objectsSpacingOption, functionsSpacingOption, sortImportsOption,
                       semicolonRuleOption});
    parser.addPositionalArgument(u"filenames"_s, u"files to be processed by zelformat"_s);

    parser.process(arguments);

    // Comes before the check for input files, because writing the defaults needs none. No other
    // option is read in this case.
    if (parser.isSet(writeDefaultsOption)) {
        options.m_writeDefaults = true;
        return options;
    }

    // Works on the options by reference but returns a copy, so "return fail(...)" hands back
    // everything set so far together with the new message.
    const auto fail = [&options](const VString &error) {
        options.m_errors.append(error);
        return options;
    };

    const VStringList positional = parser.positionalArguments();
    // An -F option is enough without positional names; its lists supply the files.
    if (positional.isEmpty() && !parser.isSet(filesOption))
        return fail(u"Error: Expected at least one input file."_s);

    bool indentWidthOk = false;
    // Read even without -w, where the option's default "4" converts cleanly. A text such as "abc"
    // clears the flag and fails. The number is only stored further down, once -w is known to be
    // given.
    const int indentWidth = parser.value(indentWidthOption).toInt(&indentWidthOk, 10);
    if (!indentWidthOk)
        return fail(u"Error: Invalid value passed to -w"_s);

    // Every -F list is read, in the order given; empty values name no list.
    VStringList files;
    // Not the same as isSet(filesOption): an -F with an empty value leaves this false, so the
    // positional names are still checked for existence below.
    bool listGiven = false;
    for (const VString &listPath : parser.values(filesOption)) {
        if (listPath.isEmpty())
            continue;
        listGiven = true;
        // A regular file only, read like any document (a pipe would wait).
        VByteArray listBytes;
        if (!VZelJS::Dom::readRegularFile(listPath, &listBytes, nullptr))
            return fail(u"Error: Could not open file "_s + quoted(listPath) + u" for option -F."_s);
        // Marks where this list's entries begin in the shared files list, so that the checks below
        // look at this list alone.
        const vsizetype firstEntry = files.size();
        // Windows line ends are reduced to a plain line feed first; otherwise each name would keep
        // a trailing carriage return and the existence check would look for the wrong file.
        const VString listText = VString::fromUtf8(listBytes).replace(u"\r\n"_s, u"\n"_s);
        for (const VString &line : listText.split(u'\n')) {
            if (!line.isEmpty())
                files.append(line);
        }
        // Comparing with firstEntry catches a blank list even after a good one: if the first list
        // gave 3 names and the second none, firstEntry and the size are both 3, and the second is
        // reported.
        if (files.size() == firstEntry)
            return fail(u"Error: File "_s + quoted(listPath) + u" for option -F is empty."_s);
        for (vsizetype i = firstEntry; i < files.size(); ++i) {
            if (!VFileInfo::exists(files.at(i)))
                return fail(u"Error: Entry "_s + quoted(files.at(i)) + u" of file "_s +
                            quoted(listPath) + u" passed to option -F could not be found."_s);
        }
    }
    if (!listGiven) {
        for (const VString &argument : positional) {
            if (!VFileInfo::exists(argument))
                return fail(u"Error: Could not find file "_s + quoted(argument) + u"."_s);
        }
    }

    options.m_verbose = parser.isSet(verboseOption);
    options.m_inplace = parser.isSet(inplaceOption);
    options.m_force = parser.isSet(forceOption);
    options.m_ignoreSettings = parser.isSet(ignoreSettingsOption);

    // The format switches: on when given, and marked as set.
    const struct
    {
        const VCommandLineOption &option;
        // The setter is only ever called with true, so these switches can turn a feature on from
        // the command line but not off.
        void (VZelFormatOptions::*turnOn)(bool);
        SetOption bit;
    } switches[] = {
        {tabsOption, &VZelFormatOptions::setTabsEnabled, TabsSet},
        {normalizeOption, &VZelFormatOptions::setNormalizeEnabled, NormalizeSet},
        {objectsSpacingOption, &VZelFormatOptions::setObjectsSpacing, ObjectsSpacingSet},
        {functionsSpacingOption, &VZelFormatOptions::setFunctionsSpacing, FunctionsSpacingSet},
        {sortImportsOption, &VZelFormatOptions::setSortImports, SortImportsSet},
    };
    for (const auto &entry : switches) {
        if (parser.isSet(entry.option)) {
            (options.*entry.turnOn)(true);
            // Without the bit, a settings file with UseTabs=false would undo a -t in
            // applySettings.
            options.m_setOptions |= entry.bit;
        }
    }
    // The isSet test keeps the default "4" from counting as a choice of the user; without it,
    // IndentWidth in a settings file would never apply.
    if (parser.isSet(indentWidthOption)) {
        options.setIndentWidth(indentWidth);
        options.m_setOptions |= IndentWidthSet;
    }
    // An unknown name is no error here: parseEndings warns and yields Unix. The bit is set all the
    // same, so a NewlineType key is then ignored.
    if (parser.isSet(newlineOption)) {
        options.m_setOptions |= NewlineSet;
        options.setNewline(parseEndings(parser.value(newlineOption)));
    }
    if (parser.isSet(semicolonRuleOption)) {
        options.m_setOptions |= SemicolonRuleSet;
        const std::optional<SemicolonRule> rule =
            parseSemicolonRule(parser.value(semicolonRuleOption));
        if (!rule)
            return fail(u"Error: Invalid value passed to --semicolon-rule. Must be 'always' or "
                        "'essential'."_s);
        options.setSemicolonRule(*rule);
    }

    // Stored before -W is checked, so a failing -W returns with both lists filled; m_errors, not
    // an empty list, tells that parsing failed.
    options.m_files = files;
    options.m_arguments = positional;

    if (parser.isSet(columnWidthOption)) {
        bool ok = false;
        const int width = parser.value(columnWidthOption).toInt(&ok, 10);
        // -1, which turns wrapping off, is the lowest value accepted: "80" and "-1" pass, "-2" and
        // "wide" fail.
        if (!ok || width < -1)
            return fail(u"Error: Invalid value passed to -W. Must be an integer >= -1"_s);
        options.setMaxColumnWidth(width);
        options.m_setOptions |= MaxColumnWidthSet;
    }
    return options;
}

// Overlays the settings on the options already held. Given -w 2 and IndentWidth=8, the width stays
// 2; without -w it becomes 8. Keys the settings lack leave the present value untouched.
void VZelFormatOptions::applySettings(const VZelFormatSettings &settings)
{
    // Keys the command line set, or the settings leave empty, are skipped.
    const auto take = [&](SetOption bit, const VString &key) -> std::optional<VVariant> {
        // The empty optional means "leave this option alone", which keeps it apart from a key
        // whose value is false or 0.
        if (isSetOnCommandLine(bit) || !settings.isSet(key))
            return std::nullopt;
        return settings.value(key);
    };
    // A width that does not read as a number is reported, naming the key and
    // the file, and the default applies.
    const VZelFormatOptions defaults;
    // Falls back whenever the value does not convert; the result of reportBadValue only decides
    // whether the warning is logged.
    const auto number = [&settings](const VString &key, const VVariant &value, int fallback) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (ok)
            return n;
        if (settings.reportBadValue(key)) {
            vWarning().noquote() << "Invalid value \"" + value.toString() + "\" of " + key +
                                        " in settings file " + settings.currentSettingsFile() +
                                        ", using " + VString::number(fallback);
        }
        return fallback;
    };
    if (const auto value = take(IndentWidthSet, u"IndentWidth"_s))
        setIndentWidth(number(u"IndentWidth"_s, *value, defaults.indentWidth()));
    if (const auto value = take(TabsSet, u"UseTabs"_s))
        setTabsEnabled(value->toBool());
    if (const auto value = take(MaxColumnWidthSet, u"MaxColumnWidth"_s))
        setMaxColumnWidth(number(u"MaxColumnWidth"_s, *value, defaults.maxColumnWidth()));
    if (const auto value = take(NormalizeSet, u"NormalizeOrder"_s))
        setNormalizeEnabled(value->toBool());
    if (const auto value = take(NewlineSet, u"NewlineType"_s))
        setNewline(parseEndings(value->toString()));
    if (const auto value = take(ObjectsSpacingSet, u"ObjectsSpacing"_s))
        setObjectsSpacing(value->toBool());
    if (const auto value = take(FunctionsSpacingSet, u"FunctionsSpacing"_s))
        setFunctionsSpacing(value->toBool());
    if (const auto value = take(SortImportsSet, u"SortImports"_s))
        setSortImports(value->toBool());
    // Unlike --semicolon-rule, an unknown word here does not stop the run: it logs a warning and
    // Always is used.
    if (const auto value = take(SemicolonRuleSet, u"SemicolonRule"_s)) {
        const std::optional<SemicolonRule> rule = parseSemicolonRule(value->toString());
        if (!rule)
            vWarning().noquote() << "Invalid semicolon rule in settings file, using 'always'";
        setSemicolonRule(rule.value_or(SemicolonRule::Always));
    }
}

// Works on a copy, so settings applied for one file never leak into the next. The copy carries
// m_setOptions along, which is how applySettings still knows what the command line fixed.
VZelFormatOptions VZelFormatOptions::optionsForFile(const VString &fileName,
                                                    VZelFormatSettings *settings) const
{
    VZelFormatOptions options = *this;
    // Files named through -F lists are edited in place even without -i.
    if (!m_files.isEmpty())
        options.m_inplace = true;
    // The order of the tests matters: with --ignore-settings or a null pointer no search is made,
    // and the settings are only read after search has succeeded for this file. Otherwise the
    // command line's options stand as they are.
    if (!m_ignoreSettings && settings && settings->search(fileName))
        options.applySettings(*settings);
    return options;
}

// Judges by the first line feed and the first carriage return alone, without scanning the
// remaining line ends. It never returns Native.
VZelFormatOptions::LineWriterOptions::LineEndings
VZelFormatOptions::detectLineEndings(const VString &text)
{
    using LineEndings = LineWriterOptions::LineEndings;
    const vsizetype lineFeed = text.indexOf(u'\n');
    const vsizetype carriageReturn = text.indexOf(u'\r');
    // A text without any line break, such as a single line or an empty one, gives no hint.
    if (lineFeed < 0 && carriageReturn < 0) {
        vWarning().noquote() << "Unknown line ending in file, using default";
        return LineEndings::Unix;
    }
    if (carriageReturn < 0)
        return LineEndings::Unix;
    if (lineFeed < 0)
        return LineEndings::OldMacOs;
    // A Windows pair has the two side by side: in "a\r\nb" they sit at 1 and 2. In "a\nb\r\n" the
    // carriage return is at 3 and the line feed at 1, so the text counts as mixed and gets Unix
    // with a warning.
    if (carriageReturn + 1 == lineFeed)
        return LineEndings::Windows;
    vWarning().noquote() << "Invalid line ending in file, using default";
    return LineEndings::Unix;
}

// Shared by --newline and the NewlineType key, so both accept the same lower-case words; "Windows"
// with a capital is unknown and becomes Unix. "native" is passed on as its own value and not
// resolved to a platform's line end here.
VZelFormatOptionLineEndings VZelFormatOptions::parseEndings(const VString &text)
{
    if (text == u"unix"_s)
        return VZelFormatOptionLineEndings::Unix;
    if (text == u"windows"_s)
        return VZelFormatOptionLineEndings::Windows;
    if (text == u"macos"_s)
        return VZelFormatOptionLineEndings::OldMacOs;
    if (text == u"native"_s)
        return VZelFormatOptionLineEndings::Native;
    vWarning().noquote() << "Unknown line ending type" << text << ", using default";
    return VZelFormatOptionLineEndings::Unix;
}
