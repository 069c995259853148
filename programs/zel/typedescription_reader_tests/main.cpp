#include "typedescription_reader_tests.h"
#include "vzeltestmain.h"

VZEL_TEST_MAIN(typedescription_reader_tests)
