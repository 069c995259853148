#pragma once

// The build-path utilities: finding a build folder's resource-collection
// files, and mapping build copies of documents to their sources and back.

#include "brisktestutils/vzeldatatest.h"

class jsutils_tests : public VZelDataTest
{
    V_OBJECT(jsutils_tests, VZelDataTest)

public:
    jsutils_tests() : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data") {}

private:
    void findResourceFilesFromBuildFolders();
    void zelFileSourcePathFromBuildPath_data();
    void zelFileSourcePathFromBuildPath();

    V_META_BEGIN
    V_SLOT(findResourceFilesFromBuildFolders)
    V_SLOT(zelFileSourcePathFromBuildPath_data)
    V_SLOT(zelFileSourcePathFromBuildPath)
    V_META_END
};
