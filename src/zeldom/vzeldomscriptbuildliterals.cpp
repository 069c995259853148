/*
 * Turns identifier and literal tokens into elements without children, on the way down the walk.
 * With m_enableScriptExpressions off, a visit pushes nothing and returns false, so the walk does
 * not go below the node; otherwise it pushes one element and returns true.
 */
#include "zeldom/vzeldomastcreator.h"

#include "vyr/zel/vzeljsast.h"

// Script elements of the plainest leaves: identifiers and the literals of
// numbers, strings, booleans and null. Each is built in its visit and pushed;
// none takes anything from the script stack.

namespace VZelJS {
namespace Dom {

using namespace AST;

namespace {

// The token serves as both first and last location, so the element spans exactly that token. The
// type of the argument picks the alternative of the variant: a number, a string, a bool or
// nullptr.
std::shared_ptr<ScriptElements::Literal> literalAt(SourceLocation token,
                                                   const ScriptElements::Literal::VariantT &value)
{
    auto literal = std::make_shared<ScriptElements::Literal>(token, token);
    literal->setLiteralValue(value);
    return literal;
}

} // namespace

bool VZelDomAstCreator::visit(AST::IdentifierExpression *expression)
{
    if (!m_enableScriptExpressions)
        return false;
    // The qualifier tells the element type from the syntax node of the same name, which is the
    // parameter here.
    auto id = std::make_shared<ScriptElements::IdentifierExpression>(expression->identifierToken,
                                                                     expression->identifierToken);
    id->setName(expression->name());
    pushScriptElement(id);
    return true;
}

bool VZelDomAstCreator::visit(NumericLiteral *literal)
{
    if (!m_enableScriptExpressions)
        return false;
    pushScriptElement(literalAt(literal->literalToken, literal->value));
    return true;
}

bool VZelDomAstCreator::visit(StringLiteral *literal)
{
    if (!m_enableScriptExpressions)
        return false;
    pushScriptElement(literalAt(literal->literalToken, literal->value().toString()));
    return true;
}

bool VZelDomAstCreator::visit(TrueLiteral *literal)
{
    if (!m_enableScriptExpressions)
        return false;
    pushScriptElement(literalAt(literal->trueToken, true));
    return true;
}

bool VZelDomAstCreator::visit(FalseLiteral *literal)
{
    if (!m_enableScriptExpressions)
        return false;
    pushScriptElement(literalAt(literal->falseToken, false));
    return true;
}

bool VZelDomAstCreator::visit(NullExpression *literal)
{
    if (!m_enableScriptExpressions)
        return false;
    pushScriptElement(literalAt(literal->nullToken, nullptr));
    return true;
}

} // namespace Dom
} // namespace VZelJS
