/*
 * Runs the reformatter tests through the test framework's generated main function.
 */
#include "testreformatter.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(VZelJS::Dom::TestReformatter)
