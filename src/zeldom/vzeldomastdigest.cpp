#include "zeldom/vzeldomastdigest.h"
#include "zeldom/vzeldomsidethread.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace VZelJS {
// The hasher lives beside the node classes it names (no using-directive: the
// DOM's files name script elements of the same names).
namespace AST {

namespace {

// One code per tag of the dump: the class names, except that the two kinds
// of property names share one tag (the dump writes both as
// "StringLiteralOrIdentifierPropertyName" when it compares loosely).
enum class DigestTag : vuint64 {
#define VZELDOM_DIGEST_TAG(Class) Class,
    VZELJS_AST_NODE_CLASSES(VZELDOM_DIGEST_TAG)
#undef VZELDOM_DIGEST_TAG
        PropertyName
};

// Walks the tree in the order of the dump and feeds a stream of 64-bit words
// to one hash: a word for each opening tag and each closing one, a word for
// each flag and number, and for each text its length and its units, four to
// a word. Which words follow a tag is fixed by the tag and by the presence
// flags written before optional values, so the stream is a one-to-one
// encoding of what the dump writes, as the dump's text is.
//
// Each step (xor, multiply by an odd constant, rotate) is a one-to-one map
// of the state: two streams of one length that differ in one word never give
// the same digest.
//
// The statements of a long list (a bundle's module body) are hashed apart,
// in parallel: a mark stands in each one's place, and after the walk the
// stream takes in their hashes and lengths, in order. Where a tree is cut
// depends only on its shape, so two trees of the same stream are cut alike
// and get the same digest.
//
// A segment is cut the same way once more (a bundle's largest function
// holds a fifth of its code): its own long lists are hashed apart too, and
// its stream takes in their hashes and lengths after its walk.
// A statement of a long list, hashed on its own (see astMeaningDigest):
// where it stands, the depth its walk starts at, and its hash and length;
// for a segment that is cut again, its stream's state after its own walk and
// the segments cut out of it.
struct Segment
{
    Node *node = nullptr;
    vuint16 depth = 0;
    vuint64 hash = 0;
    vuint64 words = 0;
    vuint64 state = 0;
    std::vector<Segment> parts;
};

class MeaningHasher final : public BaseVisitor
{
public:
    // With `segments`, the statements of long lists are not walked but
    // appended there, a mark standing for each in the stream.
    MeaningHasher(VStringView code, vuint16 depth, std::vector<Segment> *segments)
        : BaseVisitor(depth), m_code(code), m_segments(segments)
    {}

    vuint64 words() const { return m_words; }
    vuint64 state() const { return m_state; }
    // Takes in a word after the walk (a segment's hash or length).
    void add(vuint64 w) { word(w); }
    // Goes on with a stream left after a walk (state() and words()).
    void resume(vuint64 state, vuint64 words)
    {
        m_state = state;
        m_words = words;
    }

    vuint64 result() const
    {
        vuint64 h = m_state ^ (m_words * 0x9e3779b97f4a7c15ull);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    }

    bool preVisit(Node *) override { return true; }
    void postVisit(Node *) override {}
    // Nodes past the depth limit are left out, as the dump leaves them out.
    void throwRecursionDepthError() override {}

#define VZELDOM_DIGEST_VISIT(Class)                                                                \
    bool visit(Class *el) override;                                                                \
    void endVisit(Class *el) override;
    VZELJS_AST_NODE_CLASSES(VZELDOM_DIGEST_VISIT)
#undef VZELDOM_DIGEST_VISIT

private:
    static constexpr vuint64 Prime = 0x100000001b3ull * 0x9e3779b97f4a7c15ull | 1;
    static constexpr vuint64 OpenMark = 0x4f50454e00000000ull;
    static constexpr vuint64 CloseMark = 0x434c4f5345000000ull;
    static constexpr vuint64 SegmentMark = 0x5345474d454e5400ull;
    // A list of at least this many statements is hashed in segments.
    static constexpr int LongList = 64;

    void word(vuint64 w)
    {
        m_state = std::rotl((m_state ^ w) * Prime, 27);
        ++m_words;
    }
    void open(DigestTag tag)
    {
        word(OpenMark + vuint64(tag));
    }
    void close()
    {
        word(CloseMark);
    }
    void flag(bool value)
    {
        word(value ? 1 : 0);
    }
    void number(long long value)
    {
        word(vuint64(value));
    }
    void text(VStringView t)
    {
        const char16_t *p = t.utf16();
        vsizetype n = t.size();
        word(vuint64(n));
        for (; n >= 4; n -= 4, p += 4) {
            vuint64 w;
            std::memcpy(&w, p, sizeof w);
            word(w);
        }
        if (n > 0) {
            vuint64 w = 0;
            std::memcpy(&w, p, size_t(n) * sizeof(char16_t));
            word(w);
        }
    }
    // The source text of a token (empty for an absent one), as the dump
    // writes it without locations.
    void loc(SourceLocation location, bool trim = false)
    {
        VStringView t;
        if (location.length != 0) {
            const vsizetype offset = location.offset, length = location.length;
            // What mid() gives, without its checks for a token inside the text.
            t = offset + length <= m_code.size() ? VStringView(m_code.utf16() + offset, length)
                                                 : m_code.mid(offset, length);
        }
        if (trim)
            t = t.trimmed();
        text(t);
    }
    // The "?." of an optional chain: whether there is one, then its token.
    void optionalToken(bool isOptional, SourceLocation token)
    {
        const bool optional = isOptional || token.isValid();
        flag(optional);
        if (optional)
            loc(token);
    }
    // A floating-point value by the characters the dump writes for it (a
    // whole number below a million in magnitude as its digits, every other
    // one as "%g" writes it), so values the dump cannot tell apart are not
    // told apart here either.
    void real(double value)
    {
        char digits[72];
        const char *end = digits;
        if (std::isfinite(value) && std::fabs(value) < 1e6 && value == std::trunc(value) &&
            !(value == 0 && std::signbit(value))) {
            end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
        } else {
            const int n = std::snprintf(digits, sizeof digits, "%g", value);
            end = digits + std::max(0, std::min(n, int(sizeof digits) - 1));
        }
        const size_t n = size_t(end - digits);
        word(n);
        for (size_t i = 0; i < n; i += 8) {
            vuint64 w = 0;
            std::memcpy(&w, digits + i, std::min<size_t>(8, n - i));
            word(w);
        }
    }
    void annotations(UiAnnotationList *list)
    {
        Node::accept(list, this);
    }

    VStringView m_code;
    std::vector<Segment> *m_segments = nullptr;
    vuint64 m_state = 0xcbf29ce484222325ull;
    vuint64 m_words = 0;
};

// ---------------------------------------------------------------------------
// The nodes, in the order of the dumper, each with the values its dump
// writes, in that order.

#define VZELDOM_DIGEST_END(Class)                                                                  \
    void MeaningHasher::endVisit(Class *)                                                          \
    {                                                                                              \
        close();                                                                                   \
    }

#define VZELDOM_DIGEST_TAG_ONLY(Class)                                                             \
    bool MeaningHasher::visit(Class *)                                                             \
    {                                                                                              \
        open(DigestTag::Class);                                                                    \
        return true;                                                                               \
    }                                                                                              \
    VZELDOM_DIGEST_END(Class)

#define VZELDOM_DIGEST_TOKEN_ONLY(Class, token)                                                    \
    bool MeaningHasher::visit(Class *el)                                                           \
    {                                                                                              \
        open(DigestTag::Class);                                                                    \
        loc(el->token);                                                                            \
        return true;                                                                               \
    }                                                                                              \
    VZELDOM_DIGEST_END(Class)

VZELDOM_DIGEST_TAG_ONLY(UiProgram)
VZELDOM_DIGEST_TAG_ONLY(UiHeaderItemList)

bool MeaningHasher::visit(UiPragmaValueList *el)
{
    open(DigestTag::UiPragmaValueList);
    text(el->value);
    return true;
}
VZELDOM_DIGEST_END(UiPragmaValueList)

bool MeaningHasher::visit(UiPragma *el)
{
    open(DigestTag::UiPragma);
    text(el->name);
    loc(el->pragmaToken);
    return true;
}
VZELDOM_DIGEST_END(UiPragma)

bool MeaningHasher::visit(UiImport *el)
{
    open(DigestTag::UiImport);
    text(el->fileName);
    text(el->importId);
    loc(el->importToken);
    loc(el->fileNameToken);
    loc(el->asToken);
    loc(el->importIdToken);
    return true;
}
void MeaningHasher::endVisit(UiImport *el)
{
    Node::accept(el->version, this);
    close();
}

bool MeaningHasher::visit(UiPublicMember *el)
{
    open(DigestTag::UiPublicMember);
    flag(el->type == UiPublicMember::Signal);
    text(el->typeModifier);
    text(el->name);
    flag(el->isDefaultMember());
    flag(el->isReadonlyMember());
    flag(el->isRequired());
    loc(el->defaultToken);
    loc(el->readonlyToken);
    loc(el->propertyToken);
    loc(el->requiredToken);
    loc(el->finalToken);
    loc(el->typeModifierToken);
    loc(el->typeToken);
    loc(el->identifierToken);
    loc(el->colonToken);
    annotations(el->annotations());
    Node::accept(el->memberType, this);
    return true;
}
void MeaningHasher::endVisit(UiPublicMember *el)
{
    Node::accept(el->parameters, this);
    close();
}

bool MeaningHasher::visit(UiSourceElement *el)
{
    open(DigestTag::UiSourceElement);
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiSourceElement)

bool MeaningHasher::visit(UiObjectDefinition *el)
{
    open(DigestTag::UiObjectDefinition);
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiObjectDefinition)

bool MeaningHasher::visit(UiObjectInitializer *el)
{
    open(DigestTag::UiObjectInitializer);
    loc(el->lbraceToken);
    loc(el->rbraceToken);
    return true;
}
VZELDOM_DIGEST_END(UiObjectInitializer)

bool MeaningHasher::visit(UiObjectBinding *el)
{
    open(DigestTag::UiObjectBinding);
    loc(el->colonToken);
    flag(el->hasOnToken);
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiObjectBinding)

bool MeaningHasher::visit(UiScriptBinding *el)
{
    open(DigestTag::UiScriptBinding);
    loc(el->colonToken());
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiScriptBinding)

bool MeaningHasher::visit(UiArrayBinding *el)
{
    open(DigestTag::UiArrayBinding);
    loc(el->colonToken);
    loc(el->lbracketToken);
    loc(el->rbracketToken);
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiArrayBinding)

bool MeaningHasher::visit(UiParameterList *el)
{
    open(DigestTag::UiParameterList);
    text(el->name);
    loc(el->commaToken);
    loc(el->propertyTypeToken);
    loc(el->identifierToken);
    loc(el->colonToken);
    Node::accept(el->type, this);
    return true;
}
void MeaningHasher::endVisit(UiParameterList *el)
{
    close();
    Node::accept(el->next, this);
}

VZELDOM_DIGEST_TAG_ONLY(UiObjectMemberList)
VZELDOM_DIGEST_TOKEN_ONLY(UiArrayMemberList, commaToken)

bool MeaningHasher::visit(UiQualifiedId *el)
{
    open(DigestTag::UiQualifiedId);
    text(el->name());
    loc(el->identifierToken);
    Node::accept(el->next, this);
    return true;
}
VZELDOM_DIGEST_END(UiQualifiedId)

bool MeaningHasher::visit(UiEnumDeclaration *el)
{
    open(DigestTag::UiEnumDeclaration);
    loc(el->enumToken);
    loc(el->rbraceToken);
    text(el->name);
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiEnumDeclaration)

bool MeaningHasher::visit(UiEnumMemberList *el)
{
    open(DigestTag::UiEnumMemberList);
    text(el->member);
    real(el->value);
    loc(el->memberToken);
    loc(el->valueToken);
    return true;
}
void MeaningHasher::endVisit(UiEnumMemberList *el)
{
    close();
    Node::accept(el->next, this);
}

bool MeaningHasher::visit(UiVersionSpecifier *el)
{
    open(DigestTag::UiVersionSpecifier);
    number(el->majorVersion);
    number(el->minorVersion);
    loc(el->majorToken);
    loc(el->minorToken);
    return true;
}
VZELDOM_DIGEST_END(UiVersionSpecifier)

bool MeaningHasher::visit(UiInlineComponent *el)
{
    open(DigestTag::UiInlineComponent);
    text(el->name);
    loc(el->componentToken);
    annotations(el->annotations());
    return true;
}
VZELDOM_DIGEST_END(UiInlineComponent)

VZELDOM_DIGEST_TAG_ONLY(UiAnnotation)
VZELDOM_DIGEST_TAG_ONLY(UiAnnotationList)

bool MeaningHasher::visit(UiRequired *el)
{
    open(DigestTag::UiRequired);
    text(el->name);
    loc(el->requiredToken);
    return true;
}
VZELDOM_DIGEST_END(UiRequired)

// ---------------------------------------------------------------------------
// Expressions.

VZELDOM_DIGEST_TAG_ONLY(TypeExpression)
VZELDOM_DIGEST_TOKEN_ONLY(ThisExpression, thisToken)
VZELDOM_DIGEST_TOKEN_ONLY(NullExpression, nullToken)
VZELDOM_DIGEST_TOKEN_ONLY(TrueLiteral, trueToken)
VZELDOM_DIGEST_TOKEN_ONLY(FalseLiteral, falseToken)
VZELDOM_DIGEST_TOKEN_ONLY(SuperLiteral, superToken)
VZELDOM_DIGEST_TOKEN_ONLY(NewExpression, newToken)
VZELDOM_DIGEST_TOKEN_ONLY(PostIncrementExpression, incrementToken)
VZELDOM_DIGEST_TOKEN_ONLY(PostDecrementExpression, decrementToken)
VZELDOM_DIGEST_TOKEN_ONLY(DeleteExpression, deleteToken)
VZELDOM_DIGEST_TOKEN_ONLY(VoidExpression, voidToken)
VZELDOM_DIGEST_TOKEN_ONLY(TypeOfExpression, typeofToken)
VZELDOM_DIGEST_TOKEN_ONLY(PreIncrementExpression, incrementToken)
VZELDOM_DIGEST_TOKEN_ONLY(PreDecrementExpression, decrementToken)
VZELDOM_DIGEST_TOKEN_ONLY(UnaryPlusExpression, plusToken)
VZELDOM_DIGEST_TOKEN_ONLY(UnaryMinusExpression, minusToken)
VZELDOM_DIGEST_TOKEN_ONLY(TildeExpression, tildeToken)
VZELDOM_DIGEST_TOKEN_ONLY(NotExpression, notToken)
VZELDOM_DIGEST_TOKEN_ONLY(AwaitExpression, awaitToken)
VZELDOM_DIGEST_TOKEN_ONLY(TryStatement, tryToken)
VZELDOM_DIGEST_TOKEN_ONLY(Finally, finallyToken)
VZELDOM_DIGEST_TOKEN_ONLY(TypeAnnotation, colonToken)

bool MeaningHasher::visit(IdentifierExpression *el)
{
    open(DigestTag::IdentifierExpression);
    text(el->name());
    loc(el->identifierToken);
    return true;
}
VZELDOM_DIGEST_END(IdentifierExpression)

bool MeaningHasher::visit(StringLiteral *el)
{
    open(DigestTag::StringLiteral);
    text(el->value());
    loc(el->literalToken);
    return true;
}
VZELDOM_DIGEST_END(StringLiteral)

bool MeaningHasher::visit(TemplateLiteral *el)
{
    open(DigestTag::TemplateLiteral);
    text(el->value);
    text(el->rawValue);
    loc(el->literalToken);
    Node::accept(el->expression, this);
    return true;
}
VZELDOM_DIGEST_END(TemplateLiteral)

bool MeaningHasher::visit(NumericLiteral *el)
{
    open(DigestTag::NumericLiteral);
    real(el->value);
    loc(el->literalToken);
    flag(el->isBigInt);
    return true;
}
VZELDOM_DIGEST_END(NumericLiteral)

bool MeaningHasher::visit(RegExpLiteral *el)
{
    open(DigestTag::RegExpLiteral);
    text(el->pattern);
    number(el->flags);
    loc(el->literalToken);
    return true;
}
VZELDOM_DIGEST_END(RegExpLiteral)

bool MeaningHasher::visit(ArrayPattern *el)
{
    open(DigestTag::ArrayPattern);
    loc(el->lbracketToken);
    loc(el->commaToken);
    loc(el->rbracketToken);
    number(el->parseMode);
    return true;
}
VZELDOM_DIGEST_END(ArrayPattern)

bool MeaningHasher::visit(ObjectPattern *el)
{
    open(DigestTag::ObjectPattern);
    loc(el->lbraceToken);
    loc(el->rbraceToken);
    number(el->parseMode);
    return true;
}
VZELDOM_DIGEST_END(ObjectPattern)

VZELDOM_DIGEST_TAG_ONLY(PatternElementList)
VZELDOM_DIGEST_TAG_ONLY(PatternPropertyList)

bool MeaningHasher::visit(PatternElement *el)
{
    open(DigestTag::PatternElement);
    loc(el->identifierToken);
    text(el->bindingIdentifier);
    number(el->type);
    number(int(el->scope));
    flag(el->isForDeclaration);
    return true;
}
VZELDOM_DIGEST_END(PatternElement)

bool MeaningHasher::visit(PatternProperty *el)
{
    open(DigestTag::PatternProperty);
    loc(el->identifierToken);
    text(el->bindingIdentifier);
    number(el->type);
    number(int(el->scope));
    flag(el->isForDeclaration);
    loc(el->colonToken);
    return true;
}
VZELDOM_DIGEST_END(PatternProperty)

bool MeaningHasher::visit(Elision *el)
{
    open(DigestTag::Elision);
    loc(el->commaToken);
    return true;
}
void MeaningHasher::endVisit(Elision *el)
{
    close();
    Node::accept(el->next, this);
}

bool MeaningHasher::visit(NestedExpression *el)
{
    open(DigestTag::NestedExpression);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(NestedExpression)

// Compared loosely, an identifier and a string literal naming a property
// are one kind, written with the name alone.
bool MeaningHasher::visit(IdentifierPropertyName *el)
{
    open(DigestTag::PropertyName);
    text(el->id);
    return true;
}
VZELDOM_DIGEST_END(IdentifierPropertyName)

bool MeaningHasher::visit(StringLiteralPropertyName *el)
{
    open(DigestTag::PropertyName);
    text(el->id);
    return true;
}
VZELDOM_DIGEST_END(StringLiteralPropertyName)

bool MeaningHasher::visit(NumericLiteralPropertyName *el)
{
    open(DigestTag::NumericLiteralPropertyName);
    real(el->id);
    loc(el->propertyNameToken);
    return true;
}
VZELDOM_DIGEST_END(NumericLiteralPropertyName)

VZELDOM_DIGEST_TAG_ONLY(ComputedPropertyName)

bool MeaningHasher::visit(ArrayMemberExpression *el)
{
    open(DigestTag::ArrayMemberExpression);
    loc(el->lbracketToken);
    loc(el->rbracketToken);
    optionalToken(el->isOptional, el->optionalToken);
    return true;
}
VZELDOM_DIGEST_END(ArrayMemberExpression)

bool MeaningHasher::visit(FieldMemberExpression *el)
{
    open(DigestTag::FieldMemberExpression);
    text(el->name);
    loc(el->dotToken);
    loc(el->identifierToken);
    return true;
}
VZELDOM_DIGEST_END(FieldMemberExpression)

VZELDOM_DIGEST_TAG_ONLY(TaggedTemplate)

bool MeaningHasher::visit(NewMemberExpression *el)
{
    open(DigestTag::NewMemberExpression);
    loc(el->newToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(NewMemberExpression)

bool MeaningHasher::visit(CallExpression *el)
{
    open(DigestTag::CallExpression);
    loc(el->lparenToken);
    loc(el->rparenToken);
    optionalToken(el->isOptional, el->optionalToken);
    return true;
}
VZELDOM_DIGEST_END(CallExpression)

bool MeaningHasher::visit(ArgumentList *el)
{
    open(DigestTag::ArgumentList);
    loc(el->commaToken);
    flag(el->isSpreadElement);
    return true;
}
VZELDOM_DIGEST_END(ArgumentList)

bool MeaningHasher::visit(BinaryExpression *el)
{
    open(DigestTag::BinaryExpression);
    number(int(el->op));
    loc(el->operatorToken());
    return true;
}
VZELDOM_DIGEST_END(BinaryExpression)

bool MeaningHasher::visit(ConditionalExpression *el)
{
    open(DigestTag::ConditionalExpression);
    loc(el->questionToken);
    loc(el->colonToken);
    return true;
}
VZELDOM_DIGEST_END(ConditionalExpression)

VZELDOM_DIGEST_TOKEN_ONLY(CommaExpression, commaToken)

bool MeaningHasher::visit(YieldExpression *el)
{
    open(DigestTag::YieldExpression);
    flag(el->isYieldStar);
    loc(el->yieldToken);
    return true;
}
VZELDOM_DIGEST_END(YieldExpression)

// ---------------------------------------------------------------------------
// Statements. Their semicolons are layout.

bool MeaningHasher::visit(Block *el)
{
    open(DigestTag::Block);
    loc(el->lbraceToken);
    loc(el->rbraceToken);
    return true;
}
VZELDOM_DIGEST_END(Block)

bool MeaningHasher::visit(StatementList *el)
{
    open(DigestTag::StatementList);
    if (!m_segments)
        return true;
    int items = 0;
    for (StatementList *it = el; it && items < LongList; it = it->next)
        ++items;
    if (items < LongList)
        return true;
    // Each statement's walk would start at this depth (as the list's own
    // walk of them does); a missing one is no statement.
    for (StatementList *it = el; it; it = it->next) {
        if (!it->statement)
            continue;
        m_segments->push_back(Segment{it->statement, recursionDepth(), 0, 0});
        word(SegmentMark);
    }
    return false;
}
VZELDOM_DIGEST_END(StatementList)
VZELDOM_DIGEST_TOKEN_ONLY(VariableStatement, declarationKindToken)
VZELDOM_DIGEST_TOKEN_ONLY(VariableDeclarationList, commaToken)
VZELDOM_DIGEST_TAG_ONLY(EmptyStatement)
VZELDOM_DIGEST_TAG_ONLY(ExpressionStatement)

bool MeaningHasher::visit(IfStatement *el)
{
    open(DigestTag::IfStatement);
    loc(el->ifToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    loc(el->elseToken);
    return true;
}
VZELDOM_DIGEST_END(IfStatement)

bool MeaningHasher::visit(DoWhileStatement *el)
{
    open(DigestTag::DoWhileStatement);
    loc(el->doToken);
    loc(el->whileToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(DoWhileStatement)

bool MeaningHasher::visit(WhileStatement *el)
{
    open(DigestTag::WhileStatement);
    loc(el->whileToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(WhileStatement)

bool MeaningHasher::visit(ForStatement *el)
{
    open(DigestTag::ForStatement);
    loc(el->forToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(ForStatement)

bool MeaningHasher::visit(ForEachStatement *el)
{
    open(DigestTag::ForEachStatement);
    loc(el->forToken);
    loc(el->lparenToken);
    loc(el->inOfToken);
    loc(el->rparenToken);
    number(int(el->type));
    const bool await = el->awaitToken.isValid();
    flag(await);
    if (await)
        loc(el->awaitToken);
    return true;
}
VZELDOM_DIGEST_END(ForEachStatement)

bool MeaningHasher::visit(ContinueStatement *el)
{
    open(DigestTag::ContinueStatement);
    text(el->label);
    loc(el->continueToken);
    loc(el->identifierToken);
    return true;
}
VZELDOM_DIGEST_END(ContinueStatement)

bool MeaningHasher::visit(BreakStatement *el)
{
    open(DigestTag::BreakStatement);
    text(el->label);
    loc(el->breakToken);
    loc(el->identifierToken);
    return true;
}
VZELDOM_DIGEST_END(BreakStatement)

VZELDOM_DIGEST_TOKEN_ONLY(ReturnStatement, returnToken)

bool MeaningHasher::visit(WithStatement *el)
{
    open(DigestTag::WithStatement);
    loc(el->withToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(WithStatement)

bool MeaningHasher::visit(SwitchStatement *el)
{
    open(DigestTag::SwitchStatement);
    loc(el->switchToken);
    loc(el->lparenToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(SwitchStatement)

bool MeaningHasher::visit(CaseBlock *el)
{
    open(DigestTag::CaseBlock);
    loc(el->lbraceToken);
    loc(el->rbraceToken);
    return true;
}
VZELDOM_DIGEST_END(CaseBlock)

VZELDOM_DIGEST_TAG_ONLY(CaseClauses)

bool MeaningHasher::visit(CaseClause *el)
{
    open(DigestTag::CaseClause);
    loc(el->caseToken);
    loc(el->colonToken);
    return true;
}
VZELDOM_DIGEST_END(CaseClause)

bool MeaningHasher::visit(DefaultClause *el)
{
    open(DigestTag::DefaultClause);
    loc(el->defaultToken);
    loc(el->colonToken);
    return true;
}
VZELDOM_DIGEST_END(DefaultClause)

bool MeaningHasher::visit(LabelledStatement *el)
{
    open(DigestTag::LabelledStatement);
    text(el->label);
    loc(el->identifierToken);
    loc(el->colonToken);
    return true;
}
VZELDOM_DIGEST_END(LabelledStatement)

VZELDOM_DIGEST_TOKEN_ONLY(ThrowStatement, throwToken)

bool MeaningHasher::visit(Catch *el)
{
    open(DigestTag::Catch);
    loc(el->catchToken);
    loc(el->lparenToken);
    loc(el->identifierToken);
    loc(el->rparenToken);
    return true;
}
VZELDOM_DIGEST_END(Catch)

bool MeaningHasher::visit(FunctionDeclaration *el)
{
    open(DigestTag::FunctionDeclaration);
    text(el->name);
    flag(el->isArrowFunction);
    flag(el->isGenerator);
    flag(el->isAsync);
    loc(el->functionToken(), true);
    loc(el->identifierToken());
    loc(el->lparenToken());
    loc(el->rparenToken());
    loc(el->lbraceToken());
    loc(el->rbraceToken());
    return true;
}
VZELDOM_DIGEST_END(FunctionDeclaration)

// Without locations the dump leaves out a function expression's
// parentheses.
bool MeaningHasher::visit(FunctionExpression *el)
{
    open(DigestTag::FunctionExpression);
    text(el->name);
    flag(el->isArrowFunction);
    flag(el->isGenerator);
    flag(el->isAsync);
    loc(el->functionToken(), true);
    loc(el->identifierToken());
    loc(el->lbraceToken());
    loc(el->rbraceToken());
    return true;
}
VZELDOM_DIGEST_END(FunctionExpression)

VZELDOM_DIGEST_TAG_ONLY(FormalParameterList)

bool MeaningHasher::visit(ClassExpression *el)
{
    open(DigestTag::ClassExpression);
    text(el->name);
    loc(el->classToken);
    loc(el->identifierToken);
    loc(el->lbraceToken);
    loc(el->rbraceToken);
    return true;
}
VZELDOM_DIGEST_END(ClassExpression)

bool MeaningHasher::visit(ClassDeclaration *el)
{
    open(DigestTag::ClassDeclaration);
    text(el->name);
    loc(el->classToken);
    loc(el->identifierToken);
    loc(el->lbraceToken);
    loc(el->rbraceToken);
    return true;
}
VZELDOM_DIGEST_END(ClassDeclaration)

bool MeaningHasher::visit(ClassElementList *el)
{
    open(DigestTag::ClassElementList);
    flag(el->isStatic);
    return true;
}
VZELDOM_DIGEST_END(ClassElementList)

VZELDOM_DIGEST_TAG_ONLY(Program)

// ---------------------------------------------------------------------------
// Modules.

bool MeaningHasher::visit(NameSpaceImport *el)
{
    open(DigestTag::NameSpaceImport);
    loc(el->starToken);
    loc(el->importedBindingToken);
    text(el->importedBinding);
    return true;
}
VZELDOM_DIGEST_END(NameSpaceImport)

bool MeaningHasher::visit(ImportSpecifier *el)
{
    open(DigestTag::ImportSpecifier);
    loc(el->identifierToken);
    loc(el->importedBindingToken);
    text(el->identifier);
    text(el->importedBinding);
    return true;
}
VZELDOM_DIGEST_END(ImportSpecifier)

VZELDOM_DIGEST_TOKEN_ONLY(ImportsList, importSpecifierToken)

bool MeaningHasher::visit(NamedImports *el)
{
    open(DigestTag::NamedImports);
    loc(el->leftBraceToken);
    loc(el->rightBraceToken);
    return true;
}
VZELDOM_DIGEST_END(NamedImports)

bool MeaningHasher::visit(FromClause *el)
{
    open(DigestTag::FromClause);
    loc(el->fromToken);
    loc(el->moduleSpecifierToken);
    text(el->moduleSpecifier);
    return true;
}
VZELDOM_DIGEST_END(FromClause)

bool MeaningHasher::visit(ImportClause *el)
{
    open(DigestTag::ImportClause);
    loc(el->importedDefaultBindingToken);
    text(el->importedDefaultBinding);
    return true;
}
VZELDOM_DIGEST_END(ImportClause)

bool MeaningHasher::visit(ImportDeclaration *el)
{
    open(DigestTag::ImportDeclaration);
    loc(el->importToken);
    loc(el->moduleSpecifierToken);
    text(el->moduleSpecifier);
    return true;
}
VZELDOM_DIGEST_END(ImportDeclaration)

bool MeaningHasher::visit(ExportSpecifier *el)
{
    open(DigestTag::ExportSpecifier);
    loc(el->identifierToken);
    loc(el->exportedIdentifierToken);
    text(el->identifier);
    text(el->exportedIdentifier);
    return true;
}
VZELDOM_DIGEST_END(ExportSpecifier)

VZELDOM_DIGEST_TAG_ONLY(ExportsList)

bool MeaningHasher::visit(ExportClause *el)
{
    open(DigestTag::ExportClause);
    loc(el->leftBraceToken);
    loc(el->rightBraceToken);
    return true;
}
VZELDOM_DIGEST_END(ExportClause)

bool MeaningHasher::visit(ExportDeclaration *el)
{
    open(DigestTag::ExportDeclaration);
    loc(el->exportToken);
    flag(el->exportDefault);
    return true;
}
VZELDOM_DIGEST_END(ExportDeclaration)

VZELDOM_DIGEST_TAG_ONLY(ESModule)
VZELDOM_DIGEST_TOKEN_ONLY(DebuggerStatement, debuggerToken)
VZELDOM_DIGEST_TAG_ONLY(Type)

#undef VZELDOM_DIGEST_TOKEN_ONLY
#undef VZELDOM_DIGEST_TAG_ONLY
#undef VZELDOM_DIGEST_END

} // namespace

} // namespace AST

namespace Dom {

namespace {

// Runs `work` once for each of `items`, on the calling thread and on up to
// `maxHelpers` more.
template<class Work>
void forEachSegment(const std::vector<AST::Segment *> &items, int maxHelpers, const Work &work)
{
    std::atomic<size_t> next{0};
    const auto run = [&items, &next, &work] {
        for (size_t i = next++; i < items.size(); i = next++)
            work(*items[i]);
    };
    // Helpers only for many segments: a thread costs about as much as
    // hashing a few hundred small statements.
    const size_t helpers = std::min<size_t>({size_t(std::max(0, maxHelpers)),
                                             std::max(1u, std::thread::hardware_concurrency()) - 1,
                                             items.size() / 256});
    // A helper the system does not give is no error: the calling thread
    // takes the segments it would have hashed (its work then finds none left).
    runInPieces(helpers + 1, [&run](size_t) { run(); });
}

} // namespace

vuint64 astMeaningDigest(AST::Node *node, VStringView code, int maxHelpers)
{
    using AST::MeaningHasher;
    using AST::Segment;
    std::vector<Segment> segments;
    MeaningHasher outer(code, 0, &segments);
    AST::Node::accept(node, &outer);
    if (segments.empty())
        return outer.result();
    // The segments are hashed apart, each from the start state, cutting out
    // their own long lists; then those, which are not cut again; then each
    // segment's stream takes in its parts' hashes and lengths, in order, and
    // the outer stream each segment's.
    std::vector<Segment *> level;
    for (Segment &s : segments)
        level.push_back(&s);
    forEachSegment(level, maxHelpers, [code](Segment &s) {
        MeaningHasher hasher(code, s.depth, &s.parts);
        AST::Node::accept(s.node, &hasher);
        s.state = hasher.state();
        s.words = hasher.words();
    });
    level.clear();
    for (Segment &s : segments) {
        for (Segment &part : s.parts)
            level.push_back(&part);
    }
    forEachSegment(level, maxHelpers, [code](Segment &s) {
        MeaningHasher hasher(code, s.depth, nullptr);
        AST::Node::accept(s.node, &hasher);
        s.hash = hasher.result();
        s.words = hasher.words();
    });
    for (Segment &s : segments) {
        MeaningHasher hasher(code, s.depth, nullptr);
        hasher.resume(s.state, s.words);
        for (const Segment &part : s.parts) {
            hasher.add(part.hash);
            hasher.add(part.words);
        }
        outer.add(hasher.result());
        outer.add(hasher.words());
    }
    return outer.result();
}

} // namespace Dom
} // namespace VZelJS
