#pragma once

// The test functions that drive windows: waits for exposure and activation,
// mouse and touch input. They run on the main thread and deliver the events
// into the windows' records (vwindow.h) at once; nothing hit-tests items.
//
// Every event gets a timestamp from VTest::lastMouseTimestamp, the counter
// shared with the tablet events of the test utilities: an event adds its
// delay to it, at least 1. A positive delay also waits that long with event
// processing. A negative delay means defaultMouseDelay() (0 here).
//
//     VTest::mouseClick(&window, Vyr::LeftButton, {}, VPoint(10, 10));
//     VVERIFY(VTest::vWaitForWindowExposed(&window));

#include "vyr/core/vlist.h"
#include "vyr/core/vpoint.h"
#include "vyr/gui/vguinamespace.h"

class VPointingDevice;
class VWindow;

namespace VTest {

extern unsigned long long lastMouseTimestamp;
int defaultMouseDelay();

// Poll the window with event processing; false after `timeout` ms or for a
// null window.
bool vWaitForWindowExposed(VWindow *window, int timeout = 5000);
bool vWaitForWindowActive(VWindow *window, int timeout = 5000);

enum MouseAction { MousePress, MouseRelease, MouseClick, MouseDClick, MouseMove };
void mouseEvent(MouseAction action, VWindow *window, Vyr::MouseButton button,
                Vyr::KeyboardModifiers modifiers, const VPoint &position, int delay = -1);
void mousePress(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers = {},
                const VPoint &position = VPoint(), int delay = -1);
void mouseRelease(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers = {},
                  const VPoint &position = VPoint(), int delay = -1);
void mouseClick(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers = {},
                const VPoint &position = VPoint(), int delay = -1);
void mouseDClick(VWindow *window, Vyr::MouseButton button, Vyr::KeyboardModifiers modifiers = {},
                 const VPoint &position = VPoint(), int delay = -1);
void mouseMove(VWindow *window, const VPoint &position = VPoint(), int delay = -1);

// A touch sequence on one window: the points given are sent together by
// commit() (or when the sequence ends), each as a begin, update or end.
class VTouchEventSequence
{
public:
    VTouchEventSequence(VWindow *window, const VPointingDevice *device);
    VTouchEventSequence(VTouchEventSequence &&other) noexcept;
    ~VTouchEventSequence();

    VTouchEventSequence &press(int pointId, const VPoint &position, VWindow *window = nullptr);
    VTouchEventSequence &move(int pointId, const VPoint &position, VWindow *window = nullptr);
    VTouchEventSequence &release(int pointId, const VPoint &position, VWindow *window = nullptr);
    void commit();

private:
    struct Point
    {
        int type;
        int id;
        VPoint position;
    };
    VWindow *m_window;
    const VPointingDevice *m_device;
    VList<Point> m_points;
};

VTouchEventSequence touchEvent(VWindow *window, const VPointingDevice *device);

} // namespace VTest

class VBriskItem;

class VByteArray;

namespace VBriskTest {
// True when the item has no polish pending (items never schedule one here).
bool vWaitForPolish(const VBriskItem *item, int timeout = 5000);

namespace Private {
// Why an item lacks active focus, as UTF-8: "item: <item> focusPolicy:
// <policy> window's activeFocusItem: <item>", the last part
// "(unknown; item has no window)" for an item outside any window.
VByteArray vActiveFocusFailureMessage(const VBriskItem *item);
} // namespace Private
} // namespace VBriskTest
