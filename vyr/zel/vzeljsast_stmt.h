#pragma once

// The statements, programs and modules of the syntax tree. Included by
// vzeljsast.h; see there for allocation, lists and locations.

#include "vyr/zel/vzeljsast.h"

namespace VZelJS {
namespace AST {

// ---------------------------------------------------------------------------
// Statements.

// A statement of a block, body, clause or program. The item is a Statement,
// a FunctionDeclaration or a ClassDeclaration.
class StatementList final : public Node
{
    VZELJS_AST_DECLARE_NODE(StatementList)
    explicit StatementList(Node *statement) : statement(statement), next(this) { kind = KIND; }
    StatementList(StatementList *previous, Node *statement) : statement(statement)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    StatementList *finish()
    {
        StatementList *front = next;
        next = nullptr;
        return front;
    }

    Node *statement = nullptr;
    StatementList *next = nullptr;
};

class Block final : public Statement
{
    VZELJS_AST_DECLARE_NODE(Block)
    explicit Block(StatementList *statements) : statements(statements) { kind = KIND; }

    StatementList *statements = nullptr;
    SourceLocation lbraceToken;
    SourceLocation rbraceToken;
};

// A declarator (PatternElement with its scope) of var/let/const.
class VariableDeclarationList final : public Node
{
    VZELJS_AST_DECLARE_NODE(VariableDeclarationList)
    explicit VariableDeclarationList(PatternElement *declaration)
        : declaration(declaration), next(this)
    {
        kind = KIND;
    }
    VariableDeclarationList(VariableDeclarationList *previous, PatternElement *declaration)
        : declaration(declaration)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    VariableDeclarationList *finish()
    {
        VariableDeclarationList *front = next;
        next = nullptr;
        return front;
    }

    PatternElement *declaration = nullptr;
    VariableDeclarationList *next = nullptr;
    SourceLocation commaToken; // the comma after this declarator
};

class VariableStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(VariableStatement)
    explicit VariableStatement(VariableDeclarationList *declarations) : declarations(declarations)
    {
        kind = KIND;
    }

    VariableDeclarationList *declarations = nullptr;
    SourceLocation declarationKindToken; // var, let or const
    SourceLocation semicolonToken;
};

class EmptyStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(EmptyStatement)
    EmptyStatement() { kind = KIND; }

    SourceLocation semicolonToken;
};

class ExpressionStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ExpressionStatement)
    explicit ExpressionStatement(ExpressionNode *expression) : expression(expression)
    {
        kind = KIND;
    }

    // The semicolon; absent when inserted automatically.
    SourceLocation semicolonToken() const;
    // Sets the semicolon of a statement whose expression is set (and stays
    // so). A semicolon on the line where the expression ends, after it, is
    // kept as its distance to the expression's end, beside the kind; any
    // other is kept past the node, in room the node must have been given:
    // allocate sizeFor(expression, semicolon) bytes for it.
    void setSemicolonToken(const SourceLocation &semicolon);
    static size_t sizeFor(const ExpressionNode *expression, const SourceLocation &semicolon);
    // The bytes the node takes past its class (a semicolon kept there).
    size_t roomPastNode() const noexcept { return Semicolon::roomPastNode(m_semicolon); }

private:
    using Semicolon = Detail::TokenAfter<vuint32>;
    vuint32 m_semicolon = 0; // a Semicolon code

public:
    ExpressionNode *expression = nullptr;
};

class IfStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(IfStatement)
    IfStatement(ExpressionNode *condition, Statement *thenStatement,
                Statement *elseStatement = nullptr)
        : condition(condition), thenStatement(thenStatement), elseStatement(elseStatement)
    {
        kind = KIND;
    }

    ExpressionNode *condition = nullptr;
    Statement *thenStatement = nullptr;
    Statement *elseStatement = nullptr;
    SourceLocation ifToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
    SourceLocation elseToken;
};

class DoWhileStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(DoWhileStatement)
    DoWhileStatement(Statement *statement, ExpressionNode *expression)
        : statement(statement), expression(expression)
    {
        kind = KIND;
    }

    Statement *statement = nullptr;       // body
    ExpressionNode *expression = nullptr; // condition
    SourceLocation doToken;
    SourceLocation whileToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
    SourceLocation semicolonToken;
};

class WhileStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(WhileStatement)
    WhileStatement(ExpressionNode *expression, Statement *statement)
        : expression(expression), statement(statement)
    {
        kind = KIND;
    }

    ExpressionNode *expression = nullptr; // condition
    Statement *statement = nullptr;       // body
    SourceLocation whileToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

// for (initialiser or declarations; condition; expression) statement
class ForStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ForStatement)
    ForStatement(ExpressionNode *initialiser, ExpressionNode *condition, ExpressionNode *expression,
                 Statement *statement)
        : initialiser(initialiser), condition(condition), expression(expression),
          statement(statement)
    {
        kind = KIND;
    }
    ForStatement(VariableDeclarationList *declarations, ExpressionNode *condition,
                 ExpressionNode *expression, Statement *statement)
        : declarations(declarations), condition(condition), expression(expression),
          statement(statement)
    {
        kind = KIND;
    }

    ExpressionNode *initialiser = nullptr;
    VariableDeclarationList *declarations = nullptr;
    ExpressionNode *condition = nullptr;
    ExpressionNode *expression = nullptr; // update
    Statement *statement = nullptr;       // body
    SourceLocation forToken;
    SourceLocation lparenToken;
    SourceLocation firstSemicolonToken;
    SourceLocation secondSemicolonToken;
    SourceLocation rparenToken;
};

// for (lhs in/of expression) statement; lhs is a PatternElement with its
// declarationKindToken when declared, else the expression itself.
class ForEachStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ForEachStatement)
    ForEachStatement(Node *lhs, ExpressionNode *expression, Statement *statement)
        : lhs(lhs), expression(expression), statement(statement)
    {
        kind = KIND;
    }

    Node *lhs = nullptr;
    ExpressionNode *expression = nullptr;
    Statement *statement = nullptr;
    ForEachType type = ForEachType::In;
    SourceLocation forToken;
    SourceLocation awaitToken; // "for await (… of …)" in an async function
    SourceLocation lparenToken;
    SourceLocation inOfToken;
    SourceLocation rparenToken;
};

class ContinueStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ContinueStatement)
    explicit ContinueStatement(VStringView label = VStringView()) : label(label) { kind = KIND; }

    VStringView label;
    SourceLocation continueToken;
    SourceLocation identifierToken;
    SourceLocation semicolonToken;
};

class BreakStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(BreakStatement)
    explicit BreakStatement(VStringView label = VStringView()) : label(label) { kind = KIND; }

    VStringView label;
    SourceLocation breakToken;
    SourceLocation identifierToken;
    SourceLocation semicolonToken;
};

class ReturnStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ReturnStatement)
    explicit ReturnStatement(ExpressionNode *expression = nullptr) : expression(expression)
    {
        kind = KIND;
    }

    SourceLocation semicolonToken() const;
    // Sets the semicolon of a statement whose expression and returnToken
    // are set (and stay so). A semicolon on the line where the expression
    // (or without one, the return keyword) ends, after it, is kept as its
    // distance to that end, beside the kind; any other is kept past the
    // node, in room the node must have been given: allocate
    // sizeFor(expression, returnToken, semicolon) bytes for it.
    void setSemicolonToken(const SourceLocation &semicolon);
    static size_t sizeFor(const ExpressionNode *expression, const SourceLocation &returnToken,
                          const SourceLocation &semicolon);
    // The bytes the node takes past its class (a semicolon kept there).
    size_t roomPastNode() const noexcept { return Semicolon::roomPastNode(m_semicolon); }

private:
    using Semicolon = Detail::TokenAfter<vuint32>;
    vuint32 m_semicolon = 0; // a Semicolon code

public:
    ExpressionNode *expression = nullptr;
    SourceLocation returnToken; // absent in a concise arrow body
};

class ThrowStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ThrowStatement)
    explicit ThrowStatement(ExpressionNode *expression) : expression(expression) { kind = KIND; }

    ExpressionNode *expression = nullptr;
    SourceLocation throwToken;
    SourceLocation semicolonToken;
};

class WithStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(WithStatement)
    WithStatement(ExpressionNode *expression, Statement *statement)
        : expression(expression), statement(statement)
    {
        kind = KIND;
    }

    ExpressionNode *expression = nullptr;
    Statement *statement = nullptr;
    SourceLocation withToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

class LabelledStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(LabelledStatement)
    LabelledStatement(VStringView label, Node *statement) : label(label), statement(statement)
    {
        kind = KIND;
    }

    VStringView label;
    Node *statement = nullptr; // a Statement or a FunctionDeclaration
    SourceLocation identifierToken;
    SourceLocation colonToken;
};

class CaseClause final : public Node
{
    VZELJS_AST_DECLARE_NODE(CaseClause)
    CaseClause(ExpressionNode *expression, StatementList *statements)
        : expression(expression), statements(statements)
    {
        kind = KIND;
    }

    ExpressionNode *expression = nullptr;
    StatementList *statements = nullptr;
    SourceLocation caseToken;
    SourceLocation colonToken;
};

class CaseClauses final : public Node
{
    VZELJS_AST_DECLARE_NODE(CaseClauses)
    explicit CaseClauses(CaseClause *clause) : clause(clause), next(this) { kind = KIND; }
    CaseClauses(CaseClauses *previous, CaseClause *clause) : clause(clause)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    CaseClauses *finish()
    {
        CaseClauses *front = next;
        next = nullptr;
        return front;
    }

    CaseClause *clause = nullptr;
    CaseClauses *next = nullptr;
};

class DefaultClause final : public Node
{
    VZELJS_AST_DECLARE_NODE(DefaultClause)
    explicit DefaultClause(StatementList *statements) : statements(statements) { kind = KIND; }

    StatementList *statements = nullptr;
    SourceLocation defaultToken;
    SourceLocation colonToken;
};

// { clauses default: ... moreClauses }
class CaseBlock final : public Node
{
    VZELJS_AST_DECLARE_NODE(CaseBlock)
    explicit CaseBlock(CaseClauses *clauses, DefaultClause *defaultClause = nullptr,
                       CaseClauses *moreClauses = nullptr)
        : clauses(clauses), defaultClause(defaultClause), moreClauses(moreClauses)
    {
        kind = KIND;
    }

    CaseClauses *clauses = nullptr; // before the default clause
    DefaultClause *defaultClause = nullptr;
    CaseClauses *moreClauses = nullptr; // after the default clause
    SourceLocation lbraceToken;
    SourceLocation rbraceToken;
};

class SwitchStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(SwitchStatement)
    SwitchStatement(ExpressionNode *expression, CaseBlock *block)
        : expression(expression), block(block)
    {
        kind = KIND;
    }

    ExpressionNode *expression = nullptr;
    CaseBlock *block = nullptr;
    SourceLocation switchToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

// catch (patternElement) statement
class Catch final : public Node
{
    VZELJS_AST_DECLARE_NODE(Catch)
    Catch(PatternElement *patternElement, Block *statement)
        : patternElement(patternElement), statement(statement)
    {
        kind = KIND;
    }

    PatternElement *patternElement = nullptr; // null for "catch {"
    Block *statement = nullptr;
    SourceLocation catchToken;
    SourceLocation lparenToken;
    SourceLocation identifierToken; // the parameter's name
    SourceLocation rparenToken;
};

class Finally final : public Node
{
    VZELJS_AST_DECLARE_NODE(Finally)
    explicit Finally(Block *statement) : statement(statement) { kind = KIND; }

    Block *statement = nullptr;
    SourceLocation finallyToken;
};

class TryStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(TryStatement)
    TryStatement(Statement *statement, Catch *catchExpression, Finally *finallyExpression = nullptr)
        : statement(statement), catchExpression(catchExpression),
          finallyExpression(finallyExpression)
    {
        kind = KIND;
    }

    Statement *statement = nullptr; // the block
    Catch *catchExpression = nullptr;
    Finally *finallyExpression = nullptr;
    SourceLocation tryToken;
};

class DebuggerStatement final : public Statement
{
    VZELJS_AST_DECLARE_NODE(DebuggerStatement)
    DebuggerStatement() { kind = KIND; }

    SourceLocation debuggerToken;
    SourceLocation semicolonToken;
};

// ---------------------------------------------------------------------------
// Programs and modules.

class Program final : public Node
{
    VZELJS_AST_DECLARE_NODE(Program)
    explicit Program(StatementList *statements) : statements(statements) { kind = KIND; }

    StatementList *statements = nullptr;
};

class ESModule final : public Node
{
    VZELJS_AST_DECLARE_NODE(ESModule)
    explicit ESModule(StatementList *body) : body(body) { kind = KIND; }

    StatementList *body = nullptr;
};

// * as importedBinding
class NameSpaceImport final : public Node
{
    VZELJS_AST_DECLARE_NODE(NameSpaceImport)
    explicit NameSpaceImport(VStringView importedBinding) : importedBinding(importedBinding)
    {
        kind = KIND;
    }

    VStringView importedBinding;
    SourceLocation starToken;
    SourceLocation asToken;
    SourceLocation importedBindingToken;
};

// identifier as importedBinding, or importedBinding alone (identifier then
// equals it and identifierToken is absent)
class ImportSpecifier final : public Node
{
    VZELJS_AST_DECLARE_NODE(ImportSpecifier)
    explicit ImportSpecifier(VStringView importedBinding)
        : identifier(importedBinding), importedBinding(importedBinding)
    {
        kind = KIND;
    }
    ImportSpecifier(VStringView identifier, VStringView importedBinding)
        : identifier(identifier), importedBinding(importedBinding)
    {
        kind = KIND;
    }

    VStringView identifier;
    VStringView importedBinding;
    SourceLocation identifierToken;
    SourceLocation asToken;
    SourceLocation importedBindingToken;
};

class ImportsList final : public Node
{
    VZELJS_AST_DECLARE_NODE(ImportsList)
    explicit ImportsList(ImportSpecifier *importSpecifier)
        : importSpecifier(importSpecifier), next(this)
    {
        kind = KIND;
    }
    ImportsList(ImportsList *previous, ImportSpecifier *importSpecifier)
        : importSpecifier(importSpecifier)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    ImportsList *finish()
    {
        ImportsList *front = next;
        next = nullptr;
        return front;
    }

    ImportSpecifier *importSpecifier = nullptr;
    ImportsList *next = nullptr;
    SourceLocation importSpecifierToken; // the specifier's span
};

// { importsList }
class NamedImports final : public Node
{
    VZELJS_AST_DECLARE_NODE(NamedImports)
    explicit NamedImports(ImportsList *importsList = nullptr) : importsList(importsList)
    {
        kind = KIND;
    }

    ImportsList *importsList = nullptr;
    SourceLocation leftBraceToken;
    SourceLocation rightBraceToken;
};

// from "moduleSpecifier"
class FromClause final : public Node
{
    VZELJS_AST_DECLARE_NODE(FromClause)
    explicit FromClause(VStringView moduleSpecifier) : moduleSpecifier(moduleSpecifier)
    {
        kind = KIND;
    }

    VStringView moduleSpecifier; // cooked, without quotes
    SourceLocation fromToken;
    SourceLocation moduleSpecifierToken; // with the quotes
};

// importedDefaultBinding [, nameSpaceImport | namedImports]
class ImportClause final : public Node
{
    VZELJS_AST_DECLARE_NODE(ImportClause)
    explicit ImportClause(VStringView importedDefaultBinding,
                          NameSpaceImport *nameSpaceImport = nullptr,
                          NamedImports *namedImports = nullptr)
        : importedDefaultBinding(importedDefaultBinding), nameSpaceImport(nameSpaceImport),
          namedImports(namedImports)
    {
        kind = KIND;
    }
    explicit ImportClause(NameSpaceImport *nameSpaceImport) : nameSpaceImport(nameSpaceImport)
    {
        kind = KIND;
    }
    explicit ImportClause(NamedImports *namedImports) : namedImports(namedImports) { kind = KIND; }

    VStringView importedDefaultBinding;
    NameSpaceImport *nameSpaceImport = nullptr;
    NamedImports *namedImports = nullptr;
    SourceLocation importedDefaultBindingToken;
    SourceLocation commaToken;
};

// import importClause fromClause; or import "moduleSpecifier";
class ImportDeclaration final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ImportDeclaration)
    ImportDeclaration(ImportClause *importClause, FromClause *fromClause)
        : importClause(importClause), fromClause(fromClause)
    {
        kind = KIND;
    }
    explicit ImportDeclaration(VStringView moduleSpecifier) : moduleSpecifier(moduleSpecifier)
    {
        kind = KIND;
    }

    ImportClause *importClause = nullptr;
    FromClause *fromClause = nullptr;
    VStringView moduleSpecifier; // of an import without clause
    // Import attributes: `with { type: "json" }`, an object literal.
    ObjectPattern *attributes = nullptr;
    SourceLocation importToken;
    SourceLocation moduleSpecifierToken;
    SourceLocation withToken;
    SourceLocation semicolonToken;
};

// identifier [as exportedIdentifier]
class ExportSpecifier final : public Node
{
    VZELJS_AST_DECLARE_NODE(ExportSpecifier)
    explicit ExportSpecifier(VStringView identifier)
        : identifier(identifier), exportedIdentifier(identifier)
    {
        kind = KIND;
    }
    ExportSpecifier(VStringView identifier, VStringView exportedIdentifier)
        : identifier(identifier), exportedIdentifier(exportedIdentifier)
    {
        kind = KIND;
    }

    VStringView identifier;
    VStringView exportedIdentifier;
    SourceLocation identifierToken;
    SourceLocation asToken;
    SourceLocation exportedIdentifierToken;
};

class ExportsList final : public Node
{
    VZELJS_AST_DECLARE_NODE(ExportsList)
    explicit ExportsList(ExportSpecifier *exportSpecifier)
        : exportSpecifier(exportSpecifier), next(this)
    {
        kind = KIND;
    }
    ExportsList(ExportsList *previous, ExportSpecifier *exportSpecifier)
        : exportSpecifier(exportSpecifier)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    ExportsList *finish()
    {
        ExportsList *front = next;
        next = nullptr;
        return front;
    }

    ExportSpecifier *exportSpecifier = nullptr;
    ExportsList *next = nullptr;
    SourceLocation commaToken; // the comma after this specifier
};

// { exportsList }
class ExportClause final : public Node
{
    VZELJS_AST_DECLARE_NODE(ExportClause)
    explicit ExportClause(ExportsList *exportsList = nullptr) : exportsList(exportsList)
    {
        kind = KIND;
    }

    ExportsList *exportsList = nullptr;
    SourceLocation leftBraceToken;
    SourceLocation rightBraceToken;
};

// export * from "m";  export { ... } [from "m"];  export declaration;
// export default value;
class ExportDeclaration final : public Statement
{
    VZELJS_AST_DECLARE_NODE(ExportDeclaration)
    // export * from "m"
    explicit ExportDeclaration(FromClause *fromClause) : fromClause(fromClause) { kind = KIND; }
    ExportDeclaration(ExportClause *exportClause, FromClause *fromClause = nullptr)
        : exportClause(exportClause), fromClause(fromClause)
    {
        kind = KIND;
    }
    // export [default] declaration-or-value
    ExportDeclaration(bool exportDefault, Node *declaration)
        : declaration(declaration), exportDefault(exportDefault)
    {
        kind = KIND;
    }

    bool exportsAll() const noexcept { return fromClause && !exportClause; }

    ExportClause *exportClause = nullptr;
    FromClause *fromClause = nullptr;
    Node *declaration = nullptr; // statement, declaration or (default) expression
    // Import attributes of a re-export: `with { type: "json" }`.
    ObjectPattern *attributes = nullptr;
    bool exportDefault = false;
    SourceLocation exportToken;
    SourceLocation defaultToken;
    SourceLocation starToken;
    // export * as name from "m": the name the namespace is exported under.
    VStringView exportedNamespace;
    SourceLocation asToken;
    SourceLocation exportedNamespaceToken;
    SourceLocation withToken;
    SourceLocation semicolonToken;
};

} // namespace AST
} // namespace VZelJS
