// The runner of a program under debug and the test base's connect steps,
// against the scripted child program fx_debuggee.

#include "debugclient/vzeldebugconnection.h"
#include "debugutil.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestwait.h"

namespace {

// The fixture is looked up beside the running test binary, so both must be built into the same
// directory.
VString debuggee()
{
    return VCoreApplication::applicationDirPath() + VString("/fx_debuggee");
}

// Each string becomes one argument and the order is kept, since fx_debuggee runs its arguments as
// steps from first to last. A "\\n" in these literals reaches the child as a backslash and an n,
// which its out: step turns into a line feed.
VStringList steps(std::initializer_list<const char *> list)
{
    VStringList result;
    for (const char *s : list)
        result.append(VString::fromUtf8(s));
    return result;
}

} // namespace

// Tests VZelDebugProcess directly with processes on the stack, and the connect steps by being a
// VZelDebugTest itself. The overridden factories are the points where a test steers connectTo():
// the flags below choose what they return, so a test sets them before it connects. Afterwards it
// inspects the inherited m_process, m_connection and m_clients.
class tst_VZelDebugProcess : public VZelDebugTest
{
    V_OBJECT(tst_VZelDebugProcess, VZelDebugTest)
public:
    tst_VZelDebugProcess() : VZelDebugTest("data") {}

    // A null client in the list, to reach ClientsFailed.
    bool nullClient = false;
    // Gives the test one real client, for the service "Echo"; nullClient wins if both are set.
    bool echoClient = false;
    bool noConnection = false;
    VZelDebugConnection *createConnection() override
    {
        return noConnection ? nullptr : VZelDebugTest::createConnection();
    }
    VList<VZelDebugClient *> createClients() override
    {
        if (nullClient)
            return {nullptr};
        // The client is bound to m_connection, so the connection must already be stored when this
        // factory runs.
        if (echoClient)
            return {new VZelDebugTestClient(VString("Echo"), m_connection)};
        return {};
    }
    // The runtime's arguments are prepended with the steps the fixture runs.
    VStringList extraSteps;
    VZelDebugProcess *createProcess(const VString &executable) override
    {
        // An empty path stands for a process that could not be created, which is how the "no
        // process" row reaches ProcessFailed.
        if (executable.isEmpty())
            return nullptr;
        return VZelDebugTest::createProcess(executable);
    }

    // The flags live in the one test object and outlast a test function. The last row of
    // connectResults, for example, leaves nullClient true, and without this reset the next
    // connection would get a null client.
    void init() override
    {
        VZelDebugTest::init();
        nullClient = false;
        echoClient = false;
        noConnection = false;
    }

private:
    // "started" is the expected result of waitForSessionStart() and "port" the expected
    // debugPort(), which stays 0 when no usable port was read. Scripts that end in "hang" keep the
    // child alive, so its exit cannot be what decides the outcome.
    void sessionLines_data()
    {
        VTest::addColumn<VStringList>("script");
        VTest::addColumn<int>("maxBindErrors");
        VTest::addColumn<bool>("started");
        VTest::addColumn<int>("port");
        VTest::newRow("port 13773")
            << steps({"out:ZEL Debugger: Waiting for connection on port 13773...\\n", "hang"}) << 0
            << true << 13773;
        // 99999999999 is beyond the largest 32-bit int, 2147483647. The line still counts as an
        // announcement, so the session starts, but the port reads as 0.
        VTest::newRow("port above 32 bits")
            << steps({"out:ZEL Debugger: Waiting for connection on port 99999999999\\n", "hang"})
            << 0 << true << 0;
        // The pauses make the pieces arrive in separate reads. Only the joined line gives port 42;
        // parsing the second piece on its own would give 4.
        VTest::newRow("announcement split over reads")
            << steps({"out:ZEL Debug", "sleep:100", "out:ger: Waiting for connection on port 4",
                      "sleep:100", "out:2\\n", "hang"})
            << 0 << true << 42;
        // Lines count only once their line feed has arrived, so the 7 is never taken as a port and
        // the exit ends the wait without a session.
        VTest::newRow("announcement without line feed")
            << steps({"out:ZEL Debugger: Waiting for connection on port 7", "sleep:300", "exit:0"})
            << 0 << false << 0;
        VTest::newRow("bind error with maximum 0")
            << steps({"out:ZEL Debugger: Unable to listen on 13773\\n", "hang"}) << 0 << false << 0;
        // Two errors come in one write and the third in a later one, so the count must be kept per
        // line and across reads: 2 + 1 reaches the maximum of 3.
        VTest::newRow("three bind errors with maximum 3")
            << steps({"out:ZEL Debugger: Unable to listen\\nZEL Debugger: Unable to listen\\n",
                      "sleep:100", "out:ZEL Debugger: Unable to listen\\n", "hang"})
            << 3 << false << 0;
        // Two errors stay below the maximum of 3, so the session is still pending when the
        // announcement arrives and can start.
        VTest::newRow("two bind errors with maximum 3, then a port")
            << steps({"out:ZEL Debugger: Unable to listen\\nZEL Debugger: Unable to listen\\n",
                      "sleep:100", "out:ZEL Debugger: Waiting for connection on port 13775\\n",
                      "hang"})
            << 3 << true << 13775;
        VTest::newRow("exit before announcing")
            << steps({"out:hello\\n", "exit:1"}) << 0 << false << 0;
    }
    void sessionLines()
    {
        VFETCH(VStringList, script);
        VFETCH(int, maxBindErrors);
        VFETCH(bool, started);
        VFETCH(int, port);
        VZelDebugProcess process(debuggee());
        process.setMaximumBindErrors(maxBindErrors);
        // The tag alone is not enough, because the rows with maximum 3 also contain "bind error".
        // The expected warning has to be registered before start(), ahead of any output being
        // processed.
        if (maxBindErrors == 0 && VString(VTest::currentDataTag()).contains(VString("bind error")))
            VTest::ignoreMessage(VtWarningMsg, "App was unable to bind to port!");
        process.start(script);
        VCOMPARE(process.waitForSessionStart(), started);
        VCOMPARE(process.debugPort(), port);
        // A child that ended its script with "hang" waits until it is killed.
        process.stop();
    }

    void outputAndLines()
    {
        VZelDebugProcess process(debuggee());
        VSignalSpy programOutput(&process, &VZelDebugProcess::readyReadStandardOutput);
        // The pauses separate four stages: the announcement, half a line, the rest of that line
        // together with a debugger line, and a tail without a line feed. Each stage is checked
        // below before the next is due.
        process.start(steps({"out:ZEL Debugger: Waiting for connection on port 5\\n", "sleep:200",
                             "out:first ha", "sleep:200", "out:lf\\nZEL Debugger: other\\n",
                             "sleep:200", "out:tail", "hang"}));
        VVERIFY(process.waitForSessionStart());
        // Only the announcement so far: no program output.
        VTest::vWait(100);
        VCOMPARE(programOutput.count(), 0);
        // output() shows text as soon as it is read, while the signal waits for the complete line;
        // hence the count is still 0 here.
        VTRY_VERIFY(process.output().endsWith(VString("first ha")));
        VCOMPARE(programOutput.count(), 0);
        // This read completes two lines, "first half" and "ZEL Debugger: other". Only the first is
        // program output, so the count is 1 and not 2.
        VTRY_COMPARE(programOutput.count(), 1);
        VTRY_VERIFY(process.output().endsWith(VString("tail")));
        VCOMPARE(programOutput.count(), 1); // text after the last line feed is not a line
        // The collected output is unfiltered: it keeps the debugger's own lines and the unfinished
        // tail.
        VCOMPARE(process.output(),
                 VString("ZEL Debugger: Waiting for connection on port 5\nfirst half\n"
                         "ZEL Debugger: other\ntail"));
        VCOMPARE(process.stateString(), VString("running"));
    }

    // A character whose bytes come in two reads is decoded whole.
    void characterSplitAcrossReads()
    {
        VZelDebugProcess process(debuggee());
        // 41 is "A" and e2 82 ac is the euro sign. The first write stops after two of its three
        // bytes, so they must be held back until ac arrives; 0a is the line feed.
        process.start(steps({"hex:41e282", "sleep:200", "hex:ac0a", "exit:0"}));
        VVERIFY(process.waitForFinished());
        VTRY_COMPARE(process.output(), VString::fromUtf8("A\xe2\x82\xac\n"));
        // A sequence cut off by the end of the program still shows.
        VZelDebugProcess cut(debuggee());
        cut.start(steps({"hex:42e282", "exit:0"}));
        VVERIFY(cut.waitForFinished());
        // 42 is "B". The two stranded bytes e2 82 become a single replacement character, which
        // makes two characters in all.
        VTRY_COMPARE(cut.output().size(), vsizetype(2));
        VCOMPARE(cut.output().at(0), VChar(u'B'));
        VCOMPARE(cut.output().at(1), VChar(u'\xFFFD'));
    }

    void stateStrings_data()
    {
        VTest::addColumn<VStringList>("script");
        VTest::addColumn<VString>("expected");
        VTest::newRow("exit 3") << steps({"exit:3"}) << VString("not running, return value 3");
        VTest::newRow("exit 0") << steps({"exit:0"}) << VString("not running, return value 0");
        VTest::newRow("crash") << steps({"crash"}) << VString("not running (crashed!)");
    }
    void stateStrings()
    {
        VFETCH(VStringList, script);
        VFETCH(VString, expected);
        VZelDebugProcess process(debuggee());
        // The spy is attached before start() so that even a child that exits at once is counted.
        // The signal must come exactly once, for a crash as well as for a normal exit.
        VSignalSpy finished(&process, &VZelDebugProcess::finished);
        process.start(script);
        VVERIFY(process.waitForFinished());
        VCOMPARE(process.stateString(), expected);
        VCOMPARE(finished.count(), 1);
    }

    // Extra entries follow the system's: a variable set in both is listed twice.
    void environmentEntries()
    {
        // Set in this process so that the child inherits it. The fixture counts entries that begin
        // with "NAME=", so the probe gives 2 (outer and inner) and the other variable 1.
        vputenv("VYR_DEBUG_PROBE", VByteArray("outer"));
        VZelDebugProcess process(debuggee());
        process.addEnvironment(VString("VYR_DEBUG_PROBE=inner"));
        process.addEnvironment(VString("VYR_DEBUG_OTHER=1"));
        process.start(steps({"env:VYR_DEBUG_PROBE", "env:VYR_DEBUG_OTHER", "exit:0"}));
        VVERIFY(process.waitForFinished());
        VTRY_COMPARE(process.output(), VString("2\n1\n"));
        // Removed again so that children started by later tests do not inherit it.
        vunsetenv("VYR_DEBUG_PROBE");
    }

    void missingProgram()
    {
        VZelDebugProcess process(VString("/nonexistent/program"));
        // The pattern is anchored only at the start, which leaves the text after the path open.
        // This warning belongs to start(), the next one to waitForSessionStart(), so each is
        // registered just before its call.
        VTest::ignoreMessage(
            VtWarningMsg,
            VRegularExpression(
                VString("^ZEL Debug Client: Could not launch app  \"/nonexistent/program\" ")));
        process.start(VStringList());
        VTest::ignoreMessage(VtWarningMsg, "Could not start up  \"/nonexistent/program\"");
        VVERIFY(!process.waitForSessionStart());
    }

    // The rows follow the order of the steps in connectTo(): each lets the earlier steps succeed
    // and makes the next one fail.
    void connectResults_data()
    {
        VTest::addColumn<VString>("executable");
        VTest::addColumn<VString>("script");
        VTest::addColumn<bool>("nullClient");
        VTest::addColumn<bool>("noConnection");
        VTest::addColumn<int>("result");
        // Nothing listens on port 1 for the fixture. The announcement only has to start the
        // session, since both rows that use it fail before a working connection is needed.
        const VString announce("out:ZEL Debugger: Waiting for connection on port 1\\n");
        VTest::newRow("no process")
            << VString() << VString("hang") << false << false << int(ProcessFailed);
        VTest::newRow("no announcement")
            << debuggee() << VString("exit:0") << false << false << int(SessionFailed);
        VTest::newRow("no connection")
            << debuggee() << announce << false << true << int(ConnectionFailed);
        VTest::newRow("null client")
            << debuggee() << announce << true << false << int(ClientsFailed);
    }
    void connectResults()
    {
        VFETCH(VString, executable);
        VFETCH(VString, script);
        VFETCH(bool, nullClient);
        VFETCH(bool, noConnection);
        VFETCH(int, result);
        // The fetched locals hide the members of the same name, so the members need "this->".
        this->nullClient = nullClient;
        this->noConnection = noConnection;
        VCOMPARE(int(connectTo(executable, VString(), script, false)), result);
        // Only the null client row gets past creating the connection; in the other rows
        // m_connection must still be null.
        VCOMPARE(m_connection != nullptr, result == int(ClientsFailed));
    }

    // The fixture plays the debug server: offered services, then how it
    // goes on after its reply.
    void connectOutcomes_data()
    {
        VTest::addColumn<VString>("services");
        VTest::addColumn<VString>("serve");
        VTest::addColumn<int>("result");
        // Without a restriction the test's client and all placeholders must become enabled, so the
        // server has to offer every one of these names.
        VTest::newRow("every service offered")
            << VString()
            << VString("serve:Echo,V8Debugger,ZelDebugger,DebugMessages,ZelInspector,"
                       "CanvasFrameRate,EngineControl:echo")
            << int(ConnectSuccess);
        VTest::newRow("restricted to the client's service")
            << VString("Echo") << VString("serve:Echo:echo") << int(ConnectSuccess);
        // The wait ends early only on a disconnection.
        VTest::newRow("placeholder enabled under a restriction")
            << VString("Echo") << VString("serve:Echo,ZelInspector:close") << int(RestrictFailed);
        // The part between the colons is empty, so the server offers no service and Echo cannot
        // become enabled.
        VTest::newRow("service missing, then closed")
            << VString() << VString("serve::close") << int(EnableFailed);
        // The server reads the hello but neither answers nor closes, so only the time limit ends
        // the wait.
        VTest::newRow("no reply to the hello")
            << VString("Echo") << VString("serve:Echo:silent") << int(ConnectionTimeout);
    }
    void connectOutcomes()
    {
        VFETCH(VString, services);
        VFETCH(VString, serve);
        VFETCH(int, result);
        echoClient = true;
        VCOMPARE(int(connectTo(debuggee(), services, serve, false)), result);
        // The placeholders are gone again: only the test's client is left.
        VVERIFY(!m_connection->client(VString("ZelInspector")));
        VVERIFY(m_connection->client(VString("Echo")));
        echoClient = false;
    }

    void waitForResponse()
    {
        echoClient = true;
        const ConnectResult result =
            connectTo(debuggee(), VString("Echo"), VString("serve:Echo:echo"), true);
        echoClient = false;
        VCOMPARE(int(result), int(ConnectSuccess));
        // The cast holds because createClients() returned exactly one VZelDebugTestClient while
        // echoClient was set.
        auto *client = static_cast<VZelDebugTestClient *>(m_clients.first());
        VCOMPARE(clientStateString(client), VString("Enabled"));
        VCOMPARE(connectionStateString(m_connection), VString("connected"));
        // The fixture sends each message back under the service name it came with, so "ping"
        // returns to this same client.
        VVERIFY(client->sendMessage(VByteArray("ping")));
        VCOMPARE(client->waitForResponse(), VByteArray("ping"));
        // A reply of zero bytes is no reply.
        VVERIFY(client->sendMessage(VByteArray("empty")));
        // The fixture answers "empty" with zero bytes, which waitForResponse() cannot tell from
        // silence, so it warns and returns an empty array.
        VTest::ignoreMessage(VtWarningMsg, "no response from server!");
        VCOMPARE(client->waitForResponse(), VByteArray());
    }

    // The runtime's first argument, as the fixture prints it back.
    void debuggerArgument_data()
    {
        VTest::addColumn<bool>("block");
        VTest::addColumn<VString>("services");
        VTest::addColumn<VString>("expected");
        // The block and services parts appear only when requested; the plain row below ends right
        // after the port range.
        VTest::newRow("block, translation only")
            << true << VString("DebugTranslation")
            << VString("-zeljsdebugger=port:13773,13783,block,services:DebugTranslation");
        VTest::newRow("plain") << false << VString() << VString("-zeljsdebugger=port:13773,13783");
    }
    void debuggerArgument()
    {
        VFETCH(bool, block);
        VFETCH(VString, services);
        VFETCH(VString, expected);
        // The "args" step prints the arguments and the child then exits without announcing a port,
        // so SessionFailed is the expected result here. The process stays available for its output
        // to be read.
        VCOMPARE(int(connectTo(debuggee(), services, VString("args"), block)), int(SessionFailed));
        // The fixture prints one argument a line, the debugger argument first and then "args"
        // itself. The line feed after the expected text also rejects anything appended to it, such
        // as an unwanted ",block".
        VTRY_VERIFY(m_process->output().startsWith(expected + VString("\nargs\n")));
    }

    // A failed test function dumps the process, the connection and every
    // client of the test, a null one as "Failed Client:".
    void failureDump()
    {
        // The failing test runs as a program of its own, so its failure is only text and an exit
        // code to this one. Merged channels let readAll() see the dump whichever stream it is
        // written to.
        VProcess child;
        child.setProcessChannelMode(VProcess::MergedChannels);
        child.start(VCoreApplication::applicationDirPath() + VString("/fx_faileddebugtest"));
        VVERIFY(child.waitForFinished(60000));
        const VString out = VString::fromUtf8(child.readAll());
        VCOMPARE(child.exitCode(), 1);
        const VStringList expected{
            VString("Compared values are not the same"), VString("Process State: \"running\""),
            VString("Application Output: \"ZEL Debugger: Waiting for connection on port 1\\n\""),
            VString("Connection State: \"not connected\""), VString("Failed Client: \"null\"")};
        vsizetype from = 0;
        for (const VString &line : expected) {
            // Each search starts at the previous hit, so the texts must appear in the listed
            // order.
            const vsizetype at = out.indexOf(line, from);
            VVERIFY2(at >= 0, (line + VString(" missing from:\n") + out).toUtf8().constData());
            from = at;
        }
    }

    void stateTexts()
    {
        VCOMPARE(clientStateString(nullptr), VString("null"));
        VCOMPARE(connectionStateString(nullptr), VString("null"));
        VZelDebugConnection connection;
        VCOMPARE(connectionStateString(&connection), VString("not connected"));
        // Declared after the connection, the client is destroyed before the connection it refers
        // to.
        VZelDebugClient client(VString("X"), &connection);
        VCOMPARE(clientStateString(&client), VString("Not connected"));
    }

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(sessionLines_data)
    V_SLOT(sessionLines)
    V_SLOT(outputAndLines)
    V_SLOT(characterSplitAcrossReads)
    V_SLOT(stateStrings_data)
    V_SLOT(stateStrings)
    V_SLOT(environmentEntries)
    V_SLOT(missingProgram)
    V_SLOT(connectResults_data)
    V_SLOT(connectResults)
    V_SLOT(connectOutcomes_data)
    V_SLOT(connectOutcomes)
    V_SLOT(waitForResponse)
    V_SLOT(debuggerArgument_data)
    V_SLOT(debuggerArgument)
    V_SLOT(failureDump)
    V_SLOT(stateTexts)
    V_META_END
};

#include "vyr/test/vtestappmain.h"
#define VYR_MAIN_SOURCE_FILE VYR_TEST_SOURCE_DIR "/tst_vzeldebugprocess.cpp"
#define VYR_MAIN_BUILD_DIR VYR_TEST_BUILD_DIR
VTEST_APP_MAIN(tst_VZelDebugProcess)
