#pragma once

// Path helpers of builds, and the search order of a scope's types.

#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <functional>

class VZelJSResourceFileMapper;

namespace VZelJSUtils {

// The resource-collection files of build folders: for each folder in order,
// the files directly in "<folder>/.vyr/rcc/" whose names end in ".vrc",
// sorted by name, each as the folder text joined with "/.vyr/rcc/" and the
// name. A folder without them adds nothing.
VStringList resourceFilesFromBuildFolders(const VStringList &buildFolders);

// The source file of a build copy and the build copy of a source file. A path
// the mapper does not know, and any path when the mapper is null or empty,
// comes back unchanged.
VString zelSourcePathFromBuildPath(const VZelJSResourceFileMapper *mapper,
                                   const VString &buildPath);
VString zelBuildPathFromSourcePath(const VZelJSResourceFileMapper *mapper,
                                   const VString &sourcePath);

// "<file>:<line>:<column>: <text>": a message of the zeldir parser and the
// type-description reader, placed at the start of `location`.
VString locatedMessage(const VString &file, const VZelJS::SourceLocation &location,
                       const VString &text);

// Calls `visitor(type, owner, kind)` for the types whose members `scope`
// sees, in order: for the scope and then each base type, the type's extension
// (owner: the extended type) before the type itself (owner: itself). Every
// type once; stops when the visitor returns true. Returns whether it stopped.
using TypeVisitor =
    std::function<bool(const VZelJSScope::ConstPtr &type, const VZelJSScope::ConstPtr &owner,
                       VZelJSScope::ExtensionKind kind)>;
bool searchBaseAndExtensionTypes(const VZelJSScope::ConstPtr &scope, const TypeVisitor &visitor);

} // namespace VZelJSUtils
