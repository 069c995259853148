#pragma once

// Enumerations of the GUI library in the namespace Vyr: item data roles,
// mouse buttons, keyboard modifiers and keys, orientations.

#include "vyr/core/vflags.h"
#include "vyr/core/vmetaenum.h"

namespace Vyr {

enum ItemDataRole {
    DisplayRole = 0,
    DecorationRole = 1,
    EditRole = 2,
    ToolTipRole = 3,
    StatusTipRole = 4,
    WhatsThisRole = 5,
    UserRole = 256,
};

#define VYR_MOUSE_BUTTONS(X)                                                                       \
    X(NoButton, 0) X(LeftButton, 0x1) X(RightButton, 0x2) X(MiddleButton, 0x4)
V_ENUM(MouseButton, VYR_MOUSE_BUTTONS)
V_DECLARE_FLAGS(MouseButtons, MouseButton)
V_DECLARE_OPERATORS_FOR_FLAGS(MouseButtons)

#define VYR_KEYBOARD_MODIFIERS(X)                                                                  \
    X(NoModifier, 0)                                                                               \
    X(ShiftModifier, 0x02000000)                                                                   \
    X(ControlModifier, 0x04000000) X(AltModifier, 0x08000000) X(MetaModifier, 0x10000000)
V_ENUM(KeyboardModifier, VYR_KEYBOARD_MODIFIERS)
V_DECLARE_FLAGS(KeyboardModifiers, KeyboardModifier)
V_DECLARE_OPERATORS_FOR_FLAGS(KeyboardModifiers)

// Keys: printable keys are their upper-case Latin-1 code; the others lie
// above 0x01000000.
enum Key {
    Key_Space = 0x20,
    Key_A = 0x41,
    Key_B = 0x42,
    Key_C = 0x43,
    Key_F = 0x46,
    Key_X = 0x58,
    Key_Escape = 0x01000000,
    Key_Tab = 0x01000001,
    Key_Return = 0x01000004,
    Key_Shift = 0x01000020,
    Key_Control = 0x01000021,
    Key_Meta = 0x01000022,
    Key_Alt = 0x01000023,
};

#define VYR_ORIENTATIONS(X) X(Horizontal, 0x1) X(Vertical, 0x2)
V_ENUM(Orientation, VYR_ORIENTATIONS)

} // namespace Vyr
