/*
 * Sends simulated pointer and key input to a window. The pointer functions sort the device into a
 * kind and pass the action on as mouse, touch or tablet events; an unsuitable device only causes a
 * warning. The combined gestures and PointLerper are built from these single steps, so they work
 * with the same devices. Tablet events share the button and modifiers of the last press as well as
 * the test library's running timestamp. The key simulator and the signal spy stand apart from this
 * path.
 */
#include "brisktestutils/brisk/vbriskpointerutils.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmetaobject.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vpointingdevice.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/gui/vwindowsysteminterface.h"

#include <cmath>

namespace {

using DeviceType = VPointingDevice::DeviceType;

// What the last tablet press left for the tablet moves after it.
Vyr::MouseButton tabletButton = Vyr::NoButton;
Vyr::KeyboardModifiers tabletModifiers;

enum class DeviceKind { Mouse, Touch, Tablet, Other };

DeviceKind kindOf(const VPointingDevice *device)
{
    // A null device falls into the kind that callers answer with a warning, so it is not
    // dereferenced.
    if (!device)
        return DeviceKind::Other;
    switch (device->type()) {
    case DeviceType::Mouse:
    // A touch pad is handled as a mouse because it moves a cursor instead of reporting touch
    // points on the window.
    case DeviceType::TouchPad:
        return DeviceKind::Mouse;
    case DeviceType::TouchScreen:
        return DeviceKind::Touch;
    case DeviceType::Puck:
    case DeviceType::Stylus:
    case DeviceType::Airbrush:
        return DeviceKind::Tablet;
    default:
        return DeviceKind::Other;
    }
}

// A negative delay asks for the default, and a default of 0 is raised to 1. An explicit 0 stays 0.
int pointerDelay(int delay)
{
    if (delay >= 0)
        return delay;
    const int fallback = VTest::defaultMouseDelay();
    return fallback == 0 ? 1 : fallback;
}

void sendTablet(const VPointingDevice *device, VBriskWindow *window, const VPoint &point,
                Vyr::MouseButtons buttons, double pressure, Vyr::KeyboardModifiers modifiers,
                int delay)
{
    // The delay is not waited for; it only advances the event's timestamp. It must not be
    // negative, as the conversion to unsigned would turn it into a huge step.
    VTest::lastMouseTimestamp += unsigned(delay);
    const VPointF local(point); // device-pixel ratio 1
    // Without a window there is nothing to map with, so the local position also serves as the
    // global one.
    const VPointF global = window ? window->mapToGlobal(local) : local;
    VWindowSystemInterface::handleTabletEvent(window, VTest::lastMouseTimestamp, device, local,
                                              global, buttons, pressure, 0, 0, 0, 0, 0, modifiers);
}

int roundHalfAway(double v)
{
    return int(std::lround(v));
}

} // namespace

namespace VBriskTest {

void pointerPress(const VPointingDevice *device, VBriskWindow *window, int pointId,
                  const VPoint &point, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers,
                  int delay)
{
    switch (kindOf(device)) {
    case DeviceKind::Mouse:
        VTest::mousePress(window, button, modifiers, point, pointerDelay(delay));
        break;
    case DeviceKind::Touch:
        // Touch input uses the point id but ignores the button, the modifiers and the delay. The
        // flush afterwards delivers a touch event that the window may be holding back, so the
        // caller sees its effect on return.
        VTest::touchEvent(window, device).press(pointId, point, window).commit();
        VBriskTouchUtils::flush(window);
        break;
    case DeviceKind::Tablet:
        // pointerMove() has no parameters for button and modifiers, so the tablet moves that
        // follow take them from here. The values are kept once for the whole program, not per
        // device.
        tabletButton = button;
        tabletModifiers = modifiers;
        sendTablet(device, window, point, button, 0.8, modifiers, pointerDelay(delay));
        break;
    case DeviceKind::Other:
        vWarning() << "can't send a press event from" << device;
        break;
    }
}

void pointerMove(const VPointingDevice *device, VBriskWindow *window, int pointId,
                 const VPoint &point, int delay)
{
    switch (kindOf(device)) {
    case DeviceKind::Mouse:
        VTest::mouseMove(window, point, pointerDelay(delay));
        break;
    case DeviceKind::Touch:
        VTest::touchEvent(window, device).move(pointId, point, window).commit();
        VBriskTouchUtils::flush(window);
        break;
    case DeviceKind::Tablet:
        // A tablet move keeps the default delay whatever is asked.
        sendTablet(device, window, point, tabletButton, tabletButton == Vyr::NoButton ? 0.0 : 0.75,
                   tabletModifiers, VTest::defaultMouseDelay());
        break;
    case DeviceKind::Other:
        vWarning() << "can't send a move event from" << device;
        break;
    }
}

void pointerRelease(const VPointingDevice *device, VBriskWindow *window, int pointId,
                    const VPoint &point, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers,
                    int delay)
{
    switch (kindOf(device)) {
    case DeviceKind::Mouse:
        VTest::mouseRelease(window, button, modifiers, point, pointerDelay(delay));
        break;
    case DeviceKind::Touch:
        VTest::touchEvent(window, device).release(pointId, point, window).commit();
        VBriskTouchUtils::flush(window);
        break;
    case DeviceKind::Tablet:
        // A release reports no buttons and no pressure; the `button` argument is used only for a
        // mouse.
        sendTablet(device, window, point, Vyr::NoButton, 0, modifiers, pointerDelay(delay));
        break;
    case DeviceKind::Other:
        vWarning() << "can't send a release event from" << device;
        break;
    }
}

void pointerMoveAndPress(const VPointingDevice *device, VBriskWindow *window, int pointId,
                         const VPoint &point, Vyr::MouseButton button,
                         Vyr::KeyboardModifiers modifiers, int delay)
{
    // The requested delay belongs to the move; the press after it gets -1 and so the default.
    pointerMove(device, window, pointId, point, delay);
    pointerPress(device, window, pointId, point, button, modifiers, -1);
}

void pointerMoveAndRelease(const VPointingDevice *device, VBriskWindow *window, int pointId,
                           const VPoint &point, Vyr::MouseButton button,
                           Vyr::KeyboardModifiers modifiers, int delay)
{
    pointerMove(device, window, pointId, point, delay);
    pointerRelease(device, window, pointId, point, button, modifiers, -1);
}

void pointerFlick(const VPointingDevice *device, VBriskWindow *window, int pointId,
                  const VPoint &from, const VPoint &to, int duration, Vyr::MouseButton button,
                  Vyr::KeyboardModifiers modifiers, int delay)
{
    pointerMove(device, window, pointId, from, delay);
    pointerPress(device, window, pointId, from, button, modifiers, -1);
    const VPoint d = to - from;
    // Five moves share the distance and the duration. For a distance of 12 the offsets are 2, 5,
    // 7, 10 and 12, and a duration of 52 gives each move a delay of 10 by integer division. Each
    // offset is computed from the start, so rounding errors do not add up.
    for (int i = 1; i <= 5; ++i) {
        const VPoint step(roundHalfAway(d.x() * i / 5.0), roundHalfAway(d.y() * i / 5.0));
        pointerMove(device, window, pointId, from + step, duration / 5);
    }
    // The end point is sent once more with the default delay, so the pointer rests there before
    // the release.
    pointerMove(device, window, pointId, to, -1);
    pointerRelease(device, window, pointId, to, button, modifiers, -1);
}

} // namespace VBriskTest

void VBriskTouchUtils::flush(VBriskWindow *window)
{
    if (window && window->hasDelayedTouchEvent())
        window->flushDelayedTouchEvent();
}

namespace VBriskVisualTestUtils {

// The conversion to int cuts off the fraction: from 0 to 10, t = 0.25 gives 2 and t = 0.75 gives
// 7. At t = 0 and t = 1 the results are exactly `from` and `to`.
VPoint lerpPoints(const VPoint &from, const VPoint &to, double t)
{
    return VPoint(int(std::fma(double(to.x() - from.x()), t, double(from.x()))),
                  int(std::fma(double(to.y() - from.y()), t, double(from.y()))));
}

// The starting position is only remembered, not sent; without a device the primary pointing device
// is used.
PointLerper::PointLerper(VBriskWindow *window, const VPoint &startingPosition,
                         const VPointingDevice *pointingDevice)
    : m_window(window),
      m_pointingDevice(pointingDevice ? pointingDevice : VPointingDevice::primaryPointingDevice()),
      m_currentPosition(startingPosition)
{}

void PointLerper::move(const VPoint &pos, int steps, int delayInBetweenSteps)
{
    // A single step goes straight to the target; in the loop, steps - 1 would be 0 and the
    // division 0/0.
    if (steps == 1) {
        VBriskTest::pointerMove(m_pointingDevice, m_window, 0, pos, -1);
        VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, delayInBetweenSteps);
    } else {
        for (int i = 0; i < steps; ++i) {
            // The first move repeats the current position and the last one hits the target: five
            // steps use t = 0, 0.25, 0.5, 0.75 and 1.
            const double t = double(i) / double(steps - 1);
            VBriskTest::pointerMove(m_pointingDevice, m_window, 0,
                                    lerpPoints(m_currentPosition, pos, t), -1);
            VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, delayInBetweenSteps);
        }
    }
    // Updated only after the loop, which needs the old position as the fixed start of its
    // interpolation.
    m_currentPosition = pos;
}

void PointLerper::move(int x, int y, int steps, int delayInBetweenSteps)
{
    move(VPoint(x, y), steps, delayInBetweenSteps);
}

MnemonicKeySimulator::MnemonicKeySimulator(VWindow *window) : m_window(window) {}

void MnemonicKeySimulator::press(Vyr::Key key)
{
    // The modifier is set before the event is sent, so the Alt press carries it too. It stays set
    // for later keys until Alt is released: press(Alt), click(F), release(Alt) sends F as Alt+F.
    if (key == Vyr::Key_Alt)
        m_modifiers |= Vyr::AltModifier;
    VWindowSystemInterface::handleKeyEvent(m_window.data(), VWindowSystemInterface::KeyPress, key,
                                           m_modifiers, "", false, static_cast<unsigned short>(-1));
    VCoreApplication::processEvents();
}

void MnemonicKeySimulator::release(Vyr::Key key)
{
    // Cleared before sending, so the event that releases Alt no longer carries the modifier.
    if (key == Vyr::Key_Alt)
        m_modifiers &= ~Vyr::KeyboardModifiers(Vyr::AltModifier);
    VWindowSystemInterface::handleKeyEvent(m_window.data(), VWindowSystemInterface::KeyRelease, key,
                                           m_modifiers, "", false, static_cast<unsigned short>(-1));
    VCoreApplication::processEvents();
}

void MnemonicKeySimulator::click(Vyr::Key key)
{
    press(key);
    release(key);
}

SignalMultiSpy::SignalMultiSpy() = default;

SignalMultiSpy::~SignalMultiSpy() = default;

void SignalMultiSpy::receive()
{
    // sender() is known only while a signal is calling this slot; a direct call finds none and
    // records nothing. Otherwise both lists grow by one, so equal indexes in `senders` and
    // `signalNames` describe the same emission.
    VObject *from = sender();
    if (!from)
        return;
    senders.append(from);
    const VMetaMethod method = from->metaObject()->method(senderSignalIndex());
    signalNames.append(VByteArray(method.name()));
}

} // namespace VBriskVisualTestUtils
