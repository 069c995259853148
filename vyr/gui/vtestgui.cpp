/*
 * Drives windows from test code: input calls build VWindowEvent records and hand them straight to
 * the window's receiveEvent(), while the wait functions poll a condition with the event loop
 * running. Mouse calls pass through mouseEvent() to send(); touch points are queued until
 * commit(). Both take their timestamps from advance(), which moves one counter for all windows.
 * Mouse events also share one set of held buttons, so a press left without its release shows up in
 * later mouse events, whatever their window.
 */
#include "vyr/gui/vtestgui.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vunavailablefacility.h"
#include "vyr/gui/vbriskitem.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vpointingdevice.h"
#include "vyr/gui/vwindow.h"

#include <algorithm>

namespace VTest {

unsigned long long lastMouseTimestamp = 0;

namespace {

// Buttons pressed through send() and not yet released. It outlives a single test function, so an
// unreleased button stays set for the next one.
Vyr::MouseButtons heldButtons;

// Processes events until `holds` is true or `timeout` ms have passed, asleep
// on the event loop in between (woken by an event, at the latest after
// 10 ms); it ends at once when the running test function is decided (a skip
// for a missing facility, a failure). True when `holds` became true.
template<class Holds> bool waitUntil(const Holds &holds, int timeout)
{
    VElapsedTimer timer;
    timer.start();
    for (;;) {
        // Tested before the time, so a timeout of 0 still gets one check, and a condition that
        // already holds returns without processing events.
        if (holds())
            return true;
        const long long left = timeout - timer.elapsed();
        if (left <= 0 || vWaitShouldEnd())
            return false;
        // The wait is cut to the time left: with a timeout of 25 and 18 ms elapsed it is 7 ms, not
        // 10.
        VEventDispatcher::current()->processEvents(VEventDispatcher::AllEvents |
                                                       VEventDispatcher::WaitForMoreEvents,
                                                   int(std::min<long long>(10, left)));
    }
}

bool waitFor(VWindow *window, int timeout, bool (VWindow::*state)() const)
{
    if (!window)
        return false;
    return waitUntil([window, state] { return (window->*state)(); }, timeout);
}

// The timestamp of the next event; a positive delay is also waited.
unsigned long long advance(int delay)
{
    if (delay < 0)
        delay = defaultMouseDelay();
    // The wait comes before the stamp is taken; input sent by handlers running meanwhile gets the
    // earlier stamps.
    if (delay > 0)
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, delay);
    // Adds at least 1 so that consecutive events differ: from 100, a delay of 0 gives 101 and a
    // delay of 20 gives 120.
    lastMouseTimestamp += unsigned(std::max(delay, 1));
    return lastMouseTimestamp;
}

// Builds one mouse event and delivers it before returning. The window must not be null, which
// mouseEvent() checks for its callers.
void send(VWindow *window, VWindowEvent::Type type, Vyr::MouseButton button,
          Vyr::KeyboardModifiers modifiers, const VPoint &position, int delay)
{
    VWindowEvent event;
    event.type = type;
    event.button = button;
    event.modifiers = modifiers;
    event.localPosition = VPointF(position);
    event.globalPosition = window->mapToGlobal(VPointF(position));
    event.timestamp = advance(delay);
    event.device = VPointingDevice::primaryPointingDevice();
    // The set changes before it is copied into the event, so a press includes its own button and a
    // release no longer does. With left held, pressing right reports both, and releasing left then
    // reports right alone. Other event types leave the set as it is.
    if (type == VWindowEvent::MousePress)
        heldButtons |= button;
    else if (type == VWindowEvent::MouseRelease)
        heldButtons &= ~Vyr::MouseButtons(button);
    event.buttons = heldButtons;
    window->receiveEvent(event);
}

} // namespace

int defaultMouseDelay()
{
    return 0;
}

bool vWaitForWindowExposed(VWindow *window, int timeout)
{
    return waitFor(window, timeout, &VWindow::isExposed);
}

bool vWaitForWindowActive(VWindow *window, int timeout)
{
    return waitFor(window, timeout, &VWindow::isActive);
}

void mouseEvent(MouseAction action, VWindow *window, Vyr::MouseButton button,
                Vyr::KeyboardModifiers modifiers, const VPoint &position, int delay)
{
    if (!window)
        return;
    switch (action) {
    case MousePress:
        send(window, VWindowEvent::MousePress, button, modifiers, position, delay);
        break;
    case MouseRelease:
        send(window, VWindowEvent::MouseRelease, button, modifiers, position, delay);
        break;
    case MouseClick:
        send(window, VWindowEvent::MousePress, button, modifiers, position, delay);
        send(window, VWindowEvent::MouseRelease, button, modifiers, position, delay);
        break;
    // Five events, each with the full delay: from stamp 0 they get 1 to 5 with a delay of 0, and
    // 20 to 100 with a delay of 20. The second press has already put the button in the held set,
    // so the double click reports it as held.
    case MouseDClick:
        send(window, VWindowEvent::MousePress, button, modifiers, position, delay);
        send(window, VWindowEvent::MouseRelease, button, modifiers, position, delay);
        send(window, VWindowEvent::MousePress, button, modifiers, position, delay);
        send(window, VWindowEvent::MouseDoubleClick, button, modifiers, position, delay);
        send(window, VWindowEvent::MouseRelease, button, modifiers, position, delay);
        break;
    // The button argument is not used here; buttons held during the move are still reported
    // through the held set.
    case MouseMove:
        send(window, VWindowEvent::MouseMove, Vyr::NoButton, modifiers, position, delay);
        break;
    }
}

void mousePress(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers,
                const VPoint &position, int delay)
{
    mouseEvent(MousePress, window, button, modifiers, position, delay);
}

void mouseRelease(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers,
                  const VPoint &position, int delay)
{
    mouseEvent(MouseRelease, window, button, modifiers, position, delay);
}

void mouseClick(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers,
                const VPoint &position, int delay)
{
    mouseEvent(MouseClick, window, button, modifiers, position, delay);
}

void mouseDClick(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers,
                 const VPoint &position, int delay)
{
    mouseEvent(MouseDClick, window, button, modifiers, position, delay);
}

void mouseMove(VWindow *window, const VPoint &position, int delay)
{
    mouseEvent(MouseMove, window, Vyr::NoButton, {}, position, delay);
}

VTouchEventSequence::VTouchEventSequence(VWindow *window, const VPointingDevice *device)
    : m_window(window), m_device(device)
{}

VTouchEventSequence::VTouchEventSequence(VTouchEventSequence &&other) noexcept
    : m_window(other.m_window), m_device(other.m_device), m_points(std::move(other.m_points))
{
    // The source's destructor also calls commit(); with its list emptied, the points are not sent
    // twice.
    other.m_points.clear();
}

VTouchEventSequence::~VTouchEventSequence()
{
    commit();
}

VTouchEventSequence &VTouchEventSequence::press(int pointId, const VPoint &position,
                                                VWindow *window)
{
    // A window given here becomes the target of the whole sequence, points queued earlier
    // included, because commit() reads m_window only when sending.
    if (window)
        m_window = window;
    m_points.append({VWindowEvent::TouchBegin, pointId, position});
    return *this;
}

VTouchEventSequence &VTouchEventSequence::move(int pointId, const VPoint &position, VWindow *window)
{
    if (window)
        m_window = window;
    m_points.append({VWindowEvent::TouchUpdate, pointId, position});
    return *this;
}

VTouchEventSequence &VTouchEventSequence::release(int pointId, const VPoint &position,
                                                  VWindow *window)
{
    if (window)
        m_window = window;
    m_points.append({VWindowEvent::TouchEnd, pointId, position});
    return *this;
}

void VTouchEventSequence::commit()
{
    // Without a window the queued points are dropped, not kept for a later commit().
    if (m_window) {
        for (const Point &p : m_points) {
            VWindowEvent event;
            event.type = VWindowEvent::Type(p.type);
            event.pointId = p.id;
            event.localPosition = VPointF(p.position);
            event.globalPosition = m_window->mapToGlobal(VPointF(p.position));
            // Each point takes the default delay and its own stamp: three points from 10 get 11,
            // 12 and 13.
            event.timestamp = advance(-1);
            event.device = m_device;
            m_window->receiveEvent(event);
        }
    }
    // Emptied so that the destructor does not send the points again; the sequence can then be
    // filled anew.
    m_points.clear();
}

// An unnamed result sends its points at the end of the full expression that made it; a named one
// waits for commit() or the end of its scope.
VTouchEventSequence touchEvent(VWindow *window, const VPointingDevice *device)
{
    return VTouchEventSequence(window, device);
}

} // namespace VTest

bool VBriskTest::vWaitForPolish(const VBriskItem *item, int timeout)
{
    if (!item)
        return false;
    return VTest::waitUntil([item] { return !item->isPolishScheduled(); }, timeout);
}

VByteArray VBriskTest::Private::vActiveFocusFailureMessage(const VBriskItem *item)
{
    VString text;
    VDebug debug(&text);
    // A null item is accepted: its policy prints as 0 and the text for a missing window follows.
    debug.nospace() << "item: " << item << " focusPolicy: " << int(item ? item->focusPolicy() : 0)
                    << " window's activeFocusItem: ";
    const VBriskWindow *window = item ? item->window() : nullptr;
    if (window)
        debug << window->activeFocusItem();
    else
        debug << "(unknown; item has no window)";
    return text.toUtf8();
}
