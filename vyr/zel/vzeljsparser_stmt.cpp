// Statements, functions, classes, scripts and modules.

#include "vyr/zel/vzeljsparser_p.h"

#include <algorithm>
#include <string_view>

namespace VZelJS {

using namespace AST;

namespace {

// Restores the start of the enclosing construct when a statement ends.
struct ConstructScope
{
    // A reference to the caller's variable, so the destructor can write the old start back on each
    // way out of the enclosing block, early returns after an error included. The variable has to
    // outlive this object.
    vuint32 &slot;
    vuint32 saved;
    // The initialiser list copies the old value before the body overwrites it. The start argument
    // is evaluated earlier still, so a caller may pass the slot's present value to leave it as it
    // is, which is what parseStatement() does for the value of a binding.
    ConstructScope(vuint32 &s, vuint32 start) : slot(s), saved(s) { slot = start; }
    ~ConstructScope() { slot = saved; }
};

// True for a function expression that was written without a name and has not been given one. The
// name is tested as well as the token because parseMethod() and parseDeclarations() both set a
// name without setting an identifier token. Null, which is what a variable without initializer
// passes, gives false.
bool isAnonymousFunction(ExpressionNode *e)
{
    if (!e || e->kind != Node::Kind_FunctionExpression)
        return false;
    auto *f = static_cast<FunctionExpression *>(e);
    return f->name.isEmpty() && !f->identifierToken().isValid();
}

} // namespace

// --- Functions ---------------------------------------------------------------

bool ParserImpl::atAsyncFunction()
{
    // "async" is an ordinary identifier to the scanner, so it is told by its text. The line break
    // matters: in "async function f() {}" it is a modifier, while "async", a line break and
    // "function f() {}" are an expression statement followed by a plain function.
    if (!at(Tok_Identifier) || !isText(u"async"))
        return false;
    bool newline = false;
    return peekKind(&newline) == Tok_Function && !newline;
}

bool ParserImpl::atAsyncMethod()
{
    // Decides by the next token whether "async" is a modifier or the member's own name. In "async
    // load() {}", "async *items() {}" and "async [key]() {}" it is a modifier. In "async() {}",
    // "async = 1" and "async;" it is the name, since "(", "=" and ";" are not in the list below. A
    // line break after it also makes it a name.
    if (!at(Tok_Identifier) || !isText(u"async"))
        return false;
    bool newline = false;
    const int next = peekKind(&newline);
    if (newline)
        return false;
    return next == Tok_Star || next == Tok_LBracket || next == Tok_NumericLiteral ||
           next == Tok_PrivateName || isStringKind(next) || isIdentifierNameKind(next);
}

// Reads a function from its "async" or "function" token to the closing brace; the part from "(" on
// is left to parseFunctionRest(). Both keywords are skipped without a test, so the caller must
// already have seen "function" or atAsyncFunction(). With nameRequired false a missing name is
// accepted, as in "export default function () {}". Null means that an error was reported.
FunctionExpression *ParserImpl::parseFunction(FunctionForm form, bool nameRequired)
{
    SourceLocation asyncToken;
    if (at(Tok_Identifier)) { // "async", see atAsyncFunction()
        asyncToken = loc();
        advance();
    }
    const SourceLocation functionToken = loc();
    advance();
    SourceLocation starToken;
    const bool generator = eat(Tok_Star, &starToken);
    VStringView name;
    SourceLocation nameToken;
    if (isIdentifierKind(kind())) {
        // spell() and loc() describe the current token, so both have to be read before advance()
        // moves on. The same order is kept wherever this code stores a name.
        name = spell();
        nameToken = loc();
        if (m_earlyErrors && !checkBindingName(name, nameToken))
            return nullptr;
        advance();
    } else if (nameRequired) {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    // A declaration node needs both the declaration form and a name. "export default function ()
    // {}" asks for the declaration form but has no name, so it becomes a FunctionExpression, and
    // code that looks at the node kind, such as declareFunctionName(), does not take it for a
    // declaration.
    FunctionExpression *function = form == FunctionDeclarationForm && nameToken.isValid()
                                       ? make<FunctionDeclaration>(name, nullptr, nullptr)
                                       : make<FunctionExpression>(name, nullptr, nullptr);
    function->setAsyncToken(asyncToken, m_engine->pool());
    function->isAsync = asyncToken.isValid();
    function->setFunctionToken(functionToken, m_engine->pool());
    function->setStarToken(starToken, m_engine->pool());
    function->isGenerator = generator;
    function->setIdentifierToken(nameToken, m_engine->pool());
    return parseFunctionRest(function, generator) ? function : nullptr;
}

// Reads parameters, optional return type and body into a node the caller has already made, and is
// shared by parseFunction() and parseMethod(). The three guards are undone on each return, so the
// outer context and scope come back after an error too. False leaves the node partly filled, and
// the callers then drop it.
bool ParserImpl::parseFunctionRest(FunctionExpression *function, bool generator, bool method,
                                   bool derivedConstructor)
{
    // Nested functions recurse through here, so the depth is tested before anything is read or
    // changed.
    DepthGuard guard(this);
    if (!guard.ok)
        return false;
    ContextGuard context(this);
    ScopeGuard scope(this, ScopeKind::Function);
    enterFunction(function, method);
    // These two flags describe this function alone; the ContextGuard above brings the outer values
    // back at the end. superCall is set just for the constructor of a class with an extends
    // clause, as worked out in parseClass().
    m_ctx.generator = generator;
    m_ctx.superCall = derivedConstructor;
    function->setLparenToken(expect(Tok_LParen), m_engine->pool());
    if (!ok())
        return false;
    // A null list can mean "()" as well as an error, so ok() has to be asked and not the pointer.
    function->formals = parseFormals();
    if (!ok())
        return false;
    function->setRparenToken(expect(Tok_RParen), m_engine->pool());
    if (ok() && !checkParametersPlain(function->lparenToken()))
        return false;
    if (ok() && at(Tok_Colon))
        function->typeAnnotation = parseTypeAnnotation();
    if (!ok())
        return false;
    // JavaScript forbids a "use strict" directive in a function that has a default, rest or
    // pattern parameter. Whether the list is simple must therefore be known before the body and
    // its directives are read.
    m_ctx.simpleParameters = isSimpleParameterList(function->formals);
    // The parameters are declared before the body is read and in the same function scope, because
    // the body opens no scope of its own here. In "function f(a) { let a; }" the parameter is thus
    // already on record when the let is declared.
    if (!declareParameters(function->formals))
        return false;
    function->setLbraceToken(expect(Tok_LBrace), m_engine->pool());
    if (!ok())
        return false;
    // The second argument says that the body may open with directives. An empty body gives a null
    // list, so the next line tests ok() and not the pointer.
    function->body = parseStatementList(Tok_RBrace, true);
    // The parameter rules wait until the body has been read, because a "use strict" inside it
    // makes the whole function strict, its parameters included. The strictness outside the
    // function is passed along, since m_ctx may hold a different value by now.
    if (!ok() || !checkParameterRules(function, method, context.saved.strict))
        return false;
    function->setRbraceToken(expect(Tok_RBrace), m_engine->pool());
    return ok();
}

FormalParameterList *ParserImpl::parseFormals()
{
    // While the loop runs, list points at the newest entry, and finish() turns that into the first
    // one. Each of the list builders below works this way, so a list must not be handed on before
    // finish(). No parameters give null.
    FormalParameterList *list = nullptr;
    while (ok() && !at(Tok_RParen)) {
        PatternElement *element;
        if (at(Tok_Ellipsis)) {
            advance();
            element = parseBindingElement(true);
            if (!element)
                return nullptr;
            element->type = PatternElement::RestElement;
            list = list ? make<FormalParameterList>(list, element)
                        : make<FormalParameterList>(element);
            // A rest element has to be the last one. For "(...a, b)" the loop stops at the comma,
            // and the caller's expect() of ")" reports the error.
            break;
        }
        element = parseBindingElement(true);
        if (!element)
            return nullptr;
        list = list ? make<FormalParameterList>(list, element) : make<FormalParameterList>(element);
        if (!at(Tok_Comma))
            break;
        // The comma is stored on the entry in front of it, which is still the newest. After a
        // trailing comma, as in "(a, )", the loop condition sees ")" and ends without asking for
        // another parameter.
        list->commaToken = loc();
        advance();
    }
    return list ? list->finish() : nullptr;
}

// Reads one target with its optional type and optional value, in that order, for parameters,
// variables and catch parameters. allowIn is false in a for head, where the "in" of "for (var a =
// 1 in b)" must be left for parseFor() and not be taken as an operator of the value.
PatternElement *ParserImpl::parseBindingElement(bool allowType, bool allowIn)
{
    PatternElement *element;
    if (at(Tok_LBracket) || at(Tok_LBrace)) {
        Pattern *pattern = parseBindingPattern();
        if (!pattern)
            return nullptr;
        // A pattern has no name of its own. Code further down tells it from a plain name by
        // bindingTarget, for instance to demand an initializer or to choose how a catch parameter
        // is declared.
        element = make<PatternElement>(pattern, nullptr, PatternElement::Binding);
    } else if (isIdentifierKind(kind())) {
        element = make<PatternElement>(spell(), nullptr);
        element->identifierToken = loc();
        if (m_earlyErrors && !checkBindingName(element->bindingIdentifier, loc()))
            return nullptr;
        advance();
    } else {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    if (allowType && at(Tok_Colon)) {
        element->typeAnnotation = parseTypeAnnotation();
        if (!element->typeAnnotation)
            return nullptr;
    }
    if (at(Tok_Eq)) {
        element->equalToken = loc();
        advance();
        // The value is an assignment expression, so it stops at a comma; in "a = 1, b" the b
        // begins the next element.
        element->initializer = parseAssignment(allowIn);
        if (!element->initializer)
            return nullptr;
    }
    return element;
}

// Must be called at "[" or "{", since anything but "[" is read as an object literal. A literal
// accepts more than a declaration may bind, "[a.b]" for example, so the check follows once the
// whole literal has been read, and its error is placed at the literal's first token. The false
// marks a declaration; the head of a for loop passes true for its assignment targets.
Pattern *ParserImpl::parseBindingPattern()
{
    // Read as a literal, then turned into a target.
    ExpressionNode *e = at(Tok_LBracket) ? parseArrayLiteral() : parseObjectLiteral();
    if (!e)
        return nullptr;
    Pattern *pattern = e->patternCast();
    if (!toBindingPattern(pattern, false)) {
        syntaxError(e->firstSourceLocation(), VString::fromUtf8("Invalid destructuring pattern"));
        return nullptr;
    }
    return pattern;
}

// Reads a method from "(" on; the caller has read the modifiers and the key. The function is
// stored as the property's initializer and also returned. property->type must be set before the
// call, since it decides whether the accessor rules are applied.
FunctionExpression *ParserImpl::parseMethod(PatternProperty *property, bool generator,
                                            const SourceLocation &asyncToken,
                                            bool derivedConstructor)
{
    VStringView name;
    // The function takes its name from a key that is an identifier or a string: both run() {} and
    // "run"() {} give run. With another kind of key, or none, the name stays empty.
    if (property->name) {
        if (property->name->kind == Node::Kind_IdentifierPropertyName)
            name = static_cast<IdentifierPropertyName *>(property->name)->id;
        else if (property->name->kind == Node::Kind_StringLiteralPropertyName)
            name = static_cast<StringLiteralPropertyName *>(property->name)->id;
    }
    auto *function = make<FunctionExpression>(name, nullptr, nullptr);
    function->isGenerator = generator;
    function->setAsyncToken(asyncToken, m_engine->pool());
    function->isAsync = asyncToken.isValid();
    if (!parseFunctionRest(function, generator, true, derivedConstructor))
        return nullptr;
    // Getters and setters are checked after the function has been read, when the formals are
    // complete. Errors in the body are therefore reported ahead of a wrong number of parameters.
    if (V_UNLIKELY(property->type != PatternElement::Method) && m_earlyErrors &&
        !checkAccessorParameters(property->type == PatternElement::Getter, function))
        return nullptr;
    property->initializer = function;
    return function;
}

bool ParserImpl::checkAccessorParameters(bool getter, const FunctionExpression *function)
{
    // A getter takes no parameter, a setter exactly one that is no rest.
    const FormalParameterList *formals = function->formals;
    // Each error is placed at the parameter that is too many, so the getter reports its first one
    // and the setter its second.
    if (getter) {
        if (!formals)
            return true;
        earlyError(formals->element->firstSourceLocation(), "A getter takes no parameters");
        return false;
    }
    if (!formals) {
        // An empty list has no parameter to point at, so the error goes to the closing
        // parenthesis.
        earlyError(function->rparenToken(), "A setter takes exactly one parameter");
        return false;
    }
    if (formals->next) {
        earlyError(formals->next->element->firstSourceLocation(),
                   "A setter takes exactly one parameter");
        return false;
    }
    if (formals->element->type == PatternElement::RestElement) {
        earlyError(formals->element->firstSourceLocation(),
                   "A setter parameter cannot be a rest parameter");
        return false;
    }
    return true;
}

// Reads a class from its "class" token, which the caller has checked, to the closing brace. Each
// turn of the member loop reads the modifiers, then the key, then a method or a field, and appends
// one property to the list. The two local structs undo strict mode and the private names on each
// return. A ClassDeclaration is made just when a declaration is asked for and a name is present.
ClassExpression *ParserImpl::parseClass(bool declaration, bool nameRequired)
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    const SourceLocation classToken = loc();
    advance();
    // All parts of a class are strict code.
    struct StrictCode
    {
        Context &ctx;
        bool saved;
        ~StrictCode() { ctx.strict = saved; }
    } strictCode{m_ctx, m_ctx.strict};
    // Set before the name and the extends clause are read, because these already count as strict
    // code. The struct above puts the old value back even when the function leaves early.
    m_ctx.strict = true;
    VStringView name;
    SourceLocation nameToken;
    if (isIdentifierKind(kind())) {
        name = spell();
        nameToken = loc();
        if (m_earlyErrors && !checkBindingName(name, nameToken))
            return nullptr;
        advance();
    } else if (nameRequired) {
        expectedError(Tok_Identifier);
        return nullptr;
    }
    ExpressionNode *heritage = nullptr;
    SourceLocation extendsToken;
    // The superclass may be any left-hand side expression, such as "mixin(Base)". Whether there is
    // one also decides further down if a constructor may call super().
    if (eat(Tok_Extends, &extendsToken)) {
        heritage = parseLeftHandSide();
        if (!heritage)
            return nullptr;
    }
    ClassExpression *c = declaration && nameToken.isValid()
                             ? make<ClassDeclaration>(name, heritage, nullptr)
                             : make<ClassExpression>(name, heritage, nullptr);
    c->classToken = classToken;
    c->identifierToken = nameToken;
    c->extendsToken = extendsToken;
    c->lbraceToken = expect(Tok_LBrace);
    // Private names are allowed from here to the closing brace.
    struct ClassBody
    {
        ParserImpl *p;
        // Number of private names on record when this class opens. The entries from here on belong
        // to this class: an inner class cuts its own off again before the member that contains it
        // is recorded.
        size_t privateBase;
        ~ClassBody()
        {
            --p->m_classDepth;
            p->m_privateNames.resize(privateBase);
        }
    } body{this, m_privateNames.size()};
    ++m_classDepth;
    ClassElementList *list = nullptr;
    // Adds a member in source order. A valid static token marks the member as static, so
    // non-static members pass an empty location.
    auto append = [&](PatternProperty *property, const SourceLocation &staticToken) {
        list = list ? make<ClassElementList>(list, property, staticToken.isValid())
                    : make<ClassElementList>(property, staticToken.isValid());
        list->staticToken = staticToken;
    };
    while (ok() && !at(Tok_RBrace)) {
        // Stray semicolons between members are allowed and leave nothing in the tree.
        if (eat(Tok_Semicolon))
            continue;
        SourceLocation staticToken;
        // "static" is a modifier unless the next token shows that it is the member's name. "static
        // x = 1" and "static run() {}" are static members, while "static() {}", "static = 1",
        // "static;" and a "static" right before "}" declare a member called static.
        if (at(Tok_Identifier) && isText(u"static")) {
            const int next = peekKind();
            if (next == Tok_LBrace) {
                // static { statements }: run once, like a method body.
                staticToken = loc();
                advance();
                // The block is kept as a function expression with neither name nor parameters, so
                // its braces and statements have the usual places in the tree.
                auto *block = make<FunctionExpression>(VStringView(), nullptr, nullptr);
                block->setLbraceToken(loc(), m_engine->pool());
                advance();
                {
                    // The block has a context and a scope of its own. The extra braces around
                    // these lines end both guards before the closing brace of the block is read,
                    // so the rest of the class is read in the class's own state.
                    ContextGuard blockContext(this);
                    ScopeGuard blockScope(this, ScopeKind::Function);
                    enterFunction(nullptr, true);
                    block->body = parseStatementList(Tok_RBrace);
                }
                // The body is null for "static {}" too, so success is told by ok().
                if (!ok())
                    return nullptr;
                block->setRbraceToken(expect(Tok_RBrace), m_engine->pool());
                if (!ok())
                    return nullptr;
                append(make<PatternProperty>(nullptr, block, PatternElement::StaticBlock),
                       staticToken);
                continue;
            }
            if (next != Tok_LParen && next != Tok_Eq && next != Tok_Semicolon &&
                next != Tok_RBrace) {
                staticToken = loc();
                advance();
            }
        }
        bool generator = false;
        PatternElement::ElementType type = PatternElement::Method;
        SourceLocation asyncToken;
        if (atAsyncMethod()) {
            asyncToken = loc();
            advance();
        }
        if (at(Tok_Star)) {
            generator = true;
            advance();
        } else if (at(Tok_Identifier) && (isText(u"get") || isText(u"set"))) {
            // As with static, "get" and "set" are names when one of these four tokens follows:
            // "get x() {}" is a getter, "get() {}" is a method called get, and "get = 1" is a
            // field.
            const int next = peekKind();
            if (next != Tok_LParen && next != Tok_Eq && next != Tok_Semicolon &&
                next != Tok_RBrace) {
                // The text has to be read before advance(), after which the current token is the
                // key.
                type = isText(u"get") ? PatternElement::Getter : PatternElement::Setter;
                advance();
            }
        }
        // Noted now because parsePropertyName() moves past the token.
        const bool isPrivate = at(Tok_PrivateName);
        PropertyName *propertyName = parsePropertyName(true);
        if (!propertyName)
            return nullptr;
        PatternProperty *property;
        // A modifier settles that this is a method; without one the "(" after the key does. "x()
        // {}" takes this branch, while "x = 1" and "x;" go to the field branch.
        if (generator || asyncToken.isValid() || type != PatternElement::Method || at(Tok_LParen)) {
            property = make<PatternProperty>(propertyName, nullptr, type);
            // Only the real constructor of a class with a superclass may call super(). A static
            // method, an accessor, a generator or an async method called constructor does not
            // count, and neither does a constructor in a class without extends.
            const bool constructor = heritage && !staticToken.isValid() &&
                                     type == PatternElement::Method && !generator &&
                                     !asyncToken.isValid() && isConstructorName(propertyName);
            if (!parseMethod(property, generator, asyncToken, constructor))
                return nullptr;
        } else {
            // A field: name [= value], ended by ";", a line break or "}".
            property = make<PatternProperty>(propertyName, nullptr, PatternElement::Field);
            if (at(Tok_Eq)) {
                property->equalToken = loc();
                advance();
                // JavaScript evaluates a field's value as if it stood in a method, so it is read
                // in a function context of its own. The guard ends with this block, before the end
                // of the field is looked for.
                ContextGuard context(this);
                enterFunction(nullptr, true);
                property->initializer = parseAssignment(true);
                if (!property->initializer)
                    return nullptr;
            }
            consumeSemicolon();
            if (!ok())
                return nullptr;
        }
        if (isPrivate)
            m_privateNames.push_back(PrivateNameEntry{
                static_cast<IdentifierPropertyName *>(propertyName)->id,
                propertyName->propertyNameToken, int(property->type), staticToken.isValid()});
        append(property, staticToken);
    }
    // Must run while the entries are still in m_privateNames; the destructor of body removes them
    // on return. All members have been read by now, so a clash is found whichever declaration
    // comes first.
    if (ok() && !checkPrivateNames(body.privateBase))
        return nullptr;
    c->rbraceToken = expect(Tok_RBrace);
    if (!ok())
        return nullptr;
    // A class without members has a null list.
    c->elements = list ? list->finish() : nullptr;
    return c;
}

bool ParserImpl::checkPrivateNames(size_t base)
{
    // Each private name is declared once in its class, except that a getter
    // and a setter (both static or neither) may share one.
    const auto first = m_privateNames.begin() + std::ptrdiff_t(base);
    const auto last = m_privateNames.end();
    // A single name cannot clash, which spares the usual small class the sort.
    if (last - first < 2)
        return true;
    auto text = [](const PrivateNameEntry &e) {
        return std::u16string_view(e.name.utf16(), size_t(e.name.size()));
    };
    // Brings equal names next to each other, and within one name keeps the order of the source,
    // which the rule below depends on. The tail of m_privateNames is reordered in place; that does
    // no harm, because parseClass() drops these entries right after the check.
    std::sort(first, last, [&](const PrivateNameEntry &a, const PrivateNameEntry &b) {
        const int c = text(a).compare(text(b));
        return c != 0 ? c < 0 : a.token.offset < b.token.offset;
    });
    // The two may come in either order, but both have to be static or both not.
    auto isAccessorPair = [](const PrivateNameEntry &a, const PrivateNameEntry &b) {
        return a.isStatic == b.isStatic &&
               ((a.type == PatternElement::Getter && b.type == PatternElement::Setter) ||
                (a.type == PatternElement::Setter && b.type == PatternElement::Getter));
    };
    const PrivateNameEntry *duplicate = nullptr;
    // Walks over the runs of equal names; runEnd is one past the end of the run that starts at it.
    for (auto it = first; it != last;) {
        auto runEnd = it + 1;
        while (runEnd != last && text(*runEnd) == text(*it))
            ++runEnd;
        // At most the first two entries of a run can be legal together. With "get #a, set #a, #a"
        // the pair is fine and the third entry is bad. With "#a, get #a, set #a" the first two are
        // no pair, so the second is bad, although an accessor pair follows.
        if (runEnd - it > 1) {
            // The first declaration that breaks the rule.
            const PrivateNameEntry *bad =
                isAccessorPair(it[0], it[1]) ? (runEnd - it > 2 ? &it[2] : nullptr) : &it[1];
            // The runs are in order of name and not of position, so the smallest offset is kept.
            // The error then points at the first offending declaration in the source.
            if (bad && (!duplicate || bad->token.offset < duplicate->token.offset))
                duplicate = bad;
        }
        it = runEnd;
    }
    if (!duplicate)
        return true;
    VString message = VString::fromUtf8("Duplicate private name `");
    message += VString(duplicate->name);
    message += VString::fromUtf8("`");
    syntaxError(duplicate->token, message);
    return false;
}

// --- Statements ----------------------------------------------------------------

StatementList *ParserImpl::parseStatementList(int endKind, bool directives)
{
    // Null stands for an empty list as well as for an error, so callers have to test ok(). The
    // loop also stops at the end of the input without complaint; the caller's expect() of the
    // closing token then reports what is missing.
    StatementList *list = nullptr;
    // Directives are the leading string statements, such as "use strict". They are looked at just
    // where the caller allows them and early errors are on. noteDirective() gets a pointer to this
    // flag, so it can end the prologue, after which the remaining items skip the call.
    bool prologue = directives && m_earlyErrors;
    // Lives outside the loop because it concerns several items: JavaScript also refuses an old
    // octal escape in a directive that stands before "use strict".
    SourceLocation octal;
    while (ok() && !at(endKind) && !at(Tok_EndOfInput)) {
        Node *item = parseStatementListItem();
        if (!item)
            return nullptr;
        if (V_UNLIKELY(prologue) && !noteDirective(item, &prologue, &octal))
            return nullptr;
        list = list ? make<StatementList>(list, item) : make<StatementList>(item);
    }
    return list ? list->finish() : nullptr;
}

// "let" is an ordinary identifier to the scanner, and sloppy code may use it as a variable. "let
// a", "let [a] = b" and "let {a} = b" are declarations, while in "let = 5" and "let(x)" it is a
// plain name.
bool ParserImpl::atLetDeclaration()
{
    if (!at(Tok_Identifier) || !isText(u"let"))
        return false;
    const int next = peekKind();
    return isIdentifierKind(next) || next == Tok_LBracket || next == Tok_LBrace;
}

Node *ParserImpl::parseStatementListItem()
{
    // A "{a = 1}" left over from the statement's expressions is an error
    // (only plain JavaScript records them).
    const size_t coverBase = m_coverInitializers.size();
    // Entries below coverBase belong to enclosing expressions that are still being read and may
    // yet turn into patterns, so just those added by this item are judged here.
    Node *item = parseStatementListItemUnchecked();
    if (V_UNLIKELY(m_coverInitializers.size() > coverBase) && item &&
        !checkCoverInitializers(coverBase))
        return nullptr;
    return item;
}

// Records the name of a function or class declaration in the current scope, and returns false when
// that is an error. Any other node, a variable statement for instance, gives true, so
// parseExportDeclaration() can pass whatever it has read.
bool ParserImpl::declareFunctionName(const Node *declaration)
{
    if (!m_earlyErrors || !declaration)
        return true;
    VStringView name;
    SourceLocation token;
    DeclKind kind = DeclKind::Lexical;
    if (declaration->kind == Node::Kind_FunctionDeclaration) {
        auto *f = static_cast<const FunctionExpression *>(declaration);
        name = f->name;
        token = f->identifierToken();
        // No open scope means the top level of the program.
        const ScopeKind scope = m_scopes.empty() ? ScopeKind::TopLevel : m_scopes.back().kind;
        // Directly in a function or at the top of a script, a function behaves like a var and may
        // be declared twice. At the top of a module it is a lexical name.
        if (scope == ScopeKind::Function || (scope == ScopeKind::TopLevel && !m_module))
            kind = DeclKind::Var;
        else if (!m_ctx.strict && !f->isGenerator && !f->isAsync)
            kind = DeclKind::Function;
    } else if (declaration->kind == Node::Kind_ClassDeclaration) {
        // A class keeps the kind set at the start, so it is lexical in every scope.
        auto *c = static_cast<const ClassExpression *>(declaration);
        name = c->name;
        token = c->identifierToken;
    } else {
        return true;
    }
    // An anonymous function or class has no name to declare.
    if (!token.isValid())
        return true;
    return declare(name, token, kind);
}

// Takes the declarations that are allowed in a list of statements but not as the body of an if or
// a loop: functions, async functions and classes. All else goes to parseStatement(), which treats
// these same keywords as errors.
Node *ParserImpl::parseStatementListItemUnchecked()
{
    switch (kind()) {
    case Tok_Identifier:
        if (!atAsyncFunction())
            return parseStatement();
        [[fallthrough]];
    case Tok_Function: {
        DepthGuard guard(this);
        if (!guard.ok)
            return nullptr;
        ConstructScope scope(m_constructStart, m_tok.offset);
        // The name is declared after the function has been read, and by then the function's own
        // scope is closed, so the name lands in the scope around it.
        Node *function = parseFunction(FunctionDeclarationForm, true);
        return function && declareFunctionName(function) ? function : nullptr;
    }
    case Tok_Class: {
        ConstructScope scope(m_constructStart, m_tok.offset);
        Node *c = parseClass(true, true);
        return c && declareFunctionName(c) ? c : nullptr;
    }
    default:
        return parseStatement();
    }
}

// Reads one statement, chosen by its first token. Several pieces of state handed over by the
// caller are taken and cleared before the switch, so that statements nested in this one do not see
// them.
Statement *ParserImpl::parseStatement()
{
    DepthGuard guard(this);
    if (!guard.ok)
        return nullptr;
    // The value of a binding belongs to the binding's construct (a repair may
    // go back to the binding's colon).
    ConstructScope scope(m_constructStart, m_bindingValue ? m_constructStart : m_tok.offset);
    // Cleared at once, so just the outermost statement of a binding's value keeps the binding's
    // start. Statements nested in it set their own.
    m_bindingValue = false;
    // The labels written directly before this statement.
    const bool labelled = m_labelRunEnd == m_labels.size();
    // Label state is passed from parseExpressionStatement() through members. For "a: b: while (x)
    // ..." the run starts at index 0 and m_labelRunEnd is 2 when the while is reached, which
    // equals m_labels.size(), so the loop owns both labels. The members are then reset, and a
    // statement inside the loop body cannot claim these labels again.
    const size_t labelRunStart = m_labelRunStart;
    m_labelRunEnd = size_t(-1);
    m_statementLabelRun = labelled ? labelRunStart : size_t(-1);
    // Marks each label directly in front of a loop as a target for continue. It has to run before
    // the loop body is read, because parseContinueOrBreak() looks at the flag while reading the
    // body.
    auto loopLabels = [&]() {
        if (labelled) {
            for (size_t i = labelRunStart; i < m_labels.size(); ++i)
                m_labels[i].loop = true;
        }
    };
    switch (kind()) {
    case Tok_LBrace:
        return parseBlock();
    case Tok_Var:
        return parseVariableStatement(VariableScope::Var);
    case Tok_Const:
        return parseVariableStatement(VariableScope::Const);
    case Tok_Semicolon: {
        // The lone ";" is the whole statement, so there is nothing to parse and no semicolon to
        // insert.
        return makeLeaf<EmptyStatement>(&EmptyStatement::semicolonToken);
    }
    case Tok_If:
        return parseIf();
    case Tok_For: {
        loopLabels();
        LoopGuard loop(this, true);
        return parseFor();
    }
    case Tok_While: {
        loopLabels();
        LoopGuard loop(this, true);
        return parseWhile();
    }
    case Tok_Do: {
        loopLabels();
        LoopGuard loop(this, true);
        return parseDoWhile();
    }
    case Tok_Continue:
        return parseContinueOrBreak(true);
    case Tok_Break:
        return parseContinueOrBreak(false);
    case Tok_Return:
        return parseReturn();
    case Tok_Throw:
        return parseThrow();
    case Tok_With:
        return parseWith();
    case Tok_Switch: {
        // A switch can be left with break but gives continue no target. The false makes it count
        // as a break target and not as a loop, so "continue" inside it still refers to a loop
        // around the switch.
        LoopGuard target(this, false);
        return parseSwitch();
    }
    case Tok_Try:
        return parseTry();
    case Tok_Debugger: {
        auto *node = make<DebuggerStatement>();
        node->debuggerToken = loc();
        advance();
        node->semicolonToken = consumeSemicolon();
        return ok() ? node : nullptr;
    }
    // Reached where a single statement is required, as in "while (x) function f() {}". In a list
    // of statements these keywords are taken earlier, by parseStatementListItemUnchecked().
    case Tok_Function:
    case Tok_Class:
        syntaxError(loc(), VString::fromUtf8("Declarations are not allowed here"));
        return nullptr;
    case Tok_Identifier:
        if (atLetDeclaration())
            return parseVariableStatement(VariableScope::Let);
        return parseExpressionStatement();
    default:
        return parseExpressionStatement();
    }
}

// With ownScope false the caller has already opened the scope that the block's declarations go
// into. parseTry() needs this for catch, where the parameter and the block share one scope.
Block *ParserImpl::parseBlock(bool ownScope)
{
    // Optional, since the guard has to last to the end of the function but is not wanted in every
    // case.
    std::optional<ScopeGuard> scope;
    if (ownScope)
        scope.emplace(this, ScopeKind::Block);
    auto *block = make<Block>(nullptr);
    block->lbraceToken = expect(Tok_LBrace);
    if (!ok())
        return nullptr;
    // An empty block has a null list, so ok() decides here.
    block->statements = parseStatementList(Tok_RBrace);
    if (!ok())
        return nullptr;
    block->rbraceToken = expect(Tok_RBrace);
    return ok() ? block : nullptr;
}

// Reads an expression statement or a labelled statement. The two start alike, so the expression is
// read first and taken for a label if it is a lone identifier followed by ":".
Statement *ParserImpl::parseExpressionStatement()
{
    ExpressionNode *e = parseExpression(true);
    if (!e)
        return nullptr;
    if (at(Tok_Colon) && e->kind == Node::Kind_IdentifierExpression) {
        auto *id = static_cast<IdentifierExpression *>(e);
        const SourceLocation colon = loc();
        advance();
        struct LabelScope
        {
            ParserImpl *p;
            size_t size;
            // Removes the label again however the statement ends. A label can be used inside its
            // own statement and not after it, so "a: x; a: y;" is no redeclaration.
            ~LabelScope() { p->m_labels.resize(size); }
        } labelScope{this, m_labels.size()};
        if (m_earlyErrors) {
            // The search starts at labelBase, which leaves out the labels of enclosing functions.
            // An inner function may therefore use the same label again.
            for (size_t i = m_ctx.labelBase; i < m_labels.size(); ++i) {
                if (m_labels[i].name == id->name()) {
                    earlyError(id->identifierToken, "Label redeclared");
                    return nullptr;
                }
            }
            // Labels directly in front of one another share their statement.
            const size_t runStart =
                m_statementLabelRun != size_t(-1) ? m_statementLabelRun : m_labels.size();
            // runStart is computed first, because m_labels.size() has to be the index of the label
            // about to be added. In "a: b: for (;;) ..." label a starts a run at 0, and label b,
            // whose statement is itself labelled, takes over that 0 and not its own index 1.
            m_labels.push_back(Label{id->name(), false});
            m_labelRunStart = runStart;
            m_labelRunEnd = m_labels.size();
        }
        Node *body;
        if (m_earlyErrors && at(Tok_Function)) {
            // Sloppy code allows a labelled plain function declaration.
            if (m_ctx.strict) {
                earlyError(loc(), "Declarations are not allowed here");
                return nullptr;
            }
            body = parseStatementListItem();
        } else {
            // With early errors on, a label takes a statement, and parseStatement() refuses a
            // class here. Without them, a declaration is accepted after a label too.
            body = m_earlyErrors ? parseStatement() : parseStatementListItem();
        }
        if (!body)
            return nullptr;
        auto *node = make<LabelledStatement>(id->name(), body);
        node->identifierToken = id->identifierToken;
        node->colonToken = colon;
        return node;
    }
    const SourceLocation semicolon = consumeSemicolon();
    if (!ok())
        return nullptr;
    return makeExpressionStatement(e, semicolon);
}

// Reads the comma-separated part after var, let or const, for statements and for heads alike. At
// least one declaration is required, so the list is not null at finish(). A missing initializer is
// not judged here, because in a for head it is legal or not depending on what follows; callers use
// checkDeclarationInitializers().
VariableDeclarationList *ParserImpl::parseDeclarations(VariableScope scope,
                                                       const SourceLocation &kindToken,
                                                       bool allowIn, bool inFor)
{
    VariableDeclarationList *list = nullptr;
    for (;;) {
        PatternElement *element = parseBindingElement(true, allowIn);
        if (!element)
            return nullptr;
        // A pattern can bind several names, and each is declared as var or as lexical. This
        // happens after the element's value has been read.
        if (m_earlyErrors &&
            !declareBound(element, scope == VariableScope::Var ? DeclKind::Var : DeclKind::Lexical))
            return nullptr;
        element->scope = scope;
        // Elements of a for head carry the keyword themselves, because parseFor() may hand a
        // single element to the for-in/of node without the list around it.
        if (inFor) {
            element->declarationKindToken = kindToken;
            element->isForDeclaration = true;
        }
        // An anonymous function stored directly in a variable takes its name.
        if (isAnonymousFunction(element->initializer) && !element->bindingIdentifier.isEmpty())
            static_cast<FunctionExpression *>(element->initializer)->name =
                element->bindingIdentifier;
        list = list ? make<VariableDeclarationList>(list, element)
                    : make<VariableDeclarationList>(element);
        if (!at(Tok_Comma))
            break;
        list->commaToken = loc();
        advance();
    }
    return list->finish();
}

bool ParserImpl::checkDeclarationInitializers(const VariableDeclarationList *list)
{
    // Outside for-in/of heads, const declarations and patterns need a value.
    if (!m_earlyErrors)
        return true;
    // "const a;" and "let {b};" are errors, while "let a;" is fine. The scope of each element must
    // already be set, which parseDeclarations() does.
    for (const VariableDeclarationList *it = list; it; it = it->next) {
        const PatternElement *e = it->declaration;
        if (!e->initializer && (e->scope == VariableScope::Const || e->bindingTarget)) {
            earlyError(e->firstSourceLocation(), "Missing initializer in declaration");
            return false;
        }
    }
    return true;
}

Statement *ParserImpl::parseVariableStatement(VariableScope scope)
{
    const SourceLocation kindToken = loc();
    advance();
    VariableDeclarationList *list = parseDeclarations(scope, kindToken, true, false);
    // The check runs before the semicolon is consumed, so a missing value is reported ahead of a
    // missing semicolon.
    if (!list || !checkDeclarationInitializers(list))
        return nullptr;
    auto *node = make<VariableStatement>(list);
    node->declarationKindToken = kindToken;
    node->semicolonToken = consumeSemicolon();
    return ok() ? node : nullptr;
}

Statement *ParserImpl::parseIf()
{
    const SourceLocation ifToken = loc();
    advance();
    const SourceLocation lparen = expect(Tok_LParen);
    // The pattern used throughout for fixed tokens: after a failed expect() nothing more is read,
    // the pointer stays null, and one test below covers both failures. The error that was reported
    // first is the one that stands.
    ExpressionNode *condition = ok() ? parseExpression(true) : nullptr;
    if (!condition)
        return nullptr;
    const SourceLocation rparen = expect(Tok_RParen);
    Statement *thenStatement = ok() ? parseIfBody() : nullptr;
    if (!thenStatement)
        return nullptr;
    auto *node = make<IfStatement>(condition, thenStatement);
    node->ifToken = ifToken;
    node->lparenToken = lparen;
    node->rparenToken = rparen;
    // An "else" is taken by the innermost if that is still open, so in "if (a) if (b) x; else y;"
    // it belongs to "if (b)".
    if (eat(Tok_Else, &node->elseToken)) {
        node->elseStatement = parseIfBody();
        if (!node->elseStatement)
            return nullptr;
    }
    return node;
}

Statement *ParserImpl::parseIfBody()
{
    // Sloppy scripts allow a plain function declaration as the body, read
    // as if a block held it.
    if (!(m_earlyErrors && !m_ctx.strict && at(Tok_Function)))
        return parseStatement();
    // Opened before the function is read, so its name is declared in this block scope and not in
    // the one around the if.
    ScopeGuard scope(this, ScopeKind::Block);
    Node *function = parseStatementListItem();
    if (!function)
        return nullptr;
    auto *f = static_cast<FunctionExpression *>(function);
    // The allowance covers plain functions, and the star is seen only once the function has been
    // read. The cast above relies on the "function" token tested at the top, which leads
    // parseStatementListItem() to a function node.
    if (f->isGenerator) {
        earlyError(f->starToken(), "Declarations are not allowed here");
        return nullptr;
    }
    // The block is made up to hold the declaration, and its brace tokens stay unset since there
    // are none in the source.
    return make<Block>(make<StatementList>(function)->finish());
}

// `keyword ( expression ) statement`: the shape of while and with.
template<class T> Statement *ParserImpl::parseParenthesizedBody(SourceLocation T::*keywordField)
{
    // T needs a constructor taking the expression and the body, and fields for both parentheses.
    // The keyword has a different field name in each node type, so the caller passes a pointer to
    // that member.
    const SourceLocation keyword = loc();
    advance();
    const SourceLocation lparen = expect(Tok_LParen);
    ExpressionNode *expression = ok() ? parseExpression(true) : nullptr;
    if (!expression)
        return nullptr;
    const SourceLocation rparen = expect(Tok_RParen);
    Statement *body = ok() ? parseStatement() : nullptr;
    if (!body)
        return nullptr;
    auto *node = make<T>(expression, body);
    node->*keywordField = keyword;
    node->lparenToken = lparen;
    node->rparenToken = rparen;
    return node;
}

Statement *ParserImpl::parseWhile()
{
    // The loop itself is already counted by the LoopGuard in parseStatement(), so break and
    // continue in the body are accepted.
    return parseParenthesizedBody(&WhileStatement::whileToken);
}

Statement *ParserImpl::parseDoWhile()
{
    const SourceLocation doToken = loc();
    advance();
    Statement *body = parseStatement();
    if (!body)
        return nullptr;
    const SourceLocation whileToken = expect(Tok_While);
    // A failed expect() leads to empty locations and a null condition, so the test below catches a
    // missing "while" or "(" as well.
    const SourceLocation lparen = ok() ? expect(Tok_LParen) : SourceLocation();
    ExpressionNode *condition = ok() ? parseExpression(true) : nullptr;
    if (!condition)
        return nullptr;
    const SourceLocation rparen = expect(Tok_RParen);
    if (!ok())
        return nullptr;
    auto *node = make<DoWhileStatement>(body, condition);
    node->doToken = doToken;
    node->whileToken = whileToken;
    node->lparenToken = lparen;
    node->rparenToken = rparen;
    // A missing semicolon is inserted whatever follows.
    eat(Tok_Semicolon, &node->semicolonToken);
    return node;
}

// Reads all three loop forms. The head is read as a declaration or an expression first; if "in" or
// "of" follows, finishForEach() completes the loop, otherwise it goes on as the form with two
// semicolons. Tests that could refuse a correct head of another form wait until that token is
// known.
Statement *ParserImpl::parseFor()
{
    // let and const of the head belong to the loop.
    ScopeGuard headScope(this, ScopeKind::Block);
    const SourceLocation forToken = loc();
    advance();
    SourceLocation awaitToken;
    // "await" is looked for by its text and just in async code. Its token then obliges the loop to
    // be a for-of; each other outcome below ends in an error.
    if (m_ctx.async && at(Tok_Identifier) && isText(u"await")) {
        awaitToken = loc();
        advance();
    }
    const SourceLocation lparen = expect(Tok_LParen);
    if (!ok())
        return nullptr;

    // Completes a for-in or for-of from the "in" or "of" token on, with lhs already read and
    // checked. It takes anything but "in" for "of" and skips it untested, so it may be called just
    // when the current token is one of the two.
    auto finishForEach = [&](Node *lhs) -> Statement * {
        const bool isOf = !at(Tok_In);
        if (awaitToken.isValid() && !isOf) {
            syntaxError(loc(), VString::fromUtf8("Expected token `of`"));
            return nullptr;
        }
        const SourceLocation inOf = loc();
        advance();
        // The two forms differ by the language's grammar: "for (x in a, b)" takes a whole comma
        // expression, while "for (x of a, b)" is an error, because after a the ")" is expected.
        ExpressionNode *iterated = isOf ? parseAssignment(true) : parseExpression(true);
        if (!iterated)
            return nullptr;
        const SourceLocation rparen = expect(Tok_RParen);
        Statement *body = ok() ? parseStatement() : nullptr;
        if (!body)
            return nullptr;
        auto *node = make<ForEachStatement>(lhs, iterated, body);
        node->type = isOf ? ForEachType::Of : ForEachType::In;
        node->forToken = forToken;
        node->awaitToken = awaitToken;
        node->lparenToken = lparen;
        node->inOfToken = inOf;
        node->rparenToken = rparen;
        return node;
    };
    // "of" is no keyword, so it is compared by text.
    auto atInOf = [&]() { return at(Tok_In) || (at(Tok_Identifier) && isText(u"of")); };

    VariableDeclarationList *declarations = nullptr;
    ExpressionNode *initialiser = nullptr;
    // A for-of target may not start with "let", nor be "async" alone
    // (except in for await): "for (async of => {};;)" is a loop.
    const bool startsWithLet = at(Tok_Identifier) && isText(u"let");
    if (at(Tok_Identifier) && isText(u"async")) {
        bool newline = false;
        VStringView next;
        // Two tokens of lookahead settle this. "async of =>" starts an arrow function and is left
        // to the expression branch below, while "async of" before anything else would be a for-of
        // over async. A line break after async rules the arrow function out as well.
        if (peekKind(&newline, &next) == Tok_Identifier && next == VStringView(u"of")) {
            if (awaitToken.isValid()) {
                auto *lhs =
                    makeLeaf<IdentifierExpression>(&IdentifierExpression::identifierToken, spell());
                return finishForEach(lhs);
            }
            if (newline || peekSecondKind() != Tok_Arrow) {
                syntaxError(loc(), VString::fromUtf8("A for-of target cannot start with async"));
                return nullptr;
            }
        }
    }
    if (at(Tok_Var) || at(Tok_Const) || atLetDeclaration()) {
        const VariableScope scope = at(Tok_Var)     ? VariableScope::Var
                                    : at(Tok_Const) ? VariableScope::Const
                                                    : VariableScope::Let;
        const SourceLocation kindToken = loc();
        advance();
        // allowIn is false, so "in" ends a value and stays visible to atInOf(). The final true
        // marks the elements as belonging to a for head.
        declarations = parseDeclarations(scope, kindToken, false, true);
        if (!declarations)
            return nullptr;
        // Only a single declaration can be iterated over. With "for (var a, b of c)" this branch
        // is skipped, and the expect() of ";" further down reports the "of".
        if (atInOf() && !declarations->next) {
            const PatternElement *e = declarations->declaration;
            // Only a sloppy `for (var name = value in ...)` keeps its value.
            if (m_earlyErrors && e->initializer &&
                (m_ctx.strict || !at(Tok_In) || scope != VariableScope::Var || e->bindingTarget)) {
                // "for (var a = 1 in b)" passes in sloppy code. The same head with "of", with let
                // or const, with a pattern, or in strict code is refused.
                earlyError(e->equalToken, "Initializer in a for-in/of head");
                return nullptr;
            }
            return finishForEach(declarations->declaration);
        }
        // "for (let of x)" is read as a declaration of a variable called of, with x left over. The
        // conditions spare the legal heads: "for (let of;;)" is at a semicolon, "for (let of =
        // 1;;)" has a value, "for (let of, a;;)" has a second entry, and "for (let of of x)" has
        // already returned above.
        if (scope == VariableScope::Let && !at(Tok_Semicolon) && !declarations->next &&
            !declarations->declaration->initializer &&
            declarations->declaration->bindingIdentifier == VStringView(u"of")) {
            // "for (let of x)": no declaration of "of", and no for-of over let.
            syntaxError(kindToken, VString::fromUtf8("A for-of target cannot start with let"));
            return nullptr;
        }
        // Neither "in" nor "of" followed, so this is the plain form, in which a const or a pattern
        // needs its value.
        if (!checkDeclarationInitializers(declarations))
            return nullptr;
    } else if (!at(Tok_Semicolon)) {
        // Read without the in operator, so that "for (a in b)" stops after a. It covers a loop's
        // start expression and a for-in/of target alike.
        initialiser = parseExpression(false);
        if (!initialiser)
            return nullptr;
        // Concerns heads such as "for (let.x of y)", which are refused. "for (let.x in y)" is not
        // affected, as the test is for "of" alone.
        if (startsWithLet && at(Tok_Identifier) && isText(u"of")) {
            syntaxError(initialiser->firstSourceLocation(),
                        VString::fromUtf8("A for-of target cannot start with let"));
            return nullptr;
        }
        if (atInOf()) {
            // An array or object literal was read as an expression and is now turned into an
            // assignment pattern, as in "for ([a, b] of pairs)". Other targets have to be
            // something that can be assigned to.
            if (Pattern *pattern = initialiser->patternCast()) {
                if (!toBindingPattern(pattern, true)) {
                    syntaxError(initialiser->firstSourceLocation(),
                                VString::fromUtf8("Invalid destructuring target"));
                    return nullptr;
                }
            } else if (m_earlyErrors &&
                       !checkSimpleTarget(initialiser, "Invalid for-in/of left-hand side")) {
                return nullptr;
            }
            return finishForEach(initialiser);
        }
    }
    // "for await" has no form with semicolons. The for-of heads have returned by now, so the token
    // at hand is where "of" is missing.
    if (awaitToken.isValid()) {
        syntaxError(loc(), VString::fromUtf8("Expected token `of`"));
        return nullptr;
    }
    const SourceLocation first = expect(Tok_Semicolon);
    ExpressionNode *condition = nullptr;
    // Condition and update may both be left out and are then null, so "for (;;)" is accepted.
    if (ok() && !at(Tok_Semicolon)) {
        condition = parseExpression(true);
        if (!condition)
            return nullptr;
    }
    const SourceLocation second = expect(Tok_Semicolon);
    ExpressionNode *update = nullptr;
    if (ok() && !at(Tok_RParen)) {
        update = parseExpression(true);
        if (!update)
            return nullptr;
    }
    const SourceLocation rparen = expect(Tok_RParen);
    Statement *body = ok() ? parseStatement() : nullptr;
    if (!body)
        return nullptr;
    ForStatement *node = declarations ? make<ForStatement>(declarations, condition, update, body)
                                      : make<ForStatement>(initialiser, condition, update, body);
    node->forToken = forToken;
    node->lparenToken = lparen;
    node->firstSemicolonToken = first;
    node->secondSemicolonToken = second;
    node->rparenToken = rparen;
    return node;
}

Statement *ParserImpl::parseContinueOrBreak(bool isContinue)
{
    const SourceLocation keyword = loc();
    advance();
    VStringView label;
    SourceLocation labelToken;
    // A label has to be on the same line. In "break" followed by a line break and "foo", the break
    // has no label and foo starts the next statement.
    if (isIdentifierKind(kind()) && !m_tok.newlineBefore) {
        label = spell();
        labelToken = loc();
        advance();
    }
    if (m_earlyErrors) {
        bool found = false;
        if (labelToken.isValid()) {
            // Searches from the innermost label outwards and stops at the labels of the enclosing
            // function. The decrement sits in the condition because the index is unsigned: with
            // two labels and base 0 it visits 1, then 0, and ends without wrapping round.
            for (size_t i = m_labels.size(); i-- > m_ctx.labelBase;) {
                if (m_labels[i].name == label) {
                    // break may name any enclosing label, continue only one that stands in front
                    // of a loop. "a: { continue a; }" finds the label but fails, since its loop
                    // flag was not set.
                    found = !isContinue || m_labels[i].loop;
                    break;
                }
            }
        } else {
            // Without a label the counters decide. Inside a switch that stands in no loop, break
            // is accepted and continue is not.
            found = isContinue ? m_ctx.loops > 0 : m_ctx.breakTargets > 0;
        }
        if (!found) {
            const char *message =
                labelToken.isValid()
                    ? (isContinue ? "Undefined continue target label"
                                  : "Undefined break target label")
                    : (isContinue ? "continue outside a loop" : "break outside a loop or switch");
            earlyError(labelToken.isValid() ? labelToken : keyword, message);
            return nullptr;
        }
    }
    const SourceLocation semicolon = consumeSemicolon();
    if (!ok())
        return nullptr;
    if (isContinue) {
        auto *node = make<ContinueStatement>(label);
        node->continueToken = keyword;
        node->identifierToken = labelToken;
        node->semicolonToken = semicolon;
        return node;
    }
    auto *node = make<BreakStatement>(label);
    node->breakToken = keyword;
    node->identifierToken = labelToken;
    node->semicolonToken = semicolon;
    return node;
}

Statement *ParserImpl::parseReturn()
{
    if (m_earlyErrors && !m_ctx.function) {
        earlyError(loc(), "Return outside a function");
        return nullptr;
    }
    const SourceLocation returnToken = loc();
    advance();
    ExpressionNode *expression = nullptr;
    // "return" can stand alone before ";", "}", a line break or the end of the input. A value on
    // the next line is thus not part of the statement.
    if (!at(Tok_Semicolon) && !canInsertSemicolon()) {
        expression = parseExpression(true);
        if (!expression)
            return nullptr;
    }
    const SourceLocation semicolon = consumeSemicolon();
    if (!ok())
        return nullptr;
    // The size of this node depends on the expression and on both tokens, so it can be allocated
    // only after the semicolon has been consumed. The locations stored below must be the ones
    // given to sizeFor().
    auto *node = ::new (m_engine->pool()->allocate(
        ReturnStatement::sizeFor(expression, returnToken, semicolon), alignof(ReturnStatement)))
        ReturnStatement(expression);
    node->returnToken = returnToken;
    node->setSemicolonToken(semicolon);
    return node;
}

Statement *ParserImpl::parseThrow()
{
    const SourceLocation throwToken = loc();
    advance();
    // JavaScript allows no line break here. Unlike return, throw needs a value, so the break is an
    // error and does not end the statement.
    if (m_tok.newlineBefore) {
        syntaxError(loc(), VString::fromUtf8("Line break after throw"));
        return nullptr;
    }
    ExpressionNode *e = parseExpression(true);
    if (!e)
        return nullptr;
    auto *node = make<ThrowStatement>(e);
    node->throwToken = throwToken;
    node->semicolonToken = consumeSemicolon();
    return ok() ? node : nullptr;
}

Statement *ParserImpl::parseWith()
{
    // Tested before the keyword is consumed, so loc() still points at "with".
    if (strictChecks()) {
        earlyError(loc(), "with statement in strict mode");
        return nullptr;
    }
    return parseParenthesizedBody(&WithStatement::withToken);
}

Statement *ParserImpl::parseSwitch()
{
    const SourceLocation switchToken = loc();
    advance();
    const SourceLocation lparen = expect(Tok_LParen);
    ExpressionNode *e = ok() ? parseExpression(true) : nullptr;
    if (!e)
        return nullptr;
    const SourceLocation rparen = expect(Tok_RParen);
    if (!ok())
        return nullptr;
    // Opened after the value in parentheses has been read, so that value lies outside the scope.
    // All clauses share the one scope: "case 1: let a; case 2: let a;" declares a twice.
    ScopeGuard scope(this, ScopeKind::Block);
    auto *block = make<CaseBlock>(nullptr);
    block->lbraceToken = expect(Tok_LBrace);
    CaseClauses *before = nullptr;
    CaseClauses *after = nullptr;
    // Reads the statements of one clause up to the next case, default or closing brace. Null means
    // an empty clause or an error, so the callers test ok(). An empty clause is normal, as in
    // "case 1: case 2: run();".
    auto clauseStatements = [this]() {
        StatementList *list = nullptr;
        while (ok() && !at(Tok_Case) && !at(Tok_Default) && !at(Tok_RBrace) &&
               !at(Tok_EndOfInput)) {
            Node *item = parseStatementListItem();
            if (!item)
                return static_cast<StatementList *>(nullptr);
            list = list ? make<StatementList>(list, item) : make<StatementList>(item);
        }
        return list ? list->finish() : nullptr;
    };
    while (ok() && !at(Tok_RBrace)) {
        if (at(Tok_Case)) {
            const SourceLocation caseToken = loc();
            advance();
            ExpressionNode *value = parseExpression(true);
            if (!value)
                return nullptr;
            const SourceLocation colon = expect(Tok_Colon);
            StatementList *statements = ok() ? clauseStatements() : nullptr;
            if (!ok())
                return nullptr;
            auto *clause = make<CaseClause>(value, statements);
            clause->caseToken = caseToken;
            clause->colonToken = colon;
            // Clauses are kept in two lists, before and after default, so the tree keeps the place
            // of default. For "case 1: default: case 2:" the first list holds 1 and the second
            // holds 2.
            CaseClauses *&list = block->defaultClause ? after : before;
            list = list ? make<CaseClauses>(list, clause) : make<CaseClauses>(clause);
        } else if (at(Tok_Default) && !block->defaultClause) {
            const SourceLocation defaultToken = loc();
            advance();
            const SourceLocation colon = expect(Tok_Colon);
            StatementList *statements = ok() ? clauseStatements() : nullptr;
            if (!ok())
                return nullptr;
            block->defaultClause = make<DefaultClause>(statements);
            block->defaultClause->defaultToken = defaultToken;
            block->defaultClause->colonToken = colon;
        } else {
            // Reached by a second default, by statements in front of the first clause, and at the
            // end of the input.
            expectedError(Tok_Case);
            return nullptr;
        }
    }
    block->rbraceToken = expect(Tok_RBrace);
    if (!ok())
        return nullptr;
    block->clauses = before ? before->finish() : nullptr;
    block->moreClauses = after ? after->finish() : nullptr;
    auto *node = make<SwitchStatement>(e, block);
    node->switchToken = switchToken;
    node->lparenToken = lparen;
    node->rparenToken = rparen;
    return node;
}

Statement *ParserImpl::parseTry()
{
    const SourceLocation tryToken = loc();
    advance();
    Block *block = parseBlock();
    if (!block)
        return nullptr;
    Catch *catchPart = nullptr;
    Finally *finallyPart = nullptr;
    if (at(Tok_Catch)) {
        const SourceLocation catchToken = loc();
        advance();
        PatternElement *parameter = nullptr;
        SourceLocation lparen, rparen;
        // The parameter and the block's declarations share one scope.
        ScopeGuard scope(this, ScopeKind::Catch);
        if (eat(Tok_LParen, &lparen)) {
            parameter = parseBindingElement(false);
            if (!parameter)
                return nullptr;
            if (m_earlyErrors &&
                !declareBound(parameter,
                              parameter->bindingTarget ? DeclKind::Lexical : DeclKind::CatchParam))
                return nullptr;
            rparen = expect(Tok_RParen);
        }
        // The parameter is optional: "catch { }" comes straight here with a null parameter and
        // empty parentheses. The false keeps the block in the catch scope opened above.
        Block *catchBlock = ok() ? parseBlock(false) : nullptr;
        if (!catchBlock)
            return nullptr;
        catchPart = make<Catch>(parameter, catchBlock);
        catchPart->catchToken = catchToken;
        catchPart->lparenToken = lparen;
        catchPart->rparenToken = rparen;
        if (parameter)
            catchPart->identifierToken = parameter->identifierToken;
    }
    if (at(Tok_Finally)) {
        const SourceLocation finallyToken = loc();
        advance();
        Block *finallyBlock = parseBlock();
        if (!finallyBlock)
            return nullptr;
        finallyPart = make<Finally>(finallyBlock);
        finallyPart->finallyToken = finallyToken;
    }
    // A try needs at least one of the two parts. By this point the catch scope is closed, so the
    // finally block did not see the catch parameter.
    if (!catchPart && !finallyPart) {
        expectedError(Tok_Catch);
        return nullptr;
    }
    auto *node = make<TryStatement>(block, catchPart, finallyPart);
    node->tryToken = tryToken;
    return node;
}

// --- Scripts and modules -------------------------------------------------------

bool ParserImpl::isConstructorName(const PropertyName *name)
{
    // Accepts the name written as an identifier or as a string, since "constructor"() {} is the
    // constructor too. Other kinds of key do not count, so a computed key gives false.
    if (name->kind == Node::Kind_IdentifierPropertyName)
        return static_cast<const IdentifierPropertyName *>(name)->id == VStringView(u"constructor");
    if (name->kind == Node::Kind_StringLiteralPropertyName)
        return static_cast<const StringLiteralPropertyName *>(name)->id ==
               VStringView(u"constructor");
    return false;
}

StatementList *ParserImpl::parseProgramBody(bool module)
{
    // The same loop as in parseStatementList(), with import and export accepted when the source is
    // a module. The first items are offered to noteDirective() in the same way.
    StatementList *list = nullptr;
    bool prologue = m_earlyErrors;
    SourceLocation octal;
    while (ok() && !at(Tok_EndOfInput)) {
        Node *item;
        if (module && at(Tok_Import)) {
            // "import(x)" and "import.meta" are expressions, so "(" or "." after the keyword leads
            // to an ordinary statement.
            const int next = peekKind();
            item = next == Tok_LParen || next == Tok_Dot ? parseStatementListItem()
                                                         : parseImportDeclaration();
        } else if (module && at(Tok_Export)) {
            item = parseExportDeclaration();
        } else {
            item = parseStatementListItem();
        }
        if (!item)
            return nullptr;
        if (V_UNLIKELY(prologue) && !noteDirective(item, &prologue, &octal))
            return nullptr;
        list = list ? make<StatementList>(list, item) : make<StatementList>(item);
    }
    return list ? list->finish() : nullptr;
}

ObjectPattern *ParserImpl::parseImportAttributes(SourceLocation *withToken)
{
    // Null means that there are no attributes or that there was an error, so callers have to test
    // ok(). withToken is written only if the clause is present.
    if (!at(Tok_With))
        return nullptr;
    *withToken = loc();
    advance();
    if (!at(Tok_LBrace)) {
        expectedError(Tok_LBrace);
        return nullptr;
    }
    const SourceLocation lbrace = loc();
    ExpressionNode *e = parseObjectLiteral();
    if (!e)
        return nullptr;
    // Each entry is key: "value", the key a name or a string.
    auto *attributes = static_cast<ObjectPattern *>(e);
    for (PatternPropertyList *it = attributes->properties; it; it = it->next) {
        const PatternProperty *p = it->property;
        const bool valid = p->type == PatternElement::Literal && p->colonToken.isValid() &&
                           p->name &&
                           (p->name->kind == Node::Kind_IdentifierPropertyName ||
                            p->name->kind == Node::Kind_StringLiteralPropertyName) &&
                           p->initializer && p->initializer->kind == Node::Kind_StringLiteral;
        if (!valid) {
            // An entry without a key has no token to show, so the opening brace stands in for it.
            syntaxError(p->name ? p->name->propertyNameToken : lbrace,
                        VString::fromUtf8("An import attribute is key: \"value\""));
            return nullptr;
        }
    }
    return attributes;
}

FromClause *ParserImpl::parseFromClause()
{
    // "from" is no keyword either and is told by its text. Calling this function makes the clause
    // mandatory; parseExportDeclaration() therefore tests for "from" itself where the clause is
    // optional.
    if (!(at(Tok_Identifier) && isText(u"from"))) {
        syntaxError(loc(), VString::fromUtf8("Expected token `from`"));
        return nullptr;
    }
    const SourceLocation fromToken = loc();
    advance();
    if (!isStringKind(kind())) {
        expectedError(Tok_StringLiteral);
        return nullptr;
    }
    auto *from = make<FromClause>(spell());
    from->fromToken = fromToken;
    from->moduleSpecifierToken = loc();
    advance();
    return from;
}

bool ParserImpl::declareImports(const ImportClause *clause)
{
    // Imported bindings are lexical names of the module.
    auto bind = [this](VStringView name, const SourceLocation &token) {
        return declareName(name, token, DeclKind::Lexical);
    };
    // Each of the three parts may be absent. The order of the checks follows the source, so the
    // first clashing name is the one reported.
    if (clause->importedDefaultBindingToken.isValid() &&
        !bind(clause->importedDefaultBinding, clause->importedDefaultBindingToken))
        return false;
    if (clause->nameSpaceImport && !bind(clause->nameSpaceImport->importedBinding,
                                         clause->nameSpaceImport->importedBindingToken))
        return false;
    if (clause->namedImports) {
        for (const ImportsList *it = clause->namedImports->importsList; it; it = it->next) {
            if (!bind(it->importSpecifier->importedBinding,
                      it->importSpecifier->importedBindingToken))
                return false;
        }
    }
    return true;
}

Statement *ParserImpl::parseImportDeclaration()
{
    ConstructScope scope(m_constructStart, m_tok.offset);
    const SourceLocation importToken = loc();
    advance();
    // An import with nothing but a module name, run for its effects. It binds no names, so there
    // is no clause and nothing to declare.
    if (isStringKind(kind())) {
        auto *node = make<ImportDeclaration>(spell());
        node->importToken = importToken;
        node->moduleSpecifierToken = loc();
        advance();
        node->attributes = parseImportAttributes(&node->withToken);
        if (!ok())
            return nullptr;
        node->semicolonToken = consumeSemicolon();
        return ok() ? node : nullptr;
    }
    ImportClause *clause = nullptr;
    VStringView defaultBinding;
    SourceLocation defaultToken, comma;
    if (isIdentifierKind(kind())) {
        defaultBinding = spell();
        defaultToken = loc();
        advance();
        // Without a comma the default name is the whole clause. With one, as in "import a, {b}
        // from", clause stays null and the block below reads the second part.
        if (!eat(Tok_Comma, &comma))
            clause = make<ImportClause>(defaultBinding);
    }
    if (!clause) {
        NameSpaceImport *nameSpace = nullptr;
        NamedImports *named = nullptr;
        if (at(Tok_Star)) {
            const SourceLocation star = loc();
            advance();
            if (!(isIdentifierKind(kind()) && isText(u"as"))) {
                syntaxError(loc(), VString::fromUtf8("Expected token `as`"));
                return nullptr;
            }
            const SourceLocation asToken = loc();
            advance();
            if (!isIdentifierKind(kind())) {
                expectedError(Tok_Identifier);
                return nullptr;
            }
            nameSpace = make<NameSpaceImport>(spell());
            nameSpace->starToken = star;
            nameSpace->asToken = asToken;
            nameSpace->importedBindingToken = loc();
            advance();
        } else if (at(Tok_LBrace)) {
            named = make<NamedImports>();
            named->leftBraceToken = loc();
            advance();
            ImportsList *list = nullptr;
            while (ok() && !at(Tok_RBrace)) {
                // A string names an export that is no identifier; it needs a
                // local name after "as".
                const bool stringName = isStringKind(kind());
                if (!stringName && !isIdentifierNameKind(kind())) {
                    expectedError(Tok_Identifier);
                    return nullptr;
                }
                const VStringView name = spell();
                const SourceLocation nameToken = loc();
                advance();
                ImportSpecifier *specifier;
                // "import {"a-b" as c}" is accepted and "import {"a-b"}" is not, because the
                // string alone gives no name to bind.
                if (stringName && !(isIdentifierKind(kind()) && isText(u"as"))) {
                    syntaxError(loc(),
                                VString::fromUtf8("Expected 'as' after a string import name"));
                    return nullptr;
                }
                if (isIdentifierKind(kind()) && isText(u"as")) {
                    const SourceLocation asToken = loc();
                    advance();
                    if (!isIdentifierKind(kind())) {
                        expectedError(Tok_Identifier);
                        return nullptr;
                    }
                    // The first argument is the name in the other module, the second the local
                    // one. Without "as" the single token counts as the local binding, and
                    // identifierToken stays unset.
                    specifier = make<ImportSpecifier>(name, spell());
                    specifier->identifierToken = nameToken;
                    specifier->asToken = asToken;
                    specifier->importedBindingToken = loc();
                    advance();
                } else {
                    specifier = make<ImportSpecifier>(name);
                    specifier->importedBindingToken = nameToken;
                }
                list = list ? make<ImportsList>(list, specifier) : make<ImportsList>(specifier);
                list->importSpecifierToken =
                    combine(specifier->identifierToken, specifier->importedBindingToken);
                // A trailing comma is allowed: after "{a, " the loop condition sees "}" and ends.
                if (!eat(Tok_Comma))
                    break;
            }
            named->rightBraceToken = expect(Tok_RBrace);
            named->importsList = list ? list->finish() : nullptr;
        } else {
            expectedError(Tok_LBrace);
            return nullptr;
        }
        if (!ok())
            return nullptr;
        // A default name, if present, goes together with whichever second part was read, so one of
        // nameSpace and named is null. Without a default name the node is made from that part
        // alone.
        clause = defaultToken.isValid() ? make<ImportClause>(defaultBinding, nameSpace, named)
                 : nameSpace            ? make<ImportClause>(nameSpace)
                                        : make<ImportClause>(named);
    }
    clause->importedDefaultBindingToken = defaultToken;
    clause->commaToken = comma;
    // Declared before the from clause is read, so a name clash is reported ahead of an error in
    // the module name.
    if (m_earlyErrors && !declareImports(clause))
        return nullptr;
    FromClause *from = parseFromClause();
    if (!from)
        return nullptr;
    auto *node = make<ImportDeclaration>(clause, from);
    node->importToken = importToken;
    node->attributes = parseImportAttributes(&node->withToken);
    if (!ok())
        return nullptr;
    node->semicolonToken = consumeSemicolon();
    return ok() ? node : nullptr;
}

Statement *ParserImpl::parseExportDeclaration()
{
    ConstructScope scope(m_constructStart, m_tok.offset);
    const SourceLocation exportToken = loc();
    advance();
    ExportDeclaration *node = nullptr;
    if (at(Tok_Star)) {
        const SourceLocation star = loc();
        advance();
        SourceLocation asToken, nameToken;
        VStringView exportedName;
        if (isIdentifierKind(kind()) && isText(u"as")) {
            // export * as name from "m": the name may be a string.
            asToken = loc();
            advance();
            if (!isIdentifierNameKind(kind()) && !isStringKind(kind())) {
                expectedError(Tok_Identifier);
                return nullptr;
            }
            exportedName = spell();
            nameToken = loc();
            advance();
        }
        // The from clause is required after "*", as there is nothing local that "*" could stand
        // for.
        FromClause *from = parseFromClause();
        if (!from)
            return nullptr;
        node = make<ExportDeclaration>(from);
        node->starToken = star;
        node->asToken = asToken;
        node->exportedNamespace = exportedName;
        node->exportedNamespaceToken = nameToken;
        node->attributes = parseImportAttributes(&node->withToken);
        if (!ok())
            return nullptr;
        node->semicolonToken = consumeSemicolon();
    } else if (at(Tok_LBrace)) {
        auto *clause = make<ExportClause>();
        clause->leftBraceToken = loc();
        advance();
        ExportsList *list = nullptr;
        // A string names a local binding only in a re-export ("from"
        // follows); it may always be the exported name.
        SourceLocation stringLocal;
        while (ok() && !at(Tok_RBrace)) {
            if (!isIdentifierNameKind(kind()) && !isStringKind(kind())) {
                expectedError(Tok_Identifier);
                return nullptr;
            }
            if (isStringKind(kind()) && !stringLocal.isValid())
                stringLocal = loc();
            // The first name of an entry may be a reserved word such as default, because in a
            // re-export it belongs to the other module.
            const VStringView name = spell();
            const SourceLocation nameToken = loc();
            advance();
            ExportSpecifier *specifier;
            if (isIdentifierKind(kind()) && isText(u"as")) {
                const SourceLocation asToken = loc();
                advance();
                if (!isIdentifierNameKind(kind()) && !isStringKind(kind())) {
                    expectedError(Tok_Identifier);
                    return nullptr;
                }
                // In "a as b" the local name a comes first and the exported name b second, the
                // reverse of an import, where the local name is the second one.
                specifier = make<ExportSpecifier>(name, spell());
                specifier->asToken = asToken;
                specifier->exportedIdentifierToken = loc();
                advance();
            } else {
                specifier = make<ExportSpecifier>(name);
            }
            specifier->identifierToken = nameToken;
            list = list ? make<ExportsList>(list, specifier) : make<ExportsList>(specifier);
            if (!at(Tok_Comma))
                break;
            list->commaToken = loc();
            advance();
        }
        clause->rightBraceToken = expect(Tok_RBrace);
        if (!ok())
            return nullptr;
        clause->exportsList = list ? list->finish() : nullptr;
        FromClause *from = nullptr;
        // Whether this is a re-export is known only now, after the list. That is why the first
        // string used as a local name was remembered in stringLocal and not refused on sight.
        if (at(Tok_Identifier) && isText(u"from")) {
            from = parseFromClause();
            if (!from)
                return nullptr;
        } else if (stringLocal.isValid()) {
            syntaxError(stringLocal,
                        VString::fromUtf8("A string names a local binding only in a re-export"));
            return nullptr;
        }
        node = make<ExportDeclaration>(clause, from);
        // Attributes describe the module that is imported, so without a from clause they are not
        // looked for.
        if (from) {
            node->attributes = parseImportAttributes(&node->withToken);
            if (!ok())
                return nullptr;
        }
        node->semicolonToken = consumeSemicolon();
    } else if (at(Tok_Default)) {
        const SourceLocation defaultToken = loc();
        advance();
        Node *value;
        SourceLocation semicolon;
        if (at(Tok_Function) || atAsyncFunction()) {
            // Named: a declaration; anonymous: an expression.
            value = parseFunction(FunctionDeclarationForm, false);
            if (value)
                eat(Tok_Semicolon, &semicolon);
        } else if (at(Tok_Class)) {
            value = parseClass(true, false);
            if (value)
                eat(Tok_Semicolon, &semicolon);
        } else {
            ExpressionNode *e = parseAssignment(true);
            value = e;
            if (e)
                semicolon = consumeSemicolon();
        }
        if (!value || !ok())
            return nullptr;
        node = make<ExportDeclaration>(true, value);
        node->defaultToken = defaultToken;
        node->semicolonToken = semicolon;
    } else {
        Node *declaration = nullptr;
        if (at(Tok_Var) || at(Tok_Const)) {
            declaration =
                parseVariableStatement(at(Tok_Var) ? VariableScope::Var : VariableScope::Const);
        } else if (atLetDeclaration()) {
            declaration = parseVariableStatement(VariableScope::Let);
        } else if (at(Tok_Function)) {
            declaration = parseFunction(FunctionDeclarationForm, true);
        } else if (at(Tok_Class)) {
            declaration = parseClass(true, true);
        } else if (atAsyncFunction()) {
            declaration = parseFunction(FunctionDeclarationForm, true);
        } else {
            unexpectedToken();
            return nullptr;
        }
        // Functions and classes were read directly here and not through
        // parseStatementListItemUnchecked(), so their names still have to be declared. Variables
        // were declared while they were read, and the call lets them pass.
        if (!declaration || !declareFunctionName(declaration))
            return nullptr;
        node = make<ExportDeclaration>(false, declaration);
    }
    // One test for the branches that end with consumeSemicolon() and leave its result unchecked.
    if (!ok())
        return nullptr;
    node->exportToken = exportToken;
    return node;
}

} // namespace VZelJS
