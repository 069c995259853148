/*
 * Turns tablet and key reports into VWindowEvent records and passes them to the window within the
 * same call. A tablet report carries only the buttons held now, so its type comes from a
 * comparison with the buttons remembered for that device. Key events keep no state.
 */
#include "vyr/gui/vwindowsysteminterface.h"

#include "vyr/core/vhash.h"
#include "vyr/gui/vwindow.h"

namespace {
// The buttons held by each tablet tool, as its last event left them.
VHash<const VPointingDevice *, int> &tabletButtons()
{
    static VHash<const VPointingDevice *, int> held;
    return held;
}
} // namespace

void VWindowSystemInterface::handleTabletEvent(VWindow *window, unsigned long long timestamp,
                                               const VPointingDevice *device, const VPointF &local,
                                               const VPointF &global, Vyr::MouseButtons buttons,
                                               double pressure, double /*xTilt*/, double /*yTilt*/,
                                               double /*tangentialPressure*/, double /*rotation*/,
                                               double /*z*/, Vyr::KeyboardModifiers modifiers)
{
    // A device not seen before counts as holding no buttons.
    const int before = tabletButtons().value(device, 0);
    const int now = int(buttons.toInt());
    // Stored before the test for a null window, so a report without a window still becomes the
    // basis for the next comparison.
    tabletButtons().insert(device, now);
    if (!window)
        return;
    VWindowEvent event;
    // From 1 to 3, now & ~before is 2: a press of button 2. From 3 to 1, before & ~now is 2: its
    // release. A report that both gains and loses buttons counts as a press, because the gain is
    // tested first.
    if (now & ~before) {
        event.type = VWindowEvent::TabletPress;
        event.button = Vyr::MouseButton(now & ~before);
    } else if (before & ~now) {
        event.type = VWindowEvent::TabletRelease;
        event.button = Vyr::MouseButton(before & ~now);
    } else {
        event.type = VWindowEvent::TabletMove;
    }
    event.localPosition = local;
    event.globalPosition = global;
    event.buttons = buttons;
    event.modifiers = modifiers;
    event.timestamp = timestamp;
    event.device = device;
    event.pressure = pressure;
    window->receiveEvent(event);
}

void VWindowSystemInterface::handleKeyEvent(VWindow *window, KeyEventType type, int key,
                                            Vyr::KeyboardModifiers modifiers, const char *, bool,
                                            unsigned short count)
{
    if (!window)
        return;
    VWindowEvent event;
    event.type = type == KeyPress ? VWindowEvent::KeyPress : VWindowEvent::KeyRelease;
    event.key = key;
    event.modifiers = modifiers;
    event.count = count;
    window->receiveEvent(event);
}
