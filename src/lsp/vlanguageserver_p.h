#pragma once

// Internals of VLanguageServer: its private part and the bookkeeping of the
// requests in progress.

#include "lsp/vlanguageserver.h"
#include "lsp/vlanguageserverprotocol.h"
#include "lsp/vlspnotifysignals.h"

#include "jsonrpc/vjsonrpcprotocol.h"
#include "jsonrpc/vjsonrpctypedresponse.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonparseerror.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vmutex.h"

#include <memory>
#include <unordered_map>

class VLanguageServerPrivate : public VObjectPrivate
{
public:
    using RunStatus = VLanguageServer::RunStatus;

    explicit VLanguageServerPrivate(const VLanguageServer::Sink &sink);
    ~VLanguageServerPrivate() override;

    VLanguageServer *q() { return static_cast<VLanguageServer *>(q_ptr); }

    // The message gate, run by the engine before it looks at a message.
    VJsonRpcProtocol::Processing gate(const VJsonDocument &document, const VJsonParseError &error,
                                      const VJsonRpcProtocol::ResponseHandler &responder);
    // Hands a request of DidInitialize to its handler with a responder that
    // keeps the in-progress table up to date.
    void dispatchRequest(const VJsonObject &message, const VJsonValue &id,
                         const VJsonRpcProtocol::ResponseHandler &responder);
    // A request was answered: drop it from the table; a waiting shutdown
    // goes on when nothing else is in progress.
    void requestClosed(const VJsonValue &id);

    VLanguageServerProtocol protocol;
    mutable VMutex mutex;
    RunStatus runStatus = RunStatus::NotSetup;
    std::unordered_map<VJsonValue, VRequestInProgress, VHasher<VJsonValue>> requestsInProgress;
    VLspSpecification::InitializeParams clientInfo;
    VLspSpecification::InitializeResult serverInfo;
    VJsonRpc::TypedResponse shutdownResponse;
    VHash<VString, VLanguageServerModule *> modules;
    VLspNotifySignals notifySignals;
    // Read by request guards, which may outlive the server; reset first when
    // the server goes.
    std::shared_ptr<VLanguageServerPrivate *> self;
};
