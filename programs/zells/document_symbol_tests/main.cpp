/*
 * Builds the test program that runs the document symbol tests.
 */
#include "document_symbol_tests.h"
#include "vyr/test/vtestappmain.h"

VTEST_APP_MAIN(document_symbol_tests)
