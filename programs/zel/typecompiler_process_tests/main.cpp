#include "typecompiler_process_tests.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

// The test module's resources and its registration are handed to the
// framework before main(), by the code the build made for the module.

int main(int argc, char **argv)
{
    VGuiApplication app(argc, argv);
    VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);
    typecompiler_process_tests testObject;
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return VTest::vExec(&testObject, argc, argv);
}
