#include "scope_tests.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

// The two test modules' resources, plug-ins and registration functions are
// handed to the framework before main(), by the code the build made for them.

int main(int argc, char **argv)
{
    VGuiApplication app(argc, argv);
    VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);
    scope_tests testObject;
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    return VTest::vExec(&testObject, argc, argv);
}
