#pragma once

// What the formatting tests share: the line-writer options of a zelformat
// command line, a source file read as the program reads it, and the check
// that a document formats under option sets and stays formatted.

#include "../zeldom/zeldomrepositoryfiles.h"
#include "zelformatdocument.h"

#include "zells/settings/vzelformatoptions.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ZelFormatTest {

// The line-writer options of a zelformat command line (without documents).
inline VZelJS::Dom::LineWriterOptions optionsFor(const VStringList &arguments)
{
    using namespace Vyr::Literals;
    // The command line needs a document that exists: this header.
    const VString document = VString::fromUtf8(VYR_TEST_SOURCE_DIR "/zelformattestsupport.h");
    const VZelFormatOptions parsed = VZelFormatOptions::buildCommandLineOptions(
        VStringList{u"zelformat"_s} + arguments + VStringList{document});
    if (!parsed.errors().isEmpty())
        VTest::vFail(parsed.errors().join(u"\n"_s).toUtf8().constData(), __FILE__, __LINE__);
    return parsed.lineWriterOptions();
}

using ZelDomTest::readSource;

// The option sets of the formatter's command-line tests, each alone and
// with a column width of 30.
inline const std::vector<VStringList> &commandLineOptionSets()
{
    using namespace Vyr::Literals;
    static const std::vector<VStringList> sets = [] {
        const std::vector<VStringList> alone = {
            {},
            {u"-t"_s},
            {u"-w"_s, u"2"_s},
            {u"--objects-spacing"_s},
            {u"-n"_s, u"--objects-spacing"_s},
            {u"-S"_s},
            {u"-n"_s},
            {u"--functions-spacing"_s},
            {u"-n"_s, u"--functions-spacing"_s},
        };
        std::vector<VStringList> all = alone;
        for (const VStringList &set : alone)
            all.push_back(set + VStringList{u"-W"_s, u"30"_s});
        return all;
    }();
    return sets;
}

// Formats `input` with each option set, and again what that gave: false,
// with the option set, the reason and the texts in `failure`, when one of
// them is refused or the second pass changes the text.
inline bool stableUnder(const VString &file, const VString &input,
                        const std::vector<VStringList> &sets, VString *failure)
{
    using namespace Vyr::Literals;
    for (const VStringList &args : sets) {
        const VZelJS::Dom::LineWriterOptions options = optionsFor(args);
        const FormattedDocument first = formatDocument(file, input, options);
        const VString label = u"options \""_s + args.join(u" "_s) + u"\": "_s;
        if (!first.ok) {
            *failure = label + first.error;
            return false;
        }
        const FormattedDocument second = formatDocument(file, first.text, options);
        if (!second.ok) {
            *failure = label + u"second pass: "_s + second.error;
            return false;
        }
        if (second.text != first.text) {
            *failure =
                label + u"changed on a second pass:\n"_s + first.text + u"\n---\n"_s + second.text;
            return false;
        }
    }
    return true;
}

} // namespace ZelFormatTest
