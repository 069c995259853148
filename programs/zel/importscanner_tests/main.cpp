/*
 * Runs the import scanner tests under a GUI application object and returns their result as the
 * exit code.
 */
#include "tst_zelimportscanner.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

int main(int argc, char **argv)
{
    VGuiApplication app(argc, argv);
    VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);
    TestZelimportscanner testObject;
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return VTest::vExec(&testObject, argc, argv);
}
