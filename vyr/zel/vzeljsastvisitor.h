#pragma once

// Visitors of the syntax tree.

#include "vyr/core/vglobal.h"
#include "vyr/zel/vzeljsastfwd.h"

namespace VZelJS {
namespace AST {

// The interface of a walk over the tree. Node::accept(visitor) does, for
// every node it reaches:
//   - if entering the node would make the nesting counter reach
//     RecursionDepthLimit (4096) and the node does not ignore the depth:
//     throwRecursionDepthError() and nothing else for this node and its
//     subtree;
//   - otherwise: increment the counter; preVisit(node); when it returned
//     true, the node's visit(), its children when visit() returned true, and
//     its endVisit() (also when visit() returned false); then postVisit(node)
//     in every case; decrement the counter.
// The counter starts at the depth given to the constructor, so a visitor
// started from inside another walk can continue its count.
class BaseVisitor
{
public:
    static constexpr int RecursionDepthLimit = 4096;

    explicit BaseVisitor(vuint16 parentRecursionDepth = 0) noexcept
        : m_recursionDepth(parentRecursionDepth)
    {}
    virtual ~BaseVisitor();

    virtual bool preVisit(Node *) = 0;
    virtual void postVisit(Node *) = 0;

#define VZELJS_AST_VISIT_PURE(Class)                                                               \
    virtual bool visit(Class *) = 0;                                                               \
    virtual void endVisit(Class *) = 0;
    VZELJS_AST_NODE_CLASSES(VZELJS_AST_VISIT_PURE)
#undef VZELJS_AST_VISIT_PURE

    virtual void throwRecursionDepthError() = 0;

    // Nesting depth of the node being visited (0 outside any walk).
    vuint16 recursionDepth() const noexcept
    {
        return m_recursionDepth;
    }

protected:
    BaseVisitor(const BaseVisitor &) = default;
    BaseVisitor &operator=(const BaseVisitor &) = default;

private:
    friend class Node;
    vuint16 m_recursionDepth;
};

// Every visit returns true (descend), every endVisit does nothing, preVisit
// returns true, postVisit does nothing. throwRecursionDepthError stays for
// each visitor to define.
class Visitor : public BaseVisitor
{
public:
    explicit Visitor(vuint16 parentRecursionDepth = 0) noexcept : BaseVisitor(parentRecursionDepth)
    {}
    ~Visitor() override;

    bool preVisit(Node *) override { return true; }
    void postVisit(Node *) override {}

#define VZELJS_AST_VISIT_DEFAULT(Class)                                                            \
    bool visit(Class *) override                                                                   \
    {                                                                                              \
        return true;                                                                               \
    }                                                                                              \
    void endVisit(Class *) override {}
    VZELJS_AST_NODE_CLASSES(VZELJS_AST_VISIT_DEFAULT)
#undef VZELJS_AST_VISIT_DEFAULT
};

// As Visitor, but the declarative nodes (Ui...) are not entered: their visit
// returns false, so only the JavaScript parts of a tree are walked.
class JSVisitor : public Visitor
{
public:
    explicit JSVisitor(vuint16 parentRecursionDepth = 0) noexcept : Visitor(parentRecursionDepth) {}
    ~JSVisitor() override;

    bool visit(UiProgram *) override { return false; }
    bool visit(UiHeaderItemList *) override { return false; }
    bool visit(UiPragmaValueList *) override { return false; }
    bool visit(UiPragma *) override { return false; }
    bool visit(UiImport *) override { return false; }
    bool visit(UiPublicMember *) override { return false; }
    bool visit(UiSourceElement *) override { return false; }
    bool visit(UiObjectDefinition *) override { return false; }
    bool visit(UiObjectInitializer *) override { return false; }
    bool visit(UiObjectBinding *) override { return false; }
    bool visit(UiScriptBinding *) override { return false; }
    bool visit(UiArrayBinding *) override { return false; }
    bool visit(UiParameterList *) override { return false; }
    bool visit(UiObjectMemberList *) override { return false; }
    bool visit(UiArrayMemberList *) override { return false; }
    bool visit(UiQualifiedId *) override { return false; }
    bool visit(UiEnumDeclaration *) override { return false; }
    bool visit(UiEnumMemberList *) override { return false; }
    bool visit(UiVersionSpecifier *) override { return false; }
    bool visit(UiInlineComponent *) override { return false; }
    bool visit(UiAnnotation *) override { return false; }
    bool visit(UiAnnotationList *) override { return false; }
    bool visit(UiRequired *) override { return false; }
    using Visitor::visit;
};

} // namespace AST
} // namespace VZelJS
