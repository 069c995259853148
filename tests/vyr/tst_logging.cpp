// Logging: categories and their defaults, rules, the message handler, the
// message logger's macros, fatal messages (in child processes) and translation.

#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtranslate.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Exercises logging in two ways. Functions that can stay in this process switch levels through
// rules or install a recording handler, log, and compare what was recorded; those that need an
// abort, the rules variable or the real standard error start a fixture program and compare its
// output and the way it ended. Filter rules, the message handler, the recorded messages and the
// evaluation counter are shared by the whole process, so a test sets what it needs and the rules
// are cleared after it. A data function fills a table whose columns the function of the same name
// fetches by name.
extern char **environ;

using namespace Vyr::StringLiterals;

// Here the first argument names a function that returns the category by reference, which is why
// tests write testAllLog() and the data tables take its address. With no third argument debug is
// enabled too; with VtInfoMsg debug is off and the levels above it are on.
V_LOGGING_CATEGORY(testAllLog, "vyr.test.all")
V_LOGGING_CATEGORY(testInfoLog, "vyr.test.info", VtInfoMsg)
V_STATIC_LOGGING_CATEGORY(testWarningLog, "vyr.test.warning", VtWarningMsg)
V_LOGGING_CATEGORY(testCriticalLog, "vyr.test.critical", VtCriticalMsg)
V_LOGGING_CATEGORY(testEvalLog, "vyr.test.eval")
V_LOGGING_CATEGORY(testRacedLog, "vyr.test.raced")
namespace VyrPrivateLogging {
// Declaring and then defining the same name inside a namespace checks that the two macros agree
// and that a qualified name can be handed to the logging macros.
V_DECLARE_LOGGING_CATEGORY(lspLog)
V_LOGGING_CATEGORY(lspLog, "vyr.languageserver.protocol", VtDebugMsg)
} // namespace VyrPrivateLogging

class TestLogging : public VObject
{
    V_OBJECT(TestLogging, VObject)

private:
    void cleanup();
    void categoryDefaults_data();
    void categoryDefaults();
    void categoryMadeOnce();
    void setEnabled();
    void rules_data();
    void rules();
    void environmentRules_data();
    void environmentRules();
    void handlerInstallAndRestore();
    void messageContext_data();
    void messageContext();
    void disabledLevelEvaluatesNothing_data();
    void disabledLevelEvaluatesNothing();
    void messagesFromThreads();
    void defaultHandler_data();
    void defaultHandler();
    void fatal_data();
    void fatal();
    void translate_data();
    void translate();

    // This list repeats the private functions declared above, a data function just before the one
    // it feeds. Keep both in step when adding a test.
    V_META_BEGIN
    V_SLOT(cleanup)
    V_SLOT(categoryDefaults_data)
    V_SLOT(categoryDefaults)
    V_SLOT(categoryMadeOnce)
    V_SLOT(setEnabled)
    V_SLOT(rules_data)
    V_SLOT(rules)
    V_SLOT(environmentRules_data)
    V_SLOT(environmentRules)
    V_SLOT(handlerInstallAndRestore)
    V_SLOT(messageContext_data)
    V_SLOT(messageContext)
    V_SLOT(disabledLevelEvaluatesNothing_data)
    V_SLOT(disabledLevelEvaluatesNothing)
    V_SLOT(messagesFromThreads)
    V_SLOT(defaultHandler_data)
    V_SLOT(defaultHandler)
    V_SLOT(fatal_data)
    V_SLOT(fatal)
    V_SLOT(translate_data)
    V_SLOT(translate)
    V_META_END
};

namespace {

using CategoryFunction = const VLoggingCategory &(*)();

// "DIWC" with '-' for each disabled level, in the order debug, info, warning,
// critical.
VString levels(const VLoggingCategory &category)
{
    // Position tells the level, so warning and debug alone give "D-W-" and a mismatch shows at
    // once which level is wrong. Fatal has no letter because setEnabled() cannot switch it off.
    VString text;
    text.append(VChar(category.isDebugEnabled() ? u'D' : u'-'));
    text.append(VChar(category.isInfoEnabled() ? u'I' : u'-'));
    text.append(VChar(category.isWarningEnabled() ? u'W' : u'-'));
    text.append(VChar(category.isCriticalEnabled() ? u'C' : u'-'));
    return text;
}

// Holds owned copies of the strings, since the context passes pointers and a record is examined
// after the logging call has returned.
struct Message
{
    VyrMsgType type;
    VString category;
    VString file;
    int line;
    VString function;
    VString text;
    // The thread the handler ran on, which the tests compare with the thread that logged.
    std::thread::id thread;
};

// Records every message while it lives; restores the previous handler after.
class MessageCapture
{
public:
    // Installing returns the handler that was active, which the destructor puts back. Nested
    // captures must therefore end in reverse order, as scopes make them do.
    MessageCapture() { previous = vInstallMessageHandler(&MessageCapture::handler); }
    ~MessageCapture() { vInstallMessageHandler(previous); }

    // Hands over the recorded messages and leaves the list empty. The list belongs to all captures
    // together and ending one does not clear it, so a test takes its messages before it logs for
    // another purpose.
    static std::vector<Message> take()
    {
        // Handlers may be recording on other threads, so the swap needs the same lock as the push.
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }

private:
    static void handler(VyrMsgType type, const VMessageLogContext &context, const VString &text)
    {
        // The record is built before the lock is taken, so threads that log at once wait for each
        // other only during the push.
        Message m{type,
                  VString(context.category),
                  VString(context.file),
                  context.line,
                  VString(context.function),
                  text,
                  std::this_thread::get_id()};
        std::lock_guard lock(mutex);
        messages.push_back(std::move(m));
    }

    VtMessageHandler previous;
    // The handler is a plain function without an object to refer to, so the lock and the list have
    // to be static.
    static inline std::mutex mutex;
    static inline std::vector<Message> messages;
};

// Tells apart the ways a run can end. Exit code 3 gives exited true, exitCode 3 and signal 0; an
// abort gives exited false, exitCode -1 and signal SIGABRT. If started is false, the other fields
// keep their defaults.
struct ChildResult
{
    bool started = false;
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// Finds the fixture through this program's own location, so the tests do not depend on the working
// directory.
std::string fixturePath(const char *name)
{
    char buffer[4096];
    // readlink() writes no terminating null; the returned count is what bounds the text.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return name;
    std::string path(buffer, size_t(n));
    // The slash is kept: for "/b/tst_logging" rfind gives 2, substr(0, 3) gives "/b/", and the
    // fixture name is appended to that.
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Runs a fixture next to this program and collects its output. `rules` is the
// child's VYR_LOGGING_RULES; null leaves the variable out.
ChildResult runFixture(const char *name, const char *mode, const char *rules = nullptr)
{
    ChildResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0) {
        // The first pipe already exists when the second fails, so both of its ends are released
        // before giving up.
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    std::vector<std::string> env;
    // The child gets this process's environment without an inherited VYR_LOGGING_RULES, whose 18
    // characters include the equals sign. Otherwise a variable set by the caller would change the
    // expected levels.
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "VYR_LOGGING_RULES=", 18) != 0)
            env.emplace_back(*e);
    }
    // An empty string still sets the variable, to nothing; only null leaves it out.
    if (rules)
        env.push_back(std::string("VYR_LOGGING_RULES=") + rules);
    // The pointers are gathered once env is complete, because adding another entry could move the
    // strings and leave them dangling.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    // posix_spawn() finds the end of the environment by this null.
    envp.push_back(nullptr);

    const std::string program = fixturePath(name);
    std::string modeText = mode;
    char *argv[] = {const_cast<char *>(program.c_str()), modeText.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, descriptors 1 and 2 become the write ends, and the read ends, which it does
    // not use, are closed.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write ends. While it held them, the pipes would not report
    // their end after the child exits and the loop would run into the poll timeout.
    close(outPipe[1]);
    close(errPipe[1]);
    // A nonzero code means that no child exists, so there is nothing to wait for and only the read
    // ends remain to be closed.
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    result.started = true;

    // Both pipes are watched together. Reading one to its end first could block for good, with the
    // child stuck on writing to the other, full one.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, 30000) <= 0)
            break; // a hung child: give up reading, the wait below reports it
        for (int i = 0; i < 2; ++i) {
            // A finished child may raise POLLHUP without POLLIN. It has to count as readable,
            // since the read of 0 bytes that follows is what closes this end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                // poll() ignores negative descriptors, so the closed pipe stays in the array
                // without being reported again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // A descriptor still open here means the loop gave up. The child is killed first, or the
    // waitpid() below could wait for ever; it then shows up as ended by SIGKILL.
    for (pollfd &fd : fds) {
        if (fd.fd >= 0) {
            kill(pid, SIGKILL);
            close(fd.fd);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

VString fromStd(const std::string &text)
{
    return VString::fromUtf8(text.data(), vsizetype(text.size()));
}

// Counts calls of evaluated(), which tests put among the arguments of a log statement to see
// whether the arguments were computed at all.
int evaluations = 0;
int evaluated()
{
    return ++evaluations;
}

// Two handlers told apart by address alone: the test below compares the pointers that
// vInstallMessageHandler() returns.
void handlerA(VyrMsgType, const VMessageLogContext &, const VString &) {}
void handlerB(VyrMsgType, const VMessageLogContext &, const VString &) {}

} // namespace

void TestLogging::cleanup()
{
    // Empty text removes the rules and returns existing categories to their default levels, so a
    // rule set by one test function or row cannot reach the next.
    VLoggingCategory::setFilterRules("");
}

void TestLogging::categoryDefaults_data()
{
    // The row stores the function rather than its result, so the lookup of the category is itself
    // part of the test run.
    VTest::addColumn<CategoryFunction>("category");
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("levels");

    VTest::newRow("no level given")
        << CategoryFunction(&testAllLog) << u"vyr.test.all"_s << u"DIWC"_s;
    VTest::newRow("info and above")
        << CategoryFunction(&testInfoLog) << u"vyr.test.info"_s << u"-IWC"_s;
    VTest::newRow("warning and above (static)")
        << CategoryFunction(&testWarningLog) << u"vyr.test.warning"_s << u"--WC"_s;
    VTest::newRow("critical only")
        << CategoryFunction(&testCriticalLog) << u"vyr.test.critical"_s << u"---C"_s;
    VTest::newRow("debug and above, in a namespace")
        << CategoryFunction(&VyrPrivateLogging::lspLog) << u"vyr.languageserver.protocol"_s
        << u"DIWC"_s;
    // defaultCategory() returns a pointer, so a lambda without captures, which converts to the
    // function pointer type, adapts it to the column.
    VTest::newRow("default") << CategoryFunction([]() -> const VLoggingCategory & {
        return *VLoggingCategory::defaultCategory();
    }) << u"default"_s << u"DIWC"_s;
}

void TestLogging::categoryDefaults()
{
    VFETCH(CategoryFunction, category);
    VFETCH(VString, name);
    VFETCH(VString, levels);

    const VLoggingCategory &c = category();
    VCOMPARE(VString(c.categoryName()), name);
    // The fetched column hides the function levels(), hence the leading colons.
    VCOMPARE(::levels(c), levels);
    // Checked for each row, including the category that starts at critical: fatal stays enabled
    // whatever the lowest level is.
    VVERIFY(c.isEnabled(VtFatalMsg));
    VCOMPARE(c.isEnabled(VtDebugMsg), c.isDebugEnabled());
    VCOMPARE(c.isEnabled(VtInfoMsg), c.isInfoEnabled());
    VCOMPARE(c.isEnabled(VtWarningMsg), c.isWarningEnabled());
    VCOMPARE(c.isEnabled(VtCriticalMsg), c.isCriticalEnabled());
}

void TestLogging::categoryMadeOnce()
{
    // Comparing addresses shows that repeated calls give one object and not equal copies.
    VVERIFY(&testAllLog() == &testAllLog());
    VVERIFY(VLoggingCategory::defaultCategory() == VLoggingCategory::defaultCategory());

    // The first use from many threads at once makes one category.
    std::vector<const VLoggingCategory *> seen(8, nullptr);
    // Holds the threads back until all have been started, so that their first calls overlap.
    // testRacedLog must not be used by another test, because a category that already exists would
    // leave nothing to race for.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is copied, as the loop changes it while the threads run. Each thread writes
        // only its own element of a vector that does not grow, so no lock is needed, and the join
        // makes the writes visible.
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = &testRacedLog();
        });
    }
    go = true;
    for (std::thread &t : threads)
        t.join();
    for (const VLoggingCategory *c : seen)
        VVERIFY(c == &testRacedLog());
}

void TestLogging::setEnabled()
{
    VLoggingCategory category("vyr.test.toggle", VtWarningMsg);
    VCOMPARE(levels(category), u"--WC"_s);
    category.setEnabled(VtDebugMsg, true);
    category.setEnabled(VtCriticalMsg, false);
    category.setEnabled(VtFatalMsg, false); // fatal cannot be switched off
    // From "--WC", switching debug on gives "D-WC" and switching critical off gives "D-W-"; the
    // call for fatal changes nothing.
    VCOMPARE(levels(category), u"D-W-"_s);
    VVERIFY(category.isEnabled(VtFatalMsg));
    // Applying the rules again starts from the default level.
    VLoggingCategory::setFilterRules("vyr.test.toggle.info=true");
    // The rules start again from the category's warning default, "--WC", and add info. Debug,
    // switched on by hand above, is off again, and critical is back.
    VCOMPARE(levels(category), u"-IWC"_s);
}

// Rows give rule text, a category name, the level the category starts at and the levels expected
// afterwards. Starting at warning makes a rule that switches something on visible; starting at
// debug does the same for one that switches off.
void TestLogging::rules_data()
{
    VTest::addColumn<VString>("rules");
    VTest::addColumn<VString>("category");
    VTest::addColumn<int>("lowestLevel");
    VTest::addColumn<VString>("levels");

    const int debug = VtDebugMsg, warning = VtWarningMsg;
    VTest::newRow("no rules") << u""_s << u"vyr.a"_s << debug << u"DIWC"_s;
    VTest::newRow("no rules, warning default") << u""_s << u"vyr.a"_s << warning << u"--WC"_s;
    VTest::newRow("every debug off") << u"*.debug=false"_s << u"vyr.a"_s << debug << u"-IWC"_s;
    VTest::newRow("every debug and warning on")
        << u"*.debug=true;*.warning=true"_s << u"vyr.zeldom"_s << warning << u"D-WC"_s;
    VTest::newRow("one category by name") << u"vyr.zeldom.astcreator.debug=true"_s
                                          << u"vyr.zeldom.astcreator"_s << warning << u"D-WC"_s;
    // A pattern without a star matches the whole name only, so "vyr.zeldom" leaves
    // "vyr.zeldom.ref" alone.
    VTest::newRow("a name is not a prefix")
        << u"vyr.zeldom.debug=true"_s << u"vyr.zeldom.ref"_s << warning << u"--WC"_s;
    // The text after the last dot is the level, so this rule reads as the pattern "vyr.*" for
    // debug. "vyrx.zeldom" in the next row lacks the dot after "vyr" and does not match.
    VTest::newRow("trailing wildcard")
        << u"vyr.*.debug=true"_s << u"vyr.zeldom.ref"_s << warning << u"D-WC"_s;
    VTest::newRow("trailing wildcard, other prefix")
        << u"vyr.*.debug=true"_s << u"vyrx.zeldom"_s << warning << u"--WC"_s;
    VTest::newRow("leading wildcard")
        << u"*.ref.info=true"_s << u"vyr.zeldom.ref"_s << warning << u"-IWC"_s;
    VTest::newRow("leading wildcard, other suffix")
        << u"*.ref.info=true"_s << u"vyr.zeldom.refs"_s << warning << u"--WC"_s;
    VTest::newRow("wildcards at both ends")
        << u"*zeldom*.warning=false"_s << u"vyr.zeldom.ref"_s << warning << u"---C"_s;
    VTest::newRow("everything off") << u"*=false"_s << u"vyr.a"_s << debug << u"----"_s;
    VTest::newRow("level left out") << u"vyr.a=false"_s << u"vyr.a"_s << debug << u"----"_s;
    // With a star in the level's place the rule covers all four levels of "vyr.a" itself. The next
    // two rows show that it also covers "vyr.a.b", but not "vyr.ab", where no dot follows.
    VTest::newRow("level wildcard covers the category")
        << u"vyr.a.*=false"_s << u"vyr.a"_s << debug << u"----"_s;
    VTest::newRow("level wildcard covers categories below")
        << u"vyr.a.*=false"_s << u"vyr.a.b"_s << debug << u"----"_s;
    VTest::newRow("level wildcard, longer name")
        << u"vyr.a.*=false"_s << u"vyr.ab"_s << debug << u"DIWC"_s;
    // Rules apply in the order written: debug goes off for all, then on again for "vyr.a". Turned
    // round, the general rule comes last and debug stays off.
    VTest::newRow("later rule wins")
        << u"*.debug=false;vyr.a.debug=true"_s << u"vyr.a"_s << debug << u"DIWC"_s;
    VTest::newRow("later rule wins, reversed")
        << u"vyr.a.debug=true;*.debug=false"_s << u"vyr.a"_s << debug << u"-IWC"_s;
    // Line feeds separate rules as semicolons do; blank lines, blanks around name and value, and a
    // carriage return before the line feed make no difference.
    VTest::newRow("line feeds and blanks")
        << u" vyr.a.info = false \n\n vyr.a.critical=false \r\n"_s << u"vyr.a"_s << debug
        << u"D-W-"_s;
    VTest::newRow("value case ignored")
        << u"vyr.a.debug=False"_s << u"vyr.a"_s << debug << u"-IWC"_s;
    // Each entry is faulty in its own way: a value other than true or false, no name, a star in
    // the middle, or no equals sign. None may change a level or stop the text from being read.
    VTest::newRow("malformed rules ignored")
        << u"vyr.a.debug=maybe;=false;vyr.*a.debug=false;no equals sign;vyr.a.debug"_s << u"vyr.a"_s
        << debug << u"DIWC"_s;
}

void TestLogging::rules()
{
    VFETCH(VString, rules);
    VFETCH(VString, category);
    VFETCH(int, lowestLevel);
    VFETCH(VString, levels);

    // Both categories below are given a pointer into these bytes, so the array is declared before
    // them and outlives them.
    const VByteArray name = category.toUtf8();
    // A category that exists already gets the new rules ...
    VLoggingCategory before(name.constData(), VyrMsgType(lowestLevel));
    VLoggingCategory::setFilterRules(rules);
    VCOMPARE(::levels(before), levels);
    // ... and so does one made afterwards.
    VLoggingCategory after(name.constData(), VyrMsgType(lowestLevel));
    VCOMPARE(::levels(after), levels);
    // Replacing the rules gives the default back.
    VLoggingCategory::setFilterRules("");
    // No rules are left, so a new category at the same lowest level shows the plain default,
    // whatever its name.
    VCOMPARE(::levels(before), ::levels(VLoggingCategory("fresh", VyrMsgType(lowestLevel))));
}

void TestLogging::environmentRules_data()
{
    // fx_logging prints its categories' levels, and last a category made after
    // it changed the variable (which it must not read again).
    VTest::addColumn<VString>("rules"); // null: variable not set
    VTest::addColumn<VString>("expected");

    VTest::newRow("not set") << VString()
                             << u"vyr.fixture.all DIWC\nvyr.fixture.warning --WC\nother -IWC\n"
                                u"default DIWC\nvyr.fixture.late --WC\n"_s;
    VTest::newRow("every debug and warning")
        << u"*.debug=true;*.warning=true"_s
        << u"vyr.fixture.all DIWC\nvyr.fixture.warning D-WC\nother DIWC\ndefault DIWC\n"
           u"vyr.fixture.late D-WC\n"_s;
    // The second rule names one category exactly and one level, so only "vyr.fixture.warning"
    // regains critical; "vyr.fixture.late" stays off.
    VTest::newRow("all off but one")
        << u"*=false\nvyr.fixture.warning.critical=true"_s
        << u"vyr.fixture.all ----\nvyr.fixture.warning ---C\nother ----\ndefault ----\n"
           u"vyr.fixture.late ----\n"_s;
    VTest::newRow("prefix") << u"vyr.*.info=true"_s
                            << u"vyr.fixture.all DIWC\nvyr.fixture.warning -IWC\nother -IWC\n"
                               u"default DIWC\nvyr.fixture.late -IWC\n"_s;
}

void TestLogging::environmentRules()
{
    VFETCH(VString, rules);
    VFETCH(VString, expected);

    const VByteArray rulesUtf8 = rules.toUtf8();
    // A null text leaves the variable unset, which an empty one would not, so the two are told
    // apart before the conversion to a pointer.
    const ChildResult child =
        runFixture("fx_logging", "rules", rules.isNull() ? nullptr : rulesUtf8.constData());
    VVERIFY(child.started);
    VVERIFY2(child.exited && child.exitCode == 0, child.err.c_str());
    VCOMPARE(fromStd(child.out), expected);
}

void TestLogging::handlerInstallAndRestore()
{
    // Keeps the handler that was active before the test, to be put back once the chain of
    // replacements has been checked.
    const VtMessageHandler runner = vInstallMessageHandler(&handlerA);
    VVERIFY(runner != nullptr);
    VVERIFY(vInstallMessageHandler(&handlerB) == &handlerA);
    VVERIFY(vInstallMessageHandler(nullptr) == &handlerB);
    // Null restored the default handler, which is what comes back now.
    VVERIFY(vInstallMessageHandler(&handlerA) == &vDefaultMessageHandler);
    VVERIFY(vInstallMessageHandler(runner) == &handlerA);

    // The installed handler gets the messages; the previous one none.
    std::vector<Message> messages;
    {
        MessageCapture outer;
        {
            MessageCapture inner; // replaces, does not chain
            vWarning() << "to inner";
            // Taken before the next message is logged, because both captures record into one
            // shared list.
            messages = MessageCapture::take();
        }
        vWarning() << "to outer";
        const std::vector<Message> outerMessages = MessageCapture::take();
        VCOMPARE(outerMessages.size(), size_t(1));
        VCOMPARE(outerMessages[0].text, u"to outer"_s);
    }
    VCOMPARE(messages.size(), size_t(1));
    VCOMPARE(messages[0].text, u"to inner"_s);
}

void TestLogging::messageContext_data()
{
    // The row stores a callable, so the message is sent while messageContext() has its capture
    // installed and not while the table is built.
    VTest::addColumn<std::function<void()>>("log");
    VTest::addColumn<int>("type");
    VTest::addColumn<VString>("category");
    VTest::addColumn<VString>("text");

    using Log = std::function<void()>;
    // The stream puts a blank between items and prints a C string bare, giving "a 1"; the next row
    // shows that a VString is printed in quotes.
    VTest::newRow("debug stream") << Log([] { vDebug() << "a" << 1; }) << int(VtDebugMsg)
                                  << u"default"_s << u"a 1"_s;
    VTest::newRow("info stream") << Log([] { vInfo() << u"i"_s; }) << int(VtInfoMsg) << u"default"_s
                                 << u"\"i\""_s;
    VTest::newRow("warning printf") << Log([] { vWarning("n=%d %s", 5, "s"); }) << int(VtWarningMsg)
                                    << u"default"_s << u"n=5 s"_s;
    VTest::newRow("critical printf")
        << Log([] { vCritical("%s", "c"); }) << int(VtCriticalMsg) << u"default"_s << u"c"_s;
    VTest::newRow("category warning") << Log([] { vCWarning(testWarningLog) << "w"; })
                                      << int(VtWarningMsg) << u"vyr.test.warning"_s << u"w"_s;
    VTest::newRow("category critical") << Log([] { vCCritical(testAllLog) << "c" << 2; })
                                       << int(VtCriticalMsg) << u"vyr.test.all"_s << u"c 2"_s;
    VTest::newRow("category info printf") << Log([] { vCInfo(testInfoLog, "%d-%d", 1, 2); })
                                          << int(VtInfoMsg) << u"vyr.test.info"_s << u"1-2"_s;
    VTest::newRow("category debug, namespaced")
        << Log([] { vCDebug(VyrPrivateLogging::lspLog) << "d"; }) << int(VtDebugMsg)
        << u"vyr.languageserver.protocol"_s << u"d"_s;
    // Here the macro is given a category object in place of a category function. Being static, it
    // is made once and outlives the call.
    VTest::newRow("category object") << Log([] {
        static const VLoggingCategory object("vyr.test.object");
        vCWarning(object) << "o";
    }) << int(VtWarningMsg) << u"vyr.test.object"_s
                                     << u"o"_s;
    // Format and argument are both read as UTF-8: the bytes c3 bc and c3 9f become U+00FC and
    // U+00DF, and e2 82 ac becomes U+20AC.
    VTest::newRow("UTF-8 printf") << Log([] { vWarning("gr\xc3\xbc\xc3\x9f %s", "\xe2\x82\xac"); })
                                  << int(VtWarningMsg) << u"default"_s
                                  << u"gr\u00fc\u00df \u20ac"_s;
}

void TestLogging::messageContext()
{
    VFETCH(std::function<void()>, log);
    VFETCH(int, type);
    VFETCH(VString, category);
    VFETCH(VString, text);

    std::vector<Message> messages;
    {
        // The capture ends before the checks, so the previous handler is active again if one of
        // them fails.
        MessageCapture capture;
        log();
        messages = MessageCapture::take();
    }
    VCOMPARE(messages.size(), size_t(1));
    const Message &m = messages[0];
    VCOMPARE(int(m.type), type);
    VCOMPARE(m.category, category);
    VCOMPARE(m.text, text);
    // Only the end is compared, as the folder in front depends on how the compiler was called.
    VVERIFY(m.file.endsWith(u"tst_logging.cpp"_s));
    VVERIFY(m.line > 0);
    // The message is logged inside a lambda, whose function name is spelled differently by
    // different compilers; either form is accepted.
    VVERIFY(m.function.contains(u"operator()"_s) || m.function.contains(u"lambda"_s));
    VVERIFY(m.thread == std::this_thread::get_id());
}

void TestLogging::disabledLevelEvaluatesNothing_data()
{
    VTest::addColumn<VString>("rules");
    VTest::addColumn<std::function<void()>>("log");
    VTest::addColumn<int>("evaluations");
    VTest::addColumn<int>("messages");

    using Log = std::function<void()>;
    const VString debugOff = u"vyr.test.eval.debug=false;default.debug=false"_s;
    VTest::newRow("category on, stream")
        << u""_s << Log([] { vCDebug(testEvalLog) << evaluated(); }) << 1 << 1;
    VTest::newRow("category on, printf")
        << u""_s << Log([] { vCDebug(testEvalLog, "%d", evaluated()); }) << 1 << 1;
    VTest::newRow("category off, stream")
        << debugOff << Log([] { vCDebug(testEvalLog) << evaluated() << evaluated(); }) << 0 << 0;
    VTest::newRow("category off, printf")
        << debugOff << Log([] { vCDebug(testEvalLog, "%d", evaluated()); }) << 0 << 0;
    // The macro stands in an if without braces. The condition holds, so the else must not run; if
    // it attached itself to a level test inside the macro, evaluated() would be called and the
    // count would be 1.
    VTest::newRow("category off, in if-else") << debugOff << Log([] {
        if (evaluations >= 0)
            vCDebug(testEvalLog) << evaluated();
        else
            evaluated();
    }) << 0 << 0;
    VTest::newRow("other level of the category on")
        << debugOff << Log([] { vCWarning(testEvalLog) << evaluated(); }) << 1 << 1;
    // vDebug() does not skip its arguments as the category macros do: the value is computed once
    // and only then is the message dropped, giving one evaluation and no message.
    VTest::newRow("default off, stream drops the message")
        << debugOff << Log([] { vDebug() << evaluated(); }) << 1 << 0;
    VTest::newRow("default off, printf drops the message")
        << debugOff << Log([] { vDebug("%d", evaluated()); }) << 1 << 0;
}

void TestLogging::disabledLevelEvaluatesNothing()
{
    VFETCH(VString, rules);
    VFETCH(std::function<void()>, log);
    VFETCH(int, evaluations);
    VFETCH(int, messages);

    // Set before the counter is reset and the message logged; cleanup() removes the rules after
    // the row.
    VLoggingCategory::setFilterRules(rules);
    ::evaluations = 0;
    std::vector<Message> captured;
    {
        MessageCapture capture;
        log();
        captured = MessageCapture::take();
    }
    VCOMPARE(::evaluations, evaluations);
    VCOMPARE(int(captured.size()), messages);
}

void TestLogging::messagesFromThreads()
{
    // The handler runs on the logging thread, for every message of every thread.
    constexpr int threadCount = 6, perThread = 200;
    // Sized in advance, so each thread stores its id in its own element without a lock.
    std::vector<std::thread::id> ids(threadCount);
    std::vector<Message> messages;
    {
        MessageCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, &ids] {
                ids[size_t(t)] = std::this_thread::get_id();
                for (int i = 0; i < perThread; ++i)
                    vCWarning(testAllLog).nospace() << t << ':' << i;
            });
        }
        // Joining first guarantees that all 6 * 200 = 1200 messages are in the list when it is
        // taken.
        for (std::thread &thread : threads)
            thread.join();
        messages = MessageCapture::take();
    }
    VCOMPARE(messages.size(), size_t(threadCount * perThread));
    // Messages of different threads may be mixed in the list, but those of one thread must keep
    // their order. next[t] is the number expected from thread t, so a lost, doubled or swapped
    // message fails the check.
    std::vector<int> next(threadCount, 0);
    for (const Message &m : messages) {
        const VStringList parts = m.text.split(VChar(u':'));
        VCOMPARE(parts.size(), vsizetype(2));
        const int t = parts.at(0).toInt();
        VVERIFY(t >= 0 && t < threadCount);
        VVERIFY(m.thread == ids[size_t(t)]);
        VCOMPARE(parts.at(1).toInt(), next[size_t(t)]); // in order per thread
        ++next[size_t(t)];
    }
}

void TestLogging::defaultHandler_data()
{
    VTest::addColumn<VString>("mode");
    VTest::addColumn<VString>("rules");
    VTest::addColumn<VString>("stderrText");

    VTest::newRow("one line per message, text unaltered")
        << u"default"_s << VString() << u"plain 1\nprintf form 2\n\"quoted\"\ntwo\nlines\n"_s;
    // Compared with the row above, "printf form 2" is gone because warnings of the default
    // category are off, and "switched off" appears because debug of the fixture's category is on.
    VTest::newRow("rules of the child apply")
        << u"default"_s << u"default.warning=false;vyr.fixture.warning.debug=true"_s
        << u"plain 1\n\"quoted\"\nswitched off\ntwo\nlines\n"_s;
    // The message logged inside the handler comes out without the "handled: " mark, so it did not
    // enter that handler a second time.
    VTest::newRow("a handler that logs")
        << u"nested"_s << VString() << u"handled: first\nlogged by the handler\nafter restore\n"_s;
}

void TestLogging::defaultHandler()
{
    VFETCH(VString, mode);
    VFETCH(VString, rules);
    VFETCH(VString, stderrText);

    const VByteArray modeUtf8 = mode.toUtf8();
    const VByteArray rulesUtf8 = rules.toUtf8();
    const ChildResult child = runFixture("fx_logging", modeUtf8.constData(),
                                         rules.isNull() ? nullptr : rulesUtf8.constData());
    VVERIFY(child.started);
    VVERIFY2(child.exited && child.exitCode == 0, child.err.c_str());
    VCOMPARE(fromStd(child.err), stderrText);
}

void TestLogging::fatal_data()
{
    VTest::addColumn<VString>("mode");
    VTest::addColumn<VString>("stderrText");

    VTest::newRow("printf format") << u"printf"_s << u"Could not open file missing.zel (7)\n"_s;
    // The handler prints and returns, yet the process must still abort: returning does not rescue
    // it.
    VTest::newRow("handler returns")
        << u"handler"_s
        << u"handler: type 3, category default, text Debug process refused to be killed. We "
           u"need to crash now.\n"_s;
    // The text is cut before the file name, which varies with the build; fatal() compares only the
    // start of standard error.
    VTest::newRow("assertion") << u"assert"_s << u"ASSERT: \"argc == 100\" in file "_s;
    VTest::newRow("assertion with text")
        << u"assert_x"_s << u"ASSERT failure in main(): \"argument count\", file "_s;
}

void TestLogging::fatal()
{
    VFETCH(VString, mode);
    VFETCH(VString, stderrText);

    const VByteArray modeUtf8 = mode.toUtf8();
    const ChildResult child = runFixture("fx_fatal", modeUtf8.constData());
    VVERIFY(child.started);
    // Shows that the child got as far as the chosen mode, so that an early crash is not taken for
    // the fatal message.
    VCOMPARE(fromStd(child.out), u"started "_s + mode + u"\n"_s);
    VVERIFY2(!child.exited, "a fatal message must not end the process normally");
    VCOMPARE(child.signal, SIGABRT);
    VVERIFY2(fromStd(child.err).startsWith(stderrText), child.err.c_str());

    // The same program ends normally when nothing is fatal.
    const ChildResult passing = runFixture("fx_fatal", "passing");
    VVERIFY(passing.exited);
    VCOMPARE(passing.exitCode, 0);
    VCOMPARE(fromStd(passing.out), u"started passing\nstill running\n"_s);
}

void TestLogging::translate_data()
{
    VTest::addColumn<VString>("context");
    VTest::addColumn<VByteArray>("source");
    VTest::addColumn<VString>("expected");

    VTest::newRow("message") << u"ErrorMessage"_s << VByteArray("Premature end of path %1")
                             << u"Premature end of path %1"_s;
    VTest::newRow("group name") << u"ErrorGroup"_s << VByteArray("Dom") << u"Dom"_s;
    VTest::newRow("UTF-8") << u"DomItem"_s << VByteArray("caf\xc3\xa9 \xe2\x80\x94")
                           << u"caf\u00e9 \u2014"_s;
    VTest::newRow("empty") << u"Import"_s << VByteArray("") << u""_s;
}

void TestLogging::translate()
{
    VFETCH(VString, context);
    VFETCH(VByteArray, source);
    VFETCH(VString, expected);

    const VByteArray contextUtf8 = context.toUtf8();
    // The source text itself is expected back, decoded from UTF-8. Encoding it again must give the
    // same bytes, which catches a loss that equal-looking text might hide.
    const VString text = vTranslate(contextUtf8.constData(), source.constData());
    VCOMPARE(text, expected);
    VCOMPARE(text.toUtf8(), source); // byte for byte

    // The macro has to leave a constant usable in a static table, with the text unchanged.
    static const char *const table[] = {V_TRANSLATE_NOOP("DomItem", "a text")};
    VCOMPARE(std::strcmp(table[0], "a text"), 0);
}

VTEST_MAIN(TestLogging)
