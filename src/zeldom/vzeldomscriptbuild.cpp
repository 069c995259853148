/*
 * Assembles script elements bottom-up on a stack: an end-visit takes its children off the top and
 * pushes the element made from them, while the list end-visits fold the entries of a syntax list
 * into a single ScriptList. Each take checks the shape of the top entry, and a mismatch switches
 * script building off and empties the stack rather than building a wrong tree. Once an expression
 * is complete, setScriptExpression expects exactly one element there, places it below the current
 * node and hands it to its ScriptExpression. Type names bypass the stack and are built straight
 * from their qualified id.
 */
#include "zeldom/vzeldomastcreator.h"

#include "zeldom/vzeldombuilderfieldpaths.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"
#include "vyr/zel/vzeljsast.h"

#include <algorithm>

// The script stack of the document builder: pushing, shape-checked taking,
// the collection of syntax lists and the hand-over of finished trees.

namespace VZelJS {
namespace Dom {

using namespace AST;
using ScriptElements::GenericScriptElement;
using ScriptElements::IdentifierExpression;
using ScriptElements::ScriptList;

// Folds the names from the left: for `a.b.c` the result is first a, then the access a.b, then an
// access whose left side is a.b and whose right side is c. A null id gives an empty variant, which
// typeNameElement tests for before it inserts the name.
ScriptElementVariant fieldMemberExpressionForQualifiedId(const UiQualifiedId *qid)
{
    ScriptElementVariant result;
    SourceLocation resultRegion;
    for (const UiQualifiedId *it = qid; it; it = it->next) {
        auto id = std::make_shared<IdentifierExpression>(it->identifierToken, it->identifierToken);
        id->setName(it->name());
        if (!result) {
            result = ScriptElementVariant(id);
            resultRegion = id->mainRegion();
            continue;
        }
        auto access =
            std::make_shared<ScriptElements::BinaryExpression>(resultRegion, id->mainRegion());
        access->addLocation(OperatorTokenRegion, it->dotToken());
        access->op = ScriptElements::BinaryExpression::FieldAccess;
        access->left = result;
        access->right = ScriptElementVariant(id);
        // The region grows with the result, so the next access starts where the whole chain starts
        // and not at the previous name.
        resultRegion = access->mainRegion();
        result = ScriptElementVariant(access);
    }
    return result;
}

// ---- the stack

void VZelDomAstCreator::pushScriptElement(const ScriptList &list)
{
    // A list is one stack entry however many elements it holds, so a parent takes it back in one
    // step.
    m_scriptNodeStack.push_back(ScriptStackElement{DomType::List, list});
}

void VZelDomAstCreator::removeCurrentScriptNode(std::optional<DomType>)
{
    // Removing from an empty stack means that pushes and takes no longer match, so building stops
    // here.
    if (m_scriptNodeStack.empty()) {
        disableScriptElements();
        return;
    }
    m_scriptNodeStack.pop_back();
}

void VZelDomAstCreator::disableScriptElements(std::source_location where)
{
    // Only the first failure is reported. Later calls find the flag already off and return, so one
    // document does not collect a warning for each enclosing node.
    if (!m_enableScriptExpressions)
        return;
    vDebug() << "Could not construct the JS DOM at" << where.file_name() << ":" << where.line()
             << ", skipping JS elements...";
    m_enableScriptExpressions = false;
    // Half-built children are dropped as well. A caller whose take failed must therefore return
    // without pushing its element.
    m_scriptNodeStack.clear();
    ErrorMessage msg = astParseErrors().warning(vTranslate(
        "VZelDomAstCreator", "Could not build the script elements of this document from here on"));
    // The warning carries a path only when there is a current DOM node to take it from.
    if (!m_nodeStack.empty())
        msg.withPath(currentNodeEl().path);
    addParseError(std::move(msg));
}

// Takes a single element; a list on top counts as a mismatch, just like an empty stack. The
// location passed in names the failing place in the debug message.
std::optional<ScriptElementVariant> VZelDomAstCreator::takeScriptElement(std::source_location where)
{
    if (m_scriptNodeStack.empty() || m_scriptNodeStack.back().isList()) {
        disableScriptElements(where);
        return std::nullopt;
    }
    ScriptElementVariant res = m_scriptNodeStack.back().takeVariant();
    m_scriptNodeStack.pop_back();
    return res;
}

// The counterpart for lists: a single element on top is a mismatch and is not wrapped into a list
// of one.
std::optional<ScriptList> VZelDomAstCreator::takeScriptList(std::source_location where)
{
    if (m_scriptNodeStack.empty() || !m_scriptNodeStack.back().isList()) {
        disableScriptElements(where);
        return std::nullopt;
    }
    ScriptList res = m_scriptNodeStack.back().takeList();
    m_scriptNodeStack.pop_back();
    return res;
}

bool VZelDomAstCreator::takeScriptElementInto(ScriptElementVariant &field,
                                              std::source_location where)
{
    // On failure the field keeps its old value, and false tells the caller that building is now
    // off.
    std::optional<ScriptElementVariant> taken = takeScriptElement(where);
    if (!taken)
        return false;
    field = std::move(*taken);
    return true;
}

bool VZelDomAstCreator::takeScriptChild(GenericScriptElement &parent, VStringView name,
                                        std::source_location where)
{
    // On false the parent lacks this child and must not be pushed.
    std::optional<ScriptElementVariant> taken = takeScriptElement(where);
    if (!taken)
        return false;
    parent.insertChild(name, *taken);
    return true;
}

bool VZelDomAstCreator::takeScriptListChild(GenericScriptElement &parent, VStringView name,
                                            std::source_location where)
{
    std::optional<ScriptList> taken = takeScriptList(where);
    if (!taken)
        return false;
    parent.insertChild(name, *taken);
    return true;
}

// ---- making elements

std::shared_ptr<GenericScriptElement> VZelDomAstCreator::makeGenericScriptElement(Node *node,
                                                                                  DomType kind)
{
    // The element spans the node from its first to its last token; the node is dereferenced and
    // must not be null.
    auto res = std::make_shared<GenericScriptElement>(node->firstSourceLocation(),
                                                      node->lastSourceLocation());
    res->setKind(kind);
    return res;
}

// Spans the first to the last identifier, so `a.b.c` runs from a to c. A null id leaves both ends
// at a default-constructed location.
std::shared_ptr<GenericScriptElement>
VZelDomAstCreator::makeGenericScriptElement(UiQualifiedId *qid, DomType kind)
{
    SourceLocation last;
    for (const UiQualifiedId *it = qid; it; it = it->next)
        last = it->identifierToken;
    auto res = std::make_shared<GenericScriptElement>(qid ? qid->identifierToken : last, last);
    res->setKind(kind);
    return res;
}

std::shared_ptr<GenericScriptElement>
VZelDomAstCreator::makeGenericScriptElement(SourceLocation location, DomType kind)
{
    auto res = std::make_shared<GenericScriptElement>(location, location);
    res->setKind(kind);
    return res;
}

ScriptList VZelDomAstCreator::makeScriptList(Node *list)
{
    // The list node must not be null. End-visits whose node may lack a list make an empty one from
    // the brackets instead.
    return ScriptList(list->firstSourceLocation(), list->lastSourceLocation());
}

// ---- lists

template<class ListT>
void VZelDomAstCreator::endVisitForLists(ListT *list, int (*perEntry)(ListT *))
{
    if (!m_enableScriptExpressions)
        return;
    // The items left their elements on top of the stack in source order:
    // take as many as they count, a list standing for all of its entries.
    size_t count = 0;
    // Without a counting function each item stands for one entry. A negative count is raised to 0,
    // as it would otherwise wrap to a huge size_t.
    for (ListT *it = list; it; it = it->next)
        count += size_t(std::max(perEntry ? perEntry(it) : 1, 0));
    // This check also keeps the subtraction below from wrapping around.
    if (count > m_scriptNodeStack.size()) {
        disableScriptElements();
        return;
    }
    ScriptList current = makeScriptList(list);
    // With 5 entries on the stack and a count of 3, first is 2: entries 2, 3 and 4 go into the
    // list in source order, entries 0 and 1 belong to enclosing nodes and stay, and the stack ends
    // with 3 entries.
    const size_t first = m_scriptNodeStack.size() - count;
    for (size_t i = first; i < m_scriptNodeStack.size(); ++i) {
        ScriptStackElement &el = m_scriptNodeStack[i];
        if (el.isList())
            current.append(el.takeList());
        else
            current.append(el.takeVariant());
    }
    // Erased only after the loop, so that the indexes stay valid while the entries are taken.
    m_scriptNodeStack.erase(m_scriptNodeStack.begin() + std::ptrdiff_t(first),
                            m_scriptNodeStack.end());
    pushScriptElement(current);
}

void VZelDomAstCreator::endVisit(FormalParameterList *list)
{
    endVisitForLists(list);
}

void VZelDomAstCreator::endVisit(ArgumentList *list)
{
    endVisitForLists(list);
}

void VZelDomAstCreator::endVisit(PatternElementList *list)
{
    endVisitForLists<PatternElementList>(list, [](PatternElementList *item) {
        // An item can leave two entries, its elision and its element. An elision counts once,
        // however many holes it covers.
        return (item->elision ? 1 : 0) + (item->element ? 1 : 0);
    });
}

void VZelDomAstCreator::endVisit(PatternPropertyList *list)
{
    endVisitForLists(list);
}

void VZelDomAstCreator::endVisit(StatementList *list)
{
    // A statement whose subtree is skipped left nothing.
    endVisitForLists<StatementList>(list, [](StatementList *item) {
        // Of three statements with one that leaves nothing, two are counted. Counting three would
        // pull an entry of the enclosing construct into this list.
        return item->statement && !leavesScriptElement(item->statement) ? 0 : 1;
    });
}

void VZelDomAstCreator::endVisit(VariableDeclarationList *list)
{
    endVisitForLists(list);
}

void VZelDomAstCreator::endVisit(ClassElementList *list)
{
    endVisitForLists(list);
}

#define VZELDOM_SCRIPT_VISIT_DEF(Class)                                                            \
    bool VZelDomAstCreator::visit(AST::Class *)                                                    \
    {                                                                                              \
        return m_enableScriptExpressions;                                                          \
    }
// Once building is off, the children of these nodes are not entered, as nothing would collect
// their elements.
VZELDOM_SCRIPT_NODE_KINDS(VZELDOM_SCRIPT_VISIT_DEF)
#undef VZELDOM_SCRIPT_VISIT_DEF

// ---- hand-over

void VZelDomAstCreator::setScriptExpression(const std::shared_ptr<ScriptExpression> &value)
{
    if (!m_enableScriptExpressions)
        return;
    // At the end of an expression everything must have been folded into one element. More entries,
    // none, or a list mean that some node took too few or too many.
    if (m_scriptNodeStack.size() != 1 || m_scriptNodeStack.back().isList()) {
        disableScriptElements();
        return;
    }
    const FileLocations::Tree locations =
        FileLocations::ensure(currentNodeEl().fileLocations, BuilderFieldPaths::value());
    ScriptElementVariant element = m_scriptNodeStack.back().takeVariant();
    finalizeScriptExpression(element, BuilderFieldPaths::scriptElement(), locations);
    // The value may be null; the element is then still placed and removed from the stack.
    if (value)
        value->setScriptElement(element);
    // takeVariant leaves the entry itself in place, so it is removed here and the next expression
    // starts with an empty stack.
    removeCurrentScriptNode();
}

ScriptElementVariant &VZelDomAstCreator::finalizeScriptExpression(ScriptElementVariant &element,
                                                                  const Path &pathFromOwner,
                                                                  const FileLocations::Tree &base)
{
    // An empty element is returned as it is, before a location node is made for it.
    if (!element)
        return element;
    return finalizeScriptExpressionAt(element, pathFromOwner,
                                      FileLocations::ensure(base, pathFromOwner));
}

ScriptElementVariant &VZelDomAstCreator::finalizeScriptExpressionAt(ScriptElementVariant &element,
                                                                    const Path &pathFromOwner,
                                                                    const FileLocations::Tree &node)
{
    if (creatorLog().isDebugEnabled()) {
        vCDebug(creatorLog) << "Finalizing script expression with path:"
                            << FileLocations::canonicalPathForTesting(node);
    }
    // Placing goes through the common base, so it works for whichever element kind the variant
    // holds.
    if (const std::shared_ptr<ScriptElement> b = element.base())
        b->placeAt(pathFromOwner, node);
    return element;
}

FileLocations::Tree VZelDomAstCreator::childNode(const FileLocations::Tree &ownerNode,
                                                 const Path &path) const
{
    // With an owner node only the last step of the path is added below it; without one the whole
    // path is followed from the root map.
    return ownerNode ? FileLocations::ensure(ownerNode, path.last())
                     : FileLocations::ensure(m_rootMap, path);
}

// Reads neither the enable flag nor the script stack, so type names get their elements even while
// script building is off. A null id gives a type element without a typeName child.
ScriptElementVariant VZelDomAstCreator::typeNameElement(UiQualifiedId *qid, const Path &ownerPath,
                                                        const FileLocations::Tree &ownerNode)
{
    auto type = makeGenericScriptElement(qid, DomType::ScriptType);
    if (ScriptElementVariant name = fieldMemberExpressionForQualifiedId(qid))
        type->insertChild(u"typeName", name);
    ScriptElementVariant res(type);
    const Path path = ownerPath.withField(u"nameIdentifiers");
    finalizeScriptExpressionAt(res, path, childNode(ownerNode, path));
    return res;
}

} // namespace Dom
} // namespace VZelJS
