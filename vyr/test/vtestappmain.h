#pragma once

// The entry point of a test program made of one test class that runs inside a
// core application:
//
//   #include "foo_tests.h"
//   #include "vyr/test/vtestappmain.h"
//   VTEST_APP_MAIN(foo_tests)
//
// makes the core application, switches on the 96-dpi attribute, makes the
// test object, registers the program's main source file and build folder
// (VYR_MAIN_SOURCE_FILE / VYR_MAIN_BUILD_DIR) for test-data lookup and returns
// the runner's result.

#include "vyr/core/vcoreapplication.h"
#include "vyr/test/vtest.h"

#define VTEST_APP_MAIN(TestClass)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        VCoreApplication app(argc, argv);                                                          \
        VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);                              \
        TestClass testObject;                                                                      \
        ::VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);                      \
        return ::VTest::vExec(&testObject, argc, argv);                                            \
    }
