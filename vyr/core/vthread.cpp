/*
 * Runs a pthread whose life is recorded in Data, guarded by its mutex. start() marks the thread as
 * running and creates it; entry(), on the new thread, publishes that thread's dispatcher, emits
 * started(), calls run() and emits finished(), then clears running and wakes those in wait().
 * exit() leaves a request that exec() picks up between rounds of event processing. Adopted objects
 * stand for threads made elsewhere: they count as running throughout and are never started or
 * joined here.
 */
#include "vyr/core/vthread.h"

#include "vyr/core/vcoreevent.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject_p.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

struct VThread::Data
{
    mutable std::mutex mutex;
    std::condition_variable cv;
    pthread_t handle{};
    // True while handle names a thread that nobody has joined. Whoever clears it under the mutex
    // does the join, since a pthread may be joined only once.
    bool joinable = false;
    bool running = false;
    // Not the opposite of running: both are false before the first start.
    bool finished = false;
    bool adopted = false;
    unsigned int stackSize = 0;
    bool exitRequested = false;
    int exitCode = 0;
    std::atomic<bool> interruption{false};
    // Set by entry() while the thread runs. For an adopted thread it stays null, and the
    // dispatcher in the VObject data is used instead.
    std::shared_ptr<VEventDispatcher> dispatcher;
};

VThread::VThread(VObject *parent) : VObject(parent), t(new Data) {}

VThread::~VThread()
{
    bool running;
    {
        std::lock_guard lock(t->mutex);
        running = t->running && !t->adopted;
    }
    if (running) {
        vWarning("VThread: destroyed while the thread is still running; waiting for it");
        wait();
    }
    // Covers a thread that ended without anyone calling wait(): it still has to be joined to
    // release its resources.
    std::unique_lock lock(t->mutex);
    if (t->joinable) {
        t->joinable = false;
        pthread_t h = t->handle;
        lock.unlock();
        pthread_join(h, nullptr);
    }
}

VThread *VThread::adopt(VEventDispatcher *dispatcher)
{
    auto *thread = new VThread;
    // It belongs to the thread it stands for.
    VObjectData::of(thread)->dispatcher = dispatcher->shared_from_this();
    thread->t->adopted = true;
    thread->t->running = true;
    return thread;
}

void *VThread::entry(void *arg)
{
    auto *self = static_cast<VThread *>(arg);
    VEventDispatcher *d = VEventDispatcher::current();
    d->setThread(self, false);
    {
        // start() holds this mutex until joinable is set, so the new thread cannot emit started()
        // or end before its handle is recorded.
        std::lock_guard lock(self->t->mutex);
        self->t->dispatcher = VEventDispatcher::currentShared();
    }
    self->started();
    self->run();
    self->finished();
    // Objects deleted later on this thread are deleted now.
    d->sendPostedEvents(nullptr, VEvent::DeferredDelete);
    // Done while self still exists: once running is false, a waiting thread may destroy it.
    d->setThread(nullptr, false);
    {
        std::lock_guard lock(self->t->mutex);
        self->t->running = false;
        self->t->finished = true;
        self->t->dispatcher.reset();
        // Notified under the lock, so a waiter cannot return and destroy cv before this call is
        // over.
        self->t->cv.notify_all();
    }
    // `self` may be gone from here on.
    return nullptr;
}

void VThread::start(Priority priority)
{
    std::unique_lock lock(t->mutex);
    if (t->running || t->adopted)
        return;
    // An earlier run ended without being joined, and its handle is about to be overwritten.
    if (t->joinable) {
        t->joinable = false;
        pthread_t h = t->handle;
        lock.unlock();
        pthread_join(h, nullptr);
        lock.lock();
    }
    t->running = true;
    t->finished = false;
    // An exit() or requestInterruption() made before this start is forgotten.
    t->exitRequested = false;
    t->interruption.store(false);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (t->stackSize > 0) {
        // A refused size is not fatal: the attributes keep the default size and the thread is
        // still created.
        int rc = pthread_attr_setstacksize(&attr, t->stackSize);
        if (rc != 0)
            vWarning("VThread::start: cannot set the stack size to %u bytes (error %d)",
                     t->stackSize, rc);
    }
    if (priority != InheritPriority)
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
    int rc = pthread_create(&t->handle, &attr, &VThread::entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        vWarning("VThread::start: cannot create the thread (error %d)", rc);
        // Lets wait() return at once. joinable stays false, so the unusable handle is not joined.
        t->running = false;
        t->finished = true;
        return;
    }
    t->joinable = true;
}

// Meant for other threads: running is cleared only after run() has returned, so a thread waiting
// for itself without a limit would block for good. An adopted thread gives false at once.
bool VThread::wait(int timeoutMs)
{
    std::unique_lock lock(t->mutex);
    if (t->adopted)
        return false;
    auto done = [this] { return !t->running; };
    if (timeoutMs < 0)
        t->cv.wait(lock, done);
    else if (!t->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
        return false;
    if (t->joinable) {
        t->joinable = false;
        pthread_t h = t->handle;
        // The join covers just the last moments of entry() after it cleared running; the time-out
        // does not apply to it.
        lock.unlock();
        pthread_join(h, nullptr);
    }
    return true;
}

bool VThread::isRunning() const
{
    std::lock_guard lock(t->mutex);
    return t->running;
}

bool VThread::isFinished() const
{
    std::lock_guard lock(t->mutex);
    return t->finished;
}

void VThread::exit(int code)
{
    // A shared reference keeps the dispatcher alive after the lock is released, even if the thread
    // ends meanwhile and drops its own.
    std::shared_ptr<VEventDispatcher> d;
    {
        std::lock_guard lock(t->mutex);
        t->exitRequested = true;
        t->exitCode = code;
        d = t->adopted ? VObjectData::of(this)->dispatcher : t->dispatcher;
    }
    if (d)
        d->exitLoops(code);
}

void VThread::quit()
{
    exit(0);
}

void VThread::requestInterruption()
{
    // Only sets a flag: the work in run() has to poll isInterruptionRequested() and return by
    // itself.
    t->interruption.store(true);
}

bool VThread::isInterruptionRequested() const
{
    return t->interruption.load();
}

VEventDispatcher *VThread::eventDispatcher() const
{
    std::lock_guard lock(t->mutex);
    return t->adopted ? VObjectData::of(this)->dispatcher.get() : t->dispatcher.get();
}

void VThread::run()
{
    exec();
}

int VThread::exec()
{
    VEventDispatcher *d = VEventDispatcher::current();
    for (;;) {
        {
            std::lock_guard lock(t->mutex);
            if (t->exitRequested) {
                // The request is used up here, so that a later exec() in the same run can process
                // events again.
                t->exitRequested = false;
                return t->exitCode;
            }
        }
        d->processEvents(VEventDispatcher::WaitForMoreEvents, -1);
    }
}

void VThread::setStackSize(unsigned int bytes)
{
    std::lock_guard lock(t->mutex);
    t->stackSize = bytes;
}

unsigned int VThread::stackSize() const
{
    std::lock_guard lock(t->mutex);
    return t->stackSize;
}

VThread *VThread::currentThread()
{
    return VEventDispatcher::current()->thread();
}

bool VThread::isMainThread()
{
    // On Linux the main thread's id equals the process id.
    return ::syscall(SYS_gettid) == ::getpid();
}

void VThread::yieldCurrentThread()
{
    sched_yield();
}

void VThread::sleep(unsigned long seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void VThread::msleep(unsigned long milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void VThread::usleep(unsigned long microseconds)
{
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

int VThread::idealThreadCount()
{
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the number is not known.
    return n ? int(n) : 1;
}
