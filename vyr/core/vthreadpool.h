#pragma once

// VThreadPool: runs tasks on a set of worker threads. Higher priorities run
// first, first in first out within one priority. Workers have no event loop.
// The global pool is made on first use and, at process end, waits for its
// running tasks and joins its threads.

#include "vyr/core/vobject.h"
#include "vyr/core/vrunnable.h"

#include <memory>
#include <type_traits>
#include <utility>

class VThreadPool : public VObject
{
    V_OBJECT(VThreadPool, VObject)
public:
    explicit VThreadPool(VObject *parent = nullptr);
    // Waits for every task (queued ones included), then joins the workers.
    ~VThreadPool() override;

    static VThreadPool *globalInstance();

    // Queues the task; the pool deletes it after it ran if it is auto-deleting.
    void start(VRunnable *runnable, int priority = 0);
    template<class F>
    requires std::is_invocable_v<F>
    void start(F &&f, int priority = 0) { start(VRunnable::create(std::forward<F>(f)), priority); }

    // Waits until no task is queued or running; timeoutMs < 0 waits without
    // limit. False on time-out.
    bool waitForDone(int timeoutMs = -1);
    // Drops the queued tasks that have not started.
    void clear();

    int maxThreadCount() const;
    void setMaxThreadCount(int count);
    int activeThreadCount() const;

private:
    struct Data;
    std::unique_ptr<Data> p;
};
