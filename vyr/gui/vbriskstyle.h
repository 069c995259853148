#pragma once

// VBriskStyle: the selection of the controls style. The controls library and
// its styles do not exist here: the selected name is kept (bookkeeping
// only), and the list of built-in styles is empty. Asking for that list
// raises the unavailable-facility skip "controls styles", so a run over every
// style that finds none is reported skipped, never passed.

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

class VBriskStyle
{
public:
    // The selected style; empty when none was selected.
    static VString name();
    static void setStyle(const VString &style);
    // The style used when none is selected: "Default".
    static bool isDefaultStyle(const VString &style);
    // Empty (and the skip raised): no style is built in.
    static VStringList builtInStyles();
};
