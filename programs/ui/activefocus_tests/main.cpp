// activefocus_tests: the failure text of the active-focus verification.

#include "activefocus_tests.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

int main(int argc, char **argv)
{
    VGuiApplication app(argc, argv);
    VGuiApplication::setAttribute(Vyr::Use96DpiAttribute, true);
    activefocus_tests test;
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return VTest::vExec(&test, argc, argv);
}
