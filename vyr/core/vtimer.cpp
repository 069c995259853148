/*
 * Drives a repeating or single-shot signal from the object's own timer events: start() registers
 * an id, timerEvent() reacts to that id and emits timeout(), and stop() gives it up.
 */
#include "vyr/core/vtimer.h"

#include "vyr/core/vcoreevent.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vobject_p.h"

VTimer::VTimer(VObject *parent) : VObject(parent) {}

VTimer::~VTimer()
{
    stop();
}

void VTimer::setInterval(int ms)
{
    m_interval = ms < 0 ? 0 : ms;
    if (isActive())
        start();
}

int VTimer::remainingTime() const
{
    if (!isActive())
        return -1;
    return VObjectData::of(this)->dispatcher->remainingTime(m_id);
}

void VTimer::start()
{
    // The old timer goes first, so that at most one id is held.
    stop();
    m_id = startTimer(m_interval, m_type);
}

void VTimer::start(int ms)
{
    m_interval = ms < 0 ? 0 : ms;
    start();
}

void VTimer::stop()
{
    if (m_id > 0) {
        killTimer(m_id);
        m_id = 0;
    }
}

void VTimer::timerEvent(VTimerEvent *event)
{
    if (event->timerId() != m_id)
        return;
    // Stopped before the signal, so that a slot calling start() is not undone afterwards.
    if (m_singleShot)
        stop();
    timeout();
}

void VTimer::arm(int ms, Vyr::TimerType type, const VObject *context,
                 std::unique_ptr<VCallable> callable)
{
    VEventDispatcher *d =
        context ? VObjectData::of(context)->dispatcher.get() : VEventDispatcher::current();
    d->registerCallTimer(const_cast<VObject *>(context), ms, int(type), std::move(callable));
}
