// The runner's entry points: vExec, vInit, vRun, vCleanup, the command line
// and the discovery of test functions through the test object's meta object.

#include "vyr/test/vtest.h"
#include "vyr/test/vtestcase_p.h"
#include "vyr/test/vtestmessages_p.h"

#include "vyr/core/vmetaobject.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vunavailablefacility.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace VTest {

using namespace Internal;

namespace {

// The functions of a test class, found through its meta object.
struct TestClass
{
    // `data` is invalid for a function without a row table; runFunction() then runs it once,
    // without rows.
    struct Function
    {
        std::string name;
        VMetaMethod method;
        VMetaMethod data; // X_data, when declared
    };
    std::string className;
    std::vector<Function> functions; // declaration order
    // A slot found nowhere in the class chain stays invalid, so each use tests isValid() first.
    // initTestCase and cleanupTestCase run once per vRun(), init and cleanup around each single
    // run.
    VMetaMethod initTestCase, init, cleanup, cleanupTestCase;
};

// Refuses signals but no other kind of method, so fixtures and data functions are matched more
// loosely than test functions, for which discover() demands the type Slot.
bool isCallableSlot(const VMetaMethod &m)
{
    return m.isValid() && m.methodType() != VMetaMethod::Signal && m.parameterCount() == 0;
}

// The argument-less slot `name`, searched in the class and then its bases.
VMetaMethod findSlot(const VMetaObject *mo, const std::string &name)
{
    // The walk goes from the most derived class upwards and looks at each class's own range of
    // methods, so a fixture redeclared in a derived class wins over the one of its base.
    for (const VMetaObject *c = mo; c; c = c->superClass()) {
        for (int i = c->methodOffset(); i < c->methodCount(); ++i) {
            const VMetaMethod m = c->method(i);
            if (isCallableSlot(m) && name == m.name())
                return m;
        }
    }
    return VMetaMethod();
}

bool isFixtureName(const std::string &name)
{
    return name == "initTestCase" || name == "init" || name == "cleanup" ||
           name == "cleanupTestCase";
}

bool endsWith(const std::string &text, const char *suffix)
{
    // The length test must come first: with a text shorter than the suffix, text.size() - n would
    // wrap around to a huge position and compare() would throw.
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

TestClass discover(VObject *object)
{
    TestClass cls;
    const VMetaObject *mo = object->metaObject();
    cls.className = mo->className();
    // Fixtures and data functions are searched through the bases as well, while the loop below
    // starts at methodOffset(). A base class can thus share its init or X_data, but its test
    // functions are not run for the derived class.
    cls.initTestCase = findSlot(mo, "initTestCase");
    cls.init = findSlot(mo, "init");
    cls.cleanup = findSlot(mo, "cleanup");
    cls.cleanupTestCase = findSlot(mo, "cleanupTestCase");
    // Test functions are the class's own argument-less slots, in declaration
    // order; a slot X_data is the row table of X wherever it stands.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const VMetaMethod m = mo->method(i);
        if (m.methodType() != VMetaMethod::Slot || m.parameterCount() != 0)
            continue;
        const std::string name = m.name();
        // With the slots initTestCase, add and add_data, one function remains: add, whose data is
        // add_data. A slot ending in _data is left out even when no function matches it.
        if (isFixtureName(name) || endsWith(name, "_data"))
            continue;
        cls.functions.push_back({name, m, findSlot(mo, name + "_data")});
    }
    return cls;
}

struct Selection
{
    std::string function;
    std::string tag;
    // Tells "add:" (the rows with an empty tag) from "add" (all rows), since `tag` is empty in
    // both cases.
    bool hasTag = false;
};

struct Output
{
    std::string file; // "-" is standard output
    std::string format;
};

struct Options
{
    std::vector<Selection> selections;
    std::vector<Output> outputs;
    int verbosity = 1;
    long long maxMessages = 2000;
    bool listFunctions = false;
    bool help = false;
    // vInit() also stores a missing test object here, and openReports() a file it cannot open.
    // While it is not empty, vRun() runs no test function and reports a failed run set.
    std::string error; // bad arguments
};

const char usageText[] =
    "Usage: %s [options] [testfunction[:datatag]]...\n"
    "Runs the test functions given (every one when none is given); with a data tag,\n"
    "only the rows of that tag.\n"
    "Options:\n"
    "  -o <file>,<format>  write the report to <file> (\"-\" is standard output) in\n"
    "                      <format>: txt (default) or junitxml; may be repeated\n"
    "  -functions          list the test functions and run nothing\n"
    "  -silent             report only failures, warnings and the totals\n"
    "  -v1                 also report entering every function\n"
    "  -v2                 also report every check\n"
    "  -maxwarnings <n>    print at most <n> messages per run (0: no limit, default 2000)\n"
    "  -help               print this text\n";

std::string programName(int argc, char **argv)
{
    if (argc < 1 || !argv || !argv[0])
        return "test";
    const char *slash = std::strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
}

// Stops at the first bad argument and leaves the reason in `error`. What was read before it stays
// in force, so outputs already named still receive the report of the failure. Of several verbosity
// options the last one wins.
Options parseArguments(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc && argv; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "-o") {
            if (i + 1 >= argc) {
                o.error = "-o needs an argument";
                break;
            }
            const std::string value = argv[++i];
            // The last comma separates the format, so a file name may contain commas if the format
            // is given: "a,b,txt" means file "a,b" as txt, whereas "a,b" alone asks for the
            // unknown format "b".
            const std::size_t comma = value.rfind(',');
            Output out;
            if (comma == std::string::npos) {
                out = {value, "txt"};
            } else {
                out = {value.substr(0, comma), value.substr(comma + 1)};
            }
            if (out.format != "txt" && out.format != "junitxml") {
                o.error = "Unknown output format '" + out.format + "'";
                break;
            }
            if (out.file.empty()) {
                o.error = "-o needs a file name";
                break;
            }
            o.outputs.push_back(out);
        } else if (arg == "-functions") {
            o.listFunctions = true;
        } else if (arg == "-silent") {
            o.verbosity = 0;
        } else if (arg == "-v1") {
            o.verbosity = 2;
        } else if (arg == "-v2") {
            o.verbosity = 3;
        } else if (arg == "-maxwarnings") {
            char *end = nullptr;
            const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
            const long long n = value ? std::strtoll(value, &end, 10) : -1;
            // The order matters: `end` is set only when there was a value to parse. `*value`
            // refuses an empty argument, which strtoll() would turn into 0, and `*end` refuses
            // trailing text as in "12x".
            if (!value || !*value || *end || n < 0) {
                o.error = "-maxwarnings needs a number";
                break;
            }
            o.maxMessages = n;
            ++i;
        } else if (arg == "-help" || arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (!arg.empty() && arg[0] == '-') {
            o.error = "Unknown option '" + arg + "'";
            break;
        } else {
            Selection sel;
            // The first colon ends the function name, so a tag may hold colons itself: "add:a:b"
            // selects the tag "a:b" of add. Without a colon, substr() takes the whole argument.
            const std::size_t colon = arg.find(':');
            sel.function = arg.substr(0, colon);
            if (colon != std::string::npos) {
                sel.tag = arg.substr(colon + 1);
                sel.hasTag = true;
            }
            o.selections.push_back(sel);
        }
    }
    return o;
}

// The state that the entry points share from vInit() to vCleanup(). The test object is borrowed:
// the runner drops the pointer in vCleanup() and does not delete it.
struct Runner
{
    bool initialized = false;
    VObject *object = nullptr;
    TestClass cls;
    Options options;
    std::string program;
    VtMessageHandler previousHandler = nullptr;
    // Survives vCleanup(), because a handler registered with atexit() stays for the life of the
    // process.
    bool exitMarkerInstalled = false;
};

Runner &runner()
{
    static Runner r;
    return r;
}

void printUsage(std::FILE *out)
{
    std::fprintf(out, usageText, runner().program.c_str());
}

// Turns an exception into a failure of the current unit. If it escaped instead, the steps after
// the call, such as cleanup and finishUnit(), would be left out. The failure carries no file or
// line, as the place of the throw is not known here.
void invokeGuarded(const VMetaMethod &method)
{
    try {
        method.invoke(runner().object);
    } catch (const std::exception &e) {
        recordFailure(("Caught an exception: " + std::string(e.what())).c_str(), nullptr, 0);
    } catch (...) {
        recordFailure("Caught an exception of an unknown type", nullptr, 0);
    }
}

// Table and row change together under one lock, so that no reader holding the mutex sees the row
// of one table with another table. Row -1 stands for no current row.
void setTable(std::shared_ptr<TestTable> table, int row)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.table = std::move(table);
    s.row = row;
}

// One run: init, the function unless init failed or skipped, cleanup.
void runOnce(const TestClass::Function &f, const std::string *tag)
{
    const TestClass &cls = runner().cls;
    startUnit(Phase::Init, f.name, tag);
    if (cls.init.isValid())
        invokeGuarded(cls.init);
    // A failure or skip in init has already decided the unit, so the test function is left out.
    // cleanup below still runs, to undo what init managed to set up, and it belongs to the same
    // unit.
    if (!unitDecided()) {
        setRunPhase(Phase::TestFunction);
        invokeGuarded(f.method);
    }
    setRunPhase(Phase::Cleanup);
    if (cls.cleanup.isValid())
        invokeGuarded(cls.cleanup);
    finishUnit();
}

void runFunction(const TestClass::Function &f, const Selection *selection)
{
    // `selection` is null when the whole class runs because no function was named.
    const bool byTag = selection && selection->hasTag;
    if (!f.data.isValid()) {
        if (byTag) {
            failRunSet("Unknown data tag '" + selection->tag + "': " + f.name +
                       " has no data function");
            return;
        }
        setTable(nullptr, -1);
        runOnce(f, nullptr);
        return;
    }

    // The table has to be in the state before the data function runs, with row -1 while the rows
    // are being added. The local pointer keeps the table alive until the loop below is done,
    // whatever the state holds.
    auto table = std::make_shared<TestTable>();
    setTable(table, -1);
    startUnit(Phase::DataFunction, f.name, nullptr);
    invokeGuarded(f.data);
    const UnitOutcome outcome = finishUnit();
    // A data function that failed or skipped settles the matter for the whole function: the rows
    // it added before that are not run.
    if (outcome.failed || outcome.skipped) {
        setTable(nullptr, -1);
        return;
    }
    if (table->rows.empty()) {
        setTable(nullptr, -1);
        skipFunction(f.name, "No data: the data function added no rows");
        return;
    }
    bool ranRow = false;
    for (std::size_t i = 0; i < table->rows.size(); ++i) {
        const std::string tag = table->rows[i].tag;
        // The loop goes on after a match, so all rows sharing the selected tag run. Whether a tag
        // exists is known only after the data function has run, hence the check for an unknown tag
        // at the end.
        if (byTag && tag != selection->tag)
            continue;
        ranRow = true;
        setTable(table, int(i));
        runOnce(f, &tag);
    }
    setTable(nullptr, -1);
    if (byTag && !ranRow)
        failRunSet("Unknown data tag '" + selection->tag + "' of function " + f.name);
}

// The pointer leads into the runner's class description and is valid until vInit() or vCleanup()
// replaces that. Null means there is no such function.
const TestClass::Function *findFunction(const std::string &name)
{
    for (const auto &f : runner().cls.functions) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

void listFunctions(std::FILE *out)
{
    for (const auto &f : runner().cls.functions)
        std::fprintf(out, "%s()\n", f.name.c_str());
}

// Opens the report outputs; false (with the reason in the options' error)
// when a file cannot be opened.
bool openReports(Options &options, int verbosity)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.reporters.clear();
    s.verbosity = verbosity;
    s.maxMessages = options.maxMessages;
    if (options.outputs.empty()) {
        s.reporters.push_back(makeTextReporter(stdout, false, verbosity));
        return true;
    }
    for (const Output &out : options.outputs) {
        std::FILE *file = stdout;
        const bool toStdout = out.file == "-";
        if (!toStdout) {
            file = std::fopen(out.file.c_str(), "w");
            if (!file) {
                options.error =
                    "Cannot open '" + out.file + "' for the report: " + std::strerror(errno);
                // Report to standard output at least.
                s.reporters.push_back(makeTextReporter(stdout, false, verbosity));
                return false;
            }
        }
        // A JUnit report on standard output switches the marker line off there, as plain text
        // after the XML would spoil the document. The second argument of the reporters is true for
        // a file opened here and false for standard output.
        if (out.format == "junitxml") {
            s.reporters.push_back(makeJUnitReporter(file, !toStdout));
            if (toStdout)
                s.markerOnStdout = false;
        } else
            s.reporters.push_back(makeTextReporter(file, !toStdout, verbosity));
    }
    return true;
}

void installExitMarker()
{
    Runner &r = runner();
    // Without the flag, each further vInit() in the process would register the handler again and
    // it would run several times at exit.
    if (!r.exitMarkerInstalled) {
        // The marker line is decided once the whole process is known: a later
        // run set that fails or passes must keep it away. (state() exists
        // already, so it outlives the handler.)
        state();
        std::atexit(&printAllSkippedMarker);
        r.exitMarkerInstalled = true;
    }
}

// The names of the selections that `known` refuses, quoted and joined as
// the runner reports them ("'a', 'b'"); empty when it knows them all.
template<class Known> std::string unknownSelections(const Options &options, const Known &known)
{
    std::string unknown;
    for (const Selection &sel : options.selections) {
        if (!known(sel.function))
            unknown += (unknown.empty() ? "'" : ", '") + sel.function + "'";
    }
    return unknown;
}

// Reports selections naming no test function: the names and the functions
// there are on standard error, the run set failed; returns its result.
template<class ListFunctions>
int refuseUnknownSelections(const std::string &unknown, const ListFunctions &list)
{
    // The caller must have started the run set already, since this function fails and finishes it.
    std::fprintf(stderr, "Unknown test function: %s. Available test functions:\n", unknown.c_str());
    list(stderr);
    printUsage(stderr);
    failRunSet("Unknown test function: " + unknown);
    return finishRunSet();
}

} // namespace

// Takes the place of vInit() and vRun() when there is no test object to discover functions from:
// the caller passes their names, and each is reported as skipped for `reason`. Returns 1 for bad
// arguments or an unwritable report, 0 after help or a listing, the run set's result for an
// unknown selection, and -1 when the functions were reported as skipped.
int Internal::runUnavailable(int argc, char **argv, const std::string &object,
                             const std::vector<std::string> &functions, const std::string &reason)
{
    Runner &r = runner();
    // Ends a run still open from vInit(), which restores its message handler and writes its
    // reports before the options and reporters are replaced.
    if (r.initialized)
        vCleanup();
    r.program = programName(argc, argv);
    r.options = parseArguments(argc, argv);
    if (!r.options.error.empty()) {
        std::fprintf(stderr, "%s\n", r.options.error.c_str());
        printUsage(stderr);
        return 1;
    }
    if (r.options.help) {
        printUsage(stdout);
        return 0;
    }
    if (r.options.listFunctions) {
        for (const std::string &f : functions)
            std::printf("%s()\n", f.c_str());
        return 0;
    }
    if (!openReports(r.options, r.options.verbosity)) {
        std::fprintf(stderr, "%s\n", r.options.error.c_str());
        std::lock_guard lock(state().mutex);
        state().reporters.clear();
        return 1;
    }
    installExitMarker();
    startRunSet(object);
    const auto isFunction = [&functions](const std::string &name) {
        return std::find(functions.begin(), functions.end(), name) != functions.end();
    };
    const std::string unknown = unknownSelections(r.options, isFunction);
    int result = -1;
    if (!unknown.empty()) {
        result = refuseUnknownSelections(unknown, [&functions](std::FILE *out) {
            for (const std::string &f : functions)
                std::fprintf(out, "%s()\n", f.c_str());
        });
    } else {
        // The selected ones in the order given, or all of them.
        for (const Selection &sel : r.options.selections)
            skipFunction(sel.function, reason);
        // Data tags play no part here: "add:x" skips add as a whole, because no data function can
        // be run to look for the tag.
        if (r.options.selections.empty()) {
            for (const std::string &f : functions)
                skipFunction(f, reason);
        }
        finishRunSet();
    }
    std::lock_guard lock(state().mutex);
    state().reporters.clear(); // closes files, writes XML reports
    return result;
}

void vInit(VObject *testObject, int argc, char **argv)
{
    Runner &r = runner();
    if (r.initialized)
        vCleanup();
    r.object = testObject;
    r.program = programName(argc, argv);
    r.options = parseArguments(argc, argv);
    r.cls = testObject ? discover(testObject) : TestClass();
    // An error in the arguments takes precedence over the missing object.
    if (!testObject && r.options.error.empty())
        r.options.error = "No test object given";
    {
        // The block ends the lock before openReports(), which takes the same mutex.
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.objectName = r.cls.className;
    }
    // The reports are opened even after an error, so that vRun() can record it in them as a failed
    // run set. A file that cannot be opened replaces an earlier error text.
    openReports(r.options, r.options.verbosity);
    if (!r.options.error.empty()) {
        std::fprintf(stderr, "%s\n", r.options.error.c_str());
        printUsage(stderr);
    } else if (r.options.help) {
        printUsage(stdout);
    }
    r.previousHandler = vInstallMessageHandler(&messageHandler);
    // A facility's skip is reported by the runner from now on, also after
    // vCleanup: raised between two runs it is reported at the next one.
    vInstallUnavailableFacilityHandler(&skipUnavailable);
    // The GUI stand-in's waits end as soon as the running function is decided.
    vInstallWaitEndCheck(&Internal::isRunDecided);
    installExitMarker();
    r.initialized = true;
}

int vRun()
{
    Runner &r = runner();
    if (!r.initialized) {
        std::fprintf(stderr, "VTest::vRun() called without VTest::vInit()\n");
        return 1;
    }
    const Options &o = r.options;
    // An error outranks -help and -functions: when both are present, the run set is reported as
    // failed instead of returning 0.
    if (o.error.empty() && o.help)
        return 0;
    if (o.error.empty() && o.listFunctions) {
        listFunctions(stdout);
        return 0;
    }

    startRunSet(currentTestObjectName());
    if (!o.error.empty()) {
        failRunSet(o.error);
        return finishRunSet();
    }

    // Every name given must be a test function of the class.
    const std::string unknown =
        unknownSelections(o, [](const std::string &name) { return findFunction(name) != nullptr; });
    if (!unknown.empty())
        return refuseUnknownSelections(unknown, listFunctions);
    // The pointers lead into the runner's functions and selections, which must not change while
    // the plan runs. findFunction() cannot give null here, as unknown names were refused above. A
    // function selected twice runs twice.
    std::vector<std::pair<const TestClass::Function *, const Selection *>> plan;
    for (const Selection &sel : o.selections)
        plan.emplace_back(findFunction(sel.function), &sel);
    if (o.selections.empty()) {
        for (const auto &f : r.cls.functions)
            plan.emplace_back(&f, nullptr);
    }

    bool caseRuns = true;
    if (r.cls.initTestCase.isValid()) {
        startUnit(Phase::InitTestCase, "initTestCase", nullptr);
        invokeGuarded(r.cls.initTestCase);
        const UnitOutcome outcome = finishUnit();
        // A failed or skipped initTestCase keeps all planned functions from running;
        // cleanupTestCase runs regardless.
        caseRuns = !outcome.failed && !outcome.skipped;
    }
    if (caseRuns) {
        for (const auto &[function, selection] : plan)
            runFunction(*function, selection);
    }
    if (r.cls.cleanupTestCase.isValid()) {
        startUnit(Phase::CleanupTestCase, "cleanupTestCase", nullptr);
        invokeGuarded(r.cls.cleanupTestCase);
        finishUnit();
    }
    return finishRunSet();
}

// Tells a caller beforehand that vRun() will invoke no test code. The conditions repeat the early
// returns of vRun() and must be kept in step with them. Ask between vInit() and vCleanup():
// afterwards the function list is empty while the options remain, so each selection would count as
// unknown.
bool vRunOnlyReports()
{
    const Options &o = runner().options;
    return !o.error.empty() || o.help || o.listFunctions ||
           !unknownSelections(o, [](const std::string &name) {
                return findFunction(name) != nullptr;
            }).empty();
}

void vCleanup()
{
    Runner &r = runner();
    if (!r.initialized)
        return;
    // Must come before the reporters are cleared, or a pending skip would have no report to go to.
    reportPendingObjectSkip();
    vInstallMessageHandler(r.previousHandler);
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        s.reporters.clear(); // closes files, writes XML reports
        s.phase = Phase::Idle;
        s.table.reset();
        s.row = -1;
        s.caseWarningRules.clear();
        s.unitWarningRules.clear();
        s.ignoredMessages.clear();
    }
    r.object = nullptr;
    r.cls = TestClass();
    r.initialized = false;
}

int vExec(VObject *testObject, int argc, char **argv)
{
    vInit(testObject, argc, argv);
    const int failures = vRun();
    vCleanup();
    // An exit status keeps only its low 8 bits on POSIX systems, so 256 failures would look like
    // success. Capping at 127 also stays below the values shells use for death by signal.
    return failures > 127 ? 127 : failures;
}

} // namespace VTest
