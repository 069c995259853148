// Runs the DOM test classes one after the other, without an application
// object, each with the program's own arguments; the exit status is the
// bitwise OR of their results.

#include "testdomitem.h"
#include "testdommerging.h"
#include "testerrormessage.h"
#include "testpaths.h"
#include "testreformatter.h"
#include "teststringdumper.h"

#include "vzeldomtestmain.h"

int main(int argc, char **argv)
{
    using namespace VZelJS::Dom;
    return runTestClassesCombined<TestStringDumper, PathEls::TestPaths, TestErrorMessage,
                                  TestDomItem, TestDomMerging, TestReformatter>(argc, argv);
}
