#pragma once

// astMeaningDigest: a 64-bit digest of what a syntax tree means, without its
// positions and layout. It is computed straight from the nodes: no text is
// built. Two trees get the same digest exactly when their dumps with
// AstDumperOption::NoLocations | AstDumperOption::SloppyCompare are the same
// text (up to the chance of a 64-bit collision): the digest takes in what
// that dump writes (each node's tag, its names and values, the source text of
// its tokens, the nesting) and leaves out what it leaves out (positions,
// semicolons, the tokens of a function expression's parentheses, the kind of
// a property name). Like the dump it does not enter nodes deeper than the
// syntax-tree walks go.
//
// The tree and `code`, the text it was parsed from (token texts are read
// from it), are only read, during the call: by the calling thread and, for a
// tree with long statement lists, by up to `maxHelpers` more.
//
//   const vuint64 before = astMeaningDigest(root, engine.code());
//   if (astMeaningDigest(reparsedRoot, reparsedEngine.code()) != before) refuse();

#include "vyr/core/vglobal.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljsastfwd.h"

namespace VZelJS {
namespace Dom {

// The digest of the tree below `node` (a fixed value for a null node).
vuint64 astMeaningDigest(AST::Node *node, VStringView code, int maxHelpers = 3);

} // namespace Dom
} // namespace VZelJS
