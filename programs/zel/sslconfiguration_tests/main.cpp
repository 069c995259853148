/*
 * Hands tst_VZelSslConfiguration to the macro that supplies the program's entry point.
 */
#include "tst_vzelsslconfiguration.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(tst_VZelSslConfiguration)
