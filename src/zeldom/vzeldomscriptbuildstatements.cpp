/*
 * Assembles statement elements bottom-up: when an end-visit runs, the children have left their
 * elements on the script stack in walk order. What to take is decided from the node's own
 * pointers, so the tests before a take must agree with what the walk pushed; a take too many or
 * too few would shift the elements of enclosing statements. When a take fails, the end-visit
 * returns without pushing. With m_enableScriptExpressions off, nothing is taken or pushed.
 */
#include "zeldom/vzeldomastcreator.h"

#include "vyr/zel/vzeljsast.h"

// Script elements of statements: blocks, declarations, conditionals, jumps,
// loops, switch and try. Each end-visit takes its children from the top of
// the script stack, last walked first, and pushes its own element.

namespace VZelJS {
namespace Dom {

using namespace AST;
using namespace ScriptElements;

namespace {

// A label is held in the node as a name and a token, not as a child node, so nothing is taken from
// the stack for it. Break, continue and labelled statements get its identifier element here,
// spanning that token.
std::shared_ptr<ScriptElements::IdentifierExpression> labelElement(VStringView label,
                                                                   SourceLocation token)
{
    auto id = std::make_shared<ScriptElements::IdentifierExpression>(token, token);
    id->setName(label);
    return id;
}

} // namespace

// ---- blocks, declarations, conditionals and jumps

void VZelDomAstCreator::endVisit(Block *block)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<BlockStatement>(block);
    // An empty block `{}` has no statement list, so nothing is taken, but its element is still
    // pushed for the parent to take.
    if (block->statements) {
        std::optional<ScriptList> statements = takeScriptList();
        if (!statements)
            return;
        current->setStatements(*statements);
    }
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(VariableStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptVariableDeclaration);
    current->addLocation(TypeIdentifierRegion, statement->declarationKindToken);
    if (statement->declarations) {
        std::optional<ScriptList> declarations = takeScriptList();
        if (!declarations)
            return;
        // For `let a = 1, b = 2` the list holds two entries. Those of kind ScriptPattern are
        // relabelled while the list is still in hand, before it becomes a child.
        declarations->replaceKindForGenericChildren(DomType::ScriptPattern,
                                                    DomType::ScriptVariableDeclarationEntry);
        current->insertChild(u"declarations", *declarations);
    }
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(EmptyStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptEmptyStatement);
    current->addLocation(SemicolonTokenRegion, statement->semicolonToken);
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(AST::IfStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<ScriptElements::IfStatement>(statement);
    current->addLocation(LeftParenthesisRegion, statement->lparenToken);
    current->addLocation(RightParenthesisRegion, statement->rparenToken);
    current->addLocation(ElseKeywordRegion, statement->elseToken);
    current->addLocation(IfKeywordRegion, statement->ifToken);
    // For `if (a) b(); else c();` the stack holds a, b(), c() from the bottom up, so the else
    // branch comes off first, then the consequence, then the condition. Taking in source order
    // would put c() in the place of the condition.
    if (leavesScriptElement(statement->elseStatement) &&
        !takeScriptElementInto(current->alternative))
        return;
    if (leavesScriptElement(statement->thenStatement) &&
        !takeScriptElementInto(current->consequence))
        return;
    if (statement->condition && !takeScriptElementInto(current->condition))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(AST::ReturnStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<ScriptElements::ReturnStatement>(statement);
    current->addLocation(ReturnKeywordRegion, statement->returnToken);
    // A bare `return;` has no expression. Without this test the take would remove the element of
    // an earlier statement, such as f() in `{ f(); return; }`.
    if (statement->expression && !takeScriptElementInto(current->expression))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(BreakStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptBreakStatement);
    current->addLocation(BreakKeywordRegion, statement->breakToken);
    // A plain `break;` has an empty label and gets no label child; `break outer;` gets an
    // identifier spanning the token of `outer`.
    if (!statement->label.isEmpty())
        current->insertChild(u"label", labelElement(statement->label, statement->identifierToken));
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ContinueStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptContinueStatement);
    current->addLocation(ContinueKeywordRegion, statement->continueToken);
    if (!statement->label.isEmpty())
        current->insertChild(u"label", labelElement(statement->label, statement->identifierToken));
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ThrowStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptThrowStatement);
    current->addLocation(ThrowKeywordRegion, statement->throwToken);
    if (statement->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(LabelledStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptLabelledStatement);
    current->addLocation(ColonTokenRegion, statement->colonToken);
    current->insertChild(u"label", labelElement(statement->label, statement->identifierToken));
    // Statement bodies go through leavesScriptElement, where expressions are just tested for null,
    // so the take depends on an element being left and not on the node alone.
    if (leavesScriptElement(statement->statement) && !takeScriptChild(*current, u"statement"))
        return;
    pushScriptElement(current);
}

// ---- loops

void VZelDomAstCreator::endVisit(AST::ForStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeScriptElement<ScriptElements::ForStatement>(statement);
    current->addLocation(ForKeywordRegion, statement->forToken);
    current->addLocation(LeftParenthesisRegion, statement->lparenToken);
    current->addLocation(FirstSemicolonTokenRegion, statement->firstSemicolonToken);
    current->addLocation(SecondSemicolonRegion, statement->secondSemicolonToken);
    current->addLocation(RightParenthesisRegion, statement->rparenToken);
    // For `for (let i = 0; i < n; ++i) f(i);` the stack holds the declaration list, i < n, ++i and
    // f(i), bottom to top, so the body is taken first and the header parts follow backwards. In
    // `for (;;)` the header parts are null and their takes are skipped.
    if (leavesScriptElement(statement->statement) && !takeScriptElementInto(current->body))
        return;
    if (statement->expression && !takeScriptElementInto(current->expression))
        return;
    if (statement->condition && !takeScriptElementInto(current->condition))
        return;
    if (statement->declarations) {
        std::optional<ScriptList> list = takeScriptList();
        if (!list)
            return;
        auto declarations =
            makeGenericScriptElement(statement->declarations, DomType::ScriptVariableDeclaration);
        list->replaceKindForGenericChildren(DomType::ScriptPattern,
                                            DomType::ScriptVariableDeclarationEntry);
        declarations->insertChild(u"declarations", *list);
        current->declarations = ScriptElementVariant(declarations);
        // The keyword is read from the first entry and stands for the whole header: `let i = 0, j
        // = 1` records one `let`, on the for element and not on the declaration inside it.
        const PatternElement *first = statement->declarations->declaration;
        if (first && first->declarationKindToken.isValid())
            current->addLocation(TypeIdentifierRegion, first->declarationKindToken);
    }
    if (statement->initialiser && !takeScriptElementInto(current->initializer))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(ForEachStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptForEachStatement);
    current->addLocation(ForKeywordRegion, statement->forToken);
    current->addLocation(InOfTokenRegion, statement->inOfToken);
    current->addLocation(LeftParenthesisRegion, statement->lparenToken);
    current->addLocation(RightParenthesisRegion, statement->rparenToken);
    if (leavesScriptElement(statement->statement) && !takeScriptChild(*current, u"body"))
        return;
    if (statement->expression && !takeScriptChild(*current, u"expression"))
        return;
    if (statement->lhs) {
        if (!takeScriptChild(*current, u"bindingElement"))
            return;
        // The left side may be a plain expression, as in `for (x of xs)`; the cast then gives null
        // and no keyword location is added. With `const x` it is a PatternElement that carries the
        // token.
        const auto *pattern = AST::cast<PatternElement>(statement->lhs);
        if (pattern && pattern->declarationKindToken.isValid())
            current->addLocation(TypeIdentifierRegion, pattern->declarationKindToken);
    }
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(WhileStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptWhileStatement);
    current->addLocation(WhileKeywordRegion, statement->whileToken);
    current->addLocation(LeftParenthesisRegion, statement->lparenToken);
    current->addLocation(RightParenthesisRegion, statement->rparenToken);
    // `while (a) b();` is walked condition first, so the body b() is on top.
    if (leavesScriptElement(statement->statement) && !takeScriptChild(*current, u"body"))
        return;
    if (statement->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(DoWhileStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptDoWhileStatement);
    current->addLocation(DoKeywordRegion, statement->doToken);
    current->addLocation(WhileKeywordRegion, statement->whileToken);
    current->addLocation(LeftParenthesisRegion, statement->lparenToken);
    current->addLocation(RightParenthesisRegion, statement->rparenToken);
    // In `do b(); while (a);` the body is walked before the condition, so the takes are swapped
    // against the while loop: a comes off first, then b().
    if (statement->expression && !takeScriptChild(*current, u"expression"))
        return;
    if (leavesScriptElement(statement->statement) && !takeScriptChild(*current, u"body"))
        return;
    pushScriptElement(current);
}

// ---- switch

void VZelDomAstCreator::endVisit(SwitchStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptSwitchStatement);
    current->addLocation(SwitchKeywordRegion, statement->switchToken);
    current->addLocation(LeftParenthesisRegion, statement->lparenToken);
    current->addLocation(RightParenthesisRegion, statement->rparenToken);
    // The case block is one element, pushed by its own end-visit after the switch expression was
    // walked, so it lies above that expression.
    if (statement->block && !takeScriptChild(*current, u"caseBlock"))
        return;
    if (statement->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(CaseBlock *block)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(block, DomType::ScriptCaseBlock);
    current->addLocation(LeftBraceRegion, block->lbraceToken);
    current->addLocation(RightBraceRegion, block->rbraceToken);
    // For `case 1: default: case 2:` clauses is the run before the default and moreClauses the run
    // after it. They are separate entries on the stack, [1], default, [2], and come off starting
    // with the last.
    if (block->moreClauses && !takeScriptListChild(*current, u"moreCaseClauses"))
        return;
    if (block->defaultClause && !takeScriptChild(*current, u"defaultClause"))
        return;
    if (block->clauses && !takeScriptListChild(*current, u"caseClauses"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(CaseClauses *clauses)
{
    if (!m_enableScriptExpressions)
        return;
    ScriptList current = makeScriptList(clauses);
    // The clauses of a run lie on the stack in source order, so taking them gives them backwards:
    // for cases 1, 2, 3 the list fills as 3, 2, 1 and reverse() restores 1, 2, 3. The chain is
    // walked just to get the number of takes right.
    for (CaseClauses *it = clauses; it; it = it->next) {
        std::optional<ScriptElementVariant> clause = takeScriptElement();
        if (!clause)
            return;
        current.append(*clause);
    }
    current.reverse();
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(CaseClause *clause)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(clause, DomType::ScriptCaseClause);
    current->addLocation(CaseKeywordRegion, clause->caseToken);
    current->addLocation(ColonTokenRegion, clause->colonToken);
    // A clause that falls through, like the first in `case 1: case 2: f();`, has no statements, so
    // no list is taken and the element gets no statements child. When there is a list, it lies
    // above the case expression.
    if (clause->statements && !takeScriptListChild(*current, u"statements"))
        return;
    if (clause->expression && !takeScriptChild(*current, u"expression"))
        return;
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(DefaultClause *clause)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(clause, DomType::ScriptDefaultClause);
    current->addLocation(DefaultKeywordRegion, clause->defaultToken);
    current->addLocation(ColonTokenRegion, clause->colonToken);
    if (clause->statements && !takeScriptListChild(*current, u"statements"))
        return;
    pushScriptElement(current);
}

// ---- try

void VZelDomAstCreator::endVisit(TryStatement *statement)
{
    if (!m_enableScriptExpressions)
        return;
    auto current = makeGenericScriptElement(statement, DomType::ScriptTryCatchStatement);
    current->addLocation(TryKeywordRegion, statement->tryToken);
    // For `try { a } catch (e) { b } finally { c }` the stack holds block a, parameter e, block b
    // and block c, bottom to top, and the takes run c, b, e, a. Finally and Catch get no elements
    // of their own: their tokens and children go straight into the try element.
    if (Finally *finally = statement->finallyExpression) {
        current->addLocation(FinallyKeywordRegion, finally->finallyToken);
        if (finally->statement && !takeScriptChild(*current, u"finallyBlock"))
            return;
    }
    if (Catch *c = statement->catchExpression) {
        current->addLocation(CatchKeywordRegion, c->catchToken);
        current->addLocation(LeftParenthesisRegion, c->lparenToken);
        current->addLocation(RightParenthesisRegion, c->rparenToken);
        // The catch block lies above its parameter because the parameter is walked first; swapping
        // these two takes would store each under the other's name.
        if (c->statement && !takeScriptChild(*current, u"catchBlock"))
            return;
        if (c->patternElement && !takeScriptChild(*current, u"catchParameter"))
            return;
    }
    if (statement->statement && !takeScriptChild(*current, u"block"))
        return;
    pushScriptElement(current);
}

} // namespace Dom
} // namespace VZelJS
