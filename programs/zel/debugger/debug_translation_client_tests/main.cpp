/*
 * Runs the translation tests in nested scopes, so that the test object is destroyed first, then
 * the application, before the result is returned.
 */
#include "tst_debugtranslationclient.h"
#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

int main(int argc, char **argv)
{
    int result = 0;
    {
        VGuiApplication app(argc, argv);
        VCoreApplication::setAttribute(Vyr::Use96DpiAttribute, true);
        {
            debug_translation_client_tests testObject;
            VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
            result = VTest::vExec(&testObject, argc, argv);
        }
    }
    return result;
}
