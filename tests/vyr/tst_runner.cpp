// Tests of the unit-test runner. The runner's behaviour over whole test
// classes is observed from outside: the fixture programs (fixtures/fx_*.cpp)
// run as child processes, and their exit codes and reports are checked.
// Printing and comparison rules are checked in-process.

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtestmain.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

// Tests the runner with itself, in two ways. Whole runs are made in fixture programs started as
// child processes; their exit code, standard output and standard error are collected and searched
// line by line, so a fixture may fail, skip or abort on purpose without touching this program's
// own result. Printing and comparison rules are called directly while the tables are built, and
// the test function then compares plain strings or bools. The small types ahead of the test class
// each lead down a different path of printing or comparing.
extern char **environ;

namespace {

using Lines = std::vector<std::string>;

// If started is false, a pipe or the start itself failed and the rest holds defaults. A child
// ended by a signal leaves exitCode at -1, which the row for a fatal message expects.
struct ChildResult
{
    bool started = false;
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// The folder of this executable, without a closing slash. Fixtures are found there whatever the
// working directory is; if the link cannot be read, the current folder is used.
std::string binFolder()
{
    char buffer[PATH_MAX];
    // readlink() adds no terminating null, so the string is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, std::size_t(n));
    return path.substr(0, path.rfind('/'));
}

// Runs the fixture program `name` (next to this executable) with `args` and
// the extra environment entry `env` ("NAME=value" or empty); collects its
// standard output and error through pipes.
ChildResult runFixture(const std::string &name, const Lines &args, const std::string &env = {})
{
    ChildResult result;
    const std::string program = binFolder() + "/" + name;
    // The strings are put together completely before their addresses are taken, since a growing
    // vector could move them. The first entry is the program path, as argv[0].
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &a : argvText)
        argv.push_back(a.data());
    // Argument and environment lists both end with a null pointer; the calls count no entries.
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    for (char **e = environ; *e; ++e) {
        // Variables that start with "FX_" choose a fixture's mode. Inherited ones are dropped, so
        // only the row's own entry decides.
        if (std::strncmp(*e, "FX_", 3) != 0)
            envText.emplace_back(*e);
    }
    if (!env.empty())
        envText.push_back(env);
    std::vector<char *> envp;
    for (auto &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // O_CLOEXEC closes the pipe descriptors in the child when the fixture is loaded, so no closing
    // actions are needed. The copies made by dup2 on 1 and 2 do not carry the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        // The first pipe must not be left open when the second cannot be made.
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without closing its own write ends the parent would keep both pipes alive, and reading would
    // not see their end after the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    result.started = true;

    // Both outputs are read as they come. Emptying one before the other could leave the child
    // blocked on a full pipe and this process waiting for it.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const int ready = poll(fds, 2, 120000);
        // After two minutes without output the child is killed once. The loop then goes on,
        // because the pipes may still hold text worth reporting and their end is what finishes it.
        if (ready == 0 && !killed) {
            kill(pid, SIGKILL); // a hanging fixture: end it and report
            killed = true;
            continue;
        }
        // A signal that interrupts poll() is no result; the call is repeated.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable even without data: the read that follows returns 0 and
            // closes this pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // Data is appended, end of file or a real error closes the pipe, and an interrupted
            // read falls through both branches to be tried again in the next round.
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll() skips entries with a negative descriptor, so the two places in the array
                // stay fixed and keep matching sinks.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Something is left open only when poll() itself failed and the loop was broken off.
    for (auto &fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    // Repeated when a signal interrupts it; otherwise status would stay 0 and look like a normal
    // exit with code 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that died from a signal has no exit code and keeps the -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// Line feeds are dropped and one at the very end adds no empty line: "a\nb\n" gives two lines.
Lines splitLines(const std::string &text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines starting with `prefix`, without it.
Lines linesWithPrefix(const std::string &text, const std::string &prefix)
{
    Lines out;
    for (const std::string &line : splitLines(text)) {
        // With position 0 as the limit, rfind() tests only the start of the line, so a prefix
        // found further in does not count.
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    }
    return out;
}

// The first of `expected` that is not found, in order, each inside a later
// line of `text` than the one before; empty when all are found.
std::string firstMissingInOrder(const std::string &text, const Lines &expected)
{
    const Lines lines = splitLines(text);
    // This position only moves forward, which is what makes the order matter: a wanted text that
    // occurs only before an earlier match is reported as missing.
    std::size_t at = 0;
    for (const std::string &wanted : expected) {
        while (at < lines.size() && lines[at].find(wanted) == std::string::npos)
            ++at;
        if (at == lines.size())
            return wanted;
        // Steps past the line just used, so two entries cannot be met by one line. Listing the
        // same PASS line twice therefore demands two such lines.
        ++at;
    }
    return {};
}

// Searches the text as a whole, not line by line, so an entry may contain a line feed and forbid
// two lines in a row. Returns the first entry found, empty when there is none.
std::string firstPresent(const std::string &text, const Lines &forbidden)
{
    for (const std::string &f : forbidden) {
        if (text.find(f) != std::string::npos)
            return f;
    }
    return {};
}

// A file that cannot be opened reads as empty, so a missing report shows up as missing text in the
// checks.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds the totals line in the order passed, failed, skipped, expected failures, unexpected
// passes. Rows use it both for the single totals check and as an entry in the ordered list.
std::string totals(const char *object, int p, int f, int s, int x, int u)
{
    return "Totals: " + std::string(object) + ": " + std::to_string(p) + " passed, " +
           std::to_string(f) + " failed, " + std::to_string(s) + " skipped, " + std::to_string(x) +
           " expected failures, " + std::to_string(u) + " unexpected passes";
}

// The jump from 2 to 8 leaves numbers without a key, so a cast of 5 can test how a value without a
// name is printed.
#define TST_COLORS(X) X(Red, 1) X(Green, 2) X(Blue, 8)
V_ENUM_CLASS(TstColor, TST_COLORS)
enum class TstUnregistered { One = 1, Two = 2 };

// Can be compared but has neither a toString() nor a stream operator, so printing has to fall back
// on the type name.
struct NoPrinter
{
    int v = 0;
    bool operator==(const NoPrinter &) const = default;
};

// A container whose elements have no == but which compares as a whole.
struct Opaque
{
    int v = 0;
};
// Looks like a container, but its elements cannot be compared, so only its own operator can
// decide.
struct Bag
{
    using value_type = Opaque;
    std::vector<Opaque> items;
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    std::size_t size() const { return items.size(); }
    const Opaque &operator[](std::size_t i) const { return items[i]; }
    // Compares sizes alone, on purpose: bags holding 1 and 2 count as equal, which no comparison
    // by element could report.
    bool operator==(const Bag &other) const { return size() == other.size(); }
};

struct Streamed
{
    int v = 0;
};
// Stands in the same namespace as Streamed, so it is found through the argument's type. nospace()
// keeps the stream from putting blanks between the three parts.
VDebug operator<<(VDebug debug, const Streamed &s)
{
    debug.nospace() << "Streamed(" << s.v << ")";
    return debug;
}

} // namespace

namespace tstnamespace {
struct Printed
{
    int v = 0;
};
// Not in VTest or the global namespace, so it can be found only by looking in the namespace of its
// argument.
std::string toString(const Printed &p)
{
    return "Printed#" + std::to_string(p.v);
}
} // namespace tstnamespace

// Declared outside the unnamed namespace, next to the explicit specialisation of VTest::toString
// that prints it.
struct Specialised
{
    int v = 0;
};
// A specialisation has to be declared before the first use that would otherwise instantiate the
// general template, hence its place ahead of the test class.
template<> std::string VTest::toString(const Specialised &s)
{
    return "Specialised#" + std::to_string(s.v);
}

class TestRunner : public VObject
{
    V_OBJECT(TestRunner, VObject)

    // Reports, counts and exit codes of whole fixture programs.
    void fixtureRuns_data()
    {
        // The values of a row follow in the order of these columns. Leaving one out or changing
        // its type makes the runner fail that row, as the fx_order rows further down show.
        VTest::addColumn<std::string>("fixture");
        VTest::addColumn<Lines>("arguments");
        VTest::addColumn<std::string>("environment");
        // For the fixtures run by the runner this is the number of failures, capped at 127; -1
        // stands for a child that did not exit normally.
        VTest::addColumn<int>("exitCode");
        // Empty means that the totals are not checked this way, for runs that print none or more
        // than one.
        VTest::addColumn<std::string>("totalsLine");
        VTest::addColumn<Lines>("inOrder");   // found in this order in standard output
        VTest::addColumn<Lines>("absent");    // not in standard output
        VTest::addColumn<Lines>("errorText"); // in standard error

        // The counts can be followed in the ordered list: seven FAIL! lines and two XPASS lines
        // make the 9 failures, and eight PASS lines include three functions or rows that also
        // report XFAIL. An expected failure thus does not stop a pass, while an unexpected pass
        // fails. The "went on" texts that must be absent show where a function has to stop.
        VTest::newRow("every outcome")
            << std::string("fx_outcomes") << Lines{} << std::string() << 9
            << totals("TestOutcomes", 8, 9, 1, 3, 2)
            << Lines{"PASS   : TestOutcomes::passes()",
                     "FAIL!  : TestOutcomes::fails() Compared values are not the same",
                     "   Actual   (answer): 41",
                     "   Expected (42): 42",
                     "   Loc: [",
                     "SKIP   : TestOutcomes::skips() not today",
                     "XFAIL  : TestOutcomes::expectedFailContinue() known bug",
                     "TRACE: failed after expected failure: 0",
                     "PASS   : TestOutcomes::expectedFailContinue()",
                     "XFAIL  : TestOutcomes::expectedFailAbort() known bug",
                     "PASS   : TestOutcomes::expectedFailAbort()",
                     "XPASS  : TestOutcomes::unexpectedPass() VCOMPARE(2, 2) passed unexpectedly",
                     "XPASS  : TestOutcomes::unexpectedPassContinue()",
                     "TRACE: continued after unexpected pass",
                     "FAIL!  : TestOutcomes::expectFailTwice() VEXPECT_FAIL: an expected failure "
                     "is already pending",
                     "XFAIL  : TestOutcomes::rowBound(broken) only this row is broken",
                     "PASS   : TestOutcomes::rowBound(broken)",
                     "PASS   : TestOutcomes::rowBound(fine)",
                     "TRACE: duplicate 1",
                     "PASS   : TestOutcomes::duplicateTags(same)",
                     "TRACE: duplicate 2",
                     "PASS   : TestOutcomes::duplicateTags(same)",
                     "FAIL!  : TestOutcomes::helperFailure() Compared values are not the same",
                     "   Actual   (VString(u\"a\")): \"a\"",
                     "TRACE: after helper",
                     "FAIL!  : TestOutcomes::throws() Caught an exception: thrown on purpose",
                     "FAIL!  : TestOutcomes::failsOnThread() 'false' returned false. (from a "
                     "worker)",
                     "TRACE: failed after worker: 1",
                     "FAIL!  : TestOutcomes::fetchMismatch(r) VFETCH: column 'n' holds values of "
                     "type 'int', not 'VString'",
                     "FAIL!  : TestOutcomes::fetchUnknownColumn(r) VFETCH: the table has no "
                     "column 'nosuch'",
                     "PASS   : TestOutcomes::formattedTags(row 7)",
                     totals("TestOutcomes", 8, 9, 1, 3, 2)}
            << Lines{"fails went on",
                     "skips went on",
                     "abort went on",
                     "unexpected pass went on",
                     "second declaration went on",
                     "helper went on",
                     "fetch went on",
                     "rowBound(fine) only",
                     "VTEST-ALL-SKIPPED",
                     "PASS   : TestOutcomes::fails()"}
            << Lines{};

        VTest::newRow("one function")
            << std::string("fx_outcomes") << Lines{"passes"} << std::string() << 0
            << totals("TestOutcomes", 1, 0, 0, 0, 0) << Lines{"PASS   : TestOutcomes::passes()"}
            << Lines{"TestOutcomes::fails", "TestOutcomes::skips"} << Lines{};
        // The skip is expected ahead of the failure because the command line names it first.
        VTest::newRow("two functions in command-line order")
            << std::string("fx_outcomes") << Lines{"skips", "fails"} << std::string() << 1
            << totals("TestOutcomes", 0, 1, 1, 0, 0)
            << Lines{"SKIP   : TestOutcomes::skips()", "FAIL!  : TestOutcomes::fails()"}
            << Lines{"TestOutcomes::passes"} << Lines{};
        // A colon after the function name selects a row by its tag.
        VTest::newRow("one row") << std::string("fx_outcomes") << Lines{"rowBound:fine"}
                                 << std::string() << 0 << totals("TestOutcomes", 1, 0, 0, 0, 0)
                                 << Lines{"PASS   : TestOutcomes::rowBound(fine)"}
                                 << Lines{"rowBound(broken)"} << Lines{};
        // Tags need not be unique. A selection cannot tell equal ones apart, so both rows run.
        VTest::newRow("duplicate tag selects both rows")
            << std::string("fx_outcomes") << Lines{"duplicateTags:same"} << std::string() << 0
            << totals("TestOutcomes", 2, 0, 0, 0, 0)
            << Lines{"TRACE: duplicate 1", "TRACE: duplicate 2"} << Lines{} << Lines{};
        // One unknown name stops the run as a whole: "passes" is valid but does not run either.
        // The error counts as one failure and goes to the report, while the list of functions and
        // the usage go to standard error.
        VTest::newRow("unknown function")
            << std::string("fx_outcomes") << Lines{"passes", "nosuch"} << std::string() << 1
            << totals("TestOutcomes", 0, 1, 0, 0, 0)
            << Lines{"FAIL!  : TestOutcomes Unknown test function: "
                     "'nosuch'"}
            << Lines{"PASS"}
            << Lines{"Unknown test function: 'nosuch'", "passes()", "Usage: fx_outcomes"};
        VTest::newRow("unknown row")
            << std::string("fx_outcomes") << Lines{"rowBound:nosuch"} << std::string() << 1
            << totals("TestOutcomes", 0, 1, 0, 0, 0) << Lines{"Unknown data tag 'nosuch'"}
            << Lines{"PASS"} << Lines{};
        VTest::newRow("unknown option")
            << std::string("fx_outcomes") << Lines{"-bogus"} << std::string() << 1
            << totals("TestOutcomes", 0, 1, 0, 0, 0) << Lines{"Unknown option '-bogus'"}
            << Lines{"PASS"} << Lines{"Unknown option '-bogus'", "Usage:"};
        // Only the PASS and SKIP lines disappear; failures, totals and exit code match the full
        // run above.
        VTest::newRow("silent") << std::string("fx_outcomes") << Lines{"-silent"} << std::string()
                                << 9 << totals("TestOutcomes", 8, 9, 1, 3, 2)
                                << Lines{"FAIL!  : TestOutcomes::fails()"}
                                << Lines{"PASS   :", "SKIP   :"} << Lines{};
        // At this level the start of a function and each check are reported too, with the source
        // text of the check.
        VTest::newRow("trace every check")
            << std::string("fx_outcomes") << Lines{"-v2", "passes"} << std::string() << 0
            << totals("TestOutcomes", 1, 0, 0, 0, 0)
            << Lines{"INFO   : TestOutcomes::passes() entering",
                     "INFO   : TestOutcomes::passes() VCOMPARE(1 + 1, 2)",
                     "INFO   : TestOutcomes::passes() VVERIFY(true)",
                     "PASS   : TestOutcomes::passes()"}
            << Lines{} << Lines{};
        // Listing runs nothing, so there are no traces and no totals. The special functions, data
        // functions and other helpers are not offered as tests.
        VTest::newRow("list functions")
            << std::string("fx_order") << Lines{"-functions"} << std::string() << 0 << std::string()
            << Lines{"rows()", "initFails()", "last()"}
            << Lines{"Totals", "init()", "rows_data()", "utility()", "cleanupTestCase()", "TRACE"}
            << Lines{};
        VTest::newRow("help") << std::string("fx_order") << Lines{"-help"} << std::string() << 0
                              << std::string() << Lines{"Usage: fx_order", "-o <file>,<format>"}
                              << Lines{"Totals", "TRACE"} << Lines{};

        // Shows what counts when a body does not run: a failing init() or a table with a wrong
        // type or a short row is a failure, while a skipping init(), an empty table or a skip in
        // the data function is a skip. The passes are two rows of rows() and last().
        VTest::newRow("run order counts")
            << std::string("fx_order") << Lines{} << std::string() << 4
            << totals("TestOrder", 3, 4, 3, 0, 0)
            << Lines{"FAIL!  : TestOrder::initFails() init failed",
                     "SKIP   : TestOrder::initSkips() init skipped",
                     "SKIP   : TestOrder::noRows() No data",
                     "FAIL!  : TestOrder::wrongType() Value 1 of row "
                     "'text' has type 'VString', but column 'n' "
                     "holds 'int'",
                     "FAIL!  : TestOrder::shortRow() Row 'short' has "
                     "1 values, but the table has 2 columns",
                     "SKIP   : TestOrder::skippedData() no rows today",
                     "PASS   : TestOrder::last()"}
            << Lines{"VTEST-ALL-SKIPPED"} << Lines{};

        // A skip in initTestCase() keeps the test functions from running, but cleanupTestCase()
        // still runs. The whole class counts as one skip, the exit code is 0, and a closing marker
        // line carries the reason.
        VTest::newRow("initTestCase skips")
            << std::string("fx_initcase") << Lines{} << std::string("FX_INIT_MODE=skip") << 0
            << totals("TestInitCase", 0, 0, 1, 0, 0)
            << Lines{"SKIP   : TestInitCase::initTestCase() server missing",
                     "TRACE: cleanupTestCase", totals("TestInitCase", 0, 0, 1, 0, 0),
                     "VTEST-ALL-SKIPPED: TestInitCase: server missing"}
            << Lines{"TRACE: one", "TRACE: two"} << Lines{};
        VTest::newRow("initTestCase fails")
            << std::string("fx_initcase") << Lines{} << std::string("FX_INIT_MODE=fail") << 1
            << totals("TestInitCase", 0, 1, 0, 0, 0)
            << Lines{"FAIL!  : TestInitCase::initTestCase() cannot start", "TRACE: cleanupTestCase"}
            << Lines{"TRACE: one", "TRACE: two", "VTEST-ALL-SKIPPED"} << Lines{};
        // The skip is followed by a failure in cleanupTestCase(), so the class counts as failed
        // and the marker for an all-skipped run must not appear.
        VTest::newRow("skipped case with failing cleanupTestCase")
            << std::string("fx_initcase") << Lines{} << std::string("FX_INIT_MODE=skip-badcleanup")
            << 1 << totals("TestInitCase", 0, 1, 1, 0, 0)
            << Lines{"FAIL!  : TestInitCase::cleanupTestCase() cleanup went wrong"}
            << Lines{"TRACE: one", "VTEST-ALL-SKIPPED"} << Lines{};
        // A passing initTestCase() is neither printed nor counted; the two passes are the test
        // functions.
        VTest::newRow("initTestCase passes")
            << std::string("fx_initcase") << Lines{} << std::string() << 0
            << totals("TestInitCase", 2, 0, 0, 0, 0)
            << Lines{"TRACE: initTestCase", "TRACE: one", "TRACE: two", "TRACE: cleanupTestCase"}
            << Lines{"VTEST-ALL-SKIPPED", "PASS   : TestInitCase::initTestCase"} << Lines{};

        // An exit status keeps only eight bits, so 300 failures would arrive as 44, and 256 would
        // even look like success. The totals still give the full number.
        VTest::newRow("exit code capped at 127")
            << std::string("fx_manyfail") << Lines{} << std::string() << 127
            << totals("TestManyFail", 0, 300, 0, 0, 0)
            << Lines{"FAIL!  : TestManyFail::rows(row 0) 'n < 0' returned false.",
                     "FAIL!  : TestManyFail::rows(row 299)"}
            << Lines{"PASS"} << Lines{};

        // A rule that makes warnings fail holds for one function only: "bad thing" fails the first
        // function and is merely printed in rulesEndWithRun(). An announced message is swallowed
        // when it comes, is a failure when it does not, and has to match in type as well as in
        // text.
        VTest::newRow("messages")
            << std::string("fx_messages") << Lines{} << std::string() << 4
            << totals("TestMessages", 5, 4, 1, 0, 0)
            << Lines{"WARNING: TestMessages::failsOnWarning() bad thing",
                     "FAIL!  : TestMessages::failsOnWarning() Received a warning that fails the "
                     "test: bad thing",
                     "TRACE: went on after warning",
                     "WARNING: TestMessages::otherWarningPasses() harmless",
                     "PASS   : TestMessages::otherWarningPasses()",
                     "WARNING: TestMessages::rulesEndWithRun() bad thing",
                     "PASS   : TestMessages::rulesEndWithRun()",
                     "FAIL!  : TestMessages::warningInDestructor() Received a warning that fails "
                     "the test: noisy destructor",
                     "PASS   : TestMessages::ignoredComes()",
                     "PASS   : TestMessages::ignoredRegexComes()",
                     "FAIL!  : TestMessages::ignoredNeverComes() An announced message did not "
                     "come: \"never sent\"",
                     "WARNING: TestMessages::ignoredWrongType() typed",
                     "FAIL!  : TestMessages::ignoredWrongType() An announced message did not "
                     "come: \"typed\"",
                     "DEBUG  : TestMessages::debugPrinted() hello",
                     "PASS   : TestMessages::debugPrinted()"}
            << Lines{"expected warning", "must be attached"} << Lines{};

        // Options and function names share one argument list. The limit affects printing alone:
        // the first warning still fails its function, and the second is replaced by a note.
        VTest::newRow("message limit")
            << std::string("fx_messages")
            << Lines{"-maxwarnings", "1", "failsOnWarning", "otherWarningPasses"} << std::string()
            << 1 << totals("TestMessages", 1, 1, 0, 0, 0)
            << Lines{"WARNING: TestMessages::failsOnWarning() bad thing",
                     "FAIL!  : TestMessages::failsOnWarning() Received a warning that fails the "
                     "test: bad thing",
                     "INFO   : TestMessages::otherWarningPasses() Further messages are not printed"}
            << Lines{"harmless"} << Lines{};
        // The message aborts the child, so no exit code and no totals are expected. What was
        // reported before it must already have reached the pipe.
        VTest::newRow("fatal message")
            << std::string("fx_messages") << Lines{"ignoredComes", "fatal"}
            << std::string("FX_FATAL=1") << -1 << std::string()
            << Lines{"PASS   : TestMessages::ignoredComes()",
                     "FATAL  : TestMessages::fatal() Could not open file missing.txt"}
            << Lines{"Totals"} << Lines{};
        // Fixes the wording of failures: the source text stands in brackets ahead of the value.
        // Lists of different sizes report the sizes, lists of equal size the first index that
        // differs, counted from 0.
        VTest::newRow("failure texts")
            << std::string("fx_compare") << Lines{} << std::string() << 9
            << totals("TestCompare", 0, 9, 0, 0, 0)
            << Lines{"FAIL!  : TestCompare::integers() Compared values are not the same",
                     "   Actual   (actual): 1",
                     "   Expected (2): 2",
                     "   Loc: [",
                     "FAIL!  : TestCompare::texts() Compared values are not the same",
                     "   Actual   (greeting): \"say \\\"hi\\\"\\n\"",
                     "   Expected (VString(u\"hi\")): \"hi\"",
                     "FAIL!  : TestCompare::listSizes() Compared lists have different sizes.",
                     "   Actual   (list): 3",
                     "   Expected ((VList<int>{1, 2})): 2",
                     "FAIL!  : TestCompare::listElements() Compared lists differ at index 1.",
                     "   Actual   (list): 2",
                     "   Expected ((VList<int>{1, 5, 3})): 5",
                     "FAIL!  : TestCompare::enumNames()",
                     "   Actual   (Mood::Happy): Happy",
                     "   Expected (Mood::Sad): Sad",
                     "FAIL!  : TestCompare::enumNumbers()",
                     "   Actual   (Plain::A): 4",
                     "   Expected (Plain::B): 5",
                     "FAIL!  : TestCompare::optionals()",
                     "   Actual   (none): nullopt",
                     "   Expected (3): 3",
                     "FAIL!  : TestCompare::relational() The left value is expected to be greater "
                     "than the right value, but is not",
                     "   Left     (small): 2",
                     "   Right    (big): 10",
                     "FAIL!  : TestCompare::signedUnsigned() Compared values are not the same",
                     "   Actual   (-1): -1",
                     "   Expected (4294967295u): 4294967295"}
            << Lines{} << Lines{};

        // The totals column stays empty because a process with several run sets prints one line
        // for each; they are checked in the ordered list. The single failure in TestSecond gives
        // the exit code 1.
        VTest::newRow("several run sets in one process")
            << std::string("fx_reentrant") << Lines{} << std::string() << 1 << std::string()
            << Lines{totals("TestFirst", 1, 0, 0, 0, 0), totals("TestSecond", 1, 1, 0, 0, 0),
                     totals("TestFirst", 1, 0, 0, 0, 0), totals("TestFirst::styled", 1, 0, 0, 0, 0),
                     "ARGV unchanged"}
            << Lines{} << Lines{};
        // The selection applies to each run set in turn, so "breaks" does not run and the exit
        // code falls to 0.
        VTest::newRow("several run sets, one selection")
            << std::string("fx_reentrant") << Lines{"works"} << std::string() << 0 << std::string()
            << Lines{totals("TestFirst", 1, 0, 0, 0, 0), totals("TestSecond", 1, 0, 0, 0, 0),
                     "PASS   : TestFirst::styled::works()", "ARGV unchanged"}
            << Lines{"breaks"} << Lines{};

        // A facility of the build that is not available skips what asked
        // for it; nothing checked afterwards counts.
        const std::string gone = "scene graph: not available in this build";
        // Nine functions skip and then fail, warn, wait or return, and the skip has to stay the
        // only outcome. The last absent entry spans a line feed: it forbids a second SKIP line
        // straight after the one for skipThenReturn().
        VTest::newRow("unavailable: only skips")
            << std::string("fx_unavailable")
            << Lines{"skipThenChecks",     "skipThenFailingCheck", "skipThenReturn",
                     "rows:unavailable",   "skipThenWarning",      "skipThenAbsentMessage",
                     "skipThenExpectFail", "skipThenWait",         "skipThenFail"}
            << std::string() << 0 << totals("TestUnavailable", 0, 0, 9, 0, 0)
            << Lines{"SKIP   : TestUnavailable::skipThenChecks() " + gone,
                     "SKIP   : TestUnavailable::skipThenFailingCheck() " + gone,
                     "SKIP   : TestUnavailable::skipThenReturn() " + gone,
                     "TRACE: returned without a check",
                     "SKIP   : TestUnavailable::rows(unavailable) " + gone,
                     "SKIP   : TestUnavailable::skipThenWarning() " + gone,
                     "WARNING: TestUnavailable::skipThenWarning() late warning",
                     "TRACE: a warning does not end the function",
                     "SKIP   : TestUnavailable::skipThenAbsentMessage() " + gone,
                     "SKIP   : TestUnavailable::skipThenExpectFail() " + gone,
                     "SKIP   : TestUnavailable::skipThenWait() " + gone,
                     "SKIP   : TestUnavailable::skipThenFail() " + gone,
                     totals("TestUnavailable", 0, 0, 9, 0, 0),
                     "=== Finished TestUnavailable ===",
                     "VTEST-ALL-SKIPPED: TestUnavailable: " + gone}
            << Lines{"went on", "FAIL!", "XFAIL", "PASS   :", "skipThenReturn() " + gone + "\nSKIP"}
            << Lines{};
        // After the skip the waits must return at once, or an unavailable display would cost their
        // full timeouts.
        VTest::newRow("unavailable: the GUI waits end with the skip")
            << std::string("fx_guiwaits") << Lines{"skipThenWindowWaits"} << std::string() << 0
            << totals("TestGuiWaits", 0, 0, 1, 0, 0)
            << Lines{"SKIP   : TestGuiWaits::skipThenWindowWaits() " + gone,
                     "TRACE: the waits returned at once"}
            << Lines{"went on"} << Lines{};
        VTest::newRow("GUI waits sleep")
            << std::string("fx_guiwaits") << Lines{"waitsSleep"} << std::string() << 0
            << totals("TestGuiWaits", 1, 0, 0, 0, 0) << Lines{"PASS   : TestGuiWaits::waitsSleep()"}
            << Lines{"FAIL!"} << Lines{};
        // The marker stands for a run in which nothing passed, so a single pass is enough to leave
        // it out.
        VTest::newRow("unavailable: a pass keeps the marker away")
            << std::string("fx_unavailable") << Lines{"passes", "skipThenChecks"} << std::string()
            << 0 << totals("TestUnavailable", 1, 0, 1, 0, 0)
            << Lines{"PASS   : TestUnavailable::passes()",
                     "SKIP   : TestUnavailable::skipThenChecks() " + gone}
            << Lines{"VTEST-ALL-SKIPPED"} << Lines{};
        VTest::newRow("unavailable: rows apart")
            << std::string("fx_unavailable") << Lines{"rows"} << std::string() << 0
            << totals("TestUnavailable", 1, 0, 1, 0, 0)
            << Lines{"SKIP   : TestUnavailable::rows(unavailable) " + gone,
                     "PASS   : TestUnavailable::rows(fine)"}
            << Lines{"VTEST-ALL-SKIPPED", "FAIL!"} << Lines{};
        // A failure recorded earlier wins over the later skip: the function counts once, as
        // failed, and gets no SKIP line.
        VTest::newRow("unavailable: a failure before the skip stays")
            << std::string("fx_unavailable") << Lines{"failThenSkip", "skipThenReturn"}
            << std::string() << 1 << totals("TestUnavailable", 0, 1, 1, 0, 0)
            << Lines{"FAIL!  : TestUnavailable::failThenSkip() 'false' returned false. (before the "
                     "skip)",
                     "SKIP   : TestUnavailable::skipThenReturn() " + gone}
            << Lines{"VTEST-ALL-SKIPPED", "failThenSkip() " + gone} << Lines{};
        VTest::newRow("unavailable: in initTestCase")
            << std::string("fx_unavailable") << Lines{} << std::string("FX_UNAVAILABLE_MODE=init")
            << 0 << totals("TestUnavailable", 0, 0, 1, 0, 0)
            << Lines{"SKIP   : TestUnavailable::initTestCase() " + gone,
                     totals("TestUnavailable", 0, 0, 1, 0, 0),
                     "VTEST-ALL-SKIPPED: TestUnavailable: " + gone}
            << Lines{"went on", "PASS", "FAIL!", "skipThenChecks"} << Lines{};
        // The declarative runner of this build reports every test document
        // skipped and ends with 77; a folder without documents is a fault.
        const std::string noRunner = "declarative test runner not available in this build";
        // Two documents are expected, the one in the subfolder first and named by its relative
        // path. Unlike the fixtures above, which end with 0 when everything was skipped, this
        // runner uses a code of its own.
        VTest::newRow("declarative documents")
            << std::string("fx_declarative") << Lines{} << std::string("FX_DECLARATIVE_DIR=.") << 77
            << totals("declarative", 0, 0, 2, 0, 0)
            << Lines{"=== Testing declarative ===",
                     "SKIP   : declarative::sub/tst_b.zel() " + noRunner,
                     "SKIP   : declarative::tst_a.zel() " + noRunner,
                     totals("declarative", 0, 0, 2, 0, 0),
                     "VTEST-ALL-SKIPPED: declarative: " + noRunner}
            << Lines{"Helper", "PASS", "FAIL"} << Lines{};
        VTest::newRow("declarative options pass through")
            << std::string("fx_declarative") << Lines{"-silent"}
            << std::string("FX_DECLARATIVE_DIR=.") << 77 << totals("declarative", 0, 0, 2, 0, 0)
            << Lines{"VTEST-ALL-SKIPPED: declarative: " + noRunner} << Lines{"SKIP   :"} << Lines{};
        // The documents are the functions a selection names.
        VTest::newRow("declarative selection")
            << std::string("fx_declarative") << Lines{"tst_a.zel"}
            << std::string("FX_DECLARATIVE_DIR=.") << 77 << totals("declarative", 0, 0, 1, 0, 0)
            << Lines{"SKIP   : declarative::tst_a.zel() " + noRunner,
                     "VTEST-ALL-SKIPPED: declarative: " + noRunner}
            << Lines{"sub/tst_b.zel"} << Lines{};
        // A selection with one unknown document runs none of them, and -silent does not hide the
        // error.
        VTest::newRow("declarative unknown function")
            << std::string("fx_declarative") << Lines{"-silent", "tst_a.zel", "tst_none.zel"}
            << std::string("FX_DECLARATIVE_DIR=.") << 1 << totals("declarative", 0, 1, 0, 0, 0)
            << Lines{"FAIL!  : declarative Unknown test function: 'tst_none.zel'"}
            << Lines{"SKIP   :", "VTEST-ALL-SKIPPED"}
            << Lines{"Unknown test function: 'tst_none.zel'. Available test functions:",
                     "sub/tst_b.zel()", "tst_a.zel()", "Usage: fx_declarative"};
        VTest::newRow("declarative function list")
            << std::string("fx_declarative") << Lines{"-functions"}
            << std::string("FX_DECLARATIVE_DIR=.") << 0 << std::string()
            << Lines{"sub/tst_b.zel()", "tst_a.zel()"} << Lines{"Totals", "VTEST-ALL-SKIPPED"}
            << Lines{};
        // Here a bad option is reported on standard error alone, without a totals line, though the
        // exit code is 1 as for fx_outcomes.
        VTest::newRow("declarative bad option")
            << std::string("fx_declarative") << Lines{"-bogus"}
            << std::string("FX_DECLARATIVE_DIR=.") << 1 << std::string() << Lines{}
            << Lines{"Totals", "VTEST-ALL-SKIPPED"}
            << Lines{"Unknown option '-bogus'", "Usage: fx_declarative"};
        // A folder that exists but holds no documents must not pass for a successful run; the next
        // row has a different text for a folder that is missing.
        VTest::newRow("declarative folder without documents")
            << std::string("fx_declarative") << Lines{} << std::string("FX_DECLARATIVE_DIR=none")
            << 1 << std::string() << Lines{} << Lines{"Totals", "VTEST-ALL-SKIPPED"}
            << Lines{"declarative: no test documents (tst_*.zel) in"};
        VTest::newRow("declarative folder missing")
            << std::string("fx_declarative") << Lines{} << std::string("FX_DECLARATIVE_DIR=missing")
            << 1 << std::string() << Lines{} << Lines{"Totals", "VTEST-ALL-SKIPPED"}
            << Lines{"fixtures/declarative/missing' does not exist"};
        // A skip raised outside a test function has no function to name, so the line carries the
        // class alone. It still counts as one skip and brings the marker.
        VTest::newRow("unavailable: outside any function")
            << std::string("fx_unavailable") << Lines{}
            << std::string("FX_UNAVAILABLE_MODE=outside") << 0
            << totals("TestUnavailable", 0, 0, 1, 0, 0)
            << Lines{"=== Testing TestUnavailable ===", "SKIP   : TestUnavailable " + gone,
                     totals("TestUnavailable", 0, 0, 1, 0, 0),
                     "VTEST-ALL-SKIPPED: TestUnavailable: " + gone}
            << Lines{"PASS", "FAIL!"} << Lines{};
    }

    void fixtureRuns()
    {
        VFETCH(std::string, fixture);
        VFETCH(Lines, arguments);
        VFETCH(std::string, environment);
        VFETCH(int, exitCode);
        VFETCH(std::string, totalsLine);
        VFETCH(Lines, inOrder);
        VFETCH(Lines, absent);
        VFETCH(Lines, errorText);

        const ChildResult child = runFixture(fixture, arguments, environment);
        // Checked first, so that a fixture that was not built is reported as such and not as a
        // wrong exit code.
        VVERIFY2(child.started, ("cannot start " + fixture).c_str());
        VCOMPARE(child.exitCode, exitCode);
        // The prefix has 8 characters and is cut from both sides. Comparing with a list of one
        // also proves that the totals line appears exactly once.
        if (!totalsLine.empty())
            VCOMPARE(linesWithPrefix(child.out, "Totals: "), Lines{totalsLine.substr(8)});
        const std::string missing = firstMissingInOrder(child.out, inOrder);
        // The child's complete output goes into the failure text, as the run cannot be looked at
        // afterwards.
        VVERIFY2(missing.empty(), ("not found in order: " + missing + "\n" + child.out).c_str());
        const std::string present = firstPresent(child.out, absent);
        VVERIFY2(present.empty(), ("unexpected: " + present + "\n" + child.out).c_str());
        const std::string missingError = firstMissingInOrder(child.err, errorText);
        VVERIFY2(missingError.empty(),
                 ("not on standard error: " + missingError + "\n" + child.err).c_str());
    }

    // The exact sequence of fixture, data and test function calls.
    void runOrder()
    {
        const ChildResult child = runFixture("fx_order", {});
        VVERIFY(child.started);
        // Each data row has its own init and cleanup. A failing or skipping init() leaves out the
        // body but not the cleanup, and tables that give no usable row show their data function
        // alone, with no init at all.
        const Lines expected{
            "initTestCase",      "rows_data rows",    "init rows(one)",   "rows 1",
            "cleanup rows(one)", "init rows(two)",    "rows 2",           "cleanup rows(two)",
            "init initFails",    "cleanup initFails", "init initSkips",   "cleanup initSkips",
            "init failing",      "failing body",      "cleanup failing",  "noRows_data",
            "wrongType_data",    "shortRow_data",     "skippedData_data", "init last",
            "last body",         "cleanup last",      "cleanupTestCase",
        };
        // Lists are compared as a whole, so an extra, missing or swapped call fails; the lists in
        // fixtureRuns() would let extra lines pass.
        VCOMPARE(linesWithPrefix(child.out, "TRACE: "), expected);
    }

    // -o writes the report to files instead of standard output.
    void reportFiles()
    {
        // mkdtemp() replaces the six X characters in place, so this must be a writable array; the
        // returned pointer leads back into it.
        char folderTemplate[] = "/tmp/tst_runner_XXXXXX";
        const char *folder = mkdtemp(folderTemplate);
        VVERIFY(folder);
        const std::string text = std::string(folder) + "/report.txt";
        const std::string xml = std::string(folder) + "/report.xml";
        // The format follows the file name after a comma, and -o may be repeated to write several
        // reports in one run.
        const ChildResult child =
            runFixture("fx_outcomes",
                       {"-o", text + ",txt", "-o", xml + ",junitxml", "passes", "fails", "skips"});
        // The reports are read and the folder removed before the first check, so a failing check
        // leaves nothing behind. rmdir() takes only an empty folder, so the files go first.
        const std::string textReport = readFile(text);
        const std::string xmlReport = readFile(xml);
        std::remove(text.c_str());
        std::remove(xml.c_str());
        rmdir(folder);

        VCOMPARE(child.exitCode, 1);
        // Once reports go to files, standard output must carry no totals.
        VCOMPARE(linesWithPrefix(child.out, "Totals: "), Lines{});
        VCOMPARE(linesWithPrefix(textReport, "Totals: "),
                 Lines{totals("TestOutcomes", 1, 1, 1, 0, 0).substr(8)});
        // The search works by lines, so the elements must stand on separate lines and in the order
        // the functions were named.
        const std::string missing = firstMissingInOrder(
            xmlReport,
            {"<testsuites>", "<testsuite name=\"TestOutcomes\" tests=\"3\" failures=\"1\"",
             "<testcase name=\"passes()\"", "<testcase name=\"fails()\"",
             "<failure type=\"fail\" message=\"Compared values are not the same\">",
             "<testcase name=\"skips()\"", "<skipped message=\"not today\"/>", "</testsuites>"});
        VVERIFY2(missing.empty(), ("not in the XML report: " + missing + "\n" + xmlReport).c_str());
    }

    // VTest::toString: the printed forms in failure reports.
    void printedForms_data()
    {
        // Both columns are plain strings: the value is printed while the table is built, so a
        // mistake in one printed form shows up in its own row.
        VTest::addColumn<std::string>("printed");
        VTest::addColumn<std::string>("expected");
        const auto row = [](const char *tag, std::string printed, std::string expected) {
            VTest::newRow(tag) << printed << expected;
        };
        row("int", VTest::toString(-42), "-42");
        row("unsigned 64", VTest::toString(18446744073709551615ull), "18446744073709551615");
        row("bool", VTest::toString(true), "true");
        // A char prints as a character in single quotes, while the 8-bit number in the next row
        // prints as 200.
        row("char", VTest::toString('x'), "'x'");
        row("byte", VTest::toString(static_cast<vuint8>(200)), "200");
        row("double", VTest::toString(0.1), "0.1");
        row("float", VTest::toString(1.5f), "1.5");
        // Quotes, backslashes and line feeds are escaped, so the printed form stays on one line
        // and can be told from its surroundings.
        row("C string", VTest::toString("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
        row("null C string", VTest::toString(static_cast<const char *>(nullptr)), "nullptr");
        // The bytes c3 a9 are read as UTF-8 and shown as one code point, U+00E9. The byte ff of
        // the next row cannot occur in UTF-8 and is shown by its value.
        row("UTF-8 beyond ASCII", VTest::toString("\xc3\xa9"), "\"\\u00E9\"");
        row("invalid UTF-8", VTest::toString("\xff"), "\"\\xFF\"");
        row("VString", VTest::toString(VString(u"tab\there \u00e9")), "\"tab\\there \\u00E9\"");
        // The two UTF-16 units of the pair are joined and printed as a single code point with
        // eight digits.
        row("VString surrogate pair", VTest::toString(VString(u"\U0001F600")), "\"\\U0001F600\"");
        // A null VString prints like an empty one, whereas a null C string prints as nullptr.
        row("null VString", VTest::toString(VString()), "\"\"");
        row("VByteArray", VTest::toString(VByteArray("bytes")), "\"bytes\"");
        row("VChar", VTest::toString(VChar(u'q')), "'q'");
        row("std::string", VTest::toString(std::string("std")), "\"std\"");
        row("std::u16string", VTest::toString(std::u16string(u"s\u00e9")), "\"s\\u00E9\"");
        // A registered enum prints its key; with no key for the value, as with 5, or no
        // registration, the number is printed.
        row("registered enum", VTest::toString(TstColor::Blue), "Blue");
        row("registered enum, value without key", VTest::toString(static_cast<TstColor>(5)), "5");
        row("unregistered enum", VTest::toString(TstUnregistered::Two), "2");
        row("list", VTest::toString(VList<int>{1, 2, 3}), "[1, 2, 3]");
        row("empty list", VTest::toString(VList<int>{}), "[]");
        // Elements are printed by the same rules as single values, so the inner strings keep their
        // quotes.
        row("nested", VTest::toString(std::vector<VList<VString>>{{VString(u"a")}}), "[[\"a\"]]");
        row("map", VTest::toString(std::map<int, std::string>{{1, "one"}}), "{1: \"one\"}");
        row("optional empty", VTest::toString(std::optional<int>()), "nullopt");
        row("optional value", VTest::toString(std::optional<int>(7)), "7");
        row("pair", VTest::toString(std::pair<int, bool>(1, false)), "(1, false)");
        row("tuple", VTest::toString(std::tuple<int, std::string, char>(1, "x", 'y')),
            "(1, \"x\", 'y')");
        row("null pointer", VTest::toString(static_cast<int *>(nullptr)), "nullptr");
        row("user toString by lookup", VTest::toString(tstnamespace::Printed{3}), "Printed#3");
        row("JSON object", VTest::toString(VJsonObject{{VString(u"a"), VJsonValue(1)}}),
            "VJsonObject({\"a\":1})");
        row("user specialisation", VTest::toString(Specialised{5}), "Specialised#5");
        // A specialisation made by the user must also be reached from within the list printer, not
        // just on a direct call.
        row("specialisation inside a list", VTest::toString(VList<Specialised>{{6}}),
            "[Specialised#6]");
        row("debug stream form", VTest::toString(Streamed{4}), "Streamed(4)");
        // With no other way to print it, the value itself is not shown, only its type in angle
        // brackets.
        row("no printer: type name", VTest::toString(NoPrinter{}),
            "<(anonymous namespace)::NoPrinter>");
    }
    void printedForms()
    {
        VFETCH(std::string, printed);
        VFETCH(std::string, expected);
        VCOMPARE(printed, expected);
    }

    // The equality rules of VCOMPARE and the relations of the relational compare.
    void compareRules_data()
    {
        using VTest::Internal::equals;
        using VTest::Internal::holds;
        using Op = VTest::ComparisonOperation;
        // The comparisons run while the table is built and only their answers are stored, so a
        // rule is not judged by the comparison it defines.
        VTest::addColumn<bool>("result");
        VTest::addColumn<bool>("expected");
        const auto row = [](const char *tag, bool result, bool expected) {
            VTest::newRow(tag) << result << expected;
        };
        row("int and long long", equals(3, 3LL), true);
        // Integers compare by value. The usual conversion would turn -1 into 4294967295 and call
        // the two equal.
        row("-1 and unsigned max", equals(-1, 4294967295u), false);
        row("-1 and size_t max", equals(-1LL, static_cast<std::size_t>(-1)), false);
        // The sum is 0.30000000000000004 in double arithmetic, so this passes only with a
        // tolerance; 1.0 and 1.0001 in the next row are too far apart for it.
        row("double sum, fuzzy", equals(0.1 + 0.2, 0.3), true);
        row("double, different", equals(1.0, 1.0001), false);
        row("float, fuzzy", equals(0.1f + 0.2f, 0.3f), true);
        // The tolerance does not stretch to zero: even 1e-300 differs from it. A test that expects
        // zero needs the exact value.
        row("zero and tiny", equals(0.0, 1e-300), false);
        // The language's own operator calls NaN unequal to itself; here two of them match, so that
        // an expected NaN can be checked.
        row("NaN and NaN", equals(std::nan(""), std::nan("")), true);
        row("int and double", equals(2, 2.0), true);
        // 0.1f widened to double differs from 0.1 after about eight digits, so a mixed pair is
        // judged by the precision of float.
        row("float and double, float precision", equals(0.1f, 0.1), true);
        row("byte and int", equals(static_cast<vuint8>(255), -1), false);
        // The second string lies at another address, so comparing pointers would give false. The
        // temporary lives until the call has finished.
        row("C strings by content", equals("abc", std::string("abc").c_str()), true);
        row("C strings differ", equals("abc", "abd"), false);
        row("VString and literal", equals(VString(u"abc"), "abc"), true);
        // An optional compares with a plain value through its content; an empty one equals no
        // value, only another empty one.
        row("optional and value", equals(std::optional<int>(3), 3), true);
        row("empty optional and value", equals(std::optional<int>(), 3), false);
        row("optionals both empty", equals(std::optional<int>(), std::optional<int>()), true);
        row("optionals, one empty", equals(std::optional<int>(1), std::optional<int>()), false);
        row("lists", equals(VList<int>{1, 2}, VList<int>{1, 2}), true);
        row("lists, sizes differ", equals(VList<int>{1, 2}, VList<int>{1}), false);
        // The tolerance for floating point also holds for elements inside a list.
        row("list of doubles, fuzzy", equals(VList<double>{0.1 + 0.2}, VList<double>{0.3}), true);
        row("pairs", equals(std::pair(1, 2.0), std::pair(1, 2.0)), true);
        row("tuples differ", equals(std::tuple(1, 'a'), std::tuple(1, 'b')), false);
        row("enum and int", equals(TstColor::Blue, 8), true);
        row("enum values", equals(TstColor::Red, TstColor::Green), false);
        // Both point to a 1 but to separate objects, so they differ: pointers are not followed.
        row("shared pointers by identity",
            equals(std::make_shared<int>(1), std::make_shared<int>(1)), false);
        // Numbers in JSON compare by value, so 1 given as an integer equals 1.0.
        row("JSON objects by value",
            equals(VJsonObject{{VString(u"a"), VJsonValue(1)}},
                   VJsonObject{{VString(u"a"), VJsonValue(1.0)}}),
            true);
        row("JSON arrays differ",
            equals(VJsonArray{VJsonValue(1), VJsonValue(VString(u"x"))},
                   VJsonArray{VJsonValue(1), VJsonValue(VString(u"y"))}),
            false);
        // The contents differ and only the sizes agree, so true proves that the operator of Bag
        // was used.
        row("container with its own equality", equals(Bag{{{1}}}, Bag{{{2}}}), true);
        row("GT holds", holds(3, 2, Op::GreaterThan), true);
        row("GT fails on equal", holds(2, 2, Op::GreaterThan), false);
        row("GE on equal", holds(2, 2, Op::GreaterThanOrEqual), true);
        // Ordering goes by value as well; with the usual conversion -1 would become the largest
        // unsigned number and the answer would be false.
        row("LT signed and unsigned", holds(-1, 1u, Op::LessThan), true);
        row("LE", holds(3, 2, Op::LessThanOrEqual), false);
        row("NE", holds(VString(u"a"), VString(u"b"), Op::NotEqual), true);
    }
    void compareRules()
    {
        VFETCH(bool, result);
        VFETCH(bool, expected);
        VCOMPARE(result, expected);
    }

    // vFindTestData: candidates in the order of the lookup.
    void findTestData()
    {
        // A relative name has to be found through the source folder set at build time. A name that
        // leads nowhere gives an empty text and not a failure, and an absolute path is returned
        // unchanged if it exists.
        const VString fixtures = VTest::vFindTestData(VString(u"fixtures"));
        VCOMPARE(fixtures, VString::fromUtf8(VYR_TEST_SOURCE_DIR "/fixtures"));
        VCOMPARE(VTest::vFindTestData(VString(u"no-such-folder-anywhere")), VString());
        VCOMPARE(VTest::vFindTestData(VString(u"/tmp")), VString(u"/tmp"));
        VCOMPARE(VTest::vFindTestData(VString(u"/no/such/absolute")), VString());

        // A folder that only the build folder argument leads to.
        char folderTemplate[] = "/tmp/tst_runner_XXXXXX";
        const char *folder = mkdtemp(folderTemplate);
        VVERIFY(folder);
        const std::string data = std::string(folder) + "/only-here";
        VVERIFY(mkdir(data.c_str(), 0700) == 0);
        const VString found = VTest::vFindTestData(VString(u"only-here"), nullptr, 0, folder);
        // Cleaned up before the result is compared, inner folder first, since rmdir() refuses a
        // folder that is not empty. The path text in data remains valid for the comparison.
        rmdir(data.c_str());
        rmdir(folder);
        VCOMPARE(found, VString::fromUtf8(data.c_str()));
    }

    // Lists the test functions for the runner, data functions included; a new one is entered here
    // as well as defined above.
    V_META_BEGIN
    V_SLOT(fixtureRuns_data)
    V_SLOT(fixtureRuns)
    V_SLOT(runOrder)
    V_SLOT(reportFiles)
    V_SLOT(printedForms_data)
    V_SLOT(printedForms)
    V_SLOT(compareRules_data)
    V_SLOT(compareRules)
    V_SLOT(findTestData)
    V_META_END
};

VTEST_MAIN(TestRunner)
