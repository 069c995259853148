/*
 * Checks how the language server moves from setup through initialization to shutdown and exit,
 * with client and server in one process. Building a State performs the whole handshake, including
 * a request the server must refuse beforehand, so a test body starts with an initialized server.
 * From there, client messages travel through the pipe to the server, or a test hands the server
 * raw frames and bypasses the client. The run status, the exit flag of the rig and the number of
 * readNextMessage signals show what the server made of them.
 */
#include "server_lifecycle_tests.h"

#include "viopipe.h"

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vmetaobject.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"

#include <functional>

using VLspSpecification::ApplyWorkspaceEditParams;
using VLspSpecification::ApplyWorkspaceEditResponse;
using VLspSpecification::ErrorCodes;
using VLspSpecification::InitializedParams;
using VLspSpecification::InitializeParams;
using VLspSpecification::InitializeResult;
using VLspSpecification::ProtocolBase;
using VLspSpecification::ResponseError;
using RunStatus = VLanguageServer::RunStatus;

namespace {

// Whether the last client request was answered, and how.
enum RequestStatus { NoResponse = 0, Success = 1, Failure = 2 };

// The length counts the bytes of the body alone, and an empty line parts header from body. The 47
// bytes of the exit notification below thus become "Content-Length: 47", two line ends and the
// body.
VByteArray frame(const VByteArray &body)
{
    return "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) +
           "\r\n\r\n" + body;
}

// Feeds the server whatever the client writes into the pipe, and notes when
// the server has exited.
class TestRigEventHandler
{
public:
    // Setup is finished before anything is connected, which is why State finds the server at
    // DidSetup. Both pointers are borrowed, so server and device must outlive the rig.
    TestRigEventHandler(VLanguageServer *server, VIODevice *device)
        : m_device(device), m_server(server)
    {
        m_server->finishSetup();
        m_readConnection = VObject::connect(m_device, &VIODevice::readyRead, m_device, [this]() {
            m_server->protocol()->receiveData(m_device->readAll());
        });
        m_exitConnection = VObject::connect(m_server, &VLanguageServer::exit, m_server,
                                            [this]() { m_hasExited = true; });
    }
    ~TestRigEventHandler()
    {
        // The connected lambdas hold this object's address, while server and device live on after
        // it, so both connections have to be cut here.
        VObject::disconnect(m_readConnection);
        VObject::disconnect(m_exitConnection);
    }
    // A copy would share the connections, whose lambdas still point at the first object.
    TestRigEventHandler(const TestRigEventHandler &) = delete;
    TestRigEventHandler &operator=(const TestRigEventHandler &) = delete;

    bool hasExited() const { return m_hasExited; }

private:
    VIODevice *m_device;
    VLanguageServer *m_server;
    bool m_hasExited = false;
    VMetaObject::Connection m_readConnection;
    VMetaObject::Connection m_exitConnection;
};

// A server brought to DidInitialize, and a client protocol talking to it.
// Every connection is direct: a client write runs the server on the message
// and hands its answer back to the client before the write returns.
struct State
{
    VIOPipe pipe;
    // The members depend on their order: the pipe comes before the server that writes to it, and
    // the handler needs both. The write is invoked on the pipe's end, with the bytes captured by
    // value so that they also survive a queued call.
    VLanguageServer server{[this](const VByteArray &bytes) {
        VMetaObject::invokeMethod(
            pipe.end1(), [this, bytes]() { pipe.end1()->write(bytes); }, Vyr::AutoConnection);
    }};
    TestRigEventHandler handler{&server, pipe.end1()};
    VLanguageServerProtocol protocol{
        [this](const VByteArray &bytes) { pipe.end2()->write(bytes); }};
    RequestStatus requestStatus = NoResponse;

    State()
    {
        VVERIFY(pipe.open(VIODevice::ReadWrite));
        VCOMPARE(server.runStatus(), RunStatus::DidSetup);
        // The trigger is the same signal of end1 that drives the handler, while the data is taken
        // from end2. The handler was connected earlier, during member initialization.
        VObject::connect(pipe.end1(), &VIODevice::readyRead, pipe.end1(),
                         [this]() { protocol.receiveData(pipe.end2()->readAll()); });
        VCOMPARE(server.runStatus(), RunStatus::DidSetup);

        // Refused before "initialize".
        protocol.requestApplyWorkspaceEdit(
            ApplyWorkspaceEditParams(),
            [this](const ApplyWorkspaceEditResponse &) { requestStatus = Success; },
            [this](const ResponseError &error) {
                // Success sets the status as well, so a request wrongly accepted ends the wait
                // below and fails the comparison instead of timing out.
                VCOMPARE(error.code, ErrorCodes::ServerNotInitialized);
                requestStatus = Failure;
            });
        VTRY_VERIFY(requestStatus != NoResponse);
        VCOMPARE(requestStatus, Failure);

        // Without this reset the Failure left by the refused request would end the next wait at
        // once.
        requestStatus = NoResponse;
        protocol.requestInitialize(
            InitializeParams(), [this](const InitializeResult &) { requestStatus = Success; },
            getRequestFailureHandler());
        VTRY_VERIFY(requestStatus != NoResponse);
        VCOMPARE(requestStatus, Success);
        VCOMPARE(server.runStatus(), RunStatus::DidInitialize);

        protocol.notifyInitialized(InitializedParams());
    }

    std::function<void(const ResponseError &)> getRequestFailureHandler()
    {
        return [this](const ResponseError &error) {
            ProtocolBase::defaultResponseErrorHandler(error);
            requestStatus = Failure;
        };
    }
};

} // namespace

server_lifecycle_tests::server_lifecycle_tests()
{
    // These frames carry an id that the client protocol did not issue, since they go to the server
    // without passing through it.
    m_shutdownRequest =
        frame("{\"id\":\"{126974d0-927b-402e-8207-c43e6d344536}\",\"jsonrpc\":\"2.0\","
              "\"method\": \"shutdown\",\"params\":null}");
    m_exitNotification = frame("{\"jsonrpc\":\"2.0\",\"method\":\"exit\",\"params\":null}");
}

void server_lifecycle_tests::lifecycle()
{
    State s;
    s.protocol.requestShutdown(
        nullptr, [&s]() { s.requestStatus = Success; }, s.getRequestFailureHandler());
    VTRY_VERIFY(s.requestStatus != NoResponse);
    VCOMPARE(s.requestStatus, Success);
    VVERIFY(!s.handler.hasExited());
    // Shutdown alone must not end the server: it stays in WaitingForExit, and the exit signal
    // comes with the later notification.
    VCOMPARE(s.server.runStatus(), RunStatus::WaitingForExit);

    s.protocol.notifyExit(nullptr);
    VTRY_VERIFY(s.handler.hasExited());
    VCOMPARE(s.server.runStatus(), RunStatus::Stopped);
}

void server_lifecycle_tests::separateShutdownAndExit()
{
    State s;
    VSignalSpy didRequestNextMessage(&s.server, &VLanguageServer::readNextMessage);
    VVERIFY(didRequestNextMessage.isValid());

    s.server.receiveData(m_shutdownRequest, true);
    VTRY_VERIFY(s.requestStatus != NoResponse);
    VCOMPARE(s.requestStatus, Success);
    VVERIFY(!s.handler.hasExited());
    VCOMPARE(s.server.runStatus(), RunStatus::WaitingForExit);
    // After the shutdown frame the server asks for one more message. The exit frame adds no
    // further request, so the count is still 1 at the end.
    VCOMPARE(didRequestNextMessage.count(), 1);

    s.server.receiveData(m_exitNotification, true);
    VTRY_VERIFY(s.handler.hasExited());
    VCOMPARE(s.server.runStatus(), RunStatus::Stopped);
    VCOMPARE(didRequestNextMessage.count(), 1);
}

void server_lifecycle_tests::joinedShutdownAndExit()
{
    State s;
    VSignalSpy didRequestNextMessage(&s.server, &VLanguageServer::readNextMessage);
    VVERIFY(didRequestNextMessage.isValid());

    s.server.receiveData(m_shutdownRequest + m_exitNotification, true);
    VTRY_VERIFY(s.requestStatus != NoResponse);
    VCOMPARE(s.requestStatus, Success);
    // Both frames arrive in one call, so the server is already stopped when it has worked through
    // them and never asks for another message.
    VCOMPARE(didRequestNextMessage.count(), 0);
    VCOMPARE(s.server.runStatus(), RunStatus::Stopped);
    VVERIFY(s.handler.hasExited());
}
