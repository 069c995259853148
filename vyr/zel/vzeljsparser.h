#pragma once

// The Zel/JavaScript parser: a hand-written recursive-descent parser with
// precedence climbing that builds the syntax tree (vzeljsast.h) in the
// memory pool of an engine.
//
// Usage:
//     VZelJS::Engine engine;
//     VZelJS::Lexer lexer(&engine);
//     lexer.setCode(text, 1, true);      // document mode for Zel documents
//     VZelJS::Parser parser(&engine);
//     bool ok = parser.parse();           // or parseScript(), parseModule(), ...
//     for (const auto &d : parser.diagnosticMessages()) ...
//
// The parser reads the text of the engine's lexer. Scripts and modules get
// the language's early errors (assignment targets, declarations per scope,
// labels, strict code, reserved words, new.target and super, private
// names); the code of Zel documents and bindings is checked for syntax and
// private names only. The first error ends the parse with a critical
// diagnostic and no root, unless one of the recovery modes repairs it. Nesting
// is bounded: a text nested deeper than maxNestingDepth() gives a diagnostic,
// never a stack overflow. Chains of binary operators are parsed without
// recursion, so trees deeper than the bound can still be built from them.

#include "vyr/core/vlist.h"
#include "vyr/zel/vzeljsastfwd.h"
#include "vyr/zel/vzeljsdiagnosticmessage.h"
#include "vyr/zel/vzeljsgrammar.h"

#include <memory>

namespace VZelJS {

class Engine;
class ParserImpl;

class Parser
{
public:
    // Recovery after syntax errors (both off by default):
    //  MissingMemberName: a "." or "?." that ended a line gets an empty
    //    member name and the next line starts a new construct.
    //  MissingOperand: an operator or binding ":" that ended a line gets an
    //    empty identifier as its operand and the next line starts anew.
    //    Inside an array, a missing comma between two elements is put back,
    //    and an object of a Zel array left open at the array's "]" or ","
    //    is closed there.
    // Each repair still records its "Expected token" diagnostic.
    enum class RecoveryMode { MissingMemberName, MissingOperand };

    explicit Parser(Engine *engine);
    ~Parser();
    VYR_DISABLE_COPY_MOVE(Parser)

    void setRecovery(RecoveryMode mode, bool enabled);
    bool recovery(RecoveryMode mode) const;

    // A script read as the body of a function (as CommonJS modules run):
    // return is allowed at its top level. Off by default.
    void setFunctionBodyScript(bool enabled);

    // Entries. Each returns true exactly when no error was reported.
    bool parse();             // a Zel document: UiProgram
    bool parseScript();       // a JavaScript script: Program
    bool parseModule();       // an ECMAScript module: ESModule
    bool parseExpression();   // one expression
    bool parseStatement();    // one statement
    bool parseObjectMember(); // one member of a Zel object
    // By entry pseudo kind (Grammar::Tok_Entry...; Tok_EntryExpression is 132).
    bool parse(int entryKind);

    // The root of the last parse (null when it failed without repair).
    AST::Node *rootNode() const;
    // The UiProgram of a document parse (null for the other entries).
    AST::UiProgram *ast() const;
    AST::ExpressionNode *expression() const;
    AST::Statement *statement() const;
    AST::UiObjectMember *objectMember() const;

    const VList<DiagnosticMessage> &diagnosticMessages() const;
    // The first error message, its line and column (empty / 0 when none).
    VString errorMessage() const;
    int errorLineNumber() const;
    int errorColumnNumber() const;

    // Recursive constructs (nested brackets, blocks, objects, functions)
    // deeper than this give a diagnostic.
    static int maxNestingDepth();

private:
    std::unique_ptr<ParserImpl> d;
};

} // namespace VZelJS
