#pragma once

// Window, coordinate and item utilities of user-interface tests (namespace
// VBriskVisualTestUtils). They run on the test's main thread and report
// through log messages; none fails a test by itself.
//
//     VPoint centre = VBriskVisualTestUtils::mapCenterToWindow(button);
//     VTest::mouseClick(window, Vyr::LeftButton, {}, centre);

#include "vyr/core/vflags.h"
#include "vyr/core/vpoint.h"

class VBriskItem;
class VBriskItemView;
class VBriskWindow;
class VString;

namespace VBriskVisualTestUtils {

enum FindViewDelegateItemFlag { CenterViewOnIndex = 1 };
V_DECLARE_FLAGS(FindViewDelegateItemFlags, FindViewDelegateItemFlag)

// Centres the window's frame in its screen's available area.
void centerOnScreen(VBriskWindow *window);
// Puts the cursor at the frame's left edge - 10, bottom edge + 10 and sends
// the window a leave event.
void moveMouseAway(VBriskWindow *window);

// The item point mapped to the scene, each coordinate the nearest integer
// (halves away from zero), limited to the int range.
VPoint mapToWindow(const VBriskItem *item, double x, double y);
VPoint mapToWindow(const VBriskItem *item, const VPointF &point);
VPoint mapCenterToWindow(const VBriskItem *item);

// The first descendant with that object name (depth first, in child order)
// that is visible and not culled; null when none.
VBriskItem *findVisibleChild(VBriskItem *parent, const VString &objectName);
bool isDelegateVisible(VBriskItem *item);
// One debug message per descendant item: its indentation (2 blanks per
// level, at most 23) quoted, then the item.
void dumpTree(VBriskItem *parent, int depth = 0);

// The view's delegate at `index`; null (with a warning) when the view cannot
// finish polishing or the index is outside its rows.
VBriskItem *findViewDelegateItem(VBriskItemView *itemView, int index,
                                 FindViewDelegateItemFlags flags = {});

} // namespace VBriskVisualTestUtils
