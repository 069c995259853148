/*
 * Starts a program with its debug server switched on, connects to it and brings the debug clients
 * to their expected states. VZelDebugProcess reads the program's output line by line and learns
 * from it the port and whether the session started. VZelDebugTest::connectTo() uses that port, and
 * ClientStateHandler signals once the wanted clients are enabled and the others are in the state
 * expected of them. The waits here that depend on signals go through pollUntil(), which keeps
 * events flowing meanwhile. cleanup() takes everything down again and must run before the next
 * connectTo().
 */
#include "debugutil.h"

#include "debugclient/vzeldebugconnection.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vcoreevent.h"
#include "vyr/core/vdeadlinetimer.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vthread.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"

#include <algorithm>
#include <functional>

namespace {

// Processes events and deferred deletions until done() holds or timeoutMs
// ran out, sleeping at most 10 ms at a time; true when done() held.
bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    VDeadlineTimer deadline(timeoutMs);
    for (;;) {
        VCoreApplication::processEvents();
        VCoreApplication::sendPostedEvents(nullptr, VEvent::DeferredDelete);
        // Checked before the deadline, so a condition that came true in the last round still
        // counts, and a timeout of 0 still gets one look.
        if (done())
            return true;
        const vint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        // With 4 ms left the sleep is 4 ms, not 10, so the wait hardly overruns its limit.
        VThread::msleep(unsigned(std::min<vint64>(left, 10)));
    }
}

// The number of bytes at the end of `bytes` that start a UTF-8 sequence the
// bytes do not complete.
vsizetype incompleteTail(const VByteArray &bytes)
{
    const vsizetype size = bytes.size();
    // Three bytes are enough, because a sequence has at most four. For a buffer ending in E2 82,
    // the first step skips 82 and the second finds E2, whose length 3 is above 2, so 2 is
    // returned. For C3 A9 the length 2 is not above 2, so the result is 0.
    for (vsizetype back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes.at(size - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        int length = 1;
        if ((c & 0xE0) == 0xC0)
            length = 2;
        else if ((c & 0xF0) == 0xE0)
            length = 3;
        else if ((c & 0xF8) == 0xF0)
            length = 4;
        return length > back ? back : 0;
    }
    // Reached for an empty buffer, or when the bytes looked at are all continuation bytes, as at
    // the end of a complete four-byte sequence.
    return 0;
}

const VStringList &debuggerServices()
{
    static const VStringList names{VString("V8Debugger"), VString("ZelDebugger"),
                                   VString("DebugMessages")};
    return names;
}

const VStringList &inspectorServices()
{
    static const VStringList names{VString("ZelInspector")};
    return names;
}

// "DebugMessages" is also among the debugger services, so createOtherClients() meets that name
// twice.
const VStringList &profilerServices()
{
    static const VStringList names{VString("CanvasFrameRate"), VString("EngineControl"),
                                   VString("DebugMessages")};
    return names;
}

} // namespace

// --- VZelDebugProcess --------------------------------------------------------

VZelDebugProcess::VZelDebugProcess(const VString &executable, VObject *parent)
    : VObject(parent), m_executable(executable)
{
    // Standard error comes in with standard output, so one reader sees the debugger's lines
    // whichever channel they are printed to.
    m_process.setProcessChannelMode(VProcess::MergedChannels);
    VObject::connect(&m_process, &VProcess::readyReadStandardOutput, this,
                     &VZelDebugProcess::processAppOutput);
    VObject::connect(&m_process, &VProcess::errorOccurred, this, &VZelDebugProcess::processError);
    VObject::connect(&m_process, &VProcess::finished, this, &VZelDebugProcess::processFinished);
}

VZelDebugProcess::~VZelDebugProcess()
{
    stop();
}

void VZelDebugProcess::processFinished()
{
    // A sequence the program left unfinished is output all the same.
    if (!m_undecoded.isEmpty()) {
        const VString rest = VString::fromUtf8(m_undecoded);
        m_undecoded.clear();
        m_collectedOutput += rest;
        m_lineBuffer += rest;
    }
    // A program that ends before announcing its port can no longer start a session. Setting this
    // before finished() also ends the wait in waitForSessionStart() early.
    if (m_sessionState == Pending)
        m_sessionState = Failed;
    finished();
}

void VZelDebugProcess::addEnvironment(const VString &environment)
{
    m_environment.append(environment);
}

void VZelDebugProcess::start(const VStringList &arguments)
{
    m_port = 0;
    m_process.setEnvironment(VProcessEnvironment::systemEnvironment().toStringList() +
                             m_environment);
    m_process.start(m_executable, arguments, VIODevice::ReadWrite);
    // A failed launch is only warned about here; the caller learns of it from
    // waitForSessionStart(), which finds the process not running.
    if (!m_process.waitForStarted(30000))
        vWarning() << "ZEL Debug Client: Could not launch app " << m_executable << ": "
                   << m_process.errorString();
}

bool VZelDebugProcess::waitForSessionStart()
{
    if (m_process.state() != VProcess::Running) {
        vWarning() << "Could not start up " << m_executable;
        return false;
    }
    if (m_sessionState == Started)
        return true;
    if (m_sessionState == Failed)
        return false;
    // processAppOutput() and processFinished() change the state while pollUntil() processes
    // events, so the 15 seconds are used up only when neither reports an outcome.
    if (pollUntil([this] { return m_sessionState != Pending; }, 15000))
        return m_sessionState == Started;
    vWarning() << "Timeout while waiting for ZEL debugging messages in application output. "
                  "Process is in state"
               << m_process.state() << ", Output:" << m_collectedOutput << ".";
    return false;
}

bool VZelDebugProcess::waitForFinished()
{
    return m_process.waitForFinished(30000);
}

VProcess::ProcessState VZelDebugProcess::state() const
{
    return m_process.state();
}

VProcess::ExitStatus VZelDebugProcess::exitStatus() const
{
    return m_process.exitStatus();
}

VString VZelDebugProcess::stateString() const
{
    switch (m_process.state()) {
    case VProcess::Starting:
        return VString("starting");
    case VProcess::Running:
        return VString("running");
    case VProcess::NotRunning:
        break;
    }
    // Asked first, because the exit code means something only after a normal exit.
    if (m_process.exitStatus() == VProcess::CrashExit)
        return VString("not running (crashed!)");
    return VString("not running, return value %1").arg(m_process.exitCode());
}

void VZelDebugProcess::stop()
{
    // Makes a second call harmless: cleanup() stops the process and the destructor then does so
    // again.
    if (m_process.state() == VProcess::NotRunning)
        return;
    // Killing the process would otherwise be reported as a crash through processError(). The
    // finished connection stays, so processFinished() still runs.
    VObject::disconnect(&m_process, &VProcess::errorOccurred, this,
                        &VZelDebugProcess::processError);
    m_process.kill();
    if (!m_process.waitForFinished(10000))
        vFatal("Debug process refused to be killed. We need to crash now.");
}

VString VZelDebugProcess::decodeOutput(const VByteArray &bytes)
{
    // A read can end in the middle of a character. The unfinished bytes stay in m_undecoded and
    // are decoded together with the next read, so the split character comes out whole.
    m_undecoded.append(bytes);
    const vsizetype keep = incompleteTail(m_undecoded);
    const VString text = VString::fromUtf8(m_undecoded.constData(), m_undecoded.size() - keep);
    m_undecoded = m_undecoded.right(keep);
    return text;
}

void VZelDebugProcess::processAppOutput()
{
    static const VRegularExpression portPattern(VString("Waiting for connection on port (\\d+)"));
    const VString text = decodeOutput(m_process.readAllStandardOutput());
    // The collected output keeps every line, the debugger's own included; the line buffer holds
    // only what has not been split into lines yet.
    m_collectedOutput += text;
    m_lineBuffer += text;
    bool programOutput = false;
    for (;;) {
        const vsizetype end = m_lineBuffer.indexOf(u'\n');
        // A line without its newline stays in the buffer until the next read completes it, so a
        // port number is not taken half printed.
        if (end < 0)
            break;
        const VString line = m_lineBuffer.left(end);
        m_lineBuffer.remove(0, end + 1);
        if (line.contains(VString("ZEL Debugger:"))) {
            const VRegularExpressionMatch match = portPattern.match(line);
            // For "ZEL Debugger: Waiting for connection on port 13773..." the port becomes 13773
            // and the session counts as started. Such a line is not reported as program output.
            if (match.hasMatch()) {
                bool ok = false;
                const int port = match.captured(1).toInt(&ok);
                m_port = ok ? port : 0;
                m_sessionState = Started;
                continue;
            }
            if (line.contains(VString("Unable to listen"))) {
                ++m_receivedBindErrors;
                // With a limit of 0 the first bind error warns and fails the session. With a limit
                // of 2 the first error is only counted and the second fails the session without
                // this warning.
                if (m_receivedBindErrors >= m_maximumBindErrors) {
                    if (m_maximumBindErrors == 0)
                        vWarning() << "App was unable to bind to port!";
                    m_sessionState = Failed;
                }
                continue;
            }
        }
        programOutput = true;
    }
    // Signalled once per read, however many lines came in, and not when the read completed nothing
    // but port or bind-error lines.
    if (programOutput)
        readyReadStandardOutput();
}

void VZelDebugProcess::processError(VProcess::ProcessError error)
{
    vDebug() << "An error occurred while waiting for debug process to become available:";
    switch (error) {
    case VProcess::FailedToStart:
        vDebug() << "Process failed to start.";
        break;
    case VProcess::Crashed:
        vDebug() << "Process crashed.";
        break;
    case VProcess::Timedout:
        vDebug() << "Process timed out.";
        break;
    case VProcess::ReadError:
        vDebug() << "Error while reading from process.";
        break;
    case VProcess::WriteError:
        vDebug() << "Error while writing to process.";
        break;
    case VProcess::UnknownError:
        vDebug() << "Unknown process error.";
        break;
    }
}

// --- VZelDebugTest -----------------------------------------------------------

VZelDebugTest::VZelDebugTest(const char *dataDirectory, FailOnWarningsPolicy failOnWarningsPolicy)
    : VZelDataTest(dataDirectory, failOnWarningsPolicy, "data")
{}

// Works through the stages in order and returns the result of the first one that fails. Whatever
// was made by then stays in the members, so that cleanup() can print its state and delete it.
VZelDebugTest::ConnectResult VZelDebugTest::connectTo(const VString &executable,
                                                      const VString &services,
                                                      const VString &extraArgument, bool block,
                                                      const VStringList &environment)
{
    // With block set and services "A,B" the argument ends in ",block,services:A,B"; with neither,
    // both places become empty.
    const VString argument =
        VString("-zeljsdebugger=port:13773,13783%3%4")
            .arg(block ? VString(",block") : VString())
            .arg(services.isEmpty() ? VString() : VString(",services:") + services);
    m_process = createProcess(executable);
    if (!m_process)
        return ProcessFailed;
    for (const VString &entry : environment)
        m_process->addEnvironment(entry);
    m_process->start(VStringList{argument, extraArgument});
    if (!m_process->waitForSessionStart())
        return SessionFailed;

    m_connection = createConnection();
    if (!m_connection)
        return ConnectionFailed;
    m_clients = createClients();
    // ClientStateHandler uses its clients without a null check, so a null entry has to stop the
    // attempt here.
    if (m_clients.contains(nullptr))
        return ClientsFailed;

    // Without a service list the remaining services should be enabled too; with one, they must be
    // unavailable, which shows that the restriction works. The other clients are made after
    // createClients(), so that names already taken can be left out.
    ClientStateHandler handler(m_clients, createOtherClients(m_connection),
                               services.isEmpty() ? VZelDebugClient::Enabled
                                                  : VZelDebugClient::Unavailable);
    // The handler and both spies are in place before the connection is opened, so no state change
    // or disconnection is missed.
    VSignalSpy okSpy(&handler, &ClientStateHandler::allOk);
    VSignalSpy disconnectSpy(m_connection, &VZelDebugConnection::disconnected);
    m_connection->connectToHost(VString("127.0.0.1"), vuint16(m_process->debugPort()));
    // A disconnection ends the wait early; the checks below then tell how far the clients had got.
    if (!pollUntil([&] { return okSpy.count() > 0 || disconnectSpy.count() > 0; }, 5000))
        return ConnectionTimeout;
    if (!handler.isEveryClientEnabled())
        return EnableFailed;
    if (!handler.isEverythingOk())
        return RestrictFailed;
    return ConnectSuccess;
}

VZelDebugProcess *VZelDebugTest::createProcess(const VString &executable)
{
    return new VZelDebugProcess(executable, this);
}

VZelDebugConnection *VZelDebugTest::createConnection()
{
    return new VZelDebugConnection(this);
}

VList<VZelDebugClient *> VZelDebugTest::createClients()
{
    return {};
}

VList<VZelDebugClient *> VZelDebugTest::createOtherClients(VZelDebugConnection *connection)
{
    VList<VZelDebugClient *> others;
    for (const VStringList *list :
         {&debuggerServices(), &inspectorServices(), &profilerServices()}) {
        for (const VString &name : *list) {
            // A name the connection already has a client for is skipped, which leaves the test's
            // own clients out of this list.
            if (!connection->client(name))
                others.append(new VZelDebugClient(name, connection));
        }
    }
    return others;
}

bool VZelDebugTest::waitForSignal(VObject *receiver, const char *member, int timeout)
{
    // The spy starts here, so a signal emitted before the call does not count.
    VSignalSpy spy(receiver, member);
    if (!pollUntil([&] { return spy.count() > 0; }, timeout)) {
        vWarning("waitForSignal %s timed out after %d ms", member, timeout);
        return false;
    }
    return true;
}

VString VZelDebugTest::clientStateString(const VZelDebugClient *client)
{
    if (!client)
        return VString("null");
    switch (client->state()) {
    case VZelDebugClient::NotConnected:
        return VString("Not connected");
    case VZelDebugClient::Unavailable:
        return VString("Unavailable");
    case VZelDebugClient::Enabled:
        return VString("Enabled");
    }
    return VString("Invalid");
}

VString VZelDebugTest::connectionStateString(const VZelDebugConnection *connection)
{
    if (!connection)
        return VString("null");
    return connection->isConnected() ? VString("connected") : VString("not connected");
}

void VZelDebugTest::cleanup()
{
    // The state is printed before anything is deleted. Process, connection and single clients may
    // be null when connectTo() gave up early.
    if (VTest::currentTestFailed()) {
        vDebug() << "Process State:" << (m_process ? m_process->stateString() : VString("null"));
        vDebug() << "Application Output:" << (m_process ? m_process->output() : VString("null"));
        vDebug() << "Connection State:" << connectionStateString(m_connection);
        for (VZelDebugClient *client : m_clients) {
            if (client)
                vDebug() << client->name() << "State:" << clientStateString(client);
            else
                vDebug() << "Failed Client:" << VString("null");
        }
    }
    // The clients go first, while the connection they were made with still exists, and the process
    // goes last. Clearing the members keeps the next test function from meeting deleted objects.
    for (VZelDebugClient *client : m_clients)
        delete client;
    m_clients.clear();
    delete m_connection;
    m_connection = nullptr;
    if (m_process) {
        m_process->stop();
        delete m_process;
        m_process = nullptr;
    }
}

// --- VZelDebugTestClient -----------------------------------------------------

VZelDebugTestClient::VZelDebugTestClient(const VString &name, VZelDebugConnection *connection)
    : VZelDebugClient(name, connection)
{
    // Checks that state() already gives the new value when the signal is emitted.
    VObject::connect(this, &VZelDebugClient::stateChanged, this,
                     [this](VZelDebugClient::State newState) { VCOMPARE(newState, state()); });
}

void VZelDebugTestClient::messageReceived(const VByteArray &message)
{
    // Stored before the signal, so whoever is woken by serverMessage() finds the message in place.
    lastMessage = message;
    serverMessage(message);
}

VByteArray VZelDebugTestClient::waitForResponse()
{
    // Clearing first keeps an older message from passing as the answer. Only a message delivered
    // during this call counts.
    lastMessage.clear();
    VZelDebugTest::waitForSignal(this, "serverMessage(VByteArray)", 5000);
    // The message decides, not the result of the wait, so an empty message is treated like no
    // response.
    if (lastMessage.isEmpty()) {
        vWarning() << "no response from server!";
        return VByteArray();
    }
    return lastMessage;
}

// --- ClientStateHandler ------------------------------------------------------

ClientStateHandler::ClientStateHandler(const VList<VZelDebugClient *> &clients,
                                       const VList<VZelDebugClient *> &others,
                                       VZelDebugClient::State expectedOthers)
    : m_clients(clients), m_others(others), m_expectedOthers(expectedOthers)
{
    for (VZelDebugClient *client : m_clients)
        VObject::connect(client, &VZelDebugClient::stateChanged, this,
                         &ClientStateHandler::checkStates);
    for (VZelDebugClient *client : m_others)
        VObject::connect(client, &VZelDebugClient::stateChanged, this,
                         &ClientStateHandler::checkStates);
}

ClientStateHandler::~ClientStateHandler()
{
    // The handler owns the other clients, which therefore live only as long as one connectTo()
    // call. The test's own clients are left to VZelDebugTest::cleanup().
    for (VZelDebugClient *client : m_others)
        delete client;
}

// Runs on each state change of any client and looks at all of them again, because they can change
// in any order.
void ClientStateHandler::checkStates()
{
    for (VZelDebugClient *client : m_clients) {
        if (client->state() != VZelDebugClient::Enabled)
            return;
    }
    // Set before the others are looked at, so connectTo() can tell clients that were never enabled
    // from a restriction that did not hold. This function does not reset either flag.
    m_everyClientEnabled = true;
    for (VZelDebugClient *client : m_others) {
        if (client->state() != m_expectedOthers)
            return;
    }
    m_everythingOk = true;
    allOk();
}

VString debugJsServerPath(const VString &selfPath)
{
    static const VString debugServerPath = VString("vzeldebugjsserver");
    VString applicationPath = VCoreApplication::applicationDirPath();
    // The last match is replaced, so an equal name higher up in the path is left alone. With
    // selfPath "foo", "/foo/build/foo" becomes "/foo/build/vzeldebugjsserver", and the program's
    // name is then added as the file. Without a match the file is looked for in the application's
    // own folder.
    const vsizetype index = applicationPath.lastIndexOf(selfPath);
    if (index >= 0)
        applicationPath.replace(index, selfPath.size(), debugServerPath);
    return applicationPath + u'/' + debugServerPath;
}
