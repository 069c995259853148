#pragma once

// The compiler library's semantic scopes checked on small documents: bindings
// and their kinds, properties, methods and signals, grouped and attached
// scopes, extension types, module names, type resolution, source locations,
// function indices and the agreement of the engine's compilation unit with
// the document compiler's. Three functions also create objects through the
// engine.
//
// compilationUnitsAreCompatible compares the document compiler with itself:
// the engine compiles through the same vCompileZelFile. It stays as a check
// that the engine keeps doing so.

#include "brisktestutils/vzeldatatest.h"
#include "vyr/zelcompiler/vzeljscompiler.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsscope.h"

class scope_tests : public VZelDataTest
{
    V_OBJECT(scope_tests, VZelDataTest)

public:
    scope_tests();
    ~scope_tests() override;

    // The root scope of the document at `url` compiled into `document`, or
    // null (a failure is recorded unless the document is empty).
    VDeferredSharedPointer<const VZelJSScope> run(const VString &url, ZelIR::Document *document,
                                                  bool expectErrors);
    VDeferredSharedPointer<const VZelJSScope> run(const VString &url, bool expectErrors = false);

protected:
    // Test functions, reachable by the program's own tests of its helpers.
    void initTestCase() override;
    void orderedBindings();
    void scriptBindingValueType_data();
    void scriptBindingValueType();
    void signalCreationDifferences();
    void allTypesAvailable();
    void shadowing();
    void requiredAlias();
    void componentWrappedObjects();
    void labsZelModelsSanity();
    void unknownCppBase();
    void groupedProperties();
    void descriptiveNameOfNull();
    void groupedPropertiesConsistency();
    void groupedPropertySyntax();
    void attachedProperties();
    void attachedSignalHandler();
    void scriptIndices();
    void extensions();
    void emptyBlockBinding();
    void hasOwnEnumerationKeys();
    void ownModuleName();
    void resolvedNonUniqueScopes();
    void compilationUnitsAreCompatible();
    void attachedTypeResolution_data();
    void attachedTypeResolution();
    void builtinTypeResolution_data();
    void builtinTypeResolution();
    void methodAndSignalSourceLocation();
    void modulePrefixes();
    void javaScriptBuiltinFlag();
    void isRoot();
    void idLocation();

private:
    VZelJSImporter m_importer;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(orderedBindings)
    V_SLOT(scriptBindingValueType_data)
    V_SLOT(scriptBindingValueType)
    V_SLOT(signalCreationDifferences)
    V_SLOT(allTypesAvailable)
    V_SLOT(shadowing)
    V_SLOT(requiredAlias)
    V_SLOT(componentWrappedObjects)
    V_SLOT(labsZelModelsSanity)
    V_SLOT(unknownCppBase)
    V_SLOT(groupedProperties)
    V_SLOT(descriptiveNameOfNull)
    V_SLOT(groupedPropertiesConsistency)
    V_SLOT(groupedPropertySyntax)
    V_SLOT(attachedProperties)
    V_SLOT(attachedSignalHandler)
    V_SLOT(scriptIndices)
    V_SLOT(extensions)
    V_SLOT(emptyBlockBinding)
    V_SLOT(hasOwnEnumerationKeys)
    V_SLOT(ownModuleName)
    V_SLOT(resolvedNonUniqueScopes)
    V_SLOT(compilationUnitsAreCompatible)
    V_SLOT(attachedTypeResolution_data)
    V_SLOT(attachedTypeResolution)
    V_SLOT(builtinTypeResolution_data)
    V_SLOT(builtinTypeResolution)
    V_SLOT(methodAndSignalSourceLocation)
    V_SLOT(modulePrefixes)
    V_SLOT(javaScriptBuiltinFlag)
    V_SLOT(isRoot)
    V_SLOT(idLocation)
    V_META_END
};

// The whole content of the file at `url`, decoded as UTF-8; ends the process
// when the file cannot be opened.
VString loadFile(const VString &url);
