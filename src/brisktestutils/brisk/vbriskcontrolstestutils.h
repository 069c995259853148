#pragma once

// Utilities of tests of the controls (namespace VBriskControlsTestUtils):
// data rows for every control document of a style, button checks and
// clicks, objects that documents call, and focus failure texts.
//
// The engine of this build creates no visual types, so the parts that need
// it (the controls application helper, component creation from text and the
// style switcher that reloads the engine) wait for it; forEachControl takes
// the engine's import paths as a list.
//
//     VBriskControlsTestUtils::forEachControl(importPaths, imports, u"controls"_s,
//                                             u"impl"_s, {u"Button"_s}, callback);

#include "vyr/core/vbytearray.h"
#include "vyr/core/vfunctionref.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

class VBriskAbstractButton;
class VBriskControl;
class VBriskPopup;
class VUrl;

namespace VBriskControlsTestUtils {

using ControlCallback = VFunctionRef<void(const VString &relativePath, const VUrl &url)>;

// For each "*.zel" file of importPath/sourcePath (by name, case ignored)
// whose base name is not in skipList, the first of the engine's import paths
// under which targetPath holds a file of that name: callback(folder/file,
// URL), the URL a local-file URL on disk or a "vrc" URL in the resources.
void forEachControl(const VStringList &engineImportPaths, const VString &importPath,
                    const VString &sourcePath, const VString &targetPath,
                    const VStringList &skipList, ControlCallback callback);
// The same, adding one data row per control (named by its relative path)
// whose only value is the URL.
void addTestRowForEachControl(const VStringList &engineImportPaths, const VString &importPath,
                              const VString &sourcePath, const VString &targetPath,
                              const VStringList &skipList);

// A button can be clicked when it is in a window, enabled, visible and not
// empty; otherwise a warning says which and the result is false.
bool verifyButtonClickable(VBriskAbstractButton *button);
// Clicks (double-clicks) the button's centre with the left mouse button;
// true when its clicked (doubleClicked) signal came exactly once.
bool clickButton(VBriskAbstractButton *button);
bool doubleClickButton(VBriskAbstractButton *button);

// "control: <control> activeFocus: <bool> focusReason: <reason>
// activeFocusItem: "<item or (unknown; control has no window)>"".
VString visualFocusFailureMessage(VBriskControl *control);
// Popups never get windows of their own here.
bool arePopupWindowsSupported();

// The selected controls style, for documents.
class StyleInfo : public VObject
{
    V_OBJECT_NAMED(StyleInfo, VObject, "VBriskControlsTestUtils::StyleInfo")
public:
    explicit StyleInfo(VObject *parent = nullptr) : VObject(parent) {}
    VString styleName() const;

    V_META_BEGIN
    V_INVOKABLE(styleName)
    V_META_END
};

// The process environment, for documents (texts in the local 8-bit
// encoding).
class SystemEnvironment : public VObject
{
    V_OBJECT_NAMED(SystemEnvironment, VObject, "VBriskControlsTestUtils::SystemEnvironment")
public:
    explicit SystemEnvironment(VObject *parent = nullptr) : VObject(parent) {}
    // Empty when unset.
    VString value(const VString &name) const;
    bool setValue(const VString &name, const VString &value);

    V_META_BEGIN
    V_INVOKABLE(value)
    V_INVOKABLE(setValue)
    V_META_END
};

} // namespace VBriskControlsTestUtils

namespace VBriskTest::Private {
// "popup: <popup> window's activeFocusItem: <item or (unknown; popup has no
// window)>", UTF-8.
VByteArray vActiveFocusFailureMessage(VBriskPopup *popup);
} // namespace VBriskTest::Private
