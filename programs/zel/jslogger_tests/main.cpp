#include "tst_vzeljslogger.h"
#include "vzeltestmain.h"

VZEL_TEST_MAIN(TestVZelJSLogger)
