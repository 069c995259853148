#pragma once

// The DOM's logging categories. Warnings and above are on by default; debug
// and info messages only when the framework's logging rules enable them.
//
//   domLog       "vyr.zeldom"           paths, copying, field filters, building, reading
//   refLog       "vyr.zeldom.ref"       resolution of references
//   writeOutLog  "vyr.zeldom.writeOut"  writing items back as text and its checks
//   importingLog "vyr.vzeljsdom.importing"  finding and reading module files

#include "vyr/core/vloggingcategory.h"

namespace VZelJS {
namespace Dom {

V_DECLARE_LOGGING_CATEGORY(domLog)
V_DECLARE_LOGGING_CATEGORY(refLog)
V_DECLARE_LOGGING_CATEGORY(writeOutLog)
V_DECLARE_LOGGING_CATEGORY(importingLog)

} // namespace Dom
} // namespace VZelJS
