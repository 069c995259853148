/*
 * Makes the zells_cli_tests class a test program of its own.
 */
#include "vyr/test/vtestappmain.h"
#include "zells_cli_tests.h"

VTEST_APP_MAIN(zells_cli_tests)
