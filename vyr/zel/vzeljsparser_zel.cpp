// Zel documents: header items (imports, pragmas), the root object and the
// members of object initializers.

#include "vyr/zel/vzeljsparser_p.h"

namespace VZelJS {

using namespace AST;

namespace {

// Builds the syntax tree of a Zel document by recursive descent, from the header lines down to the
// values inside nested objects. parseUiProgram reads the headers and one root, and
// parseUiObjectMember picks the form of a member from the current token and a peek at the next.
// Objects nest because parseUiObjectInitializer and parseUiArrayMembers lead back to
// parseUiObjectMember. A syntax error shows as a null result together with ok() being false, and
// callers must stop there, since null alone can also mean "nothing present". Names pass through
// shared parser state (m_qualifiedParts, m_qualifiedIdRepaired, m_pendingPrimary) that the next
// read overwrites, so it has to be used at once. With recovery switched on, some gaps are filled
// with empty names or assumed tokens and parsing goes on.
struct ConstructScope
{
    // A reference, so that the destructor writes back into the parser's own field; the field must
    // outlive the scope.
    vuint32 &slot;
    vuint32 saved;
    // The old value is copied into `saved` by the initializer list, before the body overwrites the
    // slot.
    ConstructScope(vuint32 &s, vuint32 start) : slot(s), saved(s) { slot = start; }
    ~ConstructScope() { slot = saved; }
};

// Raises a counter for the lifetime of a block. The destructor lowers it on early error returns
// too, so the count stays balanced.
struct NestingCount
{
    int &count;
    explicit NestingCount(int &c) : count(c) { ++count; }
    ~NestingCount() { --count; }
};

} // namespace

UiProgram *ParserImpl::parseUiProgram()
{
    UiHeaderItemList *headers = nullptr;
    for (;;) {
        Node *item = nullptr;
        if (at(Tok_Import)) {
            item = parseUiImport();
        } else if (at(Tok_Identifier) && isText(u"pragma") && isIdentifierKind(peekKind())) {
            item = parseUiPragma();
        } else {
            break;
        }
        if (!item)
            return nullptr;
        headers = headers ? make<UiHeaderItemList>(headers, item) : make<UiHeaderItemList>(item);
    }
    UiObjectMemberList *members = nullptr;
    // Checked ahead of parseUiObjectMember so that an empty document, or one with only headers,
    // gets this message instead of a complaint about a missing identifier.
    if (at(Tok_EndOfInput)) {
        syntaxError(loc(), VString::fromUtf8("Expected a root object"));
        return nullptr;
    }
    UiObjectMember *root = parseUiObjectMember();
    if (!root)
        return nullptr;
    // parseUiObjectMember accepts every member form, so a document consisting of "x: 1" parses
    // without error up to here and has to be refused by its node kind.
    if (root->kind != Node::Kind_UiObjectDefinition) {
        syntaxError(root->firstSourceLocation(),
                    VString::fromUtf8("Expected an object definition as the root"));
        return nullptr;
    }
    // UiProgram takes a member list, so the single root is wrapped in a list of one.
    members = make<UiObjectMemberList>(root)->finish();
    if (!at(Tok_EndOfInput)) {
        syntaxError(loc(), VString::fromUtf8("Unexpected token after the root object"));
        return nullptr;
    }
    return make<UiProgram>(headers ? headers->finish() : nullptr, members);
}

// Reads "import", then a quoted path or a dotted URI, then an optional version, an optional "as
// Name" and the terminator. The scope holds m_constructStart at the `import` token and puts the
// former value back on every return.
UiImport *ParserImpl::parseUiImport()
{
    ConstructScope scope(m_constructStart, m_tok.offset);
    const SourceLocation importToken = loc();
    advance();
    UiImport *node;
    if (isStringKind(kind())) {
        node = make<UiImport>(spell());
        node->fileNameToken = loc();
        advance();
    } else if (isIdentifierNameKind(kind())) {
        UiQualifiedId *uri = parseUiQualifiedId();
        if (!uri)
            return nullptr;
        node = make<UiImport>(uri);
        // Walks to the last part of the URI so that fileNameToken spans all of it: for "A.B.C" it
        // runs from A through C.
        SourceLocation last = uri->identifierToken;
        for (UiQualifiedId *it = uri; it; it = it->next)
            last = it->identifierToken;
        node->fileNameToken = combine(uri->identifierToken, last);
    } else {
        syntaxError(loc(),
                    VString::fromUtf8("Expected a module URI or a quoted path after import"));
        return nullptr;
    }
    node->importToken = importToken;
    // A plain numeric literal is let in here only so that it is reported as an invalid version;
    // the check in `number` then accepts nothing but Tok_VersionNumber.
    if (at(Tok_VersionNumber) || at(Tok_NumericLiteral)) {
        auto *version = make<UiVersionSpecifier>();
        // Reads the value of the current token from the lexer, so it must run before advance().
        // The limit keeps the cast to vuint8 in range: 254 is accepted and 255 is refused,
        // although it would still fit.
        auto number = [this](vuint8 *out) {
            const double v = m_lexer->tokenValue();
            if (!at(Tok_VersionNumber) || v > 254) {
                syntaxError(loc(), VString::fromUtf8("Invalid version number"));
                return false;
            }
            *out = vuint8(v);
            return true;
        };
        if (!number(&version->majorVersion))
            return nullptr;
        version->majorToken = loc();
        advance();
        // "2.15" arrives as three tokens, 2, the dot and 15, giving major 2 and minor 15. With "2"
        // alone the minor fields stay as the node was made. A dot on the next line is not taken as
        // part of the version.
        if (at(Tok_Dot) && !m_tok.newlineBefore) {
            advance();
            if (!number(&version->minorVersion))
                return nullptr;
            version->minorToken = loc();
            advance();
        }
        node->version = version;
    }
    if (at(Tok_As)) {
        node->asToken = loc();
        advance();
        if (!isIdentifierKind(kind())) {
            expectedError(Tok_Identifier);
            return nullptr;
        }
        node->importId = spell();
        node->importIdToken = loc();
        advance();
    }
    // The import must end with a semicolon, a line break or the end of input. Two imports on one
    // line without a semicolon between them are an error.
    if (!eat(Tok_Semicolon, &node->semicolonToken) && !m_tok.newlineBefore && !at(Tok_EndOfInput)) {
        expectedError(Tok_Semicolon);
        return nullptr;
    }
    return node;
}

UiPragma *ParserImpl::parseUiPragma()
{
    ConstructScope scope(m_constructStart, m_tok.offset);
    const SourceLocation pragmaToken = loc();
    advance();
    auto *node = make<UiPragma>(spell());
    node->pragmaToken = pragmaToken;
    node->nameToken = loc();
    advance();
    if (at(Tok_Colon) && !m_tok.newlineBefore) {
        node->colonToken = loc();
        advance();
        UiPragmaValueList *values = nullptr;
        for (;;) {
            VStringView value;
            if (isIdentifierNameKind(kind()) || isStringKind(kind())) {
                value = spell();
            } else {
                expectedError(Tok_Identifier);
                return nullptr;
            }
            values =
                values ? make<UiPragmaValueList>(values, value) : make<UiPragmaValueList>(value);
            values->location = loc();
            advance();
            if (!at(Tok_Comma))
                break;
            advance();
        }
        node->values = values->finish();
    }
    if (!eat(Tok_Semicolon, &node->semicolonToken) && !m_tok.newlineBefore && !at(Tok_EndOfInput)) {
        expectedError(Tok_Semicolon);
        return nullptr;
    }
    return node;
}

// Reads a dotted name, handing each part to `part` (name, identifier token,
// the dot before it: absent on the first part). False after an error.
template<class Part> bool ParserImpl::readUiQualifiedName(Part &&part)
{
    // Cleared on each read, so the flag speaks only of the name read last. A caller that needs it
    // must test it before any other name is parsed.
    m_qualifiedIdRepaired = false;
    if (!isIdentifierNameKind(kind())) {
        expectedError(Tok_Identifier);
        return false;
    }
    part(spell(), loc(), SourceLocation());
    advance();
    while (ok() && at(Tok_Dot)) {
        const SourceLocation dot = loc();
        advance();
        // Runs before the repair test below, once the token after the dot has become the current
        // one.
        noteLineEnd(dot.offset, true);
        if (V_UNLIKELY(m_recoverMemberName && endsOperand() && isRepairPoint(dot.offset, true))) {
            // "name." at the end of a line: an empty last part.
            const SourceLocation empty = afterToken(dot);
            // The empty part is passed on like a real one, so the name keeps its dot and has a
            // place in the source. For "a.b." the parts are a, b and an empty name.
            part(emptyName(), empty, dot);
            repairDiagnostic(empty, "identifier");
            m_qualifiedIdRepaired = true;
            break;
        }
        if (!isIdentifierNameKind(kind())) {
            expectedError(Tok_Identifier);
            return false;
        }
        part(spell(), loc(), dot);
        advance();
    }
    return ok();
}

// Stores the parts without making nodes, for a caller that can't tell yet whether the name is a
// type or an expression. Each call clears the buffer, so qualifiedIdFromParts or
// expressionFromParts must run before anything that may read another binding value.
bool ParserImpl::readUiQualifiedIdParts()
{
    m_qualifiedParts.clear();
    return readUiQualifiedName(
        [this](VStringView name, const SourceLocation &token, const SourceLocation &dot) {
            m_qualifiedParts.push_back({name, token, dot});
        });
}

// Needs a successful readUiQualifiedIdParts before it: with an empty buffer `id` would still be
// null when finish() is called.
UiQualifiedId *ParserImpl::qualifiedIdFromParts()
{
    // The first part's dot is absent, as makeQualifiedPart expects.
    UiQualifiedId *id = nullptr;
    for (const QualifiedPart &part : m_qualifiedParts)
        id = makeQualifiedPart(id, part.name, part.identifierToken, part.dotToken);
    return id->finish();
}

// Makes the nodes while reading, for places where the name can be nothing but a qualified id. It
// leaves m_qualifiedParts alone.
UiQualifiedId *ParserImpl::parseUiQualifiedId()
{
    UiQualifiedId *id = nullptr;
    const bool read = readUiQualifiedName(
        [this, &id](VStringView name, const SourceLocation &token, const SourceLocation &dot) {
            id = makeQualifiedPart(id, name, token, dot);
        });
    return read ? id->finish() : nullptr;
}

// Makes a one-part name from a token that was already consumed. parseUiPublicMember uses it to
// hand the property's own name to parseUiBindingValue.
UiQualifiedId *ParserImpl::qualifiedIdFromName(VStringView name, const SourceLocation &token)
{
    UiQualifiedId *id = make<UiQualifiedId>(name, m_engine->pool());
    id->identifierToken = token;
    return id->finish();
}

// Returns null both when there are no annotations and when one fails to parse, so callers have to
// ask ok() to tell the two apart. Each annotation needs a braced body, even an empty one: "@Name
// {}".
UiAnnotationList *ParserImpl::parseUiAnnotations()
{
    UiAnnotationList *list = nullptr;
    while (ok() && at(Tok_At)) {
        const SourceLocation atToken = loc();
        advance();
        UiQualifiedId *type = parseUiQualifiedId();
        if (!type)
            return nullptr;
        UiObjectInitializer *initializer = parseUiObjectInitializer();
        if (!initializer)
            return nullptr;
        auto *annotation = make<UiAnnotation>(type, initializer);
        annotation->atToken = atToken;
        list = list ? make<UiAnnotationList>(list, annotation) : make<UiAnnotationList>(annotation);
    }
    return list ? list->finish() : nullptr;
}

UiObjectInitializer *ParserImpl::parseUiObjectInitializer()
{
    // Objects nest through this method, so the guard limits how deep the recursion can go.
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    auto *initializer = make<UiObjectInitializer>(nullptr);
    // A missing brace isn't returned at once: ok() turns false, the loop is skipped and the check
    // after the closing brace returns null.
    initializer->lbraceToken = expect(Tok_LBrace);
    UiObjectMemberList *members = nullptr;
    while (ok() && !at(Tok_RBrace)) {
        if (at(Tok_EndOfInput)) {
            expectedError(Tok_RBrace);
            return nullptr;
        }
        // The offending token is not consumed, so the enclosing parseUiArrayMembers still finds
        // its "]" or comma. The closing brace is recorded at the insertion point.
        if (V_UNLIKELY(closesOpenObject())) {
            // "[A { ]": no member starts with these; the object ends where
            // the array goes on.
            initializer->rbraceToken = insertionPoint();
            repairDiagnostic(initializer->rbraceToken, "}");
            initializer->members = members ? members->finish() : nullptr;
            return initializer;
        }
        UiObjectMember *member = parseUiObjectMember();
        if (!member)
            return nullptr;
        members =
            members ? make<UiObjectMemberList>(members, member) : make<UiObjectMemberList>(member);
    }
    initializer->rbraceToken = expect(Tok_RBrace);
    if (!ok())
        return nullptr;
    initializer->members = members ? members->finish() : nullptr;
    return initializer;
}

bool ParserImpl::objectDefinitionAhead(bool afterBracket)
{
    // Looks for "QualifiedName {" (after a "[" when `afterBracket`) from the
    // current token on; the lexer is put back afterwards.
    if (m_failed)
        return false;
    if (!afterBracket && !isIdentifierNameKind(kind()))
        return false;
    m_lexer->saveSnapshot();
    // After a bracket the name is still to be read from the lexer; otherwise the current token is
    // already the first part of the name.
    int k = afterBracket ? m_lexer->lex() : kind();
    bool result = false;
    if (isIdentifierNameKind(k)) {
        for (;;) {
            k = m_lexer->lex();
            if (k != Tok_Dot)
                break;
            k = m_lexer->lex();
            if (!isIdentifierNameKind(k))
                break;
        }
        result = k == Tok_LBrace;
    }
    // Every path that took the snapshot comes through here, so the parser carries on from the same
    // token whatever the answer.
    m_lexer->restoreSnapshot();
    return result;
}

UiObjectMember *ParserImpl::parseUiFunction()
{
    // [async] function [*] name(...) {...} [;]
    if (m_failed)
        return nullptr;
    FunctionExpression *f = parseFunction(FunctionDeclarationForm, true);
    if (!f)
        return nullptr;
    auto *member = make<UiSourceElement>(f);
    eat(Tok_Semicolon);
    return member;
}

// Parses one member with its annotations. The switch tries the forms that begin with a keyword; if
// it leaves `member` null without an error, none of them applied and no token was consumed, so the
// text is read again as a qualified name. The scope opens before the annotations, so
// m_constructStart points at the first "@" when there is one.
UiObjectMember *ParserImpl::parseUiObjectMember()
{
    ConstructScope scope(m_constructStart, m_tok.offset);
    UiAnnotationList *annotations = parseUiAnnotations();
    // Needed because a null list is also the normal result when there are no annotations.
    if (!ok())
        return nullptr;
    UiObjectMember *member = nullptr;
    switch (kind()) {
    case Tok_Property:
    case Tok_Default:
    case Tok_Readonly:
    case Tok_Required:
    case Tok_Identifier: {
        // Modifiers and `property` may also be names of bindings
        // ("property: 1"); the next token decides.
        const int k = kind();
        if (k == Tok_Identifier && atAsyncFunction()) {
            member = parseUiFunction();
            if (!ok())
                return nullptr;
            break;
        }
        // `final` isn't a keyword token, so it is recognised by its text. Any other identifier
        // starts an object or a binding.
        if (k == Tok_Identifier && !isText(u"final"))
            break;
        bool newline = false;
        VStringView nextText;
        const int next = peekKind(&newline, &nextText);
        const bool nextIsFinal = next == Tok_Identifier && nextText == VStringView(u"final");
        const bool modifierNext = next == Tok_Property || next == Tok_Default ||
                                  next == Tok_Readonly || next == Tok_Required || nextIsFinal;
        // "property int x" is a declaration, because a name follows. In "property: 1" or
        // "property.x: 1" the next token is no name, so `property` is itself the binding's name.
        if (k == Tok_Property) {
            if (isIdentifierNameKind(next))
                member = parseUiPublicMember(annotations);
        } else if (modifierNext) {
            member = parseUiPublicMember(annotations);
        } else if (k == Tok_Required && isIdentifierKind(next) && !newline) {
            auto *required = make<UiRequired>(VStringView());
            required->requiredToken = loc();
            advance();
            required->name = spell();
            required->identifierToken = loc();
            advance();
            if (!eat(Tok_Semicolon, &required->semicolonToken) && !canInsertSemicolon()) {
                expectedError(Tok_Semicolon);
                return nullptr;
            }
            member = required;
        }
        break;
    }
    case Tok_Signal: {
        bool newline = false;
        const int next = peekKind(&newline);
        // The signal's name must be on the same line; otherwise `signal` is treated as an ordinary
        // name further down.
        if (isIdentifierKind(next) && !newline)
            member = parseUiSignal();
        break;
    }
    case Tok_Function:
        member = parseUiFunction();
        if (!ok())
            return nullptr;
        break;
    case Tok_Enum:
        member = parseUiEnum();
        if (!ok())
            return nullptr;
        break;
    case Tok_Component: {
        bool newline = false;
        const int next = peekKind(&newline);
        if (isIdentifierKind(next))
            member = parseUiInlineComponent();
        break;
    }
    default:
        break;
    }
    // Catches failures in the branches that just break out. Without it, a null member from a
    // failed declaration would be taken for "no form applied" and parsing would go on from the
    // middle of it.
    if (!ok())
        return nullptr;
    if (!member) {
        // Object definitions and bindings start with a qualified name.
        UiQualifiedId *name = parseUiQualifiedId();
        if (!name)
            return nullptr;
        if (at(Tok_LBrace)) {
            UiObjectInitializer *initializer = parseUiObjectInitializer();
            if (!initializer)
                return nullptr;
            member = make<UiObjectDefinition>(name, initializer);
        } else if (at(Tok_On)) {
            const SourceLocation onToken = loc();
            advance();
            UiQualifiedId *property = parseUiQualifiedId();
            UiObjectInitializer *initializer = property ? parseUiObjectInitializer() : nullptr;
            if (!initializer)
                return nullptr;
            auto *binding = make<UiObjectBinding>(property, name, initializer);
            binding->hasOnToken = true;
            binding->colonToken = onToken;
            member = binding;
        } else if (at(Tok_Colon)) {
            const SourceLocation colon = loc();
            advance();
            member = parseUiBindingValue(name, colon);
            if (!member)
                return nullptr;
        } else if (m_qualifiedIdRepaired) {
            // A repaired "name." ends the member: a binding without value.
            SourceLocation end = name->identifierToken;
            for (UiQualifiedId *it = name; it; it = it->next)
                end = it->identifierToken;
            auto *empty = make<IdentifierExpression>(emptyName());
            empty->identifierToken = end;
            member = make<UiScriptBinding>(name, make<ExpressionStatement>(empty));
        } else {
            expectedError(Tok_Colon);
            return nullptr;
        }
        eat(Tok_Semicolon);
    }
    // Annotations are attached here for every member form, in one place; the returned pointer is
    // the one to use.
    return UiObjectMember::annotate(m_engine->pool(), member, annotations);
}

// Returns an array, object or script binding. The tests go from the most specific form down: a
// list of objects, a missing value, a leading name, and then any other statement. The caller has
// already consumed the colon.
UiObjectMember *ParserImpl::parseUiBindingValue(UiQualifiedId *name, const SourceLocation &colon)
{
    // name: [Object {}, ...] | name: Type {...} | name: statement
    if (at(Tok_LBracket) && objectDefinitionAhead(true)) {
        SourceLocation lbracket, rbracket;
        UiArrayMemberList *members = parseUiArrayMembers(&lbracket, &rbracket);
        if (!members)
            return nullptr;
        auto *binding = make<UiArrayBinding>(name, members);
        binding->colonToken = colon;
        binding->lbracketToken = lbracket;
        binding->rbracketToken = rbracket;
        return binding;
    }
    // Must come before the repair test, which is keyed on the same colon offset.
    noteLineEnd(colon.offset, false);
    Statement *statement;
    if (V_UNLIKELY(m_recoverOperand && endsOperand() && isRepairPoint(colon.offset, false))) {
        auto *empty = make<IdentifierExpression>(emptyName());
        empty->identifierToken = afterToken(colon);
        repairDiagnostic(empty->identifierToken, "identifier");
        statement = make<ExpressionStatement>(empty);
    } else if (isIdentifierKind(kind())) {
        // A (dotted) name: followed by "{" it is the type of an object
        // binding, otherwise the start of the value's expression.
        // The name's nodes are made only for the form that keeps them.
        if (!readUiQualifiedIdParts())
            return nullptr;
        if (at(Tok_LBrace)) {
            // The type is built before the object's body is parsed, because bindings inside that
            // body refill m_qualifiedParts.
            UiQualifiedId *type = qualifiedIdFromParts();
            UiObjectInitializer *initializer = parseUiObjectInitializer();
            if (!initializer)
                return nullptr;
            auto *binding = make<UiObjectBinding>(name, type, initializer);
            binding->colonToken = colon;
            return binding;
        }
        DepthGuard guard(this);
        if (!guard.ok)
            return nullptr;
        // The name's tokens are gone by now, so the finished expression is handed over as the
        // first operand. It is cleared right after the call so that no later expression picks it
        // up.
        m_pendingPrimary = expressionFromParts();
        statement = parseExpressionStatement();
        m_pendingPrimary = nullptr;
    } else {
        statement = parseUiScriptStatement();
    }
    if (!statement)
        return nullptr;
    // The size of the node depends on this code, so it is worked out before the allocation, and
    // setColonToken must be given the same value.
    const vuint16 code = UiScriptBinding::colonCode(name, colon);
    auto *binding = ::new (
        m_engine->pool()->allocate(UiScriptBinding::sizeForCode(code), alignof(UiScriptBinding)))
        UiScriptBinding(name, statement);
    binding->setColonToken(colon, code);
    return binding;
}

// Builds the member accesses from the left: a, b, c becomes (a.b).c. The first part must exist,
// which a successful readUiQualifiedIdParts ensures. A repaired "a." gives an access with an empty
// name.
ExpressionNode *ParserImpl::expressionFromParts()
{
    const QualifiedPart &first = m_qualifiedParts.front();
    auto *identifier = make<IdentifierExpression>(first.name);
    identifier->identifierToken = first.identifierToken;
    ExpressionNode *e = identifier;
    for (size_t i = 1; i < m_qualifiedParts.size(); ++i) {
        const QualifiedPart &part = m_qualifiedParts[i];
        auto *member = make<FieldMemberExpression>(e, part.name);
        member->dotToken = part.dotToken;
        member->identifierToken = part.identifierToken;
        e = member;
    }
    return e;
}

// A leading `function` is parsed here as an expression, under its own depth guard. Everything else
// goes to parseStatement with m_bindingValue raised.
Statement *ParserImpl::parseUiScriptStatement()
{
    // The value of a binding is one statement; a function there is an
    // expression.
    if (at(Tok_Function)) {
        DepthGuard guard(this);
        if (!guard.ok)
            return nullptr;
        ExpressionNode *e = parseFunction(FunctionExpressionForm, false);
        if (e)
            e = parseMemberTail(e, true);
        if (!e)
            return nullptr;
        const SourceLocation semicolon = consumeSemicolon();
        if (!ok())
            return nullptr;
        return makeExpressionStatement(e, semicolon);
    }
    m_bindingValue = true;
    return parseStatement();
}

// Called only when objectDefinitionAhead has seen "[Name {", so the current token is the bracket
// and an empty array never gets here. Once inside, every element must be an object: both "[A {},
// 1]" and "[A {}, ]" are errors.
UiArrayMemberList *ParserImpl::parseUiArrayMembers(SourceLocation *lbracket,
                                                   SourceLocation *rbracket)
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    // Counts the open object arrays for as long as this one is being parsed.
    const NestingCount arrays(m_uiArrayDepth);
    *lbracket = loc();
    advance();
    UiArrayMemberList *list = nullptr;
    SourceLocation comma;
    for (;;) {
        UiAnnotationList *annotations = parseUiAnnotations();
        // ok() separates "no annotations" from a failed one; after that, each null result skips
        // the steps behind it.
        UiQualifiedId *type = ok() ? parseUiQualifiedId() : nullptr;
        UiObjectInitializer *initializer = type ? parseUiObjectInitializer() : nullptr;
        if (!initializer)
            return nullptr;
        auto *definition = static_cast<UiObjectDefinition *>(UiObjectMember::annotate(
            m_engine->pool(), make<UiObjectDefinition>(type, initializer), annotations));
        list =
            list ? make<UiArrayMemberList>(list, definition) : make<UiArrayMemberList>(definition);
        // Each element carries the comma in front of it, so the first one holds an invalid
        // location.
        list->commaToken = comma;
        if (eat(Tok_Comma, &comma))
            continue;
        // Goes on without a comma only in recovery mode, and only if another object or annotation
        // clearly follows. Otherwise the list ends and the bracket is expected.
        if (!m_recoverOperand || !(at(Tok_At) || objectDefinitionAhead(false)))
            break;
        // "[A {} B {}]": the comma between the two objects is missing.
        repairDiagnostic(insertionPoint(), ",");
        // In "[A {}, B {} C {}]" the variable still holds the comma before B. It is cleared so
        // that C doesn't get that location.
        comma = SourceLocation();
    }
    *rbracket = expect(Tok_RBracket);
    return ok() ? list->finish() : nullptr;
}

// Parses a property declaration: modifiers, `property`, the type, the name and an optional value.
// The caller attaches the annotations to the returned member.
UiObjectMember *ParserImpl::parseUiPublicMember(UiAnnotationList *annotations)
{
    V_UNUSED(annotations);
    SourceLocation defaultToken, readonlyToken, requiredToken, finalToken;
    // Modifiers may come in any order, each at most once. A repeated one ends the loop, so
    // "readonly readonly property" fails where `property` is expected.
    for (;;) {
        if (at(Tok_Default) && !defaultToken.isValid())
            defaultToken = loc();
        else if (at(Tok_Readonly) && !readonlyToken.isValid())
            readonlyToken = loc();
        else if (at(Tok_Required) && !requiredToken.isValid())
            requiredToken = loc();
        else if (at(Tok_Identifier) && isText(u"final") && !finalToken.isValid())
            finalToken = loc();
        else
            break;
        advance();
    }
    const SourceLocation propertyToken = expect(Tok_Property);
    if (!ok())
        return nullptr;

    // The type: a (dotted) name, or list<Type>.
    VStringView typeModifier;
    SourceLocation typeModifierToken;
    if (!isIdentifierNameKind(kind())) {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    UiQualifiedId *memberType;
    SourceLocation typeToken;
    // Any name followed by "<" is taken as the modifier, as in "list<Item>". The element type is a
    // plain dotted name, so "list<list<int>>" is refused at the inner "<".
    if (peekKind() == Tok_Lt) {
        typeModifier = spell();
        typeModifierToken = loc();
        advance();
        advance(); // <
        memberType = parseUiQualifiedId();
        if (!memberType)
            return nullptr;
        typeToken = memberType->identifierToken;
        // typeToken grows to cover the whole dotted type, but not the modifier or the angle
        // brackets.
        for (UiQualifiedId *it = memberType; it; it = it->next)
            typeToken = combine(typeToken, it->identifierToken);
        expect(Tok_Gt);
    } else {
        memberType = parseUiQualifiedId();
        if (!memberType)
            return nullptr;
        typeToken = memberType->identifierToken;
        for (UiQualifiedId *it = memberType; it; it = it->next)
            typeToken = combine(typeToken, it->identifierToken);
    }
    if (!ok())
        return nullptr;
    if (!isIdentifierKind(kind())) {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    const VStringView name = spell();
    const SourceLocation nameToken = loc();
    advance();

    auto *member = make<UiPublicMember>(memberType, name);
    member->typeModifier = typeModifier;
    member->typeModifierToken = typeModifierToken;
    member->typeToken = typeToken;
    member->defaultToken = defaultToken;
    member->readonlyToken = readonlyToken;
    member->requiredToken = requiredToken;
    member->finalToken = finalToken;
    member->propertyToken = propertyToken;
    member->identifierToken = nameToken;
    if (at(Tok_Colon)) {
        member->colonToken = loc();
        advance();
        // The value follows the same rules as an ordinary binding. A script result gives up its
        // statement and its wrapper is dropped, while an object or array stays whole, so just one
        // of `statement` and `binding` is set.
        UiObjectMember *value =
            parseUiBindingValue(qualifiedIdFromName(name, nameToken), member->colonToken);
        if (!value)
            return nullptr;
        if (value->kind == Node::Kind_UiScriptBinding)
            member->statement = static_cast<UiScriptBinding *>(value)->statement;
        else
            member->binding = value;
        // The semicolon was consumed along with the expression, so its location is copied from
        // there.
        if (member->statement) {
            if (auto *es = cast<ExpressionStatement>(member->statement))
                member->semicolonToken = es->semicolonToken();
        }
        return member;
    }
    if (!eat(Tok_Semicolon, &member->semicolonToken) && !canInsertSemicolon()) {
        expectedError(Tok_Semicolon);
        return nullptr;
    }
    return member;
}

// The caller has seen an identifier after `signal`. The node is a UiPublicMember of the Signal
// kind without a type, and propertyToken holds the place of the `signal` keyword.
UiObjectMember *ParserImpl::parseUiSignal()
{
    const SourceLocation signalToken = loc();
    advance();
    auto *member = make<UiPublicMember>(nullptr, spell(), UiPublicMember::Signal);
    member->propertyToken = signalToken;
    member->identifierToken = loc();
    advance();
    // The parentheses are optional: "signal done" and "signal done()" both end with null
    // parameters and differ only in their token locations.
    if (at(Tok_LParen)) {
        member->lparenToken = loc();
        advance();
        UiParameterList *list = nullptr;
        SourceLocation comma;
        while (ok() && !at(Tok_RParen)) {
            // "Type name" or "name: Type".
            if (!isIdentifierNameKind(kind())) {
                expectedError(Tok_Identifier);
                return nullptr;
            }
            Type *type = nullptr;
            VStringView name;
            SourceLocation nameToken, colonToken;
            // A colon after the first identifier decides the order: "x: int" is name first, "int
            // x" is type first. Both produce the same parameter node.
            if (isIdentifierKind(kind()) && peekKind() == Tok_Colon) {
                name = spell();
                nameToken = loc();
                advance();
                colonToken = loc();
                advance();
                type = parseType();
            } else {
                type = parseType();
                if (type) {
                    if (!isIdentifierKind(kind())) {
                        expectedError(Tok_Identifier);
                        return nullptr;
                    }
                    name = spell();
                    nameToken = loc();
                    advance();
                }
            }
            if (!type || !ok())
                return nullptr;
            list =
                list ? make<UiParameterList>(list, type, name) : make<UiParameterList>(type, name);
            list->commaToken = comma;
            list->identifierToken = nameToken;
            list->colonToken = colonToken;
            list->propertyTypeToken =
                combine(type->firstSourceLocation(), type->lastSourceLocation());
            // After a comma the loop tests for ")" again, so a trailing comma as in "(int a,)" is
            // accepted.
            if (!eat(Tok_Comma, &comma))
                break;
        }
        member->rparenToken = expect(Tok_RParen);
        if (!ok())
            return nullptr;
        member->parameters = list ? list->finish() : nullptr;
    }
    if (!eat(Tok_Semicolon, &member->semicolonToken) && !canInsertSemicolon()) {
        expectedError(Tok_Semicolon);
        return nullptr;
    }
    return member;
}

// An empty body and a trailing comma are both accepted; an empty enum has null members.
UiObjectMember *ParserImpl::parseUiEnum()
{
    const SourceLocation enumToken = loc();
    advance();
    if (!isIdentifierKind(kind())) {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    auto *node = make<UiEnumDeclaration>(spell(), nullptr);
    node->enumToken = enumToken;
    node->identifierToken = loc();
    advance();
    node->lbraceToken = expect(Tok_LBrace);
    UiEnumMemberList *list = nullptr;
    // The value for the next member that has none of its own. "A, B = 5, C, D = -1, E" gives 0, 5,
    // 6, -1 and 0.
    double next = 0;
    SourceLocation comma;
    while (ok() && !at(Tok_RBrace)) {
        if (!isIdentifierKind(kind())) {
            expectedError(Tok_Identifier);
            return nullptr;
        }
        const VStringView name = spell();
        const SourceLocation memberToken = loc();
        advance();
        SourceLocation equals, valueToken;
        double value = next;
        if (eat(Tok_Eq, &equals)) {
            SourceLocation minus;
            const bool negative = eat(Tok_Minus, &minus);
            // Only a number with an optional minus is allowed, not an expression or the name of
            // another member.
            if (!at(Tok_NumericLiteral)) {
                expectedError(Tok_NumericLiteral);
                return nullptr;
            }
            // The value comes from the lexer's current token, so it must be read before advance().
            value = negative ? -m_lexer->tokenValue() : m_lexer->tokenValue();
            valueToken = negative ? combine(minus, loc()) : loc();
            advance();
        }
        list =
            list ? make<UiEnumMemberList>(list, name, value) : make<UiEnumMemberList>(name, value);
        list->commaToken = comma;
        list->memberToken = memberToken;
        list->equalsToken = equals;
        list->valueToken = valueToken;
        next = value + 1;
        comma = SourceLocation();
        if (!eat(Tok_Comma, &comma))
            break;
    }
    node->rbraceToken = expect(Tok_RBrace);
    if (!ok())
        return nullptr;
    node->members = list ? list->finish() : nullptr;
    return node;
}

// Parses "component Name: Type { ... }" after the caller has seen the name. Failures need no check
// of their own: each step runs only if the one before it succeeded, and a null initializer stands
// for them all.
UiObjectMember *ParserImpl::parseUiInlineComponent()
{
    const SourceLocation componentToken = loc();
    advance();
    const VStringView name = spell();
    const SourceLocation nameToken = loc();
    advance();
    const SourceLocation colon = expect(Tok_Colon);
    UiQualifiedId *type = ok() ? parseUiQualifiedId() : nullptr;
    UiObjectInitializer *initializer = type ? parseUiObjectInitializer() : nullptr;
    if (!initializer)
        return nullptr;
    auto *definition = make<UiObjectDefinition>(type, initializer);
    auto *node = make<UiInlineComponent>(name, definition);
    node->componentToken = componentToken;
    node->identifierToken = nameToken;
    node->colonToken = colon;
    return node;
}

} // namespace VZelJS
