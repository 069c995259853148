/*
 * Builds the program that runs the zells_server_tests class as its test suite.
 */
#include "vyr/test/vtestappmain.h"
#include "zells_server_tests.h"

VTEST_APP_MAIN(zells_server_tests)
