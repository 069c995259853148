/*
 * Turns one X-macro list of node class names into forward declarations and numeric kinds, and the
 * visitor header expands the same list into its visit/endVisit pairs. Because the three come from
 * one list, a class entered there gets a declaration, a kind and a pair of visitor methods
 * together. The order of the list fixes the kind values, so inserting or moving an entry renumbers
 * those after it. The class names stay incomplete types here, which lets the visitors take node
 * pointers without pulling in the node definitions.
 */
#pragma once

// Forward declarations of the syntax tree, its node kinds and the list of its
// node classes.

namespace VZelJS {

// Declared in VZelJS rather than inside AST, because the same line inside AST would introduce a
// separate type, AST::Engine. The engine holds the source text and the pool that newStringRef()
// copies characters into, so views obtained from code(), midRef() or newStringRef() must not be
// used after the engine is gone. setCode() keeps a non-null earlier text for the same reason:
// nodes may still view it.
class Engine;
class MemoryPool;
// An incomplete type is enough for pointers, references and function declarations. Code that
// stores a location by value, as DiagnosticMessage does with its loc member, has to include the
// full definition instead.
class SourceLocation;

namespace AST {

// Every node class, in the order of the visitor's visit/endVisit pairs.
// Use: #define X(Class) ... ; VZELJS_AST_NODE_CLASSES(X) ; #undef X
#define VZELJS_AST_NODE_CLASSES(X)                                                                 \
    X(UiProgram)                                                                                   \
    X(UiHeaderItemList)                                                                            \
    X(UiPragmaValueList)                                                                           \
    X(UiPragma)                                                                                    \
    X(UiImport)                                                                                    \
    X(UiPublicMember)                                                                              \
    X(UiSourceElement)                                                                             \
    X(UiObjectDefinition)                                                                          \
    X(UiObjectInitializer)                                                                         \
    X(UiObjectBinding)                                                                             \
    X(UiScriptBinding)                                                                             \
    X(UiArrayBinding)                                                                              \
    X(UiParameterList)                                                                             \
    X(UiObjectMemberList)                                                                          \
    X(UiArrayMemberList)                                                                           \
    X(UiQualifiedId)                                                                               \
    X(UiEnumDeclaration)                                                                           \
    X(UiEnumMemberList)                                                                            \
    X(UiVersionSpecifier)                                                                          \
    X(UiInlineComponent)                                                                           \
    X(UiAnnotation)                                                                                \
    X(UiAnnotationList)                                                                            \
    X(UiRequired)                                                                                  \
    X(TypeExpression)                                                                              \
    X(ThisExpression)                                                                              \
    X(IdentifierExpression)                                                                        \
    X(NullExpression)                                                                              \
    X(TrueLiteral)                                                                                 \
    X(FalseLiteral)                                                                                \
    X(SuperLiteral)                                                                                \
    X(StringLiteral)                                                                               \
    X(TemplateLiteral)                                                                             \
    X(NumericLiteral)                                                                              \
    X(RegExpLiteral)                                                                               \
    X(ArrayPattern)                                                                                \
    X(ObjectPattern)                                                                               \
    X(PatternElementList)                                                                          \
    X(PatternPropertyList)                                                                         \
    X(PatternElement)                                                                              \
    X(PatternProperty)                                                                             \
    X(Elision)                                                                                     \
    X(NestedExpression)                                                                            \
    X(IdentifierPropertyName)                                                                      \
    X(StringLiteralPropertyName)                                                                   \
    X(NumericLiteralPropertyName)                                                                  \
    X(ComputedPropertyName)                                                                        \
    X(ArrayMemberExpression)                                                                       \
    X(FieldMemberExpression)                                                                       \
    X(TaggedTemplate)                                                                              \
    X(NewMemberExpression)                                                                         \
    X(NewExpression)                                                                               \
    X(CallExpression)                                                                              \
    X(ArgumentList)                                                                                \
    X(PostIncrementExpression)                                                                     \
    X(PostDecrementExpression)                                                                     \
    X(DeleteExpression)                                                                            \
    X(VoidExpression)                                                                              \
    X(TypeOfExpression)                                                                            \
    X(PreIncrementExpression)                                                                      \
    X(PreDecrementExpression)                                                                      \
    X(UnaryPlusExpression)                                                                         \
    X(UnaryMinusExpression)                                                                        \
    X(TildeExpression)                                                                             \
    X(NotExpression)                                                                               \
    X(BinaryExpression)                                                                            \
    X(ConditionalExpression)                                                                       \
    X(CommaExpression)                                                                             \
    X(Block)                                                                                       \
    X(StatementList)                                                                               \
    X(VariableStatement)                                                                           \
    X(VariableDeclarationList)                                                                     \
    X(EmptyStatement)                                                                              \
    X(ExpressionStatement)                                                                         \
    X(IfStatement)                                                                                 \
    X(DoWhileStatement)                                                                            \
    X(WhileStatement)                                                                              \
    X(ForStatement)                                                                                \
    X(ForEachStatement)                                                                            \
    X(ContinueStatement)                                                                           \
    X(BreakStatement)                                                                              \
    X(ReturnStatement)                                                                             \
    X(YieldExpression)                                                                             \
    X(WithStatement)                                                                               \
    X(SwitchStatement)                                                                             \
    X(CaseBlock)                                                                                   \
    X(CaseClauses)                                                                                 \
    X(CaseClause)                                                                                  \
    X(DefaultClause)                                                                               \
    X(LabelledStatement)                                                                           \
    X(ThrowStatement)                                                                              \
    X(TryStatement)                                                                                \
    X(Catch)                                                                                       \
    X(Finally)                                                                                     \
    X(FunctionDeclaration)                                                                         \
    X(FunctionExpression)                                                                          \
    X(FormalParameterList)                                                                         \
    X(ClassExpression)                                                                             \
    X(ClassDeclaration)                                                                            \
    X(ClassElementList)                                                                            \
    X(Program)                                                                                     \
    X(NameSpaceImport)                                                                             \
    X(ImportSpecifier)                                                                             \
    X(ImportsList)                                                                                 \
    X(NamedImports)                                                                                \
    X(FromClause)                                                                                  \
    X(ImportClause)                                                                                \
    X(ImportDeclaration)                                                                           \
    X(ExportSpecifier)                                                                             \
    X(ExportsList)                                                                                 \
    X(ExportClause)                                                                                \
    X(ExportDeclaration)                                                                           \
    X(ESModule)                                                                                    \
    X(DebuggerStatement)                                                                           \
    X(Type)                                                                                        \
    X(TypeAnnotation)                                                                              \
    X(AwaitExpression)

// BaseVisitor names this class as a friend, which is how accept() can change the private nesting
// counter that visitors themselves can only read through recursionDepth(). The friend declaration
// refers to the class in this namespace, so moving or renaming it here without changing the
// visitor header takes that access away.
class Node;
// Its visit/endVisit pairs are pure virtual and generated from the list. A new list entry
// therefore makes a class that derives directly from it abstract until that class defines the new
// pair, so the compiler points out the visitors that need a decision.
class BaseVisitor;
// Supplies generated defaults for the pairs, so a new list entry compiles silently in its
// subclasses and the new node is entered, since the default visit returns true. A subclass that
// overrides one visit overload hides the others by name unless it adds a using declaration, as
// JSVisitor does.
class Visitor;
// Its 23 overrides for the Ui classes are written by hand, not generated. A Ui class added to the
// list needs an override there too, otherwise it inherits the default that returns true and its
// children are walked. Starting such a visitor at a UiProgram node ends the walk there: visit
// returns false, the children are skipped, and endVisit and postVisit still run.
class JSVisitor;

// Intermediate bases.
class ExpressionNode;
// The intermediate bases are absent from the list, so they have no kind and no visit/endVisit
// pair. Kind ranges cannot stand in for this one either: Kind_YieldExpression (82) lies between
// Kind_ReturnStatement (81) and Kind_WithStatement (83), and Kind_DebuggerStatement is far away at
// 113.
class Statement;
// A visit(UiObjectMember *) in a visitor would override nothing, because no such virtual exists.
// Handling has to be written for the concrete classes, one overload each.
class UiObjectMember;
class Pattern;
// There is no Kind_PropertyName to compare with. The list entries whose names end in PropertyName
// have their own kinds, 43 to 46 in the present order.
class PropertyName;

// The list puts no separator between its entries, so the macro passed in must bring its own: a
// semicolon here, a comma in the enum below.
#define VZELJS_AST_FORWARD(Class) class Class;
VZELJS_AST_NODE_CLASSES(VZELJS_AST_FORWARD)
#undef VZELJS_AST_FORWARD

// The kind of a node (Node::kind): Kind_<Class> for every node class, in the
// order above, after Kind_Undefined. The last four kinds name constructs of
// other tools; this parser never creates nodes of them.
// clang-format off
enum NodeKind : int {
    // Zero is reserved for no class, so the list starts at 1: UiProgram is 1, IdentifierExpression
    // is 26 and AwaitExpression is 116. The last class kind thus equals NodeClassCount, and a loop
    // over the class kinds runs from 1 up to and including that count.
    Kind_Undefined = 0,
// Enumerators of an unscoped enum land in the surrounding namespace, next to the classes. Without
// the prefix, an enumerator Block would hide the class Block, and later uses of the plain name
// would no longer mean the type.
#define VZELJS_AST_KIND(Class) Kind_##Class,
    // A name entered twice in the list would pass as a repeated forward declaration but fail here
    // as a redefined enumerator. NodeClassCount is a literal, not derived from this expansion, so
    // it must be changed by hand whenever an entry is added or removed.
    VZELJS_AST_NODE_CLASSES(VZELJS_AST_KIND)
#undef VZELJS_AST_KIND
    Kind_UiPropertyAttributes,
    // The kinds after the list have values above NodeClassCount, 117 to 120, with this one at 118.
    // They have no visitor methods, and a check for kind <= NodeClassCount leaves them out.
    Kind_ElementList,
    Kind_PropertyDefinitionList,
    // Highest value, 120, so a table indexed directly by kind needs 121 slots, counting the one
    // for Kind_Undefined. A new node class belongs in the list, since an enumerator added at this
    // end gets neither a declaration nor a visit pair.
    Kind_TypeArgumentList,
};
// clang-format on

// Number of node classes (and of visit/endVisit pairs).
inline constexpr int NodeClassCount = 116;

// The class name of a kind ("IdentifierExpression"), or "Undefined".
const char *kindName(int kind) noexcept;

} // namespace AST
} // namespace VZelJS
