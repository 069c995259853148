/*
 * Starts jsutils_tests through the framework's application main macro.
 */
#include "jsutils_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(jsutils_tests)
