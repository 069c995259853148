/*
 * Turns each operator node into one script element as the walk leaves it, so a tree grows from the
 * innermost operator outwards. Operators with two operands and member accesses become a
 * BinaryExpression with a left and a right slot; the others become generic elements with named
 * children. Every end-visit does nothing while script building is off, and returns without pushing
 * when a take fails, because the failed take has already emptied the stack. Otherwise each node
 * replaces its operands on the stack by exactly one entry, which is what the enclosing node counts
 * on.
 */
#include "zeldom/vzeldomastcreator.h"

#include "vyr/zel/vzeljsast.h"

// Script elements of operator expressions: binary and comma operators,
// member access by name and by index, the conditional operator, parentheses,
// calls, both forms of `new`, and the prefix and postfix unary operators.
// The children were pushed by the walk; each end-visit takes them back from
// the top of the script stack, last child first, and pushes its element.
// Which operator was written is not stored: OperatorTokenRegion finds it in
// the source.

namespace VZelJS {
namespace Dom {

using namespace AST;

namespace {

using ScriptElements::BinaryExpression;
using ScriptElements::GenericScriptElement;

// Takes the element on top of the stack into an operand slot when the node
// has that operand; false (building switched off) when the top holds none.
bool takeOperand(VZelDomAstCreator &creator, ScriptElementVariant &slot, bool present)
{
    // An absent operand pushed nothing, so its slot stays empty. Taking anyway would steal an
    // entry that belongs to an enclosing node.
    if (!present)
        return true;
    std::optional<ScriptElementVariant> operand = creator.takeScriptElement();
    if (!operand)
        return false;
    slot = std::move(*operand);
    return true;
}

} // namespace

// For `a + b * c` the stack holds a, b, c when the product is left; it takes c and b and pushes
// the product. The sum then finds the product on top as its right side and a below it as its left
// side.
void VZelDomAstCreator::endVisit(AST::BinaryExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<BinaryExpression>(expression);
    current->addLocation(OperatorTokenRegion, expression->operatorToken());
    // The order matters: taking the left side first would swap the operands, turning `a - b` into
    // b - a. The && also keeps the second take from running after the first has failed.
    if (takeOperand(*this, current->right, true) && takeOperand(*this, current->left, true))
        pushScriptElement(current);
}

// A comma is treated as one more binary operator: `a, b` gives a on the left and b on the right,
// with the comma as the operator token.
void VZelDomAstCreator::endVisit(CommaExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<BinaryExpression>(expression);
    current->addLocation(OperatorTokenRegion, expression->commaToken);
    if (takeOperand(*this, current->right, expression->right) &&
        takeOperand(*this, current->left, expression->left))
        pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(FieldMemberExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<BinaryExpression>(expression);
    // Member access by name and by index set op explicitly; the binary and comma end-visits leave
    // it at its default.
    current->op = BinaryExpression::FieldAccess;
    current->addLocation(OperatorTokenRegion, expression->dotToken);
    // Only the base was pushed. In `a.b.c` the inner access takes a and pushes a.b, which the
    // outer access then takes as its left side.
    if (!takeOperand(*this, current->left, expression->base))
        return;
    // The member name is not an expression of its own: it never goes
    // through the stack.
    auto name = std::make_shared<ScriptElements::IdentifierExpression>(expression->identifierToken,
                                                                       expression->identifierToken);
    name->setName(expression->name);
    current->right = ScriptElementVariant(name);
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ArrayMemberExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<BinaryExpression>(expression);
    current->op = BinaryExpression::IndexAccess;
    current->addLocation(OperatorTokenRegion, expression->lbracketToken);
    // In `a[i]` the index was walked after the base and lies on top, so i goes to the right and a
    // to the left.
    if (takeOperand(*this, current->right, expression->expression) &&
        takeOperand(*this, current->left, expression->base))
        pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ConditionalExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptConditionalExpression);
    current->addLocation(QuestionMarkTokenRegion, expression->questionToken);
    current->addLocation(ColonTokenRegion, expression->colonToken);
    // For `c ? t : f` the stack holds c, t, f from the bottom up, so the children are taken in
    // reverse. The first failing take ends the chain, and a missing part is not looked for on the
    // stack.
    if ((expression->whenFalse && !takeScriptChild(*current, u"alternative")) ||
        (expression->whenTrue && !takeScriptChild(*current, u"consequence")) ||
        (expression->condition && !takeScriptChild(*current, u"condition")))
        return;
    pushScriptElement(current);
}

// Parentheses get an element of their own, so `(a)` stays distinct from `a` in the tree.
void VZelDomAstCreator::endVisit(NestedExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptParenthesizedExpression);
    current->addLocation(LeftParenthesisRegion, expression->lparenToken);
    current->addLocation(RightParenthesisRegion, expression->rparenToken);
    if (expression->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(CallExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptCallExpression);
    current->addLocation(LeftParenthesisRegion, expression->lparenToken);
    current->addLocation(RightParenthesisRegion, expression->rparenToken);
    // For `f(x, y)` the argument list's end-visit has already folded x and y into one list lying
    // above f. Without arguments no such list was pushed and the callee is on top, so a list must
    // not be taken.
    if (!expression->arguments) {
        // A call always has its arguments: an empty list spans the
        // parentheses.
        current->insertChild(u"arguments", ScriptElements::ScriptList(expression->lparenToken,
                                                                      expression->rparenToken));
    } else if (!takeScriptListChild(*current, u"arguments")) {
        return;
    }
    // The callee was walked first and is uncovered only once the arguments are gone.
    if (expression->base && !takeScriptChild(*current, u"callee"))
        return;
    pushScriptElement(current);
}

// This is `new` without parentheses, as in `new Foo`: there is no argument list to take, only the
// expression.
void VZelDomAstCreator::endVisit(NewExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptNewExpression);
    current->addLocation(NewKeywordRegion, expression->newToken);
    if (expression->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(NewMemberExpression *expression)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(expression, DomType::ScriptNewMemberExpression);
    current->addLocation(NewKeywordRegion, expression->newToken);
    current->addLocation(LeftParenthesisRegion, expression->lparenToken);
    current->addLocation(RightParenthesisRegion, expression->rparenToken);
    // Unlike a call, `new Foo()` without arguments gets no arguments child at all. Code reading
    // the element has to expect that it is missing.
    if (expression->arguments && !takeScriptListChild(*current, u"arguments"))
        return;
    if (expression->base && !takeScriptChild(*current, u"base"))
        return;
    pushScriptElement(current);
}

// Shared by all unary operators: `-a` and `++a` become a unary expression, `a++` a post
// expression. Returns null when the operand could not be taken, and the callers then push nothing.
std::shared_ptr<ScriptElements::GenericScriptElement>
VZelDomAstCreator::makeUnaryExpression(AST::Node *node, SourceLocation operatorToken,
                                       bool hasExpression, UnaryExpressionKind kind)
{
    auto current =
        makeGenericScriptElement(node, kind == PrefixOperator ? DomType::ScriptUnaryExpression
                                                              : DomType::ScriptPostExpression);
    current->addLocation(OperatorTokenRegion, operatorToken);
    if (hasExpression && !takeScriptChild(*current, u"expression"))
        return nullptr;
    return current;
}

// The operand and token parameters are member names of the syntax node, because the nodes differ
// in both: the postfix nodes keep their operand in base, the prefix ones in expression.
#define VZELDOM_UNARY_END_VISIT(Class, operand, token, unaryKind)                                  \
    void VZelDomAstCreator::endVisit(Class *expression)                                            \
    {                                                                                              \
        if (!m_enableScriptExpressions)                                                            \
            return;                                                                                \
        if (auto current = makeUnaryExpression(expression, expression->token,                      \
                                               expression->operand != nullptr, unaryKind))         \
            pushScriptElement(current);                                                            \
    }
// All prefix operators share one element kind, so `-a` and `!a` differ only in the source text
// under their operator token.
VZELDOM_UNARY_END_VISIT(UnaryMinusExpression, expression, minusToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(UnaryPlusExpression, expression, plusToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(TildeExpression, expression, tildeToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(NotExpression, expression, notToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(TypeOfExpression, expression, typeofToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(DeleteExpression, expression, deleteToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(VoidExpression, expression, voidToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(PreIncrementExpression, expression, incrementToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(PreDecrementExpression, expression, decrementToken, PrefixOperator)
VZELDOM_UNARY_END_VISIT(PostIncrementExpression, base, incrementToken, PostfixOperator)
VZELDOM_UNARY_END_VISIT(PostDecrementExpression, base, decrementToken, PostfixOperator)
#undef VZELDOM_UNARY_END_VISIT

} // namespace Dom
} // namespace VZelJS
