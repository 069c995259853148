#pragma once

// VLanguageServer: the server end of a Language Server Protocol connection.
//
//     VLanguageServer server([](const VByteArray &frame) { writeToClient(frame); });
//     server.addServerModule(&textSynchronization);    // modules first
//     server.finishSetup();                            // NotSetup -> DidSetup
//     ... server.receiveData(bytesFromClient, true);   // whenever bytes arrive
//
// The run status moves one way: NotSetup, SettingUp, DidSetup, Initializing,
// DidInitialize ("initialize" answered), WaitPending ("shutdown" received
// while other requests are in progress), Stopping, WaitingForExit ("shutdown"
// answered), Stopped ("exit"). Misuse (out-of-order calls or messages) emits
// lifecycleError() and changes nothing.
//
// Every message passes a gate first. Before "initialize" a request is
// answered -32002, while setting up, initializing or stopping -32600; other
// messages are dropped there; "exit" always passes and "initialize" only in
// DidSetup and DidInitialize. In DidInitialize every request is entered in a
// table of requests in progress until it is answered; "shutdown" is answered
// only once every earlier request has been. A request whose responders are all
// dropped without an answer is answered -32603 "Response destroyed before
// having sent a response" then, so that it cannot hold a shutdown back.
//
// Incoming known notifications are re-emitted by notifySignals(). The server's
// mutex guards the run status, the table, the module registry and the held
// "shutdown" answer; it is never held while a signal is emitted, a handler or
// module runs or an answer is sent. Messages are processed on the thread that
// calls receiveData(); requests may be answered on any thread.
// Logging goes to "vyr.languageserver.server".

#include "jsonrpc/vjsonrpctypedresponse.h"
#include "lsp/vlspspecification.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

#include <functional>

class VLanguageServerModule;
class VLanguageServerPrivate;
class VLanguageServerProtocol;
class VLspNotifySignals;

namespace VJsonRpc {
class TypedRpc;
}

namespace VyrPrivateLogging {
// "vyr.languageserver.server", debug and above.
const VLoggingCategory &lspServerLog();
} // namespace VyrPrivateLogging

// One request in progress.
struct VRequestInProgress
{
    bool canceled = false;
};

// clang-format off
#define VLSP_RUN_STATUS_KEYS(X)                                                                    \
    X(NotSetup, 0) X(SettingUp, 1) X(DidSetup, 2) X(Initializing, 3) X(DidInitialize, 4)           \
    X(WaitPending, 5) X(Stopping, 6) X(WaitingForExit, 7) X(Stopped, 8)
// clang-format on

class VLanguageServer : public VObject
{
    V_OBJECT(VLanguageServer, VObject)
public:
    V_ENUM_CLASS_IN_CLASS(RunStatus, VLSP_RUN_STATUS_KEYS)

    using Sink = std::function<void(const VByteArray &)>;

    explicit VLanguageServer(const Sink &sink, VObject *parent = nullptr);
    ~VLanguageServer() override;

    VLanguageServerProtocol *protocol();
    VLspNotifySignals *notifySignals();

    // Only in NotSetup; a second module of the same name replaces the first.
    void addServerModule(VLanguageServerModule *module);
    VLanguageServerModule *moduleByName(const VString &name) const;
    // Registers the lifecycle handlers and every module's handlers.
    void finishSetup();
    // Lets every module fill its part of `result`.
    void setupCapabilities(const VLspSpecification::InitializeParams &params,
                           VLspSpecification::InitializeResult &result);

    RunStatus runStatus() const;
    // DidInitialize or any later status.
    bool isInitialized() const;
    // What the client sent with "initialize" and what the server answered;
    // asked for before DidInitialize they warn and give the defaults.
    const VLspSpecification::InitializeParams &clientInfo() const;
    const VLspSpecification::InitializeResult &serverInfo() const;
    // True for a request that was cancelled while in progress, and for every
    // request once the server has left DidInitialize.
    bool isRequestCanceled(const VJsonRpc::RequestId &id) const;

    // Slot: hands the bytes to the protocol; at the end of a message asks for
    // the next one (readNextMessage) unless Stopped.
    void receiveData(const VByteArray &d, bool isEndOfMessage);

    // Signals.
    // Emitted when "shutdown" is accepted, before it waits for the requests
    // in progress.
    void shutdownRequested()
        V_SIGNAL_BODY(shutdownRequested) void runStatusChanged(VLanguageServer::RunStatus status)
            V_SIGNAL_BODY(runStatusChanged, status) void clientInitialized(VLanguageServer *server)
                V_SIGNAL_BODY(clientInitialized, server) void shutdown()
                    V_SIGNAL_BODY(shutdown) void exit() V_SIGNAL_BODY(exit) void lifecycleError()
                        V_SIGNAL_BODY(lifecycleError) void readNextMessage()
                            V_SIGNAL_BODY(readNextMessage)

                                private : friend class VLanguageServerPrivate;
    VLanguageServerPrivate *d_func();
    const VLanguageServerPrivate *d_func() const;

    void registerMethods(VJsonRpc::TypedRpc &typedRpc);
    void registerHandlers(VLanguageServerProtocol *protocol);
    void executeShutdown();
    void initializedNotification(const VLspSpecification::InitializedParams &params);
    void exitNotification(std::nullptr_t);
    void cancelNotification(const VLspSpecification::CancelParams &params);

    V_META_BEGIN
    V_ENUM_ENTRY(RunStatus)
    V_PROPERTY(RunStatus, runStatus, READ runStatus NOTIFY runStatusChanged)
    V_PROPERTY(bool, isInitialized, READ isInitialized)
    V_SIGNAL(runStatusChanged)
    V_SIGNAL(shutdownRequested)
    V_SIGNAL(clientInitialized)
    V_SIGNAL(shutdown)
    V_SIGNAL(exit)
    V_SIGNAL(lifecycleError)
    V_SIGNAL(readNextMessage)
    V_SLOT(receiveData)
    V_META_END
};
