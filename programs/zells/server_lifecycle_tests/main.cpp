/*
 * Makes the server_lifecycle_tests class a test program of its own.
 */
#include "server_lifecycle_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(server_lifecycle_tests)
