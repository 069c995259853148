#include "jsutils_tests.h"
#include "vzeltestmain.h"

VZEL_TEST_MAIN(jsutils_tests)
