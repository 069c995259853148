#pragma once

// The run state of the test runner: which test function and row is running,
// whether it failed or skipped, pending expected failures, counting.
//
// The state is process-wide and guarded by one lock: checks may be made on any
// thread (worker threads, handlers called from event processing), and every
// result belongs to the run that is running at that moment. A failure recorded
// while no run is active still counts, against the test case.
//
// Besides the check functions of vtest.h, this header is the seam for code that
// builds checks of its own on the runner (the waits of vtestwait.h): it can ask
// whether the running run is already decided and record a failure.

#include <string>

namespace VTest {

enum TestFailMode { Abort = 1, Continue = 2 };

enum class ComparisonOperation {
    Equal,
    NotEqual,
    LessThan,
    LessThanOrEqual,
    GreaterThan,
    GreaterThanOrEqual,
};

namespace Internal {

// True when the running run (or fixture function) has a failure or a skip, so
// that nothing it still does can change its outcome.
bool isRunDecided();

// Records a failure of the running run with `message` at file:line; always
// returns false (so a caller can `return recordFailure(...)`). Unlike the check
// functions it does not consume a pending expected failure.
bool recordFailure(const char *message, const char *file, int line);

// Called (outside the runner's lock) after every failure or skip recorded, on
// the recording thread: lets a wait running on another thread stop early.
using DecidedNotifier = void (*)();
void setDecidedNotifier(DecidedNotifier notifier);

// Results of the check functions. Each consumes a pending expected failure and
// returns whether the caller goes on (true) or ends its function (false).
// `macro`, `text1` and `text2` name the check for traces and unexpected passes
// ("VCOMPARE", "a", "b"); `text2` may be null. `details` are the lines printed
// under the failure message.
bool checkPassed(const char *macro, const char *text1, const char *text2, const char *file,
                 int line);
bool checkFailed(const std::string &message, const std::string &details, const char *macro,
                 const char *text1, const char *text2, const char *file, int line);

// Failure details, one line each: "   Actual   (label): value".
std::string valueLines(const char *actualCaption, const char *actualLabel,
                       const std::string &actualValue, const char *expectedCaption,
                       const char *expectedLabel, const std::string &expectedValue);

} // namespace Internal
} // namespace VTest
