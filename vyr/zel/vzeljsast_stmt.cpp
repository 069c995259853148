/*
 * Walks statement, program, import and export nodes with a visitor and finds the first and last
 * source location of each. Children are passed on in source order between visit() and endVisit(),
 * and endVisit() is called even when visit() returns false. Locations are found by trying tokens
 * and children from the outer edge of the node inwards until a valid one turns up. Expression and
 * return statements keep their semicolon as a code relative to the text before it, so the setter,
 * the getters and sizeFor() must agree on that reference, and it must be in place before the
 * semicolon is set.
 */
#include "vyr/zel/vzeljsast.h"

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsast_p.h"
#include "vyr/zel/vzeljsastvisitor.h"

// Traversal and locations of statements, programs and modules.

namespace VZelJS {
namespace AST {

using namespace Private;

// ---------------------------------------------------------------------------
// Statements.

void StatementList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        // Loops instead of recursing through next, so a long program adds no stack depth per
        // statement. The later list nodes are not visited themselves, only their statements. The
        // declaration, case, import and export lists below follow the same scheme.
        for (StatementList *it = this; it; it = it->next)
            accept(it->statement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation StatementList::firstSourceLocation() const
{
    return firstOf(statement);
}

SourceLocation StatementList::lastSourceLocation() const
{
    // Only the final item counts: if its statement is null, the result is a default location and
    // not the end of an earlier statement.
    return lastOf(lastItem(this)->statement);
}

void Block::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(statements, visitor);
    visitor->endVisit(this);
}

SourceLocation Block::firstSourceLocation() const
{
    // The braces come first in both location functions, so a block without statements still has a
    // place in the source.
    VZELJS_RETURN_IF_VALID(lbraceToken);
    return firstOf(statements);
}

SourceLocation Block::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken);
    return lastOf(statements);
}

void VariableDeclarationList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (VariableDeclarationList *it = this; it; it = it->next)
            accept(it->declaration, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation VariableDeclarationList::firstSourceLocation() const
{
    return firstOf(declaration);
}

SourceLocation VariableDeclarationList::lastSourceLocation() const
{
    return lastOf(lastItem(this)->declaration);
}

void VariableStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(declarations, visitor);
    visitor->endVisit(this);
}

SourceLocation VariableStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(declarationKindToken);
    return firstOf(declarations);
}

// let a = 1; ends at the semicolon, and the same text without one ends at 1. The keyword is left
// for a statement whose declarations give no location.
SourceLocation VariableStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(lastOf(declarations));
    return declarationKindToken;
}

// The semicolon is the whole statement and so marks both ends. There are no children, which is why
// the result of visit() is not used.
void EmptyStatement::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation EmptyStatement::firstSourceLocation() const
{
    return semicolonToken;
}

SourceLocation EmptyStatement::lastSourceLocation() const
{
    return semicolonToken;
}

void ExpressionStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation ExpressionStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(expression));
    // Reached only when the expression gives no location. This is a call and not a field, because
    // the semicolon is stored as a code.
    return semicolonToken();
}

SourceLocation ExpressionStatement::lastSourceLocation() const
{
    // The code is handed over together with the expression's end, which it was made against.
    // Passing a lambda delays that walk over the expression until Semicolon asks for it.
    return Semicolon::tokenOrAnchor(this, m_semicolon, [this] { return lastOf(expression); });
}

// Decoding needs the reference that setSemicolonToken() used, so replacing or extending expression
// after the semicolon was set would leave the code measured against a different end.
SourceLocation ExpressionStatement::semicolonToken() const
{
    return Semicolon::token(this, m_semicolon, [this] { return lastOf(expression); });
}

// expression must be set before this is called, because its end is read here as the reference for
// the code.
void ExpressionStatement::setSemicolonToken(const SourceLocation &semicolon)
{
    m_semicolon = Semicolon::store(this, lastOf(expression), semicolon);
}

// Static, so that the size can be asked for before the node exists. It is derived from the code
// for this very pair, so the node must later receive the same expression and semicolon.
size_t ExpressionStatement::sizeFor(const ExpressionNode *expression,
                                    const SourceLocation &semicolon)
{
    return Semicolon::sizeFor<ExpressionStatement>(Semicolon::code(lastOf(expression), semicolon));
}

void IfStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(condition, visitor);
        accept(thenStatement, visitor);
        accept(elseStatement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation IfStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(ifToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(condition);
}

// Without an else branch the then branch supplies the end. elseToken is tried between the two, so
// an else whose statement gives no location still extends the node past the then branch.
SourceLocation IfStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(elseStatement));
    VZELJS_RETURN_IF_VALID(elseToken);
    VZELJS_RETURN_IF_VALID(lastOf(thenStatement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(condition));
    return ifToken;
}

// The body is walked before the condition because it is written first; WhileStatement has the two
// the other way round.
void DoWhileStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(statement, visitor);
        accept(expression, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation DoWhileStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(doToken);
    return firstOf(statement);
}

SourceLocation DoWhileStatement::lastSourceLocation() const
{
    // In JavaScript the semicolon after do s; while (x) may be left out, and the closing
    // parenthesis is then the end.
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    VZELJS_RETURN_IF_VALID(whileToken);
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    return doToken;
}

void WhileStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(expression, visitor);
        accept(statement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation WhileStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(whileToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(expression);
}

SourceLocation WhileStatement::lastSourceLocation() const
{
    // The body ends the loop whenever it has a location; the parenthesis and the condition matter
    // only for a loop without one.
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return whileToken;
}

// The order is that of the text and not of execution: expression, the part after the second
// semicolon, is walked before the body although it runs after it. The loop's opening part sits in
// initialiser or in declarations, and both are offered to the visitor.
void ForStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(initialiser, visitor);
        accept(declarations, visitor);
        accept(condition, visitor);
        accept(expression, visitor);
        accept(statement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ForStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(forToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    VZELJS_RETURN_IF_VALID(firstOf(initialiser));
    return firstOf(declarations);
}

// The parts between the parentheses are optional in a for loop, so the way back passes both
// semicolons. In for (;;) without a body location the closing parenthesis answers; if that is
// absent too, it is secondSemicolonToken.
SourceLocation ForStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    VZELJS_RETURN_IF_VALID(secondSemicolonToken);
    VZELJS_RETURN_IF_VALID(lastOf(condition));
    VZELJS_RETURN_IF_VALID(firstSemicolonToken);
    VZELJS_RETURN_IF_VALID(lastOf(declarations));
    VZELJS_RETURN_IF_VALID(lastOf(initialiser));
    VZELJS_RETURN_IF_VALID(lparenToken);
    return forToken;
}

void ForEachStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(lhs, visitor);
        accept(expression, visitor);
        accept(statement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ForEachStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(forToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(lhs);
}

// Steps back over the body, the parenthesis, the iterated expression and inOfToken, which stands
// between that expression and lhs.
SourceLocation ForEachStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    VZELJS_RETURN_IF_VALID(inOfToken);
    VZELJS_RETURN_IF_VALID(lastOf(lhs));
    return forToken;
}

// The label is a token and not a child node, so there is nothing to descend into and the result of
// visit() is not used. BreakStatement is built the same way.
void ContinueStatement::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation ContinueStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(continueToken);
    return identifierToken;
}

// continue outer; ends at the semicolon, continue outer without one at the label, and a bare
// continue at its keyword.
SourceLocation ContinueStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return continueToken;
}

void BreakStatement::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation BreakStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(breakToken);
    return identifierToken;
}

SourceLocation BreakStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return breakToken;
}

void ReturnStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation ReturnStatement::firstSourceLocation() const
{
    // The keyword normally settles the start; the expression and then the decoded semicolon are
    // fallbacks in the order they are written.
    VZELJS_RETURN_IF_VALID(returnToken);
    VZELJS_RETURN_IF_VALID(firstOf(expression));
    return semicolonToken();
}

namespace {
// What a return statement's semicolon is kept against.
SourceLocation returnEnd(const ExpressionNode *expression, const SourceLocation &returnToken)
{
    // The semicolon of return a; is measured from a, while return; has no expression and is
    // measured from the keyword. Having the choice in one function gives the getters, the setter
    // and sizeFor() the same reference.
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return returnToken;
}
} // namespace

SourceLocation ReturnStatement::lastSourceLocation() const
{
    return Semicolon::tokenOrAnchor(this, m_semicolon,
                                    [this] { return returnEnd(expression, returnToken); });
}

SourceLocation ReturnStatement::semicolonToken() const
{
    return Semicolon::token(this, m_semicolon,
                            [this] { return returnEnd(expression, returnToken); });
}

// Both expression and returnToken must be set by now. For a bare return the code rests on
// returnToken alone, so setting that token afterwards would change what the code means.
void ReturnStatement::setSemicolonToken(const SourceLocation &semicolon)
{
    m_semicolon = Semicolon::store(this, returnEnd(expression, returnToken), semicolon);
}

// returnToken is a parameter here, unlike in ExpressionStatement::sizeFor(), because a return
// without an expression has its semicolon coded against it. The three arguments must match what
// the node is given later.
size_t ReturnStatement::sizeFor(const ExpressionNode *expression, const SourceLocation &returnToken,
                                const SourceLocation &semicolon)
{
    return Semicolon::sizeFor<ReturnStatement>(
        Semicolon::code(returnEnd(expression, returnToken), semicolon));
}

void ThrowStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation ThrowStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(throwToken);
    return firstOf(expression);
}

SourceLocation ThrowStatement::lastSourceLocation() const
{
    // The semicolon is a plain field here, not a code, so it can be set in any order relative to
    // the expression.
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return throwToken;
}

void WithStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(expression, visitor);
        accept(statement, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation WithStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(withToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(expression);
}

SourceLocation WithStatement::lastSourceLocation() const
{
    // The body comes last in the text; the parenthesis and the object expression serve only when
    // the body gives no location.
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return withToken;
}

// The label is a token of this node, so only the labelled statement is walked. In a: b: s the
// inner label is a node of its own inside the outer one.
void LabelledStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(statement, visitor);
    visitor->endVisit(this);
}

SourceLocation LabelledStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(identifierToken);
    VZELJS_RETURN_IF_VALID(colonToken);
    return firstOf(statement);
}

SourceLocation LabelledStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(colonToken);
    return identifierToken;
}

void SwitchStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(expression, visitor);
        accept(block, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation SwitchStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(switchToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(expression);
}

// The closing brace belongs to the case block, so the switch ends where block ends.
SourceLocation SwitchStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(block));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return switchToken;
}

// clauses holds the cases written ahead of default and moreClauses those after it, which makes
// this source order. With case 1, default, case 2 the first list holds 1 and the second holds 2.
void CaseBlock::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(clauses, visitor);
        accept(defaultClause, visitor);
        accept(moreClauses, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation CaseBlock::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lbraceToken);
    VZELJS_RETURN_IF_VALID(firstOf(clauses));
    VZELJS_RETURN_IF_VALID(firstOf(defaultClause));
    return firstOf(moreClauses);
}

SourceLocation CaseBlock::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken);
    // Cases after default end later than default itself, so they are asked before it, and the
    // cases ahead of it come last.
    VZELJS_RETURN_IF_VALID(lastOf(moreClauses));
    VZELJS_RETURN_IF_VALID(lastOf(defaultClause));
    return lastOf(clauses);
}

void CaseClauses::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (CaseClauses *it = this; it; it = it->next)
            accept(it->clause, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation CaseClauses::firstSourceLocation() const
{
    return firstOf(clause);
}

SourceLocation CaseClauses::lastSourceLocation() const
{
    return lastOf(lastItem(this)->clause);
}

void CaseClause::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(expression, visitor);
        accept(statements, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation CaseClause::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(caseToken);
    return firstOf(expression);
}

SourceLocation CaseClause::lastSourceLocation() const
{
    // A case without statements, such as case 1: falling through to the next, ends at its colon.
    VZELJS_RETURN_IF_VALID(lastOf(statements));
    VZELJS_RETURN_IF_VALID(colonToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return caseToken;
}

void DefaultClause::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(statements, visitor);
    visitor->endVisit(this);
}

SourceLocation DefaultClause::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(defaultToken);
    VZELJS_RETURN_IF_VALID(colonToken);
    return firstOf(statements);
}

SourceLocation DefaultClause::lastSourceLocation() const
{
    // With no statements the clause ends at the colon, as for an ordinary case.
    VZELJS_RETURN_IF_VALID(lastOf(statements));
    VZELJS_RETURN_IF_VALID(colonToken);
    return defaultToken;
}

void TryStatement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(statement, visitor);
        accept(catchExpression, visitor);
        accept(finallyExpression, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation TryStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(tryToken);
    return firstOf(statement);
}

// The part written last decides: a finally if there is one, otherwise the catch, so try {} catch
// (e) {} ends with the catch block. The try block itself answers only when neither gives a
// location.
SourceLocation TryStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(finallyExpression));
    VZELJS_RETURN_IF_VALID(lastOf(catchExpression));
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    return tryToken;
}

void Catch::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(patternElement, visitor);
        accept(statement, visitor);
    }
    visitor->endVisit(this);
}

// The keyword starts the node, so a catch without parentheses or a pattern is located just as well
// as one with them.
SourceLocation Catch::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(catchToken);
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(patternElement);
}

SourceLocation Catch::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(patternElement));
    return catchToken;
}

void Finally::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(statement, visitor);
    visitor->endVisit(this);
}

SourceLocation Finally::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(finallyToken);
    return firstOf(statement);
}

SourceLocation Finally::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(statement));
    return finallyToken;
}

void DebuggerStatement::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation DebuggerStatement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(debuggerToken);
    return semicolonToken;
}

// The mirror of the first location: debugger; ends at the semicolon, and at the keyword when that
// is absent.
SourceLocation DebuggerStatement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    return debuggerToken;
}

// ---------------------------------------------------------------------------
// Programs and modules.

void Program::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(statements, visitor);
    visitor->endVisit(this);
}

// A program has no tokens of its own here. It reaches from its first statement to its last, so
// text before or after them is not covered, and null statements give a default location for both
// ends.
SourceLocation Program::firstSourceLocation() const
{
    return firstOf(statements);
}

SourceLocation Program::lastSourceLocation() const
{
    return lastOf(statements);
}

void ESModule::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(body, visitor);
    visitor->endVisit(this);
}

// As with a program, the range is that of body, and a null body leaves both ends as default
// locations.
SourceLocation ESModule::firstSourceLocation() const
{
    return firstOf(body);
}

SourceLocation ESModule::lastSourceLocation() const
{
    return lastOf(body);
}

void NameSpaceImport::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

// For * as ns the three tokens are tried left to right here and right to left for the end; there
// is no child node to ask.
SourceLocation NameSpaceImport::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(starToken);
    VZELJS_RETURN_IF_VALID(asToken);
    return importedBindingToken;
}

SourceLocation NameSpaceImport::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(importedBindingToken);
    VZELJS_RETURN_IF_VALID(asToken);
    return starToken;
}

void ImportSpecifier::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

// Offsets are compared instead of assuming which token comes first. In a as b, with
// identifierToken at offset 9 and importedBindingToken at 14, the former is returned. If only one
// of the two is valid, that one is taken.
SourceLocation ImportSpecifier::firstSourceLocation() const
{
    return earlier(identifierToken, importedBindingToken);
}

SourceLocation ImportSpecifier::lastSourceLocation() const
{
    // With one-character tokens at offsets 9 and 14 the ends are 10 and 15, so the second is
    // returned; when both ends are equal, identifierToken is.
    return later(identifierToken, importedBindingToken);
}

void ImportsList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (ImportsList *it = this; it; it = it->next)
            accept(it->importSpecifier, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ImportsList::firstSourceLocation() const
{
    // importSpecifierToken stands in for an item whose specifier is null or has no valid location.
    VZELJS_RETURN_IF_VALID(firstOf(importSpecifier));
    return importSpecifierToken;
}

SourceLocation ImportsList::lastSourceLocation() const
{
    const ImportsList *last = lastItem(this);
    VZELJS_RETURN_IF_VALID(lastOf(last->importSpecifier));
    return last->importSpecifierToken;
}

void NamedImports::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(importsList, visitor);
    visitor->endVisit(this);
}

SourceLocation NamedImports::firstSourceLocation() const
{
    // The braces locate an import with nothing between them, where importsList has no location to
    // give.
    VZELJS_RETURN_IF_VALID(leftBraceToken);
    return firstOf(importsList);
}

SourceLocation NamedImports::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rightBraceToken);
    return lastOf(importsList);
}

void FromClause::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation FromClause::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(fromToken);
    return moduleSpecifierToken;
}

SourceLocation FromClause::lastSourceLocation() const
{
    // The module name follows the from keyword, so it is the end; the keyword alone remains for a
    // clause without a name.
    VZELJS_RETURN_IF_VALID(moduleSpecifierToken);
    return fromToken;
}

void ImportClause::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(nameSpaceImport, visitor);
        accept(namedImports, visitor);
    }
    visitor->endVisit(this);
}

// In import D, {a} the default binding comes first. Without it the clause starts at the namespace
// import or at the braces.
SourceLocation ImportClause::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(importedDefaultBindingToken);
    VZELJS_RETURN_IF_VALID(firstOf(nameSpaceImport));
    return firstOf(namedImports);
}

SourceLocation ImportClause::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(namedImports));
    VZELJS_RETURN_IF_VALID(lastOf(nameSpaceImport));
    // The comma follows the default binding, so it is tried after the two clauses that can come
    // behind it and before the binding itself.
    VZELJS_RETURN_IF_VALID(commaToken);
    return importedDefaultBindingToken;
}

void ImportDeclaration::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(importClause, visitor);
        accept(fromClause, visitor);
        accept(attributes, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ImportDeclaration::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(importToken);
    VZELJS_RETURN_IF_VALID(firstOf(importClause));
    // For an import with no clause, such as import "m", the module name can be a token of the
    // declaration itself instead of part of fromClause, so both places are tried.
    VZELJS_RETURN_IF_VALID(moduleSpecifierToken);
    return firstOf(fromClause);
}

// Attributes are written after the module name, so they are asked right after the semicolon. The
// module name is looked up in fromClause first and then on the declaration.
SourceLocation ImportDeclaration::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(lastOf(attributes));
    VZELJS_RETURN_IF_VALID(lastOf(fromClause));
    VZELJS_RETURN_IF_VALID(moduleSpecifierToken);
    VZELJS_RETURN_IF_VALID(lastOf(importClause));
    return importToken;
}

void ExportSpecifier::accept0(BaseVisitor *visitor)
{
    visitor->visit(this);
    visitor->endVisit(this);
}

SourceLocation ExportSpecifier::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(identifierToken);
    VZELJS_RETURN_IF_VALID(asToken);
    return exportedIdentifierToken;
}

// Picks whichever token ends further on: in a as b that is b, and when only one of the two is
// valid it is that one.
SourceLocation ExportSpecifier::lastSourceLocation() const
{
    return later(identifierToken, exportedIdentifierToken);
}

void ExportsList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (ExportsList *it = this; it; it = it->next)
            accept(it->exportSpecifier, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ExportsList::firstSourceLocation() const
{
    return firstOf(exportSpecifier);
}

SourceLocation ExportsList::lastSourceLocation() const
{
    return lastOf(lastItem(this)->exportSpecifier);
}

void ExportClause::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(exportsList, visitor);
    visitor->endVisit(this);
}

SourceLocation ExportClause::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(leftBraceToken);
    return firstOf(exportsList);
}

SourceLocation ExportClause::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rightBraceToken);
    return lastOf(exportsList);
}

// The children cover several forms of export: a clause in braces, a re-export with a from clause
// and attributes, and an exported declaration. They are offered in one fixed order.
void ExportDeclaration::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(exportClause, visitor);
        accept(fromClause, visitor);
        accept(attributes, visitor);
        accept(declaration, visitor);
    }
    visitor->endVisit(this);
}

// default and star can follow the export keyword directly, so they are tried next. The clause and
// the declaration come before fromClause, which is written after what it re-exports.
SourceLocation ExportDeclaration::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(exportToken);
    VZELJS_RETURN_IF_VALID(defaultToken);
    VZELJS_RETURN_IF_VALID(starToken);
    VZELJS_RETURN_IF_VALID(firstOf(exportClause));
    VZELJS_RETURN_IF_VALID(firstOf(declaration));
    return firstOf(fromClause);
}

// export * from "m" without a semicolon or attributes ends with its from clause, and an exported
// declaration ends where the declaration does. The star, default and export tokens are reached
// only when none of the children gives a location.
SourceLocation ExportDeclaration::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(semicolonToken);
    VZELJS_RETURN_IF_VALID(lastOf(attributes));
    VZELJS_RETURN_IF_VALID(lastOf(fromClause));
    VZELJS_RETURN_IF_VALID(lastOf(declaration));
    VZELJS_RETURN_IF_VALID(lastOf(exportClause));
    VZELJS_RETURN_IF_VALID(starToken);
    VZELJS_RETURN_IF_VALID(defaultToken);
    return exportToken;
}

} // namespace AST
} // namespace VZelJS
