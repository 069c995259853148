/*
 * Walks expression, pattern, type, function and class nodes with a visitor and works out where
 * they begin and end in the source. An accept0() calls visit(), goes into the children when that
 * returns true, and calls endVisit() either way, so a visitor can pair the two. Location functions
 * mostly try tokens and child nodes in source order for the first location and in reverse for the
 * last, so a node with absent parts still yields the nearest part present. Binary operators and
 * function tokens are packed against a neighbouring location and decoded on demand, so a left
 * operand must be set before its operator.
 */
#include "vyr/zel/vzeljsast.h"

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsast_p.h"
#include "vyr/zel/vzeljsastvisitor.h"

#include <new>
#include <utility>

// Traversal and locations of expressions, patterns, functions, classes and types.

namespace VZelJS {
namespace AST {

using namespace Private;

// ---------------------------------------------------------------------------
// Leaf expressions.

#define VZELJS_AST_LEAF(Class, token)                                                              \
    void Class::accept0(BaseVisitor *visitor)                                                      \
    {                                                                                              \
        visitor->visit(this);                                                                      \
        visitor->endVisit(this);                                                                   \
    }                                                                                              \
    SourceLocation Class::firstSourceLocation() const                                              \
    {                                                                                              \
        return token;                                                                              \
    }                                                                                              \
    SourceLocation Class::lastSourceLocation() const                                               \
    {                                                                                              \
        return token;                                                                              \
    }

// Each leaf is a single token, which therefore serves as both ends of the node. With no children
// to skip, the result of visit() is ignored and endVisit() follows at once.
VZELJS_AST_LEAF(IdentifierExpression, identifierToken)
VZELJS_AST_LEAF(ThisExpression, thisToken)
VZELJS_AST_LEAF(SuperLiteral, superToken)
VZELJS_AST_LEAF(NullExpression, nullToken)
VZELJS_AST_LEAF(TrueLiteral, trueToken)
VZELJS_AST_LEAF(FalseLiteral, falseToken)
VZELJS_AST_LEAF(StringLiteral, literalToken)
VZELJS_AST_LEAF(NumericLiteral, literalToken)
VZELJS_AST_LEAF(RegExpLiteral, literalToken)
VZELJS_AST_LEAF(IdentifierPropertyName, propertyNameToken)
VZELJS_AST_LEAF(StringLiteralPropertyName, propertyNameToken)
VZELJS_AST_LEAF(NumericLiteralPropertyName, propertyNameToken)

#undef VZELJS_AST_LEAF

VString IdentifierPropertyName::asString() const
{
    return id.toString();
}

VString StringLiteralPropertyName::asString() const
{
    return id.toString();
}

VString NumericLiteralPropertyName::asString() const
{
    // The text is made from the stored number and not from the token, so literals with equal ids
    // give the same text however they were spelled.
    return VString::number(id);
}

// A template is a chain of pieces linked through next, and the walk passes from piece to piece by
// accept() instead of a loop. Each piece therefore gets its own visit() and endVisit(), nested
// inside those of the piece before it, and a false from visit() cuts off the pieces that follow.
void TemplateLiteral::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(next, visitor); // the embedded expression is not walked
    visitor->endVisit(this);
}

SourceLocation TemplateLiteral::firstSourceLocation() const
{
    return literalToken;
}

SourceLocation TemplateLiteral::lastSourceLocation() const
{
    // With a single piece lastItem() returns this node, and both ends are the same token.
    return lastItem(this)->literalToken;
}

void TaggedTemplate::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(base, visitor);
        accept(templateLiteral, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation TaggedTemplate::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation TaggedTemplate::lastSourceLocation() const
{
    // The template is written after the tag, so base is asked only when the template is null or
    // has no valid token.
    VZELJS_RETURN_IF_VALID(lastOf(templateLiteral));
    return lastOf(base);
}

// ---------------------------------------------------------------------------
// Types.

void Type::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(typeId, visitor);
        accept(typeArgument, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation Type::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(typeId));
    VZELJS_RETURN_IF_VALID(lAngleToken);
    return firstOf(typeArgument);
}

// For list<int> the closing bracket is the end. Without it the argument, the opening bracket and
// finally the name are tried, which is the source order backwards.
SourceLocation Type::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rAngleToken);
    VZELJS_RETURN_IF_VALID(lastOf(typeArgument));
    VZELJS_RETURN_IF_VALID(lAngleToken);
    return lastOf(typeId);
}

// Joins the parts without spaces, so a typeId reading list with an argument reading int gives
// list<int>. The brackets depend on typeArgument alone; the angle tokens are not consulted.
VString Type::toString() const
{
    VString result = typeId ? typeId->toString() : VString();
    if (typeArgument) {
        result.append(VChar(u'<'));
        result.append(typeArgument->toString());
        result.append(VChar(u'>'));
    }
    return result;
}

void TypeAnnotation::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(type, visitor);
    visitor->endVisit(this);
}

// The colon belongs to the annotation, so in x: int it starts at the colon and not at int.
SourceLocation TypeAnnotation::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(colonToken);
    return firstOf(type);
}

SourceLocation TypeAnnotation::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(type));
    return colonToken;
}

void TypeExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(type, visitor);
    visitor->endVisit(this);
}

// There is no token to fall back on here: both ends are those of type, and a null type gives a
// default SourceLocation.
SourceLocation TypeExpression::firstSourceLocation() const
{
    return firstOf(type);
}

SourceLocation TypeExpression::lastSourceLocation() const
{
    return lastOf(type);
}

// ---------------------------------------------------------------------------
// Patterns.

void ArrayPattern::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(elements, visitor);
    visitor->endVisit(this);
}

SourceLocation ArrayPattern::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lbracketToken);
    return firstOf(elements);
}

SourceLocation ArrayPattern::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbracketToken);
    // This comma is placed after the elements, so it is tried between the closing bracket and the
    // elements.
    VZELJS_RETURN_IF_VALID(commaToken);
    return lastOf(elements);
}

void ObjectPattern::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(properties, visitor);
    visitor->endVisit(this);
}

SourceLocation ObjectPattern::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lbraceToken);
    return firstOf(properties);
}

SourceLocation ObjectPattern::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken);
    return lastOf(properties);
}

// visit() and endVisit() are called once, for the list node the walk starts at; the loop covers
// the rest without visiting the later list nodes themselves. This keeps the stack depth
// independent of the list's length. The property, argument, formal parameter and class element
// lists below work the same way.
void PatternElementList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (PatternElementList *it = this; it; it = it->next) {
            // Holes come before the element of the same item: in [, a] the elision holds the comma
            // and the element holds a, so this order follows the source.
            accept(it->elision, visitor);
            accept(it->element, visitor);
        }
    }
    visitor->endVisit(this);
}

SourceLocation PatternElementList::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(elision));
    return firstOf(element);
}

SourceLocation PatternElementList::lastSourceLocation() const
{
    const PatternElementList *last = lastItem(this);
    // A list that ends in holes has a last item without an element, and its elision then supplies
    // the end. Earlier items are no fallback: if the last item has neither, the result is a
    // default location.
    VZELJS_RETURN_IF_VALID(lastOf(last->element));
    return lastOf(last->elision);
}

void PatternPropertyList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (PatternPropertyList *it = this; it; it = it->next)
            accept(it->property, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation PatternPropertyList::firstSourceLocation() const
{
    return firstOf(property);
}

SourceLocation PatternPropertyList::lastSourceLocation() const
{
    return lastOf(lastItem(this)->property);
}

void Elision::accept0(BaseVisitor *visitor)
{
    visitor->visit(this); // the following holes are not walked
    visitor->endVisit(this);
}

SourceLocation Elision::firstSourceLocation() const
{
    return commaToken;
}

// In [, , a] the two commas are chained through next, so the first location is the first comma and
// the last location is the second.
SourceLocation Elision::lastSourceLocation() const
{
    return lastItem(this)->commaToken;
}

void PatternElement::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(bindingTarget, visitor);
        accept(typeAnnotation, visitor);
        accept(initializer, visitor);
    }
    visitor->endVisit(this);
}

// The name token, or else the binding target, begins the element: x = 1 starts at x. The type, the
// equals sign and the initializer count only when neither is there.
SourceLocation PatternElement::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(identifierToken);
    VZELJS_RETURN_IF_VALID(firstOf(bindingTarget));
    VZELJS_RETURN_IF_VALID(firstOf(typeAnnotation));
    VZELJS_RETURN_IF_VALID(equalToken);
    return firstOf(initializer);
}

// Tries the same candidates backwards: x = 1 ends at 1, x: int ends at int, and x alone ends at
// its identifier.
SourceLocation PatternElement::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lastOf(initializer));
    VZELJS_RETURN_IF_VALID(equalToken);
    VZELJS_RETURN_IF_VALID(lastOf(typeAnnotation));
    VZELJS_RETURN_IF_VALID(lastOf(bindingTarget));
    return identifierToken;
}

// The children are listed here instead of being left to PatternElement::accept0(), because there
// this has the static type PatternElement and visit() would be resolved for that type. The name is
// also walked ahead of the inherited parts.
void PatternProperty::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(name, visitor);
        accept(bindingTarget, visitor);
        accept(typeAnnotation, visitor);
        accept(initializer, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation PatternProperty::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(firstOf(name));
    VZELJS_RETURN_IF_VALID(colonToken);
    // The inherited parts are written after the name and the colon, so they decide the start only
    // when both of those are absent.
    return PatternElement::firstSourceLocation();
}

SourceLocation PatternProperty::lastSourceLocation() const
{
    // Asked first because the inherited parts come last in the text: {a: b = 1} ends at 1 and {a:
    // b} ends at b. The colon and the name are left for a property without them.
    VZELJS_RETURN_IF_VALID(PatternElement::lastSourceLocation());
    VZELJS_RETURN_IF_VALID(colonToken);
    return lastOf(name);
}

void ComputedPropertyName::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation ComputedPropertyName::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lbracketToken);
    VZELJS_RETURN_IF_VALID(propertyNameToken);
    return firstOf(expression);
}

// The brackets are part of the name, so [k] runs from lbracketToken to rbracketToken and not just
// over k.
SourceLocation ComputedPropertyName::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbracketToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    return propertyNameToken;
}

// Returns one fixed text for computed names in general. Nothing is derived from expression, so
// callers cannot tell two computed names apart by this result.
VString ComputedPropertyName::asString() const
{
    return VString("");
}

// ---------------------------------------------------------------------------
// Operators and member access.

void NestedExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

// The parentheses belong to this node, so (a) spans three tokens while its expression spans one.
SourceLocation NestedExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(lparenToken);
    return firstOf(expression);
}

SourceLocation NestedExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rparenToken);
    return lastOf(expression);
}

void ArrayMemberExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(base, visitor);
        accept(expression, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ArrayMemberExpression::firstSourceLocation() const
{
    // For a[0][1] the base is a[0], whose own base is a. The helper steps down such bases in a
    // loop, where firstOf(base) would recurse once per link.
    return firstThroughLeadingChain(this);
}

SourceLocation ArrayMemberExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbracketToken);
    VZELJS_RETURN_IF_VALID(lastOf(expression));
    VZELJS_RETURN_IF_VALID(lbracketToken);
    return lastOf(base);
}

void FieldMemberExpression::accept0(BaseVisitor *visitor)
{
    // The member name is a token and not a child node, so base is the only thing to walk; a
    // visitor has to read the name from this node.
    if (visitor->visit(this))
        accept(base, visitor);
    visitor->endVisit(this);
}

SourceLocation FieldMemberExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation FieldMemberExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(identifierToken);
    VZELJS_RETURN_IF_VALID(dotToken);
    return lastOf(base);
}

void NewMemberExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(base, visitor);
        accept(arguments, visitor);
    }
    visitor->endVisit(this);
}

// The keyword precedes base, so the start is at hand and no chain needs walking, unlike in calls
// and member accesses.
SourceLocation NewMemberExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(newToken);
    return firstOf(base);
}

SourceLocation NewMemberExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(arguments));
    VZELJS_RETURN_IF_VALID(lparenToken);
    return lastOf(base);
}

void NewExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation NewExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(newToken);
    return firstOf(expression);
}

SourceLocation NewExpression::lastSourceLocation() const
{
    // No parenthesis closes this form, so it ends where its operand ends. The operand can be
    // another such node, as in new new F, hence the looping helper.
    return lastThroughTrailingChain(this);
}

void CallExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(base, visitor);
        accept(arguments, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation CallExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

// In f(x) the closing parenthesis is the end. If it is absent, the search steps back over the
// arguments, the opening parenthesis and optionalToken before it settles for base.
SourceLocation CallExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rparenToken);
    VZELJS_RETURN_IF_VALID(lastOf(arguments));
    VZELJS_RETURN_IF_VALID(lparenToken);
    VZELJS_RETURN_IF_VALID(optionalToken);
    return lastOf(base);
}

void ArgumentList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (ArgumentList *it = this; it; it = it->next)
            accept(it->expression, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ArgumentList::firstSourceLocation() const
{
    // An item whose expression gives no location is placed by its comma instead;
    // lastSourceLocation() does the same for the last item.
    VZELJS_RETURN_IF_VALID(firstOf(expression));
    return commaToken;
}

SourceLocation ArgumentList::lastSourceLocation() const
{
    const ArgumentList *last = lastItem(this);
    VZELJS_RETURN_IF_VALID(lastOf(last->expression));
    return last->commaToken;
}

void PostIncrementExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(base, visitor);
    visitor->endVisit(this);
}

// The operator trails its operand, so the start has to be searched for in base while the end is
// the operator token. The prefix forms further down are the mirror image.
SourceLocation PostIncrementExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation PostIncrementExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(incrementToken);
    return lastOf(base);
}

void PostDecrementExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(base, visitor);
    visitor->endVisit(this);
}

SourceLocation PostDecrementExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation PostDecrementExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(decrementToken);
    return lastOf(base);
}

#define VZELJS_AST_PREFIX(Class, token)                                                            \
    void Class::accept0(BaseVisitor *visitor)                                                      \
    {                                                                                              \
        if (visitor->visit(this))                                                                  \
            accept(expression, visitor);                                                           \
        visitor->endVisit(this);                                                                   \
    }                                                                                              \
    SourceLocation Class::firstSourceLocation() const                                              \
    {                                                                                              \
        VZELJS_RETURN_IF_VALID(token);                                                             \
        return firstOf(expression);                                                                \
    }                                                                                              \
    SourceLocation Class::lastSourceLocation() const                                               \
    {                                                                                              \
        return lastThroughTrailingChain(this);                                                     \
    }

// In these prefix forms the operator token starts the node, so the first location needs no walk.
// The last one lies in the operand, which may be a prefix expression again, as in typeof !x, hence
// the trailing helper.
VZELJS_AST_PREFIX(DeleteExpression, deleteToken)
VZELJS_AST_PREFIX(VoidExpression, voidToken)
VZELJS_AST_PREFIX(TypeOfExpression, typeofToken)
VZELJS_AST_PREFIX(PreIncrementExpression, incrementToken)
VZELJS_AST_PREFIX(PreDecrementExpression, decrementToken)
VZELJS_AST_PREFIX(UnaryPlusExpression, plusToken)
VZELJS_AST_PREFIX(UnaryMinusExpression, minusToken)
VZELJS_AST_PREFIX(TildeExpression, tildeToken)
VZELJS_AST_PREFIX(NotExpression, notToken)

#undef VZELJS_AST_PREFIX

void BinaryExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(left, visitor);
        accept(right, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation BinaryExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation BinaryExpression::lastSourceLocation() const
{
    return lastThroughTrailingChain(this);
}

namespace {
// How a binary operator after `left` is kept: its length (0 absent,
// 0xff past the node) and its distance to the left operand's end.
std::pair<vuint8, vuint16> operatorCode(const ExpressionNode *left, const SourceLocation &token)
{
    if (!token.isValid())
        return {0, 0};
    // The reference is the end of the left operand's last token. For a + b with a at offset 0,
    // column 1 and the operator at offset 2, column 3, the code is length 1 and distance 1.
    const SourceLocation end = lastOf(left);
    // The short form is used only when operatorToken() can rebuild the location exactly: the
    // operator is on the line where the left operand's last token starts, at the column its offset
    // predicts, 1 to 254 long and at most 65535 past that token. An operator on the next line, for
    // instance, yields 0xff. The offsets are compared before they are subtracted, so the
    // difference cannot drop below zero.
    if (!end.isValid() || token.length == 0 || token.length >= 0xff ||
        token.startLine != end.startLine || token.offset < end.end() ||
        token.offset - end.end() > 0xffff ||
        token.startColumn != end.startColumn + (token.offset - end.offset))
        return {0xff, 0};
    return {vuint8(token.length), vuint16(token.offset - end.end())};
}
} // namespace

// Undoes operatorCode(). With a left operand at offset 0, column 1 that ends at 1, and a distance
// of 1, the offset is 2 and the column is 1 + (2 - 0) = 3. The operand's end is looked up again on
// each call, so changing left after the operator was set would shift a short-form result.
SourceLocation BinaryExpression::operatorToken() const
{
    if (m_operatorLength == 0)
        return SourceLocation();
    // The location was created by placement new in the bytes behind the node, which are not part
    // of the object this points to, so the pointer is laundered before it is read.
    if (V_UNLIKELY(m_operatorLength == OperatorPastNode))
        return *std::launder(reinterpret_cast<const SourceLocation *>(this + 1));
    const SourceLocation end = lastOf(left);
    const vuint32 offset = end.end() + m_operatorDistance;
    return SourceLocation(offset, m_operatorLength, end.startLine,
                          end.startColumn + (offset - end.offset));
}

// left must already be set, and the node's memory must have been sized by sizeFor() with the same
// operand and token: the long form writes a SourceLocation directly behind the node and relies on
// that room being there.
void BinaryExpression::setOperatorToken(const SourceLocation &token)
{
    const auto [length, distance] = operatorCode(left, token);
    m_operatorLength = length;
    m_operatorDistance = distance;
    if (V_UNLIKELY(length == OperatorPastNode))
        ::new (static_cast<void *>(this + 1)) SourceLocation(token);
}

// Gives the bytes to allocate before the node exists, by running the same operatorCode() that
// setOperatorToken() runs later. The literal 0xff here has to stay equal to OperatorPastNode, or
// the size and the write would disagree.
size_t BinaryExpression::sizeFor(const ExpressionNode *left, const SourceLocation &token)
{
    return sizeof(BinaryExpression) +
           (operatorCode(left, token).first == 0xff ? sizeof(SourceLocation) : 0);
}

// this + 1 lies sizeof(BinaryExpression) bytes further on. If the node is suitably aligned, a size
// that is a multiple of the location's alignment keeps the trailing object aligned as well.
static_assert(sizeof(BinaryExpression) % alignof(SourceLocation) == 0,
              "an operator kept past the node is aligned");

void ConditionalExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(condition, visitor);
        accept(whenTrue, visitor);
        accept(whenFalse, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ConditionalExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation ConditionalExpression::lastSourceLocation() const
{
    // whenFalse is the trailing child: a ? b : c ? d : e nests there and ends at e.
    return lastThroughTrailingChain(this);
}

void CommaExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(left, visitor);
        accept(right, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation CommaExpression::firstSourceLocation() const
{
    return firstThroughLeadingChain(this);
}

SourceLocation CommaExpression::lastSourceLocation() const
{
    return lastThroughTrailingChain(this);
}

void YieldExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation YieldExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(yieldToken);
    return firstOf(expression);
}

SourceLocation YieldExpression::lastSourceLocation() const
{
    return lastThroughTrailingChain(this);
}

void AwaitExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this))
        accept(expression, visitor);
    visitor->endVisit(this);
}

SourceLocation AwaitExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(awaitToken);
    return firstOf(expression);
}

SourceLocation AwaitExpression::lastSourceLocation() const
{
    // Operands can nest to the right, as in await await p, so the end is sought in a loop, as it
    // is for yield.
    return lastThroughTrailingChain(this);
}

// ---------------------------------------------------------------------------
// Functions and classes.

void FunctionExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(formals, visitor);
        accept(typeAnnotation, visitor);
        accept(body, visitor);
    }
    visitor->endVisit(this);
}

// The candidates follow the order in which the parts are written. A function with no async,
// function, star or name token starts at its opening parenthesis, or at its first formal if that
// is absent too.
SourceLocation FunctionExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(asyncToken());
    VZELJS_RETURN_IF_VALID(functionToken());
    VZELJS_RETURN_IF_VALID(starToken());
    VZELJS_RETURN_IF_VALID(identifierToken());
    VZELJS_RETURN_IF_VALID(lparenToken());
    VZELJS_RETURN_IF_VALID(firstOf(formals));
    VZELJS_RETURN_IF_VALID(rparenToken());
    VZELJS_RETURN_IF_VALID(firstOf(typeAnnotation));
    VZELJS_RETURN_IF_VALID(lbraceToken());
    return firstOf(body);
}

SourceLocation FunctionExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken());
    // Without a closing brace the body itself supplies the end.
    VZELJS_RETURN_IF_VALID(lastOf(body));
    VZELJS_RETURN_IF_VALID(lbraceToken());
    VZELJS_RETURN_IF_VALID(lastOf(typeAnnotation));
    VZELJS_RETURN_IF_VALID(rparenToken());
    VZELJS_RETURN_IF_VALID(lastOf(formals));
    VZELJS_RETURN_IF_VALID(lparenToken());
    VZELJS_RETURN_IF_VALID(identifierToken());
    VZELJS_RETURN_IF_VALID(starToken());
    return functionToken();
}

namespace {
// The low two bits of a code tell its form: 1 for a token on the anchor's line, 2 for one that
// carries its own line count and column, and 0 for an absent token or the address of a
// SourceLocation kept elsewhere.
constexpr vuint64 SameLineTag = 1;
constexpr vuint64 LaterLineTag = 2;
constexpr vuint64 TagMask = 3;

// A token's code against the anchor, or 0 when it fits neither short form.
vuint64 shortTokenCode(const SourceLocation &anchor, const SourceLocation &token) noexcept
{
    // Distances and line counts are unsigned, so a token that lies before the anchor cannot be
    // expressed in either form.
    if (token.offset < anchor.offset || token.startLine < anchor.startLine)
        return 0;
    const vuint64 distance = token.offset - anchor.offset;
    // The tag takes bits 0 to 1, the distance 2 to 33 and the length 34 to 63. The column is not
    // kept, so it must equal the anchor's column plus the distance. With the anchor at offset 10,
    // column 5 and a token of length 1 at offset 19, column 14, the distance is 9 and the code is
    // 1 | 9 << 2 | 1 << 34.
    if (token.startLine == anchor.startLine &&
        token.startColumn == anchor.startColumn + vuint32(distance) && token.length < (1u << 30))
        return SameLineTag | (distance << 2) | (vuint64(token.length) << 34);
    const vuint64 lines = token.startLine - anchor.startLine;
    // The 30 bits of distance, 14 of lines, 12 of column and 6 of length fill what the tag leaves
    // of the 64, and each check keeps a field from spilling into its neighbour. A token on the
    // anchor's own line whose column failed the test above can land here too, with lines equal to
    // 0.
    if (distance < (1u << 30) && lines < (1u << 14) && token.startColumn < (1u << 12) &&
        token.length < (1u << 6))
        return LaterLineTag | (distance << 2) | (lines << 32) | (vuint64(token.startColumn) << 46) |
               (vuint64(token.length) << 58);
    return 0;
}
} // namespace

SourceLocation FunctionExpression::token(Token which) const noexcept
{
    const int index = int(which);
    // The anchor is stored whole and has no code in m_tokens, so it must be answered before
    // slotOf() is used.
    if (index == m_anchorIndex)
        return m_anchor;
    if (m_anchorIndex == NoAnchor)
        return SourceLocation();
    const vuint64 code = m_tokens[slotOf(index)];
    switch (code & TagMask) {
    case SameLineTag: {
        // Narrowing to 32 bits drops the length, which sits at bit 32 and up once the tag is
        // shifted out.
        const vuint32 distance = vuint32(code >> 2);
        return SourceLocation(m_anchor.offset + distance, vuint32(code >> 34), m_anchor.startLine,
                              m_anchor.startColumn + distance);
    }
    case LaterLineTag:
        return SourceLocation(
            m_anchor.offset + vuint32((code >> 2) & ((1u << 30) - 1)), vuint32(code >> 58),
            m_anchor.startLine + vuint32((code >> 32) & 0x3fff), vuint32((code >> 46) & 0xfff));
    default:
        if (code == 0)
            return SourceLocation();
        return *reinterpret_cast<const SourceLocation *>(uintptr_t(code));
    }
}

// The first valid token becomes the anchor and the others are coded against it. An invalid
// location clears a token, or does nothing while there is no anchor. Tokens that fit no short form
// are placed in memory from pool, which therefore has to live as long as they are read.
void FunctionExpression::setToken(Token which, const SourceLocation &location, MemoryPool *pool)
{
    const int index = int(which);
    if (m_anchorIndex == NoAnchor) {
        if (location.isValid()) {
            m_anchorIndex = vuint8(index);
            m_anchor = location;
        }
        return;
    }
    if (index == m_anchorIndex) {
        // Without this test, setting the anchor to the value it already has would code every token
        // again and allocate anew for those kept aside.
        if (location == m_anchor)
            return;
        // The anchor moves: every token is kept again against the first
        // valid one.
        SourceLocation all[TokenCount];
        // Decoding has to come first, because token() reads m_anchor and m_tokens, which are both
        // reset below.
        for (int i = 0; i < TokenCount; ++i)
            all[i] = token(Token(i));
        all[index] = location;
        m_anchorIndex = NoAnchor;
        m_anchor = SourceLocation();
        // The old codes are relative to the old anchor. The loop below writes nothing for invalid
        // tokens that come before the new anchor, so stale codes could survive there if they were
        // not cleared.
        for (vuint64 &code : m_tokens)
            code = 0;
        // This recursion is one level deep: the first valid entry becomes the anchor, and the
        // later indexes differ from it. If the old anchor was cleared, another token takes its
        // place; if none is valid, the function is left without an anchor.
        for (int i = 0; i < TokenCount; ++i)
            setToken(Token(i), all[i], pool);
        return;
    }
    vuint64 code = 0;
    if (location.isValid()) {
        code = shortTokenCode(m_anchor, location);
        // No short form fits, for instance because the token lies before the anchor. The location
        // is copied into pool memory and its address becomes the code, which token() recognises by
        // the two clear low bits.
        if (code == 0) {
            void *aside = pool->allocate(sizeof(SourceLocation), alignof(SourceLocation));
            static_assert(alignof(SourceLocation) % 4 == 0, "an address kept aside ends in 00");
            code = vuint64(uintptr_t(::new (aside) SourceLocation(location)));
        }
    }
    m_tokens[slotOf(index)] = code;
}

// The children are walked here again so that visit() and endVisit() are resolved for
// FunctionDeclaration; in the inherited accept0() they would be resolved for FunctionExpression.
// ClassDeclaration does the same.
void FunctionDeclaration::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(formals, visitor);
        accept(typeAnnotation, visitor);
        accept(body, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation FunctionDeclaration::firstSourceLocation() const
{
    // The qualification is needed: an unqualified call would reach this override again and never
    // end.
    return FunctionExpression::firstSourceLocation();
}

SourceLocation FunctionDeclaration::lastSourceLocation() const
{
    return FunctionExpression::lastSourceLocation();
}

void FormalParameterList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (FormalParameterList *it = this; it; it = it->next)
            accept(it->element, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation FormalParameterList::firstSourceLocation() const
{
    return firstOf(element);
}

SourceLocation FormalParameterList::lastSourceLocation() const
{
    return lastOf(lastItem(this)->element);
}

void ClassExpression::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(heritage, visitor);
        accept(elements, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ClassExpression::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(classToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    VZELJS_RETURN_IF_VALID(extendsToken);
    VZELJS_RETURN_IF_VALID(firstOf(heritage));
    VZELJS_RETURN_IF_VALID(lbraceToken);
    return firstOf(elements);
}

// Reverses the order used for the start. For class A extends B {} the closing brace is the end;
// without braces it is B, then extends, then A.
SourceLocation ClassExpression::lastSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(rbraceToken);
    VZELJS_RETURN_IF_VALID(lastOf(elements));
    VZELJS_RETURN_IF_VALID(lbraceToken);
    VZELJS_RETURN_IF_VALID(lastOf(heritage));
    VZELJS_RETURN_IF_VALID(extendsToken);
    VZELJS_RETURN_IF_VALID(identifierToken);
    return classToken;
}

void ClassDeclaration::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        accept(heritage, visitor);
        accept(elements, visitor);
    }
    visitor->endVisit(this);
}

SourceLocation ClassDeclaration::firstSourceLocation() const
{
    return ClassExpression::firstSourceLocation();
}

SourceLocation ClassDeclaration::lastSourceLocation() const
{
    return ClassExpression::lastSourceLocation();
}

void ClassElementList::accept0(BaseVisitor *visitor)
{
    if (visitor->visit(this)) {
        for (ClassElementList *it = this; it; it = it->next)
            accept(it->property, visitor);
    }
    visitor->endVisit(this);
}

// The static keyword is kept on the list item and not on the property, so for static m() {} the
// list starts at static while the property starts later.
SourceLocation ClassElementList::firstSourceLocation() const
{
    VZELJS_RETURN_IF_VALID(staticToken);
    return firstOf(property);
}

SourceLocation ClassElementList::lastSourceLocation() const
{
    const ClassElementList *last = lastItem(this);
    // static precedes its property, so it marks the end only when the property gives no location.
    VZELJS_RETURN_IF_VALID(lastOf(last->property));
    return last->staticToken;
}

} // namespace AST
} // namespace VZelJS
