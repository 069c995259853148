/*
 * Creates, places and loads views for tests, in layers: showView relies on initView, which uses
 * the placement helpers once the document is ready. Loading and showing both depend on events, so
 * the waits process them in loops. Failures come back as false, with the reasons going into the
 * caller's byte array or the critical log.
 */
#include "brisktestutils/brisk/vbriskviewtestutils.h"

#include "brisktestutils/brisk/vbriskvisualtestutils.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdeadlinetimer.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vguiapplication.h"
#include "vyr/gui/vtestgui.h"

#include <algorithm>
#include <thread>

namespace VBriskViewTestUtils {

VBriskView *createView()
{
    auto *view = new VBriskView;
    view->resize(240, 320);
    centerOnScreen(view, VSize(240, 320));
    return view;
}

void centerOnScreen(VBriskWindow *window, const VSize &size)
{
    if (!window)
        return;
    const VPoint centre = window->screen()->availableGeometry().center();
    // The frame's top-left corner is the centre minus half the size: a 240 by 320 window around a
    // centre of (960, 540) goes to (840, 380). Odd sizes lose half a pixel to the integer
    // division.
    window->setFramePosition(centre - VPoint(size.width() / 2, size.height() / 2));
}

void centerOnScreen(VBriskWindow *window)
{
    if (window)
        centerOnScreen(window, window->size());
}

void moveMouseAway(VBriskView *view)
{
    if (view)
        VCursor::setPos(view->geometry().topRight() + VPoint(100, 100));
}

} // namespace VBriskViewTestUtils

namespace VBriskTest {

bool initView(VBriskView &view, const VUrl &url, bool moveMouseOut, VByteArray *errors)
{
    const bool wayland =
        VGuiApplication::platformName().compare(VString(u"wayland"), Vyr::CaseInsensitive) == 0;
    view.setSource(url);
    // Any status other than Loading ends this wait, so a failed load also gets out of the loop and
    // is sorted out by the Ready check below.
    while (view.status() == VBriskView::Loading)
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, 10);
    if (view.status() != VBriskView::Ready) {
        if (errors) {
            for (const VBriskView::Error_ &error : view.errors()) {
                errors->append(error.toString().toLocal8Bit());
                errors->append('\n');
            }
        }
        return false;
    }
    // Width and height are checked separately so that a size given by the document survives: 0 by
    // 50 becomes 100 by 50. This has to precede the centring, which reads the window's size.
    if (view.width() == 0)
        view.resize(100, view.height());
    if (view.height() == 0)
        view.resize(view.width(), 100);
    // Wayland does not let a client choose the position of its own top-level windows or move the
    // pointer freely, so both placement steps are left out.
    if (wayland)
        return true;
    VBriskViewTestUtils::centerOnScreen(&view);
    if (moveMouseOut)
        VBriskViewTestUtils::moveMouseAway(&view);
    return true;
}

bool showView(VBriskView &view, const VUrl &url)
{
    VByteArray errors;
    if (!initView(view, url, true, &errors)) {
        vCritical() << errors;
        return false;
    }
    // Taken before show(), as the reference for the placement check at the end.
    const VPoint framePosition = view.framePosition();
    view.show();
    if (!VTest::vWaitForWindowExposed(&view)) {
        vCritical() << "vWaitForWindowExposed() failed";
        return false;
    }
    if (!view.rootObject()) {
        vCritical() << "View has no root object";
        for (const VBriskView::Error_ &error : view.errors())
            vCritical() << error.toString();
        return false;
    }
    // With a title bar or border, the client area starts at an offset from the frame, so a
    // geometry corner that differs from the remembered frame position shows that the decorated
    // window was placed. A frameless window has no such offset and would wait out the full 5
    // seconds, hence the exception.
    if (!(view.flags() & VWindow::FramelessWindowHint)) {
        VDeadlineTimer deadline(5000, Vyr::PreciseTimer);
        while (view.geometry().topLeft() == framePosition && !deadline.hasExpired()) {
            VCoreApplication::processEvents();
            VCoreApplication::sendPostedEvents(nullptr, 52);
            // The pause never runs past the deadline: with 4 ms left it sleeps 4 ms rather than
            // 10, and with nothing left it is skipped.
            const auto left = std::min<long long>(10, deadline.remainingTime());
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(left));
        }
        // The loop ends on success as well as on timeout, so the position is compared once more to
        // tell them apart.
        if (view.geometry().topLeft() == framePosition) {
            vCritical() << "Position failed to update";
            return false;
        }
    }
    return true;
}

} // namespace VBriskTest
