/*
 * Builds the runnable program that executes the slots of TestStringDumper.
 */
#include "teststringdumper.h"
#include "vzeldomtestmain.h"

VZELDOM_TEST_MAIN(VZelJS::Dom::TestStringDumper)
