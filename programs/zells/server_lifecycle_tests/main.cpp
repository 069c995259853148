#include "server_lifecycle_tests.h"
#include "vzellstestmain.h"

VZELLS_TEST_MAIN(server_lifecycle_tests)
