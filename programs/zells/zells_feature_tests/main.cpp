/*
 * Supplies the program's entry point, which runs the zells_feature_tests test class.
 */
#include "vyr/test/vtestappmain.h"
#include "zells_feature_tests.h"

VTEST_APP_MAIN(zells_feature_tests)
