#pragma once

// The checks a write-out to a file can make on the text it wrote: reparse it
// (Reparse), compare the reparsed tree with the written one (ReparseCompare),
// and write the reparsed tree again to see that the text is stable
// (ReparseStable). Default asks for all three.

#include "vyr/core/vflags.h"
#include "vyr/core/vmetaenum.h"

namespace VZelJS {
namespace Dom {

#define VZELDOM_WRITEOUTCHECK_LIST(X)                                                              \
    X(None, 0) X(Reparse, 4) X(ReparseCompare, 8) X(ReparseStable, 16) X(Default, 28)

V_ENUM_CLASS(WriteOutCheck, VZELDOM_WRITEOUTCHECK_LIST)
V_DECLARE_FLAGS(WriteOutChecks, WriteOutCheck)
V_DECLARE_OPERATORS_FOR_FLAGS(WriteOutChecks)

} // namespace Dom
} // namespace VZelJS
