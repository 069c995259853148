// VProcess and VProcessEnvironment, through the child program fx_child
// (fixtures/fx_child.cpp), which echoes, writes, floods, sleeps or crashes on
// request.

#include "vyr/core/velapsedtimer.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vthread.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/test/vtestwait.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

using ExitStatus = VProcess::ExitStatus;
using ProcessState = VProcess::ProcessState;

namespace {

// The fixture is looked up beside the running test binary, so neither the current folder nor PATH
// matters: a test at /b/tst_x gives /b/fx_child. If the link cannot be read the result is empty,
// and the access check in initTestCase() then stops the run.
VString childProgram()
{
    char buffer[PATH_MAX];
    // readlink() does not write a terminating zero, so the length n alone marks the end of the
    // path when the string is built below.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return VString();
    std::string path(buffer, size_t(n));
    // The + 1 keeps the slash. Without a slash, rfind() gives npos, npos + 1 wraps to 0, and the
    // result is just "fx_child".
    path = path.substr(0, path.rfind('/') + 1) + "fx_child";
    return VString::fromUtf8(path.c_str());
}

VStringList args(std::initializer_list<const char *> list)
{
    VStringList result;
    for (const char *a : list)
        result.append(VString::fromUtf8(a));
    return result;
}

// Builds a repeatable byte sequence of lower-case letters that floodIsReadFully() compares with
// the child's output, so a change to this formula must be matched in the child. Channel 1 starts
// with 'd' (0 * 7 + 3 = 3) and then 'k' (10); channel 2 starts with 'g' (6). The different starts
// make bytes that land on the wrong channel visible.
VByteArray pattern(size_t size, int channel)
{
    VByteArray bytes;
    bytes.resize(vsizetype(size));
    for (size_t i = 0; i < size; ++i)
        bytes.data()[i] = char('a' + (i * 7 + size_t(channel) * 3) % 26);
    return bytes;
}

// Streams until end of file instead of asking for a size first, which also suits /proc entries. A
// file that cannot be opened gives an empty string, and processEnded() relies on that.
std::string readFile(const VString &path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Resolves symbolic links, because the path of a temporary folder may itself lead through one.
// Gives an empty string if the path does not exist.
std::string realPath(const VString &path)
{
    // With a null second argument realpath() allocates the result, so it has to be freed here once
    // copied. After a failure the pointer is null, which free() accepts.
    char *resolved = ::realpath(path.toStdString().c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    std::free(resolved);
    return result;
}

// Signal 0 delivers nothing and only checks the pid. Any error but ESRCH, such as EPERM, still
// means that the process exists. A zombie counts as existing too, unlike in processEnded().
bool processExists(vint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// Whether `pid` has ended: it is gone, or waits only to be reaped (by
// whoever took it over from its parent).
bool processEnded(vint64 pid)
{
    const std::string stat = readFile(VString("/proc/") + VString::number(pid) + VString("/stat"));
    // The line has the form "pid (name) state ...", and the name may itself hold spaces or
    // brackets, so the last ')' is the one to look for. In "12 (a) b) S 1" the state 'S' is two
    // characters after it.
    const size_t nameEnd = stat.rfind(')');
    // An empty text means that the /proc entry is gone, and so is the process.
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size())
        return true;
    return stat[nameEnd + 2] == 'Z' || stat[nameEnd + 2] == 'X';
}

} // namespace

// A slot whose name ends in _data fills a table, and the slot of the same name fetches the columns
// by their names, so the string in addColumn() and the variable in VFETCH must agree. Each slot is
// both declared and listed in the meta block; a new test needs both entries.
class TestVProcess : public VObject
{
    V_OBJECT(TestVProcess, VObject)

public:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void waitsForBytesAndData();
    void exits_data();
    void exits();
    void signalsFromEventLoop();
    void timeOutOnChildThatNeverEnds();
    void timeOutWhileChildFloods();
    void failedStart_data();
    void failedStart();
    void floodIsReadFully();
    void mergedChannels();
    void lineReadingAcrossChannels();
    void standardOutputFile_data();
    void standardOutputFile();
    void environment_data();
    void environment();
    void processEnvironment();
    void workingDirectory();
    void blockingWaitWithoutEventLoop();
    void destroyingRunningProcessReapsIt();
    void processGroup_data();
    void processGroup();
    void lostExitStatusIsNotASuccess();
    void execute_data();
    void execute();
    void startDetached();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(roundTrip_data)
    V_SLOT(roundTrip)
    V_SLOT(waitsForBytesAndData)
    V_SLOT(exits_data)
    V_SLOT(exits)
    V_SLOT(signalsFromEventLoop)
    V_SLOT(timeOutOnChildThatNeverEnds)
    V_SLOT(timeOutWhileChildFloods)
    V_SLOT(failedStart_data)
    V_SLOT(failedStart)
    V_SLOT(floodIsReadFully)
    V_SLOT(mergedChannels)
    V_SLOT(lineReadingAcrossChannels)
    V_SLOT(standardOutputFile_data)
    V_SLOT(standardOutputFile)
    V_SLOT(environment_data)
    V_SLOT(environment)
    V_SLOT(processEnvironment)
    V_SLOT(workingDirectory)
    V_SLOT(blockingWaitWithoutEventLoop)
    V_SLOT(destroyingRunningProcessReapsIt)
    V_SLOT(processGroup_data)
    V_SLOT(processGroup)
    V_SLOT(lostExitStatusIsNotASuccess)
    V_SLOT(execute_data)
    V_SLOT(execute)
    V_SLOT(startDetached)
    V_META_END

private:
    // Set once by initTestCase() and only read afterwards.
    VString m_child;
};

void TestVProcess::initTestCase()
{
    m_child = childProgram();
    // Checked once up front, as otherwise each test that starts the child would fail with a start
    // error that hides the real cause.
    VVERIFY2(::access(m_child.toStdString().c_str(), X_OK) == 0, "fx_child is not built");
}

// Bytes written right after start() reach the child and come back; the
// large row needs the output drained while the input is still being written.
void TestVProcess::roundTrip_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::newRow("nothing") << VByteArray();
    VTest::newRow("line") << VByteArray("hello\n");
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after "a". The six bytes are a, 0, b, 0xff, CR and LF.
    VTest::newRow("binary") << VByteArray("a\0b\xff\r\n", 6);
    // 4 << 20 is 4194304 bytes, far more than a pipe holds by default. If the echo were not read
    // meanwhile, the child would block on its output and stop taking input.
    VTest::newRow("4 MiB") << pattern(4 << 20, 1);
}

void TestVProcess::roundTrip()
{
    VFETCH(VByteArray, input);
    VProcess process;
    process.start(m_child, args({"echo"}));
    VVERIFY(process.waitForStarted(5000));
    // write() accepts the full size at once, even for the large row, since it buffers what the
    // pipe cannot take yet.
    VCOMPARE(process.write(input), input.size());
    // The child echoes until its input ends, so without this call the wait below would time out.
    // Bytes still buffered are sent before the channel really closes, as the size check further
    // down shows.
    process.closeWriteChannel();
    VVERIFY(process.waitForFinished(30000));
    VCOMPARE(process.exitStatus(), VProcess::NormalExit);
    VCOMPARE(process.exitCode(), 0);
    const VByteArray output = process.readAllStandardOutput();
    VCOMPARE(output.size(), input.size());
    VVERIFY(output == input);
    // Once the process has ended, a write is refused with -1 and not buffered.
    VCOMPARE(process.write("late"), vint64(-1));
}

void TestVProcess::waitsForBytesAndData()
{
    VProcess process;
    process.start(m_child, args({"echo"}));
    process.write("ping\n");
    // The five bytes of "ping\n" are still in the buffer here, because write() only queues them
    // and nothing has run since to pass them on.
    VCOMPARE(process.bytesToWrite(), vint64(5));
    VVERIFY(process.waitForBytesWritten(5000));
    VCOMPARE(process.bytesToWrite(), vint64(0));
    VVERIFY(process.waitForReadyRead(5000));
    // One ready-read wait may return with only part of the line, so the comparison is retried
    // until all five bytes are there.
    VTRY_COMPARE(process.bytesAvailable(), vint64(5));
    VCOMPARE(process.readAll(), VByteArray("ping\n"));
    process.closeWriteChannel();
    VVERIFY(process.waitForFinished(5000));
    // The end of the process means that no new data can come, so the wait reports false.
    VVERIFY(!process.waitForReadyRead(100));
    VCOMPARE(process.state(), VProcess::NotRunning);
}

// How the child ends: exit codes, output on both channels, a crash, and a
// child that closes its output long before it ends.
void TestVProcess::exits_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::addColumn<ExitStatus>("status");
    VTest::addColumn<int>("code");
    VTest::addColumn<VByteArray>("out");
    VTest::addColumn<VByteArray>("err");
    VTest::newRow("zero") << args({"exit", "0"}) << VProcess::NormalExit << 0 << VByteArray()
                          << VByteArray();
    VTest::newRow("three") << args({"exit", "3"}) << VProcess::NormalExit << 3 << VByteArray()
                           << VByteArray();
    // 255 is the largest exit code that fits the eight bits the system passes on.
    VTest::newRow("255") << args({"exit", "255"}) << VProcess::NormalExit << 255 << VByteArray()
                         << VByteArray();
    VTest::newRow("both channels")
        << args({"write", "to out", "to err", "7"}) << VProcess::NormalExit << 7
        << VByteArray("to out") << VByteArray("to err");
    // After a crash the code column holds the number of the signal that ended the child, not an
    // exit code.
    VTest::newRow("crash") << args({"crash"}) << VProcess::CrashExit << int(SIGABRT) << VByteArray()
                           << VByteArray();
    // The end of the output must not be taken for the end of the child: code 4 arrives only later.
    VTest::newRow("output closed early")
        << args({"closeout", "4"}) << VProcess::NormalExit << 4 << VByteArray() << VByteArray();
}

void TestVProcess::exits()
{
    VFETCH(VStringList, arguments);
    VFETCH(ExitStatus, status);
    VFETCH(int, code);
    VFETCH(VByteArray, out);
    VFETCH(VByteArray, err);
    VProcess process;
    std::vector<VProcess::ProcessError> errors;
    // Connected before start(), so that an error reported during the start would be caught as
    // well.
    VObject::connect(&process, &VProcess::errorOccurred,
                     [&](VProcess::ProcessError e) { errors.push_back(e); });
    process.start(m_child, arguments);
    VVERIFY(process.waitForFinished(10000));
    VCOMPARE(process.state(), VProcess::NotRunning);
    VCOMPARE(process.exitStatus(), status);
    VCOMPARE(process.exitCode(), code);
    VCOMPARE(process.readAllStandardOutput(), out);
    VCOMPARE(process.readAllStandardError(), err);
    // A crash is reported as exactly one error. A non-zero exit code, such as 3, is a normal end
    // and must report none.
    if (status == VProcess::CrashExit) {
        VCOMPARE(errors.size(), size_t(1));
        VCOMPARE(errors.front(), VProcess::Crashed);
        VCOMPARE(process.error(), VProcess::Crashed);
    } else {
        VVERIFY(errors.empty());
    }
    // Exit statuses print by name.
    VCOMPARE(VTest::toString(status),
             std::string(status == VProcess::NormalExit ? "NormalExit" : "CrashExit"));
}

// Without any blocking wait, the signals come from event processing.
void TestVProcess::signalsFromEventLoop()
{
    VProcess process;
    std::vector<ProcessState> states;
    int startedCount = 0;
    VByteArray out, err;
    int finishedCode = -1;
    // The start values differ from the expected ones (CrashExit against NormalExit, -1 against 5),
    // so a signal that never came cannot pass unnoticed.
    ExitStatus finishedStatus = VProcess::CrashExit;
    int finishedCount = 0;
    VObject::connect(&process, &VProcess::stateChanged, this,
                     [&](ProcessState s) { states.push_back(s); });
    VObject::connect(&process, &VProcess::started, this, [&] { ++startedCount; });
    VObject::connect(&process, &VProcess::readyReadStandardOutput, this,
                     [&] { out += process.readAllStandardOutput(); });
    VObject::connect(&process, &VProcess::readyReadStandardError, this,
                     [&] { err += process.readAllStandardError(); });
    VObject::connect(&process, &VProcess::finished, this, [&](int code, ExitStatus status) {
        finishedCode = code;
        finishedStatus = status;
        ++finishedCount;
    });
    process.start(m_child, args({"write", "out text", "err text", "5"}));
    // The started signal has already been emitted when start() returns; no events were processed
    // in between.
    VCOMPARE(startedCount, 1);
    // The retrying comparison processes events while it waits, which is what drives the process
    // here.
    VTRY_COMPARE(finishedCount, 1);
    VCOMPARE(finishedCode, 5);
    VCOMPARE(finishedStatus, VProcess::NormalExit);
    // Output is collected only in the ready-read handlers, so this also checks that all of it was
    // announced by the time the finished signal arrived.
    VCOMPARE(out, VByteArray("out text"));
    VCOMPARE(err, VByteArray("err text"));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    VCOMPARE(states, (std::vector<ProcessState>{VProcess::Starting, VProcess::Running,
                                                VProcess::NotRunning}));
}

void TestVProcess::timeOutOnChildThatNeverEnds()
{
    VProcess process;
    process.start(m_child, args({"sleep"}));
    VVERIFY(process.waitForStarted(5000));
    VElapsedTimer clock;
    clock.start();
    VVERIFY(!process.waitForFinished(300));
    // The lower bound shows that the wait used its whole time-out. The upper one is wide, so that
    // a busy machine does not fail the test.
    VCOMPARE_GE(clock.elapsed(), vint64(300));
    VCOMPARE_LT(clock.elapsed(), vint64(5000));
    // A time-out only sets the error; the child stays alive and the object can still be used to
    // end it.
    VCOMPARE(process.error(), VProcess::Timedout);
    VCOMPARE(process.state(), VProcess::Running);

    process.terminate();
    VVERIFY(process.waitForFinished(5000));
    // Death by any signal counts as a crash, even one sent by terminate(), and the exit code is
    // then the signal number.
    VCOMPARE(process.exitStatus(), VProcess::CrashExit);
    VCOMPARE(process.exitCode(), int(SIGTERM));
}

// A child whose output never stops must not keep a wait past its time-out.
void TestVProcess::timeOutWhileChildFloods()
{
    VProcess process;
    process.start(m_child, args({"drip"}));
    // A slow start (a loaded machine, a sanitized child) is not what is
    // tested: wait for the first output, then time the wait for the end.
    VVERIFY(process.waitForReadyRead(30000));
    VElapsedTimer clock;
    clock.start();
    VVERIFY(!process.waitForFinished(300));
    VCOMPARE_LT(clock.elapsed(), vint64(5000));
    // Output that came in during the failed wait is kept for the reader.
    VCOMPARE_GT(process.bytesAvailable(), vint64(0));
    process.kill();
    VVERIFY(process.waitForFinished(5000));
    VCOMPARE(process.exitStatus(), VProcess::CrashExit);
    VCOMPARE(process.exitCode(), int(SIGKILL));
}

void TestVProcess::failedStart_data()
{
    VTest::addColumn<VString>("program");
    VTest::addColumn<VString>("workingDirectory");
    VTest::newRow("missing path") << VString("/no/such/folder/program") << VString();
    VTest::newRow("not on PATH") << VString("vyr-no-such-program-4711") << VString();
    VTest::newRow("a folder") << VString("/") << VString();
    VTest::newRow("empty") << VString() << VString();
    // An empty program together with a working folder stands for the real child, so that the
    // folder is the only thing wrong in this row.
    VTest::newRow("missing working folder") << VString() << VString("/no/such/folder");
}

void TestVProcess::failedStart()
{
    VFETCH(VString, program);
    VFETCH(VString, workingDirectory);
    // The "empty" row has no working folder either and keeps its empty program, while the "missing
    // working folder" row gets m_child.
    const VString chosen = program.isEmpty() && !workingDirectory.isEmpty() ? m_child : program;
    VProcess process;
    process.setWorkingDirectory(workingDirectory);
    std::vector<VProcess::ProcessError> errors;
    int finishedCount = 0;
    VObject::connect(&process, &VProcess::errorOccurred,
                     [&](VProcess::ProcessError e) { errors.push_back(e); });
    VObject::connect(&process, &VProcess::finished, [&] { ++finishedCount; });
    process.start(chosen, args({"exit", "0"}));
    // The failure is already known when start() returns, as neither a wait nor event processing
    // comes before this check.
    VCOMPARE(errors, std::vector<VProcess::ProcessError>{VProcess::FailedToStart});
    VCOMPARE(process.error(), VProcess::FailedToStart);
    VCOMPARE(process.state(), VProcess::NotRunning);
    // Both waits must return false for a process that never ran.
    VVERIFY(!process.waitForStarted(100));
    VVERIFY(!process.waitForFinished(100));
    VVERIFY(!process.errorString().isEmpty());
    VVERIFY(process.errorString() != VString("Unknown error"));
    // Nothing was started, so nothing finishes: a caller that waits only for the finished signal
    // would not hear of this failure.
    VCOMPARE(finishedCount, 0);
    VCOMPARE(process.processId(), vint64(0));
}

// Nobody reads while the child writes 2 x 3 MiB: the pipes are drained
// anyway, so the child ends, and every byte is kept in order.
void TestVProcess::floodIsReadFully()
{
    const size_t size = 3 << 20;
    VProcess process;
    // The size goes to the child as decimal text, "3145728" for 3 << 20, and applies to each of
    // the two channels.
    process.start(m_child, args({"flood", std::to_string(size).c_str()}));
    // Both pipes have to be drained during this wait. If only one were read, the child would block
    // on the other as soon as that pipe was full.
    VVERIFY(process.waitForFinished(60000));
    VCOMPARE(process.exitCode(), 0);
    const VByteArray out = process.readAllStandardOutput();
    const VByteArray err = process.readAllStandardError();
    VCOMPARE(out.size(), vsizetype(size));
    VCOMPARE(err.size(), vsizetype(size));
    VVERIFY(out == pattern(size, 1));
    VVERIFY(err == pattern(size, 2));
}

void TestVProcess::mergedChannels()
{
    VProcess process;
    process.setProcessChannelMode(VProcess::MergedChannels);
    process.start(m_child, args({"write", "first ", "second"}));
    VVERIFY(process.waitForFinished(10000));
    // The two texts are written to different channels, yet they come out as one stream in the
    // order of writing, and the error channel stays empty.
    VCOMPARE(process.readAllStandardOutput(), VByteArray("first second"));
    VCOMPARE(process.readAllStandardError(), VByteArray());
}

// Bytes read ahead on one channel stay with that channel when the read
// channel changes; an unfinished line stays buffered.
void TestVProcess::lineReadingAcrossChannels()
{
    VProcess process;
    process.start(m_child, args({"write", "a\nb\npartial", "e1\ne2\n"}));
    VVERIFY(process.waitForFinished(10000));
    VCOMPARE(process.readChannel(), VProcess::StandardOutput);
    VVERIFY(process.canReadLine());
    VCOMPARE(process.readLine(), VByteArray("a\n"));
    // Only "a\n" has been taken so far; "b\npartial" has to wait in the output channel until it is
    // selected again.
    process.setReadChannel(VProcess::StandardError);
    VCOMPARE(process.readLine(), VByteArray("e1\n"));
    process.setReadChannel(VProcess::StandardOutput);
    VCOMPARE(process.readLine(), VByteArray("b\n"));
    // "partial" has no newline, so it does not count as a line, but readAll() still returns it
    // below.
    VVERIFY(!process.canReadLine());
    // Reads the error channel although standard output is the current one, and leaves that choice
    // alone: the next readAll() gives output bytes.
    VCOMPARE(process.readAllStandardError(), VByteArray("e2\n"));
    VCOMPARE(process.readAll(), VByteArray("partial"));
}

void TestVProcess::standardOutputFile_data()
{
    VTest::addColumn<bool>("append");
    VTest::addColumn<std::string>("expected");
    VTest::newRow("truncate") << false << std::string("hello");
    VTest::newRow("append") << true << std::string("old;hello");
}

void TestVProcess::standardOutputFile()
{
    VFETCH(bool, append);
    VFETCH(std::string, expected);
    VTemporaryDir dir;
    const VString file = dir.filePath(VString("out.txt"));
    {
        // The temporary stream is closed at the end of this statement, so "old;" is on disk before
        // the child starts.
        std::ofstream(file.toStdString()) << "old;";
    }
    VProcess process;
    process.setStandardOutputFile(file, append ? VIODevice::Append : VIODevice::Truncate);
    process.start(m_child, args({"write", "hello", "err"}));
    VVERIFY(process.waitForFinished(10000));
    VCOMPARE(readFile(file), expected);
    // Output sent to a file no longer passes through the object, while the error channel is still
    // captured.
    VCOMPARE(process.readAllStandardOutput(), VByteArray());
    VCOMPARE(process.readAllStandardError(), VByteArray("err"));
}

// The child's environment: inherited, an explicit list (duplicates kept in
// order), or a VProcessEnvironment.
void TestVProcess::environment_data()
{
    VTest::addColumn<int>("kind"); // 0 inherited, 1 list, 2 environment object
    VTest::addColumn<VStringList>("list");
    VTest::addColumn<VByteArray>("expected");
    VTest::newRow("inherited") << 0 << VStringList() << VByteArray("VYR_PROC_T=inherited\n");
    // Both values of the repeated name reach the child, in list order. OTHER is absent from the
    // expected text because the child is asked for VYR_PROC_T alone.
    VTest::newRow("list with a duplicate")
        << 1 << args({"VYR_PROC_T=one", "OTHER=x", "VYR_PROC_T=two"})
        << VByteArray("VYR_PROC_T=one\nVYR_PROC_T=two\n");
    VTest::newRow("list without it") << 1 << args({"OTHER=x"}) << VByteArray();
    // For this kind the list is a name followed by its value, not a set of NAME=value entries.
    VTest::newRow("environment object replaces")
        << 2 << args({"VYR_PROC_T", "replaced"}) << VByteArray("VYR_PROC_T=replaced\n");
}

void TestVProcess::environment()
{
    VFETCH(int, kind);
    VFETCH(VStringList, list);
    VFETCH(VByteArray, expected);
    // Set in this process for each row, so the list rows also prove that a given list replaces the
    // inherited environment and is not added to it.
    VVERIFY(vputenv("VYR_PROC_T", "inherited"));
    VProcess process;
    if (kind == 1) {
        process.setEnvironment(list);
    } else if (kind == 2) {
        VProcessEnvironment env = VProcessEnvironment::systemEnvironment();
        env.insert(list.at(0), list.at(1));
        process.setProcessEnvironment(env);
    }
    process.start(m_child, args({"env", "VYR_PROC_T"}));
    VVERIFY(process.waitForFinished(10000));
    // Removed before the comparison, so that a mismatch does not leave the variable behind for
    // later tests.
    vunsetenv("VYR_PROC_T");
    VCOMPARE(process.readAllStandardOutput(), expected);
}

void TestVProcess::processEnvironment()
{
    VVERIFY(vputenv("VYR_PROC_SYS", "from system"));
    VProcessEnvironment env = VProcessEnvironment::systemEnvironment();
    // The variable is removed right after the copy was taken; the checks below show that the copy
    // does not follow later changes of the system environment.
    vunsetenv("VYR_PROC_SYS");
    VVERIFY(env.contains(VString("VYR_PROC_SYS")));
    VCOMPARE(env.value(VString("VYR_PROC_SYS")), VString("from system"));
    VCOMPARE(env.value(VString("VYR_PROC_NOPE"), VString("fallback")), VString("fallback"));
    env.insert(VString("VYR_PROC_SYS"), VString("second"));
    VCOMPARE(env.value(VString("VYR_PROC_SYS")), VString("second"));
    VVERIFY(env.toStringList().contains(VString("VYR_PROC_SYS=second")));
    // Each name yields one entry, so inserting VYR_PROC_SYS a second time must have replaced the
    // first value.
    VCOMPARE(env.toStringList().size(), vsizetype(env.keys().size()));

    // An empty environment object gives the child an empty environment.
    VProcess process;
    process.setProcessEnvironment(VProcessEnvironment());
    // The child is started by its full path, so it needs no PATH to be found.
    process.start(m_child, args({"env", "PATH"}));
    VVERIFY(process.waitForFinished(10000));
    VCOMPARE(process.readAllStandardOutput(), VByteArray());
}

void TestVProcess::workingDirectory()
{
    VTemporaryDir dir;
    VProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(m_child, args({"pwd"}));
    VVERIFY(process.waitForFinished(10000));
    VCOMPARE(process.readAllStandardOutput(), VByteArray((realPath(dir.path()) + "\n").c_str()));
}

// A process made and waited for on a thread that never processes events.
void TestVProcess::blockingWaitWithoutEventLoop()
{
    bool finished = false;
    int code = -1;
    VByteArray out;
    int readySignals = 0;
    // The thread works on its own copy of the path. The other locals are captured by reference and
    // must outlive the thread.
    const VString program = m_child;
    std::unique_ptr<VThread> thread(VThread::create([&] {
        // The process is created inside the thread function, so that it belongs to the thread that
        // waits for it.
        VProcess process;
        VObject::connect(&process, &VProcess::readyReadStandardOutput, [&] { ++readySignals; });
        process.start(program, args({"slowlines", "3"}));
        finished = process.waitForFinished(10000);
        code = process.exitCode();
        out = process.readAllStandardOutput();
    }));
    thread->start();
    // The results are read only after the thread has ended, so they need no lock.
    VVERIFY(thread->wait(20000));
    VVERIFY(finished);
    VCOMPARE(code, 0);
    VCOMPARE(out, VByteArray("line 0\nline 1\nline 2\n"));
    // Only a lower bound is possible, as several lines may arrive in one read.
    VCOMPARE_GE(readySignals, 1);
}

void TestVProcess::destroyingRunningProcessReapsIt()
{
    const std::string warning =
        "VProcess: destroyed while process (\"" + m_child.toStdString() + "\") is still running.";
    // Announced before the object is destroyed, and the text must match the warning exactly,
    // quotes and path included.
    VTest::ignoreMessage(VtWarningMsg, warning.c_str());
    auto process = std::make_unique<VProcess>();
    process->start(m_child, args({"sleep"}));
    // The pid is saved now because the object that knows it is about to be destroyed.
    const vint64 pid = process->processId();
    VVERIFY(pid > 0);
    VVERIFY(processExists(pid));
    process.reset();
    VVERIFY(!processExists(pid)); // killed and reaped, not left a zombie
}

void TestVProcess::processGroup_data()
{
    VTest::addColumn<bool>("own");
    VTest::newRow("own group: the child and what it started") << true;
    VTest::newRow("this process's group: the child alone") << false;
}

// A child that starts a process of its own, killed with its group.
void TestVProcess::processGroup()
{
    VFETCH(bool, own);
    VProcess process;
    process.setOwnProcessGroup(own);
    VCOMPARE(process.ownProcessGroup(), own);
    // The shell starts sleep in the background, prints its pid with $! and then waits, so that
    // both processes are alive when the group is killed.
    process.start(VString("/bin/sh"), {VString("-c"), VString("sleep 30 & echo $!; wait")});
    VVERIFY(process.waitForStarted(5000));
    // The pid may arrive in pieces, so the loop goes on until a whole line is there or a wait
    // fails.
    while (!process.canReadLine() && process.waitForReadyRead(5000)) {
    }
    bool read = false;
    const vint64 started = VString::fromUtf8(process.readLine().trimmed()).toLongLong(&read);
    VVERIFY(read && started > 0);
    // A process that leads its own group has a group id equal to its pid. The sleep shares the
    // shell's group, so it is in this test's group only when own is false.
    VCOMPARE(::getpgid(pid_t(process.processId())) == pid_t(process.processId()), own);
    VCOMPARE(::getpgid(pid_t(started)) == ::getpgrp(), !own);

    // Without a group of its own the child shares the group of this test. Signalling that whole
    // group would kill the test too, so only the child may be hit.
    process.killProcessGroup();
    // In the second row the sleep lives on and still holds the output pipe open, so the end has to
    // be noticed without the pipe being closed.
    VVERIFY(process.waitForFinished(5000));
    VCOMPARE(process.exitStatus(), VProcess::CrashExit);
    VCOMPARE(process.exitCode(), SIGKILL);
    if (own) {
        // The sleep is not a child of this process and cannot be waited for, so its state is
        // polled.
        VTRY_VERIFY_WITH_TIMEOUT(processEnded(started), 5000);
    } else {
        // Here the sleep must have survived; it is then killed by hand, or it would run on after
        // the test.
        VVERIFY(!processEnded(started));
        ::kill(pid_t(started), SIGKILL);
    }
}

// With SIGCHLD ignored the system reaps children itself and their exit
// status is lost: the process still ends, but does not claim a success.
void TestVProcess::lostExitStatusIsNotASuccess()
{
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old
    {};
    VVERIFY(::sigaction(SIGCHLD, &ignore, &old) == 0);
    const std::string warning = "VProcess: the exit status of \"" + m_child.toStdString() +
                                "\" was lost (reaped elsewhere)";
    VTest::ignoreMessage(VtWarningMsg, warning.c_str());
    VProcess process;
    // Starts at 0, so the later check for -1 fails if the finished signal never comes.
    int finishedCode = 0;
    VObject::connect(&process, &VProcess::finished, [&](int code) { finishedCode = code; });
    process.start(m_child, args({"exit", "0"}));
    // The result is stored and not checked at once, because a failed check leaves the method, and
    // SIGCHLD would then stay ignored for the tests that follow.
    const bool finished = process.waitForFinished(10000);
    ::sigaction(SIGCHLD, &old, nullptr);
    VVERIFY(finished);
    VCOMPARE(process.state(), VProcess::NotRunning);
    // The child did exit with 0, but nobody could learn that, so -1 is reported in its place.
    VCOMPARE(process.exitCode(), -1);
    VCOMPARE(finishedCode, -1);
    VCOMPARE(process.error(), VProcess::UnknownError);
}

void TestVProcess::execute_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::addColumn<bool>("missing");
    VTest::addColumn<int>("result");
    VTest::newRow("exit code") << args({"exit", "5"}) << false << 5;
    // A crash and a failed start have no exit code to pass on, so execute() gives -1 and -2 for
    // them, while an exit code such as 5 comes back unchanged.
    VTest::newRow("crash") << args({"crash"}) << false << -1;
    VTest::newRow("cannot start") << VStringList() << true << -2;
}

void TestVProcess::execute()
{
    VFETCH(VStringList, arguments);
    VFETCH(bool, missing);
    VFETCH(int, result);
    const VString program = missing ? VString("/no/such/program") : m_child;
    VCOMPARE(VProcess::execute(program, arguments), result);
}

void TestVProcess::startDetached()
{
    VTemporaryDir dir;
    vint64 pid = 0;
    VVERIFY(VProcess::startDetached(m_child, args({"exit", "0"}), dir.path(), &pid));
    VVERIFY(pid > 0);
    // A detached start still reports failure to its caller, both for a program that does not exist
    // and for a missing working folder.
    VVERIFY(!VProcess::startDetached(VString("/no/such/program")));
    VVERIFY(!VProcess::startDetached(m_child, args({"exit", "0"}), VString("/no/such/folder")));
}

VTEST_MAIN(TestVProcess)
