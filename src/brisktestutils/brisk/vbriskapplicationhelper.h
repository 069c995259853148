#pragma once

// Loading a test document whose root is a window, for user-interface tests.
//
// VBriskVisualTestUtils::VBriskApplicationHelper loads the document (a data
// file of the test) into an engine of its own and creates its root object.
// A document that does not load fails the running test function (the check
// "component.isReady()" with the component's error as the message); a root
// object that cannot be created, is no window, or is visible already leaves
// `ready` false with the reason in `errorMessage`. The helper never shows the
// window: the test does. Destroying the helper deletes the root object (and
// with it the window) before the engine.
//
// VBriskControlsTestUtils::VBriskControlsApplicationHelper also keeps the
// root object as an application window when it is one.
//
// This build's engine creates no visual types: a document that imports the
// scene graph or the controls raises the unavailable-facility skip, and the
// test function ends skipped at the readiness check.
//
//     VBriskVisualTestUtils::VBriskApplicationHelper helper(this, u"menu.zel"_s);
//     VVERIFY2(helper.ready, helper.errorMessage.constData());
//     helper.window->show();

#include "vyr/core/vbytearray.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"
#include "vyr/zelengine/vzelengine.h"

#include <memory>

class VBriskApplicationWindow;
class VBriskWindow;
class VZelDataTest;

namespace VBriskVisualTestUtils {

class VBriskApplicationHelper
{
public:
    VBriskApplicationHelper(VZelDataTest *testCase, const VString &testFilePath,
                            const VMap<VString, VVariant> &initialProperties = {},
                            const VStringList &zelImportPaths = {});
    ~VBriskApplicationHelper();
    VBriskApplicationHelper(const VBriskApplicationHelper &) = delete;
    VBriskApplicationHelper &operator=(const VBriskApplicationHelper &) = delete;

    const VByteArray &failureMessage() const { return errorMessage; }

    VZelEngine engine;
    std::unique_ptr<VObject> rootObject;
    // The root object as a window; null when it is none.
    VBriskWindow *window = nullptr;
    bool ready = false;
    // Why `ready` is false after the document loaded (UTF-8); empty otherwise.
    VByteArray errorMessage;
};

} // namespace VBriskVisualTestUtils

namespace VBriskControlsTestUtils {

class VBriskControlsApplicationHelper : public VBriskVisualTestUtils::VBriskApplicationHelper
{
public:
    VBriskControlsApplicationHelper(VZelDataTest *testCase, const VString &testFilePath,
                                    const VMap<VString, VVariant> &initialProperties = {},
                                    const VStringList &zelImportPaths = {});

    // The root object when the helper is ready and it is an application
    // window; null otherwise.
    VBriskApplicationWindow *appWindow = nullptr;
};

} // namespace VBriskControlsTestUtils
