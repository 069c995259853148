#pragma once

// The import scanner zelimportscanner run as a child process: its JSON list
// of the imports of single files and of a whole folder, module choice among
// import paths, folder imports and versions.

#include "brisktestutils/vzeldatatest.h"

class TestZelimportscanner : public VZelDataTest
{
    V_OBJECT(TestZelimportscanner, VZelDataTest)

public:
    TestZelimportscanner() : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data") {}

private:
    void initTestCase() override;
    void cleanZelCode_data();
    void cleanZelCode();
    void rootPath();
    void modules_data();
    void modules();
    void zeldirPreference();
    void resolveDirectoryImportPath();
    void importVersions();

    void runZelimportscanner(const VString &mode, const VString &fileToScan,
                             const VString &resultFileName);

    VString m_zelimportscannerPath;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(cleanZelCode_data)
    V_SLOT(cleanZelCode)
    V_SLOT(rootPath)
    V_SLOT(modules_data)
    V_SLOT(modules)
    V_SLOT(zeldirPreference)
    V_SLOT(resolveDirectoryImportPath)
    V_SLOT(importVersions)
    V_META_END
};
