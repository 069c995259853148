#pragma once

// The low-level entry points through which the window system hands input to
// windows. Each builds one VWindowEvent and delivers it to the window at
// once; a null window receives nothing.

#include "vyr/core/vpoint.h"
#include "vyr/gui/vguinamespace.h"

class VPointingDevice;
class VWindow;

namespace VWindowSystemInterface {

// A tablet event: a press when `buttons` gained a button since the last
// tablet event of the device, a release when it lost one, a move otherwise.
// Positions are native (device pixels) coordinates.
void handleTabletEvent(VWindow *window, unsigned long long timestamp, const VPointingDevice *device,
                       const VPointF &local, const VPointF &global, Vyr::MouseButtons buttons,
                       double pressure, double xTilt, double yTilt, double tangentialPressure,
                       double rotation, double z, Vyr::KeyboardModifiers modifiers);

enum KeyEventType { KeyPress, KeyRelease };
// `count` as the window system keeps it (16 bits: -1 arrives as 65535).
void handleKeyEvent(VWindow *window, KeyEventType type, int key, Vyr::KeyboardModifiers modifiers,
                    const char *text = "", bool autoRepeat = false, unsigned short count = 1);

} // namespace VWindowSystemInterface
