#pragma once

// Helpers the analysis files share.

#include "zeldom/vzeldomitem.h"

#include <memory>

class VZelJSTypeResolver;

namespace VZelLSUtils {

// The type resolver of the parsed document `fileItem` stands for (the
// document item or an item owned by it), its lazy members filled first;
// null for anything else and for documents built without type analysis.
std::shared_ptr<VZelJSTypeResolver> typeResolverOf(const VZelJS::Dom::DomItem &fileItem);

} // namespace VZelLSUtils
