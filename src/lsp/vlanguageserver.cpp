/*
 * Runs the life cycle of a language server on top of a JSON-RPC protocol. Incoming messages pass
 * gate(), which consults the run status: once initialized, a request is entered in the in-progress
 * table and dispatched with a guarded responder. The status moves from setup through initialize to
 * shutdown and exit, and shutdown is answered only after the other entries have closed. One mutex
 * covers changes to the status, the table, the module registry and the held shutdown response; it
 * is released before handlers, status callbacks or responses run, since these can come back to
 * methods that lock it.
 */
#include "lsp/vlanguageserver.h"

#include "lsp/vlanguageserver_p.h"
#include "lsp/vlanguageservermodule.h"

#include "jsonrpc/vjsonrpcmessages.h"
#include "jsonrpc/vjsonrpctypedprotocol.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

#include <atomic>
#include <utility>

using namespace Vyr::Literals;
using RunStatus = VLanguageServer::RunStatus;

namespace VyrPrivateLogging {
V_LOGGING_CATEGORY(lspServerLog, "vyr.languageserver.server", VtDebugMsg)
} // namespace VyrPrivateLogging
using VyrPrivateLogging::lspServerLog;

namespace {

// The answer of a request whose every responder is gone unanswered, the same
// as that of a typed response destroyed unanswered.
VJsonRpcProtocol::Response droppedResponse()
{
    return VJsonRpcProtocol::MessageHandler::error(
        VJsonRpcProtocol::InternalError, u"Response destroyed before having sent a response"_s);
}

} // namespace

// Shared by the copies of the responder of one request in progress: it tells
// the server when the request has been answered, and answers the request
// itself when the last copy goes without having answered, so that no entry of
// the in-progress table waits for an answer that cannot come.
class VLanguageServerRequestGuard
{
public:
    VLanguageServerRequestGuard(const VJsonRpcProtocol::ResponseHandler &responder,
                                const VJsonValue &id,
                                std::weak_ptr<VLanguageServerPrivate *> server)
        : m_responder(responder), m_id(id), m_server(std::move(server))
    {}
    VYR_DISABLE_COPY_MOVE(VLanguageServerRequestGuard)
    ~VLanguageServerRequestGuard()
    {
        if (!m_answered.load(std::memory_order_acquire))
            answer(droppedResponse());
    }

    // The flag is set first so that the destructor does not answer again. The response goes out
    // before requestClosed(), because closing the last pending request can send the shutdown
    // answer, which must come after it. If the server is gone, only the responder is called.
    void answer(const VJsonRpcProtocol::Response &response)
    {
        m_answered.store(true, std::memory_order_release);
        m_responder(response);
        if (const std::shared_ptr<VLanguageServerPrivate *> server = m_server.lock())
            (*server)->requestClosed(m_id);
    }

private:
    const VJsonRpcProtocol::ResponseHandler m_responder;
    const VJsonValue m_id;
    const std::weak_ptr<VLanguageServerPrivate *> m_server;
    std::atomic<bool> m_answered{false};
};

// ---- VLanguageServerPrivate ----

VLanguageServerPrivate::VLanguageServerPrivate(const VLanguageServer::Sink &sink)
    : protocol(sink), self(std::make_shared<VLanguageServerPrivate *>(this))
{}

VLanguageServerPrivate::~VLanguageServerPrivate() = default;

// Decides the fate of a message before the engine's own dispatch. StopProcessing means it was
// handled, answered or dropped here; ContinueProcessing leaves it to the engine, as for
// notifications on a running server, initialize after setup, and exit notifications in any state.
VJsonRpcProtocol::Processing
VLanguageServerPrivate::gate(const VJsonDocument &document, const VJsonParseError &error,
                             const VJsonRpcProtocol::ResponseHandler &responder)
{
    if (!document.isObject()) {
        vCWarning(lspServerLog) << "non object jsonrpc message" << document << error.errorString();
        return VJsonRpcProtocol::StopProcessing;
    }
    const VJsonObject message = document.object();
    const VJsonValue method = message.value(u"method"_s);
    const VJsonValue id = message.value(u"id"_s);
    const bool hasId = id.isString() || id.isDouble();
    const bool isRequest = method.isString() && hasId;

    VMutexLocker lock(&mutex);
    const RunStatus status = runStatus;
    if (status == RunStatus::DidInitialize) {
        if (!isRequest)
            return VJsonRpcProtocol::ContinueProcessing;
        // The entry is made under the same lock as the status check, so a shutdown on another
        // thread either counts this request as pending or has already changed the status this
        // check sees.
        requestsInProgress[id] = VRequestInProgress();
        lock.unlock();
        dispatchRequest(message, id, responder);
        // The request has been dispatched already; letting the engine continue would handle it
        // twice.
        return VJsonRpcProtocol::StopProcessing;
    }
    lock.unlock();

    const VString methodName = method.toString();
    if (status == RunStatus::DidSetup && methodName == u"initialize")
        return VJsonRpcProtocol::ContinueProcessing;
    if (methodName == u"exit")
        return VJsonRpcProtocol::ContinueProcessing;
    if (!hasId)
        return VJsonRpcProtocol::StopProcessing;
    if (status == RunStatus::NotSetup || status == RunStatus::DidSetup) {
        responder(VJsonRpcProtocol::MessageHandler::error(
            int(VLspSpecification::ErrorCodes::ServerNotInitialized),
            u"Request on non initialized Language Server (runStatus %1): %2"_s.arg(int(status))
                .arg(VString::fromUtf8(document.toJson(VJsonDocument::Indented)))));
    } else {
        responder(VJsonRpcProtocol::MessageHandler::error(
            VJsonRpcProtocol::InvalidRequest,
            u"Method called on stopping Language Server (runStatus %1)"_s.arg(int(status))));
    }
    return VJsonRpcProtocol::StopProcessing;
}

// Local copies keep the guard alive until this returns; after that, the copies a handler kept
// decide when an unanswered request gets its error. An unknown method is answered through the
// guard too, so its table entry is removed as well.
void VLanguageServerPrivate::dispatchRequest(const VJsonObject &message, const VJsonValue &id,
                                             const VJsonRpcProtocol::ResponseHandler &responder)
{
    // What the engine would do with the request, with a responder that
    // reports back: the engine's responder cannot tell when it is dropped.
    const auto guard = std::make_shared<VLanguageServerRequestGuard>(responder, id, self);
    const VJsonRpcProtocol::ResponseHandler guarded =
        [guard](const VJsonRpcProtocol::Response &response) { guard->answer(response); };
    const VJsonRpcProtocol::Request request = VJsonRpc::parseRequest(message);
    if (VJsonRpcProtocol::MessageHandler *handler =
            protocol.typedRpc()->messageHandler(request.method)) {
        handler->handleRequest(request, guarded);
    } else {
        guarded(VJsonRpcProtocol::MessageHandler::error(VJsonRpcProtocol::MethodNotFound));
    }
}

// May run twice for one request, from the guard and from the close action; erasing an absent id
// does nothing. With two requests open when shutdown arrives the table holds 3: the first close
// leaves 2 and returns, the second leaves 1 and finishes the shutdown.
void VLanguageServerPrivate::requestClosed(const VJsonValue &id)
{
    VMutexLocker lock(&mutex);
    requestsInProgress.erase(id);
    // The "shutdown" request itself is the one entry left.
    if (runStatus != RunStatus::WaitPending || requestsInProgress.size() > 1)
        return;
    runStatus = RunStatus::Stopping;
    lock.unlock();
    q()->executeShutdown();
}

// ---- VLanguageServer ----

VLanguageServer::VLanguageServer(const Sink &sink, VObject *parent)
    : VObject(*new VLanguageServerPrivate(sink), parent)
{
    V_D(VLanguageServer);
    registerMethods(*d->protocol.typedRpc());
    d->notifySignals.registerHandlers(&d->protocol);
}

VLanguageServer::~VLanguageServer()
{
    V_D(VLanguageServer);
    // Nothing may call back into a server that is going away: guards and
    // close actions go quiet, then a held "shutdown" gets its -32603 answer.
    d->self.reset();
    VJsonRpc::TypedRpc *rpc = d->protocol.typedRpc();
    rpc->installOnCloseAction({});
    rpc->installMessagePreprocessor({});
    // Declared outside the locked block, so that an unanswered shutdown is answered after the
    // mutex is released, while the private object and its protocol still exist.
    VJsonRpc::TypedResponse shutdownResponse;
    {
        VMutexLocker lock(&d->mutex);
        shutdownResponse = std::move(d->shutdownResponse);
    }
}

VLanguageServerPrivate *VLanguageServer::d_func()
{
    return static_cast<VLanguageServerPrivate *>(d_ptr.get());
}

const VLanguageServerPrivate *VLanguageServer::d_func() const
{
    return static_cast<const VLanguageServerPrivate *>(d_ptr.get());
}

VLanguageServerProtocol *VLanguageServer::protocol()
{
    return &d_func()->protocol;
}

VLspNotifySignals *VLanguageServer::notifySignals()
{
    return &d_func()->notifySignals;
}

// Both callbacks keep the bare private pointer, which is why the destructor replaces them with
// empty ones.
void VLanguageServer::registerMethods(VJsonRpc::TypedRpc &typedRpc)
{
    V_D(VLanguageServer);
    typedRpc.installMessagePreprocessor([d](const VJsonDocument &document,
                                            const VJsonParseError &error,
                                            const VJsonRpcProtocol::ResponseHandler &responder) {
        return d->gate(document, error, responder);
    });
    typedRpc.installOnCloseAction(
        [d](VJsonRpc::TypedResponse::Status, const VJsonRpc::RequestId &id, VJsonRpc::TypedRpc &) {
            d->requestClosed(VJsonRpc::idToJson(id));
        });
}

// Modules can be added only before finishSetup(), so that later walks over the registry need no
// lock. The bare pointer is stored, so the module has to outlive its use in finishSetup() and
// setupCapabilities(). A second module of the same name takes the first one's place; null is
// ignored.
void VLanguageServer::addServerModule(VLanguageServerModule *module)
{
    V_D(VLanguageServer);
    VMutexLocker lock(&d->mutex);
    if (d->runStatus != RunStatus::NotSetup) {
        lock.unlock();
        vCWarning(lspServerLog) << "Called VLanguageServer::addServerModule after setup";
        lifecycleError();
        return;
    }
    if (!module)
        return;
    const VString name = module->name();
    if (d->modules.contains(name)) {
        vCWarning(lspServerLog) << "Duplicate add of VLanguageServerModule named" << name
                                << ", overwriting.";
    }
    d->modules.insert(name, module);
}

VLanguageServerModule *VLanguageServer::moduleByName(const VString &name) const
{
    const VLanguageServerPrivate *d = d_func();
    VMutexLocker lock(&d->mutex);
    return d->modules.value(name, nullptr);
}

// Registers the server's own handlers and then those of the modules. SettingUp is set under the
// lock first, which closes the registry and makes a second call end in lifecycleError(); the lock
// is not held while modules run, since they may call methods that take it.
void VLanguageServer::finishSetup()
{
    V_D(VLanguageServer);
    {
        VMutexLocker lock(&d->mutex);
        if (d->runStatus != RunStatus::NotSetup) {
            lock.unlock();
            lifecycleError();
            return;
        }
        d->runStatus = RunStatus::SettingUp;
    }
    runStatusChanged(RunStatus::SettingUp);

    registerHandlers(&d->protocol);
    // The registry only changes in NotSetup: no lock needed to walk it.
    for (auto it = d->modules.cbegin(); it != d->modules.cend(); ++it)
        it.value()->registerHandlers(this, &d->protocol);

    VMutexLocker lock(&d->mutex);
    if (d->runStatus != RunStatus::SettingUp) {
        lock.unlock();
        lifecycleError();
        return;
    }
    d->runStatus = RunStatus::DidSetup;
    lock.unlock();
    runStatusChanged(RunStatus::DidSetup);
}

void VLanguageServer::setupCapabilities(const VLspSpecification::InitializeParams &params,
                                        VLspSpecification::InitializeResult &result)
{
    V_D(VLanguageServer);
    for (auto it = d->modules.cbegin(); it != d->modules.cend(); ++it)
        it.value()->setupCapabilities(params, result);
}

VLanguageServer::RunStatus VLanguageServer::runStatus() const
{
    const VLanguageServerPrivate *d = d_func();
    VMutexLocker lock(&d->mutex);
    return d->runStatus;
}

// Compares by declaration order, so moving an enumerator of RunStatus can change the answer.
bool VLanguageServer::isInitialized() const
{
    return int(runStatus()) >= int(RunStatus::DidInitialize);
}

// Warns when asked too early but still returns the stored value. The initialize handler fills it
// before setting DidInitialize, so it is complete once isInitialized() is true.
const VLspSpecification::InitializeParams &VLanguageServer::clientInfo() const
{
    if (!isInitialized())
        vCWarning(lspServerLog) << "asked for Language Server clientInfo before initialization";
    return d_func()->clientInfo;
}

const VLspSpecification::InitializeResult &VLanguageServer::serverInfo() const
{
    if (!isInitialized())
        vCWarning(lspServerLog) << "asked for Language Server serverInfo before initialization";
    return d_func()->serverInfo;
}

// Any status but DidInitialize counts as canceled, so after a shutdown request a handler that
// polls this is told to stop; in a running server an unknown id gives false.
bool VLanguageServer::isRequestCanceled(const VJsonRpc::RequestId &id) const
{
    const VLanguageServerPrivate *d = d_func();
    const VJsonValue key = VJsonRpc::idToJson(id);
    VMutexLocker lock(&d->mutex);
    const auto it = d->requestsInProgress.find(key);
    if (it != d->requestsInProgress.end() && it->second.canceled)
        return true;
    return d->runStatus != RunStatus::DidInitialize;
}

void VLanguageServer::receiveData(const VByteArray &data, bool isEndOfMessage)
{
    if (!data.isEmpty())
        d_func()->protocol.receiveData(data);
    // The status is read after the data was handed over, since an exit message in it may have
    // stopped the server.
    if (isEndOfMessage && runStatus() != RunStatus::Stopped)
        readNextMessage();
}

void VLanguageServer::registerHandlers(VLanguageServerProtocol *protocol)
{
    using namespace VLspSpecification;
    VLspNotifySignals *signals = notifySignals();

    connect(signals, &VLspNotifySignals::receivedCancelNotification, this,
            &VLanguageServer::cancelNotification);

    // gate() passes a first initialize on in DidSetup; one that arrives in DidInitialize is
    // dispatched as an ordinary request and gets the multiple-initialization error here.
    protocol->registerInitializeRequestHandler([this](const VByteArray &,
                                                      const InitializeParams &params,
                                                      LSPResponse<InitializeResult> &&response) {
        V_D(VLanguageServer);
        vCDebug(lspServerLog) << "init";
        VMutexLocker lock(&d->mutex);
        const RunStatus status = d->runStatus;
        if (status != RunStatus::DidSetup) {
            lock.unlock();
            response.sendErrorResponse(
                VJsonRpcProtocol::InvalidRequest,
                int(status) < int(RunStatus::DidSetup)
                    ? "Initialization request received on non setup language server"
                    : "Received multiple initialization requests");
            lifecycleError();
            return;
        }
        d->runStatus = RunStatus::Initializing;
        lock.unlock();
        runStatusChanged(RunStatus::Initializing);

        d->clientInfo = params;
        setupCapabilities(d->clientInfo, d->serverInfo);

        // The status changes before the answer is sent, so that requests the client sends on
        // receiving it are accepted by gate().
        lock.relock();
        d->runStatus = RunStatus::DidInitialize;
        lock.unlock();
        runStatusChanged(RunStatus::DidInitialize);
        response.sendSuccessfullResponse(d->serverInfo);
    });

    connect(signals, &VLspNotifySignals::receivedInitializedNotification, this,
            &VLanguageServer::initializedNotification);

    protocol->registerShutdownRequestHandler(
        [this](const VByteArray &, const std::nullptr_t &, LSPResponse<std::nullptr_t> &&response) {
            V_D(VLanguageServer);
            VMutexLocker lock(&d->mutex);
            if (d->runStatus != RunStatus::DidInitialize) {
                lock.unlock();
                lifecycleError();
                return;
            }
            // The slot is empty here: it is filled once, in DidInitialize.
            d->shutdownResponse = std::move(response);
            // The gate entered this request itself.
            const bool nothingElsePending = d->requestsInProgress.size() <= 1;
            // Alone, shutdown makes a table of 1 and goes straight to Stopping; with one other
            // request it is 2, and requestClosed() finishes later. The response has to be stored
            // by now, since executeShutdown() may run on another thread as soon as the lock is
            // gone.
            d->runStatus = nothingElsePending ? RunStatus::Stopping : RunStatus::WaitPending;
            lock.unlock();
            // Requests waiting for something that will never come answer now,
            // so that they cannot hold this answer back.
            shutdownRequested();
            // Relies on the decision made under the lock: if shutdownRequested() made the last
            // request answer, requestClosed() has already run executeShutdown(), and it must not
            // run again.
            if (nothingElsePending)
                executeShutdown();
        });

    connect(signals, &VLspNotifySignals::receivedExitNotification, this,
            &VLanguageServer::exitNotification);
}

void VLanguageServer::executeShutdown()
{
    V_D(VLanguageServer);
    {
        VMutexLocker lock(&d->mutex);
        if (d->runStatus != RunStatus::Stopping) {
            lock.unlock();
            lifecycleError();
            return;
        }
    }
    shutdown();

    VJsonRpc::TypedResponse response;
    {
        VMutexLocker lock(&d->mutex);
        if (d->runStatus != RunStatus::Stopping) {
            lock.unlock();
            lifecycleError();
            return;
        }
        response = std::move(d->shutdownResponse);
        // WaitingForExit is set before the answer goes out, so an exit sent in reply is accepted.
        // The answer is sent without the lock because its guard calls requestClosed(), which takes
        // it.
        d->runStatus = RunStatus::WaitingForExit;
    }
    response.sendSuccessfullResponse(nullptr);
}

void VLanguageServer::initializedNotification(const VLspSpecification::InitializedParams &)
{
    clientInitialized(this);
}

// Only an exit after a completed shutdown stops the server; at other times lifecycleError() is
// called and the status stays.
void VLanguageServer::exitNotification(std::nullptr_t)
{
    V_D(VLanguageServer);
    bool stopped = false;
    {
        VMutexLocker lock(&d->mutex);
        if (d->runStatus == RunStatus::WaitingForExit) {
            d->runStatus = RunStatus::Stopped;
            stopped = true;
        }
    }
    if (stopped)
        exit();
    else
        lifecycleError();
}

// Only marks the table entry; the handler has to poll isRequestCanceled() and still owes an
// answer, which removes the entry. The id is turned back into JSON because the table is keyed by
// the id as it stood in the message.
void VLanguageServer::cancelNotification(const VLspSpecification::CancelParams &params)
{
    V_D(VLanguageServer);
    const VJsonValue id = std::holds_alternative<int>(params.id)
                              ? VJsonValue(std::get<int>(params.id))
                              : VJsonValue(VString::fromUtf8(std::get<VByteArray>(params.id)));
    bool found = false;
    {
        VMutexLocker lock(&d->mutex);
        const auto it = d->requestsInProgress.find(id);
        if (it != d->requestsInProgress.end()) {
            it->second.canceled = true;
            found = true;
        }
    }
    if (!found)
        vCWarning(lspServerLog) << "Ignoring cancellation of non in progress request" << id;
}
