/*
 * Gives each window its own content item, whose back pointer is what VBriskItem::window() finds at
 * the top of the tree; setting a view's source records the URL and ends in status Error.
 */
#include "vyr/gui/vbriskwindow.h"

#include "vyr/core/vunavailablefacility.h"
#include "vyr/gui/vbriskitem.h"

const char *const vBriskUnavailableReason =
    "not available in this build (no scene graph, visual types or controls in the stand-in)";

VBriskWindow::VBriskWindow(VWindow *parent)
    : VWindow(parent), m_contentItem(std::make_unique<VBriskItem>())
{
    m_contentItem->m_window = this;
}

// Defined here because destroying the content item needs the full type of VBriskItem.
VBriskWindow::~VBriskWindow() = default;

VBriskItem *VBriskWindow::activeFocusItem() const
{
    return nullptr;
}

VBriskView::VBriskView(VWindow *parent) : VBriskWindow(parent) {}

VBriskView::~VBriskView() = default;

VObject *VBriskView::rootObject() const
{
    return nullptr;
}

void VBriskView::setSource(const VUrl &url)
{
    m_source = url;
    const char *facility = "VBriskView::setSource";
    vUnavailableFacility(facility, vBriskUnavailableReason);
    m_status = Error;
    // Replaces the list, so repeated calls still leave one error.
    m_errors = {Error_{VString::fromUtf8(facility) + VString(u": ") +
                       VString::fromUtf8(vBriskUnavailableReason)}};
}
