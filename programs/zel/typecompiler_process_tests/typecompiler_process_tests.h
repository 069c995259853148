#pragma once

// The type compiler zeltc run as a child process on the documents of the
// test module ZeltcVProcessTests: what it accepts, what it refuses with which
// message at which position, and the files it writes.

#include "brisktestutils/vzeldatatest.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vtemporarydir.h"

#include <functional>

class VProcess;

class typecompiler_process_tests : public VZelDataTest
{
    V_OBJECT(typecompiler_process_tests, VZelDataTest)

public:
    typecompiler_process_tests()
        : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data")
    {}

private:
    void initTestCase() override;
    void cleanupTestCase();
    void sanity();
    void noVyrZel();
    void inlineComponent();
    void singleton();
    void warningsAsErrors();
    void invalidAliasRevision();
    void topLevelComponent();
    void dashesInFilename();
    void invalidSignalHandlers();
    void exports();
    void zelBaseFromAnotherModule();
    void invalidTypeAnnotation();
    void constructFromString();
    void unboundRequiredPropertyInInlineComponent();
    void componentDefinitionInnerRequiredProperty();
    void componentDefinitionInnerRequiredPropertyFromOutside();
    void innerLevelRequiredProperty();
    void customParsed();
    void typeWithUnknownPropertyType();

    VString runZeltc(const VString &document, const std::function<void(VProcess &)> &handler,
                     const VStringList &extraArguments = VStringList());
    VString runZeltc(const VString &document, bool shouldSucceed,
                     const VStringList &extraArguments = VStringList());

    VString m_zeltcPath;
    VString m_tmpPath;
    // Everything the program writes lies in here: the artefact folder and
    // the copy of the installed modules that noVyrZel changes.
    VTemporaryDir m_ownFolder;
    VStringList m_resourceFiles;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(cleanupTestCase)
    V_SLOT(sanity)
    V_SLOT(noVyrZel)
    V_SLOT(inlineComponent)
    V_SLOT(singleton)
    V_SLOT(warningsAsErrors)
    V_SLOT(invalidAliasRevision)
    V_SLOT(topLevelComponent)
    V_SLOT(dashesInFilename)
    V_SLOT(invalidSignalHandlers)
    V_SLOT(exports)
    V_SLOT(zelBaseFromAnotherModule)
    V_SLOT(invalidTypeAnnotation)
    V_SLOT(constructFromString)
    V_SLOT(unboundRequiredPropertyInInlineComponent)
    V_SLOT(componentDefinitionInnerRequiredProperty)
    V_SLOT(componentDefinitionInnerRequiredPropertyFromOutside)
    V_SLOT(innerLevelRequiredProperty)
    V_SLOT(customParsed)
    V_SLOT(typeWithUnknownPropertyType)
    V_META_END
};
