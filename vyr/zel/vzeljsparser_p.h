#pragma once

// Inside of the parser, shared by its implementation files. Not installed.

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <optional>
#include <string_view>
#include <vector>

namespace VZelJS {

using namespace Grammar;

class ParserImpl
{
public:
    explicit ParserImpl(Engine *engine);

    bool run(int entryKind);

    // --- Results ------------------------------------------------------------
    Engine *m_engine;
    Lexer *m_lexer = nullptr;
    AST::Node *m_root = nullptr;
    VList<DiagnosticMessage> m_diagnostics;
    bool m_recoverMemberName = false;
    bool m_recoverOperand = false;
    bool m_functionBodyScript = false;

    // --- Tokens -------------------------------------------------------------
    struct Token
    {
        int kind = Tok_None;
        vuint32 offset = 0;
        vuint32 length = 0;
        vuint32 line = 0;
        vuint32 column = 0;
        bool newlineBefore = false;
        SourceLocation loc() const { return SourceLocation(offset, length, line, column); }
    };

    Token m_tok;

    void advance();
    int kind() const { return m_tok.kind; }
    bool at(int k) const { return m_tok.kind == k; }
    bool ok() const { return !m_failed; }
    SourceLocation loc() const { return m_tok.loc(); }
    // Consumes the token of kind `k` and returns its location, or records
    // "Expected token" and returns the absent location.
    SourceLocation expect(int k);
    // Consumes the token when it has kind `k`.
    bool eat(int k, SourceLocation *location = nullptr);
    VStringView spell() const { return m_lexer->tokenSpell(); }
    bool isText(const char16_t *text) const;
    // The kind of the token after the current one (the lexer is put back).
    int peekKind(bool *newlineBefore = nullptr, VStringView *text = nullptr);
    // The kind of the second token after the current one.
    int peekSecondKind();
    // A zero-length location just after a one-line token.
    static SourceLocation afterToken(const SourceLocation &token)
    {
        return SourceLocation(token.offset + token.length, 0, token.startLine,
                              token.startColumn + token.length);
    }

    // The name of a repaired member or operand: empty, not null.
    static VStringView emptyName() { return VStringView(u"", vsizetype(0)); }

    static bool isIdentifierKind(int k)
    {
        return k == Tok_Identifier || (k >= Tok_Property && k <= Tok_On);
    }
    static bool isIdentifierNameKind(int k)
    {
        return k == Tok_Identifier || (k >= Tok_Break && k <= Tok_On);
    }
    static bool isStringKind(int k)
    {
        return k == Tok_StringLiteral || k == Tok_MultiLineStringLiteral;
    }

    // Automatic semicolon insertion: consumes ";" (returning its location),
    // accepts a line break, "}" or the end (absent location), else an error.
    SourceLocation consumeSemicolon();
    bool canInsertSemicolon() const
    {
        return m_tok.newlineBefore || m_tok.kind == Tok_RBrace || m_tok.kind == Tok_EndOfInput ||
               V_UNLIKELY(closesOpenObject());
    }

    // --- Diagnostics and recovery -----------------------------------------
    bool m_failed = false;
    void syntaxError(const SourceLocation &at, const VString &message);
    void expectedError(int k);
    void unexpectedToken();
    VString tokenSpelling(int k) const;

    struct RepairPoint
    {
        vuint32 offset;  // of the token that ended a line
        bool memberName; // a dot (else an operator or colon)
    };
    std::vector<RepairPoint> m_candidates; // seen in this attempt
    std::vector<RepairPoint> m_repairs;    // applied in this attempt
    vuint32 m_constructStart = 0;
    bool m_haveRetry = false;
    RepairPoint m_retry{};
    // Whether the token after a dot or an operator ends what that was to
    // continue: it starts a new line, or it closes a bracket or is a comma
    // on the same line ("a. }", "[1, b -]", "x: }"). A semicolon does not:
    // the statement it ends is not repaired.
    bool endsOperand() const
    {
        switch (m_tok.kind) {
        case Tok_RBrace:
        case Tok_RBracket:
        case Tok_RParen:
        case Tok_Comma:
            return true;
        default:
            return m_tok.newlineBefore;
        }
    }
    // Called right after consuming a dot or an operator at `offset`: when the
    // next token ends the operand (endsOperand), a repair may split the text
    // there.
    void noteLineEnd(vuint32 offset, bool memberName)
    {
        if (V_UNLIKELY(m_recoveryOn) && endsOperand())
            addCandidate(offset, memberName);
    }
    void addCandidate(vuint32 offset, bool memberName);
    // Repairs made where the error is met, with no new pass: a comma missing
    // between two elements of an array ("[a b]", "[A {} B {}]"), and an
    // object of a Zel array left open at the array's "]" or ",". The token
    // that follows decides; nothing else is guessed.
    bool startsArrayElement() const;
    // A zero-length location at the start of the current token: where a
    // repaired token is put.
    SourceLocation insertionPoint() const
    {
        return SourceLocation(m_tok.offset, 0, m_tok.line, m_tok.column);
    }
    int m_uiArrayDepth = 0; // nesting of Zel arrays of objects being parsed
    // At a "]" or "," inside a Zel array of objects, with recovery: it ends
    // the statement before it and closes the objects left open.
    bool closesOpenObject() const
    {
        return m_uiArrayDepth > 0 && m_recoverOperand &&
               (m_tok.kind == Tok_RBracket || m_tok.kind == Tok_Comma);
    }
    bool m_recoveryOn = false;
    bool isRepairPoint(vuint32 offset, bool memberName) const;
    void repairDiagnostic(const SourceLocation &at, const char *expected);

    // --- Nesting ------------------------------------------------------------
    // Two bounds: the number of nested recursive constructs, and the bytes
    // of stack the parse may use (what is left of the thread's stack, less a
    // reserve), whichever is reached first.
    int m_depth = 0;
    bool m_module = false; // parsing a module: import.meta is allowed
    int m_classDepth = 0;  // nesting of class bodies: private names are allowed inside
    // The private names declared by the class bodies being parsed (each class
    // uses the part above the size it found), checked for duplicates at the
    // end of each class.
    struct PrivateNameEntry
    {
        VStringView name;
        SourceLocation token;
        int type; // PatternElement::ElementType
        bool isStatic;
    };
    std::vector<PrivateNameEntry> m_privateNames;
    bool checkPrivateNames(size_t base);
    static constexpr int MaxDepth = 1000;
    const char *m_stackBase = nullptr;
    size_t m_stackBudget = 0;
    static size_t stackBudget(const char *base);
    struct DepthGuard
    {
        ParserImpl *p;
        bool ok;
        explicit DepthGuard(ParserImpl *parser) : p(parser)
        {
            const size_t used =
                size_t(p->m_stackBase - static_cast<const char *>(__builtin_frame_address(0)));
            ok = ++p->m_depth <= MaxDepth && used < p->m_stackBudget;
            if (!ok)
                p->nestingError();
        }
        ~DepthGuard() { --p->m_depth; }
    };
    void nestingError();

    // --- Context of the code being parsed ----------------------------------
    // What the enclosing functions, loops and directives allow at the
    // current token. A ContextGuard restores it when a construct ends.
    struct Context
    {
        bool generator = false;     // "yield" is an operator
        bool async = false;         // "await" is an operator
        bool function = false;      // inside a function body: "return" is allowed
        bool newTarget = false;     // inside a non-arrow function: new.target
        bool superProperty = false; // inside a method: super.x, super[x]
        bool superCall = false;     // inside a derived class constructor: super()
        bool strict = false;
        bool simpleParameters = true; // of the function whose body this is
        bool noArguments = false;     // a class field initializer or static block
        int loops = 0;                // enclosing loops of the current function
        int breakTargets = 0;         // enclosing loops and switches
        size_t labelBase = 0;         // the current function's labels in m_labels
        // The newest yield or await expression of the current function
        // (parameters may hold none).
        SourceLocation yieldAwait;
    };
    Context m_ctx;
    struct ContextGuard
    {
        ParserImpl *p;
        Context saved;
        explicit ContextGuard(ParserImpl *parser) : p(parser), saved(parser->m_ctx) {}
        ~ContextGuard() { p->m_ctx = saved; }
        ContextGuard(const ContextGuard &) = delete;
        ContextGuard &operator=(const ContextGuard &) = delete;
    };
    // Enters the body of `function` (or of a class's static block / field
    // initializer when null): arrows keep the enclosing new.target, super and
    // "arguments"; every function starts without loops and labels.
    void enterFunction(const AST::FunctionExpression *function, bool method);
    // Refuses a yield or await expression read since `from` (the start of
    // a parameter list).
    bool checkParametersPlain(const SourceLocation &from);

    // The JavaScript rules beyond syntax (early errors) are checked outside
    // Zel documents and bindings, whose embedded code stays lenient.
    bool m_earlyErrors = false;
    bool strictChecks() const { return m_earlyErrors && m_ctx.strict; }
    void earlyError(const SourceLocation &at, const char *message);
    // Called with each statement at the start of a body while `*prologue`
    // holds: applies "use strict" and ends the prologue at the first
    // statement that is no directive. `*octal` keeps the first directive
    // with an octal escape (an error once the code turns strict).
    bool noteDirective(AST::Node *item, bool *prologue, SourceLocation *octal);
    // A numeric literal with a leading zero or a string with an octal
    // escape (raw token text).
    static bool hasLegacyOctal(VStringView token);
    // At a numeric or string literal: refuses legacy octal in strict code.
    bool checkStrictLiteral() { return V_LIKELY(!strictChecks()) || checkStrictLiteralSlow(); }
    bool checkStrictLiteralSlow();

    // Labels of the enclosing labelled statements (per function, from
    // Context::labelBase); `loop` when the label's statement is a loop.
    struct Label
    {
        VStringView name;
        bool loop;
    };
    std::vector<Label> m_labels;

    // --- Declarations and scopes (early errors) ---------------------------
    enum class DeclKind : vuint8 {
        Var,        // var, and function declarations at a function's top level
        Lexical,    // let, const, class, block-level functions
        Function,   // a function declaration in a block of sloppy code
        Parameter,  // a simple parameter of a function
        CatchParam, // the simple parameter of a catch clause
    };
    enum class ScopeKind : vuint8 { Function, Block, Catch, TopLevel };
    struct Declared
    {
        VStringView name;
        SourceLocation token;
        vuint32 hash;    // nameHash(name)
        vint32 previous; // the entry before it in its hash bucket, or -1
        DeclKind kind;
        bool passing; // a var declared in an inner block
    };
    struct Scope
    {
        ScopeKind kind;
        size_t base; // its names in m_declared
    };
    std::vector<Declared> m_declared;
    std::vector<Scope> m_scopes;
    // The newest entry of m_declared in each bucket of name hashes (-1: none).
    // A power of two; doubled when the entries outnumber it.
    static constexpr vuint32 NameBuckets = 4096;
    vuint32 m_bucketMask = NameBuckets - 1;
    std::vector<vint32> m_bucketHeads;
    std::vector<Declared> m_handedUp; // scratch of leaveScope()
    static vuint32 nameHash(std::u16string_view name);
    void pushDeclared(const Declared &entry);
    // Whether a var of entry's name is among the entries from `base` on.
    bool hasVar(const Declared &entry, size_t base) const;
    struct ScopeGuard
    {
        ParserImpl *p;
        explicit ScopeGuard(ParserImpl *parser, ScopeKind kind) : p(parser)
        {
            if (p->m_earlyErrors)
                p->m_scopes.push_back(Scope{kind, p->m_declared.size()});
        }
        ~ScopeGuard()
        {
            if (p->m_earlyErrors)
                p->leaveScope();
        }
        ScopeGuard(const ScopeGuard &) = delete;
        ScopeGuard &operator=(const ScopeGuard &) = delete;
    };
    void leaveScope();
    bool declare(VStringView name, const SourceLocation &token, DeclKind kind);
    // Declares every name bound by a declarator, parameter or pattern.
    bool declareBound(const AST::PatternElement *element, DeclKind kind);
    bool declarePattern(const AST::Node *target, DeclKind kind);
    // One bound name: "let" as a lexical name, reserved words, then declare().
    bool declareName(VStringView name, const SourceLocation &token, DeclKind kind);
    // A binding name: reserved words and, in strict code, eval/arguments.
    bool checkBindingName(VStringView name, const SourceLocation &token)
    {
        return !mayBeRestricted(name) || checkBindingNameSlow(name, token);
    }
    // An identifier used as a reference: reserved words of the context.
    bool checkIdentifierReference(VStringView name, const SourceLocation &token)
    {
        return !mayBeRestricted(name) || checkIdentifierReferenceSlow(name, token);
    }
    enum class RestrictedWord : vuint8 { None, Eval, Arguments, Yield, Await, StrictReserved };
    static RestrictedWord restrictedWord(std::u16string_view name);
    static bool isEvalOrArguments(VStringView name);
    bool checkRestrictedWord(RestrictedWord word, const SourceLocation &token);
    bool checkBindingNameSlow(VStringView name, const SourceLocation &token);
    bool checkIdentifierReferenceSlow(VStringView name, const SourceLocation &token);
    // Whether `name` may be one the checks above refuse (await, arguments,
    // eval, implements, interface, let, package, private, protected,
    // public, static, yield): 3 to 10 long, with one of their first and one
    // of their last letters.
    static bool mayBeRestricted(VStringView name)
    {
        constexpr vuint32 firstLetters =
            (1u << ('a' - 'a')) | (1u << ('e' - 'a')) | (1u << ('i' - 'a')) | (1u << ('l' - 'a')) |
            (1u << ('p' - 'a')) | (1u << ('s' - 'a')) | (1u << ('y' - 'a'));
        constexpr vuint32 lastLetters = (1u << ('c' - 'a')) | (1u << ('d' - 'a')) |
                                        (1u << ('e' - 'a')) | (1u << ('l' - 'a')) |
                                        (1u << ('s' - 'a')) | (1u << ('t' - 'a'));
        const vsizetype n = name.size();
        if (n < 3 || n > 10)
            return false;
        const char16_t first = name.utf16()[0];
        const char16_t last = name.utf16()[n - 1];
        return first >= u'a' && first <= u'y' && ((firstLetters >> (first - u'a')) & 1) &&
               last >= u'c' && last <= u't' && ((lastLetters >> (last - u'a')) & 1);
    }
    // The parameters of a function: duplicates and names.
    static bool isSimpleParameterList(const AST::FormalParameterList *formals);

    // Object literals valid only as patterns: the "=" tokens of their
    // "{a = 1}" entries and their second "__proto__: value" names, until
    // the literal becomes a pattern.
    struct CoverError
    {
        SourceLocation token;
        bool duplicateProto;
    };
    std::vector<CoverError> m_coverInitializers;
    void resolveCoverInitializer(const SourceLocation &token);
    bool checkCoverInitializers(size_t base);
    // A plain name or a string whose value is "__proto__" (not computed).
    static bool isProtoName(const AST::PropertyName *name)
    {
        VStringView id;
        if (name->kind == AST::Node::Kind_IdentifierPropertyName)
            id = static_cast<const AST::IdentifierPropertyName *>(name)->id;
        else if (name->kind == AST::Node::Kind_StringLiteralPropertyName)
            id = static_cast<const AST::StringLiteralPropertyName *>(name)->id;
        else
            return false;
        return id.size() == 9 && id == VStringView(u"__proto__");
    }

    // Assignment and update targets.
    bool isSimpleTarget(const AST::ExpressionNode *e) const;
    // A field member expression that is new.target or import.meta.
    static bool isMetaProperty(const AST::ExpressionNode *e);
    bool checkSimpleTarget(const AST::ExpressionNode *e, const char *message)
    {
        // A plain name outside strict code is the common case.
        return (e->kind == AST::Node::Kind_IdentifierExpression && !m_ctx.strict) ||
               checkSimpleTargetSlow(e, message);
    }
    bool checkSimpleTargetSlow(const AST::ExpressionNode *e, const char *message);
    bool checkPrefixOperand(int prefixKind, const AST::ExpressionNode *operand);

    // Work stacks of the expression parser, shared by nested calls.
    struct BinaryFrame
    {
        AST::ExpressionNode *left;
        AST::BinaryOp op;
        int precedence;
        SourceLocation opToken;
    };
    // Prefix::kind of "await" (not a token kind of its own).
    static constexpr int AwaitPrefix = -1;
    struct Prefix
    {
        int kind;
        SourceLocation token;
    };
    struct ParenItem
    {
        AST::ExpressionNode *expression;
        AST::TypeAnnotation *type;
        SourceLocation comma;
    };
    std::vector<BinaryFrame> m_binaryStack;
    std::vector<Prefix> m_prefixStack;
    std::vector<ParenItem> m_parenItems;

    // Nodes.
    template<class T, class... Args> T *make(Args &&...args)
    {
        // The pool's alignment for the type (nodes need no more than 8).
        return ::new (m_engine->pool()->allocate(sizeof(T), alignof(T)))
            T(std::forward<Args>(args)...);
    }
    // A part of a dotted name after `previous` (null for the first part),
    // with the room its dot needs.
    AST::UiQualifiedId *makeQualifiedPart(AST::UiQualifiedId *previous, VStringView name,
                                          const SourceLocation &identifierToken,
                                          const SourceLocation &dot)
    {
        const vuint32 code = AST::UiQualifiedId::dotCode(identifierToken, dot);
        void *memory = m_engine->pool()->allocate(AST::UiQualifiedId::sizeForCode(code),
                                                  alignof(AST::UiQualifiedId));
        AST::UiQualifiedId *id =
            previous ? ::new (memory) AST::UiQualifiedId(previous, name, m_engine->pool())
                     : ::new (memory) AST::UiQualifiedId(name, m_engine->pool());
        id->identifierToken = identifierToken;
        id->setDotToken(dot, code);
        return id;
    }
    // A binary expression with its operator, with the room the operator
    // needs.
    AST::BinaryExpression *makeBinary(AST::ExpressionNode *left, AST::BinaryOp op,
                                      AST::ExpressionNode *right, const SourceLocation &token)
    {
        void *memory = m_engine->pool()->allocate(AST::BinaryExpression::sizeFor(left, token),
                                                  alignof(AST::BinaryExpression));
        auto *node = ::new (memory) AST::BinaryExpression(left, op, right);
        node->setOperatorToken(token);
        return node;
    }
    // An expression statement with its semicolon (absent or not), with the
    // room the semicolon needs.
    AST::ExpressionStatement *makeExpressionStatement(AST::ExpressionNode *expression,
                                                      const SourceLocation &semicolon)
    {
        void *memory =
            m_engine->pool()->allocate(AST::ExpressionStatement::sizeFor(expression, semicolon),
                                       alignof(AST::ExpressionStatement));
        auto *statement = ::new (memory) AST::ExpressionStatement(expression);
        statement->setSemicolonToken(semicolon);
        return statement;
    }
    // A node T (built from args) whose one token is the current token: its
    // location goes to `token` and the token is consumed.
    template<class T, class... Args> T *makeLeaf(SourceLocation T::*token, Args &&...args)
    {
        T *node = make<T>(std::forward<Args>(args)...);
        node->*token = loc();
        advance();
        return node;
    }
    // A prefix-operator node T over `operand`, with its operator token in `field`.
    template<class T>
    AST::ExpressionNode *wrapPrefix(AST::ExpressionNode *operand, SourceLocation T::*field,
                                    SourceLocation token)
    {
        T *node = make<T>(operand);
        node->*field = token;
        return node;
    }

    // --- Expressions (vzeljsparser_expr.cpp) --------------------------------
    AST::ExpressionNode *parseExpression(bool allowIn = true);
    AST::ExpressionNode *parseAssignment(bool allowIn = true);
    AST::ExpressionNode *parseConditional(bool allowIn);
    AST::ExpressionNode *parseBinary(bool allowIn);
    AST::ExpressionNode *parseBinaryRest(AST::ExpressionNode *first, bool allowIn);
    void mixedCoalesce(const SourceLocation &op);
    AST::ExpressionNode *parseUnary();
    AST::ExpressionNode *parsePrefixed();
    AST::ExpressionNode *parsePostfix();
    AST::ExpressionNode *parseLeftHandSide();
    AST::ExpressionNode *parseMemberTail(AST::ExpressionNode *base, bool allowCalls);
    // One member-access tail after `base`, shared by the plain and the
    // optional-chaining forms (`optional` is the "?." token, else absent).
    AST::ExpressionNode *parseFieldTail(AST::ExpressionNode *base, const SourceLocation &dot,
                                        bool optional);
    AST::ExpressionNode *parseIndexTail(AST::ExpressionNode *base, const SourceLocation &optional);
    AST::ExpressionNode *parseCallTail(AST::ExpressionNode *base, const SourceLocation &optional);
    AST::ExpressionNode *parseNew();
    AST::ExpressionNode *parsePrimary();
    AST::ExpressionNode *parseParenthesized();
    AST::ExpressionNode *parseArrayLiteral();
    AST::ExpressionNode *parseObjectLiteral();
    AST::TemplateLiteral *parseTemplate(bool tagged);
    void badTemplateEscape();
    AST::ExpressionNode *parseYield();
    AST::ArgumentList *parseArguments(SourceLocation *lparen, SourceLocation *rparen);
    AST::PropertyName *parsePropertyName(bool allowPrivate = false);
    // After "." or "?.": true at a name (or a private name inside a class);
    // otherwise records the error.
    bool atMemberName();
    void privateNameOutsideClass();
    // import(...) and import.meta, at `import`.
    AST::ExpressionNode *parseImportExpression();
    // `with { key: "value", ... }` after a module specifier (null, no error,
    // when there is no `with`).
    AST::ObjectPattern *parseImportAttributes(SourceLocation *withToken);
    AST::ExpressionNode *parseArrowFunction(const SourceLocation &lparen,
                                            AST::FormalParameterList *formals,
                                            const SourceLocation &rparen);
    AST::ExpressionNode *parseArrowBody(AST::FunctionExpression *function);
    // "async x => body", at "async".
    AST::ExpressionNode *parseAsyncArrow();
    // "async (a, b) => body", read as the call "async(a, b)" up to "=>".
    AST::ExpressionNode *asyncArrowFromCall(AST::CallExpression *call);

    // Cover grammar: an expression read as a destructuring target.
    AST::PatternElement *toBindingElement(AST::ExpressionNode *expression, bool forAssignment);
    bool toBindingPattern(AST::Pattern *pattern, bool forAssignment);
    bool toBindingTarget(AST::PatternElement *element, AST::ExpressionNode *target,
                         bool forAssignment);
    AST::FormalParameterList *toFormals(AST::ExpressionNode *expression,
                                        AST::FormalParameterList *list);

    // --- Types ---------------------------------------------------------------
    AST::TypeAnnotation *parseTypeAnnotation();
    AST::Type *parseType();
    AST::UiQualifiedId *parseTypeName();

    // --- Functions and classes (vzeljsparser_stmt.cpp) ---------------------
    enum FunctionForm { FunctionExpressionForm, FunctionDeclarationForm, MethodForm };
    AST::FunctionExpression *parseFunction(FunctionForm form, bool nameRequired);
    bool parseFunctionRest(AST::FunctionExpression *function, bool generator, bool method = false,
                           bool derivedConstructor = false);
    AST::FormalParameterList *parseFormals();
    AST::PatternElement *parseBindingElement(bool allowType, bool allowIn = true);
    AST::Pattern *parseBindingPattern();
    // Declares the parameters in the function's scope.
    bool declareParameters(const AST::FormalParameterList *formals);
    // After the body: duplicate parameters (`unique`: always refused) and
    // names that the body's "use strict" made invalid.
    // `outerStrict`: the code around the function was strict (its names were
    // checked as strict code already).
    bool checkParameterRules(const AST::FunctionExpression *function, bool unique,
                             bool outerStrict);
    AST::ClassExpression *parseClass(bool declaration, bool nameRequired);
    AST::FunctionExpression *parseMethod(AST::PatternProperty *property, bool generator,
                                         const SourceLocation &asyncToken = SourceLocation(),
                                         bool derivedConstructor = false);
    // The parameter count of a getter or setter.
    bool checkAccessorParameters(bool getter, const AST::FunctionExpression *function);
    // At "async" directly followed (on the same line) by "function".
    bool atAsyncFunction();
    // At "async" that starts an async method: a property name (or "*") follows
    // on the same line.
    bool atAsyncMethod();

    // --- Statements ----------------------------------------------------------
    AST::Node *parseStatementListItem();
    AST::Node *parseStatementListItemUnchecked();
    static bool isConstructorName(const AST::PropertyName *name);
    AST::Statement *parseStatement();
    // The statements up to `endKind`. With `directives` (a function body, in
    // the context the caller entered) a directive prologue comes first.
    AST::StatementList *parseStatementList(int endKind, bool directives = false);
    AST::Block *parseBlock(bool ownScope = true);
    // A function or class declaration's name in the current scope.
    bool declareFunctionName(const AST::Node *declaration);
    // Labels directly around the statement being parsed: [start, end) of
    // m_labels, valid while end is the size of m_labels.
    size_t m_labelRunStart = 0;
    size_t m_labelRunEnd = size_t(-1);
    // The run the statement being parsed continues when it is a label.
    size_t m_statementLabelRun = size_t(-1);
    // Statements that are loops (or switches) count as break targets.
    struct LoopGuard
    {
        ParserImpl *p;
        bool loop;
        LoopGuard(ParserImpl *parser, bool isLoop) : p(parser), loop(isLoop)
        {
            ++p->m_ctx.breakTargets;
            p->m_ctx.loops += loop;
        }
        ~LoopGuard()
        {
            --p->m_ctx.breakTargets;
            p->m_ctx.loops -= loop;
        }
        LoopGuard(const LoopGuard &) = delete;
        LoopGuard &operator=(const LoopGuard &) = delete;
    };
    AST::Statement *parseVariableStatement(AST::VariableScope scope);
    bool checkDeclarationInitializers(const AST::VariableDeclarationList *list);
    AST::VariableDeclarationList *parseDeclarations(AST::VariableScope scope,
                                                    const SourceLocation &kindToken, bool allowIn,
                                                    bool inFor);
    AST::Statement *parseIf();
    AST::Statement *parseIfBody();
    AST::Statement *parseFor();
    AST::Statement *parseWhile();
    template<class T> AST::Statement *parseParenthesizedBody(SourceLocation T::*keywordField);
    AST::Statement *parseDoWhile();
    AST::Statement *parseContinueOrBreak(bool isContinue);
    AST::Statement *parseReturn();
    AST::Statement *parseThrow();
    AST::Statement *parseWith();
    AST::Statement *parseSwitch();
    AST::Statement *parseTry();
    AST::Statement *parseExpressionStatement();
    bool atLetDeclaration();
    AST::StatementList *parseProgramBody(bool module);
    AST::Statement *parseImportDeclaration();
    bool declareImports(const AST::ImportClause *clause);
    AST::Statement *parseExportDeclaration();
    AST::FromClause *parseFromClause();

    // --- Zel documents (vzeljsparser_zel.cpp) ------------------------------
    AST::UiProgram *parseUiProgram();
    AST::UiImport *parseUiImport();
    AST::UiPragma *parseUiPragma();
    AST::UiQualifiedId *parseUiQualifiedId();
    template<class Part> bool readUiQualifiedName(Part &&part);
    // A dotted name read into m_qualifiedParts (false after an error), and
    // the nodes of the parts read: as a qualified id, or as the identifier
    // and member expressions of a script value.
    bool readUiQualifiedIdParts();
    AST::UiQualifiedId *qualifiedIdFromParts();
    AST::ExpressionNode *expressionFromParts();
    AST::UiAnnotationList *parseUiAnnotations();
    AST::UiObjectInitializer *parseUiObjectInitializer();
    AST::UiObjectMember *parseUiObjectMember();
    AST::UiObjectMember *parseUiPublicMember(AST::UiAnnotationList *annotations);
    AST::UiObjectMember *parseUiSignal();
    AST::UiObjectMember *parseUiFunction();
    AST::UiObjectMember *parseUiEnum();
    AST::UiObjectMember *parseUiInlineComponent();
    AST::UiObjectMember *parseUiBindingValue(AST::UiQualifiedId *name, const SourceLocation &colon);
    AST::UiArrayMemberList *parseUiArrayMembers(SourceLocation *lbracket, SourceLocation *rbracket);
    AST::Statement *parseUiScriptStatement();
    bool objectDefinitionAhead(bool afterBracket);
    struct QualifiedPart
    {
        VStringView name;
        SourceLocation identifierToken;
        SourceLocation dotToken; // absent on the first part
    };
    std::vector<QualifiedPart> m_qualifiedParts;
    // The first operand of the next expression, already read (the start of
    // a binding value read as a qualified name).
    AST::ExpressionNode *m_pendingPrimary = nullptr;
    bool m_bindingValue = false;        // the next statement is the value of a binding
    bool m_qualifiedIdRepaired = false; // the last qualified name ended in a repaired dot
    AST::UiQualifiedId *qualifiedIdFromName(VStringView name, const SourceLocation &token);
};

} // namespace VZelJS
