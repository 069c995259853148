#pragma once

// Helpers shared by the location functions of the node classes.

#include "vyr/zel/vzeljsast.h"

namespace VZelJS {
namespace AST {
namespace Private {

inline SourceLocation firstOf(const Node *node)
{
    return node ? node->firstSourceLocation() : SourceLocation();
}

inline SourceLocation lastOf(const Node *node)
{
    return node ? node->lastSourceLocation() : SourceLocation();
}

// The earlier (by offset) of two locations, an invalid one never winning.
inline SourceLocation earlier(SourceLocation a, SourceLocation b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return b.offset < a.offset ? b : a;
}

// The later (by end) of two locations, an invalid one never winning.
inline SourceLocation later(SourceLocation a, SourceLocation b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return b.end() > a.end() ? b : a;
}

template<class List> const List *lastItem(const List *list)
{
    while (list->next)
        list = list->next;
    return list;
}

// Long left-nested chains (a + b + c ..., a.b.c ..., f()()...) are built by the
// parser in loops and may be far deeper than the stack allows recursion.
// Their first location is found by walking down the leading child (left
// operand, base, condition) in a loop; likewise the last location of
// right-nested chains (a = b = c ..., !!!x) through the trailing child.
SourceLocation firstThroughLeadingChain(const Node *node);
SourceLocation lastThroughTrailingChain(const Node *node);

} // namespace Private
} // namespace AST
} // namespace VZelJS

// Returns the location when it is valid; evaluates its argument only when
// the previous candidates were absent.
#define VZELJS_RETURN_IF_VALID(expr)                                                               \
    do {                                                                                           \
        const SourceLocation candidate_ = (expr);                                                  \
        if (candidate_.isValid())                                                                  \
            return candidate_;                                                                     \
    } while (false)
