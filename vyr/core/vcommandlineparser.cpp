/*
 * Matches a program's arguments against registered options and keeps what it found for later
 * queries. Options live in a vector, and their index ties together the name map, the found flags,
 * the collected values and the help and version markers; options are only appended, so an index
 * stays valid. Register options first, then call parse() or process(), then query: each parse
 * sizes and resets the results for the options known at that time. process() adds the exits for
 * errors, version and help on top of parse().
 */
#include "vyr/core/vcommandlineparser.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vlogging.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

struct PositionalDefinition
{
    VString name;
    VString description;
    // Text for the usage line; when empty, the name is shown instead.
    VString syntax;
};

void writeUtf8(std::FILE *stream, const VString &text)
{
    // Held in a local because constData() points into it until the write is done.
    const VByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

VString quotedName(const VString &name)
{
    return VString("'") + name + VString("'");
}

// One character gives "-w", more give "--width".
VString dashed(const VString &name)
{
    return name.size() == 1 ? VString("-") + name : VString("--") + name;
}

} // namespace

struct VCommandLineParser::Data
{
    VString description;
    std::vector<VCommandLineOption> options;
    std::map<VString, size_t> byName; // every name of every option
    std::vector<PositionalDefinition> positionalDefinitions;
    // Index into options, or -1 while no such option has been added.
    int helpOption = -1;
    int versionOption = -1;

    // Results of the last parse.
    std::vector<VStringList> foundValues; // per option
    std::vector<bool> found;              // per option
    // Names in the order and spelling used on the command line, repeats included.
    VStringList optionNames;
    VStringList positional;
    VStringList unknown;
    // The first error of the last parse, empty if there was none.
    VString error;
    // Kept when a later parse gets an empty list; applicationName() falls back on it.
    VString programName;

    int indexOf(const VString &name) const
    {
        const auto it = byName.find(name);
        return it == byName.end() ? -1 : int(it->second);
    }
    // Matches by the first name, not by object identity, so a copy, or another option with the
    // same first name, finds the same entry.
    int indexOfOption(const VCommandLineOption &option) const
    {
        const VStringList names = option.names();
        return names.isEmpty() ? -1 : indexOf(names.first());
    }
    // Like indexOf(), but warns, since asking for the values of an undefined option points to a
    // mistake in the calling program.
    int lookup(const VString &name) const
    {
        const int index = indexOf(name);
        if (index < 0)
            vWarning("VCommandLineParser: option not defined: \"%s\"", name.toStdString().c_str());
        return index;
    }
    bool takesValue(size_t index) const { return !options[index].valueName().isEmpty(); }
    // Called before the value is looked for, so an option whose value is missing still counts as
    // found.
    void record(size_t index, const VString &writtenName)
    {
        found[index] = true;
        optionNames.append(writtenName);
    }
    // Keeps the first message and drops later ones. It returns false in every case, so callers can
    // write ok = d->fail(...).
    bool fail(const VString &text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }
    VString applicationName() const
    {
        const VString name = VCoreApplication::applicationName();
        return name.isEmpty() ? programName : name;
    }
};

VCommandLineParser::VCommandLineParser() : d(std::make_unique<Data>()) {}

VCommandLineParser::~VCommandLineParser() = default;

void VCommandLineParser::setApplicationDescription(const VString &description)
{
    d->description = description;
}

VString VCommandLineParser::applicationDescription() const
{
    return d->description;
}

VCommandLineOption VCommandLineParser::addHelpOption()
{
    VCommandLineOption option(VStringList{VString("h"), VString("help")},
                              VString("Displays help on commandline options."));
    // The index is taken right after the append, when the option is last. If "h" or "help" is
    // already in use, nothing is added and the marker keeps its value.
    if (addOption(option))
        d->helpOption = int(d->options.size() - 1);
    return option;
}

VCommandLineOption VCommandLineParser::addVersionOption()
{
    VCommandLineOption option(VStringList{VString("v"), VString("version")},
                              VString("Displays version information."));
    if (addOption(option))
        d->versionOption = int(d->options.size() - 1);
    return option;
}

bool VCommandLineParser::addOption(const VCommandLineOption &option)
{
    const VStringList names = option.names();
    if (names.isEmpty())
        return false;
    // Every name is checked before anything is stored, so a clash leaves the parser unchanged. A
    // name repeated within this one option is harmless, as both entries get the same index.
    for (const VString &name : names)
        if (d->byName.count(name))
            return false;
    const size_t index = d->options.size();
    d->options.push_back(option);
    for (const VString &name : names)
        d->byName[name] = index;
    return true;
}

bool VCommandLineParser::addOptions(const VList<VCommandLineOption> &options)
{
    bool all = true;
    // addOption() stands before && so that it still runs after an earlier failure; the remaining
    // options are added all the same.
    for (const VCommandLineOption &option : options)
        all = addOption(option) && all;
    return all;
}

void VCommandLineParser::addPositionalArgument(const VString &name, const VString &description,
                                               const VString &syntax)
{
    // Used for the help text only; parse() does not compare the number of arguments with these
    // definitions.
    d->positionalDefinitions.push_back({name, description, syntax});
}

void VCommandLineParser::clearPositionalArguments()
{
    d->positionalDefinitions.clear();
}

bool VCommandLineParser::parse(const VStringList &arguments)
{
    // Both vectors get one slot per option. An option added later has no slot until the next
    // parse, which is why the queries check the size.
    d->foundValues.assign(d->options.size(), VStringList());
    d->found.assign(d->options.size(), false);
    d->optionNames.clear();
    d->positional.clear();
    d->unknown.clear();
    d->error.clear();
    if (!arguments.isEmpty()) {
        const VString program = arguments.first();
        // For "/usr/bin/tool" the last slash is at 8 and mid(9) gives "tool"; without a slash the
        // whole string is kept.
        const vsizetype slash = program.lastIndexOf(u'/');
        d->programName = slash < 0 ? program : program.mid(slash + 1);
    }

    bool ok = true;
    bool optionsEnded = false;
    // Starts at 1 because element 0 is the program name.
    for (vsizetype i = 1; i < arguments.size(); ++i) {
        const VString &arg = arguments.at(i);
        // A lone "-" and an empty argument are positional, as is everything after "--".
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(u'-')) {
            d->positional.append(arg);
            continue;
        }
        if (arg == VString("--")) {
            optionsEnded = true;
            continue;
        }
        const bool doubleDash = arg.startsWith(VString("--"));
        const VString body = arg.mid(doubleDash ? 2 : 1);
        // Only the first '=' separates, so "--define=a=b" has the name "define" and the value
        // "a=b".
        const vsizetype eq = body.indexOf(u'=');
        const VString name = eq < 0 ? body : body.left(eq);
        const int index = d->indexOf(name);

        // A whole name wins over a cluster: if "ab", "a" and "b" are all defined, "-ab" means
        // "ab".
        if (index >= 0 || doubleDash) {
            // A whole name: "--name", "-name", with or without "=value".
            if (index < 0) {
                // Parsing goes on after an unknown name, so that further unknown options are
                // collected as well.
                d->unknown.append(name);
                ok = d->fail(VString("Unknown option ") + quotedName(name) + VString("."));
                continue;
            }
            d->record(size_t(index), name);
            if (d->takesValue(size_t(index))) {
                if (eq >= 0) {
                    // "--name=" stores an empty value, which still takes precedence over the
                    // defaults.
                    d->foundValues[size_t(index)].append(body.mid(eq + 1));
                } else if (i + 1 < arguments.size()) {
                    // The next argument is taken even if it starts with '-', and ++i keeps the
                    // loop from reading it again.
                    d->foundValues[size_t(index)].append(arguments.at(++i));
                } else {
                    ok = d->fail(VString("Missing value after ") + quotedName(arg) + VString("."));
                }
            } else if (eq >= 0) {
                // The message is cut at '=', so "--flag=x" is reported as '--flag'.
                ok = d->fail(VString("Unexpected value after ") +
                             quotedName(arg.left(arg.indexOf(u'='))) + VString("."));
            }
            continue;
        }

        // A cluster of one-letter options: "-abc", "-w4", "-w=4".
        for (vsizetype k = 0; k < body.size(); ++k) {
            const VString letter(body.at(k));
            const int letterIndex = d->indexOf(letter);
            if (letterIndex < 0) {
                d->unknown.append(letter);
                ok = d->fail(VString("Unknown option ") + quotedName(letter) + VString("."));
                // The rest of the cluster is dropped, since the letters after an unknown one could
                // be its value.
                break;
            }
            d->record(size_t(letterIndex), letter);
            if (!d->takesValue(size_t(letterIndex))) {
                // Checked here so that '=' is not looked up as an option letter in the next round.
                if (k + 1 < body.size() && body.at(k + 1) == u'=') {
                    ok = d->fail(VString("Unexpected value after ") +
                                 quotedName(VString("-") + letter) + VString("."));
                    break;
                }
                continue;
            }
            VString rest = body.mid(k + 1);
            if (rest.startsWith(u'='))
                rest = rest.mid(1);
            // Tests the position, not whether rest is empty: "-vw=" gives w an empty value instead
            // of taking the next argument. With v a plain flag, "-vw4" and "-vw=4" both give w the
            // value "4".
            if (k + 1 < body.size()) {
                d->foundValues[size_t(letterIndex)].append(rest);
            } else if (i + 1 < arguments.size()) {
                d->foundValues[size_t(letterIndex)].append(arguments.at(++i));
            } else {
                ok = d->fail(VString("Missing value after ") + quotedName(VString("-") + letter) +
                             VString("."));
            }
            // A letter that takes a value ends the cluster, because the remaining characters were
            // that value.
            break;
        }
    }
    return ok;
}

// Returns only when parsing succeeded and neither the version nor the help option was given;
// otherwise the process ends here.
void VCommandLineParser::process(const VStringList &arguments)
{
    if (!parse(arguments)) {
        writeUtf8(stderr, d->applicationName() + VString(": ") + d->error + u'\n');
        std::exit(1);
    }
    // Version is tested first and showVersion() exits, so it wins when both are given.
    if (d->versionOption >= 0 && d->found[size_t(d->versionOption)])
        showVersion();
    if (d->helpOption >= 0 && d->found[size_t(d->helpOption)])
        showHelp(0);
}

VString VCommandLineParser::errorText() const
{
    return d->error;
}

bool VCommandLineParser::isSet(const VString &name) const
{
    const int index = d->indexOf(name);
    // An undefined name, or an option without a slot from the last parse, gives false without a
    // warning.
    return index >= 0 && size_t(index) < d->found.size() && d->found[size_t(index)];
}

bool VCommandLineParser::isSet(const VCommandLineOption &option) const
{
    const int index = d->indexOfOption(option);
    return index >= 0 && size_t(index) < d->found.size() && d->found[size_t(index)];
}

VString VCommandLineParser::value(const VString &name) const
{
    const VStringList all = values(name);
    // The last value wins: "-w 2 -w 4" gives "4". With several defaults the last of them is
    // returned.
    return all.isEmpty() ? VString() : all.last();
}

VString VCommandLineParser::value(const VCommandLineOption &option) const
{
    const VStringList names = option.names();
    return names.isEmpty() ? VString() : value(names.first());
}

VStringList VCommandLineParser::values(const VString &name) const
{
    const int index = d->lookup(name);
    if (index < 0)
        return VStringList();
    // Values from the command line replace the defaults instead of being added to them. The
    // defaults also apply before the first parse and when the option's value was missing.
    if (size_t(index) < d->foundValues.size() && !d->foundValues[size_t(index)].isEmpty())
        return d->foundValues[size_t(index)];
    return d->options[size_t(index)].defaultValues();
}

VStringList VCommandLineParser::values(const VCommandLineOption &option) const
{
    const VStringList names = option.names();
    return names.isEmpty() ? VStringList() : values(names.first());
}

VStringList VCommandLineParser::positionalArguments() const
{
    return d->positional;
}

VStringList VCommandLineParser::optionNames() const
{
    return d->optionNames;
}

VStringList VCommandLineParser::unknownOptionNames() const
{
    return d->unknown;
}

VString VCommandLineParser::helpText() const
{
    // Usage line, description, then one row per option and positional
    // argument: the names in a column, the description beside them
    // (continuation lines of a description line up under its start).
    VString usage = VString("Usage: ") + d->applicationName();
    if (!d->options.empty())
        usage += VString(" [options]");
    for (const PositionalDefinition &p : d->positionalDefinitions)
        usage += u' ' + (p.syntax.isEmpty() ? p.name : p.syntax);

    struct Row
    {
        VString left;
        VString right;
    };
    std::vector<Row> optionRows;
    for (const VCommandLineOption &option : d->options) {
        // Hidden options are left out of the table but are still parsed, and still count for
        // "[options]" above.
        if (option.flags() & VCommandLineOption::HiddenFromHelp)
            continue;
        VStringList names;
        for (const VString &name : option.names())
            names.append(dashed(name));
        VString left = names.join(VString(", "));
        if (!option.valueName().isEmpty())
            left += VString(" <") + option.valueName() + u'>';
        VString right = option.description();
        const VStringList defaults = option.defaultValues();
        // A default is shown only for an option that takes a value, as in "How many spaces.
        // (default: 4)".
        if (!defaults.isEmpty() && !option.valueName().isEmpty())
            right += VString(" (default: ") + defaults.join(VString(", ")) + u')';
        optionRows.push_back({left, right});
    }
    std::vector<Row> argumentRows;
    for (const PositionalDefinition &p : d->positionalDefinitions)
        argumentRows.push_back({p.name, p.description});

    vsizetype width = 0;
    for (const Row &row : optionRows)
        width = std::max(width, row.left.size());
    for (const Row &row : argumentRows)
        width = std::max(width, row.left.size());
    // The column is capped so that one long entry does not push all descriptions to the right.
    // Options and arguments share the width, which lines up both tables.
    width = std::min<vsizetype>(width, 40);

    auto appendRows = [&](VString &out, const std::vector<Row> &rows) {
        // Two leading spaces, the column and a gap of two: a left part of 26 characters as the
        // widest puts descriptions at column 30, counted from 0.
        const VString indent(2 + width + 2, u' ');
        for (const Row &row : rows) {
            out += VString("  ") + row.left;
            const VStringList lines = row.right.split(u'\n');
            // Possible only when the cap applied. The description then starts on the next line,
            // since width minus the size would be negative.
            if (row.left.size() > width) {
                out += u'\n';
                out += indent;
            } else {
                out += VString(width - row.left.size() + 2, u' ');
            }
            for (vsizetype k = 0; k < lines.size(); ++k) {
                // The first line already stands at the right column; only the following ones need
                // the indent.
                if (k > 0)
                    out += indent;
                out += lines.at(k);
                out += u'\n';
            }
            // Ends the row when the split yields no lines at all.
            if (lines.isEmpty())
                out += u'\n';
        }
    };

    VString text = usage + u'\n';
    if (!d->description.isEmpty())
        text += d->description + u'\n';
    if (!optionRows.empty()) {
        text += VString("\nOptions:\n");
        appendRows(text, optionRows);
    }
    if (!argumentRows.empty()) {
        text += VString("\nArguments:\n");
        appendRows(text, argumentRows);
    }
    return text;
}

// Does not return. Objects with automatic storage in the callers are not destroyed, because
// std::exit does not unwind the stack.
void VCommandLineParser::showHelp(int exitCode)
{
    writeUtf8(stdout, helpText());
    std::exit(exitCode);
}

void VCommandLineParser::showVersion()
{
    writeUtf8(stdout, d->applicationName() + u' ' + VCoreApplication::applicationVersion() + u'\n');
    std::exit(0);
}
