/*
 * Resolves each framework location in a fixed order: a non-empty environment variable wins,
 * otherwise a place in the build folder is used, and an empty string means that there is no
 * answer.
 */
#include "vyr/core/vlibraryinfo.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"

namespace {

// The build folder: the parent of the folder that holds the program.
VString buildFolder()
{
    const VString programFolder = VCoreApplication::applicationDirPath();
    // An unknown program folder must stop here, or the result would be built from a bare "/..".
    if (programFolder.isEmpty())
        return VString();
    return VDir::cleanPath(programFolder + u"/..");
}

// A null `inBuild` selects the build folder itself. An override is cleaned but not checked for
// existence.
VString overridden(const char *variable, const char *inBuild)
{
    const VString value = vEnvironmentVariable(variable);
    if (!value.isEmpty())
        return VDir::cleanPath(value);
    const VString build = buildFolder();
    if (build.isEmpty())
        return VString();
    return inBuild ? VDir::cleanPath(build + u'/' + VString(inBuild)) : build;
}

} // namespace

VString VLibraryInfo::path(LibraryPath location)
{
    switch (location) {
    case PrefixPath:
        return overridden(nullptr, nullptr);
    case LibrariesPath:
        return overridden(nullptr, "lib");
    case LibraryExecutablesPath:
    case BinariesPath:
        return overridden("VYR_PROGRAMS_DIR", "bin");
    case PluginsPath:
        return overridden("VYR_PLUGINS_DIR", "plugins");
    case ZelImportsPath:
        return overridden("VYR_IMPORTS_DIR", "imports");
    case DocumentationPath:
    case HeadersPath:
        break;
    }
    return VString();
}
