// The declarative test runner of the documents in this folder.

#include "vyr/test/vbrisktestmain.h"
#include "vyr/test/vtest.h"

int main(int argc, char **argv)
{
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return brisk_test_main(argc, argv, "reverie_style_tests", UI_RUNNER_SOURCE_DIR);
}
