// Member accesses in the DOM's script tree: a.b is a binary expression whose
// "left" is the base, whose "right" is the member name and whose "operation"
// is 0 (1 is a[b]); chains nest to the left, so a.b.c is (a.b).c. Every walk
// here is a loop: a chain as long as the builder accepts needs no stack.

#include "zells/analysis/vzellsscopesearch_p.h"
#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomscriptelements.h"

#include <algorithm>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

namespace {

VString valueText(const DomItem &item)
{
    return item.value().toString();
}

// The parts of a chain below and including `expression`: the base's text,
// then each member name from the inside out.
VList<VString> chainParts(DomItem expression)
{
    VList<VString> reversed;
    while (isFieldMemberExpression(expression)) {
        reversed.append(valueText(expression.field(u"right")));
        expression = expression.field(u"left");
    }
    reversed.append(valueText(expression));
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

} // namespace

namespace {

// The binary expression an item shows, when it is one of that class.
const ScriptElements::BinaryExpression *binaryExpressionOf(const DomItem &item)
{
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    return w ? dynamic_cast<const ScriptElements::BinaryExpression *>(w->base()) : nullptr;
}

// Whether an item shows this very script element (a sub-item of an item of
// the same owner).
bool showsElement(const DomItem &item, const ScriptElementVariant &element)
{
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    return w && element && w->base() == element.base().get();
}

} // namespace

bool isFieldMemberExpression(const DomItem &item)
{
    if (item.internalKind() != DomType::ScriptBinaryExpression)
        return false;
    // The operation as the element stores it, without a sub-item for it.
    if (const ScriptElements::BinaryExpression *b = binaryExpressionOf(item))
        return int(b->op) == 0;
    // Anything that is not a number reads as 0, the dot access.
    const VCborValue operation = item.field(u"operation").value();
    const vint64 op = operation.isDouble() ? vint64(operation.toDouble()) : operation.toInteger(0);
    return op == 0;
}

bool isFieldMemberAccess(const DomItem &item)
{
    DomItem kept;
    const DomItem &parent = parentItemIn(item, kept);
    if (parent.internalKind() != DomType::ScriptBinaryExpression)
        return false;
    const ScriptElements::BinaryExpression *b = binaryExpressionOf(parent);
    if (b ? int(b->op) != 0 : !isFieldMemberExpression(parent))
        return false;
    // The member in the expression is the item itself when they show one
    // element of one owner.
    if (b && item.itemOwner() == parent.itemOwner()) {
        if (showsElement(item, b->right))
            return true;
        // The base of the access, a different element: not the member.
        if (showsElement(item, b->left) && b->left.base() != b->right.base())
            return false;
    }
    return parent.field(u"right") == item;
}

bool isFieldMemberBase(const DomItem &item)
{
    const DomItem parent = parentItem(item);
    if (!isFieldMemberExpression(parent))
        return false;
    if (parent.field(u"left") == item)
        return true;
    const DomItem grandParent = parentItem(parent);
    return isFieldMemberExpression(grandParent) && grandParent.field(u"left") == parent;
}

VList<VString> fieldMemberExpressionBits(const DomItem &item, const DomItem &stopAtChild)
{
    const bool access = isFieldMemberAccess(item);
    if (!access && !isFieldMemberExpression(item))
        return {valueText(item)};
    const DomItem start = access ? item.directParent() : item;
    const DomItem stop = isFieldMemberExpression(stopAtChild) ? stopAtChild
                         : stopAtChild                        ? stopAtChild.directParent()
                                                              : DomItem();
    // The stop lies on the chain's left spine: the parts before its member.
    if (stop) {
        for (DomItem current = start; isFieldMemberExpression(current);
             current = current.field(u"left")) {
            if (current == stop)
                return chainParts(current.field(u"left"));
        }
    }
    return chainParts(start);
}

VString qualifiersFrom(const DomItem &item)
{
    const bool access = isFieldMemberAccess(item);
    if (!access && !isFieldMemberExpression(item))
        return VString();
    const DomItem start =
        access
            ? item.filterUp(
                  [](DomType, const DomItem &candidate) { return !isFieldMemberAccess(candidate); },
                  FilterUpOptions::ReturnOuter)
            : item;
    VString result;
    for (const VString &bit : fieldMemberExpressionBits(start, item))
        result += bit + u'.';
    return result;
}

} // namespace VZelLSUtils
