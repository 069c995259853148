/*
 * Checks the way between build folders and source folders, which leads through the resource files
 * found in a build folder. One test pins the resource file that is found, and the other builds a
 * mapper from such files and converts paths with it.
 */
#include "jsutils_tests.h"

#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljsutils.h"

void jsutils_tests::findResourceFilesFromBuildFolders()
{
    const VStringList resourceFiles =
        VZelJSUtils::resourceFilesFromBuildFolders({testFile("buildfolder")});
    VCOMPARE(resourceFiles,
             VStringList({testFile("buildfolder/.vyr/rcc/appuntitled72_raw_zel_0.vrc")}));
}

void jsutils_tests::zelFileSourcePathFromBuildPath_data()
{
    VTest::addColumn<VString>("buildFolder");
    VTest::addColumn<VString>("buildFile");
    VTest::addColumn<VString>("expectedSourceFile");

    VTest::newRow("Main.zel") << testFile("mymodule-build")
                              << testFile("mymodule-build/MyModule/Main.zel")
                              << testFile("mymodule-source/MyModule/Main.zel");
    VTest::newRow("NestedModuleWithPrefers")
        << testFile("mymodule-build") << testFile("mymodule-build/MyModule/X/Y/Z/MyComponent.zel")
        << testFile("mymodule-source/MyModule/X/Y/Z/MyComponent.zel");
    // Expects the same source file as the row above, but starts from a different build folder.
    VTest::newRow("NestedModuleWithoutPrefers")
        << testFile("mymodule-build-without-zeldir-prefer")
        << testFile("mymodule-build-without-zeldir-prefer/MyModule/X/Y/Z/MyComponent.zel")
        << testFile("mymodule-source/MyModule/X/Y/Z/MyComponent.zel");
}

void jsutils_tests::zelFileSourcePathFromBuildPath()
{
    VFETCH(VString, buildFolder);
    VFETCH(VString, buildFile);
    VFETCH(VString, expectedSourceFile);

    // The mapper knows only the resource files of this row's build folder, so rows cannot
    // influence each other.
    const VZelJSResourceFileMapper mapper(
        VZelJSUtils::resourceFilesFromBuildFolders({buildFolder}));
    VCOMPARE(VZelJSUtils::zelSourcePathFromBuildPath(&mapper, buildFile), expectedSourceFile);
    // The way back must give the same build file, so the mapping has to hold in both directions.
    VCOMPARE(VZelJSUtils::zelBuildPathFromSourcePath(&mapper, expectedSourceFile), buildFile);
}
