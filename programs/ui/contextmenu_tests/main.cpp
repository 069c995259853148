// contextmenu_tests: the attached context menu of the controls, under every
// controls style.

#include "contextmenu_tests.h"

#include "brisktestutils/brisk/vbriskruntests.h"

#include "vyr/gui/vguiapplication.h"
#include "vyr/test/vtest.h"

#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    // No touch compression in this build: the variable changes nothing here.
    ::setenv("ZEL_NO_TOUCH_COMPRESSION", "1", 1);
    auto app = std::make_unique<VGuiApplication>(argc, argv);
    auto test = std::make_unique<contextmenu_tests>();
    VTest::setMainSourcePath(VYR_MAIN_SOURCE_FILE, VYR_MAIN_BUILD_DIR);
    const int failures = runTests(test.get(), argc, argv);
    test.reset();
    app.reset();
    return failures;
}
