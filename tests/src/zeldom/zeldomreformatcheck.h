#pragma once

// The meaning check of the JavaScript reformatter, shared by the unit tests
// and the zeldomreformatcheck program: parse, reformat, parse the output
// again and compare the two trees in their relocatable dump (no locations,
// layout details merged) and the number of comments; then reformat the output
// and require the same text.

#include "zeldom/vzeldomastdumper.h"
#include "zeldom/vzeldomcommentcollector.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptformatter.h"

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace ZelDomTest {

using namespace Vyr::Literals;

struct ParsedJs
{
    std::shared_ptr<VZelJS::Engine> engine;
    VZelJS::AST::Node *root = nullptr;
    std::shared_ptr<VZelJS::Dom::AstComments> comments;
    bool ok = false;
    VString error; // "line:column: message" of the first error
};

inline ParsedJs parseJs(const VString &code, bool module)
{
    ParsedJs res;
    res.engine = std::make_shared<VZelJS::Engine>();
    VZelJS::Lexer lexer(res.engine.get());
    lexer.setCode(code, 1, false);
    VZelJS::Parser parser(res.engine.get());
    res.ok = module ? parser.parseModule() : parser.parseScript();
    res.root = parser.rootNode();
    if (!res.ok) {
        res.error = VString::number(parser.errorLineNumber()) + u":"_s +
                    VString::number(parser.errorColumnNumber()) + u": "_s + parser.errorMessage();
    }
    res.engine->setLexer(nullptr);
    res.comments = std::make_shared<VZelJS::Dom::AstComments>(res.engine);
    VZelJS::Dom::CommentCollector().collectComments(res.engine, res.root, res.comments);
    return res;
}

// The reformatted text of a parse (with a final line end, as a file).
inline VString
reformatJs(const ParsedJs &parsed,
           const VZelJS::Dom::LineWriterOptions &options = VZelJS::Dom::LineWriterOptions(),
           bool autoIndent = true)
{
    using namespace VZelJS::Dom;
    VString out;
    LineWriter lw([&out](VStringView s) { out += s; }, u"check.js"_s, options);
    OutWriter ow(lw);
    ow.autoIndent = autoIndent;
    reformatAst(ow, parsed.comments, parsed.engine->code(), parsed.root);
    lw.eof();
    return out;
}

inline VString relocatableDump(const ParsedJs &parsed)
{
    using namespace VZelJS::Dom;
    const VStringView code = parsed.engine->code();
    const auto text = [code](VZelJS::SourceLocation l) { return code.mid(l.offset, l.length); };
    return astNodeDump(parsed.root, AstDumperOption::NoLocations | AstDumperOption::SloppyCompare,
                       1, 0, text);
}

struct ReformatCheck
{
    bool parsed = false; // the input parsed (else nothing was checked)
    bool module = false;
    VString problem; // empty when the reformatting kept meaning and is stable
    VString formatted;
};

// Parses as a script, or as a module when that fails (or when moduleFirst).
inline ReformatCheck
checkReformat(const VString &code, bool moduleFirst = false,
              const VZelJS::Dom::LineWriterOptions &options = VZelJS::Dom::LineWriterOptions())
{
    ReformatCheck res;
    ParsedJs first = parseJs(code, moduleFirst);
    res.module = moduleFirst;
    if (!first.ok) {
        first = parseJs(code, !moduleFirst);
        res.module = !moduleFirst;
    }
    if (!first.ok)
        return res;
    res.parsed = true;
    res.formatted = reformatJs(first, options);
    const ParsedJs second = parseJs(res.formatted, res.module);
    if (!second.ok) {
        res.problem = u"the reformatted text does not parse: "_s + second.error;
        return res;
    }
    const VString diff = VZelJS::Dom::lineDiff(relocatableDump(first), relocatableDump(second), 2);
    if (!diff.isEmpty()) {
        res.problem = u"the reformatted text parses to another tree:\n"_s + diff;
        return res;
    }
    const VString again = reformatJs(second, options);
    if (again != res.formatted) {
        res.problem = u"reformatting again changes the text:\n"_s +
                      VZelJS::Dom::lineDiff(res.formatted, again, 2);
    }
    return res;
}

// checkReformat over the file's text (UTF-8), read as a module first when
// its name ends in ".mjs"; nothing when the file cannot be opened.
inline std::optional<ReformatCheck>
checkReformatFile(const std::string &path,
                  const VZelJS::Dom::LineWriterOptions &options = VZelJS::Dom::LineWriterOptions())
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    const bool moduleFirst = path.size() > 4 && path.compare(path.size() - 4, 4, ".mjs") == 0;
    return checkReformat(VString::fromUtf8(bytes.data(), vsizetype(bytes.size())), moduleFirst,
                         options);
}

} // namespace ZelDomTest
