/*
 * Runs one thread's posted events, timers and watched descriptors. processEvents() delivers queued
 * events and due timers, then polls the descriptors, sleeping only if asked to and nothing was
 * delivered. Other threads can post events, add timers or interrupt the wait; they change the
 * shared lists under m_mutex and write to an eventfd that the poll watches. Callbacks run with the
 * mutex released and may change those lists, so items are looked up again instead of being held by
 * iterator. m_depth counts the callbacks in progress and decides when deferred deletions may run.
 */
#include "vyr/core/veventdispatcher.h"

#include "vyr/core/vcoreevent.h"
#include "vyr/core/veventloop.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject_p.h"
#include "vyr/core/vsocketnotifier.h"
#include "vyr/core/vthread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Keeps the calling thread's dispatcher; at thread end it deletes the thread
// object adopted for the thread and drops its reference.
struct VDispatcherHolder
{
    std::shared_ptr<VEventDispatcher> dispatcher;
    ~VDispatcherHolder();
};

namespace {

// A plain pointer has no destructor, so currentIfAny() can still read it, as null, after tlsHolder
// has been destroyed at thread end.
thread_local VEventDispatcher *tlsDispatcher = nullptr;
thread_local VDispatcherHolder tlsHolder;

// Delivery depth bookkeeping that survives exceptions.
struct DepthScope
{
    explicit DepthScope(int &depth) : depth(depth) { ++depth; }
    ~DepthScope() { --depth; }
    int &depth;
};

std::atomic<int> nextTimerId{1};

} // namespace

VDispatcherHolder::~VDispatcherHolder()
{
    if (!dispatcher)
        return;
    VThread *adopted = nullptr;
    {
        std::lock_guard lock(dispatcher->m_mutex);
        if (dispatcher->m_threadOwned) {
            adopted = dispatcher->m_thread;
            dispatcher->m_thread = nullptr;
            dispatcher->m_threadOwned = false;
        }
    }
    // Deleted outside the lock and before tlsDispatcher is cleared, so current() called from the
    // thread object's destructor returns this dispatcher instead of creating another.
    delete adopted;
    tlsDispatcher = nullptr;
    dispatcher.reset();
}

VEventDispatcher::VEventDispatcher()
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        vWarning("VEventDispatcher: cannot create the wake-up channel (errno %d)", errno);
}

VEventDispatcher::~VEventDispatcher()
{
    for (Posted &p : m_posted)
        delete p.event;
    m_posted.clear();
    for (Timer &t : m_timers) {
        if (t.context)
            t.context->release();
    }
    m_timers.clear();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

VEventDispatcher *VEventDispatcher::current()
{
    if (!tlsDispatcher) {
        tlsHolder.dispatcher = std::make_shared<VEventDispatcher>();
        tlsDispatcher = tlsHolder.dispatcher.get();
    }
    return tlsDispatcher;
}

std::shared_ptr<VEventDispatcher> VEventDispatcher::currentShared()
{
    // Fills the holder first; without this the result could be a null pointer.
    current();
    return tlsHolder.dispatcher;
}

VEventDispatcher *VEventDispatcher::currentIfAny()
{
    return tlsDispatcher;
}

bool VEventDispatcher::isCurrentThread() const
{
    return tlsDispatcher == this;
}

VThread *VEventDispatcher::thread()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_thread)
            return m_thread;
    }
    // A thread that was not started by a VThread (the main thread, pool
    // threads) gets a thread object when first asked for.
    VThread *adopted = VThread::adopt(this);
    VThread *extra = nullptr;
    VThread *result;
    {
        std::lock_guard lock(m_mutex);
        if (m_thread) {
            extra = adopted; // adopted by another caller meanwhile
        } else {
            m_thread = adopted;
            m_threadOwned = true;
        }
        result = m_thread;
    }
    delete extra;
    return result;
}

void VEventDispatcher::setThread(VThread *thread, bool owned)
{
    std::lock_guard lock(m_mutex);
    m_thread = thread;
    // An owned thread object is deleted by VDispatcherHolder when the thread ends; one that is not
    // owned is left alone.
    m_threadOwned = owned;
}

// --- posted events ---------------------------------------------------------------

void VEventDispatcher::postEvent(VObject *receiver, VEvent *event, int priority)
{
    // The dispatcher takes ownership of the event in every case, so it is freed even without a
    // receiver.
    if (!receiver || !event) {
        delete event;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        Posted p{receiver, event, priority, m_seq++};
        // The queue is sorted by falling priority, so an event that ranks no higher than the last
        // one goes straight to the end. With priorities 5, 0, 0 queued, a new 0 is appended, while
        // a new 2 is inserted before the first 0.
        if (m_posted.empty() || m_posted.back().priority >= priority) {
            m_posted.push_back(p);
        } else {
            // Higher priorities first, first in first out within one.
            auto it = std::find_if(m_posted.begin(), m_posted.end(),
                                   [priority](const Posted &q) { return q.priority < priority; });
            m_posted.insert(it, p);
        }
        VObjectData::of(receiver)->postedEvents.fetch_add(1, std::memory_order_acq_rel);
    }
    wakeUp();
}

void VEventDispatcher::removePostedEvents(VObject *receiver, int type)
{
    // Events are collected here and deleted after unlocking, since an event's destructor may call
    // back into the dispatcher.
    std::vector<VEvent *> removed;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_posted.begin(); it != m_posted.end();) {
            if ((!receiver || it->receiver == receiver) &&
                (type == 0 || it->event->type() == type)) {
                removed.push_back(it->event);
                VObjectData::of(it->receiver)->postedEvents.fetch_sub(1, std::memory_order_acq_rel);
                it = m_posted.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (VEvent *e : removed)
        delete e;
}

bool VEventDispatcher::hasPendingEvents()
{
    std::lock_guard lock(m_mutex);
    return !m_posted.empty();
}

void VEventDispatcher::deliver(VObject *receiver, VEvent *event)
{
    DepthScope scope(m_depth);
    receiver->event(event);
}

bool VEventDispatcher::sendPostedEvents(VObject *receiver, int type)
{
    bool delivered = false;
    unsigned long long limit;
    {
        std::lock_guard lock(m_mutex);
        // Only events numbered below this are delivered in this call, so a handler that keeps
        // posting new ones cannot hold the loop here forever.
        limit = m_seq;
    }
    for (;;) {
        Posted p{};
        {
            std::lock_guard lock(m_mutex);
            // Searched from the front each time, because the handler just run may have added,
            // removed or delivered events.
            auto it = std::find_if(m_posted.begin(), m_posted.end(), [&](const Posted &q) {
                if (q.seq >= limit)
                    return false;
                if (receiver && q.receiver != receiver)
                    return false;
                int t = q.event->type();
                if (type != 0 && t != type)
                    return false;
                if (t == VEvent::DeferredDelete && type != VEvent::DeferredDelete) {
                    // Never inside a call that is still running at the level
                    // where the deletion was asked for.
                    int asked = static_cast<VDeferredDeleteEvent *>(q.event)->depth;
                    // A deletion asked for at depth 2 waits until m_depth is 1 or 0. One asked for
                    // at depth 0 could never pass the first test, so it runs when m_depth is 0.
                    // Passing DeferredDelete as the type skips this check.
                    return m_depth < asked || (asked == 0 && m_depth == 0);
                }
                return true;
            });
            if (it == m_posted.end())
                break;
            p = *it;
            m_posted.erase(it);
            // Counted down before delivery, because the receiver may no longer exist afterwards.
            VObjectData::of(p.receiver)->postedEvents.fetch_sub(1, std::memory_order_acq_rel);
        }
        // Frees the event even if the handler throws.
        std::unique_ptr<VEvent> owned(p.event);
        deliver(p.receiver, p.event);
        delivered = true;
    }
    return delivered;
}

// --- timers ------------------------------------------------------------------------

int VEventDispatcher::registerTimer(VObject *obj, int intervalMs, bool singleShot, int timerType)
{
    int id = nextTimerId.fetch_add(1);
    {
        std::lock_guard lock(m_mutex);
        Timer t{id,
                obj,
                nullptr,
                nullptr,
                std::max(0, intervalMs),
                Clock::now() + std::chrono::milliseconds(std::max(0, intervalMs)),
                singleShot,
                timerType};
        m_timers.push_back(std::move(t));
        if (obj)
            VObjectData::of(obj)->timers.fetch_add(1, std::memory_order_acq_rel);
    }
    // The dispatcher's own thread works out its timeout again before it next sleeps; any other
    // thread has to wake it so that a shorter deadline is noticed.
    if (!isCurrentThread())
        wakeUp();
    return id;
}

// Timers that run a callable are single-shot: fireTimers() moves the callable out on the first
// firing. The context may be null; it carries the timer count and lets unregisterTimersOf() find
// the timer.
int VEventDispatcher::registerCallTimer(VObject *context, int intervalMs, int timerType,
                                        std::unique_ptr<VCallable> callable)
{
    int id = nextTimerId.fetch_add(1);
    {
        std::lock_guard lock(m_mutex);
        Timer t{id,
                context,
                std::move(callable),
                nullptr,
                std::max(0, intervalMs),
                Clock::now() + std::chrono::milliseconds(std::max(0, intervalMs)),
                true,
                timerType};
        m_timers.push_back(std::move(t));
        if (context)
            VObjectData::of(context)->timers.fetch_add(1, std::memory_order_acq_rel);
    }
    if (!isCurrentThread())
        wakeUp();
    return id;
}

bool VEventDispatcher::unregisterTimer(int id)
{
    std::unique_ptr<VCallable> dropped;
    std::lock_guard lock(m_mutex);
    auto it =
        std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer &t) { return t.id == id; });
    if (it == m_timers.end())
        return false;
    if (it->object)
        VObjectData::of(it->object)->timers.fetch_sub(1, std::memory_order_acq_rel);
    dropped = std::move(it->callable);
    m_timers.erase(it);
    // The callable is destroyed after the lock is released (declared first).
    return true;
}

void VEventDispatcher::unregisterTimersOf(VObject *obj)
{
    std::vector<std::unique_ptr<VCallable>> dropped;
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->object == obj) {
            VObjectData::of(obj)->timers.fetch_sub(1, std::memory_order_acq_rel);
            if (it->callable)
                dropped.push_back(std::move(it->callable));
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

int VEventDispatcher::remainingTime(int id)
{
    std::lock_guard lock(m_mutex);
    for (const Timer &t : m_timers) {
        if (t.id == id) {
            // Rounded up, so 0.4 ms left reads as 1, and 0 means the timer is due. An unknown id
            // gives -1.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(t.deadline - Clock::now());
            return int(std::max<long long>(0, left.count()));
        }
    }
    return -1;
}

int VEventDispatcher::msUntilNextTimer()
{
    std::lock_guard lock(m_mutex);
    if (m_timers.empty())
        return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const Timer &t : m_timers)
        next = std::min(next, t.deadline);
    // Rounded up so the poll does not end just before the deadline and find nothing due. An
    // overdue timer gives 0, and the upper bound keeps the value within int.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    return int(std::clamp<long long>(left.count(), 0, 1 << 30));
}

bool VEventDispatcher::fireTimers()
{
    Clock::time_point now = Clock::now();
    std::vector<std::pair<Clock::time_point, int>> due;
    {
        std::lock_guard lock(m_mutex);
        for (const Timer &t : m_timers) {
            if (t.deadline <= now)
                due.emplace_back(t.deadline, t.id);
        }
    }
    if (due.empty())
        return false;
    // Ordered by deadline, then by id, so of two timers due at the same moment the one with the
    // lower id fires first.
    std::sort(due.begin(), due.end());
    bool fired = false;
    for (const auto &entry : due) {
        int id = entry.second;
        std::unique_ptr<VCallable> call;
        VObject *target = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                   [id](const Timer &t) { return t.id == id; });
            // An earlier callback may have removed this timer, or fired it already through a
            // nested event loop, which moved its deadline past now.
            if (it == m_timers.end() || it->deadline > now)
                continue;
            if (it->callable) {
                // The timer is erased before its callable runs, so a nested loop inside the
                // callable cannot fire it again, and the callable is destroyed with the lock
                // released.
                call = std::move(it->callable);
                if (it->object)
                    VObjectData::of(it->object)->timers.fetch_sub(1, std::memory_order_acq_rel);
                m_timers.erase(it);
            } else {
                target = it->object;
                if (it->singleShot) {
                    if (target)
                        VObjectData::of(target)->timers.fetch_sub(1, std::memory_order_acq_rel);
                    m_timers.erase(it);
                } else {
                    // Adding to the old deadline keeps a steady rhythm: with an interval of 100, a
                    // deadline of 1000 and a firing at 1030, the next is 1100. At 1250 that would
                    // be in the past, so the missed ticks are dropped and the next is 1350.
                    it->deadline += std::chrono::milliseconds(it->interval);
                    if (it->deadline <= now)
                        it->deadline = now + std::chrono::milliseconds(it->interval);
                }
            }
        }
        fired = true;
        if (call) {
            DepthScope scope(m_depth);
            call->call();
        } else if (target) {
            VTimerEvent e(id);
            deliver(target, &e);
        }
    }
    return fired;
}

// --- descriptors ---------------------------------------------------------------------

void VEventDispatcher::registerNotifier(VSocketNotifier *notifier)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end())
        m_notifiers.push_back(notifier);
}

void VEventDispatcher::unregisterNotifier(VSocketNotifier *notifier)
{
    std::lock_guard lock(m_mutex);
    m_notifiers.erase(std::remove(m_notifiers.begin(), m_notifiers.end(), notifier),
                      m_notifiers.end());
}

bool VEventDispatcher::pollOnce(int flags, int timeoutMs)
{
    std::vector<pollfd> fds;
    std::vector<std::pair<VSocketNotifier *, unsigned long long>> watched;
    // This is slot 0, so the notifier for fds[i] is watched[i - 1]. poll() ignores a negative
    // descriptor, so a failed eventfd leaves the other descriptors working.
    fds.push_back({m_wakeFd, POLLIN, 0});
    if (!(flags & ExcludeSocketNotifiers)) {
        std::lock_guard lock(m_mutex);
        for (VSocketNotifier *n : m_notifiers) {
            if (!n->isEnabled())
                continue;
            short events = n->type() == VSocketNotifier::Read    ? short(POLLIN)
                           : n->type() == VSocketNotifier::Write ? short(POLLOUT)
                                                                 : short(POLLPRI);
            fds.push_back({n->socket(), events, 0});
            watched.emplace_back(n, n->serial());
        }
    }
    // Catches an interrupt that arrived after processEvents() checked: the poll then returns at
    // once. With a timeout of 0 the flag is not taken and stays for the next call that would wait.
    if (timeoutMs != 0 && m_interrupt.exchange(false))
        timeoutMs = 0;
    int r = ::poll(fds.data(), fds.size(), timeoutMs);
    // A timeout and an error such as EINTR both end here as nothing delivered; the caller decides
    // whether to poll again.
    if (r <= 0)
        return false;
    if (fds[0].revents) {
        m_wakeupPending.store(false, std::memory_order_release);
        std::uint64_t value;
        while (::read(m_wakeFd, &value, sizeof value) == sizeof value) {
        }
    }
    bool delivered = false;
    for (size_t i = 1; i < fds.size(); ++i) {
        // Any result counts, including POLLERR and POLLHUP, which poll() reports unasked.
        if (!fds[i].revents)
            continue;
        VSocketNotifier *n = watched[i - 1].first;
        {
            // It may have been deleted or disabled by an earlier callback.
            std::lock_guard lock(m_mutex);
            // The list is searched first, because n may only be dereferenced while it is
            // registered. The serial guards against a different notifier that now has the same
            // address.
            if (std::find(m_notifiers.begin(), m_notifiers.end(), n) == m_notifiers.end() ||
                n->serial() != watched[i - 1].second || !n->isEnabled())
                continue;
        }
        DepthScope scope(m_depth);
        n->activate();
        delivered = true;
    }
    return delivered;
}

bool VEventDispatcher::processEvents(int flags, int timeoutMs)
{
    // Take the wake-up first: whatever is posted after this wakes the poll.
    m_wakeupPending.store(false, std::memory_order_release);
    if (m_wakeFd >= 0) {
        std::uint64_t value;
        while (::read(m_wakeFd, &value, sizeof value) == sizeof value) {
        }
    }
    bool delivered = sendPostedEvents(nullptr, 0);
    // Written in this order so that fireTimers() runs even when events were delivered.
    delivered = fireTimers() || delivered;
    bool wait = (flags & WaitForMoreEvents) && !delivered;
    if (wait && m_interrupt.exchange(false))
        wait = false;
    int timeout = 0;
    if (wait) {
        // The sleep ends at the earlier of the next timer and the caller's limit, where a negative
        // value means none: 40 and 100 give 40, 40 and -1 give 40, and -1 and 100 give 100.
        int t = msUntilNextTimer();
        if (t < 0)
            timeout = timeoutMs;
        else if (timeoutMs < 0)
            timeout = t;
        else
            timeout = std::min(t, timeoutMs);
    }
    delivered = pollOnce(flags, timeout) || delivered;
    // After a real wait, handles a posted event or timer that ended it, so the caller need not
    // call again to see it run.
    if (wait && !delivered) {
        delivered = sendPostedEvents(nullptr, 0);
        delivered = fireTimers() || delivered;
    }
    return delivered;
}

void VEventDispatcher::wakeUp()
{
    if (m_wakeupPending.exchange(true, std::memory_order_acq_rel))
        return;
    std::uint64_t one = 1;
    if (m_wakeFd >= 0) {
        ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        (void)n;
    }
}

void VEventDispatcher::interrupt()
{
    m_interrupt.store(true, std::memory_order_release);
    // Cleared so that wakeUp() writes even if an earlier wake-up is still marked as pending.
    // m_interrupt stays set until a call that would wait takes it.
    m_wakeupPending.store(false, std::memory_order_release);
    wakeUp();
}

// --- loops ---------------------------------------------------------------------------

void VEventDispatcher::pushLoop(VEventLoop *loop)
{
    std::lock_guard lock(m_mutex);
    m_loops.push_back(loop);
}

void VEventDispatcher::popLoop(VEventLoop *loop)
{
    std::lock_guard lock(m_mutex);
    m_loops.erase(std::remove(m_loops.begin(), m_loops.end(), loop), m_loops.end());
}

void VEventDispatcher::exitLoops(int code)
{
    std::lock_guard lock(m_mutex);
    // Each running loop is told to exit under the lock. The poll is then woken with the same steps
    // as interrupt(), except that m_wakeupPending stays false, so the next wakeUp() writes as
    // well.
    for (VEventLoop *loop : m_loops)
        loop->exitFlagOnly(code);
    m_interrupt.store(true, std::memory_order_release);
    m_wakeupPending.store(false, std::memory_order_release);
    std::uint64_t one = 1;
    if (m_wakeFd >= 0) {
        ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        (void)n;
    }
}

int VEventDispatcher::loopLevel()
{
    std::lock_guard lock(m_mutex);
    return int(m_loops.size());
}
