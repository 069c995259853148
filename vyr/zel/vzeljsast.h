#pragma once

// The syntax tree of Zel documents and JavaScript programs.
//
// Allocation. Every node of a parse lives in the memory pool of the engine
// that owns the parse and is released with it; no destructor ever runs (all
// node classes are trivially destructible: views, numbers, locations and
// pointers only). Nodes are made with the pool placement form, which is the
// only `new` they accept:
//
//     auto *id = new (engine->pool()) AST::IdentifierExpression(name);
//     id->identifierToken = location;
//
// Fields are public. Constructors take the essential children; tokens and
// flags are assigned afterwards. Nodes may also live on the stack (tests).
// After the parse the tree is read-only and may be read from several threads.
//
// Texts. Name and value fields are VStringViews into Engine::code() or into
// texts the engine keeps (Engine::newStringRef()).
//
// Locations. Every token field is a SourceLocation; a token the source does
// not contain stays all zero. firstSourceLocation()/lastSourceLocation() give
// the first and the last present token of a node's span (absent tokens and
// null children are skipped).
//
// Lists. A list is a chain of list nodes linked by `next`, each holding one
// item; the parent points to the first node; the last node's `next` is null.
// An empty list is a null pointer, never a list node without item. While a
// list is being built it is kept circular, so appending needs no search:
//
//     AST::StatementList *list = new (pool) AST::StatementList(first);      // one item
//     list = new (pool) AST::StatementList(list, second);                    // append
//     list = new (pool) AST::StatementList(list, third);                     // append
//     block->statements = list->finish();   // opens the circle, returns the first item
//
// Every list class (StatementList, ArgumentList, FormalParameterList, ...,
// and the chained items UiQualifiedId, UiParameterList, UiEnumMemberList,
// UiPragmaValueList, Elision) has the two constructors, "first item" and
// "previous, item", and finish().
// TemplateLiteral chunks are linked through `next` directly (no finish()).
//
// Headers: this one holds the bases, expressions, patterns, functions and
// classes; vzeljsast_stmt.h the statements and modules; vzeljsast_decl.h the
// declarative (Ui...) nodes. Including this header gives all of them.
//
// Traversal. Node::accept(visitor) walks a subtree with a BaseVisitor (see
// vzeljsastvisitor.h); the order of children is that of accept0 in
// vzeljsast_decl.cpp, vzeljsast_expr.cpp and vzeljsast_stmt.cpp.

#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljsastfwd.h"
#include "vyr/zel/vzeljsgrammar.h"
#include "vyr/zel/vzeljsmemorypool.h"
#include "vyr/zel/vzeljssourcelocation.h"

#include <cstddef>
#include <new>
#include <type_traits>

class VString;

namespace VZelJS {
namespace AST {

// ---------------------------------------------------------------------------
// Operators, element types and other codes stored in nodes.

// Operator of a BinaryExpression (assignments included). The numeric values
// are the library's own; the assignments come last, from Assign on.
enum class BinaryOp : vuint8 {
    Add,
    And, // &&
    BitAnd,
    BitOr,
    BitXor,
    Div,
    Equal,
    Exp, // **
    Ge,
    Gt,
    In,
    InstanceOf,
    Le,
    LShift,
    Lt,
    Mod,
    Mul,
    NotEqual,
    Or, // ||
    RShift,
    StrictEqual,
    StrictNotEqual,
    Sub,
    URShift,  // >>>
    Coalesce, // ??
    As,       // x as T (the right operand is a TypeExpression)
    Assign,
    InplaceAdd,
    InplaceAnd, // &=
    InplaceDiv,
    InplaceExp, // **=
    InplaceLeftShift,
    InplaceMod,
    InplaceMul,
    InplaceOr, // |=
    InplaceRightShift,
    InplaceSub,
    InplaceURightShift,
    InplaceXor,
    InplaceCoalesce,   // ??=
    InplaceLogicalAnd, // &&=
    InplaceLogicalOr,  // ||=
};

// The operator as written ("+", "&&", ">>>=", "instanceof", ...).
const char16_t *spell(BinaryOp op) noexcept;
bool isAssignment(BinaryOp op) noexcept;

// var, let, const or none (parameters, catch parameters, literal entries).
enum class VariableScope : int { NoScope, Var, Let, Const };

enum class ForEachType : int { In, Of };

// Flag bits of RegExpLiteral::flags: VZelJS::RegExpFlag (vzeljsgrammar.h).
using VZelJS::RegExpFlag;
using enum VZelJS::RegExpFlag;

// ---------------------------------------------------------------------------
// Bases.

class Node
{
public:
    using Kind = NodeKind;
    using enum NodeKind;

    // Walks the subtree with `visitor`: the depth check, preVisit, accept0,
    // postVisit (see BaseVisitor).
    void accept(BaseVisitor *visitor);
    // As above; does nothing for a null node.
    static void accept(Node *node, BaseVisitor *visitor)
    {
        if (node)
            node->accept(visitor);
    }

    // The node's class answers the calls below: a node holds its kind and
    // no table of virtual functions (a syntax tree has many small nodes),
    // so each call goes to the function of the class its kind names.

    // The class's visit, its children when visit returned true, its endVisit.
    void accept0(BaseVisitor *visitor);

    SourceLocation firstSourceLocation() const;
    SourceLocation lastSourceLocation() const;

    // Whether the traversal enters this node beyond the depth limit. No
    // node of this library asks for it.
    bool ignoreRecursionDepth() const { return false; }

    // The node as one of the base classes, or null.
    ExpressionNode *expressionCast();
    Statement *statementCast();
    UiObjectMember *uiObjectMemberCast();
    Pattern *patternCast();
    FunctionExpression *asFunctionDefinition();
    ClassExpression *asClassDefinition();

    // Node memory comes from a pool only.
    static void *operator new(std::size_t size, MemoryPool *pool)
    {
        return pool->allocate(size, alignof(std::max_align_t));
    }
    static void operator delete(void *, MemoryPool *) noexcept {}
    static void *operator new(std::size_t) = delete;
    static void *operator new[](std::size_t) = delete;

    NodeKind kind = Kind_Undefined;

protected:
    Node() = default;
    Node(const Node &) = default;
    Node &operator=(const Node &) = default;
    ~Node() = default; // trivial: the pool runs no destructors
};

namespace Detail {
// Whether the class of each kind is T or derives from it (indexed by kind).
template<class T> struct KindsOf
{
    static constexpr bool table[] = {false, // Kind_Undefined
#define VZELJS_AST_DERIVES(Class) std::is_base_of_v<T, Class>,
                                     VZELJS_AST_NODE_CLASSES(VZELJS_AST_DERIVES)
#undef VZELJS_AST_DERIVES
    };
    static bool has(NodeKind kind) noexcept
    {
        return size_t(kind) < sizeof(table) && table[size_t(kind)];
    }
};

// How a node keeps a one-character token that follows an anchor location on
// the anchor's line (a statement's semicolon after its expression, a
// binding's colon after its name), as written almost always: as a code of
// the unsigned type Code beside the kind. 0: absent; PastNode: the token is
// kept in full past the node, in room allocated for it; else 1 + the
// distance from the anchor's end to the token.
template<class Code> struct TokenAfter
{
    static constexpr Code PastNode = Code(~Code(0));

    static constexpr Code code(const SourceLocation &anchor, const SourceLocation &token) noexcept
    {
        if (!token.isValid())
            return 0;
        if (!anchor.isValid() || token.length != 1 || token.startLine != anchor.startLine ||
            token.offset < anchor.end())
            return PastNode;
        const vuint32 distance = token.offset - anchor.end();
        if (distance >= vuint32(PastNode - 1) ||
            token.startColumn != anchor.startColumn + (token.offset - anchor.offset))
            return PastNode;
        return Code(distance + 1);
    }
    // The token of a code that is neither 0 nor PastNode.
    static constexpr SourceLocation decode(const SourceLocation &anchor, Code code) noexcept
    {
        const vuint32 offset = anchor.end() + (vuint32(code) - 1);
        return SourceLocation(offset, 1, anchor.startLine,
                              anchor.startColumn + (offset - anchor.offset));
    }
    // The token kept past `node` (a code of PastNode).
    template<class N> static SourceLocation pastNode(const N *node) noexcept
    {
        return *std::launder(reinterpret_cast<const SourceLocation *>(node + 1));
    }
    template<class N> static void storePastNode(N *node, const SourceLocation &token) noexcept
    {
        static_assert(sizeof(N) % alignof(SourceLocation) == 0, "a token past the node is aligned");
        ::new (static_cast<void *>(node + 1)) SourceLocation(token);
    }
    // Keeps `token` for `node` (in its room past the node when it is not
    // kept as a distance to `anchor`); gives the code to store beside the
    // kind.
    template<class N>
    static Code store(N *node, const SourceLocation &anchor, const SourceLocation &token) noexcept
    {
        const Code c = code(anchor, token);
        if (c == PastNode) [[unlikely]]
            storePastNode(node, token);
        return c;
    }
    // The token `node` keeps under code `c`; `anchor()` gives the anchor,
    // asked for only when the token is kept as a distance to it.
    template<class N, class Anchor>
    static SourceLocation token(const N *node, Code c, Anchor &&anchor) noexcept
    {
        if (c == 0)
            return SourceLocation();
        if (c == PastNode) [[unlikely]]
            return pastNode(node);
        return decode(anchor(), c);
    }
    // The token `node` keeps under code `c`, or the anchor when there is
    // none: where a node that ends with the token ends.
    template<class N, class Anchor>
    static SourceLocation tokenOrAnchor(const N *node, Code c, Anchor &&anchor) noexcept
    {
        if (c == PastNode) [[unlikely]]
            return pastNode(node);
        const SourceLocation a = anchor();
        return c == 0 ? a : decode(a, c);
    }
    // The bytes a node of class N takes with a token of code `c`, and those
    // past the class.
    static constexpr size_t roomPastNode(Code c) noexcept
    {
        return c == PastNode ? sizeof(SourceLocation) : 0;
    }
    template<class N> static constexpr size_t sizeFor(Code c) noexcept
    {
        return sizeof(N) + roomPastNode(c);
    }
};
} // namespace Detail

// The node as a T (or a class derived from T), or null. A final class has no
// subclasses: its kind answers alone; a base class answers by the table of
// the kinds that derive from it.
template<class T> T *cast(Node *node)
{
    if constexpr (std::is_same_v<T, Node>)
        return node;
    else if constexpr (std::is_final_v<T>)
        return node && node->kind == T::KIND ? static_cast<T *>(node) : nullptr;
    else
        return node && Detail::KindsOf<T>::has(node->kind) ? static_cast<T *>(node) : nullptr;
}
template<class T> const T *cast(const Node *node)
{
    return cast<T>(const_cast<Node *>(node));
}

// Boilerplate of every concrete node class.
#define VZELJS_AST_DECLARE_NODE(Class)                                                             \
public:                                                                                            \
    static constexpr NodeKind KIND = Kind_##Class;                                                 \
    void accept0(BaseVisitor *visitor);                                                            \
    SourceLocation firstSourceLocation() const;                                                    \
    SourceLocation lastSourceLocation() const;

class ExpressionNode : public Node
{
protected:
    ExpressionNode() = default;
};

class Statement : public Node
{
protected:
    Statement() = default;
};

// ---------------------------------------------------------------------------
// Primary expressions and literals.

// A name; also the private name "#x" of `#x in object` (the name keeps the
// "#"), and the keywords `new` of `new.target` and `import` of `import(...)`
// and `import.meta` (the base of the member or call).
class IdentifierExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(IdentifierExpression)
    explicit IdentifierExpression(VStringView name) noexcept
    {
        kind = KIND;
        setName(name);
    }

    // The name. Its length is kept beside the kind: a name is shorter than
    // 4G code units, as is every text a location spans.
    VStringView name() const noexcept { return VStringView(m_name, vsizetype(m_nameSize)); }
    void setName(VStringView name) noexcept
    {
        m_nameSize = vuint32(name.size());
        m_name = name.utf16();
    }

private:
    vuint32 m_nameSize = 0;
    const char16_t *m_name = nullptr;

public:
    SourceLocation identifierToken;
};

class ThisExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(ThisExpression)
    ThisExpression() { kind = KIND; }

    SourceLocation thisToken;
};

class SuperLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(SuperLiteral)
    SuperLiteral() { kind = KIND; }

    SourceLocation superToken;
};

class NullExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(NullExpression)
    NullExpression() { kind = KIND; }

    SourceLocation nullToken;
};

class TrueLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(TrueLiteral)
    TrueLiteral() { kind = KIND; }

    SourceLocation trueToken;
};

class FalseLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(FalseLiteral)
    FalseLiteral() { kind = KIND; }

    SourceLocation falseToken;
};

class StringLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(StringLiteral)
    explicit StringLiteral(VStringView value) noexcept
    {
        kind = KIND;
        setValue(value);
    }

    // The cooked value. Its length is kept beside the kind: a value is
    // shorter than 4G code units, as is every text a location spans.
    VStringView value() const noexcept { return VStringView(m_value, vsizetype(m_valueSize)); }
    void setValue(VStringView value) noexcept
    {
        m_valueSize = vuint32(value.size());
        m_value = value.utf16();
    }

private:
    vuint32 m_valueSize = 0;
    const char16_t *m_value = nullptr;

public:
    SourceLocation literalToken; // with the quotes
};

class NumericLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(NumericLiteral)
    explicit NumericLiteral(double value) : value(value) { kind = KIND; }

    bool isBigInt = false; // "10n": the exact digits are the token's text
    double value = 0;      // of a BigInt literal: the nearest double
    SourceLocation literalToken;
};

class RegExpLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(RegExpLiteral)
    RegExpLiteral(VStringView pattern, int flags) : flags(flags), pattern(pattern) { kind = KIND; }

    int flags = 0;               // RegExpFlag bits
    VStringView pattern;         // the text between the slashes as written
    SourceLocation literalToken; // "/pattern/flags"
};

// One chunk of a template literal: `head${, }middle${, }tail`, or a whole
// `no-substitution` template. `expression` is the substitution that follows
// this chunk (null on the last chunk); `next` the following chunk.
class TemplateLiteral final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(TemplateLiteral)
    TemplateLiteral(VStringView value, VStringView rawValue, ExpressionNode *expression)
        : value(value), rawValue(rawValue), expression(expression)
    {
        kind = KIND;
    }

    VStringView value;    // cooked
    VStringView rawValue; // as written, CR LF and CR read as LF
    ExpressionNode *expression = nullptr;
    TemplateLiteral *next = nullptr;
    SourceLocation literalToken; // from its backtick or "}" through its backtick or "${"
};

class TaggedTemplate final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(TaggedTemplate)
    TaggedTemplate(ExpressionNode *base, TemplateLiteral *templateLiteral)
        : base(base), templateLiteral(templateLiteral)
    {
        kind = KIND;
    }

    ExpressionNode *base = nullptr; // the tag
    TemplateLiteral *templateLiteral = nullptr;
};

// The tree of a type annotation or type expression: typeId[<typeArgument>].
class Type final : public Node
{
    VZELJS_AST_DECLARE_NODE(Type)
    explicit Type(UiQualifiedId *typeId, UiQualifiedId *typeArgument = nullptr)
        : typeId(typeId), typeArgument(typeArgument)
    {
        kind = KIND;
    }

    // "a.b.C" or "list<a.b.C>".
    VString toString() const;

    UiQualifiedId *typeId = nullptr;
    UiQualifiedId *typeArgument = nullptr;
    SourceLocation lAngleToken;
    SourceLocation rAngleToken;
};

// ": Type" after a parameter, a declarator or a parameter list.
class TypeAnnotation final : public Node
{
    VZELJS_AST_DECLARE_NODE(TypeAnnotation)
    explicit TypeAnnotation(Type *type) : type(type) { kind = KIND; }

    Type *type = nullptr;
    SourceLocation colonToken;
};

class TypeExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(TypeExpression)
    explicit TypeExpression(Type *type) : type(type) { kind = KIND; }

    Type *type = nullptr;
};

// ---------------------------------------------------------------------------
// Patterns: object and array literals, destructuring targets.

class Pattern : public ExpressionNode
{
public:
    enum ParseMode : int { Literal = 0, Binding = 1 };

    ParseMode parseMode = Literal;

protected:
    Pattern() = default;
};

// One hole of an array literal or pattern (with the comma that makes it).
class Elision final : public Node
{
    VZELJS_AST_DECLARE_NODE(Elision)
    Elision() : next(this) { kind = KIND; }
    explicit Elision(Elision *previous)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    Elision *finish()
    {
        Elision *front = next;
        next = nullptr;
        return front;
    }

    Elision *next = nullptr;
    SourceLocation commaToken;
};

// An entry of an array or object pattern, a parameter, a declarator, a catch
// parameter or a for-in/of declaration.
//  - literal entry: the value in `initializer` (type Literal, SpreadElement, ...);
//  - destructuring target: `bindingIdentifier`+`identifierToken`, or a nested
//    pattern in `bindingTarget`, with its default in `initializer`.
class PatternElement : public Node
{
public:
    enum ElementType : int {
        Literal, // value of an array or object literal
        Method,  // method of an object literal or class (initializer: FunctionExpression)
        Getter,
        Setter,
        SpreadElement, // ...value in a literal
        RestElement,   // ...target in a pattern or parameter list
        Binding,       // a declarator, parameter or destructuring target
        Field,         // class field: name [= initializer]
        StaticBlock,   // class `static { ... }`: no name; the initializer is a
                       // FunctionExpression holding the block's braces and statements
    };

    VZELJS_AST_DECLARE_NODE(PatternElement)
    explicit PatternElement(ExpressionNode *initializer = nullptr, ElementType type = Literal)
        : type(type), initializer(initializer)
    {
        kind = KIND;
    }
    PatternElement(VStringView bindingIdentifier, TypeAnnotation *typeAnnotation,
                   ExpressionNode *initializer = nullptr, ElementType type = Binding)
        : type(type), bindingIdentifier(bindingIdentifier), typeAnnotation(typeAnnotation),
          initializer(initializer)
    {
        kind = KIND;
    }
    PatternElement(Pattern *bindingTarget, ExpressionNode *initializer, ElementType type = Binding)
        : type(type), bindingTarget(bindingTarget), initializer(initializer)
    {
        kind = KIND;
    }

    bool isVariableDeclaration() const noexcept { return scope != VariableScope::NoScope; }

    ElementType type = Literal;
    VStringView bindingIdentifier;
    ExpressionNode *bindingTarget = nullptr;
    TypeAnnotation *typeAnnotation = nullptr;
    ExpressionNode *initializer = nullptr;
    VariableScope scope = VariableScope::NoScope;
    bool isForDeclaration = false;
    SourceLocation identifierToken;
    SourceLocation equalToken;
    SourceLocation declarationKindToken; // var/let/const of a for-in/of head or for declaration
};

class PropertyName : public Node
{
public:
    // The name as text (a number is formatted); answered by the class of
    // the node's kind.
    VString asString() const;

    SourceLocation propertyNameToken;

protected:
    PropertyName() = default;
};

// An entry of an object literal or pattern, or a class element: `name` then
// what PatternElement holds.
class PatternProperty final : public PatternElement
{
    VZELJS_AST_DECLARE_NODE(PatternProperty)
    explicit PatternProperty(PropertyName *name, ExpressionNode *initializer = nullptr,
                             ElementType type = Literal)
        : PatternElement(initializer, type), name(name)
    {
        kind = KIND;
    }
    PatternProperty(PropertyName *name, VStringView bindingIdentifier,
                    ExpressionNode *initializer = nullptr)
        : PatternElement(bindingIdentifier, nullptr, initializer, Binding), name(name)
    {
        kind = KIND;
    }
    PatternProperty(PropertyName *name, Pattern *bindingTarget,
                    ExpressionNode *initializer = nullptr)
        : PatternElement(bindingTarget, initializer, Binding), name(name)
    {
        kind = KIND;
    }

    PropertyName *name = nullptr;
    SourceLocation colonToken;
};

class PatternElementList final : public Node
{
    VZELJS_AST_DECLARE_NODE(PatternElementList)
    PatternElementList(Elision *elision, PatternElement *element)
        : elision(elision), element(element), next(this)
    {
        kind = KIND;
    }
    PatternElementList(PatternElementList *previous, Elision *elision, PatternElement *element)
        : elision(elision), element(element)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    PatternElementList *finish()
    {
        PatternElementList *front = next;
        next = nullptr;
        return front;
    }

    Elision *elision = nullptr;        // the holes before the element
    PatternElement *element = nullptr; // null on a final item of holes only
    PatternElementList *next = nullptr;
};

class PatternPropertyList final : public Node
{
    VZELJS_AST_DECLARE_NODE(PatternPropertyList)
    explicit PatternPropertyList(PatternProperty *property) : property(property), next(this)
    {
        kind = KIND;
    }
    PatternPropertyList(PatternPropertyList *previous, PatternProperty *property)
        : property(property)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    PatternPropertyList *finish()
    {
        PatternPropertyList *front = next;
        next = nullptr;
        return front;
    }

    PatternProperty *property = nullptr;
    PatternPropertyList *next = nullptr;
};

class ArrayPattern final : public Pattern
{
    VZELJS_AST_DECLARE_NODE(ArrayPattern)
    explicit ArrayPattern(PatternElementList *elements, ParseMode mode = Literal)
        : elements(elements)
    {
        kind = KIND;
        parseMode = mode;
    }

    PatternElementList *elements = nullptr;
    SourceLocation lbracketToken;
    SourceLocation commaToken; // the comma after the last element, when it only separates
    SourceLocation rbracketToken;
};

class ObjectPattern final : public Pattern
{
    VZELJS_AST_DECLARE_NODE(ObjectPattern)
    explicit ObjectPattern(PatternPropertyList *properties, ParseMode mode = Literal)
        : properties(properties)
    {
        kind = KIND;
        parseMode = mode;
    }

    PatternPropertyList *properties = nullptr;
    SourceLocation lbraceToken;
    SourceLocation commaToken; // a comma after the last property
    SourceLocation rbraceToken;
};

class IdentifierPropertyName final : public PropertyName
{
    VZELJS_AST_DECLARE_NODE(IdentifierPropertyName)
    explicit IdentifierPropertyName(VStringView id) : id(id) { kind = KIND; }
    VString asString() const;

    VStringView id;
};

class StringLiteralPropertyName final : public PropertyName
{
    VZELJS_AST_DECLARE_NODE(StringLiteralPropertyName)
    explicit StringLiteralPropertyName(VStringView id) : id(id) { kind = KIND; }
    VString asString() const;

    VStringView id; // cooked, without quotes
};

class NumericLiteralPropertyName final : public PropertyName
{
    VZELJS_AST_DECLARE_NODE(NumericLiteralPropertyName)
    explicit NumericLiteralPropertyName(double id) : id(id) { kind = KIND; }
    VString asString() const;

    double id = 0;
};

// [expression] as a property name.
class ComputedPropertyName final : public PropertyName
{
    VZELJS_AST_DECLARE_NODE(ComputedPropertyName)
    explicit ComputedPropertyName(ExpressionNode *expression) : expression(expression)
    {
        kind = KIND;
    }
    VString asString() const; // empty: the name is computed at run time

    ExpressionNode *expression = nullptr;
    SourceLocation lbracketToken;
    SourceLocation rbracketToken;
};

// ---------------------------------------------------------------------------
// Member access, calls, operators.

class NestedExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(NestedExpression)
    explicit NestedExpression(ExpressionNode *expression) : expression(expression) { kind = KIND; }

    ExpressionNode *expression = nullptr;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

// base[expression], base?.[expression]
class ArrayMemberExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(ArrayMemberExpression)
    ArrayMemberExpression(ExpressionNode *base, ExpressionNode *expression)
        : base(base), expression(expression)
    {
        kind = KIND;
    }

    bool isOptional = false;
    ExpressionNode *base = nullptr;
    ExpressionNode *expression = nullptr;
    SourceLocation optionalToken; // "?."
    SourceLocation lbracketToken;
    SourceLocation rbracketToken;
};

// base.name, base?.name (dotToken then covers "?."); base.#name (the name
// keeps the "#").
class FieldMemberExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(FieldMemberExpression)
    FieldMemberExpression(ExpressionNode *base, VStringView name) : base(base), name(name)
    {
        kind = KIND;
    }

    bool isOptional = false;
    ExpressionNode *base = nullptr;
    VStringView name;
    SourceLocation dotToken;
    SourceLocation identifierToken;
};

// An argument of a call or of `new (...)`.
class ArgumentList final : public Node
{
    VZELJS_AST_DECLARE_NODE(ArgumentList)
    explicit ArgumentList(ExpressionNode *expression, bool isSpreadElement = false)
        : isSpreadElement(isSpreadElement), expression(expression), next(this)
    {
        kind = KIND;
    }
    ArgumentList(ArgumentList *previous, ExpressionNode *expression, bool isSpreadElement = false)
        : isSpreadElement(isSpreadElement), expression(expression)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    ArgumentList *finish()
    {
        ArgumentList *front = next;
        next = nullptr;
        return front;
    }

    bool isSpreadElement = false;
    ExpressionNode *expression = nullptr;
    ArgumentList *next = nullptr;
    SourceLocation commaToken; // the comma after this argument
};

// new base(arguments)
class NewMemberExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(NewMemberExpression)
    NewMemberExpression(ExpressionNode *base, ArgumentList *arguments)
        : base(base), arguments(arguments)
    {
        kind = KIND;
    }

    ExpressionNode *base = nullptr;
    ArgumentList *arguments = nullptr;
    SourceLocation newToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

// new expression (without arguments)
class NewExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(NewExpression)
    explicit NewExpression(ExpressionNode *expression) : expression(expression) { kind = KIND; }

    ExpressionNode *expression = nullptr;
    SourceLocation newToken;
};

// base(arguments), base?.(arguments)
class CallExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(CallExpression)
    CallExpression(ExpressionNode *base, ArgumentList *arguments) : base(base), arguments(arguments)
    {
        kind = KIND;
    }

    bool isOptional = false;
    ExpressionNode *base = nullptr;
    ArgumentList *arguments = nullptr;
    SourceLocation optionalToken;
    SourceLocation lparenToken;
    SourceLocation rparenToken;
};

class PostIncrementExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(PostIncrementExpression)
    explicit PostIncrementExpression(ExpressionNode *base) : base(base) { kind = KIND; }

    ExpressionNode *base = nullptr;
    SourceLocation incrementToken;
};

class PostDecrementExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(PostDecrementExpression)
    explicit PostDecrementExpression(ExpressionNode *base) : base(base) { kind = KIND; }

    ExpressionNode *base = nullptr;
    SourceLocation decrementToken;
};

// Prefix operators: the operator's token then the operand.
#define VZELJS_AST_PREFIX_EXPRESSION(Class, tokenName)                                             \
    class Class final : public ExpressionNode                                                      \
    {                                                                                              \
        VZELJS_AST_DECLARE_NODE(Class)                                                             \
        explicit Class(ExpressionNode *expression) : expression(expression) { kind = KIND; }       \
                                                                                                   \
        ExpressionNode *expression = nullptr;                                                      \
        SourceLocation tokenName;                                                                  \
    };

VZELJS_AST_PREFIX_EXPRESSION(DeleteExpression, deleteToken)
VZELJS_AST_PREFIX_EXPRESSION(VoidExpression, voidToken)
VZELJS_AST_PREFIX_EXPRESSION(TypeOfExpression, typeofToken)
VZELJS_AST_PREFIX_EXPRESSION(PreIncrementExpression, incrementToken)
VZELJS_AST_PREFIX_EXPRESSION(PreDecrementExpression, decrementToken)
VZELJS_AST_PREFIX_EXPRESSION(UnaryPlusExpression, plusToken)
VZELJS_AST_PREFIX_EXPRESSION(UnaryMinusExpression, minusToken)
VZELJS_AST_PREFIX_EXPRESSION(TildeExpression, tildeToken)
VZELJS_AST_PREFIX_EXPRESSION(NotExpression, notToken)

#undef VZELJS_AST_PREFIX_EXPRESSION

// left op right; assignments too.
class BinaryExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(BinaryExpression)
    BinaryExpression(ExpressionNode *left, BinaryOp op, ExpressionNode *right)
        : op(op), left(left), right(right)
    {
        kind = KIND;
    }

    // The operator.
    SourceLocation operatorToken() const;
    // Sets the operator of an expression whose left operand is set (and
    // stays so). An operator on the line where the left operand ends,
    // after it, at most 65,535 code units away and shorter than 255, as
    // written almost always, is kept as its distance to the operand's end
    // and its length, beside the kind; any other is kept past the node, in
    // room the node must have been given: allocate sizeFor(left, token)
    // bytes for it.
    void setOperatorToken(const SourceLocation &token);
    static size_t sizeFor(const ExpressionNode *left, const SourceLocation &token);
    // The bytes the node takes past its class (an operator kept there).
    size_t roomPastNode() const noexcept
    {
        return m_operatorLength == OperatorPastNode ? sizeof(SourceLocation) : 0;
    }

    BinaryOp op = BinaryOp::Add;

private:
    static constexpr vuint8 OperatorPastNode = 0xff;
    // 0: absent; OperatorPastNode: past the node; else the length.
    vuint8 m_operatorLength = 0;
    vuint16 m_operatorDistance = 0;

public:
    ExpressionNode *left = nullptr;
    ExpressionNode *right = nullptr;
};

// condition ? whenTrue : whenFalse
class ConditionalExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(ConditionalExpression)
    ConditionalExpression(ExpressionNode *condition, ExpressionNode *whenTrue,
                          ExpressionNode *whenFalse)
        : condition(condition), whenTrue(whenTrue), whenFalse(whenFalse)
    {
        kind = KIND;
    }

    ExpressionNode *condition = nullptr;
    ExpressionNode *whenTrue = nullptr;
    ExpressionNode *whenFalse = nullptr;
    SourceLocation questionToken;
    SourceLocation colonToken;
};

// left, right (nested to the left: a, b, c is (a, b), c)
class CommaExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(CommaExpression)
    CommaExpression(ExpressionNode *left, ExpressionNode *right) : left(left), right(right)
    {
        kind = KIND;
    }

    ExpressionNode *left = nullptr;
    ExpressionNode *right = nullptr;
    SourceLocation commaToken;
};

// yield, yield expression, yield* expression
class YieldExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(YieldExpression)
    explicit YieldExpression(ExpressionNode *expression = nullptr) : expression(expression)
    {
        kind = KIND;
    }

    bool isYieldStar = false;
    ExpressionNode *expression = nullptr;
    SourceLocation yieldToken;
};

// await expression (inside an async function)
class AwaitExpression final : public ExpressionNode
{
    VZELJS_AST_DECLARE_NODE(AwaitExpression)
    explicit AwaitExpression(ExpressionNode *expression) : expression(expression) { kind = KIND; }

    ExpressionNode *expression = nullptr;
    SourceLocation awaitToken;
};

// ---------------------------------------------------------------------------
// Functions and classes.

// A formal parameter (PatternElement of type Binding or RestElement).
class FormalParameterList final : public Node
{
    VZELJS_AST_DECLARE_NODE(FormalParameterList)
    explicit FormalParameterList(PatternElement *element) : element(element), next(this)
    {
        kind = KIND;
    }
    FormalParameterList(FormalParameterList *previous, PatternElement *element) : element(element)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    FormalParameterList *finish()
    {
        FormalParameterList *front = next;
        next = nullptr;
        return front;
    }

    PatternElement *element = nullptr;
    FormalParameterList *next = nullptr;
    SourceLocation commaToken; // the comma after this parameter
};

class StatementList;

// function name(formals): typeAnnotation { body }, also generators, methods
// and arrow functions. A concise arrow body is a StatementList holding one
// ReturnStatement without returnToken; its brace tokens are absent.
class FunctionExpression : public ExpressionNode
{
public:
    VZELJS_AST_DECLARE_NODE(FunctionExpression)
    FunctionExpression(VStringView name, FormalParameterList *formals, StatementList *body,
                       TypeAnnotation *typeAnnotation = nullptr)
        : name(name), formals(formals), typeAnnotation(typeAnnotation), body(body)
    {
        kind = KIND;
    }

    // The tokens in the order they are written.
    enum class Token : vuint8 {
        Async,    // "async" before "function", a method name or an arrow's parameters
        Function, // "function", 8 code units
        Star,
        Identifier,
        LParen,
        RParen,
        LBrace,
        RBrace,
    };
    static constexpr int TokenCount = 8;

    SourceLocation token(Token which) const noexcept;
    // Sets a token. The first valid token set is kept in full; the others
    // as their place against it in 8 bytes each (on its line, or on a later
    // line at a small column), and any that does not fit so in room of its
    // own taken from `pool` (setting the first token again to another
    // place keeps them all again against the new one).
    void setToken(Token which, const SourceLocation &location, MemoryPool *pool);

    SourceLocation asyncToken() const noexcept { return token(Token::Async); }
    SourceLocation functionToken() const noexcept { return token(Token::Function); }
    SourceLocation starToken() const noexcept { return token(Token::Star); }
    SourceLocation identifierToken() const noexcept { return token(Token::Identifier); }
    SourceLocation lparenToken() const noexcept { return token(Token::LParen); }
    SourceLocation rparenToken() const noexcept { return token(Token::RParen); }
    SourceLocation lbraceToken() const noexcept { return token(Token::LBrace); }
    SourceLocation rbraceToken() const noexcept { return token(Token::RBrace); }
    void setAsyncToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::Async, l, pool);
    }
    void setFunctionToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::Function, l, pool);
    }
    void setStarToken(const SourceLocation &l, MemoryPool *pool) { setToken(Token::Star, l, pool); }
    void setIdentifierToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::Identifier, l, pool);
    }
    void setLparenToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::LParen, l, pool);
    }
    void setRparenToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::RParen, l, pool);
    }
    void setLbraceToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::LBrace, l, pool);
    }
    void setRbraceToken(const SourceLocation &l, MemoryPool *pool)
    {
        setToken(Token::RBrace, l, pool);
    }

    bool isArrowFunction = false;
    bool isGenerator = false;
    bool isAsync = false;

private:
    static constexpr vuint8 NoAnchor = 0xff;
    // Which token m_anchor is (NoAnchor while none is set).
    vuint8 m_anchorIndex = NoAnchor;

public:
    VStringView name; // also the inferred name of an anonymous function
    FormalParameterList *formals = nullptr;
    TypeAnnotation *typeAnnotation = nullptr; // return type
    StatementList *body = nullptr;

private:
    // The slot of each token but the anchor, in order.
    int slotOf(int index) const noexcept { return index - (index > m_anchorIndex); }

    SourceLocation m_anchor;
    // 0: absent; low bits 00: the address of the location, kept aside;
    // 01: on the anchor's line, offset and column `d` after it: d in bits
    // 2-33, the length in bits 34-63; 10: `d` code units after the anchor
    // in bits 2-31, the line's distance to the anchor's in 32-45, the
    // column in 46-57, the length in 58-63.
    vuint64 m_tokens[TokenCount - 1] = {};
};

class FunctionDeclaration final : public FunctionExpression
{
    VZELJS_AST_DECLARE_NODE(FunctionDeclaration)
    FunctionDeclaration(VStringView name, FormalParameterList *formals, StatementList *body,
                        TypeAnnotation *typeAnnotation = nullptr)
        : FunctionExpression(name, formals, body, typeAnnotation)
    {
        kind = KIND;
    }
};

// An element of a class: a method, getter or setter (PatternProperty of type
// Method, Getter or Setter whose initializer is the FunctionExpression), a
// field (type Field, the initializer is the value or null) or a static block
// (type StaticBlock, see PatternElement). Private names are
// IdentifierPropertyNames whose id keeps the "#".
class ClassElementList final : public Node
{
    VZELJS_AST_DECLARE_NODE(ClassElementList)
    explicit ClassElementList(PatternProperty *property, bool isStatic = false)
        : isStatic(isStatic), property(property), next(this)
    {
        kind = KIND;
    }
    ClassElementList(ClassElementList *previous, PatternProperty *property, bool isStatic = false)
        : isStatic(isStatic), property(property)
    {
        kind = KIND;
        next = previous->next;
        previous->next = this;
    }
    ClassElementList *finish()
    {
        ClassElementList *front = next;
        next = nullptr;
        return front;
    }

    bool isStatic = false;
    PatternProperty *property = nullptr;
    ClassElementList *next = nullptr;
    SourceLocation staticToken;
};

class ClassExpression : public ExpressionNode
{
public:
    VZELJS_AST_DECLARE_NODE(ClassExpression)
    ClassExpression(VStringView name, ExpressionNode *heritage, ClassElementList *elements)
        : name(name), heritage(heritage), elements(elements)
    {
        kind = KIND;
    }

    VStringView name;
    ExpressionNode *heritage = nullptr; // extends ...
    ClassElementList *elements = nullptr;
    SourceLocation classToken;
    SourceLocation identifierToken;
    SourceLocation extendsToken;
    SourceLocation lbraceToken;
    SourceLocation rbraceToken;
};

class ClassDeclaration final : public ClassExpression
{
    VZELJS_AST_DECLARE_NODE(ClassDeclaration)
    ClassDeclaration(VStringView name, ExpressionNode *heritage, ClassElementList *elements)
        : ClassExpression(name, heritage, elements)
    {
        kind = KIND;
    }
};

} // namespace AST
} // namespace VZelJS

#include "vyr/zel/vzeljsast_decl.h"
#include "vyr/zel/vzeljsast_stmt.h"
