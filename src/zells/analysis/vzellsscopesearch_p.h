#pragma once

// Helpers the analysis files share.

#include "zells/analysis/vzellsrecords.h"

#include "zeldom/vzeldomitem.h"

#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>
#include <optional>

class VZelJSTypeResolver;
class VZelJSMetaMethod;

namespace VZelLSUtils {

// The type resolver of the parsed document `fileItem` stands for (the
// document item or an item owned by it), its lazy members filled first;
// null for anything else and for documents built without type analysis.
std::shared_ptr<VZelJSTypeResolver> typeResolverOf(const VZelJS::Dom::DomItem &fileItem);

// The first method or signal of `name` in the order VZelJSScope::methods()
// lists them, read in place: null when there is none. It lives as long as
// the type that declares it.
const VZelJSMetaMethod *firstMethodOf(const VZelJSScope::ConstPtr &scope, const VString &name);

// What the searches from a referrer scope find at one scope `s` of the
// scope and its parents: from its own members, extensions and base types,
// before the search goes on to the parent (nothing when it goes on). The
// searches are these steps for the referrer and each parent in turn, every
// scope once.
std::optional<ExpressionType> methodAtScope(const VZelJSScope::ConstPtr &s, const VString &name,
                                            ResolveOptions options);
std::optional<ExpressionType> propertyAtScope(const VZelJSScope::ConstPtr &s, const VString &name,
                                              ResolveOptions options);

// parentItem without a copy: the item the memo or the walk's line keeps for
// the parent (valid until the next parent is asked for), else `kept`, set
// to the parent.
const VZelJS::Dom::DomItem &parentItemIn(const VZelJS::Dom::DomItem &item,
                                         VZelJS::Dom::DomItem &kept);

} // namespace VZelLSUtils
