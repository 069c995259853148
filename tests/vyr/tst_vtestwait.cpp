// The waits of the runner (VTRY_*, vWait), observed from outside: the fixture
// fx_waits runs as a child process and its report lines are checked.

#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <climits>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Child
{
    // Stays -1 when the child could not be started or did not exit normally. Real exit codes are 0
    // to 255, so the two cannot be confused.
    int status = -1;
    std::string out;
};

// Looks for the fixture in the folder of the running test program, so the two must be placed
// together. The shell merges stderr into stdout, which puts messages and report lines into one
// text.
Child runFixture(const std::string &name, const std::string &args)
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero; the string below is built from the returned length
    // instead.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // If the link cannot be read, "./x" is cut at its last slash to ".", and the fixture is looked
    // for in the current folder.
    std::string dir = n > 0 ? std::string(buffer, size_t(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/'));
    Child c;
    FILE *p = popen((dir + "/" + name + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return c;
    char chunk[4096];
    size_t got;
    // Read to the end before pclose: closing the pipe while the child still writes could end it by
    // SIGPIPE and lose both the rest of the report and its exit code.
    while ((got = fread(chunk, 1, sizeof chunk, p)) > 0)
        c.out.append(chunk, got);
    int status = pclose(p);
    // pclose returns a wait status, not the exit code, so it has to be unpacked before it can be
    // compared with 4 in totals().
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

// The report line that starts with prefix, or empty.
std::string lineStarting(const std::string &text, const std::string &prefix)
{
    size_t at = text.find(prefix);
    // A match counts at the very start of the text or right after a newline, so a prefix quoted
    // inside another message is not taken for a report line.
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n'))
        return std::string();
    // For a last line without a newline, find gives npos; the length is then larger than what is
    // left and substr stops at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

} // namespace

// The child runs once, in initTestCase, and the other tests just read the stored report, so the
// time spent in its waits is paid a single time. None of them works unless report has been filled
// first.
class TestVTestWait : public VObject
{
    V_OBJECT(TestVTestWait, VObject)
public:
    void initTestCase() { report = runFixture("fx_waits", ""); }
    void outcomes_data()
    {
        VTest::addColumn<std::string>("line");
        // Text that must appear on that same line. An empty string is found at position 0 of any
        // line, so for the passing rows the prefix alone decides.
        VTest::addColumn<std::string>("contains");
        VTest::newRow("holds later")
            << std::string("PASS   : TestWaits::holdsLater()") << std::string();
        VTest::newRow("compare holds")
            << std::string("PASS   : TestWaits::compareHolds()") << std::string();
        VTest::newRow("times out, usual message") << std::string("FAIL!  : TestWaits::timesOut()")
                                                  << std::string("'never' returned false.");
        VTest::newRow("too late")
            << std::string("FAIL!  : TestWaits::tooLate()")
            << std::string("The condition (late) became true too late: the time-out was 100 ms");
        VTest::newRow("compare times out, usual message")
            << std::string("FAIL!  : TestWaits::compareTimesOut()")
            << std::string("Compared values are not the same");
        VTest::newRow("decided on another thread ends the wait")
            << std::string("FAIL!  : TestWaits::decidedEarly()")
            << std::string("failed on the worker");
        VTest::newRow("expected failure of the final check")
            << std::string("XFAIL  : TestWaits::expectedFailure()") << std::string("known");
        VTest::newRow("vWait processes events")
            << std::string("PASS   : TestWaits::waitProcessesEvents()") << std::string();
    }
    void outcomes()
    {
        VFETCH(std::string, line);
        VFETCH(std::string, contains);
        std::string found = lineStarting(report.out, line);
        // A missing line prints the child's whole output, since there is nothing narrower to show;
        // a wrong message below prints just the line found.
        VVERIFY2(!found.empty(), report.out.c_str());
        VVERIFY2(found.find(contains) != std::string::npos, found.c_str());
    }
    void compareTimeOutShowsValues()
    {
        // Searches the whole output instead of one report line, so it does not matter on which
        // line the values are printed.
        VVERIFY(report.out.find("Actual   (value): 1") != std::string::npos);
        VVERIFY(report.out.find("Expected (5): 5") != std::string::npos);
    }
    void onlyTheEarlierFailureIsReported()
    {
        // decidedEarly reports the worker's failure and nothing after the wait.
        VVERIFY(report.out.find("the wait did not end early") == std::string::npos);
        // Equal first and last positions mean the text occurs at most once. Both would also be
        // npos if it were absent; the "times out, usual message" row of outcomes covers that case.
        VVERIFY(report.out.find("'never' returned false.") ==
                report.out.rfind("'never' returned false."));
    }
    void totals()
    {
        // The exit code equals the number of failed functions, the four FAIL! rows of
        // outcomes_data. The expected failure does not add to it.
        VCOMPARE(report.status, 4);
        VVERIFY2(report.out.find("Totals: TestWaits: 4 passed, 4 failed, 0 skipped, 1 expected "
                                 "failures, 0 unexpected passes") != std::string::npos,
                 report.out.c_str());
    }

private:
    Child report;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(outcomes_data)
    V_SLOT(outcomes)
    V_SLOT(compareTimeOutShowsValues)
    V_SLOT(onlyTheEarlierFailureIsReported)
    V_SLOT(totals)
    V_META_END
};

VTEST_MAIN(TestVTestWait)
