#pragma once

// Shared pieces of the typed JSON reader and builder: the object options that
// record walks pass (no walk passes a flag and neither walker reads them), the
// logging category "vyr.jsonrpc", and readable type names for reports.

#include "vyr/core/vflags.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"

#include <typeinfo>

namespace VTypedJson {

enum class ObjectOption { None = 0 };
using ObjectOptions = VFlags<ObjectOption>;

namespace VyrPrivateLogging {
// The category "vyr.jsonrpc", every level enabled unless rules switch it off.
const VLoggingCategory &jsonRpcLog();
} // namespace VyrPrivateLogging
using VyrPrivateLogging::jsonRpcLog;

// The demangled name of a type ("VLspSpecification::Range"); stable for the
// life of the program.
const char *typeName(const std::type_info &type);

} // namespace VTypedJson
