#pragma once

// Builders of the paths whose shape the layout of environments and documents
// fixes: the module index of a module URI and major version, the module scope
// of one minor version, a type lookup, and the root object of a document file.

#include "zeldom/vzeldomfwd.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomversion.h"

#include "vyr/core/vstring.h"

namespace VZelJS {
namespace Dom {
namespace Paths {

// $env.moduleIndexWithUri[uri][major]; a URI that is not a dotted module name
// is reported ("Invalid module name in import %1") and the path is returned
// all the same.
Path moduleIndexPath(const VString &uri, int majorVersion,
                     const ErrorHandler &errorHandler = nullptr);
// $env.moduleIndexWithUri[uri][major].moduleScope[minor]; a URI that is not
// a dotted module name is reported as above.
Path moduleScopePath(const VString &uri, Version version,
                     const ErrorHandler &errorHandler = nullptr);
// The same for the version read from text; an unreadable non-empty text is
// reported ("Invalid Version %1").
Path moduleScopePath(const VString &uri, const VString &version,
                     const ErrorHandler &errorHandler = nullptr);
// @lookup.type[name]
Path lookupTypePath(const VString &name);
// $top.zelFileWithPath[path].currentItem.components[""][0].objects[0]
Path zelFileObjectPath(const VString &canonicalFilePath);

} // namespace Paths
} // namespace Dom
} // namespace VZelJS
