#pragma once

// VZelDomAstCreatorWithVZelJSScope: builds a document's DOM and its semantic
// scopes in one walk. It owns a document builder (VZelDomAstCreator) and the
// compiler library's import visitor and drives both in lock-step over the
// same syntax tree: every node is entered and left by both, and each time a
// node is left by both, the import visitor's current scope is copied into
// the element the builder has just finished (objects, components, property
// definitions, methods and their script elements).
//
// When only one of the two wants to enter a node, the other sits out that
// node's subtree: a marker remembers the kind of the node that started it
// and counts nested nodes of that kind, so it ends exactly at the end of
// the node that started it. No scope is copied while a marker is set.
//
//   VZelDomAstCreatorWithVZelJSScope builder(rootScope, zelFile, &logger, importer);
//   builder.setScriptExpressionsEnabled(true);
//   builder.setLazyLoadingEnabled(true);
//   AST::Node::accept(program, &builder);
//   resolver.init(&builder.importVisitor(), nullptr);

#include "zeldom/vzeldommutableitem.h"

#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <memory>
#include <optional>

class VZelJSImportVisitor;
class VZelJSImporter;
class VZelJSLogger;

namespace VZelJS {
namespace Dom {

class VZelDomAstCreator;

class VZelDomAstCreatorWithVZelJSScope final : public AST::Visitor
{
public:
    enum class InactiveVisitor : char { DomBuilder = 0, ImportVisitor = 1 };

    // Present while one of the two visitors sits out a subtree.
    struct InactiveVisitorMarker
    {
        vint64 count = 0;
        AST::NodeKind nodeKind = AST::Kind_Undefined;
        InactiveVisitor inactiveVisitor = InactiveVisitor::DomBuilder;
    };

    // `zelFile` is the document file being built; the logger and the
    // importer are not owned and may be null.
    VZelDomAstCreatorWithVZelJSScope(const VZelJSScopeHandle &rootScope,
                                     const MutableDomItem &zelFile, VZelJSLogger *logger,
                                     VZelJSImporter *importer);
    ~VZelDomAstCreatorWithVZelJSScope() override;
    VZelDomAstCreatorWithVZelJSScope(const VZelDomAstCreatorWithVZelJSScope &) = delete;
    VZelDomAstCreatorWithVZelJSScope &operator=(const VZelDomAstCreatorWithVZelJSScope &) = delete;

    void setScriptExpressionsEnabled(bool enable);
    void setLazyLoadingEnabled(bool enable);

    // For the type resolver, after the walk.
    VZelJSImportVisitor &importVisitor() { return *m_importVisitor; }
    VZelDomAstCreator &domCreator() { return *m_domCreator; }
    const std::optional<InactiveVisitorMarker> &marker() const { return m_marker; }
    VString implicitImportDirectory() const { return m_implicitImportDirectory; }

    using AST::Visitor::endVisit;
    using AST::Visitor::visit;

#define VZELDOM_SCOPE_AWARE_VISIT(Class)                                                           \
    bool visit(AST::Class *node) override;                                                         \
    void endVisit(AST::Class *node) override;
    VZELJS_AST_NODE_CLASSES(VZELDOM_SCOPE_AWARE_VISIT)
#undef VZELDOM_SCOPE_AWARE_VISIT

    // The subtree is skipped by both visitors; the document records the
    // builder's depth error, as a plain build does.
    void throwRecursionDepthError() override;

private:
    template<class N> bool enterNode(N *node);
    template<class N> void leaveNode(N *node);
    // Walks the parts of every item of a list node with this visitor.
    void walkList(AST::Node *node);
    void setScopeInDomBeforeEndvisit();
    void setScopeInDomAfterEndvisit();
    AST::BaseVisitor *activeVisitor() const;

    VZelJSScopeHandle m_root;
    VZelJSLogger *m_logger = nullptr;
    VZelJSImporter *m_importer = nullptr;
    VString m_implicitImportDirectory;
    // Made before the builder, destroyed after it.
    std::unique_ptr<VZelJSImportVisitor> m_importVisitor;
    std::unique_ptr<VZelDomAstCreator> m_domCreator;
    std::optional<InactiveVisitorMarker> m_marker;
};

} // namespace Dom
} // namespace VZelJS
