#pragma once

// Short descriptions of items for the DOM's navigation tests: "Kind:name"
// ("Kind" when the item has no name, "Empty" for the empty item; tops are
// named by their kind alone).

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

namespace ZelDomTest {

inline VString itemLabel(const VZelJS::Dom::DomItem &item)
{
    using namespace VZelJS::Dom;
    const VString kind = domTypeToString(item.internalKind());
    const VString name = domTypeIsTopItem(item.internalKind()) ? VString() : item.name();
    return name.isEmpty() ? kind : kind + VStringView(u":") + name;
}

inline VStringList itemLabels(const VList<VZelJS::Dom::DomItem> &items)
{
    VStringList res;
    for (const VZelJS::Dom::DomItem &i : items)
        res.append(itemLabel(i));
    return res;
}

} // namespace ZelDomTest
