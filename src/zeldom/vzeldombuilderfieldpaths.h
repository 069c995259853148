#pragma once

// One-field paths the document builder appends below every element of a
// kind. Paths are immutable and share their nodes, so each is made once and
// handed out by reference instead of being rebuilt per element.

#include "zeldom/vzeldompath.h"

namespace VZelJS {
namespace Dom {
namespace BuilderFieldPaths {

#define VZELDOM_BUILDER_FIELD_PATH(function, name)                                                 \
    inline const Path &function()                                                                  \
    {                                                                                              \
        static const Path path = Path::fromField(VStringView(name));                               \
        return path;                                                                               \
    }

VZELDOM_BUILDER_FIELD_PATH(value, u"value")
VZELDOM_BUILDER_FIELD_PATH(body, u"body")
VZELDOM_BUILDER_FIELD_PATH(returnType, u"returnType")
VZELDOM_BUILDER_FIELD_PATH(parameters, u"parameters")
VZELDOM_BUILDER_FIELD_PATH(values, u"values")
VZELDOM_BUILDER_FIELD_PATH(scriptElement, u"scriptElement")

#undef VZELDOM_BUILDER_FIELD_PATH

} // namespace BuilderFieldPaths
} // namespace Dom
} // namespace VZelJS
