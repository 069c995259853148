/*
 * Constructs the control, popup, menu and tap handler classes by handing the parent to the base
 * class, and answers item and selection lookups with null. The lookups ignore their arguments, so
 * callers must be ready for a null result.
 */
#include "vyr/gui/vbriskcontrols.h"

VBriskControl::VBriskControl(VBriskItem *parent) : VBriskItem(parent) {}
VBriskControl::~VBriskControl() = default;

VBriskAbstractButton::VBriskAbstractButton(VBriskItem *parent) : VBriskControl(parent) {}
VBriskAbstractButton::~VBriskAbstractButton() = default;

VBriskPopup::VBriskPopup(VObject *parent) : VObject(parent) {}
VBriskPopup::~VBriskPopup() = default;

VBriskMenu::VBriskMenu(VObject *parent) : VBriskPopup(parent) {}
VBriskMenu::~VBriskMenu() = default;

// std::make_unique needs the full definition of VBriskMenuItemPrivate here. Each menu item
// allocates its own private object on construction.
VBriskMenuItem::VBriskMenuItem(VBriskItem *parent)
    : VBriskAbstractButton(parent), d(std::make_unique<VBriskMenuItemPrivate>())
{}
VBriskMenuItem::~VBriskMenuItem() = default;

VBriskTapHandler::VBriskTapHandler(VObject *parent) : VObject(parent) {}
VBriskTapHandler::~VBriskTapHandler() = default;

VBriskItem *VBriskHeaderViewBase::itemAtCell(const VPoint &) const
{
    return nullptr;
}

VBriskItem *VBriskTableView::itemAtCell(const VPoint &) const
{
    return nullptr;
}

VBriskItem *VBriskTableView::itemAtIndex(const VModelIndex &) const
{
    return nullptr;
}

// Null for every table view, so check the result before using it.
VItemSelectionModel *VBriskTableView::selectionModel() const
{
    return nullptr;
}

VBriskItem *VBriskMenu::itemAt(int) const
{
    return nullptr;
}
