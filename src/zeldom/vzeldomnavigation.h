#pragma once

// Options and callback types of tree visits and upward navigation.
//
//   item.visitTree(Path(), visitor, VisitOption::VisitSelf | VisitOption::Recurse);
//   DomItem obj = item.zelObject(GoTo::MostLikely, FilterUpOptions::ReturnOuter);

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"

#include "vyr/core/vflags.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vset.h"

#include <memory>

namespace VZelJS {
namespace Dom {

namespace PathEls {
class PathComponent;
}

// clang-format off
#define VZELDOM_VISITOPTION_LIST(X)                                                                \
    X(None, 0) X(VisitSelf, 1) X(VisitAdopted, 2) X(Recurse, 4) X(NoPath, 8) X(Default, 7)
#define VZELDOM_GOTO_LIST(X) X(Strict, 0) X(MostLikely, 1)
#define VZELDOM_FILTERUPOPTIONS_LIST(X) X(ReturnOuter, 0) X(ReturnOuterNoSelf, 1) X(ReturnInner, 2)
#define VZELDOM_RESOLVEOPTION_LIST(X) X(None, 0) X(TraceVisit, 1)
#define VZELDOM_LOOKUPOPTION_LIST(X)                                                               \
    X(Normal, 0) X(Strict, 1) X(VisitTopClassType, 2) X(SkipFirstScope, 4)
#define VZELDOM_VISITPROTOTYPESOPTION_LIST(X)                                                      \
    X(Normal, 0) X(SkipFirst, 1) X(RevisitWarn, 2) X(ManualProceedToScope, 4)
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

// TraceVisit: a path resolution also reports every intermediate item.
V_ENUM_CLASS(ResolveOption, VZELDOM_RESOLVEOPTION_LIST)
V_DECLARE_FLAGS(ResolveOptions, ResolveOption)
V_DECLARE_OPERATORS_FOR_FLAGS(ResolveOptions)

// How a scope-chain walk behaves: Strict does not follow a component's next
// component, VisitTopClassType also visits the attached type of the
// component the walk starts at, SkipFirstScope does not report the first
// scope.
V_ENUM_CLASS(LookupOption, VZELDOM_LOOKUPOPTION_LIST)
V_DECLARE_FLAGS(LookupOptions, LookupOption)
V_DECLARE_OPERATORS_FOR_FLAGS(LookupOptions)

// How a prototype walk behaves: SkipFirst does not report the starting
// object, RevisitWarn warns when an item is reached again,
// ManualProceedToScope queues an exported prototype as the export itself.
V_ENUM_CLASS(VisitPrototypesOption, VZELDOM_VISITPROTOTYPESOPTION_LIST)
V_DECLARE_FLAGS(VisitPrototypesOptions, VisitPrototypesOption)
V_DECLARE_OPERATORS_FOR_FLAGS(VisitPrototypesOptions)

// A tree-visit callback: the path at which the item was reached, the item,
// and whether it is a canonical child of the item it was reached from.
using ChildrenVisitor = FunctionRef<bool(const Path &, const DomItem &, bool)>;

// The visitor of a path resolution: the path at which the item was reached
// and the item; false stops the resolution.
using ResolveVisitor = FunctionRef<bool(const Path &, const DomItem &)>;
// The visitor of the chain walks and lookups; false stops the walk.
using ItemVisitor = FunctionRef<bool(const DomItem &)>;
// Identities of the items a walk has passed (DomItem::id()).
using VisitedIds = VSet<vuint64>;

// The tree-visit callback that accepts everything.
bool emptyChildrenVisitor(Path, const DomItem &, bool);

// The item one component of `p` below `item`: its `i`-th, which is `c`.
// Fields, keys and indexes are taken as a resolution takes them, without
// its set-up; any other component (a root, a reference's target) is
// resolved.
DomItem stepDown(const DomItem &item, const Path &p, int i, const PathEls::PathComponent &c);

// AncestorTrail: the items a tree walk is in, lent to the upward navigation
// of the items below them. Elements keep no link to their parent, so going
// up (goUp, filterUp, visitUp and what stands on them) resolves the item's
// canonical path again from the top; while a trail is active on a thread,
// the leading part of that path the trail holds is read from the trail.
// The answers are the same; only the resolution is saved.
//
// Scoped, one thread: made on the walking thread for one walk over a DOM
// that does not change meanwhile, it is active until it is destroyed (a
// trail made while another is active hides it until then). The walk starts
// at the item given to the constructor, with that item's canonical path as
// its base path, and enters and leaves each item as the tree visit's
// opening and closing visitors do:
//
//   AncestorTrail trail(file);
//   file.visitTree(file.canonicalPath(), visitor, VisitOption::Default,
//       [&](const Path &p, const DomItem &i, bool c) { trail.enter(p, i, c); return true; },
//       [&](const Path &, const DomItem &, bool) { trail.leave(); return true; });
class AncestorTrail
{
public:
    explicit AncestorTrail(const DomItem &start);
    ~AncestorTrail();
    AncestorTrail(const AncestorTrail &) = delete;
    AncestorTrail &operator=(const AncestorTrail &) = delete;

    // The walk enters `item`, reached at `path` as a canonical child or not.
    // Both are the walk's own and must stay alive until it leaves the item,
    // as the tree visit's are.
    void enter(const Path &path, const DomItem &item, bool canonical);
    // The same for a canonical child that is no owning item, reached from
    // the item the walk is in along `step` (the last component of its path,
    // alive until the walk leaves it): such an entry is told by that
    // component alone, so the walk need not make the child's whole path.
    void enterStep(const PathEls::PathComponent &step, const DomItem &item);
    void leave();

    // The trail active on this thread, if any.
    static const AncestorTrail *active();
    // How many leading prefixes of `p` (at most `count`) the trail holds
    // items for, with `top` as the top they are resolved from.
    int matching(const DomItem &top, const Path &p, int count) const;
    // The item at the prefix of length i + 1 (i below matching()).
    const DomItem &itemAt(int i) const;
    // The index of the item's parent when the trail holds all the items
    // above `item`, else -1; *lastStep then gets a path whose last component
    // leads from the parent to the item.
    int parentDepth(const DomItem &item, Path *lastStep) const;

    struct Data;

private:
    std::unique_ptr<Data> m_data;
    const AncestorTrail *m_previous = nullptr;
};

} // namespace Dom
} // namespace VZelJS
