#pragma once

// VCommandLineParser: options and positional arguments of a program.
//
//   VCommandLineParser parser;
//   parser.setApplicationDescription("Formats files.");
//   parser.addHelpOption();
//   parser.addVersionOption();
//   parser.addOption(VCommandLineOption({"w", "indent-width"}, "Indent.", "width", "4"));
//   parser.addPositionalArgument("files", "Files to format.");
//   parser.process(VCoreApplication::arguments()); // help, version, errors end the program
//   int width = parser.value("w").toInt();
//
// The first argument is the program's name. The syntax understood:
// - "--name" and "-name" name an option by any of its names; "--name=value"
//   and "-name=value" join a value to it;
// - a cluster of one-letter options "-abc" is "-a -b -c"; a letter that takes
//   a value takes the rest of the cluster ("-w4") or, at the end of it, the
//   next argument;
// - an option that takes a value always takes the next argument, even when
//   it starts with "-" ("-W -1");
// - "--" ends the options: everything after it is positional, and so is "-".
// Short and long names of one option are one option: isSet("w") and
// isSet("indent-width") agree, and values() keeps every occurrence in order.

#include "vyr/core/vcommandlineoption.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VCommandLineParser
{
public:
    VCommandLineParser();
    ~VCommandLineParser();
    VCommandLineParser(const VCommandLineParser &) = delete;
    VCommandLineParser &operator=(const VCommandLineParser &) = delete;

    void setApplicationDescription(const VString &description);
    VString applicationDescription() const;

    // "-h", "--help"; printed help ends the program with code 0.
    VCommandLineOption addHelpOption();
    // "-v", "--version"; prints the application's name and version.
    VCommandLineOption addVersionOption();
    // False when the option has no name or one of its names is taken.
    bool addOption(const VCommandLineOption &option);
    bool addOptions(const VList<VCommandLineOption> &options);
    void addPositionalArgument(const VString &name, const VString &description,
                               const VString &syntax = VString());
    void clearPositionalArguments();

    // Parses; false with errorText() on an unknown option, a missing value,
    // or a value given to an option that takes none.
    bool parse(const VStringList &arguments);
    // Parses; prints the help or the version and ends the program with code
    // 0 when asked to, prints the error and ends it with code 1 on an error.
    void process(const VStringList &arguments);
    VString errorText() const;

    bool isSet(const VString &name) const;
    bool isSet(const VCommandLineOption &option) const;
    // The last value given, else the first default, else an empty text.
    VString value(const VString &name) const;
    VString value(const VCommandLineOption &option) const;
    // Every value given, in order, else the defaults.
    VStringList values(const VString &name) const;
    VStringList values(const VCommandLineOption &option) const;
    VStringList positionalArguments() const;
    // The names of the options found, as written, in order.
    VStringList optionNames() const;
    VStringList unknownOptionNames() const;

    // The help text (UTF-8 when printed).
    VString helpText() const;
    // Prints the help to standard output and ends the program.
    [[noreturn]] void showHelp(int exitCode = 0);
    // Prints "<name> <version>" to standard output and ends the program with 0.
    [[noreturn]] void showVersion();

private:
    struct Data;
    std::unique_ptr<Data> d;
};
