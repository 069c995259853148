/*
 * Hands typedescription_reader_tests to the macro that supplies the program's entry point.
 */
#include "typedescription_reader_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(typedescription_reader_tests)
