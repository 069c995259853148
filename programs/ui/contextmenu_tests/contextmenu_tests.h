#pragma once

// The attached context menu of the controls, from the outside: a right click
// on an item opens the menu its document declares, a menu shared by several
// items, tap handlers, drawers and a text area's built-in menu, menus made on
// request, and a release that must not trigger the first menu item. The
// whole test object runs once per controls style.

#include "brisktestutils/vzeldatatest.h"

class VBriskWindow;

namespace VBriskVisualTestUtils {
class VBriskApplicationHelper;
}

class contextmenu_tests : public VZelDataTest
{
    V_OBJECT(contextmenu_tests, VZelDataTest)
public:
    contextmenu_tests();
    ~contextmenu_tests() override;

    void initTestCase() override;

private:
    void customContextMenu_data();
    void customContextMenu();
    void sharedContextMenu();
    void tapHandler();
    void notAttachedToItem();
    void nullMenu();
    void idOnMenu();
    void createOnRequested_data();
    void createOnRequested();
    void drawerShouldntPreventOpening();
    void explicitMenuPreventsBuiltInMenu();
    void menuItemShouldntTriggerOnRelease();

    // Shows the helper's window after checking that the helper is ready;
    // null when a check failed (the test function then returns).
    VBriskWindow *showWindow(VBriskVisualTestUtils::VBriskApplicationHelper &helper);
    // Loads the document and checks that a right click at the centre of the
    // content item opens a menu.
    void rightClickOpensMenu(const VString &document);

    // Whether the platform opens context menus on the release of the mouse
    // button instead of on the press.
    bool contextMenuTriggeredOnRelease = false;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(customContextMenu_data)
    V_SLOT(customContextMenu)
    V_SLOT(sharedContextMenu)
    V_SLOT(tapHandler)
    V_SLOT(notAttachedToItem)
    V_SLOT(nullMenu)
    V_SLOT(idOnMenu)
    V_SLOT(createOnRequested_data)
    V_SLOT(createOnRequested)
    V_SLOT(drawerShouldntPreventOpening)
    V_SLOT(explicitMenuPreventsBuiltInMenu)
    V_SLOT(menuItemShouldntTriggerOnRelease)
    V_META_END
};
