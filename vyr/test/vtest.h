#pragma once

// The unit-test runner.
//
// A test class derives from VObject and registers its test functions as
// argument-less slots in declaration order (see vobject.h). The runner calls
//   initTestCase            once, first
//   for every test function X in slot order:
//     X_data                (when declared) fills X's row table
//     per row (or once):    init, X, cleanup
//   cleanupTestCase         once, last
// Test functions are the test class's own argument-less slots (slots that take
// arguments are helpers and never run). Fixture slots (initTestCase, init,
// cleanup, cleanupTestCase) are found by name in the class or any base class
// and are called through the meta object, so virtual ones run their override.
// A failing initTestCase runs no test function and counts one failure; a
// failing data function counts one failure for its test function, which then
// does not run; a data function without rows makes its function a skip.
//
// Checks end the function that makes them with `return;` when they fail; the
// run stands failed and its caller goes on. The function forms (VTest::vCompare
// and friends) record the same result and return false instead.
//
//   VCOMPARE(actual, expected)     equality (see vtestcompare.h for the rules)
//   VCOMPARE_EQ/_NE/_LT/_LE/_GT/_GE(left, right)   relational compare
//   VVERIFY(condition)  VVERIFY2(condition, message)
//   VFAIL(message)  VSKIP(message)
//   VEXPECT_FAIL(dataTag, comment, Abort | Continue)   the next check is
//       expected to fail; dataTag "" means every row
//   VFETCH(Type, column)           row values (vtestdata.h)
//   VTRY_VERIFY, VTRY_COMPARE and their _WITH_TIMEOUT forms   waits with event
//       processing (vtestwait.h, included at the end of this header)
//
// Outcomes per run (one test function with one row): pass, fail, skip; an
// expected failure is informational, an unexpected pass fails the run. The
// report goes to standard output (or the files given with -o); one totals line
// per run set: "Totals: <object>: P passed, F failed, S skipped, X expected
// failures, U unexpected passes". vExec returns the failure count, at most 127.
//
// A skip in initTestCase skips the whole test case (cleanupTestCase still
// runs); it counts as one skip.
//
// A facility this build does not have (vyr/core/vunavailablefacility.h)
// raises its skip through the runner: the running function or row is reported
// SKIP with "<facility>: <reason>", and from then on every check it makes ends
// it without counting (a failing or passing check, VFAIL, VEXPECT_FAIL, the
// waits, warnings under failOnWarning, announced messages that never come). A
// failure recorded before the skip stays. Raised in initTestCase it skips the
// case; raised outside any function it is reported against the test object
// at the next run set or at vCleanup.
//
// When the process has skipped something and recorded neither a pass nor a
// failure in any run set, the runner prints at exit the line
// "VTEST-ALL-SKIPPED: <object>: <first skip's reason>" on standard output
// (CTest's skip rule of the suite matches it), unless a JUnit XML report went
// to standard output. A skip never hides a failure.
//
// A test function that is declared but not listed as a slot would never run:
// the build's check (tests/checks/testslotcheck.cpp, the CTest test
// test_slots_listed) fails on every argument-less void member of a test class
// that its meta block does not list. A member of that shape that is no test
// function is marked in its declaration:
//   V_TEST_HELPER void makeFixture();

#include "vyr/core/vmessagelogcontext.h"
#include "vyr/test/vtestcase.h"
#include "vyr/test/vtestcompare.h"
#include "vyr/test/vtestdata.h"
#include "vyr/test/vteststring.h"

// Marks an argument-less member of a test class that is not a test function
// (see above); expands to nothing.
#define V_TEST_HELPER

class VObject;
class VString;
class VRegularExpression;

namespace VTest {

// vInit + vRun + vCleanup. Never changes argv and never ends the process:
// bad arguments print the usage on standard error and count as one failure.
// Returns 0 when everything passed, otherwise the failure count capped at 127.
int vExec(VObject *testObject, int argc, char **argv);

// The split form: parse the arguments, open the report and install the message
// handler; run every selected function once (may be called several times) and
// return the failure count of that run set; close the report and restore the
// previous message handler.
void vInit(VObject *testObject, int argc, char **argv);
int vRun();
void vCleanup();
// After vInit: true when the command line runs no test function (help, the
// list of functions, bad arguments, a function the class does not have), so
// that one vRun() only reports. A caller that runs vRun() once per setting
// (a style, say) then calls it once, even for no setting at all.
bool vRunOnlyReports();

// The name runs are reported under: the test class's name, until changed.
const char *currentTestObjectName();
void setCurrentTestObjectName(const char *name);

// The running function and row tag: null between functions; in X_data the
// function is X; in the fixture functions their own name; the tag is null
// outside a row.
const char *currentTestFunction();
const char *currentDataTag();
// Whether the running run has a failure so far (an expected failure does not
// count, an unexpected pass does).
bool currentTestFailed();

bool vVerify(bool statement, const char *statementText, const char *description, const char *file,
             int line);
bool vFail(const char *message, const char *file, int line);
void vSkip(const char *message, const char *file, int line);
// Declares that the next check of the running run fails. A non-empty dataTag
// restricts it to the row of that tag (otherwise nothing is declared). Returns
// false when the declaration itself fails (one is already pending).
bool vExpectFail(const char *dataTag, const char *comment, TestFailMode mode, const char *file,
                 int line);

// Messages (logging) while the runner runs. A warning that matches a pattern
// fails the running run (the function goes on); patterns given in a run stay
// until its end, those given in initTestCase until the end of the test case.
void failOnWarning();                                  // every warning
void failOnWarning(const char *message);               // a warning equal to message
void failOnWarning(const VRegularExpression &pattern); // a warning the pattern is found in
// Announces a message: the next message of `type` that equals `message` (or
// that the pattern is found in) is swallowed. An announced message that has not
// come by the end of the run fails it.
void ignoreMessage(VyrMsgType type, const char *message);
void ignoreMessage(VyrMsgType type, const VRegularExpression &pattern);

// Test data lookup. setMainSourcePath registers the program's main source file
// and build folder (absolute, fixed at build time). vFindTestData returns the
// absolute path of the first existing candidate, or an empty text: `base` when
// absolute; then `base` inside the folder of the registered main source file,
// of `file`, of the executable, `buildDir`, the registered build folder, the
// working directory and `sourceDir`.
void setMainSourcePath(const char *file, const char *buildDir = nullptr);
VString vFindTestData(const VString &base, const char *file = nullptr, int line = 0,
                      const char *buildDir = nullptr, const char *sourceDir = nullptr);

} // namespace VTest

#define VVERIFY(statement)                                                                         \
    do {                                                                                           \
        if (!::VTest::vVerify(static_cast<bool>(statement), #statement, nullptr, __FILE__,         \
                              __LINE__))                                                           \
            return;                                                                                \
    } while (false)

#define VVERIFY2(statement, description)                                                           \
    do {                                                                                           \
        if (!::VTest::vVerify(static_cast<bool>(statement), #statement, (description), __FILE__,   \
                              __LINE__))                                                           \
            return;                                                                                \
    } while (false)

#define VFAIL(message)                                                                             \
    do {                                                                                           \
        if (!::VTest::vFail((message), __FILE__, __LINE__))                                        \
            return;                                                                                \
    } while (false)

#define VSKIP(message)                                                                             \
    do {                                                                                           \
        ::VTest::vSkip((message), __FILE__, __LINE__);                                             \
        return;                                                                                    \
    } while (false)

#define VCOMPARE(actual, expected)                                                                 \
    do {                                                                                           \
        if (!::VTest::vCompare((actual), (expected), #actual, #expected, __FILE__, __LINE__))      \
            return;                                                                                \
    } while (false)

#define VYR_COMPARE_OP_(left, right, op)                                                           \
    do {                                                                                           \
        if (!::VTest::vCompareOp((left), (right), ::VTest::ComparisonOperation::op, #left, #right, \
                                 __FILE__, __LINE__))                                              \
            return;                                                                                \
    } while (false)

#define VCOMPARE_EQ(left, right) VYR_COMPARE_OP_(left, right, Equal)
#define VCOMPARE_NE(left, right) VYR_COMPARE_OP_(left, right, NotEqual)
#define VCOMPARE_LT(left, right) VYR_COMPARE_OP_(left, right, LessThan)
#define VCOMPARE_LE(left, right) VYR_COMPARE_OP_(left, right, LessThanOrEqual)
#define VCOMPARE_GT(left, right) VYR_COMPARE_OP_(left, right, GreaterThan)
#define VCOMPARE_GE(left, right) VYR_COMPARE_OP_(left, right, GreaterThanOrEqual)

// `mode` may be written Abort, Continue, VTest::Abort or VTest::Continue.
#define VEXPECT_FAIL(dataTag, comment, mode)                                                       \
    do {                                                                                           \
        using enum ::VTest::TestFailMode;                                                          \
        if (!::VTest::vExpectFail((dataTag), (comment), (mode), __FILE__, __LINE__))               \
            return;                                                                                \
    } while (false)

// The waits stand on the checks above.
#include "vyr/test/vtestwait.h"
