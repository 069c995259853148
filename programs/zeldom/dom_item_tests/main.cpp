/*
 * Runs the item model test class as its own program.
 */
#include "testdomitem.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(VZelJS::Dom::TestDomItem)
