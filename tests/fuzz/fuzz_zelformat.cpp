// libFuzzer target: arbitrary text through the formatter as zelformat runs
// it, as a Zel document, a script or a module, under every option set.
//
// The first input byte chooses the kind of document (its low two bits) and
// the options (the other bits: normalized attribute order, a column width of
// 30, object and function spacing, sorted imports, tabs, essential
// semicolons); the rest is the text (UTF-8). A text the formatter refuses is
// no finding: it checks itself that its result parses to the same program.
// A finding is a result that differs on a second pass, that the second pass
// refuses, or that holds a comment's text a different number of times than
// the input does (white space at the ends of a comment's lines aside: the
// formatter removes it).

#include "zelformatdocument.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Vyr::Literals;
using VZelJS::Dom::LineWriterOptions;

namespace {

[[noreturn]] void finding(const char *what, const VString &input, const VString &first,
                          const VString &second)
{
    std::fprintf(stderr, "%s\n--- input:\n%s\n--- first pass:\n%s\n--- second pass:\n%s\n", what,
                 input.toStdString().c_str(), first.toStdString().c_str(),
                 second.toStdString().c_str());
    std::abort();
}

// The text without white space at the ends of its lines: the formatter
// removes it from comment lines as from code.
VString withoutTrailingSpace(const VString &text)
{
    VString res;
    res.reserve(text.size());
    vsizetype pending = 0; // white space not yet known to end a line
    for (vsizetype i = 0; i < text.size(); ++i) {
        const VChar c = text.at(i);
        if (c != u'\n' && c.isSpace()) {
            ++pending;
            continue;
        }
        if (c != u'\n') {
            for (vsizetype j = i - pending; j < i; ++j)
                res.append(text.at(j));
        }
        pending = 0;
        res.append(c);
    }
    return res;
}

// How often the needle stands in the text, occurrences not overlapping: an
// empty line comment after a regular expression ("/a///") must not count
// twice.
vsizetype occurrences(const VString &text, const VString &needle)
{
    vsizetype n = 0;
    for (vsizetype at = text.indexOf(needle); at >= 0;
         at = text.indexOf(needle, at + needle.size()))
        ++n;
    return n;
}

// The comments of the text with their markers, as the parser lists them.
VStringList commentsOf(const VString &code, DocumentKind kind)
{
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, kind == DocumentKind::Zel);
    VZelJS::Parser parser(&engine);
    const bool ok = kind == DocumentKind::Zel      ? parser.parse()
                    : kind == DocumentKind::Module ? parser.parseModule()
                                                   : parser.parseScript();
    VStringList res;
    if (!ok)
        return res;
    for (const VZelJS::SourceLocation &l : engine.comments()) {
        const vsizetype start = vsizetype(l.offset);
        VStringView marker;
        for (const VStringView m : {VStringView(u"<!--"), VStringView(u"-->"), VStringView(u"//"),
                                    VStringView(u"/*"), VStringView(u"#!")}) {
            if (start >= m.size() && VStringView(code).mid(start - m.size(), m.size()) == m) {
                marker = m;
                break;
            }
        }
        VString text = marker.toString() + VStringView(code).mid(start, l.length).toString();
        if (marker == VStringView(u"/*"))
            text += u"*/"_s;
        // Line comments may lose white space at their end.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        if (!marker.isEmpty())
            res.append(text);
    }
    return res;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int bits = data[0];
    const VString input =
        VString::fromUtf8(reinterpret_cast<const char *>(data + 1), vsizetype(size - 1));
    const DocumentKind kind = (bits & 3) == 1   ? DocumentKind::Script
                              : (bits & 3) == 2 ? DocumentKind::Module
                                                : DocumentKind::Zel;
    const VString path = kind == DocumentKind::Script   ? u"fuzz.js"_s
                         : kind == DocumentKind::Module ? u"fuzz.mjs"_s
                                                        : u"fuzz.zel"_s;
    LineWriterOptions options;
    options.attributesSequence = (bits & 4) ? LineWriterOptions::AttributesSequence::Normalize
                                            : LineWriterOptions::AttributesSequence::Preserve;
    if (bits & 8)
        options.maxLineLength = 30;
    options.objectsSpacing = options.functionsSpacing = (bits & 16) != 0;
    options.sortImports = (bits & 32) != 0;
    options.formatOptions.useTabs = (bits & 64) != 0;
    if (bits & 128)
        options.semicolonRule = LineWriterOptions::SemicolonRule::Essential;

    const FormattedDocument first = formatDocument(path, input, options);
    if (!first.ok)
        return 0;
    const FormattedDocument second = formatDocument(path, first.text, options);
    if (!second.ok)
        finding("the formatted text is refused on a second pass", input, first.text, second.error);
    if (second.text != first.text)
        finding("a second pass changes the formatted text", input, first.text, second.text);
    // Line ends are read as line feeds on both sides.
    VString normalized = input;
    normalized.replace(u"\r\n"_s, u"\n"_s);
    normalized.replace(u'\r', u'\n');
    const VString input1 = withoutTrailingSpace(normalized);
    const VString output1 = withoutTrailingSpace(first.text);
    for (const VString &c : commentsOf(normalized, kind)) {
        const VString comment = withoutTrailingSpace(c);
        // A line comment with no text is only its marker, which code can
        // hold too ("t-->t" is "t-- > t"): it cannot be counted.
        if (comment == u"//"_s || comment == u"-->"_s || comment == u"<!--"_s || comment == u"#!"_s)
            continue;
        if (occurrences(input1, comment) != occurrences(output1, comment))
            finding(("a comment is written a different number of times: " + comment.toStdString())
                        .c_str(),
                    input, first.text, second.text);
    }
    return 0;
}
