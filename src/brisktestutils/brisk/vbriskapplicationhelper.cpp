/*
 * Turns one test document into a window that a test can show. The constructor loads the document,
 * creates the root object, casts it to a window and checks that it is hidden, and it returns at
 * the first step that fails, so `ready` becomes true only after the last check. The derived helper
 * relies on that result and looks for an application window only when the base part is ready.
 */
#include "brisktestutils/brisk/vbriskapplicationhelper.h"

#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/test/vtest.h"
#include "vyr/zelengine/vzelcomponent.h"

using namespace Vyr::StringLiterals;

namespace VBriskVisualTestUtils {

VBriskApplicationHelper::VBriskApplicationHelper(VZelDataTest *testCase,
                                                 const VString &testFilePath,
                                                 const VMap<VString, VVariant> &initialProperties,
                                                 const VStringList &zelImportPaths)
{
    // The import paths must reach the engine before the load below, which needs them to find the
    // document's imports.
    for (const VString &path : zelImportPaths)
        engine.addImportPath(path);

    VZelComponent component(&engine);
    const VString path = testCase->testFile(testFilePath);
    // A resource path gets the scheme put in front: ":/data/a.zel" becomes "vrc:/data/a.zel",
    // while "/data/a.zel" becomes a local-file URL.
    component.loadUrl(path.startsWith(VChar(u':')) ? VUrl(u"vrc"_s + path)
                                                   : VUrl::fromLocalFile(path));
    if (!VTest::vVerify(component.isReady(), "component.isReady()",
                        component.errorString().toUtf8().constData(), __FILE__, __LINE__))
        return;

    rootObject.reset(component.createWithInitialProperties(initialProperties));
    // Either sign of failure is enough: an object that exists beside a component error is refused
    // too.
    if (!rootObject || component.isError()) {
        errorMessage = u"Failed to create window: %1"_s.arg(component.errorString()).toUtf8();
        return;
    }
    window = dynamic_cast<VBriskWindow *>(rootObject.get());
    if (!window) {
        VString object;
        VDebug(&object).nospace() << rootObject.get();
        errorMessage = u"Root object %1 must be a VBriskWindow subclass"_s.arg(object).toUtf8();
        return;
    }
    if (window->isVisible()) {
        errorMessage = "Expected window not to be visible, but it is";
        return;
    }
    ready = true;
}

VBriskApplicationHelper::~VBriskApplicationHelper()
{
    errorMessage.clear();
    // `window` points to the object that rootObject owns, so it is cleared before that object is
    // deleted.
    window = nullptr;
    rootObject.reset();
}

} // namespace VBriskVisualTestUtils

namespace VBriskControlsTestUtils {

VBriskControlsApplicationHelper::VBriskControlsApplicationHelper(
    VZelDataTest *testCase, const VString &testFilePath,
    const VMap<VString, VVariant> &initialProperties, const VStringList &zelImportPaths)
    : VBriskApplicationHelper(testCase, testFilePath, initialProperties, zelImportPaths)
{
    if (ready)
        appWindow = dynamic_cast<VBriskApplicationWindow *>(rootObject.get());
}

} // namespace VBriskControlsTestUtils
