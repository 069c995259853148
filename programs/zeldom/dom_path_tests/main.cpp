/*
 * Builds the runnable program that executes the slots of TestPaths.
 */
#include "testpaths.h"
#include "vzeldomtestmain.h"

VZELDOM_TEST_MAIN(VZelJS::Dom::PathEls::TestPaths)
