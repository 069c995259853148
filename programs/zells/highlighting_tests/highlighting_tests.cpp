/*
 * Checks which tokens a document yields, how they are packed into a list of integers, how a token
 * over several lines is split, and how two packed lists are compared. Highlights is keyed by a
 * token's offset, and the tests rely on that key both when they build maps and when they look
 * tokens up. Document rows take their item from loadDocumentItem and many of their locations from
 * locate, which searches the same text. Three of the tests print both sides after a failure.
 */
#include "highlighting_tests.h"

#include "zells/features/highlightingvisitor.h"
#include "zells/features/zelhighlighting.h"

#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "lsp/vlspsemantictokens.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmap.h"
#include "vyr/test/vtest.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljsgrammar.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <cstdlib>
#include <string>

using namespace Vyr::Literals;
using namespace ZelHighlighting;
using VZelJS::SourceLocation;
using VZelJS::Dom::DomItem;
using Highlights = VMap<int, HighlightToken>;
using Edits = VList<VLspSpecification::SemanticTokensEdit>;

namespace ZelHighlighting {
// Failure reports print a token as its location, kind and modifiers.
std::string toString(const HighlightToken &token)
{
    // Kind and modifiers come out as numbers, the modifiers as one integer that holds all flags
    // together.
    return "(" + std::to_string(token.loc.offset) + ", " + std::to_string(token.loc.length) + ", " +
           std::to_string(token.loc.startLine) + ", " + std::to_string(token.loc.startColumn) +
           ") kind " + std::to_string(int(token.kind)) + " modifiers " +
           std::to_string(token.modifiers.toInt());
}
} // namespace ZelHighlighting

namespace {

// One line of a token split over several lines.
struct LineLength
{
    // Counts from 1, as SourceLocation does; length leaves out the line break and is 0 for an
    // empty line.
    vuint32 startLine = 0;
    vuint32 length = 0;
};

// The whole text of a file read as UTF-8; empty when it cannot be opened.
VString readDocument(const VString &path, bool *opened = nullptr)
{
    VFile file(path);
    const bool ok = file.open(VIODevice::ReadOnly | VIODevice::Text);
    // An empty file and one that cannot be opened both return an empty string, and this flag tells
    // them apart.
    if (opened)
        *opened = ok;
    return ok ? VString::fromUtf8(file.readAll()) : VString();
}

// The file item of a document loaded from memory into an environment of its
// own (a new universe, the installed modules as the only load path); empty
// when the file cannot be read. The item keeps the environment alive.
DomItem loadDocumentItem(const VString &path)
{
    using namespace VZelJS::Dom;
    DomItem result;
    bool opened = false;
    const VString code = readDocument(path, &opened);
    // Without this check an unreadable file would be loaded as an empty document.
    if (!opened)
        return result;
    const std::shared_ptr<DomEnvironment> env =
        DomEnvironment::create(VList<VString>{VLibraryInfo::path(VLibraryInfo::LibraryPath(7))},
                               DomEnvironment::Options(DomEnvironment::Option::SingleThreaded),
                               DomCreationOption::WithSemantics);
    env->loadBuiltins(nullptr, nullptr);
    // The text read above is handed over under its path. The callback writes to the local result
    // by reference, so it has to run before this function returns; if it does not run, the result
    // stays an empty item.
    env->loadFile(
        FileToLoad::fromMemory(env, path, code),
        [&result](const Path &, const DomItem &, const DomItem &newItem) {
            result = newItem.fileObject(GoTo::Strict);
        },
        std::nullopt, nullptr);
    // Called before the return, while result is still in scope for the callback.
    env->loadPendingDependencies();
    return result;
}

// Where a piece of a document stands, found by searching its text: the
// `occurrence`-th (0-based) match of marker, moved on by `at` characters,
// with the given length; line and column count from 1. A marker that is not
// there gives a location no token can have.
SourceLocation locate(const VString &code, const VString &marker, vuint32 length, int at = 0,
                      int occurrence = 0)
{
    // Starting at -1 lets the first search begin at offset 0. Later searches begin one character
    // after the start of the last match, so matches may overlap: in "aaa" the marker "aa" is found
    // at 0 and at 1.
    vsizetype offset = -1;
    for (int i = 0; i <= occurrence; ++i) {
        offset = code.indexOf(marker, offset + 1);
        if (offset < 0) {
            vWarning() << "marker not found:" << marker;
            // The offset wraps to the largest 32-bit value, and highlights turns it into the key
            // -1.
            return SourceLocation(vuint32(-1), length, 0, 0);
        }
    }
    // Moved before lines are counted, so line and column belong to the final position and not to
    // the start of the marker.
    offset += at;
    vuint32 line = 1;
    vsizetype lineStart = 0;
    // Line breaks before the position are counted; one that stands exactly at it still belongs to
    // its own line.
    for (vsizetype i = 0; i < offset; ++i) {
        if (code.at(i) == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return SourceLocation(vuint32(offset), length, line, vuint32(offset - lineStart + 1));
}

} // namespace

// The highlights folder is a relative path, so the documents are found from the working directory
// of the test.
highlighting_tests::highlighting_tests()
    : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data"),
      m_highlightsFolder(u"data"_s + u"/highlights"_s)
{}

// A token packs into five numbers: lines since the previous token, start column, length, type and
// modifier bits. Locations count lines and columns from 1, the packed form from 0, so a token at
// 1:1 begins with 0, 0.
void highlighting_tests::encodeSemanticTokens_data()
{
    VTest::addColumn<Highlights>("highlights");
    VTest::addColumn<VList<int>>("expectedMemoryLayout");

    // Keyed by offset like the real results, so two tokens of one row need different offsets or
    // the later one replaces the earlier.
    const auto tokens = [](std::initializer_list<HighlightToken> list) {
        Highlights map;
        for (const HighlightToken &token : list)
            map.insert(int(token.loc.offset), token);
        return map;
    };
    const auto modifier = ZelHighlightModifiers(ZelHighlightModifier::Declared);

    // A token of length 0 is still encoded rather than dropped.
    VTest::newRow("empty-token-single")
        << tokens({HighlightToken(SourceLocation(0, 0, 1, 1), UnknownToken)})
        << VList<int>{0, 0, 0, 25, 0};
    VTest::newRow("single-token") << tokens(
                                         {HighlightToken(SourceLocation(0, 1, 1, 1), UnknownToken)})
                                  << VList<int>{0, 0, 1, 25, 0};
    // The second token stands at 3:3. The line distance is 3 - 1 = 2, and on a new line the start
    // counts from the line's beginning, 3 - 1 = 2.
    VTest::newRow("different-lines")
        << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), UnknownToken),
                   HighlightToken(SourceLocation(1, 1, 3, 3), UnknownToken)})
        << VList<int>{0, 0, 1, 25, 0, 2, 2, 1, 25, 0};
    // On the same line the line distance is 0 and the start is the distance from the previous
    // token's start, 3 - 1 = 2.
    VTest::newRow("same-line-different-column")
        << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), UnknownToken),
                   HighlightToken(SourceLocation(1, 1, 1, 3), UnknownToken)})
        << VList<int>{0, 0, 1, 25, 0, 0, 2, 1, 25, 0};
    VTest::newRow("token-type") << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), TypeToken)})
                                << VList<int>{0, 0, 1, 1, 0};
    // Differs from the row above in the last number alone, where Declared appears as 2.
    VTest::newRow("token-modifier")
        << tokens({HighlightToken(SourceLocation(0, 1, 1, 1), TypeToken, modifier)})
        << VList<int>{0, 0, 1, 1, 2};
}

void highlighting_tests::encodeSemanticTokens()
{
    VFETCH(Highlights, highlights);
    VFETCH(VList<int>, expectedMemoryLayout);

    const VList<int> encoded =
        Utils::encodeSemanticTokens(highlights, HighlightingMode::StandardLegend);
    // A failing VCOMPARE returns from the function it stands in. Inside this lambda it leaves the
    // lambda, so the output below is still reached.
    [&] { VCOMPARE(encoded, expectedMemoryLayout); }();
    if (VTest::currentTestFailed()) {
        vDebug() << "Actual encoded tokens: " << encoded;
        vDebug() << "Expected encoded tokens: " << expectedMemoryLayout;
    }
}

void highlighting_tests::sourceLocationsFromMultiLineToken_data()
{
    VTest::addColumn<VString>("source");
    VTest::addColumn<VList<LineLength>>("expectedLines");

    VTest::newRow("multilineComment1")
        << u"\"line 1\nline 2\nline 3 \""_s << VList<LineLength>{{1, 7}, {2, 6}, {3, 8}};
    // The empty line in the middle still gets its own entry, with length 0.
    VTest::newRow("prePostNewlines") << u"\"\n\n\""_s << VList<LineLength>{{1, 1}, {2, 0}, {3, 1}};
    // Neither character of a Windows line end counts: the opening quote and "test" make 5,
    // "windows" 7, "newline" and the closing quote 8.
    VTest::newRow("windows-newline")
        << u"\"test\r\nwindows\r\nnewline\""_s << VList<LineLength>{{1, 5}, {2, 7}, {3, 8}};
}

void highlighting_tests::sourceLocationsFromMultiLineToken()
{
    VFETCH(VString, source);
    VFETCH(VList<LineLength>, expectedLines);

    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine, VZelJS::Lexer::LexMode::WholeCode);
    // Lines are numbered from 1, which the expected line numbers depend on.
    lexer.setCode(source, 1, true, VZelJS::Lexer::CodeContinuation::Reset);
    VZelJS::Parser parser(&engine);
    // The source is a bare string literal, so it is parsed as an expression and not as a whole
    // document.
    VVERIFY(parser.parse(VZelJS::Grammar::Tok_EntryExpression));
    // The cast gives null for another kind of node, and the check below ends the test before the
    // pointer is used.
    const auto *literal = VZelJS::AST::cast<VZelJS::AST::StringLiteral>(parser.expression());
    VVERIFY(literal);
    const SourceLocation location = literal->literalToken;

    const VList<SourceLocation> locs = Utils::sourceLocationsFromMultiLineToken(source, location);
    [&] {
        // The sizes come first: a difference leaves the lambda before expectedLines is indexed out
        // of range.
        VCOMPARE(locs.size(), expectedLines.size());
        for (vsizetype i = 0; i < locs.size(); ++i) {
            VCOMPARE(locs[i].startLine, expectedLines[i].startLine);
            VCOMPARE(locs[i].length, expectedLines[i].length);
        }
    }();
    if (VTest::currentTestFailed()) {
        vDebug() << "Actual locations";
        for (const SourceLocation &loc : locs)
            vDebug() << "Startline :" << loc.startLine << "Length " << loc.length;
        vDebug() << "Expected locations";
        for (const LineLength &line : expectedLines)
            vDebug() << "Startline :" << line.startLine << "Length :" << line.length;
    }
}

void highlighting_tests::highlights_data()
{
    VTest::addColumn<DomItem>("fileItem");
    VTest::addColumn<HighlightToken>("expectedHighlightedToken");

    // Held as integers so that rows can join them with |; row turns the sum back into flags.
    constexpr int D = int(ZelHighlightModifier::Declared);
    constexpr int Default = int(ZelHighlightModifier::DefaultMember);
    constexpr int Final = int(ZelHighlightModifier::Final);
    constexpr int Req = int(ZelHighlightModifier::Required);
    constexpr int RO = int(ZelHighlightModifier::ReadOnly);

    // Current document and its text, shared by the three lambdas below. Rows belong to the last
    // open call, so moving a row past another open changes the document it is checked against.
    DomItem file;
    VString code;
    const auto open = [&](const char16_t *name) {
        const VString path = m_highlightsFolder + u'/' + VString(name);
        // The document is read twice, once for the item and once as the text that markers are
        // searched in; both come from the same path.
        file = loadDocumentItem(path);
        code = readDocument(path);
    };
    // A row whose location is written out.
    const auto row = [&](const char *name, SourceLocation loc, ZelHighlightKind kind,
                         int modifiers = 0) {
        VTest::newRow(name) << file
                            << HighlightToken(loc, kind, ZelHighlightModifiers::fromInt(modifiers));
    };
    // A row whose location is found in the document's text.
    const auto at = [&](const char16_t *marker, vuint32 length, int shift = 0, int occurrence = 0) {
        // The search takes the first match unless told otherwise, wherever it stands, even in a
        // comment or within a longer word. New text in a document can therefore redirect a row; a
        // longer marker with a shift keeps the match specific.
        return locate(code, VString(marker), length, shift, occurrence);
    };

    open(u"comments.zel");
    // Written-out locations are offset, length, line and column, and need updating when text
    // before them in the document changes.
    row("single-line-1", {0, 41, 1, 1}, CommentToken);
    row("single-line-2", {162, 28, 9, 1}, CommentToken);
    // A comment over several lines gives one token per line without the line break: 133 + 2 is the
    // break, the next line starts at 136, and 136 + 21 + 1 = 158 starts the third.
    row("multiline-first-line", {133, 2, 5, 1}, CommentToken);
    row("multiline-second-line", {136, 21, 6, 1}, CommentToken);
    row("multiline-third-line", {158, 2, 7, 1}, CommentToken);
    row("inside-js", {232, 5, 13, 9}, CommentToken);

    open(u"imports.zel");
    row("import-keyword", at(u"import", 6), KeywordToken);
    row("module-uri", at(u"VyrBrisk", 8), ImportUriToken);
    row("directory-uri", at(u"\".\"", 3), StringToken);
    // The spaces around the word keep the marker from matching inside a longer one; the shift of 1
    // skips the leading space.
    row("as-keyword", at(u" as ", 2, 1), KeywordToken);
    row("version-number", at(u"6.0", 3), NumberToken);
    // The marker begins at the keyword, and the shift of 3 moves past "as " to the qualifier.
    row("qualified-namespace", at(u"as VZ", 2, 3), ImportQualifierToken);

    open(u"bindings.zel");
    row("normalBinding", at(u"width", 5), PropertyToken);
    // This row and the next share a marker: shift 4 lands on the property after "on", shift 1 on
    // the keyword itself.
    row("on-binding", at(u" on x", 1, 4), PropertyToken);
    row("on-keyword", at(u" on x", 2, 1), KeywordToken);

    open(u"pragmas.zel");
    row("pragma-keyword", at(u"pragma", 6), KeywordToken);
    row("pragma-name", at(u"ComponentBehavior", 17), PragmaNameToken);
    row("pragma-value", at(u"Bound", 5), PragmaValueToken);

    open(u"enums.zel");
    row("enum-keyword", at(u"enum ", 4), KeywordToken);
    row("enum-name", at(u"Size", 4), EnumNameToken);
    row("enum-item", at(u"Small", 5), EnumMemberToken);
    row("enum-value", at(u"10", 2), NumberToken);
    // This row and the three after it cover one dotted chain, each part with its own kind. The
    // parts lie one character apart: 225 + 1 + 1 = 227, 227 + 11 + 1 = 239, 239 + 1 + 1 = 241.
    row("namespace-enum", {225, 1, 13, 21}, ImportQualifierToken);
    row("component-enum", {227, 11, 13, 23}, TypeToken);
    row("enum-name-1", {239, 1, 13, 35}, EnumNameToken);
    row("enum-member-1", {241, 4, 13, 37}, EnumMemberToken);

    open(u"objectAndComponent.zel");
    row("object-identifier", at(u"Item {", 4), TypeToken);
    row("object-id-property", at(u"id: root", 2), PropertyToken);
    row("object-id-name", at(u"root", 4), LocalIdToken);
    row("component-keyword", at(u"component Inner", 9), KeywordToken);
    row("component-name", at(u"Inner", 5), TypeToken);

    open(u"properties.zel");
    row("property-keyword", at(u"property", 8), KeywordToken);
    row("property-type", at(u"int plain", 3), TypeToken);
    // Names at their declaration carry Declared, joined below with the flag of the keyword in
    // front; keywords and types carry no modifier.
    row("property-name", at(u"int plain", 5, 4), PropertyToken, D);
    row("readonly-keyword", at(u"readonly", 8), KeywordToken);
    row("readonly-modifier", at(u"fixed", 5), PropertyToken, D | RO);
    row("required-keyword", at(u"required", 8), KeywordToken);
    row("required-modifier", at(u"label", 5), PropertyToken, D | Req);
    row("default-keyword", at(u"default", 7), KeywordToken);
    row("default-modifier", at(u"content", 7), PropertyToken, D | Default);
    row("final-keyword", at(u"final", 5), KeywordToken);
    row("final-modifier", at(u"ratio", 5), PropertyToken, D | Final);

    open(u"methodAndSignal.zel");
    row("signal-keyword", at(u"signal", 6), KeywordToken);
    row("signal-name", at(u"moved", 5), MethodToken);
    row("signal-type", at(u"int dx", 3), TypeToken);
    row("signal-type-2", at(u"real dy", 4), TypeToken);
    row("function-keyword", at(u"function f", 8), KeywordToken);
    // This row and the next three lie on one line, so offset less column is the same for each: 204
    // - 14 = 190, and likewise 206 - 16, 209 - 19 and 216 - 26.
    row("function-name", {204, 1, 10, 14}, MethodToken);
    row("function-prm-type", {209, 3, 10, 19}, TypeToken);
    row("function-prm-name", {206, 1, 10, 16}, ParameterToken);
    row("function-rtn-type", {216, 3, 10, 26}, TypeToken);
    row("function-keyword-rhs", at(u"function(dx", 8), KeywordToken);
    row("function-keyword-rhs-1", at(u"function()", 8), KeywordToken);
    row("function-keyword-in-function-body", at(u"function helper", 8), KeywordToken);
    row("nested-function-identifier", at(u"helper()", 6), MethodToken);
    // A name that cannot be resolved still gets a token, of kind UnknownToken.
    row("lambda-undefined-arg", at(u"undefinedArg", 12), UnknownToken);
    row("yield-keyword", at(u"yield", 5), KeywordToken);

    open(u"literals.zel");
    row("number", {155, 3, 7, 21}, NumberToken);
    row("singleline-string", {182, 8, 8, 24}, StringToken);
    // Strings are split by line like comments: 214 + 6 + 1 = 221 is where the second line starts.
    row("multiline-string-first", {214, 6, 9, 24}, StringToken);
    row("multiline-string-second", {221, 16, 10, 1}, StringToken);
    row("multiline-with-newlines-l1", {313, 10, 13, 24}, StringToken);
    row("multiline-with-newlines-l2", {324, 16, 14, 1}, StringToken);
    row("boolean", {260, 4, 11, 22}, KeywordToken);
    row("null", {285, 4, 12, 21}, KeywordToken);
    // In a template string the backticks, the text parts and the braces are separate tokens, and
    // names in the embedded expression are resolved as usual. The first text part follows the
    // backtick at 390, covers 391 to 395 and stops before the line break.
    row("leftbacktick", {390, 1, 17, 43}, StringToken);
    row("rightbacktick", {424, 1, 20, 5}, StringToken);
    row("templatestringpartStart", {391, 5, 17, 44}, StringToken);
    row("templatestringpartEnd", {412, 7, 19, 1}, StringToken);
    row("templateExpressionPartB", {403, 1, 18, 7}, ScopeObjectPropertyToken);
    row("templateExpressionPartK", {407, 1, 18, 11}, MethodToken);
    row("dollarLeftBrace", {401, 2, 18, 5}, OperatorToken);
    row("rightbrace", {410, 1, 18, 14}, OperatorToken);

    open(u"Identifiers.zel");
    row("js-property", at(u"return count", 5, 7), ScriptVariableToken);
    row("property-id", at(u"= limit", 5, 2), ScopeObjectPropertyToken, RO);
    row("property-changed", at(u"limitChanged()", 12), MethodToken);
    // The leading spaces tie the marker to an indented call, so the indentation in the document is
    // part of the match.
    row("signal", at(u"        pressed()", 7, 8), MethodToken);
    row("attached-id", at(u"Keys.onPressed", 4), TypeToken);
    row("attached-signalhandler", at(u"Keys.onPressed", 9, 5), MemberFieldToken);
    row("propchanged-handler", at(u"onLimitChanged", 14), PropertyToken);
    row("method-id", at(u"runner: run", 3, 8), MethodToken);
    // The spaces exclude the handler in "Keys.onPressed", which follows a dot and is expected as
    // MemberFieldToken; a handler standing alone is a PropertyToken.
    row("signal-handler", at(u"    onPressed", 9, 4), PropertyToken);
    row("enum-name-usage", at(u"Identifiers.M", 1, 12), EnumNameToken);
    row("enum-member-usage", at(u"M.Wide", 4, 2), EnumMemberToken);

    open(u"scriptExpressions.zel");
    row("var-keyword", at(u"var total", 3), KeywordToken);
    row("const-keyword", at(u"const limit", 5), KeywordToken);
    // A const name is read-only like a readonly property, but as a script variable it carries no
    // Declared flag.
    row("const-name", at(u"const limit", 5, 6), ScriptVariableToken, RO);
    row("do-keyword", at(u"do {", 2), KeywordToken);
    row("if-keyword", at(u"if (", 2), KeywordToken);
    row("continue-keyword", at(u"continue", 8), KeywordToken);
    row("else-keyword", at(u"else", 4), KeywordToken);
    row("while-keyword", at(u"while", 5), KeywordToken);
    row("switch-keyword", at(u"switch", 6), KeywordToken);
    row("case-keyword", at(u"case", 4), KeywordToken);
    row("return-keyword", at(u"return", 6), KeywordToken);
    row("default-keyword", at(u"default:", 7), KeywordToken);
    row("break-keyword", at(u"break", 5), KeywordToken);
    row("try-keyword", at(u"try", 3), KeywordToken);
    row("catch-keyword", at(u"catch", 5), KeywordToken);
    row("finally-keyword", at(u"finally", 7), KeywordToken);
    row("for-keyword", at(u"for (let", 3), KeywordToken);
    row("throw-keyword", at(u"throw", 5), KeywordToken);
    row("for-declaration", at(u"for (let", 3, 5), KeywordToken);
    // Names bound by destructuring are each highlighted as script variables; the shift skips the
    // bracket.
    row("destructuring", at(u"[first", 5, 1), ScriptVariableToken, RO);
    row("obj-destructuring", at(u"{ size", 4, 2), ScriptVariableToken, RO);
    row("this-keyword", at(u"this", 4), KeywordToken);
    row("super-keyword", at(u"super", 5), KeywordToken);
    row("new-keyword", at(u"new", 3), KeywordToken);

    open(u"namespace.zel");
    row("namespace", {134, 3, 5, 1}, ImportQualifierToken);
    row("type", {138, 4, 5, 5}, TypeToken);

    open(u"misc.zel");
    row("typeModifiers", at(u"list<", 4), TypeModifierToken);
    row("globalVar", at(u"JSON", 4), GlobalObjectToken);
    row("globalMethod", at(u"max(", 3), MethodToken);
    // A global function is GlobalFunctionToken here but MethodToken where it is called directly,
    // as with parseInt in the next row.
    row("globalMethodNewMember", at(u"Date", 4), GlobalFunctionToken);
    row("globalMethodCallExpr", at(u"parseInt", 8), MethodToken);
    row("globalVarCallExpr", at(u"length", 6), MemberFieldToken);
    row("globalVarMath", at(u"Math.PI", 4), GlobalObjectToken);

    open(u"propertyChains.zel");
    // The first name of a chain gets its kind from the scope it is found in; the names after a dot
    // are members or methods.
    row("knownMemberOfInnerScope1", at(u"other.anchors", 5), ScopeObjectPropertyToken);
    row("knownMemberOfInnerScope2", at(u"anchors.leftMargin", 7), MemberFieldToken);
    row("knownMemberOfInnerScope3", at(u"leftMargin", 10), MemberFieldToken);
    row("idInsideTheSameComponent1", at(u"panel.contentItem", 5), LocalIdToken);
    row("idInsideTheSameComponent2", at(u"contentItem.childAt", 11), MemberFieldToken);
    row("idInsideTheSameComponent3", at(u"childAt", 7), MethodToken);
    row("unknownMemberOfParentScope1", at(u"x: gap", 3, 3), ExternalObjectPropertyToken);
    row("unresolvedLookup1", at(u"nothingHere", 11), UnknownToken);
    // A member keeps its kind even when the name in front of it cannot be resolved.
    row("unresolvedLookup2", at(u"nothingHere.member", 6, 12), MemberFieldToken);
    row("outerIDLookupInNestedComponent1", at(u"control.contentItem.mapFromItem", 7),
        ExternalIdToken);
    row("outerIDLookupInNestedComponent2", at(u"contentItem.mapFromItem", 11), MemberFieldToken);
    row("outerIDLookupInNestedComponent3", at(u"mapFromItem", 11), MethodToken);
    row("attachedPropertyChain1", {1799, 7, 82, 17}, LocalIdToken);
    row("attachedPropertyChain2", {1807, 11, 82, 25}, MemberFieldToken);
    row("attachedPropertyChain3", {1819, 11, 82, 37}, MethodToken);

    open(u"methodInPropertyChains.zel");
    // Occurrence counts from 0, so this is the second "compute()" in the document.
    row("chainedMethodName", at(u"compute()", 7, 0, 1), MethodToken);

    open(u"componentBound.zel");
    // Same location as in the next document with a different kind expected, so the two texts have
    // to keep this name at the same place.
    row("outerIDWithComponentBound", {296, 5, 15, 17}, LocalIdToken);

    open(u"componentNoBound.zel");
    row("outerIDWithNoComponentBound", {296, 5, 15, 17}, ExternalIdToken);
}

void highlighting_tests::highlights()
{
    VFETCH(DomItem, fileItem);
    VFETCH(HighlightToken, expectedHighlightedToken);

    // Without a range the whole document is visited, and this happens anew for each row.
    const Highlights highlights = Utils::visitTokens(fileItem, std::nullopt);
    const int offset = int(expectedHighlightedToken.loc.offset);
    [&] {
        // The lookup needs the exact start: a token that begins one character away counts as
        // missing and is reported as the closest one below.
        VVERIFY(highlights.contains(offset));
        VCOMPARE(highlights.value(offset), expectedHighlightedToken);
    }();
    if (!VTest::currentTestFailed())
        return;
    const HighlightToken &expected = expectedHighlightedToken;
    // Two kinds of failure are reported apart: a token at the right offset with other contents,
    // and no token at that offset.
    if (highlights.contains(offset)) {
        const HighlightToken actual = highlights.value(offset);
        vDebug() << "Actual offset" << actual.loc.offset << "Expected offset"
                 << expected.loc.offset;
        vDebug() << "Actual length" << actual.loc.length << "Expected length"
                 << expected.loc.length;
        vDebug() << "Actual startLine" << actual.loc.startLine << "Expected startLine"
                 << expected.loc.startLine;
        vDebug() << "Actual startColumn" << actual.loc.startColumn << "Expected startColumn"
                 << expected.loc.startColumn;
        vDebug() << "Actual tokenType" << int(actual.kind) << "Expected tokenType"
                 << int(expected.kind);
        vDebug() << "Actual tokenModifier" << actual.modifiers.toInt() << "Expected tokenModifier"
                 << expected.modifiers.toInt();
        return;
    }
    vDebug() << "Expected token not found in highlights";
    // first() needs a map with at least one entry.
    if (highlights.isEmpty())
        return;
    // The nearest token; on a tie the one with the lower offset.
    HighlightToken closest = highlights.first();
    for (const HighlightToken &token : highlights) {
        // The offsets are unsigned and are cast before subtracting; otherwise 3 - 5 would wrap to
        // a huge distance instead of giving -2.
        if (std::abs(int(token.loc.offset) - offset) < std::abs(int(closest.loc.offset) - offset))
            closest = token;
    }
    vDebug() << "Closest token offset" << closest.loc.offset << "Expected offset"
             << expected.loc.offset;
    vDebug() << "Closest token length" << closest.loc.length << "Expected length"
             << expected.loc.length;
    vDebug() << "Closest token startLine" << closest.loc.startLine << "Expected startLine"
             << expected.loc.startLine;
    vDebug() << "Closest token startColumn" << closest.loc.startColumn << "Expected startColumn"
             << expected.loc.startColumn;
    vDebug() << "Closest token type" << int(closest.kind) << "Expected type" << int(expected.kind);
    vDebug() << "Closest token modifier" << closest.modifiers.toInt() << "Expected modifier"
             << expected.modifiers.toInt();
}

void highlighting_tests::rangeOverlapsWithSourceLocation_data()
{
    VTest::addColumn<SourceLocation>("sourceLocation");
    VTest::addColumn<HighlightsRange>("range");
    VTest::addColumn<bool>("overlaps");

    VTest::newRow("sl-inside-range")
        << SourceLocation(5, 1, 1, 1) << HighlightsRange{0, 100} << true;
    VTest::newRow("sl-exceeds-rightBoundRange")
        << SourceLocation(5, 1000, 1, 1) << HighlightsRange{0, 100} << true;
    // The token covers 5 to 1005 and encloses the range, so neither of its ends lies inside;
    // testing the ends alone would miss the overlap.
    VTest::newRow("sl-exceeds-leftRightBoundRange")
        << SourceLocation(5, 1000, 1, 1) << HighlightsRange{8, 100} << true;
    // Starts before the range at 5 and ends inside it at 105.
    VTest::newRow("sl-exceeds-leftBoundRange")
        << SourceLocation(5, 100, 1, 1) << HighlightsRange{8, 1000} << true;
    // The token ends at 105, far below the start at 8000.
    VTest::newRow("no-overlaps") << SourceLocation(5, 100, 1, 1) << HighlightsRange{8000, 100000}
                                 << false;
}

void highlighting_tests::rangeOverlapsWithSourceLocation()
{
    VFETCH(SourceLocation, sourceLocation);
    VFETCH(HighlightsRange, range);
    VFETCH(bool, overlaps);

    VVERIFY(overlaps == Utils::rangeOverlapsWithSourceLocation(sourceLocation, range));
}

void highlighting_tests::updateResultID_data()
{
    VTest::addColumn<VByteArray>("currentId");
    VTest::addColumn<VByteArray>("expectedNextId");

    // Ids are decimal numbers kept as text. The rows cover the carry, including those from 9 to 10
    // and from 99 to 100, where the text grows by a digit.
    VTest::newRow("zero-to-one") << VByteArray("0") << VByteArray("1");
    VTest::newRow("nine-to-ten") << VByteArray("9") << VByteArray("10");
    VTest::newRow("nineteen-to-twenty") << VByteArray("19") << VByteArray("20");
    VTest::newRow("twodigit-to-threedigit") << VByteArray("99") << VByteArray("100");
}

void highlighting_tests::updateResultID()
{
    VFETCH(VByteArray, currentId);
    VFETCH(VByteArray, expectedNextId);

    VByteArray id = currentId;
    // Changes its argument in place, hence the copy of the fetched value.
    Utils::updateResultID(id);
    VCOMPARE(id, expectedNextId);
}

void highlighting_tests::computeDiff_data()
{
    VTest::addColumn<VList<int>>("oldData");
    VTest::addColumn<VList<int>>("newData");
    VTest::addColumn<Edits>("expected");

    // Builds a list of one edit. Start and deleteCount count single integers of the old list, not
    // tokens of five.
    const auto edit = [](int start, int deleteCount, std::optional<VList<int>> data) {
        VLspSpecification::SemanticTokensEdit e;
        e.start = start;
        e.deleteCount = deleteCount;
        e.data = std::move(data);
        return Edits{e};
    };

    // One number differs, so one number is replaced; the edit is not widened to the whole token.
    VTest::newRow("simple") << VList<int>{2, 5, 3, 0, 3, 0, 5, 4, 1, 0, 3, 2, 7, 2, 0}
                            << VList<int>{3, 5, 3, 0, 3, 0, 5, 4, 1, 0, 3, 2, 7, 2, 0}
                            << edit(0, 1, VList<int>{3});
    VTest::newRow("prepend") << VList<int>{0, 0, 5, 5, 0}
                             << VList<int>{3, 3, 3, 3, 3, 0, 0, 5, 5, 0}
                             << edit(0, 0, VList<int>{3, 3, 3, 3, 3});
    // A pure removal has no data at all. The optional is compared as it is, so an empty list would
    // not match.
    VTest::newRow("remove-front") << VList<int>{3, 3, 3, 3, 3, 0, 0, 5, 5, 0}
                                  << VList<int>{0, 0, 5, 5, 0} << edit(0, 5, std::nullopt);
    // The start equals the old size, 5, which means inserting at the end.
    VTest::newRow("append") << VList<int>{0, 0, 5, 5, 0}
                            << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0}
                            << edit(5, 0, VList<int>{1, 0, 23, 5, 0});
    VTest::newRow("remove-back") << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0}
                                 << VList<int>{0, 0, 5, 5, 0} << edit(5, 5, std::nullopt);
    // The first five and the last five numbers agree on both sides, so the edit is a plain
    // insertion at 5 between them.
    VTest::newRow("insert-middle") << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0}
                                   << VList<int>{0, 0, 5, 5, 0, 3, 3, 3, 3, 3, 1, 0, 23, 5, 0}
                                   << edit(5, 0, VList<int>{3, 3, 3, 3, 3});
    VTest::newRow("remove-middle")
        << VList<int>{0, 0, 5, 5, 0, 3, 3, 3, 3, 3, 1, 0, 23, 5, 0}
        << VList<int>{0, 0, 5, 5, 0, 1, 0, 23, 5, 0} << edit(5, 5, std::nullopt);
}

void highlighting_tests::computeDiff()
{
    VFETCH(VList<int>, oldData);
    VFETCH(VList<int>, newData);
    VFETCH(Edits, expected);

    const Edits edits = Utils::computeDiff(oldData, newData);
    // A different number of edits ends the test here, before expected is indexed in the loop.
    VCOMPARE(edits.size(), expected.size());
    for (vsizetype i = 0; i < edits.size(); ++i) {
        const VLspSpecification::SemanticTokensEdit &edit = edits[i];
        VCOMPARE(edit.start, expected.at(i).start);
        VCOMPARE(edit.deleteCount, expected.at(i).deleteCount);
        VCOMPARE(edit.data, expected.at(i).data);
    }
}

void highlighting_tests::enumCrash()
{
    const DomItem fileItem = loadDocumentItem(m_highlightsFolder + u"/enums_vyrbug.zel"_s);
    // Constructing the visitor runs the whole visit, so the result can be read right after. The
    // document has to get through it and yield at least one token.
    const HighlightingVisitor visitor(fileItem, std::nullopt);
    const Highlights &highlights = visitor.highlights();
    VVERIFY(!highlights.isEmpty());
}
