/*
 * Each public parse call hands an entry token to ParserImpl::run(), which resets the parse state,
 * parses the piece of grammar that the entry names and keeps a root node, diagnostics or both.
 * Tokens reach the parse through advance(), which copies the lexer's token to m_tok; the peek
 * functions lex ahead and then put the lexer back. The first syntax error sets m_failed and turns
 * the current token into Tok_Error, so the parse unwinds without exceptions. With recovery on,
 * run() then parses again from the start with one more repair point. Settings must be made before
 * a parse, and the accessors read the results of the last one.
 */
#include "vyr/zel/vzeljsparser.h"

#include "vyr/zel/vzeljsparser_p.h"

#include <pthread.h>

namespace VZelJS {

// ---------------------------------------------------------------------------
// Parser

Parser::Parser(Engine *engine) : d(std::make_unique<ParserImpl>(engine)) {}

// Defaulted here, where the private header is included, because deleting the ParserImpl behind the
// unique_ptr needs its complete type.
Parser::~Parser() = default;

void Parser::setRecovery(RecoveryMode mode, bool enabled)
{
    // Any mode other than MissingMemberName falls to the operand flag, so a third mode would need
    // its own branch here and in recovery().
    if (mode == RecoveryMode::MissingMemberName)
        d->m_recoverMemberName = enabled;
    else
        d->m_recoverOperand = enabled;
}

bool Parser::recovery(RecoveryMode mode) const
{
    return mode == RecoveryMode::MissingMemberName ? d->m_recoverMemberName : d->m_recoverOperand;
}

void Parser::setFunctionBodyScript(bool enabled)
{
    // Read only for Tok_EntryScript, where run() sets m_ctx.function from it; the other entries
    // ignore it.
    d->m_functionBodyScript = enabled;
}

bool Parser::parse()
{
    return d->run(Tok_EntryDocument);
}

bool Parser::parseScript()
{
    return d->run(Tok_EntryScript);
}

bool Parser::parseModule()
{
    return d->run(Tok_EntryModule);
}

bool Parser::parseExpression()
{
    return d->run(Tok_EntryExpression);
}

bool Parser::parseStatement()
{
    return d->run(Tok_EntryStatement);
}

bool Parser::parseObjectMember()
{
    return d->run(Tok_EntryObjectMember);
}

bool Parser::parse(int entryKind)
{
    // An entry kind that run() does not know ends as an ordinary syntax error, "Unknown parser
    // entry".
    return d->run(entryKind);
}

AST::Node *Parser::rootNode() const
{
    // Null after a pass that failed. A tree can also stand here although parse() returned false: a
    // repaired parse keeps its root together with the errors of its repairs.
    return d->m_root;
}

AST::UiProgram *Parser::ast() const
{
    // The kind is checked before the cast, so the root of a script, an expression or another entry
    // gives null here.
    return d->m_root && d->m_root->kind == AST::Node::Kind_UiProgram
               ? static_cast<AST::UiProgram *>(d->m_root)
               : nullptr;
}

AST::ExpressionNode *Parser::expression() const
{
    return d->m_root ? d->m_root->expressionCast() : nullptr;
}

AST::Statement *Parser::statement() const
{
    return d->m_root ? d->m_root->statementCast() : nullptr;
}

AST::UiObjectMember *Parser::objectMember() const
{
    return d->m_root ? d->m_root->uiObjectMemberCast() : nullptr;
}

const VList<DiagnosticMessage> &Parser::diagnosticMessages() const
{
    return d->m_diagnostics;
}

VString Parser::errorMessage() const
{
    // Messages that are not errors are skipped. The line and column getters search in the same
    // order, so the three describe the same diagnostic.
    for (const DiagnosticMessage &m : d->m_diagnostics) {
        if (m.isError())
            return m.message;
    }
    return VString();
}

int Parser::errorLineNumber() const
{
    for (const DiagnosticMessage &m : d->m_diagnostics) {
        if (m.isError())
            return int(m.loc.startLine);
    }
    return 0;
}

int Parser::errorColumnNumber() const
{
    for (const DiagnosticMessage &m : d->m_diagnostics) {
        if (m.isError())
            return int(m.loc.startColumn);
    }
    return 0;
}

int Parser::maxNestingDepth()
{
    return ParserImpl::MaxDepth;
}

// ---------------------------------------------------------------------------
// ParserImpl: entries, tokens, diagnostics, recovery

ParserImpl::ParserImpl(Engine *engine) : m_engine(engine) {}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t StackReserve = 512 * 1024; // sanitizer frames and reports are large
#else
constexpr size_t StackReserve = 128 * 1024;
#endif

// The lowest address of the calling thread's stack (0 when unknown). It never
// changes for a thread, so each thread asks once.
const char *stackLowEnd()
{
    // The lambda runs once per thread. A failed query is remembered too, as null, and is not tried
    // again.
    thread_local const char *low = [] {
        const char *result = nullptr;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void *address = nullptr;
            size_t size = 0;
            // The address returned is the low end of the stack, which is the end that deeper calls
            // approach.
            if (pthread_attr_getstack(&attributes, &address, &size) == 0)
                result = static_cast<const char *>(address);
            // pthread_getattr_np() may allocate inside the attributes, so they are destroyed even
            // when the stack query fails.
            pthread_attr_destroy(&attributes);
        }
        return result;
    }();
    return low;
}

} // namespace

size_t ParserImpl::stackBudget(const char *base)
{
    const char *low = stackLowEnd();
    // A base at or below the low end means that the code runs on some other stack than the one
    // pthread reports; a fixed 256 KiB is assumed then.
    if (!low || base <= low)
        return 256 * 1024;
    const size_t available = size_t(base - low);
    // With a reserve of 128 KiB, 8 MiB left gives 8064 KiB and 200 KiB left gives 100 KiB. Both
    // branches give 128 KiB at the limit of 256 KiB, so the budget never jumps or wraps below
    // zero.
    return available > 2 * StackReserve ? available - StackReserve : available / 2;
}

bool ParserImpl::run(int entryKind)
{
    m_root = nullptr;
    m_diagnostics.clear();
    m_lexer = m_engine ? m_engine->lexer() : nullptr;
    if (!m_lexer) {
        m_diagnostics.append(DiagnosticMessage(VtCriticalMsg, SourceLocation(),
                                               VString::fromUtf8("The engine has no lexer")));
        return false;
    }
    // Cleared once per run and not in the loop: the repair points must outlive the pass that found
    // them.
    m_repairs.clear();
    // Calls made from here lie at lower addresses, and each pass starts from this same frame, so
    // one base and one budget serve them all.
    m_stackBase = static_cast<const char *>(__builtin_frame_address(0));
    m_stackBudget = stackBudget(m_stackBase);
    const bool recovering = m_recoverMemberName || m_recoverOperand;
    m_recoveryOn = recovering;
    // Plain JavaScript (not Zel documents or bindings) gets the language's
    // early errors; scripts alone take HTML-like comments.
    m_earlyErrors = !m_lexer->zelMode();
    m_lexer->setHtmlComments(m_earlyErrors && entryKind != Tok_EntryModule);
    // Each repair of a syntax error restarts the parse with one more repair
    // point; the number of passes is bounded.
    for (int pass = 0;; ++pass) {
        // The first pass takes the lexer as it was set up. Later ones rewind it and drop the
        // comments already collected, which would otherwise be recorded twice.
        if (pass > 0) {
            m_lexer->restart();
            m_engine->clearComments();
        }
        m_root = nullptr;
        // Only the messages of the last pass survive, so a repair has to report its error again in
        // each pass that applies it.
        m_diagnostics.clear();
        m_failed = false;
        m_candidates.clear();
        m_haveRetry = false;
        m_depth = 0;
        m_module = entryKind == Tok_EntryModule;
        m_ctx = Context();
        m_ctx.async = m_module; // await at the top level of a module
        m_ctx.strict = m_module;
        m_ctx.function = m_functionBodyScript && entryKind == Tok_EntryScript;
        m_labels.clear();
        m_declared.clear();
        // Without early errors there are no bucket heads at all, so nothing may index them in that
        // case. The mask below selects a bucket correctly only if NameBuckets is a power of two.
        m_bucketHeads.assign(m_earlyErrors ? NameBuckets : 0, -1);
        m_bucketMask = NameBuckets - 1;
        m_scopes.clear();
        m_coverInitializers.clear();
        m_classDepth = 0;
        m_privateNames.clear();
        m_constructStart = 0;
        m_uiArrayDepth = 0;
        m_labelRunEnd = size_t(-1);
        m_tok = Token();
        // Must come after m_scopes.clear(). The guard ends with each pass, before the next one
        // clears the scopes again.
        ScopeGuard topLevel(this, ScopeKind::TopLevel);
        advance();

        AST::Node *root = nullptr;
        switch (entryKind) {
        case Tok_EntryDocument:
            root = parseUiProgram();
            break;
        case Tok_EntryScript:
            // The node is made only for a body that parsed without error; otherwise root stays
            // null.
            if (auto *body = parseProgramBody(false); ok())
                root = make<AST::Program>(body);
            break;
        case Tok_EntryModule:
            if (auto *body = parseProgramBody(true); ok())
                root = make<AST::ESModule>(body);
            break;
        case Tok_EntryExpression:
            root = parseExpression();
            break;
        case Tok_EntryStatement:
            root = parseStatementListItem();
            break;
        case Tok_EntryObjectMember:
            root = parseUiObjectMember();
            break;
        default:
            syntaxError(SourceLocation(), VString::fromUtf8("Unknown parser entry"));
            break;
        }
        // The entry must use up the whole input: for "1 2" parsed as an expression, the parse
        // stops before the 2, which is then reported as unexpected.
        if (ok() && !at(Tok_EndOfInput))
            unexpectedToken();
        // Runs once the whole input is read, starting from the first recorded entry. ok() is
        // tested again afterwards, so an error reported here still keeps the root unset.
        if (ok() && m_earlyErrors)
            checkCoverInitializers(0);
        if (ok()) {
            m_root = root;
            break;
        }
        // Passes 0 to 63 may each add a repair, which makes at most 65 passes; a failure in pass
        // 64 is final.
        if (!recovering || !m_haveRetry || pass >= 64)
            break;
        m_repairs.push_back(m_retry);
    }
    // The tree is whole: the pages of its last block that it did not reach
    // go back to the system.
    m_engine->pool()->releaseUnusedTail();
    // A repaired tree is kept but still returns false, while messages that are not errors leave
    // the result true.
    for (const DiagnosticMessage &m : m_diagnostics) {
        if (m.isError())
            return false;
    }
    return true;
}

void ParserImpl::advance()
{
    // After a failure the token stays Tok_Error, and no further input is read.
    if (V_UNLIKELY(m_failed))
        return;
    const int k = m_lexer->lex();
    m_tok.kind = k;
    m_tok.offset = m_lexer->tokenOffset();
    m_tok.length = m_lexer->tokenLength();
    m_tok.line = vuint32(m_lexer->tokenStartLine());
    m_tok.column = vuint32(m_lexer->tokenStartColumn());
    m_tok.newlineBefore = m_lexer->prevTerminator();
    // Comes last because the error location is taken from the m_tok just filled, and because
    // syntaxError() changes its kind.
    if (V_UNLIKELY(k == Tok_Error))
        syntaxError(m_tok.loc(), m_lexer->errorMessage());
}

bool ParserImpl::isText(const char16_t *text) const
{
    const VStringView s = m_lexer->tokenSpell();
    const char16_t *p = s.utf16();
    vsizetype i = 0;
    for (; text[i]; ++i) {
        // The size is checked before the read, as the spelling is a view and need not end in a
        // zero.
        if (i >= s.size() || p[i] != text[i])
            return false;
    }
    // The token must end where the text does: "of" matches the first two characters of "off", but
    // 2 is not 3.
    return i == s.size();
}

int ParserImpl::peekKind(bool *newlineBefore, VStringView *text)
{
    // The out parameters are left untouched in this case.
    if (m_failed)
        return Tok_Error;
    m_lexer->saveSnapshot();
    const int k = m_lexer->lex();
    // Both results must be fetched before the snapshot is restored, which takes the lexer back to
    // the current token. m_tok itself is not changed by peeking.
    if (newlineBefore)
        *newlineBefore = m_lexer->prevTerminator();
    if (text)
        *text = m_lexer->tokenSpell(); // a view into the code or the engine
    m_lexer->restoreSnapshot();
    return k;
}

int ParserImpl::peekSecondKind()
{
    if (m_failed)
        return Tok_Error;
    m_lexer->saveSnapshot();
    m_lexer->lex();
    const int k = m_lexer->lex();
    m_lexer->restoreSnapshot();
    return k;
}

SourceLocation ParserImpl::expect(int k)
{
    if (m_tok.kind == k) {
        // Taken first, since advance() overwrites m_tok.
        const SourceLocation l = loc();
        advance();
        return l;
    }
    expectedError(k);
    return SourceLocation();
}

bool ParserImpl::eat(int k, SourceLocation *location)
{
    // A mismatch is no error here, unlike in expect(), and leaves the location as it was.
    if (m_tok.kind != k)
        return false;
    if (location)
        *location = loc();
    advance();
    return true;
}

SourceLocation ParserImpl::consumeSemicolon()
{
    if (m_tok.kind == Tok_Semicolon) {
        const SourceLocation l = loc();
        advance();
        return l;
    }
    if (!canInsertSemicolon())
        expectedError(Tok_Semicolon);
    // Reached for an inserted semicolon as well as after an error, so callers must test ok() to
    // tell them apart.
    return SourceLocation();
}

void ParserImpl::syntaxError(const SourceLocation &at, const VString &message)
{
    // Only the first error counts; later ones would merely follow from the stopped parse.
    if (m_failed)
        return;
    m_failed = true;
    m_diagnostics.append(DiagnosticMessage(VtCriticalMsg, at, message));
    // Remember where a repair could start: the last line-ending dot or
    // operator of the construct being parsed.
    m_haveRetry = false;
    // The search runs from the newest candidate back, so the repair lands as close before the
    // error as possible.
    for (auto it = m_candidates.rbegin(); it != m_candidates.rend(); ++it) {
        // With a construct starting at 40 and an error at 60, candidates at 35 and 60 are passed
        // over and one at 52 can be taken. An error without a valid location sets no upper limit.
        if (it->offset < m_constructStart || (at.isValid() && it->offset >= at.offset))
            continue;
        if (it->memberName ? !m_recoverMemberName : !m_recoverOperand)
            continue;
        // A point already repaired in this run would only repeat the same pass.
        if (isRepairPoint(it->offset, it->memberName))
            continue;
        m_retry = *it;
        m_haveRetry = true;
        break;
    }
    // Stop the parse: no token matches from here on.
    m_tok.kind = Tok_Error;
}

void ParserImpl::nestingError()
{
    syntaxError(loc(), VString::fromUtf8("Maximum nesting depth exceeded"));
}

VString ParserImpl::tokenSpelling(int k) const
{
    static const char *const punctuators[] = {
        nullptr, "&",  "&&",  "&=",  ":",    ",",   "/",     "/=", "=",  "==",   "===", ">=",
        ">",     ">>", ">>=", ">>>", ">>>=", "<=",  "(",     "<",  "<<", "<<=",  "-",   "-=",
        "--",    "!",  "!=",  "!==", "|",    "|=",  nullptr, "||", "+",  "+=",   "++",  "?",
        "%",     "%=", "*",   "*=",  "**",   "**=", "~",     "^",  "^=", "@",    "=>",  "??",
        "?.",    ";",  ".",   "...", "{",    "}",   "[",     "]",  ")",  "?\?=", "&&=", "||=",
    };
    // Indexed from Tok_Break: the 36 entries must match the consecutive kinds up to Tok_With. The
    // table below depends on Tok_Property to Tok_On in the same way.
    static const char *const keywords[] = {
        "break",  "case",     "catch",  "class",  "const",  "continue",   "debugger", "default",
        "delete", "do",       "else",   "enum",   "export", "extends",    "false",    "finally",
        "for",    "function", "if",     "import", "in",     "instanceof", "new",      "null",
        "return", "super",    "switch", "this",   "throw",  "true",       "try",      "typeof",
        "var",    "void",     "while",  "with",
    };
    static const char *const zelKeywords[] = {"property",  "signal", "readonly", "required",
                                              "component", "as",     "on"};
    const char *text = nullptr;
    if (k > 0 && k < int(sizeof(punctuators) / sizeof(*punctuators)) && punctuators[k])
        text = punctuators[k];
    else if (k >= Tok_Break && k <= Tok_With)
        text = keywords[k - Tok_Break];
    else if (k >= Tok_Property && k <= Tok_On)
        text = zelKeywords[k - Tok_Property];
    else if (k == Tok_Identifier)
        text = "identifier";
    else if (k == Tok_StringLiteral)
        text = "string literal";
    else if (k == Tok_NumericLiteral)
        text = "numeric literal";
    else if (k == Tok_PrivateName)
        text = "private name";
    else if (k == Tok_EndOfInput)
        text = "end of file";
    else
        text = "token";
    return VString::fromUtf8(text);
}

void ParserImpl::expectedError(int k)
{
    if (m_failed)
        return;
    VString message = VString::fromUtf8("Expected token `");
    message += tokenSpelling(k);
    message += VString::fromUtf8("`");
    // Report a missing closing token at the offending token, or right after
    // the previous token when the offending one starts a new line.
    syntaxError(loc(), message);
}

void ParserImpl::unexpectedToken()
{
    if (m_failed)
        return;
    // Handled apart because the end of input has no text to quote.
    if (at(Tok_EndOfInput)) {
        syntaxError(loc(), VString::fromUtf8("Unexpected end of file"));
        return;
    }
    VString message = VString::fromUtf8("Unexpected token `");
    message += VString(m_lexer->tokenText());
    message += VString::fromUtf8("`");
    syntaxError(loc(), message);
}

void ParserImpl::addCandidate(vuint32 offset, bool memberName)
{
    // syntaxError() takes the last fitting entry, so candidates should be added in the order in
    // which they are parsed.
    m_candidates.push_back(RepairPoint{offset, memberName});
}

bool ParserImpl::isRepairPoint(vuint32 offset, bool memberName) const
{
    for (const RepairPoint &r : m_repairs) {
        // Both parts must match, so one offset can serve once as a member name repair and once as
        // an operand repair.
        if (r.offset == offset && r.memberName == memberName)
            return true;
    }
    return false;
}

void ParserImpl::repairDiagnostic(const SourceLocation &at, const char *expected)
{
    VString message = VString::fromUtf8("Expected token `");
    message += VString::fromUtf8(expected);
    message += VString::fromUtf8("`");
    // Appended directly and not through syntaxError(), which would set m_failed and stop the parse
    // that the repair is meant to keep going.
    m_diagnostics.append(DiagnosticMessage(VtCriticalMsg, at, message));
}

} // namespace VZelJS
