#pragma once

// Utilities of tests of the controls (namespace VBriskControlsTestUtils):
// data rows for every control document of a style, button checks and
// clicks, objects that documents call, and focus failure texts.
//
// The engine of this build creates no visual types: a document that needs
// the scene graph or the controls (the style switcher's probe document among
// them) raises the unavailable-facility skip.
//
//     VBriskControlsTestUtils::forEachControl(&engine, imports, u"controls"_s, u"impl"_s,
//                                             {u"Button"_s}, callback);

#include "vyr/core/vbytearray.h"
#include "vyr/core/vfunctionref.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VBriskAbstractButton;
class VBriskControl;
class VBriskPopup;
class VUrl;
class VZelComponent;
class VZelEngine;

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
// The same over the import paths of `engine`.
void forEachControl(VZelEngine *engine, const VString &importPath, const VString &sourcePath,
                    const VString &targetPath, const VStringList &skipList,
                    ControlCallback callback);
void addTestRowForEachControl(VZelEngine *engine, const VString &importPath,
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

// Makes components from document text on the engine that created the
// creator (so a document makes it). A creator no document made has no engine
// and makes nothing.
class ComponentCreator : public VObject
{
    V_OBJECT_NAMED(ComponentCreator, VObject, "VBriskControlsTestUtils::ComponentCreator")
public:
    explicit ComponentCreator(VObject *parent = nullptr) : VObject(parent) {}
    // A new component (owned by the caller) of `data` without a URL; one in
    // the error state comes with a warning that quotes the data. Null, with a
    // warning, when the creator has no engine.
    VZelComponent *createComponent(const VByteArray &data);

    V_META_BEGIN
    V_INVOKABLE(createComponent)
    V_META_END
};

// Switches the controls style: a new style gets a new engine (the type
// registrations cleared first) and is checked by loading a control with it.
class VBriskStyleHelper
{
public:
    VBriskStyleHelper();
    ~VBriskStyleHelper();
    VBriskStyleHelper(const VBriskStyleHelper &) = delete;
    VBriskStyleHelper &operator=(const VBriskStyleHelper &) = delete;

    // True at once for the current style (when one is set). Otherwise
    // replaces the engine, selects `style` and returns whether a Control
    // loads under it (a warning with the error when not).
    bool updateStyle(const VString &style);

    VString currentStyle() const { return m_currentStyle; }
    VZelEngine *engine() const { return m_engine.get(); }

private:
    VString m_currentStyle;
    std::unique_ptr<VZelEngine> m_engine;
};

} // namespace VBriskControlsTestUtils

namespace VBriskTest::Private {
// "popup: <popup> window's activeFocusItem: <item or (unknown; popup has no
// window)>", UTF-8.
VByteArray vActiveFocusFailureMessage(VBriskPopup *popup);
} // namespace VBriskTest::Private
