/*
 * Supplies the program entry point that runs the logger test.
 */
#include "tst_vzeljslogger.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(TestVZelJSLogger)
