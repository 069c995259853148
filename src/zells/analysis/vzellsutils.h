#pragma once

// VZelLSUtils: the language server's analysis over the DOM. Free functions
// and value records without state: positions and locations, the items under
// a cursor, what a name means, definitions, usages and rename edits. Nothing
// here sends anything; the request modules turn the results into protocol
// records.
//
//   VByteArray url = VZelLSUtils::lspUriToZelUrl(params.textDocument.uri);
//   auto [program, arguments] = VZelLSUtils::cmakeBuildCommand(buildFolder);

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <utility>

namespace VZelLSUtils {

// The code model keys documents by the client's URI bytes as they arrive, so
// both conversions give their argument back.
VByteArray lspUriToZelUrl(const VByteArray &uri);
VByteArray zelUrlToLspUri(const VByteArray &url);

// The command line that rebuilds the type registrations of the build folder
// at `path`: "cmake" with "--build", path, "-t", "all_zeltyperegistrations".
// An argument list for a process, never a shell line.
std::pair<VString, VStringList> cmakeBuildCommand(const VString &path);

} // namespace VZelLSUtils
