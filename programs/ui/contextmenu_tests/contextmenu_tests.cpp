/*
 * Drives context menus with synthetic right clicks and then inspects the menu objects found below
 * the window. Most tests follow one path: a helper loads a document, showWindow() shows its
 * window, the mouse acts on the centre of an item, and firstMenu() tells whether a menu exists
 * yet. Whether the press or the release opens the menu is read once from the platform theme in
 * initTestCase(), and the tests that split a click into its two halves branch on it. Opening is
 * waited for, while existence is checked at once.
 */
#include "contextmenu_tests.h"

#include "brisktestutils/brisk/vbriskapplicationhelper.h"
#include "brisktestutils/brisk/vbriskviewtestutils.h"
#include "brisktestutils/brisk/vbriskvisualtestutils.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vguiapplication_p.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/zelengine/vzelobject.h"

using namespace Vyr::StringLiterals;
using VBriskVisualTestUtils::mapCenterToWindow;
using VBriskVisualTestUtils::VBriskApplicationHelper;

namespace {

// Null means that no menu object exists below the root, which several tests use as proof that none
// has been created yet. With more than one menu in the tree the result is just the first found, so
// such tests look up by name or count them.
VBriskMenu *firstMenu(const VObject *root)
{
    return root ? root->findChild<VBriskMenu *>() : nullptr;
}

// Press and release are separate helpers so that a test can look at the menu while the button is
// still down.
void rightPress(VWindow *window, const VPoint &point)
{
    VTest::mousePress(window, Vyr::RightButton, {}, point);
}

void rightRelease(VWindow *window, const VPoint &point)
{
    VTest::mouseRelease(window, Vyr::RightButton, {}, point);
}

void rightClick(VWindow *window, const VPoint &point)
{
    VTest::mouseClick(window, Vyr::RightButton, {}, point);
}

// Writes a property the root object's document declares.
bool setDocumentProperty(VObject *object, const char *name, const VVariant &value)
{
    // The cast gives null for a null object or one of another type, so both cases return false
    // instead of writing anything.
    auto *declared = dynamic_cast<VZelObject *>(object);
    return declared && declared->setProperty(name, value);
}

} // namespace

contextmenu_tests::contextmenu_tests() : VZelDataTest("data", FailOnWarnings, "data") {}

contextmenu_tests::~contextmenu_tests() = default;

void contextmenu_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    VCoreApplication::setAttribute(Vyr::NoNativeMenuWindowsAttribute, true);
    // Read once here, before any test function needs it; customContextMenu() and
    // menuItemShouldntTriggerOnRelease() choose their expectations by it.
    contextMenuTriggeredOnRelease =
        VGuiApplicationPrivate::platform_theme->themeHint(VPlatformTheme::ContextMenuOnMouseRelease)
            .toBool();
}

// Calls vVerify() directly because a failed check has to return a null pointer here. The failure
// is already recorded by then, so callers just return without reporting again.
VBriskWindow *contextmenu_tests::showWindow(VBriskApplicationHelper &helper)
{
    if (!VTest::vVerify(helper.ready, "helper.ready", helper.failureMessage().constData(), __FILE__,
                        __LINE__))
        return nullptr;
    helper.window->show();
    if (!VTest::vVerify(VTest::vWaitForWindowExposed(helper.window),
                        "VTest::vWaitForWindowExposed(window)", nullptr, __FILE__, __LINE__))
        return nullptr;
    return helper.window;
}

// The helper is local, so the document is loaded anew for each call. Callers do nothing after this
// call, so a failed check in here needs no further handling by them.
void contextmenu_tests::rightClickOpensMenu(const VString &document)
{
    VBriskApplicationHelper helper(this, document);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    rightClick(window, mapCenterToWindow(window->contentItem()));
    VBriskMenu *menu = firstMenu(window);
    VVERIFY(menu);
    VTRY_VERIFY(menu->isOpened());
}

void contextmenu_tests::customContextMenu_data()
{
    VTest::addColumn<VString>("zelFileName");
    VTest::newRow("Rectangle") << u"customContextMenuOnRectangle.zel"_s;
    VTest::newRow("Label") << u"customContextMenuOnLabel.zel"_s;
    VTest::newRow("Control") << u"customContextMenuOnControl.zel"_s;
    VTest::newRow("NestedRectangle") << u"customContextMenuOnNestedRectangle.zel"_s;
    VTest::newRow("Pane") << u"customContextMenuOnPane.zel"_s;
}

void contextmenu_tests::customContextMenu()
{
    VFETCH(VString, zelFileName);
    VBriskApplicationHelper helper(this, zelFileName);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    auto *tomato = window->findChild<VBriskItem *>(u"tomato"_s);
    VVERIFY(tomato);

    // One point serves both press and release, so the two halves form a click without movement.
    const VPoint tomatoCenter = mapCenterToWindow(tomato);
    rightPress(window, tomatoCenter);
    VBriskMenu *menu = firstMenu(window);
    // On a platform that opens on release, the press alone must not even create the menu;
    // otherwise the menu must be open before the button goes up.
    if (contextMenuTriggeredOnRelease) {
        VVERIFY(!menu);
    } else {
        VVERIFY(menu);
        VTRY_VERIFY(menu->isOpened());
    }

    rightRelease(window, tomatoCenter);
    // The earlier lookup gave null in the release case, so it is repeated. In the press case the
    // pointer from the press is kept, which checks that the same menu is still open after the
    // release.
    if (contextMenuTriggeredOnRelease)
        menu = firstMenu(window);
    VVERIFY(menu);
    VTRY_VERIFY(menu->isOpened());
    // Relative to the parent item; compared with the library's fuzzy rule.
    VCOMPARE(menu->position().x(), 50.0);
    VCOMPARE(menu->position().y(), 50.0);
}

void contextmenu_tests::sharedContextMenu()
{
    VBriskApplicationHelper helper(this, u"sharedContextMenuOnRectangle.zel"_s);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    auto *tomato = window->findChild<VBriskItem *>(u"tomato"_s);
    VVERIFY(tomato);
    auto *reallyRipeTomato = window->findChild<VBriskItem *>(u"really ripe tomato"_s);
    VVERIFY(reallyRipeTomato);

    rightClick(window, mapCenterToWindow(tomato));
    VList<VBriskMenu *> menus = window->findChildren<VBriskMenu *>();
    VCOMPARE(menus.size(), 1);
    // A guarded pointer turns null if the menu is destroyed, so the check after the second click
    // can tell a surviving menu from a deleted one.
    VPointer<VBriskMenu> menu = menus.first();
    VTRY_VERIFY(menu->isOpened());
    VCOMPARE(menu->parentItem(), tomato);
    VCOMPARE(menu->itemAt(0)->property("text").toString(), u"Eat tomato"_s);

    menu->close();
    // The first menu has to be gone from view before the next click, so that the later wait for
    // isOpened() observes a new opening and not the old one.
    VTRY_VERIFY(!menu->isVisible());

    rightClick(window, mapCenterToWindow(reallyRipeTomato));
    // The same menu object lives on.
    VVERIFY(menu);
    menus = window->findChildren<VBriskMenu *>();
    // Still one menu, and the same object: the second click moved it to the other item instead of
    // creating another. The parent and the text of its first entry show that it now serves that
    // item.
    VCOMPARE(menus.size(), 1);
    VCOMPARE(menus.last(), menu.data());
    VTRY_VERIFY(menu->isOpened());
    VCOMPARE(menu->parentItem(), reallyRipeTomato);
    VCOMPARE(menu->itemAt(0)->property("text").toString(), u"Eat really ripe tomato"_s);
}

void contextmenu_tests::tapHandler()
{
    VBriskApplicationHelper helper(this, u"tapHandler.zel"_s);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    VSignalSpy contextMenuOpenedSpy(window, "contextMenuOpened()");
    // The signal is named by a string, so a mismatch would show up only at run time; without this
    // check a count of zero could mean a bad signature.
    VVERIFY(contextMenuOpenedSpy.isValid());

    auto *tapHandler = window->findChild<VObject *>(u"tapHandler"_s);
    VVERIFY(tapHandler);
    VSignalSpy tappedSpy(tapHandler, "tapped(VEventPoint,Vyr::MouseButton)");
    VVERIFY(tappedSpy.isValid());

    rightClick(window, mapCenterToWindow(window->contentItem()));
    VVERIFY(firstMenu(window));
    // Waits for the menu first; by then the tap must have been counted exactly once, so neither
    // the handler nor the menu keeps the click from the other.
    VTRY_COMPARE(contextMenuOpenedSpy.count(), 1);
    VCOMPARE(tappedSpy.count(), 1);
}

void contextmenu_tests::notAttachedToItem()
{
    // The expected warning must be announced before the helper loads the document, since loading
    // is what produces it and this test object is constructed with FailOnWarnings. The document
    // must still load.
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u".*ContextMenu must be attached to an Item"_s));
    VBriskApplicationHelper helper(this, u"notAttachedToItem.zel"_s);
    VVERIFY2(helper.ready, helper.failureMessage().constData());
}

void contextmenu_tests::nullMenu()
{
    VBriskApplicationHelper helper(this, u"nullMenu.zel"_s);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    rightClick(window, mapCenterToWindow(window->contentItem()));
    VVERIFY(!firstMenu(window));
}

void contextmenu_tests::idOnMenu()
{
    rightClickOpensMenu(u"idOnMenu.zel"_s);
}

// Both rows expect the same result: the menu opens whether or not the document is also told to
// show it itself.
void contextmenu_tests::createOnRequested_data()
{
    VTest::addColumn<bool>("programmaticShow");
    VTest::newRow("auto") << false;
    VTest::newRow("manual") << true;
}

void contextmenu_tests::createOnRequested()
{
    VFETCH(bool, programmaticShow);

    VBriskView window;
    VVERIFY(VBriskTest::showView(window, testFileUrl("customContextMenuOnRequested.zel")));

    auto *tomato = window.findChild<VBriskItem *>(u"tomato"_s);
    VVERIFY(tomato);
    const VPoint tomatoCenter = mapCenterToWindow(tomato);

    VObject *root = window.rootObject();
    // Set before the click, because the document's handling of the request depends on it.
    VVERIFY(setDocumentProperty(root, "showItToo", programmaticShow));

    rightClick(&window, tomatoCenter);
    VBriskMenu *menu = firstMenu(&window);
    VVERIFY(menu);
    VTRY_VERIFY(menu->isOpened());
    // The document records where the request came from; it must be the clicked point, in the
    // window coordinates that mapCenterToWindow() returned.
    VCOMPARE(root->property("pressPos").value<VPoint>(), tomatoCenter);
}

void contextmenu_tests::drawerShouldntPreventOpening()
{
    rightClickOpensMenu(u"drawer.zel"_s);
}

void contextmenu_tests::explicitMenuPreventsBuiltInMenu()
{
    VBriskApplicationHelper helper(this, u"tapHandlerMenuOverride.zel"_s);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    auto *textArea = window->findChild<VBriskItem *>(u"textArea"_s);
    VVERIFY(textArea);
    auto *tapHandler = window->findChild<VBriskTapHandler *>();
    VVERIFY(tapHandler);
    VSignalSpy tappedSpy(tapHandler, &VBriskTapHandler::tapped);
    auto *windowMenu = window->findChild<VBriskMenu *>(u"windowMenu"_s);
    // The menu is looked up by name and already exists before the click, so firstMenu() would not
    // tell it apart from a built-in one.
    VVERIFY(windowMenu);

    rightClick(window, mapCenterToWindow(window->contentItem()));
    // The text area's built-in menu was not made.
    VCOMPARE(textArea->findChild<VBriskMenu *>(), nullptr);
    VTRY_VERIFY(windowMenu->isOpened());
    // Opening the explicit menu must not swallow the tap, nor deliver it twice.
    VCOMPARE(tappedSpy.count(), 1);
}

void contextmenu_tests::menuItemShouldntTriggerOnRelease()
{
    VBriskApplicationHelper helper(this, u"windowedContextMenuOnControl.zel"_s);
    VBriskWindow *window = showWindow(helper);
    if (!window)
        return;

    auto *tomato = window->findChild<VBriskItem *>(u"tomato"_s);
    VVERIFY(tomato);
    VSignalSpy triggeredSpy(window, "triggered(VObject*)");
    VVERIFY(triggeredSpy.isValid());

    const VPoint tomatoCenter = mapCenterToWindow(tomato);
    rightPress(window, tomatoCenter);
    VBriskMenu *menu = firstMenu(window);
    // Both pointers are filled in exactly one of the two branches on
    // contextMenuTriggeredOnRelease: after the press, or after the release. The final checks rely
    // on that.
    VBriskMenuItem *firstMenuItem = nullptr;
    VBriskMenuItemPrivate *menuItemPrivate = nullptr;
    if (!contextMenuTriggeredOnRelease) {
        VVERIFY(menu);
        VTRY_VERIFY(menu->isOpened());
        firstMenuItem = dynamic_cast<VBriskMenuItem *>(menu->itemAt(0));
        VVERIFY(firstMenuItem);
        // The menu has opened while the button is held, yet its first entry must not count as
        // hovered or pressed.
        VCOMPARE(firstMenuItem->isHighlighted(), false);
        menuItemPrivate = VBriskMenuItemPrivate::get(firstMenuItem);
        VVERIFY(menuItemPrivate);
    } else {
        VVERIFY(!menu);
    }

    rightRelease(window, tomatoCenter);
    if (contextMenuTriggeredOnRelease) {
        menu = firstMenu(window);
        VVERIFY(menu);
        VTRY_VERIFY(menu->isOpened());
        firstMenuItem = dynamic_cast<VBriskMenuItem *>(menu->itemAt(0));
        VVERIFY(firstMenuItem);
        menuItemPrivate = VBriskMenuItemPrivate::get(firstMenuItem);
    } else {
        // The release that ends the opening click must leave the menu open.
        VVERIFY(menu->isOpened());
    }

    // Three signs that the release did not activate the entry: its timer was not started, it is
    // not highlighted, and the window's triggered signal was never emitted.
    VCOMPARE(menuItemPrivate->animateTimer, 0);
    VCOMPARE(firstMenuItem->isHighlighted(), false);
    VCOMPARE(triggeredSpy.size(), 0);
}
