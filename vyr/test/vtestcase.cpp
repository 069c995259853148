// The run state: units (fixture functions, data functions, runs), their
// outcomes and counting, and the check results.

#include "vyr/test/vtest.h"
#include "vyr/test/vtestcase_p.h"

#include <cstdio>
#include <cstdlib>

namespace VTest::Internal {

// The one state of the process, made on first use. Functions whose names end in Locked, and the
// report functions, do not lock it themselves: their callers hold its mutex.
State &state()
{
    static State s;
    return s;
}

// Object "T", function "add" and tag "neg" give "T::add(neg)"; without a tag it is "T::add()", and
// between units just "T".
std::string whereLocked(const State &s)
{
    if (s.phase == Phase::Idle)
        return s.objectName;
    std::string where = s.objectName + "::" + s.function + "(";
    if (s.hasTag)
        where += s.tag;
    return where + ")";
}

namespace {

// These three phases form one run of a test function. finishUnit() counts a pass for them alone,
// so fixture functions of the whole case and data functions never add to the passes.
bool isRunPhase(Phase phase)
{
    return phase == Phase::Init || phase == Phase::TestFunction || phase == Phase::Cleanup;
}

// A unit in which a facility of the build raised its skip: its later checks
// count nothing and end the function.
bool unavailableLocked(const State &s)
{
    return s.phase != Phase::Idle && s.unavailable;
}

// A failure with no unit running counts against the test case at once.
void markFailedLocked(State &s)
{
    // Inside a unit only a flag is raised, so three failures in one unit still count as one when
    // finishUnit() reads it. Outside a unit nothing would read the flag, so each failure is
    // counted directly, and those made before a run set are kept for startRunSet().
    if (s.phase != Phase::Idle)
        s.failed = true;
    else if (s.runSetActive)
        ++s.totals.failed;
    else
        ++s.failuresOutsideRunSets;
}

std::string checkDescription(const char *macro, const char *text1, const char *text2)
{
    std::string d = std::string(macro) + "(" + (text1 ? text1 : "");
    if (text2)
        d += std::string(", ") + text2;
    return d + ")";
}

} // namespace

void reportIncident(State &s, Incident incident, const std::string &message,
                    const std::string &details, const char *file, int line)
{
    const std::string where = whereLocked(s);
    if (s.reporters.empty()) {
        // No report open (a check outside vInit .. vCleanup): standard error.
        std::fprintf(stderr, "%s %s\n%s", where.c_str(), message.c_str(), details.c_str());
        return;
    }
    for (auto &r : s.reporters)
        r->incident(incident, s.objectName, s.function, where, message, details, file, line);
}

void reportMessage(State &s, const char *kind, const std::string &text, const char *file, int line)
{
    const std::string where = whereLocked(s);
    if (s.reporters.empty()) {
        std::fprintf(stderr, "%s: %s %s\n", kind, where.c_str(), text.c_str());
        return;
    }
    for (auto &r : s.reporters)
        r->message(kind, where, text, file, line);
}

void flushReporters(State &s)
{
    for (auto &r : s.reporters)
        r->flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

// Marks and reports a failure but does not notify. The callers that need it call notifyDecided()
// after releasing the mutex.
void failLocked(State &s, const std::string &message, const std::string &details, const char *file,
                int line)
{
    if (unavailableLocked(s))
        return;
    markFailedLocked(s);
    reportIncident(s, Incident::Fail, message, details, file, line);
}

void notifyDecided()
{
    // The notifier is copied under the lock and called without it, because it may call back into
    // functions such as isRunDecided() that take the same mutex.
    DecidedNotifier notifier;
    {
        std::lock_guard lock(state().mutex);
        notifier = state().notifier;
    }
    if (notifier)
        notifier();
}

void noteSkipLocked(State &s, const std::string &reason)
{
    // Later skips are ignored, and startRunSet() does not reset this, so the reason printed by
    // printAllSkippedMarker() is the first one of the whole process.
    if (s.hasFirstSkip)
        return;
    s.hasFirstSkip = true;
    s.firstSkipObject = s.objectName;
    s.firstSkipReason = reason;
}

bool isRunDecided()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.phase != Phase::Idle && (s.failed || s.skipped);
}

bool recordFailure(const char *message, const char *file, int line)
{
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        // Unlike checkFailed(), this path does not look at a pending expected failure: the failure
        // counts, and the expectation stays for the next check.
        if (unavailableLocked(s))
            return false;
        failLocked(s, message ? message : "", {}, file, line);
    }
    notifyDecided();
    return false;
}

void setDecidedNotifier(DecidedNotifier notifier)
{
    std::lock_guard lock(state().mutex);
    state().notifier = notifier;
}

std::string valueLines(const char *actualCaption, const char *actualLabel,
                       const std::string &actualValue, const char *expectedCaption,
                       const char *expectedLabel, const std::string &expectedValue)
{
    return "   " + std::string(actualCaption) + "(" + actualLabel + "): " + actualValue + "\n   " +
           expectedCaption + "(" + expectedLabel + "): " + expectedValue + "\n";
}

// The result tells the calling macro whether the test function goes on. A pass with no expectation
// pending changes no counter, since passes are counted per run and not per check.
bool checkPassed(const char *macro, const char *text1, const char *text2, const char *file,
                 int line)
{
    State &s = state();
    bool goOn = true;
    {
        std::lock_guard lock(s.mutex);
        if (unavailableLocked(s))
            return false;
        if (!s.expectedFailure) {
            if (s.verbosity >= 3)
                reportMessage(s, "INFO", checkDescription(macro, text1, text2), file, line);
            return true;
        }
        // Taken out of the state before reporting, so one declaration covers exactly one check.
        const ExpectedFailure expected = std::move(*s.expectedFailure);
        s.expectedFailure.reset();
        // An unexpected pass is counted in its own total and also marks the unit failed. Continue
        // only lets the function go on; the run still ends up among the failures.
        ++s.totals.unexpectedPasses;
        markFailedLocked(s);
        reportIncident(s, Incident::UnexpectedPass,
                       checkDescription(macro, text1, text2) + " passed unexpectedly. (" +
                           expected.comment + ")",
                       {}, file, line);
        goOn = expected.mode == Continue;
    }
    notifyDecided();
    return goOn;
}

// The check's macro and argument texts do not appear in the report.
bool checkFailed(const std::string &message, const std::string &details, const char * /*macro*/,
                 const char * /*text1*/, const char * /*text2*/, const char *file, int line)
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (unavailableLocked(s))
            return false;
        // An expected failure leaves the failed flag alone. A run whose only event is one expected
        // failure therefore adds one to the expected failures and one to the passes. With Abort
        // the function ends, but the run is not marked as failed.
        if (s.expectedFailure) {
            const ExpectedFailure expected = std::move(*s.expectedFailure);
            s.expectedFailure.reset();
            ++s.totals.expectedFailures;
            reportIncident(s, Incident::ExpectedFail, expected.comment,
                           "   " + message + "\n" + details, file, line);
            return expected.mode == Continue;
        }
        failLocked(s, message, details, file, line);
    }
    notifyDecided();
    return false;
}

// The unit lifecycle.

void startRunSet(const std::string &object)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.objectName = object;
    s.runSetActive = true;
    s.totals = Totals();
    // Failures recorded before the run set are moved into it: two failed checks made beforehand
    // let the total start at 2. The store is then zeroed so that they are not counted a second
    // time.
    s.totals.failed = s.failuresOutsideRunSets;
    s.failuresOutsideRunSets = 0;
    s.caseSkipped = false;
    s.caseSkipReason.clear();
    s.caseWarningRules.clear();
    s.printedMessages = 0;
    s.messagesCapped = false;
    // Reporters must hear of the new run set before the pending skip below is reported into it.
    for (auto &r : s.reporters)
        r->startRunSet(object);
    if (!s.pendingObjectSkip.empty()) {
        // Raised outside any function: the test object is reported skipped.
        const std::string reason = std::move(s.pendingObjectSkip);
        // A moved-from string has unspecified content, and emptiness is what marks "no skip
        // pending", so it is cleared explicitly.
        s.pendingObjectSkip.clear();
        reportIncident(s, Incident::Skip, reason, {}, nullptr, 0);
        noteSkipLocked(s, reason);
        ++s.totals.skipped;
    }
}

// Opens a unit and wipes what the previous one left: outcome flags, expected failure, warning
// patterns and announced messages. A null tag means the unit has no row, which differs from a row
// whose tag is empty.
void startUnit(Phase phase, const std::string &function, const std::string *tag)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.phase = phase;
    s.function = function;
    s.hasTag = tag != nullptr;
    s.tag = tag ? *tag : std::string();
    s.failed = false;
    s.skipped = false;
    s.unavailable = false;
    s.expectedFailure.reset();
    s.unitWarningRules.clear();
    s.ignoredMessages.clear();
    if (s.verbosity >= 2 && phase != Phase::Idle)
        reportMessage(s, "INFO", "entering", nullptr, 0);
}

// Moves between the phases of one run without touching the flags, so a failure or skip from an
// earlier phase is still there when finishUnit() counts. Calling startUnit() instead would erase
// it.
void setRunPhase(Phase phase)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.phase = phase;
}

bool unitDecided()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.failed || s.skipped;
}

// Closes the unit in a fixed order: late failures first, then the outcome, then the totals, and
// last the return to Idle. Totals change once per unit here, however many checks failed in it.
UnitOutcome finishUnit()
{
    State &s = state();
    bool notify = false;
    UnitOutcome outcome;
    {
        std::lock_guard lock(s.mutex);
        // Each message that never came is reported separately, but two of them still make one
        // failed unit. This has to run before the outcome is read below.
        for (const IgnoredMessage &ignored : s.ignoredMessages) {
            failLocked(s, "An announced message did not come: " + ignored.matcher.describe(), {},
                       nullptr, 0);
            notify = true;
        }
        s.ignoredMessages.clear();
        s.unitWarningRules.clear();
        s.expectedFailure.reset();
        if (s.phase == Phase::DataFunction)
            checkLastRowLocked(s);

        outcome.failed = s.failed;
        // Failure wins: a unit that both failed and skipped is counted as failed only.
        outcome.skipped = s.skipped && !s.failed;
        switch (s.phase) {
        case Phase::Idle:
            break;
        case Phase::InitTestCase:
            // A passing initTestCase counts nothing. A skip counts once and sets caseSkipped for
            // the whole case.
            if (outcome.failed)
                ++s.totals.failed;
            else if (outcome.skipped) {
                ++s.totals.skipped;
                s.caseSkipped = true;
            }
            break;
        case Phase::DataFunction:
        case Phase::Init:
        case Phase::TestFunction:
        case Phase::Cleanup:
            if (outcome.failed)
                ++s.totals.failed;
            else if (outcome.skipped)
                ++s.totals.skipped;
            else if (isRunPhase(s.phase)) {
                ++s.totals.passed;
                reportIncident(s, Incident::Pass, {}, {}, nullptr, 0);
            }
            break;
        // A facility's skip counts here, but a plain vSkip() in cleanupTestCase is reported
        // without entering the total.
        case Phase::CleanupTestCase:
            if (outcome.failed)
                ++s.totals.failed;
            else if (outcome.skipped && s.unavailable)
                ++s.totals.skipped;
            break;
        }
        // Reset only after the reports above, because whereLocked() builds their location from the
        // phase, function and tag.
        s.phase = Phase::Idle;
        s.function.clear();
        s.tag.clear();
        s.hasTag = false;
        s.failed = false;
        s.skipped = false;
        s.unavailable = false;
    }
    if (notify)
        notifyDecided();
    return outcome;
}

void skipFunction(const std::string &function, const std::string &reason)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The phase is borrowed for the report, so that the location reads "object::function()" and
    // not just the object. No finishUnit() follows, so the skip is counted here as well.
    s.phase = Phase::TestFunction;
    s.function = function;
    s.hasTag = false;
    reportIncident(s, Incident::Skip, reason, {}, nullptr, 0);
    noteSkipLocked(s, reason);
    ++s.totals.skipped;
    s.phase = Phase::Idle;
    s.function.clear();
}

void failRunSet(const std::string &message)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Idle is forced so that the failure goes straight into a total; within a unit it would only
    // set a flag.
    s.phase = Phase::Idle;
    failLocked(s, message, {}, nullptr, 0);
}

int finishRunSet()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    for (auto &r : s.reporters)
        r->endRunSet(s.objectName, s.totals);
    if (s.reporters.empty()) {
        std::printf("Totals: %s: %d passed, %d failed, %d skipped, %d expected failures, %d "
                    "unexpected passes\n",
                    s.objectName.c_str(), s.totals.passed, s.totals.failed, s.totals.skipped,
                    s.totals.expectedFailures, s.totals.unexpectedPasses);
    }
    // From here on a failure outside a unit goes to the store that the next startRunSet() takes
    // over, or that printAllSkippedMarker() reads at the end.
    s.runSetActive = false;
    s.caseWarningRules.clear();
    s.processPassed += s.totals.passed;
    s.processFailed += s.totals.failed;
    s.processSkipped += s.totals.skipped;
    return s.totals.failed;
}

void skipUnavailable(const char *facility, const char *reason)
{
    State &s = state();
    const std::string text = std::string(facility) + ": " + reason;
    {
        std::lock_guard lock(s.mutex);
        // With no unit to skip, the first text is kept until a run set starts; further ones are
        // dropped.
        if (s.phase == Phase::Idle) {
            if (s.pendingObjectSkip.empty())
                s.pendingObjectSkip = text;
            return;
        }
        if (s.unavailable)
            return;
        // Set even when the unit has already failed, so that its later checks end the function
        // without counting.
        s.unavailable = true;
        // A failure recorded before stays: the skip never hides it.
        if (!s.failed && !s.skipped) {
            s.skipped = true;
            if (s.phase == Phase::InitTestCase)
                s.caseSkipReason = text;
            reportIncident(s, Incident::Skip, text, {}, nullptr, 0);
            noteSkipLocked(s, text);
        }
        // No later check of this unit could use up the expectation.
        s.expectedFailure.reset();
    }
    notifyDecided();
}

// Opens and closes an otherwise empty run set, because startRunSet() is what reports and counts a
// pending skip. The name is copied and the lock released first, as both calls take the mutex
// themselves.
void reportPendingObjectSkip()
{
    State &s = state();
    std::string object;
    {
        std::lock_guard lock(s.mutex);
        if (s.pendingObjectSkip.empty())
            return;
        object = s.objectName;
    }
    startRunSet(object);
    finishRunSet();
}

void printAllSkippedMarker()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.pendingObjectSkip.empty()) {
        // Raised with no runner to report it.
        std::printf("SKIP   : %s\n", s.pendingObjectSkip.c_str());
        // The reason is passed by reference, so it must be noted before the text is cleared.
        noteSkipLocked(s, s.pendingObjectSkip);
        s.pendingObjectSkip.clear();
        ++s.processSkipped;
    }
    // Failures after the last run set are in no process total yet, so they are added. With 0
    // failed, 0 passed and 3 skipped the marker is printed; a single pass or failure suppresses
    // it.
    const long long failed = s.processFailed + s.failuresOutsideRunSets;
    if (failed == 0 && s.processPassed == 0 && s.processSkipped > 0 && s.hasFirstSkip &&
        s.markerOnStdout) {
        std::printf("VTEST-ALL-SKIPPED: %s: %s\n", s.firstSkipObject.c_str(),
                    s.firstSkipReason.c_str());
    }
    std::fflush(stdout);
}

} // namespace VTest::Internal

namespace VTest {

using namespace Internal;

const char *currentTestObjectName()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The pointer leads into the state and is good only until the name next changes, so callers
    // that keep it must copy the text.
    return s.objectName.c_str();
}

void setCurrentTestObjectName(const char *name)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.objectName = name ? name : "";
}

const char *currentTestFunction()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Valid while the unit runs; finishUnit() clears the string behind it.
    return s.phase == Phase::Idle ? nullptr : s.function.c_str();
}

const char *currentDataTag()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // A row with an empty tag gives "", while a unit without a row gives null.
    return s.phase != Phase::Idle && s.hasTag ? s.tag.c_str() : nullptr;
}

bool currentTestFailed()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    return s.phase != Phase::Idle && s.failed;
}

bool vVerify(bool statement, const char *statementText, const char *description, const char *file,
             int line)
{
    const char *macro = description ? "VVERIFY2" : "VVERIFY";
    if (statement)
        return checkPassed(macro, statementText, nullptr, file, line);
    // A false "n > 0" with the description "need one" reads "'n > 0' returned false. (need one)".
    std::string message =
        "'" + std::string(statementText ? statementText : "") + "' returned false.";
    if (description)
        message += std::string(" (") + description + ")";
    return checkFailed(message, {}, macro, statementText, nullptr, file, line);
}

bool vFail(const char *message, const char *file, int line)
{
    // Goes through checkFailed(), so a pending expected failure applies to VFAIL too, and with
    // Continue the function goes on after it.
    return checkFailed(message ? message : "", {}, "VFAIL", message, nullptr, file, line);
}

void vSkip(const char *message, const char *file, int line)
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (unavailableLocked(s))
            return;
        // Outside a unit the skip is reported, but there is no flag to set.
        if (s.phase != Phase::Idle) {
            s.skipped = true;
            if (s.phase == Phase::InitTestCase && !s.failed)
                s.caseSkipReason = message ? message : "";
        }
        reportIncident(s, Incident::Skip, message ? message : "", {}, file, line);
        // After a failure the skip is not kept as the first skip reason.
        if (!s.failed)
            noteSkipLocked(s, message ? message : "");
    }
    notifyDecided();
}

bool vExpectFail(const char *dataTag, const char *comment, TestFailMode mode, const char *file,
                 int line)
{
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        if (unavailableLocked(s))
            return false;
        // A declaration for another row is ignored and counts as success: with tag "neg" in row
        // "pos" nothing becomes pending. This is tested before the mode, so a bad mode fails only
        // the rows it is meant for.
        if (dataTag && *dataTag && (!s.hasTag || s.tag != dataTag))
            return true;
        if (mode != Abort && mode != Continue) {
            failLocked(s, "VEXPECT_FAIL: invalid mode " + std::to_string(int(mode)), {}, file,
                       line);
        } else if (s.expectedFailure) {
            // The pending expectation is not replaced; the second declaration fails the unit and
            // ends the function.
            failLocked(s,
                       "VEXPECT_FAIL: an expected failure is already pending (declared at " +
                           s.expectedFailure->file + ":" + std::to_string(s.expectedFailure->line) +
                           ")",
                       {}, file, line);
        } else {
            s.expectedFailure =
                ExpectedFailure{comment ? comment : "", mode, file ? file : "", line};
            return true;
        }
    }
    notifyDecided();
    return false;
}

} // namespace VTest
