#pragma once

// Whether a name is written as ids should be: an ASCII lower-case letter
// followed by ASCII letters, digits and underscores (the anchored pattern
// "[[:lower:]][[:lower:][:upper:]0-9_]*" with ASCII character classes).

#include "vyr/core/vstring.h"

namespace VZelJS {
namespace Dom {

inline bool isIdName(VStringView name)
{
    if (name.isEmpty())
        return false;
    const char16_t *c = name.utf16();
    if (c[0] < u'a' || c[0] > u'z')
        return false;
    for (vsizetype i = 1; i < name.size(); ++i) {
        const char16_t u = c[i];
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace Dom
} // namespace VZelJS
