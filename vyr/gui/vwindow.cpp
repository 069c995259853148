/*
 * Keeps the state of windows that exist only in memory. Each window stores its frame's top-left
 * corner and its client size, and the client position is worked out from them on demand.
 * Visibility drives the rest: it decides whether the decoration counts, whether a window can
 * become active and when visibleChanged() fires. The active window and the cursor position are
 * shared by the whole process, without locking.
 */
#include "vyr/gui/vwindow.h"

namespace {

// The decoration of a visible window that is not frameless.
constexpr int frameSide = 4;
constexpr int frameTop = 30;

VWindow *activeWindow = nullptr;
VPoint cursorPosition;

} // namespace

VScreen *VScreen::primaryScreen()
{
    static VScreen screen;
    return &screen;
}

VPoint VCursor::pos()
{
    return cursorPosition;
}

void VCursor::setPos(const VPoint &position)
{
    cursorPosition = position;
}

VWindow::VWindow(VWindow *parent) : VObject(parent) {}

VWindow::~VWindow()
{
    if (activeWindow == this)
        activeWindow = nullptr;
}

VRect VWindow::geometry() const
{
    const bool decorated = m_visible && !(m_flags & FramelessWindowHint);
    const VPoint offset = decorated ? VPoint(frameSide, frameTop) : VPoint();
    return VRect(m_framePosition + offset, m_size);
}

VRect VWindow::frameGeometry() const
{
    if (!m_visible || (m_flags & FramelessWindowHint))
        return geometry();
    return VRect(m_framePosition,
                 VSize(m_size.width() + 2 * frameSide, m_size.height() + frameTop + frameSide));
}

void VWindow::setPosition(const VPoint &position)
{
    // The inverse of geometry(): a decorated window asked to go to (100, 100) stores the frame at
    // (96, 70). What counts is the state at the time of the call, so a hidden window put at (100,
    // 100) has its client area at (104, 130) once shown with a decoration.
    const bool decorated = m_visible && !(m_flags & FramelessWindowHint);
    m_framePosition = decorated ? position - VPoint(frameSide, frameTop) : position;
}

void VWindow::resize(int width, int height)
{
    m_size = VSize(width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void VWindow::show()
{
    setVisible(true);
}

void VWindow::hide()
{
    setVisible(false);
}

void VWindow::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    // Cleared before the signal, so a receiver already sees isActive() as false.
    if (!visible && activeWindow == this)
        activeWindow = nullptr;
    visibleChanged(visible);
}

bool VWindow::isActive() const
{
    return activeWindow == this;
}

void VWindow::requestActivate()
{
    if (m_visible)
        activeWindow = this;
}

void VWindow::receiveEvent(const VWindowEvent &event)
{
    // Recorded before delivery, so an override of deliverEvent() finds the event in
    // receivedEvents().
    m_events.append(event);
    deliverEvent(event);
}

void VWindow::deliverEvent(const VWindowEvent &) {}
