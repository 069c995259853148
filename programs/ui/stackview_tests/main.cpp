// stackview_tests: the teardown of a stack-view document.

#include "stackview_tests.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

int main(int argc, char **argv)
{
    VGuiApplication app(argc, argv);
    VGuiApplication::setAttribute(Vyr::Use96DpiAttribute, true);
    // Declared after the application, so it is destroyed before it and the application exists for
    // the test object's whole life.
    stackview_tests test;
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return VTest::vExec(&test, argc, argv);
}
