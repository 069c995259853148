/*
 * Builds the test program that runs the documentation hint tests.
 */
#include "documentation_hint_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(documentation_hint_tests)
