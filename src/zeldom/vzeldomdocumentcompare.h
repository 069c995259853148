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
//              read (a filter other than the write-out check's, error messages
//              kept in a script expression, script elements, fields unknown
//              to it), or an entry is skipped on one side only: ask domCompare.
//
// Each document is walked alone into a record (see CompareRecord): what the
// generic walk compares of it, in a fixed order. A record holds no reference
// into its document, so the document can be freed and its record compared
// later with another document (whose record is compared as it is written,
// not kept). Only the record is made: no item handles
// for fields and values, no paths (an element's stored path is checked
// against its place, as the generic walk skips entries stored under another
// place). The documents' small parts (imports, pragmas, import scope, the
// file's own errors) are recorded through the item layer.
//
// The documents are read only and must not change during a call.
//
//   const CompareRecord before = recordDocument(written, filter);
//   // ... written is freed, the text read back as reparsed ...
//   if (compareWithRecord(before, reparsed, filter) != DocumentComparison::Same)
//       // ask domCompareStrList (with the written document built again)

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomfwd.h"

namespace VZelJS {
namespace Dom {

class FieldFilter;

enum class DocumentComparison { Same, Differs, Undecided };

// The record of a ZelFile item (the fileObject of a document); undecided for
// other items and filters. `reserveBytes`: room for the record made at once
// (grown a step at a time, it leaves its earlier copies free on the heap of
// the thread that made it, where a record made on a second thread leaves
// them to nothing else).
CompareRecord recordDocument(const DomItem &file, const FieldFilter &filter,
                             size_t reserveBytes = 0);
// The answer for the recorded document and `file` (its record made under the
// same filter, compared with `record` as it is written, not kept).
DocumentComparison compareWithRecord(const CompareRecord &record, const DomItem &file,
                                     const FieldFilter &filter);
// The answer for two ZelFile items: their records compared.
DocumentComparison compareDocuments(const DomItem &file1, const DomItem &file2,
                                    const FieldFilter &filter);

} // namespace Dom
} // namespace VZelJS
