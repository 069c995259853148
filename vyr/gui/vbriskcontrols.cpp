#include "vyr/gui/vbriskcontrols.h"

VBriskControl::VBriskControl(VBriskItem *parent) : VBriskItem(parent) {}
VBriskControl::~VBriskControl() = default;

VBriskAbstractButton::VBriskAbstractButton(VBriskItem *parent) : VBriskControl(parent) {}
VBriskAbstractButton::~VBriskAbstractButton() = default;

VBriskPopup::VBriskPopup(VObject *parent) : VObject(parent) {}
VBriskPopup::~VBriskPopup() = default;
