/*
 * Runs the location tree test class as its own program.
 */
#include "testfilelocations.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(TestFileLocations)
