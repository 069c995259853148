#pragma once

// VisitAll: a syntax-tree visitor that reaches every node, also the parts the
// default traversal does not walk: the annotations of declarative members, a
// property's member type and signal parameters, the type of a signal
// parameter, the further parts of a dotted name, the substitution of a
// template chunk, an import's version and the further entries of parameter,
// enumeration-member and elision chains.
//
// A walk that nests too deep leaves the deeper part of the tree unvisited
// without a message.

#include "vyr/core/vset.h"
#include "vyr/zel/vzeljsastfwd.h"
#include "vyr/zel/vzeljsastvisitor.h"

namespace VZelJS {
namespace Dom {

class VisitAll : public AST::Visitor
{
public:
    explicit VisitAll(vuint16 parentRecursionDepth = 0) noexcept
        : AST::Visitor(parentRecursionDepth)
    {}
    ~VisitAll() override;

    // Every declarative node kind (all Ui kinds but UiPropertyAttributes).
    static const VSet<int> &uiKinds();
    // Whether the kind is in uiKinds() (without a set lookup).
    static constexpr bool isUiKind(int kind) noexcept
    {
        return kind >= AST::Kind_UiProgram && kind <= AST::Kind_UiRequired;
    }

    bool visit(AST::UiPublicMember *el) override;
    bool visit(AST::UiSourceElement *el) override;
    bool visit(AST::UiObjectDefinition *el) override;
    bool visit(AST::UiObjectBinding *el) override;
    bool visit(AST::UiScriptBinding *el) override;
    bool visit(AST::UiArrayBinding *el) override;
    bool visit(AST::UiEnumDeclaration *el) override;
    bool visit(AST::UiInlineComponent *el) override;
    bool visit(AST::UiParameterList *el) override;
    bool visit(AST::UiQualifiedId *el) override;
    bool visit(AST::TemplateLiteral *el) override;
    void endVisit(AST::UiImport *el) override;
    void endVisit(AST::UiPublicMember *el) override;
    void endVisit(AST::UiParameterList *el) override;
    void endVisit(AST::UiEnumMemberList *el) override;
    void endVisit(AST::Elision *el) override;
    using AST::Visitor::endVisit;
    using AST::Visitor::visit;

    void throwRecursionDepthError() override {}
};

} // namespace Dom
} // namespace VZelJS
