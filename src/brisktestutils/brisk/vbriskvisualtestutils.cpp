/*
 * Helpers that turn items into window coordinates, search and print item trees, and fetch
 * delegates from item views. Points pass through one rounding function, and both name searches and
 * callers share the same visibility test. The tree functions recurse through childItems() and
 * leave the starting item itself out.
 */
#include "brisktestutils/brisk/vbriskvisualtestutils.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstring.h"
#include "vyr/gui/vbriskitem.h"
#include "vyr/gui/vbriskitemview.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vtestgui.h"

#include <climits>
#include <cmath>

namespace VBriskVisualTestUtils {

namespace {

// Converting a NaN or out-of-range double to int is undefined behaviour, so those cases are
// settled before the cast: NaN gives 0 and 3e9 gives INT_MAX. In range, 2.5 gives 3 and -2.5 gives
// -3.
int roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::round(value); // halves away from zero
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

// Expects a non-null parent; findVisibleChild checks that. A child is tested before its own
// descendants, and these before its next sibling. A hidden or culled child is not returned, but
// its subtree is still searched.
VBriskItem *findChild(VBriskItem *parent, const VString &objectName)
{
    for (VBriskItem *child : parent->childItems()) {
        if (child->objectName() == objectName && isDelegateVisible(child))
            return child;
        if (VBriskItem *found = findChild(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

void centerOnScreen(VBriskWindow *window)
{
    if (!window)
        return;
    const VRect available = window->screen()->availableGeometry();
    const VPoint centre = available.center();
    window->setFramePosition(centre - VPoint(window->width() / 2, window->height() / 2));
}

void moveMouseAway(VBriskWindow *window)
{
    if (!window)
        return;
    const VRect frame = window->frameGeometry();
    VCursor::setPos(VPoint(frame.left() - 10, frame.bottom() + 10));
    VWindowEvent leave;
    leave.type = VWindowEvent::Leave;
    // Sent to the window directly, so that its leave handling does not depend on the platform
    // reporting the cursor move.
    window->receiveEvent(leave);
}

VPoint mapToWindow(const VBriskItem *item, double x, double y)
{
    // Without an item there is nothing to map through: the coordinates are only rounded.
    if (!item)
        return VPoint(roundToInt(x), roundToInt(y));
    const VPointF scene = item->mapToScene(VPointF(x, y));
    return VPoint(roundToInt(scene.x()), roundToInt(scene.y()));
}

VPoint mapToWindow(const VBriskItem *item, const VPointF &point)
{
    return mapToWindow(item, point.x(), point.y());
}

VPoint mapCenterToWindow(const VBriskItem *item)
{
    if (!item)
        return VPoint();
    // The halves are kept as doubles until after the mapping, so rounding happens once: an
    // unscaled 5 by 3 item at the scene's origin gives (2.5, 1.5), hence (3, 2).
    return mapToWindow(item, item->width() * 0.5, item->height() * 0.5);
}

VBriskItem *findVisibleChild(VBriskItem *parent, const VString &objectName)
{
    return parent ? findChild(parent, objectName) : nullptr;
}

bool isDelegateVisible(VBriskItem *item)
{
    return item && item->isVisible() && !item->isCulled();
}

void dumpTree(VBriskItem *parent, int depth)
{
    static const VString indentation(vsizetype(23), VChar(u' '));
    if (!parent)
        return;
    for (VBriskItem *child : parent->childItems()) {
        // Depth 3 is indented by 6 blanks; from depth 12 on, 24 would exceed the prepared string,
        // so it stays at 23.
        vDebug() << indentation.left(2 * depth >= 23 ? 23 : 2 * depth) << child;
        dumpTree(child, depth + 1);
    }
}

VBriskItem *findViewDelegateItem(VBriskItemView *itemView, int index,
                                 FindViewDelegateItemFlags flags)
{
    if (!itemView)
        return nullptr;
    // Pending layout work is finished first, for up to 5 seconds, so that the count and the
    // delegates read below belong to an up-to-date view.
    if (itemView->isPolishScheduled() && !VBriskTest::vWaitForPolish(itemView, 5000)) {
        vWarning() << "failed to polish" << itemView;
        return nullptr;
    }
    if (index < 0 || index >= itemView->count()) {
        vWarning() << "index" << index << "is out of bounds for" << itemView;
        return nullptr;
    }
    // Positioning comes before the lookup, so that the delegate is looked up with the view already
    // at its new place. A null from itemAtIndex is passed on without a warning.
    if (flags & CenterViewOnIndex)
        itemView->positionViewAtIndex(index, VBriskItemView::Center);
    return itemView->itemAtIndex(index);
}

} // namespace VBriskVisualTestUtils
