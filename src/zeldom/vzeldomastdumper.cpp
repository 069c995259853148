/*
 * Writes a syntax tree as indented text with an opening and a closing tag per node, and compares
 * two such texts line by line. The tree walk calls visit on the way into a node, which builds the
 * opening tag in m_text through chained helpers and sends it with open(), and endVisit on the way
 * out, which sends the closing tag. start() and stop() move currentIndent in opposite directions
 * around the children, so they must stay paired. AstDumperOption flags decide which attributes are
 * written; a change to what appears under NoLocations with SloppyCompare has to be matched in
 * astMeaningDigest.
 */
#include "zeldom/vzeldomastdumper.h"

#include "zeldom/vzeldomlogging.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/zel/vzeljsast.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace VZelJS {
namespace Dom {

using namespace AST;

namespace {

// The opening text of a node is built in a plain buffer (the text types'
// sharing and checks cost more than the copy they would save); the same
// helpers also append to a VString.
void put(VString &out, VStringView text)
{
    // The put overloads give both buffer types one spelling, so appendEscaped and appendLocation
    // can be written once as templates.
    out.append(text);
}

void put(std::u16string &out, VStringView text)
{
    // An empty view may carry a null data pointer, which must not reach std::u16string::append.
    if (!text.isEmpty())
        out.append(text.utf16(), size_t(text.size()));
}

void put(VString &out, char16_t c)
{
    out.append(VChar(c));
}

void put(std::u16string &out, char16_t c)
{
    out.push_back(c);
}

// Appends the text with backslashes doubled and double quotes escaped.
template<class Out> void appendEscaped(Out &out, VStringView text)
{
    // Stretches that need no escape are copied whole; runStart marks where the pending one begins.
    // For a"b the quote at index 1 first flushes a, then adds the two characters \" and sets
    // runStart to 2, and the final put adds b. Line ends are copied as they are, so a token that
    // spans lines spreads its tag over several lines of the dump.
    vsizetype runStart = 0;
    const vsizetype n = text.size();
    const char16_t *data = text.utf16();
    for (vsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (c == u'\\' || c == u'"') {
            put(out, text.mid(runStart, i - runStart));
            put(out, VStringView(c == u'\\' ? u"\\\\" : u"\\\""));
            runStart = i + 1;
        }
    }
    // Adds what follows the last escaped character, or the whole text if there was none.
    put(out, text.mid(runStart));
}

// Appends the number's digits (as std::to_chars writes them) in double
// quotes.
template<class Integer> void appendQuotedNumber(std::u16string &out, Integer value, int base)
{
    // Large enough for 64 binary digits and a sign, so to_chars cannot run out of room in any base
    // and its error code needs no check.
    char digits[72];
    const auto r = std::to_chars(digits, digits + sizeof digits, value, base);
    out.push_back(u'"');
    // to_chars writes no terminating zero, so the loop has to stop at r.ptr.
    for (const char *c = digits; c != r.ptr; ++c)
        out.push_back(char16_t(*c));
    out.push_back(u'"');
}

// What AstDumper::appendLoc appends, to either kind of text.
template<class Out>
void appendLocation(Out &res, const AstDumper &dumper, SourceLocation location, bool trim)
{
    VStringView text;
    // A zero-length location has no source text to look up, so the callback is not called and the
    // attribute ends up with no token text.
    if (location.length != 0)
        text = dumper.locationText(location);
    // Trims only the text that is shown. The len: value below still comes from the location and
    // counts the untrimmed length.
    if (trim)
        text = text.trimmed();
    put(res, u'"');
    if (!dumper.options.testFlag(AstDumperOption::NoLocations) && location.isValid()) {
        put(res, VStringView(u"off:"));
        put(res, VString::number(location.offset));
        put(res, VStringView(u" len:"));
        put(res, VString::number(location.length));
        put(res, VStringView(u" l:"));
        put(res, VString::number(location.startLine));
        put(res, VStringView(u" c:"));
        put(res, VString::number(location.startColumn));
        put(res, u' ');
    }
    // Escaping keeps a quote inside the token from looking like the end of the attribute.
    appendEscaped(res, text);
    put(res, u'"');
}

} // namespace

// baseIndent is where the outermost node's lines start and indent is the step per level. With
// baseIndent 4 and indent 2 the root stands at column 4 and its children at column 6.
AstDumper::AstDumper(const Sink &sink, AstDumperOptions options, int indent, int baseIndent,
                     const LocationText &locationText)
    : BaseVisitor(0), sink(sink), options(options), indent(indent), currentIndent(baseIndent),
      locationText(locationText)
{}

AstDumper::~AstDumper() = default;

VString AstDumper::quotedString(VStringView text)
{
    VString res;
    // Room for the text and its two quotes; each escaped character needs one more, for which the
    // string grows by itself.
    res.reserve(text.size() + 2);
    res.append(VChar(u'"'));
    appendEscaped(res, text);
    res.append(VChar(u'"'));
    return res;
}

VString AstDumper::boolStr(bool value)
{
    return quotedString(value ? VStringView(u"true") : VStringView(u"false"));
}

VString AstDumper::loc(SourceLocation location, bool trim) const
{
    // Builds the same text as l(), but as a VString of its own, leaving the tag under construction
    // in m_text untouched.
    VString res;
    appendLoc(res, location, trim);
    return res;
}

void AstDumper::appendLoc(VString &res, SourceLocation location, bool trim) const
{
    appendLocation(res, *this, location, trim);
}

VString AstDumper::semicolonToken(SourceLocation location) const
{
    // Returns an empty string rather than an empty attribute, so that a statement with a written
    // semicolon and one without give the same tag. The text returned otherwise starts with a space
    // and can be put straight after a tag or another attribute. semi() follows the same rule for
    // m_text.
    if (has(AstDumperOption::SloppyCompare))
        return VString();
    VString res(VStringView(u" semicolonToken="));
    res.append(loc(location));
    return res;
}

void AstDumper::sinkLine(VStringView before, VStringView text)
{
    // A line is one piece: a sink pays per piece, and most lines are short.
    m_line.clear();
    // The clamp matters because a negative currentIndent, from a negative base or step, would turn
    // into a huge count when converted to size_t.
    m_line.append(size_t(std::max(currentIndent, 0)), u' ');
    put(m_line, before);
    put(m_line, text);
    // The closing bracket is added here for opening and closing tags alike, so texts handed to
    // start(), stop() or open() must not bring their own.
    m_line.append(u">\n");
    // The view points into m_line, which the next line overwrites. A sink that wants to keep the
    // text must copy it before it returns.
    sink(VStringView(m_line.data(), vsizetype(m_line.size())));
}

void AstDumper::start(VStringView text)
{
    // The line is written before the indent grows, so the tag stands at its parent's child level
    // and the lines that follow are one step further in.
    sinkLine(VStringView(u"<"), text);
    currentIndent += indent;
}

void AstDumper::stop(VStringView tag)
{
    // The indent shrinks before the line is written, which puts the closing tag in the same column
    // as its opening one. With a step of 2, <Block> at column 2 moves the children to column 4,
    // and </Block> returns to column 2.
    currentIndent -= indent;
    sinkLine(VStringView(u"</"), tag);
}

AstDumper &AstDumper::a(VStringView text)
{
    // Adds raw text with no quotes or escapes, which suits tag and attribute names. The helpers
    // from here to semi() add to m_text and return the dumper for chaining; nothing reaches the
    // sink until open().
    put(m_text, text);
    return *this;
}

AstDumper &AstDumper::q(VStringView text)
{
    // An empty text still gives a pair of quotes, so an attribute such as label="" stays in the
    // tag when the node has no label.
    m_text.push_back(u'"');
    appendEscaped(m_text, text);
    m_text.push_back(u'"');
    return *this;
}

AstDumper &AstDumper::l(SourceLocation location, bool trim)
{
    // Writes straight into m_text through the shared template, which avoids the temporary VString
    // that loc() would need.
    appendLocation(m_text, *this, location, trim);
    return *this;
}

AstDumper &AstDumper::b(bool value)
{
    m_text.append(value ? u"\"true\"" : u"\"false\"");
    return *this;
}

AstDumper &AstDumper::h(long long value)
{
    // The cast to unsigned makes a negative value come out as its 64-bit two's complement without
    // a minus sign: 26 gives "1a" and -1 gives sixteen f digits.
    appendQuotedNumber(m_text, static_cast<unsigned long long>(value), 16);
    return *this;
}

AstDumper &AstDumper::d(long long value)
{
    // Stays signed, unlike h(), so -1 is written as "-1".
    appendQuotedNumber(m_text, value, 10);
    return *this;
}

AstDumper &AstDumper::f(double value)
{
    // "%g" writes a whole number below a million in magnitude with its
    // digits alone (negative zero as "-0", so that one is left to it).
    if (std::isfinite(value) && std::fabs(value) < 1e6 && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value))) {
        // The magnitude check above also guarantees that the cast to long long is in range. 42.0
        // takes this way and becomes "42".
        appendQuotedNumber(m_text, static_cast<long long>(value), 10);
        return *this;
    }
    char buffer[64];
    // Fractions, large values, negative zero, infinities and NaN end up here. %g keeps six
    // significant digits and drops trailing zeros: 0.5 gives "0.5" and 1000000 gives "1e+06".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    m_text.push_back(u'"');
    // snprintf has ended the text with a zero, which stops the loop. The step through unsigned
    // char keeps a byte above 127 from being sign-extended into a wrong UTF-16 unit.
    for (const char *c = buffer; *c; ++c)
        m_text.push_back(char16_t(static_cast<unsigned char>(*c)));
    m_text.push_back(u'"');
    return *this;
}

AstDumper &AstDumper::semi(SourceLocation location)
{
    // Leaves out the attribute's name as well as its value, since a bare semicolonToken="" on one
    // side would already make two tags differ.
    if (!has(AstDumperOption::SloppyCompare)) {
        m_text.append(u" semicolonToken=");
        l(location);
    }
    return *this;
}

void AstDumper::open()
{
    // Sends the collected text as the opening tag. This has to happen before any child is visited,
    // because the children build their tags in the same m_text and would otherwise add to this
    // one.
    start(VStringView(m_text.data(), vsizetype(m_text.size())));
    // Emptied, not freed: the next node's tag is built in the same buffer.
    m_text.clear();
}

bool AstDumper::preVisit(Node *)
{
    // With DumpNode a node's own tag is wrapped in an extra Node pair, one level further out.
    // postVisit tests the same flag, so the indent is balanced again afterwards.
    if (has(AstDumperOption::DumpNode))
        start(VStringView(u"Node"));
    return true;
}

void AstDumper::postVisit(Node *)
{
    if (has(AstDumperOption::DumpNode))
        stop(VStringView(u"Node"));
}

void AstDumper::throwRecursionDepthError()
{
    // Logging is all that happens: the dump goes on and ends normally, without the nodes below the
    // depth limit. Equal dumps therefore say nothing about what lies deeper than that.
    vCWarning(domLog) << "Maximum statement or expression depth exceeded in AstDumper";
}

// ---------------------------------------------------------------------------
// Declarative nodes.

#define VZELDOM_END(Class)                                                                         \
    void AstDumper::endVisit(Class *)                                                              \
    {                                                                                              \
        stop(VStringView(u"" #Class));                                                             \
    }

// Use this after the opening tag has been sent, so that the annotations are nested in it. The body
// brings its own semicolon, which ends the if statement: a line written after the macro runs with
// or without NoAnnotations.
#define VZELDOM_ANNOTATIONS(el)                                                                    \
    if (!has(AstDumperOption::NoAnnotations))                                                      \
        Node::accept(el->annotations(), this);

bool AstDumper::visit(UiProgram *)
{
    // Tags without attributes go straight to start() and do not touch m_text.
    start(VStringView(u"UiProgram"));
    return true;
}
VZELDOM_END(UiProgram)

bool AstDumper::visit(UiHeaderItemList *)
{
    start(VStringView(u"UiHeaderItemList"));
    return true;
}
VZELDOM_END(UiHeaderItemList)

bool AstDumper::visit(UiPragmaValueList *el)
{
    a(u"UiPragmaValueList value=").a(el->value).open();
    return true;
}
VZELDOM_END(UiPragmaValueList)

bool AstDumper::visit(UiPragma *el)
{
    a(u"UiPragma name=").q(el->name).a(u" pragmaToken=").l(el->pragmaToken);
    semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(UiPragma)

bool AstDumper::visit(UiImport *el)
{
    a(u"UiImport fileName=").q(el->fileName).a(u" importId=").q(el->importId);
    a(u" importToken=").l(el->importToken).a(u" fileNameToken=").l(el->fileNameToken);
    a(u" asToken=").l(el->asToken).a(u" importIdToken=").l(el->importIdToken);
    semi(el->semicolonToken).open();
    return true;
}
void AstDumper::endVisit(UiImport *el)
{
    // The version is dumped on the way out, so it appears after the import's other children and
    // just before the closing tag.
    Node::accept(el->version, this);
    stop(VStringView(u"UiImport"));
}

bool AstDumper::visit(UiPublicMember *el)
{
    // Any type other than Signal is written as Property.
    a(u"UiPublicMember type=").q(el->type == UiPublicMember::Signal ? u"Signal" : u"Property");
    a(u" typeModifier=").q(el->typeModifier).a(u" name=").q(el->name);
    a(u" isDefaultMember=").b(el->isDefaultMember());
    a(u" isReadonlyMember=").b(el->isReadonlyMember()).a(u" isRequired=").b(el->isRequired());
    a(u" defaultToken=").l(el->defaultToken).a(u" readonlyToken=").l(el->readonlyToken);
    a(u" propertyToken=").l(el->propertyToken).a(u" requiredToken=").l(el->requiredToken);
    a(u" finalToken=").l(el->finalToken).a(u" typeModifierToken=").l(el->typeModifierToken);
    a(u" typeToken=").l(el->typeToken).a(u" identifierToken=").l(el->identifierToken);
    a(u" colonToken=").l(el->colonToken).semi(el->semicolonToken).open();
    // The annotations come first, then the member type, and after that whatever the walk visits
    // below this node. This order is part of the text that dumps are compared by.
    VZELDOM_ANNOTATIONS(el)
    Node::accept(el->memberType, this);
    return true;
}
void AstDumper::endVisit(UiPublicMember *el)
{
    // The parameters are entered before the tag is closed, so they are nested in the member as its
    // last children.
    Node::accept(el->parameters, this);
    stop(VStringView(u"UiPublicMember"));
}

bool AstDumper::visit(UiSourceElement *el)
{
    start(VStringView(u"UiSourceElement"));
    // start() has already sent the tag, so the annotations are nested inside the element, ahead of
    // the children that the walk visits next.
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiSourceElement)

bool AstDumper::visit(UiObjectDefinition *el)
{
    start(VStringView(u"UiObjectDefinition"));
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiObjectDefinition)

bool AstDumper::visit(UiObjectInitializer *el)
{
    a(u"UiObjectInitializer lbraceToken=").l(el->lbraceToken);
    a(u" rbraceToken=").l(el->rbraceToken).open();
    return true;
}
VZELDOM_END(UiObjectInitializer)

bool AstDumper::visit(UiObjectBinding *el)
{
    a(u"UiObjectBinding colonToken=").l(el->colonToken).a(u" hasOnToken=").b(el->hasOnToken);
    open();
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiObjectBinding)

bool AstDumper::visit(UiScriptBinding *el)
{
    a(u"UiScriptBinding colonToken=").l(el->colonToken()).open();
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiScriptBinding)

bool AstDumper::visit(UiArrayBinding *el)
{
    a(u"UiArrayBinding colonToken=").l(el->colonToken).a(u" lbracketToken=").l(el->lbracketToken);
    a(u" rbracketToken=").l(el->rbracketToken).open();
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiArrayBinding)

bool AstDumper::visit(UiParameterList *el)
{
    a(u"UiParameterList name=").q(el->name).a(u" commaToken=").l(el->commaToken);
    a(u" propertyTypeToken=").l(el->propertyTypeToken);
    a(u" identifierToken=").l(el->identifierToken).a(u" colonToken=").l(el->colonToken).open();
    // The type is entered once the tag is open, so it becomes a child of this parameter.
    Node::accept(el->type, this);
    return true;
}
void AstDumper::endVisit(UiParameterList *el)
{
    // The tag is closed before the next parameter is entered. A list of three parameters thus
    // gives three tags side by side, not three levels of nesting.
    stop(VStringView(u"UiParameterList"));
    Node::accept(el->next, this);
}

bool AstDumper::visit(UiObjectMemberList *)
{
    start(VStringView(u"UiObjectMemberList"));
    return true;
}
VZELDOM_END(UiObjectMemberList)

bool AstDumper::visit(UiArrayMemberList *el)
{
    a(u"UiArrayMemberList commaToken=").l(el->commaToken).open();
    return true;
}
VZELDOM_END(UiArrayMemberList)

bool AstDumper::visit(UiQualifiedId *el)
{
    a(u"UiQualifiedId name=").q(el->name()).a(u" identifierToken=").l(el->identifierToken).open();
    // Here the next part is entered while the tag is still open, so a qualified name nests: for
    // a.b the tag of b lies inside the tag of a. UiParameterList and UiEnumMemberList close first
    // and stay flat.
    Node::accept(el->next, this);
    return true;
}
VZELDOM_END(UiQualifiedId)

bool AstDumper::visit(UiEnumDeclaration *el)
{
    a(u"UiEnumDeclaration enumToken=").l(el->enumToken).a(u" rbraceToken=").l(el->rbraceToken);
    a(u" name=").q(el->name).open();
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiEnumDeclaration)

bool AstDumper::visit(UiEnumMemberList *el)
{
    // The value goes through f(), so a whole value such as 3 is written as "3", while valueToken
    // shows how it was spelled in the source.
    a(u"UiEnumMemberList member=").q(el->member).a(u" value=").f(el->value);
    a(u" memberToken=").l(el->memberToken).a(u" valueToken=").l(el->valueToken).open();
    return true;
}
void AstDumper::endVisit(UiEnumMemberList *el)
{
    // Closing first keeps the members at one level, as with the parameters; swapping these two
    // lines would indent each member one step deeper than the one before.
    stop(VStringView(u"UiEnumMemberList"));
    Node::accept(el->next, this);
}

bool AstDumper::visit(UiVersionSpecifier *el)
{
    a(u"UiVersionSpecifier majorVersion=").d(el->majorVersion);
    a(u" minorVersion=").d(el->minorVersion).a(u" majorToken=").l(el->majorToken);
    a(u" minorToken=").l(el->minorToken).open();
    return true;
}
VZELDOM_END(UiVersionSpecifier)

bool AstDumper::visit(UiInlineComponent *el)
{
    a(u"UiInlineComponent name=").q(el->name).a(u" componentToken=").l(el->componentToken);
    open();
    VZELDOM_ANNOTATIONS(el)
    return true;
}
VZELDOM_END(UiInlineComponent)

bool AstDumper::visit(UiAnnotation *)
{
    start(VStringView(u"UiAnnotation"));
    return true;
}
VZELDOM_END(UiAnnotation)

bool AstDumper::visit(UiAnnotationList *)
{
    start(VStringView(u"UiAnnotationList"));
    return true;
}
VZELDOM_END(UiAnnotationList)

bool AstDumper::visit(UiRequired *el)
{
    a(u"UiRequired name=").q(el->name).a(u" requiredToken=").l(el->requiredToken);
    semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(UiRequired)

// ---------------------------------------------------------------------------
// Expressions.

bool AstDumper::visit(TypeExpression *)
{
    start(VStringView(u"TypeExpression"));
    return true;
}
VZELDOM_END(TypeExpression)

#define VZELDOM_TOKEN_ONLY(Class, token)                                                           \
    bool AstDumper::visit(Class *el)                                                               \
    {                                                                                              \
        a(u"" #Class " " #token "=").l(el->token).open();                                          \
        return true;                                                                               \
    }                                                                                              \
    VZELDOM_END(Class)

VZELDOM_TOKEN_ONLY(ThisExpression, thisToken)
VZELDOM_TOKEN_ONLY(NullExpression, nullToken)
VZELDOM_TOKEN_ONLY(TrueLiteral, trueToken)
VZELDOM_TOKEN_ONLY(FalseLiteral, falseToken)
VZELDOM_TOKEN_ONLY(SuperLiteral, superToken)
VZELDOM_TOKEN_ONLY(NewExpression, newToken)
VZELDOM_TOKEN_ONLY(PostIncrementExpression, incrementToken)
VZELDOM_TOKEN_ONLY(PostDecrementExpression, decrementToken)
VZELDOM_TOKEN_ONLY(DeleteExpression, deleteToken)
VZELDOM_TOKEN_ONLY(VoidExpression, voidToken)
VZELDOM_TOKEN_ONLY(TypeOfExpression, typeofToken)
VZELDOM_TOKEN_ONLY(PreIncrementExpression, incrementToken)
VZELDOM_TOKEN_ONLY(PreDecrementExpression, decrementToken)
VZELDOM_TOKEN_ONLY(UnaryPlusExpression, plusToken)
VZELDOM_TOKEN_ONLY(UnaryMinusExpression, minusToken)
VZELDOM_TOKEN_ONLY(TildeExpression, tildeToken)
VZELDOM_TOKEN_ONLY(NotExpression, notToken)
VZELDOM_TOKEN_ONLY(AwaitExpression, awaitToken)
VZELDOM_TOKEN_ONLY(TryStatement, tryToken)
VZELDOM_TOKEN_ONLY(Finally, finallyToken)
VZELDOM_TOKEN_ONLY(TypeAnnotation, colonToken)

bool AstDumper::visit(IdentifierExpression *el)
{
    a(u"IdentifierExpression name=").q(el->name());
    a(u" identifierToken=").l(el->identifierToken).open();
    return true;
}
VZELDOM_END(IdentifierExpression)

bool AstDumper::visit(StringLiteral *el)
{
    // Both the value and the source text of the token are written. 'a' and "a" share the value but
    // not the token text, so a change of quote style shows up even under SloppyCompare.
    a(u"StringLiteral value=").q(el->value()).a(u" literalToken=").l(el->literalToken).open();
    return true;
}
VZELDOM_END(StringLiteral)

bool AstDumper::visit(TemplateLiteral *el)
{
    a(u"TemplateLiteral value=").q(el->value).a(u" rawValue=").q(el->rawValue);
    a(u" literalToken=").l(el->literalToken).open();
    // Entered while the tag is open, so the embedded expression is a child of the template part
    // that it belongs to.
    Node::accept(el->expression, this);
    return true;
}
VZELDOM_END(TemplateLiteral)

bool AstDumper::visit(NumericLiteral *el)
{
    a(u"NumericLiteral value=").f(el->value).a(u" literalToken=").l(el->literalToken);
    // Written only when set, so ordinary numbers have no such attribute. The value alone would not
    // tell 1 and 1n apart.
    if (el->isBigInt)
        a(u" isBigInt=").b(true);
    open();
    return true;
}
VZELDOM_END(NumericLiteral)

bool AstDumper::visit(RegExpLiteral *el)
{
    // The flags are written as one hexadecimal number taken from the node; the letters can be read
    // in the token text.
    a(u"RegExpLiteral pattern=").q(el->pattern).a(u" flags=").h(el->flags);
    a(u" literalToken=").l(el->literalToken).open();
    return true;
}
VZELDOM_END(RegExpLiteral)

bool AstDumper::visit(ArrayPattern *el)
{
    a(u"ArrayPattern lbracketToken=").l(el->lbracketToken).a(u" commaToken=").l(el->commaToken);
    a(u" rbracketToken=").l(el->rbracketToken).a(u" parseMode=").h(el->parseMode).open();
    return true;
}
VZELDOM_END(ArrayPattern)

bool AstDumper::visit(ObjectPattern *el)
{
    a(u"ObjectPattern lbraceToken=").l(el->lbraceToken).a(u" rbraceToken=").l(el->rbraceToken);
    a(u" parseMode=").h(el->parseMode).open();
    return true;
}
VZELDOM_END(ObjectPattern)

bool AstDumper::visit(PatternElementList *)
{
    start(VStringView(u"PatternElementList"));
    return true;
}
VZELDOM_END(PatternElementList)

bool AstDumper::visit(PatternPropertyList *)
{
    start(VStringView(u"PatternPropertyList"));
    return true;
}
VZELDOM_END(PatternPropertyList)

bool AstDumper::visit(PatternElement *el)
{
    a(u"PatternElement identifierToken=").l(el->identifierToken);
    // type and scope are written as numbers, not names. Dumps are therefore comparable only while
    // the numbering of those values stays the same.
    a(u" bindingIdentifier=").q(el->bindingIdentifier).a(u" type=").h(el->type);
    a(u" scope=").h(int(el->scope)).a(u" isForDeclaration=").b(el->isForDeclaration).open();
    return true;
}
VZELDOM_END(PatternElement)

bool AstDumper::visit(PatternProperty *el)
{
    a(u"PatternProperty identifierToken=").l(el->identifierToken);
    a(u" bindingIdentifier=").q(el->bindingIdentifier).a(u" type=").h(el->type);
    a(u" scope=").h(int(el->scope)).a(u" isForDeclaration=").b(el->isForDeclaration);
    a(u" colonToken=").l(el->colonToken).open();
    return true;
}
VZELDOM_END(PatternProperty)

bool AstDumper::visit(Elision *el)
{
    a(u"Elision commaToken=").l(el->commaToken).open();
    return true;
}
void AstDumper::endVisit(Elision *el)
{
    // Closes before it enters the next elision, so several commas in a row appear as siblings.
    stop(VStringView(u"Elision"));
    Node::accept(el->next, this);
}

bool AstDumper::visit(NestedExpression *el)
{
    a(u"NestedExpression lparenToken=").l(el->lparenToken);
    a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(NestedExpression)

static constexpr char16_t sloppyNameTag[] = u"StringLiteralOrIdentifierPropertyName";

bool AstDumper::visit(IdentifierPropertyName *el)
{
    // SloppyCompare uses one common tag for identifier and string names and leaves out the token,
    // whose source text would still show the quotes. { a: 1 } and { "a": 1 } then get the same
    // name tag with id="a".
    if (has(AstDumperOption::SloppyCompare))
        a(sloppyNameTag).a(u" id=").q(el->id).open();
    else
        a(u"IdentifierPropertyName id=")
            .q(el->id)
            .a(u" propertyNameToken=")
            .l(el->propertyNameToken)
            .open();
    return true;
}
void AstDumper::endVisit(IdentifierPropertyName *)
{
    // The choice must follow the same option as visit(), or the closing tag would not match the
    // opening one.
    stop(has(AstDumperOption::SloppyCompare) ? VStringView(sloppyNameTag)
                                             : VStringView(u"IdentifierPropertyName"));
}

bool AstDumper::visit(StringLiteralPropertyName *el)
{
    // Must write the same tag and attribute as the identifier version under SloppyCompare; a
    // difference in a single character would make the two kinds unequal again.
    if (has(AstDumperOption::SloppyCompare))
        a(sloppyNameTag).a(u" id=").q(el->id).open();
    else
        a(u"StringLiteralPropertyName id=")
            .q(el->id)
            .a(u" propertyNameToken=")
            .l(el->propertyNameToken)
            .open();
    return true;
}
void AstDumper::endVisit(StringLiteralPropertyName *)
{
    stop(has(AstDumperOption::SloppyCompare) ? VStringView(sloppyNameTag)
                                             : VStringView(u"StringLiteralPropertyName"));
}

bool AstDumper::visit(NumericLiteralPropertyName *el)
{
    // Numeric names keep their own tag under SloppyCompare too, so { 1: x } and { "1": x } stay
    // different.
    a(u"NumericLiteralPropertyName id=").f(el->id);
    a(u" propertyNameToken=").l(el->propertyNameToken).open();
    return true;
}
VZELDOM_END(NumericLiteralPropertyName)

bool AstDumper::visit(ComputedPropertyName *)
{
    start(VStringView(u"ComputedPropertyName"));
    return true;
}
VZELDOM_END(ComputedPropertyName)

bool AstDumper::visit(ArrayMemberExpression *el)
{
    a(u"ArrayMemberExpression lbraketToken=").l(el->lbracketToken);
    a(u" rbraketToken=").l(el->rbracketToken);
    // Plain accesses get no such attribute. Testing the flag as well as the token means that an
    // optional access is marked even if its token has no valid position.
    if (el->isOptional || el->optionalToken.isValid())
        a(u" optionalToken=").l(el->optionalToken);
    open();
    return true;
}
VZELDOM_END(ArrayMemberExpression)

bool AstDumper::visit(FieldMemberExpression *el)
{
    a(u"FieldMemberExpression name=").q(el->name).a(u" dotToken=").l(el->dotToken);
    a(u" identifierToken=").l(el->identifierToken).open();
    return true;
}
VZELDOM_END(FieldMemberExpression)

bool AstDumper::visit(TaggedTemplate *)
{
    start(VStringView(u"TaggedTemplate"));
    return true;
}
VZELDOM_END(TaggedTemplate)

bool AstDumper::visit(NewMemberExpression *el)
{
    a(u"NewMemberExpression newToken=").l(el->newToken).a(u" lparenToken=").l(el->lparenToken);
    a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(NewMemberExpression)

bool AstDumper::visit(CallExpression *el)
{
    a(u"CallExpression lparenToken=").l(el->lparenToken).a(u" rparenToken=").l(el->rparenToken);
    // Follows the same rule as the member access above: f() and f?.() differ by this attribute.
    if (el->isOptional || el->optionalToken.isValid())
        a(u" optionalToken=").l(el->optionalToken);
    open();
    return true;
}
VZELDOM_END(CallExpression)

bool AstDumper::visit(ArgumentList *el)
{
    // Spread arguments are told apart by the flag, so f(a) and f(...a) have different argument
    // tags.
    a(u"ArgumentList commaToken=").l(el->commaToken);
    a(u" isSpreadElement=").b(el->isSpreadElement).open();
    return true;
}
VZELDOM_END(ArgumentList)

bool AstDumper::visit(BinaryExpression *el)
{
    // op is the numeric value of the operator in hexadecimal; the readable form is the source text
    // in operatorToken.
    a(u"BinaryExpression op=").h(int(el->op)).a(u" operatorToken=").l(el->operatorToken()).open();
    return true;
}
VZELDOM_END(BinaryExpression)

bool AstDumper::visit(ConditionalExpression *el)
{
    a(u"ConditionalExpression questionToken=").l(el->questionToken);
    a(u" colonToken=").l(el->colonToken).open();
    return true;
}
VZELDOM_END(ConditionalExpression)

bool AstDumper::visit(CommaExpression *el)
{
    // The tag is Expression, not the class name, so the closing tag is written by hand below
    // instead of by VZELDOM_END, which would use the class name.
    a(u"Expression commaToken=").l(el->commaToken).open();
    return true;
}
void AstDumper::endVisit(CommaExpression *)
{
    stop(VStringView(u"Expression"));
}

bool AstDumper::visit(YieldExpression *el)
{
    a(u"YieldExpression isYieldStar=").b(el->isYieldStar);
    a(u" yieldToken=").l(el->yieldToken).open();
    return true;
}
VZELDOM_END(YieldExpression)

// ---------------------------------------------------------------------------
// Statements.

bool AstDumper::visit(Block *el)
{
    a(u"Block lbraceToken=").l(el->lbraceToken).a(u" rbraceToken=").l(el->rbraceToken).open();
    return true;
}
VZELDOM_END(Block)

bool AstDumper::visit(StatementList *)
{
    start(VStringView(u"StatementList"));
    return true;
}
VZELDOM_END(StatementList)

VZELDOM_TOKEN_ONLY(VariableStatement, declarationKindToken)
VZELDOM_TOKEN_ONLY(VariableDeclarationList, commaToken)

bool AstDumper::visit(EmptyStatement *el)
{
    // SloppyCompare drops the token but not the node, so an extra empty statement still makes two
    // dumps differ.
    a(u"EmptyStatement").semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(EmptyStatement)

bool AstDumper::visit(ExpressionStatement *el)
{
    a(u"ExpressionStatement").semi(el->semicolonToken()).open();
    return true;
}
VZELDOM_END(ExpressionStatement)

bool AstDumper::visit(IfStatement *el)
{
    a(u"IfStatement ifToken=").l(el->ifToken).a(u" lparenToken=").l(el->lparenToken);
    // elseToken is written whether or not there is an else branch; a token of zero length and no
    // valid position reads elseToken="".
    a(u" rparenToken=").l(el->rparenToken).a(u" elseToken=").l(el->elseToken).open();
    return true;
}
VZELDOM_END(IfStatement)

bool AstDumper::visit(DoWhileStatement *el)
{
    a(u"DoWhileStatement doToken=").l(el->doToken).a(u" whileToken=").l(el->whileToken);
    a(u" lparenToken=").l(el->lparenToken).a(u" rparenToken=").l(el->rparenToken);
    semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(DoWhileStatement)

bool AstDumper::visit(WhileStatement *el)
{
    a(u"WhileStatement whileToken=").l(el->whileToken).a(u" lparenToken=").l(el->lparenToken);
    a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(WhileStatement)

bool AstDumper::visit(ForStatement *el)
{
    a(u"ForStatement forToken=").l(el->forToken).a(u" lparenToken=").l(el->lparenToken);
    // These two attributes have names of their own and cannot go through semi(), so the
    // SloppyCompare test is repeated here.
    if (!has(AstDumperOption::SloppyCompare)) {
        a(u" firstSemicolonToken=").l(el->firstSemicolonToken);
        a(u" secondSemicolonToken=").l(el->secondSemicolonToken);
    }
    a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(ForStatement)

bool AstDumper::visit(ForEachStatement *el)
{
    a(u"ForEachStatement forToken=").l(el->forToken).a(u" lparenToken=").l(el->lparenToken);
    a(u" inOfToken=").l(el->inOfToken).a(u" rparenToken=").l(el->rparenToken);
    a(u" type=").h(int(el->type));
    // Added only for a valid token, so loops without await carry no empty attribute, while an
    // awaiting loop is told apart from a plain one.
    if (el->awaitToken.isValid())
        a(u" awaitToken=").l(el->awaitToken);
    open();
    return true;
}
VZELDOM_END(ForEachStatement)

bool AstDumper::visit(ContinueStatement *el)
{
    a(u"ContinueStatement label=").q(el->label).a(u" continueToken=").l(el->continueToken);
    a(u" identifierToken=").l(el->identifierToken).semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(ContinueStatement)

bool AstDumper::visit(BreakStatement *el)
{
    a(u"BreakStatement label=").q(el->label).a(u" breakToken=").l(el->breakToken);
    a(u" identifierToken=").l(el->identifierToken).semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(BreakStatement)

bool AstDumper::visit(ReturnStatement *el)
{
    a(u"ReturnStatement returnToken=").l(el->returnToken).semi(el->semicolonToken()).open();
    return true;
}
VZELDOM_END(ReturnStatement)

bool AstDumper::visit(WithStatement *el)
{
    a(u"WithStatement withToken=").l(el->withToken).a(u" lparenToken=").l(el->lparenToken);
    a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(WithStatement)

bool AstDumper::visit(SwitchStatement *el)
{
    a(u"SwitchStatement switchToken=").l(el->switchToken).a(u" lparenToken=").l(el->lparenToken);
    a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(SwitchStatement)

bool AstDumper::visit(CaseBlock *el)
{
    a(u"CaseBlock lbraceToken=").l(el->lbraceToken).a(u" rbraceToken=").l(el->rbraceToken).open();
    return true;
}
VZELDOM_END(CaseBlock)

bool AstDumper::visit(CaseClauses *)
{
    start(VStringView(u"CaseClauses"));
    return true;
}
VZELDOM_END(CaseClauses)

bool AstDumper::visit(CaseClause *el)
{
    a(u"CaseClause caseToken=").l(el->caseToken).a(u" colonToken=").l(el->colonToken).open();
    return true;
}
VZELDOM_END(CaseClause)

bool AstDumper::visit(DefaultClause *el)
{
    a(u"DefaultClause defaultToken=").l(el->defaultToken);
    a(u" colonToken=").l(el->colonToken).open();
    return true;
}
VZELDOM_END(DefaultClause)

bool AstDumper::visit(LabelledStatement *el)
{
    a(u"LabelledStatement label=").q(el->label).a(u" identifierToken=").l(el->identifierToken);
    a(u" colonToken=").l(el->colonToken).open();
    return true;
}
VZELDOM_END(LabelledStatement)

bool AstDumper::visit(ThrowStatement *el)
{
    a(u"ThrowStatement throwToken=").l(el->throwToken).semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(ThrowStatement)

bool AstDumper::visit(Catch *el)
{
    a(u"Catch catchToken=").l(el->catchToken).a(u" lparenToken=").l(el->lparenToken);
    a(u" identifierToken=").l(el->identifierToken).a(u" rparenToken=").l(el->rparenToken).open();
    return true;
}
VZELDOM_END(Catch)

bool AstDumper::visit(FunctionDeclaration *el)
{
    a(u"FunctionDeclaration name=").q(el->name).a(u" isArrowFunction=").b(el->isArrowFunction);
    a(u" isGenerator=").b(el->isGenerator);
    // Written only when set, so an ordinary function has no isAsync attribute at all.
    if (el->isAsync)
        a(u" isAsync=").b(true);
    // SloppyCompare trims white space around the token's text, so a token that spans some blanks
    // compares equal to one that does not.
    a(u" functionToken=").l(el->functionToken(), has(AstDumperOption::SloppyCompare));
    a(u" identifierToken=").l(el->identifierToken()).a(u" lparenToken=").l(el->lparenToken());
    a(u" rparenToken=").l(el->rparenToken()).a(u" lbraceToken=").l(el->lbraceToken());
    a(u" rbraceToken=").l(el->rbraceToken()).open();
    return true;
}
VZELDOM_END(FunctionDeclaration)

bool AstDumper::visit(FunctionExpression *el)
{
    a(u"FunctionExpression name=").q(el->name).a(u" isArrowFunction=").b(el->isArrowFunction);
    a(u" isGenerator=").b(el->isGenerator);
    if (el->isAsync)
        a(u" isAsync=").b(true);
    // Trimmed under SloppyCompare by the same rule as for a declaration, so both kinds of function
    // treat white space alike.
    a(u" functionToken=").l(el->functionToken(), has(AstDumperOption::SloppyCompare));
    a(u" identifierToken=").l(el->identifierToken());
    // Left out when positions are, so parentheses around the parameters that are present in one
    // tree and absent in the other make no difference here. The test is on NoLocations, not
    // SloppyCompare, and a FunctionDeclaration writes both tokens in either mode.
    if (!has(AstDumperOption::NoLocations))
        a(u" lparenToken=").l(el->lparenToken()).a(u" rparenToken=").l(el->rparenToken());
    a(u" lbraceToken=").l(el->lbraceToken()).a(u" rbraceToken=").l(el->rbraceToken()).open();
    return true;
}
VZELDOM_END(FunctionExpression)

bool AstDumper::visit(FormalParameterList *)
{
    start(VStringView(u"FormalParameterList"));
    return true;
}
VZELDOM_END(FormalParameterList)

bool AstDumper::visit(ClassExpression *el)
{
    a(u"ClassExpression name=").q(el->name).a(u" classToken=").l(el->classToken);
    a(u" identifierToken=").l(el->identifierToken).a(u" lbraceToken=").l(el->lbraceToken);
    a(u" rbraceToken=").l(el->rbraceToken).open();
    return true;
}
VZELDOM_END(ClassExpression)

bool AstDumper::visit(ClassDeclaration *el)
{
    a(u"ClassDeclaration name=").q(el->name).a(u" classToken=").l(el->classToken);
    a(u" identifierToken=").l(el->identifierToken).a(u" lbraceToken=").l(el->lbraceToken);
    a(u" rbraceToken=").l(el->rbraceToken).open();
    return true;
}
VZELDOM_END(ClassDeclaration)

bool AstDumper::visit(ClassElementList *el)
{
    // The flag is stored on the list entry rather than on the element, so this is the tag where a
    // static member differs from an instance one.
    a(u"ClassElementList isStatic=").b(el->isStatic).open();
    return true;
}
VZELDOM_END(ClassElementList)

bool AstDumper::visit(Program *)
{
    start(VStringView(u"Program"));
    return true;
}
VZELDOM_END(Program)

// ---------------------------------------------------------------------------
// Modules.

bool AstDumper::visit(NameSpaceImport *el)
{
    a(u"NameSpaceImport starToken=").l(el->starToken);
    a(u" importedBindingToken=").l(el->importedBindingToken);
    a(u" importedBinding=").q(el->importedBinding).open();
    return true;
}
VZELDOM_END(NameSpaceImport)

bool AstDumper::visit(ImportSpecifier *el)
{
    a(u"ImportSpecifier identifierToken=").l(el->identifierToken);
    a(u" importedBindingToken=").l(el->importedBindingToken);
    a(u" identifier=").q(el->identifier).a(u" importedBinding=").q(el->importedBinding).open();
    return true;
}
VZELDOM_END(ImportSpecifier)

bool AstDumper::visit(ImportsList *el)
{
    a(u"ImportsList importSpecifierToken=").l(el->importSpecifierToken).open();
    return true;
}
VZELDOM_END(ImportsList)

bool AstDumper::visit(NamedImports *el)
{
    a(u"NamedImports leftBraceToken=").l(el->leftBraceToken);
    a(u" rightBraceToken=").l(el->rightBraceToken).open();
    return true;
}
VZELDOM_END(NamedImports)

bool AstDumper::visit(FromClause *el)
{
    a(u"FromClause fromToken=").l(el->fromToken);
    a(u" moduleSpecifierToken=").l(el->moduleSpecifierToken);
    a(u" moduleSpecifier=").q(el->moduleSpecifier).open();
    return true;
}
VZELDOM_END(FromClause)

bool AstDumper::visit(ImportClause *el)
{
    a(u"ImportClause importedDefaultBindingToken=").l(el->importedDefaultBindingToken);
    a(u" importedDefaultBinding=").q(el->importedDefaultBinding).open();
    return true;
}
VZELDOM_END(ImportClause)

bool AstDumper::visit(ImportDeclaration *el)
{
    a(u"ImportDeclaration importToken=").l(el->importToken);
    a(u" moduleSpecifierToken=").l(el->moduleSpecifierToken);
    a(u" moduleSpecifier=").q(el->moduleSpecifier).open();
    return true;
}
VZELDOM_END(ImportDeclaration)

bool AstDumper::visit(ExportSpecifier *el)
{
    a(u"ExportSpecifier identifierToken=").l(el->identifierToken);
    a(u" exportedIdentifierToken=").l(el->exportedIdentifierToken);
    a(u" identifier=").q(el->identifier);
    a(u" exportedIdentifier=").q(el->exportedIdentifier).open();
    return true;
}
VZELDOM_END(ExportSpecifier)

bool AstDumper::visit(ExportsList *)
{
    start(VStringView(u"ExportsList"));
    return true;
}
VZELDOM_END(ExportsList)

bool AstDumper::visit(ExportClause *el)
{
    a(u"ExportClause leftBraceToken=").l(el->leftBraceToken);
    a(u" rightBraceToken=").l(el->rightBraceToken).open();
    return true;
}
VZELDOM_END(ExportClause)

bool AstDumper::visit(ExportDeclaration *el)
{
    a(u"ExportDeclaration exportToken=").l(el->exportToken);
    // The flag tells export default apart from a plain export, independently of the token text.
    a(u" exportDefault=").b(el->exportDefault).open();
    return true;
}
VZELDOM_END(ExportDeclaration)

bool AstDumper::visit(ESModule *)
{
    start(VStringView(u"ESModule"));
    return true;
}
VZELDOM_END(ESModule)

bool AstDumper::visit(DebuggerStatement *el)
{
    a(u"DebuggerStatement debuggerToken=").l(el->debuggerToken).semi(el->semicolonToken).open();
    return true;
}
VZELDOM_END(DebuggerStatement)

bool AstDumper::visit(Type *)
{
    start(VStringView(u"Type"));
    return true;
}
VZELDOM_END(Type)

#undef VZELDOM_TOKEN_ONLY
#undef VZELDOM_ANNOTATIONS
#undef VZELDOM_END

// ---------------------------------------------------------------------------
// Entry points.

void astNodeDumper(const Sink &sink, Node *node, AstDumperOptions options, int indent,
                   int baseIndent, const LocationText &locationText)
{
    // For a null node the sink is not called at all.
    if (!node)
        return;
    // A new dumper per call starts with empty buffers and the given base indent, so no state
    // carries over from one dump to the next.
    AstDumper dumper(sink, options, indent, baseIndent, locationText);
    node->accept(&dumper);
}

VString astNodeDump(Node *node, AstDumperOptions options, int indent, int baseIndent,
                    const LocationText &locationText)
{
    // The lambda holds references to this function's parameters, so it must not be kept beyond
    // this call.
    return dumperToString(
        [&](const Sink &s) { astNodeDumper(s, node, options, indent, baseIndent, locationText); });
}

VString astNodeDiff(Node *node1, Node *node2, int contextLines, AstDumperOptions options,
                    int indent, const LocationText &locationText1,
                    const LocationText &locationText2)
{
    // Each tree is dumped with its own text callback because token texts are looked up by
    // position, and the trees may come from different sources. The options decide what counts as a
    // difference: with positions included, merely moving a node changes its lines.
    const VString dump1 = astNodeDump(node1, options, indent, 0, locationText1);
    const VString dump2 = astNodeDump(node2, options, indent, 0, locationText2);
    return lineDiff(dump1, dump2, contextLines);
}

namespace {

// Reads a text line by line: LF, CR LF and a lone CR end a line and are not
// part of it; a final line end makes no extra empty line.
class LineReader
{
public:
    // Keeps a view and copies nothing, so the text must outlive the reader and the lines it
    // returns.
    explicit LineReader(VStringView text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    VStringView next()
    {
        const char16_t *data = m_text.utf16();
        const vsizetype n = m_text.size();
        const vsizetype start = m_pos;
        vsizetype i = start;
        while (i < n && data[i] != u'\n' && data[i] != u'\r')
            ++i;
        const VStringView line = m_text.mid(start, i - start);
        // Steps over the CR of a CR LF pair so that the pair counts as one line end. For a CR LF b
        // the scan stops at 1, moves to 2, m_pos becomes 3, and the next call returns b. Without
        // this step an empty line would appear between a and b.
        if (i < n && data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            ++i;
        // Continues after the line end, or stops at the end of the text. A text that ends in a
        // line end leaves m_pos equal to its size, so atEnd() is true at once and no empty line
        // follows.
        m_pos = i < n ? i + 1 : n;
        return line;
    }

private:
    VStringView m_text;
    vsizetype m_pos = 0;
};

void appendLine(VString &out, char16_t mark, VStringView line)
{
    // The line end is always written as LF, whatever the input used.
    out.append(VChar(mark));
    out.append(line);
    out.append(VChar(u'\n'));
}

} // namespace

VString lineDiff(VStringView text1, VStringView text2, int contextLines)
{
    LineReader r1(text1), r2(text2);
    VList<VStringView> ring; // the last contextLines equal lines, oldest first
    bool differ = false;
    VStringView line1, line2;
    // Runs up to the first unequal pair or until one text ends. Lines come without their line
    // ends, so texts that differ only in CR LF against LF count as equal.
    while (!r1.atEnd() && !r2.atEnd()) {
        line1 = r1.next();
        line2 = r2.next();
        if (line1 != line2) {
            differ = true;
            break;
        }
        // A count of zero or less keeps no context, which also avoids calling removeFirst() on an
        // empty list.
        if (contextLines > 0) {
            // Drops the oldest line before adding the new one, so the list never holds more than
            // contextLines entries. With a count of 2 and equal lines a, b, c it ends up holding b
            // and c.
            if (ring.size() == contextLines)
                ring.removeFirst();
            ring.append(line1);
        }
    }
    // differ has to be tested too: when the last lines are the unequal pair, both readers are at
    // their end although the texts are not equal. An empty result therefore means that no
    // difference was found.
    if (!differ && r1.atEnd() && r2.atEnd())
        return VString();
    VString res;
    for (VStringView l : ring)
        appendLine(res, u' ', l);
    if (differ) {
        appendLine(res, u'-', line1);
        // Starts at 1 because the unequal line itself is part of the count. With contextLines 3 up
        // to two more lines follow; with 0 just the unequal line is shown. These lines are not
        // compared again, so the same line can appear under both marks.
        for (int n = 1; n < contextLines && !r1.atEnd(); ++n)
            appendLine(res, u'-', r1.next());
        appendLine(res, u'+', line2);
        for (int n = 1; n < contextLines && !r2.atEnd(); ++n)
            appendLine(res, u'+', r2.next());
    } else {
        // Here one text ended while all lines so far were equal, so the first extra line of the
        // longer one is the difference. At least one is shown even with no context. For a, b
        // against a, with a count of 2, the result is a as context and then -b.
        const int count = contextLines > 0 ? contextLines : 1;
        // One of the two readers is already at its end, so just one of these loops writes
        // anything.
        for (int n = 0; n < count && !r1.atEnd(); ++n)
            appendLine(res, u'-', r1.next());
        for (int n = 0; n < count && !r2.atEnd(); ++n)
            appendLine(res, u'+', r2.next());
    }
    return res;
}

VDebug operator<<(VDebug debug, Node *node)
{
    // Keeps the stream from putting spaces between the pieces or quotes around them, which would
    // break up the indentation and escape the quotes inside the tags.
    debug.nospace().noquote();
    if (!node)
        return debug;
    // Captures debug by reference, which is sound because the dump is finished before this
    // function returns.
    const auto toDebug = [&debug](VStringView piece) { debug << piece; };
    astNodeDumper(toDebug, node, AstDumperOption::None, 1, 0, noStr);
    return debug;
}

} // namespace Dom
} // namespace VZelJS
