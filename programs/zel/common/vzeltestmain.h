#pragma once

// Entry point of the compiler test programs. A program's main.cpp:
//
//   #include "foo_tests.h"
//   #include "vzeltestmain.h"
//   VZEL_TEST_MAIN(foo_tests)
//
// makes the core application, switches on the 96-dpi attribute, makes the
// test object, registers the program's main source file and build folder for
// test-data lookup and returns the runner's result.

#include "vyr/core/vcoreapplication.h"
#include "vyr/test/vtest.h"

#define VZEL_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        VCoreApplication app(argc, argv);                                                          \
        VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);                              \
        TestClass testObject;                                                                      \
        ::VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);                      \
        return ::VTest::vExec(&testObject, argc, argv);                                            \
    }
