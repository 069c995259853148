#pragma once

// VThread: a thread with its own event dispatcher. run() runs the thread's
// event loop unless a subclass (or VThread::create) gives it other work.
// Objects created inside the thread belong to it; processEvents there works on
// its own dispatcher.

#include "vyr/core/vobject.h"

#include <functional>
#include <memory>
#include <utility>

class VEventDispatcher;

class VThread : public VObject
{
    V_OBJECT(VThread, VObject)
public:
    enum Priority {
        IdlePriority,
        LowestPriority,
        LowPriority,
        NormalPriority,
        HighPriority,
        HighestPriority,
        TimeCriticalPriority,
        InheritPriority
    };

    explicit VThread(VObject *parent = nullptr);
    // Destroying a running thread waits for it to finish (with a warning).
    ~VThread() override;

    // A new, unstarted thread that runs f(args...); owned by the caller.
    template<class F, class... Args> static VThread *create(F &&f, Args &&...args);

    static VThread *currentThread();
    static bool isMainThread();
    static void yieldCurrentThread();
    static void sleep(unsigned long seconds);
    static void msleep(unsigned long milliseconds);
    static void usleep(unsigned long microseconds);
    static int idealThreadCount();

    // Stack size in bytes for the next start (0: the system's default).
    void setStackSize(unsigned int bytes);
    unsigned int stackSize() const;

    void start(Priority priority = InheritPriority);
    // Waits until the thread has finished; timeoutMs < 0 waits without limit.
    // True when it has finished (or never started).
    bool wait(int timeoutMs = -1);
    bool isRunning() const;
    bool isFinished() const;

    // Ends the thread's event loops; exec() then returns code. Asked before
    // exec() runs, exec() returns at once. Any thread.
    void exit(int code = 0);
    void quit();
    void requestInterruption();
    bool isInterruptionRequested() const;

    // The thread's dispatcher while it runs (null before start).
    VEventDispatcher *eventDispatcher() const;

    // Emitted on the thread, first and last.
    void started() V_SIGNAL_BODY(started) void finished() V_SIGNAL_BODY(finished)

        protected :
        // The thread's work; the default runs exec().
        virtual void run();
    // Runs the thread's event loop until exit() or quit().
    int exec();

private:
    friend class VEventDispatcher;
    static VThread *adopt(VEventDispatcher *dispatcher);
    static void *entry(void *self);

    struct Data;
    std::unique_ptr<Data> t;

    V_META_BEGIN
    V_SIGNAL(started)
    V_SIGNAL(finished)
    V_SLOT(quit)
    V_META_END
};

namespace VyrPrivate {
class CallableThread final : public VThread
{
public:
    explicit CallableThread(std::function<void()> f) : f(std::move(f)) {}

protected:
    void run() override { f(); }

private:
    std::function<void()> f;
};
} // namespace VyrPrivate

template<class F, class... Args> VThread *VThread::create(F &&f, Args &&...args)
{
    return new VyrPrivate::CallableThread(
        [fn = std::forward<F>(f), ... a = std::forward<Args>(args)]() mutable {
            std::invoke(fn, a...);
        });
}
