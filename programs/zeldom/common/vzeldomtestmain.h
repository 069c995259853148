#pragma once

// Entry points of the DOM test programs.
//
// A single-class program's main.cpp:
//
//   #include "testfoo.h"
//   #include "vzeldomtestmain.h"
//   VZELDOM_TEST_MAIN(VZelJS::Dom::TestFoo)
//
// makes the core application, switches on the 96-dpi attribute, makes the test
// object, registers the program's main source file and build folder for
// test-data lookup and returns the runner's result.
//
// A program that runs several classes in one process, without an application
// object, one test object at a time, with the same arguments for each:
//
//   return VZelJS::Dom::runTestClassesCombined<TestA, TestB>(argc, argv);
//
// gives the bitwise OR of the results and logs "Combined test failed!" as a
// warning when it is not 0.

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vlogging.h"
#include "vyr/test/vtest.h"

#define VZELDOM_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        VCoreApplication app(argc, argv);                                                          \
        VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);                              \
        TestClass testObject;                                                                      \
        ::VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);                      \
        return ::VTest::vExec(&testObject, argc, argv);                                            \
    }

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
