/*
 * Feeds queued tasks to worker threads that are created on demand and kept until the pool is
 * destroyed. start() queues a task and either adds a worker or wakes one; each worker loops in
 * work(), taking a task under the mutex and running it with the mutex released. The idle condition
 * tells waitForDone() that the queue is empty and no task is active.
 */
#include "vyr/core/vthreadpool.h"

#include "vyr/core/vobject_p.h"
#include "vyr/core/vthread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct VThreadPool::Data
{
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable idle;
    // Priority (highest first) -> tasks in arrival order.
    std::map<int, std::deque<VRunnable *>, std::greater<int>> queue;
    std::vector<std::thread> workers;
    int maxThreads = VThread::idealThreadCount();
    // Workers blocked on workAvailable; start() adds a thread only when this is 0.
    int waitingWorkers = 0;
    int active = 0;
    bool stopping = false;

    bool hasQueued() const { return !queue.empty(); }
    // Needs the mutex held and a non-empty queue. With A at priority 5 and B, then C at 0, the
    // order is A, B, C.
    VRunnable *takeNext()
    {
        auto it = queue.begin();
        VRunnable *r = it->second.front();
        it->second.pop_front();
        // No empty list may stay in the map, because hasQueued() looks only at the map itself.
        if (it->second.empty())
            queue.erase(it);
        return r;
    }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            while (!stopping && !hasQueued()) {
                ++waitingWorkers;
                workAvailable.wait(lock);
                --waitingWorkers;
            }
            // Stopping alone does not end a worker: tasks still queued are run first.
            if (!hasQueued() && stopping)
                return;
            VRunnable *r = takeNext();
            ++active;
            lock.unlock();
            // Read before run(), because a task that is not auto-deleting may be destroyed by its
            // owner during the run.
            bool autoDelete = r->autoDelete();
            r->run();
            if (autoDelete)
                delete r;
            lock.lock();
            // Lowered after the deletion, so waitForDone() also covers the task's destructor.
            --active;
            if (active == 0 && !hasQueued())
                idle.notify_all();
        }
    }
};

VThreadPool::VThreadPool(VObject *parent) : VObject(parent), p(new Data) {}

VThreadPool::~VThreadPool()
{
    waitForDone();
    {
        // Set under the mutex, so that a worker between its check and its wait cannot miss the
        // wake-up.
        std::lock_guard lock(p->mutex);
        p->stopping = true;
    }
    p->workAvailable.notify_all();
    for (std::thread &t : p->workers)
        t.join();
}

VThreadPool *VThreadPool::globalInstance()
{
    // What tasks commonly use is made first, so that it is destroyed after the
    // pool at process end, when the pool waits for its running tasks.
    VyrPrivate::connectionGraphMutex();
    VEventDispatcher::current();
    static VThreadPool pool;
    return &pool;
}

void VThreadPool::start(VRunnable *runnable, int priority)
{
    if (!runnable)
        return;
    std::lock_guard lock(p->mutex);
    p->queue[priority].push_back(runnable);
    // A new worker needs no wake-up, as it checks the queue before it waits.
    if (p->waitingWorkers == 0 && int(p->workers.size()) < p->maxThreads)
        p->workers.emplace_back([d = p.get()] { d->work(); });
    else
        p->workAvailable.notify_one();
}

// Not for use inside a task of the same pool: that task counts as active, so the condition cannot
// come true while it waits.
bool VThreadPool::waitForDone(int timeoutMs)
{
    std::unique_lock lock(p->mutex);
    auto done = [this] { return p->active == 0 && !p->hasQueued(); };
    if (timeoutMs < 0) {
        p->idle.wait(lock, done);
        return true;
    }
    return p->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void VThreadPool::clear()
{
    std::vector<VRunnable *> dropped;
    {
        std::lock_guard lock(p->mutex);
        for (auto &entry : p->queue) {
            for (VRunnable *r : entry.second)
                dropped.push_back(r);
        }
        p->queue.clear();
        // With nothing active, no worker would signal that the queue has become empty.
        if (p->active == 0)
            p->idle.notify_all();
    }
    // Deleted without the mutex, so that a task's destructor may use the pool. Tasks that are not
    // auto-deleting are left to their owner.
    for (VRunnable *r : dropped) {
        if (r->autoDelete())
            delete r;
    }
}

int VThreadPool::maxThreadCount() const
{
    std::lock_guard lock(p->mutex);
    return p->maxThreads;
}

void VThreadPool::setMaxThreadCount(int count)
{
    std::lock_guard lock(p->mutex);
    // Limits only the adding of workers: lowering it does not end existing ones.
    p->maxThreads = count < 1 ? 1 : count;
}

int VThreadPool::activeThreadCount() const
{
    std::lock_guard lock(p->mutex);
    return p->active;
}
