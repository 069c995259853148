#pragma once

// AstDumper: writes a syntax tree as indented, tagged text, one element per
// node: an opening line with the node kind, its names, values and token
// locations, the children one step deeper, and a closing line.
//
//   <IdentifierExpression name="x" identifierToken="off:0 len:1 l:1 c:1 x">
//   </IdentifierExpression>
//
// Options leave out locations (NoLocations), annotations (NoAnnotations) or
// details that differ between equivalent layouts (SloppyCompare); with both
// NoLocations and SloppyCompare two trees parsed from differently laid-out
// text give the same dump exactly when they mean the same. Every piece goes
// to the sink as soon as its line is whole; nothing is buffered beyond one
// line.
//
// Constructs of the parser beyond the classic set add attributes only when
// they are present, so the dumps of other trees do not change: isAsync of an
// async function, optionalToken of `a?.[i]` and `f?.()`, awaitToken of a
// `for await`, isBigInt of a BigInt literal; `await x` is an AwaitExpression.
//
// lineDiff compares two texts line by line and reports the first difference
// with a few lines of context; astNodeDiff is lineDiff of two dumps.

#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vflags.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <string>

class VDebug;

namespace VZelJS {
namespace Dom {

// clang-format off
#define VZELDOM_ASTDUMPEROPTION_LIST(X)                                                            \
    X(None, 0) X(NoLocations, 1) X(NoAnnotations, 2) X(DumpNode, 4) X(SloppyCompare, 8)
// clang-format on
V_ENUM_CLASS(AstDumperOption, VZELDOM_ASTDUMPEROPTION_LIST)
V_DECLARE_FLAGS(AstDumperOptions, AstDumperOption)
V_DECLARE_OPERATORS_FOR_FLAGS(AstDumperOptions)

// The source text a token location covers.
using LocationText = FunctionRef<VStringView(SourceLocation)>;

class AstDumper : public AST::BaseVisitor
{
public:
    AstDumper(const Sink &sink, AstDumperOptions options, int indent, int baseIndent,
              const LocationText &locationText);
    ~AstDumper() override;

    bool preVisit(AST::Node *node) override;
    void postVisit(AST::Node *node) override;
#define VZELDOM_ASTDUMPER_VISIT(Class)                                                             \
    bool visit(AST::Class *el) override;                                                           \
    void endVisit(AST::Class *el) override;
    VZELJS_AST_NODE_CLASSES(VZELDOM_ASTDUMPER_VISIT)
#undef VZELDOM_ASTDUMPER_VISIT
    void throwRecursionDepthError() override;

    // A double quote, the text with backslashes doubled and double quotes
    // escaped, a double quote.
    static VString quotedString(VStringView text);
    static VString boolStr(bool value);
    // The text of a token location: "off:.. len:.. l:.. c:.. text" in quotes,
    // or only the quoted text under NoLocations or for an absent location.
    VString loc(SourceLocation location, bool trim = false) const;
    // Appends what loc() returns to res.
    void appendLoc(VString &res, SourceLocation location, bool trim = false) const;
    // " semicolonToken=" and loc(location); empty under SloppyCompare.
    VString semicolonToken(SourceLocation location) const;

    // The opening line of an element (the text inside "<...>") and the
    // closing line of the element with that tag.
    void start(VStringView text);
    void stop(VStringView tag);

    const Sink &sink;
    AstDumperOptions options;
    int indent;
    int currentIndent;
    const LocationText &locationText;

private:
    bool has(AstDumperOption option) const
    {
        return options.testFlag(option);
    }
    // Appenders building the opening text in m_text.
    AstDumper &a(VStringView text);
    AstDumper &q(VStringView text);
    AstDumper &l(SourceLocation location, bool trim = false);
    AstDumper &b(bool value);
    AstDumper &h(long long value);
    AstDumper &d(long long value);
    AstDumper &f(double value);
    AstDumper &semi(SourceLocation location);
    void open();
    // Sinks one whole line: the indentation, the text and a line break.
    void sinkLine(VStringView before, VStringView text);

    std::u16string m_text;
    std::u16string m_line;
};

// Dumps the tree below `node` into the sink (nothing for a null node).
void astNodeDumper(const Sink &sink, AST::Node *node, AstDumperOptions options, int indent,
                   int baseIndent, const LocationText &locationText);
VString astNodeDump(AST::Node *node, AstDumperOptions options, int indent, int baseIndent,
                    const LocationText &locationText);
// lineDiff of the dumps of the two trees (indent base 0); empty when equal.
VString astNodeDiff(AST::Node *node1, AST::Node *node2, int contextLines, AstDumperOptions options,
                    int indent, const LocationText &locationText1,
                    const LocationText &locationText2);
// Empty when the texts have the same lines; else up to contextLines equal
// lines before the first difference (" line"), then the differing lines of
// text1 ("-line") and of text2 ("+line"), each with up to contextLines lines.
VString lineDiff(VStringView text1, VStringView text2, int contextLines);

// Writes the dump of the node (no options, indent 1, no source text).
VDebug operator<<(VDebug debug, AST::Node *node);

} // namespace Dom
} // namespace VZelJS
