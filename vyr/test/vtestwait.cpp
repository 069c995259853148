#include "vyr/test/vtestwait.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/veventdispatcher.h"
#include "vyr/test/vtestcase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int stepMs = 50;

// Dispatchers of the threads that are waiting right now: a run decided on
// another thread wakes them, so that a wait ends early.
struct Waiters
{
    std::mutex mutex;
    std::vector<VEventDispatcher *> dispatchers;
};

Waiters &waiters()
{
    static Waiters w;
    return w;
}

void wakeWaiters()
{
    Waiters &w = waiters();
    std::lock_guard lock(w.mutex);
    for (VEventDispatcher *d : w.dispatchers)
        d->wakeUp();
}

struct WaiterScope
{
    explicit WaiterScope(VEventDispatcher *d) : d(d)
    {
        static std::once_flag once;
        std::call_once(once, [] { VTest::Internal::setDecidedNotifier(&wakeWaiters); });
        std::lock_guard lock(waiters().mutex);
        waiters().dispatchers.push_back(d);
    }
    ~WaiterScope()
    {
        Waiters &w = waiters();
        std::lock_guard lock(w.mutex);
        auto it = std::find(w.dispatchers.begin(), w.dispatchers.end(), d);
        if (it != w.dispatchers.end())
            w.dispatchers.erase(it);
    }
    VEventDispatcher *d;
};

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Processes events for up to ms, returning early when the run is decided.
void processStep(VEventDispatcher *d, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (VTest::Internal::isRunDecided())
            return;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        d->processEvents(VEventDispatcher::WaitForMoreEvents, int(left));
    }
}

} // namespace

void VTest::vWait(int ms)
{
    VCoreApplication::processEvents(VEventLoop::WaitForMoreEvents, std::max(0, ms));
}

VTest::Internal::WaitOutcome VTest::Internal::waitFor(const std::function<bool()> &condition,
                                                      int timeoutMs, const char *conditionText,
                                                      const char *file, int line)
{
    if (condition())
        return WaitOutcome::Holds;
    VEventDispatcher *d = VEventDispatcher::current();
    WaiterScope scope(d);
    auto start = Clock::now();

    // 1. Once without waiting.
    d->processEvents(VEventDispatcher::AllEvents, 0);
    // 2. In 50 ms steps until it holds, the run is decided or the time is spent.
    for (;;) {
        if (condition())
            return WaitOutcome::Holds;
        if (isRunDecided())
            return WaitOutcome::Decided;
        long long left = timeoutMs - msSince(start);
        if (left <= 0)
            break;
        processStep(d, int(std::min<long long>(stepMs, left)));
    }
    // 3. Only to report: does it become true within twice the time-out more?
    auto lateEnd = Clock::now() + std::chrono::milliseconds(2LL * std::max(0, timeoutMs));
    while (Clock::now() < lateEnd) {
        if (isRunDecided())
            return WaitOutcome::Decided;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(lateEnd - Clock::now()).count();
        processStep(d, int(std::min<long long>(stepMs, left)));
        if (condition()) {
            char message[1024];
            std::snprintf(message, sizeof message,
                          "The condition (%s) became true too late: the time-out was %d ms, "
                          "it took %lld ms.",
                          conditionText, timeoutMs, msSince(start));
            recordFailure(message, file, line);
            return WaitOutcome::Decided;
        }
    }
    if (isRunDecided())
        return WaitOutcome::Decided;
    // 4. The caller checks once more with the usual messages.
    return WaitOutcome::TimedOut;
}
