#pragma once

// The entry point of a test program made of one test class:
//
//   class TestFoo : public VObject { ... };
//   VTEST_MAIN(TestFoo)
//
// main() registers the main source path for test-data lookup (the build's
// VYR_MAIN_SOURCE_FILE / VYR_MAIN_BUILD_DIR, or this source file and
// VYR_TEST_BUILD_DIR for the framework's own tests), constructs the test
// object and returns the runner's result unchanged.

#include "vyr/test/vtest.h"

#if defined(VYR_MAIN_SOURCE_FILE)
#define VYR_TEST_MAIN_SOURCE_ VYR_MAIN_SOURCE_FILE
#else
#define VYR_TEST_MAIN_SOURCE_ __FILE__
#endif

#if defined(VYR_MAIN_BUILD_DIR)
#define VYR_TEST_MAIN_BUILD_DIR_ VYR_MAIN_BUILD_DIR
#elif defined(VYR_TEST_BUILD_DIR)
#define VYR_TEST_MAIN_BUILD_DIR_ VYR_TEST_BUILD_DIR
#else
#define VYR_TEST_MAIN_BUILD_DIR_ nullptr
#endif

#define VTEST_MAIN(TestClass)                                                                      \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        ::VTest::setMainSourcePath(VYR_TEST_MAIN_SOURCE_, VYR_TEST_MAIN_BUILD_DIR_);               \
        TestClass testObject;                                                                      \
        return ::VTest::vExec(&testObject, argc, argv);                                            \
    }
