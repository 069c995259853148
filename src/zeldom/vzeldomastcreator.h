#pragma once

// VZelDomAstCreator: the document builder. It walks the syntax tree of one
// document and writes its components, objects, bindings, ids, property
// definitions, signals, methods, enumerations, inline components,
// annotations, imports and pragmas into the document file, with a node in
// the file's location tree for every element.
//
// An element is never edited in place while it is open: opening a construct
// adds the element to its container (which gives it its final path) and
// pushes a working copy on the element stack; what is found inside goes into
// the copy; closing the construct writes the copy back over the stored
// element, found again by name and index, and pops it. A script binding,
// whose inside adds nothing to its container, moves onto the stack whole:
// its stored entry holds an empty binding until the binding comes back.
//
//   MutableDomItem file(fileItem);                // an item on a ZelFile
//   VZelDomAstCreator creator(file);
//   if (AST::UiProgram *p = zelFile->ast())
//       AST::Node::accept(p, &creator);

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomscriptelements.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/zel/vzeljsastvisitor.h"

#include <memory>
#include <new>
#include <optional>
#include <source_location>
#include <type_traits>
#include <variant>
#include <vector>

// The JavaScript node kinds whose visit returns whether script building is
// on, so that the walk skips them while it is off.
// clang-format off
#define VZELDOM_SCRIPT_NODE_KINDS(X) \
    X(ArrayPattern) X(ObjectPattern) X(PatternElement) X(PatternProperty) X(NestedExpression) \
    X(ComputedPropertyName) X(ArrayMemberExpression) X(FieldMemberExpression) \
    X(NewMemberExpression) X(NewExpression) X(CallExpression) X(PostIncrementExpression) \
    X(PostDecrementExpression) X(DeleteExpression) X(VoidExpression) X(TypeOfExpression) \
    X(PreIncrementExpression) X(PreDecrementExpression) X(UnaryPlusExpression) \
    X(UnaryMinusExpression) X(TildeExpression) X(NotExpression) X(BinaryExpression) \
    X(ConditionalExpression) X(CommaExpression) X(Block) X(VariableStatement) \
    X(EmptyStatement) X(IfStatement) X(DoWhileStatement) X(WhileStatement) X(ForStatement) \
    X(ForEachStatement) X(ContinueStatement) X(BreakStatement) X(ReturnStatement) \
    X(YieldExpression) X(SwitchStatement) X(CaseBlock) X(CaseClauses) X(CaseClause) \
    X(DefaultClause) X(LabelledStatement) X(ThrowStatement) X(TryStatement) X(Catch) \
    X(Finally) X(Type) X(TypeAnnotation)
// clang-format on

namespace VZelJS {
namespace Dom {

class ZelFile;

// The builder's logging category, "vyr.zeldom.astcreator".
V_DECLARE_LOGGING_CATEGORY(creatorLog)

// The names of a qualified name joined by sep; empty for a null chain.
VString toString(const AST::UiQualifiedId *qid, VChar sep = VChar(u'.'));

// The script element of a dotted name: identifiers joined left to right by
// field member accesses (a.b.c is (a.b).c); empty for a null chain.
ScriptElementVariant fieldMemberExpressionForQualifiedId(const AST::UiQualifiedId *qid);

// The text of a type annotation: its dotted name, followed by the dotted
// name of its type argument in angle brackets when it has one.
VString typeToString(const AST::Type *type);

class VZelDomAstCreator final : public AST::Visitor
{
public:
    // One document element held by value.
    struct DomValue
    {
        // A copy of the element, or the element itself when it is moved in.
        template<class T>
        explicit DomValue(T &&v) requires(!std::is_same_v<std::remove_cvref_t<T>, DomValue>)
            : kind(std::remove_cvref_t<T>::kindValue), value(std::forward<T>(v))
        {}
        template<class T> T *as() { return std::get_if<T>(&value); }

        DomType kind;
        std::variant<ZelObject, MethodInfo, ZelComponent, PropertyDefinition, Binding, EnumDecl,
                     EnumItem, ConstantData, Id>
            value;
    };

    // One open element: its path from the document file, the working copy
    // and its node in the file-location tree.
    struct ZelStackElement
    {
        Path path;
        DomValue item;
        FileLocations::Tree fileLocations;
        // The syntax node whose visit opened the element; its end-visit
        // closes only an element it opened.
        AST::Node *opener = nullptr;
        // Of an object: the path of its bindings map, made for its first
        // binding and shared by the others; the same for its methods map and
        // its children list. Of a component: the path of its ids map.
        Path bindingsPath = Path();
        Path methodsPath = Path();
        Path childrenPath = Path();
        Path idsPath = Path();
        // Of an element kept in a map of its container (a binding, an id, a
        // method): the stored entry its working copy goes back to, and that
        // map. Entries of a map stay where they are while others are added,
        // and the builder never copies the working copy of the container of
        // an open element, so the entry holds while the map is not shared;
        // otherwise the entry is found again by name and index.
        void *storedEntry = nullptr;
        const void *storedMap = nullptr;
    };

    // The element stack: references to open elements stay valid while it
    // grows, and the room of a popped element is used again by the next push
    // (elements live in fixed blocks that are kept until the builder goes).
    class ElementStack
    {
    public:
        ElementStack() = default;
        ~ElementStack();
        ElementStack(const ElementStack &) = delete;
        ElementStack &operator=(const ElementStack &) = delete;

        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        // Element i from the bottom; the stack holds more than i.
        ZelStackElement &operator[](size_t i)
        {
            return *std::launder(reinterpret_cast<ZelStackElement *>(m_blocks[i / BlockSize].get() +
                                                                     (i % BlockSize)));
        }
        const ZelStackElement &operator[](size_t i) const
        {
            return *std::launder(reinterpret_cast<const ZelStackElement *>(
                m_blocks[i / BlockSize].get() + (i % BlockSize)));
        }
        ZelStackElement &back() { return (*this)[m_size - 1]; }
        const ZelStackElement &back() const { return (*this)[m_size - 1]; }
        void push_back(ZelStackElement &&element);
        // The stack is not empty.
        void pop_back();

    private:
        static constexpr size_t BlockSize = 16;
        struct alignas(ZelStackElement) Slot
        {
            unsigned char bytes[sizeof(ZelStackElement)];
        };
        std::vector<std::unique_ptr<Slot[]>> m_blocks;
        size_t m_size = 0;
    };

    // One open script element or script list on the script stack.
    struct ScriptStackElement
    {
        DomType kind;
        std::variant<ScriptElementVariant, ScriptElements::ScriptList> value;

        bool isList() const { return value.index() == 1; }
        // Move the held value out; the caller has checked which one it is.
        ScriptElementVariant takeVariant() { return std::move(std::get<0>(value)); }
        ScriptElements::ScriptList takeList() { return std::move(std::get<1>(value)); }
    };

    // The item must be the document file being built.
    explicit VZelDomAstCreator(const MutableDomItem &zelFile);
    ~VZelDomAstCreator() override;
    VZelDomAstCreator(const VZelDomAstCreator &) = delete;
    VZelDomAstCreator &operator=(const VZelDomAstCreator &) = delete;

    // Both are set before the walk; the plain build leaves both off.
    void setScriptExpressionsEnabled(bool enable) { m_enableScriptExpressions = enable; }
    void setLazyLoadingEnabled(bool enable) { m_loadFileLazily = enable; }
    bool scriptExpressionsEnabled() const { return m_enableScriptExpressions; }

    // With `on`, what only the placing of comments reads is left out of the
    // location tree, for a document without comments that is loaded to be
    // written out: the regions inside an element's full region other than its
    // main one, and the nodes of ids, method bodies and parameters. Every
    // node made keeps its full and main regions.
    void setMainRegionsOnly(bool on) { m_mainRegionsOnly = on; }

    // The text of a name of the document as a string. Names come back many
    // times in a document (binding names, type names): each short name is
    // made once per build, and every element that has it shares that text.
    VString name(VStringView text);
    // A dotted name (toString), shared the same way when it is one name.
    VString name(const AST::UiQualifiedId *qid);

    // The element stack; the working copy is moved onto it.
    void pushEl(const Path &path, DomValue &&it, AST::Node *node);
    // The same with the element's file-location node already made (by
    // createMap for its kind and path).
    void pushEl(const Path &path, DomValue &&it, AST::Node *node,
                FileLocations::Tree fileLocations);
    // The element i places below the top; the stack holds more than i.
    ZelStackElement &currentNodeEl(int i = 0)
    {
        return m_nodeStack[m_nodeStack.size() - 1 - size_t(i)];
    }
    DomValue &currentNode(int i = 0) { return currentNodeEl(i).item; }
    // The index in the last component of the top element's path, or -1.
    vint64 currentIndex();
    // The innermost element at or below i places from the top holding an
    // object (an object or a component); the top element when none does.
    ZelStackElement &currentZelObjectEl(int i = 0);
    // The object being built (the innermost open object); null when none.
    ZelObject *currentZelObject();
    ZelStackElement &currentZelObjectOrComponentEl(int i = 0);
    ZelStackElement &currentZelComponentEl(int i = 0);
    void removeCurrentNode(std::optional<DomType> expected = std::nullopt);
    vsizetype stackSize() const { return vsizetype(m_nodeStack.size()); }

    // The file-location node of an element of that kind and path.
    FileLocations::Tree createMap(DomType kind, const Path &path, AST::Node *node);
    static FileLocations::Tree createMap(const FileLocations::Tree &base, const Path &relative,
                                         AST::Node *node);

    using AST::Visitor::endVisit;
    using AST::Visitor::visit;

    bool visit(AST::UiProgram *program) override;
    void endVisit(AST::UiProgram *) override;

    bool visit(AST::UiObjectDefinition *el) override;
    void endVisit(AST::UiObjectDefinition *) override;
    bool visit(AST::UiObjectBinding *el) override;
    void endVisit(AST::UiObjectBinding *) override;
    bool visit(AST::UiArrayBinding *el) override;
    void endVisit(AST::UiArrayBinding *) override;
    bool visit(AST::UiScriptBinding *el) override;
    void endVisit(AST::UiScriptBinding *) override;

    bool visit(AST::UiPublicMember *el) override;
    void endVisit(AST::UiPublicMember *el) override;
    bool visit(AST::UiRequired *el) override;
    bool visit(AST::UiSourceElement *el) override;
    void endVisit(AST::UiSourceElement *el) override;
    bool visit(AST::FunctionDeclaration *el) override;
    void endVisit(AST::FunctionDeclaration *el) override;

    bool visit(AST::UiEnumDeclaration *el) override;
    void endVisit(AST::UiEnumDeclaration *) override;
    bool visit(AST::UiEnumMemberList *el) override;
    void endVisit(AST::UiEnumMemberList *el) override;
    bool visit(AST::UiInlineComponent *el) override;
    void endVisit(AST::UiInlineComponent *) override;
    bool visit(AST::UiAnnotation *el) override;
    void endVisit(AST::UiAnnotation *) override;

    bool visit(AST::UiImport *el) override;
    bool visit(AST::UiPragma *el) override;

    bool visit(AST::UiParameterList *) override { return false; }
    bool visit(AST::UiQualifiedId *) override { return false; }

    void throwRecursionDepthError() override;

    // ---- Script building.
    //
    // JavaScript is built bottom-up on the script stack: an end-visit takes
    // the elements its children left on top (last child first, each after a
    // shape check), builds its own element and pushes it. When a whole
    // script expression has been walked, exactly one element is left and is
    // handed to the script expression. A stack of the wrong shape switches
    // script building off for the rest of the document and records a warning
    // on the document. Each family of constructs has its own source file
    // (vzeldomscriptbuild*.cpp); the operations they share are these.

    template<class T> void pushScriptElement(const std::shared_ptr<T> &element)
    {
        m_scriptNodeStack.push_back(
            ScriptStackElement{element->kind(), ScriptElementVariant(element)});
    }
    void pushScriptElement(const ScriptElements::ScriptList &list);
    // The element i places below the top; the stack holds more than i.
    ScriptStackElement &currentScriptNodeEl(int i = 0)
    {
        return m_scriptNodeStack[m_scriptNodeStack.size() - 1 - size_t(i)];
    }
    // Pops the top element; on an empty stack switches script building off.
    void removeCurrentScriptNode(std::optional<DomType> expected = std::nullopt);
    vsizetype scriptStackSize() const { return vsizetype(m_scriptNodeStack.size()); }
    // Switches script building off for the rest of the document, drops the
    // stack and records a warning on the document (once).
    void disableScriptElements(std::source_location where = std::source_location::current());
    // Shape check and take: the element (or list) on top, popped; nullopt
    // (building switched off) when the top does not hold one.
    std::optional<ScriptElementVariant>
    takeScriptElement(std::source_location where = std::source_location::current());
    std::optional<ScriptElements::ScriptList>
    takeScriptList(std::source_location where = std::source_location::current());
    // The same, storing what was taken in a field or under a child name;
    // false when building was switched off.
    bool takeScriptElementInto(ScriptElementVariant &field,
                               std::source_location where = std::source_location::current());
    bool takeScriptChild(ScriptElements::GenericScriptElement &parent, VStringView name,
                         std::source_location where = std::source_location::current());
    bool takeScriptListChild(ScriptElements::GenericScriptElement &parent, VStringView name,
                             std::source_location where = std::source_location::current());
    // Collects the elements of one syntax list into a script list and pushes
    // it; perEntry gives the number of stack elements an item left (1 when
    // not given).
    template<class ListT> void endVisitForLists(ListT *list, int (*perEntry)(ListT *) = nullptr);
    // Hands the one element on the stack to the script expression.
    void setScriptExpression(const std::shared_ptr<ScriptExpression> &value);
    // Sets the paths of the tree below its owner and records its regions
    // below base.
    ScriptElementVariant &finalizeScriptExpression(ScriptElementVariant &element,
                                                   const Path &pathFromOwner,
                                                   const FileLocations::Tree &base);
    // The same, given the node of the tree's root element (the node at
    // pathFromOwner below base).
    ScriptElementVariant &finalizeScriptExpressionAt(ScriptElementVariant &element,
                                                     const Path &pathFromOwner,
                                                     const FileLocations::Tree &node);

    // New elements whose MainRegion spans the node.
    template<class T> std::shared_ptr<T> makeScriptElement(AST::Node *node)
    {
        const SourceLocation span = combineLocations(node);
        return std::make_shared<T>(span, span);
    }
    std::shared_ptr<ScriptElements::GenericScriptElement> makeGenericScriptElement(AST::Node *node,
                                                                                   DomType kind);
    std::shared_ptr<ScriptElements::GenericScriptElement>
    makeGenericScriptElement(AST::UiQualifiedId *qid, DomType kind);
    std::shared_ptr<ScriptElements::GenericScriptElement>
    makeGenericScriptElement(SourceLocation location, DomType kind);
    ScriptElements::ScriptList makeScriptList(AST::Node *list);

    // The syntax lists (vzeldomscriptbuild.cpp).
    void endVisit(AST::FormalParameterList *list) override;
    void endVisit(AST::ArgumentList *list) override;
    void endVisit(AST::PatternElementList *list) override;
    void endVisit(AST::PatternPropertyList *list) override;
    void endVisit(AST::StatementList *list) override;
    void endVisit(AST::VariableDeclarationList *list) override;

    // JavaScript kinds whose subtree is walked only while script building
    // is on (vzeldomscriptbuild.cpp).
#define VZELDOM_SCRIPT_VISIT_DECL(Class) bool visit(AST::Class *) override;
    VZELDOM_SCRIPT_NODE_KINDS(VZELDOM_SCRIPT_VISIT_DECL)
#undef VZELDOM_SCRIPT_VISIT_DECL

    // Identifiers and literals (vzeldomscriptbuildliterals.cpp).
    bool visit(AST::IdentifierExpression *expression) override;
    bool visit(AST::NumericLiteral *literal) override;
    bool visit(AST::StringLiteral *literal) override;
    bool visit(AST::TrueLiteral *literal) override;
    bool visit(AST::FalseLiteral *literal) override;
    bool visit(AST::NullExpression *literal) override;
    // Regular expressions, this and super, property names and elisions
    // (vzeldomscriptbuildleaves.cpp).
    bool visit(AST::RegExpLiteral *literal) override;
    bool visit(AST::ThisExpression *expression) override;
    bool visit(AST::SuperLiteral *expression) override;
    bool visit(AST::StringLiteralPropertyName *name) override;
    bool visit(AST::NumericLiteralPropertyName *name) override;
    bool visit(AST::IdentifierPropertyName *name) override;
    bool visit(AST::Elision *elision) override;

    // Statements (vzeldomscriptbuildstatements.cpp). `with` and `debugger`
    // statements have no element: their subtree is skipped, and their
    // parents treat them as absent.
    bool visit(AST::WithStatement *) override
    {
        return false;
    }
    bool visit(AST::DebuggerStatement *) override
    {
        return false;
    }
    void endVisit(AST::Block *block) override;
    void endVisit(AST::VariableStatement *statement) override;
    void endVisit(AST::EmptyStatement *statement) override;
    void endVisit(AST::IfStatement *statement) override;
    void endVisit(AST::ReturnStatement *statement) override;
    void endVisit(AST::BreakStatement *statement) override;
    void endVisit(AST::ContinueStatement *statement) override;
    void endVisit(AST::ThrowStatement *statement) override;
    void endVisit(AST::LabelledStatement *statement) override;
    void endVisit(AST::ForStatement *statement) override;
    void endVisit(AST::ForEachStatement *statement) override;
    void endVisit(AST::WhileStatement *statement) override;
    void endVisit(AST::DoWhileStatement *statement) override;
    void endVisit(AST::SwitchStatement *statement) override;
    void endVisit(AST::CaseBlock *block) override;
    void endVisit(AST::CaseClauses *clauses) override;
    void endVisit(AST::CaseClause *clause) override;
    void endVisit(AST::DefaultClause *clause) override;
    void endVisit(AST::TryStatement *statement) override;

    // Operators, member access, calls and new
    // (vzeldomscriptbuildexpressions.cpp).
    enum UnaryExpressionKind { PrefixOperator = 0, PostfixOperator = 1 };
    // The unary element over the operand on top of the stack; null when
    // the stack held none (building is then off).
    std::shared_ptr<ScriptElements::GenericScriptElement>
    makeUnaryExpression(AST::Node *node, SourceLocation operatorToken, bool hasExpression,
                        UnaryExpressionKind kind);
    void endVisit(AST::BinaryExpression *expression) override;
    void endVisit(AST::CommaExpression *expression) override;
    void endVisit(AST::FieldMemberExpression *expression) override;
    void endVisit(AST::ArrayMemberExpression *expression) override;
    void endVisit(AST::ConditionalExpression *expression) override;
    void endVisit(AST::NestedExpression *expression) override;
    void endVisit(AST::CallExpression *expression) override;
    void endVisit(AST::NewExpression *expression) override;
    void endVisit(AST::NewMemberExpression *expression) override;
    void endVisit(AST::UnaryMinusExpression *expression) override;
    void endVisit(AST::UnaryPlusExpression *expression) override;
    void endVisit(AST::TildeExpression *expression) override;
    void endVisit(AST::NotExpression *expression) override;
    void endVisit(AST::TypeOfExpression *expression) override;
    void endVisit(AST::DeleteExpression *expression) override;
    void endVisit(AST::VoidExpression *expression) override;
    void endVisit(AST::PreIncrementExpression *expression) override;
    void endVisit(AST::PreDecrementExpression *expression) override;
    void endVisit(AST::PostIncrementExpression *expression) override;
    void endVisit(AST::PostDecrementExpression *expression) override;

    // Template literals, tagged templates and types
    // (vzeldomscriptbuildtemplates.cpp).
    bool visit(AST::TemplateLiteral *chunk) override;
    void endVisit(AST::TemplateLiteral *head) override;
    void endVisit(AST::TaggedTemplate *expression) override;
    void endVisit(AST::Type *type) override;

    // Functions, patterns, array and object literals, classes and yield
    // (vzeldomscriptbuildfunctions.cpp).
    bool visit(AST::FunctionExpression *function) override;
    void endVisit(AST::FunctionExpression *function) override;
    // The body element of a function: a block over the statement list on
    // top of the stack (an empty block for a function without statements),
    // or the element on top unchanged.
    ScriptElementVariant prepareBodyForFunction(AST::FunctionExpression *function);
    // Hands the body, return type and parameters on the stack to the method
    // on top of the element stack.
    void endVisitMethodScripts(AST::FunctionDeclaration *fDef);
    // The part pattern elements and properties share; false when building
    // was switched off.
    bool endVisitHelper(AST::PatternElement *pe, ScriptElements::GenericScriptElement &element);
    void endVisit(AST::PatternElement *pe) override;
    void endVisit(AST::PatternProperty *pp) override;
    void endVisit(AST::ArrayPattern *pattern) override;
    void endVisit(AST::ObjectPattern *pattern) override;
    void endVisit(AST::YieldExpression *expression) override;
    bool visit(AST::ClassExpression *expression) override;
    void endVisit(AST::ClassExpression *expression) override;
    bool visit(AST::ClassDeclaration *declaration) override;
    void endVisit(AST::ClassDeclaration *declaration) override;
    void endVisit(AST::ClassElementList *list) override;

private:
    // Whether walking the statement leaves a script element: `with` and
    // `debugger` statements are skipped whole and leave none.
    static bool leavesScriptElement(const AST::Node *statement);
    // Records the binding's qualified name as a script element (script
    // building only; the one-shot skip is cleared here).
    void setBindingIdentifiers(const Path &pathFromOwner, const AST::UiQualifiedId *identifiers,
                               Binding *binding, const FileLocations::Tree &bindingNode);
    // The canonical path of the object at `objectPath` (its path from the
    // file), which its id refers to. Objects with ids are mostly siblings:
    // their parent's canonical path is made once and each id's path adds
    // only its object's last component to it.
    Path idObjectPath(const Path &objectPath);
    std::shared_ptr<ScriptExpression> makeScriptExpression(AST::Node *node,
                                                           ScriptExpression::ExpressionType type,
                                                           SourceLocation loc,
                                                           SourceLocation pre = SourceLocation(),
                                                           SourceLocation post = SourceLocation());
    void addEnumMember(AST::UiEnumMemberList *member);
    void walkAnnotations(AST::UiAnnotationList *annotations);
    void addParseError(ErrorMessage msg);
    // The element of a type name (kind ScriptType, child "typeName"), the
    // "nameIdentifiers" of the element at ownerPath whose file-location node
    // is ownerNode.
    ScriptElementVariant typeNameElement(AST::UiQualifiedId *qid, const Path &ownerPath,
                                         const FileLocations::Tree &ownerNode);
    // The node of the element at path, a child of the element at ownerNode
    // (found from the root when ownerNode is null).
    FileLocations::Tree childNode(const FileLocations::Tree &ownerNode, const Path &path) const;
    bool topOpenedBy(const AST::Node *node) const;
    // The node at `relative` below `base` (FileLocations::ensure) of an
    // element whose node only the placing of comments reads (a method's body,
    // a parameter); null when setMainRegionsOnly leaves such nodes out.
    FileLocations::Tree commentNode(const FileLocations::Tree &base, const Path &relative);
    // FileLocations::addRegion, without the regions setMainRegionsOnly
    // leaves out.
    void addRegion(const FileLocations::Tree &node, FileLocationRegion region, SourceLocation loc);
    // The binding copy on top replaces the stored binding of the object
    // element, found by its name and the index of the top element's path.
    bool writeBackBinding(ZelStackElement &objectEl);
    // Adds the binding to the object of objectEl (kept: the first of a name
    // stays first) and returns its path.
    Path addBinding(ZelStackElement &objectEl, Binding &&binding, Binding **stored);
    // The same for a method or signal.
    Path addMethod(ZelStackElement &objectEl, MethodInfo &&method, MethodInfo **stored);

    struct NameTable;

    MutableDomItem m_zelFile;
    std::shared_ptr<ZelFile> m_zelFilePtr;
    // The file's engine and comments, which every script expression holds;
    // taken from the file for the first one.
    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<AstComments> m_astComments;
    // The file's expressions, over m_engine and m_astComments.
    std::shared_ptr<ScriptExpressionPool> m_expressions;
    std::unique_ptr<NameTable> m_names;
    ElementStack m_nodeStack;
    VList<int> m_arrayBindingLevels;
    FileLocations::Tree m_rootMap;
    int m_nestedFunctionDepth = 0;
    bool m_enableScriptExpressions = false;
    bool m_loadFileLazily = false;
    bool m_skipBindingIdentifiers = false;
    bool m_mainRegionsOnly = false;
    // The file's canonical path, taken when the document is entered: the
    // elements' paths grow on a chain that starts with it (see idObjectPath).
    Path m_fileCanonicalPath;
    std::vector<ScriptStackElement> m_scriptNodeStack;
    // The chunks of template literals being walked, innermost last.
    std::vector<AST::TemplateLiteral *> m_templateChunks;
    // The function declaration of the object member being visited, and the
    // one being built as a method.
    AST::FunctionDeclaration *m_expectedMethod = nullptr;
    AST::FunctionDeclaration *m_currentMethod = nullptr;
};

} // namespace Dom
} // namespace VZelJS
