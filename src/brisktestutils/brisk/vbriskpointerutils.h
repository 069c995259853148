#pragma once

// Pointer, key and signal utilities of user-interface tests.
//
// The pointer functions (namespace VBriskTest) send the same interaction from
// a mouse or touch pad (through the test library's mouse functions), a touch
// screen (a touch sequence of one point, then VBriskTouchUtils::flush) or a
// tablet tool (the window system's tablet entry point). A tablet press
// remembers its button and modifiers: later tablet moves report them, with
// pressure 0.75 while a button is remembered. Any other device (a keyboard)
// sends nothing and logs a warning. A negative delay means the test
// library's default mouse delay, or 1 when that is 0.
//
// lerpPoints, PointLerper, MnemonicKeySimulator and SignalMultiSpy live in
// VBriskVisualTestUtils. Everything runs on the test's main thread.
//
//     VBriskTest::pointerFlick(device, window, 0, VPoint(0, 0), VPoint(10, 3), 100,
//                              Vyr::LeftButton, {}, -1);

#include "vyr/core/vbytearray.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpoint.h"
#include "vyr/core/vpointer.h"
#include "vyr/gui/vguinamespace.h"

class VBriskWindow;
class VPointingDevice;
class VWindow;

namespace VBriskTest {

void pointerPress(const VPointingDevice *device, VBriskWindow *window, int pointId,
                  const VPoint &point, Vyr::MouseButton button = Vyr::LeftButton,
                  Vyr::KeyboardModifiers modifiers = {}, int delay = -1);
void pointerMove(const VPointingDevice *device, VBriskWindow *window, int pointId,
                 const VPoint &point, int delay = -1);
void pointerRelease(const VPointingDevice *device, VBriskWindow *window, int pointId,
                    const VPoint &point, Vyr::MouseButton button = Vyr::LeftButton,
                    Vyr::KeyboardModifiers modifiers = {}, int delay = -1);
void pointerMoveAndPress(const VPointingDevice *device, VBriskWindow *window, int pointId,
                         const VPoint &point, Vyr::MouseButton button = Vyr::LeftButton,
                         Vyr::KeyboardModifiers modifiers = {}, int delay = -1);
void pointerMoveAndRelease(const VPointingDevice *device, VBriskWindow *window, int pointId,
                           const VPoint &point, Vyr::MouseButton button = Vyr::LeftButton,
                           Vyr::KeyboardModifiers modifiers = {}, int delay = -1);
void pointerFlick(const VPointingDevice *device, VBriskWindow *window, int pointId,
                  const VPoint &from, const VPoint &to, int duration,
                  Vyr::MouseButton button = Vyr::LeftButton, Vyr::KeyboardModifiers modifiers = {},
                  int delay = -1);

} // namespace VBriskTest

namespace VBriskTouchUtils {
// Delivers a touch event the window holds back (none here: no compression).
void flush(VBriskWindow *window);
} // namespace VBriskTouchUtils

namespace VBriskVisualTestUtils {

// from + (to - from) × t per coordinate, truncated toward zero.
VPoint lerpPoints(const VPoint &from, const VPoint &to, double t);

class PointLerper
{
public:
    PointLerper(VBriskWindow *window, const VPoint &startingPosition = VPoint(),
                const VPointingDevice *pointingDevice = nullptr);

    // Moves in `steps` steps from the current position to `pos` (the first
    // step to the current position itself, the last to `pos`), waiting
    // `delayInBetweenSteps` ms with event processing after each.
    void move(const VPoint &pos, int steps = 10, int delayInBetweenSteps = 1);
    void move(int x, int y, int steps = 10, int delayInBetweenSteps = 1);

private:
    VBriskWindow *m_window;
    const VPointingDevice *m_pointingDevice;
    VPoint m_currentPosition;
};

// Types mnemonic shortcuts: a press of Alt adds the Alt modifier before its
// own event, a release removes it before its own event.
class MnemonicKeySimulator
{
public:
    explicit MnemonicKeySimulator(VWindow *window);

    void press(Vyr::Key key);
    void release(Vyr::Key key);
    void click(Vyr::Key key);

private:
    VPointer<VWindow> m_window;
    Vyr::KeyboardModifiers m_modifiers;
};

// Records which signals of which objects arrived, in order: connect any
// signals to receive().
class SignalMultiSpy : public VObject
{
    V_OBJECT_NAMED(SignalMultiSpy, VObject, "VBriskVisualTestUtils::SignalMultiSpy")
public:
    SignalMultiSpy();
    ~SignalMultiSpy() override;

    void receive();

    VList<VObject *> senders;
    VList<VByteArray> signalNames;

    V_META_BEGIN
    V_SLOT(receive)
    V_META_END
};

} // namespace VBriskVisualTestUtils
