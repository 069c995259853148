#pragma once

// VZelJSImportVisitor: builds the semantic scopes of one document while its
// syntax tree is walked.
//
// The visitor is an ordinary syntax-tree visitor. Started on a document's
// UiProgram (program->accept(&visitor)) it fills the target scope, the scope
// of the document's root object, and builds below it a scope per object,
// inline component, grouped or attached property block, script binding,
// function and JavaScript block. What a document can name comes from the
// builtins, the document's own folder (the implicit import directory) and its
// imports, read through the importer.
//
// Lock-step use. Another visitor may drive this one node by node (the DOM's
// scope-aware builder calls visit() and endVisit() of both for every node).
// For that the handlers keep one contract:
//  - a scope is entered in visit(node) and left in endVisit(node) of the same
//    node, so between the two currentScope() is the node's own scope (or the
//    scope around it, for nodes that open none);
//  - handlers may read a node's children to declare names, but never walk
//    (accept) children themselves: the driver walks every child;
//  - every handler returns true: no subtree is skipped. A subtree the walk
//    cuts at the recursion limit (throwRecursionDepthError()) gets neither
//    visit nor endVisit, so entering and leaving stay balanced.
//
// Scopes built (see VZelJSScope for the queries):
//  - the root object fills the target; child objects, object bindings and
//    array elements get ZELScope children with their written base type; an
//    object bound to a property of type Component is marked as wrapped in an
//    implicit component; inline components get a root-like child with the
//    inline name and the root's own module name;
//  - property declarations add own properties and their implicit
//    "<name>Changed" signal; signals add own signals (no scope); functions add
//    own methods and a JSFunctionScope holding their parameters and the names
//    declared at the top level of their body;
//  - bindings: literals, scripts (a JSFunctionScope child of the object for
//    each script: "changeHandler" for handlers, "binding" otherwise), objects,
//    interceptors and value sources; dotted and block forms make one grouped
//    or attached scope per object and name; "id:" fills the id table;
//  - JavaScript: blocks, for, for-in/of, with, switch case blocks, catch and
//    classes open lexical scopes holding the names declared directly in them;
//    var names go to the nearest function scope.
//
// Findings go to the logger: modules that cannot be imported, types that are
// not found, aliases that cannot be resolved, conflicting declarations.

#include "vyr/core/vhash.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>

class VZelJSLogger;
class VZelJSResourceFileMapper;

namespace VZelJS {

// The ids of a document: per component root, id to object scope. The import
// visitor fills it; the type resolver answers from it.
struct IdTable
{
    // Component root -> (id -> scope).
    VHash<const VZelJSScope *, VHash<VString, VZelJSScope::Ptr>> ids;
    // Object scope -> its id.
    VHash<const VZelJSScope *, VString> idOfScope;
    // "pragma ComponentBehavior: Bound": ids of enclosing components count as
    // the referrer's own.
    bool componentsBound = false;

    // The component an object or JavaScript scope belongs to: the nearest
    // scope up its parents that is a document root, an inline component or
    // an object wrapped in an implicit component.
    static const VZelJSScope *componentOf(const VZelJSScope *scope);
};

} // namespace VZelJS

class VZelJSImportVisitor : public VZelJS::AST::Visitor
{
public:
    // `target` may still be pending (the importer's handle of the document
    // being filled): it is filled through data() and never loaded here.
    // `importer` and `logger` are not owned and must outlive the visitor;
    // either may be null (then nothing is imported, or nothing is logged).
    VZelJSImportVisitor(const VZelJSScopeHandle &target, VZelJSImporter *importer,
                        VZelJSLogger *logger, const VString &implicitImportDirectory = VString(),
                        const VStringList &zeldirFiles = VStringList());
    VZelJSImportVisitor(const VZelJSScope::Ptr &target, VZelJSImporter *importer,
                        VZelJSLogger *logger, const VString &implicitImportDirectory = VString(),
                        const VStringList &zeldirFiles = VStringList());
    ~VZelJSImportVisitor() override;

    // The folder whose documents a document sees without import: the file's
    // folder, or its build copy's folder when the mapper knows one. A relative
    // path gives a relative folder; a path without folder gives ".".
    static VString implicitImportDirectory(const VString &filePath,
                                           const VZelJSResourceFileMapper *mapper);

    // The root scope: the target, with the module name the caller set.
    VZelJSScope::Ptr result() const { return m_target; }
    // The scope of the node being visited (or the one around it). The
    // reference stays valid until the next visit or endVisit.
    const VZelJSScope::Ptr &currentScope() const { return m_current; }

    VZelJSImporter *importer() const { return m_importer; }
    VZelJSLogger *logger() const { return m_logger; }
    // What the document can name, qualified names included.
    const VHash<VString, VZelJS::ImportedScope> &importedTypes() const { return m_types; }
    // The qualifiers of the document's imports, in import order.
    const VStringList &seenModuleQualifiers() const { return m_qualifiers; }
    std::shared_ptr<const VZelJS::IdTable> idTable() const { return m_ids; }

    // The type a name stands for (qualified names too), or null.
    VZelJSScope::ConstPtr resolveType(const VString &name) const;
    // The handle of a known type: reading it fills a type read on first use.
    VZelJSScopeConstHandle typeHandle(const VString &name) const;

    // On: the walk records the document's structure alone, as the document
    // compiler reads it: object, grouped and attached scopes with their
    // properties, bindings, methods, function indices and ids. It leaves out
    // the function and lexical scopes of scripts, the names declared in them
    // and the change signals of declared properties. Off by default.
    void setStructureOnly(bool structureOnly) { m_structureOnly = structureOnly; }
    bool structureOnly() const { return m_structureOnly; }

    // Entry handlers.
    bool visit(VZelJS::AST::UiProgram *node) override;
    bool visit(VZelJS::AST::UiPragma *node) override;
    bool visit(VZelJS::AST::UiImport *node) override;
    bool visit(VZelJS::AST::UiPublicMember *node) override;
    bool visit(VZelJS::AST::UiSourceElement *node) override;
    bool visit(VZelJS::AST::UiObjectDefinition *node) override;
    bool visit(VZelJS::AST::UiObjectBinding *node) override;
    bool visit(VZelJS::AST::UiScriptBinding *node) override;
    bool visit(VZelJS::AST::UiArrayBinding *node) override;
    bool visit(VZelJS::AST::UiEnumDeclaration *node) override;
    bool visit(VZelJS::AST::UiInlineComponent *node) override;
    bool visit(VZelJS::AST::UiRequired *node) override;
    bool visit(VZelJS::AST::Block *node) override;
    bool visit(VZelJS::AST::VariableDeclarationList *node) override;
    bool visit(VZelJS::AST::ForStatement *node) override;
    bool visit(VZelJS::AST::ForEachStatement *node) override;
    bool visit(VZelJS::AST::WithStatement *node) override;
    bool visit(VZelJS::AST::CaseBlock *node) override;
    bool visit(VZelJS::AST::Catch *node) override;
    bool visit(VZelJS::AST::FunctionDeclaration *node) override;
    bool visit(VZelJS::AST::FunctionExpression *node) override;
    bool visit(VZelJS::AST::FormalParameterList *node) override;
    bool visit(VZelJS::AST::ClassExpression *node) override;
    bool visit(VZelJS::AST::ClassDeclaration *node) override;
    bool visit(VZelJS::AST::Program *node) override;
    bool visit(VZelJS::AST::ESModule *node) override;

    // Exit handlers.
    void endVisit(VZelJS::AST::UiProgram *node) override;
    void endVisit(VZelJS::AST::UiPublicMember *node) override;
    void endVisit(VZelJS::AST::UiObjectDefinition *node) override;
    void endVisit(VZelJS::AST::UiObjectBinding *node) override;
    void endVisit(VZelJS::AST::UiScriptBinding *node) override;
    void endVisit(VZelJS::AST::UiArrayBinding *node) override;
    void endVisit(VZelJS::AST::UiInlineComponent *node) override;
    void endVisit(VZelJS::AST::Block *node) override;
    void endVisit(VZelJS::AST::ForStatement *node) override;
    void endVisit(VZelJS::AST::ForEachStatement *node) override;
    void endVisit(VZelJS::AST::WithStatement *node) override;
    void endVisit(VZelJS::AST::CaseBlock *node) override;
    void endVisit(VZelJS::AST::Catch *node) override;
    void endVisit(VZelJS::AST::FunctionDeclaration *node) override;
    void endVisit(VZelJS::AST::FunctionExpression *node) override;
    void endVisit(VZelJS::AST::ClassExpression *node) override;
    void endVisit(VZelJS::AST::ClassDeclaration *node) override;
    void endVisit(VZelJS::AST::Program *node) override;
    void endVisit(VZelJS::AST::ESModule *node) override;

    using VZelJS::AST::Visitor::endVisit;
    using VZelJS::AST::Visitor::visit;

    // A subtree below the walk's depth limit is skipped; the document is
    // reported as nested too deeply, once.
    void throwRecursionDepthError() override;

private:
    struct ArrayBinding
    {
        VZelJS::AST::UiArrayBinding *node;
        VZelJSScope::Ptr owner;
        VString name;
        bool wrapped;
    };
    struct PendingAlias
    {
        VZelJSScope::Ptr scope;
        VString name;
        VString target;
        VZelJS::SourceLocation location;
    };

    // A property whose type is an inline component declared further down.
    struct PendingPropertyType
    {
        VZelJSScope::Ptr owner;
        VString name;
        VString typeName;
        VZelJS::SourceLocation location;
    };

    void init(const VString &implicitImportDirectory);
    void enter(VZelJS::AST::Node *node, const VZelJSScope::Ptr &scope);
    void leave(VZelJS::AST::Node *node);
    VZelJSScope::Ptr enterJavaScriptScope(VZelJS::AST::Node *node, VZelJSScope::ScopeType type,
                                          const VString &name,
                                          const VZelJS::SourceLocation &location);
    void addTypes(const VZelJS::ContextualTypes &types);
    void logImportProblems(const VList<VZelJS::DiagnosticMessage> &problems,
                           const VZelJS::SourceLocation &location);
    VString closestTypeName(const VString &name) const;
    // What an unresolved type name is reported with, made once per name.
    struct UnresolvedTypeText
    {
        VString message;
        VString closest;
        VString suggestion;
    };
    const UnresolvedTypeText &unresolvedTypeText(const VString &name);
    void logUnresolvedType(const VString &name, const VZelJS::SourceLocation &location);
    void setBaseType(const VZelJSScope::Ptr &scope, const VString &name,
                     const VZelJS::SourceLocation &location);
    VZelJSScope::Ptr newObjectScope(VZelJS::AST::UiQualifiedId *typeName);
    VZelJSScope::Ptr groupScopeFor(const VZelJSScope::Ptr &owner, const VString &name,
                                   const VZelJS::SourceLocation &location, bool *attached);
    VZelJSScope::Ptr bindingOwner(VZelJS::AST::UiQualifiedId *id, VString *propertyName);
    VZelJSScope::Ptr objectScopeOf(VZelJSScope::Ptr scope) const;
    bool isEnumerationName(const VZelJSScope::Ptr &owner, const VString &name) const;
    bool isComponentProperty(const VZelJSScope::Ptr &owner, const VString &name) const;
    void addObjectBinding(const VZelJSScope::Ptr &owner, const VString &name,
                          const VZelJSScope::Ptr &object, VZelSA::BindingType type,
                          const VZelJS::SourceLocation &location);
    void addScriptBinding(VZelJS::AST::Node *node, const VZelJSScope::Ptr &owner,
                          const VString &name, VZelJS::AST::Statement *statement,
                          const VZelJS::SourceLocation &location);
    void injectSignalParameters(const VZelJSScope::Ptr &owner, const VString &handlerName,
                                const VZelJSScope::Ptr &functionScope);
    int nextFunctionIndex(const VZelJSScope::Ptr &scope);
    void declareJS(const VZelJSScope::Ptr &scope, VZelJS::AST::PatternElement *element,
                   VZelJSScope::JavaScriptIdentifier::Kind kind, bool isConst);
    void declareJSName(const VZelJSScope::Ptr &scope, const VString &name,
                       const VZelJS::SourceLocation &location,
                       VZelJSScope::JavaScriptIdentifier::Kind kind, bool isConst,
                       const VString &typeName = VString());
    VZelJSScope::Ptr functionScopeAround() const;
    void resolveAliases();
    void assignRuntimeFunctionIndices();

    VZelJSScope::Ptr m_target;
    VZelJSImporter *m_importer = nullptr;
    VZelJSLogger *m_logger = nullptr;
    VString m_implicitImportDirectory;
    VStringList m_zeldirFiles;

    VZelJSScope::Ptr m_current;
    // The scopes entered, with the node that entered each.
    VList<std::pair<VZelJS::AST::Node *, VZelJSScope::Ptr>> m_entered;
    VHash<VString, VZelJS::ImportedScope> m_types;
    // unresolvedTypeText's answers while m_types keeps this many names
    // (names are only ever added; the nearest name depends on them).
    VHash<VString, UnresolvedTypeText> m_unresolvedTypeTexts;
    vsizetype m_unresolvedTypeTextsFor = -1;
    VStringList m_qualifiers;
    std::shared_ptr<VZelJS::IdTable> m_ids;
    VList<ArrayBinding> m_arrayBindings;
    VList<PendingAlias> m_aliases;
    VSet<VString> m_laterInlineComponents;
    VList<PendingPropertyType> m_pendingPropertyTypes;
    // Object definitions that are the roots of inline components.
    VList<VZelJS::AST::UiObjectDefinition *> m_inlineRoots;
    bool m_rootSeen = false;
    bool m_depthReported = false;
    bool m_structureOnly = false;
};
