// tableview_delegate_tests: the table-view delegate of the controls.

#include "tableview_delegate_tests.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

int main(int argc, char **argv)
{
    VGuiApplication app(argc, argv);
    VGuiApplication::setAttribute(Vyr::Use96DpiAttribute, true);
    // The test object owns a view. Declared after the application, it is destroyed first, while
    // the application still exists.
    tableview_delegate_tests test;
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return VTest::vExec(&test, argc, argv);
}
