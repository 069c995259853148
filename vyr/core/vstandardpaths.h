#pragma once

// VStandardPaths: the user's and the system's standard folders, after the
// XDG base-directory rules (XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME,
// XDG_DATA_DIRS, XDG_CACHE_HOME; relative values are ignored). The
// writable folder comes first in standardLocations().

#include "vyr/core/vflags.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

class VStandardPaths
{
public:
    enum StandardLocation {
        HomeLocation,
        TempLocation,
        GenericDataLocation,
        GenericCacheLocation,
        GenericConfigLocation,
    };
    enum LocateOption { LocateFile = 0x0, LocateDirectory = 0x1 };
    V_DECLARE_FLAGS(LocateOptions, LocateOption)

    // The folder where files of this kind are written (it may not exist yet).
    static VString writableLocation(StandardLocation type);
    // Every folder searched for this kind, the writable one first.
    static VStringList standardLocations(StandardLocation type);
    // The path of the first `fileName` found in those folders, or an empty text.
    static VString locate(StandardLocation type, const VString &fileName,
                          LocateOptions options = LocateFile);
};
V_DECLARE_OPERATORS_FOR_FLAGS(VStandardPaths::LocateOptions)
