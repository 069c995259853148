// Expressions: precedence climbing without recursion for operator chains,
// literals, templates, and the cover grammar of arrow functions and
// destructuring assignments.

#include "vyr/zel/vzeljsparser_p.h"

namespace VZelJS {

using namespace AST;

namespace {

// Binary operators: precedence (0: not a binary operator) and the node's code.
struct BinaryInfo
{
    int precedence;
    // Meaningful only when precedence is above 0. Entries for other tokens carry Add as a filler,
    // so test precedence before reading this.
    BinaryOp op;
};

// Evaluated at compile time to fill binaryTable; the parser itself reads the table through
// binaryInfo. With + at 10 and * at 11, "a + b * c" groups as a + (b * c), while == at 7 lets a
// whole sum stand on either side of it.
constexpr BinaryInfo binaryInfoSlow(int kind)
{
    switch (kind) {
    case Tok_Coalesce:
        return {1, BinaryOp::Coalesce};
    case Tok_OrOr:
        return {2, BinaryOp::Or};
    case Tok_AndAnd:
        return {3, BinaryOp::And};
    case Tok_Or:
        return {4, BinaryOp::BitOr};
    case Tok_Xor:
        return {5, BinaryOp::BitXor};
    case Tok_And:
        return {6, BinaryOp::BitAnd};
    case Tok_EqEq:
        return {7, BinaryOp::Equal};
    case Tok_NotEq:
        return {7, BinaryOp::NotEqual};
    case Tok_EqEqEq:
        return {7, BinaryOp::StrictEqual};
    case Tok_NotEqEq:
        return {7, BinaryOp::StrictNotEqual};
    case Tok_Lt:
        return {8, BinaryOp::Lt};
    case Tok_Gt:
        return {8, BinaryOp::Gt};
    case Tok_Le:
        return {8, BinaryOp::Le};
    case Tok_Ge:
        return {8, BinaryOp::Ge};
    case Tok_Instanceof:
        return {8, BinaryOp::InstanceOf};
    case Tok_In:
        return {8, BinaryOp::In};
    case Tok_Shl:
        return {9, BinaryOp::LShift};
    case Tok_Shr:
        return {9, BinaryOp::RShift};
    case Tok_UShr:
        return {9, BinaryOp::URShift};
    case Tok_Plus:
        return {10, BinaryOp::Add};
    case Tok_Minus:
        return {10, BinaryOp::Sub};
    case Tok_Star:
        return {11, BinaryOp::Mul};
    case Tok_Divide:
        return {11, BinaryOp::Div};
    case Tok_Remainder:
        return {11, BinaryOp::Mod};
    case Tok_StarStar:
        return {12, BinaryOp::Exp};
    default:
        return {0, BinaryOp::Add};
    }
}

// One entry for each token kind from 0 to TokenKindCount - 1, so that a lookup is a plain array
// index instead of a switch on every operand.
struct BinaryTable
{
    BinaryInfo entries[TokenKindCount] = {};
    constexpr BinaryTable()
    {
        for (int k = 0; k < TokenKindCount; ++k)
            entries[k] = binaryInfoSlow(k);
    }
};

// Being constexpr, the table is built during compilation, so it costs nothing at startup and is
// ready before any static initializer runs.
constexpr BinaryTable binaryTable;

// Looks up a token as a binary operator. With allowIn false, "in" counts as no operator, so an
// operator chain stops in front of it: of "a in b" only a is consumed and the "in" token is left
// for the caller.
inline BinaryInfo binaryInfo(int kind, bool allowIn)
{
    if (V_UNLIKELY(kind == Tok_In && !allowIn))
        return {0, BinaryOp::Add};
    // The index is not checked here, so kind must lie between 0 and TokenKindCount - 1.
    return binaryTable.entries[kind];
}

// An arrow function ends an operand: no member access, call, postfix or
// binary operator applies to it (a following "[" or "(" on a new line starts
// the next statement).
inline bool isArrowFunction(const ExpressionNode *e)
{
    // The kind test has to come first, because the cast is valid only for a FunctionExpression. A
    // parenthesized arrow function is a NestedExpression and gives false, which is why "(x =>
    // x)(1)" can still be called.
    return e->kind == Node::Kind_FunctionExpression &&
           static_cast<const FunctionExpression *>(e)->isArrowFunction;
}

// An unparenthesized || or && (?? takes neither as an operand).
inline bool isLogicalAndOr(const ExpressionNode *e)
{
    if (e->kind != Node::Kind_BinaryExpression)
        return false;
    const BinaryOp op = static_cast<const BinaryExpression *>(e)->op;
    return op == BinaryOp::Or || op == BinaryOp::And;
}

// Must equal the level that binaryInfoSlow gives to **. parseBinaryRest compares against it to
// find the one right-associative level.
constexpr int ExponentPrecedence = 12;
// Must equal the level of < and the other relational operators in binaryInfoSlow. The "as"
// assertion is not in the table and borrows this level in parseBinaryRest.
constexpr int RelationalPrecedence = 8;

// Maps an assignment token to its operator. *op is written only when the result is true;
// parseAssignment passes an uninitialized variable and relies on not reading it after false.
bool assignmentOp(int kind, BinaryOp *op)
{
    switch (kind) {
    case Tok_Eq:
        *op = BinaryOp::Assign;
        return true;
    case Tok_PlusEq:
        *op = BinaryOp::InplaceAdd;
        return true;
    case Tok_MinusEq:
        *op = BinaryOp::InplaceSub;
        return true;
    case Tok_StarEq:
        *op = BinaryOp::InplaceMul;
        return true;
    case Tok_DivideEq:
        *op = BinaryOp::InplaceDiv;
        return true;
    case Tok_RemainderEq:
        *op = BinaryOp::InplaceMod;
        return true;
    case Tok_StarStarEq:
        *op = BinaryOp::InplaceExp;
        return true;
    case Tok_ShlEq:
        *op = BinaryOp::InplaceLeftShift;
        return true;
    case Tok_ShrEq:
        *op = BinaryOp::InplaceRightShift;
        return true;
    case Tok_UShrEq:
        *op = BinaryOp::InplaceURightShift;
        return true;
    case Tok_AndEq:
        *op = BinaryOp::InplaceAnd;
        return true;
    case Tok_OrEq:
        *op = BinaryOp::InplaceOr;
        return true;
    case Tok_XorEq:
        *op = BinaryOp::InplaceXor;
        return true;
    case Tok_CoalesceEq:
        *op = BinaryOp::InplaceCoalesce;
        return true;
    case Tok_AndAndEq:
        *op = BinaryOp::InplaceLogicalAnd;
        return true;
    case Tok_OrOrEq:
        *op = BinaryOp::InplaceLogicalOr;
        return true;
    default:
        return false;
    }
}

} // namespace

// Builds comma expressions nested to the left, so "a, b, c" becomes ((a, b), c). Without a comma
// the single assignment expression is returned as it is. The result is null once an error is
// recorded, even if a node was already built.
ExpressionNode *ParserImpl::parseExpression(bool allowIn)
{
    ExpressionNode *left = parseAssignment(allowIn);
    while (left && ok() && at(Tok_Comma)) {
        // The location has to be saved before advance() makes the next token current. The same
        // pattern recurs for operators and brackets throughout the expression parser.
        const SourceLocation comma = loc();
        advance();
        ExpressionNode *right = parseAssignment(allowIn);
        if (!right)
            return nullptr;
        auto *node = make<CommaExpression>(left, right);
        node->commaToken = comma;
        left = node;
    }
    return ok() ? left : nullptr;
}

// Reads the left side as an ordinary conditional expression first and only then looks at the next
// token: "=>" turns what was read into parameters, an assignment operator turns it into a target.
// Recursion on the right side makes assignment right-associative, so "a = b = c" is a = (b = c).
ExpressionNode *ParserImpl::parseAssignment(bool allowIn)
{
    // Nested expressions come back through here, so the guard bounds the recursion. When the limit
    // is hit the parse ends with null instead of using up the call stack.
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    // The lexer delivers yield as an identifier, so it is recognized by its text and only inside a
    // generator. Elsewhere it goes on to parseConditional and is read as a name.
    if (m_ctx.generator && at(Tok_Identifier) && isText(u"yield"))
        return parseYield();

    ExpressionNode *left = parseConditional(allowIn);
    if (!left || !ok())
        return nullptr;

    // Arrow functions with a parenthesized list are already complete when parseConditional
    // returns, because parseParenthesized consumes their "=>". What can still precede the arrow
    // here is a lone name or a call of the form async(...).
    if (at(Tok_Arrow)) {
        // x => body: a single unparenthesised parameter.
        if (left->kind == Node::Kind_IdentifierExpression && !m_tok.newlineBefore) {
            auto *id = static_cast<IdentifierExpression *>(left);
            // The parameter has no parentheses, so parseArrowFunction gets two empty locations for
            // them.
            auto *element = make<PatternElement>(id->name(), nullptr);
            element->identifierToken = id->identifierToken;
            auto *formals = make<FormalParameterList>(element)->finish();
            return parseArrowFunction(SourceLocation(), formals, SourceLocation());
        }
        // "async(a, b) => a" has been read as a call to a function named async. It is converted
        // only when the callee is that bare name, the call is not optional ("async?.(a)") and the
        // arrow is on the same line; otherwise the arrow is reported as unexpected.
        if (left->kind == Node::Kind_CallExpression) {
            ExpressionNode *callee = static_cast<CallExpression *>(left)->base;
            if (callee->kind == Node::Kind_IdentifierExpression &&
                static_cast<IdentifierExpression *>(callee)->name() == VStringView(u"async") &&
                !static_cast<CallExpression *>(left)->isOptional && !m_tok.newlineBefore)
                return asyncArrowFromCall(static_cast<CallExpression *>(left));
        }
        unexpectedToken();
        return nullptr;
    }

    // Left uninitialized on purpose: assignmentOp sets it whenever it returns true, and on false
    // the function returns at once.
    BinaryOp op;
    if (!assignmentOp(kind(), &op))
        return left;
    const SourceLocation opToken = loc();
    // For plain "=" an array or object literal on the left is converted in place into a
    // destructuring pattern. A compound operator such as += takes the other branch, where the left
    // side is tested as a simple target when early errors are on.
    if (op == BinaryOp::Assign && left->patternCast()) {
        if (!toBindingPattern(left->patternCast(), true)) {
            syntaxError(opToken, VString::fromUtf8("Invalid destructuring assignment target"));
            return nullptr;
        }
    } else if (m_earlyErrors && !checkSimpleTarget(left, "Invalid assignment target")) {
        return nullptr;
    }
    advance();
    noteLineEnd(opToken.offset, false);
    ExpressionNode *right;
    // Repair for a missing right side: an identifier with an empty name is placed directly after
    // the operator and a diagnostic is recorded. The assignment node still gets two operands, and
    // parsing goes on at the current token.
    if (V_UNLIKELY(m_recoverOperand && endsOperand() && isRepairPoint(opToken.offset, false))) {
        auto *empty = make<IdentifierExpression>(emptyName());
        empty->identifierToken = afterToken(opToken);
        repairDiagnostic(empty->identifierToken, "identifier");
        right = empty;
    } else {
        right = parseAssignment(allowIn);
    }
    if (!right)
        return nullptr;
    return makeBinary(left, op, right, opToken);
}

// The operand of yield is optional, so the token after it decides whether one is read. The caller,
// parseAssignment, returns the result directly, so no binary or conditional operator is applied to
// a yield expression.
ExpressionNode *ParserImpl::parseYield()
{
    auto *node = make<YieldExpression>();
    node->yieldToken = loc();
    // parsePrefixed stores the location of an await in the same field, so the field holds
    // whichever of the two was met last in this context.
    m_ctx.yieldAwait = node->yieldToken;
    advance();
    // The star belongs to yield only on the same line. Unlike a plain yield, "yield*" needs an
    // operand, so a failed parse gives null.
    if (at(Tok_Star) && !m_tok.newlineBefore) {
        node->isYieldStar = true;
        advance();
        node->expression = parseAssignment(true);
        return node->expression ? node : nullptr;
    }
    // A line break ends the expression: in "yield" followed by "foo()" on the next line, nothing
    // is yielded and the call is left for what follows.
    if (m_tok.newlineBefore)
        return node;
    // None of these tokens can start an operand; they close or separate the surrounding construct,
    // as in "(yield)" or "[yield, 1]". The two template tokens cover a yield directly before the
    // closing brace of a substitution.
    switch (kind()) {
    case Tok_RParen:
    case Tok_RBracket:
    case Tok_RBrace:
    case Tok_Comma:
    case Tok_Semicolon:
    case Tok_Colon:
    case Tok_EndOfInput:
    case Tok_TemplateMiddle:
    case Tok_TemplateTail:
        return node;
    default:
        break;
    }
    // A binary operator cannot start an operand, so yield stands alone before it. The three
    // exceptions can: + and - are also prefix operators, and / starts a regular expression, so
    // "yield -1" yields minus one rather than subtracting.
    if (binaryInfo(kind(), true).precedence > 0 && !at(Tok_Plus) && !at(Tok_Minus) &&
        !at(Tok_Divide))
        return node;
    node->expression = parseAssignment(true);
    return node->expression ? node : nullptr;
}

// Returns the binary expression unchanged when no "?" follows. The last branch is parsed as a full
// assignment expression, which nests chains to the right: "a ? b : c ? d : e" becomes a ? b : (c ?
// d : e).
ExpressionNode *ParserImpl::parseConditional(bool allowIn)
{
    ExpressionNode *condition = parseBinary(allowIn);
    if (!condition || !at(Tok_Question) || isArrowFunction(condition))
        return condition;
    const SourceLocation question = loc();
    advance();
    // Between "?" and ":" an "in" cannot be mistaken for the one of a for loop, so it is allowed
    // here whatever the caller asked for. The branch after the colon passes the caller's allowIn
    // on.
    ExpressionNode *whenTrue = parseAssignment(true);
    if (!whenTrue)
        return nullptr;
    const SourceLocation colon = expect(Tok_Colon);
    if (!ok())
        return nullptr;
    ExpressionNode *whenFalse = parseAssignment(allowIn);
    if (!whenFalse)
        return nullptr;
    auto *node = make<ConditionalExpression>(condition, whenTrue, whenFalse);
    node->questionToken = question;
    node->colonToken = colon;
    return node;
}

// Fast path for the common case of one operand with no operator after it, which returns without
// touching the shared stack. Tok_As needs its own test because the table gives it precedence 0.
ExpressionNode *ParserImpl::parseBinary(bool allowIn)
{
    ExpressionNode *first = parseUnary();
    if (!first)
        return nullptr;
    if ((binaryInfo(m_tok.kind, allowIn).precedence == 0 && m_tok.kind != Tok_As) ||
        isArrowFunction(first))
        return first;
    return parseBinaryRest(first, allowIn);
}

// In "a + b * c == d", the frame (a, +) is pushed, then (b, *) since 11 is above 10. At == with
// level 7 both are reduced, giving a + (b * c), which is pushed with ==. The end of the chain then
// reduces that frame with d.
ExpressionNode *ParserImpl::parseBinaryRest(ExpressionNode *first, bool allowIn)
{
    // Precedence climbing with an explicit stack (shared by nested calls,
    // each using the part above its base): no recursion per operator, so
    // chains of any length are fine and the frame stays small.
    std::vector<BinaryFrame> &stack = m_binaryStack;
    // Frames below this index belong to outer calls that are waiting for an operand, for instance
    // around a parenthesis, and must not be touched. It is an index because nested calls may grow
    // the vector and move its storage.
    const size_t base = stack.size();
    // Joins the top frame with the given right operand. f refers into the vector, so the frame may
    // be popped only after its last use. Precondition: at least one frame lies above base.
    auto reduce = [&](ExpressionNode *right) {
        const BinaryFrame &f = stack.back();
        if (V_UNLIKELY(f.op == BinaryOp::Coalesce) &&
            (isLogicalAndOr(f.left) || isLogicalAndOr(right)))
            mixedCoalesce(f.opToken);
        auto *node = makeBinary(f.left, f.op, right, f.opToken);
        stack.pop_back();
        return static_cast<ExpressionNode *>(node);
    };
    // Brings the stack back to the caller's size on every way out, including the null returns in
    // the middle of a chain. Without it, leftover frames would be reduced by the outer call as if
    // they were its own.
    struct Unwind
    {
        std::vector<BinaryFrame> &stack;
        size_t base;
        ~Unwind() { stack.resize(base); }
    } unwind{stack, base};

    ExpressionNode *current = first;
    for (;;) {
        // Pending frames of level 8 and above are reduced first, so "a + b as T" is (a + b) as T,
        // while "a == b as T" keeps the == frame waiting and gives a == (b as T). After a line
        // break "as" is no operator, and the precedence test below ends the chain.
        if (m_tok.kind == Tok_As && !m_tok.newlineBefore) {
            // x as Type (declarative-language type assertion).
            while (stack.size() > base && stack.back().precedence >= RelationalPrecedence)
                current = reduce(current);
            const SourceLocation asToken = loc();
            advance();
            Type *type = parseType();
            if (!type)
                return nullptr;
            // The type is wrapped in a TypeExpression so that it can be the right operand of a
            // binary node. The loop then continues with the assertion as the current operand, so a
            // further "as" or operator can follow.
            current = makeBinary(current, BinaryOp::As, make<TypeExpression>(type), asToken);
            continue;
        }
        const BinaryInfo info = binaryInfo(m_tok.kind, allowIn);
        if (info.precedence == 0)
            break;
        const bool rightAssociative = info.precedence == ExponentPrecedence;
        // Frames that bind tighter than the new operator are complete and get reduced. On equal
        // levels associativity decides: "a - b - c" reduces first and gives (a - b) - c, while "a
        // ** b ** c" keeps its frame and gives a ** (b ** c).
        while (stack.size() > base &&
               (stack.back().precedence > info.precedence ||
                (stack.back().precedence == info.precedence && !rightAssociative)))
            current = reduce(current);
        const SourceLocation opToken = loc();
        stack.push_back(BinaryFrame{current, info.op, info.precedence, opToken});
        advance();
        noteLineEnd(opToken.offset, false);
        // Repair for an operator without a right operand: an empty name takes its place. The loop
        // is left because the token after it ends an operand, and the final reduction still
        // attaches the empty name to the pending frames.
        if (V_UNLIKELY(m_recoverOperand && endsOperand() && isRepairPoint(opToken.offset, false))) {
            auto *empty = make<IdentifierExpression>(emptyName());
            empty->identifierToken = afterToken(opToken);
            repairDiagnostic(empty->identifierToken, "identifier");
            current = empty;
            break;
        }
        current = parseUnary();
        if (!current)
            return nullptr;
    }
    // The chain has ended. Levels never fall from base to the top of the stack, so reducing from
    // the top joins the tightest operators first.
    while (stack.size() > base)
        current = reduce(current);
    return ok() ? current : nullptr;
}

void ParserImpl::mixedCoalesce(const SourceLocation &op)
{
    syntaxError(op, VString::fromUtf8("?? cannot be mixed with || or && without parentheses"));
}

// Chooses between prefix operators and a plain operand. The pending primary has to be tested
// first: it is an operand that was parsed earlier, so the current token comes after it, and a "-"
// there is a subtraction and not a sign.
ExpressionNode *ParserImpl::parseUnary()
{
    if (V_UNLIKELY(m_pendingPrimary))
        return parsePostfix();
    switch (m_tok.kind) {
    case Tok_Delete:
    case Tok_Void:
    case Tok_Typeof:
    case Tok_Plus:
    case Tok_Minus:
    case Tok_Tilde:
    case Tok_Not:
    case Tok_PlusPlus:
    case Tok_MinusMinus:
        return parsePrefixed();
    // await arrives as an identifier and is an operator only inside an async function; elsewhere
    // it is an ordinary name.
    case Tok_Identifier:
        if (V_UNLIKELY(m_ctx.async) && isText(u"await"))
            return parsePrefixed();
        return parsePostfix();
    default:
        return parsePostfix();
    }
}

// For "typeof -x" the loop pushes typeof and then -, reads x, and pops in reverse, which gives
// typeof (-x).
ExpressionNode *ParserImpl::parsePrefixed()
{
    // Prefix operators are collected first and applied innermost-last, so a
    // long run of them needs no recursion.
    std::vector<Prefix> &prefixes = m_prefixStack;
    // The stack is shared with calls nested inside the operand, as in "-(!a)", so this call works
    // only above its base and the guard below cuts the stack back on early returns.
    const size_t base = prefixes.size();
    struct Unwind
    {
        std::vector<Prefix> &stack;
        size_t base;
        ~Unwind() { stack.resize(base); }
    } unwind{prefixes, base};
    ExpressionNode *operand = nullptr;
    for (;;) {
        int k = kind();
        if (k == Tok_Identifier && m_ctx.async && isText(u"await")) {
            // await has no token kind of its own, so it is stored as the pseudo kind AwaitPrefix
            // to let the switch below tell it from the other prefixes.
            k = AwaitPrefix;
            m_ctx.yieldAwait = loc();
        } else if (k != Tok_Delete && k != Tok_Void && k != Tok_Typeof && k != Tok_Plus &&
                   k != Tok_Minus && k != Tok_Tilde && k != Tok_Not && k != Tok_PlusPlus &&
                   k != Tok_MinusMinus)
            break;
        const Prefix p{k, loc()};
        prefixes.push_back(p);
        advance();
        noteLineEnd(p.token.offset, false);
        // Repair for a prefix operator with nothing after it: an empty name becomes the operand,
        // so the prefixes collected so far still have something to wrap.
        if (V_UNLIKELY(m_recoverOperand && endsOperand() && isRepairPoint(p.token.offset, false))) {
            auto *empty = make<IdentifierExpression>(emptyName());
            empty->identifierToken = afterToken(p.token);
            repairDiagnostic(empty->identifierToken, "identifier");
            operand = empty;
            break;
        }
    }
    if (!operand)
        operand = parsePostfix();
    if (!operand)
        return nullptr;
    // Popping from the back applies the prefix nearest to the operand first.
    while (prefixes.size() > base) {
        const Prefix p = prefixes.back();
        prefixes.pop_back();
        // The check sees the operand as wrapped by the prefixes to its right. In "- ++x" the ++ is
        // therefore tested against x itself, before the minus is applied around the result.
        if (V_UNLIKELY(m_earlyErrors) && !checkPrefixOperand(p.kind, operand))
            return nullptr;
        switch (p.kind) {
        case Tok_Delete:
            operand =
                wrapPrefix<DeleteExpression>(operand, &DeleteExpression::deleteToken, p.token);
            break;
        case AwaitPrefix:
            operand = wrapPrefix<AwaitExpression>(operand, &AwaitExpression::awaitToken, p.token);
            break;
        case Tok_Void:
            operand = wrapPrefix<VoidExpression>(operand, &VoidExpression::voidToken, p.token);
            break;
        case Tok_Typeof:
            operand =
                wrapPrefix<TypeOfExpression>(operand, &TypeOfExpression::typeofToken, p.token);
            break;
        case Tok_Plus:
            operand =
                wrapPrefix<UnaryPlusExpression>(operand, &UnaryPlusExpression::plusToken, p.token);
            break;
        case Tok_Minus:
            operand = wrapPrefix<UnaryMinusExpression>(operand, &UnaryMinusExpression::minusToken,
                                                       p.token);
            break;
        case Tok_Tilde:
            operand = wrapPrefix<TildeExpression>(operand, &TildeExpression::tildeToken, p.token);
            break;
        case Tok_Not:
            operand = wrapPrefix<NotExpression>(operand, &NotExpression::notToken, p.token);
            break;
        case Tok_PlusPlus:
            operand = wrapPrefix<PreIncrementExpression>(
                operand, &PreIncrementExpression::incrementToken, p.token);
            break;
        // Only Tok_MinusMinus reaches this branch, since the collecting loop pushes no other kind
        // that lacks a case above. A new prefix operator needs a change in the loop, in this
        // switch and in parseUnary.
        default:
            operand = wrapPrefix<PreDecrementExpression>(
                operand, &PreDecrementExpression::decrementToken, p.token);
            break;
        }
    }
    return operand;
}

// Reads a primary or new expression, then its member and call chain, then at most one postfix ++
// or --.
ExpressionNode *ParserImpl::parsePostfix()
{
    ExpressionNode *e;
    if (V_UNLIKELY(m_pendingPrimary)) {
        e = m_pendingPrimary;
        // Has to be cleared before parseMemberTail runs: the arguments and indexes parsed there
        // come back through parseUnary, which would otherwise take the same node a second time.
        m_pendingPrimary = nullptr;
    } else {
        e = at(Tok_New) ? parseNew() : parsePrimary();
    }
    if (e && isArrowFunction(e))
        return e;
    if (e)
        e = parseMemberTail(e, true);
    // A postfix operator must be on the operand's line. With a line break between "a" and "++b",
    // the ++ is left for the next statement.
    if (!e || m_tok.newlineBefore)
        return e;
    if (V_UNLIKELY(m_earlyErrors) && (at(Tok_PlusPlus) || at(Tok_MinusMinus)) &&
        !checkSimpleTarget(e, "Invalid update target"))
        return nullptr;
    if (at(Tok_PlusPlus)) {
        return makeLeaf<PostIncrementExpression>(&PostIncrementExpression::incrementToken, e);
    }
    if (at(Tok_MinusMinus)) {
        return makeLeaf<PostDecrementExpression>(&PostDecrementExpression::decrementToken, e);
    }
    return e;
}

// Stops before postfix, binary and assignment operators. Unlike parsePostfix it does not look at
// m_pendingPrimary, so the current token must be the first one of the expression.
ExpressionNode *ParserImpl::parseLeftHandSide()
{
    ExpressionNode *e = at(Tok_New) ? parseNew() : parsePrimary();
    if (!e)
        return nullptr;
    return parseMemberTail(e, true);
}

// In "new a.b(c).d" the callee is a.b, the first parenthesis supplies the constructor arguments,
// and ".d" is left to the caller's parseMemberTail. In "new new A(1)(2)" the recursive call takes
// (1) and the outer one (2).
ExpressionNode *ParserImpl::parseNew()
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    const SourceLocation newToken = loc();
    // Read before advance(), because afterwards the lexer describes the next token. It is needed
    // only for new.target, where the keyword becomes the base of a member node.
    const VStringView newText = m_lexer->tokenText();
    advance();
    if (at(Tok_Dot)) {
        // new.target
        auto *base = make<IdentifierExpression>(newText);
        base->identifierToken = newToken;
        const SourceLocation dot = loc();
        advance();
        if (!(at(Tok_Identifier) && isText(u"target"))) {
            expectedError(Tok_Identifier);
            return nullptr;
        }
        if (m_earlyErrors && !m_ctx.newTarget) {
            earlyError(newToken, "new.target outside a function");
            return nullptr;
        }
        auto *node = make<FieldMemberExpression>(base, spell());
        node->dotToken = dot;
        node->identifierToken = loc();
        advance();
        return node;
    }
    ExpressionNode *callee = at(Tok_New) ? parseNew() : parsePrimary();
    if (!callee)
        return nullptr;
    // With calls disallowed the chain stops at the first "(", which then belongs to new. Otherwise
    // "new A(1)" would construct the result of calling A.
    callee = parseMemberTail(callee, false);
    if (!callee)
        return nullptr;
    if (at(Tok_LParen)) {
        SourceLocation lparen, rparen;
        ArgumentList *arguments = parseArguments(&lparen, &rparen);
        // parseArguments also returns null for an empty list, so ok() and not the pointer tells
        // whether it failed.
        if (!ok())
            return nullptr;
        auto *node = make<NewMemberExpression>(callee, arguments);
        node->newToken = newToken;
        node->lparenToken = lparen;
        node->rparenToken = rparen;
        return node;
    }
    // "new A" without parentheses gets this node, while "new A()" gets a NewMemberExpression with
    // null arguments, so the two spellings stay distinct in the tree.
    auto *node = make<NewExpression>(callee);
    node->newToken = newToken;
    return node;
}

// Each step wraps the expression read so far, so "a.b[0](c)" becomes a call on an index on a field
// of a. A loop does this, so a long chain adds no recursion. A line break before ".", "[" or "("
// does not end the chain.
ExpressionNode *ParserImpl::parseMemberTail(ExpressionNode *base, bool allowCalls)
{
    for (;;) {
        switch (kind()) {
        case Tok_Dot: {
            const SourceLocation dot = loc();
            advance();
            base = parseFieldTail(base, dot, false);
            break;
        }
        case Tok_OptionalDot: {
            const SourceLocation question = loc();
            advance();
            // After "?." a bracket means an optional index and a parenthesis an optional call;
            // anything else must be a member name. In the callee of new, where calls are not
            // allowed, "?.(" also goes to the name branch and is rejected there.
            if (at(Tok_LBracket))
                base = parseIndexTail(base, question);
            else if (at(Tok_LParen) && allowCalls)
                base = parseCallTail(base, question);
            else
                base = parseFieldTail(base, question, true);
            break;
        }
        case Tok_LBracket:
            base = parseIndexTail(base, SourceLocation());
            break;
        case Tok_LParen:
            // Leaves the parenthesis as the current token, where parseNew picks it up as the
            // constructor arguments.
            if (!allowCalls)
                return base;
            base = parseCallTail(base, SourceLocation());
            break;
        // A template directly after an expression is a tagged template. It does not depend on
        // allowCalls, so in "new" followed by a tag and a template the tagged template is part of
        // the callee.
        case Tok_NoSubstitutionTemplate:
        case Tok_TemplateHead: {
            TemplateLiteral *literal = parseTemplate(true);
            if (!literal)
                return nullptr;
            base = make<TaggedTemplate>(base, literal);
            break;
        }
        default:
            return base;
        }
        if (!base)
            return nullptr;
        // A repaired member name ends the expression.
        if (V_UNLIKELY(m_recoverMemberName) &&
            (base->kind == Node::Kind_FieldMemberExpression &&
             !static_cast<FieldMemberExpression *>(base)->identifierToken.length &&
             static_cast<FieldMemberExpression *>(base)->name.isEmpty()))
            return base;
    }
}

__attribute__((always_inline)) inline ExpressionNode *
ParserImpl::parseFieldTail(ExpressionNode *base, const SourceLocation &dot, bool optional)
{
    // At the name after "." or "?.".
    noteLineEnd(dot.offset, true);
    // The node is made with an empty name before a name has been seen, so that the repair below
    // can return it as it is.
    auto *node = make<FieldMemberExpression>(base, emptyName());
    node->isOptional = optional;
    node->dotToken = dot;
    // parseMemberTail recognizes a repaired node by its empty name together with an identifier
    // token of length 0, and ends the chain there. Both have to stay that way.
    if (V_UNLIKELY(m_recoverMemberName && endsOperand() && isRepairPoint(dot.offset, true))) {
        node->identifierToken = afterToken(dot);
        repairDiagnostic(node->identifierToken, "identifier");
        return node;
    }
    // No message is needed here, because atMemberName has already reported the error when it
    // returns false.
    if (!atMemberName())
        return nullptr;
    node->name = spell();
    node->identifierToken = loc();
    advance();
    return node;
}

__attribute__((always_inline)) inline ExpressionNode *
ParserImpl::parseIndexTail(ExpressionNode *base, const SourceLocation &optional)
{
    // At "[".
    const SourceLocation lbracket = loc();
    advance();
    // A full expression, so a comma is allowed: "a[b, c]" indexes with the comma expression. The
    // brackets also make "in" unambiguous.
    ExpressionNode *index = parseExpression(true);
    if (!index)
        return nullptr;
    const SourceLocation rbracket = expect(Tok_RBracket);
    if (!ok())
        return nullptr;
    auto *node = make<ArrayMemberExpression>(base, index);
    // parseMemberTail passes the location of "?." or an empty location, so its validity doubles as
    // the optional flag. parseFieldTail needs a separate flag, since its dot location is valid in
    // both cases.
    node->isOptional = optional.isValid();
    node->optionalToken = optional;
    node->lbracketToken = lbracket;
    node->rbracketToken = rbracket;
    return node;
}

__attribute__((always_inline)) inline ExpressionNode *
ParserImpl::parseCallTail(ExpressionNode *base, const SourceLocation &optional)
{
    // At "(".
    SourceLocation lparen, rparen;
    ArgumentList *arguments = parseArguments(&lparen, &rparen);
    // A null list is the normal result for "f()", so only ok() shows a failure.
    if (!ok())
        return nullptr;
    auto *node = make<CallExpression>(base, arguments);
    node->isOptional = optional.isValid();
    node->optionalToken = optional;
    node->lparenToken = lparen;
    node->rparenToken = rparen;
    return node;
}

// Must be entered at "(". Returns the first list node, or null for both an empty list and a
// failure, so callers have to test ok(). The two locations are set for the caller's node.
ArgumentList *ParserImpl::parseArguments(SourceLocation *lparen, SourceLocation *rparen)
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    *lparen = loc();
    advance();
    ArgumentList *list = nullptr;
    while (ok() && !at(Tok_RParen)) {
        bool spread = false;
        if (at(Tok_Ellipsis)) {
            spread = true;
            advance();
        }
        ExpressionNode *e = parseAssignment(true);
        if (!e)
            return nullptr;
        // While the list grows, the variable points at its newest node; finish() later gives the
        // first one. The other list nodes in the expression parser are built the same way.
        list = list ? make<ArgumentList>(list, e, spread) : make<ArgumentList>(e, spread);
        if (!at(Tok_Comma))
            break;
        // The comma is stored with the argument before it. A trailing comma as in "f(a,)" is
        // accepted, because the loop condition then finds the closing parenthesis.
        list->commaToken = loc();
        advance();
    }
    *rparen = expect(Tok_RParen);
    return list ? list->finish() : nullptr;
}

// Parses one operand without its member chain. On null the error has already been reported, so
// callers just pass the null on.
ExpressionNode *ParserImpl::parsePrimary()
{
    switch (kind()) {
    case Tok_Identifier:
        // On the same line, async followed by function starts an async function, and followed by a
        // name it starts an arrow function such as "async x => x". Otherwise it is a plain name,
        // which includes "async(a)", left to parseAssignment to convert if an arrow follows.
        if (V_UNLIKELY(isText(u"async"))) {
            bool newline = false;
            const int next = peekKind(&newline);
            if (!newline && next == Tok_Function)
                return parseFunction(FunctionExpressionForm, false);
            if (!newline && isIdentifierKind(next) && next != Tok_As) // not "async as Type"
                return parseAsyncArrow();
        }
        [[fallthrough]];
    // These words have token kinds of their own, but in an expression each is read as an ordinary
    // name.
    case Tok_Property:
    case Tok_Signal:
    case Tok_Readonly:
    case Tok_Required:
    case Tok_Component:
    case Tok_As:
    case Tok_On: {
        if (V_UNLIKELY(m_earlyErrors) && !checkIdentifierReference(spell(), loc()))
            return nullptr;
        return makeLeaf<IdentifierExpression>(&IdentifierExpression::identifierToken, spell());
    }
    case Tok_This:
        return makeLeaf<ThisExpression>(&ThisExpression::thisToken);
    case Tok_Super:
        // Whether super is allowed depends on the token after it: "(" needs a context with
        // superCall, "." and "[" need one with superProperty. A super followed by anything else is
        // always an error here.
        if (m_earlyErrors) {
            const int next = peekKind();
            const bool call = next == Tok_LParen;
            if (call ? !m_ctx.superCall
                     : !(m_ctx.superProperty && (next == Tok_Dot || next == Tok_LBracket))) {
                earlyError(loc(), call ? "super() outside a derived class constructor"
                                       : "super outside a method");
                return nullptr;
            }
        }
        return makeLeaf<SuperLiteral>(&SuperLiteral::superToken);
    case Tok_Null:
        return makeLeaf<NullExpression>(&NullExpression::nullToken);
    case Tok_True:
        return makeLeaf<TrueLiteral>(&TrueLiteral::trueToken);
    case Tok_False:
        return makeLeaf<FalseLiteral>(&FalseLiteral::falseToken);
    case Tok_NumericLiteral: {
        if (!checkStrictLiteral())
            return nullptr;
        auto *node = make<NumericLiteral>(m_lexer->tokenValue());
        const VStringView text = m_lexer->tokenText();
        // A BigInt literal such as 10n ends in the letter n, which is not a digit in any radix, so
        // the last character is enough to tell. The value and the text have to be read before
        // advance().
        node->isBigInt = text.utf16()[text.size() - 1] == u'n';
        node->literalToken = loc();
        advance();
        return node;
    }
    case Tok_StringLiteral:
    case Tok_MultiLineStringLiteral: {
        if (!checkStrictLiteral())
            return nullptr;
        return makeLeaf<StringLiteral>(&StringLiteral::literalToken, spell());
    }
    case Tok_NoSubstitutionTemplate:
    case Tok_TemplateHead:
        return parseTemplate(false);
    // Where an operand is expected a slash cannot be a division, so the lexer scans again from
    // here for a regular expression. For "/=" the equals sign was already taken into the token and
    // is the first character of the pattern.
    case Tok_Divide:
    case Tok_DivideEq: {
        if (!m_lexer->scanRegExp(at(Tok_Divide) ? Lexer::NoPrefix : Lexer::EqualPrefix)) {
            syntaxError(loc(), m_lexer->errorMessage());
            return nullptr;
        }
        auto *node = make<RegExpLiteral>(m_lexer->regExpPattern(), int(m_lexer->regExpFlags()));
        // The second scan made the token longer than the "/" or "/=" first seen. Without this
        // update the literal's location would cover only that beginning.
        m_tok.length = m_lexer->tokenLength();
        node->literalToken = loc();
        advance();
        return node;
    }
    case Tok_LParen:
        return parseParenthesized();
    case Tok_LBracket:
        return parseArrayLiteral();
    case Tok_LBrace:
        return parseObjectLiteral();
    case Tok_Function:
        return parseFunction(FunctionExpressionForm, false);
    case Tok_Class:
        return parseClass(false, false);
    case Tok_Import:
        return parseImportExpression();
    case Tok_PrivateName: {
        // `#x in object`: the only place a private name stands alone.
        if (m_classDepth == 0) {
            privateNameOutsideClass();
            return nullptr;
        }
        // The private name is returned as an identifier node and the "in" stays unread, so
        // parseBinaryRest builds the binary node from the two.
        if (peekKind() != Tok_In) {
            unexpectedToken();
            return nullptr;
        }
        return makeLeaf<IdentifierExpression>(&IdentifierExpression::identifierToken, spell());
    }
    default:
        unexpectedToken();
        return nullptr;
    }
}

// On false an error has been reported, so callers return without adding a message. A private name
// passes only inside a class body, for which m_classDepth is above 0.
bool ParserImpl::atMemberName()
{
    if (V_LIKELY(isIdentifierNameKind(kind())))
        return true;
    if (at(Tok_PrivateName)) {
        if (m_classDepth > 0)
            return true;
        privateNameOutsideClass();
        return false;
    }
    expectedError(Tok_Identifier);
    return false;
}

void ParserImpl::privateNameOutsideClass()
{
    // Uses the current token for both the quoted name and the location, so it has to be called
    // before the private name is passed over.
    VString message = VString::fromUtf8("Private name `");
    message += VString(spell());
    message += VString::fromUtf8("` outside a class body");
    syntaxError(loc(), message);
}

ExpressionNode *ParserImpl::parseImportExpression()
{
    // The keyword is the base: import(specifier[, options]) is a call,
    // import.meta a member.
    auto *base = make<IdentifierExpression>(m_lexer->tokenText());
    base->identifierToken = loc();
    advance();
    if (at(Tok_LParen)) {
        SourceLocation lparen, rparen;
        ArgumentList *arguments = parseArguments(&lparen, &rparen);
        if (!ok())
            return nullptr;
        // "import()" has a null argument list and counts 0, so it is rejected together with three
        // or more arguments and with a spread, whose length is not known here.
        int count = 0;
        bool spread = false;
        for (ArgumentList *it = arguments; it; it = it->next) {
            ++count;
            spread |= it->isSpreadElement;
        }
        if (count < 1 || count > 2 || spread) {
            syntaxError(lparen, VString::fromUtf8(
                                    "import() takes a module specifier and optional options"));
            return nullptr;
        }
        auto *call = make<CallExpression>(base, arguments);
        call->lparenToken = lparen;
        call->rparenToken = rparen;
        return call;
    }
    if (at(Tok_Dot)) {
        const SourceLocation dot = loc();
        advance();
        // The name is checked before the module test, so any other word after the dot gives the
        // message about meta, whether or not this is a module.
        if (!(at(Tok_Identifier) && isText(u"meta"))) {
            syntaxError(loc(), VString::fromUtf8("Expected token `meta`"));
            return nullptr;
        }
        if (!m_module) {
            syntaxError(base->identifierToken,
                        VString::fromUtf8("import.meta is only valid in a module"));
            return nullptr;
        }
        auto *node = make<FieldMemberExpression>(base, spell());
        node->dotToken = dot;
        node->identifierToken = loc();
        advance();
        return node;
    }
    // `import x from ...` where no declaration may stand.
    syntaxError(
        base->identifierToken,
        VString::fromUtf8("Import declarations are only valid at the top level of a module"));
    return nullptr;
}

// Builds a linked chain of text chunks, each holding the expression that follows it. A template
// with text a, substitution x and text b gives two nodes: the first holds a and x, the second
// holds b and has no expression. The head is returned.
TemplateLiteral *ParserImpl::parseTemplate(bool tagged)
{
    // Makes a node from the current template token and does not advance, so the caller must do
    // that after it. An invalid escape is tolerated in a tagged template, where the tag function
    // can still read the raw text.
    auto chunk = [this, tagged]() -> TemplateLiteral * {
        if (V_UNLIKELY(m_lexer->templateBadEscape() >= 0) && !tagged && m_earlyErrors) {
            badTemplateEscape();
            return nullptr;
        }
        auto *node = make<TemplateLiteral>(m_lexer->tokenSpell(), m_lexer->rawString(), nullptr);
        node->literalToken = loc();
        return node;
    };
    TemplateLiteral *head = chunk();
    if (!head)
        return nullptr;
    if (at(Tok_NoSubstitutionTemplate)) {
        advance();
        return head;
    }
    advance();
    TemplateLiteral *current = head;
    for (;;) {
        // An empty substitution is an error: the next template token cannot start an expression,
        // so this returns null.
        ExpressionNode *e = parseExpression(true);
        if (!e)
            return nullptr;
        current->expression = e;
        if (at(Tok_TemplateMiddle)) {
            TemplateLiteral *next = chunk();
            if (!next)
                return nullptr;
            current->next = next;
            current = next;
            advance();
            continue;
        }
        if (at(Tok_TemplateTail)) {
            current->next = chunk();
            if (!current->next)
                return nullptr;
            advance();
            return head;
        }
        // The closing brace of a substitution is part of the middle or tail token. Any other token
        // here means the expression was not closed, hence the message about a brace.
        expectedError(Tok_RBrace);
        return nullptr;
    }
}

void ParserImpl::badTemplateEscape()
{
    // At a template chunk: the location of its first invalid escape, lines
    // counted as the lexer counts them inside templates.
    const vuint32 target = vuint32(m_lexer->templateBadEscape());
    const char16_t *code = m_engine->code().utf16();
    vuint32 line = m_tok.line;
    vuint32 column = m_tok.column;
    for (vuint32 i = m_tok.offset; i < target; ++i) {
        const char16_t c = code[i];
        // A carriage return followed by a line feed counts as one line: the first only moves the
        // column, then the line feed raises the line and resets the column to 1. A lone carriage
        // return counts as a line by itself.
        if (c == u'\n' || (c == u'\r' && code[i + 1] != u'\n')) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    // The length 2 covers the backslash and the character after it.
    syntaxError(SourceLocation(target, 2, line, column),
                VString::fromUtf8("Invalid escape sequence in an untagged template"));
}

// Only the token after ")" tells whether this was a parameter list or a parenthesized expression,
// so the items are kept in a form that can become either.
ExpressionNode *ParserImpl::parseParenthesized()
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    const SourceLocation lparen = loc();
    advance();
    if (at(Tok_RParen)) {
        const SourceLocation rparen = loc();
        advance();
        // Empty parentheses mean nothing as an expression, so an arrow on the same line is
        // required.
        if (!at(Tok_Arrow) || m_tok.newlineBefore) {
            expectedError(Tok_Arrow);
            return nullptr;
        }
        return parseArrowFunction(lparen, nullptr, rparen);
    }

    // The items, read as expressions; they become parameters when "=>"
    // follows the parenthesis.
    std::vector<ParenItem> &items = m_parenItems;
    // Parentheses can nest inside the items, and every level keeps its items in the same vector.
    // Each call therefore reads only from its own base upward, by index, since the storage may
    // move.
    const size_t base = items.size();
    struct Unwind
    {
        std::vector<ParenItem> &stack;
        size_t base;
        ~Unwind() { stack.resize(base); }
    } unwind{items, base};
    PatternElement *rest = nullptr;
    // Set by a rest element, a type annotation or a trailing comma. None of these is valid in a
    // parenthesized expression, so without a following arrow they lead to an error.
    bool mustBeArrow = false;
    for (;;) {
        if (at(Tok_Ellipsis)) {
            advance();
            rest = parseBindingElement(true, true);
            if (!rest)
                return nullptr;
            rest->type = PatternElement::RestElement;
            mustBeArrow = true;
            // A rest element must be last: the loop ends here, so in "(...a, b)" the comma fails
            // the test for the closing parenthesis.
            break;
        }
        // Each item is an assignment expression and not a comma expression, so that it can be
        // converted by itself. "(a = 1, b)" gives the items a = 1 and b, and the first later
        // becomes a parameter a with the default 1.
        ParenItem item{parseAssignment(true), nullptr, SourceLocation()};
        if (!item.expression)
            return nullptr;
        if (at(Tok_Colon)) {
            item.type = parseTypeAnnotation();
            if (!item.type)
                return nullptr;
            mustBeArrow = true;
        }
        bool more = false;
        if (at(Tok_Comma)) {
            item.comma = loc();
            advance();
            if (at(Tok_RParen))
                mustBeArrow = true;
            else
                more = true;
        }
        items.push_back(item);
        if (!more)
            break;
    }
    const SourceLocation rparen = expect(Tok_RParen);
    if (!ok())
        return nullptr;
    const int count = int(items.size() - base);
    auto itemAt = [&](int i) -> ParenItem { return items[base + size_t(i)]; };

    // With a line break before the arrow this stays a parenthesized expression, and
    // parseAssignment then reports the arrow as unexpected.
    if (at(Tok_Arrow) && !m_tok.newlineBefore) {
        FormalParameterList *list = nullptr;
        for (int i = 0; i < count; ++i) {
            const ParenItem item = itemAt(i);
            // The false selects the stricter binding rules: a member such as in "(a.b) => 1" may
            // be assigned to but cannot be a parameter.
            PatternElement *element = toBindingElement(item.expression, false);
            if (!element) {
                syntaxError(item.expression->firstSourceLocation(),
                            VString::fromUtf8("Invalid parameter"));
                return nullptr;
            }
            if (item.type)
                element->typeAnnotation = item.type;
            list = list ? make<FormalParameterList>(list, element)
                        : make<FormalParameterList>(element);
            list->commaToken = item.comma;
        }
        if (rest)
            list = list ? make<FormalParameterList>(list, rest) : make<FormalParameterList>(rest);
        if (!checkParametersPlain(lparen))
            return nullptr;
        return parseArrowFunction(lparen, list ? list->finish() : nullptr, rparen);
    }
    if (mustBeArrow) {
        expectedError(Tok_Arrow);
        return nullptr;
    }
    // Item 0 exists here: the loop leaves without pushing an item only for a rest element, and
    // that has set mustBeArrow.
    ExpressionNode *e = itemAt(0).expression;
    // Each comma is stored with the item before it, hence the index i - 1. "(a, b, c)" becomes
    // ((a, b), c).
    for (int i = 1; i < count; ++i) {
        auto *comma = make<CommaExpression>(e, itemAt(i).expression);
        comma->commaToken = itemAt(i - 1).comma;
        e = comma;
    }
    // The parentheses have to stay visible in the tree: isArrowFunction, isLogicalAndOr and
    // toBindingTarget give different answers for a parenthesized operand and a bare one.
    auto *node = make<NestedExpression>(e);
    node->lparenToken = lparen;
    node->rparenToken = rparen;
    return node;
}

// Must be entered at the arrow. formals is null for an empty list, and the parenthesis locations
// are empty for a single bare parameter.
ExpressionNode *ParserImpl::parseArrowFunction(const SourceLocation &lparen,
                                               FormalParameterList *formals,
                                               const SourceLocation &rparen)
{
    auto *function = make<FunctionExpression>(VStringView(), formals, nullptr);
    function->isArrowFunction = true;
    function->setLparenToken(lparen, m_engine->pool());
    function->setRparenToken(rparen, m_engine->pool());
    advance(); // =>
    return parseArrowBody(function);
}

// Must be entered after the arrow. The function's parameters and its async flag have to be set
// before the call, because the function is entered and its parameters are declared before the body
// is read.
ExpressionNode *ParserImpl::parseArrowBody(FunctionExpression *function)
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    // Keeps the outer context before enterFunction changes m_ctx; its saved strictness is still
    // needed for the parameter check at the end.
    ContextGuard context(this);
    ScopeGuard scope(this, ScopeKind::Function);
    enterFunction(function, false);
    m_ctx.simpleParameters = isSimpleParameterList(function->formals);
    // The parameters were read as expressions in the outer scope. They are declared here, inside
    // the new function scope and before the body that refers to them.
    if (!declareParameters(function->formals))
        return nullptr;
    // A brace after the arrow always opens a block, never an object literal; to return an object
    // it has to be parenthesized, as in "() => ({})".
    if (at(Tok_LBrace)) {
        function->setLbraceToken(loc(), m_engine->pool());
        advance();
        function->body = parseStatementList(Tok_RBrace, true);
        if (ok())
            function->setRbraceToken(expect(Tok_RBrace), m_engine->pool());
    } else {
        // The expression is wrapped in a return statement, so "x => x + 1" has the same body shape
        // as "x => { return x + 1; }".
        ExpressionNode *e = parseAssignment(true);
        if (e)
            function->body = make<StatementList>(make<ReturnStatement>(e))->finish();
    }
    // Runs after the body, because a "use strict" directive at its start also applies to the
    // parameters that stand before it.
    if (!ok() || !checkParameterRules(function, true, context.saved.strict))
        return nullptr;
    return function;
}

// Entered at async when parsePrimary has seen a name after it on the same line. That combination
// has no other meaning, so a missing arrow is an error here and not a reason to go back.
ExpressionNode *ParserImpl::parseAsyncArrow()
{
    const SourceLocation asyncToken = loc();
    advance(); // async
    auto *element = make<PatternElement>(spell(), nullptr);
    element->identifierToken = loc();
    advance();
    if (!at(Tok_Arrow) || m_tok.newlineBefore) {
        expectedError(Tok_Arrow);
        return nullptr;
    }
    auto *function = make<FunctionExpression>(
        VStringView(), make<FormalParameterList>(element)->finish(), nullptr);
    function->isArrowFunction = true;
    function->isAsync = true;
    function->setAsyncToken(asyncToken, m_engine->pool());
    advance(); // =>
    return parseArrowBody(function);
}

// Turns the arguments of a call to async into parameters. Entered at the arrow, and the callee
// must be an IdentifierExpression, which parseAssignment has checked; the cast below depends on
// it.
ExpressionNode *ParserImpl::asyncArrowFromCall(CallExpression *call)
{
    if (!checkParametersPlain(call->lparenToken))
        return nullptr;
    FormalParameterList *list = nullptr;
    for (ArgumentList *it = call->arguments; it; it = it->next) {
        PatternElement *element = toBindingElement(it->expression, false);
        // A spread argument becomes the rest parameter, so it must be last: "async(...a, b) => a"
        // is rejected.
        if (!element || (it->isSpreadElement && it->next)) {
            syntaxError(it->expression->firstSourceLocation(),
                        VString::fromUtf8("Invalid parameter"));
            return nullptr;
        }
        // toBindingElement produces an ordinary binding, so the rest type has to be set
        // afterwards.
        if (it->isSpreadElement)
            element->type = PatternElement::RestElement;
        list = list ? make<FormalParameterList>(list, element) : make<FormalParameterList>(element);
        list->commaToken = it->commaToken;
    }
    auto *function =
        make<FunctionExpression>(VStringView(), list ? list->finish() : nullptr, nullptr);
    function->isArrowFunction = true;
    function->isAsync = true;
    function->setAsyncToken(static_cast<IdentifierExpression *>(call->base)->identifierToken,
                            m_engine->pool());
    function->setLparenToken(call->lparenToken, m_engine->pool());
    function->setRparenToken(call->rparenToken, m_engine->pool());
    advance(); // =>
    return parseArrowBody(function);
}

// Literals and destructuring patterns share one node type. The array starts as a literal, and
// toBindingPattern converts it if it turns out to be a target.
ExpressionNode *ParserImpl::parseArrayLiteral()
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    auto *array = make<ArrayPattern>(nullptr);
    array->lbracketToken = loc();
    advance();
    PatternElementList *list = nullptr;
    // Holes met since the last element. They are attached to the next element, or to an entry
    // without an element when the array ends first. "[a,,b]" has one hole: the first comma ends a,
    // the second adds the hole that b then carries.
    Elision *holes = nullptr;
    bool afterElement = false;
    while (ok()) {
        if (at(Tok_RBracket))
            break;
        if (at(Tok_Comma)) {
            if (afterElement) {
                // The comma that separates the previous element.
                array->commaToken = loc();
                afterElement = false;
            } else {
                holes = holes ? make<Elision>(holes) : make<Elision>();
                holes->commaToken = loc();
            }
            advance();
            continue;
        }
        // Two elements stand next to each other without a comma. Without recovery this is an
        // error; with it a diagnostic is recorded and the second element is read as if the comma
        // were there.
        if (afterElement) {
            if (!m_recoverOperand || !startsArrayElement()) {
                expectedError(Tok_RBracket);
                return nullptr;
            }
            // "[a b]": the comma between the two is missing.
            repairDiagnostic(insertionPoint(), ",");
        }
        PatternElement *element;
        if (at(Tok_Ellipsis)) {
            advance();
            ExpressionNode *e = parseAssignment(true);
            if (!e)
                return nullptr;
            element = make<PatternElement>(e, PatternElement::SpreadElement);
        } else {
            ExpressionNode *e = parseAssignment(true);
            if (!e)
                return nullptr;
            element = make<PatternElement>(e, PatternElement::Literal);
        }
        Elision *elision = holes ? holes->finish() : nullptr;
        holes = nullptr;
        list = list ? make<PatternElementList>(list, elision, element)
                    : make<PatternElementList>(elision, element);
        // Cleared with each element, so at the end it is valid only if a comma follows the last
        // one. toBindingPattern uses this to refuse "[...a,] = b".
        array->commaToken = SourceLocation();
        afterElement = true;
    }
    // "[a,,]" ends with one hole, which gets an entry with a null element, while the single
    // trailing comma of "[a,]" adds nothing. Code that walks the list has to expect such null
    // elements.
    if (holes) {
        Elision *elision = holes->finish();
        list = list ? make<PatternElementList>(list, elision, nullptr)
                    : make<PatternElementList>(elision, nullptr);
    }
    array->rbracketToken = expect(Tok_RBracket);
    if (!ok())
        return nullptr;
    array->elements = list ? list->finish() : nullptr;
    return array;
}

// Used to tell a missing comma from other errors. Tokens such as "(", "[", "+" and "-" are left
// out, since after an element they continue it as a call, an index or an operation.
bool ParserImpl::startsArrayElement() const
{
    // Tokens that cannot follow a whole element but can start one.
    switch (kind()) {
    case Tok_NumericLiteral:
    case Tok_StringLiteral:
    case Tok_MultiLineStringLiteral:
    case Tok_LBrace:
    case Tok_Ellipsis:
    case Tok_Not:
    case Tok_Tilde:
    case Tok_This:
    case Tok_True:
    case Tok_False:
    case Tok_Null:
    case Tok_New:
    case Tok_Function:
        return true;
    default:
        return isIdentifierKind(kind());
    }
}

PropertyName *ParserImpl::parsePropertyName(bool allowPrivate)
{
    PropertyName *name = nullptr;
    const int k = kind();
    if (isIdentifierNameKind(k) || (allowPrivate && k == Tok_PrivateName)) {
        name = make<IdentifierPropertyName>(spell());
    } else if (isStringKind(k)) {
        if (!checkStrictLiteral())
            return nullptr;
        name = make<StringLiteralPropertyName>(spell());
    } else if (k == Tok_NumericLiteral) {
        if (!checkStrictLiteral())
            return nullptr;
        name = make<NumericLiteralPropertyName>(m_lexer->tokenValue());
    } else if (k == Tok_LBracket) {
        // A computed name returns early because its location spans from "[" to "]". For the other
        // forms the single current token is the location, set at the end.
        const SourceLocation lbracket = loc();
        advance();
        ExpressionNode *e = parseAssignment(true);
        if (!e)
            return nullptr;
        auto *computed = make<ComputedPropertyName>(e);
        computed->lbracketToken = lbracket;
        computed->rbracketToken = expect(Tok_RBracket);
        if (!ok())
            return nullptr;
        computed->propertyNameToken = combine(lbracket, computed->rbracketToken);
        return computed;
    } else {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    name->propertyNameToken = loc();
    advance();
    return name;
}

// For each property, async comes first, then a star or get/set, then the name, and the token after
// the name selects the form. The result serves as a literal and, after toBindingPattern, as a
// destructuring pattern.
ExpressionNode *ParserImpl::parseObjectLiteral()
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    auto *object = make<ObjectPattern>(nullptr);
    object->lbraceToken = loc();
    advance();
    PatternPropertyList *list = nullptr;
    bool protoSeen = false;
    while (ok() && !at(Tok_RBrace)) {
        PatternProperty *property = nullptr;
        if (at(Tok_Ellipsis)) {
            advance();
            ExpressionNode *e = parseAssignment(true);
            if (!e)
                return nullptr;
            property = make<PatternProperty>(nullptr, e, PatternElement::SpreadElement);
        } else {
            bool generator = false;
            PatternElement::ElementType accessor = PatternElement::Method;
            SourceLocation asyncToken;
            if (atAsyncMethod()) {
                asyncToken = loc();
                advance();
            }
            if (at(Tok_Star)) {
                generator = true;
                advance();
            } else if (at(Tok_Identifier) && (isText(u"get") || isText(u"set"))) {
                const int next = peekKind();
                // get and set are names themselves when one of these tokens follows, as in "{get:
                // 1}", "{get() {}}", "{get}" or "{get = 1}". Before anything else they introduce
                // an accessor.
                if (next != Tok_Colon && next != Tok_LParen && next != Tok_Comma &&
                    next != Tok_RBrace && next != Tok_Eq) {
                    accessor = isText(u"get") ? PatternElement::Getter : PatternElement::Setter;
                    advance();
                }
            }
            // Taken before parsePropertyName moves past the name. Only plain identifiers may use
            // the shorthand forms "{a}" and "{a = 1}"; other names need a colon or a parameter
            // list.
            const bool plainIdentifier = isIdentifierKind(kind());
            PropertyName *name = parsePropertyName();
            if (!name)
                return nullptr;
            // After a star, async, get or set the property can only be a method, so a missing
            // parameter list is left to parseMethod to deal with.
            if (generator || asyncToken.isValid() || accessor != PatternElement::Method ||
                at(Tok_LParen)) {
                property = make<PatternProperty>(name, nullptr, accessor);
                if (!parseMethod(property, generator, asyncToken))
                    return nullptr;
            } else if (at(Tok_Colon)) {
                const SourceLocation colon = loc();
                advance();
                ExpressionNode *value = parseAssignment(true);
                if (!value)
                    return nullptr;
                property = make<PatternProperty>(name, value, PatternElement::Literal);
                property->colonToken = colon;
                // The duplicate is only noted, since it is not yet known whether the braces form a
                // literal or a pattern. toBindingPattern withdraws the note under the same name
                // location.
                if (m_earlyErrors && isProtoName(name)) {
                    // A second one is valid only in a pattern.
                    if (protoSeen)
                        m_coverInitializers.push_back(CoverError{name->propertyNameToken, true});
                    protoSeen = true;
                }
            } else if (plainIdentifier) {
                const VStringView id = static_cast<IdentifierPropertyName *>(name)->id;
                if (at(Tok_Eq)) {
                    // {a = 1}: only valid as a destructuring pattern.
                    const SourceLocation equal = loc();
                    advance();
                    ExpressionNode *init = parseAssignment(true);
                    if (!init)
                        return nullptr;
                    property = make<PatternProperty>(name, id, init);
                    property->identifierToken = name->propertyNameToken;
                    property->equalToken = equal;
                    // The note is keyed by the location of "=", which is also the property's
                    // equalToken. toBindingPattern uses that token to withdraw it, so the two must
                    // agree.
                    if (m_earlyErrors)
                        m_coverInitializers.push_back(CoverError{equal, false});
                } else {
                    if (m_earlyErrors && !checkIdentifierReference(id, name->propertyNameToken))
                        return nullptr;
                    auto *value = make<IdentifierExpression>(id);
                    // The value gets the very location of the name. toBindingPattern recognizes
                    // the shorthand by this equality, so "{a}" can be told from "{a: a}".
                    value->identifierToken = name->propertyNameToken;
                    property = make<PatternProperty>(name, value, PatternElement::Literal);
                }
            } else {
                expectedError(Tok_Colon);
                return nullptr;
            }
        }
        list =
            list ? make<PatternPropertyList>(list, property) : make<PatternPropertyList>(property);
        if (!at(Tok_Comma)) {
            object->commaToken = SourceLocation();
            break;
        }
        // Stays valid only when the comma is the last token before the brace, because each further
        // property overwrites or clears it. toBindingPattern uses it to refuse "{...a,} = b".
        object->commaToken = loc();
        advance();
    }
    object->rbraceToken = expect(Tok_RBrace);
    if (!ok())
        return nullptr;
    object->properties = list ? list->finish() : nullptr;
    return object;
}

// --- Cover grammar -----------------------------------------------------------

bool ParserImpl::toBindingTarget(PatternElement *element, ExpressionNode *target,
                                 bool forAssignment)
{
    // Returns false without reporting anything, so the caller has to give the error. A plain name
    // ends up in bindingIdentifier, any member or nested pattern in bindingTarget.
    switch (target->kind) {
    case Node::Kind_IdentifierExpression: {
        auto *id = static_cast<IdentifierExpression *>(target);
        if (m_earlyErrors && m_ctx.strict && isEvalOrArguments(id->name()))
            return false;
        element->bindingIdentifier = id->name();
        element->identifierToken = id->identifierToken;
        return true;
    }
    case Node::Kind_NestedExpression: {
        // A parenthesized name or member is a valid assignment target.
        ExpressionNode *inner = target;
        while (inner->kind == Node::Kind_NestedExpression)
            inner = static_cast<NestedExpression *>(inner)->expression;
        // Parentheses are accepted only in assignments and only around a name or member: "[(a)] =
        // b" is valid, "[({a})] = b" is not, and neither "([(a)]) => 1".
        if (!forAssignment || inner->patternCast() || !isSimpleTarget(inner))
            return false;
        // A parenthesized name is stored like a bare one, whereas a parenthesized member keeps its
        // parentheses in bindingTarget.
        if (inner->kind == Node::Kind_IdentifierExpression)
            return toBindingTarget(element, inner, true);
        element->bindingTarget = target;
        return true;
    }
    case Node::Kind_ArrayPattern:
    case Node::Kind_ObjectPattern:
        if (!toBindingPattern(target->patternCast(), forAssignment))
            return false;
        element->bindingTarget = target;
        return true;
    case Node::Kind_FieldMemberExpression:
    case Node::Kind_ArrayMemberExpression:
        // Members can be assigned to but not declared: "[a.b] = c" is valid, "([a.b]) => 1" is
        // not.
        if (!forAssignment || (m_earlyErrors && !isSimpleTarget(target)))
            return false;
        element->bindingTarget = target;
        return true;
    default:
        return false;
    }
}

bool ParserImpl::checkPrefixOperand(int prefixKind, const ExpressionNode *operand)
{
    // Only the update operators and, in strict mode, delete restrict their operand; the other
    // prefixes accept any expression.
    if (prefixKind == Tok_PlusPlus || prefixKind == Tok_MinusMinus)
        return checkSimpleTarget(operand, "Invalid update target");
    if (prefixKind == Tok_Delete && m_ctx.strict) {
        const ExpressionNode *inner = operand;
        // Parentheses do not change the rule, so "delete (a)" is rejected like "delete a", while
        // "delete a.b" passes.
        while (inner->kind == Node::Kind_NestedExpression)
            inner = static_cast<const NestedExpression *>(inner)->expression;
        if (inner->kind == Node::Kind_IdentifierExpression) {
            earlyError(operand->firstSourceLocation(), "Delete of a plain name in strict mode");
            return false;
        }
    }
    return true;
}

// Rewrites a literal into a pattern in place. On false the nodes may be partly converted and no
// error has been reported, so the caller must report one and drop the expression.
bool ParserImpl::toBindingPattern(Pattern *pattern, bool forAssignment)
{
    // A nested pattern may be converted already: in "[{a} = x] = y" the inner assignment converts
    // {a} when it is parsed. A second pass would find the initializers already moved.
    if (pattern->parseMode == Pattern::Binding)
        return true;
    pattern->parseMode = Pattern::Binding;
    if (pattern->kind == Node::Kind_ArrayPattern) {
        auto *array = static_cast<ArrayPattern *>(pattern);
        for (PatternElementList *it = array->elements; it; it = it->next) {
            PatternElement *element = it->element;
            if (!element)
                continue;
            // In a literal this field holds the element's value, in a pattern the default. For "[a
            // = 1]" it first holds the whole assignment; afterwards the element binds a and the
            // field holds 1. It must be cleared, since an element without a default keeps null.
            ExpressionNode *value = element->initializer;
            element->initializer = nullptr;
            if (element->type == PatternElement::SpreadElement) {
                // The rest element comes last, without a comma after it.
                if (m_earlyErrors && (it->next || array->commaToken.isValid()))
                    return false;
                element->type = PatternElement::RestElement;
                if (!toBindingTarget(element, value, forAssignment))
                    return false;
                continue;
            }
            element->type = PatternElement::Binding;
            if (value->kind == Node::Kind_BinaryExpression &&
                static_cast<BinaryExpression *>(value)->op == BinaryOp::Assign) {
                auto *assign = static_cast<BinaryExpression *>(value);
                if (!toBindingTarget(element, assign->left, forAssignment))
                    return false;
                element->initializer = assign->right;
                element->equalToken = assign->operatorToken();
                continue;
            }
            if (!toBindingTarget(element, value, forAssignment))
                return false;
        }
        return true;
    }
    auto *object = static_cast<ObjectPattern *>(pattern);
    for (PatternPropertyList *it = object->properties; it; it = it->next) {
        PatternProperty *property = it->property;
        if (property->type == PatternElement::Binding) {
            // {a = 1} is already a target.
            if (m_earlyErrors)
                resolveCoverInitializer(property->equalToken);
            continue;
        }
        // Methods, getters and setters have no value that could serve as a target.
        if (property->type != PatternElement::Literal &&
            property->type != PatternElement::SpreadElement)
            return false;
        ExpressionNode *value = property->initializer;
        property->initializer = nullptr;
        // A repeated __proto__ is no error in a pattern, so the note left by parseObjectLiteral is
        // withdrawn. The test for an empty list avoids the name comparison in the usual case.
        if (m_earlyErrors && property->name && !m_coverInitializers.empty() &&
            isProtoName(property->name))
            resolveCoverInitializer(property->name->propertyNameToken);
        if (property->type == PatternElement::SpreadElement) {
            // The rest property comes last and is a name (or, assigned, a
            // simple target), never a pattern.
            if (m_earlyErrors && (it->next || object->commaToken.isValid() || value->patternCast()))
                return false;
            property->type = PatternElement::RestElement;
            if (!toBindingTarget(property, value, forAssignment))
                return false;
            continue;
        }
        property->type = PatternElement::Binding;
        // Equal locations mean that name and value are the same token in the source. In "{a: a}"
        // they differ, so that property takes the general way below.
        if (value->kind == Node::Kind_IdentifierExpression && property->name &&
            static_cast<IdentifierExpression *>(value)->identifierToken ==
                property->name->propertyNameToken) {
            // Shorthand {a}: binds a.
            property->bindingIdentifier = static_cast<IdentifierExpression *>(value)->name();
            property->identifierToken = property->name->propertyNameToken;
            continue;
        }
        // "{a: b = 1}" reads the property a into b, with 1 as the default.
        if (value->kind == Node::Kind_BinaryExpression &&
            static_cast<BinaryExpression *>(value)->op == BinaryOp::Assign) {
            auto *assign = static_cast<BinaryExpression *>(value);
            if (!toBindingTarget(property, assign->left, forAssignment))
                return false;
            property->initializer = assign->right;
            property->equalToken = assign->operatorToken();
            continue;
        }
        if (!toBindingTarget(property, value, forAssignment))
            return false;
    }
    return true;
}

// Makes a fresh element from an expression that was read as a parameter, splitting "a = 1" into
// the target a and the default 1. Null means it is no valid target, and the caller reports that.
PatternElement *ParserImpl::toBindingElement(ExpressionNode *expression, bool forAssignment)
{
    auto *element = make<PatternElement>(nullptr, PatternElement::Binding);
    ExpressionNode *target = expression;
    if (expression->kind == Node::Kind_BinaryExpression &&
        static_cast<BinaryExpression *>(expression)->op == BinaryOp::Assign) {
        auto *assign = static_cast<BinaryExpression *>(expression);
        target = assign->left;
        element->initializer = assign->right;
        element->equalToken = assign->operatorToken();
    }
    if (!toBindingTarget(element, target, forAssignment))
        return nullptr;
    return element;
}

// --- Types -------------------------------------------------------------------

UiQualifiedId *ParserImpl::parseTypeName()
{
    // Reads a dotted name such as A.B.C and returns its first part. A dot must be followed by
    // another name, so "A." is an error.
    if (!isIdentifierNameKind(kind())) {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    UiQualifiedId *id = makeQualifiedPart(nullptr, spell(), loc(), SourceLocation());
    advance();
    while (ok() && at(Tok_Dot)) {
        const SourceLocation dot = loc();
        advance();
        if (!isIdentifierNameKind(kind())) {
            expectedError(Tok_Identifier);
            return nullptr;
        }
        id = makeQualifiedPart(id, spell(), loc(), dot);
        advance();
    }
    return ok() ? id->finish() : nullptr;
}

// Reads a type name with at most one argument in angle brackets. The argument is a plain dotted
// name, so it cannot have an argument of its own: in "a<b<c>>" the second "<" is an error.
Type *ParserImpl::parseType()
{
    UiQualifiedId *id = parseTypeName();
    if (!id)
        return nullptr;
    auto *type = make<Type>(id);
    if (at(Tok_Lt)) {
        type->lAngleToken = loc();
        advance();
        type->typeArgument = parseTypeName();
        if (!type->typeArgument)
            return nullptr;
        type->rAngleToken = expect(Tok_Gt);
    }
    return ok() ? type : nullptr;
}

TypeAnnotation *ParserImpl::parseTypeAnnotation()
{
    const SourceLocation colon = expect(Tok_Colon);
    // parseType runs only if the colon was there, so a missing colon is not followed by a second
    // error about the type.
    Type *type = ok() ? parseType() : nullptr;
    if (!type)
        return nullptr;
    auto *annotation = make<TypeAnnotation>(type);
    annotation->colonToken = colon;
    return annotation;
}

} // namespace VZelJS
