#pragma once

// The headless window model: VScreen (one virtual screen), VCursor (a stored
// position) and VWindow.
//
// A VWindow has no pixels and no window system behind it. It keeps what the
// window system would report: geometry, flags, visibility, exposure and
// activation, and the input events delivered to it, in order, as
// VWindowEvent records. A shown window is exposed at once; requestActivate()
// makes a visible window the active one. A window that is visible and not
// frameless (flag 0x800) has a fixed decoration around its client area: 4
// units left, right and below, 30 above, so its position() (the client
// area) differs from its framePosition(). A hidden window has no
// decoration. The device-pixel ratio is 1.
//
// Windows live on the main thread.
//
//     VWindow window;
//     window.resize(240, 320);
//     window.show();           // exposed, not yet active

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpoint.h"
#include "vyr/core/vrect.h"
#include "vyr/gui/vguinamespace.h"

class VPointingDevice;

class VScreen
{
public:
    static VScreen *primaryScreen();
    // 1920 by 1080 at (0, 0), all of it available.
    VRect geometry() const { return VRect(0, 0, 1920, 1080); }
    VRect availableGeometry() const { return geometry(); }
    double devicePixelRatio() const { return 1.0; }
};

class VCursor
{
public:
    static VPoint pos();
    static void setPos(const VPoint &position);
};

// One event as it reached a window.
struct VWindowEvent
{
    enum Type {
        MousePress,
        MouseRelease,
        MouseDoubleClick,
        MouseMove,
        TouchBegin,
        TouchUpdate,
        TouchEnd,
        TabletPress,
        TabletMove,
        TabletRelease,
        KeyPress,
        KeyRelease,
        Leave, // event type 11
    };
    Type type = MouseMove;
    VPointF localPosition;
    VPointF globalPosition;
    Vyr::MouseButton button = Vyr::NoButton; // the button that changed
    Vyr::MouseButtons buttons;               // the buttons held
    Vyr::KeyboardModifiers modifiers;
    unsigned long long timestamp = 0;
    const VPointingDevice *device = nullptr;
    int pointId = -1;
    double pressure = 0;
    int key = 0;
    unsigned short count = 1;
};

class VWindow : public VObject
{
    V_OBJECT(VWindow, VObject)
public:
    enum WindowFlag { Window = 0x1, FramelessWindowHint = 0x800 };

    explicit VWindow(VWindow *parent = nullptr);
    ~VWindow() override;

    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    VScreen *screen() const { return VScreen::primaryScreen(); }
    double devicePixelRatio() const { return 1.0; }

    // The client area on the screen.
    VRect geometry() const;
    VPoint position() const { return geometry().topLeft(); }
    // The client area with the decoration.
    VRect frameGeometry() const;
    VPoint framePosition() const { return m_framePosition; }
    void setFramePosition(const VPoint &position) { m_framePosition = position; }
    void setPosition(const VPoint &position);
    void resize(int width, int height);
    void resize(const VSize &size) { resize(size.width(), size.height()); }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    VSize size() const { return m_size; }
    VPoint mapToGlobal(const VPoint &local) const { return local + position(); }
    VPointF mapToGlobal(const VPointF &local) const { return local + VPointF(position()); }

    void show();
    void hide();
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    bool isExposed() const { return m_visible; }
    bool isActive() const;
    void requestActivate();

    // Delivery of input; a subclass may react in deliverEvent.
    void receiveEvent(const VWindowEvent &event);
    VList<VWindowEvent> receivedEvents() const { return m_events; }
    void clearReceivedEvents() { m_events.clear(); }

    void visibleChanged(bool visible) V_SIGNAL_BODY(visibleChanged, visible)

        protected : virtual void deliverEvent(const VWindowEvent &event);

private:
    int m_flags = Window;
    VPoint m_framePosition;
    VSize m_size;
    bool m_visible = false;
    VList<VWindowEvent> m_events;

    V_META_BEGIN
    V_SIGNAL(visibleChanged)
    V_META_END
};
