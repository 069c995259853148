/*
 * Implements the parts of the syntax tree that work on a node of unknown class: names of kinds and
 * operators, the guarded traversal step, casts to base classes, and source locations. A node
 * carries only its kind, so a call on Node indexes a constant table by that kind and lands in the
 * function of the concrete class. Compile-time checks run over the class list and stop a class
 * that would break this scheme. The Private functions find the first or last location of deeply
 * nested expressions with a loop, so the nesting along the followed child costs no stack. Nothing
 * here allocates or changes a node; the one thing modified is the visitor's depth counter.
 */
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsast_p.h"

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsastvisitor.h"

#include <iterator>
#include <type_traits>

namespace VZelJS {
namespace AST {

// The pool runs no destructors.
#define VZELJS_AST_CHECK_TRIVIAL(Class)                                                            \
    static_assert(std::is_trivially_destructible_v<Class>,                                         \
                  #Class " must be trivially destructible");
// One assertion for each class of the list. Base classes and members are covered too, since a
// class is trivially destructible only if they are: giving a node a VString member, for example,
// would fail here rather than leak when the pool is released.
VZELJS_AST_NODE_CLASSES(VZELJS_AST_CHECK_TRIVIAL)
#undef VZELJS_AST_CHECK_TRIVIAL

const char *kindName(int kind) noexcept
{
    // The parameter is a plain int, so numbers that are no NodeKind at all may arrive; they share
    // the default answer with Kind_Undefined. The result is a string literal and needs no release.
    switch (kind) {
#define VZELJS_AST_KIND_NAME(Class)                                                                \
    case Kind_##Class:                                                                             \
        return #Class;
        // Expands to one case per class and returns the class name as text, so
        // Kind_BinaryExpression gives "BinaryExpression".
        VZELJS_AST_NODE_CLASSES(VZELJS_AST_KIND_NAME)
#undef VZELJS_AST_KIND_NAME
    case Kind_UiPropertyAttributes:
        // This kind and the three after it have an enumerator but no class in the list, so the
        // macro makes no case for them and they are written by hand.
        return "UiPropertyAttributes";
    case Kind_ElementList:
        return "ElementList";
    case Kind_PropertyDefinitionList:
        return "PropertyDefinitionList";
    case Kind_TypeArgumentList:
        return "TypeArgumentList";
    default:
        return "Undefined";
    }
}

const char16_t *spell(BinaryOp op) noexcept
{
    // There is no default on purpose of the language rules alone: with all enumerators listed, a
    // compiler that warns about unhandled enumerators can point out a new operator that has no
    // spelling yet.
    switch (op) {
    case BinaryOp::Add:
        return u"+";
    case BinaryOp::And:
        return u"&&";
    case BinaryOp::BitAnd:
        return u"&";
    case BinaryOp::BitOr:
        return u"|";
    case BinaryOp::BitXor:
        return u"^";
    case BinaryOp::Div:
        return u"/";
    case BinaryOp::Equal:
        return u"==";
    case BinaryOp::Exp:
        return u"**";
    case BinaryOp::Ge:
        return u">=";
    case BinaryOp::Gt:
        return u">";
    case BinaryOp::In:
        return u"in";
    case BinaryOp::InstanceOf:
        return u"instanceof";
    case BinaryOp::Le:
        return u"<=";
    case BinaryOp::LShift:
        return u"<<";
    case BinaryOp::Lt:
        return u"<";
    case BinaryOp::Mod:
        return u"%";
    case BinaryOp::Mul:
        return u"*";
    case BinaryOp::NotEqual:
        return u"!=";
    case BinaryOp::Or:
        return u"||";
    case BinaryOp::RShift:
        return u">>";
    case BinaryOp::StrictEqual:
        return u"===";
    case BinaryOp::StrictNotEqual:
        return u"!==";
    case BinaryOp::Sub:
        return u"-";
    case BinaryOp::URShift:
        return u">>>";
    case BinaryOp::Coalesce:
        return u"??";
    case BinaryOp::As:
        return u"as";
    case BinaryOp::Assign:
        return u"=";
    case BinaryOp::InplaceAdd:
        return u"+=";
    case BinaryOp::InplaceAnd:
        return u"&=";
    case BinaryOp::InplaceDiv:
        return u"/=";
    case BinaryOp::InplaceExp:
        return u"**=";
    case BinaryOp::InplaceLeftShift:
        return u"<<=";
    case BinaryOp::InplaceMod:
        return u"%=";
    case BinaryOp::InplaceMul:
        return u"*=";
    case BinaryOp::InplaceOr:
        return u"|=";
    case BinaryOp::InplaceRightShift:
        return u">>=";
    case BinaryOp::InplaceSub:
        return u"-=";
    case BinaryOp::InplaceURightShift:
        return u">>>=";
    case BinaryOp::InplaceXor:
        return u"^=";
    case BinaryOp::InplaceCoalesce:
        return u"?\?=";
    case BinaryOp::InplaceLogicalAnd:
        return u"&&=";
    case BinaryOp::InplaceLogicalOr:
        return u"||=";
    }
    // Reached only with a value that is not an enumerator, such as one made by a cast from a
    // number; callers then get an empty string, not null.
    return u"";
}

// Depends on the order of the enumeration: As is 25, Assign is 26, InplaceAdd is 27, and
// everything from 26 on counts as an assignment. An operator that does not assign must therefore
// be added before Assign, and one that does after it.
bool isAssignment(BinaryOp op) noexcept
{
    return op >= BinaryOp::Assign;
}

// ---------------------------------------------------------------------------
// Traversal.

void Node::accept(BaseVisitor *visitor)
{
    // Tested before the counter is raised, so a refused node leaves the counter as it was and gets
    // neither preVisit nor postVisit. With a limit of 5, nodes are entered while the counter is 0
    // to 3, and it reaches 4 at most.
    if (visitor->m_recursionDepth >= BaseVisitor::RecursionDepthLimit - 1 &&
        !ignoreRecursionDepth()) {
        visitor->throwRecursionDepthError();
        return;
    }
    // Raised before preVisit and lowered after postVisit, so both callbacks see the same depth for
    // a node. The pair must stay balanced, because the counter lives in the visitor and siblings
    // walked later rely on it.
    ++visitor->m_recursionDepth;
    if (visitor->preVisit(this))
        accept0(visitor);
    // Called even when preVisit returned false and the node's class was skipped, so a visitor may
    // pair work in the two callbacks, such as pushing and popping a stack of parents.
    visitor->postVisit(this);
    --visitor->m_recursionDepth;
}

// ---------------------------------------------------------------------------
// Calls answered by the class of a node's kind. Every class of the list
// declares its own accept0 and location functions (a class that did not
// would call the dispatcher again).

static_assert(!std::is_polymorphic_v<Node> && sizeof(Node) == sizeof(NodeKind),
              "a node holds its kind and no table of virtual functions");
// The type of a member pointer names the class that declares the function. If a class merely
// inherits accept0 from Node, the expression has a type on Node and the comparison fails. The same
// catches FunctionDeclaration falling back to the functions of FunctionExpression, which would
// compile and treat the node as the wrong class.
#define VZELJS_AST_CHECK_OWN(Class)                                                                \
    static_assert(std::is_same_v<decltype(&Class::accept0), void (Class::*)(BaseVisitor *)> &&     \
                      std::is_same_v<decltype(&Class::firstSourceLocation),                        \
                                     SourceLocation (Class::*)() const> &&                         \
                      std::is_same_v<decltype(&Class::lastSourceLocation),                         \
                                     SourceLocation (Class::*)() const>,                           \
                  #Class " must declare its own accept0 and location functions");
VZELJS_AST_NODE_CLASSES(VZELJS_AST_CHECK_OWN)
#undef VZELJS_AST_CHECK_OWN

namespace {

// Gives every class a plain function of one common signature, which is what a table can hold. The
// cast is unchecked: it is right only because the table entry was chosen by the node's kind, so a
// constructor of a derived class must overwrite the kind its base set, as FunctionDeclaration
// does.
template<class Class> void acceptAs(Node *node, BaseVisitor *visitor)
{
    // Finds the accept0 declared in Class, which hides the one of Node, so this does not go back
    // through the table.
    static_cast<Class *>(node)->accept0(visitor);
}
template<class Class> SourceLocation firstAs(const Node *node)
{
    return static_cast<const Class *>(node)->firstSourceLocation();
}
template<class Class> SourceLocation lastAs(const Node *node)
{
    return static_cast<const Class *>(node)->lastSourceLocation();
}
// Serves kinds without a class. Through Node::accept such a node still gets preVisit and
// postVisit, but no visit and no walk into children.
void acceptNothing(Node *, BaseVisitor *) {}
// Gives the default location for kinds without a class, the same value an absent token has.
SourceLocation noLocation(const Node *)
{
    return SourceLocation();
}

// The functions of each kind's class, one table per call indexed by kind
// (one load and one call, as a table of virtual functions would take): for
// Kind_Undefined, the classes in kind order, then the four kinds of
// constructs of other tools.
#define VZELJS_AST_KIND_TABLE(Name, Type, forClass, forOther)                                      \
    constexpr Type Name[] = {                                                                      \
        forOther, VZELJS_AST_NODE_CLASSES(forClass) forOther, forOther, forOther, forOther,        \
    };                                                                                             \
    static_assert(std::size(Name) == size_t(Kind_TypeArgumentList) + 1);
using AcceptCall = void (*)(Node *, BaseVisitor *);
using LocationCall = SourceLocation (*)(const Node *);
// The comma belongs to the macro because the class list pastes its expansions one after another
// without a separator.
#define VZELJS_AST_ACCEPT_AS(Class) &acceptAs<Class>,
#define VZELJS_AST_FIRST_AS(Class) &firstAs<Class>,
#define VZELJS_AST_LAST_AS(Class) &lastAs<Class>,
// The position in each table is the kind's number, so the class list must follow the order of
// NodeKind. The size assertion notices a missing or extra entry, but two classes swapped in the
// list would pass it.
VZELJS_AST_KIND_TABLE(AcceptByKind, AcceptCall, VZELJS_AST_ACCEPT_AS, &acceptNothing)
VZELJS_AST_KIND_TABLE(FirstByKind, LocationCall, VZELJS_AST_FIRST_AS, &noLocation)
VZELJS_AST_KIND_TABLE(LastByKind, LocationCall, VZELJS_AST_LAST_AS, &noLocation)
#undef VZELJS_AST_ACCEPT_AS
#undef VZELJS_AST_FIRST_AS
#undef VZELJS_AST_LAST_AS
#undef VZELJS_AST_KIND_TABLE

} // namespace

void Node::accept0(BaseVisitor *visitor)
{
    // The index is not checked, so the kind must be one of the enumerators. A node whose kind was
    // never set has Kind_Undefined, the first entry, and nothing happens.
    AcceptByKind[kind](this, visitor);
}

SourceLocation Node::firstSourceLocation() const
{
    // A concrete class hides this function with its own, so the table is used when the static type
    // is Node or a base such as Statement.
    return FirstByKind[kind](this);
}

SourceLocation Node::lastSourceLocation() const
{
    return LastByKind[kind](this);
}

ExpressionNode *Node::expressionCast()
{
    // ExpressionNode is not final, so the cast looks the kind up in a table of the classes derived
    // from it; Pattern derives from it, which makes object and array patterns expressions as well.
    return cast<ExpressionNode>(this);
}

Statement *Node::statementCast()
{
    return cast<Statement>(this);
}

UiObjectMember *Node::uiObjectMemberCast()
{
    return cast<UiObjectMember>(this);
}

Pattern *Node::patternCast()
{
    return cast<Pattern>(this);
}

FunctionExpression *Node::asFunctionDefinition()
{
    // Matches FunctionDeclaration as well as FunctionExpression, since the former derives from the
    // latter. To tell them apart, compare the kind.
    return cast<FunctionExpression>(this);
}

ClassExpression *Node::asClassDefinition()
{
    // Accepts ClassDeclaration too, for the same reason as the function cast above.
    return cast<ClassExpression>(this);
}

// Dispatches by a switch instead of a table, as only four classes have a name to give. The casts
// matter: each of the four declares its own asString, which hides this one, and without such a
// declaration the call would come back here without end.
VString PropertyName::asString() const
{
    switch (kind) {
    case Kind_IdentifierPropertyName:
        return static_cast<const IdentifierPropertyName *>(this)->asString();
    case Kind_StringLiteralPropertyName:
        return static_cast<const StringLiteralPropertyName *>(this)->asString();
    case Kind_NumericLiteralPropertyName:
        return static_cast<const NumericLiteralPropertyName *>(this)->asString();
    case Kind_ComputedPropertyName:
        return static_cast<const ComputedPropertyName *>(this)->asString();
    default:
        // An empty result is therefore ambiguous: it may come from an unexpected kind, from a
        // computed name, or from a name that is empty in the source, such as a quoted "".
        return VString();
    }
}

// ---------------------------------------------------------------------------
// Locations through long chains.

namespace Private {

namespace {

// The child whose first location is the node's (when the node has one), and
// whether the node is of such a kind at all.
const Node *leadingChild(const Node *node, bool *isLeadingKind)
{
    *isLeadingKind = true;
    // Lists the kinds that begin with an operand instead of a token of their own. The flag is
    // needed because null alone has two meanings: an operand that is absent, or a kind that is not
    // in this list.
    switch (node->kind) {
    case Node::Kind_BinaryExpression:
        return static_cast<const BinaryExpression *>(node)->left;
    case Node::Kind_CommaExpression:
        return static_cast<const CommaExpression *>(node)->left;
    case Node::Kind_FieldMemberExpression:
        return static_cast<const FieldMemberExpression *>(node)->base;
    case Node::Kind_ArrayMemberExpression:
        return static_cast<const ArrayMemberExpression *>(node)->base;
    case Node::Kind_CallExpression:
        return static_cast<const CallExpression *>(node)->base;
    case Node::Kind_PostIncrementExpression:
        return static_cast<const PostIncrementExpression *>(node)->base;
    case Node::Kind_PostDecrementExpression:
        return static_cast<const PostDecrementExpression *>(node)->base;
    case Node::Kind_ConditionalExpression:
        return static_cast<const ConditionalExpression *>(node)->condition;
    case Node::Kind_TaggedTemplate:
        return static_cast<const TaggedTemplate *>(node)->base;
    default:
        *isLeadingKind = false;
        return nullptr;
    }
}

// First location of a leading kind whose leading child is absent.
SourceLocation firstWithoutLeadingChild(const Node *node)
{
    // Tries what remains of the node in source order and takes the first token present. The kinds
    // must match those of leadingChild: one added there and not here would fall to the default
    // when its operand is absent.
    switch (node->kind) {
    case Node::Kind_BinaryExpression: {
        auto *e = static_cast<const BinaryExpression *>(node);
        // Kept in a local because operatorToken() is a function that works the location out,
        // unlike the token fields of the other kinds.
        const SourceLocation token = e->operatorToken();
        return token.isValid() ? token : firstOf(e->right);
    }
    case Node::Kind_CommaExpression: {
        auto *e = static_cast<const CommaExpression *>(node);
        return e->commaToken.isValid() ? e->commaToken : firstOf(e->right);
    }
    case Node::Kind_FieldMemberExpression: {
        auto *e = static_cast<const FieldMemberExpression *>(node);
        return e->dotToken.isValid() ? e->dotToken : e->identifierToken;
    }
    case Node::Kind_ArrayMemberExpression: {
        auto *e = static_cast<const ArrayMemberExpression *>(node);
        // In "base?.[x]" the "?." stands before the bracket, so it is asked first.
        if (e->optionalToken.isValid())
            return e->optionalToken;
        return e->lbracketToken.isValid() ? e->lbracketToken : firstOf(e->expression);
    }
    case Node::Kind_CallExpression: {
        auto *e = static_cast<const CallExpression *>(node);
        if (e->optionalToken.isValid())
            return e->optionalToken;
        return e->lparenToken.isValid() ? e->lparenToken : firstOf(e->arguments);
    }
    case Node::Kind_PostIncrementExpression:
        return static_cast<const PostIncrementExpression *>(node)->incrementToken;
    case Node::Kind_PostDecrementExpression:
        return static_cast<const PostDecrementExpression *>(node)->decrementToken;
    case Node::Kind_ConditionalExpression: {
        auto *e = static_cast<const ConditionalExpression *>(node);
        // With the condition absent, the order is "?", the middle operand, ":", then the last
        // operand.
        if (e->questionToken.isValid())
            return e->questionToken;
        const SourceLocation t = firstOf(e->whenTrue);
        if (t.isValid())
            return t;
        return e->colonToken.isValid() ? e->colonToken : firstOf(e->whenFalse);
    }
    case Node::Kind_TaggedTemplate:
        return firstOf(static_cast<const TaggedTemplate *>(node)->templateLiteral);
    default:
        // Also the way out for a starting node that is not of a leading kind; its class answers
        // directly.
        return node->firstSourceLocation();
    }
}

} // namespace

// Follows the first operand down to the leaf. For "a.b(c)" the call leads to the member
// expression, whose base is the identifier "a"; that is no leading kind, so its own first location
// is the result. A sum of thousands of terms nests to the left and is handled by the same loop.
// The node must not be null.
SourceLocation firstThroughLeadingChain(const Node *node)
{
    for (;;) {
        bool leading = false;
        const Node *child = leadingChild(node, &leading);
        if (!child)
            return firstWithoutLeadingChild(node);
        bool childLeading = false;
        // Looks one step ahead for the flag alone and drops the returned child. A child of a
        // leading kind is taken up by the next turn of the loop rather than asked through its
        // class, which keeps the depth of calls constant.
        leadingChild(child, &childLeading);
        if (!childLeading)
            return child->firstSourceLocation();
        node = child;
    }
}

namespace {

// The child whose last location is the node's (when the node has one).
const Node *trailingChild(const Node *node, bool *isTrailingKind)
{
    *isTrailingKind = true;
    // Lists the kinds that end with an operand. Calls, subscripts and postfix operators are left
    // out because they end with a token of their own, while NewExpression belongs here because it
    // is the form without parentheses.
    switch (node->kind) {
    case Node::Kind_BinaryExpression:
        return static_cast<const BinaryExpression *>(node)->right;
    case Node::Kind_CommaExpression:
        return static_cast<const CommaExpression *>(node)->right;
    case Node::Kind_ConditionalExpression:
        return static_cast<const ConditionalExpression *>(node)->whenFalse;
    case Node::Kind_NewExpression:
        return static_cast<const NewExpression *>(node)->expression;
    case Node::Kind_YieldExpression:
        return static_cast<const YieldExpression *>(node)->expression;
    case Node::Kind_AwaitExpression:
        return static_cast<const AwaitExpression *>(node)->expression;
    case Node::Kind_DeleteExpression:
        return static_cast<const DeleteExpression *>(node)->expression;
    case Node::Kind_VoidExpression:
        return static_cast<const VoidExpression *>(node)->expression;
    case Node::Kind_TypeOfExpression:
        return static_cast<const TypeOfExpression *>(node)->expression;
    case Node::Kind_PreIncrementExpression:
        return static_cast<const PreIncrementExpression *>(node)->expression;
    case Node::Kind_PreDecrementExpression:
        return static_cast<const PreDecrementExpression *>(node)->expression;
    case Node::Kind_UnaryPlusExpression:
        return static_cast<const UnaryPlusExpression *>(node)->expression;
    case Node::Kind_UnaryMinusExpression:
        return static_cast<const UnaryMinusExpression *>(node)->expression;
    case Node::Kind_TildeExpression:
        return static_cast<const TildeExpression *>(node)->expression;
    case Node::Kind_NotExpression:
        return static_cast<const NotExpression *>(node)->expression;
    default:
        *isTrailingKind = false;
        return nullptr;
    }
}

// Last location of a trailing kind whose trailing child is absent.
SourceLocation lastWithoutTrailingChild(const Node *node)
{
    // The counterpart of firstWithoutLeadingChild: it goes backwards through the source from where
    // the last operand would be, and must cover the kinds of trailingChild.
    switch (node->kind) {
    case Node::Kind_BinaryExpression: {
        auto *e = static_cast<const BinaryExpression *>(node);
        const SourceLocation token = e->operatorToken();
        return token.isValid() ? token : lastOf(e->left);
    }
    case Node::Kind_CommaExpression: {
        auto *e = static_cast<const CommaExpression *>(node);
        return e->commaToken.isValid() ? e->commaToken : lastOf(e->left);
    }
    case Node::Kind_ConditionalExpression: {
        auto *e = static_cast<const ConditionalExpression *>(node);
        // Backwards the order is ":", the middle operand, "?", then the condition.
        if (e->colonToken.isValid())
            return e->colonToken;
        const SourceLocation t = lastOf(e->whenTrue);
        if (t.isValid())
            return t;
        return e->questionToken.isValid() ? e->questionToken : lastOf(e->condition);
    }
    case Node::Kind_NewExpression:
        return static_cast<const NewExpression *>(node)->newToken;
    // The ordinary case for a null operand: a bare "yield" is valid and ends at its keyword.
    case Node::Kind_YieldExpression:
        return static_cast<const YieldExpression *>(node)->yieldToken;
    case Node::Kind_AwaitExpression:
        return static_cast<const AwaitExpression *>(node)->awaitToken;
    case Node::Kind_DeleteExpression:
        return static_cast<const DeleteExpression *>(node)->deleteToken;
    case Node::Kind_VoidExpression:
        return static_cast<const VoidExpression *>(node)->voidToken;
    case Node::Kind_TypeOfExpression:
        return static_cast<const TypeOfExpression *>(node)->typeofToken;
    case Node::Kind_PreIncrementExpression:
        return static_cast<const PreIncrementExpression *>(node)->incrementToken;
    case Node::Kind_PreDecrementExpression:
        return static_cast<const PreDecrementExpression *>(node)->decrementToken;
    case Node::Kind_UnaryPlusExpression:
        return static_cast<const UnaryPlusExpression *>(node)->plusToken;
    case Node::Kind_UnaryMinusExpression:
        return static_cast<const UnaryMinusExpression *>(node)->minusToken;
    case Node::Kind_TildeExpression:
        return static_cast<const TildeExpression *>(node)->tildeToken;
    case Node::Kind_NotExpression:
        return static_cast<const NotExpression *>(node)->notToken;
    default:
        return node->lastSourceLocation();
    }
}

} // namespace

// Follows the last operand down to the leaf. For "a = b = !c" it goes from the outer assignment to
// the inner one, then to the "!" expression, and returns the last location of "c". Assignments and
// prefix operators nest to the right, so here they form the long chains. The node must not be
// null.
SourceLocation lastThroughTrailingChain(const Node *node)
{
    for (;;) {
        bool trailing = false;
        const Node *child = trailingChild(node, &trailing);
        // Null means either that the last operand is absent or that the starting node is of
        // another kind; lastWithoutTrailingChild handles both.
        if (!child)
            return lastWithoutTrailingChild(node);
        bool childTrailing = false;
        trailingChild(child, &childTrailing);
        if (!childTrailing)
            return child->lastSourceLocation();
        node = child;
    }
}

} // namespace Private

} // namespace AST
} // namespace VZelJS
