/*
 * Runs one test object once per controls style and folds the failures into an exit code.
 * VTest::vInit has to come first, because the object name and the report-only check are read after
 * it, and a single VTest::vCleanup follows the last run.
 */
#include "brisktestutils/brisk/vbriskruntests.h"

#include "vyr/core/vstringlist.h"
#include "vyr/gui/vbriskstyle.h"
#include "vyr/test/vtest.h"
#include "vyr/zelengine/vzeltyperegistry.h"

#include <string>

int runTests(VObject *testObject, int argc, char **argv)
{
    VTest::vInit(testObject, argc, argv);
    const std::string name = VTest::currentTestObjectName();

    if (VTest::vRunOnlyReports()) {
        // Help, the list of functions or an error: reported once, whatever
        // styles there are (this build has none).
        const int result = VTest::vRun();
        VTest::vCleanup();
        return result;
    }
    VStringList styles;
    const VString selected = VBriskStyle::name();
    if (!selected.isEmpty() && !VBriskStyle::isDefaultStyle(selected))
        styles.append(selected);
    else
        styles = VBriskStyle::builtInStyles();

    long long failures = 0;
    for (const VString &style : styles) {
        zelClearTypeRegistrations();
        VBriskStyle::setStyle(style);
        const std::string runName = name + "::" + style.toLocal8Bit().toStdString();
        // runName is a named local, so the pointer handed over stays valid until vRun returns.
        VTest::setCurrentTestObjectName(runName.c_str());
        failures += VTest::vRun();
    }
    // The loop leaves the last "<object>::<style>" name set, so the plain name goes back before
    // the cleanup.
    VTest::setCurrentTestObjectName(name.c_str());
    VTest::vCleanup();
    // Many systems keep only the low 8 bits of an exit status: 256 failures passed on unchanged
    // would read as 0, here they give 127.
    return failures > 127 ? 127 : int(failures);
}
