/*
 * Walks a syntax tree for the first node that fits an offset range. preVisit returns true to go on
 * into a node's children and records the match in firstNode, which firstNodeInRange reads after
 * the walk.
 */
#include "zeldom/vzeldomfirstnodevisitor.h"

#include "vyr/zel/vzeljsast.h"

namespace VZelJS {
namespace Dom {

FirstNodeVisitor::~FirstNodeVisitor() = default;

bool FirstNodeVisitor::preVisit(AST::Node *node)
{
    if (isUiKind(node->kind))
        return firstNode == nullptr;
    if (firstNode)
        return false;
    const vint64 begin = node->firstSourceLocation().offset;
    const SourceLocation last = node->lastSourceLocation();
    const vint64 end = vint64(last.offset) + vint64(last.length);
    // A node that starts too early is still entered, since a child may start inside the range.
    if (begin < rangeStart)
        return true;
    if (end <= rangeEnd && end > begin) {
        firstNode = node;
        return false;
    }
    return true;
}

AST::Node *firstNodeInRange(AST::Node *node, vint64 rangeStart, vint64 rangeEnd)
{
    if (!node)
        return nullptr;
    FirstNodeVisitor visitor(rangeStart, rangeEnd);
    node->accept(&visitor);
    return visitor.firstNode;
}

} // namespace Dom
} // namespace VZelJS
