#pragma once

// The per-thread event dispatcher: posted events, timers, descriptor watches
// and a wake-up channel (an eventfd), waited on with poll(2). Every thread
// gets one on first use. Event loops nest: a handler may process events or
// run a VEventLoop again, and the dispatcher delivers the next events from
// inside it.

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class VObject;
class VEvent;
class VThread;
class VEventLoop;
class VSocketNotifier;
struct VCallable;
struct VWeakBlock;

class VEventDispatcher : public std::enable_shared_from_this<VEventDispatcher>
{
public:
    using Clock = std::chrono::steady_clock;

    // Flags of processEvents (same values as VEventLoop::ProcessEventsFlag).
    enum Flag {
        AllEvents = 0x00,
        ExcludeUserInputEvents = 0x01,
        ExcludeSocketNotifiers = 0x02,
        WaitForMoreEvents = 0x04
    };

    VEventDispatcher();
    ~VEventDispatcher();
    VEventDispatcher(const VEventDispatcher &) = delete;
    VEventDispatcher &operator=(const VEventDispatcher &) = delete;

    // The calling thread's dispatcher, made on first use.
    static VEventDispatcher *current();
    static std::shared_ptr<VEventDispatcher> currentShared();
    // The calling thread's dispatcher if it has one already.
    static VEventDispatcher *currentIfAny();

    // --- posted events (any thread) ---
    void postEvent(VObject *receiver, VEvent *event, int priority = 0);
    // Removes (and deletes) the posted events of receiver; of one type when
    // type is non-zero.
    void removePostedEvents(VObject *receiver, int type = 0);
    // Delivers, on the owning thread, the events posted before the call:
    // for one receiver when it is non-null, of one type when it is non-zero.
    // Deferred deletes are delivered when asked for by type, or otherwise
    // only when the delivery depth has dropped below the depth at which the
    // deletion was asked for. Returns whether anything was delivered.
    bool sendPostedEvents(VObject *receiver = nullptr, int type = 0);
    bool hasPendingEvents();

    // --- timers ---
    // A timer that sends timer events to obj (on this dispatcher's thread).
    int registerTimer(VObject *obj, int intervalMs, bool singleShot, int timerType);
    // A single-shot timer that runs callable; context (may be null) ends it
    // when destroyed. The interval counts from this call. Any thread.
    int registerCallTimer(VObject *context, int intervalMs, int timerType,
                          std::unique_ptr<VCallable> callable);
    bool unregisterTimer(int id);
    void unregisterTimersOf(VObject *obj);
    // Milliseconds until the timer fires next, -1 when it is not active.
    int remainingTime(int id);

    // --- descriptor watches (owning thread) ---
    void registerNotifier(VSocketNotifier *notifier);
    void unregisterNotifier(VSocketNotifier *notifier);

    // --- processing (owning thread) ---
    // One round: posted events, due timers, ready descriptors. With
    // WaitForMoreEvents it blocks, up to timeoutMs (-1: without limit), when
    // nothing was ready. Returns whether anything was delivered.
    bool processEvents(int flags, int timeoutMs = -1);
    // Wakes a blocked processEvents (any thread).
    void wakeUp();
    // Makes the current (or next) blocking wait return (any thread).
    void interrupt();

    // The delivery depth: how many deliveries of this dispatcher are running
    // on the stack of its thread.
    int deliveryDepth() const { return m_depth; }

    bool isCurrentThread() const;
    VThread *thread();
    void setThread(VThread *thread, bool owned);

    // Loops running on this thread, innermost last (owning thread; exit from
    // any thread through exitLoops).
    void pushLoop(VEventLoop *loop);
    void popLoop(VEventLoop *loop);
    void exitLoops(int code);
    int loopLevel();

private:
    struct Posted
    {
        VObject *receiver;
        VEvent *event;
        int priority;
        unsigned long long seq;
    };
    struct Timer
    {
        int id;
        VObject *object;
        std::unique_ptr<VCallable> callable;
        VWeakBlock *context = nullptr;
        int interval;
        Clock::time_point deadline;
        bool singleShot;
        int type;
    };

    bool fireTimers();
    int msUntilNextTimer();
    bool pollOnce(int flags, int timeoutMs);
    void deliver(VObject *receiver, VEvent *event);

    std::mutex m_mutex;
    std::deque<Posted> m_posted;
    unsigned long long m_seq = 0;
    std::vector<Timer> m_timers;
    std::vector<VSocketNotifier *> m_notifiers;
    std::vector<VEventLoop *> m_loops;
    std::atomic<bool> m_interrupt{false};
    std::atomic<bool> m_wakeupPending{false};
    int m_wakeFd = -1;
    int m_depth = 0;
    void *m_threadId = nullptr;
    VThread *m_thread = nullptr;
    bool m_threadOwned = false;
    friend struct VDispatcherHolder;
};
