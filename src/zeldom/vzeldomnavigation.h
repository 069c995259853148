#pragma once

// Options and callback types of tree visits and upward navigation.
//
//   item.visitTree(Path(), visitor, VisitOption::VisitSelf | VisitOption::Recurse);
//   DomItem obj = item.zelObject(GoTo::MostLikely, FilterUpOptions::ReturnOuter);

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"

#include "vyr/core/vflags.h"
#include "vyr/core/vmetaenum.h"

namespace VZelJS {
namespace Dom {

// clang-format off
#define VZELDOM_VISITOPTION_LIST(X)                                                                \
    X(None, 0) X(VisitSelf, 1) X(VisitAdopted, 2) X(Recurse, 4) X(NoPath, 8) X(Default, 7)
#define VZELDOM_GOTO_LIST(X) X(Strict, 0) X(MostLikely, 1)
#define VZELDOM_FILTERUPOPTIONS_LIST(X) X(ReturnOuter, 0) X(ReturnOuterNoSelf, 1) X(ReturnInner, 2)
// clang-format on

// What a tree visit reports: the start item (VisitSelf), sub-items that are
// not canonical children (VisitAdopted), the subtrees of canonical children
// (Recurse); NoPath hands empty paths to the visitors below the start item.
V_ENUM_CLASS(VisitOption, VZELDOM_VISITOPTION_LIST)
V_DECLARE_FLAGS(VisitOptions, VisitOption)
V_DECLARE_OPERATORS_FOR_FLAGS(VisitOptions)

// How far an upward search may guess when the strict rule finds nothing.
V_ENUM_CLASS(GoTo, VZELDOM_GOTO_LIST)

// Which match an upward filter returns: the nearest one from the item up (the
// item itself included, or not), or the one nearest to the top.
V_ENUM_CLASS(FilterUpOptions, VZELDOM_FILTERUPOPTIONS_LIST)

// A tree-visit callback: the path at which the item was reached, the item,
// and whether it is a canonical child of the item it was reached from.
using ChildrenVisitor = FunctionRef<bool(const Path &, const DomItem &, bool)>;

// The tree-visit callback that accepts everything.
bool emptyChildrenVisitor(Path, const DomItem &, bool);

} // namespace Dom
} // namespace VZelJS
