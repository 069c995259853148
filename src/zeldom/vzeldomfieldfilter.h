#pragma once

// FieldFilter: decides, for each step of a walk over DOM items (visits, dumps,
// structural comparisons), whether a sub-item is visited. Rules name fields to
// skip ("removal") or to keep again ("addition"), for one element type or for
// all types (the empty type name); the empty field name means every field.
//
// A rule text is a comma-separated list of "[+|-][Type:]field" (names of ASCII
// letters, digits and '_'); "-" or no sign removes, "+" adds back:
//
//   FieldFilter f = FieldFilter::noFilter();
//   f.addFilter(u"-code,+ScriptExpression:code");
//   f.setFiltred();   // recompute the tables the decisions read
//
// The decision takes the kinds of the item and of the sub-item (Empty when
// the caller has not built the sub-item) and the path component between them.
// A field is decided in this order: when no rule names either kind and no
// rule for every type names the field, it is visited unless "-" alone (every
// field of every type) is a rule; else a removal of "Type:field" for the
// item's type leaves it out; a removal of the item's whole type ("Type:"), of
// the field for every type, or of the sub-item's whole type leaves it out
// unless "+Type:field" adds it back for the item's type; else it is visited.
// A step that is no field (an index, a key) is left out only when a rule
// removes the item's whole type.
//
// Decisions read tables derived from the rules by setFiltred() (one look-up of
// the field's name and a few flags per step); until it is called again,
// rules added later do not take effect.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldompathcomponent.h"

#include "vyr/core/vmultimap.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class FieldFilter
{
public:
    FieldFilter(const VMultiMap<VString, VString> &fieldsToAdd = {},
                const VMultiMap<VString, VString> &fieldsToRemove = {});

    // Whether the sub-item of kind `subItemKind`, reached from an item of kind
    // `itemKind` through the component, is visited.
    bool operator()(DomType itemKind, const PathEls::PathComponent &c, DomType subItemKind) const;
    // The same with the first component of `p` (an empty path counts as an
    // empty component).
    bool operator()(DomType itemKind, const Path &p, DomType subItemKind) const;
    // The same decision for items: their kinds are used (pass an empty
    // subItem when it has not been built). This makes a filter usable
    // wherever walks, dumps and comparisons take a filter callable.
    bool operator()(const DomItem &item, const PathEls::PathComponent &c,
                    const DomItem &subItem) const;
    bool operator()(const DomItem &item, const Path &p, const DomItem &subItem) const;
    // Whether the sub-item reached through the component is left out whatever
    // its kind: then it need not be built to be decided.
    bool dropsAnySubItem(DomType itemKind, const PathEls::PathComponent &c) const;

    // Parses the rules and updates the rule maps; false (with a warning) at the
    // first part that is no rule, the parts before it staying applied. Call
    // setFiltred() afterwards.
    bool addFilter(VStringView f);
    // Recomputes the derived sets from the rule maps.
    void setFiltred();
    // "-Type:field" per removal rule, then "+Type:field" per addition rule,
    // joined by ",".
    VString describeFieldsFilter() const;

    const VMultiMap<VString, VString> &fieldsToAdd() const { return m_fieldsToAdd; }
    const VMultiMap<VString, VString> &fieldsToRemove() const { return m_fieldsToRemove; }

    static FieldFilter noFilter();
    static FieldFilter defaultFilter();
    static FieldFilter noLocationFilter();
    static FieldFilter compareFilter();
    static FieldFilter compareNoCommentsFilter();

private:
    struct Tables;

    VMultiMap<VString, VString> m_fieldsToAdd;
    VMultiMap<VString, VString> m_fieldsToRemove;
    // Built by setFiltred(), shared by copies (never changed once built).
    std::shared_ptr<const Tables> m_tables;
};

} // namespace Dom
} // namespace VZelJS
