/*
 * Runs the calling thread's dispatcher in blocking rounds until another handler or thread asks for
 * an end. exec() and exit() meet only through the atomics in Data: exit() stores the code, raises
 * the flag and interrupts the dispatcher, and exec() sees the flag between rounds and returns the
 * code. Both exec() and the one-round processEvents() refuse to run on a thread other than the
 * loop's own.
 */
#include "vyr/core/veventloop.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject_p.h"

#include <atomic>

struct VEventLoop::Data
{
    std::atomic<bool> exitRequested{false};
    std::atomic<bool> running{false};
    std::atomic<int> code{0};
};

VEventLoop::VEventLoop(VObject *parent) : VObject(parent), l(new Data) {}

VEventLoop::~VEventLoop()
{
    if (l->running.load())
        vWarning("VEventLoop: destroyed while running");
}

bool VEventLoop::processEvents(ProcessEventsFlags flags)
{
    VEventDispatcher *d = VObjectData::of(this)->dispatcher.get();
    if (!d->isCurrentThread()) {
        vWarning("VEventLoop::processEvents: the loop belongs to another thread");
        return false;
    }
    return d->processEvents(int(flags), (flags & WaitForMoreEvents) ? -1 : 0);
}

void VEventLoop::processEvents(ProcessEventsFlags flags, int maxTimeMs)
{
    VCoreApplication::processEvents(flags, maxTimeMs);
}

int VEventLoop::exec(ProcessEventsFlags flags)
{
    VEventDispatcher *d = VObjectData::of(this)->dispatcher.get();
    if (!d->isCurrentThread()) {
        vWarning("VEventLoop::exec: the loop belongs to another thread");
        return -1;
    }
    if (l->running.load()) {
        vWarning("VEventLoop::exec: the loop is already running");
        return -1;
    }
    // Reset before running goes up: exit() ignores a loop that is not running, so an exit()
    // accepted afterwards cannot be wiped out here.
    l->exitRequested.store(false);
    l->code.store(0);
    l->running.store(true);
    d->pushLoop(this);
    while (!l->exitRequested.load(std::memory_order_acquire))
        d->processEvents(int(flags | WaitForMoreEvents), -1);
    d->popLoop(this);
    l->running.store(false);
    return l->code.load();
}

void VEventLoop::exitFlagOnly(int code)
{
    // The code goes first; the release store pairs with the acquire load in exec(), so seeing the
    // flag implies seeing the code.
    l->code.store(code);
    l->exitRequested.store(true, std::memory_order_release);
}

void VEventLoop::exit(int code)
{
    if (!l->running.load())
        return;
    exitFlagOnly(code);
    VObjectData::of(this)->dispatcher->interrupt();
}

void VEventLoop::quit()
{
    exit(0);
}

bool VEventLoop::isRunning() const
{
    return l->running.load();
}

void VEventLoop::wakeUp()
{
    VObjectData::of(this)->dispatcher->wakeUp();
}
