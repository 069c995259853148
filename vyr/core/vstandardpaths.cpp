/*
 * Works out the user's and the system's folders from environment variables, with built-in
 * fallbacks, and searches them for a file. One helper yields a single folder under the home
 * folder, the other a list. locate() walks the list from standardLocations(), which starts with
 * the writable folder, so a user's file wins over a system one.
 */
#include "vyr/core/vstandardpaths.h"

#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"

namespace {

// An absolute folder from the variable, or the fallback.
VString homeRelative(const char *variable, const char *fallback)
{
    const VString value = vEnvironmentVariable(variable);
    // A value that starts with a colon is refused even when isAbsolutePath accepts it, and the
    // fallback is used.
    if (VDir::isAbsolutePath(value) && !value.startsWith(u':'))
        return VDir::cleanPath(value);
    return VDir::cleanPath(VDir::homePath() + u'/' + VString(fallback));
}

// The absolute folders of a colon-separated list, or the fallback list.
VStringList systemFolders(const char *variable, const char *fallback)
{
    VStringList result;
    const VString value = vEnvironmentVariable(variable);
    // The fallback replaces only an unset or empty variable. One that is set but holds just
    // relative entries gives an empty list.
    for (const VString &entry : (value.isEmpty() ? VString(fallback) : value).split(u':')) {
        if (VDir::isAbsolutePath(entry) && !entry.startsWith(u':'))
            result.append(VDir::cleanPath(entry));
    }
    return result;
}

} // namespace

VString VStandardPaths::writableLocation(StandardLocation type)
{
    switch (type) {
    case HomeLocation:
        return VDir::homePath();
    case TempLocation:
        return VDir::tempPath();
    case GenericDataLocation:
        return homeRelative("XDG_DATA_HOME", ".local/share");
    case GenericCacheLocation:
        return homeRelative("XDG_CACHE_HOME", ".cache");
    case GenericConfigLocation:
        return homeRelative("XDG_CONFIG_HOME", ".config");
    }
    return VString();
}

VStringList VStandardPaths::standardLocations(StandardLocation type)
{
    VStringList result{writableLocation(type)};
    if (type == GenericConfigLocation)
        result.append(systemFolders("XDG_CONFIG_DIRS", "/etc/xdg"));
    else if (type == GenericDataLocation)
        result.append(systemFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    result.removeDuplicates();
    return result;
}

VString VStandardPaths::locate(StandardLocation type, const VString &fileName,
                               LocateOptions options)
{
    for (const VString &folder : standardLocations(type)) {
        const VString path = VDir::cleanPath(folder + u'/' + fileName);
        const VFileInfo info(path);
        // A folder with the wanted name does not end a search for a file, nor a file one for a
        // folder.
        if ((options & LocateDirectory) ? info.isDir() : info.isFile())
            return path;
    }
    return VString();
}
