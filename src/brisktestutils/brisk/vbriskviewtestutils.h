#pragma once

// View creation, placement and loading of user-interface tests (namespaces
// VBriskViewTestUtils and VBriskTest). Loading a document into a view needs
// the engine's visual types, which this build does not have: initView and
// showView then report the view's error and return false, after the view
// raised the unavailable-facility skip.
//
//     std::unique_ptr<VBriskView> view(VBriskViewTestUtils::createView());
//     VVERIFY(VBriskTest::showView(*view, testFileUrl("a.zel")));

#include "vyr/core/vsize.h"

class VBriskView;
class VBriskWindow;
class VByteArray;
class VUrl;

namespace VBriskViewTestUtils {

// A view without parent (the caller owns it), 240 by 320, centred.
VBriskView *createView();
// Centres the frame of a window of `size` in its screen's available area.
void centerOnScreen(VBriskWindow *window, const VSize &size);
void centerOnScreen(VBriskWindow *window);
// Puts the cursor 100 right of and 100 below the view's top-right corner.
void moveMouseAway(VBriskView *view);

} // namespace VBriskViewTestUtils

namespace VBriskTest {

// Loads `url` into the view and waits while it loads; false (each error's
// text and a line feed appended to *errors) when it is not ready. A view of
// width or height 0 gets 100; except on Wayland the view is centred and,
// with moveMouseOut, the cursor moved away.
bool initView(VBriskView &view, const VUrl &url, bool moveMouseOut = true,
              VByteArray *errors = nullptr);
// initView, then shows the view and waits for it to be exposed, to have a
// root object and (unless frameless) to have been placed; false with a
// critical message when any of that fails.
bool showView(VBriskView &view, const VUrl &url);

} // namespace VBriskTest
