/*
 * Finds resource files under build folders, maps paths between source and build copies, formats
 * located messages and walks a scope's type chain. The two path functions share one fallback: when
 * the mapper has no answer, the input path is returned. The functions keep no state between calls,
 * and the type walk hands control to the caller's visitor, which decides when to stop.
 */
#include "vyr/zelcompiler/vzeljsutils.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"

#include <algorithm>

namespace VZelJSUtils {

VStringList resourceFilesFromBuildFolders(const VStringList &buildFolders)
{
    VStringList result;
    for (const VString &folder : buildFolders) {
        const VString rcc = folder + u"/.vyr/rcc";
        const VDir dir(rcc);
        if (!dir.exists())
            continue;
        VStringList names;
        for (const VString &name : dir.entryList(VDir::Files | VDir::Hidden)) {
            if (name.endsWith(u".vrc"))
                names.append(name);
        }
        // Sorting makes the order within a folder independent of how the directory lists it; the
        // folders themselves keep the caller's order.
        std::sort(names.begin(), names.end());
        for (const VString &name : names)
            result.append(rcc + u'/' + name);
    }
    return result;
}

VString zelSourcePathFromBuildPath(const VZelJSResourceFileMapper *mapper, const VString &buildPath)
{
    if (!mapper || mapper->isEmpty())
        return buildPath;
    const VString source = mapper->sourceForBuildPath(buildPath);
    return source.isEmpty() ? buildPath : source;
}

VString zelBuildPathFromSourcePath(const VZelJSResourceFileMapper *mapper,
                                   const VString &sourcePath)
{
    if (!mapper || mapper->isEmpty())
        return sourcePath;
    const VString build = mapper->buildPathForSource(sourcePath);
    return build.isEmpty() ? sourcePath : build;
}

VString locatedMessage(const VString &file, const VZelJS::SourceLocation &location,
                       const VString &text)
{
    return VString("%1:%2:%3: %4")
        .arg(file)
        .arg(location.startLine)
        .arg(location.startColumn)
        .arg(text);
}

bool searchBaseAndExtensionTypes(const VZelJSScope::ConstPtr &scope, const TypeVisitor &visitor)
{
    // For a type B with extension E and base A, the visitor gets (E, B), (B, B), (A, A). The
    // pointers in `seen` end the loop when a base chain returns to a type already visited.
    VList<const VZelJSScope *> seen;
    for (VZelJSScope::ConstPtr type = scope; type && !seen.contains(type.get());
         type = type->baseType()) {
        seen.append(type.get());
        const VZelJSScope::AnnotatedScope extension = type->ownExtensionType();
        if (extension.scope && !seen.contains(extension.scope.get())) {
            seen.append(extension.scope.get());
            if (visitor(extension.scope, type, extension.extensionSpecifier))
                return true;
        }
        if (visitor(type, type, VZelJSScope::NotExtension))
            return true;
    }
    return false;
}

} // namespace VZelJSUtils
