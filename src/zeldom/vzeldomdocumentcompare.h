#pragma once

// A structural comparison of two Zel documents that walks their element
// classes directly (components, objects, bindings, property definitions,
// methods and their parameters, enumerations, script expressions) instead of
// the generic items and paths of domCompare. It answers the question
// domCompare answers under a field filter, "do the two trees hold the same
// data?", and its answer is the same whenever it gives one:
//
//   Same       domCompare finds no difference;
//   Differs    domCompare finds at least one;
//   Undecided  the documents or the filter hold something this walk does not
//              read (a filter other than the one it was written for, error
//              messages kept in a script expression, script elements, fields
//              unknown to it): ask domCompare.
//
// Only its own small bookkeeping is made: no item handles for fields and
// values, no paths except where an element's stored path must be checked
// against its place (the generic walk skips entries stored under another
// place). The documents' small parts (imports, pragmas, import scope, the
// file's own errors) are handed to domCompare.
//
// Both documents are read only; the call takes no lock beyond those of the
// error lists and must not run beside a change of either document.
//
//   if (compareDocuments(written, reparsed, filter) != DocumentComparison::Same)
//       diffs = domCompareStrList(written, reparsed, filter, DomCompareStrList::ReportAll);

#include "zeldom/vzeldomfwd.h"

namespace VZelJS {
namespace Dom {

class FieldFilter;

enum class DocumentComparison { Same, Differs, Undecided };

// The answer for two ZelFile items (fileObject of each document).
DocumentComparison compareDocuments(const DomItem &file1, const DomItem &file2,
                                    const FieldFilter &filter);

} // namespace Dom
} // namespace VZelJS
