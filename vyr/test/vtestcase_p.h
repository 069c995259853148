#pragma once

// Private: the process-wide run state shared by the runner's source files.

#include "vyr/test/vtestcase.h"
#include "vyr/test/vtestreport_p.h"

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

class VRegularExpression;
class VString;

namespace VTest::Internal {

enum class Phase {
    Idle, // between functions: results count against the test case
    InitTestCase,
    DataFunction, // X_data: its failure fails X once
    Init,         // init, X and cleanup form one run
    TestFunction,
    Cleanup,
    CleanupTestCase,
};

struct ExpectedFailure
{
    std::string comment;
    TestFailMode mode = Abort;
    std::string file;
    int line = 0;
};

// A message filter: equality with a text, or a pattern found in the text.
struct MessageMatcher
{
    std::string text; // used when no pattern
    std::shared_ptr<const VRegularExpression> pattern;
    std::string patternText; // for reports
    bool any = false;        // matches everything
    bool matches(const VString &message, const std::string &utf8) const;
    std::string describe() const;
};

struct IgnoredMessage
{
    int type = 0; // VyrMsgType
    MessageMatcher matcher;
};

// The row table of one test function.
struct TestTable
{
    struct Column
    {
        std::string name;
        const std::type_info *type;
    };
    struct Row
    {
        std::string tag;
        std::vector<std::any> values;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
};

struct State
{
    std::mutex mutex;

    // The run set (one vRun).
    std::string objectName;
    bool runSetActive = false;
    Totals totals;
    int failuresOutsideRunSets = 0; // recorded with no run set active
    bool caseSkipped = false;
    std::string caseSkipReason;

    // The running unit: a fixture function, a data function or one run.
    Phase phase = Phase::Idle;
    std::string function;
    std::string tag;
    bool hasTag = false;
    bool failed = false;
    bool skipped = false;
    // A facility of the build raised its skip in this unit: nothing the unit
    // checks afterwards counts, and every check ends the function.
    bool unavailable = false;
    std::optional<ExpectedFailure> expectedFailure;

    // A facility's skip raised outside any function: reported against the
    // test object at the next run set or at vCleanup.
    std::string pendingObjectSkip;

    // The outcome of the whole process, for the all-skipped marker line.
    long long processPassed = 0;
    long long processFailed = 0;
    long long processSkipped = 0;
    bool hasFirstSkip = false;
    // False once a report in a machine-read format went to standard output:
    // the marker line would corrupt it.
    bool markerOnStdout = true;
    std::string firstSkipObject;
    std::string firstSkipReason;

    // Message rules.
    std::vector<MessageMatcher> caseWarningRules; // from initTestCase, until the case ends
    std::vector<MessageMatcher> unitWarningRules; // until the unit ends
    std::vector<IgnoredMessage> ignoredMessages;  // consumed when the message comes
    long long printedMessages = 0;
    long long maxMessages = 2000; // 0: no limit
    bool messagesCapped = false;

    // Row table of the running test function, and the running row.
    std::shared_ptr<TestTable> table;
    int row = -1;

    // Output.
    std::vector<std::unique_ptr<Reporter>> reporters;
    int verbosity = 1; // 0 silent, 1 normal, 2 entering functions, 3 every check
    DecidedNotifier notifier = nullptr;
};

State &state();

// "Object::function(tag)" of the running unit (lock held).
std::string whereLocked(const State &s);

// Records a failure in the running unit (lock held); prints it.
void failLocked(State &s, const std::string &message, const std::string &details, const char *file,
                int line);

// Calls the decided notifier, if any (lock not held).
void notifyDecided();

// Remembers the first skip of the process for the marker line (lock held).
void noteSkipLocked(State &s, const std::string &reason);

// The handler of vUnavailableFacility while the runner is in use.
void skipUnavailable(const char *facility, const char *reason);
// Reports a pending skip raised outside any function as a run set of its
// own (after the last vRun, before vCleanup closes the report).
void reportPendingObjectSkip();
// Reports every one of `functions` skipped with `reason` as one run set of
// `object`, honouring the runner's options (report files and formats).
// Returns -1 when it reported, 0 after -help or -functions, 1 for bad
// options (usage on standard error) or a report file that cannot be opened.
int runUnavailable(int argc, char **argv, const std::string &object,
                   const std::vector<std::string> &functions, const std::string &reason);
// Prints "VTEST-ALL-SKIPPED: <object>: <reason>" when the process skipped
// something and recorded neither a pass nor a failure. Run at exit.
void printAllSkippedMarker();

// The unit lifecycle, driven by the runner (each takes the lock).
void startRunSet(const std::string &object);
// Starts a fixture function, a data function (function = X) or a run (phase
// Init; tag null for a function without rows).
void startUnit(Phase phase, const std::string &function, const std::string *tag);
void setRunPhase(Phase phase); // Init -> TestFunction -> Cleanup
bool unitDecided();
struct UnitOutcome
{
    bool failed = false;
    bool skipped = false;
};
// Settles the unit: announced messages that never came fail it, its warning
// rules and a pending expected failure are dropped; counts it; reports a pass.
UnitOutcome finishUnit();
// Reports a test function skipped as a whole (no rows) and counts it.
void skipFunction(const std::string &function, const std::string &reason);
// Counts and reports a failure outside any function (bad arguments, unknown
// function or row).
void failRunSet(const std::string &message);
// Prints the totals; returns the failure count of the run set.
int finishRunSet();
// Fails a data function whose last row is incomplete (lock held).
void checkLastRowLocked(State &s);

// Reporters (lock held).
void reportIncident(State &s, Incident incident, const std::string &message,
                    const std::string &details, const char *file, int line);
void reportMessage(State &s, const char *kind, const std::string &text, const char *file, int line);
void flushReporters(State &s);

} // namespace VTest::Internal
