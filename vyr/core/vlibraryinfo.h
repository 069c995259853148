#pragma once

// VLibraryInfo: where the framework's parts are. Nothing is installed: the
// paths point into the build folder the running program was built in (the
// folder above the program's own "bin" folder), unless an environment
// variable names another place:
//
//   LibraryExecutablesPath, BinariesPath   <build>/bin       VYR_PROGRAMS_DIR
//   ZelImportsPath                         <build>/imports   VYR_IMPORTS_DIR
//   PluginsPath                            <build>/plugins   VYR_PLUGINS_DIR
//   LibrariesPath                          <build>/lib
//   PrefixPath                             <build>
//
// The other locations have no folder and give an empty text.

#include "vyr/core/vstring.h"

class VLibraryInfo
{
public:
    enum LibraryPath {
        PrefixPath = 0,
        DocumentationPath = 1,
        HeadersPath = 2,
        LibrariesPath = 3,
        LibraryExecutablesPath = 4,
        BinariesPath = 5,
        PluginsPath = 6,
        ZelImportsPath = 7,
    };

    static VString path(LibraryPath location);
};
