#pragma once

// A tree walk from `start` that enters and leaves each item on `trail` (made
// on `start`), as the walks that lend their ancestors to upward navigation do.

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomnavigation.h"

#include <utility>

namespace ZelDomTest {

template<class Visitor>
bool visitOnTrail(VZelJS::Dom::AncestorTrail &trail, const VZelJS::Dom::DomItem &start,
                  Visitor &&visitor)
{
    using namespace VZelJS::Dom;
    return start.visitTree(
        start.canonicalPath(), std::forward<Visitor>(visitor), VisitOption::Default,
        [&trail](const Path &p, const DomItem &item, bool canonical) {
            trail.enter(p, item, canonical);
            return true;
        },
        [&trail](const Path &, const DomItem &, bool) {
            trail.leave();
            return true;
        });
}

// The same walk entering every canonical child that is no owning item by
// its last step alone, as a walk that makes no paths below its owners does.
template<class Visitor>
bool visitOnTrailBySteps(VZelJS::Dom::AncestorTrail &trail, const VZelJS::Dom::DomItem &start,
                         Visitor &&visitor)
{
    using namespace VZelJS::Dom;
    const Path startPath = start.canonicalPath();
    return start.visitTree(
        startPath, std::forward<Visitor>(visitor), VisitOption::Default,
        [&trail, &startPath](const Path &p, const DomItem &item, bool canonical) {
            if (canonical && p.length() > startPath.length() &&
                !domTypeIsOwningItem(item.internalKind()))
                trail.enterStep(p.component(-1), item);
            else
                trail.enter(p, item, canonical);
            return true;
        },
        [&trail](const Path &, const DomItem &, bool) {
            trail.leave();
            return true;
        });
}

} // namespace ZelDomTest
