/*
 * Generates the main function that runs the slots of codemodel_tests.
 */
#include "codemodel_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(codemodel_tests)
