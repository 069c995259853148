#pragma once

// firstNodeInRange: the first node of a syntax tree, in depth-first order
// with each node before its children, whose text lies inside [rangeStart,
// rangeEnd] and covers at least one character. Declarative nodes are never
// the answer; their children are searched. Once a node is found nothing more
// is descended into.

#include "zeldom/vzeldomvisitall.h"

#include "vyr/core/vglobal.h"

namespace VZelJS {
namespace Dom {

class FirstNodeVisitor : public VisitAll
{
public:
    FirstNodeVisitor(vint64 rangeStart, vint64 rangeEnd) noexcept
        : rangeStart(rangeStart), rangeEnd(rangeEnd)
    {}
    ~FirstNodeVisitor() override;

    bool preVisit(AST::Node *node) override;

    vint64 rangeStart;
    vint64 rangeEnd;
    AST::Node *firstNode = nullptr;
};

// Null for a null node or when no node lies inside the range.
AST::Node *firstNodeInRange(AST::Node *node, vint64 rangeStart, vint64 rangeEnd);

} // namespace Dom
} // namespace VZelJS
