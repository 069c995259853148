#pragma once

// The runner of a program under debug and the base of the test programs
// that drive one over the debug protocol.
//
// VZelDebugProcess starts the program as a child process, collects its
// merged output (decoded as one UTF-8 stream) and watches it line by line
// for the debug server's port announcement or its failure to bind.
//
// VZelDebugTest starts the runtime with the debugger argument, connects to
// the announced port, creates the test's clients and placeholders for every
// other known service, and waits until each has the state that the service
// restriction implies. cleanup() undoes it after every test function.

#include "brisktestutils/vzeldatatest.h"
#include "debugclient/vzeldebugclient.h"
#include "vyr/core/vbytearray.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringlist.h"

class VZelDebugConnection;

class VZelDebugProcess : public VObject
{
    V_OBJECT(VZelDebugProcess, VObject)
public:
    enum SessionState { Pending = 0, Started = 1, Failed = 2 };

    VZelDebugProcess(const VString &executable, VObject *parent = nullptr);
    ~VZelDebugProcess() override;

    void addEnvironment(const VString &environment);
    void start(const VStringList &arguments);
    bool waitForSessionStart();
    int debugPort() const { return m_port; }
    void setMaximumBindErrors(int numErrors) { m_maximumBindErrors = numErrors; }
    bool waitForFinished();

    VProcess::ProcessState state() const;
    VProcess::ExitStatus exitStatus() const;
    VString output() const { return m_collectedOutput; }
    VString stateString() const;
    void stop();

    void readyReadStandardOutput() V_SIGNAL_BODY(readyReadStandardOutput) void finished()
        V_SIGNAL_BODY(finished)

            private : void processAppOutput();
    void processError(VProcess::ProcessError error);
    void processFinished();
    // Decodes what arrived, keeping an incomplete UTF-8 sequence at its end
    // for the next read.
    VString decodeOutput(const VByteArray &bytes);

    VString m_executable;
    VProcess m_process;
    VString m_lineBuffer;
    VString m_collectedOutput;
    VByteArray m_undecoded;
    SessionState m_sessionState = Pending;
    VStringList m_environment;
    int m_port = 0;
    int m_maximumBindErrors = 0;
    int m_receivedBindErrors = 0;

    V_META_BEGIN
    V_SIGNAL(readyReadStandardOutput)
    V_SIGNAL(finished)
    V_SLOT(processAppOutput)
    V_SLOT(processError)
    V_SLOT(processFinished)
    V_SLOT(stop)
    V_META_END
};

class VZelDebugTest : public VZelDataTest
{
    V_OBJECT(VZelDebugTest, VZelDataTest)
public:
#define VYR_DEBUG_CONNECT_RESULT(X)                                                                \
    X(ConnectSuccess, 0)                                                                           \
    X(ProcessFailed, 1)                                                                            \
    X(SessionFailed, 2)                                                                            \
    X(ConnectionFailed, 3)                                                                         \
    X(ClientsFailed, 4) X(ConnectionTimeout, 5) X(EnableFailed, 6) X(RestrictFailed, 7)
    V_ENUM_IN_CLASS(ConnectResult, VYR_DEBUG_CONNECT_RESULT)
#undef VYR_DEBUG_CONNECT_RESULT

    VZelDebugTest(const char *dataDirectory,
                  FailOnWarningsPolicy failOnWarningsPolicy = DoNotFailOnWarnings);

    ConnectResult connectTo(const VString &executable, const VString &services,
                            const VString &extraArgument, bool block,
                            const VStringList &environment = VStringList());

    virtual VZelDebugProcess *createProcess(const VString &executable);
    virtual VZelDebugConnection *createConnection();
    virtual VList<VZelDebugClient *> createClients();

    static VList<VZelDebugClient *> createOtherClients(VZelDebugConnection *connection);
    static bool waitForSignal(VObject *receiver, const char *member, int timeout = 5000);
    static VString clientStateString(const VZelDebugClient *client);
    static VString connectionStateString(const VZelDebugConnection *connection);

protected:
    VZelDebugProcess *m_process = nullptr;
    VZelDebugConnection *m_connection = nullptr;
    VList<VZelDebugClient *> m_clients;

    virtual void cleanup();

private:
    V_META_BEGIN
    V_SLOT(cleanup)
    V_ENUM_ENTRY(ConnectResult)
    V_META_END
};

class VZelDebugTestClient : public VZelDebugClient
{
    V_OBJECT(VZelDebugTestClient, VZelDebugClient)
public:
    VZelDebugTestClient(const VString &name, VZelDebugConnection *connection);

    VByteArray waitForResponse();

    void serverMessage(const VByteArray &message) V_SIGNAL_BODY(serverMessage, message)

        protected : void messageReceived(const VByteArray &message) override;

private:
    VByteArray lastMessage;

    V_META_BEGIN
    V_SIGNAL(serverMessage)
    V_META_END
};

class ClientStateHandler : public VObject
{
    V_OBJECT(ClientStateHandler, VObject)
public:
    ClientStateHandler(const VList<VZelDebugClient *> &clients,
                       const VList<VZelDebugClient *> &others,
                       VZelDebugClient::State expectedOthers);
    ~ClientStateHandler() override;

    bool isEveryClientEnabled() const { return m_everyClientEnabled; }
    bool isEverythingOk() const { return m_everythingOk; }

    void allOk() V_SIGNAL_BODY(allOk)

        private : void checkStates();

    const VList<VZelDebugClient *> m_clients;
    const VList<VZelDebugClient *> m_others;
    const VZelDebugClient::State m_expectedOthers;
    bool m_everyClientEnabled = false;
    bool m_everythingOk = false;

    V_META_BEGIN
    V_SIGNAL(allOk)
    V_SLOT(checkStates)
    V_META_END
};

class VZelInspectorResultRecipient : public VObject
{
    V_OBJECT(VZelInspectorResultRecipient, VObject)
public:
    explicit VZelInspectorResultRecipient(VObject *parent = nullptr) : VObject(parent) {}

private:
    V_META_BEGIN
    V_CLASSINFO("purpose", "receives inspector results")
    V_META_END
};

VString debugJsServerPath(const VString &selfPath);
