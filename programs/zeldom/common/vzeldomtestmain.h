#pragma once

// The combined entry point of the DOM test programs (single-class programs use
// VTEST_APP_MAIN of vyr/test/vtestappmain.h). A program that runs several
// classes in one process, without an application object, one test object at a
// time, with the same arguments for each:
//
//   return VZelJS::Dom::runTestClassesCombined<TestA, TestB>(argc, argv);
//
// gives the bitwise OR of the results and logs "Combined test failed!" as a
// warning when it is not 0.

#include "vyr/core/vlogging.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {

// Runs one test object, made and destroyed around its run.
template<class TestClass> int runTestClass(int argc, char **argv)
{
    TestClass testObject;
    return ::VTest::vExec(&testObject, argc, argv);
}

template<class... TestClasses> int runTestClassesCombined(int argc, char **argv)
{
    int result = 0;
    ((result |= runTestClass<TestClasses>(argc, argv)), ...);
    if (result != 0)
        vWarning("%s", "Combined test failed!");
    return result;
}

} // namespace Dom
} // namespace VZelJS
