/*
 * Extends the default traversal by calling Node::accept on children it leaves out. Those accepted
 * in a visit() are walked before the node's default children, those accepted in an endVisit()
 * after them. A subclass that overrides one of these methods has to call the version here, or the
 * extra children are skipped.
 */
#include "zeldom/vzeldomvisitall.h"

#include "vyr/zel/vzeljsast.h"

namespace VZelJS {
namespace Dom {

using namespace AST;

VisitAll::~VisitAll() = default;

const VSet<int> &VisitAll::uiKinds()
{
    static const VSet<int> kinds = [] {
        VSet<int> res;
        // Relies on the Ui kinds being numbered without a gap between these two ends; isUiKind()
        // tests the same range, so both must change together.
        for (int k = Kind_UiProgram; k <= Kind_UiRequired; ++k)
            res.insert(k);
        return res;
    }();
    return kinds;
}

bool VisitAll::visit(UiPublicMember *el)
{
    Node::accept(el->annotations(), this);
    Node::accept(el->memberType, this);
    return true;
}

#define VZELDOM_VISIT_ANNOTATIONS(Class)                                                           \
    bool VisitAll::visit(Class *el)                                                                \
    {                                                                                              \
        Node::accept(el->annotations(), this);                                                     \
        return true;                                                                               \
    }
VZELDOM_VISIT_ANNOTATIONS(UiSourceElement)
VZELDOM_VISIT_ANNOTATIONS(UiObjectDefinition)
VZELDOM_VISIT_ANNOTATIONS(UiObjectBinding)
VZELDOM_VISIT_ANNOTATIONS(UiScriptBinding)
VZELDOM_VISIT_ANNOTATIONS(UiArrayBinding)
VZELDOM_VISIT_ANNOTATIONS(UiEnumDeclaration)
VZELDOM_VISIT_ANNOTATIONS(UiInlineComponent)
#undef VZELDOM_VISIT_ANNOTATIONS

bool VisitAll::visit(UiParameterList *el)
{
    Node::accept(el->type, this);
    return true;
}

bool VisitAll::visit(UiQualifiedId *el)
{
    // Recursion walks the name: for a.b.c the visits run a, b, c and the matching endVisit calls
    // c, b, a.
    Node::accept(el->next, this);
    return true;
}

bool VisitAll::visit(TemplateLiteral *el)
{
    Node::accept(el->expression, this);
    return true;
}

void VisitAll::endVisit(UiImport *el)
{
    Node::accept(el->version, this);
}

void VisitAll::endVisit(UiPublicMember *el)
{
    Node::accept(el->parameters, this);
}

void VisitAll::endVisit(UiParameterList *el)
{
    // Following the chain here, not in visit(), finishes one parameter before the next one starts.
    Node::accept(el->next, this);
}

void VisitAll::endVisit(UiEnumMemberList *el)
{
    Node::accept(el->next, this);
}

void VisitAll::endVisit(Elision *el)
{
    Node::accept(el->next, this);
}

} // namespace Dom
} // namespace VZelJS
