/*
 * Runs the message registry test class alone, as its own program.
 */
#include "testerrormessage.h"
#include "vzeldomtestmain.h"

VZELDOM_TEST_MAIN(VZelJS::Dom::TestErrorMessage)
