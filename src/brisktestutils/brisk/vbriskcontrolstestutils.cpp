/*
 * Helps tests of controls to find control documents, click buttons, word focus failures and switch
 * styles. The forEachControl overloads and the data-row functions all end in the one that takes a
 * list of import paths, and both click functions end in clickWith(), which first asks
 * verifyButtonClickable(). Problems with buttons, components and styles are logged as warnings and
 * reported through the return value, so the caller decides whether the test fails. The style
 * helper replaces its engine in a fixed order, because type registrations and the selected style
 * are shared beyond a single engine.
 */
#include "brisktestutils/brisk/vbriskcontrolstestutils.h"

#include "brisktestutils/brisk/vbriskvisualtestutils.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskstyle.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelengine.h"
#include "vyr/zelengine/vzeltyperegistry.h"

#include <cstdlib>

namespace VBriskControlsTestUtils {

namespace {

// The local or resource path of a URL ("vrc:/a" is ":/a"); empty for other
// schemes.
VString urlToLocalFileOrVrc(const VUrl &url)
{
    if (url.scheme() == VString(u"vrc"))
        return VString(u":") + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    return VString();
}

bool isFileAt(const VString &path)
{
    const VFileInfo info(path);
    return info.exists() && info.isFile();
}

// Serves single and double clicks alike; `twice` selects the mouse action and the wording of the
// warnings, and must agree with the signal passed in.
bool clickWith(VBriskAbstractButton *button, void (VBriskAbstractButton::*signal)(), bool twice)
{
    if (!verifyButtonClickable(button))
        return false;
    // The spy has to exist before the click, or the emission would go uncounted.
    VSignalSpy spy(button, signal);
    if (!spy.isValid()) {
        vWarning() << "button" << button
                   << (twice ? "must have a valid doubleClicked signal"
                             : "must have a valid clicked signal");
        return false;
    }
    // The mouse functions take a position in the window, not in the button, so the centre is
    // mapped first.
    const VPoint centre = VBriskVisualTestUtils::mapCenterToWindow(button);
    if (twice)
        VTest::mouseDClick(button->window(), Vyr::LeftButton, {}, centre);
    else
        VTest::mouseClick(button->window(), Vyr::LeftButton, {}, centre);
    // No emission and repeated emissions both count as failure, though the warning has one wording
    // for the two cases.
    if (spy.count() != 1) {
        vWarning() << (twice ? "doubleClicked signal of button" : "clicked signal of button")
                   << button
                   << (twice ? "was not emitted after double-clicking"
                             : "was not emitted after clicking");
        return false;
    }
    return true;
}

} // namespace

void forEachControl(const VStringList &engineImportPaths, const VString &importPath,
                    const VString &sourcePath, const VString &targetPath,
                    const VStringList &skipList, ControlCallback callback)
{
    // The source folder only supplies the file names; the URLs handed to the callback come from
    // the target folder under an import path.
    const VDir folder(importPath + VString(u"/") + sourcePath);
    const VFileInfoList files = folder.entryInfoList(VStringList{VString(u"*.zel")}, VDir::Files,
                                                     VDir::Name | VDir::IgnoreCase);
    for (const VFileInfo &file : files) {
        if (skipList.contains(file.baseName()))
            continue;
        // Only the last folder is kept: "/imports/src/controls/Button.zel" gives
        // "controls/Button.zel".
        const VString relativePath = file.dir().dirName() + VString(u"/") + file.fileName();
        for (const VString &path : engineImportPaths) {
            // The import paths are tried in order and the first hit ends the search, so a control
            // yields at most one callback. One that is found under no path is passed over
            // silently.
            VString candidate = path + VString(u"/") + targetPath + VString(u"/") + file.fileName();
            // With the import path ":/imports" and the target "impl", the candidate becomes
            // "vrc:/imports/impl/Button.zel", which the URL branch below can parse.
            if (candidate.startsWith(VChar(u':')))
                candidate.prepend(VString(u"vrc"));
            if (isFileAt(candidate)) {
                callback(relativePath, VUrl::fromLocalFile(candidate));
                break;
            }
            // The candidate was no plain file, so it is read as a URL. For
            // "vrc:/imports/impl/Button.zel" the file test runs on ":/imports/impl/Button.zel",
            // but the callback receives the URL itself.
            const VUrl url(candidate);
            const VString local = urlToLocalFileOrVrc(url);
            if (!local.isEmpty() && isFileAt(local)) {
                callback(relativePath, url);
                break;
            }
        }
    }
}

void addTestRowForEachControl(const VStringList &engineImportPaths, const VString &importPath,
                              const VString &sourcePath, const VString &targetPath,
                              const VStringList &skipList)
{
    forEachControl(engineImportPaths, importPath, sourcePath, targetPath, skipList,
                   [](const VString &relativePath, const VUrl &url) {
                       // The row carries a single value, so the calling data function must have
                       // declared one column of the URL type.
                       VTest::newRow(relativePath.toLocal8Bit().constData()) << url;
                   });
}

void forEachControl(VZelEngine *engine, const VString &importPath, const VString &sourcePath,
                    const VString &targetPath, const VStringList &skipList,
                    ControlCallback callback)
{
    // A null engine counts as one without import paths: the callback is never called.
    forEachControl(engine ? engine->importPathList() : VStringList(), importPath, sourcePath,
                   targetPath, skipList, callback);
}

void addTestRowForEachControl(VZelEngine *engine, const VString &importPath,
                              const VString &sourcePath, const VString &targetPath,
                              const VStringList &skipList)
{
    addTestRowForEachControl(engine ? engine->importPathList() : VStringList(), importPath,
                             sourcePath, targetPath, skipList);
}

// Reports only the first obstacle, in the order tested here. The button is dereferenced at once,
// so it must not be null.
bool verifyButtonClickable(VBriskAbstractButton *button)
{
    const char *reason = nullptr;
    if (!button->window())
        reason = "doesn't have an associated window";
    else if (!button->isEnabled())
        reason = "is not enabled";
    else if (!button->isVisible())
        reason = "is not visible";
    else if (!(button->width() > 0))
        reason = "must have a width greater than 0";
    else if (!(button->height() > 0))
        reason = "must have a height greater than 0";
    if (!reason)
        return true;
    vWarning() << "button" << button << reason;
    return false;
}

bool clickButton(VBriskAbstractButton *button)
{
    return clickWith(button, &VBriskAbstractButton::clicked, false);
}

bool doubleClickButton(VBriskAbstractButton *button)
{
    return clickWith(button, &VBriskAbstractButton::doubleClicked, true);
}

VString visualFocusFailureMessage(VBriskControl *control)
{
    VString text;
    VDebug debug(&text);
    debug.nospace() << "control: " << control
                    << " activeFocus: " << (control->hasActiveFocus() ? "true" : "false")
                    << " focusReason: " << control->focusReason() << " activeFocusItem: ";
    const VBriskWindow *window = control->window();
    if (!window) {
        debug << VString(u"(unknown; control has no window)");
    } else {
        // The item is first written to a text of its own and then streamed as a string, so it
        // appears in quotes just like the fallback text above.
        VString item;
        VDebug(&item).nospace() << window->activeFocusItem();
        debug << item;
    }
    return text;
}

bool arePopupWindowsSupported()
{
    return false;
}

VString StyleInfo::styleName() const
{
    return VBriskStyle::name();
}

VString SystemEnvironment::value(const VString &name) const
{
    const char *value = std::getenv(name.toLocal8Bit().constData());
    // The text is copied at once, since a later setenv() may invalidate what getenv() returned. A
    // variable set to an empty text gives the same result as an unset one.
    return value ? VString::fromLocal8Bit(value) : VString();
}

bool SystemEnvironment::setValue(const VString &name, const VString &value)
{
    // The final 1 makes setenv() replace an existing value; with 0 it would keep the old one and
    // still report success.
    return ::setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1) == 0;
}

VZelComponent *ComponentCreator::createComponent(const VByteArray &data)
{
    VZelEngine *engine = vZelEngine(this);
    if (!engine) {
        vWarning().nospace() << this
                             << ": no engine created this object, so it cannot create components";
        return nullptr;
    }
    // The component is made without a parent and handed to the caller even in the error state, so
    // the caller must delete it in both cases.
    auto *component = new VZelComponent(engine);
    component->setData(data, VUrl());
    if (component->isError()) {
        vWarning().nospace().noquote()
            << this << ": Failed to create component from the following data:\n"
            << VDebug::toString(data);
    }
    return component;
}

VBriskStyleHelper::VBriskStyleHelper() = default;
VBriskStyleHelper::~VBriskStyleHelper() = default;

bool VBriskStyleHelper::updateStyle(const VString &style)
{
    // An empty style never takes this shortcut, so asking for it rebuilds the engine each time.
    if (!m_currentStyle.isEmpty() && m_currentStyle == style)
        return true;
    // The order matters: the old engine goes before the type registrations are cleared, and the
    // new one is made after that. Pointers obtained earlier from engine() dangle from here on.
    m_engine.reset();
    m_currentStyle = style;
    zelClearTypeRegistrations();
    m_engine = std::make_unique<VZelEngine>();
    VBriskStyle::setStyle(style);

    VZelComponent component(m_engine.get());
    // The probe document is loaded only after the style is selected, so that its Control is
    // resolved under the new style. The component is a local and is gone before the engine can be
    // replaced again.
    component.setData("import VyrBrisk\nimport VyrBrisk.Controls\n Control { }", VUrl());
    if (!component.isReady())
        vWarning() << "Failed to load component:" << component.errorString();
    return component.isReady();
}

} // namespace VBriskControlsTestUtils

VByteArray VBriskTest::Private::vActiveFocusFailureMessage(VBriskPopup *popup)
{
    VString text;
    VDebug debug(&text);
    debug.nospace().noquote() << "popup: " << popup << " window's activeFocusItem: ";
    // A null popup is accepted and reported like a popup without a window.
    const VBriskWindow *window = popup ? popup->window() : nullptr;
    if (window)
        debug << window->activeFocusItem();
    else
        debug << "(unknown; popup has no window)";
    return text.toUtf8();
}
