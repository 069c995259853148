#pragma once

// IndentInfo measures a piece of text for indentation: its line breaks, the
// text after the last one and the visual column reached at its end.
//
//   IndentInfo info(u"x\r\n  ", 4);   // nNewlines 1, trailingString "  ", column 2

#include "vyr/core/vstringview.h"

namespace VZelJS {
namespace Dom {

struct IndentInfo
{
    // A line feed, a carriage return and line feed, or a lone carriage return
    // each count as one line break; after a break the column restarts at 0.
    IndentInfo(VStringView text, int tabSize, int initialColumn = 0);

    VStringView string;
    VStringView trailingString; // after the last line break (all of it when none)
    int nNewlines = 0;
    int column = 0;
};

} // namespace Dom
} // namespace VZelJS
