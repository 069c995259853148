#pragma once

// The free steps of the chain walks and of dotted-name lookup; the walks
// themselves are operations of DomItem.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldomnavigation.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

namespace VZelJS {
namespace Dom {

// One prototype reference `ref` of `current` (in a walk started at
// startItem): resolved once per walk (its canonical path goes into
// visitedRefs, which must not be null), its first target queued on toDo.
void visitPrototypeIndex(VList<DomItem> &toDo, const DomItem &current, const DomItem &startItem,
                         const ErrorHandler &h, VList<Path> *visitedRefs,
                         VisitPrototypesOptions options, const DomItem &ref);

// The parts after the first of a dotted name, looked up part by part in the
// scopes that `first` (found for the first part) leads to; the last part
// passes only items of the kinds that `type` seeks.
bool visitQualifiedNameLookup(const DomItem &first, const VList<VString> &parts,
                              ItemVisitor visitor, LookupType type, const ErrorHandler &h,
                              VList<Path> *visitedRefs);

} // namespace Dom
} // namespace VZelJS
