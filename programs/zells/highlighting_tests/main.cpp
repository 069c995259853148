/*
 * Makes the highlighting_tests class a test program of its own.
 */
#include "highlighting_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(highlighting_tests)
