#pragma once

// Waits of the test runner: they process the calling thread's events while
// they wait (a worker thread's own events on a worker), so signals, timers
// and child-process output are delivered meanwhile.
//
//   VTRY_VERIFY(server->isInitialized());                 // 5000 ms
//   VTRY_COMPARE(client->zelElements.size(), 5);
//   VTRY_VERIFY_WITH_TIMEOUT(done, 30000);
//   VTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 500);
//   VTest::vWait(50);                                    // process events for 50 ms
//
// The waiting rule: when the condition does not hold yet, events are processed
// once without waiting; then in 50 ms steps until the condition holds, the
// running test function is decided (failed or skipped, on any thread), or the
// time-out is spent. If it still does not hold and the run is not decided,
// events are processed for at most twice the time-out more, only to report: a
// condition that becomes true then fails the run as "too late", naming the
// condition, the time-out and the time it took. Finally the condition is
// checked once more with the usual VVERIFY / VCOMPARE messages, unless the run
// was decided before the wait ended (the failure reported is then the earlier
// one).

#include "vyr/test/vtest.h"

#include <functional>

namespace VTest {

// Processes the calling thread's events, blocking for new ones, until ms
// milliseconds have passed.
void vWait(int ms);

namespace Internal {

enum class WaitOutcome {
    Holds,    // the condition held in time
    TimedOut, // it did not hold (the final check reports it)
    Decided   // the run was decided during the wait (or is now, as too late)
};

WaitOutcome waitFor(const std::function<bool()> &condition, int timeoutMs,
                    const char *conditionText, const char *file, int line);

} // namespace Internal
} // namespace VTest

#define VTRY_VERIFY_WITH_TIMEOUT(expression, timeout)                                              \
    do {                                                                                           \
        if (::VTest::Internal::waitFor([&]() -> bool { return static_cast<bool>(expression); },    \
                                       (timeout), #expression, __FILE__,                           \
                                       __LINE__) == ::VTest::Internal::WaitOutcome::Decided)       \
            return;                                                                                \
        VVERIFY(expression);                                                                       \
    } while (false)

#define VTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                       \
    do {                                                                                           \
        if (::VTest::Internal::waitFor(                                                            \
                [&]() -> bool { return ::VTest::Internal::equals((actual), (expected)); },         \
                (timeout), "(" #actual ") == (" #expected ")", __FILE__,                           \
                __LINE__) == ::VTest::Internal::WaitOutcome::Decided)                              \
            return;                                                                                \
        VCOMPARE(actual, expected);                                                                \
    } while (false)

#define VTRY_VERIFY(expression) VTRY_VERIFY_WITH_TIMEOUT(expression, 5000)
#define VTRY_COMPARE(actual, expected) VTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
