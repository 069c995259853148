#pragma once

// The language server's code model, in-process: the build folders it finds
// for a file, the header files it watches for a document, how it searches
// the workspace for files, how opened documents reach its valid DOM
// environment, and where its import paths come from. The documents are in
// the data folder "data"; the tests write only temporary files and one
// settings file that they remove again.

#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vstring.h"

class codemodel_tests : public VZelDataTest
{
    V_OBJECT(codemodel_tests, VZelDataTest)

public:
    codemodel_tests();

    // The whole content of a data file as UTF-8; a failed check and an empty
    // text when it cannot be read.
    VString readFile(const VString &name) const;

private:
    void buildPathsForFileUrl_data();
    void buildPathsForFileUrl();
    void fileNamesToWatch();
    void findFilePathsFromFileNames_data();
    void findFilePathsFromFileNames();
    void openFiles();
    void importPathViaSettings();
    void reloadLotsOfFiles();
    void withZellsBuildIniRelativeImportPath();
    void withZellsIniRelativeImportPath();

    V_META_BEGIN
    V_SLOT(buildPathsForFileUrl_data)
    V_SLOT(buildPathsForFileUrl)
    V_SLOT(fileNamesToWatch)
    V_SLOT(findFilePathsFromFileNames_data)
    V_SLOT(findFilePathsFromFileNames)
    V_SLOT(openFiles)
    V_SLOT(importPathViaSettings)
    V_SLOT(reloadLotsOfFiles)
    V_SLOT(withZellsBuildIniRelativeImportPath)
    V_SLOT(withZellsIniRelativeImportPath)
    V_META_END
};
