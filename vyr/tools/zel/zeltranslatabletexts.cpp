/*
 * Parses a document and walks its syntax tree for calls of the translation function whose first
 * argument is a string literal. findTranslatableTexts runs the parser, lets a TextCollector visit
 * the tree and moves its list into the result. A syntax error or too deep a nesting gives an error
 * and no texts.
 */
#include "zeltranslatabletexts.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

using namespace VZelJS;

namespace {

class TextCollector : public AST::Visitor
{
public:
    VList<ZelTranslatableText> texts;
    bool tooDeep = false;

    bool visit(AST::CallExpression *call) override
    {
        // The callee must be a bare name: a call through a member, as in a.vsTr("x"), is not
        // collected.
        auto *callee = AST::cast<AST::IdentifierExpression>(call->base);
        if (!callee || !(callee->name() == zelTranslateFunction) || !call->arguments ||
            call->arguments->isSpreadElement)
            return true;
        auto *literal = AST::cast<AST::StringLiteral>(call->arguments->expression);
        if (!literal)
            return true;
        texts.append({literal->value().toString(), int(callee->identifierToken.startLine),
                      int(callee->identifierToken.startColumn)});
        // Going on into the children also finds a call nested in the arguments of another.
        return true;
    }

    void throwRecursionDepthError() override { tooDeep = true; }
};

} // namespace

ZelDocumentTexts findTranslatableTexts(const VString &code)
{
    ZelDocumentTexts result;
    Engine engine;
    Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    Parser parser(&engine);
    const bool parsed = parser.parse();
    // Read before the parse result, because a diagnostic carries a position and the fallback
    // message below has none. Warnings do not stop the search.
    for (const DiagnosticMessage &d : parser.diagnosticMessages()) {
        if (d.isError()) {
            result.error = VString("%1:%2: %3")
                               .arg(VString::number(int(d.loc.startLine)))
                               .arg(VString::number(int(d.loc.startColumn)))
                               .arg(d.message);
            return result;
        }
    }
    if (!parsed || !parser.rootNode()) {
        result.error = VString("the document could not be parsed");
        return result;
    }
    TextCollector collector;
    parser.rootNode()->accept(&collector);
    // The walk was cut short, so the texts gathered so far are incomplete and are dropped.
    if (collector.tooDeep) {
        result.error = VString("the document is nested too deeply");
        return result;
    }
    result.ok = true;
    result.texts = std::move(collector.texts);
    return result;
}
