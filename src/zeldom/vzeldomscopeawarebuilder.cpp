/*
 * Builds the DOM and the semantic scopes in one walk over the syntax tree, by passing the nodes to
 * two visitors, the DOM builder and the import visitor, and copying the scopes of the second onto
 * the elements of the first. The macro at the end gives each node class a visit and endVisit that
 * go to enterNode and leaveNode. When just one visitor refuses a subtree, m_marker keeps it out
 * until that node is left. Scopes are copied only while both run, and in a fixed order around the
 * builder's endVisit, before the import visitor finishes the node and its current scope can
 * change.
 */
#include "zeldom/vzeldomscopeawarebuilder.h"

#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsscope.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

VStringList zeldirFilesOf(const MutableDomItem &zelFile)
{
    // Without an environment behind the item the list is simply empty, and the import visitor is
    // built without zeldir files.
    if (DomEnvironment *env = environmentFrom(zelFile))
        return env->zeldirFiles();
    return VStringList();
}

SemanticScope asSemanticScope(const VZelJSScope::Ptr &scope)
{
    // The conversion to a pointer to const means that DOM elements share ownership of the scope
    // but cannot modify it through this handle.
    return SemanticScope(std::shared_ptr<const VZelJSScope>(scope));
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here, so
// m_implicitImportDirectory has to be declared before m_importVisitor, which is built from it. A
// null logger gives an empty file path and a null importer gives no resource mapper for the
// directory lookup.
VZelDomAstCreatorWithVZelJSScope::VZelDomAstCreatorWithVZelJSScope(
    const VZelJSScopeHandle &rootScope, const MutableDomItem &zelFile, VZelJSLogger *logger,
    VZelJSImporter *importer)
    : m_root(rootScope), m_logger(logger), m_importer(importer),
      m_implicitImportDirectory(VZelJSImportVisitor::implicitImportDirectory(
          logger ? logger->filePath() : VString(),
          importer ? importer->resourceFileMapper() : nullptr)),
      m_importVisitor(std::make_unique<VZelJSImportVisitor>(
          rootScope, importer, logger, m_implicitImportDirectory, zeldirFilesOf(zelFile))),
      m_domCreator(std::make_unique<VZelDomAstCreator>(zelFile))
{}

VZelDomAstCreatorWithVZelJSScope::~VZelDomAstCreatorWithVZelJSScope()
{
    // The builder goes first: the import visitor was made before it.
    m_domCreator.reset();
    m_importVisitor.reset();
}

void VZelDomAstCreatorWithVZelJSScope::setScriptExpressionsEnabled(bool enable)
{
    m_domCreator->setScriptExpressionsEnabled(enable);
}

void VZelDomAstCreatorWithVZelJSScope::setLazyLoadingEnabled(bool enable)
{
    m_domCreator->setLazyLoadingEnabled(enable);
}

// Meaningful only while a marker is set. Without one both visitors are active and this returns
// just the builder, so callers test m_marker first. The base class pointer keeps the visit
// overloads for all node types reachable.
AST::BaseVisitor *VZelDomAstCreatorWithVZelJSScope::activeVisitor() const
{
    if (m_marker && m_marker->inactiveVisitor == InactiveVisitor::DomBuilder)
        return m_importVisitor.get();
    return m_domCreator.get();
}

// Passes the node to whichever visitors are active and returns whether its children should be
// walked by the normal traversal.
template<class N> bool VZelDomAstCreatorWithVZelJSScope::enterNode(N *node)
{
    AST::BaseVisitor *dom = m_domCreator.get();
    AST::BaseVisitor *imports = m_importVisitor.get();
    if (!m_marker) {
        // Both results are stored before they are tested, so the import visitor sees the node even
        // when the builder refuses it. If both refuse, no marker is needed because nobody
        // descends.
        const bool domEnters = dom->visit(node);
        const bool importsEnter = imports->visit(node);
        if (!domEnters && !importsEnter)
            return false;
        // The marker names the visitor that refused and starts at 1 for this node. If the builder
        // refuses a node of kind K and another K lies inside, the count goes 1, 2, 1, 0 and both
        // visitors run again when the outer K is left.
        if (domEnters != importsEnter)
            m_marker = InactiveVisitorMarker{1, AST::NodeKind(node->kind),
                                             domEnters ? InactiveVisitor::ImportVisitor
                                                       : InactiveVisitor::DomBuilder};
    } else {
        const bool enters = activeVisitor()->visit(node);
        // Counted even if the active visitor refuses the node, because leaveNode lowers the count
        // for each node of this kind it is given. Counting after the refusal would end the pause
        // too early.
        if (node->kind == m_marker->nodeKind)
            ++m_marker->count;
        if (!enters)
            return false;
    }
    switch (node->kind) {
    case AST::Kind_PatternElementList:
    case AST::Kind_PatternPropertyList:
    case AST::Kind_FormalParameterList:
    case AST::Kind_VariableDeclarationList:
    case AST::Kind_TemplateLiteral:
        // The members are visited here, so false is returned to stop the normal traversal from
        // going through them a second time.
        walkList(node);
        return false;
    default:
        return true;
    }
}

// Counterpart of enterNode. It relies on endVisit also arriving for nodes whose visit returned
// false; otherwise the marker would never be cleared.
template<class N> void VZelDomAstCreatorWithVZelJSScope::leaveNode(N *node)
{
    // The count is lowered only for nodes of the marked kind, and before the marker is tested
    // below. The node that set the marker thus already takes the path for both visitors, and the
    // one that refused it still gets its endVisit.
    if (m_marker && node->kind == m_marker->nodeKind && --m_marker->count == 0)
        m_marker.reset();
    if (m_marker) {
        activeVisitor()->endVisit(node);
        return;
    }
    // The order of these four calls matters: the builder's endVisit may change what is on top of
    // its stacks, so scopes are set on both sides of it, and the import visitor comes last so that
    // currentScope() still answers for this node.
    setScopeInDomBeforeEndvisit();
    static_cast<AST::BaseVisitor *>(m_domCreator.get())->endVisit(node);
    setScopeInDomAfterEndvisit();
    static_cast<AST::BaseVisitor *>(m_importVisitor.get())->endVisit(node);
}

// Follows the next pointers itself and accepts only the members, so the later links of the chain
// get no visit or endVisit of their own and do not add to the marker's count. Members come back
// through this visitor, which keeps both visitors and the marker in step.
void VZelDomAstCreatorWithVZelJSScope::walkList(AST::Node *node)
{
    using namespace AST;
    switch (node->kind) {
    case Kind_PatternElementList:
        for (auto *it = static_cast<PatternElementList *>(node); it; it = it->next) {
            // The elision is accepted before the element, as skipped positions precede it in the
            // source: in "[, a]" the gap comes first.
            Node::accept(it->elision, this);
            Node::accept(it->element, this);
        }
        break;
    case Kind_PatternPropertyList:
        for (auto *it = static_cast<PatternPropertyList *>(node); it; it = it->next)
            Node::accept(it->property, this);
        break;
    case Kind_FormalParameterList:
        for (auto *it = static_cast<FormalParameterList *>(node); it; it = it->next)
            Node::accept(it->element, this);
        break;
    case Kind_VariableDeclarationList:
        for (auto *it = static_cast<VariableDeclarationList *>(node); it; it = it->next)
            Node::accept(it->declaration, this);
        break;
    case Kind_TemplateLiteral:
        for (auto *it = static_cast<TemplateLiteral *>(node); it; it = it->next)
            Node::accept(it->expression, this);
        break;
    default:
        break;
    }
}

// Runs for each node left while both visitors are active, not just for the node that created the
// top element. An element can therefore receive a scope several times, and the last write stays.
void VZelDomAstCreatorWithVZelJSScope::setScopeInDomBeforeEndvisit()
{
    // The scope is fetched only for the few nodes that take it.
    VZelDomAstCreator &dom = *m_domCreator;
    if (dom.stackSize() == 0)
        return;
    VZelDomAstCreator::DomValue &top = dom.currentNode();

    // A binding on a property definition: the definition lives in the object
    // around the binding's function scope.
    if (top.kind == DomType::Binding && dom.stackSize() >= 2) {
        // Index 1 is the entry just below the top, which is why at least two entries are required.
        // If it is not a property definition, nothing is set, since the return below applies to
        // any binding that reaches it.
        if (PropertyDefinition *pd = dom.currentNode(1).as<PropertyDefinition>()) {
            VZelJSScope::Ptr owner = m_importVisitor->currentScope();
            // Climbs a single level, and only from a function scope directly inside an object
            // scope; in other cases the current scope is kept, even if it is null.
            if (owner && owner->scopeType() == VZelJSScope::JSFunctionScope) {
                VZelJSScope::Ptr parent = owner->parentScope();
                if (parent && parent->scopeType() == VZelJSScope::ZELScope)
                    owner = std::move(parent);
            }
            pd->semanticScope = asSemanticScope(owner);
        }
        return;
    }

    // Among methods only signals are handled at this point. The pass after endVisit sets the scope
    // of a MethodInfo on top whatever its type.
    if (PropertyDefinition *pd = top.as<PropertyDefinition>())
        pd->semanticScope = asSemanticScope(m_importVisitor->currentScope());
    else if (MethodInfo *m = top.as<MethodInfo>(); m && m->methodType == MethodInfo::Signal)
        m->semanticScope = asSemanticScope(m_importVisitor->currentScope());
}

void VZelDomAstCreatorWithVZelJSScope::setScopeInDomAfterEndvisit()
{
    VZelDomAstCreator &dom = *m_domCreator;

    // A JavaScript node just finished: its element is the top of the
    // script stack.
    if (dom.scriptStackSize() > 0) {
        VZelDomAstCreator::ScriptStackElement &top = dom.currentScriptNodeEl(0);
        // A list is held by value in the stack entry, so its address is good only while the entry
        // stays there; it is used at once and not kept. The other alternative may hold no element,
        // hence the null test.
        ScriptElement *element = top.isList()
                                     ? static_cast<ScriptElement *>(&std::get<1>(top.value))
                                     : std::get<0>(top.value).base().get();
        if (!element)
            return;
        switch (top.kind) {
        case DomType::List:
        case DomType::ScriptBlockStatement:
        case DomType::ScriptForStatement:
        case DomType::ScriptWhileStatement:
        case DomType::ScriptDoWhileStatement:
        case DomType::ScriptForEachStatement:
            // The import visitor has not yet had its endVisit, so this is the scope still open at
            // the statement rather than the one around it.
            element->setSemanticScope(asSemanticScope(m_importVisitor->currentScope()));
            break;
        case DomType::ScriptIdentifierExpression: {
            // Names inside functions are resolved later, from their scope.
            VZelJSScope::Ptr scope = m_importVisitor->currentScope();
            if (scope && scope->scopeType() == VZelJSScope::ZELScope)
                element->setSemanticScope(asSemanticScope(scope));
            break;
        }
        case DomType::ScriptFunctionExpression:
            // A function takes the scope of its body when that is one
            // element.
            if (auto *function = dynamic_cast<ScriptElements::GenericScriptElement *>(element)) {
                const auto body = function->children().find(u"body"_s);
                if (body != function->children().end()) {
                    // The body was left before the function, so a block body already got its scope
                    // from the case above, and that one is copied instead of the current scope. A
                    // body stored as a list makes get_if return null and the function is left
                    // without a scope here.
                    if (const auto *b = std::get_if<ScriptElementVariant>(&body->second); b && *b)
                        function->setSemanticScope(b->base()->semanticScope());
                }
            }
            break;
        default:
            break;
        }
        // While script elements are pending the main stack is not looked at, so components,
        // objects and methods are served only when the script stack is empty.
        return;
    }

    if (dom.stackSize() == 0)
        return;
    VZelDomAstCreator::DomValue &top = dom.currentNode();
    const DomType kind = top.kind;
    // Other kinds leave before the scope is fetched.
    if (kind != DomType::ZelComponent && kind != DomType::ZelObject && kind != DomType::MethodInfo)
        return;
    const VZelJSScope::Ptr scope = m_importVisitor->currentScope();
    if (ZelComponent *c = top.as<ZelComponent>()) {
        c->setSemanticScope(asSemanticScope(scope));
    } else if (ZelObject *o = top.as<ZelObject>()) {
        o->setSemanticScope(asSemanticScope(scope));
    } else if (MethodInfo *m = top.as<MethodInfo>()) {
        // The body gets the same scope as its method, replacing one it may have received on the
        // script stack.
        if (m->body && m->body->scriptElement())
            m->body->scriptElement().base()->setSemanticScope(asSemanticScope(scope));
        m->semanticScope = asSemanticScope(scope);
    }
}

void VZelDomAstCreatorWithVZelJSScope::throwRecursionDepthError()
{
    // Both visitors skip the subtree; the document gets the builder's error
    // whichever of them was active, so a deep document reads the same as
    // under the plain build.
    m_domCreator->throwRecursionDepthError();
    m_importVisitor->throwRecursionDepthError();
}

// The exact node type picks the overload in both visitors, which is why each class needs its own
// pair instead of one function for AST::Node. The class declaration must offer the same pairs for
// each name in the list.
#define VZELDOM_SCOPE_AWARE_VISIT(Class)                                                           \
    bool VZelDomAstCreatorWithVZelJSScope::visit(AST::Class *node)                                 \
    {                                                                                              \
        return enterNode(node);                                                                    \
    }                                                                                              \
    void VZelDomAstCreatorWithVZelJSScope::endVisit(AST::Class *node)                              \
    {                                                                                              \
        leaveNode(node);                                                                           \
    }
VZELJS_AST_NODE_CLASSES(VZELDOM_SCOPE_AWARE_VISIT)
#undef VZELDOM_SCOPE_AWARE_VISIT

} // namespace Dom
} // namespace VZelJS
