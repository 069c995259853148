// The rules of JavaScript beyond its grammar that the parser checks while it
// reads (early errors): strict code, declarations per scope, reserved names,
// assignment targets, cover grammar leftovers and function contexts.

#include "vyr/zel/vzeljsparser_p.h"

#include <cstring>
#include <string_view>

namespace VZelJS {

using namespace AST;

namespace {

std::u16string_view text(VStringView v)
{
    return std::u16string_view(v.utf16(), size_t(v.size()));
}

// Whether `d` declares the name `n` whose hash is `hash` (the hash settles
// most of the names that differ).
bool declares(const ParserImpl::Declared &d, vuint32 hash, std::u16string_view n)
{
    return d.hash == hash && d.name.size() == vsizetype(n.size()) && text(d.name) == n;
}

bool equals(std::u16string_view name, const char *word)
{
    // `word` is ASCII and as long as `name`.
    for (const char16_t c : name) {
        if (c != char16_t(*word++))
            return false;
    }
    return true;
}

} // namespace

ParserImpl::RestrictedWord ParserImpl::restrictedWord(std::u16string_view n)
{
    // By length, then by text: let, eval, yield, await, static, public,
    // package, private, arguments, interface, protected, implements.
    switch (n.size()) {
    case 3:
        return equals(n, "let") ? RestrictedWord::StrictReserved : RestrictedWord::None;
    case 4:
        return equals(n, "eval") ? RestrictedWord::Eval : RestrictedWord::None;
    case 5:
        return equals(n, "yield")   ? RestrictedWord::Yield
               : equals(n, "await") ? RestrictedWord::Await
                                    : RestrictedWord::None;
    case 6:
        return equals(n, "static") || equals(n, "public") ? RestrictedWord::StrictReserved
                                                          : RestrictedWord::None;
    case 7:
        return equals(n, "package") || equals(n, "private") ? RestrictedWord::StrictReserved
                                                            : RestrictedWord::None;
    case 9:
        if (equals(n, "arguments"))
            return RestrictedWord::Arguments;
        return equals(n, "interface") || equals(n, "protected") ? RestrictedWord::StrictReserved
                                                                : RestrictedWord::None;
    case 10:
        return equals(n, "implements") ? RestrictedWord::StrictReserved : RestrictedWord::None;
    default:
        return RestrictedWord::None;
    }
}

vuint32 ParserImpl::nameHash(std::u16string_view name)
{
    // The first, middle and last four characters (all of a shorter name):
    // generated code declares thousands of names that differ in a digit or
    // two at the end or the start (item1 ... item9999), which a hash of a few
    // single characters put in a few buckets, each declaration then comparing
    // with most of the names before it. Equal hashes are compared in full.
    const size_t n = name.size();
    vuint64 h = vuint64(n) * 0x9E3779B97F4A7C15ull;
    if (n < 4) {
        for (const char16_t c : name)
            h = (h ^ c) * 0x100000001B3ull;
    } else {
        auto four = [&](size_t at) {
            vuint64 v;
            std::memcpy(&v, name.data() + at, sizeof v);
            return v;
        };
        h = (h ^ four(0)) * 0xC2B2AE3D27D4EB4Full;
        h = (h ^ four(n / 2 - 2)) * 0x165667B19E3779F9ull;
        h = (h ^ four(n - 4)) * 0x9E3779B97F4A7C15ull;
    }
    return vuint32(h >> 32) ^ vuint32(h);
}

void ParserImpl::earlyError(const SourceLocation &at, const char *message)
{
    syntaxError(at, VString::fromUtf8(message));
}

void ParserImpl::enterFunction(const FunctionExpression *function, bool method)
{
    const bool arrow = function && function->isArrowFunction;
    m_ctx.generator = false;
    m_ctx.async = function && function->isAsync;
    m_ctx.function = function != nullptr;
    if (!arrow) {
        m_ctx.newTarget = true;
        m_ctx.superProperty = method;
        m_ctx.superCall = false;
        m_ctx.noArguments = !function;
    }
    m_ctx.loops = 0;
    m_ctx.breakTargets = 0;
    m_ctx.labelBase = m_labels.size();
    m_ctx.yieldAwait = SourceLocation();
}

bool ParserImpl::checkParametersPlain(const SourceLocation &from)
{
    const SourceLocation &at = m_ctx.yieldAwait;
    if (V_LIKELY(!m_earlyErrors || !at.isValid() || at.offset < from.offset))
        return true;
    earlyError(at, m_engine->code().utf16()[at.offset] == u'y'
                       ? "yield cannot be used in parameters"
                       : "await cannot be used in parameters");
    return false;
}

bool ParserImpl::isSimpleTarget(const ExpressionNode *e) const
{
    for (;;) {
        switch (e->kind) {
        case Node::Kind_IdentifierExpression:
            return true;
        case Node::Kind_NestedExpression:
            e = static_cast<const NestedExpression *>(e)->expression;
            continue;
        case Node::Kind_FieldMemberExpression:
        case Node::Kind_ArrayMemberExpression: {
            if (e->kind == Node::Kind_FieldMemberExpression && isMetaProperty(e))
                return false;
            // Not part of an optional chain.
            const ExpressionNode *it = e;
            for (;;) {
                if (it->kind == Node::Kind_FieldMemberExpression) {
                    auto *f = static_cast<const FieldMemberExpression *>(it);
                    if (f->isOptional)
                        return false;
                    it = f->base;
                } else if (it->kind == Node::Kind_ArrayMemberExpression) {
                    auto *a = static_cast<const ArrayMemberExpression *>(it);
                    if (a->isOptional)
                        return false;
                    it = a->base;
                } else if (it->kind == Node::Kind_CallExpression) {
                    auto *c = static_cast<const CallExpression *>(it);
                    if (c->isOptional)
                        return false;
                    it = c->base;
                } else {
                    return true;
                }
            }
        }
        default:
            return false;
        }
    }
}

bool ParserImpl::isMetaProperty(const ExpressionNode *e)
{
    // new.target and import.meta: their base is the keyword, which no
    // identifier can spell.
    const ExpressionNode *base = static_cast<const FieldMemberExpression *>(e)->base;
    if (base->kind != Node::Kind_IdentifierExpression)
        return false;
    const std::u16string_view name = text(static_cast<const IdentifierExpression *>(base)->name());
    return name == u"new" || name == u"import";
}

bool ParserImpl::checkSimpleTargetSlow(const ExpressionNode *e, const char *message)
{
    if (!isSimpleTarget(e)) {
        earlyError(e->firstSourceLocation(), message);
        return false;
    }
    const ExpressionNode *inner = e;
    while (inner->kind == Node::Kind_NestedExpression)
        inner = static_cast<const NestedExpression *>(inner)->expression;
    if (inner->kind == Node::Kind_IdentifierExpression && m_ctx.strict) {
        auto *id = static_cast<const IdentifierExpression *>(inner);
        if (isEvalOrArguments(id->name())) {
            earlyError(id->identifierToken, "Assignment to eval or arguments in strict mode");
            return false;
        }
    }
    return true;
}

bool ParserImpl::isEvalOrArguments(VStringView name)
{
    const RestrictedWord word = restrictedWord(text(name));
    return word == RestrictedWord::Eval || word == RestrictedWord::Arguments;
}

bool ParserImpl::checkBindingNameSlow(VStringView name, const SourceLocation &token)
{
    const RestrictedWord word = restrictedWord(text(name));
    if (m_ctx.strict && (word == RestrictedWord::Eval || word == RestrictedWord::Arguments)) {
        earlyError(token, "eval or arguments as a binding name in strict mode");
        return false;
    }
    return checkRestrictedWord(word, token);
}

bool ParserImpl::checkIdentifierReferenceSlow(VStringView name, const SourceLocation &token)
{
    return checkRestrictedWord(restrictedWord(text(name)), token);
}

bool ParserImpl::checkRestrictedWord(RestrictedWord word, const SourceLocation &token)
{
    switch (word) {
    case RestrictedWord::Yield:
        if (m_ctx.generator || m_ctx.strict) {
            earlyError(token, "yield is reserved here");
            return false;
        }
        return true;
    case RestrictedWord::Await:
        if (m_ctx.async || m_module) {
            earlyError(token, "await is reserved here");
            return false;
        }
        return true;
    case RestrictedWord::Arguments:
        if (m_ctx.noArguments) {
            earlyError(token, "arguments in a class field initializer or static block");
            return false;
        }
        return true;
    case RestrictedWord::StrictReserved:
        if (m_ctx.strict) {
            earlyError(token, "Reserved word in strict mode");
            return false;
        }
        return true;
    default:
        return true;
    }
}

void ParserImpl::pushDeclared(const Declared &entry)
{
    if (m_declared.size() >= m_bucketHeads.size()) {
        // More names than buckets: twice the buckets, the chains rebuilt in
        // the order of the entries (each chain stays newest first).
        m_bucketHeads.assign(m_bucketHeads.size() * 2, -1);
        m_bucketMask = vuint32(m_bucketHeads.size() - 1);
        for (size_t i = 0; i < m_declared.size(); ++i) {
            vint32 &chain = m_bucketHeads[m_declared[i].hash & m_bucketMask];
            m_declared[i].previous = chain;
            chain = vint32(i);
        }
    }
    vint32 &head = m_bucketHeads[entry.hash & m_bucketMask];
    m_declared.push_back(entry);
    m_declared.back().previous = head;
    head = vint32(m_declared.size() - 1);
}

bool ParserImpl::hasVar(const Declared &entry, size_t base) const
{
    const std::u16string_view n = text(entry.name);
    for (vint32 i = m_bucketHeads[entry.hash & m_bucketMask]; i >= 0 && size_t(i) >= base;
         i = m_declared[size_t(i)].previous) {
        const Declared &d = m_declared[size_t(i)];
        if (d.kind == DeclKind::Var && declares(d, entry.hash, n))
            return true;
    }
    return false;
}

bool ParserImpl::declare(VStringView name, const SourceLocation &token, DeclKind kind)
{
    if (m_scopes.empty())
        return true;
    const std::u16string_view n = text(name);
    const vuint32 hash = nameHash(n);
    auto duplicate = [&]() {
        VString message = VString::fromUtf8("Duplicate declaration of `");
        message += VString(name);
        message += VString::fromUtf8("`");
        syntaxError(token, message);
        return false;
    };
    const ScopeKind inner = m_scopes.back().kind;
    const bool innerIsFunction = inner == ScopeKind::Function || inner == ScopeKind::TopLevel;
    // The names that may collide: for a var, those of every scope up to its
    // function (a var reaches up to it; the scopes that declare later see it
    // when the inner scopes hand it up on leaving); otherwise those of the
    // current scope. The entries of one hash bucket are chained from the
    // newest, so the walk stops at the first entry below that range.
    size_t lowest = m_scopes.back().base;
    if (kind == DeclKind::Var) {
        for (size_t s = m_scopes.size(); s-- > 0;) {
            lowest = m_scopes[s].base;
            if (m_scopes[s].kind == ScopeKind::Function || m_scopes[s].kind == ScopeKind::TopLevel)
                break;
        }
    }
    // A name is entered once per scope as a var and once as a block function:
    // an entry of the same name and kind already answers for the new one.
    // When a var meets an earlier var of its name, every entry below that one
    // in the range was checked against it already (a lexical name or a block
    // function beside a var is refused whichever comes first), so the walk
    // ends there; the new var still needs an entry if the earlier one is in an
    // outer scope. Without this, n declarations of one name cost n^2 steps.
    const size_t current = m_scopes.back().base;
    for (vint32 i = m_bucketHeads[hash & m_bucketMask]; i >= 0 && size_t(i) >= lowest;
         i = m_declared[size_t(i)].previous) {
        const Declared &d = m_declared[size_t(i)];
        if (!declares(d, hash, n))
            continue;
        if (kind == DeclKind::Var) {
            // Block functions and lexical names refuse a var.
            if (d.kind == DeclKind::Lexical || d.kind == DeclKind::Function)
                return duplicate();
            if (d.kind == DeclKind::Var) {
                if (size_t(i) >= current)
                    return true;
                break;
            }
            continue;
        }
        if (kind == DeclKind::Function && d.kind == DeclKind::Function)
            return true; // sloppy code: a block function declared twice
        if (kind == d.kind && (kind == DeclKind::Parameter || kind == DeclKind::CatchParam))
            continue; // duplicate parameters are checked with their function
        return duplicate();
    }
    pushDeclared(Declared{name, token, hash, -1, kind, kind == DeclKind::Var && !innerIsFunction});
    return true;
}

void ParserImpl::leaveScope()
{
    const Scope scope = m_scopes.back();
    m_scopes.pop_back();
    // The vars declared inside a block move up with the block's end.
    const bool handUp =
        !m_scopes.empty() && scope.kind != ScopeKind::Function && scope.kind != ScopeKind::TopLevel;
    m_handedUp.clear();
    for (size_t i = m_declared.size(); i-- > scope.base;) {
        const Declared &d = m_declared[i];
        m_bucketHeads[d.hash & m_bucketMask] = d.previous;
        if (handUp && d.passing)
            m_handedUp.push_back(d);
    }
    m_declared.resize(scope.base);
    if (m_handedUp.empty())
        return;
    const ScopeKind outer = m_scopes.back().kind;
    const bool stillPassing = outer != ScopeKind::Function && outer != ScopeKind::TopLevel;
    const size_t outerBase = m_scopes.back().base;
    for (size_t i = m_handedUp.size(); i-- > 0;) {
        Declared d = m_handedUp[i];
        if (hasVar(d, outerBase))
            continue; // the outer scope has this var already
        d.passing = stillPassing;
        pushDeclared(d);
    }
}

bool ParserImpl::declarePattern(const Node *target, DeclKind kind)
{
    if (!target)
        return true;
    if (target->kind == Node::Kind_ArrayPattern) {
        for (const PatternElementList *it = static_cast<const ArrayPattern *>(target)->elements; it;
             it = it->next) {
            if (it->element && !declareBound(it->element, kind))
                return false;
        }
        return true;
    }
    if (target->kind == Node::Kind_ObjectPattern) {
        for (const PatternPropertyList *it = static_cast<const ObjectPattern *>(target)->properties;
             it; it = it->next) {
            if (!declareBound(it->property, kind))
                return false;
        }
    }
    return true;
}

bool ParserImpl::declareBound(const PatternElement *element, DeclKind kind)
{
    if (!element)
        return true;
    if (!element->bindingIdentifier.isEmpty())
        return declareName(element->bindingIdentifier, element->identifierToken, kind);
    return declarePattern(element->bindingTarget, kind);
}

bool ParserImpl::declareName(VStringView name, const SourceLocation &token, DeclKind kind)
{
    if (kind == DeclKind::Lexical && text(name) == u"let") {
        earlyError(token, "let cannot be a lexically bound name");
        return false;
    }
    return checkBindingName(name, token) && declare(name, token, kind);
}

bool ParserImpl::isSimpleParameterList(const FormalParameterList *formals)
{
    for (const FormalParameterList *it = formals; it; it = it->next) {
        const PatternElement *e = it->element;
        if (!e || e->bindingTarget || e->initializer || e->type == PatternElement::RestElement)
            return false;
    }
    return true;
}

bool ParserImpl::declareParameters(const FormalParameterList *formals)
{
    if (!m_earlyErrors)
        return true;
    for (const FormalParameterList *it = formals; it; it = it->next) {
        const PatternElement *e = it->element;
        if (!e)
            continue;
        if (e->type == PatternElement::RestElement && e->initializer) {
            earlyError(e->equalToken, "A rest parameter cannot have an initializer");
            return false;
        }
        if (!declareBound(e, DeclKind::Parameter))
            return false;
    }
    return true;
}

bool ParserImpl::checkParameterRules(const FunctionExpression *function, bool unique,
                                     bool outerStrict)
{
    if (!m_earlyErrors)
        return true;
    // Names are checked again when the body's directive made them strict.
    const bool strict = m_ctx.strict && !outerStrict;
    unique = unique || m_ctx.strict || !m_ctx.simpleParameters;
    // The parameters were declared first in the function's scope.
    const Scope &scope = m_scopes.back();
    for (size_t i = scope.base; i < m_declared.size(); ++i) {
        const Declared &a = m_declared[i];
        if (a.kind != DeclKind::Parameter)
            break; // the body's names follow the parameters
        if (strict && !checkBindingName(a.name, a.token))
            return false;
        if (!unique)
            continue;
        for (size_t j = scope.base; j < i; ++j) {
            const Declared &b = m_declared[j];
            if (b.kind == DeclKind::Parameter && b.name.size() == a.name.size() &&
                text(b.name) == text(a.name)) {
                earlyError(a.token, "Duplicate parameter name");
                return false;
            }
        }
    }
    if (strict && function && function->identifierToken().isValid() &&
        !checkBindingName(function->name, function->identifierToken()))
        return false;
    return true;
}

void ParserImpl::resolveCoverInitializer(const SourceLocation &token)
{
    for (size_t i = m_coverInitializers.size(); i-- > 0;) {
        if (m_coverInitializers[i].token.offset == token.offset) {
            m_coverInitializers.erase(m_coverInitializers.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

bool ParserImpl::checkCoverInitializers(size_t base)
{
    if (m_coverInitializers.size() <= base)
        return true;
    const CoverError &e = m_coverInitializers[base];
    earlyError(e.token, e.duplicateProto ? "Duplicate __proto__ in an object literal"
                                         : "Invalid shorthand property initializer");
    return false;
}

bool ParserImpl::hasLegacyOctal(VStringView token)
{
    // A numeric literal 0<digits>, or a string with \1..\7, \0<digit>, \8, \9.
    const char16_t *p = token.utf16();
    const vsizetype n = token.size();
    if (n >= 2 && p[0] == u'0' && p[1] >= u'0' && p[1] <= u'9')
        return true;
    if (n < 2 || (p[0] != u'"' && p[0] != u'\''))
        return false;
    for (vsizetype i = 1; i + 1 < n; ++i) {
        if (p[i] != u'\\')
            continue;
        const char16_t c = p[++i];
        if (c >= u'1' && c <= u'9')
            return true;
        if (c == u'0' && i + 1 < n && p[i + 1] >= u'0' && p[i + 1] <= u'9')
            return true;
    }
    return false;
}

bool ParserImpl::checkStrictLiteralSlow()
{
    // At a numeric or string literal token of strict code. A string whose
    // value is a view of its source text has no escapes.
    const VStringView text = m_lexer->tokenText();
    if (!at(Tok_NumericLiteral) && spell().utf16() == text.utf16() + 1)
        return true;
    if (!hasLegacyOctal(text))
        return true;
    earlyError(loc(), at(Tok_NumericLiteral) ? "Octal literal in strict mode"
                                             : "Octal escape sequence in strict mode");
    return false;
}

bool ParserImpl::noteDirective(Node *item, bool *prologue, SourceLocation *octal)
{
    // Statements of a directive prologue are string literals alone.
    if (item->kind != Node::Kind_ExpressionStatement) {
        *prologue = false;
        return true;
    }
    const ExpressionNode *e = static_cast<ExpressionStatement *>(item)->expression;
    if (e->kind != Node::Kind_StringLiteral) {
        *prologue = false;
        return true;
    }
    const SourceLocation token = static_cast<const StringLiteral *>(e)->literalToken;
    const VStringView raw = m_engine->code().mid(token.offset, token.length);
    if (!octal->isValid() && hasLegacyOctal(raw))
        *octal = token;
    if (raw.size() == 12 && text(raw.mid(1, 10)) == u"use strict") {
        if (!m_ctx.simpleParameters) {
            earlyError(token, "\"use strict\" in a function whose parameters are not simple");
            return false;
        }
        m_ctx.strict = true;
        if (octal->isValid()) {
            earlyError(*octal, "Octal escape sequence in strict mode");
            return false;
        }
    }
    return true;
}

} // namespace VZelJS
