/*
 * Builds the program that runs the zells_utils_tests class as its test suite.
 */
#include "vyr/test/vtestappmain.h"
#include "zells_utils_tests.h"

VTEST_APP_MAIN(zells_utils_tests)
